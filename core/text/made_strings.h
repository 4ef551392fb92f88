// String literals as rustc writes them: what `proc_macro::Literal::string`
// makes of a value, and the core's made strings rewritten so in an output
// stream, as the derive's binding makes them.
#pragma once

#include <string>
#include <string_view>

#include "syntax/text_arena.h"
#include "syntax/token.h"

namespace tandril {

/// The text of `proc_macro::Literal::string(value)` in rustc 1.95: each
/// scalar of `value` (UTF-8) as `char::escape_debug` writes it, save `'`,
/// which stays as it is.
std::string literal_string(std::string_view value);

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
