// The dock tree's geometry on a fake site of 400 x 300 (no windows): bounds
// after docking in each direction, hit codes, hiding and showing, the
// splitter clamp, drop rectangles, removal, relayout and the stored form.
#include "orv_lib/proto/dock/docktree.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace test_docktree {

struct Control : IDockControl {
    explicit Control(const char *n) : name(QString::fromLatin1(n)) {}
    QString name;
    QRect bounds{0, 0, 50, 40};
    bool visible = true;
    TDockOrientation orientation = TDockOrientation::None;
    QRect BoundsRect() const override { return bounds; }
    void SetBoundsRect(const QRect &r) override { bounds = r; }
    bool Visible() const override { return visible; }
    void SetDockOrientation(TDockOrientation o) override { orientation = o; }
    TDockOrientation DockOrientation() const override { return orientation; }
};

struct Site : IDockSite {
    QRect rect{0, 0, 400, 300};
    TDockAlign align = alClient;
    std::vector<std::unique_ptr<Control>> controls;
    std::set<const IDockControl *> docked;
    int invalidated = 0;
    QRect AdjustedClientRect() const override { return rect; }
    TDockAlign Align() const override { return align; }
    std::vector<IDockControl *> Controls() const override
    {
        std::vector<IDockControl *> v;
        for (const auto &c : controls)
            v.push_back(c.get());
        return v;
    }
    bool IsDockClient(const IDockControl *c) const override { return docked.count(c) > 0; }
    void Invalidate() override { ++invalidated; }
    QPoint ClientToScreen(const QPoint &p) const override { return p + QPoint(1000, 500); }
    Control *add(const char *name)
    {
        controls.push_back(std::make_unique<Control>(name));
        return controls.back().get();
    }
};

// A site with its tree; Dock adds a control and docks it.
struct Fixture {
    Site site;
    std::unique_ptr<TOrvDockTree> tree;
    Fixture() { tree = std::make_unique<TOrvDockTree>(&site); }
    Control *dock(const char *name, TDockAlign side, Control *target)
    {
        Control *c = site.add(name);
        site.docked.insert(c);
        tree->InsertClient(c, side, target);
        return c;
    }
    Control *byName(const QString &n) const
    {
        for (const auto &c : site.controls)
            if (c->name == n)
                return c.get();
        return nullptr;
    }
};

using Bounds = std::vector<std::pair<const char *, QRect>>;

void expectBounds(const Fixture &f, const Bounds &expected)
{
    for (const auto &[name, rect] : expected)
        EXPECT_EQ(f.byName(QString::fromLatin1(name))->bounds, rect) << name;
}

} // namespace test_docktree

TEST(DockTree, BoundsAfterDockingInEachDirection)
{
    using test_docktree::Bounds;
    struct Case {
        const char *name;
        TDockAlign side;
        bool targetPrevious; // dock beside the client docked last, else beside nothing
        Bounds two, three;
    };
    // 400 x 300, grabbers of 12 on top, splitters of 4.  Two clients share
    // 200 / 150 pixels; three share 133 / 100 (integer steps), the last one
    // taking what is left.
    const Case cases[] = {
        {"right", alRight, true,
         {{"A", {0, 12, 196, 288}}, {"B", {200, 12, 200, 288}}},
         {{"A", {0, 12, 129, 288}}, {"B", {133, 12, 129, 288}}, {"C", {266, 12, 134, 288}}}},
        {"left", alLeft, true,
         {{"B", {0, 12, 196, 288}}, {"A", {200, 12, 200, 288}}},
         {{"C", {0, 12, 129, 288}}, {"B", {133, 12, 129, 288}}, {"A", {266, 12, 134, 288}}}},
        {"bottom", alBottom, true,
         {{"A", {0, 12, 400, 134}}, {"B", {0, 162, 400, 138}}},
         {{"A", {0, 12, 400, 84}}, {"B", {0, 112, 400, 84}}, {"C", {0, 212, 400, 88}}}},
        {"top", alTop, true,
         {{"B", {0, 12, 400, 134}}, {"A", {0, 162, 400, 138}}},
         {{"C", {0, 12, 400, 84}}, {"B", {0, 112, 400, 84}}, {"A", {0, 212, 400, 88}}}},
        // None and Client insert to the right of the target.
        {"client", alClient, true,
         {{"A", {0, 12, 196, 288}}, {"B", {200, 12, 200, 288}}},
         {{"A", {0, 12, 129, 288}}, {"B", {133, 12, 129, 288}}, {"C", {266, 12, 134, 288}}}},
        {"none", alNone, false,
         {{"A", {0, 12, 196, 288}}, {"B", {200, 12, 200, 288}}},
         {{"A", {0, 12, 129, 288}}, {"B", {133, 12, 129, 288}}, {"C", {266, 12, 134, 288}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test_docktree::Fixture f;
        test_docktree::Control *a = f.dock("A", c.side, nullptr);
        EXPECT_EQ(a->bounds, QRect(0, 12, 400, 288));
        test_docktree::Control *b = f.dock("B", c.side, c.targetPrevious ? a : nullptr);
        test_docktree::expectBounds(f, c.two);
        f.dock("C", c.side, c.targetPrevious ? b : nullptr);
        test_docktree::expectBounds(f, c.three);
    }
}

TEST(DockTree, NestedZones)
{
    test_docktree::Fixture f;
    auto *a = f.dock("A", alLeft, nullptr);
    auto *b = f.dock("B", alRight, a);
    // Docking on top of B, inside the vertical split: a horizontal zone
    // holds C above B; each gets half.
    auto *c = f.dock("C", alTop, b);
    test_docktree::expectBounds(f, {{"A", {0, 12, 196, 288}}, {"C", {200, 12, 200, 134}}, {"B", {200, 162, 200, 138}}});
    TOrvDockZone *root = f.tree->RootZone();
    EXPECT_EQ(root->Orientation, TDockOrientation::Vertical);
    TOrvDockZone *inner = f.tree->ZoneOf(c)->EnclosingZone;
    EXPECT_EQ(inner->Orientation, TDockOrientation::Horizontal);
    EXPECT_EQ(inner->EnclosingZone, root);
    EXPECT_EQ(inner->FirstChildZone->Client, c);
    EXPECT_EQ(b->orientation, TDockOrientation::Horizontal);
    EXPECT_EQ(a->orientation, TDockOrientation::Vertical);

    // Three levels down, in a zone that does not start at the site's
    // edge: the last zone ends where its area ends.
    test_docktree::Fixture g;
    auto *ga = g.dock("A", alLeft, nullptr);
    auto *gb = g.dock("B", alBottom, ga);
    auto *gc = g.dock("C", alRight, gb);
    test_docktree::expectBounds(g, {{"A", {0, 12, 400, 134}}, {"B", {0, 162, 196, 138}}, {"C", {200, 162, 200, 138}}});
    g.dock("D", alBottom, gc);
    test_docktree::expectBounds(g, {{"B", {0, 162, 196, 138}}, {"C", {200, 162, 200, 59}}, {"D", {200, 237, 200, 63}}});

    // A wider site: the last zones stretch; an unchanged one moves nothing.
    g.site.rect = QRect(0, 0, 600, 300);
    g.tree->Relayout(false);
    test_docktree::expectBounds(g, {{"A", {0, 12, 600, 134}}, {"C", {200, 162, 400, 59}}, {"D", {200, 237, 400, 63}}});
    g.byName(QStringLiteral("D"))->bounds = QRect(1, 2, 3, 4);
    g.tree->Relayout(false);
    EXPECT_EQ(g.byName(QStringLiteral("D"))->bounds, QRect(1, 2, 3, 4));
    g.tree->Relayout(true);
    EXPECT_EQ(g.byName(QStringLiteral("D"))->bounds, QRect(200, 237, 400, 63));
}

TEST(DockTree, HitCodes)
{
    test_docktree::Fixture f;
    auto *a = f.dock("A", alLeft, nullptr);
    auto *b = f.dock("B", alRight, a);
    struct Hit {
        QPoint p;
        int code;
        test_docktree::Control *client;
    };
    const Hit hits[] = {
        {{0, 0}, dhtCaption, a},    {{181, 11}, dhtCaption, a}, {{182, 0}, dhtClose, a},
        {{195, 11}, dhtClose, a},   {{196, 5}, dhtSplitter, a}, {{200, 150}, dhtClient, b},
        {{198, 150}, dhtSplitter, a}, {{100, 100}, dhtClient, a}, {{250, 5}, dhtCaption, b},
        {{390, 5}, dhtClose, b},
    };
    for (const Hit &h : hits) {
        int code = -1;
        EXPECT_EQ(f.tree->ClientAtPoint(h.p, code), h.client) << h.p.x() << "," << h.p.y();
        EXPECT_EQ(code, h.code) << h.p.x() << "," << h.p.y();
    }
    // The grabber frame and its close button.
    EXPECT_EQ(f.tree->FrameRect(a), QRect(0, 0, 196, 300));
    EXPECT_EQ(f.tree->CloseButtonRect(f.tree->FrameRect(a)), QRect(185, 1, 10, 10));

    // A site aligned to the top has its grabbers on the left.
    test_docktree::Fixture side;
    side.site.align = alTop;
    side.tree = std::make_unique<TOrvDockTree>(&side.site);
    auto *s = side.dock("S", alLeft, nullptr);
    EXPECT_EQ(s->bounds, QRect(12, 0, 388, 300));
    int code = 0;
    EXPECT_EQ(side.tree->ClientAtPoint(QPoint(5, 10), code), s);
    EXPECT_EQ(code, dhtClose);
    side.tree->ClientAtPoint(QPoint(5, 100), code);
    EXPECT_EQ(code, dhtCaption);
}

TEST(DockTree, HidingAndShowingRestoreSizes)
{
    test_docktree::Fixture f;
    auto *a = f.dock("A", alLeft, nullptr);
    auto *b = f.dock("B", alRight, a);
    b->visible = false;
    f.tree->ShowHideClient(b, false);
    EXPECT_EQ(a->bounds, QRect(0, 12, 400, 288)); // the room goes to A
    b->visible = true;
    f.tree->ShowHideClient(b, true);
    test_docktree::expectBounds(f, {{"A", {0, 12, 196, 288}}, {"B", {200, 12, 200, 288}}});

    // A narrow A cannot give the saved size back and keep 30 pixels: the
    // level is spread evenly.
    f.tree->StartSplitterDrag(f.tree->ZoneOf(a), QPoint(198, 100));
    f.tree->MoveSplitter(QPoint(18, 100));
    f.tree->EndSplitterDrag();
    EXPECT_EQ(a->bounds, QRect(0, 12, 16, 288));
    b->visible = false;
    f.tree->ShowHideClient(b, false);
    b->visible = true;
    f.tree->ShowHideClient(b, true);
    test_docktree::expectBounds(f, {{"A", {0, 12, 196, 288}}, {"B", {200, 12, 200, 288}}});

    // Three in a row: the middle one hidden and shown again.
    auto *c = f.dock("C", alRight, b);
    const QRect bBefore = b->bounds;
    b->visible = false;
    f.tree->ShowHideClient(b, false);
    EXPECT_EQ(a->bounds, QRect(0, 12, 262, 288));
    b->visible = true;
    f.tree->ShowHideClient(b, true);
    EXPECT_EQ(b->bounds, bBefore);
    EXPECT_EQ(c->bounds, QRect(266, 12, 134, 288));
}

TEST(DockTree, SplitterDragIsClamped)
{
    test_docktree::Fixture f;
    auto *a = f.dock("A", alLeft, nullptr);
    auto *b = f.dock("B", alRight, a);
    TOrvDockZone *za = f.tree->ZoneOf(a);
    f.tree->StartSplitterDrag(za, QPoint(198, 100));
    EXPECT_EQ(f.tree->SplitterBarRect(), QRect(196, 0, 4, 300));
    struct Move {
        int x, clamped;
    };
    // Not within 12 pixels of the zone's start or of the next limit (400).
    for (const Move m : {Move{300, 300}, Move{5, 12}, Move{395, 388}, Move{100, 100}}) {
        f.tree->MoveSplitter(QPoint(m.x, 40));
        EXPECT_EQ(f.tree->SplitterPos.x(), m.clamped) << m.x;
        EXPECT_EQ(f.tree->SplitterPos.y(), 40);
    }
    EXPECT_EQ(a->bounds, QRect(0, 12, 196, 288)); // nothing moves while dragging
    f.tree->EndSplitterDrag();
    EXPECT_EQ(f.tree->SplitterZone, nullptr);
    test_docktree::expectBounds(f, {{"A", {0, 12, 98, 288}}, {"B", {102, 12, 298, 288}}});
    (void)b;
}

TEST(DockTree, DropRectangles)
{
    test_docktree::Fixture f;
    QRect r;
    // An empty site offers its whole area (in screen coordinates).
    f.tree->GetDropRect(nullptr, nullptr, alLeft, r);
    EXPECT_EQ(r, QRect(1000, 500, 400, 300));
    auto *a = f.dock("A", alLeft, nullptr);
    struct Drop {
        TDockAlign side;
        QRect site, target;
    };
    const Drop drops[] = {
        {alTop, {0, 0, 400, 150}, {0, 12, 196, 144}},   {alBottom, {0, 150, 400, 150}, {0, 156, 196, 144}},
        {alLeft, {0, 0, 200, 300}, {0, 12, 98, 288}},   {alRight, {200, 0, 200, 300}, {98, 12, 98, 288}},
        {alClient, {0, 0, 400, 300}, {0, 12, 196, 288}},
    };
    for (const Drop &d : drops) {
        f.tree->GetDropRect(nullptr, a, d.side, r); // one client, not oriented: the site's halves
        EXPECT_EQ(r, d.site.translated(1000, 500)) << d.side;
    }
    f.dock("B", alRight, a);
    for (const Drop &d : drops) {
        f.tree->GetDropRect(nullptr, a, d.side, r); // beside A: A's halves
        EXPECT_EQ(r, d.target.translated(1000, 500)) << d.side;
    }
}

TEST(DockTree, RemovingAndTheStoredForm)
{
    test_docktree::Fixture f;
    auto *a = f.dock("A", alLeft, nullptr);
    auto *b = f.dock("B", alRight, a);
    auto *c = f.dock("C", alBottom, b);
    const QByteArray stored = f.tree->SaveToStream();

    f.tree->RemoveClient(c);
    EXPECT_EQ(f.tree->ZoneOf(c), nullptr);
    EXPECT_EQ(c->orientation, TDockOrientation::None);
    EXPECT_EQ(f.tree->ZoneOf(b)->EnclosingZone, f.tree->RootZone()); // the inner zone became B's leaf
    test_docktree::expectBounds(f, {{"A", {0, 12, 196, 288}}, {"B", {200, 12, 200, 288}}});
    f.tree->RemoveClient(b);
    EXPECT_EQ(a->bounds, QRect(0, 12, 400, 288)); // the other fills the site
    f.tree->RemoveClient(a);
    EXPECT_EQ(f.tree->RootZone()->FirstChildZone, nullptr);
    EXPECT_EQ(f.tree->RootZone()->Orientation, TDockOrientation::None);
    f.tree->RemoveClient(a); // no zone: nothing

    // The stored form brings the three zones back.
    a->visible = b->visible = c->visible = true;
    f.tree->LoadFromStream(stored);
    test_docktree::expectBounds(f, {{"A", {0, 12, 196, 288}}, {"B", {200, 12, 200, 134}}, {"C", {200, 162, 200, 138}}});
    EXPECT_EQ(f.tree->SaveToStream(), stored);

    // A damaged one changes nothing.
    for (const QByteArray &bad : {QByteArray("junk"), stored.left(stored.size() - 3)}) {
        EXPECT_THROW(f.tree->LoadFromStream(bad), EReadError);
        EXPECT_NE(f.tree->ZoneOf(c), nullptr);
    }
}
