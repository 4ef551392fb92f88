// Builds the compile-error invocations for input that does not parse. The
// tokens carry the message's spans, not the call site, so they are made here.
#include "derive/compile_error.h"

#include "syntax/builder.h"

namespace tandril {
namespace {

token& push(token_stream& out, token_kind kind, span sp) {
  token& t = out.emplace_back();
  t.kind = kind;
  t.sp = sp;
  return t;
}

void push_punct(token_stream& out, char ch, spacing s, span sp) {
  token& t = push(out, token_kind::punct, sp);
  t.ch = ch;
  t.spacing_ = s;
}

void push_ident(token_stream& out, const char* text, span sp) {
  push(out, token_kind::ident, sp).text = text;
}

}  // namespace

token_stream compile_errors(const std::vector<parse_message>& messages) {
  token_stream out;
  for (const parse_message& m : messages) {
    // ::core::compile_error! { "MESSAGE" }
    push_punct(out, ':', spacing::joint, m.start);
    push_punct(out, ':', spacing::alone, m.start);
    push_ident(out, "core", m.start);
    push_punct(out, ':', spacing::joint, m.start);
    push_punct(out, ':', spacing::alone, m.start);
    push_ident(out, "compile_error", m.start);
    push_punct(out, '!', spacing::alone, m.start);
    token& group = push(out, token_kind::group, m.end);
    group.delim = delimiter::brace;
    group.size = 1;
    push(out, token_kind::literal, m.end).text = quote_string(m.text);
  }
  return out;
}

}  // namespace tandril
