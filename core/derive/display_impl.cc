// Generates the `Display` implementation: each variant writes its own
// identifier. `name` and `alias` never reach it; it makes no checks.
#include "derive/generators.h"

namespace tandril {

void write_display_impl(builder& b, const variant_model& m) {
  // impl ::std::fmt::Display for E {
  //   fn fmt(&self, f: &mut ::std::fmt::Formatter<'_>) -> ::std::fmt::Result {
  //     match *self {
  b.tokens("impl :: std :: fmt :: Display for").copy(m.name);
  b.tokens(
      "{ fn fmt ( & self , f : & mut :: std :: fmt :: Formatter < '_ > ) -> :: std :: fmt :: "
      "Result { match * self {");

  //       E::V => write!(f, "V"),   one arm per variant
  for (const unit_variant& v : m.variants)
    b.tokens(by_fields(v, "$ :: $ => write ! ( f , $ ) ,", "$ :: $ ( ) => write ! ( f , $ ) ,",
                       "$ :: $ { } => write ! ( f , $ ) ,"),
             {&m.name, &v.name, &v.default_literal});

  b.tokens("} } }");  // match, fn and impl bodies
}

}  // namespace tandril
