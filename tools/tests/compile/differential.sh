#!/bin/sh
# tandril-expand's token dump against the derive run by rustc, on every
# golden case and fixture: rustc compiles each with probe_derive.rs in the
# derive's place (the crate's own binding and core, which writes what it
# expands to and what rustc handed it from), and each record of the tool's
# --tokens must be one of those, token for token, span for span; so must the
# records' count, and each abort's place must be rustc's. Prints the counts
# of records compared and of differences.
set -eu
BIN="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../../.." && pwd)"
OUT="${TMPDIR:-/tmp}/tandril-differential.$$"
mkdir -p "$OUT/cases"
[ -n "${KEEP:-}" ] || trap 'rm -rf "$OUT"' EXIT

# The core as the crate's build script made it, linked as it links it.
JSON=$(cargo build --offline --quiet --manifest-path "$ROOT/Cargo.toml" --message-format=json)
CORE=$(printf '%s\n' "$JSON" | sed -n 's/.*"reason":"build-script-executed".*"out_dir":"\([^"]*\)".*/\1/p' | head -n 1)
LIBS=$(printf '%s\n' "$JSON" | sed -n 's/.*"reason":"build-script-executed".*"linked_libs":\[\([^]]*\)\].*/\1/p' |
  head -n 1 | tr -d '"' | tr ',' '\n' | sed 's/^/-l /' | tr '\n' ' ')
[ -n "$CORE" ] || { echo "cargo ran no build script for the crate" >&2; exit 1; }
# shellcheck disable=SC2086
rustc --edition 2021 --crate-type proc-macro --crate-name tandril -A dead_code \
  "$HERE/probe_derive.rs" -L "native=$CORE" $LIBS --out-dir "$OUT/probe"
PROBE=$(ls "$OUT"/probe/*tandril*)
rustc --print cfg >"$OUT/host.cfg"

# Each dump as one line a record, `FILE L:C` then its lines, sorted.
records() { # dump-file
  awk '
    /^file / { file = substr($0, 6); next }
    /^item / { if (key != "") print key "\t" body; key = file " " $2; body = ""; next }
    { body = body "\001" $0 }
    END { if (key != "") print key "\t" body }
  ' "$1" | sort
}

compared=0
differences=0
cases=0
refused=0
in_macros=0
aborts=0
# A case: its name, the edition, the tool's options, then the file or crate
# root (relative to the case's folder in $OUT/cases).
compare() { # name edition tool-options root
  name="$1" edition="$2" options="$3" root="$4"
  dir="$OUT/cases/$name"
  cfgs=$(printf '%s\n' "$options" | grep -o -- '--cfg [^ ]*' | tr '\n' ' ' || true)
  kind=lib
  grep -q '^fn main' "$dir/$root" && kind=bin
  rustc_status=0
  # shellcheck disable=SC2086
  (cd "$dir" && TANDRIL_PROBE_OUT="$OUT/$name.probe" rustc --edition "$edition" --crate-type "$kind" \
    --emit=metadata -A warnings $cfgs --extern "tandril=$PROBE" "$root" -o "$OUT/$name.rmeta" \
    >/dev/null 2>"$OUT/$name.rustc.err") || rustc_status=$?
  touch "$OUT/$name.probe"
  tool_status=0
  # shellcheck disable=SC2086
  (cd "$dir" && "$BIN" --tokens --edition "$edition" --cfg-file "$OUT/host.cfg" $options "$root" \
    >"$OUT/$name.dump" 2>"$OUT/$name.stderr") || tool_status=$?
  cases=$((cases + 1))
  # A file rustc refuses, before it expands anything (one that does not
  # parse, a module file that is not UTF-8) or with what it recovered (a
  # prefix that the edition reserves), the tool refuses too, with status 2;
  # what either expands besides is not compared.
  if grep -q 'try `tandril-expand --help`' "$OUT/$name.stderr"; then
    cases=$((cases - 1))  # a case of the command line, not of expansion
    return
  fi
  if [ "$rustc_status" != 0 ] && { ! [ -s "$OUT/$name.probe" ] || ! [ -s "$OUT/$name.dump" ]; }; then
    if [ "$tool_status" = 2 ]; then
      refused=$((refused + 1))
      return
    fi
    echo "differential: $name: rustc refuses it, tandril-expand's status is $tool_status"
    differences=$((differences + 1))
    return
  fi
  # Outside crate mode the tool names no file: the record's is the root.
  case "$options" in *--crate*) ;; *) sed -i "1i file $root" "$OUT/$name.dump" ;; esac
  records "$OUT/$name.probe" >"$OUT/$name.rustc"
  records "$OUT/$name.dump" >"$OUT/$name.tool"
  # An item inside a macro invocation rustc expands once the macro ran; the
  # tool runs no macro, and says on stderr that it passed one over.
  if grep -q 'warning: passed over' "$OUT/$name.stderr"; then
    in_macros=$((in_macros + $(comm -23 "$OUT/$name.rustc" "$OUT/$name.tool" | wc -l)))
    comm -12 "$OUT/$name.rustc" "$OUT/$name.tool" >"$OUT/$name.both"
    cat "$OUT/$name.both" >"$OUT/$name.rustc"
  fi
  n=$(wc -l <"$OUT/$name.rustc")
  d=$(comm -3 "$OUT/$name.rustc" "$OUT/$name.tool" | wc -l)
  compared=$((compared + n))
  differences=$((differences + d))
  # An aborted expansion is reported where rustc reports the derive's panic.
  if [ "$tool_status" = 1 ]; then
    # shellcheck disable=SC2086
    (cd "$dir" && "$BIN" --edition "$edition" --cfg-file "$OUT/host.cfg" $options "$root" \
      2>&1 >/dev/null) | sed -n 's/^\([^ ]*:[0-9]*:[0-9]*\): error: .*/\1/p' | sort >"$OUT/$name.tool.at"
    awk '/^error: proc-macro derive panicked/ { want = 1; next }
      want && / --> / { sub(/.* --> /, ""); print; want = 0 }' "$OUT/$name.rustc.err" |
      sort >"$OUT/$name.rustc.at"
    a=$(wc -l <"$OUT/$name.rustc.at")
    if ! cmp -s "$OUT/$name.rustc.at" "$OUT/$name.tool.at" || [ "$a" = 0 ]; then
      echo "differential: $name: aborts reported at other places (< rustc, > tandril-expand)"
      diff "$OUT/$name.rustc.at" "$OUT/$name.tool.at" || true
      differences=$((differences + 1))
    fi
    aborts=$((aborts + a))
  fi
  if [ "$d" != 0 ]; then
    echo "differential: $name: $d records differ (< rustc, > tandril-expand)"
    comm -3 "$OUT/$name.rustc" "$OUT/$name.tool" | cut -f1-2 | cut -c1-300 | tr "\001" " " | head -n 20
  fi
}

# The derive in scope for a file that does not import it, appended so that
# no line moves.
import_derive() { # file
  grep -q 'use .*tandril\|extern crate tandril' "$1" || printf '\n#[macro_use]\nextern crate tandril;\n' >>"$1"
}

# The golden cases of tools/tests, each with its NAME.args.
for case in "$HERE"/../*.rs; do
  name=$(basename "$case" .rs)
  args=$(cat "$HERE/../$name.args" 2>/dev/null || true)
  edition=$(printf '%s\n' "$args" | sed -n 's/.*--edition[ =]\([0-9]*\).*/\1/p')
  options=$(printf '%s\n' "$args" | sed 's/--edition[ =][0-9]*//; s/--cfg-file [^ ]*//')
  mkdir -p "$OUT/cases/$name"
  cp "$case" "$OUT/cases/$name/$name.rs"
  import_derive "$OUT/cases/$name/$name.rs"
  compare "$name" "${edition:-2021}" "$options" "$name.rs"
done
# The cases that are an NAME.args alone, with a file of tools/tests among
# their arguments (the crates' come below).
for case in "$HERE"/../*.args; do
  name=$(basename "$case" .args)
  [ -e "$HERE/../$name.rs" ] && continue
  args=$(cat "$case")
  file=$(printf '%s\n' "$args" | tr ' ' '\n' | grep '^[a-z_0-9]*\.rs$' | head -n 1 || true)
  [ -n "$file" ] && [ -e "$HERE/../$file" ] || continue
  edition=$(printf '%s\n' "$args" | sed -n 's/.*--edition[ =]\([0-9]*\).*/\1/p')
  options=$(printf '%s\n' "$args" | sed "s/--edition[ =][0-9]*//; s/--cfg-file [^ ]*//; s/$file//")
  mkdir -p "$OUT/cases/$name"
  cp "$HERE/../$file" "$OUT/cases/$name/$file"
  import_derive "$OUT/cases/$name/$file"
  compare "$name" "${edition:-2021}" "$options" "$file"
done
# The crates of tools/tests/crates, and the one of the compile check.
for crate in "$HERE"/../crates/* "$HERE/crate"; do
  name=crate_$(basename "$crate")
  mkdir -p "$OUT/cases/$name"
  cp -r "$crate"/. "$OUT/cases/$name/"
  [ -d "$crate/../other" ] && cp -r "$crate/../other" "$OUT/cases/other_$name" && ln -s "../other_$name" "$OUT/cases/other" 2>/dev/null || true
  root=src/lib.rs
  [ -e "$crate/src/main.rs" ] && root=src/main.rs
  edition=$(sed -n 's/^edition *= *"\([0-9]*\)".*/\1/p' "$crate/Cargo.toml" 2>/dev/null || true)
  options="--crate"
  [ "$crate" = "$HERE/crate" ] && options='--crate --cfg feature="fast"'
  [ -e "$OUT/cases/$name/$root" ] || continue
  import_derive "$OUT/cases/$name/$root"
  compare "$name" "${edition:-2021}" "$options" "$root"
done
# The compile check's program, and the derive fixtures of the C++ suite,
# which are derive inputs: each given the derive on a line of its own.
mkdir -p "$OUT/cases/program"
cp "$HERE/program.rs" "$OUT/cases/program/"
compare program 2021 "" program.rs
# The fuzzers' source seeds are derive inputs too.
for fixture in "$ROOT"/core/tests/fixtures/derive/*.rs "$ROOT"/fuzz/corpus/fuzz_source/*.rs; do
  name=fixture_$(basename "$(dirname "$fixture")")_$(basename "$fixture" .rs)
  mkdir -p "$OUT/cases/$name"
  { echo '#[derive(Tandril)]'; cat "$fixture"; } >"$OUT/cases/$name/$name.rs"
  import_derive "$OUT/cases/$name/$name.rs"
  compare "$name" 2021 "" "$name.rs"
done

echo "differential: $cases cases, $compared records compared with rustc's, $differences differences"
echo "differential: $aborts aborts reported where rustc reports them"
echo "differential: $refused cases refused by rustc and the tool alike, $in_macros records inside macros (named on stderr)"
[ "$differences" = 0 ]
