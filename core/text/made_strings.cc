// Made string literals in rustc's own escapes, so that the tool prints them
// character for character as the derive's output shows under rustc.
#include "text/made_strings.h"

#include <cstddef>

#include "syntax/string_literal.h"
#include "syntax/utf8.h"
#include "text/unicode.h"

namespace tandril {

std::string escape_debug_literal(std::string_view value, single_quote quote) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < value.size();) {
    char32_t c = 0;
    std::size_t len = utf8_decode(value, i, c);
    if (len == 0) {
      // Not a str, so not what rustc can be handed; kept byte for byte.
      out += value[i++];
      continue;
    }
    switch (c) {
      case '\0':
        out += "\\0";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\'':
        out += quote == single_quote::escaped ? "\\'" : "'";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (needs_unicode_escape(c)) {
          out += "\\u{";
          int shift = 20;
          while (shift > 0 && (c >> shift) == 0) shift -= 4;
          for (; shift >= 0; shift -= 4) out += hex[(c >> shift) & 15];
          out += '}';
        } else {
          out.append(value.data() + i, len);
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

void write_made_strings_as_rustc(token_stream& ts, text_arena& texts) {
  for (token& t : ts) {
    if (t.kind != token_kind::literal || t.sp != call_site || t.is_input_copy() || t.text.empty() ||
        t.text[0] != '"')
      continue;
    const text_view value = string_value(t.text, texts);
    t.text = texts.copy(literal_string(value));
  }
}

}  // namespace tandril
