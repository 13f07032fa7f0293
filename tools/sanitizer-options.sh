# Sourced by the scripts that run sanitized programs, after tools/setup.sh
# has installed the packages: the one place that sets the sanitizers'
# options.  Every run symbolizes with LLVM 14's own symbolizer, named by its
# path: without one the reports' frames have no names, nobody can read them
# and no suppression by name matches.
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
if ! "$symbolizer" --version >/dev/null 2>&1; then
  echo "error: no symbolizer at $symbolizer (package llvm-14, which tools/setup.sh installs);" \
       "sanitizer reports would have no names" >&2
  exit 1
fi
sanitizer_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Qt keeps some allocations until process exit; leaks are not what these runs look for.
export ASAN_OPTIONS="external_symbolizer_path=$symbolizer:detect_leaks=0"
export UBSAN_OPTIONS="external_symbolizer_path=$symbolizer:print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="external_symbolizer_path=$symbolizer:suppressions=$sanitizer_tools/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
