// Outer attributes and visibility, as the item parser reads them: the meta
// of `#[...]` is located (path, list or name-value), never interpreted.
#include "syntax/parse.h"

namespace tandril {
namespace detail {
namespace {

// A path without generic arguments, as attributes and `pub(in ..)` take
// it: an optional leading `::`, then identifiers (keywords too) joined by `::`.
[[nodiscard]] bool parse_mod_path(cursor& c) {
  if (c.joint(':', ':')) c.bump(2);
  for (;;) {
    if (!c.any_ident()) return c.fail("expected identifier");
    c.bump();
    if (!c.joint(':', ':')) return true;
    c.bump(2);
  }
}

// The meta inside `#[...]`: `path`, `path(..)` / `path[..]` / `path{..}`, or
// `path = value`. `#[$m]` puts the meta in an invisible group, `#[$p = ..]`
// the path, `#[doc = $l]` the value; each is looked through.
[[nodiscard]] bool parse_meta(cursor brackets, attribute& a) {
  cursor c = brackets.inside();
  const token_stream& ts = c.ts();
  c.skip_invisible();
  const std::size_t begin = c.pos();
  if (!parse_mod_path(c)) return false;
  a.path = token_range{&ts, begin, c.pos()};
  c.skip_invisible();
  if (c.at_end()) {
    a.style = attr_style::path;
    return true;
  }
  const token& t = c.peek();
  if (t.kind == token_kind::group && t.delim != delimiter::none) {
    a.style = attr_style::list;
    a.args = c.pos();
    c.skip_tree();
    c.skip_invisible();
    return c.at_end() || c.fail("expected `]`");
  }
  if (t.is_punct('=')) {
    a.style = attr_style::name_value;
    const token_range v = skip_invisible({&ts, c.pos() + 1, c.end()});
    if (v.empty()) {
      c.seek(c.end());
      return c.fail("expected expression");
    }
    a.value = v;
    return true;
  }
  return c.fail("expected one of `(`, `::`, `=`, `[`, `]` or `{`");
}

// `name = value` and `name(..)` (or `[..]`, `{..}`) as the whole of the
// brackets' contents, with no `::` and no invisible group: the forms nearly
// every attribute takes (each `///` line, `#[tandril(..)]`), read straight
// from the tokens. False for any other, which parse_meta reads (and finds
// these as they are found here), one cursor step at a time.
bool read_plain_meta(const token_stream& ts, attribute& a) {
  const token* const t = ts.data() + a.bracket;  // the brackets, then their contents
  const std::size_t size = t[0].size;
  if (size < 2 || t[1].kind != token_kind::ident) return false;
  if (t[2].is_punct('=')) {
    if (size < 3 || t[3].is_group(delimiter::none)) return false;
    a.style = attr_style::name_value;
    a.value = token_range{&ts, a.bracket + 3, a.bracket + 1 + size};
  } else if (t[2].kind == token_kind::group && t[2].delim != delimiter::none &&
             t[2].size == size - 2) {
    a.style = attr_style::list;
    a.args = a.bracket + 2;
  } else {
    return false;
  }
  a.path = token_range{&ts, a.bracket + 1, a.bracket + 2};
  return true;
}

// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`. In a tuple
// field `pub (u8, u16)` is `pub` before a tuple type, as rustc reads it.
[[nodiscard]] bool parse_plain_visibility(cursor& c) {
  if (!c.ident("pub")) return true;
  c.bump();
  if (!c.group(delimiter::parenthesis)) return true;
  cursor g = c.inside();
  g.skip_invisible();
  if (g.ident("crate") || g.ident("self") || g.ident("super")) {
    g.bump();
    g.skip_invisible();
    if (!g.at_end()) return true;  // `pub (crate::T)`: a tuple type
  } else if (g.ident("in")) {
    g.bump();
    g.skip_invisible();
    if (!parse_mod_path(g)) return false;
    g.skip_invisible();
    if (!g.at_end()) return g.fail("expected `)`");
  } else {
    return true;
  }
  c.skip_tree();
  return true;
}

// A `$v:vis` fragment: an invisible group that is empty or starts with
// `pub`. Any other invisible group here is a type (`$t:ty` in a tuple field).
bool is_visibility_group(const cursor& c) {
  cursor g = c.inside();
  g.skip_invisible();
  return g.at_end() || g.ident("pub");
}

}  // namespace

bool parse_attributes(cursor& c, pod_vector<attribute>* out) {
  const token_stream& ts = c.ts();
  while (c.punct('#')) {
    if (c.punct('!', 1)) {
      const std::size_t last = c.group(delimiter::bracket, 2) ? c.pos() + 2 : c.pos() + 1;
      return c.fail_spans(c.peek().sp, ts[last].sp,
                          "an inner attribute is not permitted in this context");
    }
    if (!c.group(delimiter::bracket, 1)) return c.fail("expected `[`", 1);
    attribute a;
    a.pound = c.pos();
    a.bracket = c.pos() + 1;
    c.bump();
    if (!read_plain_meta(ts, a) && !parse_meta(c, a)) return false;
    if (out) out->push_back(a);
    c.skip_tree();
  }
  return true;
}

bool parse_visibility(cursor& c) {
  if (!c.group(delimiter::none)) return parse_plain_visibility(c);
  if (!is_visibility_group(c)) return true;
  cursor g = c.inside();
  g.skip_invisible();
  if (!parse_plain_visibility(g)) return false;
  g.skip_invisible();
  if (!g.at_end()) return g.fail("unexpected token");
  c.skip_tree();
  return true;
}

}  // namespace detail
}  // namespace tandril
