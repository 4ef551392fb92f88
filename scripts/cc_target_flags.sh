#!/bin/sh
# Writes build/cc_target_flags.txt, the table the build script's unit tests
# hold its target flags to: for every triple that rustc (this one and
# Debian's 1.63) knows, the flags cc 1.0.73 (Debian's librust-cc-dev) gives
# g++ and clang++ to build for it as the host, its other defaults left out.
# A triple where cc fails (iOS and its kin, whose flags need xcrun) says
# `error`. Run again after a change of cc's version or of rustc's list.
#   scripts/cc_target_flags.sh            (CC_REGISTRY=dir for another registry)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
registry=${CC_REGISTRY:-/usr/share/cargo/registry}
if [ ! -d "$registry/cc-1.0.73" ]; then
  echo "cc target flags: $registry/cc-1.0.73 is missing; install librust-cc-dev" >&2
  exit 2
fi
work="$root/target/cc-target-flags"
rm -rf "$work"
mkdir -p "$work/src" "$work/.cargo"
cat >"$work/Cargo.toml" <<'TOML'
[package]
name = "cc_target_flags"
version = "0.0.0"
edition = "2021"

[dependencies]
cc = "=1.0.73"

[workspace]
TOML
cat >"$work/.cargo/config.toml" <<TOML
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "$registry"
TOML
cat >"$work/src/main.rs" <<'RS'
// For each triple on standard input: cc's target flags for g++ and clang++.
use std::io::BufRead;

/// cc's defaults that are not target flags.
const OTHERS: &[&str] = &["-O0", "-ffunction-sections", "-fdata-sections", "-fPIC", "-DANDROID", "-Brepro"];

fn flags(triple: &str, compiler: &str) -> String {
    let tool = cc::Build::new()
        .cpp(true)
        .target(triple)
        .host(triple)
        .opt_level(0)
        .debug(false)
        .cargo_metadata(false)
        .warnings(false)
        .extra_warnings(false)
        .compiler(compiler)
        .try_get_compiler();
    match tool {
        Ok(tool) => {
            let flags: Vec<String> = tool
                .args()
                .iter()
                .map(|a| a.to_string_lossy().into_owned())
                .filter(|a| !OTHERS.contains(&a.as_str()))
                .collect();
            if flags.is_empty() { "-".to_string() } else { flags.join(" ") }
        }
        Err(_) => "error".to_string(),
    }
}

fn main() {
    for line in std::io::stdin().lock().lines() {
        let triple = line.expect("a triple");
        println!("{triple}\t{}\t{}", flags(&triple, "g++"), flags(&triple, "clang++"));
    }
}
RS
(cd "$work" && cargo build --quiet --offline)
{
  rustc --print target-list
  [ -x /usr/bin/rustc ] && /usr/bin/rustc --print target-list
} | sort -u >"$work/triples"
out="$root/build/cc_target_flags.txt"
{
  echo "# cc 1.0.73's target flags for a build on the host: triple, then g++'s, then clang++'s, tab-separated;"
  echo "# '-' for none, 'error' where cc fails. Written by scripts/cc_target_flags.sh."
  # cc says what it runs on standard output too.
  env -i PATH="$PATH" "$work/target/debug/cc_target_flags" <"$work/triples" | awk -F "\t" "NF == 3"
} >"$out"
echo "wrote $out ($(grep -vc '^#' "$out") triples)"
