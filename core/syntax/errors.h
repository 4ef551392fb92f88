// The core's exception types that carry static text. An aborted expansion,
// whose message is made per call, has its own (derive/abort_expansion.h).
#pragma once

#include <new>  // std::exception: complete wherever std::bad_alloc, its child, is

namespace tandril {

/// An exception whose message is static text, so that throwing allocates
/// nothing beyond the exception itself.
class static_error : public std::exception {
 public:
  explicit static_error(const char* what) : what_(what) {}
  const char* what() const noexcept override { return what_; }

 private:
  const char* what_;
};

/// A broken invariant of the core's own: a bug, never a fault of the input.
class internal_error : public static_error {
 public:
  using static_error::static_error;
};

}  // namespace tandril
