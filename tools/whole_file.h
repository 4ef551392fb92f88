// Whole-file mode: the file as written, with each derive's expansion placed
// after its item and what names the derive taken out (its entry in the derive
// list, or the whole attribute when it names nothing else; the `tandril`
// helper attributes; the imports from the crate), so that the output
// compiles without the derive. In crate mode each `mod name;` becomes `mod name { .. }`
// holding its file, so that a crate prints as one file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "imports.h"
#include "item_walk.h"
#include "text/lexer.h"

namespace tandril {

/// An item whose derive expanded, and its expansion as source text.
struct expanded_item {
  const found_item* item = nullptr;
  std::string text;
};

/// A `mod name;` whose file is to stand in its place, `child` of the caller's.
struct inlined_module {
  span mod_at = call_site;
  std::size_t child = 0;
};

inline constexpr std::size_t no_child = static_cast<std::size_t>(-1);

/// A run of output text, or (when `child` is not `no_child`) the place of a
/// module file's whole text.
struct file_piece {
  std::string text;
  std::size_t child = no_child;
};

/// The pieces of the file `source`, lexed into `src`.
std::vector<file_piece> whole_file(std::string_view source, const lexed_source& src,
                                   const std::vector<expanded_item>& items,
                                   const std::vector<inlined_module>& modules,
                                   const std::vector<tandril_import>& imports);

}  // namespace tandril
