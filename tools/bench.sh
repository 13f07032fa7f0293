#!/usr/bin/env bash
# Builds every benchmark program and runs each once, briefly, so that none
# rots unseen: a program that crashes, exits non-zero, reports a benchmark
# error or hangs fails the run.  No figure is judged.
#   - the shortest minimum time, so every benchmark without a fixed count of
#     its own runs a single iteration or few;
#   - the sweeps only below 10^5 points: a benchmark whose name holds
#     100000 (10^5, 10^6 and 10^7) is left out, and every benchmark function
#     still runs at its smaller sizes (the chart's memory at 1048600).  The
#     chart's benchmarks have fixed counts of rounds that take minutes at
#     the large sizes; what is left takes under a minute a program.
# Usage: tools/bench.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
# Only a hang guard, far above any program's brief run.
limit_s=600

"$here/tools/setup.sh" "$build"
programs=$(cd "$here/bench" && ls bench_*.cpp | sed 's/\.cpp$//')
cmake --build "$build" -j"$(nproc)" --target $programs
export QT_QPA_PLATFORM=offscreen
failed=()
for p in $programs; do
  echo "== $p"
  report="$build/bench/$p.json"
  rm -f "$report"
  start=$(date +%s%N)
  rc=0
  timeout "$limit_s" "$build/bench/$p" --benchmark_min_time=0.001 --benchmark_filter=-100000 \
    --benchmark_out="$report" --benchmark_out_format=json || rc=$?
  took=$((($(date +%s%N) - start) / 1000000))
  if [ "$rc" -ne 0 ]; then
    [ "$rc" -eq 124 ] && echo "$p: still running after ${limit_s}s"
    echo "$p: FAILED, exit status $rc, after ${took} ms"
    failed+=("$p")
  elif grep -q '"error_occurred": true' "$report"; then
    echo "$p: FAILED, a benchmark reported an error, after ${took} ms"
    failed+=("$p")
  else
    echo "$p: ran in ${took} ms"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "benchmark programs that failed: ${failed[*]}"
  exit 1
fi
