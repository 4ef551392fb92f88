// Generates the inherent implementation that lists every valid value and,
// per variant, its values with its documentation lines. No checks of its own.
#include "derive/generators.h"

namespace tandril {
namespace {

// (&[V1, V2], &[D1]),   one row per variant; every variant has a value
void write_description_rows(builder& b, const variant_model& m) {
  for (const unit_variant& row : m.variants) {
    b.tokens("( & [ $", {&m.values[row.values_begin].literal});
    for (std::size_t i = row.values_begin + 1; i < row.values_end; ++i)
      b.tokens(", $", {&m.values[i].literal});
    // the documentation lines, the last one ending the row
    if (row.docs_begin == row.docs_end) b.tokens("] , & [ ] ) ,");
    for (std::size_t i = row.docs_begin; i < row.docs_end; ++i) {
      const bool first = i == row.docs_begin, last = i + 1 == row.docs_end;
      b.tokens(first ? (last ? "] , & [ $ ] ) ," : "] , & [ $") : (last ? ", $ ] ) ," : ", $"),
               {&m.docs[i]});
    }
  }
}

}  // namespace

void write_listing_impl(builder& b, const variant_model& m, std::size_t value_list) {
  // impl E {
  //   #[allow(dead_code)] #[doc = DOC] pub fn variants() -> [&'static str; N] { [VALUES] }
  b.ident("impl").copy(m.name);
  b.tokens(
      "{ # [ allow ( dead_code ) ] # [ doc = r\" Returns an array of valid values which can be "
      "converted into this enum.\" ] pub fn variants ( ) -> [ & 'static str ;");
  b.usize_literal(m.values.size());
  b.tokens("] {").copy_written(value_list).close();

  //   #[allow(dead_code)] #[doc = DOC]
  //   pub fn descriptions() -> [(&'static [&'static str], &'static [&'static str]); M] { [ROWS] }
  // }
  b.tokens(
      "# [ allow ( dead_code ) ] # [ doc = r\" Returns an array of touples (variants, "
      "description)\" ] pub fn descriptions ( ) -> [ ( & 'static [ & 'static str ] , & 'static [ "
      "& 'static str ] ) ;");
  b.usize_literal(m.variants.size());
  b.tokens("] { [");
  write_description_rows(b, m);
  b.tokens("] } }");  // the rows, the fn body, the impl body
}

}  // namespace tandril
