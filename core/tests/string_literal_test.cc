// A string literal's text read as its value, as the table of a large
// `from_str` needs it: the texts rustc reads as a `&str`, and the ones left
// to rustc (any other literal, and what the reader does not take).
#include <gtest/gtest.h>

#include <string>

#include "syntax/string_literal.h"

namespace tandril {
namespace {

TEST(read_string_value, reads_plain_and_raw_strings_as_rustc_does) {
  struct row {
    const char* text;
    std::string value;
  };
  const row rows[] = {
      {R"("")", ""},
      {R"("plain")", "plain"},
      {R"("a\"b\\c\'d")", "a\"b\\c'd"},
      {R"("\n\r\t\0")", std::string("\n\r\t\0", 4)},
      {R"("\x41\x7f")", "A\x7f"},
      {R"("\u{e9}\u{20AC}\u{1F600}")", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\"line \\\n   \t next\"", "line next"},
      {"\"two\nlines\"", "two\nlines"},
      {R"("é ß")", "é ß"},
      {R"(r"raw \n")", "raw \\n"},
      {R"(r#"with "quotes""#)", "with \"quotes\""},
      {R"(r##"a"#b"##)", "a\"#b"},
      {R"(r"")", ""},
  };
  for (const row& r : rows) {
    text_arena texts;
    text_view value;
    ASSERT_TRUE(read_string_value(r.text, texts, value)) << r.text;
    EXPECT_EQ(std::string(value), r.value) << r.text;
  }
}

TEST(read_string_value, leaves_other_literals_and_unread_escapes_to_rustc) {
  const char* const texts_left[] = {
      "5",                   // alias = 5: rustc's type error
      "'c'",                 // a character
      R"(b"bytes")",         // a byte string
      R"(br"bytes")",        // a raw byte string
      R"(c"c")",             // a C string
      R"("a"suffix)",        // a suffix, which rustc refuses on a string
      R"(r"a"x)",            // the same on a raw string
      R"(r#"a"#x)",          // and with hashes
      R"(r#"a")",            // hashes that do not match
      R"("\q")",             // no such escape
      R"("\x80")",           // past ASCII
      R"("\x4")",            // one digit
      R"("\u{}")",           // no digits
      R"("\u{1_F600}")",     // `_` in the digits: rustc's to read
      R"("\u{D800}")",       // a surrogate
      R"("\u{110000}")",     // past the last scalar value
      R"("\u{1234567}")",    // seven digits
      R"("\u{41")",          // unclosed
      "\"a\rb\"",            // a carriage return
      "\"a \\\n \u00a0b\"",  // a continuation, then a blank that is not ASCII
      R"("\")",              // the backslash takes the quote
  };
  for (const char* text : texts_left) {
    text_arena texts;
    text_view value;
    EXPECT_FALSE(read_string_value(text, texts, value)) << text;
  }
}

}  // namespace
}  // namespace tandril
