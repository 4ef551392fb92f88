#!/bin/sh
# tandril-expand built both ways: the time `cargo install --path tools`
# takes from nothing, offline (and CMake's Release build beside it), then
# each build's speed on an enum of 10,000 variants and on the largest derive
# fixture. Medians of ROUNDS runs; JOBS as for the other benchmarks.
set -eu
cd "$(dirname "$0")/.."
JOBS="${JOBS:-4}"
ROUNDS="${ROUNDS:-5}"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

now() { date +%s%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for round in $(seq "$ROUNDS"); do
  rm -rf "$WORK/cargo" "$WORK/root" "$WORK/cmake"
  start=$(now)
  CARGO_TARGET_DIR="$WORK/cargo" cargo install --offline --quiet -j "$JOBS" --path tools --root "$WORK/root" 2>/dev/null
  elapsed "$start" >>"$WORK/install"
  echo >>"$WORK/install"
  cmake -S . -B "$WORK/cmake" >/dev/null
  start=$(now)
  cmake --build "$WORK/cmake" -j "$JOBS" --target tandril-expand >/dev/null
  elapsed "$start" >>"$WORK/cmake_build"
  echo >>"$WORK/cmake_build"
done

awk 'BEGIN { print "#[derive(Tandril)]\nenum Big {";
  for (i = 0; i < 10000; i++) printf "    /// Doc %d\n    #[tandril(alias = \"a%d\")]\n    V%d,\n", i, i, i;
  print "}" }' >"$WORK/big.rs"
{ echo '#[derive(Tandril)]'; cat core/tests/fixtures/derive/values_256.rs; } >"$WORK/fixture.rs"
for build in cargo cmake; do
  bin="$WORK/root/bin/tandril-expand"
  [ "$build" = cmake ] && bin="$WORK/cmake/tandril-expand"
  for round in $(seq "$ROUNDS"); do
    start=$(now)
    for i in 1 2 3 4 5 6 7 8 9 10; do "$bin" --tokens "$WORK/big.rs" >/dev/null; done
    elapsed "$start" >>"$WORK/$build.big"
    echo >>"$WORK/$build.big"
    start=$(now)
    for i in $(seq 100); do "$bin" --tokens "$WORK/fixture.rs" >/dev/null; done
    elapsed "$start" >>"$WORK/$build.fixture"
    echo >>"$WORK/$build.fixture"
  done
done

echo "medians of $ROUNDS, -j $JOBS, seconds"
echo "cargo install --path tools, from nothing: $(median <"$WORK/install")"
echo "cmake configure done, build of tandril-expand: $(median <"$WORK/cmake_build")"
for build in cargo cmake; do
  echo "$build build: 10 runs on 10,000 variants $(median <"$WORK/$build.big"), 100 runs on values_256 $(median <"$WORK/$build.fixture")"
done
