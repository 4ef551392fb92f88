#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS
# (default 60) on its seed corpus, the regression inputs and, for the source
# target, the dictionary. Exits non-zero when any target crashes, leaks,
# times out or breaks an invariant; the input that did it is kept under
# $TANDRIL_BUILD/fuzz/work/TARGET/artifacts. New corpus entries stay in the build
# directory, never in the repository.
#   FUZZ_SECONDS=60 FUZZ_TARGETS="fuzz_source fuzz_tokens fuzz_abi" fuzz/run.sh
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
BUILD="${TANDRIL_BUILD:-$root/target/cmake}/fuzz"
SECONDS_EACH="${FUZZ_SECONDS:-60}"
TARGETS="${FUZZ_TARGETS:-fuzz_source fuzz_tokens fuzz_abi}"
JOBS="${JOBS:-2}"

# Optimized, with debug information and assertions kept; warnings are errors
# when TANDRIL_WERROR=ON (test.sh sets it).
cmake -S "$root" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTANDRIL_FUZZ=ON -DTANDRIL_TESTS=OFF \
  -DTANDRIL_WERROR="${TANDRIL_WERROR:-OFF}" >/dev/null
mkdir -p "$BUILD/work"
# shellcheck disable=SC2086
if ! cmake --build "$BUILD" -j "$JOBS" --target $TARGETS >"$BUILD/work/build.log" 2>&1; then
  tail -n 40 "$BUILD/work/build.log"
  echo "building the fuzz targets failed"
  exit 1
fi

failed=""
for target in $TARGETS; do
  work="$BUILD/work/$target"
  mkdir -p "$work/corpus" "$work/artifacts"
  set -- "$work/corpus" "$here/corpus/$target"
  [ -d "$here/regressions/$target" ] && set -- "$@" "$here/regressions/$target"
  case "$target" in
    fuzz_source)
      [ -d "$root/core/tests/fixtures" ] && set -- "$@" "$root/core/tests/fixtures"
      set -- -dict="$here/rust.dict" -max_len=4096 "$@" ;;
    fuzz_tokens) set -- -max_len=1024 "$@" ;;
    fuzz_abi) set -- -max_len=4096 "$@" ;;
  esac
  printf '\n== %s for %ss\n' "$target" "$SECONDS_EACH"
  status=0
  "$BUILD/fuzz/$target" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$@" >"$work/log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done )' "$work/log" || true
  if [ "$status" != 0 ]; then
    tail -n 60 "$work/log"
    echo "$target failed with status $status; input kept in $work/artifacts"
    failed="$failed $target"
  fi
done
[ -z "$failed" ] || { echo "fuzzing failed:$failed"; exit 1; }
echo "fuzzing passed"
