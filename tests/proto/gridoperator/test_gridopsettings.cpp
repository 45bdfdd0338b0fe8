// The list engine's stored settings: each group of keys applied to the
// operator and the grid (and the defaults of a list without them), the
// shared set on a first open and the user's copy written on saving, the
// search operators restored except the emptiness ones, the sort and search
// state written back, automatic column widths, the rows of the filter
// description, and lists whose request comes from a statistic report file.
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/core/classreg.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/grid/prconfig.h"
#include "orv_lib/proto/grid/titletree.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/forms/msghook.h"
#include "orv_lib/proto/ui/grid/gridstate.h"

#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/manual_delay_clock.h"

#include <QtCore/QFile>
#include <QtGui/QFontMetrics>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QStyle>

#include <gtest/gtest.h>

#include <climits>

// A form whose grid titles are measured bold.
class TNLine : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

namespace test_gridopsettings_cpp {

// ITEMS (DEPTS_ID refers to DEPTS): labelled fields but ITEMS_ID and PHOTO.
class GridOpSettings : public kernel_db::StandinAccessTest
{
protected:
    GridOpSettings() : StandinAccessTest(QStringLiteral("gridopsettings")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        RegisterGridOperatorModule();
        InsertRequestDebugInfoEnabled() = false;
        access.ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                       "values ('ITEMS', 'ITEMS_ID', 'Label=Товары', 'T')");
        access.ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                       "values ('DEPTS', 'DEPTS_ID', 'Label=Отделения', 'T')");
        struct F {
            const char *table, *name;
            int type;
            // An empty label is stored as an empty CUSTOM value, which leaves the field
            // unlabelled. ITEMS_ID relies on this when unlabelled columns are dropped.
            const char *label;
        };
        const F fields[] = {{"ITEMS", "ITEMS_ID", dtInteger, ""},       {"ITEMS", "NAME", dtString, "Название"},
                            {"ITEMS", "PRICE", dtMoney, "Цена"},         {"ITEMS", "QTY", dtInteger, "Количество"},
                            {"ITEMS", "MADE", dtDate, "Дата"},           {"ITEMS", "SEEN", dtDateTime, "Осмотр"},
                            {"ITEMS", "DEPTS_ID", dtInteger, "Отделение"}, {"ITEMS", "PHOTO", dtBlob, "Фото"},
                            {"DEPTS", "DEPTS_ID", dtInteger, ""},        {"DEPTS", "DNAME", dtString, "Имя"}};
        // Runs on through both tables. Only the order within a table matters, so DEPTS need not
        // start again at 1.
        int ord = 0;
        for (const F &f : fields)
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', 30, %5)")
                               .arg(SqlStr(QLatin1String(f.table)), SqlStr(QLatin1String(f.name)),
                                    QString::number(++ord), QString::number(f.type),
                                    SqlStr(*f.label ? QStringLiteral("Label=") + QString::fromUtf8(f.label)
                                                    : QString())));
        // Makes ITEMS.DEPTS_ID a reference to DEPTS, so that its row in the filter description is
        // built differently from those of plain fields.
        access.ExecSQL("insert into TABLELINK values ('DEPTS', 'ITEMS', 'DEPTS_ID', 'DEPTS_ID', 'N', '', 'R')");
        access.ExecSQL("create table DEPTS(DEPTS_ID int not null primary key, DNAME varchar(30))");
        access.ExecSQL("create table ITEMS(ITEMS_ID int not null primary key, NAME varchar(30), PRICE money, "
                       "QTY int, MADE date, SEEN datetime, DEPTS_ID int, PHOTO image)");
        access.ExecSQL("insert into ITEMS(ITEMS_ID, NAME, PRICE, QTY, DEPTS_ID) values (1, 'Bandage', 10, 1, 1)");
        access.ExecSQL("insert into ITEMS(ITEMS_ID, NAME, PRICE, QTY, DEPTS_ID) values (2, 'Syringe', 5, 2, 2)");
        access.ExecSQL("insert into ITEMS(ITEMS_ID, NAME, PRICE, QTY, DEPTS_ID) values (3, 'Gloves', 20, 4, 1)");
        access.LoadMetadata();
        request.SetDBAccess(&access);
        request.From().Add()->SetTableName("ITEMS");
        for (const char *name : {"ITEMS_ID", "NAME", "PRICE", "QTY", "MADE", "SEEN", "DEPTS_ID", "PHOTO"}) {
            TSelectItem *s = request.Select().Add();
            s->SetText(QLatin1String(name));
            s->SetOrigin("ITEMS");
        }
        // The cache stays closed here. A test first stores the settings it needs with put and then
        // calls open, because the settings are read when the list opens.
        cache.SetName("Items");
        cache.SetRequest(&request);
        source.SetDataSet(&cache);
        window.resize(700, 300);
        panel = new QWidget(&window);
        panel->setGeometry(0, 0, 700, 30);
        grid = new TPowerDBGrid(&window);
        grid->setObjectName(QStringLiteral("Grid"));
        grid->setGeometry(0, 30, 700, 270);
        grid->SetDataSource(&source);
        op = new TGridOperator(&window, std::make_unique<test_support::ManualDelayClock>());
        // The save key becomes the section name in the options file and the first part of its file
        // name, so it has to match the names used in optionsFile, put and read.
        op->OnGetSaveKey = [](QObject *, QString &key) { key = QStringLiteral("Items"); };
        op->SetSearchPanel(panel);
        op->SetPowerDbGrid(grid);
    }
    void TearDown() override
    {
        // The operator goes first, while the grid, the panel and the cache it works on still
        // exist.
        delete op;
        // The window owns the grid and is declared before the source, so it outlives it; the grid
        // lets go of the source here for that reason.
        grid->SetDataSource(nullptr);
        cache.SetRequest(nullptr);
        // The factory registered by the document test refers to local variables of that test, so
        // it must not stay registered after the test ends.
        RegisterStatQueryDesigner(nullptr);
        InsertRequestDebugInfoEnabled() = true;
        StandinAccessTest::TearDown();
    }
    // The options file of the list: the user's or the shared one.
    static QString optionsFile(bool shared)
    {
        // Key and Name must be those the operator uses for this list, or the test would write one
        // file and the list would read another.
        TGridPropReader r;
        r.Key = QStringLiteral("ITEMS");
        r.Name = QStringLiteral("Items");
        return r.GetFolder(true, shared) + QStringLiteral("Items_ITEMS.ini");
    }
    static QString columnsFile(bool shared = false)
    {
        TGridPropReader r;
        r.Key = QStringLiteral("ITEMS");
        r.Name = QStringLiteral("Items");
        r.Global = shared;
        return r.GetColumnsFileForWrite(true);
    }
    // A stored set: its keys, its TITLES lines, and a column file (the
    // user's own settings are read only with the user's own columns).
    void put(bool shared, const QList<QPair<QString, QString>> &keys, const QStringList &titles = {})
    {
        {
            // The inner block closes the file object before the cached ini files are dropped
            // below.
            TIniFileFake ini(optionsFile(shared));
            for (const auto &k : keys)
                ini.WriteString(QStringLiteral("Items"), k.first, k.second);
            // Only the first "=" separates the field name from the caption, so a caption may
            // itself contain one.
            for (const QString &t : titles)
                ini.WriteString(QStringLiteral("TITLES"), t.section(QLatin1Char('='), 0, 0),
                                t.section(QLatin1Char('='), 1));
            ini.UpdateFile();
        }
        // Ini files are kept in memory between uses. Dropping them makes the list read the set
        // just written and not an earlier state of the file.
        FreeIniFileCash();
        // A loose grid with no data source, used only to hold the columns that are written out.
        TPowerDBGrid columns;
        // MADE, SEEN and PHOTO get no stored column, which the tests of grouped lists use to tell
        // stored columns from the cache's fields.
        for (const char *name : {"ITEMS_ID", "NAME", "PRICE", "QTY", "DEPTS_ID"}) {
            TColumn *c = columns.Columns()->Add();
            c->SetFieldName(QLatin1String(name));
            // NAME gets a width of its own, so that a width taken from the file can be told from a
            // default.
            c->SetWidth(name == QLatin1String("NAME") ? 123 : 70);
        }
        WriteColumnsFile(columns.Columns(), columnsFile(shared));
    }
    static QString read(bool shared, const QString &key)
    {
        FreeIniFileCash();
        TIniFileFake ini(optionsFile(shared));
        return ini.ReadString(QStringLiteral("Items"), key, QStringLiteral("<none>"));
    }
    void open()
    {
        cache.Open();
        // The labels are set before the operator gets the cursor, so that titles built from the
        // fields already have them. ITEMS_ID is left out, as it has no label.
        for (const char *name : {"NAME", "PRICE", "QTY", "MADE", "SEEN", "DEPTS_ID", "PHOTO"})
            if (TFieldProps *p = cache.FindFieldProps(QLatin1String(name)))
                cache.FieldByName(QLatin1String(name))->SetDisplayLabel(p->GetLabel());
        op->SetCursor(&cache);
    }
    QList<QComboBox *> combos() const
    {
        QList<QComboBox *> out;
        // Hidden combos are skipped. isVisibleTo asks about the panel only, so this works even
        // though most tests never show the window.
        for (QObject *c : panel->children())
            if (auto *combo = qobject_cast<QComboBox *>(c); combo && combo->isVisibleTo(panel))
                out << combo;
        return out;
    }
    QStringList columnNames() const
    {
        QStringList out;
        for (int i = 0; i < grid->Columns()->Count(); ++i)
            out << grid->Columns()->Items(i)->FieldName();
        return out;
    }

    test_support::FormsFolders forms;
    QWidget window;
    QWidget *panel = nullptr;
    TDBRequest request;
    TDBCache cache;
    TDataSource source;
    TPowerDBGrid *grid = nullptr;
    TGridOperator *op = nullptr;
};

TEST_F(GridOpSettings, EachGroupOfKeysReachesTheOperatorAndTheGrid)
{
    // The text for the first language is empty and only the second has a caption, so the title has
    // nothing to show in the session language.
    const QString otherLanguageOnly = access.BuildLangString({QString(), QStringLiteral("Qty elsewhere")});
    // Models are counted from 1, so DefaultModel 2 picks Search_2, the fields NAME and QTY.
    // SortOrderCondition holds one operator per field of that model: 3 is equal for the text, 2 is
    // greater for the number.
    put(false,
        {{"LinesInRow", "2"}, {"LinesInHeader", "3"}, {"DisableManualSort", "1"}, {"ShowLookup", "1"},
         {"SelectedAltColor", "0"}, {"ShowMemo", "1"}, {"MemoHeight", "77"}, {"Models", "2"}, {"DefaultModel", "2"},
         {"Search_1", "NAME"}, {"Search_2", "NAME,QTY"}, {"SortOrderFields", "PRICE"}, {"SortOrderCondition", "3,2"},
         {"DescendingSort", "1"}, {"UseTitles", "1"}, {"UseGroup", "1"}, {"HeaderFields", "DEPTS_ID"},
         {"UseSums", "1"}, {"SubSumFlags", "PRICE"}, {"FilterFields", "NAME,PRICE"}},
        {QStringLiteral("NAME=Товар|Название"), QStringLiteral("PRICE=Товар|Цена"),
         QStringLiteral("QTY=") + otherLanguageOnly});
    open();
    // Params.
    EXPECT_EQ(grid->LinesInRow(), 2);
    // The two-level title tree sets the header's lines itself.
    EXPECT_EQ(grid->LinesInHeader(), 2);
    EXPECT_TRUE(op->DisableManualSort);
    EXPECT_FALSE(op->CanSortColumn(QStringLiteral("NAME")));
    EXPECT_TRUE(op->ShowLookup);
    EXPECT_FALSE(op->SelectedAltColor);
    EXPECT_TRUE(op->ShowMemo);
    EXPECT_EQ(op->MemoHeight, 77);
    // A key not stored keeps its default.
    EXPECT_FALSE(op->BriefCombo);
    EXPECT_FALSE(op->LockLoadAll);
    // Search: the default model (second), its operators restored.
    EXPECT_EQ(op->SearchModels, (QStringList{"NAME", "NAME,QTY"}));
    EXPECT_EQ(op->SearchFields(), (QStringList{"NAME", "QTY"}));
    EXPECT_EQ(op->SearchModelItems().size(), 2);
    EXPECT_EQ(op->GetSearchCondition(0).ComboIndex, 3);
    EXPECT_EQ(op->GetSearchCondition(1).ComboIndex, 2);
    // Sort, grouping and sums: the header field leads the effective order.
    EXPECT_EQ(op->SortFields, QStringLiteral("PRICE"));
    // SortFields keeps what the user chose; the header field is put in front only in the effective
    // order, because the rows of one group have to come together.
    EXPECT_EQ(op->EffectiveSort, QStringLiteral("DEPTS_ID,PRICE"));
    EXPECT_TRUE(op->DescendingSort);
    EXPECT_TRUE(op->UseGroup);
    EXPECT_TRUE(op->UseSums);
    EXPECT_TRUE(op->ShowsGroupedView());
    // The grouped view shows the stored columns, at their stored widths.
    QStringList stored = columnNames();
    // Sorted because only the set of columns is checked here, not their places in the grid.
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"DEPTS_ID", "ITEMS_ID", "NAME", "PRICE", "QTY"}));
    EXPECT_EQ(grid->Columns()->Items(int(columnNames().indexOf(QStringLiteral("NAME"))))->Width(), 123);
    // Titles: two levels; a caption only in another language falls back to
    // the field's label.
    ASSERT_TRUE(grid->UseTitleTree());
    TTitleNodes *tree = grid->TitleTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->MaxLevel(), 2);
    const TTitleNode *qty = tree->FindByName(QStringLiteral("QTY"));
    ASSERT_TRUE(qty);
    EXPECT_EQ(qty->Caption, QStringLiteral("Количество"));
    const TTitleNode *name = tree->FindByName(QStringLiteral("NAME"));
    ASSERT_TRUE(name);
    // NAME and PRICE were stored with the same first part, so they share a parent title, and the
    // path is joined from the top down with the same bar as in the file.
    EXPECT_EQ(tree->PathOf(name), QStringLiteral("Товар|Название"));
    // The filter description.
    EXPECT_EQ(op->GetFilterAliases(), QStringLiteral("NAME,PRICE"));
    EXPECT_FALSE(op->SettingsPending);
}

TEST_F(GridOpSettings, ListWithoutSettingsKeepsDefaultsAndSizesItsColumns)
{
    open();
    EXPECT_EQ(grid->LinesInRow(), 1);
    EXPECT_FALSE(op->DisableManualSort);
    EXPECT_TRUE(op->SelectedAltColor);
    EXPECT_FALSE(grid->UseTitleTree());
    EXPECT_FALSE(op->IsGroupingActive());
    EXPECT_TRUE(op->SearchFields().isEmpty());
    EXPECT_FALSE(op->SettingsFromShared);
    // First open with no set anywhere: unlabelled and binary columns go,
    // and the columns are written for the user.
    EXPECT_EQ(columnNames(), (QStringList{"NAME", "PRICE", "QTY", "MADE", "SEEN", "DEPTS_ID"}));
    EXPECT_TRUE(IniFileExists(columnsFile()));
}

TEST_F(GridOpSettings, FirstOpenUsesTheSharedSetAndProfileSaveCopiesIt)
{
    // Only the shared set is written, so the user has neither options nor columns of his own when
    // the list opens.
    put(true, {{"LinesInRow", "2"}, {"Models", "1"}, {"DefaultModel", "1"}, {"Search_1", "NAME"}, {"UseTitles", "1"}},
        {QStringLiteral("NAME=Общие|Название")});
    open();
    EXPECT_TRUE(op->SettingsFromShared);
    EXPECT_EQ(grid->LinesInRow(), 2);
    EXPECT_EQ(op->SearchFields(), QStringList{"NAME"});
    // Shared settings: the columns are not sized on their own.
    EXPECT_TRUE(columnNames().contains(QStringLiteral("ITEMS_ID")));
    // Opening from the shared set alone writes no options for the user; the copy is made by the
    // save that follows.
    EXPECT_EQ(read(false, QStringLiteral("LinesInRow")), QStringLiteral("<none>"));
    op->SaveGridState(true);
    EXPECT_FALSE(op->SettingsFromShared);
    EXPECT_EQ(read(false, QStringLiteral("LinesInRow")), QStringLiteral("2"));
    EXPECT_EQ(read(false, QStringLiteral("Search_1")), QStringLiteral("NAME"));
    EXPECT_EQ(read(false, QStringLiteral("UseTitles")), QStringLiteral("1"));
    // The shared set is left as it was.
    EXPECT_EQ(read(true, QStringLiteral("SortOrderCondition")), QStringLiteral("<none>"));
}

TEST_F(GridOpSettings, SavedOperatorsRestoredButNeverEmptyOrFilled)
{
    // Text operators: starts, contains, ends, equal, empty, filled; number
    // ones: equal, less, greater, empty, filled.  Defaults: contains, equal.
    const struct {
        // Emptiness operators fall back to the default one by one: "5,3" resets both, "0,4" only
        // the second, since 4 is filled for a number. "x" and "-1" are replaced alone and the 2
        // beside them is kept. A list shorter than the fields is dropped whole: "3" is a valid
        // text operator, yet NAME gets its default, 1.
        const char *saved;
        int name, qty;
    } cases[] = {
        {"2,1", 2, 1}, {"4,0", 1, 0}, {"5,3", 1, 0}, {"0,4", 0, 0}, {"3", 1, 0}, {"x,2", 1, 2}, {"-1,2", 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.saved);
        put(false, {{"Models", "1"}, {"DefaultModel", "1"}, {"Search_1", "NAME,QTY"}, {"SortOrderCondition", QLatin1String(c.saved)}});
        // The round before left the cache open; it has to be closed so that the stored settings
        // are read again.
        if (cache.Active())
            cache.Close();
        open();
        ASSERT_EQ(op->GetSearchFieldCount(), 2);
        EXPECT_EQ(op->GetSearchCondition(0).ComboIndex, c.name);
        EXPECT_EQ(op->GetSearchCondition(1).ComboIndex, c.qty);
    }
}

TEST_F(GridOpSettings, SortAndOperatorsWrittenBackWhenTheWindowHides)
{
    put(false, {{"Models", "1"}, {"DefaultModel", "1"}, {"Search_1", "NAME,QTY"}, {"SortOrderFields", "PRICE"}});
    open();
    QList<QComboBox *> boxes = combos();
    ASSERT_EQ(boxes.size(), 2);
    boxes[0]->setCurrentIndex(2);
    QString shown;
    // The last argument is the direction: 0 is descending, which is stored below as DescendingSort
    // 1.
    grid->OnSortChange(grid, QStringLiteral("QTY"), shown, 0);
    EXPECT_EQ(shown, QStringLiteral("QTY"));
    // The grid passes the hidden window's message to the operator.
    QEvent hidden(OrvMessageEventType(orvmsg::WindowHidden));
    // sendEvent delivers at once, so the file is already written when the next line reads it.
    QApplication::sendEvent(grid, &hidden);
    EXPECT_EQ(read(false, QStringLiteral("SortOrderFields")), QStringLiteral("QTY"));
    // One operator per field, in panel order: NAME was changed to 2 and QTY still has its default,
    // 0.
    EXPECT_EQ(read(false, QStringLiteral("SortOrderCondition")), QStringLiteral("2,0"));
    EXPECT_EQ(read(false, QStringLiteral("DescendingSort")), QStringLiteral("1"));
    // Read-only settings are kept.
    op->ReadOnlySettings = true;
    // The new sort takes effect in the operator, but with read-only settings the save leaves the
    // file at QTY.
    grid->OnSortChange(grid, QStringLiteral("NAME"), shown, 1);
    op->SaveGridState(false);
    EXPECT_EQ(read(false, QStringLiteral("SortOrderFields")), QStringLiteral("QTY"));
    // Read back: the sort and the operators return.
    op->ReadOnlySettings = false;
    // The same state is saved once more, now allowed, so the NAME sort chosen while saving was
    // blocked gets into the file.
    op->SaveGridState(false);
    cache.Close();
    open();
    EXPECT_EQ(op->SortFields, QStringLiteral("NAME"));
    EXPECT_FALSE(op->DescendingSort);
    EXPECT_EQ(op->GetSearchCondition(0).ComboIndex, 2);
}

TEST_F(GridOpSettings, WidthChangeOfAShownGroupedListIsStoredAtOnce)
{
    // UseSums alone is enough for the grouped view; UseGroup is not set here.
    put(false, {{"UseSums", "1"}, {"SubSumFlags", "PRICE"}, {"SortOrderFields", "QTY"}});
    open();
    ASSERT_TRUE(op->ShowsGroupedView());
    int widthEvents = 0;
    op->GridColWidthChange = [&](QObject *) { ++widthEvents; };
    // Hidden: nothing happens.
    grid->OnColWidthChange(grid);
    EXPECT_EQ(widthEvents, 0);
    EXPECT_FALSE(op->LayoutChanged);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // 151 is neither of the stored widths, 70 and 123, so it can't come from the file written by
    // put.
    grid->Columns()->Items(1)->SetWidth(151);
    grid->OnColWidthChange(grid);
    EXPECT_EQ(widthEvents, 1);
    EXPECT_TRUE(op->LayoutChanged);
    // The rebuild after an edit reads the columns back: the width stays.
    cache.Edit();
    cache.FieldByName(QStringLiteral("PRICE"))->SetAsFloat(11);
    // Posting the edit rebuilds the grouped rows, and the rebuild loads the columns from the file.
    // The width survives only because it was stored at the moment of the change.
    cache.Post();
    EXPECT_EQ(grid->Columns()->Items(1)->Width(), 151);
    EXPECT_EQ(read(false, QStringLiteral("SortOrderFields")), QStringLiteral("QTY"));
}

TEST_F(GridOpSettings, GroupedFieldsFollowTheCacheFields)
{
    put(false, {{"UseSums", "1"}, {"SubSumFlags", "PRICE"}});
    open();
    ASSERT_TRUE(op->ShowsGroupedView());
    TDataSet *grouped = op->GroupedDataSet();
    // Dressed on the rebuild: labels and formats of the cache's fields;
    // fields without a column and the block number hidden.
    EXPECT_EQ(grouped->FieldByName(QStringLiteral("NAME"))->DisplayLabel(), QStringLiteral("Название"));
    EXPECT_TRUE(grouped->FieldByName(QStringLiteral("NAME"))->Visible());
    // MADE is a visible field of the cache, but it has no stored column, and on a rebuild the
    // columns decide.
    EXPECT_FALSE(grouped->FieldByName(QStringLiteral("MADE"))->Visible());
    EXPECT_FALSE(grouped->FieldByName(QStringLiteral("BLOCK_ID"))->Visible());
    EXPECT_EQ(grouped->FieldByName(QStringLiteral("PRICE"))->DisplayFormat(),
              cache.FieldByName(QStringLiteral("PRICE"))->DisplayFormat());
    // Without FromCache only visibility and labels are taken.
    cache.FieldByName(QStringLiteral("QTY"))->SetDisplayLabel(QStringLiteral("Штук"));
    cache.FieldByName(QStringLiteral("QTY"))->SetVisible(false);
    // With false the columns are not consulted. QTY is hidden as its cache field is, and MADE
    // appears because its cache field is visible.
    op->SyncGroupedFields(false);
    EXPECT_EQ(grouped->FieldByName(QStringLiteral("QTY"))->DisplayLabel(), QStringLiteral("Штук"));
    EXPECT_FALSE(grouped->FieldByName(QStringLiteral("QTY"))->Visible());
    EXPECT_TRUE(grouped->FieldByName(QStringLiteral("MADE"))->Visible());
}

TEST_F(GridOpSettings, AutomaticWidthsFromTypesAndTitles)
{
    put(false, {{"LinesInRow", "1"}});
    open();
    grid->Columns()->Clear();
    for (const char *name : {"ITEMS_ID", "NAME", "QTY", "PRICE", "PHOTO"}) {
        TColumn *c = grid->Columns()->Add();
        c->SetFieldName(QLatin1String(name));
        // A narrow starting width that no rule produces, so it shows which columns were left as
        // they were.
        c->SetWidth(33);
    }
    grid->Columns()->Items(2)->Title()->SetCaption(QStringLiteral("Количество на складе сегодня утром и вечером"));
    op->AutoSizeColumns(false);
    // The expected widths are measured with the grid's own title font, because text widths differ
    // from one machine's fonts to another's.
    const QFontMetrics plain(grid->TitleFont());
    const auto titleWidth = [&](const QFontMetrics &m, int i) {
        return m.horizontalAdvance(grid->Columns()->Items(i)->Title()->Caption());
    };
    // Strings 200; numbers 60 unless the title is wider (then its width + 3,
    // at most 200); binary fields keep theirs without SkipUnlabelled.
    EXPECT_EQ(grid->Columns()->Items(1)->Width(), 200);
    EXPECT_EQ(grid->Columns()->Items(2)->Width(), qMin(titleWidth(plain, 2) + 3, 200));
    EXPECT_EQ(grid->Columns()->Items(3)->Width(), qMax(60, titleWidth(plain, 3) + 3));
    // The starting width of 33 stays as the lower limit, but a wider title still stretches the
    // column.
    EXPECT_EQ(grid->Columns()->Items(4)->Width(), qMax(33, titleWidth(plain, 4) + 3));
    op->AutoSizeColumns(true);
    // With true ITEMS_ID is dropped for want of a label and PHOTO for being binary.
    EXPECT_EQ(columnNames(), (QStringList{"NAME", "QTY", "PRICE"}));
}

TEST_F(GridOpSettings, TitlesMeasureBoldOnTheNLineForm)
{
    TNLine form;
    form.resize(700, 300);
    // The grid and its settings are the same as in the test before; only the parent form differs,
    // and with it the font the titles are measured in.
    grid->setParent(&form);
    put(false, {{"LinesInRow", "1"}});
    open();
    grid->Columns()->Clear();
    TColumn *c = grid->Columns()->Add();
    c->SetFieldName(QStringLiteral("QTY"));
    c->Title()->SetCaption(QStringLiteral("Количество товара"));
    op->AutoSizeColumns(false);
    QFont bold = grid->TitleFont();
    bold.setBold(true);
    // This holds because the caption's width lies between the least width of a number column, 60,
    // and the limit of 200.
    EXPECT_EQ(c->Width(), QFontMetrics(bold).horizontalAdvance(c->Title()->Caption()) + 3);
    // The form is a local object and would delete the grid as its child, while TearDown still uses
    // it.
    grid->setParent(&window);
}

TEST_F(GridOpSettings, FilterRowsForEachKindOfField)
{
    open();
    // The departments are joined so that the reference row finds them.
    TFromItem *depts = request.From().Add();
    depts->SetTableName(QStringLiteral("DEPTS"));
    // The alias has to come back as TABLE_ALIAS of the DEPTS_ID row, which shows that the joined
    // table was found in the request.
    depts->SetAlias(QStringLiteral("D"));
    TSelectItem *total = request.Select().Add();
    total->SetText(QStringLiteral("PRICE*QTY"));
    total->SetAlias(QStringLiteral("TOTAL"));
    total->SetOrigin(QStringLiteral("ITEMS"));
    // Marks TOTAL as computed. Such a column has no stored field behind it, and the cases below
    // expect it to be refused.
    total->IsExpr = true;
    QStringList refused;
    // The handler can veto a field by clearing allow. It notes the name, so the test can tell QTY
    // refused here from fields refused by the operator itself.
    op->OnAddToFilter = [&refused](const QString &field, bool &allow) {
        if (field == QLatin1String("QTY")) {
            refused << field;
            allow = false;
        }
    };
    const struct {
        const char *field;
        bool added;
        const char *type, *kind, *table, *group;
        // INT_MAX for the table's own fields and 0 for a reference; the same number is expected in
        // SUB_ID and SGROUP_ID.
        int sub;
    } cases[] = {
        {"NAME", true, "F", "V", "ITEMS", "Товары", INT_MAX},   {"PRICE", true, "F", "V", "ITEMS", "Товары", INT_MAX},
        {"MADE", true, "F", "I", "ITEMS", "Товары", INT_MAX},   {"SEEN", true, "F", "I", "ITEMS", "Товары", INT_MAX},
        {"DEPTS_ID", true, "L", "", "DEPTS", "Отделения", 0}, {"PHOTO", false, "", "", "", "", 0},
        {"TOTAL", false, "", "", "", "", 0},                                      {"QTY", false, "", "", "", "", 0},
        {"MISSING", false, "", "", "", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_EQ(op->AddFilterField(QLatin1String(c.field)), c.added);
        if (!c.added)
            continue;
        TClientDataSet *d = op->FilterDescription();
        ASSERT_TRUE(d);
        // A new row is added at the end, so the last one belongs to the field just added.
        d->Last();
        const auto v = [d](const char *name) { return d->FieldByName(QLatin1String(name))->AsString(); };
        EXPECT_EQ(v("ALIAS"), QLatin1String(c.field));
        // Rows are numbered from 1 as they are added, and a refused field uses up no number.
        EXPECT_EQ(v("FILTER_ID"), QString::number(d->RecordCount()));
        EXPECT_EQ(v("ORDER"), v("FILTER_ID"));
        EXPECT_EQ(v("TYPE"), QLatin1String(c.type));
        EXPECT_EQ(v("IN_TYPE"), QLatin1String(c.type));
        EXPECT_EQ(v("FILTER_KIND"), QLatin1String(c.kind));
        EXPECT_EQ(v("TABLE_NAME"), QLatin1String(c.table));
        EXPECT_EQ(v("GROUP_TITLE"), QString::fromUtf8(c.group));
        EXPECT_EQ(v("GROUP_ID"), QStringLiteral("1"));
        EXPECT_EQ(v("REQUEST"), QStringLiteral("-1"));
        EXPECT_EQ(v("NAME"), QLatin1String(c.field));
        EXPECT_EQ(d->FieldByName(QStringLiteral("SUB_ID"))->AsInteger(), c.sub);
        EXPECT_EQ(d->FieldByName(QStringLiteral("SGROUP_ID"))->AsInteger(), c.sub);
        if (*c.type == 'L') {
            EXPECT_EQ(v("REFERENCE"), QStringLiteral("DEPTS_ID"));
            EXPECT_EQ(v("TABLE_ALIAS"), QStringLiteral("D"));
            EXPECT_EQ(v("TITLE"), QStringLiteral("Отделение"));
        } else {
            EXPECT_EQ(v("TABLE_ALIAS"), QStringLiteral("ITEMS"));
            EXPECT_EQ(v("FILTER_SOURCE"), QStringLiteral("E"));
            // FID leads back from a description row to the field's properties, from which the
            // title is also taken.
            const TFieldProps *props = op->FilterFieldProps(d->FieldByName(QStringLiteral("FID"))->AsInteger());
            ASSERT_TRUE(props);
            EXPECT_EQ(props->FieldName, QLatin1String(c.field));
            EXPECT_EQ(v("TITLE"), props->GetLabel());
        }
    }
    EXPECT_EQ(refused, QStringList{"QTY"});
    EXPECT_EQ(op->GetFilterAliases(), QStringLiteral("NAME,PRICE,MADE,SEEN,DEPTS_ID"));
    op->OnRemoveFromFilter = [](const QString &field, bool &allow) { allow = field != QLatin1String("NAME"); };
    EXPECT_FALSE(op->RemoveFilterField(QStringLiteral("NAME")));
    // Field names are matched without regard to case. The second call returns false because the
    // row is already gone.
    EXPECT_TRUE(op->RemoveFilterField(QStringLiteral("made")));
    EXPECT_FALSE(op->RemoveFilterField(QStringLiteral("MADE")));
    EXPECT_EQ(op->GetFilterAliases(), QStringLiteral("NAME,PRICE,SEEN,DEPTS_ID"));
    // NAME goes as well, although the handler above refuses to remove it on its own.
    op->ClearFilterFields();
    EXPECT_EQ(op->GetFilterAliases(), QString());
}

// A designer that reads nothing: the request it builds is every column of
// ITEMS, its filter rows one row for NAME; the validations answer as told.
class FakeDesigner : public IStatQueryDesigner
{
public:
    explicit FakeDesigner(bool valid) : valid_(valid)
    {
        // The field has to be defined before CreateDataSet makes the in-memory table that the row
        // is added to.
        filters_.FieldDefs().Add(QStringLiteral("ALIAS"), ftString, 30);
        filters_.CreateDataSet();
        filters_.Append();
        filters_.FieldByName(QStringLiteral("ALIAS"))->SetAsString(QStringLiteral("NAME"));
        filters_.Post();
    }
    void SetDBAccess(TDBAccess *access) override { Access = access; }
    void ClearDefinition() override { Loaded.clear(); }
    void LoadDefinition(const QString &fileName) override { Loaded = fileName; }
    // Both validations give the same answer, so one flag turns the whole report valid or invalid.
    bool ValidateTables() override { return valid_; }
    bool ValidateFields() override { return valid_; }
    void BuildRequest(TDBRequest *request, TClientDataSet *, bool) override
    {
        request->From().Add()->SetTableName(QStringLiteral("ITEMS"));
        TSelectItem *all = request->Select().Add();
        all->SetText(QStringLiteral("*"));
        all->SetOrigin(QStringLiteral("ITEMS"));
        // Counts the builds, so a test can see whether the report was read again or its request
        // skipped.
        ++Builds;
    }
    const TStatReport *Report() const override { return &report_; }
    TClientDataSet *Filters() override { return &filters_; }

    TDBAccess *Access = nullptr;
    QString Loaded;
    int Builds = 0;

private:
    bool valid_;
    TStatReport report_;
    TClientDataSet filters_;
};

TEST_F(GridOpSettings, DocumentModeBuildsTheListFromAReportFile)
{
    // A bare pointer to the designer made last. The operator owns it, so it may be used only as
    // long as the operator keeps that designer.
    FakeDesigner *designer = nullptr;
    bool valid = true;
    RegisterStatQueryDesigner([&]() {
        auto d = std::make_unique<FakeDesigner>(valid);
        designer = d.get();
        return d;
    });
    op->UseIni = true;
    // Turns the outcome into a text: the message of the exception, or an empty string when the
    // file was accepted.
    const auto message = [&](const QString &file) {
        try {
            op->SetDocFile(file);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message(QString()), QStringLiteral("Document name is empty"));
    const QString missing = forms.Root() + QStringLiteral("nothing.rep");
    EXPECT_EQ(message(missing), QStringLiteral("Document file %1 not found.").arg(missing));
    // Neither failure may leave a half-made document cache behind.
    EXPECT_EQ(op->DocumentCache(), nullptr);

    const QString file = forms.Root() + QStringLiteral("sales.rep");
    {
        // The file stays empty, because it only has to exist: the fake designer keeps its name and
        // reads nothing. The block closes it before it is used.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The document list works with the default access and not with the fixture's request. It is
    // taken back on leaving the test, since the access belongs to the fixture.
    TDBAccess::RegisterDefaultDBAccess(&access);
    const auto unregister = OnScopeExit([&] { TDBAccess::UnregisterDefaultDBAccess(&access); });
    ASSERT_EQ(message(file), QString());
    ASSERT_TRUE(designer);
    EXPECT_EQ(designer->Loaded, file);
    EXPECT_EQ(designer->Access, &access);
    TDBCache *doc = op->DocumentCache();
    ASSERT_TRUE(doc);
    // The cache is named after the report file, without its folder and extension.
    EXPECT_EQ(doc->Name(), QStringLiteral("sales"));
    EXPECT_EQ(doc->Tag, -20);
    EXPECT_TRUE(doc->HasOption(coAutoFormats));
    EXPECT_EQ(op->Cache(), doc);
    EXPECT_EQ(grid->DataSource()->DataSet(), doc);
    // The total is known before the cache is opened.
    EXPECT_EQ(doc->TotalRecs(), 3);
    ASSERT_EQ(doc->Request()->From().Count(), 1);
    EXPECT_TRUE(doc->Request()->From().GetItem(0)->Updates());
    // This list comes from the designer's filter rows, not from calls to AddFilterField.
    EXPECT_EQ(op->GetFilterAliases(), QStringLiteral("NAME"));
    doc->Open();
    EXPECT_EQ(doc->RecordCount(), 3);
    // A shown list reads the document again on a reconnection.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    op->Reconnect();
    // The same designer builds a second time and the same cache is kept, so anything holding the
    // cache stays valid.
    EXPECT_EQ(designer->Builds, 2);
    EXPECT_EQ(op->Cache(), doc);
    // Switched off, the list keeps showing the grid's data set.
    op->SetUseIni(false);
    EXPECT_EQ(designer->Builds, 2);
    EXPECT_EQ(op->Cache(), doc);

    // A report whose tables are not valid leaves the request as it was.
    op->UseIni = true;
    doc->Close();
    valid = false;
    // Cleared so that the ASSERT after the load proves a new designer was made, and the old
    // pointer is not used again.
    designer = nullptr;
    RegisterStatQueryDesigner([&]() {
        auto d = std::make_unique<FakeDesigner>(valid);
        designer = d.get();
        return d;
    });
    // An invalid report raises no error. The definition is loaded, BuildRequest is not called, and
    // the earlier request keeps its one table.
    ASSERT_EQ(message(file), QString());
    ASSERT_TRUE(designer);
    EXPECT_EQ(designer->Loaded, file);
    EXPECT_EQ(designer->Builds, 0);
    EXPECT_EQ(doc->Request()->From().Count(), 1);
}

} // namespace test_gridopsettings_cpp

#include "test_gridopsettings.moc"
