// Just enough TOML for one key: table headers, `key = "value"` lines and the
// inherited form; anything else in a manifest is passed over.
#include "manifest.h"

#include <climits>
#include <cstdlib>

#include "files.h"

namespace tandril {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The carriage return is dropped at the end only, because lines are split at `\n` and a CRLF
  // file leaves one there.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

/// `s` without a trailing comment; a `#` inside a string is kept.
std::string_view strip_comment(std::string_view s) {
  // Holds the quote character that opened the current string, so the other kind of quote inside it
  // closes nothing.
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (quote != 0) {
      if (s[i] == quote) quote = 0;
    } else if (s[i] == '"' || s[i] == '\'') {
      quote = s[i];
    } else if (s[i] == '#') {
      return s.substr(0, i);
    }
  }
  return s;
}

// Lets headers and keys be compared with one spelling: `[ workspace . package ]` becomes
// `[workspace.package]`.
std::string without_blanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

/// What one manifest says about editions.
struct manifest_facts {
  bool is_package = false;
  bool is_workspace = false;
  bool package_edition = false;  // `[package]` names an edition (or inherits it)
  bool inherits = false;         // ... as `edition.workspace = true`
  std::string edition_text;      // the package's, when it names one
  // Counted from 1; stays 0 for the `edition.workspace` key, which records no line.
  std::size_t edition_line = 0;
  bool workspace_edition = false;  // `[workspace.package]` names one
  std::string workspace_text;
  std::size_t workspace_line = 0;
  std::string lib_path;  // `[lib] path`, when it names one
};

/// The text of a quoted TOML string, or empty when `v` is not one.
std::string_view quoted(std::string_view v) {
  // The length check keeps a lone quote from serving as both ends. The result is a view into the
  // storage behind `v`, and `""` gives the same empty result as an unquoted value.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return {};
}

// Goes line by line and remembers the last table header, since a key counts only under its own
// table.
manifest_facts read_manifest(const std::string& text) {
  manifest_facts facts;
  std::string table;
  std::size_t line = 0;
  for (std::size_t begin = 0; begin < text.size(); ++line) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string_view s = trim(strip_comment(std::string_view(text).substr(begin, end - begin)));
    // Moved on before any `continue`, while the loop header counts the line, so skipped lines
    // still count. After a last line without `\n` this is one past the size, which ends the loop.
    begin = end + 1;
    if (!s.empty() && s.front() == '[') {
      table = without_blanks(s);
      if (table == "[package]") facts.is_package = true;
      // A subtable such as `[workspace.package]` marks a workspace even without a plain
      // `[workspace]` header.
      if (table == "[workspace]" || table.rfind("[workspace.", 0) == 0) facts.is_workspace = true;
      continue;
    }
    // Splits at the first `=` only, so `edition = { workspace = true }` keeps its whole table as
    // the value.
    std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key = without_blanks(s.substr(0, eq));
    std::string_view value = trim(s.substr(eq + 1));
    if (table == "[package]" && key == "edition.workspace") {
      facts.package_edition = facts.inherits = true;
    } else if (table == "[package]" && key == "edition") {
      facts.package_edition = true;
      facts.inherits = without_blanks(value) == "{workspace=true}";
      // An unquoted value such as `2021` becomes empty text here, which `parse_edition` then
      // rejects.
      facts.edition_text = std::string(facts.inherits ? value : quoted(value));
      facts.edition_line = line + 1;
    } else if (table == "[lib]" && key == "path") {
      facts.lib_path = std::string(quoted(value));
    } else if (table == "[workspace.package]" && key == "edition") {
      facts.workspace_edition = true;
      facts.workspace_text = std::string(quoted(value));
      facts.workspace_line = line + 1;
    }
  }
  return facts;
}

std::string manifest_in(const std::string& dir) {
  return dir == "/" ? "/Cargo.toml" : dir + "/Cargo.toml";
}

}  // namespace

bool parse_edition(std::string_view text, edition& out) {
  if (text == "2015")
    out = edition::e2015;
  else if (text == "2018")
    out = edition::e2018;
  else if (text == "2021")
    out = edition::e2021;
  else if (text == "2024")
    out = edition::e2024;
  else
    return false;
  return true;
}

// Climbs from the directory of `root` to the nearest manifest with a `[package]`, and on to a
// workspace manifest if the edition is inherited. With no such package, `found` keeps its default.
manifest_edition edition_of_crate(const std::string& root) {
  manifest_edition result;
  char buffer[PATH_MAX];
  // The climb needs an absolute path with symlinks resolved; a path that does not resolve gives
  // the default result.
  if (root == "-" || realpath(root.c_str(), buffer) == nullptr) return result;
  std::string dir = dir_of(buffer);
  auto fail = [&](const std::string& file, std::size_t line, const std::string& text) {
    result.ok = false;
    result.file = file;
    result.line = line;
    result.message = "unknown edition `" + text + "`: expected 2015, 2018, 2021 or 2024";
    return result;
  };
  bool inherits = false;
  // Up to the root, then no further: the root is its own directory.
  for (; !dir.empty(); dir = dir == "/" ? "" : dir_of(dir)) {
    std::string path = manifest_in(dir);
    std::string text;
    if (!is_file(path) || !read_all(path, text)) continue;
    manifest_facts facts = read_manifest(text);
    // Skipped once a package has been found to inherit, so a `[package]` in a higher directory
    // cannot replace it.
    if (!inherits) {
      if (!facts.is_package) continue;
      result.found = true;
      if (!facts.package_edition) {
        result.ed = edition::e2015;
        return result;
      }
      if (!facts.inherits) {
        if (!parse_edition(facts.edition_text, result.ed))
          return fail(path, facts.edition_line, facts.edition_text);
        return result;
      }
      // No `continue` here: this same manifest must still be tested as the workspace.
      inherits = true;
    }
    // The workspace root may be the package's own manifest.
    if (facts.is_workspace) {
      // The nearest workspace ends the climb even when it names no edition; 2015 is what Cargo
      // assumes for a missing one.
      if (!facts.workspace_edition) {
        result.ed = edition::e2015;
        return result;
      }
      if (!parse_edition(facts.workspace_text, result.ed))
        return fail(path, facts.workspace_line, facts.workspace_text);
      return result;
    }
  }
  // Reached with `inherits` set when no manifest up to the root was a workspace.
  if (inherits) result.ed = edition::e2015;
  return result;
}

// `has_package` with an empty `root` means the manifest has a `[package]` but no candidate file
// exists.
package_crate crate_of_package(const std::string& dir) {
  package_crate result;
  std::string path = dir.empty() ? "Cargo.toml" : manifest_in(dir);
  std::string text;
  if (!is_file(path) || !read_all(path, text)) return result;
  manifest_facts facts = read_manifest(text);
  if (!facts.is_package) return result;
  result.has_package = true;
  std::string prefix = dir.empty() ? "" : dir + "/";
  // The first existing file wins, so a `[lib] path` that names no file falls through to
  // `src/lib.rs`, then `src/main.rs`.
  for (const std::string& candidate :
       {facts.lib_path, std::string("src/lib.rs"), std::string("src/main.rs")}) {
    if (!candidate.empty() && is_file(prefix + candidate)) {
      result.root = prefix + candidate;
      return result;
    }
  }
  return result;
}

}  // namespace tandril
