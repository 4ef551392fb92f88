// The walk over one file's tokens (item_walk.h): a loop over frames, one per
// open group, each read as items, a comma list, one item or an expression.
// It copies what stays, drops what `#[cfg]` rules out, expands `#[cfg_attr]`,
// and collects derive inputs, `mod name;` declarations and the macros it
// passes over. It does not parse items fully; the core does that.
#include "item_walk.h"

#include <cstdint>
#include <limits>

#include "syntax/cursor.h"
#include "syntax/parse.h"

namespace tandril {
namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

bool is_pound_attribute(const token_stream& ts, std::size_t i, std::size_t end) {
  return i + 1 < end && ts[i].is_punct('#') && ts[i + 1].is_group(delimiter::bracket);
}

bool is_inner_attribute(const token_stream& ts, std::size_t i, std::size_t end) {
  return i + 2 < end && ts[i].is_punct('#') && ts[i + 1].is_punct('!') &&
         ts[i + 2].is_group(delimiter::bracket);
}

/// What an attribute says about derives.
struct derive_attribute {
  bool is_derive = false;  // `#[derive(...)]`
  // Each entry of its list that names the derive: `Tandril`, a path ending
  // in it, or a name it was imported as; the span of the path's first token,
  // where rustc reports the derive's messages.
  std::vector<span> names;
};

bool names_derive(text_view name, const std::vector<std::string>& derive_names) {
  for (const std::string& n : derive_names)
    if (name == n) return true;
  return false;
}

derive_attribute read_derive(const token_stream& ts, std::size_t bracket,
                             const std::vector<std::string>& derive_names) {
  derive_attribute d;
  token_range r = skip_invisible(contents(ts, bracket));
  if (r.end - r.begin < 2 || !ts[r.begin].is_ident("derive") ||
      !ts[r.begin + 1].is_group(delimiter::parenthesis) || tree_end(ts, r.begin + 1) != r.end)
    return d;
  d.is_derive = true;
  // Each element of the list is a path; its last identifier names the derive.
  token_range list = contents(ts, r.begin + 1);
  const token* first = nullptr;
  const token* last = nullptr;
  auto element_ends = [&] {
    if (last != nullptr && names_derive(last->text, derive_names)) d.names.push_back(first->sp);
    first = last = nullptr;
  };
  for (std::size_t i = list.begin; i < list.end; i = tree_end(ts, i)) {
    if (ts[i].is_punct(',')) {
      element_ends();
      continue;
    }
    if (first == nullptr) first = &ts[i];
    if (ts[i].kind == token_kind::ident) last = &ts[i];
  }
  element_ends();
  return d;
}

/// What in the tree at `group`, which the walk passes over unread, a reader
/// of the output would miss: the first `mod NAME;` or `mod NAME { .. }`, or
/// a derive list naming `Tandril` (also inside `cfg_attr`). Empty for
/// neither. A flat scan, as the stream is in pre-order.
std::string missed_in(const token_stream& ts, std::size_t group) {
  const std::size_t end = tree_end(ts, group);
  for (std::size_t i = group + 1; i + 1 < end; ++i) {
    const token& t = ts[i];
    if (t.is_ident("mod") && i + 2 < end && ts[i + 1].kind == token_kind::ident &&
        (ts[i + 2].is_punct(';') || ts[i + 2].is_group(delimiter::brace)))
      return "mod " + std::string(ts[i + 1].text);
    if (t.is_ident("derive") && ts[i + 1].is_group(delimiter::parenthesis)) {
      for (std::size_t j = i + 2; j < tree_end(ts, i + 1); ++j)
        if (ts[j].is_ident("Tandril")) return "#[derive(Tandril)]";
    }
  }
  return "";
}

bool is_cfg_attribute(const token_stream& ts, std::size_t bracket) {
  token_range r = contents(ts, bracket);
  return !r.empty() && ts[r.begin].is_ident("cfg");
}

/// Skips visibility and the qualifiers that may stand before an item keyword.
std::size_t item_keyword(const token_stream& ts, std::size_t i, std::size_t end) {
  while (i < end) {
    const token& t = ts[i];
    if (t.is_ident("pub")) {
      i = tree_end(ts, i);
      if (i < end && ts[i].is_group(delimiter::parenthesis)) i = tree_end(ts, i);
    } else if (t.is_group(delimiter::none) || t.is_ident("unsafe") || t.is_ident("async") ||
               t.is_ident("default") || t.is_ident("safe") || t.kind == token_kind::literal ||
               (t.is_ident("extern") && i + 1 < end && ts[i + 1].kind == token_kind::literal)) {
      i = tree_end(ts, i);
    } else {
      return i;
    }
  }
  return i;
}

/// Whether the keyword at `k` (as item_keyword found it from `q`) begins an
/// item rather than a statement or an expression.
bool is_item(const token_stream& ts, std::size_t q, std::size_t k, std::size_t end) {
  if (k >= end) return false;
  const token& t = ts[k];
  auto next_is = [&](auto pred) { return k + 1 < end && pred(ts[k + 1]); };
  if (t.kind == token_kind::group)  // `extern "C" { ... }`
    return t.delim == delimiter::brace && k > q && ts[k - 1].kind == token_kind::literal;
  if (t.kind != token_kind::ident) return false;
  const std::string_view w = t.text;
  if (w == "fn" || w == "struct" || w == "enum" || w == "trait" || w == "impl" || w == "mod" ||
      w == "type" || w == "use" || w == "extern")
    return true;
  if (w == "const") return next_is([](const token& n) { return !n.is_group(delimiter::brace); });
  if (w == "static")
    return next_is([](const token& n) { return n.kind == token_kind::ident && n.text != "move"; });
  if (w == "union" || w == "auto")
    return next_is([](const token& n) { return n.kind == token_kind::ident; });
  if (w == "macro_rules") return next_is([](const token& n) { return n.is_punct('!'); });
  return false;
}

/// Whether a macro invocation starts at `k`: a path, then `!`.
bool is_macro_call(const token_stream& ts, std::size_t k, std::size_t end) {
  std::size_t i = k;
  if (i + 1 < end && ts[i].is_punct(':') && ts[i + 1].is_punct(':')) i += 2;
  while (i < end && ts[i].kind == token_kind::ident) {
    ++i;
    if (i + 1 < end && ts[i].is_punct(':') && ts[i + 1].is_punct(':'))
      i += 2;
    else
      break;
  }
  return i > k && i < end && ts[i].is_punct('!');
}

/// Index just past the item whose keyword is at `k`. Items that end with an
/// expression end at their `;`; the others at their body, the first brace
/// group or `;` outside generic angle brackets.
std::size_t item_end(const token_stream& ts, std::size_t k, std::size_t end) {
  const token& kw = ts[k];
  bool to_semicolon = kw.is_ident("const") || kw.is_ident("static") || kw.is_ident("use") ||
                      kw.is_ident("type") ||
                      (kw.is_ident("extern") && k + 1 < end && ts[k + 1].is_ident("crate"));
  if (kw.is_ident("const") && k + 1 < end &&
      (ts[k + 1].is_ident("fn") || ts[k + 1].is_ident("unsafe")))
    to_semicolon = false;
  int angles = 0;
  for (std::size_t i = k; i < end; i = tree_end(ts, i)) {
    const token& t = ts[i];
    if (to_semicolon) {
      if (t.is_punct(';')) return i + 1;
      continue;
    }
    bool after_minus = i > k && ts[i - 1].is_punct('-') && ts[i - 1].spacing == spacing::joint;
    if (t.is_punct('<')) ++angles;
    if (t.is_punct('>') && angles > 0 && !after_minus) --angles;
    if (angles == 0 && (t.is_punct(';') || t.is_group(delimiter::brace))) return tree_end(ts, i);
  }
  return end;
}

/// Index just past a statement that is not an item, for removing it: a
/// block-like expression ends with its last block, a match arm with its
/// block or comma, anything else with `;` (`let` may hold closures' commas).
std::size_t statement_end(const token_stream& ts, std::size_t i, std::size_t end) {
  const token& t = ts[i];
  bool block_like = t.is_group(delimiter::brace) || t.is_ident("if") || t.is_ident("match") ||
                    t.is_ident("while") || t.is_ident("for") || t.is_ident("loop") ||
                    t.is_ident("unsafe") || t.kind == token_kind::punct;  // `'label: loop`
  bool is_let = t.is_ident("let");
  for (std::size_t j = i; j < end; j = tree_end(ts, j)) {
    if (ts[j].is_punct(';') || (!is_let && ts[j].is_punct(','))) return j + 1;
    if (!is_let && j + 2 < end && ts[j].is_punct('=') && ts[j].spacing == spacing::joint &&
        ts[j + 1].is_punct('>') && ts[j + 2].is_group(delimiter::brace)) {
      std::size_t after = tree_end(ts, j + 2);
      return after < end && ts[after].is_punct(',') ? after + 1 : after;
    }
    if (block_like && ts[j].is_group(delimiter::brace)) {
      std::size_t after = tree_end(ts, j);
      if (after < end && ts[after].is_ident("else")) continue;
      return after;
    }
  }
  return end;
}

/// False, with the fault, for an identifier that the edition `ed` makes a
/// keyword where a name must stand, as rustc's parser refuses it: the derive
/// takes these as names, as it cannot know the edition.
bool keyword_refused(const token& name, edition ed, tool_error& fault) {
  if (name.kind != token_kind::ident) return true;
  const text_view w = name.text;
  const char* kind = nullptr;
  if (ed != edition::e2015 && (w == "async" || w == "await" || w == "dyn"))
    kind = "keyword";
  else if (ed != edition::e2015 && w == "try")
    kind = "reserved keyword";
  else if (ed == edition::e2024 && w == "gen")
    kind = "reserved keyword";
  if (kind == nullptr) return true;
  fault = {std::string("expected identifier, found ") + kind + " `" + std::string(w) + "`",
           name.sp};
  return false;
}

/// What a comma list holds, for reading one element by its grammar.
enum class list_kind : std::uint8_t {
  variants,      // `vis Name (..) | {..} = discriminant`
  named_fields,  // `vis name: Type = default`
  tuple_fields,  // `vis Type`
  params,        // `pattern: Type`, or a `self` parameter
};

/// Where the element of a list that starts at `i` (after its attributes)
/// ends: the index of its comma, or `end`. The derive's own grammar reads it
/// (types and expressions skipped as its parser skips them), so a comma
/// inside `<..>` or `|..|` is part of the element, as rustc reads it. False,
/// with the fault in `fault`, for an element that does not parse.
bool list_element_end(const token_stream& ts, std::size_t i, std::size_t end, list_kind kind,
                      edition ed, std::size_t& stop, tool_error& fault) {
  parse_state state(ts);
  state.async_closures = ed != edition::e2015;

  cursor c(state, i, end, end > 0 && end <= ts.size() ? ts[end - 1].sp : call_site);
  bool ok = true;
  switch (kind) {
    case list_kind::variants:
      ok = detail::parse_visibility(c) && c.expect_name();
      if (ok && (c.group(delimiter::parenthesis) || c.group(delimiter::brace))) c.skip_tree();
      if (ok && c.eat('=')) ok = detail::skip_expression(c);
      break;
    case list_kind::named_fields:
      ok = detail::parse_visibility(c) && c.expect_name() && c.expect(':', "expected `:`") &&
           detail::skip_type(c, true);
      if (ok && c.eat('=')) ok = detail::skip_expression(c);
      break;
    case list_kind::tuple_fields:
      ok = detail::parse_visibility(c) && detail::skip_type(c, true);
      break;
    case list_kind::params:
      // A pattern holds no lone `:` outside its groups; the type after it is
      // read as a type, where `<` always opens generic arguments.
      while (!c.at_end() && !c.punct(',') && !(c.punct(':') && !c.joint(':', ':'))) {
        if (c.joint(':', ':')) c.bump();
        c.skip_tree();
      }
      if (c.eat(':')) ok = detail::skip_type(c, true);
      break;
  }
  if (ok && !c.at_end() && !c.punct(',')) ok = c.fail("expected `,`");
  if (!ok) {
    fault = {std::string(state.error.text.data(), state.error.text.size()), state.error.start};
    return false;
  }
  stop = c.pos();
  return true;
}

enum class context : std::uint8_t {
  items,   // a module, a block, an impl or trait body: items and statements
  commas,  // variants, fields or parameters, separated by commas
  item,    // one item, its keyword and name and bodies
  expr,    // anything else: only the blocks inside matter
};

enum class item_shape : std::uint8_t { other, fields, function, module, macro_definition };

/// Where a frame is, for the paths of `mod name;`.
struct scope {
  std::size_t parent = none;
  bool block = false;  // a function body or other block, not a module
  module_step step;    // for an inline module
};

struct frame {
  std::size_t pos, begin, end;
  context kind;
  std::size_t out_group = none;  // the group token in `out` this frame fills
  std::size_t scope = 0;
  bool at_start = true;  // items: a statement may start here; commas: an element does
  // item frames
  item_shape shape = item_shape::other;
  std::size_t keyword = 0;
  int angles = 0;
  std::size_t found = none;  // its first derive in `pending_`, the others after it
  std::size_t found_count = 0;
  // commas frames
  list_kind list = list_kind::variants;
  std::size_t element_begin = 0;
  std::size_t element_stop = none;  // the comma that ends this element, once read
  bool past_name = false;           // a `=`, `:` or group has been seen in this element
};

/// An attribute as it stands after `cfg_attr` expansion: a `#`, maybe a `!`,
/// and a bracket group holding the tokens `begin..end` of the input.
struct expanded_attribute {
  std::size_t hash, bracket, begin, end;
  bool inner;
};

struct pending_item {
  std::vector<std::size_t> attrs;  // index in `out` of each attribute's `#`
  std::size_t derive_attr = 0;     // which of them names the derive
  std::size_t body_begin = 0, body_end = 0;
  span derive_name = call_site;
  bool refused = false;  // rustc refuses the item: it is not expanded
};

class walker {
 public:
  walker(const token_stream& ts, cfg_set& options, edition ed,
         const std::vector<std::string>& derive_names)
      : ts_(ts), options_(options), edition_(ed), derive_names_(derive_names) {}
  walk_result run();

 private:
  void items_position(frame& f);
  void commas_position(frame& f);
  void item_position(frame& f);
  void expr_position(frame& f);
  /// Copies the tree at `i` as it is.
  void copy_tree(std::size_t i) {
    out_.insert(out_.end(), ts_.begin() + static_cast<std::ptrdiff_t>(i),
                ts_.begin() + static_cast<std::ptrdiff_t>(tree_end(ts_, i)));
  }
  void open(std::size_t i, context kind, std::size_t scope);
  void open_list(std::size_t i, list_kind list, std::size_t scope) {
    open(i, context::commas, scope);
    stack_.back().list = list;
  }
  void descend(std::size_t i, std::size_t scope);  // by the delimiter alone
  std::size_t block_scope(std::size_t parent);
  bool closed_group(std::size_t i) const {  // a macro's arguments, or an attribute
    return i > 0 && (ts_[i - 1].is_punct('!') || ts_[i - 1].is_punct('#'));
  }
  /// Copies a closed group; if it is a macro's arguments, notes what in it
  /// goes unseen.
  void copy_closed(std::size_t i) {
    if (i > 1 && ts_[i - 1].is_punct('!') && ts_[i - 2].kind == token_kind::ident)
      note_unexpanded(i, ts_[i - 2].sp, std::string(ts_[i - 2].text) + "!");
    copy_tree(i);
  }
  void note_unexpanded(std::size_t group, span at, std::string name) {
    std::string missed = missed_in(ts_, group);
    if (!missed.empty()) result_.unexpanded.push_back({at, std::move(name), std::move(missed)});
  }
  /// Reads the attributes at `i` (inner ones if `inner`), expanding
  /// `cfg_attr`; returns the index after them.
  std::size_t gather(std::size_t i, std::size_t end, bool inner,
                     std::vector<expanded_attribute>& attrs);
  /// Whether every `cfg` among `attrs` holds; a predicate that does not parse
  /// is reported and, as rustc recovers from it, holds.
  bool configured_in(const std::vector<expanded_attribute>& attrs);
  std::vector<std::size_t> emit(const std::vector<expanded_attribute>& attrs);
  void error(tool_error e) { result_.errors.push_back(std::move(e)); }
  /// The item being read, which holds a fault rustc refuses, is not expanded.
  void refuse_item() {
    for (std::size_t s = stack_.size(); s-- > 0;) {
      const frame& f = stack_[s];
      if (f.found == none) continue;
      for (std::size_t k = 0; k < f.found_count; ++k) pending_[f.found + k].refused = true;
      return;
    }
  }

  const token_stream& ts_;
  cfg_set& options_;
  edition edition_;
  const std::vector<std::string>& derive_names_;
  token_stream out_;
  std::vector<frame> stack_;
  std::vector<scope> scopes_{scope{}};
  std::vector<pending_item> pending_;
  walk_result result_;
};

void walker::open(std::size_t i, context kind, std::size_t scope) {
  std::size_t group = out_.size();
  out_.push_back(ts_[i]);
  frame f{i + 1, i + 1, tree_end(ts_, i), kind};
  f.out_group = group;
  f.scope = scope;
  stack_.push_back(f);
}

std::size_t walker::block_scope(std::size_t parent) {
  if (scopes_[parent].block) return parent;
  scope s;
  s.parent = parent;
  s.block = true;
  scopes_.push_back(s);
  return scopes_.size() - 1;
}

void walker::descend(std::size_t i, std::size_t scope) {
  if (closed_group(i))
    copy_closed(i);
  else if (ts_[i].is_group(delimiter::brace))
    open(i, context::items, block_scope(scope));
  else
    open(i, context::expr, scope);
}

std::size_t walker::gather(std::size_t i, std::size_t end, bool inner,
                           std::vector<expanded_attribute>& attrs) {
  std::vector<std::pair<std::size_t, std::size_t>> work;  // content ranges, last first
  while (inner ? is_inner_attribute(ts_, i, end) : is_pound_attribute(ts_, i, end)) {
    std::size_t hash = i, bracket = inner ? i + 2 : i + 1;
    i = tree_end(ts_, bracket);
    token_range whole = contents(ts_, bracket);
    work.assign(1, {whole.begin, whole.end});
    while (!work.empty()) {
      auto [b, e] = work.back();
      work.pop_back();
      if (!(b + 1 < e && ts_[b].is_ident("cfg_attr") &&
            ts_[b + 1].is_group(delimiter::parenthesis) && tree_end(ts_, b + 1) == e)) {
        attrs.push_back({hash, bracket, b, e, inner});
        continue;
      }
      token_range args = contents(ts_, b + 1);
      span args_at = ts_[b + 1].sp;
      std::size_t comma = args.begin;
      while (comma < args.end && !ts_[comma].is_punct(',')) comma = tree_end(ts_, comma);
      if (args.empty()) {
        error({"malformed `cfg_attr` attribute input: expected at least 1 argument here", args_at});
        continue;
      }
      if (comma == args.end) {
        error({"malformed `cfg_attr` attribute input: expected `,` after the predicate", args_at});
        continue;
      }
      cfg_result predicate = eval_cfg({&ts_, args.begin, comma}, args_at, options_);
      if (!predicate.ok) {
        error(std::move(predicate.error));
        continue;
      }
      if (!predicate.holds) continue;
      std::size_t first = work.size();
      for (std::size_t a = comma + 1; a < args.end;) {
        std::size_t z = a;
        while (z < args.end && !ts_[z].is_punct(',')) z = tree_end(ts_, z);
        if (z > a) work.push_back({a, z});
        a = z < args.end ? z + 1 : z;
      }
      std::reverse(work.begin() + static_cast<std::ptrdiff_t>(first), work.end());
    }
  }
  return i;
}

bool walker::configured_in(const std::vector<expanded_attribute>& attrs) {
  bool holds = true;
  for (const expanded_attribute& a : attrs) {
    if (!ts_[a.begin].is_ident("cfg")) continue;
    span at = ts_[a.bracket].sp;
    if (!(a.begin + 1 < a.end && ts_[a.begin + 1].is_group(delimiter::parenthesis) &&
          tree_end(ts_, a.begin + 1) == a.end)) {
      error({"malformed `cfg` attribute input: expected `cfg(predicate)`", at});
      continue;
    }
    cfg_result predicate = eval_cfg(contents(ts_, a.begin + 1), ts_[a.begin + 1].sp, options_);
    if (!predicate.ok) error(std::move(predicate.error));
    holds = holds && (!predicate.ok || predicate.holds);
  }
  return holds;
}

std::vector<std::size_t> walker::emit(const std::vector<expanded_attribute>& attrs) {
  std::vector<std::size_t> at;
  for (const expanded_attribute& a : attrs) {
    at.push_back(out_.size());
    token hash = ts_[a.hash];
    hash.spacing = spacing::alone;
    out_.push_back(hash);
    if (a.inner) out_.push_back(ts_[a.hash + 1]);
    std::size_t group = out_.size();
    out_.push_back(ts_[a.bracket]);
    out_.insert(out_.end(), ts_.begin() + static_cast<std::ptrdiff_t>(a.begin),
                ts_.begin() + static_cast<std::ptrdiff_t>(a.end));
    out_[group].size = static_cast<std::uint32_t>(out_.size() - group - 1);
  }
  return at;
}

void walker::items_position(frame& f) {
  std::size_t p = f.pos;
  std::vector<expanded_attribute> attrs;
  if (is_inner_attribute(ts_, p, f.end)) {
    std::size_t q = gather(p, f.end, true, attrs);
    f.pos = q;
    if (!configured_in(attrs)) {
      f.pos = f.end;  // `#![cfg(..)]` that does not hold takes the whole module or block
      return;
    }
    emit(attrs);
    return;
  }
  std::size_t q = p;
  if (is_pound_attribute(ts_, p, f.end)) {
    q = gather(p, f.end, false, attrs);
    if (is_inner_attribute(ts_, q, f.end)) {
      // rustc refuses it, and reads on from the inner attribute.
      error({"an inner attribute is not permitted following an outer attribute", ts_[q].sp});
      f.pos = q;
      return;
    }
  } else if (!f.at_start) {
    const token& t = ts_[p];
    f.pos = tree_end(ts_, p);
    f.at_start = t.is_punct(';') || t.is_group(delimiter::brace);
    if (t.kind == token_kind::group)
      descend(p, f.scope);
    else
      out_.push_back(t);
    return;
  }
  std::size_t k = item_keyword(ts_, q, f.end);
  if (!is_item(ts_, q, k, f.end)) {
    // A module holds items and macro invocations only: rustc refuses
    // attributes on anything else there.
    if (!attrs.empty() && !scopes_[f.scope].block && !is_macro_call(ts_, k, f.end)) {
      error({"expected item after attributes", ts_[attrs.front().hash].sp});
    }
    bool holds = configured_in(attrs);
    f.at_start = false;
    if (!holds) {
      f.pos = q < f.end ? statement_end(ts_, q, f.end) : f.end;
      f.at_start = true;
      return;
    }
    emit(attrs);
    f.pos = q;
    return;
  }
  std::size_t next = item_end(ts_, k, f.end);
  if (next <= q) next = tree_end(ts_, q);
  f.pos = next;
  f.at_start = true;
  if (!configured_in(attrs)) return;
  std::vector<std::size_t> at = emit(attrs);

  frame item{q, q, next, context::item};
  item.scope = f.scope;
  item.keyword = k;
  const token& kw = ts_[k];
  if (kw.is_ident("enum") || kw.is_ident("struct") || kw.is_ident("union"))
    item.shape = item_shape::fields;
  else if (kw.is_ident("fn"))
    item.shape = item_shape::function;
  else if (kw.is_ident("macro_rules"))
    item.shape = item_shape::macro_definition;

  // The path attribute, for `mod name;` and `mod name { ... }` alike.
  bool has_path = false;
  std::string path;
  for (const expanded_attribute& a : attrs) {
    if (a.begin + 3 == a.end && ts_[a.begin].is_ident("path") && ts_[a.begin + 1].is_punct('=') &&
        ts_[a.begin + 2].kind == token_kind::literal && string_value(ts_[a.begin + 2].text, path)) {
      has_path = true;
      break;
    }
  }
  if (kw.is_ident("mod") && k + 2 < next && ts_[k + 1].kind == token_kind::ident) {
    if (ts_[k + 2].is_punct(';')) {
      module_decl d;
      d.name = std::string(ts_[k + 1].text);
      if (d.name.substr(0, 2) == "r#") d.name.erase(0, 2);
      d.at = kw.sp;
      d.has_path = has_path;
      d.path = path;
      for (std::size_t s = f.scope; s != none; s = scopes_[s].parent) {
        if (scopes_[s].block)
          d.in_block = true;
        else if (s != 0)
          d.inline_path.insert(d.inline_path.begin(), scopes_[s].step);
      }
      result_.modules.push_back(std::move(d));
    } else if (ts_[k + 2].is_group(delimiter::brace)) {
      scope s;
      s.parent = f.scope;
      s.step.name = std::string(ts_[k + 1].text);
      if (s.step.name.substr(0, 2) == "r#") s.step.name.erase(0, 2);
      s.step.has_path = has_path;
      s.step.path = path;
      scopes_.push_back(s);
      item.scope = scopes_.size() - 1;
      item.shape = item_shape::module;
    }
  }

  tool_error refused;
  bool named_by_keyword = item.shape == item_shape::fields && k + 1 < next &&
                          !keyword_refused(ts_[k + 1], edition_, refused);
  // Every entry naming the derive is one expansion, as rustc runs each.
  for (std::size_t n = 0; n < at.size(); ++n) {
    derive_attribute d = read_derive(out_, at[n] + 1, derive_names_);
    for (span name : d.names) {
      pending_item found;
      found.attrs = at;
      found.derive_attr = n;
      found.body_begin = out_.size();
      found.derive_name = name;
      if (item.found == none) item.found = pending_.size();
      ++item.found_count;
      pending_.push_back(std::move(found));
    }
  }
  if (item.found != none && item.shape != item_shape::fields) {
    // rustc's E0774: the derive never runs on such an item.
    refused = {"`derive` may only be applied to `struct`s, `enum`s and `union`s",
               out_[pending_[item.found].attrs[pending_[item.found].derive_attr]].sp};
    named_by_keyword = true;
  }
  if (named_by_keyword && item.found != none) {
    error(std::move(refused));
    for (std::size_t n = 0; n < item.found_count; ++n) pending_[item.found + n].refused = true;
  }
  stack_.push_back(item);  // `f` may dangle from here on
}

void walker::item_position(frame& f) {
  std::size_t i = f.pos;
  const token& t = ts_[i];
  f.pos = tree_end(ts_, i);
  if (t.kind != token_kind::group) {
    bool after_minus =
        i > f.begin && ts_[i - 1].is_punct('-') && ts_[i - 1].spacing == spacing::joint;
    if (t.is_punct('<')) ++f.angles;
    if (t.is_punct('>') && f.angles > 0 && !after_minus) --f.angles;
    out_.push_back(t);
    return;
  }
  if (f.shape == item_shape::macro_definition) {
    const token& name = ts_[i - 1];  // `macro_rules! NAME { .. }`
    note_unexpanded(i, ts_[f.keyword].sp,
                    "macro_rules! " + std::string(name.kind == token_kind::ident ? name.text : ""));
    copy_tree(i);
    return;
  }
  if (closed_group(i)) {
    copy_closed(i);
    return;
  }
  bool after_name = i == f.keyword + 2 || (i > f.keyword && ts_[i - 1].is_punct('>'));
  std::size_t scope = f.scope;
  if (f.angles == 0 && i > f.keyword) {
    if (f.shape == item_shape::fields && t.delim == delimiter::brace) {
      open_list(i, ts_[f.keyword].is_ident("enum") ? list_kind::variants : list_kind::named_fields,
                scope);
      return;
    }
    if (f.shape == item_shape::fields && t.delim == delimiter::parenthesis && after_name) {
      open_list(i, list_kind::tuple_fields, scope);
      return;
    }
    if (f.shape == item_shape::function && t.delim == delimiter::parenthesis && after_name) {
      open_list(i, list_kind::params, scope);
      return;
    }
    if (f.shape == item_shape::module && t.delim == delimiter::brace) {
      open(i, context::items, scope);
      return;
    }
  }
  descend(i, scope);  // `f` may dangle from here on
}

void walker::commas_position(frame& f) {
  std::size_t p = f.pos;
  if (f.at_start) {
    std::vector<expanded_attribute> attrs;
    std::size_t q = gather(p, f.end, false, attrs);
    std::size_t stop = none;
    tool_error fault;
    bool parsed = list_element_end(ts_, q, f.end, f.list, edition_, stop, fault);
    if (f.list == list_kind::variants || f.list == list_kind::named_fields) {
      std::size_t name = q;
      if (name < f.end && ts_[name].is_ident("pub")) {
        name = tree_end(ts_, name);
        if (name < f.end && ts_[name].is_group(delimiter::parenthesis)) name = tree_end(ts_, name);
      }
      tool_error refused;
      if (name < f.end && !keyword_refused(ts_[name], edition_, refused)) {
        error(std::move(refused));
        refuse_item();
      }
    }
    if (!configured_in(attrs)) {
      // rustc parses the whole list before it removes anything: what it
      // cannot parse it refuses, removed or not.
      if (!parsed) {
        error(std::move(fault));
        f.pos = f.end;
        refuse_item();
        return;
      }
      f.pos = stop < f.end ? stop + 1 : f.end;
      return;
    }
    emit(attrs);
    f.pos = q;
    f.at_start = false;
    f.element_begin = q;
    f.element_stop = parsed ? stop : none;  // a kept fault is the derive's to report
    f.past_name = false;
    return;
  }
  const token& t = ts_[p];
  f.pos = tree_end(ts_, p);
  if (t.kind != token_kind::group) {
    out_.push_back(t);
    if (t.is_punct(',') && (f.element_stop == none || p == f.element_stop)) f.at_start = true;
    if (t.is_punct('=') || t.is_punct(':')) f.past_name = true;
    return;
  }
  bool fields = !f.past_name && p > f.element_begin && ts_[p - 1].kind == token_kind::ident &&
                !closed_group(p) &&
                (t.delim == delimiter::brace || t.delim == delimiter::parenthesis);
  f.past_name = true;
  if (fields)
    open_list(p, t.delim == delimiter::brace ? list_kind::named_fields : list_kind::tuple_fields,
              f.scope);
  else
    descend(p, f.scope);
}

void walker::expr_position(frame& f) {
  std::size_t p = f.pos;
  f.pos = tree_end(ts_, p);
  if (ts_[p].kind == token_kind::group)
    descend(p, f.scope);
  else
    out_.push_back(ts_[p]);
}

walk_result walker::run() {
  stack_.push_back(frame{0, 0, ts_.size(), context::items});
  while (!stack_.empty()) {
    frame& f = stack_.back();
    if (f.pos >= f.end) {
      if (f.out_group != none)
        out_[f.out_group].size = static_cast<std::uint32_t>(out_.size() - f.out_group - 1);
      for (std::size_t k = 0; k < f.found_count; ++k) pending_[f.found + k].body_end = out_.size();
      stack_.pop_back();
      continue;
    }
    switch (f.kind) {
      case context::items:
        items_position(f);
        break;
      case context::commas:
        commas_position(f);
        break;
      case context::item:
        item_position(f);
        break;
      case context::expr:
        expr_position(f);
        break;
    }
  }

  for (const pending_item& p : pending_) {
    found_item item;
    item.derive_name = p.derive_name;
    // rustc hands over the item without its `cfg` attributes, which it has
    // evaluated, and without the derive that names Tandril and every derive
    // before it.
    if (p.refused) continue;
    for (std::size_t n = 0; n < p.attrs.size(); ++n) {
      std::size_t a = p.attrs[n];
      std::size_t bracket = a + 1;
      bool drop = is_cfg_attribute(out_, bracket) ||
                  (n <= p.derive_attr && read_derive(out_, bracket, derive_names_).is_derive);
      if (drop) continue;
      item.input.insert(item.input.end(), out_.begin() + static_cast<std::ptrdiff_t>(a),
                        out_.begin() + static_cast<std::ptrdiff_t>(tree_end(out_, bracket)));
    }
    item.input.insert(item.input.end(), out_.begin() + static_cast<std::ptrdiff_t>(p.body_begin),
                      out_.begin() + static_cast<std::ptrdiff_t>(p.body_end));
    std::size_t k = item_keyword(out_, p.body_begin, p.body_end);
    if (k < p.body_end) {
      item.kind = out_[k].kind == token_kind::ident ? out_[k].text : "item";
      if (k + 1 < p.body_end && out_[k + 1].kind == token_kind::ident) item.name = out_[k + 1].text;
    }
    result_.items.push_back(std::move(item));
  }
  return std::move(result_);
}

}  // namespace

walk_result walk_items(const token_stream& ts, cfg_set& options, edition ed,
                       const std::vector<std::string>& derive_names) {
  return walker(ts, options, ed, derive_names).run();
}

}  // namespace tandril
