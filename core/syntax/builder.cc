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

bool is_known_form(std::string_view form) {
  for (auto f : punctuation_forms)
    if (f == form) return true;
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
  for (std::size_t i = 0; i < form.size(); ++i) {
    token& t = push(token_kind::punct, call_site);
    t.ch = form[i];
    t.spacing_ = i + 1 < form.size() ? spacing::joint : spacing::alone;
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
