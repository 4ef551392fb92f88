#!/bin/sh
# Counts the instructions rustc spends compiling the build script as cargo
# compiles a dependency's (no incremental folder), under cachegrind: rustc
# alone, then with the linker. Median of ROUNDS (3); MSVC=1 compiles the
# Visual Studio code in, as tests/build_script.rs does.
#   bench/build_script.sh [build/main.rs]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
script=${1:-$root/build/main.rs}
rounds=${ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The compiler itself, not rustup's proxy in front of it.
rustc=$(rustup which rustc 2>/dev/null || command -v rustc)
cfg=
[ "${MSVC:-0}" = 1 ] && cfg="--cfg tandril_msvc_anywhere"
count() { # CHILDREN -> millions of instructions, summed over processes
  # shellcheck disable=SC2086
  valgrind --tool=cachegrind --cache-sim=no --trace-children="$1" \
    --cachegrind-out-file="$work/cg.%p" \
    "$rustc" --crate-name build_script_build --edition=2021 "$script" \
    --error-format=json --json=diagnostic-rendered-ansi,artifacts,future-incompat \
    --crate-type bin --emit=dep-info,link -C embed-bitcode=no \
    --check-cfg 'cfg(docsrs,test)' --check-cfg 'cfg(feature, values())' $cfg \
    --out-dir "$work" >/dev/null 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
  total=0
  for f in "$work"/cg.*; do
    n=$(sed -n 's/^summary: *//p' "$f")
    total=$((total + n))
    rm -f "$f"
  done
  echo "$total"
}
median() { sort -n | sed -n "$(( (rounds + 1) / 2 ))p"; }
alone=$(i=0; while [ $i -lt "$rounds" ]; do count no; i=$((i + 1)); done | median)
linked=$(i=0; while [ $i -lt "$rounds" ]; do count yes; i=$((i + 1)); done | median)
awk -v a="$alone" -v l="$linked" 'BEGIN { printf "rustc %.1f M, with the linker %.1f M\n", a / 1e6, l / 1e6 }'
