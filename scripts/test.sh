#!/usr/bin/env bash
# Builds everything and runs all tests.  Works on a fresh Debian 12 machine:
# missing packages are installed first.
#   BUILD_DIR  build folder (default: build)
#   JOBS       parallel jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh

build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O0 -g0" -DCMAKE_C_FLAGS="-O0 -g0" \
  -DORV_UNITY="${ORV_UNITY:-ON}" >/dev/null
cmake --build "$build" -j "$jobs"
# The clang lanes (fuzzing, sanitizers) keep compiling: one small libFuzzer
# target built with clang, not a second full build.
scripts/install-deps.sh clang libclang-rt-dev
cmake -S . -B "$build-clang-check" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O0 -g0" -DCMAKE_C_FLAGS="-O0 -g0" \
  -DORV_UNITY="${ORV_UNITY:-ON}" -DORV_BUILD_FUZZ=ON -DORV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build-clang-check" -j "$jobs" --target fuzz_format
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
