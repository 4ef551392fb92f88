#!/bin/sh
# The build integration against the cc crate as the oracle: two proc-macro
# probes built side by side by cargo, one whose build.rs compiles core.cc
# through cc 1.0.73 (Debian's librust-cc-dev, read from the registry folder
# as a directory source), one that uses this crate's build.rs. Both run
# against logging stand-ins for c++, g++, clang++, a target compiler, a
# compiler under a folder with a space, ar, llvm-ar, ccache and sccache, for
# a table of environments; each row must give the same compiler, compiler
# cache, archiver, optimisation level, debug flag, user flags (and their
# place after the optimisation level) and C++ library, unless the row says
# why this crate differs. Not part of `cargo test`, which needs no registry.
# One job, so that this crate compiles core.cc as one unit, as cc does (with
# a jobserver slot free it compiles the unit's two halves at once).
#   scripts/cc_oracle.sh            (CC_REGISTRY=dir for another registry)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
registry=${CC_REGISTRY:-/usr/share/cargo/registry}
if [ ! -d "$registry/cc-1.0.73" ]; then
  echo "cc oracle: $registry/cc-1.0.73 is missing; install librust-cc-dev" >&2
  exit 2
fi
work="$root/target/cc-oracle"
rm -rf "$work"
mkdir -p "$work/bin" "$work/my tools" "$work/logs"
host=$(rustc -vV | sed -n 's/^host: //p')
host_=$(printf %s "$host" | tr - _)

# Stand-ins: each records `tool ID` and its arguments, `arg ...` a line,
# in $ORACLE_LOG, then does what the build needs of it.
standin() { # PATH ID BODY
  cat >"$1" <<EOF
#!/bin/sh
{ printf 'tool %s\n' '$2'; for a in "\$@"; do printf 'arg %s\n' "\$a"; done; } >>"\$ORACLE_LOG"
$3
EOF
  chmod +x "$1"
}
compiler='while [ $# -gt 0 ]; do [ "$1" = -o ] && : >"$2"; shift; done'
for name in c++ g++ clang++; do standin "$work/bin/$name" "$name" "$compiler"; done
standin "$work/my tools/g++" "spaced g++" "$compiler"
standin "$work/bin/aarch64-linux-gnu-g++" target-g++ 'echo "aarch64-linux-gnu-g++: not for this host" >&2; exit 1'
for name in ar llvm-ar; do
  standin "$work/bin/$name" "$name" 'case "$1" in *c*) printf "!<arch>\n" >"$2";; esac'
done
standin "$work/bin/ccache" ccache 'exec "$@"'
# As RUSTC_WRAPPER it runs rustc too, which is not recorded.
cat >"$work/bin/sccache" <<'EOF'
#!/bin/sh
case "$1" in *rustc*) exec "$@";; esac
{ printf 'tool sccache\n'; for a in "$@"; do printf 'arg %s\n' "$a"; done; } >>"$ORACLE_LOG"
exec "$@"
EOF
chmod +x "$work/bin/sccache"

# A probe is a proc-macro, in DIR/probe, that a user crate in DIR depends
# on: as a dependency it is built for the host, with the profile's
# build-override, as a derive is.
probe() { # DIR NAME
  mkdir -p "$1/src" "$1/probe/src"
  ln -s "$root/core" "$1/probe/core"
  : >"$1/probe/src/lib.rs"
  : >"$1/src/lib.rs"
  cat >"$1/probe/Cargo.toml" <<EOF
[package]
name = "$2"
version = "0.0.0"
edition = "2021"

[lib]
proc-macro = true
EOF
  cat >"$1/Cargo.toml" <<EOF
[package]
name = "user"
version = "0.0.0"
edition = "2021"

[dependencies]
$2 = { path = "probe" }

[workspace]
EOF
}
probe "$work/cc" probe_cc
cat >>"$work/cc/probe/Cargo.toml" <<'EOF'

[build-dependencies]
cc = "=1.0.73"
EOF
# cc does not watch the variables; the row's name makes it run each time.
cat >"$work/cc/probe/build.rs" <<'EOF'
fn main() {
    println!("cargo:rerun-if-env-changed=ORACLE_ROW");
    cc::Build::new().cpp(true).file("core/core.cc").compile("tandril_core");
}
EOF
mkdir -p "$work/cc/.cargo"
cat >"$work/cc/.cargo/config.toml" <<EOF
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "$registry"
EOF
probe "$work/ours" probe_tandril
ln -s "$root/build.rs" "$work/ours/probe/build.rs"
ln -s "$root/build_msvc.rs" "$work/ours/probe/build_msvc.rs"
ln -s "$root/build_jobs.rs" "$work/ours/probe/build_jobs.rs"

# What one probe did in one row, as a line: the build's status, then the
# stand-ins that ran for the compile, the optimisation and debug flags, the
# user's flags (-DORACLE_*) and whether they follow the level, the archiver
# and the C++ library linked.
summary() { # PROBE LOG STATUS
  if [ "$3" != 0 ]; then
    echo "failed"
    return
  fi
  awk '
    /^tool / { id = substr($0, 6) }
    /^tool (c\+\+|g\+\+|clang\+\+|spaced g\+\+|target-g\+\+|ccache|sccache)$/ {
      compile = compile (compile ? " " : "") id }
    /^tool (ar|llvm-ar)$/ && !archiver { archiver = id }
    /^arg / && id !~ /^(ar|llvm-ar|ccache|sccache)$/ {
      a = substr($0, 5)
      if (a ~ /^-O/) { opt = a; seen_opt = 1 }
      if (a == "-g") debug = "-g"
      if (a ~ /^-DORACLE_/) { flags = flags (flags ? " " : "") a; if (!seen_opt) early = 1 }
    }
    END {
      printf "compile=%s opt=%s debug=%s flags=[%s]%s archiver=%s",
        compile, opt ? opt : "none", debug ? debug : "none", flags, early && opt ? " (before the level)" : "",
        archiver ? archiver : "none"
    }' "$2"
  out=$(ls -t "$work/target-$1"/debug/build/probe_*/output 2>/dev/null | head -n 1)
  stdlib=$(sed -n 's/^cargo:rustc-link-lib=\(dylib=\)\{0,1\}\([^=]*\)$/\2/p' "$out" | grep -v '^tandril_core$' || true)
  echo " stdlib=${stdlib:-none}"
}

run() { # PROBE ROW VAR=VALUE...
  p=$1
  row=$2
  shift 2
  log="$work/logs/$row.$p.log"
  : >"$log"
  status=0
  # In the probe's folder, for the cc probe's .cargo/config.toml.
  cd "$work/$p"
  env -i PATH="$work/bin:$PATH" HOME="$HOME" ${CARGO_HOME:+CARGO_HOME="$CARGO_HOME"} \
    ${RUSTUP_HOME:+RUSTUP_HOME="$RUSTUP_HOME"} ${RUSTUP_TOOLCHAIN:+RUSTUP_TOOLCHAIN="$RUSTUP_TOOLCHAIN"} \
    ORACLE_LOG="$log" ORACLE_ROW="$row" "$@" \
    cargo check --offline --quiet -j 1 --manifest-path "$work/$p/Cargo.toml" --target-dir "$work/target-$p" \
    >"$log.out" 2>&1 || status=$?
  cd "$root"
  summary "$p" "$log" "$status"
}

failures=0
rows=0
# row NAME EXPECT VAR=VALUE...: EXPECT is `same`, or `differs: why`, or
# `message: TEXT` (cc and this crate both fail; this crate's message must
# hold TEXT).
row() {
  name=$1
  expect=$2
  shift 2
  # Side by side: the two probes share nothing but the stand-ins.
  run cc "$name" "$@" >"$work/logs/$name.cc.summary" &
  run ours "$name" "$@" >"$work/logs/$name.ours.summary"
  wait
  cc=$(cat "$work/logs/$name.cc.summary")
  ours=$(cat "$work/logs/$name.ours.summary")
  rows=$((rows + 1))
  case "$expect" in
    same) [ "$cc" = "$ours" ] && verdict="same" || verdict="MISMATCH" ;;
    differs:*) [ "$cc" != "$ours" ] && verdict="differs on purpose:${expect#differs:}" || verdict="MISMATCH (expected to differ)" ;;
    message:*)
      text=${expect#message: }
      if [ "$cc" = failed ] && [ "$ours" = failed ] && grep -qF -- "$text" "$work/logs/$name.ours.log.out"; then
        verdict="both fail; tandril names it: $text"
      else
        verdict="MISMATCH (expected both to fail, tandril saying: $text)"
      fi
      ;;
  esac
  printf '%s\n  cc 1.0.73: %s\n  tandril:   %s\n' "$name ($*)" "$cc" "$ours"
  [ "$ours" = failed ] && sed -n 's/^  error: /             error: /p' "$work/logs/$name.ours.log.out" | head -n 1
  printf '  -> %s\n' "$verdict"
  case "$verdict" in MISMATCH*)
    failures=$((failures + 1))
    sed 's/^/    | /' "$work/logs/$name.ours.log.out" | tail -n 5
    ;;
  esac
}

start=$(date +%s)
row defaults same
row cross-setup same CXX=aarch64-linux-gnu-g++ HOST_CXX=g++
row triple-first same "CXX_$host=clang++" "CXX_$host_=g++" HOST_CXX=c++ CXX=aarch64-linux-gnu-g++
row underscored-triple same "CXX_$host_=clang++" HOST_CXX=aarch64-linux-gnu-g++ CXX=aarch64-linux-gnu-g++
row flags-by-triple same "CXXFLAGS_$host=-DORACLE_TRIPLE -DORACLE_TWO" "CXXFLAGS_$host_=-DORACLE_U" \
  HOST_CXXFLAGS=-DORACLE_HOST CXXFLAGS=-DORACLE_PLAIN
row host-flags same HOST_CXXFLAGS=-DORACLE_HOST CXXFLAGS=-DORACLE_PLAIN
row flags-after-the-level same "CXXFLAGS=-DORACLE_FLAG -O2"
row archiver-by-triple same "AR_$host=llvm-ar" HOST_AR=ar
row host-archiver same HOST_AR=llvm-ar AR=ar
# libm stands for a C++ library that is there to link.
row stdlib-by-triple same "CXXSTDLIB_$host=m" HOST_CXXSTDLIB=c++ CXXSTDLIB=c++
row empty-stdlib same HOST_CXXSTDLIB= CXXSTDLIB=c++
row path-with-a-space same "CXX=$work/my tools/g++"
row program-and-arguments same "CXX=g++ -DORACLE_LEAD"
row cache-in-cxx same "CXX=ccache clang++"
row rustc-wrapper same "RUSTC_WRAPPER=$work/bin/sccache"
row rustc-wrapper-and-cxx same "RUSTC_WRAPPER=$work/bin/sccache" CXX=g++
row rustc-wrapper-and-a-path same "RUSTC_WRAPPER=$work/bin/sccache" "CXX=$work/my tools/g++"
row no-defaults same CRATE_CC_NO_DEFAULTS=1
row no-defaults-at-opt-level-3 same CRATE_CC_NO_DEFAULTS=1 CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL=3
row opt-level-1 same CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL=1
row opt-level-2 same CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL=2
row opt-level-3-debug same CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL=3 CARGO_PROFILE_DEV_BUILD_OVERRIDE_DEBUG=true
row opt-level-s same CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL=s
row opt-level-z-gcc same CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL=z
row opt-level-z-clang same CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL=z CXX=clang++
row cxxflags-cpp14 "differs: the core is C++17, so tandril stops and names the flag; cc passes it on" \
  "CXXFLAGS=-std=c++14 -DORACLE_FLAG"
row empty-cxx "differs: tandril names the empty CXX; cc falls back to c++" CXX=
row blank-cxx "differs: tandril names the blank CXX; cc falls back to c++" "CXX=   "
row missing-compiler 'message: `no-such-c++` (from HOST_CXX="no-such-c++") could not be run' HOST_CXX=no-such-c++
row missing-archiver 'message: `no-such-ar` (from AR="no-such-ar") could not archive the core' AR=no-such-ar
row target-compiler-alone 'message: compiling the C++ core with `aarch64-linux-gnu-g++` (from CXX=' \
  CXX=aarch64-linux-gnu-g++

echo "An MSVC developer prompt of another architecture: not on this host; tests/build_script.rs simulates it."
printf '\n%d rows, %d mismatches, %ds (logs in %s)\n' "$rows" "$failures" "$(($(date +%s) - start))" "$work/logs"
[ "$failures" = 0 ]
