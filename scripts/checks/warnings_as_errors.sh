#!/usr/bin/env bash
# Warnings are errors in the gcc build, in the tests as in the libraries
# and the programs: cmake/OrvBuild.cmake sets CMAKE_COMPILE_WARNING_AS_ERROR
# for gcc before any target is made, and nothing in the build or the
# sources takes it back (COMPILE_WARNING_AS_ERROR OFF, -Wno-error, -w, a
# warning switched off by a pragma).  A warning is mended, not silenced.
exec python3 - "$(dirname "$0")/lib" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[1])
import srcscan

files = srcscan.tree_files()
build = 'cmake/OrvBuild.cmake'
try:
    text = srcscan.read(build)
except OSError:
    srcscan.fail('%s: not found' % build)
code = re.sub(r'#[^\n]*', '', text)
if not re.search(r'if\s*\(\s*CMAKE_CXX_COMPILER_ID\s+STREQUAL\s+"?GNU"?\s*\)\s*'
                 r'set\s*\(\s*CMAKE_COMPILE_WARNING_AS_ERROR\s+ON\s*\)', code):
    srcscan.emit(build, 1, 'the gcc build does not make warnings errors '
                 '(if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU") set(CMAKE_COMPILE_WARNING_AS_ERROR ON))')

undo = re.compile(r'COMPILE_WARNING_AS_ERROR\s+(OFF|FALSE|0|NO)\b|-Wno-error\b|(?<![\w-])-w(?![\w-])'
                  r'|--compile-no-warning-as-error')
lists = [f for f in files if f.endswith(('CMakeLists.txt', '.cmake', '.sh')) and not f.startswith('scripts/checks/')]
for path in lists:
    for n, line in enumerate(srcscan.read(path).split('\n'), 1):
        if undo.search(line.split('#')[0] if not path.endswith('.sh') else line):
            srcscan.emit(path, n, 'warnings are no errors here: mend the warning instead')

pragma = re.compile(r'#\s*pragma\s+(GCC|clang)\s+diagnostic\s+(ignored|warning)\b')
for path in srcscan.candidates(srcscan.sources(['orv_lib', 'tools', 'tests', 'bench', 'fuzz']), r'pragma'):
    for n, line in enumerate(srcscan.read(path).split('\n'), 1):
        if pragma.search(line):
            srcscan.emit(path, n, 'a warning switched off by a pragma: mend the warning instead')
PY
