#!/bin/sh
# The printed expansion is valid Rust that behaves like the derive itself:
# builds program.rs with the derive and with tandril-expand's output in its
# place, runs both, and compares what they print.
set -eu
BIN="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$HERE/../../.."
OUT="${TMPDIR:-/tmp}/tandril-compile-check.$$"
mkdir -p "$OUT"
trap 'rm -rf "$OUT"' EXIT

cargo build --offline --quiet --manifest-path "$ROOT/Cargo.toml" --target-dir "$OUT/target"
LIB=$(ls -t "$OUT"/target/debug/deps/libtandril-*.so | head -n 1)

rustc --edition 2021 --extern "tandril=$LIB" "$HERE/program.rs" -o "$OUT/derived"
{
  grep -v -e '^use tandril::Tandril;' -e '^ *#\[tandril(' "$HERE/program.rs" | sed 's/#\[derive(Tandril, /#[derive(/'
  "$BIN" "$HERE/program.rs"
} >"$OUT/expanded.rs"
rustc --edition 2021 -A unused "$OUT/expanded.rs" -o "$OUT/expanded"

"$OUT/derived" >"$OUT/derived.txt"
"$OUT/expanded" >"$OUT/expanded.txt"
diff -u "$OUT/derived.txt" "$OUT/expanded.txt"
echo "printed expansion behaves like the derive"
