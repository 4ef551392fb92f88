// Generates the `Display` implementation: each variant writes its own
// identifier. `name` and `alias` never reach it; it makes no checks.
#include "derive/display_impl.h"

namespace tandril {

token_stream display_arms(const token_stream& ts, const derive_input& input) {
  token_stream out;
  builder b(out);
  b.reserve(input.variants.size() * 14);
  for (const variant& v : input.variants) {
    b.copy(ts, input.ident).punct("::").copy(ts, v.ident);
    // `V()` and `V {}` only match with their empty field list written out.
    if (v.fields == fields_kind::unnamed) b.open(delimiter::parenthesis).close();
    if (v.fields == fields_kind::named) b.open(delimiter::brace).close();
    b.punct("=>").ident("write").punct("!");
    b.open(delimiter::parenthesis).ident("f").punct(",").string_literal(ts[v.ident].text).close();
    b.punct(",");
  }
  return out;
}

void write_display_impl(builder& b, const token_stream& ts, const derive_input& input,
                        const token_stream& arms) {
  // impl ::std::fmt::Display for E {
  b.ident("impl").punct("::").ident("std").punct("::").ident("fmt").punct("::").ident("Display");
  b.ident("for").copy(ts, input.ident).open(delimiter::brace);

  //   fn fmt(&self, f: &mut ::std::fmt::Formatter<'_>) -> ::std::fmt::Result {
  b.ident("fn").ident("fmt").open(delimiter::parenthesis);
  b.punct("&").ident("self").punct(",").ident("f").punct(":").punct("&").ident("mut");
  b.punct("::").ident("std").punct("::").ident("fmt").punct("::").ident("Formatter");
  b.punct("<").lifetime("_").punct(">");
  b.close();
  b.punct("->").punct("::").ident("std").punct("::").ident("fmt").punct("::").ident("Result");
  b.open(delimiter::brace);

  //     match *self { ARMS }
  b.ident("match").punct("*").ident("self").open(delimiter::brace).insert(arms).close();

  b.close();  // fn body
  b.close();  // impl body
}

}  // namespace tandril
