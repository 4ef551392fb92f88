// String literals as rustc writes them: what `proc_macro::Literal::string`
// makes of a value, and the core's made strings rewritten so in an output
// stream, as the derive's binding makes them.
#pragma once

#include <string>
#include <string_view>

#include "syntax/text_arena.h"
#include "syntax/token.h"

namespace tandril {

/// Whether a string's text escapes `'`, as `char::escape_debug` does.
enum class single_quote { kept, escaped };

/// A string literal's text holding `value` (UTF-8): each scalar as
/// `char::escape_debug` writes it, `'` as `quote` says. rustc writes a doc
/// comment's text so, `'` escaped.
std::string escape_debug_literal(std::string_view value, single_quote quote);

/// The text of `proc_macro::Literal::string(value)` in rustc 1.95: as
/// `char::escape_debug` writes it, save `'`, which stays as it is.
inline std::string literal_string(std::string_view value) {
  return escape_debug_literal(value, single_quote::kept);
}

/// Every plain string literal in `ts` that the core made at the call site,
/// its text replaced by `literal_string` of its value (the new texts in
/// `texts`). The core writes its own escapes (quote_string), which mean the
/// same value; the binding hands rustc the value alone. A copy of the input
/// keeps its text: a lexed token has its place in the source as its span,
/// and a decoded one is marked a copy. The one string the core makes at
/// another span, a compile error's message, follows input the derive's
/// parser refuses, which the tool reports without expanding.
void write_made_strings_as_rustc(token_stream& ts, text_arena& texts);

}  // namespace tandril
