// The result grid of a run: its settings file, the row count, "Open
// patient" through the client's main window and "Update" through the
// parameter form.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"
#include "orv_lib/rgen_lib/data/fieldmap.h"
#include "orv_lib/stat/ui/dialogs/statres.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace test_statres_cpp {

// One call of the PostToClientMain hook, with the fields in the order of its arguments: message,
// w, l. Linked therefore stands before Record, so {6024, 502, 102} is visit 502 of patient 102.
// The defaulted comparison lets whole lists of calls be compared with EXPECT_EQ.
struct Posted {
    int Message;
    qint64 Linked, Record;
    bool operator==(const Posted &) const = default;
};

// A result that opens again (empty) after it was closed, as a query does.
class TReopenedRows : public TClientDataSet
{
protected:
    void InternalOpen() override { InternalOpenWith({}); }
};

// Gives the tests twenty rows and puts its own values into three shared places: the key field
// list, the post hook and the factory's dialog. The hook and the dialog record what the form does,
// so the tests can check it without a main window or a user.
class ResultGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rows.FieldDefs().Add(QStringLiteral("PATIENTS_ID"), ftInteger);
        rows.FieldDefs().Add(QStringLiteral("VISITS_ID"), ftInteger);
        rows.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
        rows.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
        rows.CreateDataSet();
        // Row i holds patient 100 + i, visit 500 + i and the name "Patient 21 - i": row 2 is 102,
        // 502, "Patient 19". Row 3 has a null PATIENTS_ID for the empty record id case. The names
        // run against the row order, so sorting by NAME visibly changes which row comes first.
        for (int i = 1; i <= 20; ++i)
            rows.AppendRecord({i == 3 ? QVariant() : QVariant(100 + i), 500 + i,
                               QStringLiteral("Patient %1").arg(21 - i), QStringLiteral("note")});
        rows.First();
        // LinkedRecordKeyFields() hands out a reference to a shared value, so the old text has to
        // be copied before the next line overwrites it.
        savedKeys = LinkedRecordKeyFields();
        LinkedRecordKeyFields() = QStringLiteral("PATIENTS_ID;VISITS_ID");
        savedPost = ProtoMainHostHooks().PostToClientMain;
        // Keeps the arguments of the call and answers with windowExists, which a test sets to
        // false to play a main window that did not take the message.
        ProtoMainHostHooks().PostToClientMain = [this](int m, qint64 w, qint64 l) {
            posted << Posted{m, w, l};
            return windowExists;
        };
        messages = std::make_shared<test_support::RecordingDialog>();
        messages->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(messages);
    }
    void TearDown() override
    {
        // The hook captured this, so it has to be replaced before the fixture is destroyed; a
        // later call would otherwise reach a dead object.
        LinkedRecordKeyFields() = savedKeys;
        ProtoMainHostHooks().PostToClientMain = savedPost;
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
    }
    TReopenedRows rows;
    QList<Posted> posted;
    bool windowExists = true;
    std::shared_ptr<test_support::RecordingDialog> messages;
    QString savedKeys;
    std::function<bool(int, qint64, qint64)> savedPost;
};

// Three steps share one folder: a first form only derives the path, then the file is filled by
// hand, then a second form reads it when shown and writes it when it goes out of scope.
TEST_F(ResultGrid, SettingsLiveInTheGridsFolderAndKeepWidthsNotStored)
{
    QTemporaryDir tmp;
    const QString settings = tmp.filePath(QStringLiteral("REP.cfg"));
    const QString grid = tmp.filePath(QStringLiteral("Grids/REP.cfg"));
    {
        // Naming the settings file is enough to get the path and the Grids folder; neither rows
        // nor show() are needed.
        TfStatRes f;
        f.SetSettingsFile(settings);
        EXPECT_EQ(f.GridSettingsFile(), grid);
        EXPECT_TRUE(QDir(tmp.filePath(QStringLiteral("Grids"))).exists());
    }
    {
        TIniFileFake ini(grid);
        // Only NAME gets a width here. VISITS_ID is left out on purpose, so the test can see what
        // happens to a column without a key.
        ini.WriteInteger(QStringLiteral("Grid"), QStringLiteral("LinesInRow"), 2);
        ini.WriteInteger(QStringLiteral("Grid"), QStringLiteral("ColWdth_NAME"), 233);
        ini.UpdateFile();
    }
    int width = 0;
    {
        TfStatRes f;
        f.SetDataSet(&rows);
        TColumn *visits = f.G->Columns()->Items(1);
        ASSERT_EQ(visits->FieldName(), QStringLiteral("VISITS_ID"));
        // Taken before the settings are named, so it is the width the column has without any
        // stored value. The same number is expected in the file after closing.
        width = visits->Width();
        f.SetSettingsFile(settings);
        f.show();
        EXPECT_EQ(f.G->LinesInRow(), 2);
        EXPECT_EQ(f.G->LinesInHeader(), 1);
        EXPECT_EQ(f.G->Columns()->Items(2)->Width(), 233);
        // No key for the column: it keeps its width.
        EXPECT_EQ(visits->Width(), width);
        // 150 differs from the 233 in the file, so reading 150 afterwards proves that closing
        // wrote the current width.
        f.G->Columns()->Items(2)->SetWidth(150);
    }
    // Closing wrote the grid's settings.
    TIniFileFake ini(grid);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Grid"), QStringLiteral("ColWdth_NAME"), 0), 150);
    // The file had no key for this column before; closing adds one, even though its width was not
    // changed.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Grid"), QStringLiteral("ColWdth_VISITS_ID"), 0), width);

    // An empty settings name stays empty and is not turned into a path inside Grids.
    TfStatRes none;
    none.SetSettingsFile(QString());
    EXPECT_TRUE(none.GridSettingsFile().isEmpty());
}

// The first name in the key list gives the record and the second the linked id. Whether the
// button's panel shows depends on the list and the hook, while whether something is sent also
// depends on the row: row 3 shows the panel but posts nothing.
TEST_F(ResultGrid, OpenPatientPostsTheCurrentRowsKeysToTheMainWindow)
{
    const struct {
        const char *Case;
        const char *Keys;
        bool Host;
        int Row;
        bool Shown;
        QList<Posted> Sent;
    } cases[] = {
        {"the record and its visit", "PATIENTS_ID;VISITS_ID", true, 2, true, {{6024, 502, 102}}},
        {"no linked field: 0", "PATIENTS_ID;NO_SUCH", true, 2, true, {{6024, 0, 102}}},
        {"an empty record id: nothing", "PATIENTS_ID;VISITS_ID", true, 3, true, {}},
        {"no key field in the result: hidden", "NO_SUCH", true, 2, false, {}},
        {"no key list: hidden", "", true, 2, false, {}},
        {"no client program: hidden", "PATIENTS_ID", false, 2, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        posted.clear();
        LinkedRecordKeyFields() = QString::fromLatin1(c.Keys);
        // Kept per case, because the case without a client program clears the hook; the end of the
        // loop body puts it back for the next case.
        const auto post = ProtoMainHostHooks().PostToClientMain;
        if (!c.Host)
            ProtoMainHostHooks().PostToClientMain = nullptr;
        TfStatRes f;
        f.SetDataSet(&rows);
        f.show();
        // The row is chosen after the form is shown, so the keys must be read when the button is
        // pressed. Keys taken at SetDataSet would be those of row 1.
        rows.SetRecNo(c.Row);
        EXPECT_EQ(f.Panel3->isVisible(), c.Shown);
        EXPECT_EQ(f.lRes->text(), QStringLiteral(" 20 row(s) affected"));
        // Enter in the grid presses the button when it shows.
        QTest::keyClick(f.G, Qt::Key_Return);
        EXPECT_EQ(posted, c.Sent);
        // windowExists is true here, so a posted message closes the form; it stays open exactly in
        // the cases that send nothing.
        EXPECT_EQ(f.isVisible(), c.Sent.isEmpty());
        ProtoMainHostHooks().PostToClientMain = post;
    }
}

// SetUp leaves row 1 current, with patient 101 and visit 501, so the click has a record to post
// both times. Only the hook's answer differs: true closes both windows, false leaves both open.
TEST_F(ResultGrid, OpenPatientClosesTheRunFormOnlyWhenTheMessageWasTaken)
{
    for (bool taken : {false, true}) {
        SCOPED_TRACE(taken);
        windowExists = taken;
        QWidget runForm;
        runForm.show();
        TfStatRes f;
        // RunForm is a plain pointer; runForm is declared before f and so outlives it.
        f.RunForm = &runForm;
        f.ExecuteUpdateDialog = [] {};
        f.SetDataSet(&rows);
        f.show();
        f.btnDocument->click();
        EXPECT_EQ(f.isVisible(), !taken);
        EXPECT_EQ(runForm.isVisible(), !taken);
    }
}

TEST_F(ResultGrid, UpdateNeedsTheParameterFormAndReopensAClosedResult)
{
    TfStatRes f;
    f.SetDataSet(&rows);
    f.show();
    // Without ExecuteUpdateDialog the click reports through the recorded message and does not
    // throw.
    f.BitBtn1->click();
    EXPECT_EQ(messages->messages, QStringList{QStringLiteral("fStatRes: not assigned ParamsController")});

    int updates = 0;
    // Plays the parameter form: it changes the rows while the click is being handled. The count is
    // expected to be taken after it returns, 20 + 1 = 21.
    f.ExecuteUpdateDialog = [&] {
        ++updates;
        rows.AppendRecord({121, 521, QStringLiteral("New"), QString()});
    };
    f.BitBtn1->click();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(f.lRes->text(), QStringLiteral(" 21 row(s) affected"));
    // Leaves the result closed, so the form has to open it again. TReopenedRows opens without
    // records, hence the count of 0.
    f.ExecuteUpdateDialog = [&] { rows.Close(); };
    f.BitBtn1->click();
    EXPECT_TRUE(rows.Active());
    EXPECT_EQ(f.lRes->text(), QStringLiteral(" 0 row(s) affected"));
    // Still the one message from the first click; the two updates added none.
    EXPECT_EQ(messages->messages.size(), 1);
}

TEST_F(ResultGrid, ASearchSortsByItsColumnWhileItIsOn)
{
    TfStatRes f;
    f.SetDataSet(&rows);
    TPowerDBGridColumns *columns = f.G->Columns();
    // The form installs this handler itself. The test calls it directly, as the grid does when a
    // search starts or ends.
    ASSERT_TRUE(f.G->OnChangeSearchState);
    f.G->OnChangeSearchState(f.G, columns->Items(2), true);
    EXPECT_EQ(rows.IndexFieldNames(), QStringLiteral("NAME"));
    rows.First();
    // "Patient 1" belongs to the row appended last (21 - 20), and as a prefix of "Patient 10" it
    // sorts before it. Without the index the first row would be "Patient 20".
    EXPECT_EQ(rows.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Patient 1"));
    f.G->OnChangeSearchState(f.G, columns->Items(2), false);
    EXPECT_TRUE(rows.IndexFieldNames().isEmpty());
    // A memo column does not sort.
    f.G->OnChangeSearchState(f.G, columns->Items(3), true);
    EXPECT_TRUE(rows.IndexFieldNames().isEmpty());
}

} // namespace test_statres_cpp
