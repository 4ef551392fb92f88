// The grammar functions one area of the item parser offers the others, over
// the cursor (cursor.h). Internal to the parser; users call
// `parse_derive_input` (item.h).
#pragma once

#include <cstddef>

#include "syntax/cursor.h"
#include "syntax/item.h"
#include "syntax/text_view.h"
#include "syntax/token.h"

namespace tandril::detail {

// attributes.cc: outer attributes, their meta, visibility.
/// Outer attributes; `out` is null where they are checked but not kept.
[[nodiscard]] bool parse_attributes(cursor& c, pod_vector<attribute>* out);
[[nodiscard]] bool parse_visibility(cursor& c);

// skip.cc: types and expressions, skipped to where they end.
/// A type or a list of bounds, up to `,` `;` `=` `:` `>` or braces at depth 0.
[[nodiscard]] bool skip_type(cursor& c, bool required);
/// An expression, up to the next `,` outside generic arguments.
[[nodiscard]] bool skip_expression(cursor& c);

}  // namespace tandril::detail
