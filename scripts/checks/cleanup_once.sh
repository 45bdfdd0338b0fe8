#!/usr/bin/env bash
# A clean-up is written once: a statement of a catch (...) { ...; throw; }
# block that the code repeats after the block (in the same block as the
# try) is a clean-up that must run however the scope ends, and is one
# OnScopeExit (orv_lib/platform/rtl/cleanup.h) before the work.  A
# clean-up done only on failure (a Cancel(), a rollback) is not repeated
# after the block, and is not hit.  The place named is the first repetition.
exec python3 - "$(dirname "$0")/lib" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[1])
import srcscan

catch_all = re.compile(r'\bcatch\s*\(\s*\.\.\.\s*\)\s*\{')
files = srcscan.candidates(srcscan.sources(['orv_lib', 'tools', 'tests', 'bench', 'fuzz']), r'catch\s*\(\s*\.\.\.')
for path in files:
    s = srcscan.Source(path)
    for m in catch_all.finditer(s.bare):
        close = s.match_close(m.end() - 1)
        if close < 0:
            continue
        body = s.statements(m.end(), close)
        if not body or body[-1][2] != 'throw;':
            continue
        cleanups = {text for _, _, text in body[:-1]}
        again = [start for start, _, text in s.statements_after(close + 1) if text in cleanups]
        if again:
            srcscan.emit(path, s.line_of(again[0]),
                         'clean-up written in the catch (...) { ...; throw; } of line %d and again after it '
                         '(%d statement(s)): one OnScopeExit' % (s.line_of(m.start()), len(again)))
PY
