// Types and expressions, skipped rather than parsed: the derive never reads
// them, it only needs to know where they end. Groups are stepped over whole
// by their size and generic depth is a counter, so nothing recurses.
#include <cstdint>

#include "syntax/parse.h"

namespace tandril {
namespace detail {
namespace {

// After these words an operand starts, so a `<` opens a qualified path and a
// `|` a closure rather than being operators. `async` is not among them: it is
// an identifier on edition 2015, and on later editions a keyword only before
// `move`, `use`, `gen`, `{`, `|` or `||`; the two readings part only at a
// single `|` (see `async_reading`).
constexpr text_view operand_words[] = {
    "box",    "break",  "const", "continue", "do",    "else",   "if",
    "in",     "let",    "loop",  "match",    "move",  "mut",    "ref",
    "return", "static", "use",   "while",    "yield", "become", "unsafe",
};

bool starts_operand(text_view text) {
  for (text_view w : operand_words)
    if (w == text) return true;
  return false;
}

// Where the expression scanner stands at generic depth 0. The type states
// cover the type after `as` or `->`, where (as in rustc) a `<` after a path
// segment always opens generic arguments.
enum class state : std::uint8_t {
  operand,       // an operand may start: `<` opens a qualified path, `|` a closure
  after,         // an operand ended: `<` and `|` are operators
  path_sep,      // after `::`: `<` opens turbofish arguments, a word is a segment
  member,        // after a lone `.`: a word is a field or method, never a keyword
  binder,        // after `for`: `<` opens the binder's parameters
  params,        // inside closure parameters, which hold patterns and types
  ty_start,      // a type is expected
  ty_seg,        // after a segment of a type path
  ty_sep,        // after `::` in a type path
  ty_args_done,  // after a type path's `<...>`: only `::` continues it
};

bool is_type_state(state s) { return s >= state::ty_start; }

// The expression scanner: its state at depth 0, the generic depth, and the
// state to take when the depth is back to 0.
struct scan {
  state st = state::operand;
  state resume = state::after;
  std::size_t depth = 0;

  void open(state after) {
    depth = 1;
    resume = after;
  }
};

// One token of a type inside an expression, at depth 0. Returns false,
// consuming nothing, when the token cannot continue the type.
bool type_step(cursor& c, scan& s) {
  const token& t = c.peek();
  const bool path_sep = c.joint(':', ':');
  switch (s.st) {
    case state::ty_start:
      if (path_sep) break;
      if (t.is_punct('&') || t.is_punct('*')) {
        c.bump();
        return true;
      }
      if (t.is_punct('\'')) {  // the lifetime of a reference
        c.bump(c.any_ident(1) ? 2 : 1);
        return true;
      }
      if (t.is_punct('<')) {
        s.open(state::ty_args_done);
        c.bump();
        return true;
      }
      if (t.kind == token_kind::ident) {
        // `for<'a>` reads as a segment: the `<` after it opens either way
        if (!(t.text == "mut" || t.text == "const" || t.text == "dyn" || t.text == "impl" ||
              t.text == "unsafe" || t.text == "extern"))
          s.st = state::ty_seg;
        c.bump();
        return true;
      }
      return false;  // a tuple, an array, `!`: the operand is complete
    case state::ty_seg:
      if (path_sep) break;
      if (t.is_punct('<')) {
        s.open(state::ty_args_done);
        c.bump();
        return true;
      }
      return false;  // `fn(A) -> B` goes on as an expression would: `->` starts a type
    case state::ty_sep:
      if (t.is_punct('<')) {
        s.open(state::ty_args_done);
        c.bump();
        return true;
      }
      if (t.kind != token_kind::ident) return false;
      s.st = state::ty_seg;
      c.bump();
      return true;
    case state::ty_args_done:
      if (path_sep) break;
      return false;
    default:
      return false;
  }
  s.st = state::ty_sep;  // `::` continues the path
  c.bump(2);
  return true;
}

// `async` at the cursor, in state `st`. Before a single `|` it opens a
// closure's parameters from edition 2018 on, and is an operand followed by
// `|` on 2015; the parse state says which reading is tried, and records that
// the choice mattered. Everywhere else both readings end where an operand
// would, so the identifier's does.
state async_reading(cursor& c, state st) {
  if (st != state::operand || !c.punct('|', 1) ||
      (c.peek(1).spacing == spacing::joint && c.punct('|', 2)))
    return state::after;
  parse_state& ps = c.state();
  ps.async_bar = true;
  return ps.async_closures ? state::operand : state::after;
}

}  // namespace

// In a type every `<` opens generic arguments.
bool skip_type(cursor& c, bool required) {
  const std::size_t start = c.pos();
  std::size_t depth = 0;
  while (!c.at_end()) {
    const token& t = c.peek();
    if (t.kind == token_kind::punct) {
      if (c.joint('-', '>') || c.joint(':', ':')) {
        c.bump(2);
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
      c.bump();
      continue;
    }
    if (depth == 0 && t.is_group(delimiter::brace)) break;
    c.skip_tree();
  }
  if (depth > 0) return c.fail("expected `>`");
  if (required && c.pos() == start) return c.fail("expected type");
  return true;
}

// Only the meaning of `<` matters, and it follows rustc: it opens generic
// arguments after `::`, at the start of an operand (a qualified path
// `<T as Tr>::C`), in the type after `as` or `->`, and in closure
// parameters; elsewhere it is an operator.
bool skip_expression(cursor& c) {
  const std::size_t start = c.pos();
  scan s;
  while (!c.at_end()) {
    const token& t = c.peek();
    if (s.depth > 0) {
      if (c.joint('-', '>')) {
        c.bump(2);
        continue;
      }
      if (t.is_punct('<')) {
        ++s.depth;
      } else if (t.is_punct('>') && --s.depth == 0) {
        s.st = s.resume;
      }
      c.skip_tree();
      continue;
    }
    if (is_type_state(s.st)) {
      if (type_step(c, s)) continue;
      s.st = state::after;  // the type ended before this token
    }
    if (s.st == state::params) {
      if (t.is_punct('|'))
        s.st = state::operand;
      else if (t.is_punct('<'))
        s.open(state::params);
      c.skip_tree();
      continue;
    }
    if (t.kind == token_kind::ident) {
      if (s.st == state::path_sep || s.st == state::member)
        s.st = state::after;  // `m::async`, `x.await`
      else if (t.text == "as")
        s.st = state::ty_start;
      else if (t.text == "for")
        s.st = state::binder;
      else if (t.text == "async")
        s.st = async_reading(c, s.st);
      else
        s.st = starts_operand(t.text) ? state::operand : state::after;
      c.bump();
      continue;
    }
    if (t.kind != token_kind::punct) {  // a literal or a group
      s.st = state::after;
      c.skip_tree();
      continue;
    }
    if (c.joint(':', ':')) {
      s.st = state::path_sep;
      c.bump(2);
      continue;
    }
    if (c.joint('-', '>')) {  // a closure's return type
      s.st = state::ty_start;
      c.bump(2);
      continue;
    }
    switch (t.ch) {
      case ',':
        return c.pos() != start || c.fail("expected expression");
      case '<':
        if (s.st == state::operand || s.st == state::path_sep || s.st == state::binder) {
          s.open(s.st == state::binder ? state::operand : state::after);
          c.bump();
          continue;
        }
        // an operator; the second `<` of `<<` must not open a qualified path
        if (c.joint('<', '<')) c.bump();
        break;
      case '|':
        if (s.st == state::operand) {
          if (c.joint('|', '|')) {
            c.bump(2);  // a closure without parameters
            continue;
          }
          s.st = state::params;
          c.bump();
          continue;
        }
        if (c.joint('|', '|')) c.bump();  // `||`
        break;
      case '?':
        s.st = state::after;
        c.bump();
        continue;
      case '.':
        if (!c.joint('.', '.')) {
          s.st = state::member;
          c.bump();
          continue;
        }
        while (c.joint('.', '.')) c.bump();  // `..`, `...`, `..=`: a range
        break;
      default:
        break;
    }
    s.st = state::operand;
    c.bump();
  }
  if (s.depth > 0) return c.fail("expected `>`");
  if (s.st == state::params) return c.fail("expected `|`");
  return c.pos() != start || c.fail("expected expression");
}

}  // namespace detail
}  // namespace tandril
