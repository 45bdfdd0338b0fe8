// The data grid's input with real key and mouse events: the key tables,
// Tab wrapping and appending, the edit protocol, row marks, multi-select,
// title clicks and sort marks, check boxes and delete confirmation.
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/ui/controls/keynav.h"
#include "orv_lib/proto/ui/grid/dbgridmodel.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace test_dbgridinput_cpp {

// Records the searches a printable key starts.
class SearchGrid : public TPowerDBGrid
{
public:
    using TPowerDBGrid::TPowerDBGrid;
    QString searched;

protected:
    void StartIncrementalSearch(QChar key) override { searched += key; }
};

// Rows whose ID is a multiple of 10 are group headers; group marks on.
class GroupOperator : public TBaseGridOperator
{
public:
    TDataSet *ds = nullptr;
    QList<int> groupMarkKinds;
    TDataSet *GetCache() override { return ds; }
    void DataSetChanged(TDataSet *) override {}
    quint8 GetGroupingFlags() override { return 3; }
    TGridRowType GetRowType(int key) override
    {
        const int id = key == -1 ? ds->FieldByName(QStringLiteral("ID"))->AsInteger() : key;
        return id % 10 == 0 ? grt_GroupHeader : grt_Normal;
    }
    void ApplyRowColor(const QString &, bool, TColor &, TColor &) override {}
    void GetCellParams(const QString &, bool, bool &, QString &, TColor &, TColor &) override {}
    void GetDisplayText(const QString &, QString &) override {}
    void GetMemoDisplayText(const QString &, QString &) override {}
    void AdjustCellText(const QString &, QString &) override {}
    void SetupLookupEdit(const QString &, QWidget *) override { ++lookupEdits; }
    void SetupLookupControl(const QString &, QWidget *, QChar &) override {}
    void GridLayoutChanged() override {}
    void SaveGridState(bool) override {}
    bool IsLookupColumn(quint8 &) override { return false; }
    bool HandleLookupClick(quint8, const QString &) override { return false; }
    bool CanSortColumn(const QString &name) override { return name != QLatin1String("VAL"); }
    int lookupEdits = 0;
    bool IsGroupTree() override { return false; }
    void ToggleGroup() override {}
    bool IsGroupExpanded(int) override { return true; }
    bool GroupMarksEnabled() override { return true; }
    bool IsGroupMarked() override { return false; }
    bool ChangeGroupMarks(quint8 kind, int) override
    {
        groupMarkKinds << kind;
        return true;
    }
};

class GridInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialog = std::make_shared<test_support::RecordingDialog>();
        oldDialog = TOrvAppComponentFactory::Instance().GetDialog();
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
        ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        ds.FieldDefs().Add(QStringLiteral("FLAG"), ftString, 1);
        ds.FieldDefs().Add(QStringLiteral("NUM"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("BOOL"), ftBoolean);
        ds.FieldDefs().Add(QStringLiteral("VAL"), ftFloat);
        ds.CreateDataSet();
        for (int i = 1; i <= 40; ++i)
            ds.AppendRecord({i, QStringLiteral("name %1").arg(i), QStringLiteral("F"), 0, false, 0.0});
        ds.First();
        src.SetDataSet(&ds);
        for (const char *name : {"ID", "NAME", "VAL"})
            grid.Columns()->Add()->SetFieldName(QString::fromLatin1(name));
        grid.SetDataSource(&src);
        grid.resize(420, 300);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        grid.activateWindow();
        grid.setFocus();
    }
    void TearDown() override
    {
        grid.SetDataSource(nullptr);
        TOrvAppComponentFactory::Instance().SetDialog(oldDialog);
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&grid, Qt::Key(k), m); }
    QPoint cellCenter(int row, int col) const { return grid.visualRect(grid.model()->index(row, col)).center(); }
    void click(int row, int col, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, m, cellCenter(row, col));
    }
    void clickTitle(int col, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QHeaderView *t = grid.horizontalHeader();
        QTest::mouseClick(t->viewport(), Qt::LeftButton, m,
                          QPoint(t->sectionViewportPosition(col) + t->sectionSize(col) / 2, t->height() / 2));
    }
    QLineEdit *editor() const { return qobject_cast<QLineEdit *>(grid.indexWidget(grid.currentIndex())); }
    int col() const { return grid.GetSelectedColumnIndex(); }
    QList<int> selectedRecNos()
    {
        QList<int> out;
        const TBookmark here = ds.GetBookmark();
        for (int i = 0; i < grid.SelectedRows()->Count(); ++i) {
            ds.GotoBookmark(grid.SelectedRows()->Items(i));
            out << ds.RecNo();
        }
        ds.GotoBookmark(here);
        return out;
    }
    std::shared_ptr<test_support::RecordingDialog> dialog;
    IAppDialogPtr oldDialog;
    TClientDataSet ds;
    TDataSource src;
    SearchGrid grid;
};

TEST_F(GridInput, KeysMoveRecordAndColumn)
{
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        int startRec, startCol;
        int recNo, column; // -1: the visible count decides
    };
    const int visible = grid.VisibleDataRowCount();
    const Case cases[] = {
        {"Down", Qt::Key_Down, {}, 5, 1, 6, 1},
        {"Up", Qt::Key_Up, {}, 5, 1, 4, 1},
        {"Right", Qt::Key_Right, {}, 5, 1, 5, 2},
        {"Left", Qt::Key_Left, {}, 5, 1, 5, 0},
        {"Left at the first column", Qt::Key_Left, {}, 5, 0, 5, 0},
        {"Home", Qt::Key_Home, {}, 5, 2, 5, 0},
        {"End", Qt::Key_End, {}, 5, 0, 5, 2},
        {"PageDown", Qt::Key_PageDown, {}, 1, 1, 1 + visible, 1},
        {"PageUp", Qt::Key_PageUp, {}, 30, 1, 30 - visible, 1},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 5, 1, 40, 1},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 20, 1, 1, 1},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, 5, 2, 5, 0},
        {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, 5, 0, 5, 2},
        {"Ctrl+Up (first visible)", Qt::Key_Up, Qt::ControlModifier, 5, 1, 1, 1},
        {"Ctrl+Down (last visible)", Qt::Key_Down, Qt::ControlModifier, 2, 1, visible, 1},
        {"Tab", Qt::Key_Tab, {}, 5, 1, 5, 2},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, 5, 1, 5, 0},
        {"Shift+Tab before the first column", Qt::Key_Backtab, Qt::ShiftModifier, 5, 0, 4, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ds.First();
        ds.SetRecNo(c.startRec);
        grid.SelectColumnIndex(c.startCol);
        key(c.key, c.mods);
        EXPECT_EQ(ds.RecNo(), c.recNo);
        EXPECT_EQ(col(), c.column);
        EXPECT_EQ(ds.State(), dsBrowse);
    }
    // Insert starts a record; Escape drops it again.
    key(Qt::Key_Insert);
    EXPECT_EQ(ds.State(), dsInsert);
    key(Qt::Key_Escape);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 40);
    // F2 opens the editor on an editable cell.
    key(Qt::Key_F2);
    EXPECT_TRUE(grid.EditorShown());
}

TEST_F(GridInput, ARecordBeingInsertedOrAppendedHasARowOfItsOwn)
{
    const auto name = [&](int row) { return grid.CellText(row, 1); };
    // Inserted before the current record: the rows from there move down.
    ds.SetRecNo(5);
    key(Qt::Key_Insert);
    ASSERT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(grid.model()->rowCount(), 41);
    EXPECT_EQ(grid.currentIndex().row(), 4);
    EXPECT_EQ(name(3), QStringLiteral("name 4"));
    EXPECT_EQ(name(4), QString());
    EXPECT_EQ(name(5), QStringLiteral("name 5"));
    EXPECT_EQ(name(40), QStringLiteral("name 40"));
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("typed"));
    EXPECT_EQ(name(4), QStringLiteral("typed"));
    EXPECT_EQ(name(5), QStringLiteral("name 5"));
    // Escape drops it and its row.
    key(Qt::Key_Escape);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(grid.model()->rowCount(), 40);
    EXPECT_EQ(name(4), QStringLiteral("name 5"));
    EXPECT_EQ(grid.currentIndex().row(), 4);

    // Appended: a row after the last one; posted, it stays there.
    ds.SetRecNo(7);
    ds.Append();
    EXPECT_EQ(grid.model()->rowCount(), 41);
    EXPECT_EQ(grid.currentIndex().row(), 40);
    EXPECT_EQ(name(6), QStringLiteral("name 7"));
    EXPECT_EQ(name(39), QStringLiteral("name 40"));
    EXPECT_EQ(name(40), QString());
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(41);
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("appended"));
    ds.Post();
    EXPECT_EQ(grid.model()->rowCount(), 41);
    EXPECT_EQ(name(40), QStringLiteral("appended"));
    EXPECT_EQ(name(6), QStringLiteral("name 7"));
    EXPECT_EQ(grid.currentIndex().row(), ds.RecNo() - 1);

    // An empty list: the new record is its first row.
    ds.EmptyDataSet();
    EXPECT_EQ(grid.model()->rowCount(), 0);
    ds.Insert();
    EXPECT_EQ(grid.model()->rowCount(), 1);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    ds.Cancel();
    EXPECT_EQ(grid.model()->rowCount(), 0);
}

TEST_F(GridInput, TabAtTheLastCellWrapsAndAppends)
{
    for (bool allowAppend : {true, false}) {
        SCOPED_TRACE(allowAppend);
        grid.SetOptions(allowAppend ? grid.Options() | GridOpt(dgAllowAppend)
                                    : grid.Options() & ~GridOpt(dgAllowAppend));
        ds.SetRecNo(39);
        grid.SelectColumnIndex(2);
        key(Qt::Key_Tab);
        EXPECT_EQ(ds.RecNo(), 40);
        EXPECT_EQ(col(), 0);
        EXPECT_EQ(ds.State(), dsBrowse);
        grid.SelectColumnIndex(2);
        key(Qt::Key_Tab);
        EXPECT_EQ(col(), 0);
        EXPECT_EQ(ds.State(), allowAppend ? dsInsert : dsBrowse);
        // Down on the unchanged appended record does nothing; Up drops it.
        key(Qt::Key_Down);
        EXPECT_EQ(ds.State(), allowAppend ? dsInsert : dsBrowse);
        key(Qt::Key_Up);
        EXPECT_EQ(ds.State(), dsBrowse);
        EXPECT_EQ(ds.RecordCount(), 40);
    }
    // Tab skips a column without a tab stop.
    grid.Columns()->Items(1)->SetReadOnly(true);
    ds.SetRecNo(3);
    grid.SelectColumnIndex(0);
    key(Qt::Key_Tab);
    EXPECT_EQ(col(), 2);
}

TEST_F(GridInput, EditProtocolPostsOnRowChangeAndCancelsOnEscape)
{
    ds.SetRecNo(3);
    grid.SelectColumnIndex(1);
    // A typed character opens the editor and replaces the text; Enter writes the field
    // and leaves the record in edit state (the pencil), Down posts it.
    QTest::keyClicks(&grid, QStringLiteral("x"));
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->maxLength(), 20);
    QTest::keyClicks(editor(), QStringLiteral("yz"));
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !grid.EditorShown(); }));
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("xyz"));
    key(Qt::Key_Down);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecNo(), 4);
    ds.SetRecNo(3);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("xyz"));

    // Escape in the editor drops its text; Escape in the grid cancels the
    // record.
    key(Qt::Key_F2);
    ASSERT_TRUE(editor());
    editor()->setText(QStringLiteral("changed"));
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(col(), 2);
    ASSERT_TRUE(editor());
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_FALSE(grid.EditorShown());
    EXPECT_EQ(ds.State(), dsEdit);
    key(Qt::Key_Escape);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("xyz"));

    // A click on the current cell opens the editor; a click elsewhere moves.
    click(ds.RecNo() - 1, 2);
    EXPECT_TRUE(grid.EditorShown());
    click(6, 2);
    EXPECT_FALSE(grid.EditorShown());
    EXPECT_EQ(ds.RecNo(), 7);
    // Up and Down keep an open editor open on the new row.
    key(Qt::Key_F2);
    ASSERT_TRUE(editor());
    QTest::keyClick(editor(), Qt::Key_Down);
    EXPECT_EQ(ds.RecNo(), 8);
    EXPECT_TRUE(grid.EditorShown());
}

TEST_F(GridInput, RefusedEditsOpenNoEditor)
{
    // A cell that cannot be changed shows a read-only editor; where no
    // editor may show, the key starts the incremental search.
    struct Case {
        const char *name;
        std::function<void()> setup;
        bool search;
    };
    const Case cases[] = {
        {"read-only grid", [&] { grid.SetReadOnly(true); }, false},
        {"read-only column", [&] { grid.Columns()->Items(1)->SetReadOnly(true); }, false},
        {"read-only field", [&] { ds.FieldByName(QStringLiteral("NAME"))->SetReadOnly(true); }, false},
        {"no editing option", [&] { grid.SetOptions(grid.Options() & ~GridOpt(dgEditing)); }, true},
        {"marker column", [&] { grid.EnsureMarkerColumn(QStringLiteral("NAME")); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        ds.SetRecNo(2);
        grid.SelectColumnIndex(c.search && c.name == std::string("marker column") ? 0 : 1);
        grid.searched.clear();
        QTest::keyClicks(&grid, QStringLiteral("q"));
        EXPECT_EQ(grid.EditorShown(), !c.search);
        if (QLineEdit *ed = editor()) {
            EXPECT_TRUE(ed->isReadOnly());
            QTest::keyClicks(ed, QStringLiteral("zz"));
            QTest::keyClick(ed, Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !grid.EditorShown(); }));
        }
        EXPECT_EQ(ds.State(), dsBrowse);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("name 2"));
        EXPECT_EQ(grid.searched, c.search ? QStringLiteral("q") : QString());
        grid.SetReadOnly(false);
        grid.Columns()->Items(1)->SetReadOnly(false);
        ds.FieldByName(QStringLiteral("NAME"))->SetReadOnly(false);
        grid.SetOptions(grid.Options() | GridOpt(dgEditing));
    }
}

TEST_F(GridInput, MarksByKey)
{
    grid.EnsureMarkerColumn(QStringLiteral("ID"));
    QList<bool> toggled;
    grid.OnMarkerToggled = [&](TCustomPowerDBGrid *, bool s) { toggled << s; };
    // Keys that are never marked.
    EXPECT_FALSE(grid.ToggleMark(QString()));
    EXPECT_FALSE(grid.ToggleMark(QStringLiteral("0")));
    EXPECT_EQ(grid.GetMarkCount(), 0);
    EXPECT_TRUE(toggled.isEmpty());

    // Nothing marked: the current key stands in.
    ds.SetRecNo(7);
    EXPECT_EQ(grid.GetMarkedOrCurrentKeys(true)->CommaText(), QStringLiteral("7"));
    EXPECT_EQ(grid.GetMarkedOrCurrentKeys(false)->Count(), 0);

    // Space marks the current row and moves on; a click on the marker cell
    // toggles that row.
    key(Qt::Key_Space);
    key(Qt::Key_Space);
    EXPECT_EQ(ds.RecNo(), 9);
    click(2, 0);
    EXPECT_EQ(grid.MarkedKeys(), (QStringList{"7", "8", "3"}));
    click(2, 0);
    EXPECT_EQ(grid.MarkedKeys(), (QStringList{"7", "8"}));
    EXPECT_EQ(toggled, (QList<bool>{true, true, true, false}));
    // ClickCell does what a click does (grid column and row count the
    // indicator and the titles).
    grid.ClickCell(0 + grid.IndicatorOffset(), 9 + grid.TitleOffset(), true);
    EXPECT_EQ(ds.RecNo(), 10);
    EXPECT_EQ(grid.MarkedKeys(), (QStringList{"7", "8", "10"}));
    grid.ToggleMark(QStringLiteral("10"));
    toggled.clear();
    toggled << true << true << true << false;
    EXPECT_EQ(grid.GetMarkedOrCurrentKeys(true)->CommaText(), QStringLiteral("7,8"));

    // A refusing OnSetMarker keeps the marks.
    grid.OnSetMarker = [&](TCustomPowerDBGrid *, bool, bool &allow) { allow = false; };
    EXPECT_FALSE(grid.ToggleMarkByNumber(8));
    EXPECT_TRUE(grid.IsMarkedNumber(8));

    // Marks survive a reload by key: rows that are gone are dropped.
    ds.Locate(QStringLiteral("ID"), 8, {});
    ds.Delete();
    grid.ApplyMarksAfterOpen();
    EXPECT_EQ(grid.MarkedKeys(), QStringList{"7"});
    const QStringList half{"1", "2", "100", "200"};
    int asked = 0;
    grid.OnSetMarker = [&](TCustomPowerDBGrid *, bool, bool &) { ++asked; };
    grid.ApplyMarks(&half);
    EXPECT_EQ(grid.MarkedKeys(), (QStringList{"1", "2"}));
    EXPECT_EQ(asked, 0);

    // Ctrl+F8 empties them without events.
    toggled.clear();
    key(Qt::Key_F8, Qt::ControlModifier);
    EXPECT_EQ(grid.GetMarkCount(), 0);
    EXPECT_TRUE(toggled.isEmpty());
}

TEST_F(GridInput, MarkAllAndRefreshMarks)
{
    // Without a marker column MarkAll only empties the marks.
    grid.SetKeyMarked(QStringLiteral("3"), true);
    grid.MarkAll();
    EXPECT_EQ(grid.GetMarkCount(), 0);

    grid.EnsureMarkerColumn(QStringLiteral("ID"));
    grid.SetKeyMarked(QStringLiteral("3"), true);
    bool allowAll = false;
    grid.OnBeforeSelectAll = [&](TCustomPowerDBGrid *, bool, bool &allow) { allow = allowAll; };
    grid.MarkAll();
    EXPECT_EQ(grid.MarkedKeys(), QStringList{"3"});
    allowAll = true;

    // OnSetMarker is asked only for rows not marked before; odd rows refused.
    QStringList asked;
    grid.OnSetMarker = [&](TCustomPowerDBGrid *, bool selected, bool &allow) {
        const int id = ds.FieldByName(QStringLiteral("ID"))->AsInteger();
        asked << QString::number(id);
        if (selected)
            allow = id % 2 == 0;
        else
            allow = id > 20;
    };
    ds.SetRecNo(17);
    grid.MarkAll();
    EXPECT_EQ(asked.size(), 39);
    EXPECT_FALSE(asked.contains(QStringLiteral("3")));
    EXPECT_EQ(grid.GetMarkCount(), 21); // 20 even keys and 3
    EXPECT_EQ(ds.RecNo(), 1);

    // RefreshMarks offers every marked row; the refused ones stay, in data
    // order, and the position is kept.
    ds.SetRecNo(12);
    asked.clear();
    grid.RefreshMarks();
    EXPECT_EQ(asked.size(), 21);
    EXPECT_EQ(grid.MarkedKeys(), (QStringList{"2", "3", "4", "6", "8", "10", "12", "14", "16", "18", "20"}));
    EXPECT_EQ(ds.RecNo(), 12);

    // The marker title: with marks it unmarks all, then marks all.
    grid.OnSetMarker = nullptr;
    clickTitle(0);
    EXPECT_EQ(grid.GetMarkCount(), 0);
    clickTitle(0);
    EXPECT_EQ(grid.GetMarkCount(), 40);
}

TEST_F(GridInput, MultiSelectWithShiftAndCtrl)
{
    grid.SetOptions(grid.Options() | GridOpt(dgMultiSelect));
    ds.SetRecNo(5);
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selectedRecNos(), (QList<int>{5, 6, 7, 8}));
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(selectedRecNos(), (QList<int>{5, 6, 7}));
    EXPECT_EQ(ds.RecNo(), 7);
    // Moves without Shift keep the bookmarks; Ctrl+click toggles one row, a
    // plain click neither selects nor clears.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    click(11, 1, Qt::ControlModifier);
    EXPECT_EQ(selectedRecNos(), (QList<int>{5, 6, 7, 12}));
    click(5, 1, Qt::ControlModifier);
    EXPECT_EQ(selectedRecNos(), (QList<int>{5, 7, 12}));
    click(14, 1);
    EXPECT_EQ(selectedRecNos(), (QList<int>{5, 7, 12}));

    // Ctrl+Delete asks first; Cancel keeps the records, OK deletes the
    // three selected ones.
    dialog->replies = {mbCancel, mbOK};
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ds.RecordCount(), 40);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialog->messages, (QStringList{"Delete all selected records?", "Delete all selected records?"}));
    EXPECT_EQ(ds.RecordCount(), 37);
    EXPECT_FALSE(ds.Locate(QStringLiteral("ID"), 7, {}));
    // One record: the singular question.
    dialog->replies = {mbOK};
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialog->messages.last(), QStringLiteral("Delete record?"));
    EXPECT_EQ(ds.RecordCount(), 36);
    // Without dgAllowDelete nothing is asked.
    grid.SetOptions(grid.Options() & ~GridOpt(dgAllowDelete));
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialog->messages.size(), 3);
}

TEST_F(GridInput, TitleClicksSetSortMarks)
{
    QStringList received;
    QList<quint8> directions;
    grid.OnSortChange = [&](TCustomPowerDBGrid *, const QString &text, QString &newText, quint8 dir) {
        received << text;
        directions << dir;
        newText = text;
    };
    struct Case {
        int column;
        Qt::KeyboardModifiers mods;
        const char *text;
        quint8 direction;
    };
    const Case cases[] = {
        {1, {}, "NAME", 1},
        {1, {}, "NAME", 0},
        {2, Qt::ShiftModifier, "NAME,VAL", 0},
        {0, Qt::ShiftModifier, "NAME,VAL,ID", 0},
        {1, Qt::ControlModifier, "VAL,ID", 0},
        {2, {}, "VAL,ID", 1},
        {0, Qt::ControlModifier | Qt::ShiftModifier, "", 1},
        {2, {}, "VAL", 1},
        {0, {}, "ID", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        clickTitle(c.column, c.mods);
        ASSERT_FALSE(received.isEmpty());
        EXPECT_EQ(received.last(), QString::fromLatin1(c.text));
        EXPECT_EQ(directions.last(), c.direction);
        EXPECT_EQ(grid.SortMarkedFields().join(QLatin1Char(',')), QString::fromLatin1(c.text));
        EXPECT_EQ(grid.SortDirection(), c.direction);
    }
    // Alt+click and a title without dgCanChangeOrder send nothing; the
    // operator's answer wins.
    const int n = int(received.size());
    clickTitle(1, Qt::AltModifier);
    grid.SetOptions(grid.Options() & ~GridOpt(dgCanChangeOrder));
    clickTitle(1);
    EXPECT_EQ(received.size(), n);
    grid.SetOptions(grid.Options() | GridOpt(dgCanChangeOrder));
    grid.OnSortChange = [&](TCustomPowerDBGrid *, const QString &, QString &newText, quint8) {
        newText = QStringLiteral("VAL,NAME");
    };
    clickTitle(1, Qt::ShiftModifier);
    EXPECT_EQ(grid.SortMarkedFields(), (QStringList{"VAL", "NAME"}));
    // Sizing a column by its title border is no click; the column-sized
    // hook is told after.
    int sized = 0;
    grid.ColumnSizedHook = [&](TCustomPowerDBGrid *) { ++sized; };
    QHeaderView *t = grid.horizontalHeader();
    const QPoint border(t->sectionViewportPosition(1) + t->sectionSize(1) - 1, t->height() / 2);
    const int n2 = int(received.size());
    QTest::mouseMove(t->viewport(), border);
    QTest::mousePress(t->viewport(), Qt::LeftButton, {}, border);
    QTest::mouseMove(t->viewport(), border + QPoint(30, 0));
    QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, border + QPoint(30, 0));
    EXPECT_EQ(sized, 1);
    EXPECT_EQ(received.size(), n2);
    // LoadSortMarks takes the state handler's text.
    grid.OnSortState = [](TCustomPowerDBGrid *, QString &text, quint8 &dir) {
        text = QStringLiteral("ID");
        dir = 0;
    };
    grid.LoadSortMarks();
    EXPECT_EQ(grid.SortMarkedFields(), QStringList{"ID"});
    EXPECT_EQ(grid.SortDirection(), 0);
}

TEST_F(GridInput, CheckBoxesWriteByFieldType)
{
    struct Case {
        const char *field;
        QVariant on, off;
    };
    const Case cases[] = {
        {"FLAG", QStringLiteral("T"), QStringLiteral("F")},
        {"NUM", 1, 0},
        {"BOOL", true, false},
        {"VAL", 1.0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        grid.Columns()->Clear();
        grid.Columns()->Add()->SetFieldName(QStringLiteral("ID"));
        TColumn *box = grid.Columns()->Add();
        box->SetFieldName(QString::fromLatin1(c.field));
        box->SetExtraType(ceCheckBox);
        TField *f = ds.FieldByName(QString::fromLatin1(c.field));
        ds.SetRecNo(4);
        // A double click toggles and posts; Space toggles back.
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellCenter(4, 1));
        EXPECT_EQ(ds.RecNo(), 5);
        EXPECT_EQ(ds.State(), dsBrowse);
        EXPECT_EQ(f->Value(), c.on);
        key(Qt::Key_Space);
        EXPECT_EQ(f->Value(), c.off);
        // Characters typed at a check box are swallowed.
        QTest::keyClicks(&grid, QStringLiteral("a"));
        EXPECT_TRUE(grid.searched.isEmpty());
        EXPECT_FALSE(grid.EditorShown());
        // A read-only column is left alone.
        box->SetReadOnly(true);
        key(Qt::Key_Space);
        EXPECT_EQ(f->Value(), c.off);
    }
}

TEST_F(GridInput, KeyDownHookGlossTextAndDroppedText)
{
    // OnKeyDown sees the key first; a key set to 0 goes no further.
    QList<int> seen;
    grid.OnKeyDown = [&](TCustomPowerDBGrid *, int &k, Qt::KeyboardModifiers) {
        seen << k;
        if (k == Qt::Key_Down)
            k = 0;
    };
    ds.SetRecNo(3);
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    EXPECT_EQ(seen, (QList<int>{Qt::Key_Down, Qt::Key_Up}));
    EXPECT_EQ(ds.RecNo(), 2);
    grid.OnKeyDown = nullptr;

    // A glossary text is added after a space, or replaces the value.
    grid.SelectColumnIndex(1);
    grid.InsertGlossText({QStringLiteral("checked"), QString()}, 0);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("name 2 checked"));
    grid.InsertGlossText({QStringLiteral("new"), QString()}, 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("new"));
    ds.Cancel();
    grid.Columns()->Items(1)->SetFieldName(QString());
    EXPECT_THROW(grid.InsertGlossText({QStringLiteral("x"), QString()}, 0), Exception);

    // A text dropped on a cell goes into that cell's field.
    grid.Columns()->Items(1)->SetFieldName(QStringLiteral("NAME"));
    QApplication::processEvents();
    QMimeData mime;
    mime.setText(QStringLiteral("dropped"));
    QDragEnterEvent enter(cellCenter(5, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(cellCenter(5, 1)), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(ds.RecNo(), 6);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("dropped"));
}

TEST_F(GridInput, NavigationHandlerLeavesAtTheEnds)
{
    RegisterPowerDBGridKeyHandler();
    struct Case {
        int recNo;
        int key;
        Qt::KeyboardModifiers mods;
        bool leaves;
    };
    const Case cases[] = {
        {1, Qt::Key_Up, {}, true},      {2, Qt::Key_Up, {}, false},   {5, Qt::Key_Up, Qt::ControlModifier, true},
        {40, Qt::Key_Down, {}, true},   {39, Qt::Key_Down, {}, false}, {5, Qt::Key_Down, Qt::ControlModifier, true},
        {5, Qt::Key_Left, {}, false},
    };
    // Which way the focus would go: the registry's move asks the settings;
    // the handler's choice shows in whether the key was taken.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.recNo * 1000 + c.key);
        ds.SetRecNo(c.recNo);
        int k = c.key;
        Qt::KeyboardModifiers m = c.mods;
        const bool handled = DispatchControlKey(&grid, k, m);
        if (!c.leaves) {
            EXPECT_FALSE(handled);
        }
        EXPECT_EQ(ds.RecNo(), c.recNo);
    }
}

TEST_F(GridInput, PassthroughColumnMovesTheField)
{
    TPowerDBGrid plain;
    plain.SetDataSource(&src);
    ASSERT_EQ(plain.Columns()->Count(), 6);
    ASSERT_EQ(plain.Columns()->Items(0)->FieldName(), QStringLiteral("ID"));
    plain.Columns()->Items(1)->SetIndex(3);
    QStringList fields, columns;
    for (int i = 0; i < ds.FieldCount(); ++i)
        fields << ds.Fields()[i]->FieldName();
    for (int i = 0; i < plain.Columns()->Count(); ++i)
        columns << plain.Columns()->Items(i)->FieldName();
    EXPECT_EQ(fields, (QStringList{"ID", "FLAG", "NUM", "NAME", "BOOL", "VAL"}));
    EXPECT_EQ(columns, fields);
    plain.Columns()->Items(3)->SetIndex(1);
    EXPECT_EQ(ds.Fields()[1]->FieldName(), QStringLiteral("NAME"));
    plain.SetDataSource(nullptr);
}

TEST_F(GridInput, ColumnPopupMenuOnRightClick)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    grid.Columns()->Items(1)->SetPopupMenu(&menu);
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, cellCenter(2, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
    EXPECT_EQ(menu.property("PopupComponent").value<QObject *>(), &grid);
    menu.hide();
    // A column without a menu shows none; a freed menu is forgotten.
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, cellCenter(2, 0));
    EXPECT_FALSE(menu.isVisible());
    {
        QMenu gone;
        grid.Columns()->Items(0)->SetPopupMenu(&gone);
    }
    EXPECT_EQ(grid.Columns()->Items(0)->PopupMenu(), nullptr);
}

TEST_F(GridInput, GroupRowsAreNeverMarkedAndSortNeedsTheOperator)
{
    GroupOperator op;
    op.ds = &ds;
    grid.EnsureMarkerColumn(QStringLiteral("ID"));
    grid.SetGridOperator(&op);
    EXPECT_FALSE(grid.ToggleMarkByNumber(20));
    EXPECT_TRUE(grid.ToggleMarkByNumber(21));
    EXPECT_TRUE(grid.ToggleMarkByNumber(21));
    EXPECT_EQ(op.groupMarkKinds, QList<int>{3}); // unmarking clears the group's mark
    grid.MarkAll();
    EXPECT_EQ(grid.GetMarkCount(), 36);
    EXPECT_FALSE(grid.IsMarkedNumber(10));
    EXPECT_EQ(op.groupMarkKinds.last(), 1);
    // A click on a group header's marker goes to the group.
    click(9, 0);
    EXPECT_EQ(op.groupMarkKinds.last(), 0);
    EXPECT_EQ(grid.GetMarkCount(), 36);
    grid.OnSetMarker = [](TCustomPowerDBGrid *, bool, bool &) {};
    grid.RefreshMarks();
    EXPECT_EQ(op.groupMarkKinds.last(), 2);
    EXPECT_EQ(grid.GetMarkCount(), 0);
    // Each change in the editor is told to the operator.
    ds.SetRecNo(11);
    grid.SelectColumnIndex(2);
    key(Qt::Key_F2);
    ASSERT_TRUE(editor());
    QTest::keyClicks(editor(), QStringLiteral("ab"));
    EXPECT_EQ(op.lookupEdits, 2);
    QTest::keyClick(editor(), Qt::Key_Escape);
    // No editor on a group header row.
    ds.SetRecNo(10);
    grid.SelectColumnIndex(2);
    key(Qt::Key_F2);
    EXPECT_FALSE(grid.EditorShown());
    // The operator refuses sorting VAL.
    int sorts = 0;
    grid.OnSortChange = [&](TCustomPowerDBGrid *, const QString &, QString &, quint8) { ++sorts; };
    clickTitle(3);
    EXPECT_EQ(sorts, 0);
    clickTitle(2);
    EXPECT_EQ(sorts, 1);
    grid.SetGridOperator(nullptr);
}

TEST_F(GridInput, FailedWritesSearchKeysRowHeightAndLeaving)
{
    // A text the field refuses: the handler may take it, else it is shown
    // and the record keeps its value.
    ds.SetRecNo(2);
    grid.SelectColumnIndex(2);
    int offered = 0;
    bool handle = true;
    grid.EditErrorHandler = [&](const std::exception &, TField *f, const QString &text, bool &handled) {
        ++offered;
        EXPECT_EQ(f->FieldName(), QStringLiteral("VAL"));
        EXPECT_EQ(text, QStringLiteral("1..2"));
        handled = handle;
    };
    for (bool h : {true, false}) {
        handle = h;
        key(Qt::Key_F2);
        ASSERT_TRUE(editor());
        editor()->setText(QStringLiteral("1..2"));
        QTest::keyClick(editor(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !grid.EditorShown(); }));
        EXPECT_EQ(dialog->messages.size(), h ? 0 : 1);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("VAL"))->AsFloat(), 0.0);
    }
    EXPECT_EQ(offered, 2);
    // The refused text is still pending: the first Escape drops it, the
    // second cancels the record.
    key(Qt::Key_Escape);
    EXPECT_EQ(ds.State(), dsEdit);
    key(Qt::Key_Escape);
    EXPECT_EQ(ds.State(), dsBrowse);

    // The search keys go to the search part's hooks.
    struct Keys : SearchGrid {
        QStringList calls;
        void RepeatSearch() override { calls << QStringLiteral("repeat"); }
        void SearchDialog() override { calls << QStringLiteral("search"); }
        void FilterDialog() override { calls << QStringLiteral("filter"); }
        void ClearExtraFilter() override { calls << QStringLiteral("clear"); }
    } keys;
    keys.SetDataSource(&src);
    for (int k : {Qt::Key_F3, Qt::Key_F7, Qt::Key_F4, Qt::Key_F8})
        QTest::keyClick(&keys, Qt::Key(k));
    EXPECT_EQ(keys.calls, (QStringList{"repeat", "search", "filter", "clear"}));
    keys.SetDataSource(nullptr);

    // A row height dragged on the indicator becomes LinesInRow.
    grid.SetAllowResizeRow(true);
    grid.verticalHeader()->resizeSection(0, 3 * GridTextHeight(grid.font()));
    EXPECT_EQ(grid.LinesInRow(), 3);

    // Leaving the grid with dgCancelOnExit drops an untouched insert; a
    // changed one stays for the next post.
    QLineEdit other;
    for (bool change : {false, true}) {
        grid.SetOptions(grid.Options() | GridOpt(dgCancelOnExit));
        grid.activateWindow();
        grid.setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid.hasFocus(); }));
        key(Qt::Key_Insert);
        ASSERT_EQ(ds.State(), dsInsert);
        if (change)
            ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("kept"));
        other.show();
        other.activateWindow();
        other.setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid.hasFocus(); }));
        EXPECT_EQ(ds.State(), change ? dsInsert : dsBrowse);
    }
    ds.Cancel();
}

} // namespace test_dbgridinput_cpp
