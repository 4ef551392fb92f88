#!/bin/sh
# Formatting and lint checks: rustfmt, clippy and rustdoc for the Rust side,
# clang-format and clang-tidy for the C++ side. Any diff or finding fails.
set -eu
cd "$(dirname "$0")"
BUILD="${TANDRIL_BUILD:-$PWD/target/cmake}/tidy"

cargo fmt --check
cargo clippy --offline --all-targets --quiet -- -D warnings
# tandril-expand's package: its main and its build script.
cargo fmt --check --manifest-path tools/Cargo.toml
cargo clippy --offline --quiet --manifest-path tools/Cargo.toml -- -D warnings
RUSTDOCFLAGS="-D warnings" cargo doc --offline --no-deps --quiet

CXX_FILES=$(git ls-files -co --exclude-standard -- '*.cc' '*.h' '*.c')
clang-format --dry-run -Werror $CXX_FILES

cmake -S . -B "$BUILD" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DTANDRIL_WERROR=ON >/dev/null
# Every source of the core's layers and of the tool; the test suites are not linted.
TIDY_FILES=$(git ls-files -co --exclude-standard -- 'core/*/*.cc' 'tools/*.cc' ':!core/tests/*' ':!tools/tests/*')
clang-tidy -p "$BUILD" --quiet $TIDY_FILES 2>/dev/null
echo "lint clean"
