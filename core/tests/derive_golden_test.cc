// Whole expansions against reviewed token dumps: every token's kind, text,
// spacing, delimiter and span. TANDRIL_BLESS=1 rewrites the dumps; review the
// diff before keeping it.
#include <algorithm>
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

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The lines that differ, `-` the reviewed dump's and `+` the expansion's,
// with `context` lines around each run and `@@ line N` before each hunk.
std::string line_diff(const std::string& expected, const std::string& actual, std::size_t context) {
  const std::vector<std::string> a = lines_of(expected), b = lines_of(actual);
  // The longest common subsequence from every pair of suffixes.
  std::vector<std::vector<std::size_t>> common(a.size() + 1,
                                               std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = a.size(); i-- > 0;)
    for (std::size_t j = b.size(); j-- > 0;)
      common[i][j] =
          a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  struct line {
    char mark;           // ' ', '-' or '+'
    std::size_t number;  // in the reviewed dump, 1-based
    const std::string* text;
  };
  std::vector<line> edit;
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      edit.push_back({' ', i + 1, &a[i]});
      ++i, ++j;
    } else if (i < a.size() && (j == b.size() || common[i + 1][j] >= common[i][j + 1])) {
      edit.push_back({'-', i + 1, &a[i++]});
    } else {
      edit.push_back({'+', i + 1, &b[j++]});
    }
  }
  // A line is shown when a change lies within `context` lines of it.
  std::vector<bool> shown(edit.size());
  for (std::size_t k = 0; k < edit.size(); ++k)
    if (edit[k].mark != ' ')
      for (std::size_t n = k > context ? k - context : 0; n < edit.size() && n <= k + context; ++n)
        shown[n] = true;
  std::string out;
  for (std::size_t k = 0; k < edit.size(); ++k) {
    if (!shown[k]) continue;
    if (k == 0 || !shown[k - 1]) out += "@@ line " + std::to_string(edit[k].number) + "\n";
    out += edit[k].mark + (" " + *edit[k].text) + "\n";
  }
  return out;
}

TEST(line_diff, shows_changed_lines_with_their_context) {
  const std::string expected = "a\nb\nc\nd\ne\nf\ng\nh\n";
  EXPECT_EQ(line_diff(expected, "a\nb\nc\nD\ne\nf\ng\nh\ni\n", 1),
            "@@ line 3\n  c\n- d\n+ D\n  e\n@@ line 8\n  h\n+ i\n");
  // Changes closer than twice the context share one hunk.
  EXPECT_EQ(line_diff(expected, "a\nB\nc\nD\ne\nf\ng\nh\n", 1),
            "@@ line 1\n  a\n- b\n+ B\n  c\n- d\n+ D\n  e\n");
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
  const std::string expected = test::read_file(dump_path);
  // The diff alone: a dump runs to a few hundred lines.
  EXPECT_TRUE(actual == expected)
      << "fixture " << c.name << ": the expansion differs from " << dump_path << "\n"
      << line_diff(expected, actual, 3)
      << "If the change is meant, bless: TANDRIL_BLESS=1 tandril_tests "
         "--gtest_filter='fixtures/derive_golden.*' in the CMake build tree, then review "
         "git diff core/tests/fixtures/derive before keeping it.";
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
        // the most values written as a chain of arms, each pattern holding its literal
        golden_case{"values_256", {1}},
        // one alias more: the table, its literals' spans those of the chain
        golden_case{"values_257", {1}}),
    [](const testing::TestParamInfo<golden_case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tandril
