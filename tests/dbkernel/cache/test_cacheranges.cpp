// Remembered key ranges: merging of single-field ranges and containment.
#include "orv_lib/dbkernel/cache/cacheranges.h"

#include <gtest/gtest.h>

namespace test_cacheranges_cpp {

// Builds the field list for AddRange. An empty second name is left out, because the number of
// names has to equal the number of bounds.
QStringList keys(const QString &a, const QString &b = QString())
{
    QStringList l{a};
    if (!b.isEmpty())
        l << b;
    return l;
}

// Each pair is a low and a high bound, both inclusive. The order of adds matters, since merging is
// decided as each range arrives.
struct IntCase {
    QList<QPair<int, int>> adds;
    QList<QPair<int, int>> expected;
};

} // namespace test_cacheranges_cpp

TEST(Ranges, IntegerMergeRules)
{
    using test_cacheranges_cpp::IntCase;
    // Whole numbers that follow each other count as touching: 1..5 and 6..9 join, while 1..5 and
    // 7..9 leave out 6 and stay apart. Adding 5..7 then touches both neighbours, so a single call
    // has to fold three ranges into one.
    const QList<IntCase> cases = {
        {{{1, 5}, {6, 9}}, {{1, 9}}},
        {{{1, 5}, {7, 9}}, {{1, 5}, {7, 9}}},
        {{{1, 5}, {7, 9}, {5, 7}}, {{1, 9}}},
        {{{1, 9}, {3, 4}}, {{1, 9}, {3, 4}}}, // the new range holds no end of the old one
        {{{6, 9}, {1, 5}}, {{1, 9}}},
        {{{1, 9}, {0, 20}}, {{0, 20}}},
    };
    for (const IntCase &c : cases) {
        TDataRangeList list;
        for (const auto &a : c.adds)
            list.AddRange(test_cacheranges_cpp::keys(QStringLiteral("ID")), {a.first}, {a.second});
        // Stops the test on a wrong count, because the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(list.Count(), c.expected.size());
        for (int i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list.Items(i)->Condition(0).GetLow().toInt(), c.expected.at(i).first);
            EXPECT_EQ(list.Items(i)->Condition(0).GetHigh().toInt(), c.expected.at(i).second);
        }
    }
}

TEST(Ranges, Containment)
{
    TDataRangeList list;
    list.AddRange({QStringLiteral("NAME")}, {QStringLiteral("A")}, {QStringLiteral("M")});
    // Field names and text bounds are compared without case. By character code "b" would come
    // after "M" and fall outside.
    EXPECT_TRUE(list.FindInRanges({QStringLiteral("name")}, {QStringLiteral("b")}, {QStringLiteral("c")}));
    EXPECT_FALSE(list.FindInRanges({QStringLiteral("NAME")}, {QStringLiteral("b")}, {QStringLiteral("z")}));

    TDataRangeList floats;
    floats.AddRange({QStringLiteral("K")}, {1.5}, {2.5});
    EXPECT_TRUE(floats.FindInRanges({QStringLiteral("K")}, {2.0}, {2.0}));
    EXPECT_FALSE(floats.FindInRanges({QStringLiteral("K")}, {2.0}, {3.0}));
    // A bound of another kind is not inside (no error).
    EXPECT_FALSE(floats.FindInRanges({QStringLiteral("K")}, {2}, {2}));

    // A single-field range on K1 answers for (K1, K2): only K1 is checked.
    TDataRangeList two;
    two.AddRange({QStringLiteral("K1")}, {10}, {20});
    // The bounds given for K2 are even reversed, 999 to -5, and still play no part.
    EXPECT_TRUE(two.FindInRanges({QStringLiteral("K1"), QStringLiteral("K2")}, {12, 999}, {15, -5}));
    // K1 lies within 10..20 here too, but it is the second field; the stored fields must match
    // from the first position on.
    EXPECT_FALSE(two.FindInRanges({QStringLiteral("K2"), QStringLiteral("K1")}, {12, 12}, {15, 15}));

    // Ranges over two key fields never merge.
    TDataRangeList multi;
    multi.AddRange({QStringLiteral("A"), QStringLiteral("B")}, {1, 1}, {5, 5});
    multi.AddRange({QStringLiteral("A"), QStringLiteral("B")}, {1, 1}, {5, 5});
    EXPECT_EQ(multi.Count(), 2);
    // Both fields lie within their own bounds: A 2..4 and B 3..4, each inside 1..5.
    EXPECT_TRUE(multi.FindInRanges({QStringLiteral("A"), QStringLiteral("B")}, {2, 3}, {4, 4}));
}

TEST(Ranges, Errors)
{
    TDataRangeList list;
    list.AddRange({QStringLiteral("ID")}, {1}, {5});
    try {
        list.AddRange({QStringLiteral("ID")}, {1, 2}, {5});
        FAIL();
    } catch (const ERangesException &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("TDataRangeList.Add: different dimension of arrays MinValues and MaxValues"));
    }
    // Here the two bound lists agree with each other but not with the single field name.
    EXPECT_THROW(list.AddRange({QStringLiteral("ID")}, {1, 2}, {5, 6}), ERangesException);
    EXPECT_THROW(list.FindInRanges({}, {1}, {2}), ERangesException);
    EXPECT_EQ(list.Count(), 1); // failed calls leave the list as it was

    TVarDataValue v;
    EXPECT_THROW(v.Get(), ERangesException);
    TVarDataValue a, b;
    a.Set(1);
    b.Set(QStringLiteral("x"));
    // Comparing values of different kinds directly throws, while FindInRanges above just answers
    // false for them.
    EXPECT_THROW(CompareRangeValues(a, b), ERangesException);
    a.Set(false);
    b.Set(true);
    // The result is a code, not a sign or a truth value: 3 for false against true, 1 for equal
    // values as below.
    EXPECT_EQ(CompareRangeValues(a, b), 3);
    a.Set(QVariant::fromValue(TRangeCurrency{15000}));
    b.Set(QVariant::fromValue(TRangeCurrency{15000}));
    EXPECT_EQ(CompareRangeValues(a, b), 1);
    // Setting a value again may change its kind; a held a currency until now.
    a.Set(QChar(u'Ж'));
    EXPECT_EQ(a.Get().toChar(), QChar(u'Ж'));
}
