#!/bin/sh
# Installs what a fresh Debian machine lacks, then builds the programs and
# their tests twice: a normal build in build/ and a sanitizer build in
# build-asan/.
set -e
cd "$(dirname "$0")"

packages="cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev libbz2-dev liblzma-dev zip unzip gzip bzip2
  xz-utils rhash openssl p7zip-full python3 strace"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXL_BENCHMARKS=OFF >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DVEXL_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
