// The grouped view's row kinds, group ids, member lists and the sum
// filter's bracket check.
#include "orv_lib/proto/grid/gridgroups.h"

#include <gtest/gtest.h>

namespace test_gridgroups_cpp {

TEST(GridGroups, RowKindsByBlockNumber)
{
    // The sign of the block number picks the kind: above zero a group header, below zero a group
    // total, and zero or an unset value an ordinary row. The grand total's id must be told apart
    // from the other group rows.
    const std::pair<QVariant, TGridRowType> cases[] = {
        {QVariant(), grt_Normal},         {QVariant(0), grt_Normal},         {QVariant(1), grt_GroupHeader},
        {QVariant(37), grt_GroupHeader},  {QVariant(-1), grt_GroupTotal},    {QVariant(-12), grt_GroupTotal},
        {QVariant(GrandTotalBlockId), grt_Total},
    };
    for (const auto &[block, kind] : cases)
        EXPECT_EQ(GroupRowTypeOf(block), kind) << block.toString().toStdString();
}

TEST(GridGroups, GroupIdsHashTheKey)
{
    // "ab": 'b' first, then 'a': 98 * 33 + 97.
    EXPECT_EQ(GroupIdOf(QStringLiteral("ab")), 98 * 33 + 97);
    // A one-character key hashes to its character code. Longer keys start from the last character
    // and multiply by 33 before adding the one in front.
    EXPECT_EQ(GroupIdOf(QStringLiteral("a")), 97);
    EXPECT_EQ(GroupIdOf(QString()), GroupIdOf(QStringLiteral("__^emptYg_")));
    EXPECT_NE(GroupIdOf(QStringLiteral("|Anna")), GroupIdOf(QStringLiteral("|Boris")));
    // Long keys wrap around 32 bits, the same every time.
    const QString longKey(200, QLatin1Char('z'));
    EXPECT_EQ(GroupIdOf(longKey), GroupIdOf(QString(longKey)));
}

TEST(GridGroups, MemberListsByGroupId)
{
    TGrpStrings groups;
    EXPECT_EQ(groups.FindGroup(5), nullptr);
    TGrpInfo *a = groups.EnsureGroup(-7);
    a->Members.AddValue(10);
    TGrpInfo *b = groups.EnsureGroup(12);
    // Asking again for an existing id returns the same entry, and adding group 12 in between has
    // not moved it. FindGroup never adds an entry, so the count below stays at two.
    EXPECT_EQ(groups.EnsureGroup(-7), a);
    EXPECT_EQ(groups.FindGroup(12), b);
    EXPECT_EQ(groups.FindGroup(-7)->Members.Items(), QList<qint32>({10}));
    EXPECT_EQ(groups.Count(), 2);
    groups.Clear();
    EXPECT_EQ(groups.FindGroup(12), nullptr);
}

TEST(GridGroups, SumFilterBrackets)
{
    // The number is the error code: 3 when a bracket stays open, 2 when one closes that was never
    // opened. "((PRICE > 0)" opens twice and closes once, hence 3.
    const std::pair<const char *, int> cases[] = {
        {"PRICE > 0", 0}, {"(PRICE > 0) and (QTY < 5)", 0}, {"((PRICE > 0)", 3}, {"PRICE > 0)", 2}, {"", 0},
    };
    for (const auto &[text, error] : cases)
        EXPECT_EQ(SumFilterBracketError(QString::fromUtf8(text)), error) << text;
}

} // namespace test_gridgroups_cpp
