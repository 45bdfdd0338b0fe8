// The grid's data link, the selection list and the grid unit's routines.
#include "orv_lib/proto/grid/gridlink.h"

#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/powerdbgrid.h"

#include <gtest/gtest.h>

namespace test_gridlink_cpp {

// Writes each callback down as a short text in the order of the calls, so a test can check which
// notifications the link sent and when.
class Client : public TGridLinkClient
{
public:
    void LinkActive(bool a) override { events << (a ? QStringLiteral("open") : QStringLiteral("close")); }
    void DataChanged() override { events << QStringLiteral("data"); }
    void Scroll(int d) override { events << QStringLiteral("scroll %1").arg(d); }
    void EditingChanged() override { events << QStringLiteral("editing"); }
    void RecordChanged(TField *) override { events << QStringLiteral("record"); }
    // InLayoutChange is read at the moment of the call, so the text tells a notification sent
    // inside a layout change from one sent outside it.
    void LayoutChanged() override { events << (InLayoutChange ? QStringLiteral("layout in") : QStringLiteral("layout")); }
    void InvalidateRow() override { events << QStringLiteral("row"); }
    QStringList events;
};

// Six open records feed a data source, the link listens to that source, and the selection list
// works through the link. The client is declared first because the link and the list are given its
// address, so it is destroyed after both.
class GridLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        ds.CreateDataSet();
        // The IDs rise in append order, so sorted IDs in an expected list also mean data set
        // order.
        for (int i = 1; i <= 6; ++i)
            ds.AppendRecord({i, QStringLiteral("n%1").arg(i)});
        src.SetDataSet(&ds);
        link.SetDataSource(&src);
        // The list has to be told by hand that the link is active, since this client only records
        // LinkActive and does not pass it on.
        marks.SetLinkActive(true);
    }
    // Detaches the link while the source, the data set and the client all still exist.
    void TearDown() override { link.SetDataSource(nullptr); }
    // The IDs of the selected records in list order.
    QList<int> selectedIds()
    {
        QList<int> out;
        // Reading the IDs moves the data set's cursor to each selected record, so the place is
        // kept here and restored before returning.
        const TBookmark here = ds.GetBookmark();
        for (int i = 0; i < marks.Count(); ++i) {
            ds.GotoBookmark(marks.Items(i));
            out << ds.FieldByName(QStringLiteral("ID"))->AsInteger();
        }
        ds.GotoBookmark(here);
        return out;
    }
    void select(int id, bool on)
    {
        // Selecting acts on the current record, so the cursor has to be placed first. A failed
        // ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), id, {}));
        marks.SetCurrentRowSelected(on);
    }
    Client client;
    TClientDataSet ds;
    TDataSource src;
    TGridDataLink link{&client};
    TBookmarkList marks{&client, &link};
};

TEST_F(GridLink, BookmarkListKeepsDataSetOrder)
{
    int index = -1;
    // In an empty list the search fails but still writes the index: the starting -1 becomes 0, the
    // place where a first bookmark would go.
    EXPECT_FALSE(marks.Find(ds.GetBookmark(), index));
    EXPECT_EQ(index, 0);
    // The list grows as 5, then 2 5, then 2 5 6, then 1 2 5 6. The second 2 is already there and
    // adds nothing.
    for (int id : {5, 2, 6, 1, 2})
        select(id, true);
    EXPECT_EQ(selectedIds(), (QList<int>{1, 2, 5, 6}));
    select(3, false); // not selected: nothing changes
    select(5, false);
    EXPECT_EQ(selectedIds(), (QList<int>{1, 2, 6}));
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), 6, {}));
    EXPECT_TRUE(marks.CurrentRowSelected());
    EXPECT_TRUE(marks.Find(ds.GetBookmark(), index)); // from the cache
    // Record 6 is third in the list 1, 2, 6, so its index is 2.
    EXPECT_EQ(index, 2);
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), 4, {}));
    EXPECT_FALSE(marks.Find(ds.GetBookmark(), index));
    // Record 4 belongs between 2 and 6, which is also index 2. Only the return value tells a hit
    // from a miss.
    EXPECT_EQ(index, 2); // the insertion point
    // Delete removes the selected records themselves and not just their marks: 1, 2 and 6 go, and
    // 3, 4 and 5 remain.
    marks.Delete();
    EXPECT_EQ(marks.Count(), 0);
    EXPECT_EQ(ds.RecordCount(), 3);
    marks.SetLinkActive(false);
    // Without an active link there is no current row to name, so the call throws instead of
    // returning an empty bookmark.
    EXPECT_THROW(marks.CurrentRow(), EInvalidGridOperation);
}

TEST_F(GridLink, FieldMapAndNotifications)
{
    EXPECT_TRUE(link.AddMapping(QStringLiteral("NAME")));
    EXPECT_THROW(link.AddMapping(QStringLiteral("NOPE")), Exception);
    // With a sparse map, an unknown name takes a slot without a field instead of throwing, so the
    // positions of later names still match the order in which they were added.
    link.SparseMap = true;
    link.AddMapping(QStringLiteral("NOPE"));
    link.AddMapping(QStringLiteral("ID"));
    // NAME, NOPE and ID make three. The earlier attempt that threw left no slot behind.
    EXPECT_EQ(link.MapCount(), 3);
    EXPECT_EQ(link.GetFields(0)->FieldName(), QStringLiteral("NAME"));
    EXPECT_EQ(link.GetFields(1), nullptr);
    EXPECT_EQ(link.GetFields(2)->FieldName(), QStringLiteral("ID"));
    // An index past the end gives null, just like a slot without a field.
    EXPECT_EQ(link.GetFields(3), nullptr);
    link.SparseMap = false;
    EXPECT_FALSE(link.GetDefaultFields());
    // Moves to the first record before the events are cleared, so the scroll looked for below
    // comes from the single step of Next.
    ds.First();
    client.events.clear();
    ds.Next();
    ds.Close();
    EXPECT_TRUE(client.events.contains(QStringLiteral("scroll 1"))) << client.events.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(client.events.last(), QStringLiteral("close"));
}

TEST(GridUnit, FitPictureRect)
{
    struct Case
    {
        QRect cell;
        QSize picture;
        bool stretch;
        QSize expected;
    };
    // The tighter side of the cell sets the scale: 32x32 in a 100x20 cell shrinks by 20/32 to
    // 20x20. A smaller picture keeps its size unless stretching is on, when 10x10 doubles to
    // 20x20. A picture with no width gets the whole cell, which avoids dividing by zero.
    const Case cases[] = {
        {QRect(0, 0, 100, 20), QSize(32, 32), false, QSize(20, 20)},
        {QRect(0, 0, 100, 20), QSize(10, 10), false, QSize(10, 10)},
        {QRect(0, 0, 100, 20), QSize(10, 10), true, QSize(20, 20)},
        {QRect(0, 0, 100, 20), QSize(200, 10), false, QSize(100, 4)},
        {QRect(0, 0, 100, 20), QSize(0, 10), true, QSize(100, 20)},
    };
    for (const Case &c : cases) {
        const QRect r = FitPictureRect(c.cell, c.picture, c.stretch);
        EXPECT_EQ(r.size(), c.expected) << c.picture.width() << "x" << c.picture.height();
        // QRect takes its centre in whole pixels, (49, 9) for the 100x20 cell, and the fitted
        // rectangle must give the same point.
        EXPECT_EQ(r.center(), c.cell.center());
    }
}

TEST(GridUnit, RtParamsAndActiveRowColour)
{
    EXPECT_EQ(GetGridRtParamNumber(QStringLiteral("PROTECTED_DATA_CATEGORY")), 0);
    // No parameters installed: every category is hidden (fail closed).
    IRtParamNumbers *saved = GridRtParams();
    // The parameter source is shared by the whole process, so the previous one is kept above and
    // put back at the end of this part.
    SetGridRtParams(nullptr);
    EXPECT_EQ(GetGridProtectedCategories(), 0xFFFFFFFFu);
    {
        // Parameters without a database to read from: the same.
        TRtParamVals vals([] { return new TSQLPrmDataLoader(nullptr); });
        // Starts at 5 to show that a failed read overwrites the variable with 0 and does not leave
        // the old number in it.
        double value = 5;
        EXPECT_FALSE(vals.ReadNumber(QStringLiteral("PROTECTED_DATA_CATEGORY"), value));
        EXPECT_EQ(value, 0);
        EXPECT_EQ(GetGridProtectedCategories(), 0xFFFFFFFFu);
    }
    SetGridRtParams(saved);
    SetGridActiveRowColor(true, 0xF0C0B0);
    EXPECT_TRUE(CurrentRowHighlightEnabled());
    EXPECT_EQ(CurrentRowHighlightColor(), 0xF0C0B0u);
    // The highlight setting is shared too. It is switched off again so that it does not reach
    // tests that run later.
    SetGridActiveRowColor(false, 0);
    EXPECT_THROW(RaiseGridError(QStringLiteral("x")), EInvalidGridOperation);
}

TEST(GridUnit, CheckBoxValuesByFieldType)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("S"), ftString, 5);
    ds.FieldDefs().Add(QStringLiteral("I"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("B"), ftBoolean);
    ds.FieldDefs().Add(QStringLiteral("F"), ftFloat);
    ds.FieldDefs().Add(QStringLiteral("D"), ftDateTime);
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("true"), 5, true, 0.5, QVariant()});
    ds.AppendRecord({QStringLiteral("F"), 0, false, 0.0, QVariant()});
    ds.AppendRecord({QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    const QStringList names{QStringLiteral("S"), QStringLiteral("I"), QStringLiteral("B"), QStringLiteral("F"),
                            QStringLiteral("D")};
    // One inner list per record, in the order of the names above. In the first record 0.5 counts
    // as checked, so a float must not be cut to a whole number before the test. Null values count
    // as unchecked.
    const QList<QList<bool>> expected{{true, true, true, true, false}, {false, false, false, false, false},
                                      {false, false, false, false, false}};
    ds.First();
    // Next sits in the loop header so that the row number and the current record move together.
    for (int r = 0; r < 3; ++r, ds.Next())
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(GetCheckBoxValue(ds.FieldByName(names[i])), expected[r][i]) << r << " " << names[i].toStdString();
    EXPECT_FALSE(GetCheckBoxValue(nullptr));

    ds.First();
    ds.Edit();
    for (const QString &n : names)
        SetCheckBoxValue(ds.FieldByName(n), false);
    // A string field stores the unchecked state as the text "F", which reads back as unchecked,
    // like the second record's value.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("S"))->AsString(), QStringLiteral("F"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("I"))->AsInteger(), 0);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("F"))->AsFloat(), 0.0);
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("D"))->IsNull()); // not a check-box type: left alone
    for (const QString &n : names)
        SetCheckBoxValue(ds.FieldByName(n), true);
    // Stops before D, the fifth name, because a date field takes no check-box value and would
    // still read as unchecked.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(GetCheckBoxValue(ds.FieldByName(names[i])));
    ds.Cancel();
    // Outside edit mode the write fails and is swallowed.
    SetCheckBoxValue(ds.FieldByName(QStringLiteral("I")), false);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("I"))->AsInteger(), 5);
}

} // namespace test_gridlink_cpp
