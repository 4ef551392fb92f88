// Helpers shared by the C++ suites: source text in, token dump out, files,
// invisible groups, deep nesting, tree comparison, and (expand_outcome.h)
// an expansion with its abort caught.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "expand_outcome.h"
#include "syntax/builder.h"
#include "text/lexer.h"
#include "text/printer.h"

namespace tandril::test {

/// Lexes `source`, failing the current test on a lex error.
inline lexed_source lex_ok(std::string_view source) {
  lex_result r = lex(source);
  if (!r.ok)
    ADD_FAILURE() << "lex error at " << r.error.at.line << ":" << r.error.at.column << ": "
                  << r.error.message << "\nsource: " << source;
  return std::move(r.lexed);
}

/// Lexes `source`, then turns every `@(...)` into an invisible group holding
/// what the parentheses held, the way a `macro_rules!` fragment arrives.
inline lexed_source lex_fragments(const std::string& source) {
  lexed_source lexed = lex_ok(source);
  token_stream& ts = lexed.tokens;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    if (!ts[i].is_punct('@') || i + 1 == ts.size() || !ts[i + 1].is_group(delimiter::parenthesis))
      continue;
    for (std::size_t g = 0; g < i; ++g)
      if (ts[g].kind == token_kind::group && tree_end(ts, g) > i) --ts[g].size;
    ts.erase(ts.begin() + static_cast<std::ptrdiff_t>(i));
    ts[i].delim = delimiter::none;
  }
  return lexed;
}

/// The token dump of `ts`, spans read from `src`, no indentation.
inline std::string dump(const token_stream& ts, const lexed_source& src) {
  return print_dump(ts, src.positions, 0);
}

/// The bytes of a file; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Lines in `s`, counted with `find` (memchr): a Debug build's std::count
/// takes seconds over the megabytes the limit tests print.
inline std::size_t line_count(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t at = s.find('\n'); at != std::string::npos; at = s.find('\n', at + 1)) ++n;
  return n;
}

/// `depth` groups of `d`, one inside the other, around what `inner(b)` builds.
template <class F>
void nest_with(builder& b, delimiter d, std::size_t depth, F inner) {
  for (std::size_t i = 0; i < depth; ++i) b.open(d);
  inner(b);
  for (std::size_t i = 0; i < depth; ++i) b.close();
}

/// `depth` groups of `d`, one inside the other, around the identifier `inner`.
inline void nest(builder& b, delimiter d, std::size_t depth, std::string_view inner) {
  nest_with(b, d, depth, [inner](builder& in) { in.ident(inner); });
}

/// The same as a stream of its own; `inner` must be static text, as no
/// arena outlives the call.
inline token_stream nested_tokens(delimiter d, std::size_t depth, std::string_view inner) {
  token_stream ts;
  text_arena texts;  // the builder makes no text for an identifier it is given
  builder b(ts, texts);
  nest(b, d, depth, inner);
  return ts;
}

/// `depth` parentheses, one inside the other, around `inner`, as source text.
inline std::string nested_source(std::size_t depth, const std::string& inner = "") {
  std::string out;
  out.reserve(2 * depth + inner.size());
  out.append(depth, '(');
  out += inner;
  out.append(depth, ')');
  return out;
}

/// Kinds, texts, spacing and structure alike; spans left out.
inline ::testing::AssertionResult same_trees(const token_stream& a, const token_stream& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const token &x = a[i], &y = b[i];
    bool same = x.kind == y.kind && x.text == y.text && x.ch == y.ch;
    if (x.kind == token_kind::punct) same = same && x.spacing == y.spacing;
    if (x.kind == token_kind::group) same = same && x.delim == y.delim && x.size == y.size;
    if (!same)
      return ::testing::AssertionFailure() << "token " << i << " differs: `" << x.text << x.ch
                                           << "` vs `" << y.text << y.ch << "`";
  }
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << a.size() << " tokens vs " << b.size();
  return ::testing::AssertionSuccess();
}

}  // namespace tandril::test
