// UTF-8 reading: decodes one scalar value at a time (for the lexer, NFC and
// the tool) and validates whole texts (for the ABI's token records). It does
// not encode; the text layer does (text/utf8_encode.h).
#include "syntax/utf8.h"

#include <cstdint>
#include <cstring>

namespace tandril {

std::size_t utf8_decode(text_view s, std::size_t i, char32_t& out) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((b0 & 0xe0) == 0xc0) {
    len = 2, min = 0x80, out = b0 & 0x1f;
  } else if ((b0 & 0xf0) == 0xe0) {
    len = 3, min = 0x800, out = b0 & 0x0f;
  } else if ((b0 & 0xf8) == 0xf0) {
    len = 4, min = 0x10000, out = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xc0) != 0x80) return 0;
    out = (out << 6) | (b & 0x3f);
  }
  if (out < min || out > 0x10ffff || (out >= 0xd800 && out <= 0xdfff)) return 0;
  return len;
}

bool is_valid_utf8(text_view s) {
  const char* p = s.data();
  const std::size_t size = s.size();
  char32_t c;
  for (std::size_t i = 0; i < size;) {
    // ASCII without a call, eight bytes at a time where they are (GCC and
    // Clang make a memcpy of a constant size one load, also at -O0): the
    // core is often built unoptimised, and an input's texts may run to a
    // gigabyte.
    std::uint64_t eight;
    if (size - i >= sizeof eight) {
      std::memcpy(&eight, p + i, sizeof eight);
      if ((eight & 0x8080808080808080u) == 0) {
        i += sizeof eight;
        continue;
      }
    }
    if (static_cast<unsigned char>(p[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = utf8_decode(s, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace tandril
