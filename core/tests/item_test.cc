// Item parser: derive inputs from source text, summarised as one line each;
// invalid inputs with their first message and its spans; fragments of
// `macro_rules!` as invisible groups; nesting a million groups deep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/builder.h"
#include "syntax/item.h"
#include "test_util.h"

namespace tandril {
namespace {

using test::lex_fragments;

// The tokens of `r`, groups shown only when invisible (`@`), a blank only
// between two words.
std::string text_of(token_range r) {
  // Tokens lie flat, a group followed directly by its contents, so stepping one index at a time
  // also visits what is nested in a group. `alias = "x"` comes out as `alias="x"`, and `@(a) + 1`
  // as `@a+1`.
  std::string out;
  // Remembers whether the last token written was a word, so that two neighbours such as `pub x` do
  // not run together as `pubx`.
  bool word = false;
  for (std::size_t i = r.begin; i < r.end; ++i) {
    const token& t = r[i];
    if (t.kind == token_kind::group) {
      // Skipping a group leaves `word` as it was, so words on either side of its opening still get
      // their blank. A visible group leaves no trace in the text. The mark on an invisible one
      // lets a test tell a fragment that the parser unwrapped from one that it kept.
      if (t.delim == delimiter::none) out += '@';  // a fragment left in the range
      continue;
    }
    // Literals count as words too. Words carry their spelling in `text`, while a punctuation token
    // carries its one character in `ch`.
    const bool is_word = t.kind != token_kind::punct;
    if (word && is_word) out += ' ';
    out += is_word ? std::string(t.text) : std::string(1, t.ch);
    word = is_word;
  }
  return out;
}

// Renders an attribute from the positions the parser stored, so a wrong position changes the text.
// `path` and `value` are ranges, `args` is the index of the argument group in `ts`. A bare path
// such as `#[inline]` takes neither branch. Arguments shrink to their delimiters: `#[tandril(alias
// = "x")]` becomes `#[tandril(..)]`, so a test that cares about the arguments must look at them
// itself.
std::string attribute_text(const token_stream& ts, const attribute& a) {
  std::string out = "#[" + text_of(a.path);
  if (a.style == attr_style::list) {
    const delimiter d = ts[a.args].delim;
    // Braces are the fallback here: a delimiter that is neither a parenthesis nor a bracket prints
    // as `{..}`.
    out += d == delimiter::parenthesis ? "(..)" : d == delimiter::bracket ? "[..]" : "{..}";
  } else if (a.style == attr_style::name_value) {
    out += " = " + text_of(a.value);
  }
  return out + "]";
}

// `kind Name #[item attrs] | #[attrs] Variant(fields) =` with `(n)` or `{n}`
// for the field count and a trailing `=` for a discriminant.
std::string summary(const token_stream& ts) {
  // The result names tokens by index, so `ts` must be the very stream that was parsed; the texts
  // below are looked up in it.
  const parse_result r = parse_derive_input(ts);
  // Turning a failure into text lets one table hold accepted and rejected inputs side by side. The
  // spans are dropped, so tests of error positions call the parser directly.
  if (!r.ok) return "error: " + std::string(r.error.text);
  const derive_input& in = r.input;
  std::string out = in.data == data_kind::enum_     ? "enum "
                    : in.data == data_kind::struct_ ? "struct "
                                                    : "union ";
  out += ts[in.ident].text;
  // The first `item_attrs` entries of `attrs` belong to the item itself. Those of the variants are
  // fetched through `attributes_of`, which keeps the two kinds apart in the summary.
  for (std::size_t k = 0; k < in.item_attrs; ++k) out += " " + attribute_text(ts, in.attrs[k]);
  // The expected lines for structs and unions hold no variants, so their summary ends with the
  // name and the item's attributes. A struct row therefore shows that the whole item was accepted,
  // but not how its fields were counted.
  for (const variant& v : in.variants) {
    out += " |";
    for (const attribute& a : in.attributes_of(v)) out += " " + attribute_text(ts, a);
    out += " " + std::string(ts[v.ident].text);
    // The count is printed even when it is zero: `B()` gives `B(0)` and `C {}` gives `C{0}`, while
    // the unit variant `A` gets no suffix. This keeps the three forms distinct.
    if (v.fields == fields_kind::unnamed) out += "(" + std::to_string(v.field_count) + ")";
    if (v.fields == fields_kind::named) out += "{" + std::to_string(v.field_count) + "}";
    // a discriminant: the token after the identifier and its fields is `=`
    std::size_t next = v.ident + 1;
    // The fields are one group right after the name, and tree_end steps over it with everything
    // inside. A unit variant has no such group, so its next token is already the candidate.
    if (v.fields != fields_kind::unit) next = tree_end(ts, next);
    // The bound matters: closing delimiters are no tokens of their own, so in `enum E { A }` the
    // name `A` is the last token and `next` equals `ts.size()`.
    if (next < ts.size() && ts[next].is_punct('=')) out += " =";
  }
  return out;
}

// Uses lex_fragments, so `@(..)` in a source stands for an invisible group. The lexed tokens live
// until the end of this statement, which is enough because the summary is a string of its own.
std::string summary(const std::string& source) { return summary(lex_fragments(source).tokens); }

// One table row: a source and the exact summary wanted for it, which may also be an `error: ..`
// line.
struct case_ {
  const char* source;
  const char* expected;
};

// Covers the accepted grammar by whole summaries. `G(u8, Vec<u8>,)` must give `G(2)`: the trailing
// comma adds no field. In `V(pub (crate::X, u8), pub (self::Y), pub(in a) (u8))` the count is 3,
// because the comma inside the tuple type separates no fields.
TEST(item_parser, reads_every_item_form) {
  const case_ cases[] = {
      {"enum E { A, B(), C {}, D(u8), F { x: u8 }, G(u8, Vec<u8>,), }",
       "enum E | A | B(0) | C{0} | D(1) | F{1} | G(2)"},
      {"enum E {}", "enum E"},
      {"enum r#enum { r#match, Größe }", "enum r#enum | r#match | Größe"},
      // keywords of some editions only are identifiers as they arrive
      {"enum async { try, dyn, await, gen, union, A }",
       "enum async | try | dyn | await | gen | union | A"},
      {"struct dyn<async, const try: u8> where async: gen { await: async, gen: dyn }",
       "struct dyn"},
      {"struct S;", "struct S"},
      {"struct union;", "struct union"},
      {"pub struct S<T>(pub T, pub(crate) Vec<T>, pub (u8, u16), crate::X) where T: Copy;",
       "struct S"},
      {"struct S<T> where T: Copy;", "struct S"},
      {"struct S<T> where T: Copy { pub(in crate::a) x: HashMap<K, V>, y: fn(u8) -> u8, "
       "z: Box<dyn Fn(u8) -> Vec<u8> + 'static>, w: [u8; N], t: (u8, u16), "
       "u: <T as Iterator>::Item, v: &'a mut [Option<Vec<u8>>], }",
       "struct S"},
      {"struct S { x: u8 = 3, y: Vec<u8, u16> = Vec::<u8, u16>::new() }", "struct S"},
      {"union U { a: u8, b: ManuallyDrop<String> }", "union U"},
      {"pub(crate) union union { x: u8 }", "union union"},
      {"pub(self) struct S {}", "struct S"},
      {"pub(super) enum E { pub A, pub(crate) B(pub u8, pub(self) u16) }", "enum E | A | B(2)"},
      // `pub (..)` holding more than `crate`, `self` or `super` is `pub` and a tuple type
      {"enum E { V(pub (crate::X, u8), pub (self::Y), pub(in a) (u8)) }", "enum E | V(3)"},
      {"pub(in self::a) struct X;", "struct X"},
      // generics, before and after the where clause
      {"enum E<'a: 'b + 'c, 'b, 'c, T: Clone + ?Sized + for<'x> Fn(&'x u8) -> u8, U = Vec<u8>,"
       " const N: usize = 3, const M: usize = { 1 + 2 }, V: Into<Vec<u8>>, W: ,>"
       " where T: Clone, Vec<T>: Debug, for<'x> &'x T: Send, 'a: 'b, { A(T) }",
       "enum E | A(1)"},
      {"struct S<#[cfg(x)] T, const N: i32 = -1, X = <T as Tr>::A>(T) where T: Into<Vec<u8>>;",
       "struct S"},
      {"enum E<> where {}", "enum E"},
      {"struct S<T>(T) where #[cfg(x)] T: Copy;", "struct S"},
      {"struct S<T: Fn() -> Vec<u8>>(T);", "struct S"},
      // attribute forms
      {"#[derive(Debug)] #[inline] #[doc = \"x\"] #[a::b] #[::c] #[w[1]] #[z{1}] "
       "#[unsafe(no_mangle)] #[a::b = 1 + 2] enum E { #[tandril(alias = \"x\")] #[doc = r\" d\"] "
       "A }",
       "enum E #[derive(..)] #[inline] #[doc = \"x\"] #[a::b] #[::c] #[w[..]] #[z{..}] "
       "#[unsafe(..)] #[a::b = 1+2] | #[tandril(..)] #[doc = r\" d\"] A"},
      {"enum E { #[a] #[b(c)] A(#[x] u8, #[y] pub u16), #[c] B { #[d] x: u8 } }",
       "enum E | #[a] #[b(..)] A(2) | #[c] B{1}"},
      {"enum E { A(u8) = 1, B { x: u8 } = 2 }", "enum E | A(1) = | B{1} ="},
  };
  // A mismatch does not stop the loop, so one run reports the failing rows together, with their
  // sources.
  for (const case_& c : cases) EXPECT_EQ(summary(c.source), c.expected) << c.source;
}

// The skipper has to decide for each `<` whether it opens generic arguments, and both mistakes
// must show. In `F = x as Vec<u8, u16>::Y` the comma belongs to the type, and stopping there would
// leave `u16` to be read as a variant. In `G = a < b, H = c > d` the comma ends the discriminant,
// and taking `< b, H = c >` for arguments would swallow `H`.
TEST(item_parser, skips_discriminants_up_to_the_comma_that_ends_them) {
  // `<` opens generic arguments after `::`, at the start of an operand, in the
  // type after `as` or `->`, and in closure parameters; elsewhere it compares.
  const char* source =
      "enum E { A = f::<u8, u16>() as isize, B = 1 << 2, C = { X, Y }.0,"
      " D = (|a, b| a + b)(1, 2), E = <T as Tr>::C, F = x as Vec<u8, u16>::Y,"
      " G = a < b, H = c > d, I = a << b >> c <= d >= e <<= f, J = x as u8 + y as i32 | z,"
      " K = |a, b| a + b, L = || 1, M = |a: Vec<u8, u16>| -> Vec<u8, u16> { a },"
      " N = m!(a, b), O = S { a, b }.a, P = if a < b { 1 } else { 2 }, Q = a || b,"
      " R = &x as *const Vec<u8, u16> as usize, S = -1, T = <<T as A>::B as C<u8, u16>>::D,"
      " U = x.f::<u8, u16>(y), V = x as fn(u8, u16) -> u8 as usize, W = a.0 < b.1,"
      " X = x as &'a dyn Tr<u8, u16>, Y = move || a < b, AB = x as &dyn Fn(u8, u16) -> Vec<u8, "
      "u16>,"
      " AA = x as for<'a> fn(&'a u8) -> Tr<u8, u16>, AC = for<'a, 'b> |x: &'a u8| x,"
      " AD = if <Vec<u8, u16>>::C { 1 } else { 2 }, AE = x as Vec::<u8, u16>,"
      " AF = x as <T as Tr>::A<u8, u16>, AG = f()? < 1, Z }";
  // One enum holds the whole list, so a lost variant is missing by name from the summary and an
  // early stop shows as an error or an extra variant. `Z`, without a discriminant, proves that the
  // one before it ended in the right place.
  EXPECT_EQ(summary(source),
            "enum E | A = | B = | C = | D = | E = | F = | G = | H = | I = | J = | K = | L = "
            "| M = | N = | O = | P = | Q = | R = | S = | T = | U = | V = | W = | X = | Y = | AB = "
            "| AA = | AC = | AD = | AE = | AF = | AG = | Z");
}

// Crosses five words, three places and seven operators, 105 sources in all, then checks a table of
// cases where the word does act as a keyword. Both halves are needed: a parser that read these
// words as plain identifiers everywhere would pass the first half and fail on `async |a, b| a`.
TEST(item_parser, reads_edition_dependent_words_in_discriminants_as_rustc_does) {
  // On edition 2015 each word is an identifier: an operand, a path segment or
  // a field, followed by an operator. A later `>` or `|` shows where the
  // discriminant ends: taking the operator for generic arguments or closure
  // parameters would swallow the comma before it.
  const char* const words[] = {"async", "await", "dyn", "try", "gen"};
  // The `%` marks where the word goes: alone as an operand, as the last segment of a path, or as a
  // field after a dot.
  const char* const places[] = {"%", "m::%", "X.%"};
  // Each operator starts with `<` or `|`, the two characters that could also open generic
  // arguments or closure parameters.
  const char* const operators[] = {"<", "<=", "<<", "<<=", "|", "||", "|="};
  for (const char* w : words)
    for (const char* place : places)
      for (const char* op : operators) {
        // A fresh copy for each round, since the replacement below changes it: `m::%` with `async`
        // becomes `m::async`.
        std::string operand = place;
        operand.replace(operand.find('%'), 1, w);
        // Picks the character that would complete the wrong reading, judged by the first character
        // of the operator, so `<<=` gets `>` and `|=` gets `|`.
        const char* closer = op[0] == '<' ? ">" : "|";
        // For `async`, `%` and `<` this builds `enum E { V = async < 1, U = 2 > 3, W = async <
        // async }`. Read as generic arguments, `< 1, U = 2 >` would hide the variant `U`. `W` puts
        // the word after the operator as well, and ends with the group instead of a comma.
        const std::string source = "enum E { V = " + operand + " " + op + " 1, U = 2 " + closer +
                                   " 3, W = " + operand + " " + op + " " + operand + " }";
        EXPECT_EQ(summary(source), "enum E | V = | U = | W =") << source;
      }
  // Where a word is a keyword, it is read as one.
  const case_ keywords[] = {
      // an async closure with a comma in its parameters: only the closure's reading holds
      {"enum E { V = async |a, b| a, W }", "enum E | V = | W"},
      {"enum E { V = async |a: Vec<u8, u16>, b| a < b, W }", "enum E | V = | W"},
      {"enum E { V = async move |a, b| a, U = async use |a, b| a, T = use |a, b| a, W }",
       "enum E | V = | U = | T = | W"},
      // every other reading of `async |` ends where the identifier's does
      {"enum E { V = async |a| a < 1, U = 2 > 1, W = async || a < b }", "enum E | V = | U = | W ="},
      {"enum E { V = async { 1 } < 2, U = async gen { 1 }, W = gen move { 1 } | 2 }",
       "enum E | V = | U = | W ="},
      {"enum E { V = x.await < 1, U = 2 > 1, W = x..async << 1 }", "enum E | V = | U = | W ="},
      {"enum E { V = x.f::<u8, u16>(), U = m::async::<u8, u16>(), W = x.0.1 < 2 }",
       "enum E | V = | U = | W ="},
  };
  // In the first row the identifier's reading, `async | a`, would end at the comma and leave `b|
  // a` as the next variant, which is no valid one. The closure's reading takes that comma as part
  // of its parameters and reaches `W`.
  for (const case_& c : keywords) EXPECT_EQ(summary(c.source), c.expected) << c.source;
}

// path_is must match one plain identifier exactly. Longer paths, a leading `::`, the raw form and
// a different case are refused, while the attribute's style makes no difference. Invisible groups
// around the meta or the path are looked through, but what they hold is judged by the same rule,
// so `@(@(::tandril))` is still refused.
TEST(item_parser, tests_attribute_paths) {
  const struct {
    const char* attr;
    bool is_tandril;
  } cases[] = {
      {"#[tandril]", true},          {"#[tandril(alias = \"x\")]", true},
      {"#[tandril = 1]", true},      {"#[tandril[x]]", true},
      {"#[::tandril]", false},       {"#[tandril::x]", false},
      {"#[x::tandril(a)]", false},   {"#[r#tandril]", false},
      {"#[Tandril]", false},         {"#[tandrils]", false},
      {"#[@(tandril(a))]", true},    {"#[@(tandril) = 1]", true},
      {"#[@(@(::tandril))]", false},
  };
  for (const auto& c : cases) {
    // The attribute sits on a variant, and the item has none of its own, so it is the single entry
    // of `attrs`.
    const lexed_source lexed = lex_fragments(std::string("enum E { ") + c.attr + " A }");
    const parse_result r = parse_derive_input(lexed.tokens);
    // These three must hold before `attrs[0]` is read, so they end the test instead of letting it
    // go on.
    ASSERT_TRUE(r.ok) << c.attr << ": " << r.error.text;
    ASSERT_EQ(r.input.variants.size(), 1u);
    ASSERT_EQ(r.input.attrs.size(), 1u);
    // Compares with the expected flag instead of asserting true, so refused paths are tested as
    // strictly as accepted ones.
    EXPECT_EQ(path_is(r.input.attrs[0], "tandril"), c.is_tandril) << c.attr;
  }
}

// The call site needs its own word because its entry in `positions` is no place in the source. For
// other spans `at` checks the index, so a span outside the table throws instead of reading past
// its end.
std::string span_text(const lexed_source& lexed, span sp) {
  return sp == call_site ? "call" : position_text(lexed.positions.at(sp));
}

// Each row pins the message and both ends of its span. They differ where several tokens are at
// fault: in `enum E {} struct S;` the surplus runs from `struct` at 1:11 to `;` at 1:19. In `enum
// E { A = a < b, c > d }` the comma ends the discriminant, `c` becomes a variant, and the fault is
// the `>` at 1:23.
TEST(item_parser, rejects_what_is_no_derive_input) {
  // The end of a group's contents is shown at its closing delimiter, as rustc
  // shows it; the end of the whole input at the call site.
  const struct {
    const char* source;
    const char* message;
    // Where the first and the last token of the fault begin, as `line:column`, or `call` for the
    // call site. For a single token the two are equal.
    const char* start;
    const char* end;
  } cases[] = {
      {"", "unexpected end of input, expected one of `enum`, `struct` or `union`", "call", "call"},
      {"fn f() {}", "expected one of `enum`, `struct` or `union`", "1:1", "1:1"},
      {"crate struct S;", "expected one of `enum`, `struct` or `union`", "1:1", "1:1"},
      {"union {}", "expected one of `enum`, `struct` or `union`", "1:1", "1:1"},
      {"enum", "unexpected end of input, expected identifier", "call", "call"},
      {"enum match {}", "expected identifier", "1:6", "1:6"},
      {"enum E", "unexpected end of input, expected one of `<`, `where` or `{`", "call", "call"},
      {"enum E;", "expected one of `<`, `where` or `{`", "1:7", "1:7"},
      {"enum E<T> ;", "expected `where` or `{`", "1:11", "1:11"},
      {"union U;", "expected one of `<`, `where` or `{`", "1:8", "1:8"},
      {"union U(u8);", "expected one of `<`, `where` or `{`", "1:8", "1:8"},
      {"struct S", "unexpected end of input, expected one of `<`, `where`, `{`, `(` or `;`", "call",
       "call"},
      {"struct S(u8)", "unexpected end of input, expected `where` or `;`", "call", "call"},
      {"struct S(u8) where", "unexpected end of input, expected `;`", "call", "call"},
      {"struct S(u8) where T: Copy {}", "expected `;`", "1:28", "1:28"},
      {"struct S<T> where T: Copy", "unexpected end of input, expected `{` or `;`", "call", "call"},
      // trailing tokens: from the first to the last
      {"enum E {} struct S;", "unexpected token", "1:11", "1:19"},
      {"struct S {};", "unexpected token", "1:12", "1:12"},
      // attributes
      {"#![x] enum E {}", "an inner attribute is not permitted in this context", "1:1", "1:3"},
      {"enum E { #![x] A }", "an inner attribute is not permitted in this context", "1:10", "1:12"},
      {"# enum E {}", "expected `[`", "1:3", "1:3"},
      {"#", "unexpected end of input, expected `[`", "call", "call"},
      {"#[] enum E {}", "unexpected end of input, expected identifier", "1:3", "1:3"},
      {"#[a::] enum E {}", "unexpected end of input, expected identifier", "1:6", "1:6"},
      {"#[a b] enum E {}", "expected one of `(`, `::`, `=`, `[`, `]` or `{`", "1:5", "1:5"},
      {"#[a = ] enum E {}", "unexpected end of input, expected expression", "1:7", "1:7"},
      {"#[a(b) c] enum E {}", "expected `]`", "1:8", "1:8"},
      {"#[1] enum E {}", "expected identifier", "1:3", "1:3"},
      // visibility
      {"pub(in) struct S;", "unexpected end of input, expected identifier", "1:7", "1:7"},
      {"pub(in a b) struct S;", "expected `)`", "1:10", "1:10"},
      // generics and where clauses
      {"enum E<T { }", "expected one of `,`, `:`, `=` or `>`", "1:10", "1:10"},
      {"enum E<T: Clone { }", "expected `,` or `>`", "1:17", "1:17"},
      {"enum E<T: Into<u8 { }", "unexpected end of input, expected `>`", "call", "call"},
      {"enum E<T", "unexpected end of input, expected one of `,`, `:`, `=` or `>`", "call", "call"},
      {"enum E<1> {}", "expected one of `>`, `const`, identifier or lifetime", "1:8", "1:8"},
      {"enum E<const N> {}", "expected `:`", "1:15", "1:15"},
      {"enum E<T = > {}", "expected type", "1:12", "1:12"},
      {"enum E where T {}", "expected `:`", "1:16", "1:16"},
      // types are skipped, not checked: the fault shows where the bound ends
      {"enum E where T: Copy T: Clone {}", "expected `,`", "1:23", "1:23"},
      // fields
      {"struct S { x }", "unexpected end of input, expected `:`", "1:14", "1:14"},
      {"struct S { x: }", "unexpected end of input, expected type", "1:15", "1:15"},
      {"struct S { fn: u8 }", "expected identifier", "1:12", "1:12"},
      {"struct S { x: u8 y: u8 }", "expected `,`", "1:19", "1:19"},
      {"struct S { x: Vec<u8 }", "unexpected end of input, expected `>`", "1:22", "1:22"},
      {"struct S { x: u8 = }", "unexpected end of input, expected expression", "1:20", "1:20"},
      {"struct S(u8,,);", "expected type", "1:13", "1:13"},
      {"struct S(x: u8);", "expected `,`", "1:11", "1:11"},
      // variants
      {"enum E { A B }", "expected `,`", "1:12", "1:12"},
      {"enum E { _ }", "expected identifier", "1:10", "1:10"},
      {"enum E { A, , }", "expected identifier", "1:13", "1:13"},
      {"enum E { A = }", "unexpected end of input, expected expression", "1:14", "1:14"},
      {"enum E {\n  A =\n}", "unexpected end of input, expected expression", "3:1", "3:1"},
      {"enum E { A = , B }", "expected expression", "1:14", "1:14"},
      {"enum E { A(u8) B }", "expected `,`", "1:16", "1:16"},
      {"enum E { A = x as Vec<u8 }", "unexpected end of input, expected `>`", "1:26", "1:26"},
      {"enum E { A = |a, b }", "unexpected end of input, expected `|`", "1:20", "1:20"},
      // neither reading holds: the async closure's fault is shown
      {"enum E { A = async |a, b: u8 }", "unexpected end of input, expected `|`", "1:30", "1:30"},
      {"enum E { A = a < b, c > d }", "expected `,`", "1:23", "1:23"},
      {"enum E { #[a] }", "unexpected end of input, expected identifier", "1:15", "1:15"},
  };
  // lex_ok comes first, so a row must be valid for the lexer and can fail in the parser alone.
  // `lexed` is kept in a variable because its positions are needed to turn the error's spans into
  // text.
  for (const auto& c : cases) {
    const lexed_source lexed = test::lex_ok(c.source);
    const parse_result r = parse_derive_input(lexed.tokens);
    // Ends the test at the first source that is wrongly accepted, since there would be no error to
    // compare.
    ASSERT_FALSE(r.ok) << c.source;
    EXPECT_EQ(r.error.text, c.message) << c.source;
    EXPECT_EQ(span_text(lexed, r.error.start), c.start) << c.source;
    EXPECT_EQ(span_text(lexed, r.error.end), c.end) << c.source;
  }
}

// Tries each word where a name is required: as the item, as a variant and as a named field. The
// comparison covers the whole summary, so accepting a word in one of these places fails too.
TEST(item_parser, refuses_the_words_no_edition_allows_as_identifiers) {
  // strict keywords of every edition, `_`, and the words reserved in all
  const char* const words[] = {"fn",    "struct", "self",    "Self",     "super",
                               "crate", "static", "_",       "abstract", "become",
                               "box",   "do",     "final",   "macro",    "override",
                               "priv",  "typeof", "unsized", "virtual",  "yield"};
  for (const char* w : words) {
    EXPECT_EQ(summary(std::string("enum ") + w + " {}"), "error: expected identifier") << w;
    // `A` comes first so that the word is met after a comma, not as the first variant.
    EXPECT_EQ(summary(std::string("enum E { A, ") + w + " }"), "error: expected identifier") << w;
    EXPECT_EQ(summary(std::string("struct S { ") + w + ": u8 }"), "error: expected identifier")
        << w;
  }
}

TEST(item_parser, looks_through_macro_rules_fragments) {
  const case_ cases[] = {
      // $v:vis, empty and not
      {"@() enum E {}", "enum E"},
      {"@(pub) enum E {}", "enum E"},
      {"@(@(pub(crate))) struct S;", "struct S"},
      {"pub(in @(crate::a)) struct S;", "struct S"},
      {"struct S { @() x: u8, @(pub) y: u8 }", "struct S"},
      {"enum E { @() A, V(@() u8, @(pub) u16, @(pub(crate)) (u8, u16), @(pub) (u8)) }",
       "enum E | A | V(4)"},
      // $t:ty in a field, its commas hidden
      {"enum E { V(@(Vec<u8, u16>), u8), W { x: @(HashMap<K, V>) }, X(@(u8)) }",
       "enum E | V(2) | W{1} | X(1)"},
      {"struct S(@(Vec<u8, u16>));", "struct S"},
      // #[$m], #[$p = ..] and #[doc = $l]
      {"enum E { #[@(tandril(alias = \"x\"))] A, #[@(doc = r\" x\")] B, #[@(@(inline))] C }",
       "enum E | #[tandril(..)] A | #[doc = r\" x\"] B | #[inline] C"},
      {"enum E { #[@(doc) = \"x\"] A, #[doc = @(\"y\")] B, #[doc = @(@(\"z\"))] C }",
       "enum E | #[doc = \"x\"] A | #[doc = \"y\"] B | #[doc = \"z\"] C"},
      {"enum E { #[doc = @(a) + 1] A }", "enum E | #[doc = @a+1] A"},
      // $e:expr as a discriminant, $l:literal and $p:path around it
      {"enum E { A = @(1 + 2) << @(3), B = @(x) < @(y) as u8, C = @(a < b), D }",
       "enum E | A = | B = | C = | D"},
      {"enum E<T = @(Vec<u8, u16>), const N: usize = @(3)> where @(T): @(Clone) { A }",
       "enum E | A"},
      // $l:lifetime as a parameter: alone, after a type, with bounds, passed on twice
      {"enum E<@('a)> { A }", "enum E | A"},
      {"struct S<T, @('a)>(&'a T);", "struct S"},
      {"enum E<@('a): 'static + @('b), @(@('b)), #[cfg(x)] @('c): @('a),> { A }", "enum E | A"},
      // and as a bound, where a type is skipped
      {"enum E<'a, T: @('a)> where @('a): 'static, for<@('x)> fn(&'x u8): Tr { A }", "enum E | A"},
      // an invisible group of anything else is no parameter
      {"enum E<@(T)> { A }", "error: expected one of `>`, `const`, identifier or lifetime"},
      {"enum E<@('a 'b)> { A }", "error: expected one of `>`, `const`, identifier or lifetime"},
      {"enum E<@('a: 'b)> { A }", "error: expected one of `>`, `const`, identifier or lifetime"},
      // a whole item in one fragment
      {"@(enum E { A })", "enum E | A"},
      // an invisible group that is no visibility where one is read
      {"struct S { @(pub x) y: u8 }", "error: unexpected token"},
      {"struct S { @(u8) y: u8 }", "error: expected identifier"},
      // the name of an item never arrives in an invisible group
      {"enum @(E) {}", "error: expected identifier"},
  };
  for (const case_& c : cases) EXPECT_EQ(summary(c.source), c.expected) << c.source;
}

// The tokens are `enum` 0, `E` 1, `{` 2, `#` 3, `[` 4, the invisible group 5, `tandril` 6, `(` 7,
// then the arguments from 8 and `A` at 11. The bracket must be 4 and the arguments 7: unwrapping
// skips the group at 5 but does not remove it or renumber what follows.
TEST(item_parser, meta_fragment_ranges_point_inside_the_group) {
  const lexed_source lexed = lex_fragments("enum E { #[@(tandril(alias = \"x\"))] A }");
  const parse_result r = parse_derive_input(lexed.tokens);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.input.variants.size(), 1u);
  ASSERT_EQ(r.input.attrs.size(), 1u);
  const attribute& a = r.input.attrs[0];
  // `args` is used as an index below, and that needs an attribute of the list style.
  ASSERT_EQ(a.style, attr_style::list);
  EXPECT_TRUE(lexed.tokens[a.bracket].is_group(delimiter::bracket));
  // The invisible group is still in the stream, directly after the bracket.
  EXPECT_TRUE(lexed.tokens[a.bracket + 1].is_group(delimiter::none));
  EXPECT_TRUE(lexed.tokens[a.args].is_group(delimiter::parenthesis));
  // The contents are the tokens inside the parentheses, without the group token itself.
  EXPECT_EQ(text_of(contents(lexed.tokens, a.args)), "alias=\"x\"");
  EXPECT_EQ(lexed.tokens[a.pound].ch, '#');
}

using test::nest;

// Puts six runs of a million groups where the parser has to pass or unwrap them: attribute
// arguments, a meta, a visibility, a field type and two discriminants. A parser that called itself
// once per level would risk running out of stack here.
TEST(item_parser, a_million_nested_groups_cost_no_stack) {
  constexpr std::size_t depth = 1000000;
  token_stream ts;
  text_arena texts;
  builder b(ts, texts);
  // The brace opened here stays open across the four variants and is closed just before parsing.
  b.ident("enum").ident("E").open(delimiter::brace);
  // #[a((((..))))] A
  b.punct("#").open(delimiter::bracket).ident("a");
  // The nested groups are complete when `nest` returns, so the close that follows ends the
  // attribute's bracket.
  nest(b, delimiter::parenthesis, depth, "x");
  b.close().ident("A").punct(",");
  // #[$m] with the meta a million fragments deep, then a fragment visibility
  b.punct("#").open(delimiter::bracket);
  // Opens the fragments one by one around a single word. The loop after it must close exactly as
  // many, or the next close would end a fragment instead of the bracket.
  for (std::size_t i = 0; i < depth; ++i) b.open(delimiter::none);
  b.ident("tandril");
  for (std::size_t i = 0; i < depth; ++i) b.close();
  b.close();
  // The visibility of `B`: a lone `pub` under a million invisible groups.
  for (std::size_t i = 0; i < depth; ++i) b.open(delimiter::none);
  b.ident("pub");
  for (std::size_t i = 0; i < depth; ++i) b.close();
  b.ident("B").punct(",");
  // C([[[..]]]) = ((((..))))
  b.ident("C").open(delimiter::parenthesis);
  // One field whose type is the nested brackets, so the count expected below is 1.
  nest(b, delimiter::bracket, depth, "u8");
  b.close().punct("=");
  nest(b, delimiter::parenthesis, depth, "y");
  b.punct(",").ident("D").punct("=");
  // The discriminant of `D` is one value wrapped in invisible groups, and it ends with the enum's
  // contents, with no comma after it.
  nest(b, delimiter::none, depth, "z");
  b.close();

  const parse_result r = parse_derive_input(ts);
  ASSERT_TRUE(r.ok) << r.error.text;
  ASSERT_EQ(r.input.variants.size(), 4u);
  const variant& a = r.input.variants[0];
  const variant& b2 = r.input.variants[1];
  // `attrs_begin` and `attrs_end` bound a half-open range in the shared `attrs`, so their
  // difference is the number of attributes. It must be 1 before the entry at the start is read.
  ASSERT_EQ(a.attrs_end - a.attrs_begin, 1u);
  ASSERT_EQ(b2.attrs_end - b2.attrs_begin, 1u);
  EXPECT_EQ(r.input.attrs[a.attrs_begin].style, attr_style::list);
  // path_is has to give its answer for a path that lay under a million fragments.
  EXPECT_TRUE(path_is(r.input.attrs[b2.attrs_begin], "tandril"));
  EXPECT_EQ(r.input.variants[2].field_count, 1u);
  // From the parenthesis after the name `C`, tree_end must land beyond the whole field list, on
  // the `=`.
  EXPECT_TRUE(ts[tree_end(ts, r.input.variants[2].ident + 1)].is_punct('='));
  // Finding `D` as the fourth variant shows that the nested discriminant of `C` was skipped to its
  // end and no further.
  EXPECT_EQ(ts[r.input.variants[3].ident].text, "D");
}

}  // namespace
}  // namespace tandril
