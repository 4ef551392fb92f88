// The source text of a string literal whose value is a given text, with
// Rust's escapes: what the builder's string-literal constructor writes, and
// what the variant model makes once for each variant's default value.
#pragma once

#include "syntax/text_arena.h"
#include "syntax/text_view.h"

namespace tandril {

/// Source text of a string literal whose value is `value`, in the arena.
text_view quote_string(text_view value, text_arena& texts);

}  // namespace tandril
