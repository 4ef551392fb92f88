// The cursor over a run of sibling trees, and the state one parse shares: the
// stream and its one fault. The item parser reads with it, and so do readers
// of attribute arguments built on top (the derive's helper-attribute reader).
#pragma once

#include <cstddef>

#include "syntax/item.h"
#include "syntax/text_arena.h"
#include "syntax/text_view.h"
#include "syntax/token.h"

namespace tandril {

/// The stream being parsed, and the one fault once it is found.
struct parse_state {
  explicit parse_state(const token_stream& stream) : ts(stream) {}

  const token_stream& ts;
  parse_message error;
  text_arena texts;  // for messages that are not static text
  // `async |`: an async closure (true), or `async` an identifier, as on
  // edition 2015 (false); `async_bar` records that the input held one.
  bool async_closures = false;
  bool async_bar = false;
};

/// Where the parser stands in a run of sibling trees (the whole input, or a
/// group's contents), where the run ends, and the span that an "unexpected
/// end of input" points at: the enclosing group's closing delimiter, as in
/// rustc, or the call site. Steps are in tokens; `skip_tree` steps over a
/// whole group.
class cursor {
 public:
  cursor(parse_state& state, std::size_t pos, std::size_t end, span eof)
      : st_(&state), tokens_(state.ts.data()), pos_(pos), end_(end), eof_(eof) {}

  /// The contents of the group at the cursor.
  cursor inside() const {
    const token& t = tokens_[pos_];
    return {*st_, pos_ + 1, pos_ + 1 + t.size, t.close};
  }

  const token_stream& ts() const { return st_->ts; }
  parse_state& state() const { return *st_; }
  std::size_t pos() const { return pos_; }
  std::size_t end() const { return end_; }
  bool at_end() const { return pos_ >= end_; }
  /// The token `ahead` tokens on; only where `has(ahead)`.
  const token& peek(std::size_t ahead = 0) const { return tokens_[pos_ + ahead]; }
  bool has(std::size_t ahead) const { return pos_ + ahead < end_; }

  bool punct(char c, std::size_t ahead = 0) const { return has(ahead) && peek(ahead).is_punct(c); }
  bool ident(text_view text, std::size_t ahead = 0) const {
    return has(ahead) && peek(ahead).is_ident(text);
  }
  bool any_ident(std::size_t ahead = 0) const {
    return has(ahead) && peek(ahead).kind == token_kind::ident;
  }
  bool group(delimiter d, std::size_t ahead = 0) const {
    return has(ahead) && peek(ahead).is_group(d);
  }
  /// A two-character operator: `a` joint, then `b`.
  bool joint(char a, char b) const {
    return has(1) && peek().is_punct(a) && peek().spacing == spacing::joint && peek(1).is_punct(b);
  }
  /// A name: an identifier that no edition reserves.
  bool name() const;

  void bump(std::size_t tokens = 1) { pos_ += tokens; }
  /// Steps over the punctuation `c` if it is next.
  bool eat(char c) {
    if (!punct(c)) return false;
    bump();
    return true;
  }
  /// Steps over the punctuation `c`, or fails with `text`: a literal, made
  /// a text only on failure, as every list separator is checked with it.
  [[nodiscard]] bool expect(char c, const char* text) { return eat(c) || fail(text); }
  /// Steps over a name, or fails with "expected identifier".
  [[nodiscard]] bool expect_name() {
    if (!name()) return fail("expected identifier");
    bump();
    return true;
  }
  void skip_tree() {
    const token& t = tokens_[pos_];
    pos_ += 1 + (t.kind == token_kind::group ? t.size : 0);
  }
  void seek(std::size_t pos) { pos_ = pos; }
  /// Steps into the invisible groups at the cursor.
  void skip_invisible() {
    while (pos_ < end_ && tokens_[pos_].is_group(delimiter::none)) ++pos_;
  }

  /// Records the fault at the token `ahead` tokens on, or at the end of the
  /// run; returns false for the caller to pass on.
  [[nodiscard]] bool fail(text_view text, std::size_t ahead = 0);
  [[nodiscard]] bool fail_spans(span start, span end, text_view text);

 private:
  parse_state* st_;
  const token* tokens_;  // the stream's, at hand: every check reads them
  std::size_t pos_;
  std::size_t end_;
  span eof_;
};

}  // namespace tandril
