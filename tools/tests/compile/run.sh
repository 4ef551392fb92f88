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

# Every golden case as --whole-file prints it: compiled alone, it does what
# the case does with the derive (the derive in scope through `#[macro_use]`,
# appended so that no line moves): both compile, and a program prints the
# same; or both fail, for the cases below that fail by design.
rustc --print cfg >"$OUT/host.cfg"
fails_by_design=" aborts blocks cfg_errors cfg_unparsable refused doubled editions keywords macros "
compiled=0
for case in "$HERE"/../*.rs; do
  name=$(basename "$case" .rs)
  args=$(cat "$HERE/../$name.args" 2>/dev/null || true)
  edition=$(printf '%s\n' "$args" | sed -n 's/.*--edition[ =]\([0-9]*\).*/\1/p')
  edition=${edition:-2021}
  # rustc takes the case's --cfg options; the tool takes them with the
  # host's options in place of the case's --cfg-file, as rustc has them.
  cfgs=$(printf '%s\n' "$args" | grep -o -- '--cfg [^ ]*' | tr '\n' ' ' || true)
  args="$(printf '%s\n' "$args" | sed 's/--cfg-file [^ ]*//') --cfg-file $OUT/host.cfg"
  kind=lib
  grep -q '^fn main' "$case" && kind=bin
  cp "$case" "$OUT/$name.rs"
  grep -q 'use .*tandril\|extern crate tandril' "$case" ||
    printf '\n#[macro_use]\nextern crate tandril;\n' >>"$OUT/$name.rs"
  derived=ok
  # shellcheck disable=SC2086
  rustc --edition "$edition" --crate-type "$kind" -A warnings $cfgs --extern "tandril=$LIB" \
    "$OUT/$name.rs" -o "$OUT/$name.derived" 2>"$OUT/$name.derived.err" || derived=fails
  # shellcheck disable=SC2086
  (cd "$HERE/.." && "$BIN" $args --whole-file "$OUT/$name.rs") >"$OUT/${name}_whole.rs" 2>/dev/null || true
  whole=ok
  # shellcheck disable=SC2086
  rustc --edition "$edition" --crate-type "$kind" -A warnings $cfgs "$OUT/${name}_whole.rs" \
    -o "$OUT/$name.whole" 2>"$OUT/$name.whole.err" || whole=fails
  expected=ok
  case "$fails_by_design" in *" $name "*) expected=fails ;; esac
  if [ "$derived" != "$expected" ] || [ "$whole" != "$expected" ]; then
    echo "golden $name: with the derive $derived, --whole-file alone $whole, expected $expected" >&2
    cat "$OUT/$name.derived.err" "$OUT/$name.whole.err" >&2
    exit 1
  fi
  if [ "$expected" = ok ] && [ "$kind" = bin ]; then
    "$OUT/$name.derived" >"$OUT/$name.derived.txt"
    "$OUT/$name.whole" >"$OUT/$name.whole.txt"
    diff -u "$OUT/$name.derived.txt" "$OUT/$name.whole.txt"
  fi
  [ "$expected" = ok ] && compiled=$((compiled + 1))
done
echo "golden cases as --whole-file prints them: $compiled compile alone and behave like the derive"
echo "printed expansion behaves like the derive"
