#!/usr/bin/env bash
# Runs the launcher on a sample installation: a work folder with the
# launcher and a database folder whose UPGRADE folder holds a stub client
# (VARNODEX.EXE, a script that prints its arguments), a report and an
# upgrade configuration.  Usage: scripts/vxstart-sample.sh [BUILD_DIR] [launcher arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
root=$(mktemp -d /tmp/vxstart-sample.XXXXXX)
mkdir -p "$root/work" "$root/srv/UPGRADE/Reports"
cp "$build/tools/vxstart/program/vxstart" "$root/work/vxstart"
printf '[Database]\r\nServer=%s\r\n[Start]\r\nIsLogBroker=1\r\n' "$root/srv" > "$root/work/VARNODEX.INI"
printf '#!/bin/sh\necho "client started with: $*" > "$(dirname "$0")/client.txt"\n' > "$root/srv/UPGRADE/VARNODEX.EXE"
chmod +x "$root/srv/UPGRADE/VARNODEX.EXE"
echo "sample report" > "$root/srv/UPGRADE/Reports/sample.fr3"
printf 'Reports\\*.fr3=Reports\r\n' > "$root/srv/UPGRADE/UpgradeFileList.cfg"
printf '[CacheService]\nStop=true\nStart=true\n' > "$root/machine.ini"
ORV_MACHINE_SETTINGS="$root/machine.ini" "$root/work/vxstart" "$@"
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -f "$root/work/client.txt" ] && break; sleep 0.3; done
echo "work folder: $root/work"; ls -R "$root/work"
cat "$root/work/client.txt"
