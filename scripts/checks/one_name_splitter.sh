#!/usr/bin/env bash
# One name-list splitter: a text of names one after the other ("ID, NAME",
# "A;B") is split by SplitNameList (orv_lib/dbkernel/base/namelist.h), the
# kernel's one splitter, and by no splitting made by hand:
# - a split on both separators (a pattern holding "," and ";", or the one
#   replaced by the other before the split);
# - a loop over a split on "," or ";" (or on a separator passed in) that
#   trims each part, as SplitNameList does.
# The libraries below the kernel cannot reach it: their places are allowed.
exec python3 - "$(dirname "$0")/lib" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[1])
import srcscan

sep = r"""(?:QLatin1Char\(|QChar\()?u?'[,;]'\)?|QStringLiteral\("[,;]"\)|u?"[,;]"|QLatin1String\("[,;]"\)"""
both = re.compile(r'\.split\(\s*QRegularExpression\(\s*QStringLiteral\(\s*"\[(?:,;|;,)\]"')
swapped = re.compile(r'(?:\.replace\(\s*(?:QLatin1Char\(|QChar\()?u?\'[,;]\'\)?\s*,\s*(?:QLatin1Char\(|QChar\()?u?\'[,;]\''
                     r'|CommasToSemicolons\()[^;{}]*\.split\(\s*(?:' + sep + ')')
loop = re.compile(r'\bfor\s*\(\s*(?:const\s+)?(?:QString|auto)\s*&?\s*(\w+)\s*:\s*[^;{}]*?\.split\(\s*(' + sep +
                  r'|sep\w*|separator\w*)\s*[,)]')
files = [f for f in srcscan.sources(['orv_lib', 'tools']) if f != 'orv_lib/dbkernel/base/namelist.cpp']
for path in srcscan.candidates(files, r'\.split\('):
    s = srcscan.Source(path)
    found = {}
    for m in both.finditer(s.code):
        found.setdefault(s.line_of(m.start()), 'a name list split on "," and ";" by hand: SplitNameList')
    for m in swapped.finditer(s.code):
        found.setdefault(s.line_of(m.start()), 'a name list split by hand after swapping its separators: SplitNameList')
    for m in loop.finditer(s.code):
        paren = s.bare.find('(', m.start())
        close = s.match_close(paren)
        body = s.code[close + 1:close + 300]
        if re.search(r'\b' + m.group(1) + r'\.trimmed\(\)|\bTrim\(\s*' + m.group(1) + r'\s*\)', body) or \
                re.search(r'\b' + m.group(1) + r'\s*=\s*' + m.group(1) + r'\.trimmed\(\)', body):
            found.setdefault(s.line_of(m.start()), 'a name list split and trimmed by hand: SplitNameList')
    for line, why in sorted(found.items()):
        srcscan.emit(path, line, why)
PY
