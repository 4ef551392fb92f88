// Token builder. The punctuation forms below are the only punctuation the
// derive ever creates; anything else is a bug in a generator.
#include "syntax/builder.h"

#include <cstring>

#include "syntax/errors.h"
#include "syntax/size_math.h"
#include "syntax/string_literal.h"

namespace tandril {
namespace {

// A generator's misuse of the builder: one function rather than a throw at
// each check, which is code the crate's every build compiles.
[[noreturn]] void fault(const char* what) { throw internal_error(what); }

// The forms a generator may write: `::`, `=>`, `->` (all but the last
// character joint) and the single characters `&*!.,;:=<>#|`. A switch rather
// than a table search: the core is built unoptimised, and this runs for every
// punctuation of an expansion.
bool is_known_form(text_view form) {
  if (form.size() == 2) {
    const char a = form[0], b = form[1];
    return (a == ':' && b == ':') || (a == '=' && b == '>') || (a == '-' && b == '>');
  }
  if (form.size() != 1) return false;
  switch (form[0]) {
    case '&':
    case '*':
    case '!':
    case '.':
    case ',':
    case ';':
    case ':':
    case '=':
    case '<':
    case '>':
    case '#':
    case '|':
      return true;
    default:
      return false;
  }
}

}  // namespace

token& builder::push(token_kind kind, span sp) {
  token& t = out_.emplace_back();
  t.kind = kind;
  t.sp = sp;
  return t;
}

builder& builder::ident(text_view text, span sp) {
  push(token_kind::ident, sp).text = text;
  return *this;
}

builder& builder::punct(text_view form, span sp) {
  if (!is_known_form(form)) fault("unknown punctuation form");
  const std::size_t n = form.size();
  for (std::size_t i = 0; i < n; ++i) {
    token& t = push(token_kind::punct, sp);
    t.ch = form[i];
    t.spacing = i + 1 < n ? spacing::joint : spacing::alone;
  }
  return *this;
}

builder& builder::tokens(const char* script, std::initializer_list<const token*> holes) {
  if (script == nullptr) fault("token script missing");
  const token* const* const hole = holes.begin();
  const std::size_t hole_count = holes.size();
  kept_script& kept = slot_of(script);
  if (kept.script == script && kept.replayable) {
    if (hole_count != kept.hole_count) fault("token script holes miscounted");
    if (open_.size() < kept.outer_count) fault("close without open");
    const std::size_t at = out_.size();
    token* copy = out_.append_uninitialized(kept.count);
    std::memcpy(copy, out_.data() + kept.at, kept.count * sizeof(token));
    // close(), without a call per group
    for (std::uint32_t k = 0; k < kept.outer_count; ++k) {
      const std::size_t group = open_.back();
      open_.pop_back();
      out_[group].size = record_count(at + kept.outer_closes[k] - group - 1);
    }
    for (std::uint32_t k = 0; k < kept.open_count; ++k) open_.push_back(at + kept.opens[k]);
    for (std::uint32_t k = 0; k < kept.hole_count; ++k) {
      if (hole[k]->kind == token_kind::group) fault("a group in a token script's hole");
      copy[kept.holes[k]] = *hole[k];
    }
    return *this;
  }
  // Written for the first time: the word's calls, and what a copy needs is
  // noted in the script's slot as it goes (harmless in a slot that is not
  // kept: an empty one, or the script's own that is not replayable).
  const std::size_t before = out_.size();
  std::size_t floor = open_.size();
  std::uint32_t outer = 0, filled = 0;
  const bool new_script = kept.script == nullptr && scripts_kept_ < script_slots * 3 / 4;
  for (const char* p = script; *p != '\0';) {
    const char* word = p;
    const bool quoted = *p == '"' || (p[0] == 'r' && p[1] == '"');
    if (quoted) {
      p += *p == 'r' ? 2 : 1;
      while (*p != '"')
        if (*p++ == '\0') fault("unterminated literal in a token script");
      ++p;
    } else {
      while (*p != ' ' && *p != '\0') ++p;
    }
    const text_view w(word, static_cast<std::size_t>(p - word));
    if (*p == ' ') ++p;
    const char c = w.empty() ? '\0' : w[0];
    if (quoted || (c >= '0' && c <= '9')) {
      literal(w);
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
      ident(w);
    } else if (c == '\'' && w.size() > 1) {
      lifetime(w.substr(1));
    } else if (w.size() == 1 && c == '$') {
      if (filled == hole_count) fault("token script holes miscounted");
      if (hole[filled]->kind == token_kind::group) fault("a group in a token script's hole");
      if (filled < kept_room) kept.holes[filled] = static_cast<std::uint32_t>(out_.size() - before);
      copy(*hole[filled++]);
    } else if (w.size() == 1 && (c == '(' || c == '[' || c == '{')) {
      open(c == '(' ? delimiter::parenthesis : c == '[' ? delimiter::bracket : delimiter::brace);
    } else if (w.size() == 1 && (c == ')' || c == ']' || c == '}')) {
      // A group opened before the script: where it ends is kept, as it
      // ends at that place of the copy too.
      if (open_.size() <= floor) {
        if (outer < kept_room)
          kept.outer_closes[outer] = static_cast<std::uint32_t>(out_.size() - before);
        ++outer;
        --floor;
      }
      close();
    } else {
      punct(w);
    }
  }
  if (filled != hole_count) fault("token script holes miscounted");
  const std::size_t left_open = open_.size() - floor;
  if (!new_script) return *this;
  kept.script = script;
  ++scripts_kept_;
  if (outer > kept_room || filled > kept_room || left_open > kept_room) return *this;
  kept.replayable = true;
  kept.outer_count = outer;
  kept.hole_count = filled;
  kept.at = before;
  kept.count = out_.size() - before;
  kept.open_count = static_cast<std::uint32_t>(left_open);
  for (std::size_t k = 0; k < left_open; ++k)
    kept.opens[k] = static_cast<std::uint32_t>(open_[floor + k] - before);
  return *this;
}

builder& builder::lifetime(text_view name) {
  token& t = push(token_kind::punct, call_site);
  t.ch = '\'';
  t.spacing = spacing::joint;
  return ident(name);
}

builder& builder::open(delimiter d, span sp) {
  open_.push_back(out_.size());
  token& t = push(token_kind::group, sp);
  t.delim = d;
  t.close = sp;
  return *this;
}

builder& builder::close() {
  if (open_.empty()) fault("close without open");
  std::size_t at = open_.back();
  open_.pop_back();
  out_[at].size = record_count(out_.size() - at - 1);
  return *this;
}

builder& builder::reserve(std::size_t more) {
  out_.reserve(add_sizes(out_.size(), more));
  return *this;
}

builder& builder::literal(text_view text, span sp) {
  push(token_kind::literal, sp).text = text;
  return *this;
}

builder& builder::string_literal(text_view value, span sp) {
  return literal(quote_string(value, texts_), sp);
}

builder& builder::usize_literal(std::size_t n) {
  char digits[32];
  char* end = digits + sizeof digits;
  char* at = end;
  *--at = 'e', *--at = 'z', *--at = 'i', *--at = 's', *--at = 'u';
  do *--at = static_cast<char>('0' + n % 10);
  while ((n /= 10) != 0);
  return literal(texts_.copy(text_view(at, static_cast<std::size_t>(end - at))));
}

builder& builder::copy(const token_stream& src, std::size_t i) {
  if (src[i].kind != token_kind::group) return copy(src[i]);
  return insert(token_range{&src, i, tree_end(src, i)});
}

builder& builder::copy_written(std::size_t at) {
  if (at >= out_.size() || tree_end(out_, at) > out_.size()) fault("repeat of no whole tree");
  return copy(out_, at);  // insert copies a range of its own vector first
}

builder& builder::insert(token_range r) {
  // Group sizes are relative, so a flat copy of a range of whole trees is
  // already a valid stream.
  out_.insert(out_.end(), r.ts->begin() + static_cast<std::ptrdiff_t>(r.begin),
              r.ts->begin() + static_cast<std::ptrdiff_t>(r.end));
  return *this;
}

}  // namespace tandril
