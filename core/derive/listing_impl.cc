// Generates the inherent implementation that lists every valid value and,
// per variant, its values with its documentation lines. No checks of its own.
#include "derive/listing_impl.h"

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

}  // namespace

token_stream description_rows(const token_stream& ts, const std::vector<description_row>& rows) {
  token_stream out;
  builder b(out);
  std::size_t size = 0;
  for (const description_row& row : rows) size += 8 + 2 * (row.names.size() + row.docs.size());
  b.reserve(size);
  for (const description_row& row : rows) {
    b.open(delimiter::parenthesis).punct("&").open(delimiter::bracket);
    for (std::size_t i = 0; i < row.names.size(); ++i) {
      if (i) b.punct(",");
      b.copy(row.names, i);
    }
    b.close().punct(",").punct("&").open(delimiter::bracket);
    for (std::size_t i = 0; i < row.docs.size(); ++i) {
      if (i) b.punct(",");
      b.copy(ts, row.docs[i]);
    }
    b.close().close().punct(",");
  }
  return out;
}

void write_listing_impl(builder& b, const token_stream& ts, const derive_input& input,
                        std::size_t value_count, const token_stream& values, std::size_t row_count,
                        const token_stream& rows) {
  // impl E {
  b.ident("impl").copy(ts, input.ident).open(delimiter::brace);

  //   pub fn variants() -> [&'static str; N] { [VALUES] }
  write_signature_start(
      b, "r\" Returns an array of valid values which can be converted into this enum.\"",
      "variants");
  b.open(delimiter::bracket).punct("&").lifetime("static").ident("str").punct(";");
  b.usize_literal(value_count).close();
  b.open(delimiter::brace).open(delimiter::bracket).insert(values).close().close();

  //   pub fn descriptions() -> [(&'static [&'static str], &'static [&'static str]); M] { [ROWS] }
  write_signature_start(b, "r\" Returns an array of touples (variants, description)\"",
                        "descriptions");
  b.open(delimiter::bracket).open(delimiter::parenthesis);
  write_static_str_slice(b);
  b.punct(",");
  write_static_str_slice(b);
  b.close().punct(";").usize_literal(row_count).close();
  b.open(delimiter::brace).open(delimiter::bracket).insert(rows).close().close();

  b.close();  // impl body
}

}  // namespace tandril
