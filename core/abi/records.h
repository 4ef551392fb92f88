// Token streams as the C ABI's records, for the ABI's output and for the
// tests and benchmarks that drive the core through it. A record points at its
// token's text, not at the token: the storage of the texts (an arena, the
// caller's input) must outlive the records; the stream need not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/tandril.h"
#include "syntax/always_inline.h"
#include "syntax/token.h"

namespace tandril {

// A token holds its span, size, closing span and text where a record does
// (the text as a pointer, then a length), so that the ABI copies runs of
// them to and from records at once, setting only the first four bytes and
// the fields that a kind does not use.
static_assert(sizeof(token) == sizeof(tandril_token), "a token is a record's size");
static_assert(offsetof(token, sp) == offsetof(tandril_token, span) &&
                  offsetof(token, size) == offsetof(tandril_token, size) &&
                  offsetof(token, close) == offsetof(tandril_token, span_close) &&
                  offsetof(token, text) == offsetof(tandril_token, text) &&
                  text_view::pointer_then_length(),
              "a token holds its span, size, closing span and text where a record does");

/// Writes `t` into `r`, which is zeroed: in place, as the ABI's output is
/// encoded, since at -O0 a record returned by value is a call and a copy.
TANDRIL_ALWAYS_INLINE void write_record(tandril_token& r, const token& t) {
  r.span = t.sp;
  switch (t.kind) {
    case token_kind::group:
      r.kind = TANDRIL_GROUP;
      r.flag = static_cast<std::uint8_t>(t.delim);
      r.size = t.size;
      r.span_close = t.close;
      break;
    case token_kind::punct:
      r.kind = TANDRIL_PUNCT;
      r.flag = static_cast<std::uint8_t>(t.spacing);
      r.ch = static_cast<std::uint8_t>(t.ch);
      break;
    case token_kind::ident:
    case token_kind::literal:
      r.kind = t.kind == token_kind::ident ? TANDRIL_IDENT : TANDRIL_LITERAL;
      r.text = t.text.data();
      r.text_len = t.text.size();
      break;
  }
}

inline tandril_token to_record(const token& t) {
  tandril_token r{};
  write_record(r, t);
  return r;
}

inline pod_vector<tandril_token> to_records(const token_stream& ts) {
  pod_vector<tandril_token> records;
  records.reserve(ts.size());
  for (const token& t : ts) records.push_back(to_record(t));
  return records;
}

}  // namespace tandril
