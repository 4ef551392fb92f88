// The variant model: everything the generators read, and all they get: the
// enum's name, each variant's name and written field list, the valid values
// of every variant, its description row, and whether a variant is named
// `Err`. It is read from identifiers, `tandril` and `doc`
// attributes, and rejects misuse (fields, malformed `tandril` attributes).
// It holds copies of input tokens and one text of its own per variant, the
// default literal; the generators make every other token.
#pragma once

#include <cstddef>

#include "syntax/item.h"
#include "syntax/pod_vector.h"
#include "syntax/text_arena.h"
#include "syntax/text_view.h"
#include "syntax/token.h"

namespace tandril {

/// A variant as the generators write it: its path (`E::V`, `E::V()` or
/// `E::V {}`), its default literal, and its description row, which holds its
/// valid values and documentation literals as ranges of the model's `values`
/// and `docs`.
struct unit_variant {
  token name;                                      // the identifier, span kept
  fields_kind written_fields = fields_kind::unit;  // an empty list, as written
  // The identifier's text as a string literal at the call site: the default
  // value and the display arm's text, made once, so that the host makes
  // that token once.
  token default_literal;
  std::size_t values_begin = 0, values_end = 0;
  std::size_t docs_begin = 0, docs_end = 0;
};

/// One text the generated parser accepts, and the variant it selects.
struct valid_value {
  std::size_t variant = 0;  // index into `variant_model::variants`
  token literal;            // a `name` or `alias` literal, span kept; else the default literal
};

struct variant_model {
  token name;                         // the enum's identifier, span kept
  pod_vector<unit_variant> variants;  // in source order, one description row each
  pod_vector<valid_value> values;     // every variant's, in source order
  pod_vector<token> docs;             // documentation literals, spans kept
  bool has_err_variant = false;       // a variant named `Err` makes `Self::Err` ambiguous
};

/// Builds the model over all variants in source order. Throws
/// `abort_expansion` at the first variant with fields or a malformed
/// `tandril` attribute, with the message the user sees. The default literals
/// are made in `texts`.
variant_model read_variant_model(const token_stream& ts, const derive_input& input,
                                 text_arena& texts);

}  // namespace tandril
