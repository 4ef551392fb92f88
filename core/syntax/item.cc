// The item parser's entry and its items: the derive input's header,
// generics, where clause, fields and variants. It validates the item's shape
// but does not build types or expressions; it only finds where they end
// (attributes.cc and skip.cc hold the other grammar areas).
#include "syntax/item.h"

#include "syntax/parse.h"

namespace tandril {
namespace detail {
namespace {

// A `$l:lifetime` fragment at the cursor: an invisible group around `'a`
// (around another such group when a macro passed it on), which rustc's
// parser reads as the lifetime it holds.
bool lifetime_fragment(const cursor& c) {
  if (!c.group(delimiter::none)) return false;
  const token_stream& ts = c.ts();
  const token_range r = skip_invisible(token_range{&ts, c.pos(), tree_end(ts, c.pos())});
  return r.end - r.begin == 2 && ts[r.begin].is_punct('\'') &&
         ts[r.begin + 1].kind == token_kind::ident;
}

// `<'a: 'b, T: Bound = Default, const N: usize = 3>`, from the `<` at the cursor.
[[nodiscard]] bool parse_generics(cursor& c) {
  c.bump();
  for (;;) {
    if (c.punct('>')) break;
    if (!parse_attributes(c, nullptr)) return false;
    bool bare = false;
    const bool fragment = lifetime_fragment(c);
    if (fragment || c.punct('\'')) {
      if (fragment) {
        c.skip_tree();
      } else {
        if (!c.any_ident(1)) return c.fail("expected identifier", 1);
        c.bump(2);
      }
      if (c.eat(':') && !skip_type(c, false)) return false;
    } else if (c.ident("const")) {
      c.bump();
      if (!c.expect_name() || !c.expect(':', "expected `:`") || !skip_type(c, true)) return false;
      if (c.eat('=')) {
        if (c.group(delimiter::brace))
          c.skip_tree();
        else if (!skip_type(c, true))
          return false;
      }
    } else if (c.name()) {
      c.bump();  // a type parameter
      bare = true;
      if (c.eat(':')) {
        bare = false;
        if (!skip_type(c, false)) return false;
      }
      if (c.eat('=')) {
        bare = false;
        if (!skip_type(c, true)) return false;
      }
    } else {
      return c.fail("expected one of `>`, `const`, identifier or lifetime");
    }
    if (c.eat(',')) continue;
    if (c.punct('>')) break;
    return c.fail(bare ? "expected one of `,`, `:`, `=` or `>`" : "expected `,` or `>`");
  }
  c.bump();
  return true;
}

// Where a where clause ends: the body's braces, the `;`, or the end.
bool at_where_end(const cursor& c) {
  return c.at_end() || c.group(delimiter::brace) || c.punct(';');
}

// `where T: Clone, Vec<T>: Debug, for<'a> &'a T: Send,` from the `where` at
// the cursor.
[[nodiscard]] bool parse_where(cursor& c) {
  c.bump();
  for (;;) {
    if (at_where_end(c)) return true;
    if (!parse_attributes(c, nullptr) || !skip_type(c, true) || !c.expect(':', "expected `:`") ||
        !skip_type(c, false))
      return false;
    if (c.eat(',')) continue;
    if (at_where_end(c)) return true;
    return c.fail("expected `,`");
  }
}

// `{ attrs vis name: Type [= default], .. }`, the group at the cursor.
[[nodiscard]] bool parse_named_fields(const cursor& group, std::size_t& count) {
  cursor c = group.inside();
  while (!c.at_end()) {
    if (!parse_attributes(c, nullptr) || !parse_visibility(c) || !c.expect_name() ||
        !c.expect(':', "expected `:`") || !skip_type(c, true))
      return false;
    if (c.eat('=') && !skip_expression(c)) return false;
    ++count;
    if (c.at_end()) break;
    if (!c.expect(',', "expected `,`")) return false;
  }
  return true;
}

// `( attrs vis Type, .. )`, the group at the cursor.
[[nodiscard]] bool parse_tuple_fields(const cursor& group, std::size_t& count) {
  cursor c = group.inside();
  while (!c.at_end()) {
    if (!parse_attributes(c, nullptr) || !parse_visibility(c) || !skip_type(c, true)) return false;
    ++count;
    if (c.at_end()) break;
    if (!c.expect(',', "expected `,`")) return false;
  }
  return true;
}

// `{ attrs vis? Name [(..) | {..}] [= discriminant], .. }`, the group at the
// cursor; every variant's attributes go to `in.attrs`.
[[nodiscard]] bool parse_variants(const cursor& group, derive_input& in) {
  cursor c = group.inside();
  while (!c.at_end()) {
    variant v;
    v.attrs_begin = in.attrs.size();
    if (!parse_attributes(c, &in.attrs) || !parse_visibility(c)) return false;
    v.attrs_end = in.attrs.size();
    v.ident = c.pos();
    if (!c.expect_name()) return false;
    if (c.group(delimiter::parenthesis)) {
      v.fields = fields_kind::unnamed;
      if (!parse_tuple_fields(c, v.field_count)) return false;
      c.skip_tree();
    } else if (c.group(delimiter::brace)) {
      v.fields = fields_kind::named;
      if (!parse_named_fields(c, v.field_count)) return false;
      c.skip_tree();
    }
    if (c.eat('=') && !skip_expression(c)) return false;
    in.variants.push_back(v);
    if (c.at_end()) break;
    if (!c.expect(',', "expected `,`")) return false;
  }
  return true;
}

// `struct S { .. }`, `struct S(..) where ..;`, `struct S;`, with a where
// clause before the braces or the semicolon.
[[nodiscard]] bool parse_struct_body(cursor& c, bool generics) {
  std::size_t count = 0;
  if (c.group(delimiter::parenthesis)) {
    if (!parse_tuple_fields(c, count)) return false;
    c.skip_tree();
    const bool where = c.ident("where");
    if (where && !parse_where(c)) return false;
    return c.expect(';', where ? "expected `;`" : "expected `where` or `;`");
  }
  const bool where = c.ident("where");
  if (where && !parse_where(c)) return false;
  if (c.group(delimiter::brace)) {
    if (!parse_named_fields(c, count)) return false;
    c.skip_tree();
    return true;
  }
  if (c.eat(';')) return true;
  if (where) return c.fail("expected `{` or `;`");
  return c.fail(generics ? "expected one of `where`, `{`, `(` or `;`"
                         : "expected one of `<`, `where`, `{`, `(` or `;`");
}

// `enum E where .. { variants }` and `union U where .. { fields }`.
[[nodiscard]] bool parse_braced_body(cursor& c, bool generics, derive_input& in) {
  const bool where = c.ident("where");
  if (where && !parse_where(c)) return false;
  if (!c.group(delimiter::brace))
    return c.fail(where      ? "expected `{`"
                  : generics ? "expected `where` or `{`"
                             : "expected one of `<`, `where` or `{`");
  std::size_t count = 0;
  const bool ok =
      in.data == data_kind::enum_ ? parse_variants(c, in) : parse_named_fields(c, count);
  if (!ok) return false;
  c.skip_tree();
  return true;
}

[[nodiscard]] bool parse_item(cursor& c, derive_input& in) {
  if (!parse_attributes(c, &in.attrs) || !parse_visibility(c)) return false;
  in.item_attrs = in.attrs.size();
  if (c.ident("struct")) {
    in.data = data_kind::struct_;
  } else if (c.ident("enum")) {
    in.data = data_kind::enum_;
  } else if (c.ident("union") && c.any_ident(1)) {
    in.data = data_kind::union_;  // contextual: only a name after it makes a union
  } else {
    return c.fail("expected one of `enum`, `struct` or `union`");
  }
  c.bump();
  in.ident = c.pos();
  if (!c.expect_name()) return false;
  const bool generics = c.punct('<');
  if (generics && !parse_generics(c)) return false;

  const bool ok = in.data == data_kind::struct_ ? parse_struct_body(c, generics)
                                                : parse_braced_body(c, generics, in);
  if (!ok) return false;
  if (!c.at_end()) {
    const token_stream& ts = c.ts();
    std::size_t last = c.pos();
    for (std::size_t j = c.pos(); j < c.end(); j = tree_end(ts, j)) last = j;
    return c.fail_spans(c.peek().sp, ts[last].sp, "unexpected token");
  }
  return true;
}

}  // namespace
}  // namespace detail

bool path_is(const attribute& a, text_view name) {
  return a.path.ts != nullptr && a.path.end == a.path.begin + 1 &&
         a.path[a.path.begin].is_ident(name);
}

namespace {

parse_result parse_reading(const token_stream& ts, bool async_closures, bool& async_bar) {
  parse_state state(ts);
  state.async_closures = async_closures;
  // An item that came whole through a fragment arrives as one invisible group.
  const token_range item = skip_invisible(whole(ts));
  cursor c(state, item.begin, item.end, call_site);
  parse_result result;
  result.ok = detail::parse_item(c, result.input);
  if (!result.ok) {
    result.error = state.error;
    result.texts = static_cast<text_arena&&>(state.texts);  // std::move, without <utility>
  }
  async_bar = state.async_bar;
  return result;
}

}  // namespace

// The derive cannot know the edition, so `async |` is read first as edition
// 2015 reads it, an identifier and an operator; that reading fails on every
// async closure whose parameters hold a comma, and agrees with the closure's
// on every other. Only then is the closure tried, and its fault is the one
// reported when both fail, as later editions are the common case.
parse_result parse_derive_input(const token_stream& ts) {
  bool async_bar = false;
  parse_result result = parse_reading(ts, false, async_bar);
  if (result.ok || !async_bar) return result;
  return parse_reading(ts, true, async_bar);
}

}  // namespace tandril
