#!/usr/bin/env bash
# The source checks: the house rules of the code, each in a file of its own,
# run without a build.
#
#   scripts/checks/run.sh [--root DIR] <rule>...   (one or more rules)
#   scripts/checks/run.sh [--root DIR] --all
#
# A rule is scripts/checks/<rule>.sh.  Run from the repository root (or
# DIR) it prints one line "path:line: why" for every place of the tree that
# breaks the rule, paths relative to the root, and nothing else on stdout;
# it exits 0 whether or not it found places, 2 when the check itself is
# broken.  CMake registers one ctest source_check.<rule> for each of them
# (scripts/checks/CMakeLists.txt), so a new rule costs only its file.
#
# scripts/checks/<rule>.allow (optional) lists the places kept on purpose,
# one a line:
#
#   <path>: <text of the place's line> -- <reason>
#
# An entry allows every place the rule finds in <path> whose line holds the
# text (runs of blanks compare as one blank), so it stays true when lines
# above the place come and go; the text is taken up to the first " -- ",
# the reason (required) is the rest of the line.  Blank lines and lines
# starting with "#" are comments.
#
# The runner prints the places that no entry allows, and every entry that
# allows no place any more (so that a mended place leaves no stale entry
# behind), and exits 1 if there are any; 0 when the rule holds; 2 when a
# rule or an allow file is broken.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ "${1:-}" = --root ]; then
  root=$(cd "$2" && pwd)
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: run.sh [--root DIR] <rule>... | --all" >&2; exit 2; }
if [ "$1" = --all ]; then
  set --
  for f in "$here"/*.sh; do
    [ "$(basename "$f")" = run.sh ] || set -- "$@" "$(basename "$f" .sh)"
  done
fi
status=0
for rule in "$@"; do
  rc=0
  python3 "$here/lib/runner.py" "$here" "$root" "$rule" || rc=$?
  [ $rc -le $status ] || status=$rc
done
exit $status
