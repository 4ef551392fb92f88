// The item parser: a derive input read tree by tree, groups skipped whole by
// their size, generic depth kept in a counter. It validates the item's shape
// but does not build types or expressions; it only finds where they end.
#include "syntax/item.h"

#include <cstdint>
#include <utility>

namespace tandril {
namespace {

// Words that can never name an item, variant, field or parameter: the strict
// and reserved keywords of every edition. Words that are keywords only in some
// editions (`async`, `await`, `dyn`, `try`, `gen`) arrive as identifiers from
// the others, and the derive cannot tell the edition, so they can; so can the
// weak keywords (`union`, `default`, `auto`, `macro_rules`, `raw`, `safe`).
constexpr std::string_view reserved_words[] = {
    "_",      "abstract", "as",      "become",   "box",     "break", "const", "continue",
    "crate",  "do",       "else",    "enum",     "extern",  "false", "final", "fn",
    "for",    "if",       "impl",    "in",       "let",     "loop",  "macro", "match",
    "mod",    "move",     "mut",     "override", "priv",    "pub",   "ref",   "return",
    "self",   "Self",     "static",  "struct",   "super",   "trait", "true",  "type",
    "typeof", "unsafe",   "unsized", "use",      "virtual", "where", "while", "yield",
};

bool is_reserved(std::string_view text) {
  for (std::string_view w : reserved_words)
    if (w == text) return true;
  return false;
}

// After these words an operand starts, so a `<` opens a qualified path and a
// `|` a closure rather than being operators.
constexpr std::string_view operand_words[] = {
    "async", "box",    "break",  "const",  "continue", "do",    "else",
    "if",    "in",     "let",    "loop",   "match",    "move",  "mut",
    "ref",   "return", "static", "unsafe", "while",    "yield", "become",
};

bool starts_operand(std::string_view text) {
  for (std::string_view w : operand_words)
    if (w == text) return true;
  return false;
}

// Where the expression scanner stands at generic depth 0. The type states
// cover the type after `as` or `->`, where (as in rustc) a `<` after a path
// segment always opens generic arguments.
enum class state : std::uint8_t {
  operand,       // an operand may start: `<` opens a qualified path, `|` a closure
  after,         // an operand ended: `<` and `|` are operators
  path_sep,      // after `::`: `<` opens turbofish arguments
  binder,        // after `for`: `<` opens the binder's parameters
  params,        // inside closure parameters, which hold patterns and types
  ty_start,      // a type is expected
  ty_seg,        // after a segment of a type path
  ty_sep,        // after `::` in a type path
  ty_args_done,  // after a type path's `<...>`: only `::` continues it
};

bool is_type_state(state s) { return s >= state::ty_start; }

class parser {
 public:
  explicit parser(const token_stream& ts) : ts_(ts) {}

  parse_result run() {
    parse_result result;
    std::size_t begin = 0;
    const std::size_t end = ts_.size();
    // An item that came whole through a fragment arrives as one invisible group.
    while (begin < end && ts_[begin].is_group(delimiter::none) && tree_end(ts_, begin) == end)
      ++begin;
    result.ok = parse_item(begin, scope{end, call_site}, result.input);
    if (!result.ok) {
      result.error = error_;
      result.texts = std::move(texts_);
    }
    return result;
  }

 private:
  // A run of sibling trees: where it ends, and the span that an "unexpected
  // end of input" points at (the enclosing group, or the call site).
  struct scope {
    std::size_t end;
    span eof;
  };

  static scope inside(const token_stream& ts, std::size_t group) {
    return {tree_end(ts, group), ts[group].sp};
  }

  bool fail_spans(span start, span end, std::string_view text) {
    error_ = {text, start, end};
    return false;
  }

  bool fail(std::size_t i, const scope& s, const char* text) {
    if (i < s.end) return fail_spans(ts_[i].sp, ts_[i].sp, text);
    return fail_spans(s.eof, s.eof, texts_.join("unexpected end of input, ", text));
  }

  bool punct_at(std::size_t i, const scope& s, char c) const {
    return i < s.end && ts_[i].is_punct(c);
  }

  bool ident_at(std::size_t i, const scope& s, std::string_view text) const {
    return i < s.end && ts_[i].is_ident(text);
  }

  bool group_at(std::size_t i, const scope& s, delimiter d) const {
    return i < s.end && ts_[i].is_group(d);
  }

  // A two-character operator: `a` joint, then `b`.
  bool joint_at(std::size_t i, const scope& s, char a, char b) const {
    return i + 1 < s.end && ts_[i].is_punct(a) && ts_[i].spacing_ == spacing::joint &&
           ts_[i + 1].is_punct(b);
  }

  bool identifier_at(std::size_t i, const scope& s) const {
    return i < s.end && ts_[i].kind == token_kind::ident && !is_reserved(ts_[i].text);
  }

  // Steps into invisible groups: their contents follow them directly in the
  // flat stream, so stepping past the group token dissolves the group.
  std::size_t dissolve(std::size_t i, std::size_t end) const {
    while (i < end && ts_[i].is_group(delimiter::none)) ++i;
    return i;
  }

  // ---- the item -----------------------------------------------------------

  bool parse_item(std::size_t i, const scope& s, derive_input& in) {
    if (!parse_attributes(i, s, &in.attrs) || !parse_visibility(i, s)) return false;
    in.item_attrs = in.attrs.size();
    if (ident_at(i, s, "struct")) {
      in.data = data_kind::struct_;
    } else if (ident_at(i, s, "enum")) {
      in.data = data_kind::enum_;
    } else if (ident_at(i, s, "union") && i + 1 < s.end && ts_[i + 1].kind == token_kind::ident) {
      in.data = data_kind::union_;  // contextual: only a name after it makes a union
    } else {
      return fail(i, s, "expected one of `enum`, `struct` or `union`");
    }
    ++i;
    if (!identifier_at(i, s)) return fail(i, s, "expected identifier");
    in.ident = i++;
    const bool generics = punct_at(i, s, '<');
    if (generics && !parse_generics(i, s)) return false;

    bool ok = false;
    switch (in.data) {
      case data_kind::struct_:
        ok = parse_struct_body(i, s, generics);
        break;
      case data_kind::enum_:
      case data_kind::union_:
        ok = parse_braced_body(i, s, generics, in);
        break;
    }
    if (!ok) return false;
    if (i < s.end) {
      std::size_t last = i;
      for (std::size_t j = i; j < s.end; j = tree_end(ts_, j)) last = j;
      return fail_spans(ts_[i].sp, ts_[last].sp, "unexpected token");
    }
    return true;
  }

  // `struct S { .. }`, `struct S(..) where ..;`, `struct S;`, with a where
  // clause before the braces or the semicolon.
  bool parse_struct_body(std::size_t& i, const scope& s, bool generics) {
    std::size_t count = 0;
    if (group_at(i, s, delimiter::parenthesis)) {
      if (!parse_tuple_fields(i, count)) return false;
      i = tree_end(ts_, i);
      const bool where = ident_at(i, s, "where");
      if (where && !parse_where(i, s)) return false;
      if (!punct_at(i, s, ';'))
        return fail(i, s, where ? "expected `;`" : "expected `where` or `;`");
      ++i;
      return true;
    }
    const bool where = ident_at(i, s, "where");
    if (where && !parse_where(i, s)) return false;
    if (group_at(i, s, delimiter::brace)) {
      if (!parse_named_fields(i, count)) return false;
      i = tree_end(ts_, i);
      return true;
    }
    if (punct_at(i, s, ';')) {
      ++i;
      return true;
    }
    if (where) return fail(i, s, "expected `{` or `;`");
    return fail(i, s,
                generics ? "expected one of `where`, `{`, `(` or `;`"
                         : "expected one of `<`, `where`, `{`, `(` or `;`");
  }

  // `enum E where .. { variants }` and `union U where .. { fields }`.
  bool parse_braced_body(std::size_t& i, const scope& s, bool generics, derive_input& in) {
    const bool where = ident_at(i, s, "where");
    if (where && !parse_where(i, s)) return false;
    if (!group_at(i, s, delimiter::brace))
      return fail(i, s,
                  where      ? "expected `{`"
                  : generics ? "expected `where` or `{`"
                             : "expected one of `<`, `where` or `{`");
    std::size_t count = 0;
    const bool ok = in.data == data_kind::enum_ ? parse_variants(i, in.variants, in.attrs)
                                                : parse_named_fields(i, count);
    if (!ok) return false;
    i = tree_end(ts_, i);
    return true;
  }

  // ---- attributes -----------------------------------------------------------

  // Outer attributes; `out` is null where they are checked but not kept.
  bool parse_attributes(std::size_t& i, const scope& s, pod_vector<attribute>* out) {
    while (punct_at(i, s, '#')) {
      const std::size_t pound = i;
      if (punct_at(i + 1, s, '!')) {
        const std::size_t last = group_at(i + 2, s, delimiter::bracket) ? i + 2 : i + 1;
        return fail_spans(ts_[pound].sp, ts_[last].sp,
                          "an inner attribute is not permitted in this context");
      }
      if (!group_at(i + 1, s, delimiter::bracket)) return fail(i + 1, s, "expected `[`");
      attribute a;
      a.pound = pound;
      a.bracket = i + 1;
      if (!parse_meta(a)) return false;
      if (out) out->push_back(a);
      i = tree_end(ts_, a.bracket);
    }
    return true;
  }

  // The meta inside `#[...]`: `path`, `path(..)` / `path[..]` / `path{..}`, or
  // `path = value`. `#[$m]` puts the meta in an invisible group, `#[$p = ..]`
  // the path, `#[doc = $l]` the value; each is looked through.
  bool parse_meta(attribute& a) {
    const scope s = inside(ts_, a.bracket);
    std::size_t i = dissolve(a.bracket + 1, s.end);
    const std::size_t begin = i;
    if (!parse_mod_path(i, s)) return false;
    a.path = token_range{&ts_, begin, i};
    i = dissolve(i, s.end);
    if (i == s.end) {
      a.style = attr_style::path;
      return true;
    }
    const token& t = ts_[i];
    if (t.kind == token_kind::group && t.delim != delimiter::none) {
      a.style = attr_style::list;
      a.args = i;
      i = dissolve(tree_end(ts_, i), s.end);
      return i == s.end || fail(i, s, "expected `]`");
    }
    if (t.is_punct('=')) {
      a.style = attr_style::name_value;
      token_range v{&ts_, i + 1, s.end};
      while (!v.empty() && ts_[v.begin].is_group(delimiter::none) &&
             tree_end(ts_, v.begin) == v.end)
        v = contents(ts_, v.begin);
      if (v.empty()) return fail(s.end, s, "expected expression");
      a.value = v;
      return true;
    }
    return fail(i, s, "expected one of `(`, `::`, `=`, `[`, `]` or `{`");
  }

  // A path without generic arguments, as attributes and `pub(in ..)` take
  // it: an optional leading `::`, then identifiers (keywords too) joined by `::`.
  bool parse_mod_path(std::size_t& i, const scope& s) {
    if (joint_at(i, s, ':', ':')) i += 2;
    for (;;) {
      if (!(i < s.end && ts_[i].kind == token_kind::ident))
        return fail(i, s, "expected identifier");
      ++i;
      if (!joint_at(i, s, ':', ':')) return true;
      i += 2;
    }
  }

  // ---- visibility -----------------------------------------------------------

  // A `$v:vis` fragment: an invisible group that is empty or starts with
  // `pub`. Any other invisible group here is a type (`$t:ty` in a tuple field).
  bool is_visibility_group(std::size_t i) const {
    const std::size_t end = tree_end(ts_, i);
    const std::size_t j = dissolve(i, end);
    return j == end || ts_[j].is_ident("pub");
  }

  bool parse_visibility(std::size_t& i, const scope& s) {
    if (!group_at(i, s, delimiter::none)) return parse_plain_visibility(i, s);
    if (!is_visibility_group(i)) return true;
    const scope g = inside(ts_, i);
    std::size_t j = dissolve(i, g.end);
    if (!parse_plain_visibility(j, g)) return false;
    j = dissolve(j, g.end);
    if (j != g.end) return fail(j, g, "unexpected token");
    i = g.end;
    return true;
  }

  // `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`. In a tuple
  // field `pub (u8, u16)` is `pub` before a tuple type, as rustc reads it.
  bool parse_plain_visibility(std::size_t& i, const scope& s) {
    if (!ident_at(i, s, "pub")) return true;
    ++i;
    if (!group_at(i, s, delimiter::parenthesis)) return true;
    const scope g = inside(ts_, i);
    std::size_t j = dissolve(i + 1, g.end);
    if (j < g.end &&
        (ts_[j].is_ident("crate") || ts_[j].is_ident("self") || ts_[j].is_ident("super"))) {
      if (dissolve(j + 1, g.end) != g.end) return true;
    } else if (j < g.end && ts_[j].is_ident("in")) {
      j = dissolve(j + 1, g.end);
      if (!parse_mod_path(j, g)) return false;
      j = dissolve(j, g.end);
      if (j != g.end) return fail(j, g, "expected `)`");
    } else {
      return true;
    }
    i = g.end;
    return true;
  }

  // ---- generics and where clauses -------------------------------------------

  // `<'a: 'b, T: Bound = Default, const N: usize = 3>`, from the `<` at `i`.
  bool parse_generics(std::size_t& i, const scope& s) {
    ++i;
    for (;;) {
      if (punct_at(i, s, '>')) break;
      if (!parse_attributes(i, s, nullptr)) return false;
      bool bare = false;
      if (punct_at(i, s, '\'')) {
        if (!(i + 1 < s.end && ts_[i + 1].kind == token_kind::ident))
          return fail(i + 1, s, "expected identifier");
        i += 2;
        if (punct_at(i, s, ':') && !skip_type(++i, s, false)) return false;
      } else if (ident_at(i, s, "const")) {
        ++i;
        if (!identifier_at(i, s)) return fail(i, s, "expected identifier");
        ++i;
        if (!punct_at(i, s, ':')) return fail(i, s, "expected `:`");
        if (!skip_type(++i, s, true)) return false;
        if (punct_at(i, s, '=')) {
          ++i;
          if (group_at(i, s, delimiter::brace))
            i = tree_end(ts_, i);
          else if (!skip_type(i, s, true))
            return false;
        }
      } else if (identifier_at(i, s)) {
        ++i;
        bare = true;
        if (punct_at(i, s, ':')) {
          bare = false;
          if (!skip_type(++i, s, false)) return false;
        }
        if (punct_at(i, s, '=')) {
          bare = false;
          if (!skip_type(++i, s, true)) return false;
        }
      } else {
        return fail(i, s, "expected one of `>`, `const`, identifier or lifetime");
      }
      if (punct_at(i, s, ',')) {
        ++i;
        continue;
      }
      if (punct_at(i, s, '>')) break;
      return fail(i, s, bare ? "expected one of `,`, `:`, `=` or `>`" : "expected `,` or `>`");
    }
    ++i;
    return true;
  }

  // `where T: Clone, Vec<T>: Debug, for<'a> &'a T: Send,` from the `where` at
  // `i`, up to the body's braces, the `;`, or the end.
  bool parse_where(std::size_t& i, const scope& s) {
    ++i;
    for (;;) {
      if (i == s.end || group_at(i, s, delimiter::brace) || punct_at(i, s, ';')) return true;
      if (!parse_attributes(i, s, nullptr) || !skip_type(i, s, true)) return false;
      if (!punct_at(i, s, ':')) return fail(i, s, "expected `:`");
      if (!skip_type(++i, s, false)) return false;
      if (punct_at(i, s, ',')) {
        ++i;
        continue;
      }
      if (i == s.end || group_at(i, s, delimiter::brace) || punct_at(i, s, ';')) return true;
      return fail(i, s, "expected `,`");
    }
  }

  // ---- types ----------------------------------------------------------------

  // Skips a type or a list of bounds. In a type every `<` opens generic
  // arguments; at depth 0 it stops before `,` `;` `=` `:` `>` or braces.
  bool skip_type(std::size_t& i, const scope& s, bool required) {
    const std::size_t start = i;
    std::size_t depth = 0;
    while (i < s.end) {
      const token& t = ts_[i];
      if (t.kind == token_kind::punct) {
        if (joint_at(i, s, '-', '>') || joint_at(i, s, ':', ':')) {
          i += 2;
          continue;
        }
        if (t.ch == '<') {
          ++depth;
        } else if (t.ch == '>') {
          if (depth == 0) break;
          --depth;
        } else if (depth == 0 && (t.ch == ',' || t.ch == ';' || t.ch == '=' || t.ch == ':')) {
          break;
        }
        ++i;
        continue;
      }
      if (depth == 0 && t.is_group(delimiter::brace)) break;
      i = tree_end(ts_, i);
    }
    if (depth > 0) return fail(i, s, "expected `>`");
    if (required && i == start) return fail(i, s, "expected type");
    return true;
  }

  // ---- fields and variants --------------------------------------------------

  // `{ attrs vis name: Type [= default], .. }`, the group at `group`.
  bool parse_named_fields(std::size_t group, std::size_t& count) {
    const scope s = inside(ts_, group);
    std::size_t i = group + 1;
    while (i < s.end) {
      if (!parse_attributes(i, s, nullptr) || !parse_visibility(i, s)) return false;
      if (!identifier_at(i, s)) return fail(i, s, "expected identifier");
      ++i;
      if (!punct_at(i, s, ':')) return fail(i, s, "expected `:`");
      if (!skip_type(++i, s, true)) return false;
      if (punct_at(i, s, '=') && !skip_expression(++i, s)) return false;
      ++count;
      if (i == s.end) break;
      if (!punct_at(i, s, ',')) return fail(i, s, "expected `,`");
      ++i;
    }
    return true;
  }

  // `( attrs vis Type, .. )`, the group at `group`.
  bool parse_tuple_fields(std::size_t group, std::size_t& count) {
    const scope s = inside(ts_, group);
    std::size_t i = group + 1;
    while (i < s.end) {
      if (!parse_attributes(i, s, nullptr) || !parse_visibility(i, s)) return false;
      if (!skip_type(i, s, true)) return false;
      ++count;
      if (i == s.end) break;
      if (!punct_at(i, s, ',')) return fail(i, s, "expected `,`");
      ++i;
    }
    return true;
  }

  // `{ attrs vis? Name [(..) | {..}] [= discriminant], .. }`, the group at `group`.
  bool parse_variants(std::size_t group, pod_vector<variant>& out, pod_vector<attribute>& attrs) {
    const scope s = inside(ts_, group);
    std::size_t i = group + 1;
    while (i < s.end) {
      variant v;
      v.attrs_begin = attrs.size();
      if (!parse_attributes(i, s, &attrs) || !parse_visibility(i, s)) return false;
      v.attrs_end = attrs.size();
      if (!identifier_at(i, s)) return fail(i, s, "expected identifier");
      v.ident = i++;
      if (group_at(i, s, delimiter::parenthesis)) {
        v.fields = fields_kind::unnamed;
        if (!parse_tuple_fields(i, v.field_count)) return false;
        i = tree_end(ts_, i);
      } else if (group_at(i, s, delimiter::brace)) {
        v.fields = fields_kind::named;
        if (!parse_named_fields(i, v.field_count)) return false;
        i = tree_end(ts_, i);
      }
      if (punct_at(i, s, '=')) {
        v.has_discriminant = true;
        if (!skip_expression(++i, s)) return false;
      }
      out.push_back(v);
      if (i == s.end) break;
      if (!punct_at(i, s, ',')) return fail(i, s, "expected `,`");
      ++i;
    }
    return true;
  }

  // ---- expressions ----------------------------------------------------------

  // Skips an expression up to the next `,` outside generic arguments. Only
  // the meaning of `<` matters, and it follows rustc: it opens generic
  // arguments after `::`, at the start of an operand (a qualified path
  // `<T as Tr>::C`), in the type after `as` or `->`, and in closure
  // parameters; elsewhere it is an operator.
  bool skip_expression(std::size_t& i, const scope& s) {
    const std::size_t start = i;
    state st = state::operand;
    state resume = state::after;  // where the scanner stands when depth is back to 0
    std::size_t depth = 0;
    while (i < s.end) {
      const token& t = ts_[i];
      if (depth > 0) {
        if (joint_at(i, s, '-', '>')) {
          i += 2;
          continue;
        }
        if (t.is_punct('<')) {
          ++depth;
        } else if (t.is_punct('>') && --depth == 0) {
          st = resume;
        }
        i = tree_end(ts_, i);
        continue;
      }
      if (is_type_state(st)) {
        if (type_step(i, s, st, depth, resume)) continue;
        st = state::after;  // the type ended before this token
      }
      if (st == state::params) {
        if (t.is_punct('|')) {
          st = state::operand;
        } else if (t.is_punct('<')) {
          depth = 1;
          resume = state::params;
        }
        i = tree_end(ts_, i);
        continue;
      }
      if (t.kind == token_kind::ident) {
        if (t.text == "as")
          st = state::ty_start;
        else if (t.text == "for")
          st = state::binder;
        else
          st = starts_operand(t.text) ? state::operand : state::after;
        ++i;
        continue;
      }
      if (t.kind != token_kind::punct) {  // a literal or a group
        st = state::after;
        i = tree_end(ts_, i);
        continue;
      }
      if (joint_at(i, s, ':', ':')) {
        st = state::path_sep;
        i += 2;
        continue;
      }
      if (joint_at(i, s, '-', '>')) {  // a closure's return type
        st = state::ty_start;
        i += 2;
        continue;
      }
      switch (t.ch) {
        case ',':
          return i != start || fail(i, s, "expected expression");
        case '<':
          if (st == state::operand || st == state::path_sep || st == state::binder) {
            resume = st == state::binder ? state::operand : state::after;
            depth = 1;
            ++i;
            continue;
          }
          // an operator; the second `<` of `<<` must not open a qualified path
          if (joint_at(i, s, '<', '<')) ++i;
          break;
        case '|':
          if (st == state::operand) {
            if (joint_at(i, s, '|', '|')) {
              i += 2;  // a closure without parameters
              continue;
            }
            st = state::params;
            ++i;
            continue;
          }
          if (joint_at(i, s, '|', '|')) ++i;  // `||`
          break;
        case '?':
          st = state::after;
          ++i;
          continue;
        default:
          break;
      }
      st = state::operand;
      ++i;
    }
    if (depth > 0) return fail(i, s, "expected `>`");
    if (st == state::params) return fail(i, s, "expected `|`");
    return i != start || fail(i, s, "expected expression");
  }

  // One token of a type inside an expression, at depth 0. Returns false,
  // consuming nothing, when the token cannot continue the type.
  bool type_step(std::size_t& i, const scope& s, state& st, std::size_t& depth, state& resume) {
    const token& t = ts_[i];
    const bool path_sep = joint_at(i, s, ':', ':');
    auto open = [&](state after) {
      depth = 1;
      resume = after;
      ++i;
      return true;
    };
    switch (st) {
      case state::ty_start:
        if (path_sep) break;
        if (t.is_punct('&') || t.is_punct('*')) {
          ++i;
          return true;
        }
        if (t.is_punct('\'')) {  // the lifetime of a reference
          i += i + 1 < s.end && ts_[i + 1].kind == token_kind::ident ? 2 : 1;
          return true;
        }
        if (t.is_punct('<')) return open(state::ty_args_done);
        if (t.kind == token_kind::ident) {
          // `for<'a>` reads as a segment: the `<` after it opens either way
          if (!(t.text == "mut" || t.text == "const" || t.text == "dyn" || t.text == "impl" ||
                t.text == "unsafe" || t.text == "extern"))
            st = state::ty_seg;
          ++i;
          return true;
        }
        return false;  // a tuple, an array, `!`: the operand is complete
      case state::ty_seg:
        if (path_sep) break;
        if (t.is_punct('<')) return open(state::ty_args_done);
        return false;  // `fn(A) -> B` goes on as an expression would: `->` starts a type
      case state::ty_sep:
        if (t.is_punct('<')) return open(state::ty_args_done);
        if (t.kind != token_kind::ident) return false;
        st = state::ty_seg;
        ++i;
        return true;
      case state::ty_args_done:
        if (path_sep) break;
        return false;
      default:
        return false;
    }
    st = state::ty_sep;  // `::` continues the path
    i += 2;
    return true;
  }

  const token_stream& ts_;
  parse_message error_;
  text_arena texts_;
};

}  // namespace

bool path_is(const attribute& a, std::string_view name) {
  return a.path.ts != nullptr && a.path.end == a.path.begin + 1 &&
         a.path[a.path.begin].is_ident(name);
}

parse_result parse_derive_input(const token_stream& ts) { return parser(ts).run(); }

}  // namespace tandril
