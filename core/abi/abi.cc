// The C side of the ABI: decodes the caller's records (decode.h), runs the
// derive, and encodes its result. Every way out of the core ends here as a
// status and a message; no exception leaves this file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "abi/decode.h"
#include "abi/records.h"
#include "abi/tandril.h"
#include "derive/expand.h"
#include "syntax/errors.h"
#include "syntax/size_math.h"
#include "syntax/string_literal.h"
#include "syntax/text_view.h"
#include "syntax/token.h"
#include "syntax/utf8.h"

namespace tandril {
namespace {

// The storage behind one tandril_output.
struct output_storage {
  expansion result;
  pod_vector<tandril_token> records;
  text_view message;  // static, or in `result.texts`
};

constexpr text_view out_of_memory = "tandril: out of memory while expanding the derive";

// Ends the call with `head` and `tail` as the message, copied into the
// output's own storage; when not even that can be had, a static text.
int fail(tandril_output* out, output_storage* s, text_view head, text_view tail) noexcept {
  text_view message = out_of_memory;
  if (s != nullptr) {
    s->result.tokens.clear();
    s->records.clear();
    try {
      message = s->result.texts.join(head, tail);
    } catch (...) {
    }
    s->message = message;
  }
  out->tokens = nullptr;
  out->token_count = 0;
  out->message = message.data();
  out->message_len = message.size();
  return TANDRIL_FAILED;
}

// A literal the core made, as the record of its kind: the builder writes a
// string as `"..."` (quote_string's escapes), a raw string as `r"..."` and an
// integer as its digits with no suffix or `usize` (builder.h), and nothing
// else, so its text is read back in these forms alone.
void write_made_literal(const token& t, tandril_token& r, text_arena& texts) {
  const text_view text = t.text;
  if (!text.empty() && text[0] == '"') {
    const text_view value = string_value(text, texts);
    r.kind = TANDRIL_STRING;
    r.text = value.data();
    r.text_len = value.size();
  } else if (text.size() >= 3 && text[0] == 'r' && text[1] == '"' && text.back() == '"') {
    r.kind = TANDRIL_RAW_STRING;
    r.text = text.data() + 2;
    r.text_len = text.size() - 3;
  } else {
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
      if (value > 0xffffffffu) throw internal_error("a made integer past 32 bits");
    }
    const text_view suffix = text.substr(i);
    if (i == 0 || (!suffix.empty() && suffix != "usize"))
      throw internal_error("a made literal of no kind the ABI sends");
    r.kind = TANDRIL_INTEGER;
    r.flag = suffix.empty() ? TANDRIL_UNSUFFIXED : TANDRIL_USIZE;
    r.size = static_cast<std::uint32_t>(value);
    r.text = nullptr;
    r.text_len = 0;
  }
}

// Tokens have a record's layout (records.h), and a record's fields that its
// kind does not use are zero, as a token's are: the builder and the decoder
// make every token so. The tokens are therefore copied as records at once,
// and only the bytes that a kind uses otherwise are set per record: at -O0
// writing a record field by field is a load and a store per field.
void encode(output_storage& s) {
  const token_stream& ts = s.result.tokens;
  const std::size_t n = ts.size();
  tandril_token* const records = s.records.append_uninitialized(n);
  if (n != 0) std::memcpy(static_cast<void*>(records), ts.data(), n * sizeof(token));
  const token* t = ts.data();
  tandril_token* r = records;
  for (const token* const end = t + n; t != end; ++t, ++r) {
    // The kind, a group's delimiter, the span, a group's size and closing
    // span and the text are the record's (records.h).
    r->unused = 0;
    if (t->kind == token_kind::group) {
      r->ch = 0;
      continue;
    }
    if (t->kind == token_kind::punct) {
      r->flag = static_cast<std::uint8_t>(t->spacing);
      r->ch = static_cast<std::uint8_t>(t->ch);
      continue;
    }
    r->flag = 0;
    r->ch = 0;
    if (t->is_input_copy()) {
      r->kind = TANDRIL_INPUT;
      r->size = t->input_index();
      r->text = nullptr;
      r->text_len = 0;
    } else if (t->kind == token_kind::ident) {
      r->kind = TANDRIL_WORD;
    } else {
      write_made_literal(*t, *r, s.result.texts);
    }
  }
}

// Two hooks through which test builds make the core fail in chosen ways: an
// identifier in the input picks the fault, so that the host binding's
// handling of each can be shown through rustc. A normal build compiles them
// to nothing.
#ifdef TANDRIL_FAULT_INJECTION
bool input_names(const token_stream& ts, const char* name) {
  for (const token& t : ts)
    if (t.is_ident(name)) return true;
  return false;
}

// Before the expansion: failures the core raises.
void fault_before_expand(const token_stream& input) {
  if (input_names(input, "tandril_fault_bad_alloc")) throw std::bad_alloc();
  if (input_names(input, "tandril_fault_unknown")) throw 42;
}

// The first record of kind `kind` that stands in a group in a group, so that
// the binding's checks are shown inside nested groups; `parent_end` is where
// the records of the group around it end.
tandril_token* nested(output_storage& s, std::uint8_t kind, std::size_t* parent_end = nullptr) {
  pod_vector<std::size_t> ends;  // of the groups around the record
  for (std::size_t i = 0; i < s.records.size(); ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    tandril_token& r = s.records[i];
    if (ends.size() >= 2 && r.kind == kind) {
      if (parent_end != nullptr) *parent_end = ends.back();
      return &r;
    }
    if (r.kind == TANDRIL_GROUP) ends.push_back(i + 1 + r.size);
  }
  return nullptr;
}

// After encoding: records the binding must refuse.
void fault_after_encode(const token_stream& input, output_storage& s, tandril_output* out) {
  if (s.records.empty()) return;
  if (input_names(input, "tandril_fault_null_tokens")) out->tokens = nullptr;
  if (input_names(input, "tandril_fault_bad_span"))
    if (tandril_token* r = nested(s, TANDRIL_WORD)) r->span = 0xffffffffu;
  // A group in a group that holds one record more than the group around it.
  std::size_t parent_end = 0;
  if (input_names(input, "tandril_fault_bad_size"))
    if (tandril_token* r = nested(s, TANDRIL_GROUP, &parent_end))
      r->size = static_cast<std::uint32_t>(parent_end - static_cast<std::size_t>(r - s.records.data()));
  if (input_names(input, "tandril_fault_largest_size")) {
    s.records[0].kind = TANDRIL_GROUP;
    s.records[0].size = 0xffffffffu;  // one more than it is wraps on a 32-bit host
  }
  // A nested word's, string's or raw string's text replaced by one that the
  // compiler's constructor would refuse: the binding must see to it first.
  struct text_fault {
    const char* name;
    std::uint8_t kind;
    const char* text;
  };
  static const text_fault text_faults[] = {
      {"tandril_fault_word_utf8", TANDRIL_WORD, "\xff\xfe"},
      {"tandril_fault_word_digit", TANDRIL_WORD, "1a"},
      {"tandril_fault_word_raw", TANDRIL_WORD, "r#self"},
      {"tandril_fault_word_empty", TANDRIL_WORD, ""},
      {"tandril_fault_word_unicode", TANDRIL_WORD, "\xc3\xa9t\xc3\xa9"},
      {"tandril_fault_string_utf8", TANDRIL_STRING, "\xc3"},
      {"tandril_fault_raw_quote", TANDRIL_RAW_STRING, "a\"b"},
      {"tandril_fault_raw_return", TANDRIL_RAW_STRING, "a\rb"},
  };
  for (const text_fault& f : text_faults) {
    if (!input_names(input, f.name)) continue;
    if (tandril_token* r = nested(s, f.kind)) {
      r->text = f.text;
      r->text_len = std::strlen(f.text);
    }
  }
  if (input_names(input, "tandril_fault_integer_suffix"))
    if (tandril_token* r = nested(s, TANDRIL_INTEGER)) r->flag = 2;
  // A copy of no input record, and a copy of one that is no identifier or
  // literal: the input's first group or punctuation.
  if (input_names(input, "tandril_fault_input_past_end"))
    if (tandril_token* r = nested(s, TANDRIL_INPUT)) r->size = 0xfffffffeu;
  if (input_names(input, "tandril_fault_input_punct")) {
    std::uint32_t at = 0;
    while (at < input.size() && input[at].kind != token_kind::group &&
           input[at].kind != token_kind::punct)
      ++at;
    if (tandril_token* r = nested(s, TANDRIL_INPUT)) r->size = at;
  }
  if (input_names(input, "tandril_fault_unknown_kind"))
    if (tandril_token* r = nested(s, TANDRIL_WORD)) r->kind = 9;
}
#else
void fault_before_expand(const token_stream&) {}
void fault_after_encode(const token_stream&, output_storage&, tandril_output*) {}
#endif

}  // namespace
}  // namespace tandril

extern "C" int tandril_expand(const tandril_token* tokens, size_t count, uint32_t span_count,
                              tandril_output* out) {
  using namespace tandril;
  if (out == nullptr) return TANDRIL_FAILED;
  std::memset(out, 0, sizeof *out);
  output_storage* s = nullptr;
  try {
    s = new output_storage;
    out->owner = s;
    token_stream input = decode_records(tokens, count, span_count);
    fault_before_expand(input);
    s->result = expand(input);
    encode(*s);
    out->tokens = s->records.data();
    out->token_count = s->records.size();
    fault_after_encode(input, *s, out);
    return TANDRIL_OK;
  } catch (const abort_expansion& e) {
    return fail(out, s, e.message(), {});
  } catch (const bad_records& e) {
    return fail(out, s, "tandril: invalid input records: ", e.what());
  } catch (const std::bad_alloc&) {
    return fail(out, s, out_of_memory, {});
  } catch (const std::exception& e) {
    return fail(out, s, "tandril: internal error: ", e.what());
  } catch (...) {
    return fail(out, s, "tandril: internal error", {});
  }
}

extern "C" void tandril_release(tandril_output* out) {
  if (out == nullptr) return;
  delete static_cast<tandril::output_storage*>(out->owner);
  std::memset(out, 0, sizeof *out);
}
