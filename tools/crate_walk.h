// Crate mode: where rustc looks for the file of each `mod name;`, and the
// walk over the module tree from the crate root, file by file.
#pragma once

#include <string>
#include <vector>

#include "item_walk.h"
#include "tool_error.h"

namespace tandril {

/// A module file to read, and what its own `mod name;` are relative to.
struct module_file {
  std::string path;                // as the tool opens it
  std::string dir;                 // the directory its submodules are found in
  std::string relative;            // for a non-`mod.rs` file `a.rs`: `a`, else empty
  std::vector<std::string> chain;  // canonical paths from the root to this file, for cycles
  std::vector<std::string> shown;  // the same as opened, for the message
};

module_file crate_root(const std::string& path);

struct module_result {
  module_file file;
  bool ok = true;
  tool_error error;  // when not `ok`, at the declaration's `mod`
};

/// The file of `decl`, declared in `parent`, as rustc finds it: `#[path]`
/// first (relative to the file's directory, or inside inline modules to
/// theirs); else `name.rs` or `name/mod.rs`, under `parent.relative` for a
/// non-`mod.rs` file. Fails when there is none, there are two, the
/// declaration is in a block without `#[path]`, or it closes a cycle.
module_result resolve_module(const module_file& parent, const module_decl& decl);

}  // namespace tandril
