// String-literal source text: the value between double quotes, with quotes,
// backslashes and control characters escaped.
#include "syntax/string_literal.h"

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

bool is_string_literal(text_view text) {
  if (text.empty()) return false;
  if (text[0] == '"') return true;
  return text.size() > 1 && text[0] == 'r' && (text[1] == '"' || text[1] == '#');
}

}  // namespace tandril
