// The derive entry: one expansion of `#[derive(Tandril)]`, from the item's
// tokens to the three generated items, compile-error tokens, or an abort.
#pragma once

#include <cstddef>

#include "derive/abort_expansion.h"  // what `expand` throws
#include "syntax/text_arena.h"
#include "syntax/text_view.h"
#include "syntax/token.h"

namespace tandril {

/// What one expansion returns: the output tokens, and the texts it made for
/// them. Tokens copied from the input still point into the input's texts, and
/// know their index in it (token.h).
struct expansion {
  text_arena texts;
  token_stream tokens;
};

/// Expands one derive input. Returns the output stream (the three items, or
/// a compile-error invocation for input that does not parse); throws
/// `abort_expansion` on misuse. Spans in the output are those of the input,
/// or `call_site`.
expansion expand(const token_stream& input);

}  // namespace tandril
