#!/usr/bin/env bash
# Builds the console and starts it.  Extra arguments are ignored by the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
"$here/tools/setup.sh" "$build"
cmake --build "$build" -j"$(nproc)" --target Kelvora
exec "$build/Kelvora"
