// Parse errors answered as code: one `::core::compile_error!{"..."}` per
// message, so the compiler reports each at its spans.
#pragma once

#include <vector>

#include "syntax/item.h"
#include "syntax/token.h"

namespace tandril {

/// Eight trees per message, in order: the path and `!` at the message's start
/// span, the brace group and its string literal at its end span.
token_stream compile_errors(const std::vector<parse_message>& messages);

}  // namespace tandril
