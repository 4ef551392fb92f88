// The variant model: the valid values of every variant and one description
// row per variant, read from identifiers, `tandril` and `doc` attributes.
// It rejects misuse (fields, malformed `tandril` attributes); it emits nothing.
#pragma once

#include <cstddef>
#include <vector>

#include "syntax/item.h"
#include "syntax/token.h"

namespace tandril {

/// One text the generated parser accepts, and the variant it selects.
struct valid_value {
  token literal;                           // the default literal, or a copy of the user's literal
  std::size_t ident = 0;                   // the variant's identifier, an index into the input
  fields_kind fields = fields_kind::unit;  // how the variant is written: `V`, `V()` or `V {}`
};

struct description_row {
  token_stream names;             // literal tokens, the variant's valid values in order
  std::vector<std::size_t> docs;  // indices of the documentation literals in the input
};

enum class helper_key { alias, name };

/// One `alias = L` or `name = L` item; `literal` is an index into the input.
struct helper_item {
  helper_key key = helper_key::alias;
  std::size_t literal = 0;
};

/// Reads one attribute whose path is `tandril`, appending its `alias` and
/// `name` items. Returns the reader's message on a malformed attribute
/// (items before the fault are appended already), otherwise nullptr.
const char* read_helper_attribute(const token_stream& ts, const attribute& a,
                                  std::vector<helper_item>& items);

/// The valid value list of all variants in source order. Throws
/// `abort_expansion` at the first variant with fields or a malformed
/// `tandril` attribute.
std::vector<valid_value> valid_value_pass(const token_stream& ts, const derive_input& input);

/// One row per variant. Expects variants that `valid_value_pass` accepted.
std::vector<description_row> description_pass(const token_stream& ts, const derive_input& input);

}  // namespace tandril
