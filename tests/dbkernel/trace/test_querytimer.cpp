// The process's timing counters.
#include "orv_lib/dbkernel/trace/querytimer.h"

#include <gtest/gtest.h>

// Checks that the timer keeps named counters, adds one when a name is first asked for, and hands
// back the same object by name or by sorted position. Totals are written straight into the
// counters and read back through the timer's sum.
TEST(QueryTimer, CountersByNameAndPositionTotalsAndClear)
{
    TKrnTimer t;
    // Start and Stop record nothing.
    t.Start(QStringLiteral("TLightQuery_open"));
    t.Stop(QStringLiteral("TLightQuery_open"));
    EXPECT_EQ(t.Count(), 0);
    EXPECT_TRUE(t.Stack().isEmpty());

    TKrnCounter *b = t.Counters(QStringLiteral("b_exec"));
    EXPECT_EQ(b->Total + b->Count + b->Max, 0);
    EXPECT_EQ(b->Average(), 0.0);
    EXPECT_EQ(b->Owner(), &t);
    // A_open is added second but sorts to position 0, which moves b_exec to 1; the pointer b stays
    // valid.
    TKrnCounter *a = t.Counters(QVariant(QStringLiteral("A_open")));
    EXPECT_EQ(t.Counters(QStringLiteral("B_EXEC")), b); // case ignored, not added twice
    ASSERT_EQ(t.Count(), 2);
    EXPECT_EQ(t.Counters(0), a); // sorted by name
    EXPECT_EQ(t.Counters(QVariant(1)), b);
    EXPECT_EQ(t.CounterName(1), QStringLiteral("b_exec"));
    try {
        t.Counters(QVariant(1.5));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("__TTimer.Counters[vIndex]: Invalid index type"));
    }
    EXPECT_ANY_THROW(t.Counters(5));

    a->Total = 300;
    a->Count = 4;
    // Count stays 0 here, yet the 25 still enters the sum: 300 + 25 = 325.
    b->Total = 25;
    EXPECT_DOUBLE_EQ(a->Average(), 75.0);
    EXPECT_EQ(t.TotalTime(), 325);
    t.Clear();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.TotalTime(), 0);
    EXPECT_EQ(&GetTimer(), &GetTimer());
}
