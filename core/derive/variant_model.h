// The variant model: the valid values of every variant and one description
// row per variant, read from identifiers, `tandril` and `doc` attributes, and
// what the generators need to know about the enum besides. It rejects misuse
// (fields, malformed `tandril` attributes); it emits nothing.
#pragma once

#include <cstddef>

#include "syntax/item.h"
#include "syntax/text_arena.h"
#include "syntax/token.h"

namespace tandril {

/// One text the generated parser accepts, and the variant it selects.
struct valid_value {
  token literal;            // the default literal, or a copy of the user's literal
  std::size_t variant = 0;  // index into `derive_input::variants`
};

/// A variant's valid values and documentation literals, as ranges of the
/// model's `values` and `docs`.
struct description_row {
  std::size_t values_begin = 0, values_end = 0;
  std::size_t docs_begin = 0, docs_end = 0;
};

struct variant_model {
  pod_vector<valid_value> values;    // every variant's, in source order
  pod_vector<std::size_t> docs;      // indices of documentation literals in the input
  pod_vector<description_row> rows;  // one per variant
  bool has_err_variant = false;      // a variant named `Err` makes `Self::Err` ambiguous
};

/// Builds the model over all variants in source order. Throws
/// `abort_expansion` at the first variant with fields or a malformed
/// `tandril` attribute, with the message the user sees. Default literals are
/// made in `texts`.
variant_model read_variant_model(const token_stream& ts, const derive_input& input,
                                 text_arena& texts);

}  // namespace tandril
