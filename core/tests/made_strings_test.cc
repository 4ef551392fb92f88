// The tool's string literals as rustc 1.95 writes them: `Literal::string`
// of values read off the compiler, and which literals of an output stream
// are rewritten so.
#include <gtest/gtest.h>

#include <string>

#include "syntax/builder.h"
#include "text/made_strings.h"

namespace tandril {
namespace {

TEST(literal_string, writes_what_rustc_writes) {
  // Each text on the right is what `proc_macro::Literal::string` printed
  // for the value on the left under rustc 1.95.
  const struct {
    std::string value;
    std::string text;
  } cases[] = {
      {"", "\"\""},
      {"Plain", "\"Plain\""},
      {"it's", "\"it's\""},  // no escape for a single quote
      {"\"\\", "\"\\\"\\\\\""},
      {std::string("\0\t\r\n", 4), "\"\\0\\t\\r\\n\""},
      {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
      // Separators and a format character; é is printable.
      {"\xc2\xa0\xc2\xad \xe2\x80\xa8", "\"\\u{a0}\\u{ad} \\u{2028}\""},
      {"\xc3\xa9", "\"\xc3\xa9\""},
      // A combining mark, wherever it stands; क्ष, the grapheme joiner, ZWJ.
      {"e\xcc\x81", "\"e\\u{301}\""},
      {"\xcc\x81", "\"\\u{301}\""},
      {"\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7", "\"\xe0\xa4\x95\\u{94d}\xe0\xa4\xb7\""},
      {"A\xcd\x8f"
       "b",
       "\"A\\u{34f}b\""},
      {"A\xe2\x80\x8d"
       "b",
       "\"A\\u{200d}b\""},
      // Grapheme_Extend since Unicode 16, newer than Debian's data.
      {"\xe0\xb2\x95\xe0\xb3\x80", "\"\xe0\xb2\x95\\u{cc0}\""},
      // Assigned in Unicode 16 (Garay), unassigned in Debian's data.
      {"\xf0\x90\xb5\x80", "\"\xf0\x90\xb5\x80\""},
      {"\xee\x80\x80\xef\xbf\xbe\xf4\x8f\xbf\xbf", "\"\\u{e000}\\u{fffe}\\u{10ffff}\""},
      {"\xe3\x80\x80", "\"\\u{3000}\""},
  };
  for (const auto& c : cases) EXPECT_EQ(literal_string(c.value), c.text) << c.text;
}

TEST(write_made_strings_as_rustc, rewrites_the_core_strings_alone) {
  token_stream ts;
  text_arena texts;
  const span source = 3;  // a place in the source: the lexer's tokens all have one
  builder(ts, texts)
      .string_literal("bell\x07")
      .string_literal("bell\x07", source)
      .literal("r\"raw\xcc\x81\"")
      .literal("7usize")
      .string_literal("\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7");
  token copy = ts[0];
  copy.size = 1;  // an input copy, as the ABI decodes one
  ts.push_back(copy);
  write_made_strings_as_rustc(ts, texts);
  ASSERT_EQ(ts.size(), 6u);
  EXPECT_EQ(std::string(ts[0].text), "\"bell\\u{7}\"");
  EXPECT_EQ(std::string(ts[1].text), "\"bell\\x07\"");
  EXPECT_EQ(std::string(ts[2].text), "r\"raw\xcc\x81\"");
  EXPECT_EQ(std::string(ts[3].text), "7usize");
  EXPECT_EQ(std::string(ts[4].text), "\"\xe0\xa4\x95\\u{94d}\xe0\xa4\xb7\"");
  EXPECT_EQ(std::string(ts[5].text), "\"bell\\x07\"");
}

}  // namespace
}  // namespace tandril
