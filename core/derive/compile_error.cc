// Builds the compile-error invocation for input that does not parse. Its
// tokens carry the message's spans, not the call site.
#include "derive/compile_error.h"

namespace tandril {

void write_compile_error(builder& b, const parse_message& m) {
  // ::core::compile_error! { "MESSAGE" }
  b.punct("::", m.start).ident("core", m.start).punct("::", m.start);
  b.ident("compile_error", m.start).punct("!", m.start);
  b.open(delimiter::brace, m.end).string_literal(m.text, m.end).close();
}

}  // namespace tandril
