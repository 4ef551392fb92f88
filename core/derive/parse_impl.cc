// Generates the `FromStr` implementation: a case-insensitive match over the
// valid values with a fallback listing them. It makes no checks of its own.
#include "derive/parse_impl.h"

namespace tandril {
namespace {

// `E::V`, `E::V()` or `E::V {}`: a variant declared with an empty field list
// is only a value with that list written out.
void write_variant_path(builder& b, const token_stream& ts, std::size_t enum_name,
                        std::size_t ident, fields_kind fields) {
  b.copy(ts, enum_name).punct("::").copy(ts, ident);
  if (fields == fields_kind::unnamed) b.open(delimiter::parenthesis).close();
  if (fields == fields_kind::named) b.open(delimiter::brace).close();
}

void copy_literal(builder& b, const token& literal) { b.literal(literal.text, literal.sp); }

// A variant named `Err` makes `Self::Err` ambiguous, so the return type then
// names the associated type through the trait.
bool has_err_variant(const token_stream& ts, const derive_input& input) {
  for (const variant& v : input.variants)
    if (ts[v.ident].text == "Err" || ts[v.ident].text == "r#Err") return true;
  return false;
}

}  // namespace

token_stream parse_arms(const token_stream& ts, std::size_t enum_name,
                        const std::vector<valid_value>& values) {
  token_stream out;
  builder b(out);
  b.reserve(values.size() * 19);
  for (const valid_value& v : values) {
    copy_literal(b, v.literal);
    b.punct("|").ident("_").ident("if").ident("s").punct(".").ident("eq_ignore_ascii_case");
    b.open(delimiter::parenthesis);
    copy_literal(b, v.literal);
    b.close();
    b.punct("=>").ident("Ok").open(delimiter::parenthesis);
    write_variant_path(b, ts, enum_name, v.ident, v.fields);
    b.close().punct(",");
  }
  return out;
}

token_stream value_list(const std::vector<valid_value>& values, const token_stream& comma) {
  token_stream out;
  builder b(out);
  b.reserve(values.size() * (1 + comma.size()));
  for (const valid_value& v : values) {
    copy_literal(b, v.literal);
    b.insert(comma);
  }
  return out;
}

void write_parse_impl(builder& b, const token_stream& ts, const derive_input& input,
                      const token_stream& arms, const token_stream& values,
                      std::size_t value_count) {
  // impl ::std::str::FromStr for E {
  b.ident("impl").punct("::").ident("std").punct("::").ident("str").punct("::").ident("FromStr");
  b.ident("for").copy(ts, input.ident).open(delimiter::brace);

  //   type Err = String;
  b.ident("type").ident("Err").punct("=").ident("String").punct(";");

  //   fn from_str(s: &str) -> ::std::result::Result<Self, Self::Err> {
  b.ident("fn").ident("from_str");
  b.open(delimiter::parenthesis).ident("s").punct(":").punct("&").ident("str").close();
  b.punct("->").punct("::").ident("std").punct("::").ident("result").punct("::").ident("Result");
  b.punct("<").ident("Self").punct(",");
  if (has_err_variant(ts, input)) {
    // <Self as ::std::str::FromStr>::Err
    b.punct("<").ident("Self").ident("as");
    b.punct("::").ident("std").punct("::").ident("str").punct("::").ident("FromStr").punct(">");
  } else {
    b.ident("Self");
  }
  b.punct("::").ident("Err").punct(">");
  b.open(delimiter::brace);

  //     match s { ARMS _ => { ... } }
  b.ident("match").ident("s").open(delimiter::brace);
  b.insert(arms);
  b.ident("_").punct("=>").open(delimiter::brace);

  //       let values = [L1, ..., Ln,];   (typed when empty: nothing to infer from)
  b.ident("let").ident("values");
  if (value_count == 0) {
    b.punct(":").open(delimiter::bracket);
    b.punct("&").ident("str").punct(";").literal("0");
    b.close();
  }
  b.punct("=").open(delimiter::bracket).insert(values).close().punct(";");

  //       Err(format!("valid values: {}", values.join(" ,")))
  b.ident("Err").open(delimiter::parenthesis).ident("format").punct("!");
  b.open(delimiter::parenthesis);
  b.literal("\"valid values: {}\"").punct(",").ident("values").punct(".").ident("join");
  b.open(delimiter::parenthesis).literal("\" ,\"").close();
  b.close().close();

  b.close();  // fallback body
  b.close();  // match body
  b.close();  // fn body
  b.close();  // impl body
}

}  // namespace tandril
