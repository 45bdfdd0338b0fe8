// The list engine's groups and sums on a grid: the grid switched to the
// grouped view and back, the rows' kinds and cell texts the grid gets,
// edits in either data set, the group tree across a refresh, group marks,
// and moving through the grouped rows with the keyboard.
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/lookup/dblookup.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridstate.h"

#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/manual_delay_clock.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace test_gridopgroups_cpp {

// ITEMS: ITEMS_ID, DEPT (text), PRICE (money), QTY (integer).
class GridOpGroups : public kernel_db::StandinAccessTest
{
protected:
    GridOpGroups() : StandinAccessTest(QStringLiteral("gridopgroups")) {}
    // The order matters: the base class brings up the database, the metadata rows and the table go
    // in before LoadMetadata, the cache opens on a finished request, and the operator gets the
    // grid and the cache last.
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        RegisterGridOperatorModule();
        // Returns a reference to a setting that outlives the test, so TearDown has to put it back
        // to true.
        InsertRequestDebugInfoEnabled() = false;
        access.ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                       "values ('ITEMS', 'ITEMS_ID', '', 'T')");
        const QList<QPair<QString, int>> fields = {
            {"ITEMS_ID", dtInteger}, {"DEPT", dtString}, {"PRICE", dtMoney}, {"QTY", dtInteger}};
        // Raised before use, so ORD runs from 1 to 4 in the order of the list above.
        int ord = 0;
        for (const auto &f : fields)
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values ('ITEMS', %1, %2, %3, 'F', 'T', 30, '')")
                               .arg(SqlStr(f.first), QString::number(++ord), QString::number(f.second)));
        access.ExecSQL("create table ITEMS(ITEMS_ID int not null primary key, DEPT varchar(30), PRICE money, QTY int)");
        // The departments alternate by key, so grouping has to reorder the rows. The sums the
        // tests expect come from here: North 5 + 7 = 12, South 10 + 20 = 30, together 42.
        access.ExecSQL("insert into ITEMS values (1, 'South', 10, 1)");
        access.ExecSQL("insert into ITEMS values (2, 'North', 5, 2)");
        access.ExecSQL("insert into ITEMS values (3, 'South', 20, 4)");
        access.ExecSQL("insert into ITEMS values (4, 'North', 7, 8)");
        access.LoadMetadata();
        request.SetDBAccess(&access);
        request.From().Add()->SetTableName("ITEMS");
        TSelectItem *all = request.Select().Add();
        all->SetText("*");
        all->SetOrigin("ITEMS");
        cache.SetName("Items");
        cache.SetRequest(&request);
        cache.Open();
        source.SetDataSet(&cache);
        // The window is the parent and frees the grid, which is why TearDown deletes the operator
        // but not the grid.
        grid = new TPowerDBGrid(&window);
        grid->SetDataSource(&source);
        // The operator takes ownership of a clock that is driven by hand, so a test doesn't depend
        // on real delays. No test here advances it.
        op = new TGridOperator(&window, std::make_unique<test_support::ManualDelayClock>());
        op->SetPowerDbGrid(grid);
        op->SetCursor(&cache);
        // Without stored settings the columns came from the data set; the
        // list's columns are stored, as the grouped view loads them.
        grid->Columns()->Clear();
        // This order fixes the column positions: DEPT is 0, until a marker column is put in front
        // and moves it to 1, as the click test relies on.
        for (const char *name : {"DEPT", "PRICE", "QTY", "ITEMS_ID"})
            grid->Columns()->Add()->SetFieldName(QLatin1String(name));
        // Saved under the operator's own SaveKey, so it has to come after the operator exists and
        // the columns are filled.
        SaveGridPropsTo(grid, &cache, op->SaveKey, false, false);
        window.resize(600, 300);
        grid->setGeometry(0, 0, 600, 300);
    }
    // Undoes the wiring from the outside in: the operator goes while the grid and the cache still
    // exist, then the grid lets go of the source, which as a later member is destroyed before the
    // window and its grid.
    void TearDown() override
    {
        FinalizeDBLookupData();
        delete op;
        grid->SetDataSource(nullptr);
        cache.SetRequest(nullptr);
        InsertRequestDebugInfoEnabled() = true;
        StandinAccessTest::TearDown();
    }
    // Sets the options first and then applies them with one RebuildGroups. Both UseGroup and
    // UseSums end up on, so a test that wants just one of them has to switch the other off
    // afterwards and rebuild again.
    void group(bool tree = false)
    {
        TGridOperatorGroupOptions o;
        o.HeaderFields = {QStringLiteral("DEPT")};
        o.SumFields = {QStringLiteral("PRICE"), QStringLiteral("QTY")};
        op->SetGroupOptions(o);
        op->UseGroup = true;
        op->UseSums = true;
        // Orders the rows inside a group: North lists key 2 (5.00) before key 4 (7.00).
        op->SortFields = QStringLiteral("ITEMS_ID");
        op->SetGroupTree(tree);
        op->RebuildGroups();
    }
    // What the grid gets for each visible row: the kind, and the cell
    // texts of DEPT and PRICE.
    QStringList rows()
    {
        QStringList out;
        // Asked from the grid on each call, because a rebuild can switch the grid between the
        // cache and the grouped view.
        TDataSet *ds = grid->DataSource()->DataSet();
        // The walk below moves the current row, so the place is kept and restored. Tests that
        // check the current row after calling rows() depend on this.
        const TBookmark keep = ds->GetBookmark();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            QString dept = ds->FieldByName(QStringLiteral("DEPT"))->DisplayText();
            QString price = ds->FieldByName(QStringLiteral("PRICE"))->DisplayText();
            bool span = false;
            TColor back = 0, font = 0;
            // The text goes in as the field shows it and may come back replaced: on a header row
            // both columns turn into "DEPT: North". The span and the colours are ignored here.
            op->GetCellParams(QStringLiteral("DEPT"), false, span, dept, back, font);
            op->GetCellParams(QStringLiteral("PRICE"), false, span, price, back, font);
            // One entry reads kind, DEPT text, PRICE text: 0 is a plain row, 1 a header, 2 a
            // subtotal, 3 the total. With three strings in a single arg call, a percent sign
            // inside a cell text isn't taken for a placeholder.
            out << QStringLiteral("%1 %2 %3").arg(QString::number(int(op->GetRowType(-1))), dept, price);
        }
        ds->GotoBookmark(keep);
        return out;
    }

    test_support::FormsFolders forms;
    // Declared before the request, the cache and the source, so it is destroyed after them, and
    // the grid with it.
    QWidget window;
    TDBRequest request;
    TDBCache cache;
    TDataSource source;
    TPowerDBGrid *grid = nullptr;
    TGridOperator *op = nullptr;
};

TEST_F(GridOpGroups, ALocalSearchLeavesItsRowsWithTheirSubtotalsAndTotal)
{
    auto *panel = new QWidget(&window);
    op->SetSearchPanel(panel);
    op->IsLocalGrid = true;
    group();
    op->BuildSearchPanel(QStringLiteral("DEPT"));
    // value(0) gives null when the panel has no edit, so the assertion below reports it instead of
    // the test crashing.
    QLineEdit *edit = panel->findChildren<QLineEdit *>().value(0);
    ASSERT_TRUE(edit);
    // The clock isn't advanced in this test, so the filter has to take effect while the keys are
    // typed.
    op->Immediate = true;
    QTest::keyClicks(edit, QStringLiteral("Nor"));
    ASSERT_TRUE(op->ShowsGroupedView());
    // The subtotals and the total cover the rows shown; a group left empty
    // goes.
    EXPECT_EQ(rows(), (QStringList{"1 DEPT: North DEPT: North", "0 North 5.00", "0 North 7.00",
                                   "2 Подсуммы: 12.00", "3 Итого: 12.00"}));
    // The search cleared: every row again.
    edit->clear();
    EXPECT_EQ(rows(), (QStringList{"1 DEPT: North DEPT: North", "0 North 5.00", "0 North 7.00", "2 Подсуммы: 12.00",
                                   "1 DEPT: South DEPT: South", "0 South 10.00", "0 South 20.00", "2 Подсуммы: 30.00",
                                   "3 Итого: 42.00"}));
}

TEST_F(GridOpGroups, GridShowsTheGroupedViewAndGoesBack)
{
    // Bit 1 is already set with no grouping active; group() adds 2, 4 and 8, which makes 15.
    EXPECT_EQ(op->GetGroupingFlags(), 1);
    group();
    EXPECT_EQ(op->GetGroupingFlags(), 1 | 2 | 4 | 8);
    ASSERT_TRUE(op->ShowsGroupedView());
    EXPECT_EQ(rows(), (QStringList{"1 DEPT: North DEPT: North", "0 North 5.00", "0 North 7.00", "2 Подсуммы: 12.00",
                                   "1 DEPT: South DEPT: South", "0 South 10.00", "0 South 20.00", "2 Подсуммы: 30.00",
                                   "3 Итого: 42.00"}));
    // Header rows: white on the header colour, spanning the row.
    grid->DataSource()->DataSet()->First();
    bool span = false;
    QString text;
    TColor back = 0, font = 0;
    op->GetCellParams(QStringLiteral("QTY"), false, span, text, back, font);
    EXPECT_TRUE(span);
    EXPECT_EQ(back, TColor(10186063));
    EXPECT_EQ(font, TColor(0xFFFFFF));
    // A subtotal row names itself once, in the first column not summed.
    grid->DataSource()->DataSet()->MoveBy(3);
    ASSERT_EQ(op->GetRowType(-1), grt_GroupTotal);
    // Starts non-empty, so the empty text afterwards proves that the call cleared it; the DEPT
    // column already carries the row's name.
    text = QStringLiteral("4");
    op->GetCellParams(QStringLiteral("ITEMS_ID"), false, span, text, back, font);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(back, TColor(0xFFFFFF));

    // With sums but no groups the headers go and the rows follow ITEMS_ID. The whole list counts
    // as one group, so subtotal and total are both 42.
    op->UseGroup = false;
    op->RebuildGroups();
    EXPECT_EQ(rows(), (QStringList{"0 South 10.00", "0 North 5.00", "0 South 20.00", "0 North 7.00", "2 Подсуммы: 42.00",
                                   "3 Итого: 42.00"}));
    // With both switches off the rebuild hands the grid the cache itself again, not a grouped copy
    // of the same rows.
    op->UseSums = false;
    op->RebuildGroups();
    EXPECT_FALSE(op->ShowsGroupedView());
    EXPECT_EQ(grid->DataSource()->DataSet(), &cache);
    EXPECT_EQ(op->GetRowType(-1), grt_Normal);
}

TEST_F(GridOpGroups, EditsInEitherSetUpdateTheOtherAndTheSums)
{
    group();
    // In the cache.
    ASSERT_TRUE(cache.Locate(QStringLiteral("ITEMS_ID"), 4, 0));
    // No RebuildGroups follows: the Post alone has to bring the grouped row and its sums up to
    // date. North becomes 5 + 17 = 22 and the total 22 + 30 = 52.
    cache.Edit();
    cache.FieldByName(QStringLiteral("PRICE"))->SetValue(17.0);
    cache.Post();
    EXPECT_EQ(rows(), (QStringList{"1 DEPT: North DEPT: North", "0 North 5.00", "0 North 17.00", "2 Подсуммы: 22.00",
                                   "1 DEPT: South DEPT: South", "0 South 10.00", "0 South 20.00", "2 Подсуммы: 30.00",
                                   "3 Итого: 52.00"}));
    // In the grouped view (the grid's set): the cache follows the row.
    TGroupedDS *g = op->GroupedDataSet();
    ASSERT_TRUE(g->Locate(QStringLiteral("ITEMS_ID"), 1, 0));
    EXPECT_EQ(cache.FieldByName(QStringLiteral("ITEMS_ID"))->AsInteger(), 1);
    // The same in the other direction. Post writes through to the cache row, South becomes 1 + 20
    // = 21 and the total 22 + 21 = 43.
    g->Edit();
    g->FieldByName(QStringLiteral("PRICE"))->SetValue(1.0);
    g->Post();
    EXPECT_DOUBLE_EQ(cache.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 1.0);
    EXPECT_EQ(rows(), (QStringList{"1 DEPT: North DEPT: North", "0 North 5.00", "0 North 17.00", "2 Подсуммы: 22.00",
                                   "1 DEPT: South DEPT: South", "0 South 1.00", "0 South 20.00", "2 Подсуммы: 21.00",
                                   "3 Итого: 43.00"}));
}

TEST_F(GridOpGroups, SumFilterCountsOnlyItsRows)
{
    // The condition belongs to the PRICE sum and hides no row: 5.00 stays visible but isn't
    // counted, so North sums to 7 and the total is 7 + 30 = 37.
    op->SetSumConditions({{QStringLiteral("PRICE"), QStringLiteral("PRICE > 6")}});
    group();
    EXPECT_EQ(rows(), (QStringList{"1 DEPT: North DEPT: North", "0 North 5.00", "0 North 7.00", "2 Подсуммы: 7.00",
                                   "1 DEPT: South DEPT: South", "0 South 10.00", "0 South 20.00", "2 Подсуммы: 30.00",
                                   "3 Итого: 37.00"}));
}

TEST_F(GridOpGroups, TreeKeepsExpandedGroupsAcrossARefreshAndMarksGroups)
{
    // The marks are kept by ITEMS_ID, so MarkedKeys returns those keys as strings.
    grid->EnsureMarkerColumn(QStringLiteral("ITEMS_ID"));
    op->SetGroupMarks(true);
    // A tree starts collapsed: two headers, two subtotals and the total, with the sums still
    // covering the hidden rows.
    group(true);
    ASSERT_TRUE(op->IsGroupTree());
    EXPECT_EQ(rows(), (QStringList{"1 DEPT: North DEPT: North", "2 Подсуммы: 12.00", "1 DEPT: South DEPT: South",
                                   "2 Подсуммы: 30.00", "3 Итого: 42.00"}));
    TDataSet *ds = grid->DataSource()->DataSet();
    // ToggleGroup works on the current row, so the North header has to be current first.
    ds->First();
    EXPECT_FALSE(op->IsGroupExpanded(0));
    op->ToggleGroup();
    EXPECT_TRUE(op->IsGroupExpanded(0));
    const QStringList open = {"1 DEPT: North DEPT: North", "0 North 5.00", "0 North 7.00", "2 Подсуммы: 12.00",
                              "1 DEPT: South DEPT: South", "2 Подсуммы: 30.00", "3 Итого: 42.00"};
    EXPECT_EQ(rows(), open);
    // Reopening the cache reloads the rows; the rebuild must still find North open and South
    // closed, giving the same seven rows.
    cache.Close();
    cache.Open();
    op->RebuildGroups();
    EXPECT_EQ(rows(), open);

    // Group marks: kind 0 toggles a group with its rows (collapsed South
    // too), 1 marks every group, 2 and 3 clear the groups' flags.
    ASSERT_TRUE(op->GroupMarksEnabled());
    ds->First();
    EXPECT_TRUE(op->ChangeGroupMarks(0, 0));
    EXPECT_TRUE(op->IsGroupMarked());
    EXPECT_EQ(grid->MarkedKeys(), (QStringList{"2", "4"}));
    EXPECT_TRUE(op->ChangeGroupMarks(0, 0));
    EXPECT_TRUE(grid->MarkedKeys().isEmpty());
    EXPECT_TRUE(op->ChangeGroupMarks(1, 0));
    // The expanded North is left to the grid; the collapsed South's rows
    // get marked here.
    EXPECT_EQ(grid->MarkedKeys(), (QStringList{"1", "3"}));
    EXPECT_TRUE(op->IsGroupMarked());
    // The result tells whether the call changed something: repeating kind 3 gives false. Kind 2
    // still gives true after it, so the two kinds don't clear the same thing.
    EXPECT_TRUE(op->ChangeGroupMarks(3, 0));
    EXPECT_FALSE(op->IsGroupMarked());
    EXPECT_FALSE(op->ChangeGroupMarks(3, 0));
    EXPECT_TRUE(op->ChangeGroupMarks(2, 0));
    EXPECT_FALSE(op->ChangeGroupMarks(2, 0));
}

TEST_F(GridOpGroups, KeysMoveThroughGroupedRowsAndTheCacheFollows)
{
    group();
    // Key events need a shown window and a focused grid, hence the wait before setFocus.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    grid->setFocus();
    TDataSet *ds = grid->DataSource()->DataSet();
    ds->First();
    // From the North header to its first row, key 2; the cache is expected to move there too.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(op->GetRowType(-1), grt_Normal);
    EXPECT_EQ(cache.FieldByName(QStringLiteral("ITEMS_ID"))->AsInteger(), 2);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(cache.FieldByName(QStringLiteral("ITEMS_ID"))->AsInteger(), 4);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(op->GetRowType(-1), grt_GroupTotal);
    // The cache moving alone takes the grouped view along.
    ASSERT_TRUE(cache.Locate(QStringLiteral("ITEMS_ID"), 3, 0));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ITEMS_ID"))->AsInteger(), 3);
}

} // namespace test_gridopgroups_cpp

namespace test_gridopgroups_cpp {

TEST_F(GridOpGroups, ClicksOpenGroupsAndMarkTheirRows)
{
    grid->EnsureMarkerColumn(QStringLiteral("ITEMS_ID"));
    // The marker column takes position 0, so the group column DEPT is at 1.
    grid->GroupColumn = 1;
    op->SetGroupMarks(true);
    group(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Works out the rectangle anew at each click, as opening a group shifts the rows. It is in
    // viewport coordinates, so the clicks go to the viewport.
    auto cell = [&](int row, int col) { return grid->visualRect(grid->model()->index(row, col)); };
    // The first pixels of the group column on a header row open the group.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(0, 1).topLeft() + QPoint(5, 5));
    // Opening may finish after the click returns, so this waits for the count: five collapsed rows
    // plus North's two make 7.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->DataSource()->DataSet()->RecordCount() == 7; }));
    EXPECT_TRUE(op->IsGroupExpanded(0));
    // The marker cell of a header marks the group's rows.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(0, 0).center());
    EXPECT_EQ(grid->MarkedKeys(), (QStringList{"2", "4"}));
    EXPECT_TRUE(op->IsGroupMarked());
}

} // namespace test_gridopgroups_cpp

namespace test_gridopgroups_cpp {

TEST_F(GridOpGroups, DeletingAGroupsLastRowStaysBeforeTheNextHeader)
{
    group();
    // Without sums no subtotal stands between North's last row and the South header, so the
    // deletion happens right at the group border.
    op->UseSums = false;
    op->RebuildGroups();
    TDataSet *ds = grid->DataSource()->DataSet();
    ASSERT_TRUE(ds->Locate(QStringLiteral("ITEMS_ID"), 4, 0));
    ASSERT_EQ(cache.FieldByName(QStringLiteral("ITEMS_ID"))->AsInteger(), 4);
    // Deleted through the cache while key 4 is current in both sets. The current row must fall
    // back to key 2 in the same group, not move on to the South header or to key 1.
    cache.Delete();
    EXPECT_EQ(rows(), (QStringList{"1 DEPT: North DEPT: North", "0 North 5.00", "1 DEPT: South DEPT: South",
                                   "0 South 10.00", "0 South 20.00"}));
    EXPECT_EQ(op->GetRowType(-1), grt_Normal);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ITEMS_ID"))->AsInteger(), 2);
    EXPECT_EQ(cache.FieldByName(QStringLiteral("ITEMS_ID"))->AsInteger(), 2);
}

} // namespace test_gridopgroups_cpp

namespace test_gridopgroups_cpp {

TEST_F(GridOpGroups, RebuildWaitsForTheEndOfABulkUpdate)
{
    group();
    // While controls are disabled, RebuildGroups just notes the request in DeferRebuild and
    // RebuildPending; EnableControls then carries it out and clears both.
    cache.DisableControls();
    op->UseGroup = false;
    op->RebuildGroups();
    EXPECT_TRUE(op->DeferRebuild);
    EXPECT_TRUE(op->RebuildPending);
    // Two headers, four rows, two subtotals and the total make 9; without groups it is four rows,
    // one subtotal and the total, 6.
    EXPECT_EQ(rows().size(), 9); // still the old grouping
    cache.EnableControls();
    EXPECT_FALSE(op->DeferRebuild);
    EXPECT_FALSE(op->RebuildPending);
    EXPECT_EQ(rows().size(), 6); // sums only
}

} // namespace test_gridopgroups_cpp

namespace test_gridopgroups_cpp {

TEST_F(GridOpGroups, KeyRangeOfTheCacheLimitsTheGroupedRows)
{
    // The range values below apply to the index fields, so the index is set first. The same value
    // at both ends keeps the rows equal to it.
    cache.SetIndexFieldNames(QStringLiteral("DEPT"));
    cache.SetKeyRange({QStringLiteral("North")}, {QStringLiteral("North")});
    ASSERT_EQ(cache.RecordCount(), 2);
    // The grouped view takes its rows from the cache as limited, so South gets no header and the
    // total is 12 instead of 42.
    group();
    EXPECT_EQ(rows(), (QStringList{"1 DEPT: North DEPT: North", "0 North 5.00", "0 North 7.00", "2 Подсуммы: 12.00",
                                   "3 Итого: 12.00"}));
}

} // namespace test_gridopgroups_cpp
