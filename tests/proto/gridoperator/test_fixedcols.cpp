// Frozen grid columns: the menu items, the frozen view's alignment with the
// grid while it scrolls both ways and after a column move.
#include "orv_lib/proto/ui/gridoperator/fixedcols.h"

#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace test_fixedcols_cpp {

class FixedCols : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int c = 0; c < 8; ++c)
            ds.FieldDefs().Add(QStringLiteral("F%1").arg(c), ftString, 20);
        ds.CreateDataSet();
        for (int r = 0; r < 80; ++r) {
            QVariantList row;
            for (int c = 0; c < 8; ++c)
                row << QStringLiteral("r%1c%2").arg(r).arg(c);
            ds.AppendRecord(row);
        }
        ds.First();
        src.SetDataSet(&ds);
        grid.SetDataSource(&src);
        grid.Columns()->Clear();
        for (int c = 0; c < 8; ++c)
            grid.Columns()->Add()->SetFieldName(QStringLiteral("F%1").arg(c));
        grid.resize(400, 300);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        for (int c = 0; c < grid.Columns()->Count(); ++c)
            grid.Columns()->Items(c)->SetWidth(120);
    }
    void TearDown() override { grid.SetDataSource(nullptr); }
    // The frozen view shows the grid's rows at the same heights.
    void expectAligned(TFrozenColumnsView *v)
    {
        QApplication::processEvents();
        const QModelIndex top = grid.indexAt(QPoint(5, 5));
        ASSERT_TRUE(top.isValid());
        EXPECT_EQ(v->indexAt(QPoint(5, 5)).row(), top.row());
        EXPECT_EQ(v->rowViewportPosition(top.row()), grid.rowViewportPosition(top.row()));
        EXPECT_EQ(v->viewport()->mapTo(&grid, QPoint(0, 0)).y(), grid.viewport()->mapTo(&grid, QPoint(0, 0)).y());
        for (int c = 0; c < v->FrozenCount(); ++c)
            EXPECT_EQ(v->columnWidth(c), grid.columnWidth(c));
        EXPECT_EQ(v->mapTo(&grid, QPoint(0, 0)).x(), grid.viewport()->mapTo(&grid, QPoint(0, 0)).x());
    }
    TClientDataSet ds;
    TDataSource src;
    TPowerDBGrid grid;
};

TEST_F(FixedCols, MenuItemsFreezeAndCancel)
{
    QMenu menu;
    menu.addAction(QStringLiteral("first"));
    menu.addAction(QStringLiteral("last"));
    {
        TGridFixedColsHelper helper(&grid, 1, &menu);
        ASSERT_EQ(menu.actions().size(), 4);
        EXPECT_EQ(menu.actions().at(1)->text(), QStringLiteral("Заморозить столбцы левее активного"));
        EXPECT_EQ(menu.actions().at(2)->text(), QStringLiteral("Отменить заморозку столбцов"));
        // The first data column current: only the indicator stays fixed.
        grid.setCurrentIndex(grid.model()->index(0, 0));
        helper.FreezeItem()->trigger();
        EXPECT_EQ(grid.FixedCols(), 1);
        helper.MenuPopup();
        EXPECT_FALSE(helper.CancelItem()->isEnabled());
        EXPECT_FALSE(helper.FrozenView()->isVisible());
        // The third column current: two frozen columns.
        grid.setCurrentIndex(grid.model()->index(0, 2));
        helper.FreezeItem()->trigger();
        EXPECT_EQ(grid.FixedCols(), 3);
        Q_EMIT menu.aboutToShow();
        EXPECT_TRUE(helper.CancelItem()->isEnabled());
        EXPECT_TRUE(helper.FrozenView()->isVisible());
        EXPECT_EQ(helper.FrozenView()->FrozenCount(), 2);
        helper.CancelItem()->trigger();
        EXPECT_EQ(grid.FixedCols(), 1);
        EXPECT_FALSE(helper.FrozenView()->isVisible());
    }
    // A given menu keeps its own items once the helper goes.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions().at(1)->text(), QStringLiteral("last"));
}

TEST_F(FixedCols, FrozenViewStaysAlignedWhileScrollingAndAfterAMove)
{
    TGridFixedColsHelper helper(&grid, 0);
    ASSERT_NE(helper.Menu(), nullptr);
    grid.setCurrentIndex(grid.model()->index(0, 2));
    helper.FreezeClick();
    TFrozenColumnsView *v = helper.FrozenView();
    ASSERT_TRUE(v->isVisible());
    expectAligned(v);
    // Horizontal scrolling leaves the frozen columns in place, over the
    // grid's left edge.
    const QPoint before = v->pos();
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(v->pos(), before);
    EXPECT_EQ(v->model()->data(v->indexAt(QPoint(5, 5))).toString(), grid.model()->data(grid.model()->index(v->indexAt(QPoint(5, 5)).row(), 0)).toString());
    expectAligned(v);
    // Vertical scrolling of the grid moves the frozen rows with it, and the
    // other way round.
    grid.verticalScrollBar()->setValue(30);
    expectAligned(v);
    EXPECT_GT(v->indexAt(QPoint(5, 5)).row(), 0);
    v->verticalScrollBar()->setValue(10);
    EXPECT_EQ(grid.verticalScrollBar()->value(), 10);
    expectAligned(v);
    // A width change in the grid.
    grid.horizontalHeader()->resizeSection(1, 70);
    expectAligned(v);
    EXPECT_EQ(v->columnWidth(1), grid.columnWidth(1));
    // A column moved into the frozen part: the frozen view shows it.
    grid.horizontalHeader()->moveSection(5, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return v->model()->headerData(0, Qt::Horizontal).toString() == QStringLiteral("F5");
    }, 2000));
    QApplication::processEvents();
    EXPECT_EQ(grid.Columns()->Items(0)->FieldName(), QStringLiteral("F5"));
    EXPECT_EQ(v->model()->data(v->model()->index(v->indexAt(QPoint(5, 5)).row(), 0)).toString().right(2),
              QStringLiteral("c5"));
    EXPECT_FALSE(v->isColumnHidden(1));
    EXPECT_TRUE(v->isColumnHidden(2));
    expectAligned(v);
}

TEST_F(FixedCols, ScrollingSidewaysMovesOnlyTheColumnsAfterTheFrozenOnes)
{
    TGridFixedColsHelper helper(&grid, 0);
    grid.setCurrentIndex(grid.model()->index(0, 2));
    helper.FreezeClick();
    TFrozenColumnsView *v = helper.FrozenView();
    ASSERT_TRUE(v->isVisible());
    QApplication::processEvents();
    const int frozen = grid.columnWidth(0) + grid.columnWidth(1);
    QScrollBar *bar = grid.horizontalScrollBar();
    // Each step hides one column after the frozen part; the next starts at
    // its right edge, and the last step shows the last column whole.
    for (int value = 0; value <= bar->maximum(); ++value) {
        SCOPED_TRACE(value);
        bar->setValue(value);
        QApplication::processEvents();
        EXPECT_EQ(grid.columnViewportPosition(2 + value), frozen);
        EXPECT_EQ(grid.indexAt(QPoint(frozen + 5, 5)).column(), 2 + value);
        EXPECT_EQ(v->indexAt(QPoint(5, 5)).column(), 0);
    }
    const int last = grid.model()->columnCount() - 1;
    EXPECT_LE(grid.columnViewportPosition(last) + grid.columnWidth(last), grid.viewport()->width());
    // Going back to a column scrolled off brings it right of the frozen part.
    grid.setCurrentIndex(grid.model()->index(0, 3));
    QApplication::processEvents();
    EXPECT_EQ(grid.columnViewportPosition(3), frozen);
    // The last column from there: shown whole.
    grid.setCurrentIndex(grid.model()->index(0, last));
    QApplication::processEvents();
    EXPECT_LE(grid.columnViewportPosition(last) + grid.columnWidth(last), grid.viewport()->width());
    EXPECT_GE(grid.columnViewportPosition(last), frozen);
    // Released: the plain grid scrolls from its first column again.
    helper.CancelClick();
    QApplication::processEvents();
    EXPECT_EQ(grid.FrozenColumns(), 0);
    bar->setValue(1);
    QApplication::processEvents();
    EXPECT_EQ(grid.columnViewportPosition(1), 0);
}

TEST(InsertMenuItem, PositionTagAndHandler)
{
    QMenu menu;
    menu.addAction(QStringLiteral("a"));
    menu.addAction(QStringLiteral("b"));
    int clicked = 0;
    QAction *x = InsertMenuItem(&menu, 1, QStringLiteral("x"), 7, [&] { ++clicked; });
    QAction *y = InsertMenuItem(&menu, 99, QStringLiteral("y"), 8, nullptr);
    EXPECT_EQ(menu.actions().indexOf(x), 1);
    EXPECT_EQ(menu.actions().indexOf(y), 3);
    EXPECT_EQ(x->data().toInt(), 7);
    x->trigger();
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(InsertMenuItem(nullptr, 0, QStringLiteral("z"), 0, nullptr), nullptr);
}

} // namespace test_fixedcols_cpp
