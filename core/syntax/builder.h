// The token builder: appends new tokens (at the call site unless a span is
// given), copies input tokens with their spans, and opens and closes groups
// without recursion. Texts it makes go into the call's text arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "syntax/always_inline.h"
#include "syntax/text_arena.h"
#include "syntax/text_view.h"
#include "syntax/token.h"

namespace tandril {

/// Writes tokens at the end of `out`, which only this builder changes while
/// it lives: a script written again replays what it wrote the first time.
class builder {
 public:
  builder(token_stream& out, text_arena& texts) : out_(out), texts_(texts) {}
  builder(const builder&) = delete;
  builder& operator=(const builder&) = delete;

  /// An identifier of ASCII letters, digits and `_`, never raw: what the ABI
  /// sends as a word (tandril.h). `text` must outlive the stream.
  builder& ident(text_view text, span sp = call_site);
  /// A punctuation form: `::`, `=>`, `->`, or one character of `&*!.,;:=<>#|`.
  builder& punct(text_view form, span sp = call_site);
  /// A lifetime: `'` joint, then the identifier `name`, both at the call site.
  builder& lifetime(text_view name);
  /// Opens a group, `sp` its span and its closing delimiter's; every open needs its close.
  builder& open(delimiter d, span sp = call_site);
  builder& close();
  /// Fixed tokens at the call site, written as text: words separated by one
  /// space. A word that starts with a letter or `_` is an identifier, one
  /// that starts with a digit, `"` or `r"` a literal (a quoted one runs to
  /// its closing quote, spaces included), `'name` a lifetime; `(`, `[` and
  /// `{` open a group and `)`, `]` and `}` close the innermost one; `$` is a
  /// hole, filled with a copy of the next of `holes` (span kept; no group),
  /// and every hole takes one; any other word is a punctuation form, as for
  /// `punct`. `script` must outlive the stream (a string literal). A
  /// generator's fixed layout is data this way rather than a call per
  /// token, and a script written again replays the tokens it wrote the
  /// first time with its holes filled anew: a generator's whole arm can be
  /// one script.
  builder& tokens(const char* script, std::initializer_list<const token*> holes);
  // Without holes: one call of one argument at each of the many call sites.
  builder& tokens(const char* script) { return tokens(script, {}); }
  /// A literal token from its source text, which must outlive the stream:
  /// `"..."` with `quote_string`'s escapes, `r"..."`, or digits with no
  /// suffix or `usize`, the literals the ABI sends (tandril.h).
  builder& literal(text_view text, span sp = call_site);
  /// The string-literal constructor: a string literal whose value is `value`.
  builder& string_literal(text_view value, span sp = call_site);
  /// The length literal: `N` followed by `usize`.
  builder& usize_literal(std::size_t n);
  /// A copy of the tree at index `i` of `src`, spans kept.
  builder& copy(const token_stream& src, std::size_t i);
  /// A copy of one token, span kept.
  builder& copy(const token& t) {
    out_.push_back(t);
    return *this;
  }
  /// A copy of the tree at index `at` of this builder's own output, which is
  /// closed.
  builder& copy_written(std::size_t at);
  /// A copy of every tree of `r`, flat, spans kept.
  builder& insert(token_range r);
  builder& insert(const token_stream& fragment) { return insert(whole(fragment)); }
  /// Room for `more` tokens: fresh memory is what a large expansion pays for,
  /// so the generators say up front how much they will write.
  builder& reserve(std::size_t more);
  /// How many tokens the output holds: the index of the next tree.
  std::size_t size() const { return out_.size(); }

 private:
  token& push(token_kind kind, span sp);

  // What a script wrote, replayed when it is written again: its tokens,
  // where it closes groups opened before it, the groups it leaves open and
  // its holes (offsets into its tokens). A script with more of any than the
  // slot holds is not kept.
  static constexpr std::uint32_t kept_room = 4;
  struct kept_script {
    const char* script = nullptr;
    bool replayable = false;
    std::uint32_t outer_count = 0;
    std::uint32_t open_count = 0;
    std::uint32_t hole_count = 0;
    std::size_t at = 0;
    std::size_t count = 0;
    std::uint32_t outer_closes[kept_room] = {};
    std::uint32_t opens[kept_room] = {};
    std::uint32_t holes[kept_room] = {};
  };
  // An open-addressed table by the script's address, never more than
  // three quarters full; the derive writes a few dozen scripts. The address
  // is hashed by a multiplication, whose top bits differ for literals that
  // lie side by side: a probe costs as much as the rest of a replay.
  static constexpr unsigned slot_bits = 7;
  static constexpr std::size_t script_slots = std::size_t{1} << slot_bits;
  TANDRIL_ALWAYS_INLINE kept_script& slot_of(const char* script) {
    // As std::size_t: as wide as a pointer on every host rustc runs on, and
    // the compiler's own type, unlike `uintptr_t`, which the C library's
    // headers define (`unsigned long`, 32 bits in MSVC's model).
    const auto address = reinterpret_cast<std::size_t>(script);
    const auto golden = static_cast<std::size_t>(0x9e3779b97f4a7c15u);  // 2^64 / phi, odd
    std::size_t i = (address * golden) >> (sizeof(std::size_t) * 8 - slot_bits);
    while (scripts_[i].script != nullptr && scripts_[i].script != script)
      i = (i + 1) % script_slots;
    return scripts_[i];
  }

  token_stream& out_;
  text_arena& texts_;
  pod_vector<std::size_t> open_;
  kept_script scripts_[script_slots];
  std::size_t scripts_kept_ = 0;
};

}  // namespace tandril
