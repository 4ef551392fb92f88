// The invariants every fuzz target checks beyond "no crash": printed output
// lexes back to the same trees, failures carry messages, and an accepted enum
// gives three items whose counts agree. A violation aborts, so the fuzzer
// reports it with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "derive/expand.h"
#include "syntax/item.h"
#include "syntax/token.h"
#include "tests/expand_outcome.h"
#include "text/lexer.h"
#include "text/printer.h"

namespace tandril::fuzz {

[[noreturn]] inline void violated(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "invariant violated: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

inline const char* kind_name(token_kind k) {
  switch (k) {
    case token_kind::group:
      return "group";
    case token_kind::ident:
      return "ident";
    case token_kind::punct:
      return "punct";
    case token_kind::literal:
      return "literal";
  }
  return "?";
}

inline std::string describe(const token& t) {
  std::string s = kind_name(t.kind);
  if (t.kind == token_kind::group)
    s += " delim " + std::to_string(static_cast<int>(t.delim)) + " size " + std::to_string(t.size);
  else if (t.kind == token_kind::punct)
    s += std::string(" '") + t.ch + (t.spacing == spacing::joint ? "' joint" : "' alone");
  else
    s += " " + std::string(t.text);
  return s;
}

/// Sizes nest (no group reaches past its parent), texts are present, every
/// span is below `span_limit`. Walks with a stack of group ends, not recursion.
inline void check_well_formed(const token_stream& ts, std::size_t span_limit, const char* what) {
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    const token& t = ts[i];
    if (t.sp >= span_limit) violated(what, "span out of range at " + std::to_string(i));
    switch (t.kind) {
      case token_kind::group: {
        std::size_t end = i + 1 + static_cast<std::size_t>(t.size);
        std::size_t limit = ends.empty() ? ts.size() : ends.back();
        if (end > limit) violated(what, "group reaches past its parent at " + std::to_string(i));
        if (t.delim > delimiter::none) violated(what, "unknown delimiter");
        ends.push_back(end);
        break;
      }
      case token_kind::punct:
        if (t.ch == 0 || static_cast<unsigned char>(t.ch) >= 0x80)
          violated(what, "punctuation without an ASCII character");
        break;
      case token_kind::ident:
      case token_kind::literal:
        if (t.text.empty()) violated(what, "token without text at " + std::to_string(i));
        break;
    }
  }
}

/// What lexing does to line ends first. A literal may keep a CR LF that
/// the first lexing left (`"\` LF CR CR LF `"`: a line continuation), which
/// the second then folds, as rustc would too.
inline std::string crlf_to_lf(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

/// Same trees: kinds, texts, spacing, delimiters and sizes. Spans are not
/// compared; a second lexing numbers them anew.
inline void check_same_trees(const token_stream& a, const token_stream& b, const char* what,
                             const std::string& printed) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const token& x = a[i];
    const token& y = b[i];
    bool same = x.kind == y.kind;
    if (same && x.kind == token_kind::group) same = x.delim == y.delim && x.size == y.size;
    if (same && x.kind == token_kind::punct) same = x.ch == y.ch && x.spacing == y.spacing;
    if (same && (x.kind == token_kind::ident || x.kind == token_kind::literal))
      same = x.text == y.text || y.text == crlf_to_lf(x.text);
    if (!same)
      violated(what, "token " + std::to_string(i) + ": " + describe(x) + " became " + describe(y) +
                         "\nprinted: " + printed.substr(0, 2000));
  }
  if (a.size() != b.size())
    violated(what, std::to_string(a.size()) + " tokens became " + std::to_string(b.size()) +
                       "\nprinted: " + printed.substr(0, 2000));
}

/// Both printers give text that lexes back to `ts`. Only for streams without
/// invisible groups: those have no text of their own.
inline void check_round_trip(const token_stream& ts, const char* what) {
  for (const std::string& printed : {print_source(ts), print_pretty(ts)}) {
    const lex_result again = lex(printed);
    const lex_error& error = again.error;
    if (!again.ok)
      violated(what, "printed text does not lex: " + error.message + " at " +
                         std::to_string(error.at.line) + ":" + std::to_string(error.at.column) +
                         "\nprinted: " + printed.substr(0, 2000));
    check_same_trees(ts, again.lexed.tokens, what, printed);
  }
}

inline bool has_none_group(const token_stream& ts) {
  for (const token& t : ts)
    if (t.is_group(delimiter::none)) return true;
  return false;
}

/// Index of the first top-level tree at or after `i` that is a group with `d`.
inline std::size_t next_group(const token_stream& ts, std::size_t i, std::size_t end, delimiter d) {
  while (i < end && !ts[i].is_group(d)) i = tree_end(ts, i);
  return i;
}

/// The `N` of a length literal `Nusize`, or -1 when `t` is not one.
inline long usize_value(const token& t) {
  if (t.kind != token_kind::literal || t.text.size() <= 5 || !t.text.ends_with("usize")) return -1;
  long n = 0;
  for (std::size_t k = 0; k + 5 < t.text.size(); ++k) {
    char c = t.text[k];
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

struct listing_counts {
  long declared = -1;  // the length literal of the return type
  long listed = 0;     // what the body's array holds
};

/// Reads `NAME() -> [...; Nusize] { [ELEMENTS] }` in the body of item 3 and
/// counts the body's elements: trees of `element_kind` at the array's top level.
inline listing_counts read_listing(const token_stream& out, token_range body, const char* name,
                                   token_kind element_kind, delimiter element_delim) {
  listing_counts c;
  for (std::size_t i = body.begin; i < body.end; i = tree_end(out, i)) {
    if (!out[i].is_ident(name)) continue;
    std::size_t ret = next_group(out, i, body.end, delimiter::bracket);
    if (ret >= body.end) violated("listing function without a return type", name);
    std::size_t last = 0;
    token_range r = contents(out, ret);
    for (std::size_t k = r.begin; k < r.end; k = tree_end(out, k)) last = k;
    if (r.empty()) violated("empty listing return type", name);
    c.declared = usize_value(out[last]);
    if (c.declared < 0) violated("listing return type without a length literal", name);
    std::size_t fn_body = next_group(out, ret, body.end, delimiter::brace);
    if (fn_body >= body.end) violated("listing function without a body", name);
    token_range b = contents(out, fn_body);
    if (b.empty() || !out[b.begin].is_group(delimiter::bracket) || tree_end(out, b.begin) != b.end)
      violated("listing body is not one array", name);
    token_range elems = contents(out, b.begin);
    for (std::size_t k = elems.begin; k < elems.end; k = tree_end(out, k)) {
      const token& e = out[k];
      if (e.kind == element_kind && (e.kind != token_kind::group || e.delim == element_delim))
        ++c.listed;
    }
    return c;
  }
  violated("listing function missing", name);
}

/// `:: core :: compile_error ! { "MESSAGE" }`, repeated; false at the first
/// tree that breaks the pattern.
inline bool is_compile_errors(const token_stream& out, std::size_t& count) {
  count = 0;
  std::size_t i = 0;
  while (i < out.size()) {
    if (i + 9 > out.size()) return false;
    const token* t = &out[i];
    if (!t[0].is_punct(':') || !t[1].is_punct(':') || !t[2].is_ident("core") ||
        !t[3].is_punct(':') || !t[4].is_punct(':') || !t[5].is_ident("compile_error") ||
        !t[6].is_punct('!') || !t[7].is_group(delimiter::brace) || t[7].size != 1 ||
        t[8].kind != token_kind::literal)
      return false;
    // The message literal: `"..."` with something between the quotes.
    if (t[8].text.size() < 3 || t[8].text.front() != '"' || t[8].text.back() != '"') return false;
    ++count;
    i += 9;
  }
  return true;
}

/// The shape of a successful expansion of `input` into `out`.
inline void check_expansion(const token_stream& input, const token_stream& out,
                            std::size_t span_limit) {
  check_well_formed(out, span_limit, "malformed output");
  const parse_result parsed = parse_derive_input(input);
  std::size_t errors = 0;
  if (!parsed.ok) {
    if (!is_compile_errors(out, errors)) violated("rejected input without compile errors");
    if (errors != 1) violated("one compile error for the parse fault");
    if (parsed.error.text.empty()) violated("empty parse message");
    return;
  }
  if (parsed.input.data != data_kind::enum_) violated("a struct or union expanded");
  if (is_compile_errors(out, errors) && errors > 0) violated("accepted input gave compile errors");

  std::vector<std::size_t> impls;
  for (std::size_t i = 0; i < out.size(); i = tree_end(out, i))
    if (out[i].is_ident("impl")) impls.push_back(i);
  if (impls.size() != 3)
    violated("an accepted enum gives three impl items", std::to_string(impls.size()) + " found");

  std::size_t item3 = next_group(out, impls[2], out.size(), delimiter::brace);
  if (item3 >= out.size()) violated("item 3 without a body");
  token_range body = contents(out, item3);
  listing_counts values = read_listing(out, body, "variants", token_kind::literal, delimiter::none);
  listing_counts rows =
      read_listing(out, body, "descriptions", token_kind::group, delimiter::parenthesis);
  if (values.declared != values.listed)
    violated("variants(): declared length differs from the values listed",
             std::to_string(values.declared) + " vs " + std::to_string(values.listed));
  if (rows.declared != rows.listed)
    violated("descriptions(): declared length differs from the rows listed",
             std::to_string(rows.declared) + " vs " + std::to_string(rows.listed));
  if (static_cast<std::size_t>(rows.declared) != parsed.input.variants.size())
    violated("one description row per variant");
  if (values.declared < rows.declared) violated("every variant has a value");
}

/// An abort is only for an item that parsed, and it says why.
inline void check_abort(const token_stream& input, std::string_view message) {
  if (message.empty()) violated("abort without a message");
  if (!parse_derive_input(input).ok) violated("input that does not parse aborted");
}
inline void check_abort(const token_stream& input, const abort_expansion& e) {
  check_abort(input, e.message());
}

/// Runs the derive on `input` and checks whichever way it ended. The round
/// trip is skipped past `round_trip_limit` output tokens: a long output only
/// repeats what a short one shows, and the fuzzer should stay fast.
inline void expand_and_check(const token_stream& input, std::size_t span_limit,
                             std::size_t round_trip_limit) {
  const test::expand_outcome result = test::expand_catching(input);
  if (result.aborted) {
    check_abort(input, result.message);
    return;
  }
  const token_stream& out = result.output.tokens;
  check_expansion(input, out, span_limit);
  if (has_none_group(out)) violated("the derive made an invisible group");
  if (out.size() <= round_trip_limit)
    check_round_trip(out, "printed output does not lex back to the same trees");
}

}  // namespace tandril::fuzz
