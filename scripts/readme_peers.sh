#!/bin/sh
# The crate page's clap and serde programs (its `rust,ignore` blocks, which
# rustdoc cannot build: the crate has no dependencies) built against Debian's
# clap 4 and serde (librust-clap-dev, librust-serde-dev,
# librust-serde-json-dev), read from the registry folder as a directory
# source, and run: their asserts, and clap's checks of its defaults, hold.
#   scripts/readme_peers.sh            (PEERS_REGISTRY=dir for another registry)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
registry=${PEERS_REGISTRY:-/usr/share/cargo/registry}
for crate in clap-4 serde-1 serde_json-1; do
  if ! ls -d "$registry/$crate".* >/dev/null 2>&1; then
    echo "readme peers: no $crate.* in $registry; install librust-clap-dev librust-serde-dev librust-serde-json-dev" >&2
    exit 2
  fi
done
work="$root/target/readme-peers"
rm -rf "$work/src"
mkdir -p "$work/src/bin" "$work/.cargo"
cat >"$work/.cargo/config.toml" <<CONFIG
[source.crates-io]
replace-with = "registry"
[source.registry]
directory = "$registry"
CONFIG
cat >"$work/Cargo.toml" <<MANIFEST
[package]
name = "readme-peers"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
tandril = { path = "$root" }
clap = { version = "4", features = ["derive"] }
serde = "1"
serde_json = "1"

[workspace]
MANIFEST
# Each block's lines between its fence and the closing one, a program each.
awk -v dir="$work/src/bin" '
  /^```rust,ignore$/ { n++; file = dir "/snippet_" n ".rs"; next }
  /^```/ && file != "" { close(file); file = ""; next }
  file != "" { print > file }
' "$root/README.md"
set -- "$work"/src/bin/*.rs
if [ ! -e "$1" ]; then
  echo "readme peers: README.md has no rust,ignore block" >&2
  exit 1
fi
cd "$work"
cargo build --offline --quiet --bins
for bin in src/bin/*.rs; do
  name=$(basename "$bin" .rs)
  printf 'README.md, rust,ignore block %s: ' "${name#snippet_}"
  "target/debug/$name"
  echo ok
done
