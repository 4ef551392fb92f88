// The helper-attribute reader over the argument trees of the list, with every
// invisible group looked through: a `macro_rules!` fragment (`$m:meta`,
// `$l:literal`) stands for what it holds, as it does for rustc's own parser.
#include "derive/helper_attribute.h"

#include "derive/abort_expansion.h"
#include "syntax/cursor.h"

namespace tandril {
namespace {

// A malformed `tandril` attribute aborts with the reader's message as Rust's
// unwrap failure text shows it, the message in quotes. The messages are fixed
// ASCII texts without quotes or backslashes, for which a string literal's
// escapes and Rust's debug escapes agree: they need none.
[[noreturn]] void reader_fault(text_view message) {
  throw abort_expansion({"called `Result::unwrap()` on an `Err` value: Error(\"", message, "\")"});
}

// Steps over the tree at the cursor, then into the invisible groups after it.
void next(cursor& c) {
  c.skip_tree();
  c.skip_invisible();
}

// `::`: `:` joint, then `:`, invisible groups looked through between them.
bool path_sep(const cursor& c) {
  if (!c.punct(':') || c.peek().spacing != spacing::joint) return false;
  cursor after = c;
  next(after);
  return after.punct(':');
}

}  // namespace

void read_helper_attribute(const token_stream& ts, const attribute& a,
                           pod_vector<helper_item>& items) {
  // #[tandril]
  if (a.style == attr_style::path)
    reader_fault("expected attribute arguments in parentheses: #[tandril(...)]");
  // #[tandril = ...]
  if (a.style == attr_style::name_value) reader_fault("expected parentheses: #[tandril(...)]");

  // #[tandril(key, key = L, ...)] with (), [] or {} around the list
  parse_state state(ts);
  cursor c(state, a.args + 1, tree_end(ts, a.args), call_site);
  c.skip_invisible();
  while (!c.at_end()) {
    // The key: `::`? ident (`::` ident)*, keywords taken as identifiers. A
    // `::` that no identifier follows is not part of it: the key ends before.
    const bool leading_sep = path_sep(c);
    if (leading_sep) {
      next(c);
      next(c);
    }
    if (!c.any_ident())
      reader_fault(!c.at_end() && c.peek().kind == token_kind::literal
                       ? "unexpected literal in nested attribute, expected ident"
                       : "unexpected token in nested attribute, expected ident");
    const token& first = c.peek();
    std::size_t segments = 1;
    next(c);
    while (path_sep(c)) {
      cursor segment = c;
      next(segment);
      next(segment);
      if (!segment.any_ident()) break;
      next(segment);
      c = segment;
      ++segments;
    }

    const bool one_ident = !leading_sep && segments == 1;
    const bool is_alias = one_ident && first.text == "alias";
    const bool is_name = one_ident && first.text == "name";
    if (is_alias || is_name) {
      // alias = L, name = L: any literal kind, stored as written
      if (!c.punct('=')) reader_fault("expected `=`");
      next(c);
      if (c.at_end()) reader_fault("unexpected end of input, expected literal token");
      if (c.peek().kind != token_kind::literal) reader_fault("expected literal token");
      items.push_back({is_alias ? helper_key::alias : helper_key::name, c.pos()});
      next(c);
    }
    // Any other key reads nothing more, so a value after it is a fault here.
    if (c.at_end()) break;
    if (!c.punct(',')) reader_fault("expected `,`");
    next(c);
  }
}

}  // namespace tandril
