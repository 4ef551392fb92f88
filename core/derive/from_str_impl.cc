// Generates the `FromStr` implementation: a case-insensitive match over the
// valid values with a fallback listing them. It makes no checks of its own.
#include "derive/generators.h"

namespace tandril {

std::size_t write_from_str_impl(builder& b, const variant_model& m) {
  // impl ::std::str::FromStr for E {
  b.ident("impl");
  write_std_path(b, "str", "FromStr");
  b.ident("for").copy(m.name).open(delimiter::brace);

  //   type Err = String;
  b.ident("type").ident("Err").punct("=").ident("String").punct(";");

  //   fn from_str(s: &str) -> ::std::result::Result<Self, Self::Err> {
  b.ident("fn").ident("from_str");
  b.open(delimiter::parenthesis).ident("s").punct(":").punct("&").ident("str").close();
  b.punct("->");
  write_std_path(b, "result", "Result");
  b.punct("<").ident("Self").punct(",");
  if (m.has_err_variant) {
    // <Self as ::std::str::FromStr>::Err
    b.punct("<").ident("Self").ident("as");
    write_std_path(b, "str", "FromStr");
    b.punct(">");
  } else {
    b.ident("Self");
  }
  b.punct("::").ident("Err").punct(">");
  b.open(delimiter::brace);

  //     match s {
  b.ident("match").ident("s").open(delimiter::brace);

  //       L | _ if s.eq_ignore_ascii_case(L) => Ok(E::V),   one arm per valid value
  for (const valid_value& v : m.values) {
    write_value(b, m, v);
    b.punct("|").ident("_").ident("if").ident("s").punct(".").ident("eq_ignore_ascii_case");
    b.open(delimiter::parenthesis);
    write_value(b, m, v);
    b.close();
    b.punct("=>").ident("Ok").open(delimiter::parenthesis);
    write_variant_path(b, m, m.variants[v.variant]);
    b.close().punct(",");
  }

  //       _ => {
  b.ident("_").punct("=>").open(delimiter::brace);

  //         let values = [L1, ..., Ln,];   (typed when empty: nothing to infer from)
  b.ident("let").ident("values");
  if (m.values.empty()) {
    b.punct(":").open(delimiter::bracket);
    b.punct("&").ident("str").punct(";").literal("0");
    b.close();
  }
  b.punct("=");
  const std::size_t value_list = write_value_list(b, m);
  b.punct(";");

  //         Err(format!("valid values: {}", values.join(" ,")))
  b.ident("Err").open(delimiter::parenthesis).ident("format").punct("!");
  b.open(delimiter::parenthesis);
  b.literal("\"valid values: {}\"").punct(",").ident("values").punct(".").ident("join");
  b.open(delimiter::parenthesis).literal("\" ,\"").close();
  b.close().close();

  b.close();  // fallback body
  b.close();  // match body
  b.close();  // fn body
  b.close();  // impl body
  return value_list;
}

}  // namespace tandril
