// The C side of the ABI: decodes the caller's records (decode.h), runs the
// derive, and encodes its result. Every way out of the core ends here as a
// status and a message; no exception leaves this file.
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

// The first token at or after `after` where a repeat from `next` on has its
// source, or where the repeat `next` writes its copy.
std::size_t next_event(const pod_vector<tree_repeat>& repeats, std::size_t next,
                       std::size_t after) {
  std::size_t at = next < repeats.size() ? repeats[next].to : static_cast<std::size_t>(-1);
  for (std::size_t k = next; k < repeats.size(); ++k)
    if (repeats[k].from >= after && repeats[k].from < at) at = repeats[k].from;
  return at;
}

// The output's records, each repeated tree sent as one TANDRIL_COPY record
// of the group it repeats: the host then builds that group once. Group sizes
// count records, so they are set as each group ends. Written for -O0, where
// every expression goes through memory: one comparison per token tells
// whether anything but a plain record is due (a group ends, a repeat's
// source or copy starts), and records are written in place.
void encode(output_storage& s) {
  const token_stream& ts = s.result.tokens;
  const pod_vector<tree_repeat>& repeats = s.result.repeats;
  const std::size_t n = ts.size();
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  // Never more records than tokens: a copy record stands for a whole tree.
  tandril_token* const records = s.records.append_uninitialized(n);
  std::size_t written = 0;
  struct open_group {
    std::size_t record;
    std::size_t token_end;
  };
  pod_vector<open_group> open;
  std::size_t group_end = none;           // where the innermost open group ends
  pod_vector<std::size_t> source_record;  // per repeat: its source's record, once written
  source_record.resize(repeats.size());
  for (std::size_t& r : source_record) r = none;
  std::size_t next = 0;  // the next repeat, in output order
  std::size_t event = next_event(repeats, next, 0);
  for (std::size_t i = 0;;) {
    while (i == group_end) {
      const std::size_t at = open.back().record;
      records[at].size = record_count(written - at - 1);
      open.pop_back();
      group_end = open.empty() ? none : open.back().token_end;
    }
    if (i == n) break;
    const token& t = ts[i];
    if (i == event) {
      for (std::size_t k = next; k < repeats.size(); ++k)
        if (repeats[k].from == i) source_record[k] = written;
      if (next < repeats.size() && repeats[next].to == i) {
        const std::size_t source = source_record[next++];
        if (source != none && t.kind == token_kind::group) {
          tandril_token& r = records[written++];
          r = tandril_token{};
          r.kind = TANDRIL_COPY;
          r.span = t.sp;
          r.size = record_count(source);
          records[source].copied = 1;
          i = tree_end(ts, i);
          event = next_event(repeats, next, i);
          continue;
        }
      }
      event = next_event(repeats, next, i + 1);
    }
    tandril_token& r = records[written];
    r = tandril_token{};
    write_record(r, t);
    if (t.kind == token_kind::group) {
      group_end = i + 1 + t.size;
      open.push_back({written, group_end});
    }
    ++written;
    ++i;
  }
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
  if (input_names(input, "tandril_fault_bad_utf8"))
    for (tandril_token& r : s.records)
      if (r.kind == TANDRIL_IDENT) {
        static const char invalid[] = "\xff\xfe";
        r.text = invalid;
        r.text_len = 2;
        break;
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
