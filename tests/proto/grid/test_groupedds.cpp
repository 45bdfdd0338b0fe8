// The grouped view: rows in order with headers, subtotals and the total,
// sums with and without groups, sum filters, fixed groups, carried edits,
// the group tree across a rebuild and the groups' member lists.
#include "orv_lib/proto/grid/groupedds.h"

#include <gtest/gtest.h>

namespace test_groupedds_cpp {

// One input row. Dept is a QVariant and not a string so that a test can pass a null, which has to
// form a group of its own.
struct TRow {
    int Id;
    QVariant Dept;
    QString City;
    double Price;
    int Qty;
};

// Builds an in-memory data set from the rows. Only DEPT gets a display label, which is why
// captions read "Dept: A" but "CITY: X". The values of a row are appended in the order of the
// field definitions, so the two must be changed together.
std::unique_ptr<TClientDataSet> makeCache(const std::vector<TRow> &rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("DEPT"), ftString, 20);
    ds->FieldDefs().Add(QStringLiteral("CITY"), ftString, 20);
    ds->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds->FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    ds->CreateDataSet();
    ds->FieldByName(QStringLiteral("DEPT"))->SetDisplayLabel(QStringLiteral("Dept"));
    QList<QVariantList> list;
    for (const TRow &r : rows)
        list.append({r.Id, r.Dept, r.City, r.Price, r.Qty});
    ds->AppendRows(list);
    return ds;
}

// The departments are mixed on purpose of grouping: B, A, B, A, C. The quantities are powers of
// two, so a sum tells which rows went into it: 5 is 1 + 4, rows 1 and 3. The totals are 19 for the
// price and 31 for the quantity.
const std::vector<TRow> Sample = {
    {1, QStringLiteral("B"), QStringLiteral("X"), 10, 1}, {2, QStringLiteral("A"), QStringLiteral("Y"), 5, 2},
    {3, QStringLiteral("B"), QStringLiteral("Y"), -3, 4}, {4, QStringLiteral("A"), QStringLiteral("Y"), 7, 8},
    {5, QStringLiteral("C"), QStringLiteral("X"), 0, 16},
};

// Each row as "block:id:price" (headers "H<caption>", totals "S" / "T" and
// the sums).
QStringList dump(TGroupedDS &g, bool withCaptions = true)
{
    // A data row gives just its ID, a header H and its caption, a sum row its block number or T
    // followed by price and quantity.
    QStringList out;
    TClientDataSet all;
    // Walks a cursor of its own, so the grouped view stays on its current row; the edit test
    // relies on that after a dump.
    all.CloneCursor(&g, true);
    for (all.First(); !all.Eof(); all.Next()) {
        const int block = all.FieldByName(GroupBlockField)->AsInteger();
        switch (GroupRowTypeOf(all.FieldByName(GroupBlockField)->Value())) {
        case grt_GroupHeader:
            // Header blocks count from 1 and the caption list from 0, so block 1 takes caption 0.
            out << QStringLiteral("H%1").arg(withCaptions ? g.HeaderCaptions.value(block - 1) : QString::number(block));
            break;
        case grt_GroupTotal:
        case grt_Total:
            // Sum rows have negative block numbers: the group with header 1 ends with -2, the next
            // with -3. Without groups the sum row is -1. The grand total has a fixed number and is
            // shown as T.
            out << QStringLiteral("%1 %2 %3")
                       .arg(block == GrandTotalBlockId ? QStringLiteral("T") : QString::number(block),
                            all.FieldByName(QStringLiteral("PRICE"))->AsString(),
                            all.FieldByName(QStringLiteral("QTY"))->AsString());
            break;
        default:
            out << all.FieldByName(QStringLiteral("ID"))->AsString();
        }
    }
    return out;
}

TGroupBuildParams params(bool grouping, bool sums, const QStringList &headers = {QStringLiteral("DEPT")})
{
    TGroupBuildParams p;
    p.Grouping = grouping;
    p.HeaderFields = headers;
    p.Sums = sums;
    p.SummedFields = {QStringLiteral("PRICE"), QStringLiteral("QTY")};
    // The header fields lead the sort, which brings the rows of a group together. ID comes last
    // and settles the order inside a group; without header fields it is the whole sort.
    p.SortFields = headers + QStringList{QStringLiteral("ID")};
    p.KeyField = QStringLiteral("ID");
    return p;
}

// Covers grouping and sums, together and apart. In "-2 12 10" the -2 closes the first group, 12 is
// 5 + 7 and 10 is 2 + 8. With sums but no grouping the same figures appear twice, as subtotal and
// as total; without sums there are no total rows.
TEST(GroupedDS, RowsInOrder)
{
    struct TCase {
        const char *Name;
        bool Grouping, Sums;
        QStringList Headers;
        QStringList Expected;
    };
    const TCase cases[] = {
        {"one header field", true, true, {QStringLiteral("DEPT")},
         {"HDept: A", "2", "4", "-2 12 10", "HDept: B", "1", "3", "-3 7 5", "HDept: C", "5", "-4 0 16", "T 19 31"}},
        {"two header fields", true, true, {QStringLiteral("CITY"), QStringLiteral("DEPT")},
         {"HCITY: X, Dept: B", "1", "-2 10 1", "HCITY: X, Dept: C", "5", "-3 0 16", "HCITY: Y, Dept: A", "2", "4",
          "-4 12 10", "HCITY: Y, Dept: B", "3", "-5 -3 4", "T 19 31"}},
        {"grouping without sums", true, false, {QStringLiteral("DEPT")},
         {"HDept: A", "2", "4", "HDept: B", "1", "3", "HDept: C", "5"}},
        {"sums without grouping", false, true, {}, {"1", "2", "3", "4", "5", "-1 19 31", "T 19 31"}},
    };
    for (const TCase &c : cases) {
        auto cache = makeCache(Sample);
        TGroupedDS g;
        g.Build(cache.get(), params(c.Grouping, c.Sums, c.Headers));
        EXPECT_EQ(dump(g), c.Expected) << c.Name;
    }
}

TEST(GroupedDS, EmptyCacheAndNullCaption)
{
    auto empty = makeCache({});
    TGroupedDS g;
    g.Build(empty.get(), params(true, true));
    // Grouping is on, but without rows there is no group to head. The sum rows are still there,
    // with zeros.
    EXPECT_EQ(dump(g), (QStringList{"-1 0 0", "T 0 0"}));
    EXPECT_TRUE(g.HeaderCaptions.isEmpty());

    // A null header value groups apart from the others, with an empty text.
    auto cache = makeCache({{1, QVariant(), "X", 1, 1}, {2, QStringLiteral("A"), "X", 2, 2},
                            {3, QVariant(), "Y", 4, 4}});
    // Builds again on the same object: rows and captions of the empty build are replaced. Rows 1
    // and 3 share the null header and sort before A, with the sum 1 + 4 = 5.
    g.Build(cache.get(), params(true, true));
    EXPECT_EQ(dump(g), (QStringList{"HDept: ", "1", "3", "-2 5 5", "HDept: A", "2", "-3 2 2", "T 7 7"}));
}

// A filter decides which rows count towards the sum of its field; the rows themselves stay in the
// view. With PRICE > 0 row 3 drops out of the sum of B, so 7 becomes 10 and the total 22. The
// condition may test another field, as CITY does.
TEST(GroupedDS, SumFiltersPerField)
{
    struct TCase {
        QString Condition;
        QStringList Expected;
    };
    // Only PRICE is filtered; QTY keeps summing every row.  A condition
    // that does not parse leaves the field unfiltered.
    const TCase cases[] = {
        {QStringLiteral("PRICE > 0"),
         {"HDept: A", "2", "4", "-2 12 10", "HDept: B", "1", "3", "-3 10 5", "HDept: C", "5", "-4 0 16", "T 22 31"}},
        {QStringLiteral("CITY = 'X'"),
         {"HDept: A", "2", "4", "-2 0 10", "HDept: B", "1", "3", "-3 10 5", "HDept: C", "5", "-4 0 16", "T 10 31"}},
        {QStringLiteral("PRICE >> ((("),
         {"HDept: A", "2", "4", "-2 12 10", "HDept: B", "1", "3", "-3 7 5", "HDept: C", "5", "-4 0 16", "T 19 31"}},
    };
    for (const TCase &c : cases) {
        auto cache = makeCache(Sample);
        TSumFilterList filters(cache.get(), QStringLiteral("ID"));
        // Add returns the position of the new filter, or -1 for a field the cache doesn't have.
        // The condition that can't be parsed is accepted as well and gets position 0.
        EXPECT_EQ(filters.Add({QStringLiteral("PRICE"), c.Condition}), 0);
        EXPECT_EQ(filters.Add({QStringLiteral("NOPE"), c.Condition}), -1);
        EXPECT_NE(filters.ForField(cache->FieldByName(QStringLiteral("PRICE"))->Index()), nullptr);
        EXPECT_EQ(filters.ForField(cache->FieldByName(QStringLiteral("QTY"))->Index()), nullptr);
        auto p = params(true, true);
        // The parameters hold just a pointer, so the filter list has to stay alive while the view
        // is built.
        p.SumFilters = &filters;
        TGroupedDS g;
        g.Build(cache.get(), p);
        EXPECT_EQ(dump(g), c.Expected) << c.Condition.toStdString();
    }
}

// Groups are given by conditions here and not by the values of a header field. Row 3 is in city Y
// but in department B, so it meets no group in full and goes to the rest.
TEST(GroupedDS, FixedGroupsTakeTheirRowsAndTheRest)
{
    auto cache = makeCache(Sample);
    auto p = params(true, true);
    p.UseFixedGroups = true;
    // Each entry is key=caption. The key rest has no condition in the list below, and its group
    // comes last in the view although it is named first.
    p.Fixed.KeysList = {QStringLiteral("rest=Others"), QStringLiteral("x=City X"), QStringLiteral("ya=Y and A")};
    // Each entry is key@FIELD=value. Entries with the same key must all hold, so ya takes rows 2
    // and 4 only.
    p.Fixed.FieldsList = {QStringLiteral("x@CITY=X"), QStringLiteral("ya@CITY=Y"), QStringLiteral("ya@DEPT=A")};
    TGroupedDS g;
    g.Build(cache.get(), p);
    EXPECT_EQ(dump(g), (QStringList{"HCity X", "1", "5", "-2 10 17", "HY and A", "2", "4", "-3 12 10", "HOthers", "3",
                                    "-4 -3 4", "T 19 31"}));
    // The header row of a fixed group carries its key and condition values.
    ASSERT_TRUE(g.Locate(GroupBlockField, 2, 0));
    EXPECT_EQ(g.FieldByName(GroupKeyField)->AsString(), QStringLiteral("ya"));
    EXPECT_EQ(g.FieldByName(QStringLiteral("DEPT"))->AsString(), QStringLiteral("A"));
}

// An edit is carried from cache to view and then from view to cache, and the sums must follow by
// the difference without a new Build.
TEST(GroupedDS, EditsCarryBothWaysWithTheSums)
{
    auto cache = makeCache(Sample);
    TGroupedDS g;
    g.Build(cache.get(), params(true, true));

    // Cache to grouped view: row 4 (group A) from 7 to 17.
    ASSERT_TRUE(cache->Locate(QStringLiteral("ID"), 4, 0));
    cache->Edit();
    cache->FieldByName(QStringLiteral("PRICE"))->SetValue(17.0);
    cache->Post();
    // Works on the cache's current row, which it finds in the view by key. The price rises by 10,
    // so group A goes from 12 to 22 and the total from 19 to 29.
    ASSERT_TRUE(g.CarryFromCache(cache.get()));
    EXPECT_EQ(dump(g), (QStringList{"HDept: A", "2", "4", "-2 22 10", "HDept: B", "1", "3", "-3 7 5", "HDept: C", "5",
                                    "-4 0 16", "T 29 31"}));

    // Grouped view to cache: row 3 (group B) quantity from 4 to 40.
    ASSERT_TRUE(g.Locate(QStringLiteral("ID"), 3, 0));
    // Both sides are placed on row 3 before the edit, so that the carried values meet the matching
    // cache row.
    ASSERT_TRUE(cache->Locate(QStringLiteral("ID"), 3, 0));
    g.Edit();
    g.FieldByName(QStringLiteral("QTY"))->SetValue(40);
    g.Post();
    g.CarryToCache(cache.get());
    EXPECT_EQ(cache->FieldByName(QStringLiteral("QTY"))->AsInteger(), 40);
    // The quantity grows by 36: group B from 5 to 41, the total from 31 to 67. The price sums
    // stay.
    EXPECT_EQ(dump(g), (QStringList{"HDept: A", "2", "4", "-2 22 10", "HDept: B", "1", "3", "-3 7 41", "HDept: C", "5",
                                    "-4 0 16", "T 29 67"}));
    EXPECT_EQ(g.FieldByName(QStringLiteral("ID"))->AsInteger(), 3);

    // A key the view lacks is not carried.
    cache->Append();
    cache->FieldByName(QStringLiteral("ID"))->SetValue(99);
    cache->Post();
    EXPECT_FALSE(g.CarryFromCache(cache.get()));
}

// As a tree the view shows headers and sum rows, and the data rows of expanded groups only.
// Expanded groups are remembered by id, so they outlast a rebuild.
TEST(GroupedDS, TreeShowsHeadersAndTotalsAndKeepsExpandedGroups)
{
    auto cache = makeCache(Sample);
    auto p = params(true, true);
    p.GroupTree = true;
    TGroupedDS g;
    g.SetGroupTree(true);
    g.Build(cache.get(), p);
    // Moves the view itself and not a clone, so its filter applies. Data rows give their ID, the
    // others their row type: 1 header, 2 group total, 3 grand total. In the expanded list the "1",
    // "3" after the second header are therefore IDs.
    auto visible = [&] {
        QStringList out;
        for (g.First(); !g.Eof(); g.Next())
            out << (g.RowType() == grt_Normal ? g.FieldByName(QStringLiteral("ID"))->AsString()
                                              : QString::number(int(g.RowType())));
        return out;
    };
    EXPECT_EQ(visible(), (QStringList{"1", "2", "1", "2", "1", "2", "3"}));
    g.SetExpanded(GroupIdOf(QStringLiteral("|B")), true);
    // Follows SetExpanded so that the new state is applied to the rows before they are read.
    g.Refilter();
    EXPECT_EQ(visible(), (QStringList{"1", "2", "1", "1", "3", "2", "1", "2", "3"}));
    // A rebuild (the list refreshed) keeps B open.
    g.Build(cache.get(), p);
    EXPECT_EQ(visible(), (QStringList{"1", "2", "1", "1", "3", "2", "1", "2", "3"}));
    // The search filter runs behind the group filter on data rows only.
    g.SetRowFilter([](TDataSet *ds, bool &accept) { accept = ds->FieldByName(QStringLiteral("ID"))->AsInteger() != 3; });
    EXPECT_EQ(visible(), (QStringList{"1", "2", "1", "1", "2", "1", "2", "3"}));
}

TEST(GroupedDS, MembersOfGroupsAndRowTypesByKey)
{
    auto cache = makeCache(Sample);
    auto p = params(true, true);
    p.GroupTree = true;
    TGroupedDS g;
    // Set before Build, which fills the member lists: for each group the values of the mark key
    // field, here the IDs.
    g.GroupMarks = true;
    g.MarkKeyField = QStringLiteral("ID");
    g.Build(cache.get(), p);
    ASSERT_EQ(g.GroupMembers.Count(), 3);
    // The group id is made from the header value with a bar in front, the same form the tree test
    // uses to expand a group.
    TGrpInfo *b = g.GroupMembers.FindGroup(GroupIdOf(QStringLiteral("|B")));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Members.Count(), 2);
    EXPECT_EQ(b->Members.GetValue(0), 1);
    EXPECT_EQ(b->Members.GetValue(1), 3);
    EXPECT_EQ(g.RowTypeOfKey(3), grt_Normal);
    g.First();
    // No row of the sample has the key -1. Asked with the view on its first row, which is a
    // header, it gives the header type.
    EXPECT_EQ(g.RowTypeOfKey(-1), grt_GroupHeader);
    g.Last();
    EXPECT_EQ(g.RowType(), grt_Total);
}

} // namespace test_groupedds_cpp

namespace test_groupedds_cpp {

// A field listed in LangFields goes through LangPart on its way into the view, so the view holds
// one part of the value while the cache keeps all of it.
TEST(GroupedDS, LanguageColumnsCopiedAsTheSessionPart)
{
    auto cache = makeCache({{1, QStringLiteral("A"), QStringLiteral("Xx|Yy"), 1, 1}, {2, QStringLiteral("A"), QString(), 2, 2}});
    auto p = params(true, false);
    p.LangFields = {QStringLiteral("CITY")};
    // section() counts from 0, so this takes the second piece: "Xx|Yy" gives "Yy". A value without
    // a bar has no such piece and gives an empty string.
    p.LangPart = [](const QString &v) { return v.section(QLatin1Char('|'), 1, 1); };
    TGroupedDS g;
    g.Build(cache.get(), p);
    ASSERT_TRUE(g.Locate(QStringLiteral("ID"), 1, 0));
    EXPECT_EQ(g.FieldByName(QStringLiteral("CITY"))->AsString(), QStringLiteral("Yy"));
    ASSERT_TRUE(g.Locate(QStringLiteral("ID"), 2, 0));
    EXPECT_EQ(g.FieldByName(QStringLiteral("CITY"))->AsString(), QString());
    // The cache keeps the whole value.
    ASSERT_TRUE(cache->Locate(QStringLiteral("ID"), 1, 0));
    EXPECT_EQ(cache->FieldByName(QStringLiteral("CITY"))->AsString(), QStringLiteral("Xx|Yy"));
}

} // namespace test_groupedds_cpp
