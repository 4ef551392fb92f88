// Edits to the text of a file, found through its tokens: every span of the
// lexed file maps to a byte offset, and an edit replaces a byte range, so
// whatever the edits do not touch (comments, layout) prints as written.
#include "whole_file.h"

#include <algorithm>

#include "syntax/utf8.h"
#include "text/unicode.h"

namespace tandril {
namespace {

struct edit {
  std::size_t begin = 0, end = 0;  // the bytes replaced
  std::string text;
  std::size_t child = no_child;  // a module file after `text`
  std::string after;             // and this after it
};

class editor {
 public:
  editor(std::string_view source, const lexed_source& src)
      : source_(source), src_(src), ts_(src.tokens) {
    std::size_t origin = source.substr(0, 3) == "\xef\xbb\xbf" ? 3 : 0;
    line_starts_.push_back(origin);
    for (std::size_t i = origin; i < source.size(); ++i)
      if (source[i] == '\n') line_starts_.push_back(i + 1);
    index_of_.assign(src.positions.size(), npos);
    parent_.assign(ts_.size(), npos);
    std::vector<std::size_t> open;  // groups around the current token
    for (std::size_t i = 0; i < ts_.size(); ++i) {
      while (!open.empty() && tree_end(ts_, open.back()) <= i) open.pop_back();
      if (!open.empty()) parent_[i] = open.back();
      if (ts_[i].sp < index_of_.size() && index_of_[ts_[i].sp] == npos) index_of_[ts_[i].sp] = i;
      if (ts_[i].kind == token_kind::group) open.push_back(i);
    }
  }

  void expanded(const expanded_item& e);
  void remove_derive_entries();
  void remove_import(const tandril_import& import);
  void inline_module(const inlined_module& m);
  std::vector<file_piece> finish();

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  std::size_t offset_of(span sp) const;
  std::size_t start(std::size_t i) const { return offset_of(ts_[i].sp); }
  std::size_t end(std::size_t i) const;
  std::size_t index(span sp) const { return sp < index_of_.size() ? index_of_[sp] : npos; }
  /// The elements of the comma list in group `g`: each its first and last tree.
  std::vector<std::pair<std::size_t, std::size_t>> elements(std::size_t g) const;
  void remove(std::size_t begin, std::size_t end, bool tidy);
  void remove_element(std::size_t g, std::size_t k) { remove_elements(g, {k}); }
  void remove_elements(std::size_t g, const std::vector<std::size_t>& ks);
  void remove_attribute_part(std::size_t k);

  std::string_view source_;
  const lexed_source& src_;
  const token_stream& ts_;
  std::vector<std::size_t> line_starts_;
  std::vector<std::size_t> index_of_;  // span -> the first token that has it
  std::vector<std::size_t> parent_;    // token -> the group that holds it
  std::vector<edit> edits_;
  // Each derive list with an entry to take out: the list, and the entries.
  std::vector<std::pair<std::size_t, std::vector<std::size_t>>> derive_entries_;
};

std::size_t editor::offset_of(span sp) const {
  const source_position p = src_.positions[sp];
  std::size_t i = line_starts_[p.line - 1];
  for (std::uint32_t c = 1; c < p.column && i < source_.size(); ++c) {
    ++i;
    while (i < source_.size() && (static_cast<unsigned char>(source_[i]) & 0xc0) == 0x80) ++i;
  }
  return i;
}

std::size_t editor::end(std::size_t i) const {
  const token& t = ts_[i];
  std::size_t at = start(i);
  if (t.kind == token_kind::group) return offset_of(t.close) + 1;
  if (t.kind == token_kind::punct) return at + 1;
  if (t.kind == token_kind::literal) {  // its text, as written but for CRLF
    for (std::size_t k = 0; k < t.text.size() && at < source_.size(); ++at)
      if (source_[at] != '\r') ++k;
    return at;
  }
  if (source_.substr(at, 2) == "r#") at += 2;
  while (at < source_.size()) {
    char32_t c;
    std::size_t length = utf8_decode(source_, at, c);
    if (length == 0 || !is_ident_continue(c)) break;
    at += length;
  }
  return at;
}

std::vector<std::pair<std::size_t, std::size_t>> editor::elements(std::size_t g) const {
  std::vector<std::pair<std::size_t, std::size_t>> list;
  std::size_t first = npos, last = npos;
  for (std::size_t i = g + 1; i < tree_end(ts_, g); i = tree_end(ts_, i)) {
    if (ts_[i].is_punct(',')) {
      if (first != npos) list.emplace_back(first, last);
      first = npos;
    } else {
      if (first == npos) first = i;
      last = i;
    }
  }
  if (first != npos) list.emplace_back(first, last);
  return list;
}

// With `tidy`, a removal that leaves its line blank takes the line, and one
// within a line takes the blanks after it.
void editor::remove(std::size_t begin, std::size_t end, bool tidy) {
  if (tidy) {
    std::size_t line = begin;
    while (line > 0 && (source_[line - 1] == ' ' || source_[line - 1] == '\t')) --line;
    std::size_t after = end;
    while (after < source_.size() && (source_[after] == ' ' || source_[after] == '\t')) ++after;
    bool line_starts = line == 0 || source_[line - 1] == '\n';
    if (line_starts &&
        (after == source_.size() || source_[after] == '\n' || source_[after] == '\r')) {
      begin = line;
      if (after < source_.size() && source_[after] == '\r') ++after;
      end = after < source_.size() ? after + 1 : after;
    } else {
      end = after;
    }
  }
  edits_.push_back({begin, end, "", no_child, ""});
}

// Elements of a list that has others, each holding one of `ks`: a run of
// them with the comma after it, or, a run that ends the list, with the comma
// before it.
void editor::remove_elements(std::size_t g, const std::vector<std::size_t>& ks) {
  auto list = elements(g);
  std::vector<bool> gone(list.size(), false);
  for (std::size_t k : ks)
    for (std::size_t e = 0; e < list.size(); ++e)
      if (k >= list[e].first && k < tree_end(ts_, list[e].second)) gone[e] = true;
  for (std::size_t a = 0; a < list.size(); ++a) {
    if (!gone[a]) continue;
    std::size_t b = a;
    while (b + 1 < list.size() && gone[b + 1]) ++b;
    std::size_t after = tree_end(ts_, list[b].second);
    if (after < tree_end(ts_, g))  // a comma follows
      remove(start(list[a].first), end(after), true);
    else if (a > 0)
      remove(end(list[a - 1].second), end(list[b].second), false);
    a = b;
  }
}

// The part of an attribute that starts at `k`: the whole attribute when it
// is all there is, else its element of the `cfg_attr` around it, or the
// whole `cfg_attr` when that leaves it with its predicate alone.
void editor::remove_attribute_part(std::size_t k) {
  for (;;) {
    std::size_t g = parent_[k];
    if (g == npos) return;
    if (ts_[g].is_group(delimiter::bracket)) {
      if (g > 0 && ts_[g - 1].is_punct('#')) remove(start(g - 1), end(g), true);
      return;
    }
    if (!ts_[g].is_group(delimiter::parenthesis) || g == 0 || !ts_[g - 1].is_ident("cfg_attr"))
      return;
    if (elements(g).size() > 2) {
      remove_element(g, k);
      return;
    }
    k = g - 1;
  }
}

void editor::expanded(const expanded_item& e) {
  const found_item& item = *e.item;
  const token_stream& in = item.input;
  if (in.empty()) return;
  // The derive's entry in its list.
  std::size_t name = index(item.derive_name);
  if (name != npos && parent_[name] != npos) {
    std::size_t list = parent_[name];
    auto entries = std::find_if(derive_entries_.begin(), derive_entries_.end(),
                                [&](const auto& d) { return d.first == list; });
    if (entries == derive_entries_.end())
      derive_entries_.push_back({list, {name}});
    else
      entries->second.push_back(name);
  }
  // The helper attributes, on the item and on its variants.
  std::size_t last = 0;
  auto helpers = [&](std::size_t begin, std::size_t stop) {
    for (std::size_t i = begin; i < stop; i = tree_end(in, i)) {
      last = i;
      if (i + 1 < stop && in[i].is_punct('#') && in[i + 1].is_group(delimiter::bracket) &&
          in[i + 1].size > 0 && in[i + 2].is_ident("tandril")) {
        std::size_t k = index(in[i + 2].sp);
        if (k != npos) remove_attribute_part(k);
      }
    }
  };
  helpers(0, in.size());
  std::size_t item_end = last;
  if (in[last].is_group(delimiter::brace)) helpers(last + 1, tree_end(in, last));
  std::size_t at = index(in[item_end].sp);
  if (at == npos) return;
  std::size_t after = end(at);
  edits_.push_back({after, after, "\n\n" + e.text, no_child, ""});
}

// What imports from the crate goes: the whole item, its attributes and
// visibility with it, or its trees that name the crate.
void editor::remove_import(const tandril_import& import) {
  if (import.parts.empty()) {
    remove(start(import.begin), end(import.end - 1), true);
    return;
  }
  remove_elements(import.list, import.parts);
}

// A list left with no entry goes with its attribute: `Tandril` may stand in
// it more than once, each expanded.
void editor::remove_derive_entries() {
  for (const auto& [list, names] : derive_entries_) {
    std::size_t count = elements(list).size();
    std::vector<std::size_t> distinct;
    for (const auto& e : elements(list))
      for (std::size_t k : names)
        if (k >= e.first && k < tree_end(ts_, e.second)) {
          distinct.push_back(k);
          break;
        }
    if (distinct.size() < count)
      remove_elements(list, names);
    else if (list > 0 && ts_[list - 1].is_ident("derive"))
      remove_attribute_part(list - 1);
  }
}

void editor::inline_module(const inlined_module& m) {
  std::size_t k = index(m.mod_at);
  if (k == npos || k + 2 >= ts_.size() || !ts_[k + 2].is_punct(';')) return;
  std::size_t semicolon = start(k + 2);
  edits_.push_back({semicolon, semicolon + 1, " {\n", m.child, "}"});
}

std::vector<file_piece> editor::finish() {
  std::stable_sort(edits_.begin(), edits_.end(),
                   [](const edit& a, const edit& b) { return a.begin < b.begin; });
  std::vector<file_piece> pieces(1);
  std::size_t cursor = 0;
  for (const edit& e : edits_) {
    if (e.begin < cursor) continue;  // within what an earlier edit took
    pieces.back().text.append(source_.substr(cursor, e.begin - cursor));
    pieces.back().text += e.text;
    if (e.child != no_child) {
      pieces.push_back({"", e.child});
      pieces.push_back({e.after, no_child});
    }
    cursor = e.end;
  }
  pieces.back().text.append(source_.substr(cursor));
  return pieces;
}

}  // namespace

std::vector<file_piece> whole_file(std::string_view source, const lexed_source& src,
                                   const std::vector<expanded_item>& items,
                                   const std::vector<inlined_module>& modules,
                                   const std::vector<tandril_import>& imports) {
  editor ed(source, src);
  for (const expanded_item& e : items) ed.expanded(e);
  ed.remove_derive_entries();
  for (const tandril_import& i : imports) ed.remove_import(i);
  for (const inlined_module& m : modules) ed.inline_module(m);
  return ed.finish();
}

}  // namespace tandril
