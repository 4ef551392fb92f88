// The items of a file that import from the tandril crate (`use tandril::..`,
// `extern crate tandril`), and the names they give the derive. Whole-file
// mode takes them out, as the output needs no crate; the walk takes each
// name as the derive's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "syntax/token.h"

namespace tandril {

/// One such item. When only some trees of a `use {..}` name the crate,
/// `parts` holds the first token of each of them, and the rest stays.
struct tandril_import {
  std::size_t begin = 0;  // its first attribute, its visibility, or its keyword
  std::size_t end = 0;    // just past its `;`
  std::size_t list = 0;   // with `parts`: the brace group of its trees
  std::vector<std::size_t> parts;
};

struct imports_result {
  std::vector<tandril_import> imports;    // in source order
  std::vector<std::string> derive_names;  // `X` of each `Tandril as X`
};

/// Finds them outside macro invocations and `macro_rules!` bodies, which
/// import nothing until they run. Walks without recursion.
imports_result find_tandril_imports(const token_stream& ts);

}  // namespace tandril
