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
#include "syntax/always_inline.h"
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
void write_string(const token& t, tandril_token& r, text_arena& texts) {
  const text_view text = t.text;
  if (text.size() >= 3 && text[0] == 'r' && text[1] == '"' && text.back() == '"') {
    r.kind = TANDRIL_RAW_STRING;
    r.text = text.data() + 2;
    r.text_len = text.size() - 3;
    return;
  }
  const text_view value = string_value(text, texts);
  r.kind = TANDRIL_STRING;
  r.text = value.data();
  r.text_len = value.size();
}

void write_integer(const token& t, tandril_token& r) {
  const text_view text = t.text;
  std::uint64_t value = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (value > 0xffffffffu) throw internal_error("a made integer past 32 bits");
  }
  const text_view suffix = text.substr(i);
  if (!suffix.empty() && suffix != "usize")
    throw internal_error("a made literal of no kind the ABI sends");
  r.kind = TANDRIL_INTEGER;
  r.flag = suffix.empty() ? TANDRIL_UNSUFFIXED : TANDRIL_USIZE;
  r.size = static_cast<std::uint32_t>(value);
  r.text = nullptr;
  r.text_len = 0;
}

// The numbers of the made words and strings (tandril.h). A made token is
// known again by its kind, span and the address and length of its text,
// which every copy of it keeps (a script written again, a variant's default
// literal in each of its places): an address the core owns is never another
// text's, so a match is the same token, and which tokens match never depends
// on where the texts lie. An open-addressed table of each number's first
// record, grown at three quarters full.
struct made_table {
  pod_vector<std::uint32_t> slots;  // 1 + a number's first record, or 0
  std::size_t mask = 0;
  unsigned bits = 0;        // log2 of the slots: the hash's top bits choose one
  std::uint32_t count = 0;  // numbers given
};

// A multiplication, whose top bits differ for texts that lie a few bytes
// apart, as a script's words do: linear probing then finds a slot at once.
// As std::size_t, as the builder's script table hashes: as wide as a pointer
// on every host rustc runs on.
TANDRIL_ALWAYS_INLINE std::size_t made_slot(const token& t, unsigned bits) {
  const std::size_t key = reinterpret_cast<std::size_t>(t.text.data()) ^
                          (std::size_t{t.sp} * 0x9e3779b1u) ^ (t.text.size() << 20);
  const auto golden = static_cast<std::size_t>(0x9e3779b97f4a7c15u);  // 2^64 / phi, odd
  return (key * golden) >> (sizeof(std::size_t) * 8 - bits);
}

void clear_made(made_table& made, unsigned bits) {
  const std::size_t slots = std::size_t{1} << bits;
  made.slots.clear();
  std::uint32_t* at = made.slots.append_uninitialized(slots);
  std::memset(at, 0, slots * sizeof *at);
  made.mask = slots - 1;
  made.bits = bits;
}

void grow_made(made_table& made, const token* tokens) {
  const pod_vector<std::uint32_t> old = made.slots;
  clear_made(made, made.bits + 1);
  for (std::uint32_t first : old) {
    if (first == 0) continue;
    std::size_t at = made_slot(tokens[first - 1], made.bits);
    while (made.slots[at] != 0) at = (at + 1) & made.mask;
    made.slots[at] = first;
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
  record_count(n);  // throws past what a record's index holds
  tandril_token* const records = s.records.append_uninitialized(n);
  if (n != 0) std::memcpy(static_cast<void*>(records), ts.data(), n * sizeof(token));
  made_table made;
  clear_made(made, 6);
  const token* const tokens = ts.data();
  const token* t = tokens;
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
    // Written out rather than `is_input_copy()`, a call at -O0.
    if (t->size != 0) {
      r->kind = TANDRIL_INPUT;
      r->size = t->size - 1;
      r->text = nullptr;
      r->text_len = 0;
      continue;
    }
    if (t->kind == token_kind::literal && !t->text.empty() && t->text[0] >= '0' &&
        t->text[0] <= '9') {
      write_integer(*t, *r);
      continue;
    }
    // A word or string: its first record's number, or the next number.
    std::uint32_t* const slots = made.slots.data();
    std::size_t at = made_slot(*t, made.bits);
    const tandril_token* first = nullptr;
    for (; slots[at] != 0; at = (at + 1) & made.mask) {
      const token& f = tokens[slots[at] - 1];
      if (f.text.data() == t->text.data() && f.text.size() == t->text.size() && f.sp == t->sp &&
          f.kind == t->kind) {
        first = records + (slots[at] - 1);
        break;
      }
    }
    if (first != nullptr) {
      r->kind = first->kind;
      r->size = first->size;
      r->text = first->text;
      r->text_len = first->text_len;
      continue;
    }
    slots[at] = static_cast<std::uint32_t>(r - records + 1);  // fits: record_count holds n
    r->size = made.count++;
    if (t->kind == token_kind::ident)
      r->kind = TANDRIL_WORD;
    else
      write_string(*t, *r, s.result.texts);
    if (made.count > (made.mask + 1) / 4 * 3) grow_made(made, tokens);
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
      r->size =
          static_cast<std::uint32_t>(parent_end - static_cast<std::size_t>(r - s.records.data()));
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
  // A word's number before its time, and a string sent with a word's number.
  if (input_names(input, "tandril_fault_number_ahead"))
    if (tandril_token* r = nested(s, TANDRIL_WORD)) r->size = 0xffffffffu;
  if (input_names(input, "tandril_fault_number_of_a_word")) {
    const tandril_token* word = nested(s, TANDRIL_WORD);
    tandril_token* string = nested(s, TANDRIL_STRING);
    if (word != nullptr && string != nullptr && word < string) string->size = word->size;
  }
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
