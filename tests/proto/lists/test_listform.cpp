// The list window over a stand-in table of 25 patients loaded in packets of
// 10: its counts in the status bar, loading more and all rows, reloads that
// keep the current row and the marks, the access-denied and empty-result
// panels, the rights mask of the tool buttons, the row-change delay and
// grouped requests counted as groups.
#include "orv_lib/proto/ui/lists/listform.h"

#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"

#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/meta_tables.h"
#include "tests/support/manual_delay_clock.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace test_listform_cpp {

// The main form as the lists see it: table rights refused for the tables
// in Denied.
class FakeMainForm : public IListMainForm
{
public:
    TDBData *PendingDataModule() override { return Pending; }
    QMenu *MainMenu() override { return nullptr; }
    void WindowButtonClick(TDBListForm *) override {}
    bool CheckTableRight(TDBCache *Cache, int, TDBListForm *) override
    {
        // A null cache is refused, and the name is upper-cased before the lookup, so the entries
        // of Denied must be in upper case to match. The kind of right asked for is ignored: a
        // table is either denied for everything or granted for everything.
        return Cache && !Denied.count(TDBCache::GetDataSetTableName(Cache).toUpper());
    }
    bool IsVisible() const override { return true; }
    // Not owned: the test that sets it keeps the module alive for as long as the list uses it.
    TDBData *Pending = nullptr;
    std::set<QString> Denied;
};

// Counts the calls of the hook and does not pass them on to the base class, so Hooks tells exactly
// how often the form called it.
class TCountingList : public TDBListForm
{
    ORV_COMPONENT_CLASS(TCountingList, TDBListForm)
public:
    explicit TCountingList(QWidget *Owner = nullptr) : TDBListForm(Owner) {}
    void CustomMessageHook() override { ++Hooks; }
    int Hooks = 0;
};

// PATIENTS (25 rows, DOCTORS_ID 1 to 3 in turn) and DOCTORS.
class ListForm : public kernel_db::StandinAccessTest
{
protected:
    ListForm() : StandinAccessTest(QStringLiteral("listform")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // Windows keep their state in the user's folders.
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        // The program name and the profile path belong to the process, not to the fixture, so
        // TearDown clears both. They must be set before a list is opened, because lists keep their
        // state in these folders.
        SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        RegisterGridOperatorModule();
        InsertRequestDebugInfoEnabled() = false;
        table("PATIENTS", "PATIENTS_ID", {{"PATIENTS_ID", dtInteger}, {"NAME", dtString}, {"DOCTORS_ID", dtInteger}});
        table("DOCTORS", "DOCTORS_ID", {{"DOCTORS_ID", dtInteger}, {"NAME", dtString}});
        access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), DOCTORS_ID int)");
        access.ExecSQL("create table DOCTORS(DOCTORS_ID int not null primary key, NAME varchar(30))");
        // The doctor is 1 + i % 3, so patient 1 has doctor 2, patient 2 has doctor 3 and patient 3
        // has doctor 1. Over 25 rows doctor 2 gets nine patients (1, 4, ... 25) and doctors 1 and
        // 3 get eight each. The counting tests rely on these numbers.
        for (int i = 1; i <= 25; ++i)
            access.ExecSQL(QStringLiteral("insert into PATIENTS values (%1, 'Patient %1', %2)").arg(i).arg(1 + i % 3));
        for (int i = 1; i <= 3; ++i)
            access.ExecSQL(QStringLiteral("insert into DOCTORS values (%1, 'Doctor %1')").arg(i));
        access.LoadMetadata();
        // Creating a list without a main form throws, so this has to come before any test opens
        // one.
        SetListMainForm(&main);
        // A copy of the process-wide hooks. Tests may replace single hooks freely, as TearDown
        // assigns the whole set back.
        saved = DBDataEditorHooks();
    }
    void TearDown() override
    {
        // The list goes first, while the main form, the hooks and the connection it works with are
        // still in place. The base class closes the sequence because the list's requests use its
        // connection.
        list.reset();
        SetListMainForm(nullptr);
        DBDataEditorHooks() = saved;
        InsertRequestDebugInfoEnabled() = true;
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        StandinAccessTest::TearDown();
    }
    void table(const QString &name, const QString &keys, const QList<QPair<QString, int>> &fields)
    {
        kernel_db::DescribeTable(access, name, keys, fields);
    }
    // A level cache of the module over a table, ordered by its key, in
    // packets of 10 (the step of "load more" 10 as well).
    static TDBCache *addCache(TDBData *module, TDBAccess *access, const QString &tableName, const QString &key)
    {
        // The request and the cache are both created with the module as owner, and nothing here
        // deletes them.
        auto *r = new TDBRequest(module);
        r->SetDBAccess(access);
        TFromItem *from = r->From().Add();
        from->SetTableName(tableName);
        TSelectItem *all = r->Select().Add();
        all->SetText(QStringLiteral("*"));
        all->SetOrigin(tableName);
        // The fixed order makes the first packet predictable: patients 1 to 10, with the row
        // number equal to PATIENTS_ID. Tests that move by rows or remember a row number depend on
        // it.
        r->Order().Add()->SetText(key);
        r->ParentPacketRecords = false;
        r->PacketRecords = 10;
        r->PacketIncrement = 10;
        auto *c = new TDBCache(module);
        // The object name becomes part of a settings key: the cache over DOCTORS is named
        // DOCTORSCache, and its search settings are kept under Visits_DOCTORSCache.
        c->setObjectName(tableName + QStringLiteral("Cache"));
        c->SetRequest(r);
        return c;
    }
    // Builds a module with one cache per table, in the order given, so the first table supplies
    // the main cache. The key field is taken to be the table name followed by _ID, which a table
    // used here must follow.
    TDBListForm::TDataModuleFactory factory(const QStringList &tables = {QStringLiteral("PATIENTS")})
    {
        // The table names are captured by value because the returned function can outlive the
        // argument. The fixture is captured by pointer for its connection.
        return [this, tables](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            for (const QString &t : tables)
                addCache(m, &access, t, t + QStringLiteral("_ID"));
            return m;
        };
    }
    template <class T = TDBListForm>
    T *open(bool noRightsCheck = false, const QStringList &tables = {QStringLiteral("PATIENTS")})
    {
        // The new list is created completely before reset destroys the previous one, so a second
        // open in the same test has both alive for a moment. If creation throws, reset is never
        // reached and the old list stays.
        list.reset(TDBListForm::CreateListOf<T>(nullptr, factory(tables), noRightsCheck, false, false,
                                                 QStringLiteral("&Patients"), QStringLiteral("Patients")));
        return static_cast<T *>(list.get());
    }
    QString panel(int i) const { return list->SB->PanelText(i); }
    // Reads the current row of the list's current cache, so it is meant for an open cache over
    // PATIENTS.
    int key() const { return list->Cache()->FieldByName(QStringLiteral("PATIENTS_ID"))->AsInteger(); }
    // Asks whether the widget would be visible if the list were shown. Most tests never show the
    // window, and plain isVisible would then be false for every child widget.
    bool shown(QWidget *w) const { return w->isVisibleTo(list.get()); }

    test_support::FormsFolders forms;
    FakeMainForm main;
    TDBDataEditorHooks saved;
    // Declared last, so even without the reset in TearDown it would be destroyed before the main
    // form it refers to.
    std::unique_ptr<TDBListForm> list;
};

TEST_F(ListForm, OpensWithCountsOfTheRequestAndItsFirstPacket)
{
    // Remembers the place in the statement journal before the list opens, so that only the
    // statements sent by opening it are examined.
    const qsizetype from = mark();
    open();
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Patients"));
    EXPECT_EQ(list->Cache()->ListName, QStringLiteral("Patients"));
    // The panels go in pairs, a label and then its number: the total on the server in 1, the
    // loaded rows in 3 and the rows left by the filter in 5. The later tests read just the
    // numbers.
    EXPECT_EQ(panel(0), QStringLiteral("Всего записей"));
    EXPECT_EQ(panel(1), QStringLiteral("25"));
    EXPECT_EQ(panel(2), QStringLiteral("Загружено"));
    EXPECT_EQ(panel(3), QStringLiteral("10"));
    EXPECT_EQ(panel(4), QStringLiteral("Отфильтровано"));
    EXPECT_EQ(panel(5), QStringLiteral("10"));
    EXPECT_EQ(list->Cache()->TotalRecs(), 25);
    // One count, without ORDER BY and without a row limit.
    const QStringList counts = selects(from).filter(QStringLiteral("count(*)"), Qt::CaseInsensitive);
    ASSERT_EQ(counts.size(), 1);
    // Sorting has no effect on a count, and a row limit inside a counted subquery would cap the
    // total at the packet's 10 instead of 25.
    EXPECT_FALSE(counts[0].contains(QStringLiteral("order by"), Qt::CaseInsensitive));
    EXPECT_FALSE(counts[0].contains(QStringLiteral("top"), Qt::CaseInsensitive));
    EXPECT_TRUE(list->LastCountSql().contains(QStringLiteral("CNT")));
    // Rows are left on the server: the "not full" part offers ten more.
    EXPECT_TRUE(shown(list->pNotFull));
    EXPECT_EQ(list->tbLoadAll->text(), QStringLiteral("Загрузить еще +10"));
    EXPECT_TRUE(list->mgLimit->isChecked());
    EXPECT_FALSE(shown(list->pZeroTop));
    EXPECT_FALSE(shown(list->pAccess));
    // Without a document file the key is made of the form's class name and the table name, joined
    // by an underscore.
    EXPECT_EQ(list->GetSettingsKey(), QStringLiteral("TDBListForm_PATIENTS"));
    // No export formats registered: no export button.
    EXPECT_FALSE(list->ToolButton1->isVisible());
    EXPECT_EQ(list->ExportFormats(), nullptr);
}

TEST_F(ListForm, ASearchOnTheServerUpdatesTheCountsAndMarksTheListChanged)
{
    open();
    // Reading the flag also clears it. This call discards whatever opening the list left there, so
    // that the true found below can come only from the search.
    list->TakeSearchChanged();
    // The panel has to be built first: condition 0 then refers to the field NAME.
    list->go->BuildSearchPanel(QStringLiteral("NAME"));
    // "Содержит": Patient 2 and Patient 20 to 25.
    list->go->SetSearchCondition(0, TSearchCondition{1, QStringLiteral("Patient 2")});
    // With this set, the counts are already up to date when SearchChanged returns, and the test
    // needs no waiting.
    list->go->Immediate = true;
    list->go->SearchChanged(nullptr);
    // The seven matches are fewer than the packet of 10, so the loaded and the filtered count
    // agree and nothing is left to load.
    EXPECT_EQ(panel(3), QStringLiteral("7"));
    EXPECT_EQ(panel(5), QStringLiteral("7"));
    EXPECT_FALSE(shown(list->pNotFull));
    EXPECT_TRUE(list->TakeSearchChanged());
    EXPECT_FALSE(list->TakeSearchChanged());
    // A refresh keeps the search.
    list->RefreshData();
    EXPECT_EQ(list->Cache()->RecordCount(), 7);
    // All rows loaded: the search filters them on the client.
    list->ToggleLoadAll();
    // Now the two counts part: all 25 rows are loaded, and the client filter leaves the same seven
    // that the server found before.
    EXPECT_TRUE(list->Cache()->Filtered());
    EXPECT_EQ(panel(3), QStringLiteral("25"));
    EXPECT_EQ(panel(5), QStringLiteral("7"));
}

// Export formats that remember what they were given.
class FakeFormats : public IListExportFormats
{
public:
    void FillMenu(QMenu *Menu) override { Menu->addAction(QStringLiteral("Text")); }
    void SetDataSet(TDataSet *DataSet, const std::function<QString()> &Title) override
    {
        // The title function is called at once and its result stored, so the test can read the
        // text without holding the function.
        Bound = DataSet;
        Titled = Title();
    }
    // Static because the object itself belongs to whoever called the factory, and the test has no
    // pointer to it.
    static inline TDataSet *Bound = nullptr;
    static inline QString Titled;
};

// A list class of its own: the visibility of its tool buttons is first
// defined (in the process's settings) by the window made here.
class TExportingList : public TDBListForm
{
    ORV_COMPONENT_CLASS(TExportingList, TDBListForm)
public:
    explicit TExportingList(QWidget *Owner = nullptr) : TDBListForm(Owner) {}
};

TEST_F(ListForm, ExportButtonWithTheReportLibrarysFormats)
{
    ListExportFactory() = [](TDBListForm *) { return std::make_unique<FakeFormats>(); };
    // The factory is process-wide. The scope guard clears it even when an ASSERT leaves the test
    // early, so later lists do not get these formats.
    const auto reset = OnScopeExit([] { ListExportFactory() = nullptr; });
    open<TExportingList>();
    EXPECT_TRUE(list->ToolButton1->isVisible());
    ASSERT_TRUE(list->ToolButton1->menu());
    EXPECT_EQ(list->ToolButton1->menu()->actions().value(0)->text(), QStringLiteral("Text"));
    EXPECT_EQ(FakeFormats::Bound, list->Cache());
    // Without a label of its table the list's caption names the export.
    EXPECT_EQ(FakeFormats::Titled, QStringLiteral("Patients"));
}

TEST_F(ListForm, CreationFailures)
{
    SetListMainForm(nullptr);
    EXPECT_THROW(
        {
            try {
                open();
            } catch (const Exception &e) {
                // The message is checked here and the exception thrown on, since EXPECT_THROW
                // still has to see it leave the block.
                EXPECT_EQ(e.Message(), QStringLiteral("MainForm is not assigned"));
                throw;
            }
        },
        Exception);
    // Put back first, otherwise the next attempt would stop at the same main form error and never
    // get to the data module.
    SetListMainForm(&main);
    // No factory and nothing pending.
    try {
        list.reset(TDBListForm::CreateList(nullptr, nullptr, false, false, false, QString(), QString()));
        // FAIL returns from the test and throws nothing here, so the catch below cannot swallow
        // it.
        FAIL() << "created without a data module";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("DataModule is not assigned"));
    }
    // No view right on any cache.
    main.Denied = {QStringLiteral("PATIENTS")};
    try {
        open();
        FAIL() << "created without the view right";
    } catch (const EDBKernelError &e) {
        // A refused right is reported with the kernel's own exception type. An exception of an
        // unrelated type would pass this handler and fail the test.
        EXPECT_EQ(e.Message(), QStringLiteral("Невозможно открыть форму. Доступ закрыт."));
    }
    // The pending data module of the main form names the settings.
    main.Denied.clear();
    auto module = std::make_unique<TDBData>();
    // Only the base name enters the settings key: the folder and the extension are dropped, and
    // Visits takes the place of the table name.
    module->FileName = QStringLiteral("/docs/Visits.sql");
    addCache(module.get(), &access, QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID"));
    main.Pending = module.get();
    list.reset(TDBListForm::CreateList(nullptr, nullptr, false, false, false, QString(), QString()));
    EXPECT_EQ(list->DataModule(), module.get());
    EXPECT_EQ(list->GetSettingsKey(), QStringLiteral("TDBListForm_Visits"));
    // The module is a local owned by this test, so the list using it must be gone before the end
    // of the scope. TearDown would come too late.
    list.reset();
}

TEST_F(ListForm, LoadMoreReturnsToTheRowAndLoadAllToggles)
{
    open();
    // Row 7 lies in the first packet and is not its first row, so a reload that lost the position
    // would be noticed.
    ASSERT_TRUE(list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 7, 0));
    list->LoadMore();
    EXPECT_EQ(list->Cache()->RecordCount(), 20);
    EXPECT_EQ(key(), 7);
    EXPECT_EQ(panel(3), QStringLiteral("20"));
    EXPECT_TRUE(shown(list->pNotFull));
    EXPECT_EQ(list->ReloadMode, 0);
    list->LoadMore();
    // The packet grows from 20 to 30, but the table has 25 rows. Fewer rows than asked for means
    // that everything is loaded, and the offer to load more disappears.
    EXPECT_EQ(list->Cache()->RecordCount(), 25);
    EXPECT_EQ(key(), 7);
    EXPECT_FALSE(shown(list->pNotFull));

    // All rows, then back to the packet the list began with.
    list->ToggleLoadAll();
    // A packet size of -1 stands for all rows.
    EXPECT_EQ(list->Cache()->PacketRecords, -1);
    EXPECT_FALSE(list->mgLimit->isChecked());
    EXPECT_EQ(list->Cache()->RecordCount(), 25);
    EXPECT_EQ(key(), 7);
    list->ToggleLoadAll();
    EXPECT_EQ(list->Cache()->PacketRecords, 10);
    EXPECT_EQ(list->Cache()->RecordCount(), 10);
    // The packet is back at 10 and row 7 is within it, so the position can be restored in the
    // shorter set too.
    EXPECT_EQ(key(), 7);
    EXPECT_TRUE(shown(list->pNotFull));
    // Load more with all rows loaded stays at all rows.
    list->ToggleLoadAll();
    list->LoadMore();
    // The value -1 must not take part in the addition: -1 + 10 would turn all rows into a packet
    // of 9.
    EXPECT_EQ(list->Cache()->PacketRecords, -1);
}

TEST_F(ListForm, LoadMoreStopsAtTheRequestsMaximum)
{
    open();
    // The next step would be 10 + 10 = 20, and the maximum cuts it to 15.
    list->Cache()->Request()->MaxRecords = 15;
    list->LoadMore();
    EXPECT_EQ(list->Cache()->PacketRecords, 15);
    EXPECT_EQ(list->Cache()->RecordCount(), 15);
}

TEST_F(ListForm, ReloadKeepsTheCurrentRowAndTheMarks)
{
    open();
    list->SetupMarkerColumn();
    list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 4, 0);
    list->Grid->SetKeyMarked(QStringLiteral("3"), true);
    list->Grid->SetKeyMarked(QStringLiteral("5"), true);
    // Key 0 sorts before all the others, so patient 4 moves from the fourth row to the fifth.
    // Returning to the old row number would land on patient 3; the check below passes only if the
    // row is found by its key.
    access.ExecSQL("insert into PATIENTS values (0, 'Aaron', 1)");

    list->RefreshData();
    EXPECT_EQ(key(), 4);
    EXPECT_EQ(panel(1), QStringLiteral("26"));
    EXPECT_TRUE(list->Changed);
    EXPECT_EQ(list->Grid->MarkedKeys(), (QStringList{QStringLiteral("3"), QStringLiteral("5")}));

    list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 6, 0);
    list->ReloadKeepingMarks();
    EXPECT_EQ(key(), 6);
    EXPECT_EQ(list->Grid->MarkedKeys(), (QStringList{QStringLiteral("3"), QStringLiteral("5")}));
    // With marks the text is the marked keys joined by commas, whatever the current row is.
    // Without marks it falls back to the key of the current row, as the last check shows.
    EXPECT_EQ(list->GetSelectedKeysText(), QStringLiteral("3,5"));
    list->Grid->ClearMarks();
    EXPECT_EQ(list->GetSelectedKeysText(), QStringLiteral("6"));
}

TEST_F(ListForm, ReloadOfAGoneRowGoesToTheRememberedRowNumberOrTheLast)
{
    open();
    list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 10, 0);
    list->RememberRowNumber();
    // Row numbers count from 1, so patient 10 is row 10.
    EXPECT_EQ(list->ReturnRowNumber, 10);
    access.ExecSQL("delete from PATIENTS where PATIENTS_ID >= 8");
    list->RefreshData();
    // Seven rows are left: the last of them.
    EXPECT_EQ(list->Cache()->RecordCount(), 7);
    // Neither key 10 nor row 10 exists any more, so the position falls back to the last row. The
    // remembered number is used up by the reload and returns to 0, so it cannot affect a later
    // one.
    EXPECT_EQ(key(), 7);
    EXPECT_EQ(list->ReturnRowNumber, 0);
}

TEST_F(ListForm, DeniedMainCacheGivesWayToAnAllowedLevelAndADeniedOneShowsThePanel)
{
    main.Denied = {QStringLiteral("PATIENTS")};
    open<TDBListForm>(false, {QStringLiteral("PATIENTS"), QStringLiteral("DOCTORS")});
    // The denied cache comes first in the module, and opening still succeeds because one cache
    // with the right is enough.
    EXPECT_EQ(TDBCache::GetDataSetTableName(list->Cache()), QStringLiteral("DOCTORS"));
    EXPECT_FALSE(shown(list->pAccess));
    EXPECT_EQ(panel(1), QStringLiteral("3"));

    // Switching to the denied cache: the panel, and nothing to work with.
    list->SetCache(list->DataModule()->GetMainCache());
    list->UpdateControls();
    EXPECT_TRUE(shown(list->pAccess));
    EXPECT_FALSE(shown(list->pGrid));
    for (QAction *a : {static_cast<QAction *>(list->tbFind), static_cast<QAction *>(list->tbFilter),
                       static_cast<QAction *>(list->tbRefresh), static_cast<QAction *>(list->tbConfig),
                       static_cast<QAction *>(list->ToolButton1), static_cast<QAction *>(list->tbPrint)})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // The request of a denied table is not opened at all, so no rows are held behind the panel.
    EXPECT_FALSE(list->Cache()->Active());
}

TEST_F(ListForm, RightsMaskOfTheToolButtons)
{
    // An editor is reported for every table, so the buttons of the first case are disabled by the
    // rights mask and not for lack of an editor.
    DBDataEditorHooks().IsEditorRegistered = [](const QString &) { return true; };
    struct Case {
        bool noRightsCheck;
        bool enabled;
    };
    // The mask 15 has its four low bits set, and all four buttons are enabled with it. With the
    // check on, the mask is 0 and disables them, although the main form here denies no table.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.noRightsCheck);
        open(c.noRightsCheck);
        EXPECT_EQ(list->RightsMask(), c.noRightsCheck ? 15 : 0);
        for (QAction *a : {list->tbNew, list->tbEdit, list->tbView, list->tbDelete})
            EXPECT_EQ(a->isEnabled(), c.enabled) << a->objectName().toStdString();
    }
    // No editor: only Delete of the unchecked list.
    DBDataEditorHooks().IsEditorRegistered = [](const QString &) { return false; };
    // The list is still the one opened without the rights check, with mask 15. The changed hook
    // has an effect on the buttons only once the controls are updated.
    list->UpdateControls();
    EXPECT_FALSE(list->tbNew->isEnabled());
    EXPECT_FALSE(list->tbEdit->isEnabled());
    EXPECT_FALSE(list->tbView->isEnabled());
    EXPECT_TRUE(list->tbDelete->isEnabled());
}

TEST_F(ListForm, EmptyResultPanelWhileTheMainConditionsAreMissing)
{
    list.reset(TDBListForm::CreateList(
        nullptr,
        [this](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            // Set inside the factory because creating the list already opens the request;
            // afterwards the first result would have been fetched.
            addCache(m, &access, QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID"))->Request()->EmptyOnVoidFilter =
                true;
            return m;
        },
        false, false, false, QString(), QString()));
    EXPECT_TRUE(shown(list->pZeroTop));
    EXPECT_EQ(list->lEmpty->text(), QStringLiteral("Пустой результат (не заданы основные условия фильтра)"));
    EXPECT_FALSE(shown(list->pNotFull));
    EXPECT_EQ(panel(5), QStringLiteral("0"));
}

TEST_F(ListForm, NoCountOptionHidesTheTotal)
{
    const qsizetype from = mark();
    list.reset(TDBListForm::CreateList(
        nullptr,
        [this](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            addCache(m, &access, QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID"))->Options |=
                CacheOption(coNoCount);
            return m;
        },
        false, false, false, QString(), QString()));
    // The label and its number are hidden by giving both panels no width, so the indexes of the
    // other panels stay as they are.
    EXPECT_EQ(list->SB->PanelWidth(0), 0);
    EXPECT_EQ(list->SB->PanelWidth(1), 0);
    EXPECT_EQ(panel(3), QStringLiteral("10"));
    // Hiding alone would not be enough: the journal shows that no count was sent to the server
    // either.
    EXPECT_EQ(journalCount(QStringLiteral("count(*)"), from), 0);
}

TEST_F(ListForm, GroupedAndDistinctRequestsAreCountedAsTheirRows)
{
    struct Case {
        bool group;
        bool distinct;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.group);
        list.reset(TDBListForm::CreateList(
            nullptr,
            [this, c](TDBListForm *owner) {
                // Built by hand because addCache selects all columns, while these requests must
                // return only DOCTORS_ID, with a count in the grouped case.
                auto *m = new TDBData(owner);
                auto *r = new TDBRequest(m);
                r->SetDBAccess(&access);
                r->From().Add()->SetTableName(QStringLiteral("PATIENTS"));
                TSelectItem *doctor = r->Select().Add();
                doctor->SetText(QStringLiteral("DOCTORS_ID"));
                doctor->SetOrigin(QStringLiteral("PATIENTS"));
                if (c.group) {
                    TSelectItem *n = r->Select().Add();
                    n->IsExpr = true;
                    n->SetText(QStringLiteral("count(*)"));
                    n->SetAlias(QStringLiteral("N"));
                    r->Group().Add()->SetText(QStringLiteral("DOCTORS_ID"));
                }
                r->Distinct = c.distinct;
                r->Order().Add()->SetText(QStringLiteral("DOCTORS_ID"));
                auto *cache = new TDBCache(m);
                cache->SetRequest(r);
                return m;
            },
            true, false, false, QString(), QString()));
        // Both forms give one row for each doctor number in PATIENTS: 1, 2 and 3. Counting the
        // table's rows directly would give 25.
        EXPECT_EQ(panel(1), QStringLiteral("3"));
        EXPECT_TRUE(list->LastCountSql().startsWith(QStringLiteral("select count(*) CNT from ( ")));
        EXPECT_TRUE(list->LastCountSql().endsWith(QStringLiteral(" ) query_cnt ")));
        EXPECT_FALSE(list->LastCountSql().contains(QStringLiteral("order by"), Qt::CaseInsensitive));
    }
}

TEST_F(ListForm, CountsTakeTheRequestsParametersAndItsSqlText)
{
    // A condition with a parameter: the patients of doctor 2 (9 of them).
    list.reset(TDBListForm::CreateList(
        nullptr,
        [this](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            TDBRequest *r = addCache(m, &access, QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID"))->Request();
            r->Where().Add()->SetText(QStringLiteral("DOCTORS_ID = :DOC"));
            // The value must be there before the list is created, since creation runs both the
            // count and the first packet.
            r->Where().GetItem(0)->Params.ParamByName(QStringLiteral("DOC"))->SetValue(2);
            return m;
        },
        true, false, false, QString(), QString()));
    EXPECT_EQ(panel(1), QStringLiteral("9"));
    // Nine rows fit in the packet of 10, so the total and the loaded count are the same.
    EXPECT_EQ(panel(3), QStringLiteral("9"));
    // A request given as text is counted around its text.
    list.reset(TDBListForm::CreateList(
        nullptr,
        [this](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            auto *r = new TDBRequest(m);
            r->SetDBAccess(&access);
            r->SetSQL(QStringLiteral("select * from PATIENTS where DOCTORS_ID = :DOC"));
            // Doctor 3 has the patients 2, 5, ... 23, which makes eight.
            r->ParamByName(QStringLiteral("DOC"))->SetAsInteger(3);
            auto *c = new TDBCache(m);
            c->SetRequest(r);
            return m;
        },
        true, false, false, QString(), QString()));
    EXPECT_EQ(panel(1), QStringLiteral("8"));
    // The parameter stays in the text by name, so the count has to be given its value as well; the
    // right total above shows that it is.
    EXPECT_EQ(list->LastCountSql(),
              QStringLiteral("select count(*) CNT from ( select * from PATIENTS where DOCTORS_ID = :DOC ) query_cnt "));
}

TEST_F(ListForm, RowChangesReachTheListOnce250msAfterTheLastMove)
{
    auto clock = std::make_unique<test_support::ManualDelayClock>();
    // The list takes over the clock, so this pointer is kept to drive it and is good only while
    // its owner lives. The clock must be handed over before the list is created.
    test_support::ManualDelayClock *c = clock.get();
    TDBListForm::SetNextDelayClock(std::move(clock));
    open();
    QList<int> seen;
    list->OnRowChanged = [&](TDBCache *cache) {
        seen << cache->FieldByName(QStringLiteral("PATIENTS_ID"))->AsInteger();
    };
    // Three moves lead from patient 1 to patient 4. Each one restarts the delay: 100 + 100 + 249
    // ms have passed since the first move, but only 249 since the last, so nothing is reported
    // until one more millisecond. Patients 2 and 3 are never reported.
    list->Cache()->Next();
    c->Advance(100);
    list->Cache()->Next();
    c->Advance(100);
    list->Cache()->Next();
    c->Advance(249);
    EXPECT_TRUE(seen.isEmpty());
    c->Advance(1);
    EXPECT_EQ(seen, QList<int>{4});
    // Moves made with the controls off wait for the reload to end.
    list->Cache()->DisableControls();
    list->Cache()->Next();
    list->Cache()->EnableControls();
    c->Advance(1000);
    // The move to patient 5 adds nothing, even long after the delay and with the controls on
    // again.
    EXPECT_EQ(seen, QList<int>{4});
}

TEST_F(ListForm, ShowingRunsTheRequestAsynchronouslyAndTheHookOnceAfterwards)
{
    auto *l = open<TCountingList>();
    TLightQuery *q = l->Cache()->Request()->Query();
    EXPECT_FALSE(q->GetAsyncExecute());
    l->show();
    EXPECT_TRUE(q->GetAsyncExecute());
    // The hook comes through the event loop, so the test has to keep it running while it waits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return l->Hooks == 1; }));
    l->hide();
    EXPECT_FALSE(q->GetAsyncExecute());
    l->show();
    // Gives a second hook call the chance to arrive; without it the count of 1 would prove
    // nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(l->Hooks, 1);
}

TEST_F(ListForm, SwitchingCachesKeepsEachCachesSearchTexts)
{
    InstallListForm();
    // A document's two levels, each with NAME as its search field in the
    // settings kept under the document's name (the second level's followed
    // by its cache's name).
    const auto settings = [](const QString &name, const QString &table) {
        // Writes one settings file named after both arguments, with the section named after the
        // first. For the second level this is Visits_DOCTORSCache_DOCTORS.ini with the section
        // Visits_DOCTORSCache.
        TGridPropReader r;
        r.Key = table;
        r.Name = name;
        // The shared set: a user without a column file of his own reads it.
        ForceDirectoriesCached(orvwin::LocalPath(r.GetFolder(true, true)));
        TIniFileFake ini(r.GetFolder(true, true) + name + QLatin1Char('_') + table + QStringLiteral(".ini"));
        for (const auto &[key, value] : {std::pair{"Models", "1"}, std::pair{"DefaultModel", "1"},
                                         std::pair{"Search_1", "NAME"}})
            ini.WriteString(name, QLatin1String(key), QLatin1String(value));
        ini.UpdateFile();
        // Drops the ini files held in memory, so that the list reads what was just written.
        FreeIniFileCash();
    };
    settings(QStringLiteral("Visits"), QStringLiteral("PATIENTS"));
    settings(QStringLiteral("Visits_DOCTORSCache"), QStringLiteral("DOCTORS"));
    list.reset(TDBListForm::CreateList(
        nullptr,
        [this](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            m->FileName = QStringLiteral("/docs/Visits.qry");
            addCache(m, &access, QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID"));
            addCache(m, &access, QStringLiteral("DOCTORS"), QStringLiteral("DOCTORS_ID"));
            return m;
        },
        true, false, false, QString(), QString()));
    TDBCache *patients = list->Cache();
    TDBCache *doctors = list->DataModule()->GetCache(1);
    EXPECT_EQ(list->go->SaveKey, QStringLiteral("Visits"));
    ASSERT_EQ(list->go->SearchFields(), QStringList{QStringLiteral("NAME")});
    list->go->SetSearchCondition(0, TSearchCondition{1, QStringLiteral("Patient 1")});

    list->SetCache(doctors);
    EXPECT_EQ(list->go->SaveKey, QStringLiteral("Visits_DOCTORSCache"));
    ASSERT_EQ(list->go->GetSearchFieldCount(), 1);
    // The text typed for the patients must not appear here, although both levels search a field
    // called NAME.
    EXPECT_EQ(list->go->GetSearchCondition(0).Text, QString());
    list->go->SetSearchCondition(0, TSearchCondition{0, QStringLiteral("Doc")});

    list->SetCache(patients);
    // Both the text and the chosen comparison come back. The two caches hold different values in
    // each, so a mix-up would show.
    EXPECT_EQ(list->go->GetSearchCondition(0).Text, QStringLiteral("Patient 1"));
    EXPECT_EQ(list->go->GetSearchCondition(0).ComboIndex, 1);
    list->SetCache(doctors);
    EXPECT_EQ(list->go->GetSearchCondition(0).Text, QStringLiteral("Doc"));
    // The hook is process-wide and is not among those TearDown restores, so it is cleared here.
    ListFormSaveKeyHook() = nullptr;

    // The grid's statistic query key: the list's document file and class.
    QString file, cls;
    // The list is found from a widget inside it, here its grid. A widget that belongs to no list
    // gives false.
    ASSERT_TRUE(ListFormDocument(list->Grid, file, cls));
    EXPECT_EQ(file, QStringLiteral("/docs/Visits.qry"));
    EXPECT_EQ(cls, QStringLiteral("TDBListForm"));
    QWidget elsewhere;
    EXPECT_FALSE(ListFormDocument(&elsewhere, file, cls));
}

} // namespace test_listform_cpp
