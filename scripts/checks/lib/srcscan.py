# Shared helpers of the source checks (scripts/checks/*.sh): the files of
# the tree and a light reading of C++ sources, enough for the house rules
# (no compiler, no build).
#
# A source is read into two texts of the same length and the same line
# breaks as the file, so that an offset found in either gives the file's
# line:
#   code  comments blanked, string and character literals kept;
#   bare  comments and the insides of literals blanked (the quotes stay),
#         so that brackets, braces and words inside texts count for nothing.

import os
import re
import subprocess
import sys

SOURCE_EXTS = ('.cpp', '.h')


def fail(message):
    """A broken check: the message on stderr, exit 2 (finding places is
    no failure of a check)."""
    print(message, file=sys.stderr)
    sys.exit(2)


def tree_files():
    """The files of the tree below the current folder (the repository root):
    git's tracked and new (not ignored) files when it is a work tree, else
    every file (a scratch copy); never those of a build folder (one that
    holds a CMakeCache.txt)."""
    try:
        out = subprocess.run(['git', 'ls-files', '-co', '--exclude-standard'], capture_output=True, text=True,
                             check=True).stdout
        inside = subprocess.run(['git', 'rev-parse', '--show-prefix'], capture_output=True, text=True,
                                check=True).stdout.strip()
        if inside == '':
            listed = set(out.splitlines())
            builds = tuple(f[:-len('CMakeCache.txt')] for f in listed if f.endswith('CMakeCache.txt'))
            return sorted(f for f in listed if os.path.isfile(f) and not (builds and f.startswith(builds)))
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for top, dirs, names in os.walk('.'):
        if top != '.' and 'CMakeCache.txt' in names:
            dirs[:] = []
            continue
        dirs[:] = [d for d in dirs if d != '.git']
        for n in names:
            files.append(os.path.relpath(os.path.join(top, n), '.'))
    return sorted(files)


def sources(folders, exts=SOURCE_EXTS):
    """The C++ sources of the tree under the given top folders."""
    tops = tuple(f.rstrip('/') + '/' for f in folders)
    return [f for f in tree_files() if f.startswith(tops) and f.endswith(exts)]


def read(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return f.read()


# Comments and literals, in the order they open.  A raw string goes to its
# own closing delimiter; a quote after a digit (1'000) opens nothing.
_TOKENS = re.compile(r'''
    (?P<line>//[^\n]*)
  | (?P<block>/\*.*?(?:\*/|\Z))
  | R"(?P<delim>[^()\\\s]{0,16})\((?P<raw>.*?)\)(?P=delim)"
  | "(?P<str>(?:\\.|[^"\\\n])*)"?
  | (?<![0-9])'(?P<chr>(?:\\.|[^'\\\n])*)'?
''', re.S | re.X)


def _blanks(s):
    return re.sub(r'[^\n]', ' ', s) if '\n' in s else ' ' * len(s)


def scan(text):
    """(code, bare) of a C++ text: see the head of this file."""
    code, bare = [], []
    at = 0
    for m in _TOKENS.finditer(text):
        start, end = m.span()
        kind = m.lastgroup
        if kind in ('line', 'block'):
            gap = text[at:start]
            blank = _blanks(text[start:end])
            code += (gap, blank)
            bare += (gap, blank)
        else:
            a, b = m.span('raw' if kind == 'delim' else kind)
            if a == b:
                continue
            code.append(text[at:end])
            bare += (text[at:a], _blanks(text[a:b]), text[b:end])
        at = end
    code.append(text[at:])
    bare.append(text[at:])
    return ''.join(code), ''.join(bare)


def candidates(files, pattern):
    """The files whose raw text matches pattern (a cheap first sieve, so
    that only those are read as C++)."""
    rx = re.compile(pattern)
    return [f for f in files if rx.search(read(f))]


_BRACKETS = re.compile(r'[(){}\[\]]')


class Source:
    """One C++ source: its text, code and bare forms, and line lookup."""

    def __init__(self, path):
        self.path = path
        self.text = read(path)
        self.code, self.bare = scan(self.text)
        self._starts = [0] + [m.end() for m in re.finditer('\n', self.text)]

    def line_of(self, offset):
        lo, hi = 0, len(self._starts) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if self._starts[mid] <= offset:
                lo = mid
            else:
                hi = mid - 1
        return lo + 1

    def match_close(self, open_at):
        """The offset of the bracket closing the one at open_at (in bare), or
        -1."""
        depth = 0
        for m in _BRACKETS.finditer(self.bare, open_at):
            if m.group() in '({[':
                depth += 1
            else:
                depth -= 1
                if depth == 0:
                    return m.start()
        return -1

    def statements(self, a, b):
        """The statements directly inside the block bare[a:b] (between its
        braces), as (start, end, normalized code text); a nested block
        (if, for, try, a lambda's body) stays part of its statement."""
        out = []
        k, start = a, None
        while k < b:
            ch = self.bare[k]
            if start is None and not ch.isspace():
                start = k
            if ch in '({[':
                close = self.match_close(k)
                if close < 0 or close >= b:
                    break
                k = close + 1
                if ch == '{' and self._block_ends_statement(start, k):
                    out.append((start, k, norm(self.code[start:k])))
                    start = None
                continue
            if ch == ';':
                out.append((start, k + 1, norm(self.code[start:k + 1])))
                start = None
            k += 1
        return out

    def statements_after(self, pos):
        """The statements from pos to the end of the block pos is in (the
        first brace that closes none opened after pos)."""
        depth = 0
        for m in _BRACKETS.finditer(self.bare, pos):
            ch = m.group()
            if ch in '({[':
                depth += 1
            elif depth == 0:
                return self.statements(pos, m.start())
            else:
                depth -= 1
        return self.statements(pos, len(self.bare))

    def _block_ends_statement(self, start, after):
        """Whether a braced block ending just before `after` ends the
        statement begun at start (an if, for, try, plain block), as opposed
        to the body of an if followed by its else, a try followed by its
        catch, a do followed by its while, or a lambda or a braced
        initializer inside an expression."""
        rest = self.bare[after:after + 40].lstrip()
        if rest.startswith((';', ',', ')', ']', '.', '(', '->', '[')):
            return False
        m = re.match(r'(else|catch|while)\b', rest)
        if m and m.group(1) == 'while':
            return not re.match(r'do\b', self.bare[start:])
        return not m


def norm(s):
    return re.sub(r'\s+', ' ', s).strip()


def emit(path, line, why):
    print('%s:%d: %s' % (path, line, why))
