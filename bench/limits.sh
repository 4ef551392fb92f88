#!/bin/sh
# Size and depth limits at full scale: generates large inputs into a scratch
# directory, runs each through tandril-expand and limits_driver (every stage
# of the core, the ABI included), and prints time and peak memory at three
# sizes per case, so that growth can be read off. A crash (a status from a
# signal) fails the script; a clear error is an acceptable result.
#   bench/limits.sh [small]     (`small` runs only the first two sizes)
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
BUILD="${TANDRIL_BUILD:-$root/target/cmake}/limits"
SCRATCH="${LIMITS_SCRATCH:-/tmp/tandril-limits}"
JOBS="${JOBS:-2}"
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }

cmake -S "$root" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTANDRIL_LIMITS=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target tandril-expand limits_driver >/dev/null
mkdir -p "$SCRATCH"

# gen CASE N FILE: one input of the case at size N.
gen() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
case, n, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(path, "w") as f:
    w = f.write
    if case == "nesting":      # N nested groups in a variant attribute
        w("#[derive(Tandril)]\nenum Deep {\n    #[rustfmt::skip")
        for _ in range(n // 1000): w("(" * 1000)
        for _ in range(n // 1000): w(")" * 1000)
        w("]\n    A,\n    B,\n}\n")
    elif case == "variants":   # N variants, each documented, every tenth with an alias
        w("#[derive(Tandril)]\nenum Many {\n")
        for i in range(n):
            w(f"    /// Variant {i}.\n")
            if i % 10 == 0: w(f'    #[tandril(alias = "a{i}")]\n')
            w(f"    V{i},\n")
        w("}\n")
    elif case == "literal":    # an alias of N bytes
        w('#[derive(Tandril)]\nenum Long {\n    #[tandril(alias = "')
        chunk = "0123456789abcdef" * 4096
        for _ in range(n // len(chunk)): w(chunk)
        w('")]\n    A,\n}\n')
    elif case == "file":       # N bytes of other items around one derive
        item = "fn f{0}(x: u32) -> u32 {{ let y = x * {0}; if y > 3 {{ y }} else {{ x }} }}\n"
        size, i = 0, 0
        while size < n // 2:
            line = item.format(i); w(line); size += len(line); i += 1
        w("#[derive(Tandril)]\nenum Middle { A, B }\n")
        while size < n:
            line = item.format(i); w(line); size += len(line); i += 1
PY
}

# measure LABEL COMMAND...: time and peak RSS; fails on a signal.
measure() {
  label="$1"
  shift
  status=0
  /usr/bin/time -f '%e %M' -o "$SCRATCH/time" "$@" >"$SCRATCH/out" 2>"$SCRATCH/err" || status=$?
  set -- $(tail -n 1 "$SCRATCH/time")
  printf '  %-16s %8ss %9s KB  status %s\n' "$label" "$1" "$2" "$status"
  if [ "$status" -gt 2 ]; then
    echo "  crashed:"; tail -n 5 "$SCRATCH/err"; tail -n 5 "$SCRATCH/time"
    exit 1
  fi
}

sizes() {
  case "$1" in
    nesting) echo 100000 1000000 10000000 ;;
    variants) echo 10000 100000 1000000 ;;
    literal) echo 1000000 10000000 100000000 ;;
    file) echo 1000000 10000000 100000000 ;;
  esac
}

for case in nesting variants literal file; do
  printf '\n== %s\n' "$case"
  count=0
  for n in $(sizes "$case"); do
    count=$((count + 1))
    [ "${1:-}" = small ] && [ "$count" = 3 ] && continue
    input="$SCRATCH/$case-$n.rs"
    gen "$case" "$n" "$input"
    printf '%s = %s (%s bytes)\n' "$case" "$n" "$(wc -c <"$input")"
    measure "tandril-expand" "$BUILD/tandril-expand" "$input"
    measure "driver" "$BUILD/limits_driver" "$input"
    sed 's/^/    /' "$SCRATCH/out"
    rm -f "$input"
  done
done
