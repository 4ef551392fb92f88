// UTF-8 checks shared by the ABI and the lexer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/text_view.h"

namespace tandril {

/// Decodes one scalar value at `s[i]`; returns its length, or 0 when the
/// bytes there are not well-formed UTF-8 (overlong forms and surrogates
/// included).
std::size_t utf8_decode(text_view s, std::size_t i, char32_t& out);

bool is_valid_utf8(text_view s);

}  // namespace tandril
