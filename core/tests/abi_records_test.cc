// The ABI's output records whole, every field included: a record's fields
// that its kind does not use are zero, whatever the caller's records held
// there, and the records read back are the core's own output, each token of
// the kind that says what it is.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#include "abi/tandril.h"
#include "test_util.h"
#include "testing/from_records.h"
#include "testing/to_records.h"

namespace tandril {
namespace {

constexpr const char* source = R"(
enum Roast {
    /// Light.
    /// Two lines.
    #[tandril(alias = "l", alias = "pale")]
    Light,
    #[tandril(name = "medium")]
    Medium(),
    Dark {},
    Err,
})";

// What a kind leaves unused holds zero.
::testing::AssertionResult unused_fields_zero(const tandril_token& r) {
  const bool group = r.kind == TANDRIL_GROUP, punct = r.kind == TANDRIL_PUNCT;
  const bool text =
      r.kind == TANDRIL_WORD || r.kind == TANDRIL_STRING || r.kind == TANDRIL_RAW_STRING;
  const bool sized = group || text || r.kind == TANDRIL_INPUT || r.kind == TANDRIL_INTEGER;
  const bool flagged = group || punct || r.kind == TANDRIL_INTEGER;
  if ((!flagged && r.flag != 0) || (!punct && r.ch != 0) || r.unused != 0 ||
      (!sized && r.size != 0) || (!group && r.span_close != 0) ||
      (!text && (r.text != nullptr || r.text_len != 0)))
    return ::testing::AssertionFailure() << "kind " << int(r.kind);
  return ::testing::AssertionSuccess();
}

// Every field the same, texts compared by content: a default literal lives
// in the arena of the expansion that made it.
::testing::AssertionResult same_record(const tandril_token& a, const tandril_token& b) {
  if (std::memcmp(&a, &b, offsetof(tandril_token, text)) != 0 || a.text_len != b.text_len ||
      (a.text == nullptr) != (b.text == nullptr) ||
      (a.text != nullptr && std::memcmp(a.text, b.text, a.text_len) != 0))
    return ::testing::AssertionFailure() << "kinds " << int(a.kind) << ", " << int(b.kind);
  return ::testing::AssertionSuccess();
}

struct abi_result {
  tandril_output out{};
  int status = TANDRIL_FAILED;
  abi_result(const pod_vector<tandril_token>& in, std::size_t span_count) {
    status = tandril_expand(in.data(), in.size(), static_cast<std::uint32_t>(span_count), &out);
  }
  abi_result(const abi_result&) = delete;
  abi_result& operator=(const abi_result&) = delete;
  ~abi_result() { tandril_release(&out); }
};

TEST(abi_records, unused_fields_are_zero_whatever_the_input_held_there) {
  const lexed_source lexed = test::lex_ok(source);
  const std::size_t spans = lexed.positions.size();
  const pod_vector<tandril_token> clean = to_records(lexed.tokens);
  pod_vector<tandril_token> dirty = clean;
  static const char junk[] = "junk";
  for (tandril_token& r : dirty) {
    if (r.kind != TANDRIL_PUNCT) r.ch = '#';
    r.unused = 1;
    if (r.kind != TANDRIL_GROUP) {
      if (r.kind != TANDRIL_PUNCT) r.flag = TANDRIL_NONE;
      r.size = 3;
      r.span_close = 1;
    }
    if (r.kind == TANDRIL_GROUP || r.kind == TANDRIL_PUNCT) {
      r.text = junk;
      r.text_len = 4;
    }
  }
  const abi_result a(clean, spans), b(dirty, spans);
  ASSERT_EQ(a.status, TANDRIL_OK);
  ASSERT_EQ(b.status, TANDRIL_OK);
  ASSERT_EQ(a.out.token_count, b.out.token_count);
  std::size_t kinds[TANDRIL_RAW_STRING + 1] = {};
  for (std::size_t i = 0; i < a.out.token_count; ++i) {
    const tandril_token& r = a.out.tokens[i];
    EXPECT_TRUE(unused_fields_zero(r)) << i;
    EXPECT_TRUE(same_record(r, b.out.tokens[i])) << i;
    if (r.kind <= TANDRIL_RAW_STRING) ++kinds[r.kind];
  }
  // Every kind of the output's language, and none of the input's alone.
  EXPECT_EQ(kinds[TANDRIL_IDENT], 0u);
  EXPECT_EQ(kinds[TANDRIL_LITERAL], 0u);
  for (int kind : {TANDRIL_GROUP, TANDRIL_PUNCT, TANDRIL_INPUT, TANDRIL_WORD, TANDRIL_STRING,
                   TANDRIL_INTEGER, TANDRIL_RAW_STRING})
    EXPECT_NE(kinds[kind], 0u) << kind;
}

TEST(abi_records, read_back_are_the_core_output) {
  const lexed_source lexed = test::lex_ok(source);
  const abi_result abi(to_records(lexed.tokens), lexed.positions.size());
  ASSERT_EQ(abi.status, TANDRIL_OK);
  text_arena texts;
  token_stream read;
  ASSERT_TRUE(read_output_records(abi.out.tokens, abi.out.token_count, lexed.tokens, texts, read));
  const test::expand_outcome direct = test::expand_catching(lexed.tokens);
  ASSERT_FALSE(direct.aborted);
  ASSERT_EQ(read.size(), direct.output.tokens.size());
  for (std::size_t i = 0; i < read.size(); ++i)
    EXPECT_TRUE(same_record(to_record(read[i]), to_record(direct.output.tokens[i]))) << i;
}

// Each input copy names the input token that the core's own output copied
// there: its text and span.
TEST(abi_records, input_copies_name_their_input_token) {
  const lexed_source lexed = test::lex_ok(source);
  const abi_result abi(to_records(lexed.tokens), lexed.positions.size());
  ASSERT_EQ(abi.status, TANDRIL_OK);
  const test::expand_outcome direct = test::expand_catching(lexed.tokens);
  ASSERT_EQ(abi.out.token_count, direct.output.tokens.size());
  for (std::size_t i = 0; i < abi.out.token_count; ++i) {
    const tandril_token& r = abi.out.tokens[i];
    const token& t = direct.output.tokens[i];
    if (r.kind != TANDRIL_INPUT) continue;
    ASSERT_LT(r.size, lexed.tokens.size()) << i;
    EXPECT_EQ(lexed.tokens[r.size].text, t.text) << i;
    EXPECT_EQ(lexed.tokens[r.size].sp, t.sp) << i;
  }
}

// A word or string made once is sent with one number in all its places, so
// that the host makes it once: a word of a script written again (the arms'
// scripts, one for each way a variant is written), and a variant's default
// value in its arm, its `Display` arm, the two value lists and its row.
// Numbers count up from 0 in record order, each first record bringing the next.
TEST(abi_records, made_tokens_keep_one_number_in_all_their_places) {
  const lexed_source lexed = test::lex_ok(source);
  const abi_result abi(to_records(lexed.tokens), lexed.positions.size());
  ASSERT_EQ(abi.status, TANDRIL_OK);
  const auto text_of = [](const tandril_token& r) { return std::string(r.text, r.text_len); };
  std::size_t next = 0, guards = 0, darks = 0;
  std::set<std::uint32_t> guard_numbers, dark_numbers;
  for (std::size_t i = 0; i < abi.out.token_count; ++i) {
    const tandril_token& r = abi.out.tokens[i];
    if (r.kind != TANDRIL_WORD && r.kind != TANDRIL_STRING && r.kind != TANDRIL_RAW_STRING)
      continue;
    ASSERT_LE(r.size, next) << i;
    if (r.size == next) ++next;
    if (r.kind == TANDRIL_WORD && text_of(r) == "eq_ignore_ascii_case") {
      ++guards;
      guard_numbers.insert(r.size);
    }
    if (r.kind == TANDRIL_STRING && text_of(r) == "Dark") {
      ++darks;
      dark_numbers.insert(r.size);
    }
  }
  EXPECT_EQ(guards, 6u);                // Light, l, pale, medium, Dark, Err
  EXPECT_EQ(guard_numbers.size(), 3u);  // Light's script, Medium()'s and Dark {}'s
  EXPECT_EQ(darks, 6u);
  EXPECT_EQ(dark_numbers.size(), 1u);
}

}  // namespace
}  // namespace tandril
