// The edition crate mode reads from the manifests above a crate root: each
// row lays out a package (and maybe a workspace around it) in a scratch
// directory and names the edition cargo would build it with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "manifest.h"

namespace tandril {
namespace {

namespace fs = std::filesystem;

struct manifest_case {
  const char* name;
  const char* package;    // pkg/Cargo.toml; null for none
  const char* workspace;  // Cargo.toml around it; null for none
  bool found;
  edition ed;
  const char* message;  // non-empty: the manifest is refused with it
};

const manifest_case cases[] = {
    {"named", "[package]\nname = \"p\"\nedition = \"2018\"\n", nullptr, true, edition::e2018, ""},
    {"blanks and comments", "[ package ]  # the package\nedition='2024' # late\n", nullptr, true,
     edition::e2024, ""},
    {"none named is 2015", "[package]\nname = \"p\"\n[dependencies]\nedition = \"2021\"\n", nullptr,
     true, edition::e2015, ""},
    {"other tables", "[package]\nname = \"p\"\n[lib]\nedition = \"2018\"\n", nullptr, true,
     edition::e2015, ""},
    {"inherited", "[package]\nedition.workspace = true\n",
     "[workspace]\nmembers = [\"pkg\"]\n[workspace.package]\nedition = \"2018\"\n", true,
     edition::e2018, ""},
    {"inherited inline", "[package]\nedition = { workspace = true }\n",
     "[workspace.package]\nedition = \"2024\"\n", true, edition::e2024, ""},
    {"the nearest package, also a workspace", nullptr,
     "[workspace]\n[package]\nedition = \"2018\"\n", true, edition::e2018, ""},
    {"no manifest", nullptr, nullptr, false, edition::e2021, ""},
    {"unknown", "[package]\nedition = \"2019\"\n", nullptr, false, edition::e2021,
     "unknown edition `2019`: expected 2015, 2018, 2021 or 2024"},
};

void write(const fs::path& path, const char* text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(manifest, crate_mode_takes_the_package_edition) {
  const fs::path scratch =
      fs::temp_directory_path() / ("tandril-manifest-test." + std::to_string(getpid()));
  for (const manifest_case& c : cases) {
    fs::remove_all(scratch);
    fs::create_directories(scratch / "pkg" / "src");
    write(scratch / "pkg" / "src" / "lib.rs", "");
    if (c.package != nullptr) write(scratch / "pkg" / "Cargo.toml", c.package);
    if (c.workspace != nullptr) write(scratch / "Cargo.toml", c.workspace);
    // Above the scratch directory no manifest may answer for a row that has none.
    if (c.package == nullptr && c.workspace == nullptr && fs::exists("/tmp/Cargo.toml")) continue;
    const manifest_edition got = edition_of_crate((scratch / "pkg" / "src" / "lib.rs").string());
    EXPECT_EQ(got.message, c.message) << c.name;
    if (*c.message != 0) {
      EXPECT_FALSE(got.ok) << c.name;
      EXPECT_EQ(got.line, 2u) << c.name;
      continue;
    }
    EXPECT_TRUE(got.ok) << c.name;
    EXPECT_EQ(got.found, c.found) << c.name;
    EXPECT_EQ(got.ed, c.ed) << c.name;
  }
  fs::remove_all(scratch);
}

// The crate that no file argument means: each row a package folder, the
// files in it, and the root cargo builds first.
struct package_case {
  const char* name;
  const char* manifest;  // null for none
  const char* files[2];  // under the folder; null for none
  bool has_package;
  const char* root;  // relative to the folder; empty for none
};

const package_case package_cases[] = {
    {"a library", "[package]\nname = \"p\"\n", {"src/lib.rs", "src/main.rs"}, true, "src/lib.rs"},
    {"a program", "[package]\nname = \"p\"\n", {"src/main.rs", nullptr}, true, "src/main.rs"},
    {"the lib's path",
     "[package]\nname = \"p\"\n[lib]\npath = \"lib/root.rs\"\n",
     {"lib/root.rs", "src/lib.rs"},
     true,
     "lib/root.rs"},
    {"no crate", "[package]\nname = \"p\"\n", {nullptr, nullptr}, true, ""},
    {"a workspace alone", "[workspace]\nmembers = []\n", {"src/lib.rs", nullptr}, false, ""},
    {"no manifest", nullptr, {"src/lib.rs", nullptr}, false, ""},
};

TEST(manifest, no_file_means_the_package_crate) {
  const fs::path scratch =
      fs::temp_directory_path() / ("tandril-package-test." + std::to_string(getpid()));
  for (const package_case& c : package_cases) {
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    if (c.manifest != nullptr) write(scratch / "Cargo.toml", c.manifest);
    for (const char* file : c.files) {
      if (file == nullptr) continue;
      fs::create_directories((scratch / file).parent_path());
      write(scratch / file, "");
    }
    const package_crate got = crate_of_package(scratch.string());
    EXPECT_EQ(got.has_package, c.has_package) << c.name;
    EXPECT_EQ(got.root, *c.root == 0 ? std::string() : (scratch / c.root).string()) << c.name;
  }
  fs::remove_all(scratch);
}

TEST(manifest, editions_are_the_four_years) {
  edition ed = edition::e2021;
  EXPECT_TRUE(parse_edition("2015", ed));
  EXPECT_EQ(ed, edition::e2015);
  for (const char* bad : {"", "2019", "2021 ", "21", "E2018"})
    EXPECT_FALSE(parse_edition(bad, ed)) << bad;
}

}  // namespace
}  // namespace tandril
