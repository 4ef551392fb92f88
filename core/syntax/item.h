// The item parser: a derive input (struct, enum or union with its attributes,
// visibility, generics and where clause) over token trees. It records where
// things are in the token stream and never copies tokens; a fault is a value.
#pragma once

#include <cstddef>

#include "syntax/text_arena.h"
#include "syntax/text_view.h"
#include "syntax/token.h"

namespace tandril {

/// A parse fault: its message, with the spans of its first and last token.
struct parse_message {
  text_view text;  // static, or in the parse result's arena
  span start = call_site;
  span end = call_site;
};

enum class attr_style { path, list, name_value };

/// An outer attribute `#[...]`. Invisible (none-delimited) groups that a
/// `macro_rules!` fragment left around the meta are looked through, so the
/// ranges below may lie inside such groups.
struct attribute {
  std::size_t pound = 0;    // index of `#`
  std::size_t bracket = 0;  // index of the bracket group
  token_range path;         // the path's tokens: optional leading `::`, segments
  attr_style style = attr_style::path;
  std::size_t args = 0;  // list: index of the delimited argument group
  token_range value;     // name-value: the tokens after `=`, none groups unwrapped
};

/// True when the attribute's path is exactly the one identifier `name`: no
/// leading `::`, one segment, no generic arguments.
bool path_is(const attribute& a, text_view name);

/// A run of the derive input's attributes, for range-for.
struct attribute_list {
  const attribute* first = nullptr;
  const attribute* last = nullptr;

  const attribute* begin() const { return first; }
  const attribute* end() const { return last; }
};

enum class fields_kind { unit, unnamed, named };

struct variant {
  std::size_t attrs_begin = 0;  // its attributes in `derive_input::attrs`
  std::size_t attrs_end = 0;
  std::size_t ident = 0;  // index of the identifier
  fields_kind fields = fields_kind::unit;
  std::size_t field_count = 0;
};

enum class data_kind { struct_, enum_, union_ };

struct derive_input {
  pod_vector<attribute> attrs;  // the item's own attributes, then each variant's
  std::size_t item_attrs = 0;   // how many of `attrs` are the item's own
  std::size_t ident = 0;        // index of the item's name
  data_kind data = data_kind::enum_;
  pod_vector<variant> variants;  // enums only, in source order

  attribute_list attributes_of(const variant& v) const {
    return {attrs.data() + v.attrs_begin, attrs.data() + v.attrs_end};
  }
};

struct parse_result {
  derive_input input;
  bool ok = true;
  parse_message error;  // when not `ok`
  text_arena texts;     // what the message needed beyond static text
};

/// Parses a derive input. The result refers into `ts`, which must outlive it.
parse_result parse_derive_input(const token_stream& ts);

}  // namespace tandril
