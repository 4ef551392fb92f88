// The byte code of the token fuzz target: each op appends token trees (plain
// tokens from tables, or whole attributes, variants and item headers), repeats
// the last trees or nests groups deeply. `decode` turns any bytes into a well
// formed stream; `encode` turns a lexed stream into a seed that decodes to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/builder.h"
#include "syntax/token.h"

namespace tandril::fuzz::code {

// These values are the seed format. `decoder` takes an op byte modulo op_count, now 12, so byte 14
// reads as 14 % 12 = 2, op_ident, and no byte is invalid. `encode` writes the values themselves
// and uses only the plain token ops. Reordering the list changes what existing seeds mean, and so
// does adding an op, because bytes from 12 up then wrap differently.
enum op : std::uint8_t {
  op_open,  // delimiter byte
  op_close,
  op_ident,          // table index
  op_ident_inline,   // length byte, then one byte per character
  op_punct,          // character index + 32 when joint
  op_literal,        // table index
  op_string_inline,  // length byte, then one byte per character
  op_attribute,      // shape bytes, see attribute()
  op_variant,        // ident byte, shape byte
  op_header,         // three shape bytes, see header()
  op_repeat,         // count byte: repeats the last trees of this level
  op_nest,           // depth byte, shift byte, delimiter byte: wraps the last trees in groups
  op_count
};

// Seeds store positions in this table, so inserting or reordering entries changes what they decode
// to. One byte selects an entry, which limits the table to 256. `encode` looks up "V", now index
// 32, as its fallback and does not test for a miss, so that entry must stay.
inline const std::vector<std::string_view>& idents() {
  static const std::vector<std::string_view> table = {
      "enum",   "struct",  "union",     "tandril", "alias", "name",    "doc",     "r#type", "pub",
      "crate",  "in",      "self",      "super",   "where", "impl",    "fn",      "for",    "const",
      "static", "mut",     "derive",    "allow",   "cfg",   "hidden",  "Tandril", "E",      "Color",
      "Red",    "Green",   "Blue",      "A",       "B",     "V",       "Err",     "Ok",     "Self",
      "r#enum", "r#match", "_",         "u8",      "usize", "String",  "T",       "U",      "N",
      "a",      "b",       "dead_code", "unsafe",  "async", "default", "type",    "match",  "if",
      "r#Err",  "Some",    "None",      "x",       "core",  "std",     "Clone",   "Copy",   "as",
      "r#name", "Café",    "rustfmt",   "skip"};
  return table;
}

// Punctuation ops index this alphabet, in its order.
inline constexpr std::string_view puncts = punct_chars;

// Entries are complete literal spellings, quotes and prefixes included. Entry 0 is what `encode`
// writes for a literal it cannot spell, so it must remain an ordinary literal.
inline const std::vector<std::string_view>& literals() {
  static const std::vector<std::string_view> table = {"\"a\"",
                                                      "\"\"",
                                                      "\"Red\"",
                                                      "\"two words\"",
                                                      "\"\\u{e9}t\\u{e9}\"",
                                                      "\"é💖\"",
                                                      "r#\"raw \" one\"#",
                                                      "r\" doc\"",
                                                      "r\"\"",
                                                      "b\"bytes\"",
                                                      "br\"b\"",
                                                      "c\"c\"",
                                                      "'c'",
                                                      "b'b'",
                                                      "'\\n'",
                                                      "0",
                                                      "1",
                                                      "42u8",
                                                      "1_000",
                                                      "0x1f",
                                                      "0b101",
                                                      "0o7",
                                                      "1.5",
                                                      "1e3",
                                                      "2.0f64",
                                                      "\" doc line\"",
                                                      "\"\\\"quoted\\\"\"",
                                                      "\"tab\\there\"",
                                                      "\"multi\nline\"",
                                                      "1usize",
                                                      "\"\\\\\"",
                                                      "\"RED\"",
                                                      "\"red\"",
                                                      "'\\u{1F600}'",
                                                      "\"\\x41\"",
                                                      "3i128"};
  return table;
}

// Characters of inline identifiers: the first from the non-digits.
inline const std::vector<std::string_view>& ident_chars() {
  // The views point into string literals, which live as long as the program, so returning the
  // table from the lambda leaves none dangling.
  static const std::vector<std::string_view> table = [] {
    std::vector<std::string_view> t;
    static constexpr std::string_view ascii =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    // Indices 0 to 52 are the ASCII letters and `_`, 53 to 56 the four non-ASCII letters and 57 to
    // 66 the digits. Digits come last so that one bound can keep them out of the first position.
    for (std::size_t i = 0; i < ascii.size(); ++i) t.push_back(ascii.substr(i, 1));
    for (std::string_view u : {"é", "ß", "Ω", "日"}) t.push_back(u);
    static constexpr std::string_view digits = "0123456789";
    for (std::size_t i = 0; i < digits.size(); ++i) t.push_back(digits.substr(i, 1));
    return t;
  }();
  return table;
}
// 53 ASCII characters plus 4 others: the index of `0` in ident_chars(). It has to change together
// with that table, or an inline identifier could start with a digit.
inline constexpr std::size_t ident_start_chars = 57;

// Pieces of inline string contents, each valid inside `"..."`.
inline const std::vector<std::string_view>& string_chars() {
  static const std::vector<std::string_view> table = [] {
    std::vector<std::string_view> t;
    static constexpr std::string_view ascii =
        " !#$%&'()*+,-./"
        "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    for (std::size_t i = 0; i < ascii.size(); ++i) t.push_back(ascii.substr(i, 1));
    for (std::string_view e :
         {"\\n", "\\\"", "\\\\", "\\u{e9}", "\\t", "\\0", "é", "💖", "\n", "\t"})
      t.push_back(e);
    return t;
  }();
  return table;
}

/// Any bytes to a token stream. Every group is closed; the stream never
/// holds more than `max_tokens` tokens, however much the ops repeat. Texts
/// made on the way go into `texts`, which must outlive the stream.
class decoder {
 public:
  // The bytes are not copied, so `data` must stay valid until run() returns. b_ is built over
  // out_, the stream that the other methods also append to directly.
  decoder(const std::uint8_t* data, std::size_t size, std::size_t max_tokens, text_arena& texts)
      : data_(data), size_(size), max_tokens_(max_tokens), texts_(texts), b_(out_, texts) {}

  // Good for one call, since it moves out_ away. The size test before each step also guarantees
  // that max_tokens_ exceeds out_.size() when an op starts, which the subtraction in nest() relies
  // on.
  token_stream run() {
    // The entry for the top level. close() refuses to pop it, so levels_.back() is valid in every
    // op.
    levels_.push_back({});
    while (pos_ < size_ && out_.size() < max_tokens_) step();
    while (levels_.size() > 1) close();
    return std::move(out_);
  }

 private:
  // The trees the last op appended at one depth, for op_repeat.
  struct level {
    // A half-open range of indices into out_; equal ends mean there is nothing to repeat yet. When
    // not empty, the range of the innermost level ends at out_.size(), so copies can be appended
    // right behind it.
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  // Past the end it yields 0 instead of failing, so a truncated op still completes: a lone
  // op_ident as the last byte gives idents()[0], `enum`.
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  template <class T>
  const T& pick(const std::vector<T>& table) {
    // An index below the table size passes through unchanged, which is what lets `encode` store
    // plain indices. Larger bytes wrap: 69 in the 67 identifiers gives entry 2, `union`.
    return table[byte() % table.size()];
  }
  const std::string_view& ident_text() { return pick(idents()); }
  const std::string_view& literal_text() { return pick(literals()); }
  delimiter delim() { return static_cast<delimiter>(byte() % 4); }
  delimiter visible_delim() { return static_cast<delimiter>(byte() % 3); }

  // The group's index is taken before b_.open appends it. The new level starts empty, so a repeat
  // right after an open does nothing.
  void open(delimiter d) {
    open_groups_.push_back(out_.size());
    b_.open(d);
    levels_.push_back({});
  }
  // A close without an open group is ignored. Otherwise the finished group, contents included,
  // becomes the last tree of the level around it, so a following repeat copies the group as a
  // whole.
  void close() {
    if (levels_.size() <= 1) return;
    levels_.pop_back();
    std::size_t group = open_groups_.back();
    open_groups_.pop_back();
    b_.close();
    levels_.back() = {group, out_.size()};
  }

  // Each call consumes at least the op byte, so run() ends even when an op appends nothing. Ops
  // that break out of the switch have their range recorded below; those that return have set the
  // levels themselves or changed nothing.
  void step() {
    std::size_t depth = levels_.size();
    std::size_t begin = out_.size();
    switch (byte() % op_count) {
      case op_open:
        open(delim());
        return;
      case op_close:
        close();
        return;
      case op_ident:
        b_.ident(ident_text());
        break;
      case op_ident_inline:
        b_.ident(texts_.copy(inline_ident()));
        break;
      case op_punct: {
        std::uint8_t c = byte();
        // The low five bits select the character and bit 5 the spacing: 37 is 32 + 5, so character
        // 5, joint. `encode` writes index + 32 for the same result, which needs indices below 32.
        punct(puncts[(c & 31u) % puncts.size()], (c & 32u) ? spacing::joint : spacing::alone);
        break;
      }
      case op_literal:
        b_.literal(literal_text());
        break;
      case op_string_inline:
        b_.literal(texts_.copy(inline_string()));
        break;
      case op_attribute:
        attribute();
        break;
      case op_variant:
        variant();
        break;
      case op_header:
        header();
        return;  // may leave its body open
      case op_repeat:
        repeat();
        return;
      case op_nest:
        nest();
        return;
      default:
        return;
    }
    // Everything the op appended is one unit for op_repeat and op_nest: after op_attribute the `#`
    // is copied along with its bracket group.
    if (levels_.size() == depth) levels_.back() = {begin, out_.size()};
  }

  // Any character the host may hand over, beyond the builder's own forms.
  void punct(char c, spacing s) {
    token& t = out_.emplace_back();
    t.kind = token_kind::punct;
    t.ch = c;
    t.spacing = s;
  }

  std::string inline_ident() {
    // A length byte of 0 means one character, so the identifier is never empty and has at most 24
    // characters. `encode` writes the length minus one to match.
    std::size_t len = byte() % 24 + 1;
    std::string s(ident_chars()[byte() % ident_start_chars]);
    for (std::size_t i = 1; i < len; ++i) s += pick(ident_chars());
    return s;
  }

  std::string inline_string() {
    std::size_t len = byte() % 64;
    std::string s = "\"";
    for (std::size_t i = 0; i < len; ++i) s += pick(string_chars());
    return s + "\"";
  }

  // A literal, sometimes inside an invisible group as `$l:literal` leaves it.
  void value(bool in_none) {
    if (in_none) b_.open(delimiter::none);
    b_.literal(literal_text());
    if (in_none) b_.close();
  }

  // #[PATH], #[PATH(ITEMS)], #[PATH = VALUE] or #![...], the meta sometimes
  // inside an invisible group as `$m:meta` leaves it.
  void attribute() {
    // Bits 0-1 are the style, 2-4 the path, 5 wraps the meta and 6 wraps the value. Shape 70 is
    // style 2, path 1, bit 5 clear and bit 6 set: `#[doc = LITERAL]` with the literal in an
    // invisible group. Style 0 is the bare path; styles 1 and 3 take a list, 3 with `!` in front.
    std::uint8_t shape = byte();
    unsigned style = shape % 4u;
    unsigned path = (shape >> 2) % 8u;
    bool meta_in_none = (shape >> 5) & 1u;
    b_.punct("#");
    if (style == 3) b_.punct("!");
    b_.open(delimiter::bracket);
    if (meta_in_none) b_.open(delimiter::none);
    switch (path) {
      case 0:
        b_.ident("tandril");
        break;
      case 1:
        b_.ident("doc");
        break;
      case 2:
        b_.punct("::").ident("tandril");
        break;
      case 3:
        b_.ident("tandril").punct("::").ident("inner");
        break;
      case 4:
        b_.ident("derive");
        break;
      case 5:
        b_.ident("allow");
        break;
      case 6:
        b_.open(delimiter::none).ident("tandril").close();
        break;
      default:
        b_.ident(ident_text());
        break;
    }
    if (style == 2) {
      b_.punct("=");
      value((shape >> 6) & 1u);
    } else if (style != 0) {
      // One byte gives both the delimiter and the item count: 9 means delimiter 9 % 3 = 0 and 9 >>
      // 2 = 2 items. Each item then reads its own bytes.
      std::uint8_t list = byte();
      b_.open(static_cast<delimiter>(list % 3u));
      unsigned items = (list >> 2) % 5u;
      for (unsigned i = 0; i < items; ++i) helper_item(i + 1 == items);
      b_.close();
    }
    if (meta_in_none) b_.close();
    b_.close();
  }

  // One item of a helper attribute list: KEY = LITERAL and its faults.
  void helper_item(bool last) {
    // Bits 0-2 are the key, 3-4 the form, 5 chooses `;` over `,`, 6 keeps a separator after the
    // last item and 7 wraps the value. Shape 40 is key 0, form 1 and `;`, so it gives a bare
    // `alias;` when other items follow.
    std::uint8_t shape = byte();
    unsigned key = shape % 8u;
    unsigned form = (shape >> 3) % 4u;
    bool key_in_none = key == 6;
    if (key_in_none) b_.open(delimiter::none);
    switch (key) {
      case 0:
      case 6:
        b_.ident("alias");
        break;
      case 1:
        b_.ident("name");
        break;
      case 2:
        b_.ident(ident_text());
        break;
      case 3:
        b_.literal(literal_text());
        break;
      case 4:
        b_.punct("&");
        break;
      case 5:
        b_.ident("a").punct("::").ident("alias");
        break;
      default:
        b_.punct("::").ident("alias");
        break;
    }
    switch (form) {
      case 0:
        b_.punct("=");
        value((shape >> 7) & 1u);
        break;
      case 1:
        break;
      case 2:
        b_.punct("=");
        break;
      default:
        b_.punct("=").ident(ident_text());
        break;
    }
    // The invisible group opened for key 6 ends only here, so it holds the whole item, value
    // included; the separator stays outside.
    if (key_in_none) b_.close();
    if (!last || ((shape >> 6) & 1u)) b_.punct((shape >> 5) & 1u ? ";" : ",");
  }

  // IDENT FIELDS? (= DISCRIMINANT)? ,
  void variant() {
    // The name byte comes before the shape byte. Bytes 32, 9, 16 give `V(u8) = 1,`: 9 % 6 = 3
    // selects the `u8` field, 9 >> 3 = 1 a literal discriminant, which reads the 16, and bit 6 is
    // clear, so the comma stays.
    std::string_view name = ident_text();
    std::uint8_t shape = byte();
    b_.ident(name);
    switch (shape % 6u) {
      case 1:
        b_.open(delimiter::parenthesis).close();
        break;
      case 2:
        b_.open(delimiter::brace).close();
        break;
      case 3:
        b_.open(delimiter::parenthesis).ident("u8").close();
        break;
      case 4:
        b_.open(delimiter::brace).ident("a").punct(":").ident("u8").close();
        break;
      case 5:
        b_.open(delimiter::parenthesis).ident("u8").punct(",").ident("T").close();
        break;
      default:
        break;
    }
    switch ((shape >> 3) % 6u) {
      case 1:
        b_.punct("=");
        value(false);
        break;
      case 2:
        b_.punct("=").literal("1").punct("<").literal("2");
        break;
      case 3:
        b_.punct("=");
        value(true);
        break;
      case 4:
        b_.punct("=").open(delimiter::brace).literal("1").close();
        break;
      case 5:
        b_.punct("=").open(delimiter::parenthesis).literal("1").ident("as").ident("u8").close();
        break;
      default:
        break;
    }
    if (!((shape >> 6) & 1u)) b_.punct(",");
  }

  // VIS KIND NAME GENERICS WHERE BODY; an enum's brace body is left open so
  // that the following ops fill it.
  void header() {
    std::size_t depth = levels_.size();
    std::size_t begin = out_.size();
    // The remainder by 6 selects the visibility and the bits from 3 up the kind: 19 gives 19 % 6 =
    // 1, `pub`, and 19 >> 3 = 2, `struct`.
    std::uint8_t s0 = byte();
    switch (s0 % 6u) {
      case 1:
        b_.ident("pub");
        break;
      case 2:
        b_.ident("pub").open(delimiter::parenthesis).ident("crate").close();
        break;
      case 3:
        b_.ident("pub").open(delimiter::parenthesis).ident("in").ident("a").punct("::").ident("b");
        b_.close();
        break;
      case 4:
        b_.open(delimiter::none).ident("pub").close();
        break;
      case 5:
        b_.open(delimiter::none).close();
        break;
      default:
        break;
    }
    // `enum` stands twice so that it is chosen more often than the other kinds.
    static constexpr std::string_view kinds[] = {"enum", "enum", "struct", "union", "fn", "r#enum"};
    b_.ident(kinds[(s0 >> 3) % 6u]);
    b_.ident(ident_text());
    // Encodes generics, where clause and body together. 33 gives 33 % 5 = 3, `<T = u8>`; 33 >> 3 =
    // 4 and 4 % 3 = 1, `where T: Copy`; and 33 >> 5 = 1, a `;` instead of a body.
    std::uint8_t s2 = byte();
    switch (s2 % 5u) {
      case 1:
        b_.punct("<").ident("T").punct(">");
        break;
      case 2:
        b_.punct("<").lifetime("a").punct(",").ident("T").punct(":").ident("Clone");
        punct('+', spacing::alone);
        b_.lifetime("a").punct(",").ident("const").ident("N").punct(":").ident("usize");
        b_.punct("=").literal("3").punct(">");
        break;
      case 3:
        b_.punct("<").ident("T").punct("=").ident("u8").punct(">");
        break;
      case 4:
        b_.punct("<").punct(">");
        break;
      default:
        break;
    }
    switch ((s2 >> 3) % 3u) {
      case 1:
        b_.ident("where").ident("T").punct(":").ident("Copy");
        break;
      case 2:
        b_.ident("where");
        break;
      default:
        break;
    }
    switch ((s2 >> 5) % 4u) {
      case 0:
        levels_.back() = {begin, out_.size()};
        // Uses open() rather than b_.open so that the body gets its own level and a later
        // op_close, or the end of run(), can close it. The kind is not looked at, so a `struct` or
        // `fn` can get this body too.
        open(delimiter::brace);
        return;
      case 1:
        b_.punct(";");
        break;
      case 2:
        b_.open(delimiter::parenthesis).ident("u8").close().punct(";");
        break;
      default:
        break;
    }
    if (levels_.size() == depth) levels_.back() = {begin, out_.size()};
  }

  // The last trees of this level `count` more times; the copies then count
  // as the last trees, so a second repeat multiplies.
  void repeat() {
    // The count is of extra copies: one tree with count 3 becomes 4, and a second repeat with
    // count 3 makes 16.
    std::size_t count = byte();
    level last = levels_.back();
    if (last.end <= last.begin) return;
    // The trees are copied out first because inserting a range of out_ into out_ itself would use
    // iterators that the insertion invalidates.
    token_stream trees;
    trees.insert(trees.end(), out_.begin() + last.begin, out_.begin() + last.end);
    // Only whole copies are added, so reaching the limit cannot cut a group in half.
    for (std::size_t k = 0; k < count && out_.size() + trees.size() <= max_tokens_; ++k)
      out_.insert(out_.end(), trees.begin(), trees.end());
    levels_.back().end = out_.size();
  }

  // Wraps the last trees of this level in `depth` groups: `1` becomes `((1))`.
  void nest() {
    std::size_t depth = byte();
    depth <<= (byte() % 3) * 4;  // up to 255, 4080 or 65280 deep
    delimiter d = delim();
    level last = levels_.back();
    token_stream inner;
    // The last trees end the stream, so the resize removes exactly them; enclosing open groups
    // start earlier and stay in place. With no last trees, the new groups are nested around
    // nothing.
    if (last.end > last.begin) {
      inner.insert(inner.end(), out_.begin() + last.begin, out_.begin() + last.end);
      out_.resize(last.begin);
    }
    std::size_t begin = out_.size();
    // Each group costs one token, so the depth is cut to the room left. With a limit of 1024, 6
    // tokens before and 4 inside, at most 1014 groups fit.
    if (depth > max_tokens_ - begin - inner.size()) depth = max_tokens_ - begin - inner.size();
    // Calls the builder directly: these groups are closed again just below, so they need no
    // entries in levels_ or open_groups_.
    for (std::size_t k = 0; k < depth; ++k) b_.open(d);
    out_.insert(out_.end(), inner.begin(), inner.end());
    for (std::size_t k = 0; k < depth; ++k) b_.close();
    levels_.back() = {begin, out_.size()};
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t max_tokens_;
  text_arena& texts_;
  token_stream out_;
  builder b_;
  // One entry for the top level and one for each open group, so it is always one longer than
  // open_groups_ while run() steps.
  std::vector<level> levels_;
  // Index in out_ of each open group's token, innermost last.
  std::vector<std::size_t> open_groups_;
};

// Returns the first match, or -1 when there is none; callers must test for that before casting to
// an unsigned index.
template <class T>
long index_of(const std::vector<T>& table, std::string_view text) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] == text) return static_cast<long>(i);
  return -1;
}

/// A seed that decodes to `ts`, as near as the tables allow: an identifier
/// or literal they cannot spell becomes the nearest one they can.
inline std::vector<std::uint8_t> encode(const token_stream& ts) {
  std::vector<std::uint8_t> out;
  auto put = [&](std::size_t b) { out.push_back(static_cast<std::uint8_t>(b)); };
  std::vector<std::size_t> ends;
  // Runs one past the last token so that groups reaching the end of the stream still get their
  // op_close. Several can end at one index: in `((1))` both end at 3, hence the inner loop.
  for (std::size_t i = 0; i <= ts.size(); ++i) {
    while (!ends.empty() && ends.back() == i) {
      put(op_close);
      ends.pop_back();
    }
    if (i == ts.size()) break;
    const token& t = ts[i];
    switch (t.kind) {
      case token_kind::group:
        put(op_open);
        put(static_cast<std::size_t>(t.delim));
        // Groups nest, so the innermost end is always on top of the stack.
        ends.push_back(tree_end(ts, i));
        break;
      case token_kind::punct: {
        // A character outside the alphabet gives npos, which turns into -1 here and is written as
        // index 0.
        long c = static_cast<long>(puncts.find(t.ch));
        put(op_punct);
        put(static_cast<std::size_t>(c < 0 ? 0 : c) + (t.spacing == spacing::joint ? 32 : 0));
        break;
      }
      case token_kind::ident: {
        long k = index_of(idents(), t.text);
        if (k >= 0) {
          put(op_ident);
          put(static_cast<std::size_t>(k));
          break;
        }
        // Character by character, when every character is in the table.
        std::vector<std::uint8_t> chars;
        std::string_view s = t.text;
        while (!s.empty()) {
          long c = -1;
          // A UTF-8 character takes one to four bytes, so longer prefixes need not be tried.
          for (std::size_t n = 1; n <= 4 && n <= s.size() && c < 0; ++n)
            c = index_of(ident_chars(), s.substr(0, n));
          if (c < 0 || (chars.empty() && static_cast<std::size_t>(c) >= ident_start_chars)) break;
          s.remove_prefix(ident_chars()[static_cast<std::size_t>(c)].size());
          chars.push_back(static_cast<std::uint8_t>(c));
        }
        // The limit of 24 is the longest identifier inline_ident() can make. `foo` becomes 3, 2,
        // 5, 14, 14: the op, length minus one and three indices. `r#loop` stops at `#`, which is
        // not in the table, and becomes `V`.
        if (s.empty() && !chars.empty() && chars.size() <= 24) {
          put(op_ident_inline);
          put(chars.size() - 1);
          out.insert(out.end(), chars.begin(), chars.end());
        } else {
          put(op_ident);
          put(static_cast<std::size_t>(index_of(idents(), "V")));
        }
        break;
      }
      case token_kind::literal: {
        long k = index_of(literals(), t.text);
        if (k >= 0) {
          put(op_literal);
          put(static_cast<std::size_t>(k));
          break;
        }
        std::string_view s = t.text;
        std::vector<std::uint8_t> chars;
        // Only plain quoted strings can go inline. Raw, byte and C strings, characters and numbers
        // missing from the table fall back to literal 0.
        bool plain = s.size() >= 2 && s.front() == '"' && s.back() == '"' && s.size() - 2 < 64;
        if (plain) {
          s = s.substr(1, s.size() - 2);
          while (!s.empty() && plain) {
            long c = -1;
            // Starts at 6, the byte length of the longest piece. An escape with no piece, such as
            // `\r`, matches nothing at any length and makes the whole literal fall back.
            for (std::size_t n = 6; n >= 1 && c < 0; --n)
              if (n <= s.size()) c = index_of(string_chars(), s.substr(0, n));
            if (c < 0) {
              plain = false;
              break;
            }
            s.remove_prefix(string_chars()[static_cast<std::size_t>(c)].size());
            chars.push_back(static_cast<std::uint8_t>(c));
          }
        }
        if (plain && chars.size() < 64) {
          put(op_string_inline);
          // Here the length is stored as it is, since an empty string is allowed. `"hi"` becomes
          // 6, 2, 70, 71.
          put(chars.size());
          out.insert(out.end(), chars.begin(), chars.end());
        } else {
          put(op_literal);
          put(0);
        }
        break;
      }
    }
  }
  return out;
}

}  // namespace tandril::fuzz::code
