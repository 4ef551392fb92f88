// Fragments that more than one generator writes.
#include "derive/generators.h"

namespace tandril {

void write_variant_path(builder& b, const token_stream& ts, const derive_input& input,
                        const variant& v) {
  b.copy(ts, input.ident).punct("::").copy(ts, v.ident);
  // A unit variant passes neither test, so its path ends at the identifier.
  if (v.fields == fields_kind::unnamed) b.open(delimiter::parenthesis).close();
  if (v.fields == fields_kind::named) b.open(delimiter::brace).close();
}

std::size_t write_value_list(builder& b, const variant_model& m) {
  // Taken before the bracket opens, so it is the index of the group itself, which
  // write_listing_impl later hands to `repeat`.
  const std::size_t at = b.size();
  b.open(delimiter::bracket);
  for (const valid_value& v : m.values) b.copy(v.literal).punct(",");
  b.close();
  return at;
}

// The leading `::` keeps a module named `std` in the user's crate from capturing the path.
void write_std_path(builder& b, const char* module, const char* name) {
  b.punct("::").ident("std").punct("::").ident(module).punct("::").ident(name);
}

}  // namespace tandril
