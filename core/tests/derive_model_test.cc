// The variant model: the `tandril` attribute reader, the unit check, the
// order of faults and the documentation lines, read through the item parser.
#include <optional>
#include <string>
#include <vector>

#include "derive/expand.h"
#include "derive/generators.h"
#include "derive/variant_model.h"
#include "syntax/builder.h"
#include "syntax/item.h"
#include "test_util.h"

namespace tandril {
namespace {

std::string unwrap_message(const std::string& reader_message) {
  return "called `Result::unwrap()` on an `Err` value: Error(\"" + reader_message + "\")";
}

// A valid value's literal as the generators write it: its place in the
// value list `[L1, ..., Ln,]`.
token literal_of(const variant_model& m, const valid_value& v, text_arena& texts) {
  token_stream out;
  builder b(out, texts);
  write_value_list(b, m);
  const std::size_t k = static_cast<std::size_t>(&v - m.values.data());
  EXPECT_EQ(out.size(), 1 + 2 * m.values.size());
  return out[1 + 2 * k];
}

// The valid values' literal texts joined by `|`, or `abort: MESSAGE`.
std::string valid_values_of(const token_stream& ts) {
  const parse_result parsed = parse_derive_input(ts);
  if (!parsed.ok) return "parse error: " + std::string(parsed.error.text);
  std::string out;
  text_arena texts;
  if (std::optional<std::string> message = test::abort_of([&] {
        const variant_model m = read_variant_model(ts, parsed.input, texts);
        for (const valid_value& v : m.values) {
          if (!out.empty()) out += '|';
          out += literal_of(m, v, texts).text;
        }
      }))
    return "abort: " + *message;
  return out;
}

std::string valid_values_of(const std::string& source) {
  return valid_values_of(test::lex_ok(source).tokens);
}

struct reader_case {
  const char* attrs;     // written before the variant `V` of `enum E`
  const char* expected;  // valid values, or the reader's message after `!`
};

TEST(helper_attribute_reader, reads_items_or_names_the_fault) {
  const reader_case cases[] = {
      // the three list delimiters, empty lists, trailing comma
      {R"(#[tandril(alias = "a")])", R"("V"|"a")"},
      {R"(#[tandril[alias = "a"]])", R"("V"|"a")"},
      {R"(#[tandril{alias = "a"}])", R"("V"|"a")"},
      {"#[tandril()] #[tandril[]] #[tandril{}]", R"("V")"},
      {R"(#[tandril(alias = "a",)])", R"("V"|"a")"},
      {R"(#[tandril(alias = "a",,)])", "!unexpected token in nested attribute, expected ident"},
      {"#[tandril(,)]", "!unexpected token in nested attribute, expected ident"},
      // order: attributes in source order, items left to right, last name wins
      {R"(#[tandril(alias = "a")] #[tandril(alias = "b", name = "n")])", R"("n"|"a"|"b")"},
      {R"(#[tandril(name = "n", alias = "x")])", R"("n"|"x")"},
      {R"(#[tandril(alias = "x", name = "n")])", R"("n"|"x")"},
      {R"(#[tandril(name = "m")] #[doc = " d"] #[tandril(name = "n")])", R"("n")"},
      // any literal kind, copied as written
      {R"(#[tandril(alias = r"raw", alias = r#"h"#, alias = b"b", alias = 'c')])",
       R"("V"|r"raw"|r#"h"#|b"b"|'c')"},
      {"#[tandril(alias = 5, alias = 1.5, alias = 5u8)]", R"("V"|5|1.5|5u8)"},
      {R"(#[tandril(name = "a\"b\\c")])", R"("a\"b\\c")"},
      // other keys read nothing more: ignored alone, a fault with a value
      {R"(#[tandril(hidden, alias = "a")])", R"("V"|"a")"},
      {"#[tandril(r#type)]", R"("V")"},
      {R"(#[tandril(type = "x")])", "!expected `,`"},
      {R"(#[tandril(r#alias = "x")])", "!expected `,`"},
      {R"(#[tandril(other = "x")])", "!expected `,`"},
      {"#[tandril(other(1))]", "!expected `,`"},
      // paths as keys: ignored, and never `alias` or `name`
      {R"(#[tandril(a::b, ::a, a::b::c, alias = "x")])", R"("V"|"x")"},
      {R"(#[tandril(::alias = "x")])", "!expected `,`"},
      {R"(#[tandril(name::x = "x")])", "!expected `,`"},
      {R"(#[tandril(alias::b = "x")])", "!expected `,`"},
      {"#[tandril(a::fn, a::r#b)]", R"("V")"},
      // a `::` that no identifier follows ends the key before it
      {"#[tandril(a::)]", "!expected `,`"},
      {"#[tandril(a::5)]", "!expected `,`"},
      {R"(#[tandril(a::"x")])", "!expected `,`"},
      {"#[tandril(a::(b))]", "!expected `,`"},
      {"#[tandril(::a::)]", "!expected `,`"},
      {"#[tandril(a::b::, c)]", "!expected `,`"},
      {"#[tandril(a::::b)]", "!expected `,`"},
      {"#[tandril(a:::b)]", "!expected `,`"},
      {R"(#[tandril(a:: = "x")])", "!expected `,`"},
      {"#[tandril(alias::)]", "!expected `=`"},
      {R"(#[tandril(name:: = "x")])", "!expected `=`"},
      // a single `:`, or two apart, is no `::`
      {"#[tandril(a:b)]", "!expected `,`"},
      {"#[tandril(a: :b)]", "!expected `,`"},
      {"#[tandril(:)]", "!unexpected token in nested attribute, expected ident"},
      // the leading `::` is taken, then an identifier must follow
      {"#[tandril(::)]", "!unexpected token in nested attribute, expected ident"},
      {"#[tandril(:::a)]", "!unexpected token in nested attribute, expected ident"},
      {R"(#[tandril(::"x")])", "!unexpected literal in nested attribute, expected ident"},
      // the value of alias and name
      {R"(#[tandril(alias("x"))])", "!expected `=`"},
      {"#[tandril(alias)]", "!expected `=`"},
      {R"(#[tandril(name: "x")])", "!expected `=`"},
      {"#[tandril(alias =)]", "!unexpected end of input, expected literal token"},
      {"#[tandril(alias = x)]", "!expected literal token"},
      {"#[tandril(alias = -1)]", "!expected literal token"},
      {"#[tandril(alias = true)]", "!expected literal token"},
      {R"(#[tandril(alias = ("x"))])", "!expected literal token"},
      {R"(#[tandril(alias = "a" "b")])", "!expected `,`"},
      {R"(#[tandril(alias = "a"; alias = "b")])", "!expected `,`"},
      // a key must start with an identifier
      {R"(#[tandril("x")])", "!unexpected literal in nested attribute, expected ident"},
      {R"(#[tandril(= "x")])", "!unexpected token in nested attribute, expected ident"},
      {"#[tandril((alias))]", "!unexpected token in nested attribute, expected ident"},
      // not in list form
      {"#[tandril]", "!expected attribute arguments in parentheses: #[tandril(...)]"},
      {R"(#[tandril = "x"])", "!expected parentheses: #[tandril(...)]"},
      // only the path `tandril` itself is read
      {"#[tandril::x(alias)] #[::tandril(alias)] #[other(alias)] #[tandril::x]", R"("V")"},
      // items before a fault do not save the expansion
      {R"(#[tandril(alias = "a", alias)])", "!expected `=`"},
  };
  for (const reader_case& c : cases) {
    const std::string source = std::string("enum E { ") + c.attrs + " V }";
    const std::string expected =
        c.expected[0] == '!' ? "abort: " + unwrap_message(c.expected + 1) : c.expected;
    EXPECT_EQ(valid_values_of(source), expected) << source;
  }
}

TEST(helper_attribute_reader, failure_text_is_the_unwrap_of_a_debug_error) {
  EXPECT_EQ(valid_values_of("enum E { #[tandril(alias)] V }"),
            "abort: called `Result::unwrap()` on an `Err` value: Error(\"expected `=`\")");
}

// `@(...)` is an invisible group, as a `macro_rules!` fragment arrives.
TEST(helper_attribute_reader, looks_through_invisible_groups) {
  const struct {
    const char* attr;
    const char* expected;  // valid values, or the reader's message after `!`
  } cases[] = {
      // $l:literal
      {R"(#[tandril(alias = @("a"), name = "n")])", R"("n"|"a")"},
      // $m:meta, one per item: #[tandril($a, $b)]
      {R"(#[tandril(@(alias = "a"), @(name = "n"))])", R"("n"|"a")"},
      // a literal inside a fragment inside a fragment
      {R"(#[tandril(alias = "a", name = @(@("n")))])", R"("n"|"a")"},
      // an expression fragment holding more than a literal is still no literal
      {"#[tandril(alias = @(-1))]", "!expected literal token"},
  };
  for (const auto& c : cases) {
    const std::string source = std::string("enum E { ") + c.attr + " V }";
    const std::string expected =
        c.expected[0] == '!' ? "abort: " + unwrap_message(c.expected + 1) : c.expected;
    EXPECT_EQ(valid_values_of(test::lex_fragments(source).tokens), expected) << source;
  }
}

TEST(variant_checks, rejects_fields_and_stops_at_the_first_fault) {
  const std::string tuple =
      "abort: Only enum with unit variants are supported! \nVariant E::V is not an unit variant";
  const struct {
    const char* source;
    std::string expected;
  } cases[] = {
      {"enum E { V(u8) }", tuple},
      {"enum E { V { x: u8 } }", tuple},
      {"enum E { A, V(u8, u16), B }", tuple},
      {"enum E { V(), W {}, X }", R"("V"|"W"|"X")"},
      {"enum E { V = 3 }", R"("V")"},
      {"enum r#enum { r#type(u8) }",
       "abort: Only enum with unit variants are supported! \nVariant r#enum::r#type is not an "
       "unit variant"},
      // the unit check runs before the variant's own attributes
      {"enum E { #[tandril] V(u8) }", tuple},
      // the first faulty variant in source order wins
      {"enum E { V(u8), #[tandril] W }", tuple},
      {"enum E { #[tandril = 1] A, V(u8) }",
       "abort: " + unwrap_message("expected parentheses: #[tandril(...)]")},
      {"enum E { #[tandril(x = 1)] A, #[tandril] B }", "abort: " + unwrap_message("expected `,`")},
      // attributes on the enumeration itself are never read
      {"#[tandril] #[tandril(alias)] enum E { V }", R"("V")"},
      // defaults are the identifier as it prints
      {"enum E { r#match, Größe, }", R"("r#match"|"Größe")"},
      {"enum E {}", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_values_of(c.source), c.expected) << c.source;
}

// Each row as `names / docs`, texts joined by `|`.
std::string rows_of(const std::string& source) {
  const lexed_source lexed = test::lex_ok(source);
  const parse_result parsed = parse_derive_input(lexed.tokens);
  if (!parsed.ok) return "parse error: " + std::string(parsed.error.text);
  text_arena texts;
  const variant_model m = read_variant_model(lexed.tokens, parsed.input, texts);
  std::string out;
  std::size_t next_value = 0;
  for (const unit_variant& row : m.variants) {
    // a row's names are that variant's entries of the valid value list, in turn
    EXPECT_EQ(row.values_begin, next_value) << source;
    for (std::size_t i = row.values_begin; i < row.values_end; ++i)
      out +=
          (i != row.values_begin ? "|" : "") + std::string(literal_of(m, m.values[i], texts).text);
    next_value = row.values_end;
    out += " /";
    for (std::size_t d = row.docs_begin; d < row.docs_end; ++d)
      out += " " + std::string(m.docs[d].text);
    out += ";";
  }
  EXPECT_EQ(next_value, m.values.size()) << source;
  return out;
}

TEST(variant_model, rows_take_doc_strings_and_the_same_names) {
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {"enum E { A }", R"("A" /;)"},
      {"enum E { /// one\n/// two\nA }", R"("A" / " one" " two";)"},
      // interleaved with tandril attributes, which change only the names
      {R"(enum E { #[doc = "a"] #[tandril(alias = "x")] #[doc = r"b"] #[tandril(name = "n")] A })",
       R"("n"|"x" / "a" r"b";)"},
      {R"(enum E { #[doc = r#"h"#] A, B, #[doc = "c"] C })", R"("A" / r#"h"#;"B" /;"C" / "c";)"},
      // not a single string literal, or not exactly `doc`: skipped
      {R"(enum E { #[doc = b"x"] #[doc = 5] #[doc = 'c'] #[doc = concat!("a")] A })", R"("A" /;)"},
      {R"(enum E { #[doc(hidden)] #[doc] #[doc::x = "a"] #[::doc = "a"] #[docs = "a"] A })",
       R"("A" /;)"},
      {"enum E {}", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rows_of(c.source), c.expected) << c.source;
}

TEST(variant_model, looks_through_an_invisible_group_around_the_doc_literal) {
  const lexed_source lexed = test::lex_fragments(R"(enum E { #[doc = @(r" via macro")] A })");
  const token_stream& ts = lexed.tokens;
  const parse_result parsed = parse_derive_input(ts);
  ASSERT_TRUE(parsed.ok);
  text_arena texts;
  const variant_model m = read_variant_model(ts, parsed.input, texts);
  ASSERT_EQ(m.variants.size(), 1u);
  ASSERT_EQ(m.docs.size(), 1u);
  EXPECT_EQ(m.docs[0].text, "r\" via macro\"");
}

TEST(variant_model, keeps_user_spans_and_gives_defaults_the_call_site) {
  const lexed_source lexed = test::lex_ok("enum E {\n  #[tandril(alias = \"x\")]\n  A,\n}");
  const parse_result parsed = parse_derive_input(lexed.tokens);
  ASSERT_TRUE(parsed.ok);
  text_arena texts;
  const variant_model m = read_variant_model(lexed.tokens, parsed.input, texts);
  const pod_vector<valid_value>& values = m.values;
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(literal_of(m, values[0], texts).sp, call_site);
  const source_position user = lexed.positions.at(literal_of(m, values[1], texts).sp);
  EXPECT_EQ(user.line, 2u);
  EXPECT_EQ(user.column, 21u);
  // both entries select the same variant
  EXPECT_EQ(values[0].variant, 0u);
  EXPECT_EQ(values[1].variant, 0u);
}

}  // namespace
}  // namespace tandril
