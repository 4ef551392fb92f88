#!/bin/sh
# Debian's aarch64-linux-gnu-g++ unpacked into a private prefix, for the cc
# oracle's aarch64 rows: on Debian 12 its packages cannot be installed
# beside g++-multilib, which the rest of the suite needs. Writes
# PREFIX/bin/aarch64-linux-gnu-g++; nothing is installed system-wide.
#   scripts/aarch64_gxx.sh PREFIX
set -eu
prefix=$(mkdir -p "$1" && cd "$1" && pwd)
mkdir -p "$prefix/debs" "$prefix/bin"
cd "$prefix/debs"
apt-get download -qq g++-12-aarch64-linux-gnu gcc-12-aarch64-linux-gnu cpp-12-aarch64-linux-gnu \
  gcc-12-aarch64-linux-gnu-base binutils-aarch64-linux-gnu libstdc++-12-dev-arm64-cross \
  libgcc-12-dev-arm64-cross libc6-dev-arm64-cross linux-libc-dev-arm64-cross libc6-arm64-cross
for deb in ./*.deb; do dpkg -x "$deb" "$prefix/root"; done
# The driver finds its parts relative to itself; binutils' own libraries
# are not on the loader's path.
cat >"$prefix/bin/aarch64-linux-gnu-g++" <<WRAPPER
#!/bin/sh
LD_LIBRARY_PATH="$prefix/root/usr/lib/x86_64-linux-gnu\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}" \\
  exec "$prefix/root/usr/bin/aarch64-linux-gnu-g++-12" "\$@"
WRAPPER
chmod +x "$prefix/bin/aarch64-linux-gnu-g++"
"$prefix/bin/aarch64-linux-gnu-g++" -dumpmachine
