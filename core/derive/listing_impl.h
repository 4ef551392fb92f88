// Item 3, the inherent implementation with `variants()` and `descriptions()`:
// the description rows and the layout around them and the value list.
#pragma once

#include <cstddef>
#include <vector>

#include "derive/variant_model.h"
#include "syntax/builder.h"
#include "syntax/item.h"
#include "syntax/token.h"

namespace tandril {

/// One `(&[V1, V2], &[D1]),` per row.
token_stream description_rows(const token_stream& ts, const std::vector<description_row>& rows);

/// Writes item 3 around the value list and the description rows.
void write_listing_impl(builder& b, const token_stream& ts, const derive_input& input,
                        std::size_t value_count, const token_stream& values, std::size_t row_count,
                        const token_stream& rows);

}  // namespace tandril
