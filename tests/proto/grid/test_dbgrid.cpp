// The data grid's view: options, layout heights, column fitting, marker
// column, default and customized columns, cursor and current row, packets,
// deferred layout and the hidden-form message.
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include "orv_lib/common/lang/langproc.h"
#include "orv_lib/common/ui/sys/shellui.h"
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/ui/forms/msghook.h"
#include "orv_lib/proto/ui/grid/dbgridmodel.h"

#include <QtGui/QFontMetrics>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace test_dbgrid_cpp {

// Counts the layouts (every layout ends with the column attributes).
class CountingGrid : public TPowerDBGrid
{
public:
    using TPowerDBGrid::TPowerDBGrid;
    // The base class still does its work, so the grid under test behaves like a plain one apart
    // from the count.
    void SetColumnAttributes() override
    {
        ++layouts;
        TPowerDBGrid::SetColumnAttributes();
    }
    int layouts = 0;
};

// An operator that offers no cache and no groups and changes no cell. It records two things for
// the tests: how often the column layout was reported as changed, and the flag of each request to
// save the state.
class FakeOperator : public TBaseGridOperator
{
public:
    TDataSet *GetCache() override { return nullptr; }
    void DataSetChanged(TDataSet *) override {}
    quint8 GetGroupingFlags() override { return 1; }
    TGridRowType GetRowType(int) override { return grt_Normal; }
    void ApplyRowColor(const QString &, bool, TColor &, TColor &) override {}
    void GetCellParams(const QString &, bool, bool &, QString &, TColor &, TColor &) override {}
    void GetDisplayText(const QString &, QString &) override {}
    void GetMemoDisplayText(const QString &, QString &) override {}
    void AdjustCellText(const QString &, QString &) override {}
    void SetupLookupEdit(const QString &, QWidget *) override {}
    void SetupLookupControl(const QString &, QWidget *, QChar &) override {}
    void GridLayoutChanged() override { ++layoutChanges; }
    void SaveGridState(bool flag) override { saved << flag; }
    bool IsLookupColumn(quint8 &) override { return false; }
    bool HandleLookupClick(quint8, const QString &) override { return false; }
    bool CanSortColumn(const QString &) override { return true; }
    bool IsGroupTree() override { return false; }
    void ToggleGroup() override {}
    bool IsGroupExpanded(int) override { return false; }
    bool GroupMarksEnabled() override { return false; }
    bool IsGroupMarked() override { return false; }
    bool ChangeGroupMarks(quint8, int) override { return false; }
    QList<bool> saved;
    int layoutChanges = 0;
};

// Fifty records with ID 1 to 50 and matching texts. The grid is not connected in SetUp, so a test
// can look at it without data first. The members are destroyed in reverse order: the grid goes
// before the source and the source before the data set.
class DbGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        ds.FieldDefs().Add(QStringLiteral("NOTE"), ftString, 30);
        ds.CreateDataSet();
        for (int i = 1; i <= 50; ++i)
            ds.AppendRecord({i, QStringLiteral("name %1").arg(i), QStringLiteral("note %1").arg(i)});
        // Appending leaves the cursor on the last record, and the tests count from the first.
        ds.First();
        src.SetDataSet(&ds);
    }
    // Disconnects the grid while source and data set are both still alive, whatever state the test
    // left them in.
    void TearDown() override { grid.SetDataSource(nullptr); }
    // Field names in the order of the collection, which is also the order of the view's sections.
    QStringList columnNames() const
    {
        QStringList out;
        for (int i = 0; i < grid.Columns()->Count(); ++i)
            out << grid.Columns()->Items(i)->FieldName();
        return out;
    }
    TClientDataSet ds;
    TDataSource src;
    CountingGrid grid;
};

TEST_F(DbGrid, ConstructorOptionsDifferFromTheStoredDefault)
{
    EXPECT_EQ(grid.Options(), PowerDBGridCreateOptions);
    // The exclusive or leaves exactly the options in which the two sets differ, so a further
    // difference would fail here as well.
    EXPECT_EQ(grid.Options() ^ PowerDBGridDefaultOptions, GridOpts(dgTabs, dgAllowShowMemo));
    // The same value has to be readable through Qt's property system.
    EXPECT_EQ(grid.property("Options").toInt(), int(PowerDBGridCreateOptions));
    EXPECT_EQ(grid.ResizeType(), rtNormal);
    EXPECT_EQ(grid.LinesInRow(), 1);
    EXPECT_FALSE(grid.isSortingEnabled());
    EXPECT_EQ(grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(DbGrid, OptionsMapToViewSettings)
{
    struct Case {
        TPowerDBGridOptions options;
        TPowerDBGridOptions kept;
        bool editing, tabs, rowSelect, movable, titles, indicator;
    };
    // The second case shows the one correction made to the options: with dgRowSelect the grid
    // drops dgEditing and dgAlwaysShowEditor, so the kept set is smaller than the one given. The
    // other cases are kept as they are.
    const Case cases[] = {
        {PowerDBGridCreateOptions, PowerDBGridCreateOptions, true, true, false, true, true, true},
        {GridOpts(dgEditing, dgRowSelect, dgAlwaysShowEditor, dgTitles), GridOpts(dgRowSelect, dgTitles), false, false,
         true, false, true, false},
        {GridOpts(dgIndicator, dgColumnResize, dgTabs), GridOpts(dgIndicator, dgColumnResize, dgTabs), false, true,
         false, true, false, true},
        {0, 0, false, false, false, false, false, false},
    };
    // The columns are needed because the loop asks for the resize mode of section 0.
    grid.SetDataSource(&src);
    for (const Case &c : cases) {
        grid.SetOptions(c.options);
        SCOPED_TRACE(c.options);
        EXPECT_EQ(grid.Options(), c.kept);
        EXPECT_EQ(grid.editTriggers() != QAbstractItemView::NoEditTriggers, c.editing);
        EXPECT_EQ(grid.tabKeyNavigation(), c.tabs);
        EXPECT_EQ(grid.selectionBehavior() == QAbstractItemView::SelectRows, c.rowSelect);
        EXPECT_EQ(grid.horizontalHeader()->sectionsMovable(), c.movable);
        // dgColumnResize governs both: the titles can be dragged to another place and their widths
        // pulled, or neither.
        EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(0) == QHeaderView::Interactive, c.movable);
        EXPECT_EQ(!grid.horizontalHeader()->isHidden(), c.titles);
        EXPECT_EQ(!grid.verticalHeader()->isHidden(), c.indicator);
    }
    // Switching multi-select off drops the selected rows.
    grid.SetOptions(GridOpts(dgMultiSelect));
    grid.SelectedRows()->SetCurrentRowSelected(true);
    EXPECT_EQ(grid.SelectedRows()->Count(), 1);
    grid.SetOptions(0);
    EXPECT_EQ(grid.SelectedRows()->Count(), 0);
}

TEST_F(DbGrid, LayoutHeightsFollowLinesTitleHeightAndFonts)
{
    struct Case {
        int linesInRow, linesInHeader, titleHeight;
        int rowLines, headerLines;
    };
    // Line counts below 1 are raised to 1, as 0 and -3 show. In the last case a title height of 30
    // is given and wins over the two header lines, though the line count itself is kept.
    const Case cases[] = {{0, -3, 0, 1, 1}, {1, 1, 0, 1, 1}, {3, 3, 0, 3, 3}, {3, 2, 30, 3, 2}};
    const QFont fonts[] = {QFont(QStringLiteral("Liberation Sans"), 8), QFont(QStringLiteral("Liberation Serif"), 15)};
    // Both passes expect the same heights, so the arithmetic must not depend on there being
    // columns.
    for (bool withColumns : {false, true}) {
        grid.SetDataSource(withColumns ? &src : nullptr);
        for (const QFont &f : fonts) {
            for (const Case &c : cases) {
                SCOPED_TRACE(QStringLiteral("%1 %2pt lines %3/%4 title %5")
                                 .arg(withColumns ? QStringLiteral("columns") : QStringLiteral("none"))
                                 .arg(f.pointSize())
                                 .arg(c.linesInRow)
                                 .arg(c.linesInHeader)
                                 .arg(c.titleHeight)
                                 .toStdString());
                grid.setFont(f);
                grid.SetLinesInRow(c.linesInRow);
                grid.SetLinesInHeader(c.linesInHeader);
                grid.SetTitleHeight(c.titleHeight);
                EXPECT_EQ(grid.LinesInRow(), c.rowLines);
                EXPECT_EQ(grid.LinesInHeader(), c.headerLines);
                const int th = QFontMetrics(f).height();
                // With a font 13 pixels high, three lines give 3 * 13 + 3 + 1 = 43, the last 1
                // being the row line, and the view's section is then 44. A title of three lines
                // gives 3 * 13 + 4 = 43 too.
                EXPECT_EQ(grid.DefaultRowHeight(), th * c.rowLines + 3 + 1);
                EXPECT_EQ(grid.TitleRowHeight(), c.titleHeight ? c.titleHeight : th * c.headerLines + 4);
                // The view: each row and the title row with their grid line.
                EXPECT_EQ(grid.verticalHeader()->defaultSectionSize(), grid.DefaultRowHeight() + 1);
                EXPECT_EQ(grid.horizontalHeader()->height(), grid.TitleRowHeight() + 1);
            }
        }
    }
    EXPECT_EQ(columnNames(), (QStringList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("NOTE")}));
    // Without row lines the line goes.
    grid.SetOptions(grid.Options() & ~GridOpt(dgRowLines));
    // The last case left three lines in a row, so only the 1 for the line is missing from the
    // former height.
    EXPECT_EQ(grid.DefaultRowHeight(), QFontMetrics(grid.font()).height() * 3 + 3);

    // The same value again is no change.
    int changes = 0;
    // Setting a value that is already there must not start a new layout: 3 and 2 are what the last
    // case of the loop left behind. Changing to 2 lines reports exactly once.
    grid.OnColWidthChange = [&](TCustomPowerDBGrid *) { ++changes; };
    grid.SetLinesInRow(3);
    grid.SetLinesInHeader(2);
    EXPECT_EQ(changes, 0);
    grid.SetLinesInRow(2);
    EXPECT_EQ(changes, 1);
}

TEST_F(DbGrid, TitleFontGivesTheTitleHeightWithoutColumns)
{
    grid.setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    const QFont big(QStringLiteral("Liberation Serif"), 20);
    grid.SetTitleFont(big);
    // Giving the titles a font of their own ends their following the grid's font, without a
    // separate call.
    EXPECT_FALSE(grid.ParentFont());
    EXPECT_EQ(grid.TitleRowHeight(), QFontMetrics(big).height() + 4);
    // The row height still comes from the grid's own font, so the two fonts are measured apart.
    EXPECT_EQ(grid.DefaultRowHeight(), QFontMetrics(grid.font()).height() + 4);
    // A font change of the grid leaves a title font of its own alone.
    grid.setFont(QFont(QStringLiteral("Liberation Sans"), 11));
    EXPECT_EQ(grid.TitleFont(), big);
    // Following the grid again takes its current font, the one of 11 points set while the title
    // font stood alone.
    grid.SetParentFont(true);
    EXPECT_EQ(grid.TitleFont(), grid.font());
}

TEST_F(DbGrid, ResizeColumnsFollowsTheFittingArithmetic)
{
    struct Case {
        TResizeType type;
        QList<int> widths;
        QList<bool> resizable;
        int available;
        QList<int> expected;
    };
    // Each column takes its width and a line of 1. In the proportional mode the last one gets the
    // rest: 400 - 100 - 100 = 200. For the last-column mode its own line counts as well: 400 - 51
    // - 51 - 1 = 297. A column that is not resizable keeps its width, and where the others already
    // exceed the room, as 300 and 200 do in 450, nothing changes.
    const Case cases[] = {
        {rtPropResize, {50, 50, 100}, {true, true, true}, 400, {99, 99, 200}},
        {rtPropResize, {40, 60, 100}, {false, true, true}, 300, {40, 97, 161}},
        {rtPropResize, {300, 50}, {false, true}, 200, {300, 50}},
        {rtPropResize, {80}, {true}, 250, {250}},
        {rtLastColumn, {50, 50, 100}, {true, true, true}, 400, {50, 50, 297}},
        {rtLastColumn, {80}, {true}, 250, {249}},
        {rtLastColumn, {100, 200, 300}, {true, true, true}, 450, {100, 200, 147}},
        {rtLastColumn, {300, 200, 50}, {true, true, true}, 450, {300, 200, 50}},
        {rtNormal, {50, 50, 100}, {true, true, true}, 400, {50, 50, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " available " << c.available);
        // Back to the mode that leaves widths alone before the columns are built; otherwise the
        // mode of the previous case could refit them while they are being added.
        grid.SetResizeType(rtNormal);
        grid.Columns()->Clear();
        for (int i = 0; i < c.widths.size(); ++i) {
            TColumn *col = grid.Columns()->Add();
            col->SetWidth(c.widths[i]);
            col->SetResizable(c.resizable[i]);
        }
        // The grid is made wider than the room under test by what the columns cannot use: the
        // scroll bar, 12 pixels of indicator and 4 of frame.
        grid.resize(c.available + grid.ScrollBarWidth() + 12 + 4, 200);
        grid.SetResizeType(c.type);
        QList<int> got;
        for (int i = 0; i < grid.Columns()->Count(); ++i) {
            got << grid.Columns()->Items(i)->Width();
            // The view's section: the width and its line.
            EXPECT_EQ(grid.horizontalHeader()->sectionSize(i), got.last() + 1);
        }
        EXPECT_EQ(got, c.expected);
    }
    // Without the indicator its 12 pixels are available too.
    grid.SetResizeType(rtNormal);
    grid.Columns()->Clear();
    grid.Columns()->Add()->SetWidth(10);
    // The width set next has no 12 in it, and a single column must still fill all of the 300.
    grid.SetOptions(grid.Options() & ~GridOpt(dgIndicator));
    grid.resize(300 + grid.ScrollBarWidth() + 4, 200);
    grid.SetResizeType(rtPropResize);
    EXPECT_EQ(grid.Columns()->Items(0)->Width(), 300);
}

TEST_F(DbGrid, ProportionalColumnsFillTheShownViewAndFollowItsSize)
{
    grid.SetDataSource(&src);
    grid.SetResizeType(rtPropResize);
    grid.resize(420, 240);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const int available = grid.width() - grid.ScrollBarWidth() - 12 - 4;
    // The view's own geometry gives the same room.
    EXPECT_EQ(grid.viewport()->width(), available);
    int total = 0;
    // The sum includes a line for each column. The last column's line may lie just outside the
    // room, which is why one pixel more is allowed.
    for (int i = 0; i < grid.Columns()->Count(); ++i)
        total += grid.Columns()->Items(i)->Width() + 1;
    EXPECT_GE(total, available);
    EXPECT_LE(total, available + 1);
    EXPECT_FALSE(grid.horizontalScrollBar()->isVisible());
    grid.resize(640, 240);
    // Waits for the refit, since the new size need not have reached the columns when resize()
    // returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.Columns()->Items(2)->Width() > 150; }));
    total = 0;
    for (int i = 0; i < grid.Columns()->Count(); ++i)
        total += grid.Columns()->Items(i)->Width() + 1;
    // The 16 is the indicator's 12 and the frame's 4.
    EXPECT_LE(std::abs(total - (640 - grid.ScrollBarWidth() - 16)), 1);
}

TEST_F(DbGrid, EnsureMarkerColumnCreatesMovesAndKeeps)
{
    grid.SetDataSource(&src);
    // Columns added by hand replace the default ones, so the place of the marker can be told apart
    // from that of the fields.
    grid.Columns()->Clear();
    for (const char *n : {"NAME", "NOTE"})
        grid.Columns()->Add()->SetFieldName(QString::fromLatin1(n));

    // The key is given in lower case and still finds the field; the column then carries the
    // field's own spelling.
    TColumn *m = grid.EnsureMarkerColumn(QStringLiteral("id"));
    EXPECT_EQ(m->Index(), 0);
    EXPECT_EQ(m->FieldName(), QStringLiteral("ID")); // bound to the field
    EXPECT_EQ(m->FieldID(), QStringLiteral("_PDBG_marker_"));
    EXPECT_EQ(m->ExtraType(), ceMarker);
    EXPECT_FALSE(m->SearchEnabled());
    EXPECT_EQ(m->Width(), 16);
    EXPECT_TRUE(m->Title()->Caption().isEmpty());
    EXPECT_EQ(grid.MarkerColumn(), m);
    EXPECT_EQ(grid.Columns()->Count(), 3);

    // Present elsewhere: the same column comes to the front.
    m->SetIndex(2);
    EXPECT_EQ(grid.EnsureMarkerColumn(QStringLiteral("ID")), m);
    EXPECT_EQ(m->Index(), 0);
    EXPECT_EQ(grid.Columns()->Count(), 3);

    // Another key: the old marker becomes an ordinary column.
    TColumn *n = grid.EnsureMarkerColumn(QStringLiteral("NAME"));
    EXPECT_NE(n, m);
    EXPECT_EQ(n->Index(), 0);
    EXPECT_EQ(m->ExtraType(), ceNormal);
    // The former marker stays in the collection beside NAME, NOTE and the new marker, hence four
    // columns.
    EXPECT_EQ(grid.Columns()->Count(), 4);
    EXPECT_EQ(grid.MarkerColumn(), n);

    // The marks of the marker column are the current rows' keys.
    ds.Locate(QStringLiteral("ID"), 7, {});
    EXPECT_FALSE(n->GetMarkState());
    n->SetMarkState(true);
    EXPECT_TRUE(n->GetMarkState());
    EXPECT_EQ(grid.MarkedKeys(), QStringList{QStringLiteral("name 7")});
    ds.Next();
    EXPECT_FALSE(n->GetMarkState());
    // The cursor is on record 8 now; toggling an unmarked row marks it and leaves the mark of
    // record 7.
    n->ToggleCell();
    EXPECT_EQ(grid.MarkedKeys().size(), 2);
    ds.Prior();
    // Back on record 7, only its mark is removed and "name 8" stays.
    n->SetMarkState(false);
    EXPECT_EQ(grid.MarkedKeys(), QStringList{QStringLiteral("name 8")});
    EXPECT_FALSE(m->GetMarkState()); // not a marker any more

    // A check-box column's state is its field's value; setting it posts.
    TColumn *box = grid.Columns()->Add();
    box->SetFieldName(QStringLiteral("NOTE"));
    box->SetExtraType(ceCheckBox);
    // The field holds "note 7" here, which does not count as checked.
    EXPECT_FALSE(box->GetMarkState());
    box->SetMarkState(true);
    // The change is written and posted in one go: the data set is back in browse state and not
    // left editing.
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOTE"))->AsString(), QStringLiteral("T"));
    EXPECT_TRUE(box->GetMarkState());
    box->ToggleCell();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOTE"))->AsString(), QStringLiteral("F"));
    EXPECT_EQ(ds.State(), dsBrowse);
    grid.SetReadOnly(true);
    // In a read-only grid toggling does nothing, so the "F" from before stays.
    box->ToggleCell();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOTE"))->AsString(), QStringLiteral("F"));
}

TEST_F(DbGrid, DefaultColumnsFollowTheFieldsCustomizedOnesStay)
{
    grid.SetDataSource(&src);
    // Nobody has touched the columns, so the grid makes them from the fields.
    EXPECT_EQ(grid.Columns()->State(), csDefault);
    EXPECT_EQ(columnNames(), (QStringList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("NOTE")}));
    EXPECT_EQ(grid.model()->columnCount(), 3);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("NAME"));

    ds.FieldByName(QStringLiteral("NAME"))->SetVisible(false);
    // Hiding a field takes effect with the next layout, which the test asks for itself; the hidden
    // field then has no column in the model either.
    grid.LayoutChanged();
    EXPECT_EQ(columnNames(), (QStringList{QStringLiteral("ID"), QStringLiteral("NOTE")}));
    EXPECT_EQ(grid.model()->columnCount(), 2);

    // Other fields after a reopen: the default columns are theirs.
    ds.Close();
    EXPECT_EQ(grid.model()->rowCount(), 0);
    ds.FieldDefs().Clear();
    ds.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    // Creating the data set opens it again, and the connected grid has to follow without a call of
    // its own.
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("x"), 1});
    EXPECT_EQ(columnNames(), (QStringList{QStringLiteral("CODE"), QStringLiteral("ID")}));
    EXPECT_EQ(grid.model()->rowCount(), 1);
    EXPECT_EQ(grid.CellText(0, 0), QStringLiteral("x"));

    // Customized columns keep their names when the fields go.
    grid.Columns()->Clear();
    grid.Columns()->Add()->SetFieldName(QStringLiteral("ID"));
    grid.Columns()->Add()->SetFieldName(QStringLiteral("CODE"));
    // Clearing and adding by hand is what makes the columns customized; from here on the fields no
    // longer decide which columns there are.
    EXPECT_EQ(grid.Columns()->State(), csCustomized);
    ds.Close();
    ds.FieldDefs().Clear();
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("OTHER"), ftInteger);
    ds.CreateDataSet();
    ds.AppendRecord({5, 6});
    EXPECT_EQ(columnNames(), (QStringList{QStringLiteral("ID"), QStringLiteral("CODE")}));
    EXPECT_NE(grid.Columns()->Items(0)->Field(), nullptr);
    // CODE has no field in the new data set. The column is kept, its field is null, and its cells
    // read as empty text instead of failing.
    EXPECT_EQ(grid.Columns()->Items(1)->Field(), nullptr);
    EXPECT_EQ(grid.CellText(0, 0), QStringLiteral("5"));
    EXPECT_EQ(grid.CellText(0, 1), QString());
}

TEST_F(DbGrid, CursorAndCurrentRowFollowEachOther)
{
    grid.SetDataSource(&src);
    grid.resize(400, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    EXPECT_EQ(grid.model()->rowCount(), 50);
    EXPECT_EQ(grid.currentIndex().row(), 0);

    ds.Locate(QStringLiteral("ID"), 30, {});
    // Rows in the model count from 0 and records from 1, so ID 30 is row 29.
    EXPECT_EQ(grid.currentIndex().row(), 29);
    ds.Next();
    EXPECT_EQ(grid.currentIndex().row(), 30);

    grid.setCurrentIndex(grid.model()->index(10, 1));
    // The other direction: choosing a cell in row 10 moves the data set to record 11, and the
    // column chosen becomes the selected field.
    EXPECT_EQ(ds.RecNo(), 11);
    EXPECT_EQ(grid.GetSelectedColumnIndex(), 1);
    EXPECT_EQ(grid.GetSelectedField(), ds.FieldByName(QStringLiteral("NAME")));
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Down);
    // Two steps down from record 11.
    EXPECT_EQ(ds.RecNo(), 13);
    grid.SelectField(ds.FieldByName(QStringLiteral("NOTE")));
    EXPECT_EQ(grid.currentIndex().column(), 2);
    // Selecting a field changes the column only; the record stays.
    EXPECT_EQ(ds.RecNo(), 13);
    // A click moves the record.
    TColumn *clicked = nullptr;
    grid.OnCellClick = [&](TColumn *c) { clicked = c; };
    // Taken after the scrolling above, because the rectangle is in the coordinates of the viewport
    // as it stands now.
    const QRect cell = grid.visualRect(grid.model()->index(15, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(ds.RecNo(), 16);
    EXPECT_EQ(clicked, grid.Columns()->Items(1));

    // Reading and painting cells leaves the cursor where it is.
    int scrolls = 0;
    // AfterScroll fires when the data set's cursor moves, so a count of 0 shows that cells far
    // from the cursor were read without moving it there and back.
    ds.AfterScroll = [&](TDataSet *) { ++scrolls; };
    EXPECT_EQ(grid.model()->data(grid.model()->index(40, 1)).toString(), QStringLiteral("name 41"));
    EXPECT_EQ(grid.CellText(2, 2), QStringLiteral("note 3"));
    grid.scrollTo(grid.model()->index(45, 0));
    (void)grid.grab();
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(ds.RecNo(), 16);

    // A filter that changes the rows resets the model and keeps the cursor's row.
    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
    ds.SetFilter(QStringLiteral("ID > 20"));
    ds.SetFiltered(true);
    // The text of the filter and switching it on together cost one reset, not two.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(grid.model()->rowCount(), 30);
    // The filter excludes record 16, where the cursor was, so the test compares the view with
    // wherever the data set has gone instead of with a fixed row.
    EXPECT_EQ(grid.currentIndex().row(), ds.RecNo() - 1);
    // A jump keeps the model.
    ds.Last();
    EXPECT_EQ(resets.count(), 1);
    // The last of 30 rows, reached without another reset.
    EXPECT_EQ(grid.currentIndex().row(), 29);
    // An edited value repaints its row.
    QSignalSpy changed(grid.model(), &QAbstractItemModel::dataChanged);
    ds.Edit();
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("changed"));
    ds.Post();
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(grid.CellText(29, 1), QStringLiteral("changed"));
    // The handler refers to a local variable, while the data set belongs to the fixture and lives
    // on into TearDown.
    ds.AfterScroll = nullptr;
}

TEST_F(DbGrid, AppendInsertAndDeleteReachTheModel)
{
    grid.SetDataSource(&src);
    grid.resize(400, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(51);
    (void)grid.grab(); // painting while the new record is being edited
    ds.Post();
    EXPECT_EQ(grid.model()->rowCount(), 51);
    // The new record's place is taken from the data set, so the test does not depend on where an
    // appended record ends up.
    EXPECT_EQ(grid.currentIndex().row(), ds.RecNo() - 1);
    EXPECT_EQ(grid.CellText(grid.currentIndex().row(), 0), QStringLiteral("51"));
    ds.First();
    ds.Insert();
    (void)grid.grab();
    ds.Cancel();
    // A cancelled insert must leave no row behind, even though the grid was painted while it was
    // open.
    EXPECT_EQ(grid.model()->rowCount(), 51);
    ds.Delete();
    EXPECT_EQ(grid.model()->rowCount(), 50);
    EXPECT_EQ(grid.currentIndex().row(), ds.RecNo() - 1);
    // The record deleted was the first, so the one with ID 2 moves up into row 0.
    EXPECT_EQ(grid.CellText(0, 0), QStringLiteral("2"));
    ds.Close();
    EXPECT_EQ(grid.model()->rowCount(), 0);
    // Without rows there is no current cell; an index left over from before would point into an
    // empty model.
    EXPECT_FALSE(grid.currentIndex().isValid());
    (void)grid.grab();
}

TEST_F(DbGrid, HeaderDragMovesTheColumnInTheCollection)
{
    FakeOperator op;
    grid.SetGridOperator(&op);
    grid.SetDataSource(&src);
    // The same three fields as before, but now as customized columns whose order is the grid's to
    // change.
    grid.Columns()->Clear();
    for (const char *n : {"ID", "NAME", "NOTE"})
        grid.Columns()->Add()->SetFieldName(QString::fromLatin1(n));
    QList<std::pair<int, int>> moves;
    grid.OnColumnMoved = [&](TCustomPowerDBGrid *, int from, int to) { moves.append({from, to}); };
    // Moves the section by code, without the mouse; the change has to reach the collection, the
    // event and the operator.
    grid.horizontalHeader()->moveSection(0, 2);
    EXPECT_EQ(columnNames(), (QStringList{QStringLiteral("NAME"), QStringLiteral("NOTE"), QStringLiteral("ID")}));
    EXPECT_EQ(moves, (QList<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(op.layoutChanges, 1);
    // The view keeps no order of its own.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(grid.horizontalHeader()->visualIndex(i), i);
    EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("ID"));
    // A refused move leaves the columns.
    QList<int> asked;
    bool allow = false;
    // Answers the grid's question with the current value of allow and notes the column, so one
    // handler serves the refused and the allowed drags.
    grid.OnColumnChanging = [&](TCustomPowerDBGrid *, int col, bool &a) {
        asked << col;
        a = allow;
    };
    grid.horizontalHeader()->moveSection(0, 1);
    EXPECT_EQ(columnNames().first(), QStringLiteral("NAME"));
    EXPECT_EQ(asked, QList<int>{1}); // the grid column, after the indicator

    // A drag with the mouse is asked once, when it starts.
    grid.resize(500, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QHeaderView *titles = grid.horizontalHeader();
    // Presses 10 pixels inside the title, clear of the edge where a press would resize, and
    // releases near the right end of the target. The ten small steps give the header real movement
    // to recognise as a drag.
    const auto drag = [&](int from, int to) {
        const QPoint a(titles->sectionViewportPosition(from) + 10, titles->height() / 2);
        const QPoint b(titles->sectionViewportPosition(to) + titles->sectionSize(to) - 5, titles->height() / 2);
        QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, a);
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(titles->viewport(), a + (b - a) * i / 10);
        QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, b);
    };
    asked.clear();
    drag(0, 2);
    // Refused at the start, the drag goes on to the target without a second question and without
    // moving anything.
    EXPECT_EQ(asked, QList<int>{1});
    EXPECT_EQ(columnNames().first(), QStringLiteral("NAME"));
    allow = true;
    asked.clear();
    drag(0, 2);
    EXPECT_EQ(asked, QList<int>{1});
    // From NAME, NOTE, ID the first title goes to the end. It is again asked once for the whole
    // drag, although the mouse passed over several titles.
    EXPECT_EQ(columnNames(), (QStringList{QStringLiteral("NOTE"), QStringLiteral("ID"), QStringLiteral("NAME")}));
}

TEST_F(DbGrid, DeferredLayoutsCoalesceAndAreNotLost)
{
    grid.SetDataSource(&src);
    // Connecting the data source has already laid the grid out, so the count starts here.
    grid.layouts = 0;
    for (int i = 0; i < 3; ++i) {
        grid.BeginLayout();
        grid.DeferLayout();
    }
    // After each pair the lock is back at 0, so it is the queue and not a lock that holds the
    // layout back.
    EXPECT_EQ(grid.LayoutLock(), 0);
    EXPECT_TRUE(grid.LayoutQueued());
    EXPECT_EQ(grid.layouts, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.layouts > 0; }));
    // Another round of events gives a surplus layout the chance to show itself before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.layouts, 1);
    EXPECT_FALSE(grid.LayoutQueued());

    // A layout in between takes the request along.
    grid.DeferLayout();
    grid.LayoutChanged();
    EXPECT_EQ(grid.layouts, 2);
    // A direct layout does what the queued one would have done, so the request is withdrawn and
    // the following events add nothing.
    EXPECT_FALSE(grid.LayoutQueued());
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.layouts, 2);

    // Under a lock the request waits for the lock to go.
    grid.BeginUpdate();
    grid.DeferLayout();
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.layouts, 2);
    // The events have run, yet the request is still there. Had it been dropped under the lock, the
    // change would not appear on screen after EndUpdate.
    EXPECT_TRUE(grid.LayoutQueued());
    grid.EndUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.layouts == 3; }));
}

TEST_F(DbGrid, HiddenFormMessageAsksTheOperatorToSaveTheState)
{
    FakeOperator op;
    EXPECT_TRUE(SendOrvMessage(&grid, orvmsg::WindowHidden)); // no operator: nothing to ask
    grid.SetGridOperator(&op);
    EXPECT_TRUE(SendOrvMessage(&grid, orvmsg::WindowHidden));
    // Hiding the form leads to one request to save, with the flag false.
    EXPECT_EQ(op.saved, QList<bool>{false});
    // The grid hands out what its operator gives, and this one gives no cache.
    EXPECT_EQ(grid.GetGridCache(), nullptr);
}

TEST_F(DbGrid, FitsWidthAndHeight)
{
    grid.SetDataSource(&src);
    grid.Columns()->Clear();
    grid.Columns()->Add()->SetWidth(100);
    grid.Columns()->Add()->SetWidth(50);
    grid.move(7, 0);
    TCustomPowerDBGrid::FitGridWidthToColumns(&grid, 5);
    // The sum is the grid's left position 7, the scroll bar, 12 for the indicator, the columns
    // with their lines as 101 and 51, and the 5 passed as extra.
    EXPECT_EQ(grid.width(), 7 + grid.ScrollBarWidth() + 12 + 101 + 51 + 5);
    TCustomPowerDBGrid::FitGridHeightToRows(&grid, 5);
    // Here the 5 is a number of rows, each with its line; the frame adds 2 above and 2 below, and
    // the title row comes on top.
    EXPECT_EQ(grid.height(), 5 * (grid.DefaultRowHeight() + 1) + 2 * 2 + grid.TitleRowHeight());
    EXPECT_EQ(TCustomPowerDBGrid::FindGridColumnByFieldName(&grid, QStringLiteral("x")), nullptr);
}

// A server cursor read in packets grows the model as rows arrive.
TEST(DbGridPackets, FetchMoreReadsTheNextPacket)
{
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("gridpackets"), db);
    {
        TADOConnection connection;
        connection.SetConnectionString(
            QStringLiteral("Provider=Standin;Data Source=memory:gridpackets;Initial Catalog=X"));
        // The loop runs inside the database and leaves the IDs 1 to 1000, so a row's ID is its row
        // number plus one.
        connection.Execute(QStringLiteral("create table MANY(ID int not null primary key)\n"
                                          "declare @i int set @i = 1\n"
                                          "while @i <= 1000 begin insert MANY values(@i) set @i = @i + 1 end"));
        TADOQuery query;
        query.SetConnection(&connection);
        // With a server cursor the rows are not all read at opening; the cache size of 100 sets
        // how many come at a time, and the model starts with that many.
        query.CursorLocation = clUseServer;
        query.CacheSize = 100;
        query.SetSQLText(QStringLiteral("select ID from MANY order by ID"));
        query.Open();
        TDataSource src;
        src.SetDataSet(&query);
        TPowerDBGrid grid;
        grid.SetDataSource(&src);
        QAbstractItemModel *model = grid.model();
        EXPECT_EQ(model->rowCount(), 100);
        ASSERT_TRUE(model->canFetchMore(QModelIndex()));
        // Watches how the model announces the new rows. An insert lets the view keep its position
        // and selection, while a reset would lose them.
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        model->fetchMore(QModelIndex());
        EXPECT_EQ(model->rowCount(), 200);
        EXPECT_EQ(inserted.count(), 1);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(grid.CellText(150, 0), QStringLiteral("151"));
        // Reading ahead must not move the current record.
        EXPECT_EQ(query.RecNo(), 1);

        // The view asks for more when scrolled to its end.
        grid.resize(200, 300);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        // The view itself calls fetchMore when its end comes into sight, so scrolling alone has to
        // bring in rows beyond the 200.
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() > 200; }));

        // A move past the rows read brings them in as well.
        query.Last();
        // Going to the last record needs all rows, and the model takes them over together, leaving
        // nothing to fetch.
        EXPECT_EQ(model->rowCount(), 1000);
        EXPECT_FALSE(model->canFetchMore(QModelIndex()));
        EXPECT_EQ(grid.currentIndex().row(), 999);
        // The grid is disconnected before the query closes, and the block ends before the database
        // is unregistered, so no connection outlives its registration.
        grid.SetDataSource(nullptr);
        query.Close();
    }
    UnregisterStandinDatabase(QStringLiteral("gridpackets"));
}

} // namespace test_dbgrid_cpp

namespace test_dbgrid_cpp {

TEST_F(DbGrid, TranslationKeysColumnTitlesByFieldName)
{
    // The object name is the first part of the keys, as in "grd_COL_NAME".
    grid.setObjectName(QStringLiteral("grd"));
    grid.setToolTip(QStringLiteral("Patients"));
    grid.SetDataSource(&src);
    TLangStore store;
    TLangFormStore forms(&store, TDataModule::ClassInfo());
    TKeyLanguage language(QStringLiteral("RUS"), store.Forms());
    // A translation stored under the older key by column position moves to
    // the key by field name.
    forms.RawItems()->FindOrAdd(QStringLiteral("grd.Columns.Items[1].Title.Caption"))
        ->ValueOf(&language)
        ->SetValue(QStringLiteral("Name translated"));
    forms.RawItems()->FindOrAdd(QStringLiteral("grd_HINT"))->ValueOf(&language)->SetValue(QStringLiteral("Hint"));
    TComponentTranslator translator(&forms, &language, &grid);
    ASSERT_TRUE(TranslatePowerDBGrid(&translator));
    // The entry is moved, not copied: the key by position is gone, and with the key by field name
    // a translation stays with its column when the order changes.
    EXPECT_EQ(forms.RawItems()->Find(QStringLiteral("grd.Columns.Items[1].Title.Caption")), nullptr);
    ASSERT_NE(forms.RawItems()->Find(QStringLiteral("grd_COL_NAME")), nullptr);
    EXPECT_EQ(grid.Columns()->Items(1)->Title()->Caption(), QStringLiteral("Name translated"));
    // No translation is stored for ID, so its caption stays, but an entry is made for it that can
    // be filled in later.
    EXPECT_EQ(grid.Columns()->Items(0)->Title()->Caption(), QStringLiteral("ID"));
    EXPECT_NE(forms.RawItems()->Find(QStringLiteral("grd_COL_ID")), nullptr);
    EXPECT_EQ(grid.toolTip(), QStringLiteral("Hint"));
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name translated"));

    QObject other;
    // For an object that is no grid the function answers false and so leaves it to others.
    translator.Instance = &other;
    EXPECT_FALSE(TranslatePowerDBGrid(&translator));
}

} // namespace test_dbgrid_cpp

namespace test_dbgrid_cpp {

// A form that lists the controls reporting a change of state. Q_INTERFACES lets qobject_cast find
// the interface, and since the class is defined in a source file, the moc output is included at
// the end.
class NotifiedForm : public QWidget, public IOrvControlStateNotify
{
    Q_OBJECT
    Q_INTERFACES(IOrvControlStateNotify)
public:
    void ControlStateChanged(QWidget *control) override { notices << control; }
    QList<QWidget *> notices;
};

TEST_F(DbGrid, FocusedGridTellsItsFormOfReadOnlyChanges)
{
    NotifiedForm form;
    // The form owns the grid and deletes it; being local, it goes before the fixture's source and
    // data set.
    auto *g = new TPowerDBGrid(&form);
    g->SetDataSource(&src);
    form.resize(300, 200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    g->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->hasFocus(); }));
    // Activating the form and taking the focus may have sent notices of their own, so the list is
    // emptied just before the change under test.
    form.notices.clear();
    g->SetReadOnly(true);
    EXPECT_EQ(form.notices.size(), 1);
    // A column's read-only flag counts for the search column only.
    g->Columns()->Clear();
    for (const char *n : {"ID", "NAME"})
        g->Columns()->Add()->SetFieldName(QString::fromLatin1(n));
    TColumn *c = g->Columns()->Items(1);
    form.notices.clear();
    g->Columns()->Items(0)->SetReadOnly(true);
    EXPECT_EQ(form.notices.size(), 0);
    // The same change on a column that is being searched in has to be reported, as it decides
    // whether the focused grid can be typed into there.
    c->SearchActive = true;
    c->SetReadOnly(true);
    EXPECT_EQ(form.notices.size(), 1);
    // The fixture's TearDown disconnects its own grid only, so this one is disconnected here.
    g->SetDataSource(nullptr);
}

} // namespace test_dbgrid_cpp

#include "test_dbgrid.moc"
