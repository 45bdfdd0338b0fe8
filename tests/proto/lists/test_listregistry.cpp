// What ties a list window to the rest of the program: the open lists by
// name, the list that offers a table's active filters, the barcode filter,
// the record panel beside the grid and the answers to the reload timer.
#include "orv_lib/proto/ui/lists/listregistry.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/datareload.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lists/listform.h"

#include "tests/proto/lists/quiet_main_form.h"
#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>

#include <gtest/gtest.h>

#include <memory>

namespace test_listregistry_cpp {

class TOtherList : public TDBListForm
{
    ORV_COMPONENT_CLASS(TOtherList, TDBListForm)
public:
    explicit TOtherList(QWidget *Owner = nullptr) : TDBListForm(Owner) {}
};

// PATIENTS: 25 rows loaded in packets of 10.
class ListRegistry : public kernel_db::StandinAccessTest
{
protected:
    ListRegistry() : StandinAccessTest(QStringLiteral("listregistry")) {}
    // The order matters: the base fixture opens the database used by the statements below, the
    // paths are set before a list can ask for its settings, and the metadata rows must be stored
    // before LoadMetadata reads them.
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        // The program path and the user profile path are process-wide, so TearDown clears both
        // again for the next test.
        SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        RegisterGridOperatorModule();
        // A process-wide switch returned by reference; TearDown sets it back to true.
        InsertRequestDebugInfoEnabled() = false;
        access.ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                       "values ('PATIENTS', 'PATIENTS_ID', '', 'T')");
        // Incremented before use, so PATIENTS_ID gets position 1 and NAME position 2.
        int ord = 0;
        for (const auto &f : {qMakePair(QStringLiteral("PATIENTS_ID"), int(dtInteger)),
                              qMakePair(QStringLiteral("NAME"), int(dtString))})
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values ('PATIENTS', %1, %2, %3, 'F', 'T', 30, '')")
                               .arg(SqlStr(f.first), QString::number(++ord), QString::number(f.second)));
        access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30))");
        // One arg() call fills both places: for 7 the row is (7, 'Patient 7'). Keys begin at 1,
        // which leaves 0 free for the reload test to add a row that sorts before them.
        for (int i = 1; i <= 25; ++i)
            access.ExecSQL(QStringLiteral("insert into PATIENTS values (%1, 'Patient %1')").arg(i));
        access.LoadMetadata();
        SetListMainForm(&main);
    }
    void TearDown() override
    {
        // Lists go first, while the main form and the database connection behind their requests
        // still exist. A test may have called this already, so a second call has to do no harm.
        FreeOpenLists();
        SetListMainForm(nullptr);
        InsertRequestDebugInfoEnabled() = true;
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        StandinAccessTest::TearDown();
    }
    // The returned function captures this fixture, so it must not be called after the fixture is
    // gone. The module is owned by the list, and the request and the cache by the module, so
    // deleting the list takes the whole chain with it.
    TDBListForm::TDataModuleFactory factory()
    {
        return [this](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            auto *r = new TDBRequest(m);
            r->SetDBAccess(&access);
            TFromItem *from = r->From().Add();
            from->SetTableName(QStringLiteral("PATIENTS"));
            TSelectItem *all = r->Select().Add();
            all->SetText(QStringLiteral("*"));
            all->SetOrigin(QStringLiteral("PATIENTS"));
            // The order by key is what lets the reload test recognise a new row with key 0 as the
            // first record.
            r->Order().Add()->SetText(QStringLiteral("PATIENTS_ID"));
            r->ParentPacketRecords = false;
            r->PacketRecords = 10;
            r->PacketIncrement = 10;
            auto *c = new TDBCache(m);
            c->setObjectName(QStringLiteral("PATIENTSCache"));
            c->SetRequest(r);
            return m;
        };
    }
    // A list owned by the open-list registry (freed in TearDown).
    template <class T = TDBListForm>
    T *open(const QString &name = QStringLiteral("Patients"))
    {
        // The first text stays "Patients" whatever the list is called; the name that a test passes
        // is the second one, also used to register the list.
        T *list = TDBListForm::CreateListOf<T>(nullptr, factory(), true, false, false, QStringLiteral("Patients"),
                                               name);
        // A name already taken, compared without regard to case, is refused. Such a list stays
        // outside the registry, and the test that opened it must delete it.
        RegisterOpenList(name, list);
        return list;
    }
    // FormActivate is called directly, so its effects are in place when the helper returns. A
    // failed wait leaves just this helper, before FormActivate, and the calling test goes on.
    static void activate(TDBListForm *list)
    {
        list->show();
        list->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(list));
        list->FormActivate();
    }

    // Declared before the main form and so destroyed after it: the folders outlast the windows
    // that may use them.
    test_support::FormsFolders forms;
    list_fixture::TQuietMainForm main;
};

// The prefix takes 3 characters and the separator 1, so the key may have 27 characters less the
// length of the name: 20 for BARCODE. The key is cut from its end, which is why the X disappears
// below. An empty key still keeps its separator, giving two underscores in a row.
TEST(ActiveFilterFieldName, IsAtMost31CharactersCuttingTheKeyOrTheName)
{
    const QString name27(27, QLatin1Char('N')), name28(28, QLatin1Char('N')), name40(40, QLatin1Char('N'));
    const QString key20(20, QLatin1Char('K')), key40(40, QLatin1Char('K'));
    const struct {
        QString key, name, expected;
    } cases[] = {
        {QStringLiteral("PAT"), QStringLiteral("BARCODE"), QStringLiteral("AF_PAT_BARCODE")},
        {QString(), QStringLiteral("BARCODE"), QStringLiteral("AF__BARCODE")},
        // 3 + 20 + 1 + 7 = 31: whole.
        {key20, QStringLiteral("BARCODE"), QStringLiteral("AF_") + key20 + QStringLiteral("_BARCODE")},
        // One more: the key loses one character.
        {key20 + QLatin1Char('X'), QStringLiteral("BARCODE"),
         QStringLiteral("AF_") + key20 + QStringLiteral("_BARCODE")},
        {key40, QStringLiteral("BARCODE"), QStringLiteral("AF_") + key20 + QStringLiteral("_BARCODE")},
        // A 27-character name leaves no room for the key.
        {QStringLiteral("PAT"), name27, QStringLiteral("AF__") + name27},
        // Longer names drop the key and keep their first 28 characters.
        {QStringLiteral("PAT"), name28, QStringLiteral("AF_") + name28},
        {QStringLiteral("PAT"), name40, QStringLiteral("AF_") + name28},
    };
    for (const auto &c : cases) {
        const QString got = MakeActiveFilterFieldName(c.key, c.name);
        EXPECT_EQ(got, c.expected) << c.key.toStdString() << " / " << c.name.toStdString();
        EXPECT_LE(got.size(), 31);
    }
}

TEST(CopyMenuItemTree, CopiesVisibleItemsAndHidesDisabledOnesLeftOut)
{
    // The copy gets the same parent as its source, so this object deletes both the source item and
    // the first copy when the test ends.
    QObject owner;
    QMenu source;
    auto *item = new QAction(QStringLiteral("Windows"), &owner);
    item->setMenu(&source);
    int opened = 0;
    QAction *open = source.addAction(QStringLiteral("Open"));
    QObject::connect(open, &QAction::triggered, [&] { ++opened; });
    QAction *disabled = source.addAction(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    QAction *hidden = source.addAction(QStringLiteral("Hidden"));
    hidden->setVisible(false);
    // Lists the texts of the copied submenu in their order, disabled items included.
    auto texts = [](QAction *copy) {
        QStringList t;
        for (QAction *a : copy->menu()->actions())
            t << a->text();
        return t;
    };

    // This copy must come before the one made with false. That call hides the disabled item in the
    // source, and a hidden item is not copied, so in the opposite order "Disabled" would be
    // missing here.
    QAction *keep = CopyMenuItemTree(item, true);
    EXPECT_EQ(keep->text(), QStringLiteral("Windows"));
    EXPECT_EQ(keep->parent(), &owner);
    EXPECT_EQ(texts(keep), (QStringList{QStringLiteral("Open"), QStringLiteral("Disabled")}));
    // The copy carries the enabled state over as well as the text.
    EXPECT_FALSE(keep->menu()->actions().at(1)->isEnabled());
    EXPECT_TRUE(disabled->isVisible());
    // Triggering the copy reaches the handler connected to the source action, so a copied menu
    // works without connecting anything again.
    keep->menu()->actions().at(0)->trigger();
    EXPECT_EQ(opened, 1);

    QAction *enabledOnly = CopyMenuItemTree(item, false);
    EXPECT_EQ(texts(enabledOnly), QStringList{QStringLiteral("Open")});
    // The disabled item left out is hidden in the menu it came from.
    EXPECT_FALSE(disabled->isVisible());
}

TEST_F(ListRegistry, OpenListsAreFoundByNameAndExactClassAndLeaveAsTheyGo)
{
    TDBListForm *plain = open();
    TOtherList *other = open<TOtherList>(QStringLiteral("Other"));
    // A second list under a taken name is not added.
    TDBListForm *again = open(QStringLiteral("patients"));
    // Three lists were opened but two are registered, because "patients" and "Patients" count as
    // one name. The lookup below ignores case in the same way.
    EXPECT_EQ(GetOpenListRegistry()->Count(), 2);
    EXPECT_EQ(FindOpenList(QStringLiteral("PATIENTS"), QStringLiteral("TDBListForm")), plain);
    EXPECT_EQ(FindOpenListOf<TOtherList>(QStringLiteral("Other")), other);
    // The class must match exactly, not by inheritance.
    EXPECT_EQ(FindOpenList(QStringLiteral("Other"), QStringLiteral("TDBListForm")), nullptr);
    EXPECT_EQ(FindOpenListOf<TOtherList>(QStringLiteral("Patients")), nullptr);
    // An embedded list is not reused.
    QWidget host;
    // Any parent widget makes the list embedded. It stays registered but is no longer offered for
    // reuse, as it belongs to the window around it.
    plain->setParent(&host);
    EXPECT_EQ(FindOpenList(QStringLiteral("Patients"), QStringLiteral("TDBListForm")), nullptr);
    plain->setParent(nullptr);
    // Deleting this one does not change the count, since it was refused; the drop from 2 to 1
    // comes from the registered list below.
    delete again;
    delete plain;
    EXPECT_EQ(GetOpenListRegistry()->Count(), 1);
    EXPECT_EQ(FindOpenList(QStringLiteral("Patients"), QStringLiteral("TDBListForm")), nullptr);
    // Freeing the registry frees its lists.
    QPointer<TOtherList> watch(other);
    // The QPointer turns null when its object is deleted, which a plain pointer could not show.
    FreeOpenLists();
    EXPECT_TRUE(watch.isNull());
}

TEST_F(ListRegistry, TheListActivatedLastOffersTheTablesActiveFilters)
{
    // Both lists show the same table. Being registered is not enough to offer filters, so the
    // first search finds nothing until one of them is activated.
    TDBListForm *a = open(QStringLiteral("A"));
    TDBListForm *b = open(QStringLiteral("B"));
    EXPECT_EQ(FindListForActiveFilter(QStringLiteral("PATIENTS")), nullptr);
    activate(a);
    EXPECT_EQ(FindListForActiveFilter(QStringLiteral("patients")), a);
    activate(b);
    EXPECT_EQ(FindListForActiveFilter(QStringLiteral("PATIENTS")), b);
    // There is one entry per table, not per list: activating the second list replaced the first in
    // it.
    EXPECT_EQ(TActiveFilterForTable::Count(), 1);
    // The cache's current record is an active filter under the list's key.
    TActiveFiltersSet *set = GetActiveFiltersSet();
    // IndexOf gives a negative number for an unknown filter, so zero or more means that it is
    // present.
    EXPECT_GE(set->IndexOf(QStringLiteral("PATIENTS.PATIENTS_ID")), 0);
    // A closed cache offers nothing.
    b->Cache()->Close();
    EXPECT_EQ(FindListForActiveFilter(QStringLiteral("PATIENTS")), nullptr);
    // Opened again so that the null result after the delete comes from the missing list and not
    // from a closed cache.
    b->Cache()->Open();
    // Closing it removes the entry: no list until the other is activated.
    delete b;
    EXPECT_EQ(FindListForActiveFilter(QStringLiteral("PATIENTS")), nullptr);
    // A closed cache would also make the search above return null; looking up the entry itself
    // proves that it is gone.
    EXPECT_EQ(TActiveFilterForTable::Find(QStringLiteral("PATIENTS")), nullptr);
    activate(a);
    EXPECT_EQ(FindListForActiveFilter(QStringLiteral("PATIENTS")), a);
    // Hiding a list withdraws its filters.
    a->hide();
    EXPECT_EQ(TActiveFilterForTable::Find(QStringLiteral("PATIENTS")), nullptr);
    EXPECT_LT(set->IndexOf(QStringLiteral("PATIENTS.PATIENTS_ID")), 0);
}

TEST_F(ListRegistry, BarcodeFilterOfAListWithABarcodeField)
{
    TDBListForm *list = open();
    // Without a barcode field: the set has only _ID.
    activate(list);
    ASSERT_NE(list->BarcodeFilterSet(), nullptr);
    EXPECT_EQ(list->BarcodeFilterSet()->FieldCount(), 1);
    EXPECT_NE(list->BarcodeFilterSet()->FindField(QStringLiteral("_ID")), nullptr);

    // The field and the prefix are read on activation, so the list has to be activated a second
    // time before the set has the new column.
    list->go->BarcodeSearch = QStringLiteral("NAME");
    list->ActiveFilterPrefix = QStringLiteral("REG");
    activate(list);
    const QString name = QStringLiteral("AF_REG_BARCODE");
    EXPECT_EQ(list->ActiveFilterFieldName(QStringLiteral("BARCODE")), name);
    // Fetched after the second activation, since the set asked for earlier had no such column.
    TOrvClientDataSet *set = list->BarcodeFilterSet();
    ASSERT_NE(set->FindField(name), nullptr);
    TActiveFiltersSet *filters = GetActiveFiltersSet();
    const int i = filters->IndexOf(name);
    ASSERT_GE(i, 0);
    // The prefix stands in brackets before the Russian words for "current barcode". The beginning
    // of the title is left unchecked.
    EXPECT_TRUE(filters->GetTitle(i).endsWith(QStringLiteral(" (REG).Текущий штрих-код")))
        << filters->GetTitle(i).toStdString();
    EXPECT_EQ(filters->GetDataSet(i), set);
    EXPECT_TRUE(set->FieldByName(name)->IsNull());
    // The value goes into the one record of the set, where the filter reads it; until then the
    // field is null.
    list->SetBarcodeFilter(QStringLiteral("4600000000017"));
    EXPECT_EQ(set->RecordCount(), 1);
    EXPECT_EQ(set->FieldByName(name)->AsString(), QStringLiteral("4600000000017"));
    // Hiding frees the set and its filter.
    list->hide();
    // From here on the pointer kept in set is dead, so the check below goes by the filter's name
    // alone.
    EXPECT_EQ(list->BarcodeFilterSet(), nullptr);
    EXPECT_LT(filters->IndexOf(name), 0);
}

TEST_F(ListRegistry, RecordPanelAtEachPosition)
{
    TDBListForm *list = open();
    // The size expected at each position, read as a height when the panel is above or below the
    // grid and as a width when it is beside it.
    list->go->ExtFldsW = 120;
    list->resize(800, 600);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    // A vertical splitter stacks its widgets from top to bottom, so 1 puts the panel above the
    // grid and 2 below it; 3 and 4 put it before and after the grid in a row.
    const struct {
        int position;
        Qt::Orientation orientation;
        bool boxFirst;
    } cases[] = {{1, Qt::Vertical, true}, {2, Qt::Vertical, false}, {3, Qt::Horizontal, true},
                 {4, Qt::Horizontal, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        // Called while the previous panel is still there, so from the second case on this also
        // checks moving a panel straight from one place to another.
        list->SetRecordPanelPosition(c.position);
        EXPECT_EQ(list->RecordPanelPosition(), c.position);
        QSplitter *splitter = list->RecordPanelSplitter();
        ASSERT_NE(splitter, nullptr);
        EXPECT_EQ(splitter->orientation(), c.orientation);
        // While the handle is dragged only a line moves; the grid and the panel are resized on
        // release.
        EXPECT_FALSE(splitter->opaqueResize());
        EXPECT_EQ(splitter->indexOf(list->RecordPanelBox()), c.boxFirst ? 0 : 1);
        EXPECT_EQ(splitter->indexOf(list->Grid), c.boxFirst ? 1 : 0);
        // The panel shows the list's cache with its own configuration file.
        ASSERT_NE(list->RecordPanel(), nullptr);
        EXPECT_EQ(list->RecordPanel()->Cache(), list->Cache());
        EXPECT_EQ(list->RecordPanel()->ConfigFileName, list->GetSettingsKey() + QStringLiteral("_ExtP.cfg"));
        QApplication::processEvents();
        // The splitter gets its final sizes through layout events, so the size is awaited and not
        // compared once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->GetRecordPanelSize() == 120; }))
            << list->GetRecordPanelSize();
        EXPECT_EQ(list->ExtFieldsPanelSize(), list->GetRecordPanelSize());
    }
    // The same position keeps the panel.
    QScrollArea *box = list->RecordPanelBox();
    list->SetRecordPanelPosition(4);
    EXPECT_EQ(list->RecordPanelBox(), box);
    // Positions outside 1 to 4 leave no panel and give the grid back.
    for (int position : {5, 0, -1}) {
        // Puts a panel there first, so that each of the three values has one to remove; after 5
        // the position is already 0.
        list->SetRecordPanelPosition(3);
        list->SetRecordPanelPosition(position);
        EXPECT_EQ(list->RecordPanelPosition(), 0);
        EXPECT_EQ(list->RecordPanelSplitter(), nullptr);
        EXPECT_EQ(list->RecordPanel(), nullptr);
        EXPECT_EQ(list->GetRecordPanelSize(), 0);
        // The grid was a child of the splitter and would be deleted with it, so it has to move
        // back to its own panel first.
        EXPECT_EQ(list->Grid->parentWidget(), list->GridPanel);
        // Qt hides a widget when its parent changes, so the grid must be shown again after the
        // move.
        EXPECT_TRUE(list->Grid->isVisible());
    }
}

TEST_F(ListRegistry, ADamagedPanelConfigurationLeavesNoPanel)
{
    TDBListForm *list = open();
    list->SetRecordPanelPosition(4);
    ASSERT_NE(list->RecordPanel(), nullptr);
    // The panel knows the path of its file, so one is opened just to ask for it and removed again.
    // The next call then has to build a new panel and read the damaged file.
    const QString file = list->RecordPanel()->GetConfigFileName();
    list->SetRecordPanelPosition(0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Two unclosed tags, so the text cannot be parsed as XML.
    f.write("<configurations><broken");
    f.close();
    // The error reaches the caller, yet the list must be usable afterwards: position 0, no panel,
    // and the grid back in its place.
    EXPECT_ANY_THROW(list->SetRecordPanelPosition(4));
    EXPECT_EQ(list->RecordPanelPosition(), 0);
    EXPECT_EQ(list->RecordPanel(), nullptr);
    EXPECT_EQ(list->Grid->parentWidget(), list->GridPanel);
}

TEST_F(ListRegistry, ReloadAskedThroughTheInterface)
{
    TDBListForm *list = open();
    IReloadableList *reload = list;
    list->go->UseReloadData = false;
    EXPECT_FALSE(reload->GetReloadEnabled());
    list->go->UseReloadData = true;
    list->go->ReloadDataInterval = 5;
    EXPECT_TRUE(reload->GetReloadEnabled());
    // A running refresh holds the automatic reload back.
    list->go->Busy = true;
    EXPECT_FALSE(reload->GetReloadEnabled());
    list->go->Busy = false;
    // The key must stay the same from call to call, because the timer finds the list by it, and
    // must differ between lists.
    const QString key = reload->GetReloadKey();
    EXPECT_EQ(reload->GetReloadKey(), key);
    EXPECT_NE(open(QStringLiteral("Other"))->GetReloadKey(), key);

    // Hidden: no reload.
    access.ExecSQL("insert into PATIENTS values (0, 'Patient 0')");
    EXPECT_FALSE(reload->ReloadNow());
    // Shown, but another window is the active one: no reload.
    list->show();
    // Takes the activation away while the list itself remains visible, which separates this case
    // from the hidden one.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(reload->ReloadNow());
    activate(list);
    list->ReloadSuspended = true;
    EXPECT_FALSE(reload->ReloadNow());
    list->ReloadSuspended = false;
    // None of the refused attempts read the table again.
    EXPECT_EQ(list->Cache()->FieldByName(QStringLiteral("PATIENTS_ID"))->AsInteger(), 1);

    // Loading the search settings joins the reload timer; a tick with the
    // interval run out reloads the shown, active list.
    TReloadDataList *timer = GetReloadDataList();
    // Set before the search settings are loaded, because that step also turns the button for
    // loading everything off.
    list->go->LockLoadAll = true;
    list->go->OnLoadSearch(list->go);
    ASSERT_NE(timer->Find(key), nullptr);
    EXPECT_FALSE(list->tbLoadAll->isEnabled());
    // Empties the changed flag, so that the tick meets no pending change of the search.
    reload->TakeSearchChanged();
    timer->Tick();
    // The reload may leave the cursor on the record it stood on, so the new row is looked for at
    // the front.
    list->Cache()->First();
    EXPECT_EQ(list->Cache()->FieldByName(QStringLiteral("PATIENTS_ID"))->AsInteger(), 0);
    // The changed flag is taken once.
    list->Changed = true;
    EXPECT_TRUE(reload->TakeSearchChanged());
    EXPECT_FALSE(reload->TakeSearchChanged());
    // The list must take itself off the timer, or a later tick would call a deleted object. The
    // key is a copy and can still be used for the search.
    delete list;
    EXPECT_EQ(timer->Find(key), nullptr);
}

} // namespace test_listregistry_cpp
