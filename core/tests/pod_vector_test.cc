// pod_vector on its own: growth keeps the contents, inserts and erases agree
// with std::vector's, copies are independent, and a range or an element of
// the vector itself may be inserted or pushed while the storage grows (the
// builder copies trees of its own output so).
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <vector>

#include "syntax/pod_vector.h"

namespace tandril {
namespace {

pod_vector<int> numbers(int n) {
  pod_vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(i);
  return v;
}

std::vector<int> contents(const pod_vector<int>& v) { return {v.begin(), v.end()}; }

TEST(pod_vector, growth_keeps_every_element) {
  const pod_vector<int> v = numbers(1000);
  ASSERT_EQ(v.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(v[static_cast<std::size_t>(i)], i);
}

TEST(pod_vector, pushes_its_own_element_while_growing) {
  pod_vector<int> v = numbers(8);  // the first allocation holds 8
  for (int i = 0; i < 100; ++i) v.push_back(v[0]);
  for (std::size_t i = 8; i < v.size(); ++i) EXPECT_EQ(v[i], 0);
}

// Each case inserts `[first, last)` of a source before `at`, as std::vector does.
TEST(pod_vector, insert_matches_std_vector) {
  struct insert_case {
    const char* what;
    int size;
    std::size_t at, first, last;
    bool from_itself;
  };
  const insert_case cases[] = {
      {"at the end", 5, 5, 0, 3, false},
      {"at the start", 5, 0, 1, 4, false},
      {"in the middle", 5, 2, 0, 5, false},
      {"nothing", 5, 2, 1, 1, false},
      {"into an empty vector", 0, 0, 0, 3, false},
      {"its own range at the end, growing", 8, 8, 2, 8, true},
      {"its own range before itself", 8, 1, 3, 6, true},
      {"its own range after the insertion point", 8, 6, 0, 4, true},
      {"all of itself in its middle", 8, 4, 0, 8, true},
  };
  for (const insert_case& c : cases) {
    SCOPED_TRACE(c.what);
    pod_vector<int> v = numbers(c.size);
    const pod_vector<int> other = numbers(10);
    std::vector<int> expected = contents(v);
    const std::vector<int> source = c.from_itself ? contents(v) : contents(other);
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(c.at),
                    source.begin() + static_cast<std::ptrdiff_t>(c.first),
                    source.begin() + static_cast<std::ptrdiff_t>(c.last));
    const int* from = c.from_itself ? v.data() : other.data();
    const int* at = v.insert(v.begin() + c.at, from + c.first, from + c.last);
    EXPECT_EQ(at, v.begin() + c.at);
    EXPECT_EQ(contents(v), expected);
  }
}

TEST(pod_vector, erases_ranges_and_elements) {
  pod_vector<int> v = numbers(6);
  EXPECT_EQ(v.erase(v.begin() + 1, v.begin() + 3), v.begin() + 1);
  EXPECT_EQ(contents(v), (std::vector<int>{0, 3, 4, 5}));
  v.erase(v.begin() + 3);
  EXPECT_EQ(contents(v), (std::vector<int>{0, 3, 4}));
  v.erase(v.begin(), v.end());
  EXPECT_TRUE(v.empty());
}

TEST(pod_vector, copies_are_independent_and_moves_empty_the_source) {
  pod_vector<int> a = numbers(3);
  pod_vector<int> b = a;
  b[0] = 7;
  EXPECT_EQ(a[0], 0);
  a = b;
  EXPECT_EQ(contents(a), (std::vector<int>{7, 1, 2}));
  const pod_vector<int>& self = a;
  a = self;
  EXPECT_EQ(contents(a), (std::vector<int>{7, 1, 2}));

  pod_vector<int> c = static_cast<pod_vector<int>&&>(a);
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_EQ(contents(c), (std::vector<int>{7, 1, 2}));
  c = static_cast<pod_vector<int>&&>(b);
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(contents(c), (std::vector<int>{7, 1, 2}));
  a.push_back(1);  // a moved-from vector is an empty one
  EXPECT_EQ(contents(a), std::vector<int>{1});
}

TEST(pod_vector, resize_value_initialises_and_shrinks) {
  pod_vector<int> v = numbers(2);
  v.resize(5);
  EXPECT_EQ(contents(v), (std::vector<int>{0, 1, 0, 0, 0}));
  v.resize(1);
  EXPECT_EQ(contents(v), std::vector<int>{0});
  v.clear();
  EXPECT_TRUE(v.empty());
}

TEST(pod_vector, a_size_past_memory_throws_bad_alloc_without_allocating) {
  pod_vector<long> v;
  EXPECT_THROW(v.reserve(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
  EXPECT_THROW(v.reserve(static_cast<std::size_t>(-1)), std::bad_alloc);
  EXPECT_TRUE(v.empty());
  v.push_back(1);  // still usable
  EXPECT_EQ(v.size(), 1u);
}

}  // namespace
}  // namespace tandril
