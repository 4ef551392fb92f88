// The reader of the derive's helper attribute, `#[tandril(...)]`: its items
// in order, or an aborted expansion with the reader's message. It reads with
// the parser's cursor and knows nothing of the variant model.
#pragma once

#include <cstddef>

#include "syntax/item.h"
#include "syntax/pod_vector.h"
#include "syntax/token.h"

namespace tandril {

// #[tandril(alias = L)] adds a valid value, #[tandril(name = L)] replaces the first.
enum class helper_key { alias, name };

/// One `alias = L` or `name = L` item; `literal` is an index into the input.
struct helper_item {
  helper_key key = helper_key::alias;
  std::size_t literal = 0;
};

/// Appends the items of `a`, an attribute whose path is `tandril`, to
/// `items` in order. Throws `abort_expansion` when the attribute breaks the
/// reader's grammar; items already appended are then never used.
void read_helper_attribute(const token_stream& ts, const attribute& a,
                           pod_vector<helper_item>& items);

}  // namespace tandril
