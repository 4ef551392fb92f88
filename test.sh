#!/bin/sh
# The whole test suite: the C++ suites (plain, under the sanitizers, and as a
# 32-bit build under the sanitizers, with the replay of every fuzz corpus), a
# short run of each fuzzer, the Rust suite through the real compiler, the
# build script against cc as the oracle, the crate page's clap and serde
# programs, the linters, and the minimum supported Rust. Locally a step whose
# tools are missing is skipped with what to install, and the run ends with
# the list of what did not run; under CI (TANDRIL_CI=1, which .ci/run sets) a
# missing tool fails the run instead.
set -eu
cd "$(dirname "$0")"
JOBS="${JOBS:-2}"
CI="${TANDRIL_CI:-}"
# The Rust the suite itself needs: its compile-fail cases keep rustc's own
# diagnostics, whose wording moves between releases, as this release prints
# them. The crate alone builds with 1.63, the last step checks.
SUITE_RUST=1.95
# Where every script puts its CMake trees, one folder each below it.
export TANDRIL_BUILD="${TANDRIL_BUILD:-$PWD/target/cmake}"
BUILD="$TANDRIL_BUILD"
# A plain configure builds only the tool: the suite asks for the tests, and
# for warnings as errors (fuzz/run.sh reads TANDRIL_WERROR too).
export TANDRIL_WERROR=ON

step() { printf '\n== %s\n' "$*"; }

# What did not run, one line each, for the summary at the end.
skipped=""
note_skip() {
  skipped="$skipped- $*
"
}

# A step that cannot run here: skipped locally, a failure under CI.
skip() { # STEP WHY WHAT-TO-INSTALL
  if [ -n "$CI" ]; then
    printf '\n== %s: %s\nunder CI (TANDRIL_CI is set) a step that cannot run fails the run\n' "$1" "$2"
    exit 1
  fi
  step "$1: skipped, $2; install $3"
  note_skip "$1: $2; install $3"
}

# ctest names a GoogleTest skip without its reason: each skip of the tree's
# last run, with the reason the test gave, from ctest's log.
ctest_skips() { # TREE
  [ -f "$1/Testing/Temporary/LastTest.log" ] || return 0
  awk '
    /^\[ RUN      \] / { name = $4; reason = ""; in_skip = 0; next }
    / Skipped$/ && name != "" { in_skip = 1; next }
    /^\[  SKIPPED \] / && in_skip {
      print name " skipped: " (reason == "" ? "(the test gave no reason)" : reason)
      in_skip = 0; name = ""; next
    }
    in_skip && NF { reason = reason (reason == "" ? "" : " ") $0 }
  ' "$1/Testing/Temporary/LastTest.log"
}
# ctest, then the reasons of its skips, which the summary lists too.
run_ctest() { # TREE, then ctest's other arguments
  tree="$1"
  shift
  ctest --test-dir "$tree" --output-on-failure -j "$JOBS" "$@"
  reasons=$(ctest_skips "$tree")
  [ -n "$reasons" ] || return 0
  printf '%s\n' "$reasons"
  while IFS= read -r line; do note_skip "$(basename "$tree"): $line"; done <<REASONS
$reasons
REASONS
}

# What every run needs, checked first, so that a fresh machine hears all of
# it at once rather than one failure a few minutes in.
missing=""
for tool in cmake ctest c++ clang clang++ clang-format clang-tidy cargo rustc; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
cargo fmt --version >/dev/null 2>&1 || missing="$missing rustfmt"
cargo clippy --version >/dev/null 2>&1 || missing="$missing clippy"
if [ -n "$missing" ]; then
  echo "test.sh needs:$missing" >&2
  echo "On Debian or Ubuntu .ci/run installs everything the suite uses; by hand:" >&2
  echo "  apt-get install g++ g++-multilib clang libclang-rt-14-dev cmake libgtest-dev clang-format clang-tidy librust-cc-dev \\" >&2
  echo "    librust-clap-dev librust-serde-dev librust-serde-json-dev" >&2
  echo "  and Rust $SUITE_RUST or later with rustfmt and clippy from https://rustup.rs" >&2
  exit 1
fi
rust_version=$(rustc --version | sed -n 's/^rustc \([0-9]*\.[0-9]*\).*/\1/p')
if ! printf '%s\n%s\n' "$SUITE_RUST" "$rust_version" | sort -t. -k1,1n -k2,2n -c 2>/dev/null; then
  echo "test.sh needs Rust $SUITE_RUST or later; \`rustc\` is $rust_version ($(command -v rustc)): rustup update stable" >&2
  exit 1
fi

step "C++ suites"
cmake -S . -B "$BUILD/debug" -DCMAKE_BUILD_TYPE=Debug -DTANDRIL_TESTS=ON -DTANDRIL_WERROR=ON >/dev/null
cmake --build "$BUILD/debug" -j "$JOBS"
run_ctest "$BUILD/debug"

step "C++ suites under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
cmake -S . -B "$BUILD/sanitize" -DCMAKE_BUILD_TYPE=Debug -DTANDRIL_TESTS=ON -DTANDRIL_WERROR=ON \
  -DTANDRIL_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD/sanitize" -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 run_ctest "$BUILD/sanitize"

# rustc runs on 32-bit hosts too, where a size computed from an input's length
# wraps far sooner. GoogleTest is built from its sources for this word size;
# the printed expansions are compiled by the 64-bit tree's test alone.
# The probe builds what the suites build: the standard headers they include,
# linked with the sanitizers, so that a machine with a 32-bit compiler but
# not the 32-bit C++ library or kernel headers is told so here.
gtest_source=/usr/src/googletest
probe32() {
  printf '%s\n' '#include <algorithm>' '#include <cerrno>' '#include <cstdio>' '#include <filesystem>' \
    '#include <fstream>' '#include <sstream>' '#include <string>' '#include <thread>' '#include <vector>' \
    'int main() { std::vector<std::string> v{"x"}; std::thread t([] {}); t.join(); return static_cast<int>(v.size()) - 1; }' |
    clang++ -m32 -std=c++17 -pthread -fsanitize=address,undefined -x c++ - -o "$BUILD/probe32" 2>"$BUILD/probe32.log" &&
    "$BUILD/probe32"
}
# The line that names what is missing ("'asm/errno.h' file not found",
# "cannot find -lstdc++"), not the "In file included from" lines before it.
probe32_fault() {
  grep -m1 -E 'error:|cannot find|not found' "$BUILD/probe32.log" ||
    tail -n1 "$BUILD/probe32.log" | grep . ||
    echo "the probe built but did not run"
}
mkdir -p "$BUILD"
step32="C++ suites as a 32-bit build"
if [ ! -d "$gtest_source" ]; then
  skip "$step32" "no GoogleTest sources in $gtest_source" "googletest (Debian)"
elif ! probe32; then
  skip "$step32" "clang++ -m32 cannot build a C++ program with the sanitizers ($(probe32_fault))" \
    "the 32-bit C++ library and headers (Debian: g++-multilib, which cannot be installed beside g++-<arch>-linux-gnu cross compilers)"
else
  step "C++ suites as a 32-bit build, under AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake -S . -B "$BUILD/sanitize32" -DCMAKE_BUILD_TYPE=Debug -DTANDRIL_TESTS=ON -DTANDRIL_WERROR=ON -DTANDRIL_SANITIZE=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS=-m32 \
    -DCMAKE_CXX_FLAGS=-m32 -DTANDRIL_GTEST_SOURCE="$gtest_source" >/dev/null
  cmake --build "$BUILD/sanitize32" -j "$JOBS"
  ASAN_OPTIONS=detect_leaks=1 run_ctest "$BUILD/sanitize32" -E expand_compiles
fi

# A short run locally; CI fuzzes each target for a minute.
if [ -n "$CI" ]; then FUZZ_SECONDS="${FUZZ_SECONDS:-60}"; else FUZZ_SECONDS="${FUZZ_SECONDS:-10}"; fi
if [ "$FUZZ_SECONDS" != 0 ]; then
  step "A short run of each fuzzer (${FUZZ_SECONDS}s each)"
  FUZZ_SECONDS="$FUZZ_SECONDS" JOBS="$JOBS" fuzz/run.sh
else
  note_skip "The fuzzers: FUZZ_SECONDS=0 asked for it"
fi

# Portability to MSVC, as far as this host can check it: the core parsed by
# clang in cl mode (MSVC's language mode and predefined macros) against this
# system's C++ headers, as MSVC's own are not here, with GNU extensions and
# variable-length arrays as errors. tests/build_script.rs compiles it through
# the build script the same way.
msvc_mode() {
  headers=$(c++ -x c++ -E -v /dev/null 2>&1 | sed -n '/^#include <\.\.\.>/,/^End of search/s/^ //p')
  set --
  for dir in $headers; do set -- "$@" -imsvc "$dir"; done
  (cd core && clang --driver-mode=cl /nologo /std:c++17 /EHsc /utf-8 /Zs /W4 /WX \
    -Wvla -Wgnu -Wpedantic -Wno-#warnings /I . "$@" core.cc)
}
if command -v clang >/dev/null 2>&1 && command -v c++ >/dev/null 2>&1; then
  step "The core in MSVC mode (clang --driver-mode=cl, syntax only)"
  msvc_mode
else
  skip "The core in MSVC mode" "clang or c++ is not installed" "clang and g++"
fi

step "Rust suite (cargo test)"
cargo test --offline

if [ -d /usr/share/cargo/registry/cc-1.0.73 ]; then
  step "The build script against cc 1.0.73 as the oracle (scripts/cc_oracle.sh)"
  scripts/cc_oracle.sh
else
  skip "The build script against cc" "cc 1.0.73 is not in /usr/share/cargo/registry" "librust-cc-dev (Debian)"
fi

registry=/usr/share/cargo/registry
if ls -d "$registry"/clap-4.* "$registry"/serde-1.* "$registry"/serde_json-1.* >/dev/null 2>&1; then
  step "The crate page's clap and serde programs (scripts/readme_peers.sh)"
  scripts/readme_peers.sh
else
  skip "The crate page's clap and serde programs" "clap 4, serde or serde_json is not in $registry" \
    "librust-clap-dev librust-serde-dev librust-serde-json-dev (Debian)"
fi

step "The example program"
cargo run --offline --quiet --example coffee -- --size large --roast DARK --milk oat

step "tandril-expand installed with cargo (tools/Cargo.toml), and its golden cases"
cargo install --offline --quiet --force --path tools --root target/tool-install
tools/tests/run.sh "$PWD/target/tool-install/bin/tandril-expand"

step "Formatting and lints"
./lint.sh

if [ -x /usr/bin/cargo ] && [ -x /usr/bin/rustc ] && /usr/bin/rustc --version | grep -q '^rustc 1\.63'; then
  step "Minimum supported Rust (1.63): build and run the example"
  RUSTC=/usr/bin/rustc /usr/bin/cargo run --offline --quiet --target-dir target/msrv \
    --example coffee -- --size s --milk black
  step "Minimum supported Rust (1.63): tandril-expand's package builds"
  RUSTC=/usr/bin/rustc /usr/bin/cargo build --offline --quiet --target-dir target/msrv \
    --manifest-path tools/Cargo.toml
else
  skip "Minimum supported Rust" "Debian's rustc 1.63 and cargo are not in /usr/bin" "rustc cargo (Debian)"
fi

if [ -z "$skipped" ]; then
  printf '\nall tests passed\n'
else
  printf '\nevery step that ran passed; these did not run:\n%s' "$skipped"
fi
