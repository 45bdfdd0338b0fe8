// The rights on statistic reports form over the stand-in: rows of users,
// roles and all users, Space cycling the level, the all-users row that can
// not be edited, the entries kept for every report and read back through
// the rights on statistic reports, and the rights' window reaching the
// form once it is installed.
#include "tests/proto/rights/rights_fixture.h"

#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/rights/rtstatform.h"
#include "orv_lib/rights/rtstatrights.h"

#include <QtWidgets/QListWidget>

namespace test_rtstatform_cpp {

using rights_fixture::u;

// These tests drive the form that edits access entries for one or more report files and check what
// it leaves on disk. Each test builds the form on a comma-separated list of report paths, adds
// users, roles or the all-users row, and acts through button handlers or key presses. The rows are
// read from the form's dataset, and stored results through a separate rights object. The dataset's
// cursor is shared state: key presses act on the current row, so a test positions it first.
class StatRightsForm : public rights_fixture::RightsFixture
{
protected:
    StatRightsForm() : RightsFixture(QStringLiteral("rtstatform")) {}
    void SetUp() override
    {
        RightsFixture::SetUp();
        access.ExecSQL("create table MEDECINS(MEDECINS_ID int not null primary key, NOM varchar(40), "
                       "PRENOM varchar(40))");
        access.ExecSQL(u("insert into MEDECINS values (70, 'Иванов', 'Пётр')").toUtf8().constData());
        access.ExecSQL("insert into RT_ROLE(RT_ROLE_ID, CODE) values (2, 'Nurses')");
        QDir().mkpath(forms.Root() + QStringLiteral("reports"));
        // The stored name is the file name in upper case, so a test can tell a name read from the
        // report (FIRST.VTS) from one taken from its path (first.vts).
        for (const char *name : {"first.vts", "second.vts"}) {
            TIniFileFake ini(report(name));
            ini.WriteString(QStringLiteral("REPORT"), QStringLiteral("REPORT_NAME"), QString::fromLatin1(name).toUpper());
            ini.UpdateFile();
        }
    }
    void TearDown() override
    {
        // The form goes before the base teardown. The window is then installed again because one
        // test removes it, and later tests must not inherit that.
        form.reset();
        InstallUserRightsForms();
        RightsFixture::TearDown();
    }
    QString report(const char *name) { return forms.Root() + QStringLiteral("reports/") + QLatin1String(name); }
    // The fixture owns the form; the returned pointer is good until the next make or the teardown.
    TfRTStat *make(const QString &files)
    {
        form.reset(CreateForm<TfRTStat>(nullptr));
        form->SetReports(files);
        form->show();
        return form.get();
    }
    // The rows: "rID CAPTION level text" in the grid's order.
    QStringList rows()
    {
        // The walk leaves the cursor at the end, so a row must be located again before a key is
        // sent.
        QStringList r;
        TClientDataSet *c = form->cds;
        for (c->First(); !c->Eof(); c->Next())
            r << c->FieldByName(QStringLiteral("rID"))->AsString() + QLatin1Char(' ') +
                     c->FieldByName(QStringLiteral("CAPTION"))->AsString() + QLatin1Char(' ') +
                     c->FieldByName(QStringLiteral("VAL"))->DisplayText();
        return r;
    }
    bool locate(const char *rowId) { return form->cds->Locate(QStringLiteral("rID"), QLatin1String(rowId), {}); }
    QMap<QString, int> readBack(const char *name)
    {
        // A new object reads the files, so the result can't come from what the form still holds in
        // memory.
        TRTStatRights rights;
        rights.LoadReportRights(report(name));
        return rights.Entries();
    }
    std::unique_ptr<TfRTStat> form;
};

TEST_F(StatRightsForm, SpaceCyclesTheLevelAndTheAllUsersRowStaysAtView)
{
    make(report("first.vts"));
    EXPECT_EQ(form->windowTitle(), u("Права доступа [first.vts]"));
    EXPECT_FALSE(form->pnlFileList->isVisible());
    form->AddEntries(QStringLiteral("u"), {QStringLiteral("70")});
    form->AddEntries(QStringLiteral("r"), {QStringLiteral("2")});
    form->tbAllClick();
    // The second click must not add a duplicate: the list below has r-1 once.
    form->tbAllClick();
    // Roles first (the all-users row is one of them), then users.
    EXPECT_EQ(rows(), (QStringList{u("r2 Nurses Просмотр"), u("r-1 Все пользователи Просмотр"),
                                   u("u70 Иванов Пётр Просмотр")}));

    ASSERT_TRUE(locate("u70"));
    // A new entry starts at level 1, so three presses take it through 2, 0 and back to 1.
    const char *expected[] = {"Изменение", "Нет доступа", "Просмотр"};
    for (const char *text : expected) {
        ASSERT_TRUE(locate("u70"));
        QTest::keyClick(form->Grid, Qt::Key_Space);
        ASSERT_TRUE(locate("u70"));
        EXPECT_EQ(form->cds->FieldByName(QStringLiteral("VAL"))->DisplayText(), u(text));
    }
    // Space moves on to the next row.
    ASSERT_TRUE(locate("r2"));
    QTest::keyClick(form->Grid, Qt::Key_Space);
    EXPECT_EQ(form->cds->FieldByName(QStringLiteral("rID"))->AsString(), QStringLiteral("r-1"));
    // The all-users row is not edited.
    EXPECT_TRUE(form->Grid->ReadOnly());
    QTest::keyClick(form->Grid, Qt::Key_Space);
    ASSERT_TRUE(locate("r-1"));
    EXPECT_EQ(form->cds->FieldByName(QStringLiteral("VAL"))->AsInteger(), 1);
    // Delete removes the current row.
    QTest::keyClick(form->Grid, Qt::Key_Delete);
    // The row can be removed even though the grid is read-only on it.
    EXPECT_FALSE(locate("r-1"));
}

TEST_F(StatRightsForm, EntriesAreKeptForEveryReportAndReadBack)
{
    const struct {
        const char *name;
        QStringList users, roles;
        bool all;
        // Keys are the row's letter and id, values the level; entries just added carry 1.
        QMap<QString, int> expected;
    } cases[] = {
        {"a user", {QStringLiteral("70")}, {}, false, {{QStringLiteral("u70"), 1}}},
        {"a role", {}, {QStringLiteral("2")}, false, {{QStringLiteral("r2"), 1}}},
        {"all users", {}, {}, true, {{QStringLiteral("r-1"), 1}}},
        {"none", {}, {}, false, {}},
    };
    const QString both = report("first.vts") + QLatin1Char(',') + report("second.vts");
    // The files stay between cases, so each case must replace what the one before it saved.
    for (const auto &c : cases) {
        make(both);
        // The form starts from what the first report keeps: cleared here.
        while (!form->cds->IsEmpty())
            form->tbDelClick();
        form->AddEntries(QStringLiteral("u"), c.users);
        form->AddEntries(QStringLiteral("r"), c.roles);
        if (c.all)
            form->tbAllClick();
        form->tbNewOKClick();
        EXPECT_TRUE(form->Saved);
        EXPECT_EQ(readBack("first.vts"), c.expected) << c.name;
        EXPECT_EQ(readBack("second.vts"), c.expected) << c.name;
        // An empty set leaves no rights file: the last case has to remove the one saved for all
        // users.
        EXPECT_EQ(QFile::exists(TRTStatRights::RightsFileName(report("first.vts"))), !c.expected.isEmpty()) << c.name;
    }
    // What was kept comes back with its captions; closing without saving
    // keeps the files as they were.
    {
        TRTStatRights rights;
        // Levels 2 and 0 differ from the starting 1, so the rows below can only show stored
        // values.
        rights.SetEntries({{QStringLiteral("u70"), 2}, {QStringLiteral("r2"), 0}});
        rights.SaveReportRightsAs(report("first.vts"));
    }
    make(both);
    EXPECT_EQ(rows(), (QStringList{u("r2 Nurses Нет доступа"), u("u70 Иванов Пётр Изменение")}));
    form->tbAllClick();
    form->tbNewCloseClick();
    EXPECT_FALSE(form->Saved);
    // Had the unsaved all-users row been written, there would be three entries.
    EXPECT_EQ(readBack("first.vts").size(), 2);
}

TEST_F(StatRightsForm, ShowReportRightsReachesTheFormOnceInstalled)
{
    TRTStatRights rights;
    SetReportRightsWindow({});
    EXPECT_THROW(rights.ShowReportRights(report("first.vts")), ERTError);
    InstallUserRightsForms();
    QString title;
    QStringList names;
    // Queued before the call below, this runs once that call processes events, while the form is
    // on screen.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = dynamic_cast<TfRTStat *>(w); f && f->isVisible()) {
                title = f->windowTitle();
                for (int i = 0; i < f->lbListFiles->count(); ++i)
                    names << f->lbListFiles->item(i)->text();
                f->tbAllClick();
                f->tbNewOKClick();
            }
    });
    rights.ShowReportRights(report("first.vts") + QLatin1Char(',') + report("second.vts"));
    EXPECT_EQ(title, u("Права доступа [first.vts, ... ]"));
    EXPECT_EQ(names, (QStringList{QStringLiteral("FIRST.VTS"), QStringLiteral("SECOND.VTS")}));
    // The entry was added once in the form; finding it under the second path shows that the whole
    // list was saved.
    EXPECT_EQ(readBack("second.vts"), (QMap<QString, int>{{QStringLiteral("r-1"), 1}}));
}

} // namespace test_rtstatform_cpp
