#!/usr/bin/env bash
# The README's map is true: the table under "## Layout" in README.md names
# every library and program folder (each folder under orv_lib/ and tools/
# with a CMakeLists.txt of its own, less those two, which only list their
# folders) in a row of its own, and every folder a row names exists.  A row
# names its folder in its first cell, the path from the root in backticks
# with a trailing slash: | `orv_lib/proto/` | what it holds |.
exec python3 - "$(dirname "$0")/lib" <<'PY'
import os, re, sys
sys.path.insert(0, sys.argv[1])
import srcscan

readme = 'README.md'
try:
    lines = srcscan.read(readme).split('\n')
except OSError:
    srcscan.fail('%s: not found' % readme)

start = next((i for i, l in enumerate(lines) if re.fullmatch(r'##\s+Layout\s*', l)), None)
rows = {}
if start is None:
    srcscan.emit(readme, 1, 'no "## Layout" section')
else:
    seen_table = False
    for i in range(start + 1, len(lines)):
        line = lines[i]
        if line.startswith('## ') or line.startswith('# '):
            break
        if not line.lstrip().startswith('|'):
            continue
        seen_table = True
        first = line.strip().strip('|').split('|')[0].strip()
        if re.fullmatch(r':?-+:?', first) or not first.startswith('`'):
            continue  # the separator and the heading row
        m = re.fullmatch(r'`([^`\s]+/)`', first)
        if not m:
            srcscan.emit(readme, i + 1, 'the first cell %s is not one folder path in backticks with a trailing slash'
                         % first)
            continue
        path = m.group(1)
        rows.setdefault(path, i + 1)
        if not os.path.isdir(path):
            srcscan.emit(readme, i + 1, 'the layout table names %s, which does not exist' % path)
    if not seen_table:
        srcscan.emit(readme, start + 1, 'the "## Layout" section holds no table')

for f in srcscan.tree_files():
    if f.endswith('/CMakeLists.txt') and f.startswith(('orv_lib/', 'tools/')) and f.count('/') > 1:
        folder = f[:-len('CMakeLists.txt')]
        if folder not in rows:
            srcscan.emit(f, 1, 'the folder %s has no row in the layout table of README.md' % folder)
PY
