#include "orv_lib/rgen_lib/settings/units.h"

#include <gtest/gtest.h>

// Integer results are cut toward zero, the inch is 2.541 cm, and a result
// that is an integer in exact arithmetic stays that integer.
TEST(RgenUnits, IntegerConversions)
{
    struct Case {
        const char *what;
        int got;
        int expected;
    };
    const Case cases[] = {
        {"CmToTwips(2.541): one inch", CmToTwips(2.541), 1440},
        {"CmToTwips(2.54): just under an inch", CmToTwips(2.54), 1439},
        {"CmToTwips(0)", CmToTwips(0), 0},
        {"CmToTwips(-2.541)", CmToTwips(-2.541), -1440},
        {"CmToTwips(1): 566.7 cut", CmToTwips(1), 566},
        {"CmToTwips(29.7)", CmToTwips(29.7), 16831},
        {"CmToPixels(2.541): 95.76 cut", CmToPixels(2.541), 95},
        {"CmToPixels(1)", CmToPixels(1), 37},
        {"InchToPixels(1)", InchToPixels(1), 95},
        {"InchToPixels(10): 957.6 cut", InchToPixels(10), 957},
        {"TwipsToPoints(20)", TwipsToPoints(20), 1},
        {"TwipsToPoints(19): 0.95 cut", TwipsToPoints(19), 0},
        {"TwipsToPoints(340)", TwipsToPoints(340), 17},
        {"TwipsToPoints(1360)", TwipsToPoints(1360), 68},
        {"TwipsToPoints(-30): -1.5 toward zero", TwipsToPoints(-30), -1},
        {"PointsToTwips(1)", PointsToTwips(1), 20},
        {"PointsToTwips(17)", PointsToTwips(17), 340},
        {"PointsToTwips(72)", PointsToTwips(72), 1440},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    // Every whole point and every twip count of whole points go both ways
    // exactly.
    for (int points = -200; points <= 2000; ++points) {
        ASSERT_EQ(PointsToTwips(points), points * 20) << points;
        ASSERT_EQ(TwipsToPoints(points * 20), points) << points;
    }
}

TEST(RgenUnits, RealConversions)
{
    EXPECT_DOUBLE_EQ(InchToCm(1), 2.541);
    EXPECT_DOUBLE_EQ(CmToInch(5.082), 2);
    EXPECT_DOUBLE_EQ(TwipsToCm(1440), 2.541);
    EXPECT_DOUBLE_EQ(TwipsToCm(720), 1.2705);
    EXPECT_EQ(CmToTwips(TwipsToCm(566)), 566);
}
