// Generates the `FromStr` implementation: a case-insensitive match over the
// valid values with a fallback listing them, or past `table_limit` values
// the same written as a table. It makes no checks of its own.
#include <cstdint>

#include "derive/generators.h"
#include "syntax/size_math.h"
#include "syntax/string_literal.h"

namespace tandril {
namespace {

// Up to this many valid values `from_str` is a chain of arms, each
// `L | _ if s.eq_ignore_ascii_case(L)`. Past it it is a table: rustc's borrow
// check of such arms grows with about the cube of their count, and LLVM's
// release build with every inlined comparison (5,000 values: `cargo check`
// 154 s, a release build of the crate 60 s; as a table 1.4 s and 13 s;
// bench/, sections `check` and `release`).
constexpr std::size_t table_limit = 256;

// FNV-1a over the bytes with ASCII letters lowered, as the generated
// `from_str` hashes its input: values equal without regard to ASCII case
// hash alike.
constexpr std::uint32_t fnv_offset = 2166136261u;
constexpr std::uint32_t fnv_prime = 16777619u;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::uint32_t folded_hash(text_view text) {
  std::uint32_t hash = fnv_offset;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(ascii_lower(c))) * fnv_prime;
  return hash;
}

bool equal_folded(text_view a, text_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Every value's text, or false when one is a literal that the core does not
// read (`alias = 5`): rustc then reads it, and refuses it where it is no
// string.
bool read_values(const variant_model& m, text_arena& texts, pod_vector<text_view>& out) {
  out.reserve(m.values.size());
  for (const valid_value& v : m.values)
    if (!read_string_value(v.literal.text, texts, out.emplace_back())) return false;
  return true;
}

// "valid values: " and the values joined by " ,", the text of the miss.
text_view miss_message(const pod_vector<text_view>& values, text_arena& texts) {
  static constexpr text_view head = "valid values: ", separator = " ,";
  std::size_t size = head.size();
  for (const text_view& v : values) size = add_sizes(size, add_sizes(v.size(), separator.size()));
  char* const at = texts.room(size);
  char* out = at;
  for (char c : head) *out++ = c;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0)
      for (char c : separator) *out++ = c;
    for (char c : values[i]) *out++ = c;
  }
  return texts.keep(at, out);
}

// The decimal text of `n`, in the arena.
text_view decimal(std::size_t n, text_arena& texts) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* at = end;
  do *--at = static_cast<char>('0' + n % 10);
  while ((n /= 10) != 0);
  return texts.copy(text_view(at, static_cast<std::size_t>(end - at)));
}

token number_token(text_view digits) {
  token t;
  t.kind = token_kind::literal;
  t.text = digits;
  return t;
}

// The open-addressed slots of the hashed values: each slot holds the index
// of a value, or `values.size()` when empty; at most two thirds are taken.
// A value equal to an earlier one without regard to ASCII case is left out,
// so the earlier wins, as in the chain.
pod_vector<std::size_t> hash_slots(const pod_vector<text_view>& values) {
  std::size_t count = 4;
  while (count < add_sizes(values.size(), values.size() / 2)) count = multiply_sizes(count, 2);
  pod_vector<std::size_t> slots;
  slots.reserve(count);
  for (std::size_t i = 0; i < count; ++i) slots.push_back(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    std::size_t at = folded_hash(values[k]) & (count - 1);
    while (slots[at] != values.size() && !equal_folded(values[slots[at]], values[k]))
      at = (at + 1) & (count - 1);
    if (slots[at] == values.size()) slots[at] = k;
  }
  return slots;
}

// The arms from a value's index to its variant: `K => Ok(E::V),`.
void write_index_arms(builder& b, const variant_model& m, const pod_vector<token>& numbers) {
  for (std::size_t k = 0; k < m.values.size(); ++k) {
    const unit_variant& variant = m.variants[m.values[k].variant];
    b.tokens(by_fields(variant, "$ => Ok ( $ :: $ ) ,", "$ => Ok ( $ :: $ ( ) ) ,",
                       "$ => Ok ( $ :: $ { } ) ,"),
             {&numbers[k], &m.name, &variant.name});
  }
}

void write_chain(builder& b, const variant_model& m) {
  //     match s {
  //       L | _ if s.eq_ignore_ascii_case(L) => Ok(E::V),   one arm per valid value
  b.tokens("match s {");
  for (const valid_value& v : m.values) {
    const unit_variant& variant = m.variants[v.variant];
    b.tokens(by_fields(variant, "$ | _ if s . eq_ignore_ascii_case ( $ ) => Ok ( $ :: $ ) ,",
                       "$ | _ if s . eq_ignore_ascii_case ( $ ) => Ok ( $ :: $ ( ) ) ,",
                       "$ | _ if s . eq_ignore_ascii_case ( $ ) => Ok ( $ :: $ { } ) ,"),
             {&v.literal, &v.literal, &m.name, &variant.name});
  }
}

// Returns the index of the value list, the table's array.
std::size_t write_table(builder& b, const variant_model& m, text_arena& texts) {
  //     const VALUES: [&str; N] = [L1, ..., Ln,];
  b.tokens("const VALUES : [ & str ;").usize_literal(m.values.size()).tokens("] =");
  const std::size_t value_list = write_value_list(b, m);
  b.punct(";");

  // One number text per index, and `N` for none: the made tokens of the
  // slots and of the arms are then the same.
  pod_vector<token> numbers;
  numbers.reserve(m.values.size() + 1);
  for (std::size_t k = 0; k <= m.values.size(); ++k)
    numbers.push_back(number_token(decimal(k, texts)));
  const token& no_value = numbers[m.values.size()];

  pod_vector<text_view> values;
  if (read_values(m, texts, values) && m.values.size() < 0xffffffffu) {
    //     const SLOTS: [u32; M] = [K, ...];
    //     let mut hash: u32 = OFFSET;
    //     for b in s.bytes() {
    //       hash = ::std::ops::BitXor::bitxor(hash, b.to_ascii_lowercase() as u32)
    //           .wrapping_mul(PRIME);
    //     }
    //     let mut at = hash as usize & MASK;
    //     let mut found = N;
    //     while SLOTS[at] < N {
    //       let k = SLOTS[at] as usize;
    //       if s.eq_ignore_ascii_case(VALUES[k]) { found = k; break; }
    //       at = at.wrapping_add(1) & MASK;
    //     }
    const pod_vector<std::size_t> slots = hash_slots(values);
    const token mask = number_token(decimal(slots.size() - 1, texts));
    b.tokens("const SLOTS : [ u32 ;").usize_literal(slots.size()).tokens("] = [");
    for (std::size_t slot : slots) b.tokens("$ ,", {&numbers[slot]});
    b.tokens(
        "] ; let mut hash : u32 = 2166136261 ; for b in s . bytes ( ) { hash = :: std :: ops :: "
        "BitXor :: bitxor ( hash , b . to_ascii_lowercase ( ) as u32 ) . wrapping_mul ( 16777619 ) "
        "; } let mut at = hash as usize & $ ; let mut found = $ ; while SLOTS [ at ] < $ { let k = "
        "SLOTS [ at ] as usize ; if s . eq_ignore_ascii_case ( VALUES [ k ] ) { found = k ; break "
        "; } at = at . wrapping_add ( 1 ) & $ ; }",
        {&mask, &no_value, &no_value, &mask});
    //     match found {
    //       K => Ok(E::V),   one arm per valid value
    //       _ => Err(String::from("valid values: L1 ,... ,Ln")),
    //     } } }   the match, fn and impl bodies
    b.tokens("match found {");
    write_index_arms(b, m, numbers);
    b.tokens("_ => Err ( String :: from (").string_literal(miss_message(values, texts));
    b.tokens(") ) , } } }");
    return value_list;
  }

  // A value the core does not read: the same search without the hash, and
  // the message joined by rustc from the values' own tokens, which costs a
  // miss at 5,000 values 1.5 µs where joining it at run time costs 11 µs
  // (release, by hand).
  //     let mut found = 0;
  //     while found < N {
  //       if s.eq_ignore_ascii_case(VALUES[found]) { break; }
  //       found = found.wrapping_add(1);
  //     }
  //     match found {
  //       K => Ok(E::V),   one arm per valid value
  //       _ => Err(String::from(concat!("valid values: ", L1, " ,", ..., Ln,))),
  //     } } }
  b.tokens(
      "let mut found = 0 ; while found < $ { if s . eq_ignore_ascii_case ( VALUES [ found ] ) { "
      "break ; } found = found . wrapping_add ( 1 ) ; } match found {",
      {&no_value});
  write_index_arms(b, m, numbers);
  b.tokens("_ => Err ( String :: from ( concat ! ( \"valid values: \" ,");
  for (std::size_t k = 0; k < m.values.size(); ++k)
    b.tokens(k == 0 ? "$ ," : "\" ,\" , $ ,", {&m.values[k].literal});
  b.tokens(") ) ) , } } }");
  return value_list;
}

}  // namespace

std::size_t write_from_str_impl(builder& b, const variant_model& m, text_arena& texts) {
  // impl ::std::str::FromStr for E {
  //   type Err = String;
  //   fn from_str(s: &str) -> ::std::result::Result<Self, Self::Err> {
  b.tokens("impl :: std :: str :: FromStr for").copy(m.name);
  b.tokens(
      "{ type Err = String ; fn from_str ( s : & str ) -> :: std :: result :: Result < Self ,");
  b.tokens(m.has_err_variant ? "< Self as :: std :: str :: FromStr >" : "Self");
  b.tokens(":: Err > {");
  if (m.values.size() > table_limit) return write_table(b, m, texts);

  write_chain(b, m);
  //       _ => {
  //         let values = [L1, ..., Ln,];   (typed when empty: nothing to infer from)
  b.tokens("_ => { let values");
  if (m.values.empty()) b.tokens(": [ & str ; 0 ]");
  b.punct("=");
  const std::size_t value_list = write_value_list(b, m);

  //         Err(format!("valid values: {}", values.join(" ,")))
  //       } } } }   the fallback, match, fn and impl bodies
  b.tokens("; Err ( format ! ( \"valid values: {}\" , values . join ( \" ,\" ) ) ) } } } }");
  return value_list;
}

}  // namespace tandril
