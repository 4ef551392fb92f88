// Token streams as the C ABI's input records, for the tests, benchmarks and
// fuzzers that drive the core through the ABI; the crate never compiles this
// file. A record points at its token's text, not at the token: the storage
// of the texts (an arena, a lexed source) must outlive the records; the
// stream need not.
#pragma once

#include <cstdint>

#include "abi/tandril.h"
#include "syntax/pod_vector.h"
#include "syntax/token.h"

namespace tandril {

inline tandril_token to_record(const token& t) {
  tandril_token r{};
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
  return r;
}

inline pod_vector<tandril_token> to_records(const token_stream& ts) {
  pod_vector<tandril_token> records;
  records.reserve(ts.size());
  for (const token& t : ts) records.push_back(to_record(t));
  return records;
}

}  // namespace tandril
