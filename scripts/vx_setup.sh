#!/usr/bin/env bash
# The main job: builds the setup program and creates or upgrades the database
# of a database folder, without a window.
#   bash scripts/vx_setup.sh [--new] [folder]
# Without a folder, ./database of the repository is used (made when
# missing).  Any other folder must exist, unless --new asks to make it.  A
# folder without VARNODEX.VER gets one that names no server: the database is
# then the stand-in file VARNODEX.standin of the folder.  The program's own
# output is shown as it runs, then this run's lines of the folder's
# UpgradeLog.txt, then where the log is.  Such a new folder also gets an
# empty diagnosis classification CIM10.DB (vx_emptycim10) when it has none: a
# real installation's folder carries the clinic's own.  The exit code is the program's (1
# after a failure); 2 for a wrong command line.
#   BUILD_DIR  build folder (default: build)
#   JOBS       parallel jobs (default: all cores)
#   VX_SETUP   a setup program built already: run it, build nothing
#   VX_EMPTYCIM10  with VX_SETUP: the vx_emptycim10 built already (default:
#              the one of the same build folder)
set -euo pipefail

usage() {
  echo "usage: bash scripts/vx_setup.sh [--new] [folder]"
  echo "  folder      the database folder (default: database of the repository, made when missing)"
  echo "  --new       make the folder when it does not exist (a new database)"
  echo "  -h, --help  show this text"
  echo "Builds VX_setup (unless VX_SETUP names one) and runs VX_setup -silence -usewinntauth -config <folder>."
  echo "Documentation: docs/setup.md of the repository."
}
refuse() {
  echo "vx_setup.sh: $*" >&2
  exit 2
}

new=0
folder=
for arg in "$@"; do
  case "$arg" in
    --new) new=1 ;;
    -h | --help) usage; exit 0 ;;
    -*) refuse "unknown option $arg" ;;
    *)
      [ -z "$folder" ] || { usage >&2; refuse "more than one folder: $folder and $arg"; }
      folder=$arg ;;
  esac
done

here=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)

# The folder, as the caller named it (relative to the caller's folder).
if [ -z "$folder" ]; then
  folder=$root/database
  new=1
elif [ "${folder#/}" = "$folder" ]; then
  folder=$here/$folder
fi
if [ -e "$folder" ] && [ ! -d "$folder" ]; then
  refuse "$folder is not a folder"
fi
if [ ! -d "$folder" ] && [ "$new" -ne 1 ]; then
  refuse "the database folder $folder does not exist (mistyped?); give --new to create a new database there"
fi

program=${VX_SETUP:-}
if [ -n "$program" ] && [ "${program#/}" = "$program" ]; then
  program=$here/$program
fi
emptycim=
if [ -n "$program" ]; then
  emptycim=${VX_EMPTYCIM10:-$(dirname "$program")/../emptycim10/vx_emptycim10}
  if [ "${emptycim#/}" = "$emptycim" ]; then
    emptycim=$here/$emptycim
  fi
fi
if [ -z "$program" ]; then
  scripts/install-deps.sh

  build=${BUILD_DIR:-build}
  jobs=${JOBS:-$(nproc)}
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja \
      -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O0 -g0" -DCMAKE_C_FLAGS="-O0 -g0" \
      -DORV_UNITY="${ORV_UNITY:-ON}" >/dev/null
  fi
  cmake --build "$build" -j "$jobs" --target VX_setup vx_emptycim10
  program=$build/tools/vx_setup/program/VX_setup
  emptycim=$build/tools/vx_setup/emptycim10/vx_emptycim10
fi

if [ ! -d "$folder" ]; then
  mkdir -p "$folder"
  echo "Made the database folder $folder"
fi
folder=$(cd "$folder" && pwd)
if [ ! -f "$folder/VARNODEX.VER" ]; then
  if compgen -G "$folder/*.standin" >/dev/null; then
    echo "No VARNODEX.VER in $folder: writing one that names no server, for the database $folder/VARNODEX.standin"
  else
    echo "No VARNODEX.VER in $folder: creating a new database there ($folder/VARNODEX.standin)"
  fi
  printf '[DBKERNEL]\r\nServerName=\r\nDatabaseName=VARNODEX\r\n' >"$folder/VARNODEX.VER" ||
    { echo "vx_setup.sh: cannot write $folder/VARNODEX.VER" >&2; exit 1; }
  if [ -x "$emptycim" ]; then
    "$emptycim" "$folder" || exit 1
  else
    echo "vx_setup.sh: no vx_emptycim10 at $emptycim: the folder gets no empty CIM10.DB" >&2
  fi
fi

# The log grows run after run: only what this run adds is shown.
log=$folder/UpgradeLog.txt
before=0
[ -f "$log" ] && before=$(stat -c %s "$log")

code=0
"$program" -silence -usewinntauth -config "$folder" || code=$?

after=0
[ -f "$log" ] && after=$(stat -c %s "$log")
if [ "$after" -lt "$before" ]; then
  before=0 # the full log was moved aside and a new one started
fi
if [ "$after" -gt "$before" ]; then
  echo "---- this run in $log"
  tail -c +"$((before + 1))" "$log" | { iconv -f windows-1251 -t utf-8 2>/dev/null || cat; }
  echo "---- the log of every run: $log"
else
  echo "---- this run wrote nothing into $log (it could not be written)"
fi
exit "$code"
