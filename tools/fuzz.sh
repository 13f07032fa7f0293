#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14, ASan and UBSan, and runs each for
# a bounded time on a copy of its saved corpus.  Usage: tools/fuzz.sh [build-dir] [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build-fuzz"}
seconds=${2:-60}
# libFuzzer's default input limit (4096 bytes) never reaches a full receive
# buffer: a body of 4098 bytes overflows it, and doubled AA bytes and the
# records' own bytes come on top.  This takes a wholly doubled overlong body.
max_len=16384
"$here/tools/setup.sh" "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKELVORA_FUZZ=ON -DKELVORA_SANITIZE=ON -DKELVORA_BENCH=OFF
. "$here/tools/sanitizer-options.sh"
targets=$(cd "$here/fuzz" && ls fuzz_*.cpp 2>/dev/null | sed 's/\.cpp$//')
[ -n "$targets" ] || { echo "no fuzz targets"; exit 0; }
cmake --build "$build" -j"$(nproc)" --target $targets
for t in $targets; do
  work="$build/corpus-$t"
  mkdir -p "$work"
  [ -d "$here/fuzz/corpus/$t" ] && cp -n "$here/fuzz/corpus/$t"/* "$work"/ 2>/dev/null || true
  echo "fuzzing $t for ${seconds}s"
  "$build/fuzz/$t" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$build/$t-" "$work" 2>&1 | tail -n 25
done
