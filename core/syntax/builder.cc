// Token builder. The punctuation forms below are the only punctuation the
// derive ever creates; anything else is a bug in a generator.
#include "syntax/builder.h"

#include <array>
#include <stdexcept>

namespace tandril {
namespace {

// Every form and its characters; all but the last character are joint.
constexpr std::array<std::string_view, 15> punctuation_forms = {
    "::", "=>", "->", "&", "*", "!", ".", ",", ";", ":", "=", "<", ">", "#", "|"};

// The table as a lookup on characters, made at compile time: the core is
// built unoptimised, and a search of the table per punctuation would be the
// builder's largest cost.
struct form_lookup {
  bool single[128] = {};
  bool first_of_pair[128] = {};
  char pairs[punctuation_forms.size()][2] = {};
  std::size_t pair_count = 0;
};

constexpr form_lookup make_lookup() {
  form_lookup l;
  for (std::string_view f : punctuation_forms) {
    if (f.size() == 1) {
      l.single[static_cast<unsigned char>(f[0])] = true;
    } else {
      l.first_of_pair[static_cast<unsigned char>(f[0])] = true;
      l.pairs[l.pair_count][0] = f[0];
      l.pairs[l.pair_count][1] = f[1];
      ++l.pair_count;
    }
  }
  return l;
}

constexpr form_lookup forms = make_lookup();

bool is_known_form(std::string_view form) {
  const std::size_t n = form.size();
  if (n == 0 || n > 2) return false;
  const auto c = static_cast<unsigned char>(form.data()[0]);
  if (c >= 128) return false;
  if (n == 1) return forms.single[c];
  if (!forms.first_of_pair[c]) return false;
  for (std::size_t i = 0; i < forms.pair_count; ++i)
    if (forms.pairs[i][0] == form.data()[0] && forms.pairs[i][1] == form.data()[1]) return true;
  return false;
}

}  // namespace

token& builder::push(token_kind kind, span sp) {
  token& t = out_.emplace_back();
  t.kind = kind;
  t.sp = sp;
  return t;
}

builder& builder::ident(std::string_view text) {
  push(token_kind::ident, call_site).text.assign(text);
  return *this;
}

builder& builder::punct(std::string_view form) {
  if (!is_known_form(form)) throw std::logic_error("unknown punctuation form");
  const std::size_t n = form.size();
  const char* chars = form.data();
  for (std::size_t i = 0; i < n; ++i) {
    token& t = push(token_kind::punct, call_site);
    t.ch = chars[i];
    t.spacing_ = i + 1 < n ? spacing::joint : spacing::alone;
  }
  return *this;
}

builder& builder::lifetime(std::string_view name) {
  token& t = push(token_kind::punct, call_site);
  t.ch = '\'';
  t.spacing_ = spacing::joint;
  return ident(name);
}

builder& builder::open(delimiter d, span sp) {
  open_.push_back(out_.size());
  push(token_kind::group, sp).delim = d;
  return *this;
}

builder& builder::close() {
  if (open_.empty()) throw std::logic_error("close without open");
  std::size_t at = open_.back();
  open_.pop_back();
  out_[at].size = static_cast<std::uint32_t>(out_.size() - at - 1);
  return *this;
}

builder& builder::literal(std::string text, span sp) {
  push(token_kind::literal, sp).text = std::move(text);
  return *this;
}

builder& builder::string_literal(std::string_view value, span sp) {
  return literal(quote_string(value), sp);
}

builder& builder::usize_literal(std::size_t n) { return literal(std::to_string(n) + "usize"); }

builder& builder::copy(const token_stream& src, std::size_t i) {
  // Most copies are one identifier or literal: no range machinery for those.
  if (src[i].kind != token_kind::group) {
    out_.push_back(src[i]);
    return *this;
  }
  return insert(token_range{&src, i, tree_end(src, i)});
}

builder& builder::insert(token_range r) {
  // Group sizes are relative, so a flat copy of a range of whole trees is
  // already a valid stream.
  out_.insert(out_.end(), r.ts->begin() + static_cast<std::ptrdiff_t>(r.begin),
              r.ts->begin() + static_cast<std::ptrdiff_t>(r.end));
  return *this;
}

std::string quote_string(std::string_view value) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (unsigned char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace tandril
