// Whole expansions against reviewed token dumps: every token's kind, text,
// spacing, delimiter and span. TANDRIL_BLESS=1 rewrites the dumps; review the
// diff before keeping it.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "derive/expand.h"
#include "test_util.h"

namespace tandril {
namespace {

std::string fixture_path(const std::string& name) {
  return std::string(TANDRIL_FIXTURES) + "/derive/" + name;
}

// The generated items: each ends with the brace group of its body.
std::vector<token_stream> split_items(const token_stream& out) {
  std::vector<token_stream> items(1);
  for (std::size_t i = 0; i < out.size(); i = tree_end(out, i)) {
    items.back().insert(items.back().end(), out.begin() + static_cast<std::ptrdiff_t>(i),
                        out.begin() + static_cast<std::ptrdiff_t>(tree_end(out, i)));
    if (out[i].is_group(delimiter::brace)) items.emplace_back();
  }
  items.pop_back();
  return items;
}

struct golden_case {
  const char* name;
  std::vector<int> items;  // which of the three items the dump shows, 1-based
};

void PrintTo(const golden_case& c, std::ostream* os) { *os << c.name; }

class derive_golden : public testing::TestWithParam<golden_case> {};

TEST_P(derive_golden, matches_reviewed_dump) {
  const golden_case& c = GetParam();
  const std::string source = test::read_file(fixture_path(std::string(c.name) + ".rs"));
  ASSERT_FALSE(source.empty()) << "missing fixture " << c.name << ".rs";
  const lexed_source lexed = test::lex_ok(source);
  const expansion out = expand(lexed.tokens);
  const std::vector<token_stream> items = split_items(out.tokens);
  ASSERT_EQ(items.size(), 3u);

  std::string actual;
  for (int n : c.items) {
    actual += "item " + std::to_string(n) + "\n";
    actual += print_dump(items[static_cast<std::size_t>(n - 1)], lexed.positions, 2);
  }

  const std::string dump_path = fixture_path(std::string(c.name) + ".dump");
  const char* bless = std::getenv("TANDRIL_BLESS");
  if (bless && std::string(bless) == "1") {
    std::ofstream(dump_path, std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(actual, test::read_file(dump_path)) << "fixture " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    fixtures, derive_golden,
    testing::Values(
        // raw and non-ASCII identifiers: pattern copies, display texts
        golden_case{"display_raw_unicode", {2}},
        // no variants: empty fragments, typed empty array, 0usize
        golden_case{"empty_enum", {1, 2, 3}},
        // `V()` and `V {}` written out in constructor and pattern
        golden_case{"empty_field_lists", {1, 2}},
        // a discriminant reaches no arm
        golden_case{"discriminant", {1, 2}},
        // generics, where clause, visibility: bare name in all three headers
        golden_case{"generics", {1, 2, 3}},
        // alias, name and doc lines: 4usize values, 3usize rows
        golden_case{"listing", {1, 3}},
        // a variant named `Err`: the qualified error type
        golden_case{"err_variant", {1}},
        // user literals of every kind keep their text and span; defaults are at the call site
        golden_case{"literal_spans", {1, 3}},
        // the most values whose arms' patterns still hold their literal
        golden_case{"values_256", {1}},
        // one alias more: every arm is the guard alone, its tokens' spans unchanged
        golden_case{"values_257", {1}}),
    [](const testing::TestParamInfo<golden_case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tandril
