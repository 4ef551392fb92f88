// The token model: a token stream is one flat, pre-order vector of tokens, in
// which a group is followed by the tokens it holds. Flat storage means that
// no walk, copy or destructor ever recurses on the nesting depth of the input.
// A token is plain data: its text is a view into storage owned by the call
// (the caller's input records, a `text_arena`, or static text), so copying a
// stream is a memory copy and never allocates per token.
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/always_inline.h"
#include "syntax/pod_vector.h"
#include "syntax/text_view.h"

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
  // Written out so that it can be inlined: at -O0 the implicit constructor
  // is a call for every token the core makes.
  TANDRIL_ALWAYS_INLINE constexpr token() {}

  token_kind kind = token_kind::ident;
  delimiter delim = delimiter::none;                   // groups only
  tandril::spacing spacing = tandril::spacing::alone;  // punctuation only
  char ch = 0;                                         // punctuation only: one ASCII character
  span sp = call_site;
  // Groups: how many tokens the group holds, at every depth. Identifiers and
  // literals of the input: 1 + their index in it, which every copy of them
  // keeps (`input_index`); 0 for one the core made.
  std::uint32_t size = 0;
  span close = call_site;  // groups only: the closing delimiter (`sp` is the whole group)
  text_view text;          // identifiers (raw ones keep `r#`) and literals, as written

  bool is_group(delimiter d) const { return kind == token_kind::group && delim == d; }
  bool is_punct(char c) const { return kind == token_kind::punct && ch == c; }
  bool is_ident(text_view t) const { return kind == token_kind::ident && text == t; }
  /// Whether this identifier or literal is the input's, or a copy of it:
  /// the ABI then sends its index, and the host its own token.
  bool is_input_copy() const {
    return (kind == token_kind::ident || kind == token_kind::literal) && size != 0;
  }
  std::uint32_t input_index() const { return size - 1; }
};

using token_stream = pod_vector<token>;

/// Every character a punctuation token can hold: Rust's operator characters
/// and the apostrophe of a lifetime. The one spelling of the set in the core.
inline constexpr text_view punct_chars = "=<>!~+-*/%^&|@.,;:#$?'";

namespace detail {
struct char_set {
  bool has[256] = {};
};
constexpr char_set set_of(text_view chars) {
  char_set set;
  for (char c : chars) set.has[static_cast<unsigned char>(c)] = true;
  return set;
}
inline constexpr char_set punct_char_set = set_of(punct_chars);
}  // namespace detail

/// Whether `c` is one of `punct_chars`: a table made from the list at compile
/// time, as the ABI's decode asks it of every punctuation record.
inline bool is_punct_char(char c) {
  return detail::punct_char_set.has[static_cast<unsigned char>(c)];
}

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

// Invisible groups (delimiter none) are what `macro_rules!` fragments leave
// around what they hold, and Rust's parser looks through them: skipping an
// invisible group means reading what it holds in its place, without recursion.

/// Steps into invisible groups from `i` on: a group's contents follow it
/// directly in the flat stream, so stepping past the group token dissolves
/// it. Returns the first index below `end` that is not an invisible group.
inline std::size_t skip_invisible(const token_stream& ts, std::size_t i, std::size_t end) {
  while (i < end && ts[i].is_group(delimiter::none)) ++i;
  return i;
}

/// `r` without the invisible groups that wrap the whole of it.
inline token_range skip_invisible(token_range r) {
  while (!r.empty() && (*r.ts)[r.begin].is_group(delimiter::none) &&
         tree_end(*r.ts, r.begin) == r.end)
    r = contents(*r.ts, r.begin);
  return r;
}

}  // namespace tandril
