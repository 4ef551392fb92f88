#!/bin/sh
# Golden tests of tandril-expand: every NAME.rs here is expanded in both modes
# and the output, the error output and the exit status are compared with
# NAME.out, NAME.tokens, NAME.err and NAME.status; a case with a NAME.whole
# also runs with --whole-file, its output in NAME.whole. TANDRIL_BLESS=1
# rewrites them; review the diff.
#
# NAME.args, if there, holds more arguments (split at blanks, no quoting:
# `--cfg feature="std"` passes the quotes on, as rustc wants them); an
# NAME.args without NAME.rs is a case of its own, its files among its
# arguments (the crates under crates/). NAME.env holds VAR=value words for
# the environment of the case. Cases run with RUSTC pointing at no program
# unless NAME.env says otherwise, so that no case hangs on the host's rustc.
set -u
BIN="$1"
cd "$(dirname "$0")"
SCRATCH="${TMPDIR:-/tmp}/tandril-expand-golden.$$"
mkdir -p "$SCRATCH"
trap 'rm -rf "$SCRATCH"' EXIT
failed=0

check() { # expected-file actual-file
  if [ -n "${TANDRIL_BLESS:-}" ]; then
    cp "$2" "$1"
  elif ! diff -u "$1" "$2"; then
    echo "golden mismatch: $1"
    failed=1
  fi
}

run_case() { # mode, then the command's arguments
  mode="$1"
  shift
  # shellcheck disable=SC2046
  env RUSTC=/nonexistent/rustc $(cat "$name.env" 2>/dev/null) \
    "$BIN" "$@" >"$SCRATCH/$mode.stdout" 2>"$SCRATCH/$mode.stderr"
  echo "$?" >"$SCRATCH/$mode.code"
}

for case in *.rs *.args; do
  [ -e "$case" ] || continue
  name="${case%.*}"
  if [ "$case" = "$name.args" ] && [ -e "$name.rs" ]; then continue; fi
  files=""
  [ -e "$name.rs" ] && files="$name.rs"
  # shellcheck disable=SC2046,SC2086
  set -- $(cat "$name.args" 2>/dev/null) $files
  run_case source "$@"
  run_case tokens --tokens "$@"
  cat "$SCRATCH/source.stdout" >"$SCRATCH/out"
  cat "$SCRATCH/tokens.stdout" >"$SCRATCH/tokens"
  cat "$SCRATCH/source.stderr" "$SCRATCH/tokens.stderr" >"$SCRATCH/err"
  printf 'source %s\ntokens %s\n' "$(cat "$SCRATCH/source.code")" "$(cat "$SCRATCH/tokens.code")" >"$SCRATCH/status"
  if [ -e "$name.whole" ]; then
    run_case whole --whole-file "$@"
    cat "$SCRATCH/whole.stderr" >>"$SCRATCH/err"
    printf 'whole %s\n' "$(cat "$SCRATCH/whole.code")" >>"$SCRATCH/status"
    check "$name.whole" "$SCRATCH/whole.stdout"
  fi
  check "$name.out" "$SCRATCH/out"
  check "$name.tokens" "$SCRATCH/tokens"
  check "$name.err" "$SCRATCH/err"
  check "$name.status" "$SCRATCH/status"
done

# Files that cannot be expanded at all: status 2 and one line on stderr.
printf 'enum E { A }\n\377\n' >"$SCRATCH/bad_utf8.rs"
printf '#[derive(Tandril)]\nenum E { A = "open }\n' >"$SCRATCH/unterminated.rs"
for case in missing.rs "$SCRATCH/bad_utf8.rs" "$SCRATCH/unterminated.rs"; do
  "$BIN" "$case" >"$SCRATCH/out" 2>"$SCRATCH/err"
  code=$?
  lines=$(wc -l <"$SCRATCH/err")
  if [ "$code" != 2 ] || [ -s "$SCRATCH/out" ] || [ "$lines" != 1 ] || ! grep -q ': error: ' "$SCRATCH/err"; then
    echo "unreadable case $case: status $code, stderr:"; cat "$SCRATCH/err"
    failed=1
  fi
done

# Depth costs no stack: an item inside 100000 nested blocks, under a cfg
# predicate nested as deep, is found and expanded.
awk 'BEGIN {
  printf "fn f() "; for (i = 0; i < 100000; i++) printf "{";
  printf "#[cfg("; for (i = 0; i < 100000; i++) printf "not(";
  printf "all()"; for (i = 0; i < 100000; i++) printf ")";
  printf ")] #[derive(Tandril)] enum Deep { A }";
  for (i = 0; i < 100000; i++) printf "}"; print "" }' >"$SCRATCH/deep.rs"
"$BIN" --cfg x "$SCRATCH/deep.rs" >"$SCRATCH/out" 2>"$SCRATCH/err"
code=$?
if [ "$code" != 0 ] || ! grep -q '^// #\[derive(Tandril)\] on enum Deep' "$SCRATCH/out"; then
  echo "deep case: status $code"; head -c 2000 "$SCRATCH/err"; failed=1
fi

# With the host's rustc to ask, its options are used and nothing is said.
if command -v rustc >/dev/null 2>&1; then
  env RUSTC=rustc "$BIN" cfg_default.rs >"$SCRATCH/out" 2>"$SCRATCH/err"
  if [ -s "$SCRATCH/err" ] || ! grep -q '"Debug"' "$SCRATCH/out"; then
    echo "rustc --print cfg was not used:"; cat "$SCRATCH/err"; failed=1
  fi
fi

# Standard input, and the informational options.
"$BIN" --tokens - <simple.rs >"$SCRATCH/stdin" 2>&1 || true
if ! cmp -s "$SCRATCH/stdin" simple.tokens; then echo "stdin differs from simple.tokens"; failed=1; fi
"$BIN" --version | grep -q '^tandril-expand ' || { echo "--version"; failed=1; }
"$BIN" --help | grep -q '^usage: tandril-expand' || { echo "--help"; failed=1; }
"$BIN" >/dev/null 2>&1 && { echo "no files must fail"; failed=1; }

# With no file, in a package's folder, the package's crate as --crate has it.
(cd crates/edition2018 && env RUSTC=/nonexistent/rustc "$BIN" --tokens >"$SCRATCH/package" 2>&1)
(cd crates/edition2018 && env RUSTC=/nonexistent/rustc "$BIN" --tokens --crate src/lib.rs >"$SCRATCH/crate" 2>&1)
if ! cmp -s "$SCRATCH/package" "$SCRATCH/crate" || ! [ -s "$SCRATCH/package" ]; then
  echo "no file in a package's folder differs from --crate src/lib.rs"; failed=1
fi
mkdir -p "$SCRATCH/virtual"
printf '[workspace]\nmembers = []\n' >"$SCRATCH/virtual/Cargo.toml"
(cd "$SCRATCH/virtual" && "$BIN" >/dev/null 2>"$SCRATCH/err") && { echo "no package must fail"; failed=1; }
grep -q 'no input file' "$SCRATCH/err" || { echo "no package:"; cat "$SCRATCH/err"; failed=1; }

[ "$failed" = 0 ] && echo "tandril-expand golden tests passed"
exit "$failed"
