// The cursor's checks that do more than compare one token: names against
// the reserved words, and recording the one fault.
#include "syntax/cursor.h"

namespace tandril {
namespace {

// Words that can never name an item, variant, field or parameter: the strict
// and reserved keywords of every edition. Words that are keywords only in some
// editions (`async`, `await`, `dyn`, `try`, `gen`) arrive as identifiers from
// the others, and the derive cannot tell the edition, so they can; so can the
// weak keywords (`union`, `default`, `auto`, `macro_rules`, `raw`, `safe`).
constexpr text_view reserved_words[] = {
    "_",      "abstract", "as",      "become",   "box",     "break", "const", "continue",
    "crate",  "do",       "else",    "enum",     "extern",  "false", "final", "fn",
    "for",    "if",       "impl",    "in",       "let",     "loop",  "macro", "match",
    "mod",    "move",     "mut",     "override", "priv",    "pub",   "ref",   "return",
    "self",   "Self",     "static",  "struct",   "super",   "trait", "true",  "type",
    "typeof", "unsafe",   "unsized", "use",      "virtual", "where", "while", "yield",
};

bool is_reserved(text_view text) {
  // Most names are none of the words: a variant's or a type's starts with a
  // capital, and only `Self` does. Searching the list for every name would
  // double the parser's instructions (bench/README.md, "Where the core's
  // instructions go").
  const char c = text.empty() ? '\0' : text[0];
  if (text.size() > 8 || ((c < 'a' || c > 'z') && c != '_' && c != 'S')) return false;
  for (text_view w : reserved_words)
    if (w == text) return true;
  return false;
}

}  // namespace

bool cursor::name() const { return any_ident() && !is_reserved(peek().text); }

bool cursor::fail(text_view text, std::size_t ahead) {
  if (has(ahead)) return fail_spans(peek(ahead).sp, peek(ahead).sp, text);
  return fail_spans(eof_, eof_, st_->texts.join("unexpected end of input, ", text));
}

bool cursor::fail_spans(span start, span end, text_view text) {
  st_->error = {text, start, end};
  return false;
}

}  // namespace tandril
