// The few file-system questions the tool asks, in one place: POSIX paths, as
// the tool runs where the crate is built.
#pragma once

#include <string>

namespace tandril {

/// Appends the whole of `path` (standard input for `-`) to `out`; false
/// when it cannot be opened or read.
bool read_all(const std::string& path, std::string& out);

/// Whether `path` names a regular file.
bool is_file(const std::string& path);

/// The directory `path` is in: empty for a bare name, `/` at the root.
std::string dir_of(const std::string& path);

/// `path` with links and `..` resolved, or as given where it cannot be.
std::string canonical(const std::string& path);

}  // namespace tandril
