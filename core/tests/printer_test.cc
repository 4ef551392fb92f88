// Printer suites: both source forms lex back to the same trees, the pretty
// form reads like Rust, the dump format's details, and depth that must not
// recurse or go quadratic.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "derive/expand.h"
#include "syntax/builder.h"
#include "test_util.h"

namespace tandril {
namespace {

namespace fs = std::filesystem;

using test::same_trees;

// Texts whose tokens could fuse or split when printed carelessly.
const char* const tricky_sources[] = {
    "x.0.1 t.0 .1 1. .. 1 .. 2 1.0.foo() 1 .0 2. 3",
    "r #x r #\"s\" b 'a' b \"s\" c \"s\" br #\"s\"#",
    "'a 'b' &'a str <'_> 'a: 'b '_ &'static [&'static str]",
    "a - -1 - - b ! !x !=x = =x < <= << <<= > >= >> >>= -> => :: : ; ;",
    "/ / / * * / + +=",
    "Vec<Vec<u8>>::new() a::<B<C>>() x as u8 < y f(a, |x| x + 1, || 2, move |a, b| a)",
    "#![inner] #[outer] # ! [spaced] $x $($t:tt)* vec![1; 2] m!{} m! {}",
    "1u8.pow(2) 1e3.5 0x1.foo 1..=2 ..=3 ... x?; x? .y",
    "\"multi\nline\" r#\"raw\n\"# '\\u{1F600}' 'c'suf \"s\"suf",
    "match x { A => {} B => 1, _ if a < b => { c } } if a { b } else { c }",
    "struct S<T: Tr<'a>, const N: usize = 3> where T: A + B, { f: [u8; N], }",
    // found by fuzzing: a leading `#!` reads as a shebang; `1.=` as `1.` `=`
    " #!x",
    "1 .=a 1.0 .=b",
};

// Lexes, prints and lexes again, then compares trees, not text, since the blanks may differ. For
// example `r #x` printed without its blank would come back as the single raw identifier `r#x`
// where there were three tokens.
TEST(printer_round_trip, print_source_lexes_back_to_the_same_trees) {
  for (const char* source : tricky_sources) {
    const lexed_source a = test::lex_ok(source);
    const std::string printed = print_source(a.tokens);
    EXPECT_TRUE(same_trees(a.tokens, test::lex_ok(printed).tokens)) << printed;
  }
}

// The same table through the form that leaves out more blanks: it writes `a::b` where print_source
// writes `a :: b`, so it has more places where neighbours could fuse.
TEST(printer_round_trip, print_pretty_lexes_back_to_the_same_trees) {
  for (const char* source : tricky_sources) {
    const lexed_source a = test::lex_ok(source);
    const std::string printed = print_pretty(a.tokens);
    EXPECT_TRUE(same_trees(a.tokens, test::lex_ok(printed).tokens)) << printed;
  }
}

TEST(printer_round_trip, lexer_fixtures_survive_both_forms) {
  // Takes the files directly in the fixture directory, not those in subdirectories, and in no
  // fixed order, which is why a failure names its file.
  for (const auto& entry : fs::directory_iterator(fs::path(TANDRIL_FIXTURES) / "lexer")) {
    if (entry.path().extension() != ".rs") continue;
    const lexed_source a = test::lex_ok(test::read_file(entry.path().string()));
    for (const std::string& printed : {print_source(a.tokens), print_pretty(a.tokens)})
      EXPECT_TRUE(same_trees(a.tokens, test::lex_ok(printed).tokens))
          << entry.path().filename() << "\n"
          << printed;
  }
}

// Streams the builder makes have every single punctuation alone, which the
// lexer never makes before another punctuation: `>` then `::` must not glue.
TEST(printer_round_trip, builder_spacing_survives) {
  // The arena is declared beside the stream and lives as long as it does, so texts the builder
  // stores there stay valid while the stream is printed.
  token_stream ts;
  text_arena texts;
  builder b(ts, texts);
  b.ident("Vec").punct("<").ident("u8").punct(">").punct("::").ident("new");
  b.open(delimiter::parenthesis).close().punct(";");
  // `=` followed by `=>` has to keep a gap, or the text would read as `==` and `>`.
  b.punct("&").lifetime("static").ident("str").punct("=").punct("=>").punct("!");
  // Without gaps `1`, `.` and `0` would lex back as the one float literal `1.0`.
  b.ident("r").punct("#").literal("1").punct(".").literal("0");
  for (const std::string& printed : {print_source(ts), print_pretty(ts)})
    EXPECT_TRUE(same_trees(ts, test::lex_ok(printed).tokens)) << printed;
}

TEST(print_source, one_line_with_proc_macro_blanks) {
  // The cases fix where blanks go: between neighbouring tokens, even before a comma or an opening
  // parenthesis, and inside braces, even empty ones, but not just inside parentheses or brackets.
  // The doc comment prints as an attribute because the lexer has already turned it into one.
  const struct {
    const char* source;
    const char* printed;
  } cases[] = {
      {"f(a, b)", "f (a , b)"},           {"{a} {} [ ] ( )", "{ a } { } [] ()"},
      {"a::b => 'c", "a :: b => 'c"},     {"#[doc = \"x\"]", "# [doc = \"x\"]"},
      {"/// d\nx", "# [doc = \" d\"] x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(print_source(test::lex_ok(c.source).tokens), c.printed) << c.source;
}

TEST(print_source, none_groups_print_their_contents) {
  token_stream ts;
  text_arena texts;
  builder b(ts, texts);
  // An empty invisible group must leave neither text nor a doubled blank, hence "pub enum".
  b.ident("pub").open(delimiter::none).close().ident("enum");
  // The blank between `&` and `2` has to appear although a group ends there. Text has no way to
  // show these groups, so the test compares strings and not trees.
  b.open(delimiter::none).literal("1").punct("&").close().literal("2");
  EXPECT_EQ(print_source(ts), "pub enum 1 & 2");
  EXPECT_EQ(print_pretty(ts), "pub enum 1 & 2");
}

TEST(print_pretty, generated_items_read_like_rust) {
  const lexed_source input = test::lex_ok("enum E {\n    /// d\n    A,\n}\n");
  // The full output for one variant, so a change in either the derive or the layout shows up here.
  // A blank line separates items and none follows the last. Trailing commas as in `["A",]` come
  // from the generated tokens, and " d" keeps the blank after the slashes of the doc comment.
  const char* expected = R"rust(impl ::std::str::FromStr for E {
    type Err = String;
    fn from_str(s: &str) -> ::std::result::Result<Self, Self::Err> {
        match s {
            "A" | _ if s.eq_ignore_ascii_case("A") => Ok(E::A),
            _ => {
                let values = ["A",];
                Err(format!("valid values: {}", values.join(" ,")))
            }
        }
    }
}

impl ::std::fmt::Display for E {
    fn fmt(&self, f: &mut ::std::fmt::Formatter<'_>) -> ::std::fmt::Result {
        match *self {
            E::A => write!(f, "A"),
        }
    }
}

impl E {
    #[allow(dead_code)]
    #[doc = r" Returns an array of valid values which can be converted into this enum."]
    pub fn variants() -> [&'static str; 1usize] {
        ["A",]
    }

    #[allow(dead_code)]
    #[doc = r" Returns an array of touples (variants, description)"]
    pub fn descriptions() -> [(&'static [&'static str], &'static [&'static str]); 1usize] {
        [(&["A"], &[" d"]),]
    }
})rust";
  EXPECT_EQ(print_pretty(expand(input.tokens).tokens), expected);
}

// Six rows are enough to break the outer list, while `["A",]` in the test above stays on its line.
// Each row is itself a tuple of lists but short, so it is not broken further. The comma after the
// last row is in the source and is not added by the printer.
TEST(print_pretty, long_lists_take_a_line_per_element) {
  std::string rows;
  for (int k = 0; k < 6; ++k) rows += "(&[\"v" + std::to_string(k) + "\"], &[]),";
  const std::string printed = print_pretty(test::lex_ok("fn d() { [" + rows + "] }").tokens);
  EXPECT_EQ(printed,
            "fn d() {\n    [\n"
            "        (&[\"v0\"], &[]),\n        (&[\"v1\"], &[]),\n        (&[\"v2\"], &[]),\n"
            "        (&[\"v3\"], &[]),\n        (&[\"v4\"], &[]),\n        (&[\"v5\"], &[]),\n"
            "    ]\n}");
}

// Braces do not always mean a new line: the use list and the `{ 7 }` discriminant stay inline,
// while the enum body gets a line per variant. B has no comma in the source and gains none.
TEST(print_pretty, small_blocks_and_use_lists_stay_inline) {
  EXPECT_EQ(print_pretty(test::lex_ok("use a::{b, c}; enum E { A = { 7 }, B }").tokens),
            "use a::{ b, c };\n\nenum E {\n    A = { 7 },\n    B\n}");
}

TEST(print_dump, records_and_spans) {
  // Lines and columns count from 1: after the newline and two blanks the parenthesis is at 2:3 and
  // x at 2:8. The string holds a backslash and a real newline, which the dump escapes and marks
  // literal-escaped so that the record stays on one line.
  lexed_source src = test::lex_ok("a\n  ('b' x \"multi\\\nline\")");
  token_stream ts = src.tokens;
  text_arena texts;
  // Appends tokens that have no place in the source, which the dump shows as @call. `=>` becomes
  // two records, `=` joint and `>` alone.
  builder(ts, texts).punct("=>").open(delimiter::none).ident("made").close();
  // The 2 indents the top level by two blanks; the contents of a group get two more.
  EXPECT_EQ(print_dump(ts, src.positions, 2),
            "  ident a @1:1\n"
            "  group ( @2:3\n"
            "    literal 'b' @2:4\n"
            "    ident x @2:8\n"
            "    literal-escaped \"multi\\\\\\nline\" @2:10\n"
            "  punct = joint @call\n"
            "  punct > alone @call\n"
            "  group none @call\n"
            "    ident made @call\n");
}

TEST(print_dump, quote_escapes_for_abort_lines) {
  // Quotes, backslashes, newlines and tabs are escaped, so any such text fits on one line.
  EXPECT_EQ(dump_quote("a \"b\" \\ c\n\td"), "\"a \\\"b\\\" \\\\ c\\n\\td\"");
  EXPECT_EQ(dump_quote(""), "\"\"");
  // Bytes outside ASCII pass through unchanged.
  EXPECT_EQ(dump_quote("é"), "\"é\"");
}

TEST(printer_limits, deep_groups_print_without_recursion) {
  constexpr std::size_t depth = 1000000;
  const token_stream parens = test::nested_tokens(delimiter::parenthesis, depth, "x");
  EXPECT_TRUE(same_trees(parens, test::lex_ok(print_source(parens)).tokens));
  EXPECT_TRUE(same_trees(parens, test::lex_ok(print_pretty(parens)).tokens));
  // One line per group plus one for x; closing a group takes no line of its own.
  EXPECT_EQ(test::line_count(print_dump(parens, {source_position{}}, 0)), depth + 1);

  // Indentation stops growing, so the output stays linear in the input.
  const token_stream braces = test::nested_tokens(delimiter::brace, depth, "x");
  const std::string pretty = print_pretty(braces);
  // At four blanks a level without a cap, the opening lines alone would need about 2 * depth *
  // depth blanks, or 2 * 10^12. The bound allows 8 bytes a level, 8 MB in all.
  EXPECT_LT(pretty.size(), 8 * depth);
  EXPECT_TRUE(same_trees(braces, test::lex_ok(pretty).tokens));

  // Invisible groups vanish from both source forms whatever their depth, but the dump still has a
  // line for each.
  const token_stream none = test::nested_tokens(delimiter::none, depth, "x");
  EXPECT_EQ(print_source(none), "x");
  EXPECT_EQ(print_pretty(none), "x");
  EXPECT_EQ(test::line_count(print_dump(none, {source_position{}}, 0)), depth + 1);
}

}  // namespace
}  // namespace tandril
