// Decoding of the caller's records: one pass with a stack of open group ends.
#include "abi/decode.h"

#include <cstring>

#include "abi/records.h"
#include "syntax/utf8.h"

namespace tandril {
namespace {

// Records that break the contract: one function rather than a throw at each
// check, which is code the crate's every build compiles.
[[noreturn]] void refuse(const char* why) { throw bad_records(why); }

}  // namespace

// The records are copied as tokens at once (records.h), then each is checked
// and the fields it does not use are cleared: at -O0 a token made field by
// field costs a load and a store per field.
token_stream decode_records(const tandril_token* records, std::size_t count,
                            std::uint32_t span_count) {
  if (count != 0 && records == nullptr) refuse("token records missing");
  // Every output token has a span, the call site's (index 0) at the least,
  // which an empty table does not hold: refused as any span out of it is,
  // records or none.
  if (span_count == 0) refuse("span index out of range");
  // An output names an input token by 1 + its index in 32 bits (token.h).
  if (count >= 0xffffffffu) refuse("more token records than an output can name");
  token_stream ts;
  token* const tokens = ts.append_uninitialized(count);
  if (count != 0) std::memcpy(static_cast<void*>(tokens), records, count * sizeof(token));
  pod_vector<std::size_t> group_ends;  // end index of each open group
  std::size_t group_end = count;       // the innermost one's, kept at hand
  for (std::size_t i = 0; i < count; ++i) {
    while (group_end == i) {
      group_ends.pop_back();
      group_end = group_ends.empty() ? count : group_ends.back();
    }
    const tandril_token& r = records[i];
    token& t = tokens[i];
    if (r.span >= span_count) refuse("span index out of range");
    switch (r.kind) {
      case TANDRIL_GROUP:
        if (r.flag > TANDRIL_NONE) refuse("unknown group delimiter");
        if (r.size >= group_end - i) refuse("group size out of range");
        if (r.span_close >= span_count) refuse("span index out of range");
        // kind, delimiter, span, size and closing span are the record's
        t.spacing = spacing::alone;
        t.ch = 0;
        t.text = text_view();
        group_end = i + 1 + r.size;
        group_ends.push_back(group_end);
        continue;
      case TANDRIL_PUNCT:
        if (r.flag > TANDRIL_JOINT) refuse("unknown punctuation spacing");
        if (!is_punct_char(static_cast<char>(r.ch))) refuse("unknown punctuation character");
        t.spacing = static_cast<spacing>(r.flag);
        t.ch = static_cast<char>(r.ch);
        t.text = text_view();
        break;
      case TANDRIL_IDENT:
      case TANDRIL_LITERAL:
        if (r.text_len == 0 || r.text == nullptr) refuse("token text missing");
        // The caller keeps its texts until tandril_release: no copy.
        if (!is_valid_utf8(t.text)) refuse("token text is not UTF-8");
        t.spacing = spacing::alone;
        t.ch = 0;
        t.delim = delimiter::none;
        t.size = static_cast<std::uint32_t>(i + 1);
        t.close = call_site;
        continue;
      default:
        refuse("unknown token kind");
    }
    t.delim = delimiter::none;  // what no token but a group uses
    t.size = 0;
    t.close = call_site;
  }
  return ts;
}

}  // namespace tandril
