// Generates the inherent implementation that lists every valid value and,
// per variant, its values with its documentation lines. No checks of its own.
#include "derive/generators.h"

namespace tandril {
namespace {

// #[allow(dead_code)] #[doc = DOC] pub fn NAME() ->
void write_signature_start(builder& b, const char* doc, const char* name) {
  b.punct("#").open(delimiter::bracket).ident("allow");
  b.open(delimiter::parenthesis).ident("dead_code").close();
  b.close();
  b.punct("#").open(delimiter::bracket).ident("doc").punct("=").literal(doc).close();
  b.ident("pub").ident("fn").ident(name).open(delimiter::parenthesis).close().punct("->");
}

// &'static [&'static str]
void write_static_str_slice(builder& b) {
  b.punct("&").lifetime("static").open(delimiter::bracket);
  b.punct("&").lifetime("static").ident("str");
  b.close();
}

// (&[V1, V2], &[D1]),   one row per variant
void write_description_rows(builder& b, const variant_model& m) {
  for (const unit_variant& row : m.variants) {
    b.open(delimiter::parenthesis).punct("&").open(delimiter::bracket);
    for (std::size_t i = row.values_begin; i < row.values_end; ++i) {
      if (i != row.values_begin) b.punct(",");
      write_value(b, m, m.values[i]);
    }
    b.close().punct(",").punct("&").open(delimiter::bracket);
    for (std::size_t i = row.docs_begin; i < row.docs_end; ++i) {
      if (i != row.docs_begin) b.punct(",");
      b.copy(m.docs[i]);
    }
    b.close().close().punct(",");
  }
}

}  // namespace

void write_listing_impl(builder& b, const variant_model& m, std::size_t value_list) {
  // impl E {
  b.ident("impl").copy(m.name).open(delimiter::brace);

  //   pub fn variants() -> [&'static str; N] { [VALUES] }
  write_signature_start(
      b, "r\" Returns an array of valid values which can be converted into this enum.\"",
      "variants");
  b.open(delimiter::bracket).punct("&").lifetime("static").ident("str").punct(";");
  b.usize_literal(m.values.size()).close();
  b.open(delimiter::brace).repeat(value_list).close();

  //   pub fn descriptions() -> [(&'static [&'static str], &'static [&'static str]); M] { [ROWS] }
  write_signature_start(b, "r\" Returns an array of touples (variants, description)\"",
                        "descriptions");
  b.open(delimiter::bracket).open(delimiter::parenthesis);
  write_static_str_slice(b);
  b.punct(",");
  write_static_str_slice(b);
  b.close().punct(";").usize_literal(m.variants.size()).close();
  b.open(delimiter::brace).open(delimiter::bracket);
  write_description_rows(b, m);
  b.close().close();

  b.close();  // impl body
}

}  // namespace tandril
