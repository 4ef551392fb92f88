// What the item parser's files share: the cursor over a run of sibling trees
// and the grammar functions one area offers the others. Internal to the
// parser; users call `parse_derive_input` (item.h).
#pragma once

#include <cstddef>
#include "syntax/text_view.h"

#include "syntax/item.h"
#include "syntax/token.h"

namespace tandril::detail {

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
      : st_(&state), pos_(pos), end_(end), eof_(eof) {}

  /// The contents of the group at the cursor.
  cursor inside() const { return {*st_, pos_ + 1, tree_end(ts(), pos_), ts()[pos_].close}; }

  const token_stream& ts() const { return st_->ts; }
  parse_state& state() const { return *st_; }
  std::size_t pos() const { return pos_; }
  std::size_t end() const { return end_; }
  bool at_end() const { return pos_ >= end_; }
  /// The token `ahead` tokens on; only where `has(ahead)`.
  const token& peek(std::size_t ahead = 0) const { return ts()[pos_ + ahead]; }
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
    return has(1) && peek().is_punct(a) && peek().spacing_ == spacing::joint && peek(1).is_punct(b);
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
  /// Steps over the punctuation `c`, or fails with `text`.
  bool expect(char c, text_view text) { return eat(c) || fail(text); }
  /// Steps over a name, or fails with "expected identifier".
  bool expect_name() {
    if (!name()) return fail("expected identifier");
    bump();
    return true;
  }
  void skip_tree() { pos_ = tree_end(ts(), pos_); }
  void seek(std::size_t pos) { pos_ = pos; }
  /// Steps into invisible groups (see `skip_invisible`).
  void dissolve() { pos_ = skip_invisible(ts(), pos_, end_); }

  /// Records the fault at the token `ahead` tokens on, or at the end of the
  /// run; returns false for the caller to pass on.
  bool fail(text_view text, std::size_t ahead = 0);
  bool fail_spans(span start, span end, text_view text);

 private:
  parse_state* st_;
  std::size_t pos_;
  std::size_t end_;
  span eof_;
};

// attributes.cc: outer attributes, their meta, visibility.
/// Outer attributes; `out` is null where they are checked but not kept.
bool parse_attributes(cursor& c, pod_vector<attribute>* out);
bool parse_visibility(cursor& c);

// skip.cc: types and expressions, skipped to where they end.
/// A type or a list of bounds, up to `,` `;` `=` `:` `>` or braces at depth 0.
bool skip_type(cursor& c, bool required);
/// An expression, up to the next `,` outside generic arguments.
bool skip_expression(cursor& c);

}  // namespace tandril::detail
