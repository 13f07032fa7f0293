#!/usr/bin/env bash
# Builds the thread, socket and UDP test programs with clang-14 and
# ThreadSanitizer and runs them.  Qt itself is not instrumented; what it
# hides is listed, with reasons, in tools/tsan.supp.  Any other report fails
# the run.  A canary with a deliberate race runs first: the run fails unless
# its race is reported with named frames, so neither the suppressions nor an
# unsymbolized run can hide the project's own races.
# Usage: tools/tsan.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build-tsan"}
programs=(platform_test_thread platform_test_winsock platform_test_hostaddresses
          console_test_nxsocket console_test_nxudp console_test_uudp)
"$here/tools/setup.sh" "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKELVORA_TSAN=ON -DKELVORA_BENCH=OFF
. "$here/tools/sanitizer-options.sh"
cmake --build "$build" -j"$(nproc)" --target tsan_race_canary "${programs[@]}"
export QT_QPA_PLATFORM=offscreen

echo "== tsan_race_canary"
rc=0
report=$("$build/tests/tsan/tsan_race_canary" 2>&1) || rc=$?
if [ "$rc" -eq 0 ] || ! grep -q "WARNING: ThreadSanitizer: data race" <<<"$report" ||
   ! grep -Eq "#[0-9]+ .*CanaryWorkerCountsUnlocked" <<<"$report" ||
   ! grep -Eq "#[0-9]+ QByteArray::QByteArray" <<<"$report"; then
  printf '%s\n' "$report"
  echo "error: the canary's race (a counter written without a lock, read through a" \
       "QByteArray copy) was not reported with named frames (exit $rc)" >&2
  exit 1
fi
echo "reported, as it must be:"
grep -m1 -A12 "WARNING: ThreadSanitizer: data race" <<<"$report"

# The UDP tests bind port 1501 (in a namespace of their own where they can);
# run one program at a time.
for p in "${programs[@]}"; do
  echo "== $p"
  "$build/tests/$p"
done
