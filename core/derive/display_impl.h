// Item 2, the `::std::fmt::Display` implementation: its display arms and its
// layout. It reads only the variants' identifiers and field-list shape.
#pragma once

#include "syntax/builder.h"
#include "syntax/item.h"
#include "syntax/token.h"

namespace tandril {

/// One arm per variant: `E::V => write!(f, "V"),`.
token_stream display_arms(const token_stream& ts, const derive_input& input);

/// Writes item 2 around the display arms.
void write_display_impl(builder& b, const token_stream& ts, const derive_input& input,
                        const token_stream& arms);

}  // namespace tandril
