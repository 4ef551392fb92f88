// The token model: a token stream is one flat, pre-order vector of tokens, in
// which a group is followed by the tokens it holds. Flat storage means that
// no walk, copy or destructor ever recurses on the nesting depth of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tandril {

enum class token_kind : std::uint8_t { group, ident, punct, literal };
enum class delimiter : std::uint8_t { parenthesis, brace, bracket, none };
enum class spacing : std::uint8_t { alone, joint };

/// A span is an index into a span table kept by whoever made the tokens: the
/// host binding's table of compiler spans, or the lexer's source positions.
/// Index 0 is always the call site.
using span = std::uint32_t;
inline constexpr span call_site = 0;

struct token {
  token_kind kind = token_kind::ident;
  delimiter delim = delimiter::none;  // groups only
  spacing spacing_ = spacing::alone;  // punctuation only
  char ch = 0;                        // punctuation only: one ASCII character
  span sp = call_site;
  std::uint32_t size = 0;  // groups only: how many tokens the group holds, at every depth
  std::string text;        // identifiers (raw ones keep `r#`) and literals, as written

  bool is_group(delimiter d) const { return kind == token_kind::group && delim == d; }
  bool is_punct(char c) const { return kind == token_kind::punct && ch == c; }
  bool is_ident(std::string_view t) const { return kind == token_kind::ident && text == t; }
};

using token_stream = std::vector<token>;

/// Index just past the tree that starts at `i`.
inline std::size_t tree_end(const token_stream& ts, std::size_t i) {
  return i + 1 + (ts[i].kind == token_kind::group ? ts[i].size : 0);
}

/// A view of consecutive sibling trees: the whole stream, or a group's contents.
struct token_range {
  const token_stream* ts = nullptr;
  std::size_t begin = 0;
  std::size_t end = 0;

  bool empty() const { return begin >= end; }
  const token& operator[](std::size_t i) const { return (*ts)[i]; }
};

inline token_range whole(const token_stream& ts) { return {&ts, 0, ts.size()}; }

/// The contents of the group at index `i`.
inline token_range contents(const token_stream& ts, std::size_t i) {
  return {&ts, i + 1, i + 1 + ts[i].size};
}

/// Number of sibling trees in a range.
inline std::size_t tree_count(token_range r) {
  std::size_t n = 0;
  for (std::size_t i = r.begin; i < r.end; i = tree_end(*r.ts, i)) ++n;
  return n;
}

}  // namespace tandril
