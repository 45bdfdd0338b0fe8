// The performance spy window over the process's timing counters.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/trace/querytimer.h"
#include "orv_lib/dbkernel/ui/frmspy.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_frmspy_cpp {

// Fills the process's timer with two known counters, then reads them back through the spy window's
// grid, totals message and clear button. Counter values are in hundredths of a millisecond, and
// the window turns them into milliseconds. The window and the timer are shared by the whole
// process, so the fixture sets the counters before each test and removes the hooks, the window and
// the counters after it.
class Spy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TKrnTimer &t = GetTimer();
        t.Clear();
        TKrnCounter *open = t.Counters(QStringLiteral("TLightQuery_open"));
        open->Total = 123456; // 1234.56 ms
        open->Count = 1200;
        open->Max = 5000;
        TKrnCounter *exec = t.Counters(QStringLiteral("TLightQuery_exec"));
        exec->Total = 250;
        exec->Count = 2;
        exec->Max = 200;
    }
    void TearDown() override
    {
        // The hook goes before the window is freed, so that using the timer afterwards cannot make
        // a new one.
        SetSpyWindowHook(nullptr);
        FreeSpyWindow();
        GetTimer().Clear();
        TOrvAppComponentFactory::SetShowMessageHook(nullptr);
    }
    static QString cell(TFrmSpy *w, int row, int column)
    {
        return w->GridModel->index(row, column).data().toString();
    }
};

} // namespace test_frmspy_cpp

using test_frmspy_cpp::Spy;

TEST_F(Spy, GridShowsTheCountersInMillisecondsAndSortsByTitle)
{
    TFrmSpy *w = GetSpyWindow();
    EXPECT_EQ(GetSpyWindow(), w);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Performance spy"));
    EXPECT_EQ(w->tbClear->text(), QStringLiteral("Clear statistics"));
    EXPECT_EQ(w->tbUpdateGrid->text(), QStringLiteral("Update Grid"));
    EXPECT_EQ(w->tbShowTotals->text(), QStringLiteral("Show Totals"));

    w->tbUpdateGrid->click();
    ASSERT_EQ(w->GridModel->rowCount(), 2);
    ASSERT_EQ(w->GridModel->columnCount(), 5);
    EXPECT_EQ(w->GridModel->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("F_Name"));
    // List order: by name.
    EXPECT_EQ(cell(w, 0, 0), QStringLiteral("TLightQuery_exec"));
    EXPECT_EQ(cell(w, 1, 0), QStringLiteral("TLightQuery_open"));
    EXPECT_EQ(cell(w, 1, 1), QStringLiteral("1,200"));
    EXPECT_EQ(cell(w, 1, 2), QStringLiteral("1,234.56"));
    EXPECT_EQ(cell(w, 1, 3), QStringLiteral("50.00"));
    // The average is total over count: 123456 / 1200 = 102.88 hundredths, shown as 1.03 ms. The
    // other row gives 250 / 2 = 125, shown as 1.25.
    EXPECT_EQ(cell(w, 1, 4), QStringLiteral("1.03"));
    EXPECT_EQ(cell(w, 0, 4), QStringLiteral("1.25"));

    // A title click orders by that column's field.
    w->DbGrid->horizontalHeader()->sectionClicked(1);
    // Counts compare as numbers: 2 comes before 1200, although the shown text "1,200" would sort
    // before "2".
    EXPECT_EQ(cell(w, 0, 0), QStringLiteral("TLightQuery_exec"));
    w->DbGridTitleClick(3);
    EXPECT_EQ(w->cCounters->IndexFieldNames(), QStringLiteral("F_Max"));
    EXPECT_EQ(cell(w, 0, 3), QStringLiteral("2.00"));

    const char *shots = std::getenv("ORV_SPY_SCREENSHOT");
    if (shots && *shots) {
        w->show();
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(QString::fromLocal8Bit(shots)));
    }
}

TEST_F(Spy, TotalsClearAndTheWindowDoesNotClose)
{
    TFrmSpy *w = GetSpyWindow();
    QString shown;
    TOrvAppComponentFactory::SetShowMessageHook([&](const QString &m, TMsgDlgType) { shown = m; });
    w->tbShowTotals->click();
    // 123456 + 250 = 123706 hundredths; unlike the grid cells, this text has no thousands
    // separator.
    EXPECT_EQ(shown, QStringLiteral("Total time: 1237.06"));

    w->show();
    // QWidget::close returns false when the close event is ignored, and the window then stays up.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());

    // Clearing empties both the timer and the grid, but the dataset behind the grid stays open.
    w->tbClear->click();
    EXPECT_EQ(GetTimer().Count(), 0);
    EXPECT_EQ(w->GridModel->rowCount(), 0);
    EXPECT_TRUE(w->cCounters->Active());
}

// With the hook installed, the timer's first use makes the window (hidden),
// once; without it the timer makes none.
TEST_F(Spy, TheTimerMakesTheWindowThroughTheHook)
{
    // Looks through the top-level widgets, hidden ones included, because GetSpyWindow would itself
    // make a window and spoil the count.
    auto spyWindows = [] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += dynamic_cast<TFrmSpy *>(w) != nullptr;
        return n;
    };
    FreeSpyWindow();
    GetTimer().Start(QStringLiteral("TLightQuery_open"));
    EXPECT_EQ(spyWindows(), 0);

    InstallSpyWindowHook();
    EXPECT_EQ(spyWindows(), 0); // not before the timer is used
    GetTimer().Start(QStringLiteral("TLightQuery_open"));
    ASSERT_EQ(spyWindows(), 1);
    EXPECT_FALSE(GetSpyWindow()->isVisible());
    GetTimer().Stop(QStringLiteral("TLightQuery_open"));
    EXPECT_EQ(spyWindows(), 1);
}
