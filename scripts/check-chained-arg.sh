#!/usr/bin/env bash
# Fails when a source of the libraries or the tools chains QString::arg: in
# text.arg(a).arg(b) a "%2" that came in with a is replaced by b, so a name
# or value holding "%2" changes the statement (or the message).  One
# .arg(a, b, ...) per template instead (numbers through QString::number),
# which substitutes in one pass.
#   check-chained-arg.sh [source root] [folder ...]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
shift || true
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=(orv_lib tools)
cd "$root"
status=0
while IFS= read -r -d '' file; do
  # The whole file as one record (-z), so a chain broken over lines is
  # found too; the parentheses of the first call are matched recursively.
  if hits=$(grep -Pzo '\.arg(\((?:[^()"]++|"(?:[^"\\]|\\.)*+"|(?1))*\))\s*\.arg\(' "$file" | tr '\n\0' ' \n' | tr -s ' '); then
    while IFS= read -r line; do
      [ -n "$line" ] && echo "$file: chained .arg: $line"
    done <<<"$hits"
    status=1
  fi
done < <(cd "$root" && find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
exit $status
