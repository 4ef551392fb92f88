// Builds the variant model in one pass over the variants, with the `tandril`
// attribute reader. Nothing here builds generated code; the generators read
// the result.
#include "derive/variant_model.h"

#include "syntax/text_view.h"

#include "derive/abort_expansion.h"
#include "syntax/builder.h"

namespace tandril {
namespace {

// #[tandril(alias = L)] adds a valid value, #[tandril(name = L)] replaces the first.
enum class helper_key { alias, name };

// One `alias = L` or `name = L` item; `literal` is an index into the input.
struct helper_item {
  helper_key key = helper_key::alias;
  std::size_t literal = 0;
};

// The argument trees of a list attribute with every invisible group
// dissolved: a `macro_rules!` fragment (`$m:meta`, `$l:literal`) stands for
// what it holds, as it does for rustc's own parser.
pod_vector<std::size_t> argument_trees(const token_stream& ts, std::size_t group) {
  pod_vector<std::size_t> out;
  const std::size_t end = tree_end(ts, group);
  for (std::size_t i = skip_invisible(ts, group + 1, end); i < end;
       i = skip_invisible(ts, tree_end(ts, i), end))
    out.push_back(i);
  return out;
}

// A malformed `tandril` attribute aborts with the reader's message as Rust's
// unwrap failure text shows it. The messages are fixed ASCII texts, for which
// a string literal's escapes and Rust's debug escapes agree.
[[noreturn]] void reader_fault(text_view message, text_arena& texts) {
  throw abort_expansion(
      {"called `Result::unwrap()` on an `Err` value: Error(", quote_string(message, texts), ")"});
}

// Reads one attribute whose path is `tandril` into `items`, in order.
void read_helper_attribute(const token_stream& ts, const attribute& a,
                           pod_vector<helper_item>& items, text_arena& texts) {
  // #[tandril]
  if (a.style == attr_style::path)
    reader_fault("expected attribute arguments in parentheses: #[tandril(...)]", texts);
  // #[tandril = ...]
  if (a.style == attr_style::name_value)
    reader_fault("expected parentheses: #[tandril(...)]", texts);

  // #[tandril(key, key = L, ...)] with (), [] or {} around the list
  const pod_vector<std::size_t> t = argument_trees(ts, a.args);
  const std::size_t n = t.size();
  auto tok = [&](std::size_t k) -> const token& { return ts[t[k]]; };
  auto path_sep_at = [&](std::size_t k) {
    return k + 1 < n && tok(k).is_punct(':') && tok(k).spacing == spacing::joint &&
           tok(k + 1).is_punct(':');
  };

  std::size_t i = 0;
  while (i < n) {
    // The key: `::`? ident (`::` ident)*, keywords taken as identifiers. A
    // `::` that no identifier follows is not part of it: the key ends before.
    const bool leading_sep = path_sep_at(i);
    if (leading_sep) i += 2;
    const std::size_t first = i;
    if (i >= n || tok(i).kind != token_kind::ident)
      reader_fault(i < n && tok(i).kind == token_kind::literal
                       ? "unexpected literal in nested attribute, expected ident"
                       : "unexpected token in nested attribute, expected ident",
                   texts);
    std::size_t segments = 1;
    for (++i; path_sep_at(i) && i + 2 < n && tok(i + 2).kind == token_kind::ident; i += 3)
      ++segments;

    const bool one_ident = !leading_sep && segments == 1;
    const bool is_alias = one_ident && tok(first).text == "alias";
    const bool is_name = one_ident && tok(first).text == "name";
    if (is_alias || is_name) {
      // alias = L, name = L: any literal kind, stored as written
      if (i >= n || !tok(i).is_punct('=')) reader_fault("expected `=`", texts);
      ++i;
      if (i >= n) reader_fault("unexpected end of input, expected literal token", texts);
      if (tok(i).kind != token_kind::literal) reader_fault("expected literal token", texts);
      items.push_back({is_alias ? helper_key::alias : helper_key::name, t[i]});
      ++i;
    }
    // Any other key reads nothing more, so a value after it is a fault here.
    if (i >= n) break;
    if (!tok(i).is_punct(',')) reader_fault("expected `,`", texts);
    ++i;
  }
}

bool is_string_literal(text_view text) {
  if (text.empty()) return false;
  if (text[0] == '"') return true;
  return text.size() > 1 && text[0] == 'r' && (text[1] == '"' || text[1] == '#');
}

}  // namespace

variant_model read_variant_model(const token_stream& ts, const derive_input& input,
                                 text_arena& texts) {
  variant_model m;
  m.values.reserve(input.variants.size());
  m.rows.reserve(input.variants.size());
  pod_vector<helper_item> items;
  for (std::size_t k = 0; k < input.variants.size(); ++k) {
    const variant& v = input.variants[k];
    const token& ident = ts[v.ident];
    if (v.field_count != 0)
      throw abort_expansion({"Only enum with unit variants are supported! \nVariant ",
                             ts[input.ident].text, "::", ident.text, " is not an unit variant"});
    if (ident.text == "Err" || ident.text == "r#Err") m.has_err_variant = true;

    // The valid values: the identifier's text, replaced by the last `name`,
    // then one per `alias`.
    description_row& row = m.rows.emplace_back();
    row.values_begin = m.values.size();
    token first;
    first.kind = token_kind::literal;
    first.text = quote_string(ident.text, texts);
    m.values.push_back({first, k});
    for (const attribute& a : input.attributes_of(v)) {
      if (!path_is(a, "tandril")) continue;
      items.clear();
      read_helper_attribute(ts, a, items, texts);
      for (const helper_item& item : items) {
        if (item.key == helper_key::name)
          m.values[row.values_begin].literal = ts[item.literal];
        else
          m.values.push_back({ts[item.literal], k});
      }
    }
    row.values_end = m.values.size();

    row.docs_begin = m.docs.size();
    for (const attribute& a : input.attributes_of(v)) {
      // #[doc = "..."], the form every `///` line takes; any other doc form is skipped
      if (a.style != attr_style::name_value || !path_is(a, "doc")) continue;
      if (a.value.empty() || tree_end(ts, a.value.begin) != a.value.end) continue;
      const token& value = ts[a.value.begin];
      if (value.kind == token_kind::literal && is_string_literal(value.text))
        m.docs.push_back(a.value.begin);
    }
    row.docs_end = m.docs.size();
  }
  return m;
}

}  // namespace tandril
