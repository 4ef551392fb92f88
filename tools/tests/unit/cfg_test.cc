// Predicate evaluation and option parsing, table-driven: each predicate is
// lexed as it would stand in `#[cfg(...)]`, against the options
// `unix`, `feature="std"` and `feature="a b"`.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "cfg.h"
#include "text/lexer.h"

namespace tandril {
namespace {

// Rows here must parse: the table test asserts `ok` before it compares `holds`, so a malformed
// predicate belongs in `error_cases`.
struct eval_case {
  const char* predicate;
  bool holds;
};

// A bare name and a name with a value are separate options: `feature` is false although
// `feature="std"` is set, and `unix = ""` is false although `unix` is set. String literals compare
// by their decoded value, so `"a\x20b"` matches `a b`. An empty `all()` holds and an empty `any()`
// does not.
const eval_case eval_cases[] = {
    {"unix", true},
    {"windows", false},
    {"r#unix", true},
    {"true", true},
    {"false", false},
    {"feature = \"std\"", true},
    {"feature = \"alloc\"", false},
    {"feature = r\"std\"", true},
    {"feature = r#\"a b\"#", true},
    {"feature = \"a\\x20b\"", true},
    {"feature", false},
    {"unix = \"\"", false},
    {"all()", true},
    {"any()", false},
    {"all(unix, feature = \"std\",)", true},
    {"all(unix, windows)", false},
    {"any(windows, unix)", true},
    {"not(windows)", true},
    {"not(not(unix))", true},
    {"not(all(unix, any(windows, not(feature = \"std\"))))", true},
};

struct error_case {
  const char* predicate;
  const char* message;
  // The prefix `#[cfg(` takes six columns, so a predicate starts at column 7 and the `1` of `a =
  // 1` is at 11. With nothing after it, as in `a =`, the `=` itself is reported, at 9.
  std::uint32_t column;  // of the reported token, within "#[cfg(" + predicate
};

const error_case error_cases[] = {
    {"", "malformed `cfg` predicate: expected a single argument here", 6},
    {"a, b", "malformed `cfg` predicate: expected a single argument here", 6},
    {"not()", "malformed `cfg` predicate: expected a single argument here", 10},
    {"not(a, b)", "malformed `cfg` predicate: expected a single argument here", 10},
    {"a = 1", "malformed `cfg` predicate: expected a string literal here", 11},
    {"a = b\"x\"", "malformed `cfg` predicate: expected a string literal here", 11},
    {"a =", "malformed `cfg` predicate: expected a string literal here", 9},
    {"a::b", "malformed `cfg` predicate: expected a valid identifier here", 7},
    {"\"a\"", "malformed `cfg` predicate: expected a valid identifier here", 7},
    {"any(a b)", "malformed `cfg` predicate: expected `,`", 13},
    {"version(\"1.0\")", "invalid predicate `version`", 7},
    {"r#all()", "invalid predicate `all`", 7},
};

// Both `feature` values stay set side by side; the second `add` does not replace the first, and
// the tables rely on finding each.
cfg_set options() {
  cfg_set set;
  set.add("unix");
  set.add("feature", "std");
  set.add("feature", "a b");
  return set;
}

/// Lexes `#[cfg(PREDICATE)]` and evaluates what the parentheses hold.
cfg_result evaluate(const std::string& predicate, lexed_source& src) {
  lex_result lexed = lex("#[cfg(" + predicate + ")]");
  // gtest's `ASSERT_*` macros need a function returning void, so a lexing failure is recorded here
  // without leaving the function.
  if (!lexed.ok) ADD_FAILURE() << lexed.error.message;
  // The caller keeps the lexed source because an error's `at` is an index into its `positions`.
  src = std::move(lexed.lexed);
  std::size_t paren = 3;  // `#`, `[`, `cfg`, then the group
  cfg_set set = options();
  // The group's own span goes along as the place to blame when no single inner token fits: the
  // empty predicate and `a, b` are both reported at column 6, the opening parenthesis.
  return eval_cfg(contents(src.tokens, paren), src.tokens[paren].sp, set);
}

TEST(cfg_eval, table) {
  for (const eval_case& c : eval_cases) {
    lexed_source src;
    const cfg_result r = evaluate(c.predicate, src);
    ASSERT_TRUE(r.ok) << c.predicate << ": " << r.error.message;
    EXPECT_EQ(r.holds, c.holds) << c.predicate;
  }
}

TEST(cfg_eval, errors_name_their_place) {
  for (const error_case& c : error_cases) {
    lexed_source src;
    const cfg_result r = evaluate(c.predicate, src);
    // This has to stop the test on a mismatch, since `error.at` is used as an index below.
    ASSERT_FALSE(r.ok) << c.predicate;
    EXPECT_EQ(r.error.message, c.message) << c.predicate;
    EXPECT_EQ(src.positions[r.error.at].column, c.column) << c.predicate;
  }
}

TEST(cfg_eval, deep_nesting_needs_no_recursion) {
  std::string predicate;
  // The depth is even, so the negations cancel and the result equals that of `unix`, which is
  // true. An odd depth would flip the expectation at the end.
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) predicate += "not(";
  predicate += "unix";
  predicate.append(depth, ')');
  lexed_source src;
  const cfg_result r = evaluate(predicate, src);
  ASSERT_TRUE(r.ok) << r.error.message;
  EXPECT_TRUE(r.holds);
}

TEST(cfg_eval, options_come_from_the_filler_only_when_asked) {
  int calls = 0;
  cfg_set set;
  set.fill_on_first_use([&](cfg_set& into) {
    ++calls;
    into.add("unix");
  });
  // Registering the filler must not run it; the first `has` does, and the second lookup, though it
  // finds nothing, must not run it again.
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(set.has("unix"));
  EXPECT_FALSE(set.has("windows"));
  EXPECT_EQ(calls, 1);
}

struct spec_case {
  const char* spec;
  bool ok;
  const char* name;    // what is set, when `ok`
  const char* value;   // null: a plain name
  std::size_t column;  // where the fault is, when not `ok`
};

// A missing or unterminated value is blamed on the `=`, column 8 in `feature=std`, and `a::b` on
// its first colon, column 2.
const spec_case spec_cases[] = {
    {"unix", true, "unix", nullptr, 0},
    {"feature=\"std\"", true, "feature", "std", 0},
    {"target_os=\"linux\"", true, "target_os", "linux", 0},
    {"r#x", true, "x", nullptr, 0},
    {"feature=std", false, nullptr, nullptr, 8},
    {"a::b", false, nullptr, nullptr, 2},
    {"=\"x\"", false, nullptr, nullptr, 1},
    {"", false, nullptr, nullptr, 1},
    {"feature=\"std", false, nullptr, nullptr, 8},
};

TEST(cfg_spec, rustc_syntax) {
  for (const spec_case& c : spec_cases) {
    // A fresh set for each row keeps an option added by an earlier one from satisfying the check.
    cfg_set set;
    const spec_result r = add_cfg_spec(c.spec, set);
    EXPECT_EQ(r.ok, c.ok) << c.spec;
    if (!c.ok) {
      EXPECT_EQ(r.error.message, "expected `key` or `key=\"value\"`") << c.spec;
      EXPECT_EQ(r.error.column, c.column) << c.spec;
      // Failing rows have a null `name`, so they must not reach the lookup below.
      continue;
    }
    EXPECT_TRUE(c.value ? set.has(c.name, c.value) : set.has(c.name)) << c.spec;
  }
}

}  // namespace
}  // namespace tandril
