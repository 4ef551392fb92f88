// Builds the variant model in one pass over the variants and their
// attributes. Nothing here writes generated code; the generators read the
// result.
#include "derive/variant_model.h"

#include "derive/abort_expansion.h"
#include "derive/helper_attribute.h"
#include "syntax/string_literal.h"
#include "syntax/text_view.h"

namespace tandril {

variant_model read_variant_model(const token_stream& ts, const derive_input& input,
                                 text_arena& texts) {
  variant_model m;
  m.name = ts[input.ident];
  m.variants.reserve(input.variants.size());
  m.values.reserve(input.variants.size());
  pod_vector<helper_item> items;
  for (std::size_t k = 0; k < input.variants.size(); ++k) {
    const variant& v = input.variants[k];
    const token& ident = ts[v.ident];
    if (v.field_count != 0)
      throw abort_expansion({"Only enum with unit variants are supported! \nVariant ", m.name.text,
                             "::", ident.text, " is not an unit variant"});
    if (ident.text == "Err" || ident.text == "r#Err") m.has_err_variant = true;
    unit_variant& entry = m.variants.emplace_back();
    entry.name = ident;
    entry.written_fields = v.fields;
    entry.default_literal.kind = token_kind::literal;
    entry.default_literal.text = quote_string(ident.text, texts);

    // The valid values: the identifier's text, replaced by the last `name`,
    // then one per `alias`; and the description's documentation lines.
    entry.values_begin = m.values.size();
    m.values.push_back({k, entry.default_literal});
    entry.docs_begin = m.docs.size();
    for (const attribute& a : input.attributes_of(v)) {
      // #[doc = "..."], the form every `///` line takes; any other doc form is skipped
      if (a.style == attr_style::name_value && path_is(a, "doc")) {
        if (a.value.empty() || tree_end(ts, a.value.begin) != a.value.end) continue;
        const token& value = ts[a.value.begin];
        if (value.kind == token_kind::literal && is_string_literal(value.text))
          m.docs.push_back(value);
        continue;
      }
      if (!path_is(a, "tandril")) continue;
      items.clear();
      read_helper_attribute(ts, a, items);
      for (const helper_item& item : items) {
        if (item.key == helper_key::name)
          m.values[entry.values_begin] = {k, ts[item.literal]};
        else
          m.values.push_back({k, ts[item.literal]});
      }
    }
    entry.values_end = m.values.size();
    entry.docs_end = m.docs.size();
  }
  return m;
}

}  // namespace tandril
