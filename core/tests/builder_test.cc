// The builder's token scripts: each word makes the tokens its call would, and
// a script written again (a copy of its first tokens) writes the same. And
// the token model's test of a punctuation character against its list.
#include <gtest/gtest.h>

#include "syntax/builder.h"
#include "syntax/errors.h"
#include "test_util.h"

namespace tandril {
namespace {

// Three rounds, so that the second and third copy what the first wrote; each
// round is one arm of a match, as the generators write them, with one token
// that is not in a script in between.
void arms_by_script(builder& b) {
  b.tokens("match s {");
  for (int round = 0; round < 3; ++round) {
    b.tokens("\"a b\" | _ if s . eq ( 0 ) => Ok (");  // leaves one group open
    b.ident("E");
    b.tokens(") , x :: < 'static > [ { } ]");  // closes a group it did not open, first
    b.tokens("( & [").ident("v").tokens("] , & [ r\" d (e)\" ] ) ,");
    b.tokens("y ) ( z");  // closes an outer group after a token: never copied
    b.tokens(") (");
  }
  b.tokens(") }");
}

void arms_by_call(builder& b) {
  b.ident("match").ident("s").open(delimiter::brace);
  for (int round = 0; round < 3; ++round) {
    b.literal("\"a b\"").punct("|").ident("_").ident("if").ident("s").punct(".").ident("eq");
    b.open(delimiter::parenthesis).literal("0").close().punct("=>").ident("Ok");
    b.open(delimiter::parenthesis).ident("E");
    b.close().punct(",").ident("x").punct("::").punct("<").lifetime("static").punct(">");
    b.open(delimiter::bracket).open(delimiter::brace).close().close();
    b.open(delimiter::parenthesis).punct("&").open(delimiter::bracket).ident("v").close();
    b.punct(",").punct("&").open(delimiter::bracket).literal("r\" d (e)\"").close().close();
    b.punct(",");
    b.ident("y").close().open(delimiter::parenthesis).ident("z");
    b.close().open(delimiter::parenthesis);
  }
  b.close().close();
}

TEST(builder_scripts, write_what_the_calls_write_also_when_written_again) {
  token_stream by_script, by_call;
  text_arena texts;
  {
    builder b(by_script, texts);
    b.open(delimiter::parenthesis);
    arms_by_script(b);
  }
  {
    builder b(by_call, texts);
    b.open(delimiter::parenthesis);
    arms_by_call(b);
  }
  EXPECT_TRUE(test::same_trees(by_script, by_call));
  for (const token& t : by_script) EXPECT_EQ(t.sp, call_site);
}

// Holes filled anew on each writing, and groups opened before a script
// closed after its first tokens, as the generators' arms and rows do.
TEST(builder_scripts, fill_holes_and_close_outer_groups_also_when_written_again) {
  token_stream by_script, by_call;
  text_arena texts;
  token name, value;
  name.text = "E";
  name.sp = 7;
  value.kind = token_kind::literal;
  value.text = "\"v\"";
  {
    builder b(by_script, texts);
    for (span sp = 1; sp <= 3; ++sp) {
      value.sp = sp;
      b.tokens("( & [ $", {&value});  // leaves two groups open
      b.tokens("] , & [ $ ] ) , $ :: $", {&value, &value, &name});
    }
  }
  {
    builder b(by_call, texts);
    for (span sp = 1; sp <= 3; ++sp) {
      b.open(delimiter::parenthesis).punct("&").open(delimiter::bracket).literal("\"v\"", sp);
      b.close().punct(",").punct("&").open(delimiter::bracket).literal("\"v\"", sp).close();
      b.close().punct(",").literal("\"v\"", sp).punct("::").ident("E", 7);
    }
  }
  EXPECT_TRUE(test::same_trees(by_script, by_call));
  for (std::size_t i = 0; i < by_script.size(); ++i) EXPECT_EQ(by_script[i].sp, by_call[i].sp) << i;
}

TEST(builder_scripts, refuse_holes_without_their_tokens) {
  token ident, group;
  ident.text = "x";
  group.kind = token_kind::group;
  for (int writing = 0; writing < 2; ++writing) {  // the first writing and a copy
    token_stream out;
    text_arena texts;
    builder b(out, texts);
    const char* script = "a $";
    if (writing == 1) b.tokens(script, {&ident});
    EXPECT_THROW(b.tokens(script), internal_error);
    EXPECT_THROW(b.tokens(script, {&ident, &ident}), internal_error);
    EXPECT_THROW(b.tokens(script, {&group}), internal_error);
  }
}

TEST(builder_scripts, refuse_what_no_generator_may_write) {
  const char* bad[] = {
      "a  b",    // an empty word
      "a %",     // no punctuation form of the builder's
      "\"open",  // a literal without its closing quote
      ")",       // a close without an open
      "'",       // a lifetime without its name
      nullptr,   // no script at all
  };
  for (const char* script : bad) {
    token_stream out;
    text_arena texts;
    builder b(out, texts);
    EXPECT_THROW(b.tokens(script), internal_error) << (script != nullptr ? script : "(null)");
  }
}

TEST(token_model, a_punctuation_character_is_one_of_the_list) {
  for (int c = -128; c < 128; ++c) {
    const char ch = static_cast<char>(c);
    EXPECT_EQ(is_punct_char(ch), ch != '\0' && punct_chars.find(ch) != text_view::npos) << c;
  }
}

}  // namespace
}  // namespace tandril
