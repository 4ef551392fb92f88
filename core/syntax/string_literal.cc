// String-literal source text: the value between double quotes, with quotes,
// backslashes and control characters escaped; and the value read back.
#include "syntax/string_literal.h"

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

}  // namespace

text_view quote_string(text_view value, text_arena& texts) {
  char* at = texts.room(add_sizes(multiply_sizes(4, value.size()), 2));
  return texts.keep(at, write_quoted(value, at));
}

text_view string_value(text_view quoted, text_arena& texts) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
    throw internal_error("a made string literal without its quotes");
  const text_view inner = quoted.substr(1, quoted.size() - 2);
  if (inner.find('\\') == text_view::npos) return inner;
  char* const at = texts.room(inner.size());
  char* out = at;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\\') {
      *out++ = inner[i];
      continue;
    }
    const char e = i + 1 < inner.size() ? inner[++i] : '\0';
    switch (e) {
      case '"':
      case '\\':
        *out++ = e;
        break;
      case 'n':
        *out++ = '\n';
        break;
      case 'r':
        *out++ = '\r';
        break;
      case 't':
        *out++ = '\t';
        break;
      case '0':
        *out++ = '\0';
        break;
      case 'x': {
        if (i + 2 >= inner.size()) throw internal_error("a made string literal's escape cut short");
        int value = 0;
        for (int k = 0; k < 2; ++k) {
          const char h = inner[++i];
          const int digit = h >= '0' && h <= '9'   ? h - '0'
                            : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                                   : -1;
          if (digit < 0) throw internal_error("a made string literal's escape is not hex");
          value = value * 16 + digit;
        }
        *out++ = static_cast<char>(value);
        break;
      }
      default:
        throw internal_error("a made string literal's escape is not quote_string's");
    }
  }
  return texts.keep(at, out);
}

bool is_string_literal(text_view text) {
  if (text.empty()) return false;
  if (text[0] == '"') return true;
  return text.size() > 1 && text[0] == 'r' && (text[1] == '"' || text[1] == '#');
}

}  // namespace tandril
