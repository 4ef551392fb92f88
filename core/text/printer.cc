// The printer: token trees to one-line source, to readable indented source,
// and to the line-per-tree token dump. Every walk is a loop over the flat
// stream with an explicit stack of open groups, never recursion on depth.
// The pretty form only chooses blanks and line breaks; it never changes a
// token, so what it prints lexes back to the same trees.
#include "text/printer.h"

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "text/delimiter_chars.h"

namespace tandril {
namespace detail {
namespace {

// ---------------------------------------------------------------- dump

// Past this depth the dump stops indenting and writes the depth instead, so
// that a pathologically deep input gives output linear in its size.
constexpr std::size_t max_dump_depth = 64;

void append_span(std::string& out, span sp, const std::vector<source_position>& positions) {
  out += '@';
  if (sp >= positions.size()) {
    out += '?';
  } else if (positions[sp].line == 0) {
    out += "call";
  } else {
    out += position_text(positions[sp]);
  }
}

// ---------------------------------------------------------------- pretty

// Past this many indented levels, groups print inline: deep input must not
// make output quadratic in its depth.
constexpr int max_indent_levels = 32;

// A brace group this small, with no nested group and no `;` or `,`, stays
// on the line: `{ 7 }`.
constexpr std::uint32_t inline_brace_tokens = 12;

// A parenthesis or bracket group with several elements breaks into one
// element a line when it holds more tokens than this, or its text would be
// wider than the next.
constexpr std::uint32_t long_group_tokens = 40;
constexpr std::size_t long_group_width = 72;

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (text == w) return true;
  return false;
}

// Keywords after which an operator starts an operand: `match *self`,
// `return -1`, `&mut x`.
bool is_prefix_keyword(std::string_view t) {
  return is_one_of(
      t, {"as",     "box", "break", "const", "continue", "dyn",    "else",   "enum",  "extern",
          "fn",     "for", "if",    "impl",  "in",       "let",    "loop",   "match", "mod",
          "move",   "mut", "pub",   "ref",   "return",   "static", "struct", "trait", "type",
          "unsafe", "use", "where", "while", "yield",    "async"});
}

// Keywords followed by a blank before `(`, `[` or `::`: `if (`, `impl ::std`.
bool is_spaced_keyword(std::string_view t) {
  return t != "pub" && t != "fn" && is_prefix_keyword(t);
}

bool is_item_keyword(std::string_view t) {
  return is_one_of(t, {"fn", "pub", "impl", "struct", "enum", "union", "type", "const", "static",
                       "mod", "trait", "use", "unsafe", "extern", "macro_rules"});
}

enum class atom_kind { start, open, close, ident, literal, lifetime, op };

// What the pretty printer places: a token, a run of punctuation glued by
// joint spacing, a lifetime, or a delimiter. A run may hold several
// operators (`>::`, `?;`); the blank before it depends on its first one and
// the blank after it on its last one.
struct atom {
  atom_kind kind = atom_kind::start;
  delimiter delim = delimiter::parenthesis;
  std::string_view text;  // identifier, literal or lifetime name
  std::string op;         // the characters of a punctuation run
  std::size_t first_len = 0, last_len = 0;
  bool joint_end = false;      // the run's last punctuation is joint
  bool single = false;         // the run is one operator
  bool unary = false;          // `&`, `*`, `-`, `!` before an operand
  bool bang = false;           // `!` of a macro call
  bool closure_open = false;   // `|` before closure parameters
  bool closure_close = false;  // `|` after them
  bool first_generic = false;  // the first operator is a generic `<` or `>`
  bool last_generic_open = false;
  bool last_generic_close = false;
  bool broken = false;     // open/close of a group printed over several lines
  bool empty = false;      // open/close of an empty group
  bool attribute = false;  // close of the `[...]` of an attribute

  std::string_view first_op() const { return std::string_view(op).substr(0, first_len); }
  std::string_view last_op() const { return std::string_view(op).substr(op.size() - last_len); }
  bool is_op(std::string_view s) const { return kind == atom_kind::op && op == s; }
  bool ends_with_op(std::string_view s) const { return kind == atom_kind::op && last_op() == s; }
  bool is_operand_end() const {
    switch (kind) {
      case atom_kind::ident:
        return !is_prefix_keyword(text);
      case atom_kind::literal:
      case atom_kind::lifetime:
        return true;
      case atom_kind::close:
        return delim != delimiter::brace;
      case atom_kind::op:
        return last_op() == "?" || last_generic_close;
      default:
        return false;
    }
  }
};

// Longest operator at the start of `s`.
std::size_t operator_length(std::string_view s) {
  static constexpr std::string_view ops[] = {
      "<<=", ">>=", "...", "..=", "::", "->", "=>", "==", "!=", "<=", ">=", "&&",
      "||",  "+=",  "-=",  "*=",  "/=", "%=", "^=", "&=", "|=", "<<", ">>", ".."};
  for (auto o : ops)
    if (s.substr(0, o.size()) == o) return o.size();
  return 1;
}

struct frame {
  std::size_t end = 0;
  delimiter delim = delimiter::none;
  bool broken = false;
  bool root = false;
  bool transparent = false;  // a none group: prints its contents only
  bool attribute = false;
  bool empty = false;
  bool closure_open = false;
  int generics = 0;
  std::size_t context = 0;  // nearest frame that is not transparent
};

class pretty_printer {
 public:
  explicit pretty_printer(const token_stream& ts) : ts_(ts) {}
  std::string run();

 private:
  frame& context() { return stack_[stack_.back().context]; }
  bool brace_is_inline(std::size_t i) const;
  bool group_is_long(std::size_t i) const;
  void emit(atom next, std::size_t after);
  int line_break(const atom& next);
  bool space(const atom& next, std::size_t after) const;
  bool op_glues_after(const atom& op, const atom& next) const;
  bool op_glues_before(const atom& op) const;
  void newline(int lines, int level);
  atom make_op(std::size_t& i);

  const token_stream& ts_;
  std::string out_;
  std::vector<frame> stack_;
  atom prev_;
  atom prev2_;
  int level_ = 0;
};

bool pretty_printer::brace_is_inline(std::size_t i) const {
  const token& g = ts_[i];
  if (g.size == 0) return true;
  if (g.size > inline_brace_tokens) return false;
  // `use a::{b, c};` keeps its list on the line
  bool use_tree = prev_.ends_with_op("::");
  for (std::size_t j = i + 1; j <= i + g.size; ++j) {
    const token& t = ts_[j];
    if (t.kind == token_kind::group || t.is_punct(';') || (t.is_punct(',') && !use_tree))
      return false;
  }
  return true;
}

bool pretty_printer::group_is_long(std::size_t i) const {
  const token& g = ts_[i];
  const std::size_t end = i + 1 + g.size;
  bool wide = g.size > long_group_tokens;
  // the width is a rough count (a blank per token), and its scan is bounded
  std::size_t width = 0;
  for (std::size_t j = i + 1; j < end && !wide; ++j) {
    width += 1 + (ts_[j].kind == token_kind::ident || ts_[j].kind == token_kind::literal
                      ? ts_[j].text.size()
                      : 1);
    wide = width > long_group_width;
  }
  if (!wide) return false;
  for (std::size_t j = i + 1; j < end; j = tree_end(ts_, j))
    if (ts_[j].is_punct(',')) return true;
  return false;
}

void pretty_printer::newline(int lines, int level) {
  for (int k = 0; k < lines; ++k) out_ += '\n';
  out_.append(static_cast<std::size_t>(level) * 4, ' ');
}

// Line breaks come only in a line context: the top level or a group broken
// over several lines. 0: none, 1: a new line, 2: a blank line too.
int pretty_printer::line_break(const atom& next) {
  if (next.kind == atom_kind::close && next.broken) return 1;
  if (prev_.kind == atom_kind::open && prev_.broken) return 1;
  if (prev_.kind == atom_kind::start) return 0;
  const frame& f = context();
  if (!f.broken) return 0;
  bool lines = f.root || f.delim == delimiter::brace;
  if (prev_.ends_with_op(";")) return f.root ? 2 : 1;
  if (prev_.ends_with_op(",")) return f.root || f.generics > 0 ? 0 : 1;
  if (!lines) return 0;
  if (prev_.kind == atom_kind::close && prev_.attribute) return 1;
  if (prev_.kind == atom_kind::close && prev_.delim == delimiter::brace) {
    bool starts_item = (next.kind == atom_kind::op && next.op[0] == '#') ||
                       (next.kind == atom_kind::ident && is_item_keyword(next.text));
    bool starts_statement =
        next.kind == atom_kind::ident && next.text != "else" && next.text != "as";
    if (starts_item) return f.root ? 2 : (prev_.broken ? 2 : 1);
    if (starts_statement) return f.root ? 2 : 1;
  }
  return 0;
}

bool pretty_printer::op_glues_after(const atom& op, const atom& next) const {
  if (op.single && (op.unary || op.closure_open)) return true;
  if (op.bang) return next.kind == atom_kind::open && next.delim != delimiter::brace;
  if (op.last_generic_open) return true;
  if (op.last_generic_close)
    return next.kind == atom_kind::open && next.delim == delimiter::parenthesis;
  std::string_view s = op.last_op();
  if (op.op == "#" || op.op == "#!" || op.op == "$") return true;
  return s == "::" || s == "." || s == ".." || s == "..=" || s == "...";
}

bool pretty_printer::op_glues_before(const atom& op) const {
  if (op.first_generic || op.bang || op.closure_close) return true;
  std::string_view s = op.first_op();
  if (s == "," || s == ";" || s == "?" || s == ":" || s[0] == '.') return true;
  if (s == "::") return prev_.kind == atom_kind::ident && !is_spaced_keyword(prev_.text);
  return false;
}

bool is_numeric(std::string_view literal) {
  return !literal.empty() && literal[0] >= '0' && literal[0] <= '9';
}

// Whether a blank goes between `prev_` and `next`. The first rules keep the
// text lexing back to the same tokens; the rest are taste.
bool pretty_printer::space(const atom& next, std::size_t after) const {
  const atom& p = prev_;
  if (p.kind == atom_kind::start) return false;
  if (p.kind == atom_kind::op && p.joint_end) return false;
  if (p.kind == atom_kind::open) return p.delim == delimiter::brace && !p.empty;
  if (next.kind == atom_kind::close) return next.delim == delimiter::brace && !next.empty;
  // Two operators side by side: a blank keeps the first alone.
  if (p.kind == atom_kind::op && next.kind == atom_kind::op) return true;
  bool p_word =
      p.kind == atom_kind::ident || p.kind == atom_kind::literal || p.kind == atom_kind::lifetime;
  bool n_word = next.kind == atom_kind::ident || next.kind == atom_kind::literal ||
                next.kind == atom_kind::lifetime;
  if (p_word && n_word) return true;  // `a b`, a literal and its would-be suffix
  if (p_word && next.kind == atom_kind::op && next.op[0] == '#') return true;  // `r #`
  // After a number, `.` continues it unless `..` or an identifier follows:
  // `1` `.` `0` must not print as `1.0`, nor `1.` `.` as `1..`.
  if (p.kind == atom_kind::literal && is_numeric(p.text) && next.kind == atom_kind::op &&
      next.op[0] == '.') {
    if (p.text.back() == '.') return true;
    // The identifier must follow inside the same group: `[1 .] x` is `[1.]`.
    bool safe = next.op.compare(0, 2, "..") == 0 ||
                (next.op == "." && after < stack_[stack_.back().context].end &&
                 ts_[after].kind == token_kind::ident);
    if (!safe) return true;
  }
  if (p.kind == atom_kind::op) return !op_glues_after(p, next);
  if (next.kind == atom_kind::op) return !op_glues_before(next);
  if (next.kind == atom_kind::open) {
    if (next.delim == delimiter::brace) return true;
    if (p.kind == atom_kind::ident) return is_spaced_keyword(p.text);
    if (p.kind == atom_kind::close) return false;
    return true;
  }
  return true;
}

atom pretty_printer::make_op(std::size_t& i) {
  atom a;
  a.kind = atom_kind::op;
  for (;;) {
    const token& t = ts_[i++];
    a.op += t.ch;
    a.joint_end = t.spacing == spacing::joint;
    // a joint punctuation before a lifetime's `'` still ends the run
    if (!a.joint_end || i >= ts_.size() || ts_[i].kind != token_kind::punct || ts_[i].ch == '\'')
      break;
  }

  frame& f = context();
  const bool operand_before = prev_.is_operand_end();
  const bool type_before =
      prev_.kind == atom_kind::ident &&
      ((prev_.text[0] >= 'A' && prev_.text[0] <= 'Z') || prev_.text == "impl" ||
       (prev2_.kind == atom_kind::ident &&
        is_one_of(prev2_.text, {"fn", "struct", "enum", "union", "trait", "type"})));
  // Split the run into operators; `<` and `>` of generics are tracked per
  // group so that `Vec<Vec<u8>>` closes twice.
  std::string_view s = a.op;
  std::size_t count = 0;
  for (std::size_t k = 0; k < s.size(); ++count) {
    std::size_t len;
    bool generic = false;
    if (s[k] == '>' && f.generics > 0) {
      len = 1;
      generic = true;
      --f.generics;
    } else if (s[k] == '<' && ((k == 0 && type_before) || (k >= 2 && s.substr(k - 2, 2) == "::"))) {
      len = 1;
      generic = true;
      ++f.generics;
    } else {
      len = operator_length(s.substr(k));
    }
    if (k == 0) {
      a.first_len = len;
      a.first_generic = generic;
    }
    a.last_len = len;
    a.last_generic_open = generic && s[k] == '<';
    a.last_generic_close = generic && s[k] == '>';
    k += len;
  }
  a.single = count == 1;
  if (!a.single) return a;

  if (s == "&" || s == "&&" || s == "*" || s == "-" || s == "!") a.unary = !operand_before;
  if (s == "!" && prev_.kind == atom_kind::ident && !is_prefix_keyword(prev_.text)) {
    a.bang = true;
    a.unary = false;
  }
  if (s == "|" && f.closure_open) {
    a.closure_close = true;
    f.closure_open = false;
  } else if (s == "|" && !operand_before) {
    a.closure_open = true;
    f.closure_open = true;
  }
  return a;
}

void pretty_printer::emit(atom next, std::size_t after) {
  int lines = line_break(next);
  if (lines > 0 && !out_.empty()) {
    newline(lines, next.kind == atom_kind::close && next.broken ? level_ - 1 : level_);
  } else if (space(next, after)) {
    out_ += ' ';
  }
  switch (next.kind) {
    case atom_kind::open:
      out_ += open_char(next.delim);
      break;
    case atom_kind::close:
      out_ += close_char(next.delim);
      break;
    case atom_kind::ident:
    case atom_kind::literal:
      out_ += next.text;
      break;
    case atom_kind::lifetime:
      out_ += '\'';
      out_ += next.text;
      break;
    case atom_kind::op:
      out_ += next.op;
      break;
    case atom_kind::start:
      break;
  }
  prev2_ = std::move(prev_);
  prev_ = std::move(next);
}

std::string pretty_printer::run() {
  frame root;
  root.end = ts_.size();
  root.broken = true;
  root.root = true;
  stack_.push_back(root);
  std::size_t i = 0;
  for (;;) {
    while (stack_.size() > 1 && i >= stack_.back().end) {
      frame f = stack_.back();
      if (!f.transparent) {
        atom a;
        a.kind = atom_kind::close;
        a.delim = f.delim;
        a.broken = f.broken;
        a.attribute = f.attribute;
        a.empty = f.empty;
        emit(std::move(a), i);
        if (f.broken) --level_;
      }
      stack_.pop_back();
    }
    if (i >= ts_.size()) break;
    const token& t = ts_[i];
    if (t.kind == token_kind::group) {
      frame f;
      f.end = i + 1 + t.size;
      f.delim = t.delim;
      if (t.delim == delimiter::none) {
        f.transparent = true;
        f.context = stack_.back().context;
        stack_.push_back(f);
        ++i;
        continue;
      }
      if (level_ < max_indent_levels)
        f.broken = t.delim == delimiter::brace ? !brace_is_inline(i) : group_is_long(i);
      const frame& ctx = context();
      f.attribute =
          t.delim == delimiter::bracket &&
          (prev_.is_op("#") || prev_.is_op("#!") || (prev_.is_op("!") && prev2_.is_op("#"))) &&
          (ctx.root || ctx.delim == delimiter::brace);
      f.empty = t.size == 0;
      atom a;
      a.kind = atom_kind::open;
      a.delim = t.delim;
      a.broken = f.broken;
      a.empty = t.size == 0;
      emit(std::move(a), i + 1);
      if (f.broken) ++level_;
      f.context = stack_.size();
      stack_.push_back(f);
      ++i;
      continue;
    }
    atom a;
    if (t.kind == token_kind::punct && t.ch == '\'' && t.spacing == spacing::joint &&
        i + 1 < ts_.size() && ts_[i + 1].kind == token_kind::ident) {
      a.kind = atom_kind::lifetime;
      a.text = ts_[i + 1].text;
      i += 2;
    } else if (t.kind == token_kind::punct) {
      a = make_op(i);
    } else {
      a.kind = t.kind == token_kind::ident ? atom_kind::ident : atom_kind::literal;
      a.text = t.text;
      ++i;
    }
    emit(std::move(a), i);
  }
  return std::move(out_);
}

// A text that begins `#!` and no `[` after it is a shebang line to rustc
// (and to the lexer), so such a stream must not print from column 1.
bool starts_like_shebang(const token_stream& ts) {
  std::size_t i = 0;
  while (i < ts.size() && ts[i].is_group(delimiter::none)) ++i;
  if (i + 1 >= ts.size() || !ts[i].is_punct('#') || ts[i].spacing != spacing::joint ||
      !ts[i + 1].is_punct('!'))
    return false;
  std::size_t j = i + 2;
  while (j < ts.size() && ts[j].is_group(delimiter::none)) ++j;
  return j >= ts.size() || !ts[j].is_group(delimiter::bracket);
}

}  // namespace
}  // namespace detail

std::string print_source(const token_stream& ts) {
  std::string out = detail::starts_like_shebang(ts) ? " " : "";
  // Each open group: where it ends and its closing text.
  std::vector<std::pair<std::size_t, delimiter>> open;
  bool need_blank = false;
  for (std::size_t i = 0;; ++i) {
    while (!open.empty() && i >= open.back().first) {
      delimiter d = open.back().second;
      if (d == delimiter::brace)
        out += need_blank ? " }" : "}";
      else if (d != delimiter::none)
        out += close_char(d);
      open.pop_back();
      if (d != delimiter::none) need_blank = true;
    }
    if (i >= ts.size()) break;
    const token& t = ts[i];
    if (need_blank) out += ' ';
    need_blank = true;
    switch (t.kind) {
      case token_kind::group:
        open.emplace_back(i + 1 + t.size, t.delim);
        if (t.delim != delimiter::none) {
          out += open_char(t.delim);
          need_blank = t.delim == delimiter::brace;
        } else {
          // the blank already written stands before the contents
          need_blank = false;
        }
        if (t.delim == delimiter::brace && t.size == 0) need_blank = true;
        break;
      case token_kind::punct:
        out += t.ch;
        need_blank = t.spacing == spacing::alone;
        break;
      case token_kind::ident:
      case token_kind::literal:
        out += t.text;
        break;
    }
  }
  return out;
}

std::string print_pretty(const token_stream& ts) {
  detail::pretty_printer p(ts);
  std::string out = p.run();
  if (detail::starts_like_shebang(ts)) out.insert(0, 1, ' ');
  return out;
}

std::string print_dump(const token_stream& ts, const std::vector<source_position>& positions,
                       int indent) {
  std::string out;
  std::vector<std::size_t> ends;  // where each open group ends
  const std::size_t base = indent > 0 ? static_cast<std::size_t>(indent) : 0;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    while (!ends.empty() && i >= ends.back()) ends.pop_back();
    const std::size_t depth = ends.size();
    out.append(base + 2 * (depth < detail::max_dump_depth ? depth : detail::max_dump_depth), ' ');
    if (depth > detail::max_dump_depth) {
      out += "[depth ";
      out += std::to_string(depth);
      out += "] ";
    }
    const token& t = ts[i];
    switch (t.kind) {
      case token_kind::ident:
        out += "ident ";
        out += t.text;
        break;
      case token_kind::punct:
        out += "punct ";
        out += t.ch;
        out += t.spacing == spacing::joint ? " joint" : " alone";
        break;
      case token_kind::literal:
        if (t.text.find('\n') == std::string::npos) {
          out += "literal ";
          out += t.text;
        } else {
          out += "literal-escaped ";
          for (char c : t.text) {
            if (c == '\\')
              out += "\\\\";
            else if (c == '\n')
              out += "\\n";
            else
              out += c;
          }
        }
        break;
      case token_kind::group:
        out += "group ";
        if (t.delim == delimiter::none)
          out += "none";
        else
          out += open_char(t.delim);
        ends.push_back(i + 1 + t.size);
        break;
    }
    out += ' ';
    detail::append_span(out, t.sp, positions);
    out += '\n';
  }
  return out;
}

std::string dump_quote(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace tandril
