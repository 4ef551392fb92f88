// The lexer: Rust source text (one edition's rules) to flat token trees, as
// rustc's lexer hands them to a proc macro, doc comments included. It checks
// what rustc's lexer checks (literal escapes, digits, delimiters) and stops at
// the first fault; it knows nothing of the grammar above tokens.
#include "text/lexer.h"

#include <cstring>

#include "syntax/utf8.h"
#include "text/delimiter_chars.h"
#include "text/made_strings.h"
#include "text/normalize.h"
#include "text/unicode.h"

namespace tandril {
namespace detail {
namespace {

// Punctuation characters that make operators. The apostrophe is punctuation
// too, but only as the head of a lifetime, and it never makes the
// punctuation before it joint: rustc lexes `'a` as one token that is not an
// operator.
bool is_operator_char(char c) { return c != '\'' && is_punct_char(c); }

bool is_dec_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) {
  return is_dec_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
  if (is_dec_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

void append_hex(std::string& out, std::uint32_t v) {
  static constexpr char digits[] = "0123456789abcdef";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = digits[v & 15];
    v >>= 4;
  } while (v != 0);
  while (n > 0) out += buf[--n];
}

// How a character shows in a message: printable ASCII as itself, the rest
// as an escape, so that a message never carries a control character.
std::string show_char(char32_t c) {
  std::string out;
  if (c == '\n') return "\\n";
  if (c == '\t') return "\\t";
  if (c == '\r') return "\\r";
  if (c >= 0x20 && c < 0x7f) {
    out += static_cast<char>(c);
  } else {
    out += "\\u{";
    append_hex(out, c);
    out += '}';
  }
  return out;
}

std::size_t first_invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    if (n - i >= 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t c;
    std::size_t len = utf8_decode(s, i, c);
    if (len == 0) return i;
    i += len;
  }
  return std::string_view::npos;
}

// What a quoted literal may hold; each kind has its own escapes and limits.
enum class quote_mode { str, byte_str, c_str, chr, byte_chr };

bool is_byte_mode(quote_mode m) { return m == quote_mode::byte_str || m == quote_mode::byte_chr; }
bool is_char_mode(quote_mode m) { return m == quote_mode::chr || m == quote_mode::byte_chr; }

class lexer {
 public:
  lexer(std::string_view src, edition ed, lexed_source& out, lex_error& error)
      : src_(src), edition_(ed), out_(out), error_(error) {}

  bool run();

 private:
  // The character at `i`, or 0 past the end. The source is valid UTF-8 by
  // the time this is used, so any byte >= 0x80 starts a scalar.
  char at(std::size_t i) const { return i < src_.size() ? src_[i] : '\0'; }
  bool at_end(std::size_t i) const { return i >= src_.size(); }
  char32_t decode(std::size_t i, std::size_t& len) const {
    char32_t c = 0;
    len = utf8_decode(src_, i, c);
    return c;
  }
  std::size_t char_len(std::size_t i) const {
    if (at_end(i)) return 0;
    std::size_t len;
    decode(i, len);
    return len;
  }
  bool ident_start_at(std::size_t i) const;
  std::size_t skip_ident(std::size_t i) const;
  // rustc hands every identifier and lifetime name over in NFC.
  std::string_view ident_text(std::string_view written) { return out_.texts.copy(to_nfc(written)); }

  source_position position_at(std::size_t offset);
  bool fail(std::size_t offset, std::string message);
  token& push(token_kind kind, std::size_t offset);
  void push_punct(char c, spacing s, std::size_t offset);
  void push_literal(std::size_t begin, std::size_t end);

  void skip_shebang();
  bool line_comment();
  bool block_comment();
  std::size_t block_comment_end(std::size_t i) const;
  bool doc_comment(std::size_t start, bool inner, std::size_t begin, std::size_t end);
  bool ident_or_prefixed();
  bool plain_ident(std::size_t start);
  bool raw_ident(std::size_t start);
  bool quote();
  bool quoted(std::size_t start, std::size_t open, quote_mode mode);
  bool raw_string(std::size_t start, std::size_t hashes_at, quote_mode mode);
  bool check_escape(std::size_t& i, quote_mode mode);
  bool number();
  bool finish_literal(std::size_t start, std::size_t body_end);
  void punct();
  bool hash();
  bool prefixes_reserved() const { return edition_ >= edition::e2021; }
  void open_group(delimiter d);
  bool close_group(delimiter d);

  std::string_view src_;
  edition edition_;
  lexed_source& out_;
  lex_error& error_;
  std::size_t pos_ = 0;
  std::size_t origin_ = 0;  // where line 1, column 1 is: after a byte order mark
  std::vector<std::size_t> open_;

  // A cursor that only moves forward: tokens come in source order, so every
  // position costs only the bytes since the last one.
  std::size_t cursor_ = 0;
  source_position cursor_pos_{1, 1};
};

bool lexer::ident_start_at(std::size_t i) const {
  if (at_end(i)) return false;
  unsigned char b = static_cast<unsigned char>(src_[i]);
  if (b < 0x80) return is_ident_start(b);
  std::size_t len;
  return is_ident_start(decode(i, len));
}

std::size_t lexer::skip_ident(std::size_t i) const {
  while (!at_end(i)) {
    unsigned char b = static_cast<unsigned char>(src_[i]);
    if (b < 0x80) {
      if (!is_ident_continue(b)) break;
      ++i;
    } else {
      std::size_t len;
      if (!is_ident_continue(decode(i, len))) break;
      i += len;
    }
  }
  return i;
}

source_position lexer::position_at(std::size_t offset) {
  if (offset < cursor_) {  // only error paths look back
    cursor_ = origin_;
    cursor_pos_ = {1, 1};
  }
  std::uint32_t line = cursor_pos_.line, column = cursor_pos_.column;
  for (std::size_t i = cursor_; i < offset; ++i) {
    unsigned char b = static_cast<unsigned char>(src_[i]);
    if (b == '\n') {
      ++line;
      column = 1;
    } else if ((b & 0xc0) != 0x80) {
      ++column;
    }
  }
  cursor_ = offset;
  cursor_pos_ = {line, column};
  return cursor_pos_;
}

bool lexer::fail(std::size_t offset, std::string message) {
  error_.message = std::move(message);
  error_.at = position_at(offset);
  return false;
}

token& lexer::push(token_kind kind, std::size_t offset) {
  out_.positions.push_back(position_at(offset));
  token& t = out_.tokens.emplace_back();
  t.kind = kind;
  t.sp = static_cast<span>(out_.positions.size() - 1);
  return t;
}

void lexer::push_punct(char c, spacing s, std::size_t offset) {
  token& t = push(token_kind::punct, offset);
  t.ch = c;
  t.spacing = s;
}

// rustc reads files with CRLF turned into LF, so literal texts never hold
// the CR of a CRLF.
void lexer::push_literal(std::size_t begin, std::size_t end) {
  token& t = push(token_kind::literal, begin);
  std::string_view text = src_.substr(begin, end - begin);
  if (text.find('\r') == std::string_view::npos) {
    t.text = out_.texts.copy(text);
    return;
  }
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
  t.text = out_.texts.copy(plain);
}

// `#!` at the very start is a shebang line unless what follows it, past
// blanks and plain comments, is `[`: then it is an inner attribute.
void lexer::skip_shebang() {
  if (at(pos_) != '#' || at(pos_ + 1) != '!') return;
  std::size_t i = pos_ + 2;
  for (;;) {
    char c = at(i);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      ++i;
    } else if (c == '/' && at(i + 1) == '/' &&
               !(at(i + 2) == '!' || (at(i + 2) == '/' && at(i + 3) != '/'))) {
      while (!at_end(i) && src_[i] != '\n') ++i;
    } else if (c == '/' && at(i + 1) == '*' &&
               !(at(i + 2) == '!' || (at(i + 2) == '*' && at(i + 3) != '*' && at(i + 3) != '/'))) {
      i = block_comment_end(i + 2);
    } else {
      break;
    }
  }
  if (at(i) == '[') return;
  while (!at_end(pos_) && src_[pos_] != '\n') ++pos_;
}

bool lexer::line_comment() {
  std::size_t start = pos_;
  std::size_t end = src_.find('\n', start);
  if (end == std::string_view::npos) end = src_.size();
  pos_ = end;
  char c2 = at(start + 2);
  bool outer = c2 == '/' && at(start + 3) != '/';
  bool inner = c2 == '!';
  if (!outer && !inner) return true;
  std::size_t text_end = end;
  if (end < src_.size() && text_end > start + 3 && src_[text_end - 1] == '\r') --text_end;
  return doc_comment(start, inner, start + 3, text_end);
}

// Index just past the `*/` that closes a block comment whose body starts at
// `i`, nested comments included; npos when the source ends first.
std::size_t lexer::block_comment_end(std::size_t i) const {
  std::size_t depth = 1;
  // `memchr`-like jumps over the bulk: only `*` and `/` matter here.
  while (depth > 0) {
    while (!at_end(i) && src_[i] != '*' && src_[i] != '/') ++i;
    if (at_end(i)) return std::string_view::npos;
    if (src_[i] == '/' && at(i + 1) == '*') {
      ++depth, i += 2;
    } else if (src_[i] == '*' && at(i + 1) == '/') {
      --depth, i += 2;
    } else {
      ++i;
    }
  }
  return i;
}

bool lexer::block_comment() {
  std::size_t start = pos_;
  char c2 = at(start + 2);
  bool outer = c2 == '*' && at(start + 3) != '*' && at(start + 3) != '/';
  bool inner = c2 == '!';
  std::size_t i = block_comment_end(start + 2);
  if (i == std::string_view::npos)
    return fail(start,
                outer || inner ? "unterminated block doc-comment" : "unterminated block comment");
  pos_ = i;
  if (!outer && !inner) return true;
  return doc_comment(start, inner, start + 3, i - 2);
}

// A doc comment as rustc gives it to a derive: `#`, `!` for an inner one,
// then `[doc = "TEXT"]`, every token at the comment's start, the text
// written with `char::escape_debug` and a CR before a line feed dropped.
bool lexer::doc_comment(std::size_t start, bool inner, std::size_t begin, std::size_t end) {
  std::string value;
  value.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    if (src_[i] == '\r') {
      if (i + 1 >= end || src_[i + 1] != '\n') return fail(i, "bare CR not allowed in doc-comment");
      continue;
    }
    value += src_[i];
  }
  const std::string text = escape_debug_literal(value, single_quote::escaped);

  push_punct('#', spacing::alone, start);
  if (inner) push_punct('!', spacing::alone, start);
  std::size_t group = out_.tokens.size();
  token& brackets = push(token_kind::group, start);
  brackets.delim = delimiter::bracket;
  brackets.close = brackets.sp;  // the whole comment, as rustc gives each of its tokens
  push(token_kind::ident, start).text = "doc";
  push_punct('=', spacing::alone, start);
  push(token_kind::literal, start).text = out_.texts.copy(text);
  out_.tokens[group].size = 3;
  return true;
}

bool lexer::plain_ident(std::size_t start) {
  std::size_t end = skip_ident(start);
  char next = at(end);
  if (prefixes_reserved() && (next == '#' || next == '"' || next == '\''))
    return fail(start, "prefix `" + std::string(src_.substr(start, end - start)) + "` is unknown");
  push(token_kind::ident, start).text = ident_text(src_.substr(start, end - start));
  pos_ = end;
  return true;
}

bool is_raw_forbidden(std::string_view name) {
  return name == "_" || name == "self" || name == "Self" || name == "super" || name == "crate";
}

bool lexer::raw_ident(std::size_t start) {
  std::size_t end = skip_ident(start + 2);
  std::string_view name = src_.substr(start + 2, end - start - 2);
  if (is_raw_forbidden(name))
    return fail(start, "`" + std::string(name) + "` cannot be a raw identifier");
  push(token_kind::ident, start).text = ident_text(src_.substr(start, end - start));
  pos_ = end;
  return true;
}

// `r`, `b` and `c` may open a literal; anything else that starts an
// identifier is one.
bool lexer::ident_or_prefixed() {
  std::size_t start = pos_;
  char c = src_[start];
  char c1 = at(start + 1);
  char c2 = at(start + 2);
  if (c == 'r') {
    if (c1 == '#' && ident_start_at(start + 2)) return raw_ident(start);
    if (c1 == '#' || c1 == '"') return raw_string(start, start + 1, quote_mode::str);
  } else if (c == 'b') {
    if (c1 == '\'') return quoted(start, start + 1, quote_mode::byte_chr);
    if (c1 == '"') return quoted(start, start + 1, quote_mode::byte_str);
    if (c1 == 'r' && (c2 == '"' || c2 == '#'))
      return raw_string(start, start + 2, quote_mode::byte_str);
  } else if (c == 'c' && prefixes_reserved()) {
    if (c1 == '"') return quoted(start, start + 1, quote_mode::c_str);
    if (c1 == 'r' && (c2 == '"' || c2 == '#'))
      return raw_string(start, start + 2, quote_mode::c_str);
  }
  return plain_ident(start);
}

// A literal ends with an optional suffix, an identifier glued to it.
bool lexer::finish_literal(std::size_t start, std::size_t body_end) {
  std::size_t end = ident_start_at(body_end) ? skip_ident(body_end) : body_end;
  if (end == body_end + 1 && src_[body_end] == '_')
    return fail(body_end, "underscore literal suffix is not allowed");
  push_literal(start, end);
  pos_ = end;
  return true;
}

// One escape at `i` (on the backslash); moves `i` past it.
bool lexer::check_escape(std::size_t& i, quote_mode mode) {
  std::size_t at_escape = i;
  char c = at(i + 1);
  i += 2;
  switch (c) {
    case 'n':
    case 'r':
    case 't':
    case '\\':
    case '\'':
    case '"':
      return true;
    case '0':
      if (mode == quote_mode::c_str)
        return fail(at_escape, "null characters in C string literals are not supported");
      return true;
    case 'x': {
      char h = at(i), l = at(i + 1);
      if (!is_hex_digit(h) || !is_hex_digit(l)) {
        std::size_t bad = is_hex_digit(h) ? i + 1 : i;
        if (at(bad) == '"' || at(bad) == '\'' || at_end(bad))
          return fail(at_escape, "numeric character escape is too short");
        std::size_t len;
        return fail(at_escape, "invalid character in numeric character escape: `" +
                                   show_char(decode(bad, len)) + "`");
      }
      int v = hex_value(h) * 16 + hex_value(l);
      i += 2;
      if (v > 0x7f && !is_byte_mode(mode) && mode != quote_mode::c_str)
        return fail(at_escape, "out of range hex escape");
      if (v == 0 && mode == quote_mode::c_str)
        return fail(at_escape, "null characters in C string literals are not supported");
      return true;
    }
    case 'u': {
      if (is_byte_mode(mode)) return fail(at_escape, "unicode escape in byte string");
      if (at(i) != '{') return fail(at_escape, "incorrect unicode escape sequence");
      ++i;
      if (at(i) == '}') return fail(at_escape, "empty unicode escape");
      if (at(i) == '_') return fail(at_escape, "invalid start of unicode escape: `_`");
      std::uint32_t v = 0;
      int digits = 0;
      for (;; ++i) {
        char d = at(i);
        if (d == '_') continue;
        if (!is_hex_digit(d)) break;
        if (++digits > 6) return fail(at_escape, "overlong unicode escape");
        v = v * 16 + static_cast<std::uint32_t>(hex_value(d));
      }
      if (at(i) != '}') {
        char c2 = at(i);
        if (at_end(i) || c2 == '"' || c2 == '\'' || c2 == '\n')
          return fail(at_escape, "unterminated unicode escape");
        std::size_t len;
        return fail(at_escape,
                    "invalid character in unicode escape: `" + show_char(decode(i, len)) + "`");
      }
      ++i;
      if (v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff))
        return fail(at_escape, "invalid unicode character escape");
      if (v == 0 && mode == quote_mode::c_str)
        return fail(at_escape, "null characters in C string literals are not supported");
      return true;
    }
    case '\n':
      if (is_char_mode(mode)) break;
      // A string continuation: the line break and the indentation after it
      // are not part of the value.
      while (at(i) == ' ' || at(i) == '\t' || at(i) == '\n' || at(i) == '\r') ++i;
      return true;
    case '\r':
      if (!is_char_mode(mode) && at(i) == '\n') {
        while (at(i) == ' ' || at(i) == '\t' || at(i) == '\n' || at(i) == '\r') ++i;
        return true;
      }
      break;
    default:
      break;
  }
  if (at_end(at_escape + 1)) return fail(at_escape, "unknown character escape");
  if (c == '\r' && at(at_escape + 2) == '\n')  // rustc sees the CRLF as LF
    return fail(at_escape, "unknown character escape: `\\n`");
  std::size_t len;
  return fail(at_escape,
              "unknown character escape: `" + show_char(decode(at_escape + 1, len)) + "`");
}

// A quoted literal whose opening quote is at `open` (`"` or `'`); `start`
// is where its prefix begins.
bool lexer::quoted(std::size_t start, std::size_t open, quote_mode mode) {
  const char q = src_[open];
  std::size_t i = open + 1;
  std::size_t close;
  if (q == '"') {
    for (;;) {
      std::size_t found = src_.find_first_of("\"\\", i);
      if (found == std::string_view::npos) return fail(start, "unterminated double quote string");
      if (src_[found] == '"') {
        close = found;
        break;
      }
      i = found + 2;  // the escaped character may be a quote or a backslash
    }
  } else {
    // rustc's rule: one character then a quote, or scan for the closing
    // quote, giving up at a line break or a `/` (likely a comment).
    std::size_t first_len = char_len(i);
    if (first_len > 0 && src_[i] != '\\' && at(i + first_len) == '\'') {
      close = i + first_len;
    } else {
      for (;;) {
        if (at_end(i)) return fail(start, "unterminated character literal");
        char c = src_[i];
        if (c == '\'') break;
        if (c == '/' || (c == '\n' && at(i + 1) != '\''))
          return fail(start, "unterminated character literal");
        i += c == '\\' ? 1 + char_len(i + 1) : char_len(i);
      }
      close = i;
    }
  }

  // The value: escapes and the characters each literal kind allows.
  std::size_t count = 0;
  for (i = open + 1; i < close;) {
    unsigned char b = static_cast<unsigned char>(src_[i]);
    std::size_t here = i;
    ++count;
    if (b == '\\') {
      if (!check_escape(i, mode)) return false;
      continue;
    }
    if (b >= 0x80) {
      if (is_byte_mode(mode))
        return fail(here, mode == quote_mode::byte_chr
                              ? "non-ASCII character in byte literal"
                              : "non-ASCII character in byte string literal");
      std::size_t len;
      decode(i, len);
      i += len;
      continue;
    }
    ++i;
    if (is_char_mode(mode) && (b == '\'' || b == '\n' || b == '\r' || b == '\t'))
      return fail(here, "character constant must be escaped: `" + show_char(b) + "`");
    if (b == '\r' && src_[i] != '\n')
      return fail(here, "bare CR not allowed in string, use `\\r` instead");
    if (b == '\0' && mode == quote_mode::c_str)
      return fail(here, "null characters in C string literals are not supported");
  }
  if (is_char_mode(mode)) {
    if (count == 0) return fail(start, "empty character literal");
    if (count > 1) return fail(start, "character literal may only contain one codepoint");
  }
  return finish_literal(start, close + 1);
}

bool lexer::raw_string(std::size_t start, std::size_t hashes_at, quote_mode mode) {
  std::size_t i = hashes_at;
  while (at(i) == '#') ++i;
  std::size_t hashes = i - hashes_at;
  if (at(i) != '"') {
    if (at_end(i)) return fail(start, "unterminated raw string");
    std::size_t len;
    return fail(i, "found invalid character; only `#` is allowed in raw string delimitation: " +
                       show_char(decode(i, len)));
  }
  if (hashes > 255)
    return fail(start,
                "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols");
  std::size_t body = i + 1;
  std::size_t close;
  for (std::size_t j = body;;) {
    std::size_t q = src_.find('"', j);
    if (q == std::string_view::npos) return fail(start, "unterminated raw string");
    std::size_t k = 0;
    while (k < hashes && at(q + 1 + k) == '#') ++k;
    if (k == hashes) {
      close = q;
      break;
    }
    j = q + 1;
  }
  for (std::size_t j = body; j < close; ++j) {
    unsigned char b = static_cast<unsigned char>(src_[j]);
    if (b == '\r' && src_[j + 1] != '\n') return fail(j, "bare CR not allowed in raw string");
    if (b >= 0x80 && mode == quote_mode::byte_str)
      return fail(j, "non-ASCII character in raw byte string literal");
    if (b == '\0' && mode == quote_mode::c_str)
      return fail(j, "null characters in C string literals are not supported");
  }
  return finish_literal(start, close + 1 + hashes);
}

// A lifetime (`'` joint, then the name) or a character literal; rustc's
// rule: `'x'` is a character, `'x` followed by identifier characters and no
// closing quote is a lifetime.
bool lexer::quote() {
  std::size_t start = pos_;
  std::size_t first = start + 1;
  std::size_t second = first + char_len(first);
  bool first_is_digit = is_dec_digit(at(first));
  bool can_be_lifetime =
      !at_end(first) && at(second) != '\'' && (ident_start_at(first) || first_is_digit);
  if (!can_be_lifetime) return quoted(start, start, quote_mode::chr);
  if (prefixes_reserved() && at(first) == 'r' && at(second) == '#' && ident_start_at(second + 1)) {
    std::size_t end = skip_ident(second + 1);
    std::string_view name = src_.substr(second + 1, end - second - 1);
    if (is_raw_forbidden(name))
      return fail(start, "`" + std::string(name) + "` cannot be a raw lifetime");
    push_punct('\'', spacing::joint, start);
    push(token_kind::ident, start).text = ident_text(src_.substr(first, end - first));
    pos_ = end;
    return true;
  }
  std::size_t end = skip_ident(second);
  if (at(end) == '\'') return quoted(start, start, quote_mode::chr);
  if (first_is_digit) return fail(start, "lifetimes cannot start with a number");
  if (prefixes_reserved() && at(end) == '#')
    return fail(start, "prefix `" + std::string(src_.substr(start, end - start)) + "` is unknown");
  push_punct('\'', spacing::joint, start);
  push(token_kind::ident, start).text = ident_text(src_.substr(first, end - first));
  pos_ = end;
  return true;
}

// Numbers follow rustc_lexer: digits with `_`, an optional base prefix, a
// fraction only when the `.` is not followed by `.` or an identifier (so
// `1..2` and `1.foo()` stay apart), an exponent, then a suffix.
bool lexer::number() {
  std::size_t start = pos_;
  std::size_t i = start;
  int base = 10;
  auto eat_digits = [&](bool hex) {
    bool any = false;
    for (;; ++i) {
      char c = at(i);
      if (c == '_') continue;
      if (hex ? !is_hex_digit(c) : !is_dec_digit(c)) break;
      any = true;
    }
    return any;
  };
  bool empty_int = false;
  if (src_[i] == '0' && (at(i + 1) == 'b' || at(i + 1) == 'o' || at(i + 1) == 'x')) {
    char p = at(i + 1);
    base = p == 'b' ? 2 : p == 'o' ? 8 : 16;
    i += 2;
    empty_int = !eat_digits(base == 16);
  } else {
    eat_digits(false);
  }
  std::size_t digits_end = i;
  bool is_float = false;
  bool empty_exponent = false;
  auto eat_exponent = [&]() {
    ++i;
    if (at(i) == '+' || at(i) == '-') ++i;
    empty_exponent = !eat_digits(false);
  };
  if (!empty_int) {
    char c = at(i);
    if (c == '.' && at(i + 1) != '.' && !ident_start_at(i + 1)) {
      is_float = true;
      ++i;
      if (is_dec_digit(at(i))) {
        eat_digits(false);
        if (at(i) == 'e' || at(i) == 'E') eat_exponent();
      }
    } else if (c == 'e' || c == 'E') {
      is_float = true;
      eat_exponent();
    }
  }
  if (empty_int) return fail(start, "no valid digits found for number");
  if (base != 10 && is_float)
    return fail(start, std::string(base == 16  ? "hexadecimal"
                                   : base == 8 ? "octal"
                                               : "binary") +
                           " float literal is not supported");
  if (empty_exponent) return fail(start, "expected at least one digit in exponent");
  if (base == 2 || base == 8)
    for (std::size_t k = start + 2; k < digits_end; ++k)
      if (src_[k] != '_' && src_[k] - '0' >= base)
        return fail(k, "invalid digit for a base " + std::to_string(base) + " literal");
  return finish_literal(start, i);
}

// Joint means the next character is punctuation too, the way rustc reports
// spacing: a comment, a lifetime or a character literal after it does not count.
void lexer::punct() {
  std::size_t start = pos_;
  char next = at(start + 1);
  bool joint =
      is_operator_char(next) && !(next == '/' && (at(start + 2) == '/' || at(start + 2) == '*'));
  push_punct(src_[start], joint ? spacing::joint : spacing::alone, start);
  ++pos_;
}

// 2024 reserves `##` and `#"`, as rustc does: a guarded string is refused
// only once its string is whole, so an unterminated one says that instead.
bool lexer::hash() {
  if (edition_ >= edition::e2024) {
    if (at(pos_ + 1) == '#') return fail(pos_, "reserved multi-hash token is forbidden");
    if (at(pos_ + 1) == '"') {
      std::size_t start = pos_;
      ++pos_;
      if (!quoted(pos_, pos_, quote_mode::str)) return false;
      return fail(start, "invalid string literal");
    }
  }
  punct();
  return true;
}

void lexer::open_group(delimiter d) {
  open_.push_back(out_.tokens.size());
  push(token_kind::group, pos_).delim = d;
  ++pos_;
}

bool lexer::close_group(delimiter d) {
  std::string closer(1, close_char(d));
  if (open_.empty()) return fail(pos_, "unexpected closing delimiter: `" + closer + "`");
  token& g = out_.tokens[open_.back()];
  if (g.delim != d)
    return fail(pos_, "mismatched closing delimiter: `" + closer + "` (unclosed `" +
                          std::string(1, open_char(g.delim)) + "` at " +
                          position_text(out_.positions[g.sp]) + ")");
  g.size = static_cast<std::uint32_t>(out_.tokens.size() - open_.back() - 1);
  out_.positions.push_back(position_at(pos_));
  g.close = static_cast<span>(out_.positions.size() - 1);
  open_.pop_back();
  ++pos_;
  return true;
}

bool lexer::run() {
  out_.tokens.clear();
  out_.positions.assign(1, source_position{});
  if (src_.substr(0, 3) == "\xef\xbb\xbf") pos_ = origin_ = cursor_ = 3;
  std::size_t bad = first_invalid_utf8(src_);
  if (bad != std::string_view::npos) return fail(bad, "invalid UTF-8 in the source");
  skip_shebang();

  while (pos_ < src_.size()) {
    unsigned char b = static_cast<unsigned char>(src_[pos_]);
    if (b >= 0x80) {
      std::size_t len;
      char32_t c = decode(pos_, len);
      if (is_rust_whitespace(c)) {
        pos_ += len;
      } else if (is_ident_start(c)) {
        if (!plain_ident(pos_)) return false;
      } else {
        return fail(pos_, "unknown start of token: " + show_char(c));
      }
      continue;
    }
    bool ok = true;
    switch (b) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
      case '\v':
      case '\f':
        ++pos_;
        break;
      case '/':
        if (at(pos_ + 1) == '/')
          ok = line_comment();
        else if (at(pos_ + 1) == '*')
          ok = block_comment();
        else
          punct();
        break;
      case '(':
        open_group(delimiter::parenthesis);
        break;
      case '[':
        open_group(delimiter::bracket);
        break;
      case '{':
        open_group(delimiter::brace);
        break;
      case ')':
        ok = close_group(delimiter::parenthesis);
        break;
      case ']':
        ok = close_group(delimiter::bracket);
        break;
      case '}':
        ok = close_group(delimiter::brace);
        break;
      case '"':
        ok = quoted(pos_, pos_, quote_mode::str);
        break;
      case '\'':
        ok = quote();
        break;
      case '#':
        ok = hash();
        break;
      default:
        if (is_dec_digit(static_cast<char>(b)))
          ok = number();
        else if (is_ident_start(b))
          ok = ident_or_prefixed();
        else if (is_operator_char(static_cast<char>(b)))
          punct();
        else
          return fail(pos_, "unknown start of token: " + show_char(b));
    }
    if (!ok) return false;
  }
  if (!open_.empty()) {
    const token& g = out_.tokens[open_.back()];
    error_.message = "unclosed delimiter: `" + std::string(1, open_char(g.delim)) + "`";
    error_.at = out_.positions[g.sp];
    return false;
  }
  return true;
}

}  // namespace
}  // namespace detail

lex_result lex(std::string_view source, edition ed) {
  lex_result result;
  detail::lexer l(source, ed, result.lexed, result.error);
  result.ok = l.run();
  return result;
}

std::string position_text(source_position p) {
  return std::to_string(p.line) + ":" + std::to_string(p.column);
}

}  // namespace tandril
