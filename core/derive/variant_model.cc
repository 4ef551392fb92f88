// The two passes over the variants and the `tandril` attribute reader they
// share. Nothing here builds generated code; the generators read the result.
#include "derive/variant_model.h"

#include <string>
#include <string_view>

#include "derive/expand.h"
#include "syntax/builder.h"

namespace tandril {
namespace {

constexpr const char* unexpected_literal = "unexpected literal in nested attribute, expected ident";
constexpr const char* unexpected_token = "unexpected token in nested attribute, expected ident";

// The argument trees of a list attribute with every invisible group
// dissolved: a `macro_rules!` fragment (`$m:meta`, `$l:literal`) stands for
// what it holds, as it does for rustc's own parser. Flat walk, no recursion.
std::vector<std::size_t> argument_trees(const token_stream& ts, std::size_t group) {
  std::vector<std::size_t> out;
  const std::size_t end = tree_end(ts, group);
  for (std::size_t i = group + 1; i < end;) {
    if (ts[i].is_group(delimiter::none)) {
      ++i;  // step inside: its contents follow it directly
      continue;
    }
    out.push_back(i);
    i = tree_end(ts, i);
  }
  return out;
}

// Debug form of the reader's error inside Rust's unwrap failure text. The
// messages are fixed ASCII texts, for which a string literal's escapes and
// Rust's debug escapes agree.
std::string unwrap_failure(std::string_view message) {
  return "called `Result::unwrap()` on an `Err` value: Error(" + quote_string(message) + ")";
}

token default_literal(const token& ident) {
  token t;
  t.kind = token_kind::literal;
  t.text = quote_string(ident.text);
  return t;
}

// The variant's valid values: the default literal, replaced by the last
// `name`, then one per `alias`. Returns the first reader message, or nullptr.
const char* read_names(const token_stream& ts, const variant& v, token_stream& names) {
  names.clear();
  names.push_back(default_literal(ts[v.ident]));
  std::vector<helper_item> items;
  for (const attribute& a : v.attrs) {
    if (!path_is(a, "tandril")) continue;
    items.clear();
    const char* fault = read_helper_attribute(ts, a, items);
    if (fault) return fault;
    for (const helper_item& item : items) {
      if (item.key == helper_key::name)
        names[0] = ts[item.literal];
      else
        names.push_back(ts[item.literal]);
    }
  }
  return nullptr;
}

bool is_string_literal(const std::string& text) {
  if (text.empty()) return false;
  if (text[0] == '"') return true;
  return text.size() > 1 && text[0] == 'r' && (text[1] == '"' || text[1] == '#');
}

}  // namespace

const char* read_helper_attribute(const token_stream& ts, const attribute& a,
                                  std::vector<helper_item>& items) {
  // #[tandril]
  if (a.style == attr_style::path)
    return "expected attribute arguments in parentheses: #[tandril(...)]";
  // #[tandril = ...]
  if (a.style == attr_style::name_value) return "expected parentheses: #[tandril(...)]";

  // #[tandril(key, key = L, ...)] with (), [] or {} around the list
  const std::vector<std::size_t> t = argument_trees(ts, a.args);
  const std::size_t n = t.size();
  auto tok = [&](std::size_t k) -> const token& { return ts[t[k]]; };
  auto path_sep_at = [&](std::size_t k) {
    return k + 1 < n && tok(k).is_punct(':') && tok(k).spacing_ == spacing::joint &&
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
      return i < n && tok(i).kind == token_kind::literal ? unexpected_literal : unexpected_token;
    std::size_t segments = 1;
    for (++i; path_sep_at(i) && i + 2 < n && tok(i + 2).kind == token_kind::ident; i += 3)
      ++segments;

    const bool one_ident = !leading_sep && segments == 1;
    const bool is_alias = one_ident && tok(first).text == "alias";
    const bool is_name = one_ident && tok(first).text == "name";
    if (is_alias || is_name) {
      // alias = L, name = L: any literal kind, stored as written
      if (i >= n || !tok(i).is_punct('=')) return "expected `=`";
      ++i;
      if (i >= n) return "unexpected end of input, expected literal token";
      if (tok(i).kind != token_kind::literal) return "expected literal token";
      items.push_back({is_alias ? helper_key::alias : helper_key::name, t[i]});
      ++i;
    }
    // Any other key reads nothing more, so a value after it is a fault here.
    if (i >= n) break;
    if (!tok(i).is_punct(',')) return "expected `,`";
    ++i;
  }
  return nullptr;
}

std::vector<valid_value> valid_value_pass(const token_stream& ts, const derive_input& input) {
  std::vector<valid_value> values;
  token_stream names;
  for (const variant& v : input.variants) {
    if (!v.fields_empty())
      throw abort_expansion("Only enum with unit variants are supported! \nVariant " +
                            ts[input.ident].text + "::" + ts[v.ident].text +
                            " is not an unit variant");
    if (const char* fault = read_names(ts, v, names)) throw abort_expansion(unwrap_failure(fault));
    for (token& literal : names) values.push_back({std::move(literal), v.ident, v.fields});
  }
  return values;
}

std::vector<description_row> description_pass(const token_stream& ts, const derive_input& input) {
  std::vector<description_row> rows;
  rows.reserve(input.variants.size());
  for (const variant& v : input.variants) {
    description_row& row = rows.emplace_back();
    for (const attribute& a : v.attrs) {
      // #[doc = "..."], the form every `///` line takes; any other doc form is skipped
      if (a.style != attr_style::name_value || !path_is(a, "doc")) continue;
      if (a.value.empty() || tree_end(ts, a.value.begin) != a.value.end) continue;
      const token& value = ts[a.value.begin];
      if (value.kind == token_kind::literal && is_string_literal(value.text))
        row.docs.push_back(a.value.begin);
    }
    // Already read once without fault by the valid-value pass.
    read_names(ts, v, row.names);
  }
  return rows;
}

}  // namespace tandril
