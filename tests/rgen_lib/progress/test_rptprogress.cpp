/*
 * Drives the windowless progress objects: a step counter whose gauge moves in tens and whose
 * cancel surfaces as an exception, and a bar scaled to a width. It also checks which objects the
 * factories give when none is registered.
 */
#include "orv_lib/rgen_lib/progress/rptprogress.h"

#include <gtest/gtest.h>

// Step moves the gauge by 10 at the 11th, 21st ... call.
TEST(RgenRptProgress, StepCounting)
{
    // The gauge stops at the maximum: 150 calls still give 100.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {10, 0}, {11, 10}, {20, 10}, {21, 20}, {31, 30}, {100, 90},
                                         {101, 100}, {150, 100}};
    for (const auto &c : cases) {
        TRptCountingProgress p;
        p.Reset(100);
        for (int i = 0; i < c.first; ++i)
            p.Step();
        EXPECT_EQ(p.Position(), c.second) << c.first << " calls";
        // Runs from 1 to 10 and starts over: 20 calls give 10, 21 give 1.
        EXPECT_EQ(p.Counter, c.first == 0 ? 0 : (c.first - 1) % 10 + 1) << c.first << " calls";
    }
}

// A cancel is noticed at the next checking call, and again at every later
// one.
TEST(RgenRptProgress, CancelRaisesAtCheckingCalls)
{
    TRptCountingProgress p;
    p.Reset(1000);
    for (int i = 0; i < 13; ++i)
        p.Step();
    p.Cancel();
    EXPECT_TRUE(p.IsCancelled());
    int calls = 0;
    try {
        for (;;) {
            ++calls;
            p.Step();
        }
    } catch (const EBreakException &e) {
        EXPECT_TRUE(e.Message().isEmpty());
    }
    // 13 calls came before the cancel, and 13 + 8 = 21. The gauge still moves to 20 before the
    // throw.
    EXPECT_EQ(calls, 8);  // the 21st call
    EXPECT_EQ(p.Position(), 20);
    // Ten calls pass quietly after a throw; the eleventh throws again.
    for (int i = 0; i < 10; ++i)
        p.Step();
    EXPECT_THROW(p.Step(), EBreakException);
}

TEST(RgenRptProgress, ScaledBar)
{
    struct Case {
        qint64 Position, Max;
        int Width, Expected;
    };
    // Results round down: 50 * 233 / 100 = 116.5 gives 116. In the last case position times width
    // exceeds 64 bits.
    const Case cases[] = {
        {0, 100, 233, 0},   {50, 100, 233, 116}, {100, 100, 233, 233}, {1, 3, 233, 77},
        {5, 0, 233, 0},     {5, -1, 233, 0},     {200, 100, 233, 233}, {-5, 100, 233, 0},
        {Q_INT64_C(4000000000000000000), Q_INT64_C(8000000000000000000), 233, 116},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScaledProgress(c.Position, c.Max, c.Width), c.Expected) << c.Position << "/" << c.Max;
    TRptCountingBar bar;
    bar.SetProgress(1, 4);
    EXPECT_EQ(bar.Position(), 25);
    EXPECT_EQ(bar.Maximum(), 100);
}

// Without the window library the core gets progresses without windows.
TEST(RgenRptProgress, FactoriesFallBackToCounting)
{
    SetRptProgressFactory(nullptr);
    SetRptBarProgressFactory(nullptr);
    EXPECT_NE(dynamic_cast<TRptCountingProgress *>(CreateRptProgress().get()), nullptr);
    EXPECT_NE(dynamic_cast<TRptCountingBar *>(CreateRptBarProgress().get()), nullptr);
    int made = 0;
    SetRptProgressFactory([&made](QObject *) -> std::unique_ptr<IRptProgress> {
        ++made;
        return std::make_unique<TRptCountingProgress>();
    });
    CreateRptProgress();
    EXPECT_EQ(made, 1);
    // The registered lambda refers to the local counter, so it must not outlive this test.
    SetRptProgressFactory(nullptr);
}
