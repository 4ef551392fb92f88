#!/bin/sh
# Rewrites every golden file from what the code does now: rustc's stderr of
# the compile-fail cases (tests/ui), tandril-expand's outputs (tools/tests)
# and the derive's token dumps (core/tests/fixtures/derive), then lists what
# changed. Review `git diff` before keeping any of it. The lexer's fixtures
# are rustc's own output and are not blessed (core/tests/fixtures/lexer).
set -eu
cd "$(dirname "$0")/.."
JOBS="${JOBS:-2}"
tree="${TANDRIL_BUILD:-$PWD/target/cmake}/debug"

TANDRIL_BLESS=1 cargo test --offline --quiet --test ui
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Debug -DTANDRIL_TESTS=ON -DTANDRIL_WERROR=ON >/dev/null
cmake --build "$tree" -j "$JOBS" >/dev/null
TANDRIL_BLESS=1 ctest --test-dir "$tree" --output-on-failure -R 'expand_golden|derive_golden' >/dev/null

changed=$(git status --short -- tests/ui tools/tests core/tests/fixtures/derive)
if [ -z "$changed" ]; then
  echo "bless: no golden file changed"
else
  printf 'bless: these golden files changed; review git diff before keeping them:\n%s\n' "$changed"
fi
