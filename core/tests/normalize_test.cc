// NFC of identifiers, as rustc applies it before a derive sees them. The
// whole of NormalizationTest.txt and the characters newer than Debian's
// Unicode data are checked against rustc by core/text/check_nfc.py; these
// cases pin the parts of the algorithm, and the lexer's use of it.
#include <gtest/gtest.h>

#include <string>

#include "test_util.h"
#include "text/normalize.h"

namespace tandril {
namespace {

struct nfc_case {
  const char* what;
  const char* input;
  const char* nfc;
};

const nfc_case nfc_cases[] = {
    {"ASCII is left alone", "plain_Ident1", "plain_Ident1"},
    {"base and mark compose", "A\u030Angstro\u0308m", "\u00C5ngstr\u00F6m"},
    {"composed text is left alone", "\u00C5ngstr\u00F6m", "\u00C5ngstr\u00F6m"},
    {"a singleton decomposes for good", "\u212B", "\u00C5"},
    {"an excluded composite stays decomposed", "\u0958", "\u0915\u093C"},
    {"marks are put in class order", "a\u0301\u0316", "\u00E1\u0316"},
    {"a mark of the same class blocks", "a\u0301\u0301", "\u00E1\u0301"},
    {"a mark of a lower class does not block", "a\u0316\u0301", "\u00E1\u0316"},
    {"composition goes on after a composite", "e\u0323\u0302", "\u1EC7"},
    {"a starter between blocks", "a\u0062\u0301", "a\u0062\u0301"},
    {"Hangul L V T", "\u1100\u1161\u11A8", "\uAC01"},
    {"Hangul LV then T", "\uAC00\u11A8", "\uAC01"},
    {"Hangul LVT decomposes and composes again", "\uAC01", "\uAC01"},
    {"a composite of Unicode 16, as rustc 1.95 composes it", "\U0001611E\U0001611E", "\U00016121"},
    {"a mark of Unicode 17 with its class", "a\u1ADD\u0301", "\u00E1\u1ADD"},
};

TEST(nfc, table) {
  for (const nfc_case& c : nfc_cases) EXPECT_EQ(to_nfc(c.input), c.nfc) << c.what;
}

TEST(nfc, lexer_normalises_identifiers_lifetimes_and_raw_identifiers) {
  const lexed_source lexed = test::lex_ok("A\u030A r#e\u0301 'e\u0301 \"A\u030A\"");
  ASSERT_EQ(lexed.tokens.size(), 5u);
  EXPECT_EQ(lexed.tokens[0].text, "\u00C5");
  EXPECT_EQ(lexed.tokens[1].text, "r#\u00E9");
  EXPECT_EQ(lexed.tokens[3].text, "\u00E9");
  EXPECT_EQ(lexed.tokens[4].text, "\"A\u030A\"") << "literals keep what was written";
}

}  // namespace
}  // namespace tandril
