// What generators.h declares beside the three items: the fragments that more
// than one generator writes, and the estimate of what they write together.
#include "derive/generators.h"

#include "syntax/size_math.h"

namespace tandril {

std::size_t estimated_token_count(const variant_model& m) {
  // The fixed layout of the three items is about 200 tokens; per value the
  // parse arm, the two value lists and the description row take about 25,
  // per variant the display arm and its row about 23, per line of
  // documentation 2.
  std::size_t tokens = add_sizes(256, multiply_sizes(25, m.values.size()));
  tokens = add_sizes(tokens, multiply_sizes(23, m.variants.size()));
  return add_sizes(tokens, multiply_sizes(2, m.docs.size()));
}

const char* by_fields(const unit_variant& v, const char* unit, const char* unnamed,
                      const char* named) {
  return v.written_fields == fields_kind::unnamed ? unnamed
         : v.written_fields == fields_kind::named ? named
                                                  : unit;
}

std::size_t write_value_list(builder& b, const variant_model& m) {
  const std::size_t at = b.size();
  b.open(delimiter::bracket);
  for (const valid_value& v : m.values) b.tokens("$ ,", {&v.literal});
  b.close();
  return at;
}

}  // namespace tandril
