// An aborted expansion: the one way the derive reports misuse. Its message is
// made per call, so it owns a copy; what() stops at a NUL, message() does not.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <new>  // std::exception: complete wherever std::bad_alloc, its child, is

#include "syntax/text_view.h"

namespace tandril {

/// An aborted expansion: misuse of the derive. The message reaches the user
/// as the derive's failure.
class abort_expansion : public std::exception {
 public:
  /// The message is the parts, joined.
  explicit abort_expansion(std::initializer_list<text_view> parts);
  abort_expansion(const abort_expansion& other);
  abort_expansion& operator=(const abort_expansion&) = delete;
  ~abort_expansion() override;

  const char* what() const noexcept override { return text_; }
  text_view message() const noexcept { return {text_, size_}; }

 private:
  void assign(std::initializer_list<text_view> parts);

  char* text_ = nullptr;  // NUL-terminated
  std::size_t size_ = 0;
};

}  // namespace tandril
