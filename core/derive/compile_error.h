// Parse faults answered as code: `::core::compile_error!{"..."}`, so that the
// compiler reports the message at its spans.
#pragma once

#include "syntax/builder.h"
#include "syntax/item.h"

namespace tandril {

/// Eight trees: the path and `!` at the message's start span, the brace
/// group and its string literal at its end span.
void write_compile_error(builder& b, const parse_message& m);

}  // namespace tandril
