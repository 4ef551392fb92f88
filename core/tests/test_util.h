// Helpers shared by the C++ suites: source text in, token dump out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/lexer.h"
#include "text/printer.h"

namespace tandril::test {

/// Lexes `source`, failing the current test on a lex error.
inline lexed_source lex_ok(std::string_view source) {
  lexed_source out;
  lex_error error;
  if (!lex(source, out, error))
    ADD_FAILURE() << "lex error at " << error.at.line << ":" << error.at.column << ": "
                  << error.message << "\nsource: " << source;
  return out;
}

/// The token dump of `ts`, spans read from `src`, no indentation.
inline std::string dump(const token_stream& ts, const lexed_source& src) {
  return print_dump(ts, src.positions, 0);
}

}  // namespace tandril::test
