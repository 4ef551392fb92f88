// Imports from the tandril crate (imports.h): each run of sibling trees is
// read for items, a `use` tree split at the commas of its top brace list
// (a use tree has no generic arguments, so its commas are all separators).
#include "imports.h"

namespace tandril {
namespace {

bool is_path_sep(const token_stream& ts, std::size_t i, std::size_t end) {
  return i + 1 < end && ts[i].is_punct(':') && ts[i].spacing == spacing::joint &&
         ts[i + 1].is_punct(':');
}

/// Whether the use tree `begin..end` starts at the crate: `tandril`,
/// `::tandril`, followed by `::`, `as` or nothing. Where the module has a
/// module of that name, only `::tandril` is the crate.
bool from_tandril(const token_stream& ts, std::size_t begin, std::size_t end, bool local_module) {
  if (is_path_sep(ts, begin, end))
    begin += 2;
  else if (local_module)
    return false;
  if (begin >= end || !ts[begin].is_ident("tandril")) return false;
  std::size_t next = begin + 1;
  return next == end || is_path_sep(ts, next, end) || ts[next].is_ident("as");
}

/// The names of `Tandril as X` in the tree `begin..end`.
void aliases(const token_stream& ts, std::size_t begin, std::size_t end,
             std::vector<std::string>& names) {
  for (std::size_t i = begin; i + 2 < end; ++i)
    if (ts[i].is_ident("Tandril") && ts[i + 1].is_ident("as") &&
        ts[i + 2].kind == token_kind::ident && ts[i + 2].text != "_")
      names.emplace_back(ts[i + 2].text);
}

/// Whether the sibling trees `begin..end`, a module's items, declare a
/// module `tandril`, which a path in that module's `use` names first.
bool declares_tandril(const token_stream& ts, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i + 1 < end; i = tree_end(ts, i))
    if (ts[i].is_ident("mod") && (ts[i + 1].is_ident("tandril") || ts[i + 1].is_ident("r#tandril")))
      return true;
  return false;
}

/// Whether the sibling trees `begin..k` are only outer attributes and a
/// visibility, as may stand before an item's keyword.
bool only_prefix(const token_stream& ts, std::size_t begin, std::size_t k) {
  for (std::size_t i = begin; i < k;) {
    if (ts[i].is_punct('#') && i + 1 < k && ts[i + 1].is_group(delimiter::bracket)) {
      i = tree_end(ts, i + 1);
    } else if (ts[i].is_ident("pub")) {
      i = tree_end(ts, i);
      if (i < k && ts[i].is_group(delimiter::parenthesis)) i = tree_end(ts, i);
    } else {
      return false;
    }
  }
  return true;
}

/// Reads the item whose keyword is at `k` (`use` or `extern`), its prefix
/// from `begin`, among siblings ending at `end`; adds it when it imports
/// from the crate. Returns the index past what it read.
std::size_t read_item(const token_stream& ts, std::size_t begin, std::size_t k, std::size_t end,
                      bool local_module, imports_result& out) {
  std::size_t semicolon = k;
  while (semicolon < end && !ts[semicolon].is_punct(';')) semicolon = tree_end(ts, semicolon);
  if (semicolon == end) return tree_end(ts, k);
  tandril_import found;
  found.begin = only_prefix(ts, begin, k) ? begin : k;
  found.end = semicolon + 1;
  if (ts[k].is_ident("extern")) {  // `extern crate tandril [as name];`
    if (!(k + 2 < semicolon && ts[k + 1].is_ident("crate") && ts[k + 2].is_ident("tandril")))
      return found.end;
    out.imports.push_back(std::move(found));
    return semicolon + 1;
  }
  std::size_t tree = k + 1;
  if (from_tandril(ts, tree, semicolon, local_module)) {
    aliases(ts, tree, semicolon, out.derive_names);
    out.imports.push_back(std::move(found));
    return semicolon + 1;
  }
  // `use {a::b, tandril::Tandril};`, or the same after `::`.
  std::size_t list = is_path_sep(ts, tree, semicolon) ? tree + 2 : tree;
  if (list >= semicolon || !ts[list].is_group(delimiter::brace) || tree_end(ts, list) != semicolon)
    return semicolon + 1;
  std::size_t count = 0;
  const std::size_t list_end = tree_end(ts, list);
  for (std::size_t e = list + 1; e < list_end;) {
    std::size_t z = e;
    while (z < list_end && !ts[z].is_punct(',')) z = tree_end(ts, z);
    if (z > e) {
      ++count;
      if (from_tandril(ts, e, z, local_module)) {
        aliases(ts, e, z, out.derive_names);
        found.parts.push_back(e);
      }
    }
    e = z < list_end ? z + 1 : z;
  }
  if (found.parts.empty()) return semicolon + 1;
  if (found.parts.size() == count) found.parts.clear();  // all of it goes
  found.list = list;
  out.imports.push_back(std::move(found));
  return semicolon + 1;
}

}  // namespace

imports_result find_tandril_imports(const token_stream& ts) {
  imports_result out;

  struct level {
    std::size_t begin, end;
    std::size_t item_begin;  // where the item at hand may start, its attributes first
  };
  std::vector<level> stack{{0, ts.size(), 0}};
  std::size_t i = 0;
  while (!stack.empty()) {
    level& l = stack.back();
    if (i >= l.end) {
      stack.pop_back();
      continue;
    }
    const token& t = ts[i];
    if (t.is_ident("use") ||
        (t.is_ident("extern") && i + 1 < l.end && ts[i + 1].is_ident("crate"))) {
      i = read_item(ts, l.item_begin, i, l.end, declares_tandril(ts, l.begin, l.end), out);
      l.item_begin = i;
      continue;
    }
    if (t.is_punct(';')) {
      l.item_begin = ++i;
      continue;
    }
    if (t.kind != token_kind::group) {
      ++i;
      continue;
    }
    const std::size_t after = tree_end(ts, i);
    // A macro's arguments, and a `macro_rules!` body, are passed over.
    bool inner_attribute = i > 1 && ts[i - 1].is_punct('!') && ts[i - 2].is_punct('#');
    bool macro = !inner_attribute &&
                 ((i > 0 && ts[i - 1].is_punct('!')) ||
                  (i > 1 && ts[i - 1].kind == token_kind::ident && ts[i - 2].is_punct('!')));
    bool attribute = inner_attribute || (i > 0 && ts[i - 1].is_punct('#'));
    if (t.delim == delimiter::brace || inner_attribute) l.item_begin = after;
    if (macro || attribute) {
      i = after;
      continue;
    }
    stack.push_back({i + 1, after, i + 1});
    ++i;
  }
  return out;
}

}  // namespace tandril
