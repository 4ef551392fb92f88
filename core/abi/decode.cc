// Decoding of the caller's records: one pass with a stack of open group ends.
#include "abi/decode.h"

#include "syntax/utf8.h"

namespace tandril {

token_stream decode_records(const tandril_token* records, std::size_t count,
                            std::uint32_t span_count) {
  if (count != 0 && records == nullptr) throw bad_records("token records missing");
  token_stream ts;
  ts.reserve(count);
  pod_vector<std::size_t> group_ends;  // end index of each open group
  std::size_t group_end = count;       // the innermost one's, kept at hand
  for (std::size_t i = 0; i < count; ++i) {
    while (group_end == i) {
      group_ends.pop_back();
      group_end = group_ends.empty() ? count : group_ends.back();
    }
    const tandril_token& r = records[i];
    if (r.span >= span_count) throw bad_records("span index out of range");
    token& t = ts.emplace_back();
    t.sp = r.span;
    switch (r.kind) {
      case TANDRIL_GROUP: {
        if (r.flag > TANDRIL_NONE) throw bad_records("unknown group delimiter");
        if (r.size >= group_end - i) throw bad_records("group size out of range");
        if (r.span_close >= span_count) throw bad_records("span index out of range");
        t.kind = token_kind::group;
        t.close = r.span_close;
        t.delim = static_cast<delimiter>(r.flag);
        t.size = r.size;
        group_end = i + 1 + r.size;
        group_ends.push_back(group_end);
        continue;
      }
      case TANDRIL_PUNCT:
        if (r.flag > TANDRIL_JOINT) throw bad_records("unknown punctuation spacing");
        if (!is_punct_char(static_cast<char>(r.ch)))
          throw bad_records("unknown punctuation character");
        t.kind = token_kind::punct;
        t.ch = static_cast<char>(r.ch);
        t.spacing = static_cast<spacing>(r.flag);
        continue;
      case TANDRIL_IDENT:
      case TANDRIL_LITERAL:
        if (r.text_len == 0 || r.text == nullptr) throw bad_records("token text missing");
        t.kind = r.kind == TANDRIL_IDENT ? token_kind::ident : token_kind::literal;
        // The caller keeps its texts until tandril_release: no copy.
        t.text = text_view(r.text, r.text_len);
        if (!is_valid_utf8(t.text)) throw bad_records("token text is not UTF-8");
        continue;
      default:
        throw bad_records("unknown token kind");
    }
  }
  return ts;
}

}  // namespace tandril
