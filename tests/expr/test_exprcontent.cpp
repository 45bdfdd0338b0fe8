// Event formulas of a form over its cached data sets.
#include "orv_lib/expr/exprcontent.h"

#include "tests/dbkernel/patient_fixture.h"
#include "tests/support/qt_printers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

namespace test_exprcontent_cpp {

// Stands for a function that stops the user's action with a message: evaluating it throws
// EMsgError, which the Post test expects to end as EDBKernelUserAbort.
class TMsgNode : public TExprNode
{
public:
    using TExprNode::TExprNode;
    QString GetText() const override { return QStringLiteral("MSGERR"); }
    QVariant Eval() override { throw EMsgError(QStringLiteral("not now")); }
};

// Keeps the event loop turning for the whole time given. Formulas triggered by a change run later
// from that loop, so without this wait they would not have fired when the test checks.
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The patients' cache of a record window with its event formulas.
class Content : public patientfixture::LinksDb
{
protected:
    // The base set-up comes first because it provides master. The name given to the executor is
    // the one formulas use, as in [Patients.NOM].
    void SetUp() override
    {
        LinksDb::SetUp();
        master->Open();
        exec.Datasets().Add(master, QStringLiteral("Patients"));
        content.OnAfterFire = [this](int kind) { fired[kind]++; };
        // Logs each switch as the field name with + for read-only and - for writable. It does not
        // touch the field, so the ReadOnly() checks in the tests see what the content itself has
        // set.
        FieldReadOnlySwitch() = [this](TField *f, bool ro) { switches << f->FieldName() + (ro ? u'+' : u'-'); };
    }
    void TearDown() override
    {
        // These hooks are reached through free functions and outlive the test, while their lambdas
        // capture the fixture or locals of a test body. They are cleared so that nothing calls
        // into destroyed objects.
        FieldReadOnlySwitch() = nullptr;
        FormulaFunctionFactory() = nullptr;
        RestoreFormulaFunctionNames(FormulaFunctionNames());
        FormulaErrorHook() = nullptr;
        LinksDb::TearDown();
    }
    TExprExecutor exec;
    // Declared after exec, so it is destroyed before the executor it was given.
    TExprsOfContent content;
    QMap<int, int> fired;
    QStringList switches;
};

} // namespace test_exprcontent_cpp

using test_exprcontent_cpp::Content;

TEST_F(Content, ABurstOfChangesRunsFieldFormulasOnceAndKind4TogglesReadOnly)
{
    content.AddFormula(QStringLiteral("[Patients.NOM] + '!'"), 5, QStringLiteral("NOTE"), QStringLiteral("Patients"));
    content.AddFormula(QStringLiteral("IF0"), 4, QStringLiteral("ARCHIVE"), QStringLiteral("Patients"));
    content.AddFormula(QString(), 5, QStringLiteral("NOTE"), QStringLiteral("Patients")); // ignored
    ASSERT_EQ(content.GetCount(), 2);
    // Replaces the text of the kind 4 formula before the executor is attached. Its result '0'
    // makes ARCHIVE read-only.
    content.SetFormulaText(1, QStringLiteral("'0'"));
    content.SetExecutor(&exec);
    master->First();
    master->Edit();
    // The changes are collected: nothing fires inside the loop, and one run afterwards sees the
    // last value, giving "x5!".
    for (int i = 1; i <= 5; ++i)
        master->FieldByName(QStringLiteral("NOM"))->SetAsString(QStringLiteral("x%1").arg(i));
    EXPECT_TRUE(fired.isEmpty());
    test_exprcontent_cpp::spin(200);
    EXPECT_EQ(fired.value(5), 1);
    EXPECT_EQ(fired.value(4), 1);
    EXPECT_EQ(master->FieldByName(QStringLiteral("NOTE"))->AsString(), QStringLiteral("x5!"));
    EXPECT_TRUE(master->FieldByName(QStringLiteral("ARCHIVE"))->ReadOnly());
    EXPECT_EQ(switches, QStringList{QStringLiteral("ARCHIVE+")});
    // The next change makes the field writable before the formulas run again.
    master->FieldByName(QStringLiteral("NOM"))->SetAsString(QStringLiteral("y"));
    // Checked before the event loop runs again, so the release happens within the assignment
    // itself, not with the delayed formulas.
    EXPECT_FALSE(master->FieldByName(QStringLiteral("ARCHIVE"))->ReadOnly());
    test_exprcontent_cpp::spin(200);
    EXPECT_EQ(fired.value(5), 2);
    EXPECT_TRUE(master->FieldByName(QStringLiteral("ARCHIVE"))->ReadOnly());
    // Cancelling also lifts the read-only state, with no wait needed.
    master->Cancel();
    EXPECT_FALSE(master->FieldByName(QStringLiteral("ARCHIVE"))->ReadOnly());
    // An empty name or a kind of -1 matches everything, and field names are compared without
    // regard to case.
    EXPECT_EQ(content.FindIndexes(QStringLiteral("Patients"), 5, QString()), QList<int>{0});
    EXPECT_EQ(content.FindIndexes(QString(), -1, QStringLiteral("archive")), QList<int>{1});
}

TEST_F(Content, DefaultsOnInsertAndAPostStoppedByAMessage)
{
    content.AddFormula(QStringLiteral("'new'"), 6, QStringLiteral("NOM"), QStringLiteral("Patients"));
    content.AddFormula(QStringLiteral("''"), 6, QStringLiteral("ARCHIVE"), QStringLiteral("Patients"));
    content.SetExecutor(&exec);
    master->Append();
    // Default values of kind 6 are also set from the event loop, not inside Append.
    test_exprcontent_cpp::spin(200);
    EXPECT_EQ(fired.value(6), 1);
    EXPECT_EQ(master->FieldByName(QStringLiteral("NOM"))->AsString(), QStringLiteral("new"));
    EXPECT_EQ(master->FieldByName(QStringLiteral("ARCHIVE"))->Value(), QVariant(0));
    master->Cancel();

    // The name makes MSGERR known as a function and the factory builds its node. Both are in place
    // before a formula using it is added.
    FormulaFunctionNames().Add(QStringLiteral("MSGERR"));
    FormulaFunctionFactory() = [](TExprParser *p, const QString &, const QString &,
                                  const TExprNodeList &) -> TExprNode * {
        return new test_exprcontent_cpp::TMsgNode(p);
    };
    QStringList errors;
    FormulaErrorHook() = [&](const QString &m, const QString &, const QString &caption, const QString &,
                             const QString &) { errors << caption + QLatin1Char(':') + m; };
    // Kind 7 runs on Post. The unknown field is reported to the error hook and the next formula
    // still runs; that one's EMsgError aborts the Post and is not reported, so the list holds a
    // single entry and the data set stays in edit state.
    content.AddFormula(QStringLiteral("[Patients.NOPE]"), 7, QString(), QStringLiteral("Patients"));
    content.AddFormula(QStringLiteral("MSGERR('no')"), 7, QString(), QStringLiteral("Patients"));
    master->First();
    master->Edit();
    master->FieldByName(QStringLiteral("NOM"))->SetAsString(QStringLiteral("z"));
    EXPECT_THROW(master->Post(), EDBKernelUserAbort);
    EXPECT_EQ(master->State(), dsEdit);
    EXPECT_EQ(errors, QStringList{QStringLiteral("Контроль сохранения:NOPE field not found")});
    master->Cancel();
}

TEST_F(Content, StoredInADataSetAndAFile)
{
    content.AddFormula(QStringLiteral("1 + 1"), 5, QStringLiteral("NOTE"), QStringLiteral("Patients"));
    content.AddFormula(QStringLiteral("'a'"), 7, QString(), QStringLiteral("Patients"));
    TClientDataSet ds;
    // The data set is passed in without any fields; saving creates the columns as well as one
    // record per formula.
    content.SaveToDataSet(&ds);
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.Fields()[0]->FieldName(), QStringLiteral("sExpr"));
    EXPECT_EQ(ds.Fields()[3]->FieldName(), QStringLiteral("ResField"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.cds"));
    content.SaveToFile(path);
    TExprsOfContent other;
    // Set to a non-zero value to show that a load from a file that does not exist still resets it.
    other.ParamId = 5;
    EXPECT_FALSE(other.LoadFromFile(dir.filePath(QStringLiteral("none.cds"))));
    EXPECT_EQ(other.ParamId, 0);
    ASSERT_TRUE(other.LoadFromFile(path));
    ASSERT_EQ(other.GetCount(), 2);
    EXPECT_EQ(other.GetFormulaText(0), QStringLiteral("1 + 1"));
    EXPECT_EQ(other.GetEventKind(1), 7);
    EXPECT_EQ(other.GetResField(0), QStringLiteral("NOTE"));
    EXPECT_EQ(other.GetCacheName(1), QStringLiteral("Patients"));
    TExprsOfContent copy;
    copy.Name = QStringLiteral("mine");
    other.Name = QStringLiteral("theirs");
    // Assign copies the formulas but leaves the target's own Name.
    copy.Assign(other);
    EXPECT_EQ(copy.Name, QStringLiteral("mine"));
    EXPECT_EQ(copy.GetCount(), 2);
}
