// Item 1, the `::std::str::FromStr` implementation: its parse arms, the value
// list it shares with the listing item, and its layout.
#pragma once

#include <cstddef>
#include <vector>

#include "derive/variant_model.h"
#include "syntax/builder.h"
#include "syntax/item.h"
#include "syntax/token.h"

namespace tandril {

/// One arm per valid value: `L | _ if s.eq_ignore_ascii_case(L) => Ok(E::V),`.
token_stream parse_arms(const token_stream& ts, std::size_t enum_name,
                        const std::vector<valid_value>& values);

/// Each valid value's literal followed by a copy of `comma`: `L1, L2, ...,`.
token_stream value_list(const std::vector<valid_value>& values, const token_stream& comma);

/// Writes item 1 around the two fragments.
void write_parse_impl(builder& b, const token_stream& ts, const derive_input& input,
                      const token_stream& arms, const token_stream& values,
                      std::size_t value_count);

}  // namespace tandril
