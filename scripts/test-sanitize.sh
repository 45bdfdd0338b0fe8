#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer (-DORV_SANITIZE=ON) and runs all tests under them, one
# process per test as CTest runs them.  A report in the project's code fails
# the test; scripts/sanitize.supp silences only Qt and system libraries.
#   COMPILER   gcc (default) or clang: each checker finds what the other misses
#   BUILD_DIR  build folder (default: build-sanitize, build-sanitize-clang)
#   JOBS       parallel jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
compiler=${COMPILER:-gcc}
case "$compiler" in
gcc)
  scripts/install-deps.sh
  cc=gcc cxx=g++ build=${BUILD_DIR:-build-sanitize}
  ;;
clang)
  # The sanitizer runtimes are only recommended by clang's packages.
  scripts/install-deps.sh clang libclang-rt-dev
  cc=clang cxx=clang++ build=${BUILD_DIR:-build-sanitize-clang}
  ;;
*)
  echo "COMPILER must be gcc or clang, not '$compiler'" >&2
  exit 2
  ;;
esac
jobs=${JOBS:-$(nproc)}
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O0 -g1" -DCMAKE_C_FLAGS="-O0 -g1" \
  -DORV_UNITY="${ORV_UNITY:-ON}" -DORV_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"

supp="$root/scripts/sanitize.supp"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0:${LSAN_OPTIONS:-}"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
