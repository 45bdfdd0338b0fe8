#include "orv_lib/rgen_lib/ui/view/pagescrollbar.h"

#include <gtest/gtest.h>

// Range and page of the bar for a few report heights: the position runs up
// to Max - page + 1, the thumb is as long as the page.
TEST(RgenPageScrollBar, RangeFollowsThePage)
{
    struct Case {
        int Max, Page;
        int QtMax, PageStep;
    };
    const Case cases[] = {
        {100, 0, 100, 1},        // no page yet
        {16838, 4000, 12839, 4000},
        {33676, 16838, 16839, 16838},
        {4000, 4000, 1, 4000},
        {0, 0, 0, 1},
    };
    for (const Case &c : cases) {
        TPageScrollBar bar;
        bar.SetMax(c.Max);
        bar.SetPageSize(c.Page);
        EXPECT_EQ(bar.PageSize(), c.Page) << c.Max << "/" << c.Page;
        EXPECT_EQ(bar.minimum(), 0);
        EXPECT_EQ(bar.maximum(), c.QtMax) << c.Max << "/" << c.Page;
        EXPECT_EQ(bar.pageStep(), c.PageStep) << c.Max << "/" << c.Page;
    }
}

TEST(RgenPageScrollBar, PageBeyondTheMaximumIsIgnored)
{
    TPageScrollBar bar;
    EXPECT_EQ(bar.PageSize(), 0);
    EXPECT_EQ(bar.Max(), 100);
    bar.SetPageSize(40);
    bar.SetPageSize(101);
    EXPECT_EQ(bar.PageSize(), 40);
    EXPECT_EQ(bar.maximum(), 61);
    bar.SetPageSize(40);
    EXPECT_EQ(bar.PageSize(), 40);

    // A smaller range keeps the page within it.
    bar.SetMax(20);
    EXPECT_EQ(bar.PageSize(), 40);
    EXPECT_EQ(bar.maximum(), 0);
    EXPECT_EQ(bar.pageStep(), 21);
    bar.SetMax(1000);
    EXPECT_EQ(bar.maximum(), 961);
    EXPECT_EQ(bar.pageStep(), 40);

    // A range that does not start at 0.
    bar.SetRange(10, 110);
    EXPECT_EQ(bar.minimum(), 10);
    EXPECT_EQ(bar.maximum(), 71);
    bar.setValue(500);
    EXPECT_EQ(bar.value(), 71);
}
