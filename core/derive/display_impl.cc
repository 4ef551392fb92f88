// Generates the `Display` implementation: each variant writes its own
// identifier. `name` and `alias` never reach it; it makes no checks.
#include "derive/generators.h"

namespace tandril {

void write_display_impl(builder& b, const variant_model& m) {
  // impl ::std::fmt::Display for E {
  b.ident("impl");
  write_std_path(b, "fmt", "Display");
  b.ident("for").copy(m.name).open(delimiter::brace);

  //   fn fmt(&self, f: &mut ::std::fmt::Formatter<'_>) -> ::std::fmt::Result {
  b.ident("fn").ident("fmt").open(delimiter::parenthesis);
  b.punct("&").ident("self").punct(",").ident("f").punct(":").punct("&").ident("mut");
  write_std_path(b, "fmt", "Formatter");
  b.punct("<").lifetime("_").punct(">");
  b.close();
  b.punct("->");
  write_std_path(b, "fmt", "Result");
  b.open(delimiter::brace);

  //     match *self {
  b.ident("match").punct("*").ident("self").open(delimiter::brace);

  //       E::V => write!(f, "V"),   one arm per variant
  for (const unit_variant& v : m.variants) {
    write_variant_path(b, m, v);
    b.punct("=>").ident("write").punct("!");
    b.open(delimiter::parenthesis).ident("f").punct(",").literal(v.default_literal).close();
    b.punct(",");
  }

  b.close();  // match body
  b.close();  // fn body
  b.close();  // impl body
}

}  // namespace tandril
