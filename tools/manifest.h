// The edition a crate is written in, read from its package's Cargo.toml the
// way cargo reads it, so that crate mode lexes each file by its own rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/lexer.h"

namespace tandril {

/// `2015`, `2018`, `2021` or `2024` as an edition; false for anything else.
bool parse_edition(std::string_view text, edition& out);

struct manifest_edition {
  bool found = false;  // a Cargo.toml with `[package]` lies above the crate root
  edition ed = edition::e2021;
  bool ok = true;
  std::string file;  // when not `ok`: the manifest, the line and what is wrong
  std::size_t line = 0;
  std::string message;
};

/// The edition of the package whose crate root is `root`: the nearest
/// Cargo.toml above it that has `[package]`, its `edition`, or the
/// workspace's `[workspace.package]` one when it says `edition.workspace =
/// true`; 2015 when the package names none, as cargo takes it.
manifest_edition edition_of_crate(const std::string& root);

struct package_crate {
  bool has_package = false;  // `dir` holds a Cargo.toml with `[package]`
  std::string root;          // its crate root; empty when it has none
};

/// The crate of the package in `dir` (the working directory when empty), as
/// cargo finds it: `[lib] path`, else `src/lib.rs`, else `src/main.rs`.
package_crate crate_of_package(const std::string& dir);

}  // namespace tandril
