// Unicode Normalization Form C, which rustc applies to every identifier
// before a derive sees it: `A` followed by U+030A reaches the derive as `Å`.
#pragma once

#include <string>
#include <string_view>

namespace tandril {

/// The NFC form of well-formed UTF-8 `text`. ASCII text comes back unchanged
/// without any table look-up.
std::string to_nfc(std::string_view text);

}  // namespace tandril
