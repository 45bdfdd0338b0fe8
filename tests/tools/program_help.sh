#!/usr/bin/env bash
# Every program answers -h and --help with its usage on standard output and
# exit code 0, without a display and without writing a file; an option a
# program does not know gets one line naming it and exit code 2.
#   program_help.sh <repository> <VX_setup> <faultlens> <keystamp> <vxstart> <vx_emptycim10>
set -uo pipefail
root=$1
declare -A program=([VX_setup]=$2 [faultlens]=$3 [keystamp]=$4 [vxstart]=$5 [vx_emptycim10]=$6)
# VX_setup keeps its own rules for other arguments, vxstart hands them on
# to the client.
refusing=(faultlens keystamp vx_emptycim10 vx_setup.sh)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs one command in an empty scratch folder (the program copied into it,
# HOME and the settings files pointing into it); sets code, out, err, and
# fails when the command left a file behind.
run() {
  local name=$1 qpa=$2
  shift 2
  local box=$tmp/box
  rm -rf "$box"
  mkdir -p "$box/bin" "$box/home/run"
  chmod 700 "$box/home/run"
  local cmd
  if [ "$name" = vx_setup.sh ]; then
    cmd=(bash "$root/scripts/vx_setup.sh")
  else
    cp "${program[$name]}" "$box/bin/$name"
    cmd=("$box/bin/$name")
  fi
  local before
  before=$(cd "$box" && find . | sort)
  code=0
  (cd "$box/home" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${qpa:+QT_QPA_PLATFORM=$qpa} \
    HOME="$box/home" XDG_DATA_HOME="$box/home/data" XDG_CONFIG_HOME="$box/home/config" \
    XDG_RUNTIME_DIR="$box/home/run" ORV_MACHINE_SETTINGS="$box/machine.ini" \
    ORV_USER_REGISTRY="$box/registry.ini" "${cmd[@]}" "$@" >"$tmp/out" 2>"$tmp/err") || code=$?
  out=$(cat "$tmp/out")
  err=$(cat "$tmp/err")
  local after
  after=$(cd "$box" && find . | sort)
  [ "$before" = "$after" ] || fail "$name $*: wrote $(comm -13 <(echo "$before") <(echo "$after") | tr '\n' ' ')"
}

for name in VX_setup faultlens keystamp vxstart vx_emptycim10 vx_setup.sh; do
  for flag in --help -h; do
    run "$name" "" "$flag"
    [ "$code" -eq 0 ] || fail "$name $flag: exit code $code ($err)"
    [ -z "$err" ] || fail "$name $flag: wrote to standard error: $err"
    case "$out" in
      usage:*) ;;
      *) fail "$name $flag: the output does not start with the usage: $out" ;;
    esac
    doc=$(grep -o 'docs/[a-z_]*\.md' <<<"$out" | head -1)
    if [ -z "$doc" ]; then
      fail "$name $flag: the usage names no document"
    elif [ ! -f "$root/$doc" ]; then
      fail "$name $flag: the usage names $doc, which does not exist"
    fi
    grep -q -- "-h, --help" <<<"$out" || fail "$name $flag: the usage does not list -h, --help"
  done
done

for name in "${refusing[@]}"; do
  run "$name" "" --no-such-option
  [ "$code" -eq 2 ] || fail "$name --no-such-option: exit code $code"
  [ "$err" = "$name: unknown option --no-such-option" ] || fail "$name --no-such-option: wrote: $err"
done

# Qt's own options are not the windowed programs' to refuse.
for name in faultlens keystamp; do
  run "$name" "" -platform offscreen -style=fusion --no-such-option
  [ "$code" -eq 2 ] || fail "$name -platform offscreen -style=fusion --no-such-option: exit code $code"
  [ "$err" = "$name: unknown option --no-such-option" ] || fail "$name with Qt's options: wrote: $err"
done

[ "$failures" -eq 0 ] && echo "all programs answer --help"
exit $((failures > 0))
