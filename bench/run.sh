#!/bin/sh
# Runs every benchmark in bench/ and writes bench/results.md. Nothing here is a
# test: the test suite never times anything.
#   QUICK=1          smoke run: 2 pairs, small enums
#   SECTIONS=a,b     only some of: cold,clap,derive,frontend,check,release,stages,unit,core,opt
#   PAIRS=n          pairs (rounds) per comparison
#   BENCH_WORK=dir   scratch directory (default /tmp/tandril-bench)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
for tool in python3 cargo rustc cmake c++; do
  command -v "$tool" >/dev/null 2>&1 || { echo "bench: $tool is needed" >&2; exit 2; }
done
exec python3 -B "$here/bench.py" "$@"
