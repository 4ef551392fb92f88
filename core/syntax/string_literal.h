// String literals' source text: the text of one whose value is a given text,
// with Rust's escapes (what the builder's string-literal constructor writes,
// and what the variant model makes once for each variant's default value),
// its value back for the ABI, and whether a literal's text is a string's.
#pragma once

#include "syntax/text_arena.h"
#include "syntax/text_view.h"

namespace tandril {

/// Source text of a string literal whose value is `value`, in the arena.
text_view quote_string(text_view value, text_arena& texts);

/// The value of a string literal the core wrote, `"..."` with the escapes of
/// `quote_string` only: a view into `quoted` when it has none, else a text in
/// the arena. Anything else is a broken invariant (internal_error).
text_view string_value(text_view quoted, text_arena& texts);

/// Whether a literal's source text is a string literal's, plain (`"..."`) or
/// raw (`r"..."`, `r#"..."#`), and not a byte string's or a C string's.
bool is_string_literal(text_view text);

}  // namespace tandril
