// The ABI's output records whole, every field included: a record's fields
// that its kind does not use are zero, whatever the caller's records held
// there, and the records are the plain encoding of the core's own output.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "abi/tandril.h"
#include "test_util.h"
#include "testing/expand_copies.h"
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

// What a kind leaves unused holds zero; a copy uses its span and its index.
::testing::AssertionResult unused_fields_zero(const tandril_token& r) {
  const bool group = r.kind == TANDRIL_GROUP, punct = r.kind == TANDRIL_PUNCT;
  const bool text = r.kind == TANDRIL_IDENT || r.kind == TANDRIL_LITERAL;
  if ((!group && !punct && r.flag != 0) || (!punct && r.ch != 0) || (!group && r.copied != 0) ||
      (!group && r.kind != TANDRIL_COPY && r.size != 0) || (!group && r.span_close != 0) ||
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
    r.copied = 1;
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
  std::size_t copies = 0;
  for (std::size_t i = 0; i < a.out.token_count; ++i) {
    const tandril_token& r = a.out.tokens[i];
    EXPECT_TRUE(unused_fields_zero(r)) << i;
    EXPECT_TRUE(same_record(r, b.out.tokens[i])) << i;
    copies += r.kind == TANDRIL_COPY;
  }
  EXPECT_EQ(copies, 1u);  // the value list, written twice
}

TEST(abi_records, are_the_encoding_of_the_core_output_each_copy_expanded) {
  const lexed_source lexed = test::lex_ok(source);
  const abi_result abi(to_records(lexed.tokens), lexed.positions.size());
  ASSERT_EQ(abi.status, TANDRIL_OK);
  pod_vector<tandril_token> expanded;
  ASSERT_TRUE(expand_copies(abi.out.tokens, abi.out.token_count, expanded));
  const test::expand_outcome direct = test::expand_catching(lexed.tokens);
  ASSERT_FALSE(direct.aborted);
  ASSERT_EQ(expanded.size(), direct.output.tokens.size());
  for (std::size_t i = 0; i < expanded.size(); ++i) {
    tandril_token r = expanded[i];
    r.copied = 0;  // the mark of a copied group, which the plain encoding has not
    EXPECT_TRUE(same_record(r, to_record(direct.output.tokens[i]))) << i;
  }
}

}  // namespace
}  // namespace tandril
