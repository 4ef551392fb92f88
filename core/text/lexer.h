// The lexer: Rust source text to token trees, the way rustc hands them to a
// derive (doc comments become `#[doc = "..."]` attributes). It knows nothing
// of items; it only tokenizes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/text_arena.h"
#include "syntax/token.h"

namespace tandril {

/// 1-based line and column; columns count Unicode scalar values, a tab is one.
struct source_position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

/// What the lexer made: the tokens, and the position of every span they use.
/// `positions[0]` stands for the call site and has line 0.
struct lexed_source {
  text_arena texts;  // the tokens' texts
  token_stream tokens;
  std::vector<source_position> positions;
};

struct lex_error {
  std::string message;
  source_position at;
};

/// What lexing gave: the tokens, or the first fault, as a value.
struct lex_result {
  lexed_source lexed;  // unspecified when not `ok`
  bool ok = true;
  lex_error error;  // when not `ok`
};

/// The editions whose tokens differ. Before 2021 a prefix is no error
/// (`foo#bar` is three tokens, `c"x"` an identifier and a string, `'r#a` a
/// lifetime `'r` then `#a`); 2024 also reserves `#"` and `##`.
enum class edition : std::uint8_t { e2015, e2018, e2021, e2024 };

/// Lexes `source` by the rules of `ed`.
lex_result lex(std::string_view source, edition ed = edition::e2021);

/// `L:C`, as messages write a position.
std::string position_text(source_position p);

}  // namespace tandril
