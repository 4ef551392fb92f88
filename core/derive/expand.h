// The derive entry: one expansion of `#[derive(Tandril)]`, from the item's
// tokens to the three generated items, compile-error tokens, or an abort.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <new>  // std::exception: complete wherever std::bad_alloc, its child, is
#include "syntax/text_view.h"

#include "syntax/token.h"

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

/// What one expansion returns: the output tokens, and the texts it made for
/// them. Tokens copied from the input still point into the input's texts.
struct expansion {
  text_arena texts;
  token_stream tokens;
  pod_vector<tree_repeat> repeats;  // trees of `tokens` that copy an earlier one
};

/// Expands one derive input. Returns the output stream (the three items, or
/// a compile-error invocation for input that does not parse); throws
/// `abort_expansion` on misuse. Spans in the output are those of the input,
/// or `call_site`.
expansion expand(const token_stream& input);

}  // namespace tandril
