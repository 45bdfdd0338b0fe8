/*
 * Drives the two progress windows of the report generator, first directly and then through the
 * factories that hand them out as interfaces. TPrgrForm is set up with Reset, advanced by Step and
 * stopped by its button, which surfaces as an EBreakException out of Step. TReportProgress has no
 * button in play and simply shows a position against a maximum. The forms are real widgets, so a
 * QApplication must exist before these tests run.
 */
#include "orv_lib/rgen_lib/ui/progress/prgrform.h"
#include "orv_lib/rgen_lib/ui/progress/reportprogress.h"
#include "orv_lib/rgen_lib/ui/rgenstartupui.h"

#include "orv_lib/common/lang/lc.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <memory>

TEST(RgenPrgrForm, Layout)
{
    std::unique_ptr<TPrgrForm> f(TPrgrForm::Create());
    EXPECT_EQ(f->ClassName(), QStringLiteral("TPrgrForm"));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Patientez s.v.p."));
    EXPECT_EQ(f->BitBtn1->text(), QStringLiteral("Annuler"));
    EXPECT_EQ(f->Label1->parentWidget(), f->Panel1);
    EXPECT_EQ(f->Gauge1->parentWidget(), f->Panel2);
    EXPECT_EQ(f->Panel2->parentWidget(), f->Panel1);
    EXPECT_EQ(f->LC1->Name(), QStringLiteral("LC1"));
    EXPECT_EQ(f->StepSize, 10);
    EXPECT_EQ(f->Counter, 0);
    EXPECT_FALSE(f->Cancelled);
    f->SetMessage(QStringLiteral("Construction du rapport..."));
    EXPECT_EQ(f->Label1->text(), QStringLiteral("Construction du rapport..."));
    f->Reset(250);
    EXPECT_EQ(f->Gauge1->minimum(), 0);
    EXPECT_EQ(f->Gauge1->maximum(), 250);
    EXPECT_EQ(f->Gauge1->value(), 0);
}

// The gauge after a number of Step calls (maximum 100; it stops there).
TEST(RgenPrgrForm, StepMovesTheGaugeEveryTenthCall)
{
    // Each pair is the number of calls and the expected gauge value. The gauge moves on calls 11,
    // 21, 31 and so on, so 55 calls have moved it five times, to 50.
    const std::pair<int, int> cases[] = {{1, 0}, {10, 0}, {11, 10}, {20, 10}, {21, 20}, {55, 50}, {101, 100},
                                         {140, 100}};
    for (const auto &c : cases) {
        // A new form per case keeps calls of the previous case from counting.
        std::unique_ptr<TPrgrForm> f(TPrgrForm::Create());
        f->show();
        f->Reset(100);
        for (int i = 0; i < c.first; ++i)
            f->Step();
        EXPECT_EQ(f->Gauge1->value(), c.second) << c.first << " calls";
    }
}

// A click on "Annuler" between two checking calls ends the work at the next
// checking call: the click is handled by the event processing inside Step.
TEST(RgenPrgrForm, CancelEndsTheWorkAtTheNextCheckingCall)
{
    std::unique_ptr<TPrgrForm> f(TPrgrForm::Create());
    f->show();
    f->Reset(1000);
    // Declared outside the try block so that the number of the raising call can still be read
    // after the catch.
    int calls = 0;
    try {
        for (calls = 1; calls <= 100; ++calls) {
            // The zero timer only queues the click, which waits until events are processed. Calls
            // 14 to 20 process none, so it lands in call 21.
            if (calls == 14)
                QTimer::singleShot(0, f->BitBtn1, [&f] { QTest::mouseClick(f->BitBtn1, Qt::LeftButton); });
            f->Step();
        }
        ADD_FAILURE() << "no break";
    } catch (const EBreakException &) {
    }
    EXPECT_EQ(calls, 21);
    EXPECT_TRUE(f->Cancelled);
    EXPECT_EQ(f->Gauge1->value(), 20);
    // Every later checking call raises again.
    for (int i = 0; i < 10; ++i)
        f->Step();
    // Calls 22 to 31 pass quietly after the raise in call 21; call 32 raises.
    EXPECT_THROW(f->Step(), EBreakException);
}

TEST(RgenReportProgress, FormAndBar)
{
    std::unique_ptr<TReportProgress> f(TReportProgress::Create());
    EXPECT_EQ(f->ClassName(), QStringLiteral("TReportProgress"));
    EXPECT_EQ(f->size(), QSize(250, 33));
    EXPECT_EQ(f->State->geometry(), QRect(8, 8, 233, 16));
    EXPECT_EQ(f->State->minimum(), 0);
    EXPECT_EQ(f->State->maximum(), 100);
    EXPECT_FALSE(f->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(f->windowFlags() & Qt::WindowSystemMenuHint);

    struct Case {
        qint64 Position, Max;
        int Value;
    };
    // The bar's range becomes its width in pixels, 233, and fractions are cut off: 1 of 3 gives
    // 77.67, shown as 77. A zero or negative maximum gives 0.
    const Case cases[] = {{0, 10, 0}, {5, 10, 116}, {10, 10, 233}, {1, 3, 77}, {7, 0, 0}, {7, -3, 0}};
    for (const Case &c : cases) {
        SetProgress(f.get(), c.Position, c.Max);
        EXPECT_EQ(f->State->maximum(), 233);
        EXPECT_EQ(f->State->value(), c.Value) << c.Position << "/" << c.Max;
    }
}

// The window library gives the core its windows.
TEST(RgenProgressUi, FactoriesGiveTheWindows)
{
    InitRgenLibWindows();
    std::unique_ptr<IRptProgress> p = CreateRptProgress();
    auto *form = dynamic_cast<TPrgrForm *>(p.get());
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->parentWidget(), nullptr);
    std::unique_ptr<IRptBarProgress> b = CreateRptBarProgress();
    ASSERT_NE(dynamic_cast<TReportProgress *>(b.get()), nullptr);
    b->SetProgress(1, 2);
    EXPECT_EQ(b->Position(), 116);
    // From here on the factory no longer hands out a TPrgrForm; the cast below also yields null if
    // it returns no object.
    FinalizeRgenLibWindows();
    std::unique_ptr<IRptProgress> plain = CreateRptProgress();
    EXPECT_EQ(dynamic_cast<TPrgrForm *>(plain.get()), nullptr);
}
