#!/usr/bin/env bash
# No fixed pause before an assertion in a test: a test that waits for
# something waits for the condition (QTest::qWaitFor, QTRY_*), never for a
# fixed time.  Hit: a QTest::qWait(...) in a test whose next assertion (in
# the same block, before the next pause) is not the save of a screenshot
# (a pause that lets the window paint before a shot is kept).
exec python3 - "$(dirname "$0")/lib" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[1])
import srcscan

pause = re.compile(r'\bqWait\s*\(')
check = re.compile(r'\b(EXPECT_\w+|ASSERT_\w+|QVERIFY\w*|QCOMPARE\w*)\s*\(')
for path in srcscan.candidates(srcscan.sources(['tests']), r'\bqWait\s*\('):
    s = srcscan.Source(path)
    for m in pause.finditer(s.bare):
        end = s.bare.find(';', m.end())
        for start, stop, text in s.statements_after(end + 1):
            if pause.search(text):
                break
            a = check.search(s.bare, start, stop)
            if a:
                if '.save(' not in text:
                    srcscan.emit(path, s.line_of(m.start()),
                                 'fixed pause before the assertion of line %d: QTest::qWaitFor the condition'
                                 % s.line_of(a.start()))
                break
PY
