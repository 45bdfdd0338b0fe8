#!/usr/bin/env bash
# The source checks find what they are for: a small scratch tree that keeps
# every rule passes them all; then a fault of each kind is planted in it,
# and its rule must fail naming exactly the planted places (and nothing in
# the lookalikes that keep the rule).  Last, the allow file: an entry drops
# its place, a stale entry or one without a reason fails.
set -euo pipefail
checks=$(cd "$(dirname "$0")/.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

put() { mkdir -p "$(dirname "$tree/$1")"; cat >"$tree/$1"; }

# expect <rule> <exit code> [<line the runner must print>...]: the runner's
# output is exactly those lines.
expect() {
  local rule=$1 want=$2
  shift 2
  local got rc=0
  got=$(bash "$checks/run.sh" --root "$tree" "$rule" 2>/dev/null) || rc=$?
  local wanted
  wanted=$(printf '%s\n' "$@" | sed '/^$/d')
  if [ "$rc" != "$want" ] || [ "$got" != "$wanted" ]; then
    echo "FAIL $rule: exit $rc (want $want)"
    echo "  got:"; printf '%s\n' "$got" | sed 's/^/    /'
    echo "  want:"; printf '%s\n' "$wanted" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok   $rule: exit $rc, $# place(s)"
  fi
}

# The clean tree: every rule holds.
put README.md <<'EOF'
# Scratch

## Layout

| folder | what it holds |
|---|---|
| `orv_lib/lib/` | a library |
| `tools/prog/` | a program |
| `tests/` | tests |

## Next
| `orv_lib/gone/` | outside the layout section: not read |
EOF
put orv_lib/CMakeLists.txt <<<'orv_add_subdirs(lib)'
put orv_lib/lib/CMakeLists.txt <<<'orv_library(orv_lib)'
put tools/prog/CMakeLists.txt <<<'add_executable(prog main.cpp)'
put cmake/OrvBuild.cmake <<'EOF'
add_compile_options(-Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
endif()
EOF
put orv_lib/lib/clean.cpp <<'EOF'
// text.arg(a).arg(b) in a comment, qScopeGuard too
void clean()
{
    const QString t = QStringLiteral("%1 %2").arg(a, b);
    const QString u = QStringLiteral(").arg(x").arg(c);
    const auto restore = OnScopeExit([&] { q->Close(); });
    try {
        run();
    } catch (...) {
        target->Cancel(); // only on failure: not repeated below
        throw;
    }
    done();
    const QStringList names = SplitNameList(text);
    for (const QString &line : text.split(u'\n'))
        out << line.trimmed();
}
class TCounter
{
public:
    TCounter() = default;
    ~TCounter() { flag_ = false; }
    int Count() const { return 1; }
private:
    bool flag_ = true;
};
EOF
put tests/lib/test_clean.cpp <<'EOF'
struct Handler : test_support::RecordingDialog {};
TEST(Clean, WaitsForTheCondition)
{
    QTest::qWait(200);
    EXPECT_TRUE(shot.save(QStringLiteral("a.png")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }));
}
EOF
put tests/support/answering_dialog.h <<<'struct AnsweringDialog : IAppDialog {};'
put orv_lib/proto/durations.h <<<'#pragma once'
put orv_lib/proto/dock/docktree.h <<<'#include "orv_lib/proto/durations.h"'

for rule in $(cd "$checks" && ls *.sh | sed -n 's/\.sh$//p' | grep -vx run); do
  expect "$rule" 0
done

# A fault of each kind.
put orv_lib/lib/chained.cpp <<'EOF'
void f()
{
    const QString s = QStringLiteral("%1 (%2)").arg(first)
                          .arg(second);
}
EOF
expect no_chained_arg 1 'orv_lib/lib/chained.cpp:3: chained .arg: one .arg(a, b, ...) per template'

put orv_lib/lib/twice.cpp <<'EOF'
void g()
{
    collection->BeginUpdate();
    try {
        assign();
    } catch (...) {
        collection->EndUpdate();
        throw;
    }
    collection->EndUpdate();
}
EOF
expect cleanup_once 1 \
  'orv_lib/lib/twice.cpp:10: clean-up written in the catch (...) { ...; throw; } of line 6 and again after it (1 statement(s)): one OnScopeExit'

put orv_lib/lib/guards.cpp <<'EOF'
void h()
{
    const auto back = qScopeGuard([] { reset(); });
}
class TFlagBack
{
public:
    explicit TFlagBack(bool &f) : f_(f), saved_(f) {}
    ~TFlagBack() { f_ = saved_; }
private:
    bool &f_;
    bool saved_;
};
template <class F>
class OnFailure
{
public:
    explicit OnFailure(F f) : f_(std::move(f)) {}
    ~OnFailure()
    {
        if (std::uncaught_exceptions() > 0)
            f_();
    }
private:
    F f_;
};
class TAtEnd
{
public:
    explicit TAtEnd(std::function<void()> f) : f_(std::move(f)) {}
    ~TAtEnd() { f_(); }
private:
    std::function<void()> f_;
};
EOF
expect one_scope_guard 1 \
  'orv_lib/lib/guards.cpp:3: qScopeGuard: an OnScopeExit' \
  'orv_lib/lib/guards.cpp:5: class TFlagBack only assigns variables back when it is destroyed: an OnScopeExit' \
  'orv_lib/lib/guards.cpp:15: class OnFailure is a scope guard of its own: an OnScopeExit (Dismiss() when it runs only on failure)' \
  'orv_lib/lib/guards.cpp:27: class TAtEnd is a scope guard of its own: an OnScopeExit (Dismiss() when it runs only on failure)'

put tools/prog/names.cpp <<'EOF'
QStringList a(const QString &t) { return t.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts); }
QStringList b(const QString &t) { return QString(t).replace(QLatin1Char(';'), QLatin1Char(',')).split(QLatin1Char(',')); }
void c(const QString &keys)
{
    for (const QString &k : keys.split(u',', Qt::SkipEmptyParts))
        out << k.trimmed();
}
EOF
expect one_name_splitter 1 \
  'tools/prog/names.cpp:1: a name list split on "," and ";" by hand: SplitNameList' \
  'tools/prog/names.cpp:2: a name list split by hand after swapping its separators: SplitNameList' \
  'tools/prog/names.cpp:5: a name list split and trimmed by hand: SplitNameList'

put tests/lib/test_dialogs.cpp <<'EOF'
namespace {
class MyRecorder : public IAppDialog
{
};
}
EOF
expect test_kit_dialogs 1 \
  "tests/lib/test_dialogs.cpp:2: dialog handler MyRecorder of the test's own (IAppDialog): test_support::RecordingDialog"

put tests/lib/test_pause.cpp <<'EOF'
TEST(Pause, Fixed)
{
    w->close();
    QTest::qWait(50);
    EXPECT_TRUE(w->isHidden());
}
EOF
expect no_fixed_pause 1 'tests/lib/test_pause.cpp:4: fixed pause before the assertion of line 5: QTest::qWaitFor the condition'

put orv_lib/proto/config/cfgtree.h <<'EOF'
#pragma once
#include "orv_lib/proto/dock/docktree.h"
EOF
expect proto_layers 1 \
  'orv_lib/proto/config/cfgtree.h:2: includes orv_lib/proto/dock/docktree.h of dock/, above its own layer config/'

put tools/other/CMakeLists.txt <<<'add_library(other STATIC other.cpp)'
sed -i 's#| `tests/` | tests |#| `tests/` | tests |\n| `orv_lib/moved/` | a folder that moved away |#' "$tree/README.md"
expect readme_layout 1 \
  'README.md:10: the layout table names orv_lib/moved/, which does not exist' \
  'tools/other/CMakeLists.txt:1: the folder tools/other/ has no row in the layout table of README.md'
sed -i 's#| `tools/prog/` | a program |#| `tools/prog` | a program |#' "$tree/README.md"
expect readme_layout 1 \
  'README.md:8: the first cell `tools/prog` is not one folder path in backticks with a trailing slash' \
  'README.md:10: the layout table names orv_lib/moved/, which does not exist' \
  'tools/other/CMakeLists.txt:1: the folder tools/other/ has no row in the layout table of README.md' \
  'tools/prog/CMakeLists.txt:1: the folder tools/prog/ has no row in the layout table of README.md'

put tests/lib/CMakeLists.txt <<<'target_compile_options(test_lib PRIVATE -Wno-error)'
put tests/lib/test_quiet.cpp <<'EOF'
#pragma GCC diagnostic ignored "-Wunused-result"
EOF
expect warnings_as_errors 1 \
  'tests/lib/CMakeLists.txt:1: warnings are no errors here: mend the warning instead' \
  'tests/lib/test_quiet.cpp:1: a warning switched off by a pragma: mend the warning instead'
sed -i 's/set(CMAKE_COMPILE_WARNING_AS_ERROR ON)/# set(CMAKE_COMPILE_WARNING_AS_ERROR ON)/' "$tree/cmake/OrvBuild.cmake"
expect warnings_as_errors 1 \
  'cmake/OrvBuild.cmake:1: the gcc build does not make warnings errors (if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU") set(CMAKE_COMPILE_WARNING_AS_ERROR ON))' \
  'tests/lib/CMakeLists.txt:1: warnings are no errors here: mend the warning instead' \
  'tests/lib/test_quiet.cpp:1: a warning switched off by a pragma: mend the warning instead'

# The allow file: an entry (path and a text of the line, then its reason)
# drops its place however the lines above it move; a stale entry fails.
put scripts/checks/test_kit_dialogs.allow <<'EOF'
# kept on purpose
tests/lib/test_dialogs.cpp: class   MyRecorder : public IAppDialog -- tests the interface itself
EOF
sed -i '1i // a line above the place' "$tree/tests/lib/test_dialogs.cpp"
expect test_kit_dialogs 0
echo 'tests/lib/test_gone.cpp: class Gone -- a place mended since' >>"$tree/scripts/checks/test_kit_dialogs.allow"
expect test_kit_dialogs 1 \
  'scripts/checks/test_kit_dialogs.allow:3: allows no place any more (tests/lib/test_gone.cpp: class Gone): remove the entry'
echo 'tests/lib/test_dialogs.cpp: class MyRecorder' >"$tree/scripts/checks/test_kit_dialogs.allow"
expect test_kit_dialogs 2

if [ $failures -gt 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
