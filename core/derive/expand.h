// The derive entry: one expansion of `#[derive(Tandril)]`, from the item's
// tokens to the three generated items, compile-error tokens, or an abort.
#pragma once

#include <stdexcept>
#include <string>

#include "syntax/token.h"

namespace tandril {

/// An aborted expansion: misuse of the derive. The message reaches the user
/// as the derive's failure.
class abort_expansion : public std::runtime_error {
 public:
  explicit abort_expansion(const std::string& message) : std::runtime_error(message) {}
};

/// Expands one derive input. Returns the output stream (the three items, or
/// compile-error invocations for input that does not parse); throws
/// `abort_expansion` on misuse. Spans in the output are those of the input,
/// or `call_site`.
token_stream expand(const token_stream& input);

}  // namespace tandril
