#!/usr/bin/env bash
# The test kit's dialog recorder: a test answers and records the
# application's dialogs through test_support::RecordingDialog
# (tests/support/recording_dialog.h), not through a dialog handler class
# of its own.  Hit: a class of a test outside tests/support that derives
# from IAppDialog or TorvAppDialogDefault.  A handler that answers per
# dialog kind belongs in tests/support next to the recorder.
exec python3 - "$(dirname "$0")/lib" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[1])
import srcscan

derived = re.compile(r'\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*(?:public\s+)?(?:[\w:]+\s*,\s*(?:public\s+)?)*'
                     r'(IAppDialog|TorvAppDialogDefault)\b')
files = [f for f in srcscan.sources(['tests']) if not f.startswith('tests/support/')]
for path in srcscan.candidates(files, r'IAppDialog|TorvAppDialogDefault'):
    s = srcscan.Source(path)
    for m in derived.finditer(s.bare):
        srcscan.emit(path, s.line_of(m.start()),
                     'dialog handler %s of the test\'s own (%s): test_support::RecordingDialog' % m.groups())
PY
