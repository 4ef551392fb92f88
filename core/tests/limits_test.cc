// Depth and size limits at a scale a test run affords: deep nesting, long
// literals and many variants through the lexer, printers, derive and ABI.
// Correctness only; limits.sh measures time and memory at full scale.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "abi/tandril.h"
#include "derive/expand.h"
#include "fuzz_check.h"
#include "syntax/builder.h"
#include "syntax/size_math.h"
#include "test_util.h"
#include "testing/from_records.h"
#include "testing/to_records.h"
#include "text/lexer.h"
#include "text/printer.h"

namespace tandril {
namespace {

// Drives the derive with inputs nested 100,000 deep or about a megabyte long, and with sizes at
// the edge of what `size_t` holds. Source text is lexed, printed and expanded, then expanded again
// through the C ABI to see that both ways agree in size. Trees that source text cannot express are
// put together with the builder, and their ABI records are then damaged to see that they are
// refused. Depth is shared by the nesting cases, so raising it scales them together.
constexpr std::size_t depth = 100000;

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

using test::nested_source;

// Gives `V0, V1, ` and so on. The names are distinct, and the trailing comma is allowed in an enum
// body.
std::string many_variants(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += "V" + std::to_string(i) + ", ";
  return out;
}

// The outcome a case must have: an ordinary expansion, an abort with a message, or output made up
// of compile errors.
enum class ends { expands, aborts, compile_errors };

// What a large input must come to, and that nothing on the way recurses.
void check_large(const token_stream& input, std::size_t span_count, ends expected) {
  const test::expand_outcome result = test::expand_catching(input);
  const token_stream& out = result.output.tokens;
  if (result.aborted) {
    EXPECT_NE(result.message, "");
  }
  EXPECT_EQ(result.aborted, expected == ends::aborts);
  // An aborted expansion has no output to check, so the rest, including the ABI call, runs only
  // for the other two outcomes.
  if (result.aborted) return;
  std::size_t errors = 0;
  // The call fills in `errors`, and `&&` guarantees that this happens before the count is read.
  // Requiring at least one keeps an output without errors from counting as a failure report.
  EXPECT_EQ(fuzz::is_compile_errors(out, errors) && errors > 0, expected == ends::compile_errors);
  fuzz::check_expansion(input, out, span_count);
  fuzz::check_round_trip(out, "printed output does not lex back to the same trees");

  pod_vector<tandril_token> records = to_records(input);
  tandril_output abi;
  EXPECT_EQ(
      tandril_expand(records.data(), records.size(), static_cast<std::uint32_t>(span_count), &abi),
      TANDRIL_OK);
  text_arena texts;
  token_stream read;
  EXPECT_TRUE(read_output_records(abi.tokens, abi.token_count, input, texts, read));
  // Only the number of tokens is compared with the direct expansion, not their contents.
  EXPECT_EQ(read.size(), out.size());
  // The release comes last because the output records are read from `abi` just above.
  tandril_release(&abi);
}

TEST(Limits, LargeSourcesLexPrintAndExpand) {
  struct case_ {
    const char* name;
    std::string source;
    ends expected;
  };
  // Eleven characters repeated 100,000 times, about 1.1 MB.
  const std::string long_value = repeat("long value ", 100000);
  // The outcome depends on where the nesting sits: in an attribute, a discriminant or a generic
  // default the enum still expands, in a tuple field or a struct the derive aborts, and where an
  // item or a variant belongs it ends in compile errors.
  const case_ cases[] = {
      {"nested groups in a variant attribute",
       "enum E {\n #[rustfmt::skip" + nested_source(depth) + "]\n A,\n B,\n}", ends::expands},
      {"nested groups in a discriminant", "enum E { A = " + nested_source(depth, "1") + ", B }",
       ends::expands},
      {"nested groups in a generic default", "enum E<T = " + nested_source(depth, "u8") + "> { A }",
       ends::expands},
      {"nested groups in a tuple field", "enum E { A, B" + nested_source(depth, "u8") + " }",
       ends::aborts},
      {"nested groups in a struct", "struct S { a: " + nested_source(depth, "u8") + " }",
       ends::aborts},
      {"nested groups where an item should be", nested_source(depth), ends::compile_errors},
      {"nested brackets in an enum body",
       "enum E { " + repeat("[", depth) + repeat("]", depth) + " }", ends::compile_errors},
      {"a 1 MB alias", "enum E { #[tandril(alias = \"" + long_value + "\")] A }", ends::expands},
      {"a 1 MB doc comment", "enum E {\n /// " + long_value + "\n A }", ends::expands},
      {"many variants", "enum E { " + many_variants(10000) + "}", ends::expands},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.name);
    const lex_result r = lex(c.source);
    ASSERT_TRUE(r.ok) << r.error.message;
    const lexed_source& lexed = r.lexed;
    // The printers are only required to finish with some output; `check_large` does the stricter
    // round trip on the expansion.
    EXPECT_FALSE(print_source(lexed.tokens).empty());
    EXPECT_FALSE(print_pretty(lexed.tokens).empty());
    EXPECT_FALSE(print_dump(lexed.tokens, lexed.positions, 0).empty());
    check_large(lexed.tokens, lexed.positions.size(), c.expected);
  }
}

TEST(Limits, DeepUnbalancedSourceIsALexError) {
  // The third source closes all but the outermost triple and then only that one's parenthesis,
  // which leaves `{[` open. In the last, the closing brace is inside a string that never ends. The
  // inputs fail for different reasons, so only a non-empty message and a real line are required.
  for (const std::string& source : {repeat("(", depth), repeat(")", depth),
                                    repeat("{[(", depth) + repeat(")]}", depth - 1) + ")",
                                    "enum E { A = " + repeat("(", depth) + "\"open }"}) {
    const lex_result r = lex(source);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.message.empty());
    EXPECT_GE(r.error.at.line, 1u);
  }
}

// Token trees only a host makes: invisible groups nested deep where the
// parser looks through them, and records whose innermost group lies.
TEST(Limits, DeepInvisibleGroupsAndLyingRecords) {
  struct case_ {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; `depth` is a
    // namespace constant.
    void (*build)(builder&);
  };
  const case_ cases[] = {
      {"around a helper attribute's meta",
       [](builder& b) {
         b.ident("enum").ident("E").open(delimiter::brace).punct("#").open(delimiter::bracket);
         test::nest_with(b, delimiter::none, depth, [](builder& in) {
           in.ident("tandril").open(delimiter::parenthesis).ident("alias").punct("=");
           in.literal("\"x\"").close();
         });
         b.close().ident("A").close();
       }},
      {"around an alias literal",
       [](builder& b) {
         b.ident("enum").ident("E").open(delimiter::brace).punct("#").open(delimiter::bracket);
         b.ident("tandril").open(delimiter::parenthesis).ident("alias").punct("=");
         test::nest_with(b, delimiter::none, depth, [](builder& in) { in.literal("\"x\""); });
         b.close().close().ident("A").close();
       }},
      {"around a discriminant",
       [](builder& b) {
         b.ident("enum").ident("E").open(delimiter::brace).ident("A").punct("=");
         test::nest_with(b, delimiter::none, depth, [](builder& in) { in.literal("1"); });
         b.close();
       }},
      {"around a visibility",
       [](builder& b) {
         test::nest_with(b, delimiter::none, depth, [](builder& in) { in.ident("pub"); });
         b.ident("enum").ident("E").open(delimiter::brace).ident("A").close();
       }},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.name);
    token_stream ts;
    text_arena texts;
    {
      builder b(ts, texts);
      c.build(b);
    }
    const test::expand_outcome out = test::expand_catching(ts);
    // Either outcome is accepted for these trees, provided that an abort explains itself and an
    // expansion passes the checks.
    if (out.aborted) {
      EXPECT_NE(out.message, "");
    } else {
      // The builder calls name no source place, so the span count of 1 covers the call site alone.
      fuzz::check_expansion(ts, out.output.tokens, 1);
    }

    // The same records with the innermost group claiming one record too many.
    pod_vector<tandril_token> records = to_records(ts);
    // Keeps the last group in record order. That is the deepest one in the first three cases; in
    // the visibility case it is the enum's body, which follows the nested groups.
    std::size_t innermost = 0;
    for (std::size_t i = 0; i < records.size(); ++i)
      if (records[i].kind == TANDRIL_GROUP) innermost = i;
    // In the first case the parenthesis group holds `alias`, `=` and the literal, so 3 becomes 4
    // and it claims a record beyond its parent's end. In the visibility case the body's 1 becomes
    // 2 and runs past the end of the array.
    ++records[innermost].size;
    tandril_output result;
    ASSERT_EQ(tandril_expand(records.data(), records.size(), 1, &result), TANDRIL_FAILED);
    EXPECT_NE(std::string(result.message, result.message_len).find("group size"),
              std::string::npos);
    tandril_release(&result);
  }
}

TEST(Limits, SizesThatWouldWrapAreRefused) {
  EXPECT_EQ(add_sizes(SIZE_MAX - 1, 1), SIZE_MAX);
  EXPECT_THROW(add_sizes(SIZE_MAX, 1), std::bad_alloc);
  EXPECT_THROW(add_sizes(2, SIZE_MAX - 1), std::bad_alloc);
  // The largest multiple of 4 that fits, SIZE_MAX - 3. One more in the second factor gives exactly
  // SIZE_MAX + 1, which would wrap to 0.
  EXPECT_EQ(multiply_sizes(4, SIZE_MAX / 4), SIZE_MAX / 4 * 4);
  EXPECT_THROW(multiply_sizes(4, SIZE_MAX / 4 + 1), std::bad_alloc);
  EXPECT_EQ(multiply_sizes(0, SIZE_MAX), 0u);
  EXPECT_EQ(record_count(UINT32_MAX), UINT32_MAX);
  // Where `size_t` has 32 bits, SIZE_MAX equals UINT32_MAX and is a valid count, so the refusal
  // can only be tested on wider hosts.
  if (sizeof(std::size_t) > 4) {
    EXPECT_THROW(record_count(SIZE_MAX), std::bad_alloc);
  }
}

TEST(Limits, ANameWhoseQuotedSizeDoesNotFitTheHostIsRefused) {
  // The quoted literal of a name of 2^30 bytes needs 4 * 2^30 + 2: past a
  // 32-bit size_t, far from a 64-bit one.
  if (sizeof(std::size_t) > 4) GTEST_SKIP() << "the quoted size fits this host's size_t";
  // Unchecked, 4 * 2^30 would wrap to 0 in 32 bits, and adding the two quotes would ask for a
  // buffer of 2 bytes.
  constexpr std::size_t n = std::size_t{1} << 30;
  // Zero pages, never written: reading them costs time but no memory.
  void* name = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(name, MAP_FAILED);
  // enum E { NAME }
  tandril_token records[4] = {};
  const auto word = [&](tandril_token& r, const char* text, std::size_t len, std::uint32_t sp) {
    r.kind = TANDRIL_IDENT;
    r.text = text;
    r.text_len = len;
    r.span = sp;
  };
  word(records[0], "enum", 4, 1);
  word(records[1], "E", 1, 2);
  records[2].kind = TANDRIL_GROUP;
  records[2].flag = TANDRIL_BRACE;
  records[2].span = 3;
  // The group counts the one record after it, the variant name.
  records[2].size = 1;
  word(records[3], static_cast<const char*>(name), n, 4);
  tandril_output out;
  // Spans 1 to 4 are used and 0 is the call site, so the span count is 5.
  EXPECT_EQ(tandril_expand(records, 4, 5, &out), TANDRIL_FAILED);
  EXPECT_EQ(std::string_view(out.message, out.message_len),
            "tandril: out of memory while expanding the derive");
  tandril_release(&out);
  // The last record's text points into this mapping, so it must stay mapped until the expansion is
  // over.
  munmap(name, n);
}

}  // namespace
}  // namespace tandril
