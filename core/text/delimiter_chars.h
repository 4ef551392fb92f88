// The characters around a group's trees in source text, for the lexer and
// the printer.
#pragma once

#include "syntax/token.h"

namespace tandril {

/// The opening character of a group of delimiter `d`; none (0) for `none`.
inline char open_char(delimiter d) {
  return d == delimiter::parenthesis ? '('
         : d == delimiter::brace     ? '{'
         : d == delimiter::bracket   ? '['
                                     : 0;
}
/// The closing character of a group of delimiter `d`; none (0) for `none`.
inline char close_char(delimiter d) {
  return d == delimiter::parenthesis ? ')'
         : d == delimiter::brace     ? '}'
         : d == delimiter::bracket   ? ']'
                                     : 0;
}

}  // namespace tandril
