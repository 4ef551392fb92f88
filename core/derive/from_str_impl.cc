// Generates the `FromStr` implementation: a case-insensitive match over the
// valid values with a fallback listing them. It makes no checks of its own.
#include "derive/generators.h"

namespace tandril {
namespace {

// Up to this many valid values each arm's pattern also holds its literal.
// Past it the pattern is `_` alone: rustc's borrow check of arms that join a
// literal and `_` under one guard grows with about the cube of their count
// (`cargo check` of 5,000 values: 154 s and 3.6 GB, against 2.2 s and
// 335 MB with `_` alone; bench/, section `check`), and the guard accepts the
// literal by itself, so the arms mean the same.
constexpr std::size_t literal_pattern_limit = 256;

}  // namespace

std::size_t write_from_str_impl(builder& b, const variant_model& m) {
  // impl ::std::str::FromStr for E {
  //   type Err = String;
  //   fn from_str(s: &str) -> ::std::result::Result<Self, Self::Err> {
  //     match s {
  b.tokens("impl :: std :: str :: FromStr for").copy(m.name);
  b.tokens(
      "{ type Err = String ; fn from_str ( s : & str ) -> :: std :: result :: Result < Self ,");
  b.tokens(m.has_err_variant ? "< Self as :: std :: str :: FromStr >" : "Self");
  b.tokens(":: Err > { match s {");

  //       L | _ if s.eq_ignore_ascii_case(L) => Ok(E::V),   one arm per valid value
  // or, past `literal_pattern_limit` values, the guard alone:
  //       _ if s.eq_ignore_ascii_case(L) => Ok(E::V),
  const bool guard_only = m.values.size() > literal_pattern_limit;
  for (const valid_value& v : m.values) {
    const unit_variant& variant = m.variants[v.variant];
    if (guard_only) {
      b.tokens(by_fields(variant, "_ if s . eq_ignore_ascii_case ( $ ) => Ok ( $ :: $ ) ,",
                         "_ if s . eq_ignore_ascii_case ( $ ) => Ok ( $ :: $ ( ) ) ,",
                         "_ if s . eq_ignore_ascii_case ( $ ) => Ok ( $ :: $ { } ) ,"),
               {&v.literal, &m.name, &variant.name});
      continue;
    }
    b.tokens(by_fields(variant, "$ | _ if s . eq_ignore_ascii_case ( $ ) => Ok ( $ :: $ ) ,",
                       "$ | _ if s . eq_ignore_ascii_case ( $ ) => Ok ( $ :: $ ( ) ) ,",
                       "$ | _ if s . eq_ignore_ascii_case ( $ ) => Ok ( $ :: $ { } ) ,"),
             {&v.literal, &v.literal, &m.name, &variant.name});
  }

  //       _ => {
  //         let values = [L1, ..., Ln,];   (typed when empty: nothing to infer from)
  b.tokens("_ => { let values");
  if (m.values.empty()) b.tokens(": [ & str ; 0 ]");
  b.punct("=");
  const std::size_t value_list = write_value_list(b, m);

  //         Err(format!("valid values: {}", values.join(" ,")))
  //       } } } }   the fallback, match, fn and impl bodies
  b.tokens("; Err ( format ! ( \"valid values: {}\" , values . join ( \" ,\" ) ) ) } } } }");
  return value_list;
}

}  // namespace tandril
