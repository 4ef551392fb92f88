// The expansion driver: parse, check the kind, build the variant model, then
// write the three items in their fixed order. It never looks inside what the
// generators write, nor guesses how much: they say (estimated_token_count).
#include "derive/expand.h"

#include "derive/compile_error.h"
#include "derive/generators.h"
#include "derive/variant_model.h"
#include "syntax/builder.h"
#include "syntax/item.h"

namespace tandril {

expansion expand(const token_stream& input) {
  expansion out;
  builder b(out.tokens, out.texts);
  const parse_result parsed = parse_derive_input(input);
  if (!parsed.ok) {
    write_compile_error(b, parsed.error);
    return out;
  }
  const derive_input& item = parsed.input;
  if (item.data != data_kind::enum_) throw abort_expansion({"Only enum supported"});

  // Every variant is checked before anything is written.
  const variant_model model = read_variant_model(input, item, out.texts);

  b.reserve(estimated_token_count(model));
  const std::size_t value_list = write_from_str_impl(b, model, out.texts);
  write_display_impl(b, model);
  write_listing_impl(b, model, value_list);
  return out;
}

}  // namespace tandril
