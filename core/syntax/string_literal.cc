// String-literal source text: the value between double quotes, with quotes,
// backslashes and control characters escaped; and the way back, a plain or
// raw string's text read as its value.
#include "syntax/string_literal.h"

#include <cstdint>

#include "syntax/errors.h"
#include "syntax/size_math.h"

namespace tandril {
namespace {

// Writes the literal's source text at `out`, which has room for
// `4 * value.size() + 2` bytes; returns the end of what it wrote.
char* write_quoted(text_view value, char* out) {
  static constexpr char hex[] = "0123456789abcdef";
  *out++ = '"';
  for (unsigned char c : value) {
    const char* escape = nullptr;
    switch (c) {
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\r':
        escape = "\\r";
        break;
      case '\t':
        escape = "\\t";
        break;
      case '\0':
        escape = "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          *out++ = '\\';
          *out++ = 'x';
          *out++ = hex[c >> 4];
          *out++ = hex[c & 15];
        } else {
          *out++ = static_cast<char>(c);
        }
        continue;
    }
    *out++ = escape[0];
    *out++ = escape[1];
  }
  *out++ = '"';
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes `c`, a scalar value, as UTF-8 at `out`; returns the end.
char* write_utf8(std::uint32_t c, char* out) {
  const int tail = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  static constexpr unsigned char lead[] = {0, 0xc0, 0xe0, 0xf0};
  *out++ = static_cast<char>(lead[tail] | (c >> (6 * tail)));
  for (int k = tail - 1; k >= 0; --k) *out++ = static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3f));
  return out;
}

// The body of `r#"..."#`: what lies between the quotes whose hashes match
// the opening's, which must end the text. No escapes; a carriage return is
// rustc's to refuse.
bool read_raw(text_view text, text_view& value) {
  std::size_t open = 1;  // the quote, after 'r' and the hashes
  while (open < text.size() && text[open] == '#') ++open;
  const std::size_t hashes = open - 1;
  if (open >= text.size() || text[open] != '"' || text.size() < open + 2 + hashes) return false;
  const std::size_t close = text.size() - 1 - hashes;
  if (text[close] != '"') return false;
  for (std::size_t i = close + 1; i < text.size(); ++i)
    if (text[i] != '#') return false;
  value = text.substr(open + 1, close - open - 1);
  return value.find('\r') == text_view::npos;
}

// One escape, `p` just past its backslash, written at `out`; returns where
// it ends, or null where it is not one this reader takes. Pointers rather
// than a text_view's accessors: each of those is inlined code at -O0.
const char* read_escape(const char* p, const char* end, char*& out) {
  if (p == end) return nullptr;
  const char c = *p++;
  for (const char* pair = "n\nr\rt\t\\\\''\"\"0\0"; *pair != '\0'; pair += 2) {
    if (*pair != c) continue;
    *out++ = pair[1];  // '0' pairs with the terminating NUL
    return p;
  }
  if (c == 'x') {
    const int high = end - p >= 2 ? hex_digit(p[0]) : -1, low = high >= 0 ? hex_digit(p[1]) : -1;
    if (high < 0 || high > 7 || low < 0) return nullptr;
    *out++ = static_cast<char>(high * 16 + low);
    return p + 2;
  }
  if (c == 'u') {
    if (p == end || *p++ != '{') return nullptr;
    std::uint32_t scalar = 0;
    int digits = 0;
    for (; p != end && *p != '}'; ++p, ++digits) {
      const int d = hex_digit(*p);
      if (d < 0 || digits == 6) return nullptr;
      scalar = scalar * 16 + static_cast<std::uint32_t>(d);
    }
    if (p == end || digits == 0 || scalar > 0x10ffff || (scalar >= 0xd800 && scalar <= 0xdfff))
      return nullptr;
    out = write_utf8(scalar, out);
    return p + 1;
  }
  if (c != '\n') return nullptr;
  // A line continuation: the line break and the blanks after it go.
  while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  return p == end || static_cast<unsigned char>(*p) < 0x80 ? p : nullptr;
}

}  // namespace

text_view quote_string(text_view value, text_arena& texts) {
  char* at = texts.room(add_sizes(multiply_sizes(4, value.size()), 2));
  return texts.keep(at, write_quoted(value, at));
}

text_view string_value(text_view quoted, text_arena& texts) {
  text_view value;
  if (quoted.empty() || quoted[0] != '"' || !read_string_value(quoted, texts, value))
    throw internal_error("a made string literal that does not read back");
  return value;
}

bool is_string_literal(text_view text) {
  if (text.empty()) return false;
  if (text[0] == '"') return true;
  return text.size() > 1 && text[0] == 'r' && (text[1] == '"' || text[1] == '#');
}

bool read_string_value(text_view text, text_arena& texts, text_view& value) {
  if (text.size() >= 3 && text[0] == 'r') return read_raw(text, value);
  if (text.size() < 2 || text[0] != '"' || text.back() != '"') return false;
  const char* p = text.data() + 1;
  const char* const end = text.data() + text.size() - 1;
  // Most values hold no escape: the value is then the text between the quotes.
  const text_view inner = text.substr(1, text.size() - 2);
  if (inner.find('\\') == text_view::npos && inner.find('"') == text_view::npos &&
      inner.find('\r') == text_view::npos) {
    value = inner;
    return true;
  }
  // No escape writes more bytes than it takes: `\u{X}` writes at most 4 of
  // its at least 5.
  char* const at = texts.room(static_cast<std::size_t>(end - p));
  char* out = at;
  while (p != end) {
    // An unescaped quote would have closed the literal before the end.
    if (*p == '"' || *p == '\r') return false;
    if (*p != '\\') {
      *out++ = *p++;
    } else if ((p = read_escape(p + 1, end, out)) == nullptr) {
      return false;
    }
  }
  value = texts.keep(at, out);
  return true;
}

}  // namespace tandril
