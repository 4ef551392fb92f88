#!/bin/sh
# Line coverage of the core (core/syntax, core/derive, core/abi) by the test
# suite: builds with gcc --coverage in a scratch directory, runs every CTest
# test (the GoogleTest suites, the corpus replays, the limit tests, the CLI
# golden tests), and prints per-file line coverage with the uncovered line
# ranges and the functions they are in.
#   scripts/coverage.sh
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
BUILD="${TANDRIL_BUILD:-$root/target/cmake}/coverage"
JOBS="${JOBS:-2}"

cmake -S "$root" -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DTANDRIL_TESTS=ON -DCMAKE_C_COMPILER=gcc \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS=--coverage -DCMAKE_C_FLAGS=--coverage \
  -DCMAKE_EXE_LINKER_FLAGS=--coverage >/dev/null
cmake --build "$BUILD" -j "$JOBS" >/dev/null
find "$BUILD" -name '*.gcda' -delete
ctest --test-dir "$BUILD" -j "$JOBS" >"$BUILD/ctest.log" 2>&1 || {
  tail -n 20 "$BUILD/ctest.log"
  echo "some tests failed; coverage below is of the tests that ran"
}

# Every object's data: the core's own files are only in the core library,
# its headers' inline functions in every object that uses them.
report="$BUILD/gcov"
rm -rf "$report"
mkdir -p "$report"
cd "$report"
n=0
find "$BUILD" -name '*.gcda' ! -path '*CompilerId*' | while read -r gcda; do
  n=$((n + 1))
  mkdir -p "$n"
  (cd "$n" && gcov --json-format --object-directory "$(dirname "$gcda")" "$gcda" >/dev/null 2>&1) || true
done

python3 - "$root" "$report" <<'PY'
import gzip, json, os, sys
root, report = sys.argv[1], sys.argv[2]
files = {}
paths = [os.path.join(d, n) for d, _, ns in os.walk(report) for n in ns if n.endswith(".gcov.json.gz")]
for name in paths:
    data = json.load(gzip.open(name))
    for f in data["files"]:
        path = os.path.relpath(os.path.join(data.get("current_working_directory", ""), f["file"]), root)
        if not path.startswith(("core/syntax", "core/derive", "core/abi")):
            continue
        lines = files.setdefault(path, {})
        funcs = files.setdefault(path + "#functions", [])
        funcs.extend((fn["start_line"], fn.get("demangled_name", fn["name"])) for fn in f["functions"])
        funcs.sort()
        for l in f["lines"]:
            lines[l["line_number"]] = lines.get(l["line_number"], 0) + l["count"]

def function_at(funcs, line):
    best = "?"
    for start, name in funcs:
        if start <= line:
            best = name
    return best.replace("(anonymous namespace)::", "").split("(")[0]

total_lines = total_hit = 0
for path in sorted(p for p in files if not p.endswith("#functions")):
    lines, funcs = files[path], files[path + "#functions"]
    hit = sum(1 for c in lines.values() if c > 0)
    total_lines += len(lines)
    total_hit += hit
    print(f"{path:36} {100.0 * hit / max(len(lines), 1):5.1f}%  {hit}/{len(lines)} lines")
    missed = sorted(l for l, c in lines.items() if c == 0)
    ranges = []
    for l in missed:
        if ranges and l - ranges[-1][1] <= 2:
            ranges[-1][1] = l
        else:
            ranges.append([l, l])
    for a, b in ranges:
        where = f"{a}" if a == b else f"{a}-{b}"
        print(f"    not run: lines {where:12} in {function_at(funcs, a)}")
print(f"{'core total':36} {100.0 * total_hit / max(total_lines, 1):5.1f}%  {total_hit}/{total_lines} lines")
PY
