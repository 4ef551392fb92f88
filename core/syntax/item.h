// The item parser: a derive input (struct, enum or union with its attributes,
// visibility, generics and where clause) over token trees. It records where
// things are in the token stream and never copies tokens; errors are values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/token.h"

namespace tandril {

/// One parse error message with the spans of its first and last token.
struct parse_message {
  std::string text;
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
bool path_is(const attribute& a, std::string_view name);

enum class fields_kind { unit, unnamed, named };

struct variant {
  std::vector<attribute> attrs;
  std::size_t ident = 0;  // index of the identifier
  fields_kind fields = fields_kind::unit;
  std::size_t fields_group = 0;  // unnamed/named: index of the field group
  std::size_t field_count = 0;
  bool has_discriminant = false;

  bool fields_empty() const { return field_count == 0; }
};

enum class data_kind { struct_, enum_, union_ };

struct derive_input {
  std::vector<attribute> attrs;
  std::size_t ident = 0;  // index of the item's name
  data_kind data = data_kind::enum_;
  std::vector<variant> variants;  // enums only, in source order
};

struct parse_result {
  derive_input input;
  std::vector<parse_message> errors;  // empty when the input parsed

  bool ok() const { return errors.empty(); }
};

/// Parses a derive input. The result refers into `ts`, which must outlive it.
parse_result parse_derive_input(const token_stream& ts);

}  // namespace tandril
