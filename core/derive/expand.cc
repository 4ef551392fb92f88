// The derive entry: parses the item, builds the variant model and the
// fragments in a fixed order, and writes the three items. It never looks
// inside a fragment; the generators own their tokens.
#include "derive/expand.h"

#include <vector>

#include "derive/compile_error.h"
#include "derive/display_impl.h"
#include "derive/listing_impl.h"
#include "derive/parse_impl.h"
#include "derive/variant_model.h"
#include "syntax/builder.h"
#include "syntax/item.h"

namespace tandril {

token_stream expand(const token_stream& input) {
  const parse_result parsed = parse_derive_input(input);
  if (!parsed.ok()) return compile_errors(parsed.errors);
  const derive_input& item = parsed.input;
  if (item.data != data_kind::enum_) throw abort_expansion("Only enum supported");

  // Every variant is checked before any fragment is built.
  const std::vector<valid_value> values = valid_value_pass(input, item);
  const std::size_t value_count = values.size();
  const token_stream arms = parse_arms(input, item.ident, values);
  const std::vector<description_row> rows = description_pass(input, item);
  const token_stream display = display_arms(input, item);
  token_stream comma;
  builder(comma).punct(",");
  const token_stream list = value_list(values, comma);
  const token_stream row_tokens = description_rows(input, rows);
  const std::size_t row_count = rows.size();

  token_stream out;
  builder b(out);
  // The fixed layout of the three items is about 200 tokens.
  b.reserve(arms.size() + 2 * list.size() + display.size() + row_tokens.size() + 256);
  write_parse_impl(b, input, item, arms, list, value_count);
  write_display_impl(b, input, item, display);
  write_listing_impl(b, input, item, value_count, list, row_count, row_tokens);
  return out;
}

}  // namespace tandril
