// Output records read back as the tokens they stand for, for the C++ callers
// (tests, fuzzers, benchmarks) that compare the ABI's output with the core's:
// an input copy becomes the input's token, a word an identifier, a string,
// integer or raw string its literal's text. The host binding makes the same
// checks as it rebuilds; the crate never compiles this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "abi/tandril.h"
#include "syntax/pod_vector.h"
#include "syntax/string_literal.h"
#include "syntax/text_arena.h"
#include "syntax/token.h"

namespace tandril {

/// Appends the tokens of `records` to `out`, their texts in `texts`; the
/// input copies are of `input`. Returns false, leaving `out` partly written,
/// when a record breaks the form: a group larger than its parent, a copy of
/// no identifier or literal of the input, a number out of order or not its
/// first record's token, a kind or suffix of no output.
inline bool read_output_records(const tandril_token* records, std::size_t count,
                                const token_stream& input, text_arena& texts, token_stream& out) {
  pod_vector<std::size_t> ends;  // of the open groups' records
  pod_vector<std::size_t> made;  // by number: the number's first record
  for (std::size_t i = 0; i < count; ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    const tandril_token& r = records[i];
    const text_view text(r.text, r.text_len);
    // A number counts up in record order, and its later records are its
    // first record's token.
    if (r.kind == TANDRIL_WORD || r.kind == TANDRIL_STRING || r.kind == TANDRIL_RAW_STRING) {
      if (r.size > made.size()) return false;
      if (r.size == made.size()) {
        made.push_back(i);
      } else {
        const tandril_token& first = records[made[r.size]];
        if (first.kind != r.kind || first.span != r.span ||
            text_view(first.text, first.text_len) != text)
          return false;
      }
    }
    token t;
    t.sp = r.span;
    switch (r.kind) {
      case TANDRIL_GROUP: {
        const std::size_t limit = ends.empty() ? count : ends.back();
        if (r.size >= limit - i || r.flag > TANDRIL_NONE) return false;
        t.kind = token_kind::group;
        t.delim = static_cast<delimiter>(r.flag);
        t.size = r.size;
        t.close = r.span_close;
        ends.push_back(i + 1 + r.size);
        break;
      }
      case TANDRIL_PUNCT:
        t.kind = token_kind::punct;
        t.spacing = static_cast<spacing>(r.flag);
        t.ch = static_cast<char>(r.ch);
        break;
      case TANDRIL_INPUT:
        if (r.size >= input.size() || input[r.size].kind == token_kind::group ||
            input[r.size].kind == token_kind::punct)
          return false;
        t = input[r.size];
        break;
      case TANDRIL_WORD:
        t.kind = token_kind::ident;
        t.text = texts.copy(text);
        break;
      case TANDRIL_STRING:
        t.kind = token_kind::literal;
        t.text = quote_string(text, texts);
        break;
      case TANDRIL_RAW_STRING:
        t.kind = token_kind::literal;
        t.text = texts.join(texts.join("r\"", text), "\"");
        break;
      case TANDRIL_INTEGER:
        if (r.flag > TANDRIL_USIZE) return false;
        t.kind = token_kind::literal;
        t.text = texts.join(std::to_string(r.size), r.flag == TANDRIL_USIZE ? "usize" : "");
        break;
      default:
        return false;
    }
    out.push_back(t);
  }
  return true;
}

}  // namespace tandril
