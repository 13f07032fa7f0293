#!/usr/bin/env bash
# Builds the thread, socket and UDP test programs with clang-14 and
# ThreadSanitizer and runs them.  Qt itself is not instrumented; what it
# hides is listed, with reasons, in tools/tsan.supp.  Any other report fails
# the run.  Usage: tools/tsan.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build-tsan"}
programs=(platform_test_thread platform_test_winsock platform_test_hostaddresses
          console_test_nxsocket console_test_nxudp console_test_uudp)
"$here/tools/setup.sh" "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKELVORA_TSAN=ON -DKELVORA_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target "${programs[@]}"
export TSAN_OPTIONS="suppressions=$here/tools/tsan.supp halt_on_error=1 second_deadlock_stack=1"
export QT_QPA_PLATFORM=offscreen
# The UDP tests bind port 1501 (in a namespace of their own where they can);
# run one program at a time.
for p in "${programs[@]}"; do
  echo "== $p"
  "$build/tests/$p"
done
