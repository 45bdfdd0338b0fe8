#!/usr/bin/env bash
# The main job: builds the setup program and creates or upgrades the database
# of a database folder, without a window, then prints its UpgradeLog.txt.
#   bash scripts/vx_setup.sh [folder]
# Without a folder, ./database is used.  A folder without VARNODEX.VER gets
# one that names no server: the database is then the stand-in file
# VARNODEX.standin of the folder.  The exit code is the program's.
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

folder=${1:-$root/database}
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
if [ ! -f "$folder/VARNODEX.VER" ]; then
  printf '[DBKERNEL]\r\nServerName=\r\nDatabaseName=VARNODEX\r\n' >"$folder/VARNODEX.VER"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O0 -g0" -DCMAKE_C_FLAGS="-O0 -g0" \
    -DORV_UNITY="${ORV_UNITY:-ON}" >/dev/null
fi
cmake --build "$build" -j "$jobs" --target VX_setup

code=0
"$build/tools/vx_setup/program/VX_setup" -silence -usewinntauth -config "$folder" >/dev/null || code=$?
echo "---- $folder/UpgradeLog.txt"
iconv -f windows-1251 -t utf-8 "$folder/UpgradeLog.txt" 2>/dev/null || cat "$folder/UpgradeLog.txt"
exit "$code"
