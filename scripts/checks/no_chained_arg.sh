#!/usr/bin/env bash
# No chained QString::arg in the libraries and the tools: in
# text.arg(a).arg(b) a "%2" that came in with a is replaced by b, so a name
# or value holding "%2" changes the statement (or the message).  One
# .arg(a, b, ...) per template instead (numbers through QString::number),
# which substitutes in one pass.  A chain broken over lines counts too.
exec python3 - "$(dirname "$0")/lib" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[1])
import srcscan

call = re.compile(r'\.arg\s*\(')
follows = re.compile(r'\s*\.arg\s*\(')
for path in srcscan.candidates(srcscan.sources(['orv_lib', 'tools']), r'\)\s*\.arg\s*\('):
    s = srcscan.Source(path)
    for m in call.finditer(s.bare):
        close = s.match_close(m.end() - 1)
        if close >= 0 and follows.match(s.bare, close + 1):
            srcscan.emit(path, s.line_of(m.start()), 'chained .arg: one .arg(a, b, ...) per template')
PY
