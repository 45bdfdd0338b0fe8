# The runner of one source check (see scripts/checks/run.sh for the rules
# of a check and of its allow file).
#   runner.py <checks folder> <root> <rule>

import os
import re
import subprocess
import sys


def norm(s):
    return re.sub(r'\s+', ' ', s).strip()


def main():
    checks, root, rule = sys.argv[1:4]
    script = os.path.join(checks, rule + '.sh')
    if not re.fullmatch(r'[A-Za-z0-9_]+', rule) or rule == 'run' or not os.path.isfile(script):
        print('%s: no such check (scripts/checks/%s.sh)' % (rule, rule), file=sys.stderr)
        return 2
    run = subprocess.run(['bash', script], cwd=root, capture_output=True, text=True)
    sys.stderr.write(run.stderr)
    if run.returncode != 0:
        print('%s: the check is broken (exit %d)' % (rule, run.returncode), file=sys.stderr)
        return 2
    places = []
    for line in run.stdout.splitlines():
        m = re.fullmatch(r'([^:\s][^:]*):(\d+): (.+)', line)
        if not m:
            print('%s: the check printed a line that names no place: %s' % (rule, line), file=sys.stderr)
            return 2
        places.append((m.group(1), int(m.group(2)), line))

    entries = []
    allow_rel = 'scripts/checks/%s.allow' % rule
    allow = os.path.join(root, allow_rel)
    if os.path.isfile(allow):
        with open(allow, encoding='utf-8') as f:
            for n, raw in enumerate(f, 1):
                line = raw.rstrip('\n')
                if not line.strip() or line.lstrip().startswith('#'):
                    continue
                m = re.fullmatch(r'([^:\s][^:]*): (.+?) -- (.*)', line)
                if not m or not m.group(3).strip():
                    print('%s:%d: not "<path>: <text of the line> -- <reason>"' % (allow_rel, n), file=sys.stderr)
                    return 2
                entries.append([m.group(1), norm(m.group(2)), n, False])

    lines_of = {}

    def line_text(path, number):
        if path not in lines_of:
            try:
                with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                    lines_of[path] = f.read().split('\n')
            except OSError:
                lines_of[path] = []
        text = lines_of[path]
        return norm(text[number - 1]) if 0 < number <= len(text) else ''

    left = []
    for path, number, line in places:
        allowed = False
        for e in entries:
            if e[0] == path and e[1] in line_text(path, number):
                e[3] = True
                allowed = True
        if not allowed:
            left.append(line)
    for line in left:
        print(line)
    stale = [e for e in entries if not e[3]]
    for e in stale:
        print('%s:%d: allows no place any more (%s: %s): remove the entry' % (allow_rel, e[2], e[0], e[1]))
    if left or stale:
        print('source_check.%s: %d place(s) break the rule, %d allow entries are stale' % (rule, len(left), len(stale)),
              file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
