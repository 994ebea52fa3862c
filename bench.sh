#!/bin/sh
# Builds an optimised tree in build-bench/ and runs every benchmark program
# (names ending in _bench), or only those whose names contain $1.
# Never part of CI.
set -e
cd "$(dirname "$0")"
./build.sh >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVEXL_TESTS=OFF >/dev/null
cmake --build build-bench -j "$jobs" >/dev/null
for b in $(find build-bench -type f -perm -u+x -name '*_bench' | sort); do
  case "$b" in *"${1:-}"*) ;; *) continue ;; esac
  echo "== $b"
  "$b"
done
