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

// Tokens have a record's layout (records.h), and a record's fields that its
// kind does not use are zero, as a token's are: the builder and the decoder
// make every token so. A run of tokens is therefore copied as records at
// once, and only the bytes that a kind uses otherwise are set per record: at
// -O0 writing a record field by field is a load and a store per field.
// Writes the tokens `[t, end)` as the records from `r` on.
void write_records(const token* t, const token* end, tandril_token* r) {
  if (t == end) return;
  std::memcpy(static_cast<void*>(r), t, static_cast<std::size_t>(end - t) * sizeof(token));
  for (; t != end; ++t, ++r) {
    // The kind and a group's delimiter are the record's (records.h).
    if (t->kind == token_kind::punct) {
      r->flag = static_cast<std::uint8_t>(t->spacing);
      r->ch = static_cast<std::uint8_t>(t->ch);
    } else {
      if (t->kind != token_kind::group) r->flag = 0;
      r->ch = 0;
    }
    r->copied = 0;
  }
}

// A tree already sent as one TANDRIL_COPY record: its tokens `[at, end)`.
struct sent_copy {
  std::size_t at;
  std::size_t end;
};

// The record of the token at `i`, or `none` when the token went into a copy.
constexpr std::size_t none = static_cast<std::size_t>(-1);
std::size_t record_of(const pod_vector<sent_copy>& sent, std::size_t i) {
  std::size_t record = i;
  for (const sent_copy& c : sent) {
    if (c.end <= i)
      record -= c.end - c.at - 1;
    else if (c.at <= i)
      return none;
  }
  return record;
}

// The output's records, each copied group sent as one TANDRIL_COPY record
// (tandril.h). The runs between copies are written whole; group sizes count
// records, so the groups around a copy shrink by the tokens it stands for.
// The derive copies one tree (the value list), so the walk to a copy's
// enclosing groups is short.
void encode(output_storage& s) {
  const token_stream& ts = s.result.tokens;
  const std::size_t n = ts.size();
  // Never more records than tokens: a copy record stands for a whole tree.
  tandril_token* const records = s.records.append_uninitialized(n);
  pod_vector<sent_copy> sent;
  std::size_t done = 0;  // tokens written so far, or sent in copies
  std::size_t written = 0;
  for (const tree_copy& copy : s.result.copies) {
    if (copy.to < done) continue;  // inside a tree already sent as a copy
    write_records(ts.data() + done, ts.data() + copy.to, records + written);
    written += copy.to - done;
    done = copy.to;
    const std::size_t source = record_of(sent, copy.from);
    // A copy of a copy, or of a tree inside one, is written out instead.
    if (source == none || ts[copy.to].kind != token_kind::group) continue;
    const std::size_t end = tree_end(ts, copy.to);
    const std::uint32_t fewer = record_count(end - copy.to - 1);
    for (std::size_t i = 0; i < copy.to;) {
      const std::size_t tree = tree_end(ts, i);
      if (tree <= copy.to) {
        i = tree;
        continue;
      }
      records[record_of(sent, i)].size -= fewer;  // a group that holds the copy
      ++i;
    }
    tandril_token& r = records[written++];
    r = tandril_token{};
    r.kind = TANDRIL_COPY;
    r.span = ts[copy.to].sp;
    r.size = record_count(source);
    records[source].copied = 1;
    sent.push_back({copy.to, end});
    done = end;
  }
  write_records(ts.data() + done, ts.data() + n, records + written);
  written += n - done;
  s.records.resize(written);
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

// After encoding: records the binding must refuse.
void fault_after_encode(const token_stream& input, output_storage& s, tandril_output* out) {
  if (s.records.empty()) return;
  if (input_names(input, "tandril_fault_null_tokens")) out->tokens = nullptr;
  if (input_names(input, "tandril_fault_bad_span")) s.records[0].span = 0xffffffffu;
  if (input_names(input, "tandril_fault_bad_size")) {
    s.records[0].kind = TANDRIL_GROUP;
    s.records[0].size = static_cast<std::uint32_t>(s.records.size());
  }
  if (input_names(input, "tandril_fault_largest_size")) {
    s.records[0].kind = TANDRIL_GROUP;
    s.records[0].size = 0xffffffffu;  // one more than it is wraps on a 32-bit host
  }
  // The first identifier's or literal's text replaced by one that the
  // compiler would not take: the binding must see to it first.
  struct text_fault {
    const char* name;
    std::uint8_t kind;
    const char* text;
  };
  static const text_fault text_faults[] = {
      {"tandril_fault_bad_utf8", TANDRIL_IDENT, "\xff\xfe"},
      {"tandril_fault_ident_digit", TANDRIL_IDENT, "1a"},
      {"tandril_fault_ident_raw_self", TANDRIL_IDENT, "r#self"},
      {"tandril_fault_open_string", TANDRIL_LITERAL, "\"abc"},
      {"tandril_fault_open_char", TANDRIL_LITERAL, "'\\n"},
      {"tandril_fault_open_raw_string", TANDRIL_LITERAL, "r#\"abc\""},
      {"tandril_fault_bad_prefix", TANDRIL_LITERAL, "x\"abc\""},
      {"tandril_fault_bad_suffix", TANDRIL_LITERAL, "\"abc\"_"},
  };
  for (const text_fault& f : text_faults) {
    if (!input_names(input, f.name)) continue;
    for (tandril_token& r : s.records)
      if (r.kind == f.kind) {
        r.text = f.text;
        r.text_len = std::strlen(f.text);
        break;
      }
  }
  // A copy of a group that has not ended where it stands (itself), and a copy
  // of a group that is not marked as copied.
  const bool copy_ahead = input_names(input, "tandril_fault_copy_ahead");
  const bool copy_unmarked = input_names(input, "tandril_fault_copy_unmarked");
  for (std::size_t i = 0; i < s.records.size(); ++i) {
    tandril_token& r = s.records[i];
    if (r.kind != TANDRIL_COPY) continue;
    if (copy_ahead) r.size = static_cast<std::uint32_t>(i);
    if (copy_unmarked) s.records[r.size].copied = 0;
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
