// Lexer suites: fixtures whose dumps came from rustc itself, the lex errors
// with their positions, positions in awkward text, and input sizes that must
// neither overflow the stack nor go quadratic.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace tandril {
namespace {

namespace fs = std::filesystem;

// Feeds Rust source text to the lexer and checks either the token trees, written out as a text
// dump, or the message and position of the error it reports. Input that must lex goes through
// `test::lex_ok`; the tables that expect errors call `lex` and look at `ok` themselves. A token
// holds no line or column, only a span that indexes the `positions` vector of the same
// `lexed_source`, so a dump needs both. Tokens lie in one flat vector where a group comes directly
// before its contents and its size counts everything nested below it. The last suites rely on that
// layout to check very deep and very long input.
TEST(lexer_fixtures, match_what_rustc_hands_a_proc_macro) {
  const fs::path dir = fs::path(TANDRIL_FIXTURES) / "lexer";
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".rs") sources.push_back(entry.path());
  // Directory iteration has no specified order, so sorting keeps the order of failures the same
  // from run to run.
  std::sort(sources.begin(), sources.end());
  // Without this check an empty directory would let the test pass with nothing compared.
  ASSERT_FALSE(sources.empty()) << "no fixtures in " << dir;
  for (const fs::path& rs : sources) {
    fs::path expected = rs;
    expected.replace_extension(".dump");
    // A source with no dump beside it stops the test, so a fixture cannot be added without its
    // expected output.
    ASSERT_TRUE(fs::exists(expected)) << expected;
    const lexed_source lexed = test::lex_ok(test::read_file(rs.string()));
    EXPECT_EQ(test::dump(lexed.tokens, lexed), test::read_file(expected.string())) << rs.filename();
  }
}

struct error_case {
  const char* source;
  const char* message;
  std::uint32_t line;
  std::uint32_t column;
};

// Every message is rustc's own wording for the same fault.
const error_case error_cases[] = {
    // unterminated things point at their start
    {"a \"abc", "unterminated double quote string", 1, 3},
    {"x\n  b\"abc", "unterminated double quote string", 2, 3},
    {"r#\"abc\"", "unterminated raw string", 1, 1},
    {"r##\"x\"#", "unterminated raw string", 1, 1},
    {"'\\n", "unterminated character literal", 1, 1},
    {"'\\n/'", "unterminated character literal", 1, 1},  // a `/` gives up: likely a comment
    {"/* /* */", "unterminated block comment", 1, 1},
    {"/** x", "unterminated block doc-comment", 1, 1},
    // delimiters
    {"(]", "mismatched closing delimiter: `]` (unclosed `(` at 1:1)", 1, 2},
    {"{ ( }", "mismatched closing delimiter: `}` (unclosed `(` at 1:3)", 1, 5},
    {"a )", "unexpected closing delimiter: `)`", 1, 3},
    {"f(\n  [x]", "unclosed delimiter: `(`", 1, 2},
    // characters that start no token
    {"a \\ b", "unknown start of token: \\", 1, 3},
    {"x = \xe2\x82\xac;", "unknown start of token: \\u{20ac}", 1, 5},
    {"a\xf0\x9f\x98\x80", "unknown start of token: \\u{1f600}", 1, 2},
    {"`", "unknown start of token: `", 1, 1},
    {"a\x01", "unknown start of token: \\u{1}", 1, 2},
    // character literals
    {"''", "empty character literal", 1, 1},
    {"'ab'", "character literal may only contain one codepoint", 1, 1},
    {"b'ab'", "character literal may only contain one codepoint", 1, 1},
    {"'''", "character constant must be escaped: `'`", 1, 2},
    {"'\t'", "character constant must be escaped: `\\t`", 1, 2},
    {"'\\\n'", "unknown character escape: `\\n`", 1, 2},
    // escapes point at the backslash
    {"\"ab\\q\"", "unknown character escape: `q`", 1, 4},
    {"\"\\x7\"", "numeric character escape is too short", 1, 2},
    {"\"\\xZZ\"", "invalid character in numeric character escape: `Z`", 1, 2},
    {"\"\\x80\"", "out of range hex escape", 1, 2},
    {"\"\\u{}\"", "empty unicode escape", 1, 2},
    {"\"\\u{1234567}\"", "overlong unicode escape", 1, 2},
    {"\"\\u{_1}\"", "invalid start of unicode escape: `_`", 1, 2},
    {"\"\\u1234\"", "incorrect unicode escape sequence", 1, 2},
    {"\"\\u{12\"", "unterminated unicode escape", 1, 2},
    {"\"\\u{1z}\"", "invalid character in unicode escape: `z`", 1, 2},
    {"\"\\u{110000}\"", "invalid unicode character escape", 1, 2},
    {"\"\\u{D800}\"", "invalid unicode character escape", 1, 2},
    {"\"a\rb\"", "bare CR not allowed in string, use `\\r` instead", 1, 3},
    {"r\"a\rb\"", "bare CR not allowed in raw string", 1, 4},
    {"/// a\rb", "bare CR not allowed in doc-comment", 1, 6},
    // byte and C strings
    {"b\"\xc3\xa9\"", "non-ASCII character in byte string literal", 1, 3},
    {"b'\xc3\xa9'", "non-ASCII character in byte literal", 1, 3},
    {"br\"\xc3\xa9\"", "non-ASCII character in raw byte string literal", 1, 4},
    {"b'\\u{41}'", "unicode escape in byte string", 1, 3},
    {"c\"\\0\"", "null characters in C string literals are not supported", 1, 3},
    {"c\"a\\u{0}\"", "null characters in C string literals are not supported", 1, 4},
    {"c\"\\x00\"", "null characters in C string literals are not supported", 1, 3},
    // numbers
    {"0x", "no valid digits found for number", 1, 1},
    {"0b_", "no valid digits found for number", 1, 1},
    {"1e", "expected at least one digit in exponent", 1, 1},
    {"2.0e+", "expected at least one digit in exponent", 1, 1},
    {"0b102", "invalid digit for a base 2 literal", 1, 5},
    {"0o8", "invalid digit for a base 8 literal", 1, 3},
    {"0x1.5", "hexadecimal float literal is not supported", 1, 1},
    {"0b1e3", "binary float literal is not supported", 1, 1},
    // identifiers and prefixes
    {"r#_", "`_` cannot be a raw identifier", 1, 1},
    {"r#self", "`self` cannot be a raw identifier", 1, 1},
    {"r#crate", "`crate` cannot be a raw identifier", 1, 1},
    {"'r#Self", "`Self` cannot be a raw lifetime", 1, 1},
    {"'1a", "lifetimes cannot start with a number", 1, 1},
    {"foo\"x\"", "prefix `foo` is unknown", 1, 1},
    {"k#x", "prefix `k` is unknown", 1, 1},
    {"a'b", "prefix `a` is unknown", 1, 1},
    {"x 'a#", "prefix `'a` is unknown", 1, 3},
    {"\"x\"_", "underscore literal suffix is not allowed", 1, 4},
    {"r#1", "found invalid character; only `#` is allowed in raw string delimitation: 1", 1, 3},
};

TEST(lexer_errors, report_rustc_message_and_position) {
  for (const error_case& c : error_cases) {
    // No edition is passed, so the table holds for the default one. Rows such as `foo"x"` need a
    // default that reserves unknown prefixes; under 2018 rules the similar `k"x"` lexes as two
    // tokens.
    const lex_result r = lex(c.source);
    // These are EXPECTs so that one wrong row does not hide the rows after it; the source is
    // printed to tell them apart.
    EXPECT_FALSE(r.ok) << c.source;
    EXPECT_EQ(r.error.message, c.message) << c.source;
    EXPECT_EQ(r.error.at.line, c.line) << c.source;
    EXPECT_EQ(r.error.at.column, c.column) << c.source;
  }
}

// Each row's tokens are what rustc hands a proc macro on that edition
// (checked with a function-like macro that prints its input); an empty dump
// means the edition refuses the text with `message`.
TEST(lexer_editions, prefixes_and_hashes_follow_the_edition) {
  // A row fills in either `dump` or `message`. The same text can appear under two editions to pin
  // the change: `foo#bar` gives three tokens in 2015 and an unknown prefix in 2021.
  const struct {
    edition ed;
    const char* source;
    const char* dump;
    const char* message;
  } cases[] = {
      {edition::e2015, "foo#bar", "ident foo @1:1\npunct # alone @1:4\nident bar @1:5\n", ""},
      {edition::e2018, "k\"x\" a'b'",
       "ident k @1:1\nliteral \"x\" @1:2\nident a @1:6\nliteral 'b' @1:7\n", ""},
      {edition::e2018, "c\"x\" cr\"y\"",
       "ident c @1:1\nliteral \"x\" @1:2\nident cr @1:6\nliteral \"y\" @1:8\n", ""},
      {edition::e2015, "'a#b",
       "punct ' joint @1:1\nident a @1:1\npunct # alone @1:3\nident b @1:4\n", ""},
      {edition::e2015, "'r#a",
       "punct ' joint @1:1\nident r @1:1\npunct # alone @1:3\nident a @1:4\n", ""},
      {edition::e2021, "c\"x\" 'r#a ## #\"s\"",
       "literal c\"x\" @1:1\npunct ' joint @1:6\nident r#a @1:6\npunct # joint @1:11\npunct # "
       "alone @1:12\npunct # alone @1:14\nliteral \"s\" @1:15\n",
       ""},
      {edition::e2021, "foo#bar", "", "prefix `foo` is unknown"},
      {edition::e2024, "a ##", "", "reserved multi-hash token is forbidden"},
      {edition::e2024, "#\"x\"#", "", "invalid string literal"},
      {edition::e2024, "#\"x", "", "unterminated double quote string"},
      {edition::e2024, "#![a] r#\"x\"# #[b]",
       "punct # joint @1:1\npunct ! alone @1:2\ngroup [ @1:3\n  ident a @1:4\nliteral r#\"x\"# "
       "@1:7\npunct # alone @1:14\ngroup [ @1:15\n  ident b @1:16\n",
       ""},
  };
  for (const auto& c : cases) {
    const lex_result r = lex(c.source, c.ed);
    // An empty message marks a row that must lex. The one source whose dump would also be empty,
    // an empty text, therefore cannot be confused with a refusal.
    if (*c.message == 0) {
      // This has to be an ASSERT, because the next line dumps tokens that mean nothing when lexing
      // failed.
      ASSERT_TRUE(r.ok) << c.source << ": " << r.error.message;
      EXPECT_EQ(test::dump(r.lexed.tokens, r.lexed), c.dump) << c.source;
    } else {
      EXPECT_FALSE(r.ok) << c.source;
      // Only the wording is compared here; the table has no position for a refused row.
      EXPECT_EQ(r.error.message, c.message) << c.source;
    }
  }
}

TEST(lexer_errors, invalid_utf8_reports_where_it_starts) {
  const struct {
    std::string source;
    std::uint32_t line, column;
  } cases[] = {
      {"ab\xff", 1, 3},
      {"\xc3\xa9\xc3\n x \xc0\xaf", 1, 2},        // truncated sequence after `é`
      {"/* \xc3\xa9 */\n// \xed\xa0\x80", 2, 4},  // a surrogate inside a comment
      {"\"\xe2\x82\"", 1, 2},                     // inside a string
      {"x\n\xf8\x88\x80\x80\x80", 2, 1},          // five-byte form
      {"\xc0\x80", 1, 1},                         // overlong NUL
  };
  for (const auto& c : cases) {
    const lex_result r = lex(c.source);
    EXPECT_FALSE(r.ok) << c.source;
    // The message is the same for every kind of malformed sequence, so the rows differ only in
    // position.
    EXPECT_EQ(r.error.message, "invalid UTF-8 in the source");
    EXPECT_EQ(r.error.at.line, c.line) << c.source;
    EXPECT_EQ(r.error.at.column, c.column) << c.source;
  }
}

TEST(lexer_positions, columns_count_scalars_and_skip_bom_and_shebang) {
  // In the first row the tab is column 1, `é` 2, a blank 3, the four-byte letter 4, a blank 5 and
  // `x` 6: each scalar is one column whatever its byte length, and a tab is not widened. A byte
  // order mark takes no column, while a skipped shebang still uses up its line.
  const struct {
    const char* source;
    const char* dump;
  } cases[] = {
      {"\t\xc3\xa9 \xf0\x9d\x94\x98 x",
       "ident \xc3\xa9 @1:2\nident \xf0\x9d\x94\x98 @1:4\nident x @1:6\n"},
      {"\xef\xbb\xbfx", "ident x @1:1\n"},
      {"#!/usr/bin/env run\nx", "ident x @2:1\n"},
      {"\xef\xbb\xbf#!shebang\nx", "ident x @2:1\n"},
      // `#![` is an inner attribute, even past comments and blanks
      {"#! // c\n [a]", "punct # joint @1:1\npunct ! alone @1:2\ngroup [ @2:2\n  ident a @2:3\n"},
      // a CRLF is one line break; a lone CR is a blank
      {"a\r\nb\rc", "ident a @1:1\nident b @2:1\nident c @2:3\n"},
      // Pattern_White_Space beyond ASCII
      {"a\xc2\x85"
       "b\xe2\x80\x8e"
       "c",
       "ident a @1:1\nident b @1:3\nident c @1:5\n"},
      // `1.` is a float unless `.` or an identifier follows
      {"(1.)", "group ( @1:1\n  literal 1. @1:2\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const lexed_source lexed = test::lex_ok(c.source);
    EXPECT_EQ(test::dump(lexed.tokens, lexed), c.dump) << c.source;
  }
}

TEST(lexer_positions, span_zero_is_the_call_site) {
  const lexed_source lexed = test::lex_ok("a b");
  // Two identifiers give three positions, since entry 0 is kept for the call site and real tokens
  // start at 1.
  ASSERT_EQ(lexed.positions.size(), 3u);
  EXPECT_EQ(lexed.positions[0].line, 0u);
  EXPECT_NE(lexed.tokens[0].sp, call_site);
  EXPECT_NE(lexed.tokens[0].sp, lexed.tokens[1].sp);
}

TEST(lexer_positions, a_group_closes_at_its_closing_delimiter) {
  // the group's own span is its opening delimiter; a doc comment's brackets
  // close where the comment starts, as every token made from it does
  const lexed_source lexed = test::lex_ok("{ (a\n  ) [] }\n/// d");
  const token_stream& ts = lexed.tokens;
  const auto at = [&](span sp) {
    const source_position p = lexed.positions.at(sp);
    return std::to_string(p.line) + ":" + std::to_string(p.column);
  };
  ASSERT_EQ(ts.size(), 9u);
  EXPECT_EQ(at(ts[0].sp) + " " + at(ts[0].close), "1:1 2:8");
  EXPECT_EQ(at(ts[1].sp) + " " + at(ts[1].close), "1:3 2:3");
  EXPECT_EQ(at(ts[3].sp) + " " + at(ts[3].close), "2:5 2:6");
  EXPECT_EQ(at(ts[5].sp) + " " + at(ts[5].close), "3:1 3:1");
}

// A lexer or dump that recursed once per group would risk running out of stack at this depth, so a
// crash here points to recursion.
TEST(lexer_limits, a_million_nested_groups_lex_and_dump) {
  constexpr std::size_t depth = 1000000;
  std::string source(depth, '(');
  source += "x";
  source.append(depth, ')');
  const lexed_source lexed = test::lex_ok(source);
  ASSERT_EQ(lexed.tokens.size(), depth + 1);
  // The size counts all nested records, not direct children: the outermost group holds 999,999
  // groups and `x`, which is 1,000,000. The innermost holds `x` alone.
  EXPECT_EQ(lexed.tokens[0].size, depth);
  EXPECT_EQ(lexed.tokens[depth - 1].size, 1u);
  EXPECT_EQ(lexed.tokens[depth].text, "x");

  const std::string d = test::dump(lexed.tokens, lexed);
  EXPECT_EQ(test::line_count(d), depth + 1);
  // At this depth the dump writes the level as a number. Two blanks per level, as in the shallow
  // dumps, would add up to about 10^12 bytes over all the lines. `x` follows a million
  // parentheses, hence column 1000001.
  EXPECT_NE(d.find("[depth 1000000] ident x @1:1000001\n"), std::string::npos);

  // the same depth, unclosed, is an error at the innermost group
  source.resize(depth + 1);
  const lex_result r = lex(source);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.message, "unclosed delimiter: `(`");
  // Every group is open at the end of the text and the last one opened is blamed, so the column
  // equals the depth.
  EXPECT_EQ(r.error.at.column, depth);
}

TEST(lexer_limits, long_literals_and_comments) {
  constexpr std::size_t n = 10 * 1024 * 1024;
  std::string body(n, 'a');
  body[n / 2] = '\n';
  const lexed_source s = test::lex_ok("\"" + body + "\" x");
  ASSERT_EQ(s.tokens.size(), 2u);
  EXPECT_EQ(s.tokens[0].text.size(), n + 2);
  EXPECT_EQ(s.positions[s.tokens[1].sp].line, 2u);

  // The body is followed by a quote with two hashes, which must not close a literal opened with
  // three. The text is therefore 5 opening characters, the body, 3 for the false end and 4 for the
  // real one, which gives n + 12.
  const lexed_source raw = test::lex_ok("r###\"" + body + "\"##\"###");
  ASSERT_EQ(raw.tokens.size(), 1u);
  EXPECT_EQ(raw.tokens[0].text.size(), n + 12);

  // The comment becomes five tokens, with its string at index 4, and `x` is the sixth. Each of the
  // n quotes is escaped to two characters and two more enclose them, so the text has 2n + 2.
  const lexed_source doc = test::lex_ok("///" + std::string(n, '"') + "\nx");
  ASSERT_EQ(doc.tokens.size(), 6u);
  EXPECT_EQ(doc.tokens[4].text.size(), 2 * n + 2);

  // A slash followed by more than two stars opens a plain comment, not a doc comment, so only `x`
  // remains. The comment fills n + 4 columns and a blank follows, which puts `x` at n + 6.
  const lexed_source comment = test::lex_ok("/*" + std::string(n, '*') + "*/ x");
  ASSERT_EQ(comment.tokens.size(), 1u);
  EXPECT_EQ(comment.positions[comment.tokens[0].sp].column, n + 6);
}

}  // namespace
}  // namespace tandril
