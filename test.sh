#!/bin/sh
# Builds when needed, then runs every test: the sanitizer build first, the
# normal build last, so the run ends with ctest's own summary.
cd "$(dirname "$0")"
./build.sh || exit 1
jobs=$(nproc 2>/dev/null || echo 2)
export ASAN_OPTIONS="abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
echo "== sanitizer build =="
ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600
asan=$?
echo "== normal build =="
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
normal=$?
[ $asan -eq 0 ] && [ $normal -eq 0 ]
