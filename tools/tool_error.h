// How the tool's pieces fail, in the shape the core's parser and lexer have:
// a function returns a result that holds what it made and `ok`; when not
// `ok`, `error` says what is wrong and where. Nothing is thrown for a fault.
#pragma once

#include <cstddef>
#include <string>

#include "syntax/token.h"

namespace tandril {

/// A fault in a file's tokens: its message, and the token it is about
/// (`call_site` for a fault that is about no token).
struct tool_error {
  std::string message;
  span at = call_site;
};

/// A fault in one line of option text: its message, and its 1-based column.
struct text_error {
  std::string message;
  std::size_t column = 1;
};

}  // namespace tandril
