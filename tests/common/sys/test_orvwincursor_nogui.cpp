/*
 * Checks, with a core application running, that nested starts are counted, that a third stop after
 * two starts leaves the count at zero and that a reset ends the busy state.
 */
#include "orv_lib/common/ui/sys/orvwincursor.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

namespace test_orvwincursor_nogui_cpp {

TEST(OrvWinCursorWithoutGui, OnlyTheDepthIsTracked)
{
    ASSERT_TRUE(QCoreApplication::instance());
    TOrvWinCursor cursor;
    cursor.Start();
    cursor.Start();
    EXPECT_TRUE(cursor.IsBusy());
    EXPECT_EQ(cursor.Count, 2);
    cursor.Stop();
    cursor.Stop();
    cursor.Stop();
    EXPECT_EQ(cursor.Count, 0);
    cursor.Start();
    cursor.Reset();
    EXPECT_FALSE(cursor.IsBusy());
}

} // namespace test_orvwincursor_nogui_cpp
