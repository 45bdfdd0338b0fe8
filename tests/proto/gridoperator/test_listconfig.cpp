// The list configuration dialog over a list of ten fields: the limits of
// the sort order and of search models, the default model, the packet
// limit, visibility changes that rebuild columns without a reopen, the
// operator's refusals, and what OK, Save, the shared save and Cancel write.
#include "orv_lib/proto/ui/gridoperator/listconfig.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rttree.h"
#include "orv_lib/rights/ui/rtedit.h"
#include "orv_lib/rights/ui/rtuserschema.h"

#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/manual_delay_clock.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_listconfig_cpp {

// A list window that counts the rebuilds of its marker column.
class MarkedList : public QWidget, public IGridPropsListForm
{
public:
    // How often the grid asked its list window to set the marker column up; one OK with the grid
    // parented here must make it 1.
    int Setups = 0;
    void SetupMarkerColumn() override { ++Setups; }
    int MemoViewerHeight() const override { return 0; }
    int ExtFieldsPanelSize() const override { return 0; }
};

// One declaration serves three uses: the METAFIELD row, the column in "create table" and the
// select item of the request. The pointers are borrowed, so the strings must outlive the list that
// holds them.
struct FieldDecl {
    const char *name;
    int type;
    const char *sqlType;
    const char *label;
};

// ITEMS: ten fields, a memo and an image among them.
const FieldDecl ItemFields[] = {
    {"ITEMS_ID", dtInteger, "int not null primary key", "Код"}, {"NAME", dtString, "varchar(30)", "Название"},
    {"PRICE", dtMoney, "money", "Цена"},                          {"QTY", dtInteger, "int", "Количество"},
    {"MADE", dtDate, "date", "Дата"},                             {"SEEN", dtDateTime, "datetime", "Осмотр"},
    {"DEPTS_ID", dtInteger, "int", "Отделение"},                   {"CODE", dtString, "varchar(10)", "Шифр"},
    {"NOTE", dtMemo, "text", "Заметка"},                           {"PHOTO", dtBlob, "image", "Фото"}};

// Starts each test with ITEMS open in the cache and a grid that shows all its fields but CODE. The
// helpers below all use the settings name "Items" and the key "ITEMS", so what the dialog writes
// and what a test reads back meet in the same file.
class ListConfig : public kernel_db::StandinAccessTest
{
protected:
    ListConfig() : StandinAccessTest(QStringLiteral("listconfig")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // A process-wide switch, so TearDown turns it on again.
        InsertRequestDebugInfoEnabled() = false;
        QList<FieldDecl> items(std::begin(ItemFields), std::end(ItemFields));
        declare("ITEMS", items);
        QList<FieldDecl> wide;
        // FieldDecl keeps bare pointers into these byte arrays. The list is static to outlive the
        // declarations, and it is cleared because SetUp runs again for the next test.
        static QList<QByteArray> names;
        names.clear();
        // Eighteen fields besides the key: enough that the limit of sixteen, not the end of the
        // list, stops the additions.
        for (int i = 1; i <= 18; ++i)
            names << QByteArray("W") + QByteArray::number(i);
        wide << FieldDecl{"WIDE_ID", dtInteger, "int not null primary key", ""};
        for (const QByteArray &n : names)
            wide << FieldDecl{n.constData(), dtInteger, "int", ""};
        declare("WIDE", wide);
        access.ExecSQL("insert into ITEMS(ITEMS_ID, NAME, PRICE, QTY, CODE) values (1, 'Bandage', 10, 1, 'B1')");
        access.ExecSQL("insert into ITEMS(ITEMS_ID, NAME, PRICE, QTY, CODE) values (2, 'Syringe', 5, 2, 'S1')");
        // Must follow both declare calls, since they write the METATABLE and METAFIELD rows that
        // describe the tables.
        access.LoadMetadata();
        bind(itemsRequest, cache, "ITEMS", items);
        bind(wideRequest, wideCache, "WIDE", wide);
        window.resize(700, 300);
        grid = new TPowerDBGrid(&window);
        grid->setGeometry(0, 0, 700, 300);
        source.SetDataSet(&cache);
        grid->SetDataSource(&source);
        op = new TGridOperator(&window, std::make_unique<test_support::ManualDelayClock>());
        op->SetPowerDbGrid(grid);
        // Set before the first Open, so that one is counted too; the counter goes back to 0 at the
        // end of the set-up and tests see only later opens.
        cache.AfterOpen = [this](TDataSet *) { ++opens; };
        cache.Open();
        // The fields exist only once the cache is open, and the labels must be in place before the
        // columns are built from them.
        for (const FieldDecl &f : ItemFields)
            cache.FieldByName(QLatin1String(f.name))->SetDisplayLabel(QString::fromUtf8(f.label));
        grid->Columns()->RebuildColumns();
        // CODE is listed but not shown: its column was taken off the grid.
        grid->Columns()->Delete(grid->Columns()->IndexOf(grid->Columns()->FindColumnByFieldID(QStringLiteral("CODE"))));
        opens = 0;
        // The hook is global and captures this fixture, so TearDown has to clear it before the
        // fixture goes away.
        TOrvAppComponentFactory::SetShowMessageHook([this](const QString &m, TMsgDlgType) { messages << m; });
    }
    void TearDown() override
    {
        TOrvAppComponentFactory::SetShowMessageHook(nullptr);
        // The dialog holds plain pointers to the grid, the cache and the operator, so it goes
        // before them.
        dlg.reset();
        delete op;
        // Members are destroyed in reverse order of declaration: source and cache go before
        // window, which owns the grid. The grid therefore has to let go of them here.
        grid->SetDataSource(nullptr);
        cache.SetRequest(nullptr);
        wideCache.SetRequest(nullptr);
        // Current rights are global; a test that signed a user in must not leave that user to the
        // next one.
        FinalizeCurrentRights();
        InsertRequestDebugInfoEnabled() = true;
        StandinAccessTest::TearDown();
    }
    // Writes a table's metadata and creates the table itself. The list must not be empty: its
    // first field is taken as the key.
    void declare(const char *table, const QList<FieldDecl> &fields)
    {
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                      "values (%1, %2, '', 'T')")
                           .arg(SqlStr(QLatin1String(table)), SqlStr(QLatin1String(fields.first().name))));
        QStringList columns;
        int ord = 0;
        for (const FieldDecl &f : fields) {
            // ORD counts from 1, so ITEMS_ID gets 1 and PHOTO 10. All values go through a single
            // arg call, so a percent sign inside a label is not taken for another placeholder. An
            // empty label leaves CUSTOM empty; PRICE gets "Label=Цена".
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', 30, %5)")
                               .arg(SqlStr(QLatin1String(table)), SqlStr(QLatin1String(f.name)),
                                    QString::number(++ord), QString::number(f.type),
                                    SqlStr(*f.label ? QStringLiteral("Label=") + QString::fromUtf8(f.label)
                                                    : QString())));
            // Gives pieces such as "NAME varchar(30)", which are joined with commas into the
            // column list.
            columns << QLatin1String(f.name) + QLatin1Char(' ') + QLatin1String(f.sqlType);
        }
        access.ExecSQL(QStringLiteral("create table %1(%2)").arg(QLatin1String(table), columns.join(QStringLiteral(", "))));
    }
    // Builds a request that selects the fields from one table and hands it to the cache. The cache
    // keeps working with that request, so TearDown detaches it before either is destroyed.
    void bind(TDBRequest &request, TDBCache &c, const char *table, const QList<FieldDecl> &fields)
    {
        request.SetDBAccess(&access);
        request.From().Add()->SetTableName(QLatin1String(table));
        for (const FieldDecl &f : fields) {
            TSelectItem *s = request.Select().Add();
            s->SetText(QLatin1String(f.name));
            s->SetOrigin(QLatin1String(table));
        }
        c.SetRequest(&request);
    }
    // The dialog over the ITEMS list (or another cache), loaded.
    TfListConfig &open(TDBCache *over = nullptr, TCustomPowerDBGrid *on = nullptr)
    {
        // A dialog still on screen is closed as if cancelled, so a test may open the next one
        // without pressing a button first.
        if (dlg && dlg->isVisible())
            dlg->reject();
        // This destroys the previous dialog. A reference returned by an earlier call is dead from
        // here on, which is why the tests take a new one after each open.
        dlg = std::make_unique<TfListConfig>();
        // Grid, cache, operator and the name hook all have to be set before LoadSettings, which
        // works from them.
        dlg->Grid = on ? on : grid;
        dlg->Cache = over ? over : &cache;
        dlg->Operator = op;
        dlg->SettingsNameHook = [](QString &name) { name = QStringLiteral("Items"); };
        dlg->LoadSettings();
        dlg->show();
        // The tests click at cell positions, so the window has to be on screen and laid out first.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        return *dlg;
    }
    // Makes a field the current row of GFields.
    void goTo(const char *field)
    {
        // ASSERT_TRUE returns from this helper only, not from the test, and needs a void function.
        // After a failed search the test goes on with whatever row is current.
        ASSERT_TRUE(dlg->TFields->Locate(QStringLiteral("NAME"), QLatin1String(field), {})) << field;
    }
    // Moves the current row to the field as a side effect, so a test that goes on working with
    // another row must call goTo again.
    bool visibleOf(const char *field)
    {
        goTo(field);
        return dlg->TFields->FieldByName(QStringLiteral("VISIBLE"))->AsBoolean();
    }
    // A real click on the VISIBLE cell of the current row.
    void clickVisible()
    {
        TPowerDBGrid *g = dlg->GFields;
        // With no current cell the index row is -1, and the click falls on the first row. Column 0
        // is the VISIBLE box in the full dialog.
        const int row = g->currentIndex().row() >= 0 ? g->currentIndex().row() : 0;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->DataCellRect(0, row).center());
    }
    // The shared and the user's set have the same file name, made of name and key, and differ only
    // in the folder.
    static QString optionsFile(bool shared)
    {
        TGridPropReader r;
        r.Key = QStringLiteral("ITEMS");
        r.Name = QStringLiteral("Items");
        return r.GetFolder(true, shared) + QStringLiteral("Items_ITEMS.ini");
    }
    // A missing file gives a marker rather than empty bytes, so a comparison also notices a file
    // that was created or removed.
    static QByteArray bytes(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static QString key(bool shared, const char *name)
    {
        // Ini files are held in memory; dropping them makes the value come from disk, from what
        // the dialog really wrote.
        FreeIniFileCash();
        TIniFileFake ini(optionsFile(shared));
        // The marker tells a key that is absent from one that is stored empty.
        return ini.ReadString(QStringLiteral("Items"), QLatin1String(name), QStringLiteral("<none>"));
    }
    // Prepares a stored set as if saved earlier. An empty key list is allowed: it adds no key but
    // still writes the column file, so the set counts as present.
    void putKeys(bool shared, const QList<QPair<QString, QString>> &keys)
    {
        TIniFileFake ini(optionsFile(shared));
        for (const auto &k : keys)
            ini.WriteString(QStringLiteral("Items"), k.first, k.second);
        // First write to disk, then drop the memory copy; in the other order the new keys could be
        // lost.
        ini.UpdateFile();
        FreeIniFileCash();
        // A set is read only together with its column file.
        TGridPropReader r;
        r.Key = QStringLiteral("ITEMS");
        r.Name = QStringLiteral("Items");
        r.Global = shared;
        // Takes the columns as the grid has them now, so after the set-up CODE is not among them.
        WriteColumnsFile(grid->Columns(), r.GetColumnsFileForWrite(true));
    }
    // The set as the list reads it back.
    std::unique_ptr<TGridPropReader> readBack(bool shared = false)
    {
        // Read through the same reader class as the list uses, after dropping cached ini files, so
        // limits applied on reading show up in the result as well.
        FreeIniFileCash();
        auto r = std::make_unique<TGridPropReader>();
        r->SetCache(&cache);
        r->Name = QStringLiteral("Items");
        r->Global = shared;
        r->ReadAll();
        return r;
    }
    // Full paths of the files at every depth; a folder that does not exist gives an empty list.
    QStringList filesUnder(const QString &folder) const
    {
        QStringList out;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        return out;
    }

    test_support::FormsFolders forms;
    QWidget window;
    // Declared before the caches so that they outlive them, as a cache points to its request.
    TDBRequest itemsRequest, wideRequest;
    TDBCache cache, wideCache;
    TDataSource source;
    // Owned by its parent widget, normally window. A test that gives it another parent has to give
    // it back.
    TPowerDBGrid *grid = nullptr;
    // Deleted by hand in TearDown, while the grid and the cache still exist.
    TGridOperator *op = nullptr;
    std::unique_ptr<TfListConfig> dlg;
    int opens = 0;
    QStringList messages;
};

TEST_F(ListConfig, SortOrderRefusesBlobsMemosRepeatsAndASeventeenthField)
{
    TfListConfig &d = open();
    struct Case {
        const char *field;
        bool added;
    } cases[] = {{"PHOTO", false}, {"NAME", true}, {"NAME", false}, {"PRICE", true}};
    // The cases build on each other: NAME is accepted the first time and refused the second
    // because it is already in the list.
    for (const Case &c : cases) {
        // Needed in every pass, because a successful addition moves the current row down.
        goTo(c.field);
        const qsizetype before = d.OrdIntList.size();
        QTest::mouseClick(d.tbIn, Qt::LeftButton);
        EXPECT_EQ(d.OrdIntList.size() - before, c.added ? 1 : 0) << c.field;
        // OrdIntList holds field names and OrdList their captions; entry i of one belongs to entry
        // i of the other, so the lengths must agree.
        EXPECT_EQ(d.OrdList->count(), d.OrdIntList.size());
    }
    goTo("NOTE");
    // The direct call reports the refusal of a memo as false, and the list keeps its two entries.
    EXPECT_FALSE(d.bInClick());
    EXPECT_EQ(d.OrdIntList, QStringList({"NAME", "PRICE"}));
    EXPECT_EQ(d.OrdList->item(0)->text(), QStringLiteral("Название"));

    // Eighteen sortable fields: the button walks down the list and stops at 16.
    TPowerDBGrid wideGrid;
    TDataSource wideSource;
    wideSource.SetDataSet(&wideCache);
    wideGrid.SetDataSource(&wideSource);
    wideCache.Open();
    wideGrid.Columns()->RebuildColumns();
    TfListConfig &w = open(&wideCache, &wideGrid);
    // Starts behind the key field, so click k adds Wk.
    ASSERT_TRUE(w.TFields->Locate(QStringLiteral("NAME"), QStringLiteral("W1"), {}));
    // Clicks 1 to 16 add W1 to W16. The seventeenth stands on W17, a field that could be sorted,
    // and is refused by the limit alone.
    for (int i = 0; i < 17; ++i)
        QTest::mouseClick(w.tbIn, Qt::LeftButton);
    EXPECT_EQ(w.OrdIntList.size(), TfListConfig::MaxSortFields);
    EXPECT_EQ(w.OrdIntList.last(), QStringLiteral("W16"));
    // The dialog points to the local grid and has to go before it. The grid is then detached
    // because wideSource, declared later, is destroyed first.
    dlg.reset();
    wideGrid.SetDataSource(nullptr);
}

TEST_F(ListConfig, SortListButtonsMoveAndRemoveEntriesTogether)
{
    TfListConfig &d = open();
    for (const char *f : {"NAME", "PRICE", "QTY"}) {
        goTo(f);
        d.bInClick();
    }
    // A drop moves the name with the caption.
    d.OrdList->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3);
    // The target row of moveRow is counted before the move: 3 means behind the last of three
    // entries, so NAME goes from first to last.
    EXPECT_EQ(d.OrdIntList, QStringList({"PRICE", "QTY", "NAME"}));
    EXPECT_EQ(d.OrdList->item(2)->text(), QStringLiteral("Название"));
    d.OrdList->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0);
    // The order is NAME, PRICE, QTY again; moving row 2 up swaps QTY with PRICE.
    d.OrdList->setCurrentRow(2);
    QTest::mouseClick(d.tbUp, Qt::LeftButton);
    EXPECT_EQ(d.OrdIntList, QStringList({"NAME", "QTY", "PRICE"}));
    EXPECT_EQ(d.OrdList->item(1)->text(), QStringLiteral("Количество"));
    d.OrdList->setCurrentRow(0);
    EXPECT_FALSE(d.tbUp->isEnabled());
    QTest::mouseClick(d.tbOut, Qt::LeftButton);
    EXPECT_EQ(d.OrdIntList, QStringList({"QTY", "PRICE"}));
    // The next entry takes the place of the removed one, so the selection stays on row 0 and
    // further clicks can go on removing.
    EXPECT_EQ(d.OrdList->currentRow(), 0);

    // Delete in the list removes the selected entry.
    d.OrdList->setFocus();
    d.OrdList->setCurrentRow(1);
    QTest::keyClick(d.OrdList, Qt::Key_Delete);
    EXPECT_EQ(d.OrdIntList, QStringList({"QTY"}));
    // Puts back what Delete took out; a new entry goes to the end, which gives QTY, PRICE.
    goTo("PRICE");
    d.bInClick();

    // OK puts the order into the cache and the request's Order section.
    QTest::mouseClick(d.bOk, Qt::LeftButton);
    // The same order has two spellings: semicolons in the cache, commas in the stored set.
    EXPECT_EQ(cache.IndexFieldNames(), QStringLiteral("QTY;PRICE"));
    EXPECT_EQ(itemsRequest.Order().Count(), 2);
    EXPECT_EQ(readBack()->SortOrderFields, QStringLiteral("QTY,PRICE"));

    // Taking every entry out leaves the list unsorted.
    TfListConfig &again = open();
    ASSERT_EQ(again.OrdIntList, QStringList({"QTY", "PRICE"}));
    // bOutClick returns false once nothing is left to remove, and that ends the loop.
    while (again.bOutClick()) {
    }
    QTest::mouseClick(again.bOk, Qt::LeftButton);
    EXPECT_EQ(GetCacheOwnSortFields(&cache), QString());
    EXPECT_EQ(itemsRequest.Order().Count(), 0);
}

TEST_F(ListConfig, KeyRangeFieldsStayFirstInTheSortOrder)
{
    // The range applies to the leading index field, so the index has to be set first. One value
    // for each bound makes DEPTS_ID the only range field.
    cache.SetIndexFieldNames(QStringLiteral("DEPTS_ID;NAME"));
    cache.SetKeyRange({1}, {1});
    ASSERT_EQ(cache.RangeFields(), QStringLiteral("DEPTS_ID"));
    TfListConfig &d = open();
    ASSERT_EQ(d.OrdIntList, QStringList({"DEPTS_ID", "NAME"}));
    d.OrdList->setCurrentRow(0);
    // The range needs DEPTS_ID in front. Removing it, moving it down and moving NAME up past it
    // would all break that, so all three are refused.
    EXPECT_FALSE(d.bOutClick());
    EXPECT_FALSE(d.bUpClick(1));
    d.OrdList->setCurrentRow(1);
    EXPECT_FALSE(d.bUpClick(-1));
    // NAME lies outside the range and may go; QTY then takes its place behind DEPTS_ID.
    EXPECT_TRUE(d.bOutClick());
    goTo("QTY");
    d.bInClick();
    QTest::mouseClick(d.bOk, Qt::LeftButton);
    EXPECT_EQ(cache.IndexFieldNames(), QStringLiteral("DEPTS_ID;QTY"));
}

TEST_F(ListConfig, OperatorRefusalsLeaveTheOldValue)
{
    // The handlers capture these flags by reference, so the test changes the operator's answer
    // between two clicks.
    bool allowVisible = false, allowSort = false;
    QStringList asked;
    // v is the value the user asks for, not the present one: hiding PRICE is logged as "PRICE-".
    // Setting ok to false keeps the old value.
    op->OnChangeVisible = [&](const QString &f, bool v, bool &ok) {
        asked << f + (v ? "+" : "-");
        ok = allowVisible;
    };
    op->OnAddToSort = [&](const QString &f, bool &ok) {
        asked << "sort " + f;
        ok = allowSort;
    };
    // Removals are answered but not logged, so they do not appear in the list of questions at the
    // end.
    op->OnRemoveFromSort = [&](const QString &, bool &ok) { ok = allowSort; };
    TfListConfig &d = open();
    goTo("PRICE");
    clickVisible();
    EXPECT_TRUE(visibleOf("PRICE"));
    allowVisible = true;
    goTo("PRICE");
    clickVisible();
    EXPECT_FALSE(visibleOf("PRICE"));
    goTo("NAME");
    QTest::mouseClick(d.tbIn, Qt::LeftButton);
    EXPECT_TRUE(d.OrdIntList.isEmpty());
    allowSort = true;
    goTo("NAME");
    QTest::mouseClick(d.tbIn, Qt::LeftButton);
    allowSort = false;
    QTest::mouseClick(d.tbOut, Qt::LeftButton);
    EXPECT_EQ(d.OrdIntList, QStringList({"NAME"}));
    // Two attempts to hide and two to add: the operator is asked each time, also after an earlier
    // refusal.
    EXPECT_EQ(asked, QStringList({"PRICE-", "PRICE-", "sort NAME", "sort NAME"}));
}

TEST_F(ListConfig, VisibilityAloneRebuildsColumnsWithoutReopening)
{
    // With a sort order already in place, the check for no reopen also covers an OK that carries
    // the same order through unchanged.
    cache.ApplyIndexFieldNames(QStringLiteral("NAME"));
    opens = 0;
    TfListConfig &d = open();
    EXPECT_FALSE(visibleOf("CODE"));
    goTo("PRICE");
    clickVisible();
    // Space ticks the field and moves to the next one.
    goTo("CODE");
    QTest::keyClick(d.GFields, Qt::Key_Space);
    // NOTE follows CODE in the declaration, so it is the next row.
    EXPECT_EQ(d.TFields->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("NOTE"));
    EXPECT_TRUE(visibleOf("CODE"));
    QTest::mouseClick(d.bOk, Qt::LeftButton);
    // Only the grid's columns were rebuilt; the data was not fetched again.
    EXPECT_EQ(opens, 0);
    QStringList shown;
    for (int i = 0; i < grid->Columns()->Count(); ++i)
        shown << grid->Columns()->Items(i)->FieldName();
    EXPECT_FALSE(shown.contains(QStringLiteral("PRICE")));
    EXPECT_TRUE(shown.contains(QStringLiteral("CODE")));
    // The old column was deleted in the set-up, so the new one has to get its caption from the
    // field's label.
    EXPECT_EQ(grid->Columns()->FindColumnByFieldID(QStringLiteral("CODE"))->Title()->Caption(),
              QStringLiteral("Шифр"));
    EXPECT_FALSE(d.isVisible());

    // A list window sets its marker column up again.
    MarkedList list;
    // While the grid is a child of list, list would delete it at the end of this test, so it goes
    // back to window as soon as the count is checked.
    grid->setParent(&list);
    QTest::mouseClick(open().bOk, Qt::LeftButton);
    EXPECT_EQ(list.Setups, 1);
    grid->setParent(&window);

    // A field whose origin is "HIDDEN" is never listed.
    cache.FieldByName(QStringLiteral("NOTE"))->SetOrigin(QStringLiteral("Hidden"));
    TfListConfig &hiding = open();
    // Finding CODE shows that the list was filled, so the missing NOTE is not just the effect of
    // an empty list. The origin is compared without regard to case: "Hidden" works like "HIDDEN".
    EXPECT_TRUE(hiding.TFields->Locate(QStringLiteral("NAME"), QStringLiteral("CODE"), {}));
    EXPECT_FALSE(hiding.TFields->Locate(QStringLiteral("NAME"), QStringLiteral("NOTE"), {}));
    cache.FieldByName(QStringLiteral("NOTE"))->SetOrigin(QString());

    // A new packet size reopens.
    TfListConfig &again = open();
    again.fUsePR->setChecked(true);
    // setChecked sends no clicked signal, so the handler is called by hand, as it is for the other
    // check boxes in these tests.
    again.fUsePRClick();
    again.fPR->setText(QStringLiteral("20"));
    QTest::mouseClick(again.bOk, Qt::LeftButton);
    // Counted since the reset at the start of the test, so the earlier OKs caused no reopen
    // either.
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(cache.PacketRecords, 20);
    EXPECT_EQ(cache.RememberedPacketRecords, 20);
}

TEST_F(ListConfig, PacketLimitIsStoredOnlyWithSave)
{
    struct Case {
        bool use;
        const char *text;
        bool save;
        int stored;
    } cases[] = {{false, "30", true, -1}, {true, "30", true, 30}, {true, "30", false, 77}, {true, "x", true, -1}};
    // Unticked stores -1, for no limit, although the text says 30. Ticked with 30 stores 30.
    // Without the save box the old 77 stays. Text that is not a number gives -1 again.
    for (const Case &c : cases) {
        // Each pass starts from a stored 77, a value no case types, so "left alone" can be told
        // from "written".
        putKeys(false, {{"PacketRecords", "77"}});
        TfListConfig &d = open();
        d.fUsePR->setChecked(c.use);
        d.fUsePRClick();
        d.fPR->setText(QLatin1String(c.text));
        d.cbSavePR->setChecked(c.save);
        QTest::mouseClick(d.bOk, Qt::LeftButton);
        EXPECT_EQ(readBack()->PacketRecords, c.stored) << c.use << c.text << c.save;
    }
}

TEST_F(ListConfig, SearchModelsKeepFourFieldsAndTheLastTickedDefault)
{
    // GONE is not a field of the list and is skipped; of the five left the first four are kept, so
    // SEEN drops out. DefaultModel counts from 1, so 2 ticks the second model.
    putKeys(false,
            {{"Models", "2"}, {"Search_1", "NAME,QTY,GONE,PRICE,MADE,SEEN"}, {"Search_2", "CODE"}, {"DefaultModel", "2"}});
    TfListConfig &d = open();
    ASSERT_EQ(d.TModels->RecordCount(), 2);
    d.TModels->First();
    QStringList first;
    // F0 to F3 hold the field names of a model, T0 to T3 the titles shown for them.
    for (int i = 0; i < 4; ++i)
        first << d.TModels->FieldByName(QStringLiteral("F") + QString::number(i))->AsString();
    EXPECT_EQ(first, QStringList({"NAME", "QTY", "PRICE", "MADE"}));
    EXPECT_FALSE(d.TModels->FieldByName(QStringLiteral("DEFAULT"))->AsBoolean());
    d.TModels->Next();
    EXPECT_TRUE(d.TModels->FieldByName(QStringLiteral("DEFAULT"))->AsBoolean());

    // Delete on a model's cell clears that field; a title typed into a
    // cell gives the field by its label.
    d.PC->setCurrentWidget(d.pgSearch);
    // Column 0 is the Default box and column 1 the first field, so column 2 of row 0 is the second
    // field, QTY.
    QTest::mouseClick(d.gModels->viewport(), Qt::LeftButton, {}, d.gModels->DataCellRect(2, 0).center());
    QTest::keyClick(d.gModels, Qt::Key_Delete);
    d.TModels->Last();
    d.TModels->Edit();
    d.TModels->FieldByName(QStringLiteral("T1"))->SetAsString(QStringLiteral("Количество"));
    d.TModels->Post();
    EXPECT_EQ(d.TModels->FieldByName(QStringLiteral("F1"))->AsString(), QStringLiteral("QTY"));

    // Ticking the first clears the second.
    d.TModels->First();
    // Goes through the dialog's own toggle, which keeps a single default, unlike a direct edit of
    // the DEFAULT field.
    d.ToggleDefaultModel();
    d.TModels->Last();
    EXPECT_FALSE(d.TModels->FieldByName(QStringLiteral("DEFAULT"))->AsBoolean());
    // A new model is not the default; an empty one is dropped on saving.
    QTest::mouseClick(d.bNewMod, Qt::LeftButton);
    EXPECT_FALSE(d.TModels->FieldByName(QStringLiteral("DEFAULT"))->AsBoolean());
    EXPECT_EQ(d.TModels->RecordCount(), 3);
    // Two ticked (the second one last): that one wins.
    d.TModels->Locate(QStringLiteral("ID"), 2, {});
    d.TModels->Edit();
    d.TModels->FieldByName(QStringLiteral("DEFAULT"))->SetAsBoolean(true);
    d.TModels->Post();
    QTest::mouseClick(d.bOk, Qt::LeftButton);
    const auto r = readBack();
    // The gap left by QTY closes on saving, the second model has gained QTY, and the empty third
    // one is not there.
    EXPECT_EQ(r->SearchModels, QStringList({"NAME,PRICE,MADE", "CODE,QTY"}));
    EXPECT_EQ(r->DefaultModel, 2);
}

TEST_F(ListConfig, FirstNewModelIsTheDefaultAndDeleteFollowsTheModels)
{
    TfListConfig &d = open();
    // With no models there is nothing to delete; the button follows the number of models.
    EXPECT_FALSE(d.bDelMod->isEnabled());
    QTest::mouseClick(d.bNewMod, Qt::LeftButton);
    EXPECT_TRUE(d.TModels->FieldByName(QStringLiteral("DEFAULT"))->AsBoolean());
    EXPECT_TRUE(d.bDelMod->isEnabled());
    // A click on the second model's Default cell makes it the only default.
    QTest::mouseClick(d.bNewMod, Qt::LeftButton);
    d.PC->setCurrentWidget(d.pgSearch);
    QTest::mouseClick(d.gModels->viewport(), Qt::LeftButton, {}, d.gModels->DataCellRect(0, 1).center());
    QStringList defaults;
    for (d.TModels->First(); !d.TModels->Eof(); d.TModels->Next())
        defaults << d.TModels->FieldByName(QStringLiteral("DEFAULT"))->AsString();
    // The second model was added without the tick, so both values come from the click: it set one
    // and cleared the other.
    EXPECT_EQ(defaults, QStringList({"False", "True"}));
    QTest::mouseClick(d.bDelMod, Qt::LeftButton);
    QTest::mouseClick(d.bDelMod, Qt::LeftButton);
    EXPECT_FALSE(d.bDelMod->isEnabled());
}

TEST_F(ListConfig, OkWritesTheUserSetAndCancelWritesNothing)
{
    TfListConfig &d = open();
    goTo("NAME");
    d.bInClick();
    d.cbLocalFilter->setChecked(true);
    QTest::mouseClick(d.bCancel, Qt::LeftButton);
    // The user's and the shared folder both lie under this root, so this also shows that opening
    // the dialog writes nothing.
    EXPECT_TRUE(filesUnder(forms.Root()).isEmpty()) << filesUnder(forms.Root()).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(cache.IndexFieldNames(), QString());

    TfListConfig &again = open();
    goTo("NAME");
    again.bInClick();
    again.edRInLine->setText(QStringLiteral("25"));
    QTest::mouseClick(again.bOk, Qt::LeftButton);
    EXPECT_EQ(key(false, "SortOrderFields"), QStringLiteral("NAME"));
    // The 25 typed above is over the limit and comes back as 10.
    EXPECT_EQ(readBack()->LinesInRow, 10);
    // The box for the shared save was not ticked, so only the user's folder gets a file.
    EXPECT_FALSE(QFile::exists(optionsFile(true)));
}

TEST_F(ListConfig, GlobalSaveNeedsTheRight)
{
    // The shared set has to exist beforehand, so that an unwanted write shows as changed bytes.
    putKeys(true, {{"SortOrderFields", "QTY"}});
    const QByteArray sharedBefore = bytes(optionsFile(true));

    // A signed-in user without the right: refused, the user's set only.
    access.ExecSQL("create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), DATA image)");
    access.ExecSQL("create table RT_USER(RT_USER_ID int not null primary key, MEDECINS_ID int, RT_ROLE_ID int, "
                   "DATA image)");
    access.ExecSQL("create table RT_GLOB(RT_GLOB_ID int not null primary key, DATA image)");
    access.ExecSQL("insert into RT_ROLE values (7, 'NURSE', null)");
    // User 9 belongs to person 100 and role 7. Neither the user nor the role has rights data, so
    // the right to save for all is not granted.
    access.ExecSQL("insert into RT_USER values (9, 100, 7, null)");
    TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
    TdmOrvUserRightsSchema::EnsureSchema();
    // Undoes the global rights state when the test body ends, also if an assertion ends it early,
    // and before TearDown runs.
    const auto rightsOff = OnScopeExit([] {
        FinalizeRightsUnit();
        TRTEdit::FinalizeEditors();
        FinalizeUserRightsSchema();
    });
    // The number is the MEDECINS_ID of the user row, not its RT_USER_ID, which is 9.
    LoadCurrentUserRights(100, &access);
    // Two ways to the same refusal: OK with automatic saving ticked, then the Save button with it
    // unticked.
    for (bool save : {false, true}) {
        TfListConfig &d = open();
        goTo("NAME");
        d.bInClick();
        d.cbSaveGl->setChecked(true);
        d.cbAuto->setChecked(!save);
        d.cbAutoClick();
        messages.clear();
        QTest::mouseClick(save ? d.bSave : d.bOk, Qt::LeftButton);
        // Exactly one message for the refusal, and the rest of the save still happens: the shared
        // file keeps its bytes while the user's set gets NAME.
        EXPECT_EQ(messages.size(), 1) << save;
        EXPECT_EQ(bytes(optionsFile(true)), sharedBefore) << save;
        EXPECT_EQ(key(false, "SortOrderFields"), QStringLiteral("NAME")) << save;
        // Takes the order off the cache again, so the second pass does not start from the sort the
        // first one applied.
        cache.SetIndexFieldNames(QString());
    }

    // Without a signed-in user the shared set is written.
    FinalizeCurrentRights();
    TfListConfig &d = open();
    // The earlier passes stored NAME for the user, so the list may not start empty. There is no
    // key range here, so each call removes an entry and the loop ends.
    while (!d.OrdIntList.isEmpty())
        d.bOutClick();
    goTo("PRICE");
    d.bInClick();
    d.cbSaveGl->setChecked(true);
    messages.clear();
    QTest::mouseClick(d.bOk, Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(key(true, "SortOrderFields"), QStringLiteral("PRICE"));
}

TEST_F(ListConfig, FormulaButtonOnlyWithAnEditor)
{
    putKeys(false, {});
    // isHidden tells whether the button itself was hidden. isVisible would also be false just
    // because its tab page is not the current one.
    EXPECT_TRUE(open().bBarcodeFormula->isHidden());
    // Stands in for the formula editor: it changes the text in place and returns true to accept
    // it.
    BarcodeFormulaEditHook() = [](TDBCache *, QString &f) {
        f = QStringLiteral("CODE+'1'");
        return true;
    };
    TfListConfig &d = open();
    ASSERT_FALSE(d.bBarcodeFormula->isHidden());
    d.cbBarcodeSearch->setCurrentIndex(d.cbBarcodeSearch->findData(QStringLiteral("CODE")));
    // A combo box sends activated only for a choice by the user, not for setCurrentIndex, so the
    // signal is sent by hand.
    Q_EMIT d.cbBarcodeSearch->activated(d.cbBarcodeSearch->currentIndex());
    QTest::mouseClick(d.bBarcodeFormula, Qt::LeftButton);
    QTest::mouseClick(d.bOk, Qt::LeftButton);
    BarcodeFormulaEditHook() = nullptr;
    const auto r = readBack();
    EXPECT_EQ(r->BarcodeSearch, QStringLiteral("CODE"));
    EXPECT_EQ(r->BarcodeExpr, QStringLiteral("CODE+'1'"));
}

TEST_F(ListConfig, EmbeddedSortPanelAppliesToTheCache)
{
    QWidget host;
    TfListConfig d;
    // Here the sort part works without the dialog being shown and without LoadSettings: its panel
    // moves into the host widget.
    d.EmbedSortPanel(&cache, &host);
    EXPECT_EQ(d.pMain->parentWidget(), &host);
    // The embedded list has no VISIBLE box in front, so the title is its first column.
    EXPECT_EQ(d.GFields->Columns()->Items(0)->FieldName(), QStringLiteral("TITLE"));
    cache.SetIndexFieldNames(QStringLiteral("QTY"));
    // Has to follow the change of the index: it takes QTY from the cache, and CODE is added behind
    // it.
    d.LoadSortOrder(&cache);
    ASSERT_TRUE(d.TFields->Locate(QStringLiteral("NAME"), QStringLiteral("CODE"), {}));
    d.bInClick();
    ApplySortOrder(d.OrdIntList, &cache);
    EXPECT_EQ(cache.IndexFieldNames(), QStringLiteral("QTY;CODE"));
    // The data set for the appearance settings stays closed, as only the sort order is in use.
    EXPECT_FALSE(d.TLook->Active());
}

TEST_F(ListConfig, OperatorStateSavingCopiesTheSharedSetForTheUser)
{
    putKeys(true, {{"Models", "1"}, {"Search_1", "NAME,CODE"}, {"SortOrderFields", "QTY"}, {"PacketRecords", "40"}});
    ASSERT_FALSE(QFile::exists(optionsFile(false)));
    // Installs the global copy hook that SaveGridState relies on here; the scope guard removes it
    // when the test ends.
    RegisterListConfigSettingsCopy();
    const auto unregister = OnScopeExit([] { GridSettingsCopyHook() = nullptr; });
    op->OnGetSaveKey = [](QObject *, QString &key) { key = QStringLiteral("Items"); };
    op->SetCursor(&cache);
    // Tells the operator that the present settings came from the shared set, the state in which
    // saving has to make a copy for the user.
    op->SettingsFromShared = true;
    op->SaveGridState(true);
    EXPECT_EQ(key(false, "Search_1"), QStringLiteral("NAME,CODE"));
    EXPECT_EQ(key(false, "PacketRecords"), QStringLiteral("40"));
    EXPECT_TRUE(QFile::exists(forms.User() + QStringLiteral("Grids/Items_ITEMS.grid")));
    // Just the ini file and the column file; the copy leaves nothing else in the user's folder.
    EXPECT_EQ(filesUnder(forms.User()).size(), 2) << filesUnder(forms.User()).join(QLatin1Char(' ')).toStdString();
    // The user now has a set of their own, so the settings no longer count as shared.
    EXPECT_FALSE(op->SettingsFromShared);
}

TEST_F(ListConfig, DocumentLookupDisplayFields)
{
    // Without a document lookup the panel for its display fields stays hidden.
    EXPECT_TRUE(open().Panel4->isHidden());
    TDBLookupCore lookup;
    lookup.SetSearchTable(QStringLiteral("ITEMS"));
    lookup.DocumentMode = true;
    lookup.DocumentModuleName = QStringLiteral("ItemsDoc");
    lookup.SearchCodes = QStringLiteral("CODE");
    lookup.LabelFields = QStringLiteral("NAME,QTY");
    // The hook hands out the address of a local object. The guard is declared after the lookup, so
    // it clears the hook before the lookup is destroyed.
    DocumentListLookupHook() = [&](QWidget *) { return &lookup; };
    const auto unregister = OnScopeExit([] { DocumentListLookupHook() = nullptr; });
    TfListConfig &d = open();
    ASSERT_FALSE(d.Panel4->isHidden());
    // One record each for codes, labels and hints, in that order. No hint fields were given, so
    // the last record starts empty.
    ASSERT_EQ(d.TDisplay->RecordCount(), 3);
    d.TDisplay->First();
    EXPECT_EQ(d.TDisplay->FieldByName(QStringLiteral("F0"))->AsString(), QStringLiteral("CODE"));
    EXPECT_EQ(d.TDisplay->FieldByName(QStringLiteral("T0"))->AsString(), QStringLiteral("Шифр"));
    d.TDisplay->Last();
    d.TDisplay->Edit();
    // A typed title is resolved to its field, as with search models: "Цена" becomes PRICE and is
    // saved as the hint.
    d.TDisplay->FieldByName(QStringLiteral("T0"))->SetAsString(QStringLiteral("Цена"));
    d.TDisplay->Post();
    QTest::mouseClick(d.bOk, Qt::LeftButton);
    FreeIniFileCash();
    TGridPropReader r;
    // Lookup fields are stored under a name derived from the lookup, not under the list's own
    // "Items".
    r.Name = GetLookupSettingsName(&lookup);
    r.Key = QStringLiteral("ITEMS");
    r.LoadLookups();
    EXPECT_EQ(r.LookupCodes, QStringLiteral("CODE"));
    EXPECT_EQ(r.LookupLabels, QStringLiteral("NAME,QTY"));
    EXPECT_EQ(r.LookupHints, QStringLiteral("PRICE"));
}

} // namespace test_listconfig_cpp
