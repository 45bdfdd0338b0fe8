// The record editor over a stand-in table of patients with a detail table
// of visits: the modes and their tool bars, the save chain's hooks in
// order, a failed save that keeps the user's values in edit mode, record
// locks for listed tables only (and a lock held by another connection),
// detail rows saved in the record's transaction, the wait window above ten
// detail rows, and the closing rules.
#include "orv_lib/proto/ui/editors/editform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/expr/exprcontent.h"
#include "orv_lib/proto/blocks.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/grid/gridcolor.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lists/listform.h"

#include "tests/dbkernel/meta_fixture.h"
#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/meta_tables.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace test_editform_cpp {

// An editor that records its hooks.
class TRecordingEditor : public TDBEditForm
{
    ORV_COMPONENT_CLASS(TRecordingEditor, TDBEditForm)
public:
    explicit TRecordingEditor(QWidget *Owner = nullptr) : TDBEditForm(Owner)
    {
        // Accept is read at the moment of the call, so a test can turn it on and off between two
        // saves of one open editor. The entry is logged before the answer is given, so a refused
        // save still leaves "accept" in Calls.
        Editor->OnAcceptRecord = [this](TDBCache *, bool &accept) {
            Calls << "accept";
            accept = Accept;
        };
        // The entry is logged before the throw, so a failing save shows "editor commit" and then
        // "commit failed". FailCommit is not reset here: saves that get this far keep failing
        // until the test clears the flag.
        Editor->BeforeCommit = [this](TDataSet *) {
            Calls << "editor commit";
            if (FailCommit)
                throw std::runtime_error("refused by the server");
        };
    }
    // The formulas come from the test, not from the settings database.
    void LoadFormulas() override { Calls << "formulas loaded"; }
    // This override and the next three only write to the log and do not call the base class hooks,
    // so the tests see the order of the calls and nothing the base versions would do.
    void BeforeSaveHook() override { Calls << "before save"; }
    void StartApplyHook() override { Calls << "start apply"; }
    void CommitFailedHook() override { Calls << "commit failed"; }
    void AfterSaveHook() override { Calls << "after save"; }
    // Entries pile up over the life of the editor. open() takes off the leading "formulas loaded";
    // a test that checks the log of a later save clears it first, otherwise the earlier chain
    // would still stand in front.
    QStringList Calls;
    bool Accept = true;
    bool FailCommit = false;
};

// The main form as the editors and lists see it: the edit right refused
// while EditDenied.
class FakeMainForm : public IListMainForm
{
public:
    TDBData *PendingDataModule() override { return nullptr; }
    QMenu *MainMenu() override { return nullptr; }
    void WindowButtonClick(TDBListForm *) override {}
    // Two independent switches refuse a right. With EditDenied set, operation 1 gives !(true &&
    // true) = false while 0 and 2 pass; with DeniedOperation = 2 only operation 2 is refused. The
    // default -1 matches none of the operations these tests name.
    bool CheckTableRight(TDBCache *, int Operation, TDBListForm *) override
    {
        return !(EditDenied && Operation == 1) && Operation != DeniedOperation;
    }
    bool IsVisible() const override { return true; }
    bool EditDenied = false;
    int DeniedOperation = -1;
};

// A list that remembers the requests to open an editor for its row.
class TViewingList : public TDBListForm
{
    ORV_COMPONENT_CLASS(TViewingList, TDBListForm)
public:
    explicit TViewingList(QWidget *Owner = nullptr) : TDBListForm(Owner) {}
    // Nothing is opened here. The count lets a test tell a request that is still waiting in the
    // event queue (0) from one that has been carried out (1).
    void ViewCommand() override { ++Views; }
    void UpdateSavedRecordNode(const QList<TDBCache *> &) override { ++SavedNodes; }
    int Views = 0;
    int SavedNodes = 0;
};

class EditForm : public kernel_db::StandinAccessTest
{
protected:
    EditForm() : StandinAccessTest(QStringLiteral("editform")) {}
    void SetUp() override
    {
        // The base fixture goes first because the statements below already run through access,
        // which nothing in this method connects.
        StandinAccessTest::SetUp();
        // Program path and profile path both point below the test's own folder, so settings
        // written relative to them do not mix with those of a real installation. Only the
        // directory is made; the program file is just a name.
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        RegisterGridOperatorModule();
        // The global keeps a plain pointer to a member of this fixture, so TearDown has to take it
        // back before the fixture is destroyed.
        SetListMainForm(&main);
        InsertRequestDebugInfoEnabled() = false;
        // A table needs two steps: table() describes it to the kernel and the create statement
        // makes it on the server. LoadMetadata() below picks up the descriptions, so a test that
        // adds a table or updates METAFIELD later has to call it again.
        table("PATIENTS", "PATIENTS_ID", {{"PATIENTS_ID", dtInteger}, {"NAME", dtString}});
        table("VISITS", "VISITS_ID", {{"VISITS_ID", dtInteger}, {"PATIENTS_ID", dtInteger}, {"NOTE", dtString}});
        access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30))");
        access.ExecSQL("create table VISITS(VISITS_ID int not null primary key, PATIENTS_ID int, NOTE varchar(30))");
        // Record locks are rows of this table, so the tests count them here: TABLE_NAME and
        // BLOCK_ITEM_ID say which record is locked, USER_NAME says by whom.
        access.ExecSQL(
            "create table BLOCK(BLOCK_ID int not null primary key, PROCESS_ID int not null, TABLE_NAME varchar(150) "
            "null, BLOCK_ITEM_ID int not null, BLOCK_DESC varchar(4000) null, USER_NAME varchar(255) null, "
            "CREATION_DATE datetime not null, HOST_NAME varchar(20) null)");
        access.ExecSQL("create table ID_VALUES(KEY_NAME varchar(30) not null primary key, LAST_VALUE int)");
        // Only BLOCK gets a key counter. A test that leaves a patient or map key empty and expects
        // it to be drawn adds its own counter row first, for example ('PATIENTS', 100), and then
        // expects a key above 100.
        access.ExecSQL("insert into ID_VALUES values ('BLOCK', 0)");
        // The output bit is 1 only when both the process number and the database match a row of
        // sysprocesses. A process with the same number that works in another database therefore
        // gives 0.
        access.ExecSQL(QStringLiteral(
            "create procedure dbo.IsExistsProcId @spid int, @dbid int, @res bit output\nas\nbegin\n"
            "  if exists(select * from sysprocesses where spid = @spid and dbid = @dbid)\n"
            "    set @res = 1\n"
            "  else\n"
            "    set @res = 0\n"
            "end"));
        // One arg() call replaces both places marked %1, so i = 3 inserts (3, 'Patient 3'). Many
        // tests rely on key and name carrying the same number.
        for (int i = 1; i <= 4; ++i)
            access.ExecSQL(QStringLiteral("insert into PATIENTS values (%1, 'Patient %1')").arg(i));
        access.LoadMetadata();
        DMBlocks()->Access = &access;
        // The list of lockable tables is global and starts empty for each test, so an editor takes
        // no lock unless the test adds its table.
        LockableTables().clear();
    }
    void TearDown() override
    {
        // The order matters. An editor in edit mode gives its lock back when it is freed, which
        // needs the database and the lock module, and an editor opened from a list hands control
        // back to it. So the editor goes first, then the list, and only then the globals and the
        // connection.
        editor.reset();
        list.reset();
        SetListMainForm(nullptr);
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        LockableTables().clear();
        LockUserName().clear();
        DMBlocks()->Access = nullptr;
        InsertRequestDebugInfoEnabled() = true;
        StandinAccessTest::TearDown();
    }
    void table(const QString &name, const QString &keys, const QList<QPair<QString, int>> &fields)
    {
        kernel_db::DescribeTable(access, name, keys, fields);
    }
    // An editor of PATIENTS; with visits, a cached detail of VISITS.
    // A list of the four patients in key order.
    TViewingList *openList()
    {
        // The data module is made with the list as its owner, and the request and the cache with
        // the module as theirs, so none of them is held by the fixture.
        auto factory = [this](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            auto *r = new TDBRequest(m);
            r->SetDBAccess(&access);
            metafixture::AddFrom(r, QStringLiteral("PATIENTS"), QStringLiteral("T"))->SetUpdates(true);
            metafixture::AddColumn(r, QStringLiteral("*"), QStringLiteral("T"));
            // Ordering by key makes the steps predictable: from patient 2, Next leads to 3 and
            // Prior to 1. Without an order the server could return the rows in another sequence.
            r->Order().Add()->SetText(QStringLiteral("PATIENTS_ID"));
            r->ParentPacketRecords = false;
            // With -1 the whole table is asked for at once. The record counts, and the test that a
            // step through the list issues no select, need all rows to be in the cache.
            r->PacketRecords = -1;
            auto *c = new TDBCache(m);
            c->setObjectName(QStringLiteral("PatientsCache"));
            c->SetRequest(r);
            return m;
        };
        // The list is created as a TViewingList and kept as its base class, which is what makes
        // the static_cast below and in the tests valid. The fixture owns it; the returned pointer
        // is only for use.
        list.reset(TDBListForm::CreateListOf<TViewingList>(nullptr, factory, false, false, false,
                                                            QStringLiteral("Patients"), QStringLiteral("Patients")));
        return static_cast<TViewingList *>(list.get());
    }
    int listKey() const { return list->Cache()->FieldByName("PATIENTS_ID")->AsInteger(); }
    // collected: the detail is linked to the record cache, not handed over.
    // prepare: runs on the new editor before the record is opened.
    TRecordingEditor *open(TDataSetState mode, int id, bool visits = false, TDBListForm *from = nullptr,
                           bool sharesList = false, bool collected = false,
                           const std::function<void(TRecordingEditor *)> &prepare = {})
    {
        // The new editor is built before the assignment frees the old one, so for a moment both
        // exist. Tests in which the old editor still matters, through a lock, a list or a grid,
        // call editor.reset() before they open again.
        editor = std::make_unique<TRecordingEditor>();
        editor->SharesListCache = sharesList;
        TDBRequest *r = editor->EditRequest;
        r->SetDBAccess(&access);
        // Only the table marked with SetUpdates(true) is meant to be written back. In requests
        // that join a second table, that table is left unmarked.
        metafixture::AddFrom(r, QStringLiteral("PATIENTS"), QStringLiteral("T"))->SetUpdates(true);
        metafixture::AddColumn(r, QStringLiteral("*"), QStringLiteral("T"));
        if (visits) {
            auto *vr = new TDBRequest(editor.get());
            vr->SetDBAccess(&access);
            vr->ParentPacketRecords = false;
            vr->PacketRecords = -1;
            metafixture::AddFrom(vr, QStringLiteral("VISITS"), QStringLiteral("V"))->SetUpdates(true);
            metafixture::AddColumn(vr, QStringLiteral("*"), QStringLiteral("V"));
            // The detail belongs to the editor and dies with it. The member is set only when
            // visits is true, so it may be used only after such an open() and until that editor is
            // freed.
            detail = new TDBCache(editor.get());
            detail->SetName(QStringLiteral("Visits"));
            detail->SetRequest(vr);
            // With cached updates, posted and deleted rows stay in the cache's log until the
            // record is saved. This is what lets a test compare the cache with the server before
            // and after SaveRecord().
            detail->CachedUpdates = true;
            if (collected)
                detail->SetMaster(editor->EditCache);
            else
                editor->AddDetailCache(detail);
        }
        // By now the request and the detail exist but nothing has been read, so the callback can
        // reach detail and set things that OpenRecord() looks at, such as DetailGrids or
        // OwnedWindows.
        if (prepare)
            prepare(editor.get());
        editor->OpenRecord(mode, id, from);
        // Taking the entry off also leaves the log empty for the test. If OpenRecord() throws,
        // this line is not reached, but the editor stays in the member and is freed by the next
        // open() or by TearDown.
        EXPECT_EQ(editor->Calls.takeFirst(), QStringLiteral("formulas loaded"));
        return editor.get();
    }
    // The keys run from `from` to from + count - 1, so addVisits(11, 11) adds 11 to 21.
    // PATIENTS_ID is left out on purpose: the link to the record has to fill it, and several tests
    // check that it does. The cursor ends on the last row added.
    void addVisits(int from, int count)
    {
        for (int i = from; i < from + count; ++i) {
            detail->Append();
            detail->FieldByName("VISITS_ID")->SetAsInteger(i);
            detail->FieldByName("NOTE")->SetAsString(QStringLiteral("visit %1").arg(i));
            detail->Post();
        }
    }
    // Reads from the server and not from any cache, so it shows what was really written; the
    // editor's own value is read through FieldByName().
    QString name(int id) { return access.SelectValue(QStringLiteral("select NAME from PATIENTS where PATIENTS_ID = %1").arg(id)).toString(); }
    // The text is pasted in after "from", so it may carry a condition as well as a table name, as
    // in count("BLOCK where BLOCK_ITEM_ID = 2").
    int count(const QString &from) { return access.SelectValue("select count(*) from " + from).toInt(); }
    // isVisibleTo() tells whether the widget would be seen if the editor were shown. Plain
    // isVisible() would be false for every bar in the tests that never show the window.
    bool shown(QWidget *w) const { return w->isVisibleTo(editor.get()); }

    test_support::FormsFolders forms;
    FakeMainForm main;
    // Declared before the editor, so that it is destroyed after it, in the same order TearDown
    // uses.
    std::unique_ptr<TDBListForm> list;
    std::unique_ptr<TRecordingEditor> editor;
    TDBCache *detail = nullptr;
};

TEST_F(EditForm, ModesChooseTheirToolBarsCaptionsAndReadOnlyControls)
{
    open(dsBrowse, 2);
    EXPECT_EQ(editor->Mode(), dsBrowse);
    EXPECT_EQ(editor->FieldByName("NAME")->AsString(), QStringLiteral("Patient 2"));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Record Form [voir l'enregistrement]"));
    EXPECT_TRUE(shown(editor->ToolBarBrowse));
    EXPECT_FALSE(shown(editor->ToolBarInsert));
    EXPECT_TRUE(editor->tbEdit->isEnabled());
    EXPECT_FALSE(editor->tbPrior->isEnabled()); // no list to walk
    // The cache refuses edits in view mode.
    EXPECT_ANY_THROW(editor->CurrentCache()->Edit());
    // The refused Edit() must not leave the cache half way into another state, because the switch
    // to edit mode below starts from here.
    EXPECT_EQ(editor->CurrentCache()->State(), dsBrowse);

    editor->tbEditClick();
    EXPECT_EQ(editor->Mode(), dsEdit);
    // The mode can also be asked for without an editor at hand; this global function has to follow
    // the editor's own change of mode.
    EXPECT_EQ(CurrentEditorMode(), dsEdit);
    EXPECT_TRUE(editor->tbEdit->isChecked());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Record Form [modifier l'enregistrement]"));
    // Cancel returns to view without writing.
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Changed"));
    // The Cancel button follows unsaved changes and not just the mode: it is on after a value was
    // changed, and a later test finds it off in edit mode right after a save.
    EXPECT_TRUE(editor->tbCancel->isEnabled());
    editor->tbCancelClick();
    EXPECT_EQ(editor->Mode(), dsBrowse);
    EXPECT_EQ(editor->FieldByName("NAME")->AsString(), QStringLiteral("Patient 2"));
    EXPECT_EQ(name(2), QStringLiteral("Patient 2"));

    // A read-only record never leaves view mode.
    editor->ReadOnlyRecord = true;
    try {
        editor->SetMode(dsEdit);
        FAIL() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Record at read only mode."));
    }
    // dsSetKey is a data set state but not a mode an editor can be in, so there is no cache to
    // give for it and the call raises.
    EXPECT_THROW(editor->GetCurrentCache(dsSetKey), EDBKernelError);
}

TEST_F(EditForm, SaveChainRunsItsHooksInOrderAndAFailedSaveStaysInEdit)
{
    open(dsEdit, 1);
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Anna"));
    editor->tbEditClick(); // save and back to view
    // The whole log is compared, which checks the order and also that "commit failed" is missing.
    // A chain ends either with "after save" or with "commit failed", not with both.
    EXPECT_EQ(editor->Calls,
              (QStringList{"accept", "before save", "start apply", "editor commit", "after save"}));
    EXPECT_EQ(name(1), QStringLiteral("Anna"));
    EXPECT_EQ(editor->Mode(), dsBrowse);

    // Refused by the accept event: nothing posted, the mode stays.
    editor->tbEditClick();
    // Cleared after the return to edit mode, so that the log below holds the refused save alone.
    editor->Calls.clear();
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Refused"));
    editor->Accept = false;
    editor->tbEditClick();
    // The accept event is asked before every other step, so a refusal leaves no trace of the later
    // hooks and no transaction to roll back.
    EXPECT_EQ(editor->Calls, QStringList{"accept"});
    EXPECT_EQ(editor->Mode(), dsEdit);
    EXPECT_EQ(name(1), QStringLiteral("Anna"));

    // A failing commit: rolled back, the failure hook ran, the user's value
    // is still there in edit mode.
    editor->Accept = true;
    // The record is still in edit state with the value "Refused" from the attempt above, so the
    // next save has something to write without another call of Edit().
    editor->FailCommit = true;
    editor->Calls.clear();
    EXPECT_ANY_THROW(editor->tbEditClick());
    EXPECT_EQ(editor->Calls, (QStringList{"accept", "before save", "start apply", "editor commit", "commit failed"}));
    EXPECT_EQ(name(1), QStringLiteral("Anna"));
    EXPECT_EQ(editor->Mode(), dsEdit);
    EXPECT_EQ(editor->CurrentCache()->State(), dsEdit);
    EXPECT_EQ(editor->FieldByName("NAME")->AsString(), QStringLiteral("Refused"));
    // False although the first save of this test went through, so the flag must not be read as
    // "something was saved since opening".
    EXPECT_FALSE(editor->Saved);
    // Retried without the failure it is written.
    editor->FailCommit = false;
    editor->tbEditClick();
    EXPECT_EQ(name(1), QStringLiteral("Refused"));
}

TEST_F(EditForm, ListedTablesAreLockedInEditAndReleasedOnEveryWayOut)
{
    // Not listed: no lock row.
    open(dsBrowse, 1);
    editor->tbEditClick();
    // -1 is the value for "no lock held"; a real lock has a number above 0, as the second half of
    // the test checks.
    EXPECT_EQ(editor->LockId(), -1);
    EXPECT_EQ(count("BLOCK"), 0);
    editor.reset();

    // Both globals are set before the switch to edit, which is when the lock row is written with
    // the table, the record's key and this user's name.
    LockableTables() << QStringLiteral("PATIENTS");
    LockUserName() = QStringLiteral("ivanov");
    open(dsBrowse, 1);
    editor->tbEditClick();
    EXPECT_GT(editor->LockId(), 0);
    EXPECT_EQ(count("BLOCK where TABLE_NAME = 'PATIENTS' and BLOCK_ITEM_ID = 1"), 1);
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Changed"));
    editor->tbCancelClick();
    EXPECT_EQ(editor->LockId(), -1);
    EXPECT_EQ(count("BLOCK"), 0);
    // Closing an editor in edit mode releases its lock.
    editor->tbEditClick();
    EXPECT_EQ(count("BLOCK"), 1);
    editor->close();
    EXPECT_EQ(count("BLOCK"), 0);

    // A step in edit mode moves the lock to the next record; freeing the
    // editor releases it.
    openList();
    // The editor steps by moving the list's cursor, so the list has to stand on the record the
    // editor is opened for; otherwise Next would lead somewhere else.
    ASSERT_TRUE(list->Cache()->Locate("PATIENTS_ID", 1, 0));
    open(dsBrowse, 1, false, list.get());
    editor->tbEditClick();
    editor->tbNextClick();
    EXPECT_EQ(editor->Mode(), dsEdit);
    // The two counts belong together: one row in all and one row for record 2 means that the lock
    // of record 1 is gone and not merely joined by a second one.
    EXPECT_EQ(count("BLOCK"), 1);
    EXPECT_EQ(count("BLOCK where BLOCK_ITEM_ID = 2 and USER_NAME = 'ivanov'"), 1);
    editor.reset();
    EXPECT_EQ(count("BLOCK"), 0);
}

TEST_F(EditForm, ALockHeldByAnotherConnectionKeepsTheEditorInView)
{
    // A second access object pointed at the same database plays the other user's program. It needs
    // its own TDMBlocks, because the shared module from DMBlocks() works through this test's
    // connection.
    TDBAccess other;
    kernel_db::PointAtStandin(other, QStringLiteral("editform"), db->DatabaseName());
    other.Connect(7);
    TDMBlocks second;
    second.Access = &other;
    TBlockItem held;
    second.AcquireRecordLockChecked(QStringLiteral("PATIENTS"), 1, QStringLiteral("petrov"),
                                    QStringLiteral("Редактирование записи"), held);
    // Without a lock held by the other side the click below would simply enter edit mode and the
    // remaining checks would mean nothing, so the test stops here.
    ASSERT_GT(held.BlockId, 0);

    LockableTables() << QStringLiteral("PATIENTS");
    open(dsBrowse, 1);
    // The refusal dialog names the holder; it is closed as the user would.
    QString shownText;
    // The timer has to be started before the click, because tbEditClick() does not return while
    // the modal dialog is open; the callback runs inside the dialog's own event loop. If no dialog
    // appears, it returns at once, shownText stays empty and the check for the name fails.
    QTimer::singleShot(0, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        for (QLabel *l : w->findChildren<QLabel *>())
            shownText += l->text() + QLatin1Char('\n');
        for (QListWidget *l : w->findChildren<QListWidget *>())
            for (int i = 0; i < l->count(); ++i)
                shownText += l->item(i)->text() + QLatin1Char('\n');
        w->close();
    });
    editor->tbEditClick();
    EXPECT_EQ(editor->Mode(), dsBrowse);
    EXPECT_EQ(editor->LockId(), -1);
    EXPECT_TRUE(shownText.contains(QStringLiteral("petrov"))) << shownText.toStdString();
    // Asked to raise, the refusal text names the holder too.
    try {
        // With true as the fourth argument the refusal is raised instead of shown. The message
        // starts with the caller's text from the third argument, then a line break, then the
        // details of the lock.
        editor->LockRecord(QStringLiteral("PATIENTS"), 1, QStringLiteral("Печать"), true,
                           QStringLiteral("Редактирование записи"));
        FAIL() << "no refusal";
    } catch (const EDBKernelUserAbort &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Печать\r\n")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("petrov")));
    }
    // The remaining row is the other user's. Neither of the two refused attempts may leave a lock
    // row behind or remove the holder's.
    EXPECT_EQ(count("BLOCK"), 1);
    other.Disconnect(false, false);
}

TEST_F(EditForm, DetailRowsAreSavedInTheRecordsTransactionWithAWaitWindowAboveTen)
{
    open(dsEdit, 1, true);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    // Ten rows: no wait window.
    addVisits(1, 10);
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Anna"));
    // SaveRecord() is called directly because it leaves the editor in edit mode, so that the next
    // batch of rows can follow; tbEditClick() would go back to view.
    ASSERT_TRUE(editor->SaveRecord());
    EXPECT_EQ(editor->LastWaitWindow(), nullptr);
    EXPECT_EQ(count("VISITS"), 10);
    // An empty change log shows that the rows count as saved. They must not be written again, nor
    // counted towards the limit for the wait window.
    EXPECT_EQ(detail->GetLogRecordCount(), 0);

    // Eleven rows and a failing commit: the record and its rows roll back
    // together.
    addVisits(11, 11);
    // Keys 11 to 21 are pending now. The ten rows already saved no longer count, so the save sees
    // eleven, the first number above the limit.
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Bella"));
    editor->FailCommit = true;
    EXPECT_ANY_THROW(editor->SaveRecord());
    // The window can still be asked for after the save so that its text can be checked, but it
    // must be hidden again even though the save ended with an exception.
    ASSERT_NE(editor->LastWaitWindow(), nullptr);
    EXPECT_EQ(editor->LastWaitWindow()->pInfo->text(), QStringLiteral("Сохранение данных..."));
    EXPECT_FALSE(editor->LastWaitWindow()->isVisible());
    EXPECT_EQ(name(1), QStringLiteral("Anna"));
    EXPECT_EQ(count("VISITS"), 10);
    editor->FailCommit = false;
    ASSERT_TRUE(editor->SaveRecord());
    EXPECT_EQ(name(1), QStringLiteral("Bella"));
    // 10 + 11 = 21: the retry writes the same eleven rows, which shows that the rollback left them
    // pending in the cache.
    EXPECT_EQ(count("VISITS"), 21);
}

TEST_F(EditForm, CloseBoxDiscardsAndSaveAndCloseSavesOrStaysOpen)
{
    open(dsEdit, 1);
    editor->show();
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Discarded"));
    // Closing the window asks nothing and succeeds with a change pending; the value is dropped and
    // not written.
    EXPECT_TRUE(editor->close());
    EXPECT_EQ(name(1), QStringLiteral("Patient 1"));

    open(dsEdit, 2);
    editor->show();
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Kept"));
    editor->FailCommit = true;
    // Unlike tbEditClick(), this call is expected to return normally when the commit fails: an
    // exception here would fail the test. The sign of failure is that the window stays open with
    // the user's value in it.
    editor->tbCloseClick();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(name(2), QStringLiteral("Patient 2"));
    EXPECT_EQ(editor->FieldByName("NAME")->AsString(), QStringLiteral("Kept"));
    editor->FailCommit = false;
    editor->tbCloseClick();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(name(2), QStringLiteral("Kept"));
}

TEST_F(EditForm, InsertModeSavesANewRecordAndStartsAnother)
{
    // The id 0 stands for no record: in insert mode there is nothing to look up, and the test
    // fills in the key itself.
    open(dsInsert, 0);
    EXPECT_TRUE(shown(editor->ToolBarInsert));
    EXPECT_FALSE(shown(editor->ToolBarBrowse));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Record Form [nouvel enregistrement]"));
    editor->FieldByName("PATIENTS_ID")->SetAsInteger(10);
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("New one"));
    editor->tbNewClick();
    EXPECT_EQ(name(10), QStringLiteral("New one"));
    // After the save the cache is in insert state again, so the next key can be set without
    // calling Append().
    EXPECT_EQ(editor->CurrentCache()->State(), dsInsert);
    editor->FieldByName("PATIENTS_ID")->SetAsInteger(11);
    editor->tbNewCancelClick();
    EXPECT_EQ(count("PATIENTS where PATIENTS_ID = 11"), 0);
}

TEST_F(EditForm, PriorAndNextWalkTheListSavingAndReenteringEdit)
{
    openList();
    ASSERT_TRUE(list->Cache()->Locate("PATIENTS_ID", 2, 0));
    open(dsBrowse, 2, false, list.get());
    // The list is disabled while the editor is open, so the user cannot move its cursor away from
    // the record being edited.
    EXPECT_FALSE(list->isEnabled());
    EXPECT_TRUE(editor->tbPrior->isEnabled());
    EXPECT_TRUE(editor->tbNext->isEnabled());

    // In view: a plain step.
    editor->tbNextClick();
    EXPECT_EQ(listKey(), 3);
    EXPECT_EQ(editor->FieldByName("NAME")->AsString(), QStringLiteral("Patient 3"));
    EXPECT_EQ(editor->Mode(), dsBrowse);

    // In edit: saved, stepped, edit again on the next record.
    editor->tbEditClick();
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Third"));
    editor->tbNextClick();
    EXPECT_EQ(name(3), QStringLiteral("Third"));
    EXPECT_EQ(listKey(), 4);
    EXPECT_EQ(editor->FieldByName("NAME")->AsString(), QStringLiteral("Patient 4"));
    EXPECT_EQ(editor->Mode(), dsEdit);
    EXPECT_FALSE(editor->tbNext->isEnabled()); // the last row

    // A failed save stays on the record in edit mode.
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Fourth"));
    editor->FailCommit = true;
    // Here the exception does reach the caller. The save comes before the step, so after the
    // failure the list must still stand on 4; had it moved first, list and editor would show
    // different records.
    EXPECT_ANY_THROW(editor->tbPriorClick());
    EXPECT_EQ(listKey(), 4);
    EXPECT_EQ(editor->Mode(), dsEdit);
    EXPECT_EQ(editor->FieldByName("NAME")->AsString(), QStringLiteral("Fourth"));
    editor->FailCommit = false;
    editor->tbPriorClick();
    EXPECT_EQ(name(4), QStringLiteral("Fourth"));
    EXPECT_EQ(listKey(), 3);
    EXPECT_EQ(editor->FieldByName("NAME")->AsString(), QStringLiteral("Third"));

    // Closing gives the list back; a list that re-reads its row after an
    // editor shows what the server has now.
    access.ExecSQL("update PATIENTS set NAME = 'Changed elsewhere' where PATIENTS_ID = 3");
    // The row was just changed on the server by a direct statement that no cache knows of, so the
    // list can show the new name only by reading the row again. The position must survive that
    // reading.
    list->go->ReloadRecAfterEditor = true;
    editor->close();
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(list->OpenEditors.isEmpty());
    EXPECT_EQ(listKey(), 3);
    EXPECT_EQ(list->Cache()->FieldByName("NAME")->AsString(), QStringLiteral("Changed elsewhere"));
}

TEST_F(EditForm, AStepToARowOfAnotherEditorClassHandsTheRowBackToTheList)
{
    // The hook below captures this variable by reference, so the test can change the answer half
    // way through without installing the hook again.
    TOrvClass named = TRecordingEditor::ClassInfo();
    // The hooks are global. The whole set is copied and put back by the scope guard, which also
    // runs when a check leaves the test early. The guard is declared after `named` and so ends
    // before it, and the hook does not outlive the variable it refers to.
    const TDBDataEditorHooks saved = DBDataEditorHooks();
    const auto restore = OnScopeExit([&] { DBDataEditorHooks() = saved; });
    DBDataEditorHooks().EditorClassFor = [&](const QString &) { return named; };
    auto *viewing = openList();
    open(dsBrowse, 1, false, list.get());
    editor->show();
    // The first step goes to patient 2 and the hook still names the editor's own class, so the
    // editor stays open and the list is not asked for anything.
    editor->tbNextClick();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(viewing->Views, 0);
    // Another class is named: the editor closes and the list is asked,
    // after the step, to open the right editor.
    named = TDBEditForm::ClassInfo();
    editor->tbNextClick();
    EXPECT_FALSE(editor->isVisible());
    // Still 0 here: the request is only queued. qWaitFor() runs the event loop, in which the list
    // gets its call once the step is completely finished.
    EXPECT_EQ(viewing->Views, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewing->Views == 1; }));
}

TEST_F(EditForm, WithoutTheViewOrInsertRightTheRecordIsNotOpened)
{
    // Each pair joins the number of a right with the mode that needs it: 0 for opening in view, 2
    // for a new record.
    for (const auto &[operation, mode] : {std::pair{0, dsBrowse}, std::pair{2, dsInsert}}) {
        main.DeniedOperation = operation;
        try {
            open(mode, mode == dsInsert ? 0 : 1);
            // ADD_FAILURE() is used instead of FAIL() because FAIL() returns from the test and
            // would skip the second pair.
            ADD_FAILURE() << "opened without right " << operation;
        } catch (const EDBKernelError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Невозможно открыть запись. Доступ закрыт."));
        }
    }
    // A program may replace the access-denied procedure.
    QStringList denied;
    // With this hook set the refusal is passed to it and OpenRecord() returns normally, so the
    // message is collected here instead of being caught.
    DBEditFormHooks().AccessDenied = [&](const QString &m) { denied << m; };
    const auto restore = OnScopeExit([] { DBEditFormHooks().AccessDenied = nullptr; });
    main.DeniedOperation = 0;
    // Built by hand because open() takes "formulas loaded" off the log as soon as OpenRecord()
    // returns, and an opening that was refused quietly need not have logged it.
    editor = std::make_unique<TRecordingEditor>();
    editor->EditRequest->SetDBAccess(&access);
    metafixture::AddFrom(editor->EditRequest, QStringLiteral("PATIENTS"), QStringLiteral("T"));
    metafixture::AddColumn(editor->EditRequest, QStringLiteral("*"), QStringLiteral("T"));
    editor->OpenRecord(dsBrowse, 1);
    EXPECT_EQ(denied, QStringList{QStringLiteral("Невозможно открыть запись. Доступ закрыт.")});
}

TEST_F(EditForm, WithoutTheEditRightTheRecordStaysInView)
{
    // The right is taken away before the record is opened, because the checks expect OpenRecord()
    // itself to have marked the record read-only.
    main.EditDenied = true;
    open(dsBrowse, 1);
    EXPECT_TRUE(editor->ReadOnlyRecord);
    EXPECT_FALSE(editor->tbEdit->isEnabled());
    EXPECT_THROW(editor->SetMode(dsEdit), EDBKernelError);
    EXPECT_EQ(editor->Mode(), dsBrowse);
}

TEST_F(EditForm, ChangesOfTheDetailsAloneAreSavedToo)
{
    open(dsEdit, 1, true);
    addVisits(1, 2);
    // The record itself was neither edited nor changed by the test; the two pending visits are
    // reason enough for SaveRecord() to run the full chain of hooks.
    ASSERT_TRUE(editor->SaveRecord());
    EXPECT_EQ(count("VISITS"), 2);
    EXPECT_EQ(detail->GetLogRecordCount(), 0);
    EXPECT_EQ(editor->Calls, (QStringList{"accept", "before save", "start apply", "editor commit", "after save"}));
}

TEST_F(EditForm, FormulasOfTheModeChangeAndOfTheSaveCanStopThem)
{
    open(dsBrowse, 1);
    // A mode formula sees the mode being entered and refuses it.
    editor->Formulas()->AddFormula(QStringLiteral("MSGERROR(EDITORSTATE())"), 2, QString(), QString());
    try {
        editor->tbEditClick();
        FAIL() << "not refused";
    } catch (const EDBKernelUserAbort &e) {
        // The text is "dsEdit" although Mode() is still dsBrowse afterwards: the formula runs
        // before the change takes effect, which is why it can prevent it.
        EXPECT_EQ(e.Message(), QStringLiteral("dsEdit"));
    }
    EXPECT_EQ(editor->Mode(), dsBrowse);
    // A save formula stops the save before anything is written.
    editor->Formulas()->Clear();
    // The mode formula had to be removed first, or this click would be refused as well and there
    // would be no edit mode in which to test the save.
    editor->tbEditClick();
    ASSERT_EQ(editor->Mode(), dsEdit);
    editor->Formulas()->AddFormula(QStringLiteral("MSGERROR('Не сохранять')"), 1, QString(), QString());
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Anna"));
    editor->Calls.clear();
    EXPECT_THROW(editor->SaveRecord(), EDBKernelUserAbort);
    // Not even "accept" is logged, so save formulas run ahead of the whole chain of hooks.
    EXPECT_TRUE(editor->Calls.isEmpty());
    EXPECT_EQ(name(1), QStringLiteral("Patient 1"));
}

TEST_F(EditForm, AFieldAvailabilityFormulaSwitchesThatFieldsControls)
{
    InstallDBEditForm();
    // The switch is a global function, so it is taken out again on every way out of the test;
    // otherwise later tests would run with it installed.
    const auto unhook = OnScopeExit([] { FieldReadOnlySwitch() = nullptr; });
    open(dsBrowse, 1);
    auto bound = [&](const char *field) {
        auto *edit = new TDBEdit(editor->RecordPanel);
        edit->SetDataSource(editor->DS);
        edit->SetDataField(QLatin1String(field));
        return edit;
    };
    TDBEdit *nameEdit = bound("NAME"), *idEdit = bound("PATIENTS_ID");
    // A result of 0 makes the field unavailable and 1 makes it available. The formula names the
    // field and not a control, so the edit bound to NAME turns read-only while the one bound to
    // PATIENTS_ID is left alone.
    editor->Formulas()->AddFormula(QStringLiteral("0"), 4, QStringLiteral("NAME"), QStringLiteral("Cache"));
    editor->tbEditClick(); // edit mode, then the availability formulas
    ASSERT_EQ(editor->Mode(), dsEdit);
    EXPECT_TRUE(nameEdit->ReadOnly());
    EXPECT_FALSE(idEdit->ReadOnly());
    // Available again; in view mode the control stays read-only.
    editor->Formulas()->Clear();
    editor->Formulas()->AddFormula(QStringLiteral("1"), 4, QStringLiteral("NAME"), QStringLiteral("Cache"));
    editor->Formulas()->Fire(4, QString());
    EXPECT_FALSE(nameEdit->ReadOnly());
    editor->SetMode(dsBrowse);
    ASSERT_EQ(editor->Mode(), dsBrowse);
    // The formula still answers 1, but view mode wins: a control can be written to only when the
    // mode and the formula both allow it.
    editor->Formulas()->Fire(4, QString());
    EXPECT_TRUE(nameEdit->ReadOnly());
}

TEST_F(EditForm, TypingIntoTheRecordPanelEditsOnlyInEditMode)
{
    open(dsBrowse, 1);
    auto *edit = new TDBEdit(editor->RecordPanel);
    edit->SetDataSource(editor->DS);
    edit->SetDataField(QStringLiteral("NAME"));
    edit->setGeometry(10, 10, 200, 24);
    editor->SetMode(dsEdit); // the controls follow the mode
    editor->SetMode(dsBrowse);
    editor->show();
    editor->activateWindow();
    // Key events are meant for the focused control of an active window, so the test waits for
    // activation before it sets the focus and types.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(editor->CurrentCache()->State(), dsBrowse);
    EXPECT_EQ(edit->text(), QStringLiteral("Patient 1"));

    // F4 enters edit mode; the typed text reaches the record and Ctrl+Enter
    // saves it.
    QTest::keyClick(editor.get(), Qt::Key_F4);
    ASSERT_EQ(editor->Mode(), dsEdit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Anna"));
    // Typing alone has put the record into edit state, with no call of Edit() by the test, and
    // that is what switches Cancel on.
    EXPECT_TRUE(editor->tbCancel->isEnabled());
    QTest::keyClick(editor.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(editor->Mode(), dsBrowse);
    EXPECT_EQ(name(1), QStringLiteral("Anna"));

    // Esc in edit mode cancels after the key is handled.
    QTest::keyClick(editor.get(), Qt::Key_F4);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Bella"));
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    // Waiting is needed because the cancel is only queued by the key press; checking the mode at
    // once would still find dsEdit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->Mode() == dsBrowse; }));
    EXPECT_EQ(editor->FieldByName("NAME")->AsString(), QStringLiteral("Anna"));
    EXPECT_EQ(name(1), QStringLiteral("Anna"));
}

// Counts how often the editor asks for a new calculation, without calculating anything.
class TCountingVat : public IEditorVatCalculator
{
public:
    void Refresh() override { ++Refreshes; }
    int Refreshes = 0;
};

TEST_F(EditForm, GotoRecordSavesStepsAndKeepsTheMemoBound)
{
    open(dsBrowse, 1);
    auto *memo = new TOrvDBMemo(editor->RecordPanel);
    memo->SetDataSource(editor->DS);
    memo->SetDataField(QStringLiteral("NAME"));
    TCountingVat vat;
    // The editor keeps a plain pointer to a local object and lives on until TearDown, so the
    // pointer is cleared at the end of the test, before the object goes out of scope.
    editor->VATCalculator = &vat;
    editor->tbEditClick();
    EXPECT_EQ(vat.Refreshes, 1);
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Anna"));
    // Without a list the record is reached by its key. The call saves record 1, loads record 3 and
    // enters edit mode again, so the check of the server's name comes before the checks of the new
    // record.
    ASSERT_TRUE(editor->GotoRecord(3));
    EXPECT_EQ(name(1), QStringLiteral("Anna"));
    EXPECT_EQ(editor->Mode(), dsEdit);
    EXPECT_EQ(editor->FieldByName("PATIENTS_ID")->AsInteger(), 3);
    EXPECT_EQ(memo->DataSource(), editor->DS);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Patient 3"));
    EXPECT_FALSE(editor->tbPrior->isEnabled());
    editor->VATCalculator = nullptr;
}

TEST_F(EditForm, ANewRecordSavedForItsDetailsIsEditedAfterwards)
{
    open(dsInsert, 0, true);
    editor->FieldByName("PATIENTS_ID")->SetAsInteger(20);
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Newcomer"));
    // A row of a detail needs a saved record to belong to, so the call saves the new patient
    // first. The editor then holds an existing record and has to change from insert to edit, tool
    // bar included.
    ASSERT_TRUE(editor->EditDetailCache(detail, false));
    EXPECT_EQ(name(20), QStringLiteral("Newcomer"));
    EXPECT_EQ(editor->Mode(), dsEdit);
    EXPECT_EQ(editor->FieldByName("PATIENTS_ID")->AsInteger(), 20);
    EXPECT_TRUE(shown(editor->ToolBarBrowse));
    // In edit mode the same call saves and stays in edit, the detail back
    // on its row.
    addVisits(1, 3);
    // Row 2 of three is chosen because it is neither the first nor the last, where a cursor might
    // end up by chance after the save.
    ASSERT_TRUE(detail->Locate("VISITS_ID", 2, 0));
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Regular"));
    ASSERT_TRUE(editor->EditDetailCache(detail, false));
    EXPECT_EQ(count("VISITS"), 3);
    EXPECT_EQ(detail->FieldByName("VISITS_ID")->AsInteger(), 2);
    EXPECT_EQ(name(20), QStringLiteral("Regular"));
    EXPECT_EQ(editor->Mode(), dsEdit);
    EXPECT_FALSE(editor->tbCancel->isEnabled());
}

TEST_F(EditForm, AnEditorSharingTheListsCacheShowsTheListsRows)
{
    openList();
    ASSERT_TRUE(list->Cache()->Locate("PATIENTS_ID", 2, 0));
    open(dsBrowse, 2, false, list.get(), true);
    // The editor has no data of its own in this mode: it shows the list's current row directly and
    // its own cache stays closed.
    EXPECT_EQ(editor->CurrentCache(), list->Cache());
    EXPECT_FALSE(editor->EditCache->Active());
    // mark() remembers the place in the statement log and selects(from) gives the selects issued
    // since then, so an empty result shows that the step came from the cache.
    const qsizetype from = mark();
    editor->tbNextClick();
    EXPECT_EQ(editor->FieldByName("NAME")->AsString(), QStringLiteral("Patient 3"));
    // The step only moved the list: nothing was read again.
    EXPECT_TRUE(selects(from).isEmpty()) << selects(from).join('\n').toStdString();
    // Without cached updates on the list, editing goes through EditCache
    // opened on the list's row.
    editor->tbEditClick();
    EXPECT_EQ(editor->CurrentCache(), editor->EditCache);
    EXPECT_EQ(editor->FieldByName("PATIENTS_ID")->AsInteger(), 3);
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Third"));
    editor->tbEditClick();
    EXPECT_EQ(name(3), QStringLiteral("Third"));
    // The calling list hears of the saved record (a tree list renames its node).
    EXPECT_EQ(static_cast<TViewingList *>(list.get())->SavedNodes, 1);
    // After the save the editor goes back to the list's cache, so EditCache is open only for as
    // long as the editing lasts.
    EXPECT_EQ(editor->CurrentCache(), list->Cache());
    EXPECT_FALSE(editor->EditCache->Active());
}

TEST_F(EditForm, RequiredFieldsOfTheMetadataStopTheSave)
{
    // The condition names only the table, so each described field of PATIENTS becomes required,
    // the key included. The test therefore fills in the key, which leaves NAME as the one missing
    // value.
    access.ExecSQL("update METAFIELD set REQUIRED = 'T' where TABLE_NAME = 'PATIENTS'");
    access.LoadMetadata();
    open(dsInsert, 0);
    editor->FieldByName("PATIENTS_ID")->SetAsInteger(30);
    try {
        editor->SaveRecord();
        FAIL() << "saved without a name";
    } catch (const EDBKernelUserAbort &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Le champ 'NAME' doit comporter une valeur."));
    }
    EXPECT_EQ(count("PATIENTS where PATIENTS_ID = 30"), 0);
    EXPECT_EQ(editor->CurrentCache()->State(), dsInsert);
    // A field named among the exceptions is not asked for.
    editor->RequiredExceptions << QStringLiteral("NAME");
    // The key 30 is still in the record, because the refused save kept it in insert state; only
    // the exception is new.
    EXPECT_TRUE(editor->SaveRecord());
    EXPECT_EQ(count("PATIENTS where PATIENTS_ID = 30"), 1);
}

TEST_F(EditForm, ANewRecordOpenedFromTheListIsSavedAndClosesWithOK)
{
    openList();
    open(dsInsert, 0, false, list.get());
    editor->show();
    editor->FieldByName("PATIENTS_ID")->SetAsInteger(40);
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("From the list"));
    editor->tbNewOKClick();
    EXPECT_EQ(name(40), QStringLiteral("From the list"));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(list->OpenEditors.isEmpty());
}

TEST_F(EditForm, ANewRecordSavedFromTheListIsOneOfItsRowsAndItsCurrentOne)
{
    openList();
    // The list starts on its second row, so that ending up on the new record afterwards is a real
    // move.
    list->Cache()->SetRecNo(2);
    open(dsInsert, 0, false, list.get());
    editor->FieldByName("PATIENTS_ID")->SetAsInteger(40);
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("From the list"));
    ASSERT_TRUE(editor->SaveRecord());
    // Four patients plus the new one make 5, and the second new record below makes 6. Renaming an
    // existing record later must leave the count at 6, or the list would have received the row
    // twice.
    EXPECT_EQ(list->Cache()->RecordCount(), 5);
    EXPECT_EQ(listKey(), 40);
    EXPECT_EQ(list->Cache()->FieldByName("NAME")->AsString(), QStringLiteral("From the list"));
    // Save and new: the second one too.
    editor->tbNewClick();
    ASSERT_EQ(editor->Mode(), dsInsert);
    editor->FieldByName("PATIENTS_ID")->SetAsInteger(41);
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Second"));
    ASSERT_TRUE(editor->SaveRecord());
    EXPECT_EQ(list->Cache()->RecordCount(), 6);
    EXPECT_EQ(listKey(), 41);
    // A changed name reaches the list's row without a reload.
    editor.reset();
    list->Cache()->SetRecNo(3);
    open(dsEdit, 3, false, list.get());
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Renamed"));
    ASSERT_TRUE(editor->SaveRecord());
    ASSERT_TRUE(list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 3, 0));
    EXPECT_EQ(list->Cache()->FieldByName("NAME")->AsString(), QStringLiteral("Renamed"));
    EXPECT_EQ(list->Cache()->RecordCount(), 6);
}

TEST_F(EditForm, ACommandAroundARefreshSavesFirstAndReturnsToEdit)
{
    open(dsEdit, 1);
    editor->CurrentCache()->Edit();
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Before the command"));
    QVariant state;
    // The first call, with true, saves, leaves edit mode and puts into `state` what the second
    // call needs. The second, with false, reads the record again and restores the mode, so both
    // calls must be given the same variable.
    ASSERT_TRUE(editor->RefreshAroundCommand(true, state));
    EXPECT_EQ(name(1), QStringLiteral("Before the command"));
    EXPECT_EQ(editor->Mode(), dsBrowse);
    // The command changes the record on the server.
    access.ExecSQL("update PATIENTS set NAME = 'By the command' where PATIENTS_ID = 1");
    ASSERT_TRUE(editor->RefreshAroundCommand(false, state));
    EXPECT_EQ(editor->Mode(), dsEdit);
    EXPECT_EQ(editor->FieldByName("NAME")->AsString(), QStringLiteral("By the command"));
    EXPECT_TRUE(editor->RefreshListOnClose);
}

TEST_F(EditForm, AChildEditorGivesControlBackToItsParentOnClose)
{
    open(dsEdit, 1, true);
    TRecordingEditor *parent = editor.get();
    // Built by hand because open() would replace the fixture's editor, which is the parent here.
    // As a local it is freed before the parent.
    auto child = std::make_unique<TRecordingEditor>();
    child->EditRequest->SetDBAccess(&access);
    metafixture::AddFrom(child->EditRequest, QStringLiteral("PATIENTS"), QStringLiteral("T"))->SetUpdates(true);
    metafixture::AddColumn(child->EditRequest, QStringLiteral("*"), QStringLiteral("T"));
    // The link has to be set on both sides, and the parent disabled, just as for an editor opened
    // from another one; closing the child is expected to undo all of it.
    child->ParentEditor = parent;
    parent->ChildEditors << QPointer<TDBEditForm>(child.get());
    parent->setEnabled(false);
    child->OpenRecord(dsBrowse, 2);
    // The parent still has unsaved detail rows: it is put back into edit.
    addVisits(1, 1);
    child->show();
    child->close();
    EXPECT_TRUE(parent->isEnabled());
    EXPECT_TRUE(parent->ChildEditors.isEmpty());
    EXPECT_EQ(parent->CurrentCache()->State(), dsEdit);
}

TEST_F(EditForm, TheFirstDetailRowOfANewRecordGivesItAKeyAndDetailsFollowTheRecord)
{
    access.ExecSQL("insert into ID_VALUES values ('PATIENTS', 100)");
    access.ExecSQL("insert into VISITS values (1, 2, 'of patient 2')");
    open(dsInsert, 0, true);
    // A new record has no key yet, so no visit can belong to it, not even the one that is in the
    // table for patient 2.
    EXPECT_EQ(detail->RecordCount(), 0);
    editor->FieldByName("NAME")->SetAsString(QStringLiteral("Newcomer"));
    addVisits(10, 1);
    // The record drew its key before it was saved, and the row points at it.
    const int key = editor->FieldByName("PATIENTS_ID")->AsInteger();
    EXPECT_GT(key, 100);
    EXPECT_EQ(detail->FieldByName("PATIENTS_ID")->AsInteger(), key);
    // Still the four original patients: the key has been drawn from the counter, but the record
    // has not been written.
    EXPECT_EQ(count("PATIENTS"), 4);
    ASSERT_TRUE(editor->SaveRecord());
    EXPECT_EQ(name(key), QStringLiteral("Newcomer"));
    EXPECT_EQ(count(QStringLiteral("VISITS where PATIENTS_ID = %1").arg(key)), 1);

    // Another record shows its own rows only; a detail change puts the
    // record into edit so that Save and Cancel cover it.
    editor.reset();
    open(dsEdit, 2, true);
    EXPECT_EQ(detail->RecordCount(), 1);
    EXPECT_EQ(detail->FieldByName("NOTE")->AsString(), QStringLiteral("of patient 2"));
    // Opening in edit mode does not start an edit of the record: Mode() is about the editor,
    // State() about the cache. Only the added visit below changes the state.
    EXPECT_EQ(editor->CurrentCache()->State(), dsBrowse);
    addVisits(20, 1);
    EXPECT_EQ(editor->CurrentCache()->State(), dsEdit);
    EXPECT_EQ(detail->FieldByName("PATIENTS_ID")->AsInteger(), 2);
    ASSERT_TRUE(editor->SaveRecord());
    EXPECT_EQ(count("VISITS where PATIENTS_ID = 2"), 2);
}

TEST_F(EditForm, DetailRowsAreCheckedForRequiredFieldsUnlessTheCacheSkipsTheCheck)
{
    access.ExecSQL("update METAFIELD set REQUIRED = 'T' where TABLE_NAME = 'VISITS' and FIELD_NAME = 'NOTE'");
    access.LoadMetadata();
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "coNoCheckNulls" : "checked");
        editor.reset();
        open(dsEdit, 1, true);
        if (skip)
            detail->Options |= CacheOption(coNoCheckNulls);
        detail->Append();
        detail->FieldByName("VISITS_ID")->SetAsInteger(5);
        if (skip) {
            detail->Post();
            EXPECT_EQ(detail->FieldByName("PATIENTS_ID")->AsInteger(), 1);
            // The posted row is never saved; it is pending in the cache and goes when the editor
            // is freed.
            continue;
        }
        try {
            detail->Post();
            FAIL() << "posted a row without its note";
        } catch (const EDBKernelUserAbort &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Le champ 'NOTE' doit comporter une valeur."));
        }
        // The refused Post() leaves the row in insert state so that the user could complete it;
        // here it has to be cancelled explicitly.
        EXPECT_EQ(detail->State(), dsInsert);
        detail->Cancel();
    }

    // A missing reference is named after the table it points to.
    access.ExecSQL("insert into TABLELINK(PARENT, CHILD, KEY_FIELDS, REF_FIELDS) "
                   "values ('PATIENTS', 'VISITS', 'PATIENTS_ID', 'PATIENTS_ID')");
    access.ExecSQL("update METAFIELD set REQUIRED = 'T' where TABLE_NAME = 'VISITS' and FIELD_NAME = 'PATIENTS_ID'");
    access.LoadMetadata();
    editor.reset();
    open(dsEdit, 1, true);
    detail->Append();
    // NOTE is still required from the first part of the test, so it is filled in to leave the
    // patient as the only missing value.
    detail->FieldByName("NOTE")->SetAsString(QStringLiteral("note"));
    try {
        // Called directly instead of through Post(), because by the end of Post() the link has
        // filled PATIENTS_ID from the record, as the loop above shows, and the missing value could
        // not be seen.
        editor->CheckRequiredFields(detail, {});
        FAIL() << "a visit without its patient passed";
    } catch (const EDBKernelUserAbort &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Le champ 'PATIENTS' doit comporter une valeur."));
    }
    detail->FieldByName("PATIENTS_ID")->SetAsInteger(1);
    EXPECT_NO_THROW(editor->CheckRequiredFields(detail, {}));
}

TEST_F(EditForm, CachesLinkedToTheRecordAreCollectedAndAMapLinkJoinsTheRecord)
{
    for (int i = 1; i <= 3; ++i)
        access.ExecSQL(QStringLiteral("insert into VISITS values (%1, %1, 'visit %1')").arg(i));
    open(dsEdit, 2, true, nullptr, false, true);
    // No AddDetailCache() was called: the editor finds the cache because its master is the
    // record's cache.
    ASSERT_EQ(editor->DetailCaches(), QList<TDBCache *>{detail});
    EXPECT_EQ(detail->Master(), editor->CurrentCache());
    EXPECT_EQ(detail->RecordCount(), 1);
    addVisits(10, 1);
    EXPECT_EQ(editor->CurrentCache()->State(), dsEdit);
    EXPECT_EQ(detail->FieldByName("PATIENTS_ID")->AsInteger(), 2);
    // Cancel drops the detail's rows and reopens it, unless the form opens
    // it itself.
    QList<TDBCache *> opened;
    // Setting done to true tells the editor that the form has taken care of opening the link, so
    // it leaves the cache alone. The handler does not open it, and so the cache is closed after
    // the first cancel.
    editor->Editor->OnOpenLink = [&](TDBCache *link, bool &done) {
        opened << link;
        done = true;
    };
    editor->CancelChanges();
    EXPECT_EQ(opened, QList<TDBCache *>{detail});
    EXPECT_FALSE(detail->Active());
    editor->Editor->OnOpenLink = nullptr;
    editor->CancelChanges();
    // Only visit 2 comes back from the server; visit 10, which was never saved, is gone.
    EXPECT_EQ(detail->RecordCount(), 1);

    // Visits joined to the record: only the record's own visit finds it
    // (the join reads the dialect's outer-join macro).
    access.ExecSQL("create table META_MACRO(CODE varchar(30), MACRO varchar(200))");
    ASSERT_TRUE(access.LoadMacros());
    auto *r = new TDBRequest(editor.get());
    r->SetDBAccess(&access);
    r->ParentPacketRecords = false;
    r->PacketRecords = -1;
    metafixture::AddFrom(r, QStringLiteral("VISITS"), QStringLiteral("V"))->SetUpdates(true);
    metafixture::AddFrom(r, QStringLiteral("PATIENTS"), QStringLiteral("M"), QStringLiteral("V"))
        ->SetJoinOperator(QStringLiteral("LEFT JOIN"));
    metafixture::AddColumn(r, QStringLiteral("VISITS_ID"), QStringLiteral("V"));
    metafixture::AddColumn(r, QStringLiteral("NAME"), QStringLiteral("M"));
    r->Order().Add()->SetText(QStringLiteral("V.VISITS_ID"));
    auto *map = new TDBCache(editor.get());
    map->SetRequest(r);
    map->MasterFields = QStringLiteral("PATIENTS_ID");
    editor->OpenMapLink(editor->CurrentCache(), map);
    // The key of the record, 2, is written into the join and not into a filter, so all three
    // visits stay in the result. Visit 2 meets V.VISITS_ID = 2 and gets "Patient 2"; visits 1 and
    // 3 find no partner and have a null name.
    EXPECT_EQ(r->From().GetItem(1)->JoinExpr(),
              QStringLiteral("V.VISITS_ID = M.PATIENTS_ID %join and M.PATIENTS_ID %join = 2"));
    QStringList names;
    for (map->First(); !map->Eof(); map->Next())
        names << map->FieldByName("NAME")->AsString();
    EXPECT_EQ(names, (QStringList{QString(), QStringLiteral("Patient 2"), QString()}));
    // The same record again reads nothing.
    const qsizetype from = mark();
    editor->OpenMapLink(editor->CurrentCache(), map);
    EXPECT_TRUE(selects(from).isEmpty());
}

TEST_F(EditForm, MapLinksMapAndUnmapTheAcceptedRowsOutsideViewMode)
{
    table("MAPS", "MAPS_ID", {{"MAPS_ID", dtInteger}, {"PATIENTS_ID", dtInteger}, {"MAP_ID", dtInteger}});
    access.ExecSQL("create table MAPS(MAPS_ID int not null primary key, PATIENTS_ID int, MAP_ID int)");
    for (int i = 1; i <= 3; ++i)
        access.ExecSQL(QStringLiteral("insert into MAPS values (%1, null, null)").arg(i));
    access.LoadMetadata();
    open(dsBrowse, 2);
    auto *r = new TDBRequest(editor.get());
    r->SetDBAccess(&access);
    r->ParentPacketRecords = false;
    r->PacketRecords = -1;
    metafixture::AddFrom(r, QStringLiteral("MAPS"), QStringLiteral("M"))->SetUpdates(true);
    metafixture::AddColumn(r, QStringLiteral("*"), QStringLiteral("M"));
    r->Order().Add()->SetText(QStringLiteral("MAPS_ID"));
    auto *maps = new TDBCache(editor.get());
    maps->SetRequest(r);
    maps->Open();
    // A row is mapped when it points at the open record, 2, and its MAP_ID repeats its own key.
    // All three rows start with both fields null.
    const QString mapped = QStringLiteral("MAPS where PATIENTS_ID = 2 and MAP_ID = MAPS_ID");
    // View mode maps nothing.
    editor->UpdateMapLink(maps, false);
    EXPECT_EQ(count(mapped), 0);
    editor->tbEditClick();
    editor->UpdateMapLink(maps, false);
    // All rows of the cache are mapped by one call, not only the current one. This cache has no
    // cached updates, so the server shows the change without a save of the record.
    EXPECT_EQ(count(mapped), 3);
    EXPECT_EQ(maps->FieldByName("MAPS_ID")->AsInteger(), 1);
    editor->UpdateMapLink(maps, true);
    EXPECT_EQ(count("MAPS where PATIENTS_ID is null and MAP_ID is null"), 3);
}

TEST_F(EditForm, ADeletedDetailRowOfACachedDetailGoesWithTheRecordsSave)
{
    for (int i = 1; i <= 2; ++i)
        access.ExecSQL(QStringLiteral("insert into VISITS values (%1, 1, 'visit %1')").arg(i));
    // Answers every question with the value of `yes` and keeps the texts, so no window has to be
    // clicked. It is installed in a global factory, which the scope guard resets.
    auto dialog = std::make_shared<test_support::RecordingDialog>();
    TOrvAppComponentFactory::Instance().SetDialog(dialog);
    const auto restore = OnScopeExit([] { TOrvAppComponentFactory::Instance().Reset(); });
    open(dsEdit, 1, true);
    ASSERT_EQ(detail->RecordCount(), 2);
    // Declined: nothing changes.
    dialog->yes = false;
    editor->DeleteDetailRecord(detail);
    EXPECT_EQ(dialog->messages.size(), 1);
    EXPECT_EQ(detail->RecordCount(), 2);
    EXPECT_EQ(editor->CurrentCache()->State(), dsBrowse);
    dialog->yes = true;
    editor->DeleteDetailRecord(detail);
    EXPECT_EQ(detail->RecordCount(), 1);
    // The server still has both rows: the deletion is only pending in the detail, and the record
    // was put into edit so that Save and Cancel cover it.
    EXPECT_EQ(count("VISITS"), 2);
    EXPECT_EQ(editor->CurrentCache()->State(), dsEdit);
    ASSERT_TRUE(editor->SaveRecord());
    EXPECT_EQ(count("VISITS"), 1);
}

TEST_F(EditForm, MarkedDetailRowsAreDeletedAfterOneQuestionWithAWaitWindowAboveThirty)
{
    auto dialog = std::make_shared<test_support::RecordingDialog>();
    TOrvAppComponentFactory::Instance().SetDialog(dialog);
    const auto restore = OnScopeExit([] { TOrvAppComponentFactory::Instance().Reset(); });
    for (int i = 1; i <= 40; ++i)
        access.ExecSQL(QStringLiteral("insert into VISITS values (%1, 1, 'visit %1')").arg(i));
    struct Case {
        int marked;
        bool yes;
        int left;
        bool waitWindow;
    };
    // 30 and 31 stand on the two sides of the limit for the wait window. The rows left are 40
    // minus the marked ones: 40 - 30 = 10 and 40 - 31 = 9; the declined case keeps all 40.
    for (const Case &c : {Case{3, false, 40, false}, Case{30, true, 10, false}, Case{31, true, 9, true}}) {
        SCOPED_TRACE(c.marked);
        editor.reset();
        open(dsEdit, 1, true);
        TDataSource source;
        source.SetDataSet(detail);
        // A local object with the editor as its parent. It is destroyed at the end of the pass,
        // before the next pass frees the editor, so the editor does not delete it a second time.
        TPowerDBGrid grid(editor.get());
        grid.SetDataSource(&source);
        for (int k = 1; k <= c.marked; ++k)
            grid.SetKeyMarked(QString::number(k), true);
        dialog->yes = c.yes;
        dialog->messages.clear();
        editor->GridDeleteDetail(&grid);
        EXPECT_EQ(dialog->messages, QStringList{QStringLiteral("Удалить выбранные записи?")});
        EXPECT_EQ(detail->RecordCount(), c.left);
        EXPECT_EQ(editor->LastDeleteWaitWindow() != nullptr, c.waitWindow);
        // The marks are cleared only when the deletion is confirmed; after a "no" the user keeps
        // the selection.
        EXPECT_EQ(grid.MarkedKeys().isEmpty(), c.yes);
        // The deletions are saved with the record.
        ASSERT_TRUE(editor->SaveRecord());
        EXPECT_EQ(count("VISITS"), c.yes ? 40 - c.marked : 40);
        // The table is refilled with the same 40 rows, so that the expected counts of the next
        // case do not depend on this one.
        access.ExecSQL("delete from VISITS");
        for (int i = 1; i <= 40; ++i)
            access.ExecSQL(QStringLiteral("insert into VISITS values (%1, 1, 'visit %1')").arg(i));
        grid.SetDataSource(nullptr);
    }
    // A grid without a cache.
    TPowerDBGrid bare(editor.get());
    try {
        editor->GridDeleteDetail(&bare);
        FAIL() << "deleted without a cache";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TDBEditForm.GridDeleteDetail: can`t find DBCache!"));
    }
}

TEST_F(EditForm, FieldsTaggedOneAreRequiredAndAMissingRequiredKeyIsDrawn)
{
    access.ExecSQL("update METAFIELD set REQUIRED = 'T' where TABLE_NAME = 'PATIENTS' and FIELD_NAME = 'PATIENTS_ID'");
    access.ExecSQL("insert into ID_VALUES values ('PATIENTS', 100)");
    access.LoadMetadata();
    struct Case {
        const char *name; // nullptr: null
        int tag;
        bool excepted;
        bool missing;
    };
    // The metadata requires only the key here, so NAME is asked for through its tag alone. Null
    // passes with tag 0, null and an empty string are both refused with tag 1, and an entry in
    // RequiredExceptions outweighs the tag.
    const Case cases[] = {
        {"Newcomer", 1, false, false}, {nullptr, 0, false, false}, {nullptr, 1, false, true},
        {"", 1, false, true},          {nullptr, 1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.name ? c.name : "null") << " tag " << c.tag);
        editor.reset();
        open(dsInsert, 0);
        TField *name = editor->FieldByName("NAME");
        name->Tag = c.tag;
        if (c.name)
            name->SetAsString(QString::fromLatin1(c.name));
        if (c.excepted)
            editor->RequiredExceptions << QStringLiteral("NAME");
        if (c.missing) {
            try {
                editor->SaveRecord();
                FAIL() << "saved without a name";
            } catch (const EDBKernelUserAbort &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Le champ 'NAME' doit comporter une valeur."));
            }
            EXPECT_EQ(editor->CurrentCache()->State(), dsInsert);
            continue;
        }
        // The key left empty is drawn instead of reported.
        ASSERT_TRUE(editor->SaveRecord());
        const int key = editor->FieldByName("PATIENTS_ID")->AsInteger();
        EXPECT_GT(key, 100);
        EXPECT_EQ(count(QStringLiteral("PATIENTS where PATIENTS_ID = %1").arg(key)), 1);
    }

    // Any other data set: only the fields tagged 1 are asked for.
    TClientDataSet rows;
    rows.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
    rows.FieldDefs().Add(QStringLiteral("NOTE"), ftString, 10);
    rows.CreateDataSet();
    rows.FieldByName("CODE")->Tag = 1;
    rows.FieldByName("CODE")->SetDisplayLabel(QStringLiteral("Code"));
    rows.Append();
    try {
        editor->CheckRequiredFields(&rows, {});
        FAIL() << "a row without its code passed";
    } catch (const EDBKernelUserAbort &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Le champ 'Code' doit comporter une valeur."));
    }
    rows.FieldByName("CODE")->SetAsString(QStringLiteral("A"));
    EXPECT_NO_THROW(editor->CheckRequiredFields(&rows, {}));
}

TEST_F(EditForm, ADetailGridReadsItsSettingsWhenItsDetailFirstOpens)
{
    for (int i = 1; i <= 2; ++i)
        access.ExecSQL(QStringLiteral("insert into VISITS values (%1, %1, 'visit %1')").arg(i));
    struct Case {
        QString flag;
        bool read;
    };
    // The flag -1 asks for the saved settings to be read at the first opening, 1 says that this is
    // already done. After the opening both cases hold 1.
    for (const Case &c : {Case{QStringLiteral("-1"), true}, Case{QStringLiteral("1"), false}}) {
        SCOPED_TRACE(c.flag.toStdString());
        editor.reset();
        auto source = std::make_unique<TDataSource>();
        std::unique_ptr<TPowerDBGrid> grid;
        open(dsEdit, 1, true, nullptr, false, false, [&](TRecordingEditor *e) {
            source->SetDataSet(detail);
            grid = std::make_unique<TPowerDBGrid>(e);
            grid->setObjectName(QStringLiteral("VisitsGrid"));
            grid->SetDataSource(source.get());
            // The saved set shows two columns.
            detail->Open();
            for (const char *f : {"VISITS_ID", "NOTE"})
                grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
            SaveGridProps(grid.get());
            // Two columns are saved and one is then removed from the grid. So a count of 2 after
            // the opening can only come from the settings, and 1 means that they were not read.
            grid->Columns()->Delete(1);
            detail->Close();
            e->DetailGrids.append({c.flag, grid.get()});
        });
        EXPECT_EQ(grid->Columns()->Count(), c.read ? 2 : 1);
        EXPECT_EQ(editor->DetailGrids.first().Flag, QStringLiteral("1"));
        EXPECT_EQ(detail->PacketRecords, -1);
        // Another record does not read them again.
        grid->Columns()->Add()->SetFieldName(QStringLiteral("PATIENTS_ID"));
        // The extra column serves as a marker: 2 + 1 = 3 after the first case. Reading the
        // settings again would bring the grid back to the two saved columns.
        editor->ReopenDetails(true);
        EXPECT_EQ(grid->Columns()->Count(), c.read ? 3 : 2);
        EXPECT_EQ(detail->RecordCount(), 1);
        // The grid refers to the source and has the editor as its parent, so it is freed before
        // either of them.
        grid.reset();
    }
}

TEST_F(EditForm, CachesOfOwnedWindowsAreDetailsAndTheirGridOperatorsSaveTheRecord)
{
    QWidget window;
    TDBCache *visits = nullptr;
    TGridOperator *op = nullptr;
    open(dsEdit, 1, false, nullptr, false, false, [&](TRecordingEditor *e) {
        auto *r = new TDBRequest(&window);
        r->SetDBAccess(&access);
        r->ParentPacketRecords = false;
        r->PacketRecords = -1;
        metafixture::AddFrom(r, QStringLiteral("VISITS"), QStringLiteral("V"))->SetUpdates(true);
        metafixture::AddColumn(r, QStringLiteral("*"), QStringLiteral("V"));
        visits = new TDBCache(&window);
        visits->SetRequest(r);
        visits->CachedUpdates = true;
        visits->SetMaster(e->EditCache);
        op = new TGridOperator(&window);
        // Neither the cache nor the grid operator belongs to the editor. It can find them only
        // through this list, so the window has to be entered before the record is opened.
        e->OwnedWindows << &window;
    });
    ASSERT_EQ(editor->DetailCaches(), QList<TDBCache *>{visits});
    EXPECT_EQ(op->OwnerForm, editor.get());
    ASSERT_TRUE(op->SaveHook);
    // The hook saves the record with the detail's pending rows.
    visits->Append();
    visits->FieldByName("VISITS_ID")->SetAsInteger(7);
    visits->Post();
    EXPECT_EQ(visits->FieldByName("PATIENTS_ID")->AsInteger(), 1);
    op->SaveHook(visits);
    EXPECT_EQ(count("VISITS where PATIENTS_ID = 1"), 1);
    EXPECT_EQ(editor->Mode(), dsEdit);
    // Nothing pending: nothing saved.
    editor->Calls.clear();
    op->SaveHook(visits);
    // The hook may be called at any time: without pending changes it does not even ask the accept
    // event.
    EXPECT_TRUE(editor->Calls.isEmpty());
    // Freed here because `window` is a local that owns the cache and the operator the editor
    // refers to; the editor must be gone before they are.
    editor.reset();
}

TEST_F(EditForm, AClickOnTheKeyColumnMapsARowAndMapRowsDrawTheirOwnKeys)
{
    table("MAPS", "MAPS_ID", {{"MAPS_ID", dtInteger}, {"PATIENTS_ID", dtInteger}, {"MAP_ID", dtInteger}});
    access.ExecSQL("create table MAPS(MAPS_ID int not null primary key, PATIENTS_ID int, MAP_ID int)");
    for (int i = 1; i <= 2; ++i)
        access.ExecSQL(QStringLiteral("insert into MAPS values (%1, null, null)").arg(i));
    access.ExecSQL("insert into ID_VALUES values ('MAPS', 50)");
    access.LoadMetadata();
    open(dsBrowse, 2);
    auto *r = new TDBRequest(editor.get());
    r->SetDBAccess(&access);
    r->ParentPacketRecords = false;
    r->PacketRecords = -1;
    metafixture::AddFrom(r, QStringLiteral("MAPS"), QStringLiteral("M"))->SetUpdates(true);
    metafixture::AddColumn(r, QStringLiteral("*"), QStringLiteral("M"));
    r->Order().Add()->SetText(QStringLiteral("MAPS_ID"));
    auto *maps = new TDBCache(editor.get());
    maps->SetRequest(r);
    maps->CachedUpdates = true;
    maps->Open();
    TDataSource source;
    source.SetDataSet(maps);
    TPowerDBGrid grid(editor.get());
    grid.SetDataSource(&source);
    TColumn *keyColumn = grid.Columns()->Add();
    keyColumn->SetFieldName(QStringLiteral("PATIENTS_ID"));
    TColumn *idColumn = grid.Columns()->Add();
    idColumn->SetFieldName(QStringLiteral("MAPS_ID"));
    auto mapped = [&] { return maps->FieldByName("PATIENTS_ID")->AsInteger(); };

    struct Case {
        bool edit;
        bool readOnly;
        TColumn *column;
        int mappedTo; // the row's link after the click
        int mapId;
    };
    // The cases build on each other and run in this order on the same row. The first three change
    // nothing; the fourth sets PATIENTS_ID to the record's key 2 and MAP_ID to the row's own key
    // 1; the fifth clicks the same cell and clears both. A null field reads as 0.
    const Case cases[] = {
        {false, false, keyColumn, 0, 0}, // view mode
        {true, true, keyColumn, 0, 0},   // read-only grid
        {true, false, idColumn, 0, 0},   // another column
        {true, false, keyColumn, 2, 1},  // mapped
        {true, false, keyColumn, 0, 0},  // unmapped again
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "edit " << c.edit << " read-only " << c.readOnly);
        if (c.edit && editor->Mode() == dsBrowse)
            editor->tbEditClick();
        grid.SetReadOnly(c.readOnly);
        maps->First();
        editor->MapRecord(c.column);
        EXPECT_EQ(mapped(), c.mappedTo);
        EXPECT_EQ(maps->FieldByName("MAP_ID")->AsInteger(), c.mapId);
        // The row must be posted already: a map row left in edit state would not yet be in the log
        // that the record's save writes.
        EXPECT_EQ(maps->State(), dsBrowse);
    }
    EXPECT_EQ(editor->CurrentCache()->State(), dsEdit);

    // A mapped row without a key of its own draws one under its table's
    // name; an unmapped row is passed over.
    QString keyName;
    editor->GetMapCacheIDValuesKeyName(maps, keyName);
    EXPECT_EQ(keyName, QStringLiteral("MAPS"));
    maps->Append();
    maps->FieldByName("PATIENTS_ID")->SetAsInteger(2);
    // RedirectMap() answers through this variable: 1 when the row was given a key and posted, 2
    // when it was passed over. The first row counts as unmapped because the last click above
    // cleared it.
    int result = 0;
    editor->RedirectMap(maps, result);
    EXPECT_EQ(result, 1);
    EXPECT_GT(maps->FieldByName("MAPS_ID")->AsInteger(), 50);
    EXPECT_EQ(maps->State(), dsBrowse);
    maps->First();
    editor->RedirectMap(maps, result);
    EXPECT_EQ(result, 2);

    // Cell colours: the key column and rows not highlighted get the window
    // background.
    struct Cell {
        QString field;
        bool highlight;
        TColor back;
    };
    for (const Cell &c : {Cell{QStringLiteral("PATIENTS_ID"), true, clWindow},
                          Cell{QStringLiteral("MAPS_ID"), false, clWindow},
                          Cell{QStringLiteral("MAPS_ID"), true, clRed}}) {
        // The background starts as red, so an untouched colour can be told from one that was set
        // to clWindow. Only the highlighted cell outside the key column keeps it.
        TColor font = clBlack, back = clRed;
        QString text;
        editor->GetMapCellParams(&grid, c.field, font, back, text, c.highlight);
        EXPECT_EQ(back, c.back) << c.field.toStdString() << " " << c.highlight;
    }
    grid.SetDataSource(nullptr);
}

} // namespace test_editform_cpp
