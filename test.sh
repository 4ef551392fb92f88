#!/bin/sh
# The whole test suite: the C++ suites (plain, under the sanitizers, and as a
# 32-bit build under the sanitizers, with the replay of every fuzz corpus), a
# short run of each fuzzer, the Rust suite through the real compiler, the
# build script against cc as the oracle, the linters, and the minimum
# supported Rust.
set -eu
cd "$(dirname "$0")"
JOBS="${JOBS:-2}"
# Where every script puts its CMake trees, one folder each below it.
export TANDRIL_BUILD="${TANDRIL_BUILD:-$PWD/target/cmake}"
BUILD="$TANDRIL_BUILD"
# A plain configure builds only the tool: the suite asks for the tests, and
# for warnings as errors (fuzz/run.sh reads TANDRIL_WERROR too).
export TANDRIL_WERROR=ON

step() { printf '\n== %s\n' "$*"; }

step "C++ suites"
cmake -S . -B "$BUILD/debug" -DCMAKE_BUILD_TYPE=Debug -DTANDRIL_TESTS=ON -DTANDRIL_WERROR=ON >/dev/null
cmake --build "$BUILD/debug" -j "$JOBS"
ctest --test-dir "$BUILD/debug" --output-on-failure -j "$JOBS"

step "C++ suites under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
cmake -S . -B "$BUILD/sanitize" -DCMAKE_BUILD_TYPE=Debug -DTANDRIL_TESTS=ON -DTANDRIL_WERROR=ON \
  -DTANDRIL_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD/sanitize" -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$BUILD/sanitize" --output-on-failure -j "$JOBS"

# rustc runs on 32-bit hosts too, where a size computed from an input's length
# wraps far sooner. GoogleTest is built from its sources for this word size;
# the printed expansions are compiled by the 64-bit tree's test alone.
gtest_source=/usr/src/googletest
if [ -d "$gtest_source" ] && echo 'int main() {}' | clang++ -m32 -x c++ - -o /dev/null 2>/dev/null; then
  step "C++ suites as a 32-bit build, under AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake -S . -B "$BUILD/sanitize32" -DCMAKE_BUILD_TYPE=Debug -DTANDRIL_TESTS=ON -DTANDRIL_WERROR=ON -DTANDRIL_SANITIZE=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS=-m32 \
    -DCMAKE_CXX_FLAGS=-m32 -DTANDRIL_GTEST_SOURCE="$gtest_source" >/dev/null
  cmake --build "$BUILD/sanitize32" -j "$JOBS"
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$BUILD/sanitize32" --output-on-failure \
    -j "$JOBS" -E expand_compiles
else
  step "C++ suites as a 32-bit build: skipped, no 32-bit C++ libraries (g++-multilib) or GoogleTest sources"
fi

FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
if [ "$FUZZ_SECONDS" != 0 ]; then
  step "A short run of each fuzzer (${FUZZ_SECONDS}s each)"
  FUZZ_SECONDS="$FUZZ_SECONDS" JOBS="$JOBS" fuzz/run.sh
fi

# Portability to MSVC, as far as this host can check it: the core parsed by
# clang in cl mode (MSVC's language mode and predefined macros) against this
# system's C++ headers, as MSVC's own are not here, with GNU extensions and
# variable-length arrays as errors. tests/build_script.rs compiles it through
# build.rs the same way.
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
  step "The core in MSVC mode: skipped, clang or c++ is not installed"
fi

step "Rust suite (cargo test)"
cargo test --offline

if [ -d /usr/share/cargo/registry/cc-1.0.73 ]; then
  step "The build script against cc 1.0.73 as the oracle (scripts/cc_oracle.sh)"
  scripts/cc_oracle.sh
else
  step "The build script against cc: skipped, Debian's librust-cc-dev is not installed"
fi

step "The example program"
cargo run --offline --quiet --example coffee -- --size large --roast DARK --milk oat

step "Formatting and lints"
./lint.sh

if [ -x /usr/bin/cargo ] && [ -x /usr/bin/rustc ] && /usr/bin/rustc --version | grep -q '^rustc 1\.63'; then
  step "Minimum supported Rust (1.63): build and run the example"
  RUSTC=/usr/bin/rustc /usr/bin/cargo run --offline --quiet --target-dir target/msrv \
    --example coffee -- --size s --milk black
else
  step "Minimum supported Rust: skipped, Debian's rustc 1.63 is not installed"
fi

printf '\nall tests passed\n'
