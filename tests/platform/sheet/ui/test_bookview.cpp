#include "orv_lib/platform/sheet/ui/bookview.h"
#include "tests/platform/sheet/ui/samplebook.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace test_bookview {

struct SheetView : ::testing::Test {
    TF1BookNew book;
    TF1BookView view;
    void SetUp() override
    {
        for (int r = 1; r <= 200; ++r)
            book.SetEntry(r, 1, QStringLiteral("row %1").arg(r));
        view.resize(640, 400);
        view.SetBook(&book);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QPoint centre(int row, int col) const { return view.CellRect(row, col).center(); }
    QColor pixelAt(const QPoint &pos) { return view.viewport()->grab().toImage().pixelColor(pos); }
};

} // namespace test_bookview

using test_bookview::SheetView;

TEST_F(SheetView, FrozenRowsStayWhileScrolling)
{
    book.SetSelection(1, 1, 2, 3);
    book.SetPattern(1, 0x00FFFF, kF1White); // yellow
    book.SetActiveCell(40, 5);
    view.SetFixedRows(2);
    view.SetFixedCols(1);
    view.SetTopRow(50);
    view.SetLeftCol(4);
    std::vector<int> rows = view.ShownRows(), cols = view.ShownCols();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ((std::vector<int>{rows[0], rows[1], rows[2], rows[3]}), (std::vector<int>{1, 2, 50, 51}));
    EXPECT_EQ(cols[0], 1);
    EXPECT_EQ(cols[1], 4);
    EXPECT_EQ(pixelAt(centre(1, 1) + QPoint(20, 0)), QColor(0xFF, 0xFF, 0x00));

    // Scrolling on moves the rows below the frozen ones only.
    QSignalSpy topLeft(&view, &TF1BookView::TopLeftChanged);
    view.verticalScrollBar()->setValue(120);
    EXPECT_EQ(view.TopRow(), 120);
    EXPECT_EQ(topLeft.count(), 1);
    rows = view.ShownRows();
    EXPECT_EQ(rows[0], 1);
    EXPECT_EQ(rows[2], 120);
    int row = 0, col = 0;
    ASSERT_TRUE(view.CellAt(centre(2, 1), &row, &col));
    EXPECT_EQ(row, 2);
    ASSERT_TRUE(view.CellAt(centre(121, 4), &row, &col));
    EXPECT_EQ(row, 121);
    EXPECT_EQ(col, 4);
    EXPECT_EQ(pixelAt(centre(2, 1) + QPoint(20, 0)), QColor(0xFF, 0xFF, 0x00));

    // The top row never goes among the frozen rows.
    view.SetTopRow(1);
    EXPECT_EQ(view.TopRow(), 3);
}

TEST_F(SheetView, HiddenRowsAreNotShown)
{
    book.SetRowHidden(3, true);
    book.SetRowHidden(4, true);
    view.Refresh();
    const std::vector<int> rows = view.ShownRows();
    EXPECT_EQ((std::vector<int>{rows[0], rows[1], rows[2]}), (std::vector<int>{1, 2, 5}));
    // Moving down passes over them.
    view.SetActiveCell(2, 1);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.Row(), 5);
}

TEST_F(SheetView, MouseEventsCarryTheCell)
{
    QSignalSpy sel(&view, &TF1BookView::SelChange);
    QSignalSpy dbl(&view, &TF1BookView::DblClick);
    QSignalSpy right(&view, &TF1BookView::RClick);
    QSignalSpy up(&view, &TF1BookView::MouseUp);

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre(4, 3));
    EXPECT_EQ(view.Row(), 4);
    EXPECT_EQ(view.Col(), 3);
    EXPECT_EQ(sel.count(), 1);
    ASSERT_EQ(up.count(), 1);
    EXPECT_EQ(up[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(up[0][2].toInt(), centre(4, 3).x());

    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(6, 5));
    EXPECT_EQ(book.Selection(), (TF1Range{4, 3, 6, 5}));
    EXPECT_EQ(view.Row(), 4) << "the active cell stays where the selection began";
    EXPECT_EQ(sel.count(), 2);

    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centre(7, 2));
    ASSERT_EQ(dbl.count(), 1);
    EXPECT_EQ(dbl[0][0].toInt(), 7);
    EXPECT_EQ(dbl[0][1].toInt(), 2);

    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, centre(3, 4));
    ASSERT_EQ(right.count(), 1);
    EXPECT_EQ(right[0][0].toInt(), 3);
    EXPECT_EQ(right[0][1].toInt(), 4);
    EXPECT_EQ(up.back()[0].value<Qt::MouseButton>(), Qt::RightButton);
}

TEST_F(SheetView, KeysMoveTheActiveCellUnlessSwallowed)
{
    std::vector<int> downs, ups;
    bool swallow = false;
    QObject::connect(&view, &TF1BookView::KeyDown, &view, [&](int &key, Qt::KeyboardModifiers) {
        downs.push_back(key);
        if (swallow)
            key = 0;
    });
    QObject::connect(&view, &TF1BookView::KeyUp, &view, [&](int &key, Qt::KeyboardModifiers) { ups.push_back(key); });
    QSignalSpy sel(&view, &TF1BookView::SelChange);
    view.SetActiveCell(2, 2);
    sel.clear();

    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.Row(), 3);
    EXPECT_EQ(view.Col(), 3);
    EXPECT_EQ(sel.count(), 2);
    EXPECT_EQ(downs, (std::vector<int>{Qt::Key_Down, Qt::Key_Right}));
    EXPECT_EQ(ups, (std::vector<int>{Qt::Key_Down, Qt::Key_Right}));

    swallow = true;
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.Row(), 3);
    EXPECT_EQ(sel.count(), 2);

    swallow = false;
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.Row(), 200);
    EXPECT_GT(view.TopRow(), 150) << "the active cell is scrolled into view";
    const QRect last = view.CellRect(200, 1);
    ASSERT_FALSE(last.isEmpty());
    EXPECT_LE(last.bottom(), view.viewport()->height());
    EXPECT_GT(last.bottom() + last.height(), view.viewport()->height()) << "it comes in at the bottom edge";
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view.Row(), 1);
    EXPECT_EQ(view.TopRow(), 1);
}

TEST_F(SheetView, WheelScrollsUnlessHandled)
{
    std::vector<int> wheel;
    QObject::connect(&view, &TF1BookView::MouseWheel, &view,
                     [&](int delta, Qt::KeyboardModifiers, bool &) { wheel.push_back(delta); });
    QSignalSpy topLeft(&view, &TF1BookView::TopLeftChanged);
    auto turn = [&](int delta) {
        QWheelEvent e(QPointF(100, 100), view.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &e);
    };
    turn(-120);
    EXPECT_EQ(wheel, std::vector<int>{-120});
    EXPECT_EQ(view.TopRow(), 4);
    EXPECT_EQ(topLeft.count(), 1);

    QObject::connect(&view, &TF1BookView::MouseWheel, &view,
                     [](int, Qt::KeyboardModifiers, bool &handled) { handled = true; });
    turn(-120);
    EXPECT_EQ(view.TopRow(), 4);
    EXPECT_EQ(topLeft.count(), 1);
}

TEST_F(SheetView, ScaleIsKeptWithinTenAndFourHundred)
{
    const int w100 = view.CellRect(1, 1).width();
    view.SetViewScale(200);
    EXPECT_NEAR(view.CellRect(1, 1).width(), 2 * w100, 2);
    view.SetViewScale(1000);
    EXPECT_EQ(book.ViewScale(), 400);
    view.SetViewScale(1);
    EXPECT_EQ(book.ViewScale(), 10);
    EXPECT_GT(view.ShownRows().size(), 150u);
}

TEST_F(SheetView, NothingRepaintsWhileRepaintIsOff)
{
    const QPoint at = centre(3, 2);
    const QColor before = pixelAt(at);
    view.SetRepaintFlag(false);
    book.SetSelection(3, 2, 3, 2);
    book.SetPattern(1, 0x00FF00, kF1White); // green
    view.Refresh();
    view.viewport()->update();
    EXPECT_EQ(pixelAt(at), before);
    view.SetRepaintFlag(true);
    EXPECT_EQ(pixelAt(at), QColor(0x00, 0xFF, 0x00));
}

TEST_F(SheetView, MousePointerUsesRegisteredCursors)
{
    view.RegisterCursor(101, QCursor(Qt::PointingHandCursor));
    view.SetMousePointer(101);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::PointingHandCursor);
    view.SetMousePointer(0);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ArrowCursor);
    view.SetMousePointer(102); // never registered
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST(BookView, ShowsAFormattedSheet)
{
    TF1BookNew book;
    samplebook::fill(book);
    for (int r = 12; r <= 80; ++r) {
        book.SetEntry(r, 1, QStringLiteral("Detail %1").arg(r));
        book.SetNumber(r, 2, r * 12.5);
    }
    book.SetFixedRows(2);
    TF1BookView view;
    view.resize(720, 420);
    view.SetBook(&book);
    view.SetTopRow(3);
    view.SetActiveCell(4, 2);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage shot = view.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // A shot of the screen for a look under a display server.
    const QByteArray path = qgetenv("ORV_SHEET_SHOT");
    if (!path.isEmpty()) {
        view.activateWindow();
        (void)QTest::qWaitForWindowActive(&view);
        QScreen *screen = QGuiApplication::primaryScreen();
        const QPixmap screenShot = screen->grabWindow(0);
        (screenShot.isNull() ? QPixmap::fromImage(shot) : screenShot).save(QString::fromLocal8Bit(path));
    }
}
