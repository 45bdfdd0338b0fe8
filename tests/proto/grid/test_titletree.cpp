// Multi-level titles: the tree of captions, unique leaf captions by
// look-alike letters, the column order of the tree, the header's line
// counts (invisible columns, rotated captions) and switching the tree off.
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/grid/titletree.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include <QtGui/QFontMetrics>
#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>

#include <gtest/gtest.h>

#include <cmath>

namespace test_titletree_cpp {

QStringList leafNames(const TTitleNodes &t)
{
    QStringList names;
    t.WalkDepthFirst([&](TTitleNode *n) {
        if (!n->HasChildren())
            names << n->Name;
    });
    return names;
}

TEST(TitleTree, NodesListAndNavigation)
{
    EXPECT_THROW(TTitleNode(nullptr, nullptr, "x", "y"), Exception);
    TTitleNodes t;
    EXPECT_EQ(t.MaxLevel(), 1);
    EXPECT_EQ(t.CurrentIndex(), -1);
    EXPECT_THROW(t.AddChild(nullptr, "x", ""), Exception);
    try {
        t.AddChild(nullptr, "x", "");
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TTitleNodes.AddChild: parent node must be specified."));
    }
    TTitleNode *a = t.Add(nullptr, "A", "");
    TTitleNode *b = t.Add(nullptr, "B", "");
    TTitleNode *a1 = t.AddChild(a, "a1", "F1");
    TTitleNode *a2 = t.AddChild(a, "a2", "F2");
    TTitleNode *a1x = t.AddChild(a1, "x", "FX");
    TTitleNode *c = t.Add(a, "C", "");
    EXPECT_EQ(t.Current(), c);
    // Every child after its parent; C right after A.
    QStringList order;
    for (int i = 0; i < t.Count(); ++i)
        order << t.Items(i)->Caption;
    EXPECT_EQ(order, QStringList({"A", "C", "a1", "x", "a2", "B"}));
    EXPECT_EQ(t.MaxLevel(), 3);
    EXPECT_EQ(a1x->Level(), 3);
    EXPECT_EQ(a->FirstChild(), a1);
    EXPECT_EQ(a->LastChild(), a2);
    EXPECT_EQ(a1->NextSibling(), a2);
    EXPECT_EQ(a->NextSibling(), c);
    EXPECT_EQ(a->FirstLeaf(), a1x);
    EXPECT_EQ(b->FirstLeaf(), nullptr);
    EXPECT_EQ(a1x->Root(), a);
    EXPECT_TRUE(a1x->IsDescendantOf(a));
    EXPECT_FALSE(a->IsDescendantOf(a1x));
    EXPECT_EQ(t.FindChild("A1", a), a1);
    EXPECT_EQ(t.FindChild("a1", nullptr), nullptr);
    EXPECT_EQ(t.FindByName("fx"), a1x);
    EXPECT_EQ(t.PathOf(a1x), QStringLiteral("A|a1|x"));
    t.Delete(a1->Index());
    EXPECT_EQ(t.FindByName("FX"), nullptr);
    EXPECT_EQ(t.MaxLevel(), 2);
    EXPECT_EQ(a->FirstChild(), a2);
    t.Move(t.Count() - 1, 0);
    EXPECT_EQ(t.Items(0), b);
    EXPECT_EQ(b->Index(), 0);
    t.Clear();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.MaxLevel(), 1);
}

TEST(TitleTree, EqualLeafCaptionsBecomeLookAlikes)
{
    struct Case {
        QStringList in, out;
    };
    const Case cases[] = {
        // The first letter of the table found in "Total" is its "a" (the
        // Latin a before the T in the table's order).
        {{"Total", "Total"}, {"Total", QStringLiteral("Tot\u0430l")}},
        // Three: the second gets one letter, the third two.
        {{"Sum", "Sum", "Sum"}, {"Sum", "Sum", "Sum"}},
        {{"Cases", "Cases", "Cases"}, {"Cases", QStringLiteral("C\u0430ses"), QStringLiteral("\u0421\u0430ses")}},
        // Cyrillic captions get Latin letters.
        {{QStringLiteral("\u0418\u0442\u043E\u0433\u043E"), QStringLiteral("\u0418\u0442\u043E\u0433\u043E")},
         {QStringLiteral("\u0418\u0442\u043E\u0433\u043E"), QStringLiteral("\u0418\u0442o\u0433\u043E")}},
        // None of the letters: stays equal.
        {{"123", "123"}, {"123", "123"}},
        {{"Name", "Born"}, {"Name", "Born"}},
    };
    for (const Case &c : cases) {
        QStringList captions = c.in;
        UniqueLeafCaptions(captions);
        EXPECT_EQ(captions, c.out) << c.in.join(u',').toStdString();
    }
    TTitleNodes t;
    QStringList lines{"A1=Visits|Total", "A2=Payments|Total", "N=Name"};
    t.SetTitleTree(lines);
    EXPECT_EQ(lines[1], QStringLiteral("A2=Payments|Tot\u0430l"));
    EXPECT_EQ(t.FindByName("A1")->Caption, QStringLiteral("Total"));
    EXPECT_EQ(t.FindByName("A2")->Caption, QStringLiteral("Tot\u0430l"));
    EXPECT_EQ(t.PathOf(t.FindByName("A2")), QStringLiteral("Payments|Tot\u0430l"));
    EXPECT_EQ(leafNames(t), QStringList({"A1", "A2", "N"}));
}

// A grid over ID, NAME, BORN, CITY, NOTE with the tree
// Person(Name, Born*), Place|City, Note.
class TitleGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *n : {"ID", "NAME", "BORN", "CITY", "NOTE"})
            ds.FieldDefs().Add(QLatin1String(n), ftString, 20);
        ds.CreateDataSet();
        ds.AppendRecord({"1", "Anna", "1961", "Lund", "x"});
        ds.First();
        src.SetDataSet(&ds);
        grid.SetDataSource(&src);
        grid.SetLinesInHeader(2);
        grid.resize(500, 200);
    }
    void TearDown() override { grid.SetDataSource(nullptr); }
    QStringList fieldIDs()
    {
        QStringList ids;
        for (int i = 0; i < grid.Columns()->Count(); ++i)
            ids << grid.Columns()->Items(i)->FieldID();
        return ids;
    }
    void customize()
    {
        grid.Columns()->Clear();
        for (const char *n : {"ID", "NOTE", "CITY", "BORN", "NAME"}) {
            TColumn *c = grid.Columns()->Add();
            c->SetFieldName(QLatin1String(n));
            c->SetFieldID(QLatin1String(n));
            c->Title()->SetCaption(QLatin1String(n).toString().toLower());
        }
    }
    int rotatedLines(const QString &caption)
    {
        const QFontMetrics fm(grid.TitleFont());
        return int(std::nearbyint(double(fm.horizontalAdvance(caption) + 8) / fm.height()));
    }
    const QStringList tree{"NAME=Person|Name", "BORN=Person|Born date*", "CITY=Place|City", "NOTE=Note"};
    TClientDataSet ds;
    TDataSource src;
    TPowerDBGrid grid;
};

TEST_F(TitleGrid, ColumnOrderLineCountsAndSwitchingOff)
{
    customize();
    grid.SetTitleTree(tree);
    EXPECT_FALSE(grid.IsTitleTreeActive());
    EXPECT_EQ(grid.LinesInHeader(), 2);
    EXPECT_EQ(grid.GetColumnTitlePath(grid.Columns()->Items(4)), QStringLiteral("name"));
    grid.SetUseTitleTree(true);
    ASSERT_TRUE(grid.IsTitleTreeActive());
    // Depth first through the tree; ID, outside it, follows.
    EXPECT_EQ(fieldIDs(), QStringList({"NAME", "BORN", "CITY", "NOTE", "ID"}));
    // Level 2: the rotated caption's lines; level 1: one line above it.
    const int r = rotatedLines(QStringLiteral("Born date"));
    ASSERT_GT(r, 1);
    EXPECT_EQ(grid.HeaderLevelLines(), QList<int>({r, r + 1}));
    EXPECT_EQ(grid.LinesInHeader(), r + 1);
    EXPECT_EQ(grid.TitleRowHeight(), GridTextHeight(grid.TitleFont()) * (r + 1) + 4);
    EXPECT_EQ(grid.GetColumnTitlePath(grid.Columns()->Items(1)), QStringLiteral("Person|Born date*"));

    // Born hidden: its node counts no line.
    ds.FieldByName("BORN")->SetVisible(false);
    grid.LayoutChanged();
    EXPECT_EQ(grid.HeaderLevelLines(), QList<int>({1, 2}));
    // A branch of columns that none shows: Place without a CITY column.
    ds.FieldByName("BORN")->SetVisible(true);
    grid.Columns()->Delete(2);
    grid.LayoutChanged();
    EXPECT_EQ(grid.HeaderLevelLines(), QList<int>({r, r + 1}));
    ds.FieldByName("BORN")->SetVisible(false);
    grid.LayoutChanged();
    EXPECT_EQ(grid.HeaderLevelLines(), QList<int>({1, 2}));

    // Off: the requested lines again.
    grid.SetUseTitleTree(false);
    EXPECT_EQ(grid.LinesInHeader(), 2);
    EXPECT_TRUE(grid.HeaderLevelLines().isEmpty());
    EXPECT_EQ(grid.GetColumnTitlePath(grid.Columns()->Items(0)), QStringLiteral("name"));
}

TEST_F(TitleGrid, MarkerColumnStaysInFront)
{
    customize();
    grid.EnsureMarkerColumn(QStringLiteral("ID"));
    grid.SetTitleTree(tree);
    grid.SetUseTitleTree(true);
    // The marker's node and a node of its key field come first.
    EXPECT_EQ(fieldIDs(), QStringList({"_PDBG_marker_", "ID", "NAME", "BORN", "CITY", "NOTE"}));
    TTitleNode *marker = grid.TitleTree()->FindByName(QStringLiteral("_PDBG_marker_"));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->Index(), 0);
    EXPECT_EQ(marker->Caption, QStringLiteral("_PDBG_marker_"));
    grid.LayoutChanged();
    EXPECT_EQ(fieldIDs().first(), QStringLiteral("_PDBG_marker_"));
}

TEST_F(TitleGrid, PaintsSpansAcrossTheirColumns)
{
    customize();
    grid.SetTitleTree(tree);
    grid.SetUseTitleTree(true);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.grab();
    // The group's rectangle spans its two columns; leaves lie below it.
    TTitleNode *person = grid.TitleTree()->FindByName(QStringLiteral("NAME"))->Parent();
    TTitleNode *born = grid.TitleTree()->FindByName(QStringLiteral("BORN"));
    ASSERT_NE(person, nullptr);
    QHeaderView *h = grid.horizontalHeader();
    EXPECT_EQ(person->Rect.left(), h->sectionViewportPosition(0));
    EXPECT_GE(person->Rect.right(), h->sectionViewportPosition(1) + h->sectionSize(1) - 2);
    EXPECT_EQ(born->Rect.top(), person->Rect.bottom() + 1);
    EXPECT_GT(born->Rect.height(), person->Rect.height());
}

} // namespace test_titletree_cpp
