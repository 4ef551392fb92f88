/*
 * Wraps stdio, `stat` and `realpath`, and splits paths as plain text, with no reason given for a
 * failure.
 */
#include "files.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace tandril {

bool read_all(const std::string& path, std::string& out) {
  std::FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  // `fread` returns 0 both at the end and on an error; bytes read before an error stay in `out`.
  bool failed = std::ferror(f) != 0;
  if (f != stdin) std::fclose(f);
  return !failed;
}

bool is_file(const std::string& path) {
  struct stat st;
  // `stat` follows links, so a link to a regular file counts.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string dir_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  // For `/a.rs`, `substr(0, 0)` would be empty, as for a bare name.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string canonical(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

}  // namespace tandril
