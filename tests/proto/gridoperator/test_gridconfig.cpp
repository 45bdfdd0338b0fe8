// The grid configuration dialog over a list of items: publishing chosen
// groups by version, the shared set saved and loaded with and without the
// rights, the reload interval's floor, titles in two languages and as
// two-level paths, sum filters kept per field, restoring the defaults, and
// reassigning the list's statistic query.
#include "orv_lib/proto/ui/gridoperator/gridconfig.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/ui/krncontrols.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/lists/reassignqueries.h"
#include "orv_lib/proto/ui/controls/langfieldedit.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/dbgridedit.h"
#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/proto/ui/grid/configassistant.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/gridoperator/sumfilterdlg.h"
#include "orv_lib/proto/ui/lookup/lookupbutton.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rttree.h"
#include "orv_lib/rights/ui/rtedit.h"
#include "orv_lib/rights/ui/rterrordlg.h"
#include "orv_lib/rights/ui/rtuserschema.h"

#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/manual_delay_clock.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_gridconfig_cpp {

// A list window (its grid's settings are a list's).
class ListWindow : public QWidget, public IGridPropsListForm
{
public:
    // The grid property code sees this window through IGridPropsListForm, so the overrides need
    // only neutral answers: no marker column work and zero sizes for the memo viewer and the extra
    // fields panel.
    void SetupMarkerColumn() override {}
    int MemoViewerHeight() const override { return 0; }
    int ExtFieldsPanelSize() const override { return 0; }
};

// One declaration feeds the METAFIELD row, the column of the created table, the select item of the
// request and the display label, so these four stay in step when a field is added.
struct FieldDecl {
    const char *name;
    int type;
    // Pasted after the name into the create table statement, so it must be complete SQL,
    // constraints included.
    const char *sqlType;
    const char *label;
};

// The order carries meaning: it gives ORD 1 to 5, the column order of the table and the order of
// the select list. SetUp inserts the rows by position, and the test of the restored defaults
// expects this sequence, so reordering the entries breaks both.
const FieldDecl ItemFields[] = {{"ITEMS_ID", dtInteger, "int not null primary key", "Код"},
                                {"NAME", dtString, "varchar(30)", "Название"},
                                {"PRICE", dtMoney, "money", "Цена"},
                                {"QTY", dtInteger, "int", "Количество"},
                                {"CODE", dtString, "varchar(10)", "Шифр"}};

// The first visible top-level widget of a class (a modal dialog opened by
// the dialog under test).
template <class W>
W *shown()
{
    // Hidden widgets are skipped, so a dialog that was closed but not yet deleted is not taken for
    // one that has just opened.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = dynamic_cast<W *>(w); d && d->isVisible())
            return d;
    // Null is an ordinary answer here: the tests poll this function in qWaitFor until the dialog
    // appears.
    return nullptr;
}

class GridConfig : public kernel_db::StandinAccessTest
{
protected:
    GridConfig() : StandinAccessTest(QStringLiteral("gridconfig")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // A process-wide switch, like the database languages set below; TearDown puts both back so
        // that later fixtures don't inherit them.
        InsertRequestDebugInfoEnabled() = false;
        TDBAccess::RegisterDefaultDBAccess(&access);
        // Language 2 is the current one. The title test relies on it: the text entered for LangID
        // 2 is what TITLE shows and what stands first in TITLE_LANG.
        access.SetLanguage(2);
        SetDatabaseLanguages({1, 2});
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                      "values ('ITEMS', 'ITEMS_ID', '', 'T')"));
        QStringList columns;
        int ord = 0;
        for (const FieldDecl &f : ItemFields) {
            // The four values go into one arg call, which fills the placeholders in a single pass,
            // so a percent sign inside a label could not be taken for a placeholder. For NAME the
            // row gets ORD 2 and the custom text Label=Название.
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values ('ITEMS', %1, %2, %3, 'F', 'T', 30, %4)")
                               .arg(SqlStr(QLatin1String(f.name)), QString::number(++ord), QString::number(f.type),
                                    SqlStr(QStringLiteral("Label=") + QString::fromUtf8(f.label))));
            columns << QLatin1String(f.name) + QLatin1Char(' ') + QLatin1String(f.sqlType);
        }
        // The joined list begins "ITEMS_ID int not null primary key, NAME varchar(30)". The
        // inserts that follow name no columns and depend on this order.
        access.ExecSQL(QStringLiteral("create table ITEMS(%1)").arg(columns.join(QStringLiteral(", "))));
        access.ExecSQL("insert into ITEMS values (1, 'Bandage', 10, 1, 'B1')");
        access.ExecSQL("insert into ITEMS values (2, 'Syringe', 5, 2, 'S1')");
        // Comes after the METATABLE and METAFIELD rows, which have to be there when the metadata
        // is read, and before the request that uses the table.
        access.LoadMetadata();
        request.SetDBAccess(&access);
        request.From().Add()->SetTableName(QStringLiteral("ITEMS"));
        for (const FieldDecl &f : ItemFields) {
            TSelectItem *s = request.Select().Add();
            s->SetText(QLatin1String(f.name));
            s->SetOrigin(QStringLiteral("ITEMS"));
        }
        cache.SetRequest(&request);
        window.resize(700, 300);
        // The window is the parent and deletes the grid, so the fixture keeps a plain pointer. The
        // window must therefore outlive whatever still uses that pointer.
        grid = new TPowerDBGrid(&window);
        grid->setObjectName(QStringLiteral("grid"));
        grid->setGeometry(0, 0, 700, 300);
        source.SetDataSet(&cache);
        grid->SetDataSource(&source);
        // The operator gets a clock of its own that the test controls, so its delays don't depend
        // on real time.
        op = new TGridOperator(&window, std::make_unique<test_support::ManualDelayClock>());
        op->SetPowerDbGrid(grid);
        op->TableName = QStringLiteral("ITEMS");
        // The save key names both the section and the first half of the settings file. Together
        // with the table name it leads to Items_ITEMS.ini, which optionsFile() rebuilds by hand;
        // the two must agree.
        op->OnGetSaveKey = [](QObject *, QString &key) { key = QStringLiteral("Items"); };
        cache.Open();
        op->SetCursor(&cache);
        // The labels are set on the open cache and before RebuildColumns, so that the rebuilt
        // columns can pick them up.
        for (const FieldDecl &f : ItemFields)
            cache.FieldByName(QLatin1String(f.name))->SetDisplayLabel(QString::fromUtf8(f.label));
        grid->Columns()->RebuildColumns();
        // The list has saved its columns once: its own set is read.
        TGridPropReader r;
        r.Key = QStringLiteral("ITEMS");
        r.Name = QStringLiteral("Items");
        // Writes the current columns as the user's own set, since r.Global is left alone here;
        // putKeys() sets it to choose between the two sets.
        WriteColumnsFile(grid->Columns(), r.GetColumnsFileForWrite(true));
        // Puts the profile under the fixture's own folder tree, so the settings the tests write
        // stay out of a real user's profile. TearDown clears the path again.
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        // Messages are collected instead of shown, which keeps the tests from blocking on a box.
        // The hook captures this, so TearDown has to remove it before the fixture goes.
        TOrvAppComponentFactory::SetShowMessageHook([this](const QString &m, TMsgDlgType) { messages << m; });
        // Shared with the factory: the fixture keeps its own reference to set the answer in yes
        // and to count the messages asked through it.
        dialogs = std::make_shared<test_support::RecordingDialog>();
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
    }
    // Takes things down from the user's end inwards. The dialog holds pointers to the operator,
    // the cache and the grid, so it goes first; the operator goes while the grid and the cache
    // still exist; the hooks, caches and global settings follow, and the base fixture comes last
    // because the access is still in use until then.
    void TearDown() override
    {
        TOrvAppComponentFactory::SetShowMessageHook(nullptr);
        TOrvAppComponentFactory::Instance().Reset();
        dlg.reset();
        delete op;
        // Members are destroyed in reverse order of declaration, so the source dies before the
        // window that owns the grid. Without this the grid would be left pointing at a destroyed
        // source.
        grid->SetDataSource(nullptr);
        cache.SetRequest(nullptr);
        // Runs for each test of the fixture, signed in or not. The tests of rights also call it on
        // leaving their scope, so it is called twice there.
        FinalizeCurrentRights();
        GridListDocumentHook() = nullptr;
        LookupStatReportFileSelector() = nullptr;
        TConfigAssistant::Free();
        FreeReassignQueriesCache();
        TDBAccess::UnregisterDefaultDBAccess(&access);
        KrnEnv().UserProfilePath.clear();
        SetDatabaseLanguages({1, 2, 3, 4});
        InsertRequestDebugInfoEnabled() = true;
        StandinAccessTest::TearDown();
    }
    // Replaces the current dialog with a fresh one that reads the stored settings anew. The old
    // dialog is destroyed by the assignment, so a reference from an earlier call must not be used
    // afterwards.
    TfGridConfig &open()
    {
        // A dialog that a test left open is cancelled first, so that it is closed the way a user
        // would close it and not destroyed while still on screen.
        if (dlg && dlg->isVisible())
            dlg->reject();
        dlg = std::make_unique<TfGridConfig>();
        // The grid, cache and operator have to be in place before LoadSettings, which works from
        // them.
        dlg->Grid = grid;
        dlg->Cache = &cache;
        dlg->Operator = op;
        dlg->LoadSettings();
        dlg->show();
        // An EXPECT and not an ASSERT, because the function has to return a reference and ASSERT
        // can only leave a void function.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        return *dlg;
    }
    // Moves the dialog's field table to the record of a field. A failed ASSERT leaves just this
    // helper, not the test, which goes on with the previous record.
    void goTo(const char *field)
    {
        ASSERT_TRUE(dlg->TFields->Locate(QStringLiteral("NAME"), QLatin1String(field), {})) << field;
    }
    // A real click on a cell of the current row of GFields.
    void clickCell(const QString &column)
    {
        TPowerDBGrid *g = dlg->GFields;
        const int col = g->Columns()->IndexOf(g->Columns()->FindColumnByFieldID(column));
        // Without a current index the row would be -1, which has no cell to click, so the first
        // row stands in for it.
        const int row = g->currentIndex().row() >= 0 ? g->currentIndex().row() : 0;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->DataCellRect(col, row).center());
    }
    // Reads one column of a field's record as text, so a flag comes back as "True" or "False". The
    // lookup leaves the table on that field: a test that next acts on the current record must
    // allow for it.
    QString row(const char *field, const char *column)
    {
        goTo(field);
        return dlg->TFields->FieldByName(QLatin1String(column))->AsString();
    }
    // Path of the settings file of the shared or the user's own set. The file name is the reader's
    // Name, an underscore and its Key.
    static QString optionsFile(bool shared)
    {
        TGridPropReader r;
        r.Key = QStringLiteral("ITEMS");
        r.Name = QStringLiteral("Items");
        return r.GetFolder(true, shared) + QStringLiteral("Items_ITEMS.ini");
    }
    static QString key(bool shared, const QString &name)
    {
        // The ini cache is dropped first so that the value comes from the file on disk, not from a
        // copy kept since an earlier read.
        FreeIniFileCash();
        TIniFileFake ini(optionsFile(shared));
        // The default tells a key that was never written from one stored as an empty string.
        return ini.ReadString(QStringLiteral("Items"), name, QStringLiteral("<none>"));
    }
    static QString version(bool shared, TGridPropGroup g) { return key(shared, TGridPropReader::VersionKey(g)); }
    // Prepares a stored set: the given keys in the settings file plus a columns file of the same
    // scope, because a set consists of both.
    void putKeys(bool shared, const QList<QPair<QString, QString>> &keys)
    {
        TIniFileFake ini(optionsFile(shared));
        for (const auto &k : keys)
            ini.WriteString(QStringLiteral("Items"), k.first, k.second);
        // The changes are written out before the cache is freed, so the code under test finds them
        // when it opens the file again.
        ini.UpdateFile();
        FreeIniFileCash();
        TGridPropReader r;
        r.Key = QStringLiteral("ITEMS");
        r.Name = QStringLiteral("Items");
        r.Global = shared;
        WriteColumnsFile(grid->Columns(), r.GetColumnsFileForWrite(true));
    }
    // A signed-in user whose profile knows the rights of the lists.
    void signIn()
    {
        access.ExecSQL("create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), DATA image)");
        access.ExecSQL("create table RT_USER(RT_USER_ID int not null primary key, MEDECINS_ID int, RT_ROLE_ID int, "
                       "DATA image)");
        access.ExecSQL("create table RT_GLOB(RT_GLOB_ID int not null primary key, DATA image)");
        // Three numbers are in play: user 9 has role 7 and belongs to the MEDECINS record 100. The
        // rights are loaded by 100, the person's number, not by the user's own key. Both DATA
        // columns are null, so the tests set the rights they need on the loaded profile.
        access.ExecSQL("insert into RT_ROLE values (7, 'NURSE', null)");
        access.ExecSQL("insert into RT_USER values (9, 100, 7, null)");
        TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
        TdmOrvUserRightsSchema::EnsureSchema();
        LoadCurrentUserRights(100, &access);
    }
    // Closes the insufficient-rights dialog once it shows, counting it.
    void closeRightsErrorWhenShown()
    {
        // Has to be called before the click that may open the dialog: a modal dialog holds up the
        // click, and the timer then runs inside the dialog's event loop. The result of the wait is
        // dropped because no dialog is a valid outcome; the 300 ms limit keeps that outcome short.
        QTimer::singleShot(0, [this] {
            (void)QTest::qWaitFor([] { return shown<TfrmRTError>() != nullptr; }, 300);
            if (TfrmRTError *f = shown<TfrmRTError>()) {
                ++rightsErrors;
                f->btnOK->click();
            }
        });
    }

    // Declared first and so destroyed last: the folders outlast the members that may still have
    // files in them.
    test_support::FormsFolders forms;
    ListWindow window;
    TDBRequest request;
    TDBCache cache;
    TDataSource source;
    TPowerDBGrid *grid = nullptr;
    TGridOperator *op = nullptr;
    std::unique_ptr<TfGridConfig> dlg;
    // Texts caught by the message hook. Tests that compare them clear the list or expect it empty.
    QStringList messages;
    std::shared_ptr<test_support::RecordingDialog> dialogs;
    // Grows with each rights dialog closed, so a test sets it to zero before the action it wants
    // to count.
    int rightsErrors = 0;
};

TEST_F(GridConfig, PublishingRaisesOnlyTheChosenGroupsInBothSets)
{
    struct Case {
        const char *name;
        // Object names of the check boxes in the selection dialog; raised lists the groups these
        // boxes stand for, in the same order.
        QList<const char *> boxes;
        QList<TGridPropGroup> raised;
    } cases[] = {
        {"sort", {"cbSort"}, {gpgSort}},
        {"several", {"cbFields", "cbSearch", "cbParams"}, {gpgFields, gpgSearch, gpgParams}},
    };
    for (const Case &c : cases) {
        QList<QPair<QString, QString>> keys;
        // Each group starts at version 3 in the shared set. A published group must then read 4,
        // while an untouched one still reads 3, so raising too many groups is noticed as well.
        for (int g = 0; g < GridPropGroupCount; ++g)
            keys << qMakePair(TGridPropReader::VersionKey(TGridPropGroup(g)), QStringLiteral("3"));
        putKeys(true, keys);
        TfGridConfig &d = open();
        // Stays -1 if the callback never reaches the count, which the later comparison with 1 then
        // reports.
        int selectMessages = -1;
        // Queued before the click on bSaveAll, because that click does not return while the
        // selection dialog is open. The captured locals are alive for the same reason: the
        // callback runs during the click.
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(QTest::qWaitFor([] { return shown<TfGridConfigSelect>() != nullptr; }, 2000));
            TfGridConfigSelect *s = shown<TfGridConfigSelect>();
            // Leaves just the callback when the dialog is absent; without it the lines below would
            // use a null pointer.
            ASSERT_TRUE(s);
            // Nothing ticked: told so, and the dialog stays.
            const qsizetype before = dialogs->messages.size();
            QTest::mouseClick(s->cOK, Qt::LeftButton);
            selectMessages = int(dialogs->messages.size() - before);
            EXPECT_TRUE(s->isVisible());
            for (const char *box : c.boxes)
                s->findChild<QCheckBox *>(QLatin1String(box))->click();
            QTest::mouseClick(s->cOK, Qt::LeftButton);
        });
        QTest::mouseClick(d.bSaveAll, Qt::LeftButton);
        EXPECT_EQ(messages, QStringList()) << c.name;
        EXPECT_EQ(selectMessages, 1) << c.name;
        EXPECT_TRUE(d.isVisible()) << c.name;
        for (int g = 0; g < GridPropGroupCount; ++g) {
            const bool raised = c.raised.contains(TGridPropGroup(g));
            EXPECT_EQ(version(true, TGridPropGroup(g)), raised ? QStringLiteral("4") : QStringLiteral("3"))
                << c.name << " group " << g;
            if (raised) {
                // The own set is checked for the published groups alone; the test makes no claim
                // about the versions of the others there.
                EXPECT_EQ(version(false, TGridPropGroup(g)), QStringLiteral("4")) << c.name << " group " << g;
            }
        }
        // A user whose own set is older takes the published groups at the
        // next read.
        TGridPropReader r;
        // This reader gets its table from the cache instead of an explicit Key, and reads the sets
        // as a list would.
        r.SetCache(&cache);
        r.Name = QStringLiteral("Items");
        r.ReadAll();
        for (TGridPropGroup g : c.raised)
            EXPECT_EQ(r.Version[g], 4) << c.name;
        // The dialog goes before its files do, and the ini cache is emptied last, so the next case
        // starts without versions from this one.
        dlg.reset();
        QFile::remove(optionsFile(false));
        QFile::remove(optionsFile(true));
        FreeIniFileCash();
    }
}

TEST_F(GridConfig, SharedSetNeedsTheRightsUnlessTheListIsRightsFree)
{
    signIn();
    // A scope guard, so the rights modules are shut down even when a failed ASSERT leaves the test
    // early, and before TearDown takes the database access away.
    const auto rightsOff = OnScopeExit([] {
        FinalizeCurrentRights();
        FinalizeRightsUnit();
        TRTEdit::FinalizeEditors();
        FinalizeUserRightsSchema();
    });
    struct Case {
        const char *name;
        bool right;
        bool rightsFree;
        // Expected result: the shared set is written when the user has the right or the list is
        // free of rights, and not otherwise.
        bool written;
    } cases[] = {
        {"no right", false, false, false},
        {"right", true, false, true},
        {"rights-free list", false, true, true},
    };
    for (const Case &c : cases) {
        QFile::remove(optionsFile(true));
        FreeIniFileCash();
        // Both rights are switched together, so this table shows that the buttons obey them but
        // not which right belongs to which button.
        CurrentUserProfile()->GetValue(QStringLiteral("dskGlobalSave"))->SetAsBoolean(c.right);
        CurrentUserProfile()->GetValue(QStringLiteral("dskGlobalUpdateGridCfg"))->SetAsBoolean(c.right);
        op->RightsFree = c.rightsFree;
        TfGridConfig &d = open();
        d.cbShowLookup->setChecked(true);
        rightsErrors = 0;
        closeRightsErrorWhenShown();
        QTest::mouseClick(d.bSaveGl, Qt::LeftButton);
        EXPECT_EQ(rightsErrors, c.written ? 0 : 1) << c.name;
        EXPECT_EQ(key(true, QStringLiteral("ShowLookup")), c.written ? QStringLiteral("1") : QStringLiteral("<none>"))
            << c.name;
        // The global box is unticked after either outcome, so the next plain OK is not taken for a
        // shared save.
        EXPECT_FALSE(d.cbSaveGl->isChecked()) << c.name;
        EXPECT_TRUE(d.isVisible()) << c.name;

        // Publishing asks its own right before anything is chosen.
        rightsErrors = 0;
        int selects = 0;
        // Two watchers wait at once, one for the rights error and one for the group selection,
        // each giving up after 300 ms. Exactly one of the dialogs may come, which the sum of 1
        // below checks before the second line says which.
        closeRightsErrorWhenShown();
        QTimer::singleShot(0, [&] {
            if (QTest::qWaitFor([] { return shown<TfGridConfigSelect>() != nullptr; }, 300)) {
                ++selects;
                shown<TfGridConfigSelect>()->cCancel->click();
            }
        });
        QTest::mouseClick(d.bSaveAll, Qt::LeftButton);
        EXPECT_EQ(rightsErrors + selects, 1) << c.name;
        EXPECT_EQ(selects, c.written ? 1 : 0) << c.name;
        dlg.reset();
    }
}

TEST_F(GridConfig, GridRightAndLocksDecideWhatMayChange)
{
    signIn();
    const auto rightsOff = OnScopeExit([] {
        FinalizeCurrentRights();
        FinalizeRightsUnit();
        TRTEdit::FinalizeEditors();
        FinalizeUserRightsSchema();
    });
    struct Case {
        const char *name;
        // Value of an enumerated right: 2 leaves everything open, 1 is the reduced level. Sorting
        // needs 2 or a rights-free list; grouping follows LockGrouping alone, so it stays enabled
        // at level 1.
        int right;
        bool rightsFree, lockGrouping;
        bool sort, grouping;
    } cases[] = {
        {"full", 2, false, false, true, true},
        {"reduced right", 1, false, false, false, true},
        {"reduced right, rights-free list", 1, true, false, true, true},
        {"grouping locked", 2, false, true, true, false},
    };
    for (const Case &c : cases) {
        // The right and the operator's flags are set before open(), so the new dialog is built on
        // them. The dialog of the previous case is still visible and is cancelled there.
        CurrentUserProfile()->GetValue(QStringLiteral("dskCfgGrid"))->SetAsEnum(quint8(c.right));
        op->RightsFree = c.rightsFree;
        op->LockGrouping = c.lockGrouping;
        TfGridConfig &d = open();
        EXPECT_EQ(d.OrdList->isEnabled(), c.sort) << c.name;
        EXPECT_EQ(d.cbSortMode->isEnabled(), c.sort) << c.name;
        EXPECT_EQ(d.cbReloadData->isEnabled(), c.sort) << c.name;
        EXPECT_EQ(d.HeadList->isEnabled(), c.grouping) << c.name;
        EXPECT_EQ(d.tbAddH->isEnabled(), c.grouping) << c.name;
    }
}

TEST_F(GridConfig, ReducedModeAndRefusedSearchFields)
{
    {
        // Built by hand because SetReduced must come before LoadSettings, and open() leaves no
        // room for it. The inner scope destroys this dialog before the second one opens.
        TfGridConfig d;
        d.SetReduced(true);
        d.Grid = grid;
        d.Cache = &cache;
        d.Operator = op;
        d.LoadSettings();
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_FALSE(d.PC->isTabVisible(d.PC->indexOf(d.pgSearch)));
        EXPECT_FALSE(d.HeaderMainPanel->isVisible());
        ASSERT_TRUE(d.TFields->Locate(QStringLiteral("NAME"), QStringLiteral("PRICE"), {}));
        // PRICE is a money field and can be summed in the full dialog, as the sum filter test
        // shows, so the refusal here comes from the reduced mode and not from the type.
        EXPECT_FALSE(d.ToggleSum());
        EXPECT_FALSE(d.TFields->FieldByName(QStringLiteral("IS_SUM"))->AsBoolean());
    }
    // A search field the operator refuses stays out of the model.
    QStringList asked;
    // Records which fields the dialog asks about and turns down CODE, so the test sees both that
    // the question was put and that the answer was heeded.
    op->OnAddFindField = [&](const QString &f, bool &ok) {
        asked << f;
        ok = f != QStringLiteral("CODE");
    };
    TfGridConfig &d = open();
    d.PC->setCurrentWidget(d.pgSearch);
    QTest::mouseClick(d.bNewMod, Qt::LeftButton);
    // The user picks titles, and the dialog must find the fields: Шифр is the label of CODE,
    // Название that of NAME. Both go into the same slot, T0, so after the refusal of CODE the slot
    // still accepts NAME and F0 holds it.
    for (const char *title : {"Шифр", "Название"}) {
        d.TModels->Edit();
        d.TModels->FieldByName(QStringLiteral("T0"))->SetAsString(QString::fromUtf8(title));
        d.TModels->Post();
    }
    EXPECT_EQ(asked, QStringList({"CODE", "NAME"}));
    EXPECT_EQ(d.TModels->FieldByName(QStringLiteral("F0"))->AsString(), QStringLiteral("NAME"));
}

TEST_F(GridConfig, LoadingTheSharedSetShowsItAndTheNextOkWritesTheColumns)
{
    // The values differ from those of the own set, where ShowLookup is off, so that loading makes
    // a visible difference.
    putKeys(true, {{"ShowLookup", "1"}, {"UseReloadData", "1"}, {"ReloadDataInterval", "30"}});
    TfGridConfig &d = open();
    EXPECT_TRUE(d.bLoadGl->isEnabled());
    EXPECT_FALSE(d.cbShowLookup->isChecked());
    // Declined: nothing changes.
    dialogs->yes = false;
    // The recorded dialog answers with yes, so this click goes through the question and is
    // declined.
    QTest::mouseClick(d.bLoadGl, Qt::LeftButton);
    EXPECT_FALSE(d.cbShowLookup->isChecked());
    dialogs->yes = true;
    QTest::mouseClick(d.bLoadGl, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList());
    EXPECT_TRUE(d.cbShowLookup->isChecked());
    EXPECT_TRUE(d.cbReloadData->isChecked());
    EXPECT_EQ(d.edReloadData->text(), QStringLiteral("30"));
    TGridPropReader r;
    r.Key = QStringLiteral("ITEMS");
    r.Name = QStringLiteral("Items");
    const QString columns = orvwin::LocalPath(r.GetColumnsFileForWrite(false));
    ASSERT_TRUE(QFile::exists(columns));
    // LoadGl's columns file is removed, so finding it again after OK proves that OK wrote it and
    // that it isn't the earlier file.
    QFile::remove(columns);
    QTest::mouseClick(d.bOk, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(key(false, QStringLiteral("ShowLookup")), QStringLiteral("1"));
    EXPECT_TRUE(QFile::exists(columns));
    // The loaded setting reaches the running operator too, not just the file.
    EXPECT_TRUE(op->ShowLookup);
}

TEST_F(GridConfig, ReloadIntervalIsFiveSecondsAtLeast)
{
    TfGridConfig &d = open();
    d.PC->setCurrentWidget(d.pgSearch);
    QTest::mouseClick(d.cbReloadData, Qt::LeftButton);
    ASSERT_TRUE(d.edReloadData->isEnabled());
    const struct {
        // Typed text and what the field shows afterwards. Numbers below 5, such as 2 and -7,
        // become 5, and so does text that is no number; 5 itself is kept, which pins the limit,
        // and 12 passes unchanged.
        const char *typed, *shown;
    } cases[] = {{"2", "5"}, {"abc", "5"}, {"5", "5"}, {"12", "12"}, {"-7", "5"}};
    for (const auto &c : cases) {
        d.edReloadData->setFocus();
        // Selecting the text makes the typed characters replace the last case's value; otherwise
        // 12 would be appended to the 5 left there.
        d.edReloadData->selectAll();
        QTest::keyClicks(d.edReloadData, QLatin1String(c.typed));
        // The correction happens when the edit loses the focus, so the focus is moved elsewhere
        // and the loss awaited before the text is compared.
        d.fPR->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.edReloadData->hasFocus(); }));
        EXPECT_EQ(d.edReloadData->text(), QLatin1String(c.shown)) << c.typed;
    }
    // A value never left through the edit is floored when stored.
    d.edReloadData->setText(QStringLiteral("3"));
    // The text 3 was set by code, so the floor has to be applied on the way to the file as well:
    // it is stored as 5.
    QTest::mouseClick(d.bOk, Qt::LeftButton);
    EXPECT_EQ(key(false, QStringLiteral("ReloadDataInterval")), QStringLiteral("5"));
    EXPECT_EQ(key(false, QStringLiteral("UseReloadData")), QStringLiteral("1"));
}

TEST_F(GridConfig, TitlesInTwoLanguagesAndTwoLevelPaths)
{
    TfGridConfig &d = open();
    QTest::mouseClick(d.cbTitle, Qt::LeftButton);
    // PRICE through the language editor, both languages.
    goTo("PRICE");
    QTimer::singleShot(0, [] {
        EXPECT_TRUE(QTest::qWaitFor([] { return shown<TLangFieldEditFormORV>() != nullptr; }, 2000));
        TLangFieldEditFormORV *f = shown<TLangFieldEditFormORV>();
        ASSERT_TRUE(f);
        // The editors may be single-line or multi-line, so the text is set according to the
        // widget's real class. LangID tells which language an editor serves; the one that isn't 2
        // gets the French text.
        for (QWidget *e : f->Editors) {
            const QString text = e->property("LangID").toInt() == 2 ? QStringLiteral("Деньги|Цена")
                                                                    : QStringLiteral("Argent|Prix");
            if (auto *l = qobject_cast<QLineEdit *>(e))
                l->setText(text);
            else
                qobject_cast<QPlainTextEdit *>(e)->setPlainText(text);
        }
        f->btnOk->click();
    });
    d.GFields->OnEditButtonClick(d.GFields);
    EXPECT_EQ(row("PRICE", "TITLE"), QStringLiteral("Деньги|Цена"));
    // TITLE shows the current language's part, while TITLE_LANG holds the parts of both languages,
    // each after its #code# mark.
    EXPECT_EQ(row("PRICE", "TITLE_LANG"), QStringLiteral("#rus#Деньги|Цена#fra#Argent|Prix"));
    // QTY typed into its title cell: the current language's part only.
    goTo("QTY");
    TPowerDBGrid *g = d.GFields;
    g->setFocus();
    // The title column must be the selected one before F2, since F2 opens the editor on the
    // selected cell.
    g->SelectColumnIndex(g->Columns()->IndexOf(g->Columns()->FindColumnByFieldID(QStringLiteral("TITLE"))));
    QTest::keyClick(g, Qt::Key_F2);
    TPowerDBGridInplaceEdit *editor = g->InplaceEditor();
    ASSERT_TRUE(editor);
    editor->clear();
    // QTest::keyClicks works with Latin characters, so each Cyrillic letter is sent as a key press
    // with key code 0 and the letter as its text.
    for (QChar ch : QStringLiteral("Склад|Остаток")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(editor, &press);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    // Return closes the editor; the record is read after that, when the typed text has been taken
    // over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !g->EditorShown(); }));
    EXPECT_EQ(row("QTY", "TITLE"), QStringLiteral("Склад|Остаток"));
    EXPECT_EQ(row("QTY", "TITLE_LANG"), QStringLiteral("#rus#Склад|Остаток"));
    // Moving QTY above PRICE: the stored titles keep the order.
    goTo("QTY");
    // The cursor is on QTY, and the button moves the current field. Its new place is checked
    // through ORDER after the dialog has been opened again.
    QTest::mouseClick(d.tbFUp, Qt::LeftButton);
    QTest::mouseClick(d.bOk, Qt::LeftButton);
    EXPECT_EQ(key(false, QStringLiteral("UseTitles")), QStringLiteral("1"));
    // The labels take the last level once complex titles are switched on.
    EXPECT_EQ(cache.FieldByName(QStringLiteral("PRICE"))->DisplayLabel(), QStringLiteral("Цена"));

    TfGridConfig &again = open();
    EXPECT_TRUE(again.cbTitle->isChecked());
    EXPECT_EQ(row("PRICE", "TITLE_LANG"), QStringLiteral("#rus#Деньги|Цена#fra#Argent|Prix"));
    EXPECT_EQ(row("PRICE", "TITLE"), QStringLiteral("Деньги|Цена"));
    // The numbers are compared with each other and not with fixed values, since what matters is
    // that QTY comes before PRICE.
    const int price = row("PRICE", "ORDER").toInt();
    EXPECT_LT(row("QTY", "ORDER").toInt(), price);
}

TEST_F(GridConfig, SumFiltersStayWithTheirOwnFields)
{
    TfGridConfig &d = open();
    // NAME is text: never summed.
    for (const char *field : {"NAME", "PRICE", "QTY"}) {
        // The click toggles the sum flag of the field the table stands on, hence goTo() first. For
        // NAME it has no effect; PRICE and QTY are switched on.
        goTo(field);
        clickCell(QStringLiteral("IS_SUM"));
    }
    EXPECT_EQ(row("NAME", "IS_SUM"), QStringLiteral("False"));
    EXPECT_EQ(row("PRICE", "IS_SUM"), QStringLiteral("True"));
    // PRICE has no condition, QTY gets one through the filter dialog.
    goTo("QTY");
    QTimer::singleShot(0, [] {
        EXPECT_TRUE(QTest::qWaitFor([] { return shown<TfSumFlt>() != nullptr; }, 2000));
        TfSumFlt *f = shown<TfSumFlt>();
        ASSERT_TRUE(f);
        // The condition is written with the field's label and comes back as QTY > 1: the dialog
        // turns labels into field names before storing.
        f->eFlt->setText(QStringLiteral("Количество > 1"));
        f->bOk->click();
    });
    d.GFields->OnViewButtonClick(d.GFields);
    d.cbSubSums->setChecked(true);
    QTest::mouseClick(d.bOk, Qt::LeftButton);
    EXPECT_EQ(key(false, QStringLiteral("SubSumFlags")), QStringLiteral("PRICE,QTY"));

    TfGridConfig &again = open();
    EXPECT_TRUE(again.cbSubSums->isChecked());
    // PRICE precedes QTY in the list of sums and has an empty condition. If empty entries were
    // dropped in storage, the condition of QTY would slide to PRICE; this pair of checks would
    // show it.
    EXPECT_EQ(again.SumCondition(QStringLiteral("PRICE")), QString());
    EXPECT_EQ(again.SumCondition(QStringLiteral("QTY")), QStringLiteral("QTY > 1"));
    EXPECT_EQ(row("QTY", "IS_SUM"), QStringLiteral("True"));
}

TEST_F(GridConfig, RestoringDefaultsPutsBackTitlesAndTheRequestsColumnOrder)
{
    // Names a default for NAME alone. On restoring, NAME takes it, while CODE, which has none,
    // falls back to its label Шифр.
    op->OnGetDefaultTitles = [](TFieldDescrList &t) { t.Add(QStringLiteral("NAME"), QStringLiteral("Наименование")); };
    // Takes the columns out of the request's order before the dialog opens, so the order found at
    // the end was restored and not merely kept.
    grid->Columns()->Move(0, 4);
    grid->Columns()->Move(0, 3);
    TfGridConfig &d = open();
    d.DefaultTitles = op->OnGetDefaultTitles;
    goTo("CODE");
    d.TFields->Edit();
    // A title of the user's own, there to be undone by the restore.
    d.TFields->FieldByName(QStringLiteral("TITLE"))->SetText(QStringLiteral("Артикул"));
    d.TFields->Post();
    QTest::mouseClick(d.tbDefault, Qt::LeftButton);
    EXPECT_EQ(row("CODE", "TITLE"), QStringLiteral("Шифр"));
    EXPECT_EQ(row("NAME", "TITLE"), QStringLiteral("Наименование"));
    QTest::mouseClick(d.bOk, Qt::LeftButton);
    QStringList order;
    for (int i = 0; i < grid->Columns()->Count(); ++i)
        order << grid->Columns()->Items(i)->FieldName();
    EXPECT_EQ(order, QStringList({"ITEMS_ID", "NAME", "PRICE", "QTY", "CODE"}));
}

TEST_F(GridConfig, KeyRangeFieldsLeadTheSortListUnlessFree)
{
    cache.SetIndexFieldNames(QStringLiteral("QTY;NAME"));
    // The range gives one value at each end, so it covers the first index field alone: QTY is
    // fixed and NAME remains free to move.
    cache.SetKeyRange({1}, {1});
    ASSERT_EQ(cache.RangeFields(), QStringLiteral("QTY"));
    for (bool free : {false, true}) {
        op->FreeRangeFields = free ? QStringList{QStringLiteral("QTY")} : QStringList();
        TfGridConfig &d = open();
        ASSERT_EQ(d.OrdIntList, QStringList({"QTY", "NAME"}));
        // Number of leading sort fields the user may not move or remove: one for the range on QTY,
        // none once the operator lists QTY as free.
        EXPECT_EQ(d.FixedSortPrefix(), free ? 0 : 1);
        d.OrdList->setCurrentRow(0);
        EXPECT_EQ(d.tbOut->isEnabled(), free);
        EXPECT_EQ(d.tbDown->isEnabled(), free);
        d.OrdList->setCurrentRow(1);
        // Row 1 is NAME. Moving it up would push QTY off the first place, so it is refused while
        // QTY is fixed; taking NAME out harms nothing and stays allowed.
        EXPECT_EQ(d.tbUp->isEnabled(), free);
        EXPECT_TRUE(d.tbOut->isEnabled());
        // The method is called directly as well, because a disabled button alone would not show
        // that the move itself is refused.
        if (!free) {
            EXPECT_FALSE(d.bUpClick(-1));
            EXPECT_EQ(d.OrdIntList, QStringList({"QTY", "NAME"}));
        }
        d.OrdList->setCurrentRow(0);
        // The result tells whether the field was taken out: QTY leaves the list when it is free,
        // otherwise the list stays as it was.
        EXPECT_EQ(d.bOutClick(), free);
        EXPECT_EQ(d.OrdIntList, free ? QStringList({"NAME"}) : QStringList({"QTY", "NAME"}));
    }
}

TEST_F(GridConfig, FontChosenInTheFontDialogIsStored)
{
    TfGridConfig &d = open();
    QTimer::singleShot(0, [] {
        EXPECT_TRUE(QTest::qWaitFor([] { return shown<QFontDialog>() != nullptr; }, 2000));
        if (QFontDialog *f = shown<QFontDialog>()) {
            QFont font = f->currentFont();
            // Only the size is changed, so the stored text can be parsed back and checked by that
            // one number.
            font.setPointSize(14);
            f->setCurrentFont(font);
            f->accept();
        }
    });
    QTest::mouseClick(d.pFont, Qt::LeftButton);
    QFont chosen;
    int color = -1;
    // An ASSERT, since the size of a font that could not be parsed would say nothing.
    ASSERT_TRUE(StringToFont(d.FontText, chosen, color)) << d.FontText.toStdString();
    EXPECT_EQ(chosen.pointSize(), 14);
    QTest::mouseClick(d.bOk, Qt::LeftButton);
    EXPECT_EQ(key(false, QStringLiteral("FontDescr")), d.FontText);

    // A grid that keeps its own font offers no font.
    grid->KeepOwnFont = true;
    // The flag is changed between two calls of open(), as each new dialog decides anew whether the
    // font button is enabled.
    EXPECT_FALSE(open().pFont->isEnabled());
    grid->KeepOwnFont = false;
    EXPECT_TRUE(open().pFont->isEnabled());
}

// Adds to the fixture what reassigning a list's query needs: the table of replacements, a source
// of new keys, a folder of shared documents and hooks that name the grid's document and choose a
// file.
class QueryReassign : public GridConfig
{
protected:
    void SetUp() override
    {
        GridConfig::SetUp();
        access.ExecSQL("create table REASSIGN_QUERIES(REASSIGN_QUERIES_ID int not null primary key, "
                       "FILE_NAME varchar(255), CLASS_NAME varchar(255), REASSIGN_NAME varchar(255))");
        access.ExecSQL("create table ID_VALUES(KEY_NAME varchar(30) not null primary key, LAST_VALUE int)");
        access.ExecSQL("insert ID_VALUES values('REASSIGN_QUERIES', 40)");
        // Hands out a block of numbers and returns the first. With LAST_VALUE 40 and a shift of 1
        // the row becomes 41 and the result is 41 - 1 + 1 = 41; a shift of 3 gives 43 and again
        // 41. An unknown key gets a new row and starts at 1. The procedure is sent by itself,
        // since create procedure must stand alone in its batch.
        access.ExecSQL(
            "create procedure dbo.up_get_id @KeyName varchar(30), @Shift integer, @ID integer output\nas\nbegin\n"
            "  set nocount on\n"
            "  update dbo.ID_VALUES set LAST_VALUE = isnull(LAST_VALUE, 0) + @Shift where KEY_NAME = @KeyName\n"
            "  if @@rowcount = 0\n"
            "    insert dbo.ID_VALUES(KEY_NAME, LAST_VALUE) values(@KeyName, @Shift)\n"
            "  select @ID = LAST_VALUE - @Shift + 1 from dbo.ID_VALUES where KEY_NAME = @KeyName\n"
            "end");
        savedDocs = KrnEnv().SharedDocsPath;
        KrnEnv().SharedDocsPath = docs.path() + QLatin1Char('/');
        // These files really exist in the shared folder, so they can be chosen; Missing.ini in the
        // test below cannot.
        for (const char *name : {"Site items.ini", "Other items.ini"}) {
            QFile f(docs.filePath(QLatin1String(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Main]\n");
        }
        GridListDocumentHook() = [this](QObject *g, QString &file, QString &cls) {
            // Other grids get no document, which is what makes the reader bound to a foreign
            // object return an empty name.
            if (g != grid)
                return false;
            // The blanks and the mixed case are deliberate input: the name must come out as
            // ITEMS.INI:TFITEMSLIST, trimmed and in capitals.
            file = QStringLiteral(" Items.ini ");
            cls = QStringLiteral("TfItemsList");
            return true;
        };
        // Takes the place of the file selection; each test sets choice before it triggers the
        // action.
        LookupStatReportFileSelector() = [this] { return choice; };
        ReassignQueriesCache().Access = &access;
    }
    void TearDown() override
    {
        // The path points into the temporary folder, which disappears with the fixture, so the old
        // path is put back.
        KrnEnv().SharedDocsPath = savedDocs;
        GridConfig::TearDown();
    }
    // Reads the table itself, past the cache, as FILE:CLASS=REPLACEMENT. The query has no order,
    // which is enough for the single row these tests expect.
    QStringList rows()
    {
        QStringList out;
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(QStringLiteral("select FILE_NAME, CLASS_NAME, REASSIGN_NAME from REASSIGN_QUERIES"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("FILE_NAME"))->AsString() + QLatin1Char(':') +
                       q.FieldByName(QStringLiteral("CLASS_NAME"))->AsString() + QLatin1Char('=') +
                       q.FieldByName(QStringLiteral("REASSIGN_NAME"))->AsString();
        return out;
    }
    QTemporaryDir docs;
    QString savedDocs;
    QString choice;
};

TEST_F(QueryReassign, AdministratorsReassignAndRestoreThePlainNamesOfSharedDocuments)
{
    EXPECT_EQ(GetQueryFileName(grid), QStringLiteral("ITEMS.INI:TFITEMSLIST"));
    EXPECT_EQ(GetQueryFileName(nullptr), QString());
    // A property reader bound to the grid asks the same provider; without a
    // grid, or for a grid on another window, it has none.
    InstallGridPropsHooks();
    TGridPropReader r;
    EXPECT_EQ(r.GetQueryFileName(), QString());
    r.Grid = grid;
    EXPECT_EQ(r.GetQueryFileName(), QStringLiteral("ITEMS.INI:TFITEMSLIST"));
    QObject other;
    r.Grid = &other;
    EXPECT_EQ(r.GetQueryFileName(), QString());
    // Known to have no replacement before.
    EXPECT_EQ(ReassignQueriesCache().ReassignedName(QStringLiteral("Items.ini"), QStringLiteral("TfItemsList")), QStringLiteral("Items.ini"));
    // The cases build on each other: an accepted choice replaces the row of the one before, a
    // refused choice leaves it, so the last three still expect Other items.ini. Names with a
    // folder part are refused even where the file name itself exists.
    const struct {
        const char *chosen;
        bool taken;
        const char *row;
    } cases[] = {
        {"Site items.ini", true, "ITEMS.INI:TFITEMSLIST=Site items.ini"},
        {"Other items.ini", true, "ITEMS.INI:TFITEMSLIST=Other items.ini"},
        {"sub/Site items.ini", false, "ITEMS.INI:TFITEMSLIST=Other items.ini"},
        {"..\\Site items.ini", false, "ITEMS.INI:TFITEMSLIST=Other items.ini"},
        {"Missing.ini", false, "ITEMS.INI:TFITEMSLIST=Other items.ini"},
    };
    for (const auto &c : cases) {
        choice = QString::fromUtf8(c.chosen);
        TfGridConfig &d = open();
        EXPECT_TRUE(d.btnReassignQuery->isEnabled());
        messages.clear();
        d.mniReassignQuery->trigger();
        EXPECT_EQ(rows(), QStringList{QString::fromUtf8(c.row)}) << c.chosen;
        // Success closes the dialog and a refusal keeps it open; each gives exactly one message.
        EXPECT_EQ(d.isVisible(), !c.taken) << c.chosen;
        EXPECT_EQ(messages.size(), 1) << c.chosen;
        if (c.taken) {
            EXPECT_EQ(messages.value(0), TfGridConfig::Text(11));
        }
        // The cache follows the table at once.
        EXPECT_EQ(ReassignQueriesCache().ReassignedName(QStringLiteral("items.ini"), QStringLiteral("TfItemsList")),
                  QString::fromUtf8(c.row).section(QLatin1Char('='), 1))
            << c.chosen;
    }

    TfGridConfig &d = open();
    // Restoring deletes the row, after which the cache returns the name just as it was passed in,
    // here in small letters.
    d.mniRestoreQuery->trigger();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(ReassignQueriesCache().ReassignedName(QStringLiteral("items.ini"), QStringLiteral("TfItemsList")), QStringLiteral("items.ini"));
}

TEST_F(QueryReassign, OthersThanAdministratorsChangeNothing)
{
    // Inserted by the fixture's first connection, before the switch to the clerk, so there is a
    // replacement that both actions could change.
    access.ExecSQL("insert REASSIGN_QUERIES values(5, 'Items.ini', 'TfItemsList', 'Site items.ini')");
    kernel_db::ConnectAsClerk(access);
    choice = QStringLiteral("Other items.ini");
    for (bool restore : {false, true}) {
        TfGridConfig &d = open();
        messages.clear();
        (restore ? d.mniRestoreQuery : d.mniReassignQuery)->trigger();
        EXPECT_EQ(rows(), QStringList{QStringLiteral("Items.ini:TfItemsList=Site items.ini")}) << restore;
        // An ASSERT, because first() on an empty list below would end the whole run.
        ASSERT_EQ(messages.size(), 1) << restore;
        EXPECT_TRUE(messages.first().startsWith(QStringLiteral("Необходимы администраторские права"))) << restore;
        EXPECT_TRUE(d.isVisible()) << restore;
    }
}

} // namespace test_gridconfig_cpp
