// Fuzz target: raw token records through the C ABI. Records that break the
// contract (kinds, flags, characters, sizes, spans, text) must be refused
// with a message; records that keep it must expand exactly as the core does
// when called directly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "abi/copies.h"
#include "abi/tandril.h"
#include "abi_code.h"
#include "fuzz_check.h"
#include "syntax/utf8.h"

namespace {

using namespace tandril;

constexpr std::string_view refused_prefix = "tandril: invalid input records: ";

// The contract, checked independently of the ABI's own decoder; on success
// `ts` holds the tokens the records stand for.
bool keeps_contract(const std::vector<tandril_token>& records, std::uint32_t span_count,
                    token_stream& ts) {
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < records.size(); ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    const tandril_token& r = records[i];
    if (r.span >= span_count) return false;
    token& t = ts.emplace_back();
    t.sp = r.span;
    switch (r.kind) {
      case TANDRIL_GROUP: {
        std::size_t limit = ends.empty() ? records.size() : ends.back();
        if (r.flag > TANDRIL_NONE || static_cast<std::size_t>(r.size) > limit - i - 1) return false;
        if (r.span_close >= span_count) return false;
        t.kind = token_kind::group;
        t.close = r.span_close;
        t.delim = static_cast<delimiter>(r.flag);
        t.size = r.size;
        ends.push_back(i + 1 + r.size);
        break;
      }
      case TANDRIL_PUNCT:
        if (r.flag > TANDRIL_JOINT || !is_punct_char(static_cast<char>(r.ch))) return false;
        t.kind = token_kind::punct;
        t.ch = static_cast<char>(r.ch);
        t.spacing = static_cast<spacing>(r.flag);
        break;
      case TANDRIL_IDENT:
      case TANDRIL_LITERAL:
        if (r.text == nullptr || r.text_len == 0) return false;
        t.kind = r.kind == TANDRIL_IDENT ? token_kind::ident : token_kind::literal;
        t.text = std::string_view(r.text, r.text_len);
        if (!is_valid_utf8(t.text)) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

bool same_record(const tandril_token& r, const token& t) {
  if (r.span != t.sp || r.kind != static_cast<std::uint8_t>(t.kind)) return false;
  switch (t.kind) {
    case token_kind::group:
      return r.flag == static_cast<std::uint8_t>(t.delim) && r.size == t.size &&
             r.span_close == t.close;
    case token_kind::punct:
      return r.flag == static_cast<std::uint8_t>(t.spacing) &&
             r.ch == static_cast<std::uint8_t>(t.ch);
    case token_kind::ident:
    case token_kind::literal:
      return r.text != nullptr && std::string_view(r.text, r.text_len) == t.text;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::abi::call c = fuzz::abi::decode(data, size);
  const tandril_token* records = c.records.data();
  if (c.records.empty() && (c.flags & fuzz::abi::flag_null_records)) records = nullptr;

  tandril_output out;
  std::memset(&out, 0xa5, sizeof out);  // the ABI must not trust what it is given
  if (c.flags & fuzz::abi::flag_null_output) {
    if (tandril_expand(records, c.records.size(), c.span_count, nullptr) != TANDRIL_FAILED)
      fuzz::violated("no output record, yet not failed");
    return 0;
  }
  int status = tandril_expand(records, c.records.size(), c.span_count, &out);

  token_stream input;
  bool valid = keeps_contract(c.records, c.span_count, input);
  std::string message;
  if (status == TANDRIL_FAILED) {
    if (out.message == nullptr || out.message_len == 0) fuzz::violated("failure without a message");
    message.assign(out.message, out.message_len);
    if (!is_valid_utf8(message)) fuzz::violated("failure message is not UTF-8");
    if (out.tokens != nullptr && out.token_count != 0) fuzz::violated("failure with tokens");
  } else if (status != TANDRIL_OK) {
    fuzz::violated("unknown status");
  }
  bool refused =
      status == TANDRIL_FAILED && message.compare(0, refused_prefix.size(), refused_prefix) == 0;
  if (!valid && !refused)
    fuzz::violated("records that break the contract were not refused", message);
  if (valid && refused) fuzz::violated("records that keep the contract were refused", message);

  if (valid) {
    // The same expansion called directly: the ABI adds and loses nothing.
    std::size_t span_limit = c.span_count > 0 ? c.span_count : 1;
    expansion result;
    const token_stream& direct = result.tokens;
    bool aborted = false;
    try {
      result = expand(input);
    } catch (const abort_expansion& e) {
      aborted = true;
      fuzz::check_abort(input, e);
      // The whole message: a name in it may hold a NUL, where what() stops.
      if (status != TANDRIL_FAILED || message != e.message())
        fuzz::violated("the ABI and the core disagree on an abort",
                       message + " / " + std::string(e.message()));
    }
    if (!aborted) {
      if (status != TANDRIL_OK) fuzz::violated("the ABI failed where the core expanded", message);
      // Its copy records, each a repeat of a group the core repeated, stand
      // for exactly the tokens of the direct expansion.
      pod_vector<tandril_token> expanded;
      if (!expand_copies(out.tokens, out.token_count, expanded))
        fuzz::violated("the ABI wrote a malformed copy record");
      if (expanded.size() != direct.size()) fuzz::violated("the ABI changed the token count");
      for (std::size_t i = 0; i < direct.size(); ++i)
        if (!same_record(expanded[i], direct[i]))
          fuzz::violated("the ABI changed an output token", std::to_string(i));
      std::size_t copies = 0;
      for (std::size_t i = 0; i < out.token_count; ++i)
        copies += out.tokens[i].kind == TANDRIL_COPY;
      if (copies != result.repeats.size())
        fuzz::violated("the ABI did not send each repeated group as one copy record");
      fuzz::check_expansion(input, direct, span_limit);
    }
  }
  tandril_release(&out);
  if (out.owner != nullptr || out.tokens != nullptr || out.message != nullptr)
    fuzz::violated("release left the output set");
  tandril_release(&out);  // a released output is zeroed, so releasing again is harmless
  return 0;
}
