// text_arena on its own: the views it hands out keep their texts while it
// grows and when it moves, and a text larger than a block still fits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/text_arena.h"

namespace tandril {
namespace {

TEST(text_arena, views_stay_valid_as_blocks_are_added) {
  text_arena texts;
  std::vector<std::string> expected;
  std::vector<text_view> views;
  for (int i = 0; i < 5000; ++i) {  // well past one block
    expected.push_back("text " + std::to_string(i));
    views.push_back(texts.copy(expected.back()));
  }
  for (std::size_t i = 0; i < views.size(); ++i) EXPECT_EQ(std::string(views[i]), expected[i]);
}

TEST(text_arena, joins_and_copies) {
  text_arena texts;
  EXPECT_EQ(std::string(texts.join("head ", "tail")), "head tail");
  EXPECT_EQ(std::string(texts.join("", "tail")), "tail");
  EXPECT_EQ(std::string(texts.join("head", "")), "head");
  EXPECT_TRUE(texts.join("", "").empty());
  EXPECT_TRUE(texts.copy("").empty());
}

TEST(text_arena, a_text_larger_than_a_block_gets_its_own) {
  text_arena texts;
  const text_view small = texts.copy("before");
  const std::string large(100000, 'x');
  const text_view copy = texts.copy(large);
  const text_view after = texts.copy("after");
  EXPECT_EQ(std::string(copy), large);
  EXPECT_EQ(std::string(small), "before");
  EXPECT_EQ(std::string(after), "after");
}

TEST(text_arena, room_and_keep_take_only_what_is_kept) {
  text_arena texts;
  char* at = texts.room(10);
  at[0] = 'a';
  at[1] = 'b';
  const text_view kept = texts.keep(at, at + 2);
  const text_view next = texts.copy("c");
  EXPECT_EQ(std::string(kept), "ab");
  EXPECT_EQ(next.data(), at + 2);  // the unused room is handed out again
}

TEST(text_arena, views_survive_a_move) {
  text_arena first;
  const text_view a = first.copy("kept across a move");
  text_arena second = static_cast<text_arena&&>(first);
  EXPECT_EQ(std::string(a), "kept across a move");
  text_arena third;
  third.copy("released on assignment");  // LeakSanitizer sees that it is
  third = static_cast<text_arena&&>(second);
  EXPECT_EQ(std::string(a), "kept across a move");
  // A moved-from arena is an empty one.
  EXPECT_EQ(std::string(first.copy("again")), "again");  // NOLINT(bugprone-use-after-move)
}

}  // namespace
}  // namespace tandril
