// The three generated items, each written whole into the output by its own
// generator from the variant model alone, the fragments that more than one
// of them writes (generators.cc), and how many tokens they write together.
#pragma once

#include <cstddef>

#include "derive/variant_model.h"
#include "syntax/builder.h"

namespace tandril {

/// Item 1: `impl ::std::str::FromStr for E`, a case-insensitive match over
/// the valid values with a fallback that lists them; past 256 values a
/// table, whose texts (the values read, the message, the indices) go into
/// `texts`. Returns the index of its value list, which item 3 copies
/// (builder::copy_written).
std::size_t write_from_str_impl(builder& b, const variant_model& m, text_arena& texts);

/// Item 2: `impl ::std::fmt::Display for E`, each variant writing its identifier.
void write_display_impl(builder& b, const variant_model& m);

/// Item 3: `impl E` with `variants()` and `descriptions()`; `value_list` is
/// the index of the value list that item 1 wrote.
void write_listing_impl(builder& b, const variant_model& m, std::size_t value_list);

/// About how many tokens the three items take, so that the output is
/// reserved once.
std::size_t estimated_token_count(const variant_model& m);

/// The one of three scripts for how `v`'s field list is written: none
/// (`E::V`), `( )` or `{ }`. A variant declared with an empty field list is
/// only a value with that list written out.
const char* by_fields(const unit_variant& v, const char* unit, const char* unnamed,
                      const char* named);

/// The value list `[L1, ..., Ln,]`: each valid value's literal followed by
/// `,`, in brackets. Returns the index of the bracket group.
std::size_t write_value_list(builder& b, const variant_model& m);

}  // namespace tandril
