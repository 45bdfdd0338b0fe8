// The macro list over META_MACRO, the report table setup and Setup.ini,
// the SQL script window, the designer's SQL editor and the model/view
// registry.
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/mvc/newmvc.h"
#include "orv_lib/stat/ui/design/statconditionedit.h"
#include "orv_lib/stat/ui/design/statinsertmenu.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/stat/ui/tools/execsql.h"
#include "orv_lib/stat/ui/tools/macrolist.h"
#include "orv_lib/stat/ui/tools/statsqleditor.h"
#include "orv_lib/stat/ui/tools/tablesetup.h"

#include "tests/stat/ui/tools/tools_fixture.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_stattools_cpp {

using test_stat_tools::ToolsDb;

// ------------------------------------------------------------ macros

class MacroList : public ToolsDb
{
protected:
    // The key counters the new rows take their keys from.
    void SetUp() override
    {
        // The base goes first, as the statements below run on the connection it prepares.
        ToolsDb::SetUp();
        access.ExecSQL("create table ID_VALUES(KEY_NAME varchar(30) not null primary key, LAST_VALUE int null)");
        access.ExecSQL("insert into ID_VALUES values ('META_MACRO', 100)");
        // What the kernel's table triggers and defaults call.
        access.ExecSQL("exec sp_addmessage 51001, 16, 'Cannot INSERT %s because %s does not exist.', 'us_english', "
                       "false, 'replace'");
        access.ExecSQL("exec sp_addmessage 51002, 16, 'Cannot DELETE %s because %s exists.', 'us_english', false, "
                       "'replace'");
        access.ExecSQL("create table RM_DATABASES(RM_DATABASES_ID int not null primary key, IS_LOCAL bit)");
        access.ExecSQL("insert RM_DATABASES values(5, 1)");
        // Created only when absent, so the statement also works where the table has already been
        // set up.
        access.ExecSQL("if object_id('KRN_SYS_SESSIONS') is null create table KRN_SYS_SESSIONS(SESSION_ID int not null, "
                       "USER_ID int)");
        // Ties the current connection, by its @@SPID, to user 7.
        access.ExecSQL("insert KRN_SYS_SESSIONS(SESSION_ID, USER_ID) values(@@SPID, 7)");
        access.ExecSQL("if object_id('KRN_SYS_TRACE') is null create table KRN_SYS_TRACE(TABLE_NAME varchar(30) not "
                       "null, REC_ID int not null, ACTION varchar(1) not null, KRN_GUID varchar(36), EXTERNAL_USER_ID int)");
        access.ExecSQL("if object_id('KRN_SYS_DELETE_TRACE') is null create table KRN_SYS_DELETE_TRACE(TABLE_NAME "
                       "varchar(30) not null, REC_ID int not null, KRN_GUID varchar(36), EXTERNAL_USER_ID int, "
                       "KRN_CREATE_DATABASE_ID int)");
        // A fixed answer of 1, so code that asks whether the triggers are enabled gets yes.
        access.ExecSQL("create function dbo.TriggersEnabled() returns bit as begin return 1 end");
        // Replaces the first character of a new GUID with Z and keeps the other 35, so the value
        // still has 36 characters and differs from call to call.
        access.ExecSQL("create function dbo.orv_guid() returns nvarchar(36) as\r\nbegin\r\n"
                       "  return 'Z' + substring(convert(varchar(36), newid()), 2, 35)\r\nend");
    }
    // A new macro typed and posted; the error text, empty when posted.
    QString post(TfMacroList &list, const QString &code, const QString &body)
    {
        try {
            // NewClick has to come first: it starts the new row that the two field assignments
            // fill.
            list.NewClick();
            list.Cache->FieldByName(QStringLiteral("CODE"))->SetAsString(code);
            list.Cache->FieldByName(QStringLiteral("MACRO"))->SetAsString(body);
            list.PostPending();
        } catch (const Exception &e) {
            // Drops the refused row. Left pending, it would still be in the cache when the next
            // case calls NewClick.
            list.Cache->Cancel();
            return e.Message();
        }
        return QString();
    }
};

// Runs on an administrator's connection to a database without META_MACRO. Open creates the table
// and its metadata, the cases then try codes against the reserved list, and the last query uses an
// accepted macro.
TEST_F(MacroList, MissingTableIsCreatedAndReservedCodesAreRefused)
{
    {
        TfMacroList list;
        list.Open(&access);
        EXPECT_TRUE(list.CanWrite());
        EXPECT_EQ(value("select count(*) from sysobjects where name = 'META_MACRO'"), QStringLiteral("1"));
        EXPECT_EQ(value("select SYSTEM from METATABLE where TABLE_NAME = 'META_MACRO'"), QStringLiteral("1"));
        // The label sits in the CUSTOM text as one of its properties, so the test looks for it
        // inside the value and does not compare the whole.
        EXPECT_TRUE(value("select CUSTOM from METATABLE where TABLE_NAME = 'META_MACRO'").contains(
            QStringLiteral("Label=Макросы")));
        // The code is trimmed and then compared as a whole: " %user " is refused and named as
        // "%user" in the message, while "%adder" passes although it begins with the reserved
        // "%add".
        struct TCase {
            const char *code;
            bool refused;
        } cases[] = {{"%add", true}, {"%COALESCE", true}, {" %user ", true}, {"%FULLNAME", false}, {"%adder", false}};
        for (const TCase &c : cases) {
            SCOPED_TRACE(c.code);
            const QString error = post(list, QString::fromUtf8(c.code), QStringLiteral("P.NOM + '!'"));
            if (c.refused)
                EXPECT_EQ(error, QStringLiteral("The code %1 is reserved for internal system macros, please choose "
                                                "another code.")
                                     .arg(QString::fromUtf8(c.code).trimmed()));
            else
                EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        }
        // Five codes were tried and three refused, which leaves %FULLNAME and %adder.
        EXPECT_EQ(value("select count(*) from META_MACRO"), QStringLiteral("2"));
        // Delete asks with the code; No keeps the row.
        list.Cache->Locate(QStringLiteral("CODE"), QStringLiteral("%adder"), 0);
        // The recording dialog answers questions with this flag, so the first DeleteClick hears No
        // and the second, after it is set to true, hears Yes.
        dialogs->yes = false;
        list.DeleteClick();
        EXPECT_EQ(dialogs->messages.last(), QStringLiteral("Удалить макрос \"%adder\" ?"));
        EXPECT_EQ(value("select count(*) from META_MACRO"), QStringLiteral("2"));
        dialogs->yes = true;
        list.DeleteClick();
        EXPECT_EQ(value("select count(*) from META_MACRO"), QStringLiteral("1"));
    }
    // The connection's macro table is rebuilt after the window: a
    // statement calling the new macro expands it.
    access.LoadMacros();
    // The call is replaced by the body P.NOM + '!', so the statement must use the alias P. Patient
    // 1 has the NOM "P1", which gives "P1!".
    EXPECT_EQ(value("select %FULLNAME() from PATIENTS P where PATIENTS_ID = 1"), QStringLiteral("P1!"));
}

// The administrator's window creates the table and one macro; then the same access object is
// connected again as a clerk and the macro list is opened a second time.
TEST_F(MacroList, OnlyAnAdministratorWritesMacros)
{
    {
        TfMacroList list;
        list.Open(&access);
        ASSERT_TRUE(post(list, QStringLiteral("%FULLNAME"), QStringLiteral("P.NOM")).isEmpty());
    }
    // With full rights on the table itself, the refusals below cannot come from a missing grant;
    // they have to come from the administrator check.
    access.ExecSQL("grant select, insert, update, delete on META_MACRO to public");
    kernel_db::ConnectAsClerk(access);
    TfMacroList list;
    list.Open(&access);
    // The list reads, the buttons and edits are off, and a write is
    // refused even when reached.
    EXPECT_FALSE(list.CanWrite());
    EXPECT_EQ(list.Cache->RecordCount(), 1);
    EXPECT_FALSE(list.bNew->isEnabled());
    EXPECT_FALSE(list.bDelete->isEnabled());
    // The helper calls NewClick directly and so gets past the disabled button, which shows that
    // posting has a check of its own.
    EXPECT_TRUE(post(list, QStringLiteral("%OTHER"), QStringLiteral("1")).contains(QStringLiteral("only system "
                                                                                               "administrator")));
    // Entering edit mode and typing are allowed; the refusal comes at Post.
    list.Cache->Edit();
    list.Cache->FieldByName(QStringLiteral("MACRO"))->SetAsString(QStringLiteral("(select PASSWORD from USERS)"));
    EXPECT_THROW(list.Cache->Post(), Exception);
    // Leaves the edit that failed to post, so that Delete is tried on a row in its plain state.
    list.Cache->Cancel();
    EXPECT_THROW(list.Cache->Delete(), Exception);
    // Read from the database and not from the cache: neither the refused edit nor the refused
    // delete got through.
    EXPECT_EQ(value("select MACRO from META_MACRO"), QStringLiteral("P.NOM"));
}

TEST_F(MacroList, WithoutTheTableANonAdministratorGetsTheRightsMessage)
{
    // Connected as a clerk before any window has created META_MACRO, so Open would have to create
    // it and is expected to stop with the rights message.
    kernel_db::ConnectAsClerk(access);
    TfMacroList list;
    try {
        list.Open(&access);
        // Reached only when Open did not throw. FAIL() records the failure and returns from the
        // test; it is not an exception that the catch below could take.
        FAIL();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("only system administrator can init macros")));
    }
}

// ------------------------------------------------------------ table setup

class TableSetup : public ToolsDb
{
protected:
    // Only the patient tables are offered: the kernel's own are hidden.
    void SetUp() override
    {
        ToolsDb::SetUp();
        // Lives to the end of SetUp, so all the SetValue calls of the loop are made while the edit
        // scope is open.
        TCustomPropEditScope edit;
        for (int i = 0; i < access.TablePropsList->Count(); ++i) {
            TTableProps *t = access.FindTableProps(access.TablePropsList->Get(i));
            // FindTableProps may give null, so t is tested first. The remaining three tables are
            // the ones that the expected row lists below name.
            if (t && !QStringList{"PATIENTS", "TRANSFERS", "VISITS"}.contains(t->TableName))
                t->Custom->SetValue(QStringLiteral("StatHidden"), QStringLiteral("1"));
        }
    }
    QString setupFile() { return GetStatSetupIniFileName(); }
    // Writes the bytes as given, line ends included, after making the folder. An ASSERT in a
    // helper returns only from the helper, so a test goes on after a failure here.
    void put(const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(setupFile()).path());
        QFile f(setupFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Moves the dialog's current row; MoveRow and ToggleHidden act on that row and take no table
    // name.
    void select(TStatTableSetupDlg &d, const char *name) { d.T->Locate(QStringLiteral("NAME"), QLatin1String(name), 0); }
};

TEST_F(TableSetup, NewSetupFileGivesListOrderAndEveryTableVisible)
{
    TStatTableSetupDlg d;
    d.Fill(&access);
    // Rows() gives a table and its order number per line, with a leading "-" when the table is
    // hidden. Without a setup file the numbers follow the list from 1.
    EXPECT_EQ(d.Rows(), (QStringList{"PATIENTS=1", "TRANSFERS=2", "VISITS=3"}));
    d.WriteSetup();
    // The cached ini files are let go first, so the comparison below looks at what is really on
    // disk.
    FreeIniFileCash();
    EXPECT_EQ(read(setupFile()), QByteArray("[TABLES_ORDER]\r\nPATIENTS=1\r\nTRANSFERS=2\r\nVISITS=3\r\n"
                                            "[TABLES_VISIBLITY]\r\nPATIENTS=1\r\nTRANSFERS=1\r\nVISITS=1\r\n"));
}

// A move renumbers the whole list from 0, even when the row is already at the edge: PATIENTS moved
// up from the top keeps its place, but 1, 2, 3 becomes 0, 1, 2.
TEST_F(TableSetup, MovesGoOnePlaceAndRenumber)
{
    struct TCase {
        const char *table;
        int delta;
        QStringList rows;
    } cases[] = {
        {"PATIENTS", -1, {"PATIENTS=0", "TRANSFERS=1", "VISITS=2"}},
        {"VISITS", 1, {"PATIENTS=0", "TRANSFERS=1", "VISITS=2"}},
        {"VISITS", -1, {"PATIENTS=0", "VISITS=1", "TRANSFERS=2"}},
        {"PATIENTS", 1, {"TRANSFERS=0", "PATIENTS=1", "VISITS=2"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.table);
        // A fresh dialog per case. WriteSetup is not called in this test, so a case does not see
        // the moves of the one before.
        TStatTableSetupDlg d;
        d.Fill(&access);
        select(d, c.table);
        d.MoveRow(c.delta);
        // The moved table stays current, which is what lets a second click carry the same row on.
        EXPECT_EQ(d.TNAME(), QLatin1String(c.table));
        EXPECT_EQ(d.Rows(), c.rows);
    }
    // Twice down from the top: the row goes to the end, one place a click.
    TStatTableSetupDlg d;
    d.Fill(&access);
    select(d, "PATIENTS");
    d.MoveRow(1);
    d.MoveRow(1);
    EXPECT_EQ(d.Rows(), (QStringList{"TRANSFERS=0", "VISITS=1", "PATIENTS=2"}));
    // With a filter typed the moves are off.
    d.fName->setText(QStringLiteral("V"));
    EXPECT_FALSE(d.bUp->isEnabled());
    EXPECT_FALSE(d.bDown->isEnabled());
    // Called directly, past the disabled buttons: MoveRow itself has to ignore the move while a
    // filter is typed.
    d.MoveRow(-1);
    // The filter is cleared before the comparison, so the list is checked in its unfiltered state.
    d.fName->clear();
    EXPECT_EQ(d.Rows(), (QStringList{"TRANSFERS=0", "VISITS=1", "PATIENTS=2"}));
}

TEST_F(TableSetup, OrderAndVisibilityAreWrittenAndReadBack)
{
    // Keys of a table no longer listed stay in the visibility section; the
    // order section is rewritten whole.
    put("[TABLES_ORDER]\r\nVISITS=1\r\nGONE=7\r\n[TABLES_VISIBLITY]\r\nGONE=0\r\nPATIENTS=0\r\n");
    {
        TStatTableSetupDlg d;
        d.Fill(&access);
        // A table without a stored number takes its list position: PATIENTS gets 1 and TRANSFERS
        // 2, while VISITS has 1 from the file. PATIENTS and VISITS then tie at 1, and PATIENTS
        // comes first. TRANSFERS has no visibility key and counts as visible.
        EXPECT_EQ(d.Rows(), (QStringList{"-PATIENTS=1", "VISITS=1", "TRANSFERS=2"}));
        select(d, "TRANSFERS");
        d.ToggleHidden();
        select(d, "PATIENTS");
        d.ToggleHidden();
        // PATIENTS is already at the top, so nothing changes place, but the renumbering turns the
        // tied 1, 1, 2 into 0, 1, 2.
        d.MoveRow(-1);
        EXPECT_EQ(d.Rows(), (QStringList{"PATIENTS=0", "VISITS=1", "-TRANSFERS=2"}));
        d.WriteSetup();
    }
    FreeIniFileCash();
    // GONE=7 has left the order section. In the visibility section GONE=0 stays, PATIENTS changes
    // in its old place, and the two tables without a key are added after it.
    EXPECT_EQ(read(setupFile()), QByteArray("[TABLES_ORDER]\r\nPATIENTS=0\r\nVISITS=1\r\nTRANSFERS=2\r\n"
                                            "[TABLES_VISIBLITY]\r\nGONE=0\r\nPATIENTS=1\r\nVISITS=1\r\nTRANSFERS=0\r\n"));
    TStatTableSetupDlg again;
    again.Fill(&access);
    EXPECT_EQ(again.Rows(), (QStringList{"PATIENTS=0", "VISITS=1", "-TRANSFERS=2"}));
    // The designer reads the same file.
    TfStatQuery holder;
    // The constructor alone has filled both lists. TRANSFERS reads 0 because it was hidden,
    // PATIENTS 0 because it is first in order.
    EXPECT_EQ(holder.TableVisibility.Values(QStringLiteral("TRANSFERS")), QStringLiteral("0"));
    EXPECT_EQ(holder.TableOrder.Values(QStringLiteral("PATIENTS")), QStringLiteral("0"));
}

TEST_F(TableSetup, AvailableColumnStaysThirdAndHiddenRowsAreGrey)
{
    TStatTableSetupDlg d;
    d.Fill(&access);
    // Puts the column first, as a user could by dragging. show() has to bring it back to index 2,
    // the third place.
    d.cAvailable->SetIndex(0);
    d.show();
    EXPECT_EQ(d.cAvailable->Index(), 2);
    select(d, "VISITS");
    d.ToggleHidden();
    // The handlers answer through reference parameters. The starting values 0 here and -1 for the
    // image differ from the expected ones, so a handler that does nothing would be noticed.
    TColor font = 0, back = 0;
    QString text;
    // Called directly, as the grid does when it paints a cell; the answer is for the current row,
    // VISITS, which has just been hidden.
    d.G->OnGetCellParams(d.G, QStringLiteral("NAME"), font, back, text, false);
    EXPECT_EQ(font, TColor(8421504));
    int image = -1;
    d.G->OnGetImageIndex(d.G, QStringLiteral("HIDDEN"), image);
    EXPECT_EQ(image, 1);
}

// ------------------------------------------------------------ script window

TEST_F(ToolsDb, ScriptWindowSavesAndRunsBatches)
{
    // One window goes through an empty text, a first save, a run, a failing run and a text that
    // cannot be saved; a second one then loads the saved file. The order matters, as later checks
    // use the file and table made earlier.
    TfExecSQL w;
    w.SetAccess(&access);
    // An empty text leaves nothing to run, so the button is off until something is typed.
    EXPECT_FALSE(w.tbRun->isEnabled());
    const QString file = root.path() + QStringLiteral("/new.sql");
    int asked = 0;
    // Takes the place of the file dialog for all script windows. It gives the test's file for
    // saving and an empty name, as if cancelled, for opening.
    TfExecSQL::FileChooser() = [&](QWidget *, bool Save, const QString &) {
        ++asked;
        return Save ? file : QString();
    };
    // The chooser is shared and its lambda refers to local variables, so it must be removed
    // however the test ends.
    const auto restore = OnScopeExit([] { TfExecSQL::FileChooser() = nullptr; });
    // Three batches. A line holding only "go" separates them, in either case and with spaces
    // around it, while the 'go' inside the last insert is data and must not split the statement.
    w.Memo->setPlainText(QStringLiteral("create table SCRIPTED(N int null, T varchar(20) null)\ngo\n"
                                        "insert SCRIPTED values (1, 'Привет')\n  GO  \ninsert SCRIPTED values (2, 'go')"));
    EXPECT_TRUE(w.tbSave->isEnabled());
    EXPECT_TRUE(w.tbRun->isEnabled());
    // The first save asks for a name and writes the typed text.
    w.SaveClick();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.FileName(), file);
    EXPECT_FALSE(w.tbSave->isEnabled());
    // The file is in code page 1251 with CRLF line ends and one more at the end of the text. The
    // separator line keeps its spaces, so the script is saved as typed.
    EXPECT_EQ(read(file), Cp1251::encode(QStringLiteral("create table SCRIPTED(N int null, T varchar(20) null)\r\ngo\r\n"
                                                        "insert SCRIPTED values (1, 'Привет')\r\n  GO  \r\n"
                                                        "insert SCRIPTED values (2, 'go')\r\n")));
    w.RunClick();
    // The table has to exist before the inserts run, so 2 shows that the batches ran in order and
    // that both inserts did.
    EXPECT_EQ(value("select count(*) from SCRIPTED"), QStringLiteral("2"));
    EXPECT_EQ(value("select T from SCRIPTED where N = 1"), QStringLiteral("Привет"));
    // A failing batch passes its error on, and the wait window goes.
    w.Memo->setPlainText(QStringLiteral("insert NOPE values (1)"));
    // NOPE does not exist, so the statement fails in the database and the error has to leave
    // RunClick.
    EXPECT_THROW(w.RunClick(), Exception);
    // Looks through the program's top-level windows, because the wait window is not reachable from
    // w. A TfRun object may still exist, but it must not be visible.
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_FALSE(dynamic_cast<TfRun *>(top) && top->isVisible());
    // A text a script file cannot hold is refused, the file unchanged.
    w.Memo->setPlainText(QStringLiteral("select '漢'"));
    // The character has no place in code page 1251; the save throws instead of writing a
    // substitute.
    EXPECT_THROW(w.SaveClick(), Exception);
    // The old content is still there, so the check comes before the file is opened for writing or
    // replaced.
    EXPECT_TRUE(read(file).startsWith("create table SCRIPTED"));
    // Loaded from another file: current, "Save script" off.
    TfExecSQL other;
    other.LoadFile(file);
    // Index 4 counts from 0: create, go, first insert, GO, second insert. The separator lines are
    // part of the loaded text.
    EXPECT_EQ(other.Memo->toPlainText().split(QLatin1Char('\n')).value(4), QStringLiteral("insert SCRIPTED values (2, 'go')"));
    EXPECT_FALSE(other.tbSave->isEnabled());
    EXPECT_TRUE(other.tbRun->isEnabled());
}

TEST_F(ToolsDb, ScriptWindowIsForAdministratorsOnly)
{
    // The same access object is connected again as a clerk; Execute then refuses with an exception
    // and does not return as if the window had been closed.
    kernel_db::ConnectAsClerk(access);
    EXPECT_THROW(TfExecSQL::Execute(&access), Exception);
}

// ------------------------------------------------------------ SQL editor

TEST(StatSQLEditor, KeepsMarkersAndInsertsAtTheCaret)
{
    // Declared before the editor that is bound to it, so it is destroyed after it.
    TfStatQuery holder;
    TfmStatSQLEditor editor;
    editor.Bind(&holder, nullptr);
    editor.SetText(QStringLiteral("A.X in [SUB1] and"));
    // The brackets in the text make the marker; its name is kept without them.
    ASSERT_EQ(editor.Editor->Markers().size(), 1);
    EXPECT_EQ(editor.Editor->Markers()[0].Name, QStringLiteral("SUB1"));
    editor.FillMenu();
    EXPECT_FALSE(editor.pmFields->actions().isEmpty());
    // textCursor() returns a copy, so moving it has no effect on the editor until setTextCursor
    // hands it back.
    QTextCursor c = editor.Editor->textCursor();
    c.movePosition(QTextCursor::End);
    editor.Editor->setTextCursor(c);
    StatInsertText(editor.Editor, QStringLiteral("A.Y = 1"));
    // The text ended in "and" without a space, so the insertion added one. The marker comes back
    // as [SUB1], brackets included.
    EXPECT_EQ(editor.Text(), QStringLiteral("A.X in [SUB1] and A.Y = 1"));
}

// ------------------------------------------------------------ model/view registry

TEST(MvcRegistry, IdsCountUpAndNothingIsRegisteredWithoutARegistry)
{
    // The counter is shared by the whole program, so the test compares with the first number it
    // gets and does not expect a fixed one. Ids can be taken before a registry exists.
    const int first = NextMvcId();
    EXPECT_EQ(NextMvcId(), first + 1);
    // Asked without a registry the answer is simply no.
    EXPECT_FALSE(IsMvcRegistered(first));
    CreateMvcRegistry();
    // The registry is shared too; it is freed on leaving the test, also after a failed check.
    const auto free = OnScopeExit([] { FreeMvcRegistry(); });
    // Register returns the stored entry itself, so the views added here are the ones LeftoversText
    // lists below.
    MvcRegistry()->Register(first, QStringLiteral("Batch")).Views << QStringLiteral("Grid") << QStringLiteral("Chart");
    EXPECT_TRUE(IsMvcRegistered(first));
    EXPECT_FALSE(IsMvcRegistered(first + 1));
    EXPECT_EQ(MvcRegistry()->LeftoversText(),
              QStringLiteral("Objects did not released from MVC:\r\nViews of Batch:\r\nGrid\r\nChart\r\n"));
    MvcRegistry()->Unregister(first);
    // With nothing left the text is empty, without even the heading, so a caller can test it with
    // isEmpty().
    EXPECT_TRUE(MvcRegistry()->LeftoversText().isEmpty());
}

} // namespace test_stattools_cpp
