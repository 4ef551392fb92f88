// Where the file of each `mod name;` is, as rustc looks for it (crate_walk.h):
// `#[path]`, `name.rs` or `name/mod.rs`, inline modules on the way, and cycles
// through `#[path]`. It only finds files; reading them is the caller's.
#include "crate_walk.h"

#include "files.h"

namespace tandril {
namespace {

std::string join(const std::string& dir, const std::string& rel) {
  if (dir.empty() || (!rel.empty() && rel[0] == '/')) return rel;
  return dir.back() == '/' ? dir + rel : dir + "/" + rel;
}

}  // namespace

module_file crate_root(const std::string& path) {
  module_file root;
  root.path = path;
  root.dir = dir_of(path);
  root.chain.push_back(canonical(path));
  root.shown.push_back(path);
  return root;
}

module_result resolve_module(const module_file& parent, const module_decl& decl) {
  module_result r;
  auto fail = [&](std::string message) {
    r.ok = false;
    r.error = {std::move(message), decl.at};
    return r;
  };
  std::string dir = parent.dir;
  std::string relative = parent.relative;
  // Inline modules on the way add directories; in a non-`mod.rs` file the
  // file's own name comes first, unless a `#[path]` names the directory.
  for (const module_step& step : decl.inline_path) {
    if (step.has_path) {
      dir = join(dir, step.path);
    } else {
      if (!relative.empty()) dir = join(dir, relative);
      dir = join(dir, step.name);
    }
    relative.clear();
  }
  module_file& child = r.file;
  if (decl.has_path) {
    // Every `#[path]` file is taken as a `mod.rs` file: its submodules are its siblings.
    child.path = join(dir, decl.path);
    if (!is_file(child.path))
      return fail("couldn't read `" + child.path + "` for module `" + decl.name +
                  "`: no such file");
  } else if (decl.in_block) {
    return fail("cannot declare a file module inside a block unless it has a path attribute");
  } else {
    std::string prefix = relative.empty() ? "" : relative + "/";
    std::string plain = join(dir, prefix + decl.name + ".rs");
    std::string nested = join(dir, prefix + decl.name + "/mod.rs");
    bool has_plain = is_file(plain), has_nested = is_file(nested);
    if (has_plain && has_nested)
      return fail("file for module `" + decl.name + "` found at both \"" + plain + "\" and \"" +
                  nested + "\"");
    if (!has_plain && !has_nested)
      return fail("file not found for module `" + decl.name + "`: create \"" + plain + "\" or \"" +
                  nested + "\"");
    child.path = has_plain ? plain : nested;
    if (has_plain) child.relative = decl.name;
  }
  child.dir = dir_of(child.path);
  std::string id = canonical(child.path);
  for (std::size_t i = 0; i < parent.chain.size(); ++i) {
    if (parent.chain[i] != id) continue;
    std::string cycle = "circular modules: ";
    for (std::size_t j = i; j < parent.shown.size(); ++j) cycle += parent.shown[j] + " -> ";
    return fail(cycle + child.path);
  }
  child.chain = parent.chain;
  child.chain.push_back(id);
  child.shown = parent.shown;
  child.shown.push_back(child.path);
  return r;
}

}  // namespace tandril
