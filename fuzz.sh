#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each
# (names ending in _fuzz, or only those containing $1) for FUZZ_SECONDS
# seconds (default 60). The corpus of zip_rewrite_fuzz is first given the
# hand-made zips of tools/make_zip_samples.py (a NUL inside a name or
# comment, a 278-byte name), which the fuzzer would hardly find by itself.
# Crashes are left in build-fuzz/artifacts/. Assertions stay on (see
# VEXL_FUZZ in CMakeLists.txt); VEXL_SHOW_REFUSALS=1 on a rerun of an
# artifact makes the ZRK reader name the check that refused it.
# Never part of CI.
set -e
cd "$(dirname "$0")"
./build.sh >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXL_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" >/dev/null
mkdir -p build-fuzz/artifacts
status=0
for f in $(find build-fuzz -type f -perm -u+x -name '*_fuzz' | sort); do
  case "$f" in *"${1:-}"*) ;; *) continue ;; esac
  name=$(basename "$f")
  mkdir -p "build-fuzz/corpus/$name"
  if [ "$name" = zip_rewrite_fuzz ]; then
    python3 tools/make_zip_samples.py --fuzz-corpus "build-fuzz/corpus/$name"
  fi
  echo "== $name for ${FUZZ_SECONDS:-60} s"
  "$f" -max_total_time="${FUZZ_SECONDS:-60}" -artifact_prefix="build-fuzz/artifacts/$name-" \
    "build-fuzz/corpus/$name" || status=1
done
exit $status
