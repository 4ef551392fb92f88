// String literals' source text: the text of one whose value is a given text,
// with Rust's escapes (what the builder's string-literal constructor writes,
// and what the variant model makes once for each variant's default value),
// its value back for the ABI, whether a literal's text is a string's, and the
// value a plain or raw string's text holds.
#pragma once

#include "syntax/text_arena.h"
#include "syntax/text_view.h"

namespace tandril {

/// Source text of a string literal whose value is `value`, in the arena.
text_view quote_string(text_view value, text_arena& texts);

/// The value of a string literal the core wrote, `"..."` with the escapes of
/// `quote_string`, read by `read_string_value`. Anything else is a broken
/// invariant (internal_error).
text_view string_value(text_view quoted, text_arena& texts);

/// Whether a literal's source text is a string literal's, plain (`"..."`) or
/// raw (`r"..."`, `r#"..."#`), and not a byte string's or a C string's.
bool is_string_literal(text_view text);

/// The value of a plain or raw string literal without a suffix, as rustc
/// reads it, in `value` (a view into `text`, or into the arena where an
/// escape was read). False for any other literal, and for what this reader
/// leaves to rustc: a `\u{...}` written with `_`, a carriage return, a line
/// continuation followed by a character that is not ASCII, and every text
/// rustc itself refuses.
bool read_string_value(text_view text, text_arena& texts, text_view& value);

}  // namespace tandril
