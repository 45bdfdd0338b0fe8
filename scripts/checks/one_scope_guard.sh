#!/usr/bin/env bash
# One scope guard: a clean-up at the end of a scope is an OnScopeExit
# (orv_lib/platform/rtl/cleanup.h; Dismiss() for one that runs only on
# failure).  Hit: qScopeGuard, and a class of a source file (local to the
# file or to a function) that is only a guard (no member function but its
# constructors and its destructor) whose destructor either runs a callable
# it holds (a scope guard of its own) or only assigns, putting variables
# back.  Guards that pair a call with its opposite (EnableControls,
# restoreOverrideCursor, a library's free) are not hit.
exec python3 - "$(dirname "$0")/lib" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[1])
import srcscan

folders = ['orv_lib', 'tools', 'tests', 'bench', 'fuzz']
files = srcscan.sources(folders)
for path in srcscan.candidates(files, r'qScopeGuard'):
    s = srcscan.Source(path)
    for m in re.finditer(r'\bqScopeGuard\b', s.bare):
        srcscan.emit(path, s.line_of(m.start()), 'qScopeGuard: an OnScopeExit')

head = re.compile(r'\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?(?::[^{;()]*)?\{')
function = re.compile(r'^(?:[\w:<>,*&~\s]+?\s+|[*&]\s*)?(~?\w+|operator\s*\S+)\s*\(')
cpp = [f for f in files if f.endswith('.cpp')]
for path in srcscan.candidates(cpp, r'~\w+\s*\(\s*\)'):
    s = srcscan.Source(path)
    for m in head.finditer(s.bare):
        name, open_at = m.group(1), m.end() - 1
        close = s.match_close(open_at)
        if close < 0:
            continue
        dtor = None
        only_guard = True
        for start, end, text in s.statements(open_at + 1, close):
            text = re.sub(r'^(public|private|protected)\s*:\s*', '', text)
            if not text or re.match(r'(using|friend|static_assert|template|typedef)\b', text):
                continue
            f = function.match(text)
            if not f or '=' in text[:f.start(1)]:
                continue  # a data member
            fname = f.group(1)
            if fname == '~' + name:
                brace = s.bare.find('{', start, end)
                dtor = (brace, s.match_close(brace)) if brace >= 0 else None
            elif fname == name or fname.startswith('operator') or re.search(r'=\s*(delete|default)\s*;$', text):
                continue
            else:
                only_guard = False
                break
        if not only_guard or not dtor or dtor[1] < 0:
            continue
        body = srcscan.norm(s.code[dtor[0] + 1:dtor[1]])
        holds_callable = re.search(r'\btemplate\s*<[^>]*>\s*$', s.bare[:m.start()][-80:]) or \
            'std::function' in s.code[open_at:close]
        if re.search(r'\b\w+_\(\)', body) and holds_callable:
            why = 'class %s is a scope guard of its own: an OnScopeExit (Dismiss() when it runs only on failure)'
        elif body and all(re.fullmatch(r'[\w.\->*()\[\]]+ = [^;=]+;', t) for t in re.findall(r'[^;]*;', body)):
            why = 'class %s only assigns variables back when it is destroyed: an OnScopeExit'
        else:
            continue
        srcscan.emit(path, s.line_of(m.start()), why % name)
PY
