// The Unicode properties the lexer and the doc-comment escaper need, as rustc
// 1.95 sees them. Only classification: decoding lives in utf8.h.
#pragma once

namespace tandril {

/// May start an identifier (`_` included).
bool is_ident_start(char32_t c);

/// May continue an identifier.
bool is_ident_continue(char32_t c);

/// Rust's Pattern_White_Space, the characters rustc skips between tokens.
bool is_rust_whitespace(char32_t c);

/// Whether `char::escape_debug` writes `c` as `\u{...}`: controls, format
/// characters, unassigned scalars, grapheme extenders and the like.
bool needs_unicode_escape(char32_t c);

}  // namespace tandril
