// The derive entry: what it answers for input that does not parse, for items
// that are not enumerations, and which parts of the input never reach the output.
#include <string>
#include <vector>

#include "derive/compile_error.h"
#include "derive/expand.h"
#include "syntax/builder.h"
#include "syntax/errors.h"
#include "syntax/item.h"
#include "test_util.h"

namespace tandril {
namespace {

std::string abort_message(const std::string& source) {
  const test::expand_outcome r = test::expand_catching(test::lex_ok(source).tokens);
  return r.aborted ? r.message : "(no abort)";
}

TEST(expand, rejects_every_item_but_an_enumeration) {
  const char* items[] = {
      "struct S { a: u8 }",
      "struct S(u8);",
      "struct S;",
      "pub struct S<T> where T: Copy { a: T }",
      "union U { a: u8, b: u16 }",
      // the kind check comes before any variant or field is looked at
      "struct S { #[tandril] a: u8 }",
  };
  for (const char* item : items) EXPECT_EQ(abort_message(item), "Only enum supported") << item;
}

TEST(compile_errors, eight_trees_per_message_at_its_spans) {
  const parse_message messages[] = {
      {"expected `,`", 1, 2},
      {"say \"why\"", 3, 3},
  };
  const std::vector<source_position> positions = {{0, 0}, {1, 5}, {1, 9}, {2, 3}};
  token_stream out;
  text_arena texts;
  builder b(out, texts);
  for (const parse_message& m : messages) write_compile_error(b, m);
  EXPECT_EQ(print_dump(out, positions, 0),
            "punct : joint @1:5\n"
            "punct : alone @1:5\n"
            "ident core @1:5\n"
            "punct : joint @1:5\n"
            "punct : alone @1:5\n"
            "ident compile_error @1:5\n"
            "punct ! alone @1:5\n"
            "group { @1:9\n"
            "  literal \"expected `,`\" @1:9\n"
            "punct : joint @2:3\n"
            "punct : alone @2:3\n"
            "ident core @2:3\n"
            "punct : joint @2:3\n"
            "punct : alone @2:3\n"
            "ident compile_error @2:3\n"
            "punct ! alone @2:3\n"
            "group { @2:3\n"
            "  literal \"say \\\"why\\\"\" @2:3\n");
}

// The dump of one `::core::compile_error! { "MESSAGE" }`, every tree at `at`,
// written out here rather than made by the function under test.
std::string compile_error_dump(const std::string& message, const std::string& at) {
  const std::string sp = " @" + at + "\n";
  return "punct : joint" + sp + "punct : alone" + sp + "ident core" + sp + "punct : joint" + sp +
         "punct : alone" + sp + "ident compile_error" + sp + "punct ! alone" + sp + "group {" + sp +
         "  literal \"" + message + "\"" + sp;
}

TEST(expand, answers_unparsable_input_with_one_invocation) {
  const struct {
    const char* source;
    const char* message;
    const char* at;  // the fault's span, the call site at the end of input
  } cases[] = {
      {"enum", "unexpected end of input, expected identifier", "call"},
      {"enum E { A B }", "expected `,`", "1:12"},
      {"enum E { A, } extra", "unexpected token", "1:15"},
      {"fn f() {}", "expected one of `enum`, `struct` or `union`", "1:1"},
  };
  for (const auto& c : cases) {
    const lexed_source lexed = test::lex_ok(c.source);
    ASSERT_FALSE(parse_derive_input(lexed.tokens).ok) << c.source;
    const expansion out = expand(lexed.tokens);
    EXPECT_EQ(out.tokens.size(), 9u) << c.source;
    EXPECT_EQ(test::dump(out.tokens, lexed), compile_error_dump(c.message, c.at)) << c.source;
  }
}

TEST(expand, ignores_generics_visibility_item_attributes_and_discriminants) {
  const std::string plain = print_source(expand(test::lex_ok("enum E { A, B }").tokens).tokens);
  const char* variants[] = {
      "pub enum E { A, B }",
      "pub(in crate::x) enum E { A = 1, B = 1 << 4 }",
      "/// Docs.\n#[tandril(alias = \"q\")] #[tandril] #[repr(u8)] enum E { A, B }",
      "enum E<'a, T: Clone + 'a = u8, const N: usize = 3> where T: Copy { A, B, }",
  };
  for (const char* source : variants)
    EXPECT_EQ(print_source(expand(test::lex_ok(source).tokens).tokens), plain) << source;
}

// True when item 1 names the error type through the trait.
bool qualifies_error_type(const std::string& source) {
  const lexed_source lexed = test::lex_ok(source);  // owns the texts the output copies
  for (const token& t : expand(lexed.tokens).tokens)
    if (t.is_ident("as")) return true;
  return false;
}

TEST(expand, qualifies_the_error_type_only_beside_a_variant_named_err) {
  const struct {
    const char* source;
    bool qualified;
  } cases[] = {
      {"enum E { Err }", true},
      {"enum E { A, r#Err }", true},
      {"enum E { Ok }", false},
      {"enum E { ERR, Error }", false},
      {"enum E { #[tandril(name = \"Err\")] A }", false},
      {"enum Err { A }", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qualifies_error_type(c.source), c.qualified) << c.source;
}

// Every token script of the three generators, each with its holes filled. A
// script whose `$`s and holes disagree throws internal_error, which a user
// would see as "tandril: internal error". Between them the enums take every
// branch that picks a script: each field list, a variant named `Err` or
// none, no value at all, one value or several for a variant, and rows of no,
// one, two and three documentation lines.
TEST(expand, writes_every_generator_script_with_its_holes) {
  const char* sources[] = {
      "enum E {}",
      "enum E { A, B(), C {}, Err }",
      ("enum E { A,\n/// one\n#[tandril(alias = \"b\", alias = \"c\")] B(),\n"
       "/// one\n/// two\nC {},\n/// one\n/// two\n/// three\nD }"),
  };
  for (const char* source : sources) {
    const lexed_source lexed = test::lex_ok(source);
    try {
      EXPECT_FALSE(expand(lexed.tokens).tokens.empty()) << source;
    } catch (const internal_error& e) {
      ADD_FAILURE() << source << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace tandril
