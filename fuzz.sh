#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each
# (names ending in _fuzz, or only those containing $1) for FUZZ_SECONDS
# seconds (default 60). The corpus of zip_rewrite_fuzz is first given the
# hand-made zips of tools/make_zip_samples.py (a NUL inside a name or
# comment, a 278-byte name), which the fuzzer would hardly find by itself,
# and that of zrk_reader_fuzz sets of several members.
# Crashes are left in build-fuzz/artifacts/, and so are hangs: an input
# still running after FUZZ_TIMEOUT seconds (default 25) is one. Assertions
# stay on (see VEXL_FUZZ in CMakeLists.txt); VEXL_SHOW_REFUSALS=1 on a
# rerun of an artifact makes the ZRK reader name the check that refused it.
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
  if [ "$name" = zrk_reader_fuzz ]; then
    # Sets of several members in one solid block, so that extracting one
    # decodes past others from the first run on.
    seeds=$(mktemp -d)
    printf 'read me first\n' > "$seeds/readme.txt"
    yes 'A9 00 8D 00 21' | head -c 3000 > "$seeds/a.smc"
    yes 'game' | head -c 5000 > "$seeds/game.smc"
    build/zrk/zrk_oracle_tool -c "build-fuzz/corpus/$name/set-of-three.zrk" \
      "$seeds/readme.txt" "$seeds/a.smc" "$seeds/game.smc"
    build/zrk/zrk_oracle_tool -c "build-fuzz/corpus/$name/one.zrk" "$seeds/game.smc"
    rm -r "$seeds"
  fi
  echo "== $name for ${FUZZ_SECONDS:-60} s"
  "$f" -max_total_time="${FUZZ_SECONDS:-60}" -timeout="${FUZZ_TIMEOUT:-25}" \
    -artifact_prefix="build-fuzz/artifacts/$name-" "build-fuzz/corpus/$name" || status=1
done
exit $status
