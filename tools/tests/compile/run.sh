#!/bin/sh
# The printed expansion is valid Rust that behaves like the derive itself:
# builds program.rs with the derive and, as --whole-file prints it, without
# the derive, runs both, and compares what they print. Then the same for the
# crate in crate/, which uses cfg and cfg_attr in several module files: built
# with the derive; built with a derive that generates nothing (stub_derive.rs)
# and each file's printed expansion appended to a copy of that file; and
# built from the one file that --crate --whole-file prints, without the derive.
set -eu
BIN="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$HERE/../../.."
OUT="${TMPDIR:-/tmp}/tandril-compile-check.$$"
mkdir -p "$OUT"
trap 'rm -rf "$OUT"' EXIT

# The derive as cargo builds it for the rest of the test run (the crate's own
# target directory), so that a test run compiles the crate once; cargo names
# the library it made, with the platform's prefix and suffix.
LIB=$(cargo build --offline --quiet --manifest-path "$ROOT/Cargo.toml" --message-format=json |
  sed -n 's/.*"kind":\["proc-macro"\].*"filenames":\["\([^"]*\)"\].*/\1/p' | head -n 1)
[ -n "$LIB" ] || { echo "cargo built no proc-macro library" >&2; exit 1; }

rustc --edition 2021 --extern "tandril=$LIB" "$HERE/program.rs" -o "$OUT/derived"
"$BIN" --whole-file "$HERE/program.rs" >"$OUT/expanded.rs"
rustc --edition 2021 -A unused "$OUT/expanded.rs" -o "$OUT/expanded"

"$OUT/derived" >"$OUT/derived.txt"
"$OUT/expanded" >"$OUT/expanded.txt"
diff -u "$OUT/derived.txt" "$OUT/expanded.txt"

CFG='feature="fast"'
RUSTC_FLAGS="--edition 2021 -A unused -A unexpected_cfgs --cfg $CFG"
# shellcheck disable=SC2086
rustc $RUSTC_FLAGS --extern "tandril=$LIB" "$HERE/crate/src/main.rs" -o "$OUT/crate_derived"
rustc --edition 2021 --crate-type proc-macro --crate-name tandril "$HERE/stub_derive.rs" --out-dir "$OUT/stub"
STUB=$(ls "$OUT"/stub/*tandril*)
cp -r "$HERE/crate" "$OUT/crate"
(cd "$HERE/crate" && "$BIN" --crate --cfg "$CFG" src/main.rs) >"$OUT/crate_expansion.rs"
# Each `// #[derive(Tandril)] on ... at FILE:L:C` line starts that file's part.
awk -v dir="$OUT/crate" '
  /^\/\/ #\[derive\(Tandril\)\] on / { file = $NF; sub(/:[0-9]+:[0-9]+$/, "", file); file = dir "/" file }
  file != "" { print >> file }
' "$OUT/crate_expansion.rs"
# shellcheck disable=SC2086
rustc $RUSTC_FLAGS --extern "tandril=$STUB" "$OUT/crate/src/main.rs" -o "$OUT/crate_expanded"
(cd "$HERE/crate" && "$BIN" --crate --whole-file --cfg "$CFG" src/main.rs) >"$OUT/crate_whole.rs"
# shellcheck disable=SC2086
rustc $RUSTC_FLAGS "$OUT/crate_whole.rs" -o "$OUT/crate_whole"
"$OUT/crate_derived" >"$OUT/crate_derived.txt"
"$OUT/crate_expanded" >"$OUT/crate_expanded.txt"
"$OUT/crate_whole" >"$OUT/crate_whole.txt"
diff -u "$OUT/crate_derived.txt" "$OUT/crate_expanded.txt"
diff -u "$OUT/crate_derived.txt" "$OUT/crate_whole.txt"
# The golden cases' crate, with `#[path]`, `cfg_attr(path)` and a module
# file below an inline module, as the one file --whole-file makes of it.
(cd "$HERE/.." && "$BIN" --crate --whole-file crates/tree/src/lib.rs) >"$OUT/tree.rs"
rustc --edition 2021 --crate-type lib -A unused "$OUT/tree.rs" --out-dir "$OUT"
# The whole-file golden case, which names the derive in every place a list
# or a cfg_attr can, compiles as blessed.
rustc --edition 2021 -A unused "$HERE/../whole.whole" -o "$OUT/whole"
echo "printed expansion behaves like the derive"
