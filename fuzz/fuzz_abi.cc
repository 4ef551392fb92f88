// Fuzz target: token records through the C ABI, two ways from the same bytes.
// Raw records of every shape (abi_code.h): the ABI refuses them with one of
// its record faults, or expands exactly what its decoder read; that reading
// is checked against the test support's encoder (testing/to_records.h) and
// the token model's rules, not against a second decoder. Streams of the token byte code
// (token_code.h), encoded: the ABI expands them as the core does when called
// directly, and refuses each with one field broken with that field's fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "abi/decode.h"
#include "abi/tandril.h"
#include "abi_code.h"
#include "fuzz_check.h"
#include "syntax/utf8.h"
#include "testing/from_records.h"
#include "testing/to_records.h"
#include "tests/expand_outcome.h"
#include "token_code.h"

namespace {

using namespace tandril;

constexpr std::string_view refused_prefix = "tandril: invalid input records: ";

// The faults a refusal names, as the ABI's documentation of its contract
// lists them.
constexpr std::string_view record_faults[] = {
    "token records missing",
    "span index out of range",
    "unknown token kind",
    "unknown group delimiter",
    "group size out of range",
    "unknown punctuation spacing",
    "unknown punctuation character",
    "token text missing",
    "token text is not UTF-8",
    "more token records than an output can name",
};

// The fields the contract gives a meaning, alike in both records; texts
// alike in content, or with `same_text` at the same address.
bool same_fields(const tandril_token& a, const tandril_token& b, bool same_text = false) {
  if (a.kind != b.kind || a.span != b.span) return false;
  switch (a.kind) {
    case TANDRIL_GROUP:
      return a.flag == b.flag && a.size == b.size && a.span_close == b.span_close;
    case TANDRIL_PUNCT:
      return a.flag == b.flag && a.ch == b.ch;
    default:
      if (same_text) return a.text == b.text && a.text_len == b.text_len;
      return a.text != nullptr && b.text != nullptr &&
             std::string_view(a.text, a.text_len) == std::string_view(b.text, b.text_len);
  }
}

// What the decoder's stream must be, whoever wrote the records: the token
// model's rules for every kind.
void check_token_rules(const token_stream& ts, std::uint32_t span_count) {
  fuzz::check_well_formed(ts, span_count, "the decoder made a malformed stream");
  for (const token& t : ts) {
    if (t.kind == token_kind::group && t.close >= span_count)
      fuzz::violated("the decoder kept a closing span out of range");
    if (t.kind == token_kind::punct && (!is_punct_char(t.ch) || t.spacing > spacing::joint))
      fuzz::violated("the decoder kept a punctuation that is none");
    if ((t.kind == token_kind::ident || t.kind == token_kind::literal) && !is_valid_utf8(t.text))
      fuzz::violated("the decoder kept a text that is not UTF-8");
  }
}

// One call of the ABI, with the checks of its output record that hold
// whatever the input: a failure has a UTF-8 message and no tokens.
struct abi_call {
  tandril_output out;
  int status;
  std::string message;

  abi_call(const tandril_token* records, std::size_t count, std::uint32_t span_count) {
    std::memset(&out, 0xa5, sizeof out);  // the ABI must not trust what it is given
    status = tandril_expand(records, count, span_count, &out);
    if (status == TANDRIL_FAILED) {
      if (out.message == nullptr || out.message_len == 0)
        fuzz::violated("failure without a message");
      message.assign(out.message, out.message_len);
      if (!is_valid_utf8(message)) fuzz::violated("failure message is not UTF-8");
      if (out.tokens != nullptr && out.token_count != 0) fuzz::violated("failure with tokens");
    } else if (status != TANDRIL_OK) {
      fuzz::violated("unknown status");
    }
  }
  abi_call(const abi_call&) = delete;
  abi_call& operator=(const abi_call&) = delete;
  ~abi_call() {
    tandril_release(&out);
    if (out.owner != nullptr || out.tokens != nullptr || out.message != nullptr)
      fuzz::violated("release left the output set");
    tandril_release(&out);  // a released output is zeroed, so releasing again is harmless
  }

  bool refused() const {
    return status == TANDRIL_FAILED &&
           std::string_view(message).substr(0, refused_prefix.size()) == refused_prefix;
  }
};

// The ABI's answer to `input` against the core's, called directly: the same
// abort message (whole: a name in it may hold a NUL, where what() stops), or
// records that read back as the same tokens, each input copy naming the very
// input token that the core copied there.
void check_same_as_direct(const token_stream& input, const abi_call& c, std::size_t span_limit) {
  const test::expand_outcome direct = test::expand_catching(input);
  if (direct.aborted) {
    fuzz::check_abort(input, direct.message);
    if (c.status != TANDRIL_FAILED || c.message != direct.message)
      fuzz::violated("the ABI and the core disagree on an abort",
                     c.message + " / " + direct.message);
    return;
  }
  if (c.status != TANDRIL_OK) fuzz::violated("the ABI failed where the core expanded", c.message);
  const token_stream& tokens = direct.output.tokens;
  text_arena texts;
  token_stream read;
  if (!read_output_records(c.out.tokens, c.out.token_count, input, texts, read))
    fuzz::violated("the ABI wrote a record of no output form");
  if (read.size() != tokens.size()) fuzz::violated("the ABI changed the token count");
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!same_fields(to_record(read[i]), to_record(tokens[i])))
      fuzz::violated("the ABI changed an output token", std::to_string(i));
    const tandril_token& r = c.out.tokens[i];
    if (r.kind == TANDRIL_INPUT && input[r.size].text.data() != tokens[i].text.data())
      fuzz::violated("an input copy names another input token", std::to_string(i));
  }
  fuzz::check_expansion(input, tokens, span_limit);
}

// Raw records: refused exactly when the decoder refuses them, with its
// fault; otherwise the decoder's stream encodes back to the records, keeps
// the token model's rules, and expands through the ABI as it does directly.
void check_raw(const fuzz::abi::call& c, const tandril_token* records) {
  const std::size_t count = c.records.size();
  const abi_call call(records, count, c.span_count);
  token_stream input;
  std::string fault;
  try {
    input = decode_records(records, count, c.span_count);
  } catch (const bad_records& e) {
    fault = e.what();
  }
  if (call.refused() != !fault.empty())
    fuzz::violated("the ABI and its decoder disagree on refusing", call.message + " / " + fault);
  if (!fault.empty()) {
    if (call.message != std::string(refused_prefix) + fault)
      fuzz::violated("a refusal does not name its fault", call.message);
    bool known = false;
    for (std::string_view f : record_faults) known = known || f == fault;
    if (!known) fuzz::violated("a refusal names no fault of the contract", fault);
    return;
  }
  check_token_rules(input, c.span_count);
  if (input.size() != count) fuzz::violated("the decoder changed the record count");
  for (std::size_t i = 0; i < count; ++i)
    if (!same_fields(to_record(input[i]), records[i], true))  // texts are not copied
      fuzz::violated("the decoder did not keep every field of a record", std::to_string(i));
  check_same_as_direct(input, call, c.span_count);
}

// One field of one record broken, and the fault the ABI must name for it.
enum class breakage : std::uint8_t {
  span,
  close_span,
  kind,
  delimiter,
  group_size,
  spacing,
  punct_char,
  null_text,
  empty_text,
  invalid_text,
  null_records,
  count
};

// Where each group's parent ends: the limit of its size.
std::vector<std::size_t> parent_ends(const token_stream& ts) {
  std::vector<std::size_t> limit(ts.size(), ts.size());
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    limit[i] = ends.empty() ? ts.size() : ends.back();
    if (ts[i].kind == token_kind::group) ends.push_back(tree_end(ts, i));
  }
  return limit;
}

// Breaks one record of `records` (the encoding of `ts`) as `b` says, the
// first fit for it at or after `at`; returns the fault, or nothing when no
// record fits.
std::string_view break_record(std::vector<tandril_token>& records, const token_stream& ts,
                              std::uint32_t span_count, breakage b, std::size_t at,
                              std::uint8_t byte) {
  static constexpr std::string_view invalid_utf8[] = {"\xff", "\xc0\xaf", "\xed\xa0\x80",
                                                      "\xe2\x82", "a\x80"};
  static constexpr char not_punct[] = {'a', '0', '(', ']', ' ', '\0', '\x7f', '\x80', '"', '\\'};
  const std::size_t n = records.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = (at + k) % n;
    tandril_token& r = records[i];
    const bool group = r.kind == TANDRIL_GROUP, punct = r.kind == TANDRIL_PUNCT;
    const bool text = r.kind == TANDRIL_IDENT || r.kind == TANDRIL_LITERAL;
    switch (b) {
      case breakage::span:
        r.span = span_count + byte;
        return "span index out of range";
      case breakage::close_span:
        if (!group) continue;
        r.span_close = span_count + byte;
        return "span index out of range";
      case breakage::kind:
        r.kind = static_cast<std::uint8_t>(TANDRIL_INPUT + byte % (256 - TANDRIL_INPUT));
        return "unknown token kind";
      case breakage::delimiter:
        if (!group) continue;
        r.flag = static_cast<std::uint8_t>(TANDRIL_NONE + 1 + byte % (255 - TANDRIL_NONE));
        return "unknown group delimiter";
      case breakage::group_size: {
        if (!group) continue;
        // just past the parent's end, or anywhere beyond it
        const std::size_t room = parent_ends(ts)[i] - i - 1;
        r.size = static_cast<std::uint32_t>(byte % 2 == 0 ? room + 1 : room + 1 + byte * 4096u);
        return "group size out of range";
      }
      case breakage::spacing:
        if (!punct) continue;
        r.flag = static_cast<std::uint8_t>(TANDRIL_JOINT + 1 + byte % (255 - TANDRIL_JOINT));
        return "unknown punctuation spacing";
      case breakage::punct_char:
        if (!punct) continue;
        r.ch = static_cast<std::uint8_t>(not_punct[byte % sizeof not_punct]);
        return "unknown punctuation character";
      case breakage::null_text:
        if (!text) continue;
        r.text = nullptr;
        return "token text missing";
      case breakage::empty_text:
        if (!text) continue;
        r.text_len = 0;
        return "token text missing";
      case breakage::invalid_text: {
        if (!text) continue;
        const std::string_view bad = invalid_utf8[byte % std::size(invalid_utf8)];
        r.text = bad.data();
        r.text_len = bad.size();
        return "token text is not UTF-8";
      }
      case breakage::null_records:
        return "token records missing";
      case breakage::count:
        break;
    }
    break;
  }
  return {};
}

// Enough for deep nesting and long streams to show, few enough that the
// fuzzer stays fast; the full-scale sizes belong to limits_test.cc.
constexpr std::size_t max_tokens = 1024;

// A stream of the token byte code with spans spread over the span table,
// encoded: accepted, and read back as it was written; expanded as it is
// directly; and, with one field broken as the last bytes choose, refused
// with exactly that field's fault.
void check_encoded(const std::uint8_t* data, std::size_t size, std::uint32_t span_count) {
  text_arena texts;
  token_stream ts = fuzz::code::decoder(data, size, max_tokens, texts).run();
  const std::uint32_t spans = 1 + span_count % 64;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    ts[i].sp = static_cast<span>((i * 7 + size) % spans);
    if (ts[i].kind == token_kind::group) ts[i].close = static_cast<span>((i * 5 + 3) % spans);
  }
  const pod_vector<tandril_token> encoded = to_records(ts);
  std::vector<tandril_token> records(encoded.begin(), encoded.end());
  {
    const abi_call call(records.data(), records.size(), spans);
    if (call.refused()) fuzz::violated("the encoding of a stream was refused", call.message);
    const token_stream read = decode_records(records.data(), records.size(), spans);
    fuzz::check_same_trees(read, ts, "the decoder did not read back what was encoded", {});
    for (std::size_t i = 0; i < ts.size(); ++i)
      if (read[i].sp != ts[i].sp || read[i].text.data() != ts[i].text.data() ||
          (ts[i].kind == token_kind::group && read[i].close != ts[i].close))
        fuzz::violated("the decoder did not read back a span or text", std::to_string(i));
    check_same_as_direct(ts, call, spans);
  }
  if (size < 2 || records.empty()) return;
  const auto b = static_cast<breakage>(data[size - 1] % static_cast<std::uint8_t>(breakage::count));
  const std::uint8_t byte = data[size - 2];
  const std::string_view fault = break_record(records, ts, spans, b, byte * 7u + size, byte);
  if (fault.empty()) return;
  const tandril_token* passed = b == breakage::null_records ? nullptr : records.data();
  const abi_call call(passed, records.size(), spans);
  if (call.message != std::string(refused_prefix) + std::string(fault))
    fuzz::violated("one broken field was not refused with its fault",
                   std::string(fault) + " / " + call.message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::abi::call c = fuzz::abi::decode(data, size);
  const tandril_token* records = c.records.data();
  if (c.records.empty() && (c.flags & fuzz::abi::flag_null_records)) records = nullptr;
  if (c.flags & fuzz::abi::flag_null_output) {
    if (tandril_expand(records, c.records.size(), c.span_count, nullptr) != TANDRIL_FAILED)
      fuzz::violated("no output record, yet not failed");
  } else {
    check_raw(c, records);
  }
  check_encoded(data, size, c.span_count);
  return 0;
}
