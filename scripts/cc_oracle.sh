#!/bin/sh
# The build integration against the cc crate as the oracle: two proc-macro
# probes built side by side by cargo, one whose build.rs compiles core.cc
# through cc 1.0.73 (Debian's librust-cc-dev, read from the registry folder
# as a directory source), one that uses this crate's build script. Both run
# against logging stand-ins for c++, g++, clang++, a target compiler, a
# compiler under a folder with a space, ar, llvm-ar, ccache and sccache, for
# a table of environments; each row must give the same compiler, compiler
# cache, archiver, optimisation level, debug flag, target flag, user flags
# (and their place after the optimisation level) and C++ library, unless the
# row says why this crate differs. A second pair of probes runs the real
# g++ (with multilib), clang++, ar and, where installed, aarch64-linux-gnu-g++
# through logging wrappers: their proc-macro calls the core while it
# expands, so a row there builds, links and runs real objects. Each row
# prints cc's outcome and this crate's. Not part of `cargo test`, which needs
# no registry. ORACLE_ROWS=aarch64 runs only the rows of the aarch64
# compiler (for a CI step where it is installed and multilib is not).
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

# Stand-ins: each records `tool ID`, its arguments, `arg ...` a line, and
# the variables of cc's environment for the tools, `env ...`, in
# $ORACLE_LOG, then does what the build needs of it. Run without
# arguments, as cc probes for Android's compilers, one records nothing.
standin() { # PATH ID BODY
  cat >"$1" <<EOF
#!/bin/sh
[ \$# = 0 ] && exit 1
{ printf 'tool %s\n' '$2'; for a in "\$@"; do printf 'arg %s\n' "\$a"; done
  printf 'env SDKROOT=%s IPHONEOS_DEPLOYMENT_TARGET=%s ZERO_AR_DATE=%s\n' "\${SDKROOT-}" \\
    "\${IPHONEOS_DEPLOYMENT_TARGET-}" "\${ZERO_AR_DATE-}"; } >>"\$ORACLE_LOG"
$3
EOF
  chmod +x "$1"
}
compiler='while [ $# -gt 0 ]; do [ "$1" = -o ] && : >"$2"; shift; done'
for name in c++ g++ clang++; do standin "$work/bin/$name" "$name" "$compiler"; done
standin "$work/my tools/g++" "spaced g++" "$compiler"
# As aarch64 g++ does: it refuses -m64 and names its machine.
standin "$work/bin/aarch64-linux-gnu-g++" target-g++ '[ "$1" = -dumpmachine ] && { echo aarch64-linux-gnu; exit 0; }
for a; do [ "$a" = -m64 ] && { echo "aarch64-linux-gnu-g++: error: unrecognized command-line option '"'"'-m64'"'"'" >&2; exit 1; }; done
while [ $# -gt 0 ]; do [ "$1" = -o ] && : >"$2"; shift; done'
# The tools of the hosts simulated below, which no machine here is: the
# Android NDK's and the triples' (for `sim_row`s), GNU's ar of illumos and
# Solaris, and an xcrun that knows a macOS SDK.
for name in aarch64-linux-android21-clang arm-linux-androideabi-g++ i686-linux-android-clang++; do
  standin "$work/bin/$name" "$name" "$compiler"
done
cat >"$work/bin/xcrun" <<'EOF'
#!/bin/sh
echo /Library/Developer/CommandLineTools/SDKs/MacOSX.sdk
EOF
chmod +x "$work/bin/xcrun"
# The archive is the first word after the options: `crs LIB` or `cq LIB`.
for name in ar llvm-ar gar aarch64-linux-android-ar arm-linux-androideabi-ar i686-linux-android-ar; do
  standin "$work/bin/$name" "$name" 'while [ $# -gt 0 ]; do case "$1" in -*) shift;; *c*) printf "!<arch>\n" >"$2"; break;; *) break;; esac; done'
done
# Real tools behind logging wrappers, in a folder of their own.
mkdir -p "$work/real"
for name in c++ g++ clang++ ar llvm-ar aarch64-linux-gnu-g++; do
  real=$(command -v "$name" || true)
  [ -n "$real" ] && standin "$work/real/$name" "$name" "exec '$real' \"\$@\""
done
aarch64=$(command -v aarch64-linux-gnu-g++ || true)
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
    cc::Build::new().cpp(true).include("core").flag("-std=c++17").file("core/core.cc").compile("tandril_core");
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
ln -s "$root/build" "$work/ours/probe/build"
sed -i 's|^\[package\]$|&\nbuild = "build/main.rs"|' "$work/ours/probe/Cargo.toml"
# The real pair: the same probes, whose macro calls the core, expanded by
# the user crate.
for p in cc ours; do
  cp -R "$work/$p" "$work/$p-real"
  cat >"$work/$p-real/probe/src/lib.rs" <<'EOF'
extern crate proc_macro;
extern "C" {
    fn tandril_expand(tokens: *const u8, count: usize, span_count: u32, out: *mut [usize; 5]) -> i32;
    fn tandril_release(out: *mut [usize; 5]);
}
#[proc_macro]
pub fn probe(_: proc_macro::TokenStream) -> proc_macro::TokenStream {
    let mut out = [0usize; 5];
    unsafe {
        tandril_expand(std::ptr::null(), 0, 0, &mut out);
        tandril_release(&mut out);
    }
    proc_macro::TokenStream::new()
}
EOF
done
echo 'probe_cc::probe!();' >"$work/cc-real/src/lib.rs"
echo 'probe_tandril::probe!();' >"$work/ours-real/src/lib.rs"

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
    /^tool / { ar = id ~ /ar$/ }
    /^tool / && !ar && id !~ /^(ccache|sccache)$/ && !compiler { compiler = id }
    /^tool / && !ar && (id ~ /^(ccache|sccache)$/ || id == compiler) && !done_compile {
      compile = compile (compile ? " " : "") id }
    /^tool / && ar { done_compile = 1; if (!archiver) archiver = id }
    /^env / && !ar && !compile_env { compile_env = substr($0, 5) }
    /^env / && ar && !ar_env { ar_env = substr($0, 5) }
    /^arg / && !ar && id !~ /^(ccache|sccache)$/ {
      a = substr($0, 5)
      if (arch) { target = target " " a; arch = 0 }
      if (a ~ /^-O/) { opt = a; seen_opt = 1 }
      if (a == "-g") debug = "-g"
      if (a ~ /^(-m.*|--target=.*|-arch|-static|-DANDROID)$/) target = target (target ? " " : "") a
      if (a == "-arch") arch = 1
      if (a ~ /^-DORACLE_/) { flags = flags (flags ? " " : "") a; if (!seen_opt) early = 1 }
    }
    END {
      printf "compile=%s opt=%s debug=%s target=[%s] flags=[%s]%s archiver=%s compile-env=[%s] ar-env=[%s]",
        compile, opt ? opt : "none", debug ? debug : "none", target, flags, early && opt ? " (before the level)" : "",
        archiver ? archiver : "none", compile_env, ar_env
    }' "$2"
  out=${4:-$(ls -t "$work/target-$1"/debug/build/probe_*/output 2>/dev/null | head -n 1)}
  stdlib=$(sed -n 's/^cargo:rustc-link-lib=\(dylib=\)\{0,1\}//p' "$out" | grep -v 'tandril_core$' || true)
  echo " stdlib=${stdlib:-none}"
}

run() { # PROBE ROW VAR=VALUE...
  p=$1
  row=$2
  shift 2
  log="$work/logs/$row.${p%-real}.log"
  : >"$log"
  status=0
  # In the probe's folder, for the cc probe's .cargo/config.toml.
  cd "$work/$p"
  case "$p" in *-real) bin="$work/real" ;; *) bin="$work/bin" ;; esac
  env -i PATH="$bin:$PATH" HOME="$HOME" ${CARGO_HOME:+CARGO_HOME="$CARGO_HOME"} \
    ${RUSTUP_HOME:+RUSTUP_HOME="$RUSTUP_HOME"} ${RUSTUP_TOOLCHAIN:+RUSTUP_TOOLCHAIN="$RUSTUP_TOOLCHAIN"} \
    ORACLE_LOG="$log" ORACLE_ROW="$row" "$@" \
    cargo check --offline --quiet -j 1 --manifest-path "$work/$p/Cargo.toml" --target-dir "$work/target-$p" \
    >"$log.out" 2>&1 || status=$?
  cd "$root"
  summary "$p" "$log" "$status"
}

# A host no machine here is: both build scripts, as cargo built them for
# the defaults row, run directly with the environment cargo gives a build
# script on that host (TARGET, HOST, the profile's level), against the
# stand-ins; they compile nothing real, and the object check passes their
# empty objects.
simulate() { # PROBE ROW TRIPLE VAR=VALUE...
  p=$1
  row=$2
  triple=$3
  shift 3
  log="$work/logs/$row.$p.log"
  : >"$log"
  # Named after its file: build-script-build for cc's probe, -main for ours.
  script=$(ls -d "$work/target-$p"/debug/build/probe_*/build-script-* | head -n 1)
  out="$work/sim/$row.$p"
  rm -rf "$out"
  mkdir -p "$out"
  status=0
  (cd "$work/$p/probe" && env -i PATH="$work/bin:$PATH" HOME="$HOME" ORACLE_LOG="$log" \
    TARGET="$triple" HOST="$triple" OUT_DIR="$out" CARGO_MANIFEST_DIR="$work/$p/probe" \
    OPT_LEVEL=0 DEBUG=false PROFILE=debug CARGO_CFG_TARGET_FEATURE= "$@" \
    "$script" >"$out/output" 2>"$log.out") || status=$?
  summary "$p" "$log" "$status" "$out/output"
}

failures=0
rows=0
# row NAME EXPECT VAR=VALUE...: EXPECT is `same`, or `differs: why`, or
# `message: TEXT` (cc and this crate both fail; this crate's message must
# hold TEXT).
# A row runs the stand-in pair, `real_row` the real one; ORACLE_ROWS=aarch64
# keeps only the rows whose name starts with `aarch64`.
pair=""
sim=""
# sim_row NAME TRIPLE EXPECT VAR=VALUE...: a row on the simulated host TRIPLE.
sim_row() {
  sim=$2
  name=$1
  shift 2
  row "$name" "$@"
  sim=""
}
real_row() {
  pair=-real
  row "$@"
  pair=""
}
row() {
  name=$1
  expect=$2
  shift 2
  case "${ORACLE_ROWS:-all}:$name" in all:* | aarch64:aarch64*) ;; *) return 0 ;; esac
  # Side by side: the two probes share nothing but the tools.
  if [ -n "$sim" ]; then
    simulate cc "$name" "$sim" "$@" >"$work/logs/$name.cc.summary" &
    simulate ours "$name" "$sim" "$@" >"$work/logs/$name.ours.summary"
  else
    run "cc$pair" "$name" "$@" >"$work/logs/$name.cc.summary" &
    run "ours$pair" "$name" "$@" >"$work/logs/$name.ours.summary"
  fi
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
        verdict="both fail; tandril says: $text"
      else
        verdict="MISMATCH (expected both to fail, tandril saying: $text)"
      fi
      ;;
  esac
  printf '%s\n  cc 1.0.73: %s\n  tandril:   %s\n' "$name (${sim:+HOST=$sim }$*)" "$cc" "$ours"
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
row cxxflags-cpp14 same "CXXFLAGS=-std=c++14 -DORACLE_FLAG"
row host-cxxflags-ansi same "HOST_CXXFLAGS=-ansi -DORACLE_FLAG"
row empty-cxx same CXX=
row blank-cxx same "CXX=   "
row empty-cxx-by-triple same "CXX_$host_=" CXX=g++
row blank-host-cxx same "HOST_CXX= 	 " CXX=g++
row host-cxx-not-utf-8 same "HOST_CXX=$(printf 'g\377g')" CXX=clang++
row flags-split-at-ascii-blanks same "CXXFLAGS=-DORACLE_A$(printf '\013')-DORACLE_B -DORACLE_C$(printf '\302\240')-DORACLE_D"
row m32-in-cxx same "CXX=g++ -m32"
row clang-target-in-cxx same "CXX=clang++ --target=aarch64-linux-gnu"
row stdlib-static same CXXSTDLIB=static=m
row stdlib-dylib same HOST_CXXSTDLIB=dylib=m CXXSTDLIB=c++
row stdlib-verbatim same "CXXSTDLIB=dylib:+verbatim=libm.so.6"
row no-break-space-cxx same "CXX=$(printf '\302\240')"
row vertical-tab-cxx same "CXX=$(printf '\013')"
row stdlib-with-blanks "differs: tandril drops the blanks; cc passes them on and the linker looks for the library \" m \"" \
  "CXXSTDLIB= m "
row archiver-with-arguments "differs: tandril runs llvm-ar with --format=gnu; cc runs the whole text as one program, which does not exist" \
  "AR=llvm-ar --format=gnu"
row missing-compiler 'message: `no-such-c++` (from HOST_CXX="no-such-c++") could not be run' HOST_CXX=no-such-c++
row missing-archiver 'message: `no-such-ar` (from AR="no-such-ar") could not archive the core' AR=no-such-ar
row target-compiler-alone 'message: `aarch64-linux-gnu-g++` (from CXX="aarch64-linux-gnu-g++") builds for aarch64-linux-gnu (it refuses `-m64`' \
  CXX=aarch64-linux-gnu-g++

# Real compilers: the objects are linked into the proc-macro and run.
real_row real-defaults same
real_row real-g++ same CXX=g++
real_row real-g++-m32 same "CXX=g++ -m32"
real_row real-clang-target same "CXX=clang++ --target=aarch64-linux-gnu"
real_row real-clang-opt-level-2 same CXX=clang++ CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL=2
real_row real-stdlib-static same CXXSTDLIB=static=stdc++
real_row real-stdlib-dylib same CXXSTDLIB=dylib=stdc++
real_row real-g++-m32-no-defaults 'message: `g++` (from CXX="g++ -m32") builds 32-bit objects for' \
  "CXX=g++ -m32" CRATE_CC_NO_DEFAULTS=1
real_row real-clang-i686-no-defaults \
  'message: `clang++` (from CXX="clang++ --target=i686-linux-gnu") builds 32-bit objects for i686' \
  "CXX=clang++ --target=i686-linux-gnu" CRATE_CC_NO_DEFAULTS=1
real_row real-archiver-with-arguments \
  "differs: tandril runs llvm-ar with --format=gnu; cc runs the whole text as one program, which does not exist" \
  "AR=llvm-ar --format=gnu"
real_row real-cxx-compiling-c 'message: compiling the C++ core with `g++` (from CXX="g++ -x c") failed' "CXX=g++ -x c"
if [ -n "$aarch64" ]; then
  real_row aarch64-target-compiler-alone \
    'message: `aarch64-linux-gnu-g++` (from CXX="aarch64-linux-gnu-g++") builds for aarch64-linux-gnu (it refuses `-m64`' \
    CXX=aarch64-linux-gnu-g++
  real_row aarch64-cross-setup same CXX=aarch64-linux-gnu-g++ HOST_CXX=g++
  real_row aarch64-no-defaults 'message: builds 64-bit objects for aarch64-linux-gnu, not for this host' \
    CXX=aarch64-linux-gnu-g++ CRATE_CC_NO_DEFAULTS=1
else
  echo "aarch64-linux-gnu-g++ is not installed: its rows are skipped."
fi

# Hosts no machine here is, by simulation (see `simulate`).
sim_row sim-aarch64-linux aarch64-unknown-linux-gnu same
sim_row sim-i686-linux i686-unknown-linux-gnu same
sim_row sim-armv7-linux-hf armv7-unknown-linux-gnueabihf same
sim_row sim-riscv64-linux-clang riscv64gc-unknown-linux-gnu same CXX=clang++
sim_row sim-powerpc64le-linux powerpc64le-unknown-linux-gnu same
sim_row sim-musl-crt-static x86_64-unknown-linux-musl same CARGO_CFG_TARGET_FEATURE=crt-static
sim_row sim-freebsd x86_64-unknown-freebsd same
sim_row sim-illumos x86_64-unknown-illumos same
sim_row sim-solaris x86_64-pc-solaris "differs: tandril archives with gar, GNU's ar, on Solaris as on illumos; cc 1.0.73 runs Solaris's own ar"
sim_row sim-macos x86_64-apple-darwin same
sim_row sim-macos-clang aarch64-apple-darwin same CXX=clang++
# cc sets its macOS environment only when its build script is compiled for
# macOS (cfg!(target_os = "macos")), which a simulated host's is not; on a
# Mac, where the triple says apple-darwin too, both set it.
apple_env="differs: tandril sets the macOS SDK from xcrun and drops IPHONEOS_DEPLOYMENT_TARGET by the host's triple; cc by the OS its build script was compiled for, which the simulation's is not"
sim_row sim-macos-in-an-ios-build aarch64-apple-darwin "$apple_env" SDKROOT=/Xcode/SDKs/iPhoneOS17.0.sdk \
  IPHONEOS_DEPLOYMENT_TARGET=14.0
sim_row sim-macos-sdk-kept x86_64-apple-darwin "$apple_env" SDKROOT=/Xcode/SDKs/MacOSX14.0.sdk \
  IPHONEOS_DEPLOYMENT_TARGET=14.0
sim_row sim-android-ndk-clang aarch64-linux-android same
sim_row sim-android-armv7-gnu armv7-linux-androideabi same
sim_row sim-android-clang-by-triple i686-linux-android same
sim_row sim-android-with-cxx aarch64-linux-android same CXX=clang++ AR=ar

echo "An MSVC developer prompt of another architecture: not on this host; tests/build_script.rs simulates it."
printf '\n%d rows, %d mismatches, %ds (logs in %s)\n' "$rows" "$failures" "$(($(date +%s) - start))" "$work/logs"
[ "$failures" = 0 ]
