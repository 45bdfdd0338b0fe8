/*
 * Keeps the controls docked in a site as a tree of zones and works out their bounds. A leaf holds
 * a control; an inner zone divides its area among its children, top to bottom when Horizontal,
 * side by side when Vertical, and nested orientations alternate. ZoneLimit is the coordinate where
 * a zone ends along its enclosing zone's orientation, and a zone starts where the one before it
 * ends. For the root, ZoneLimit is the size across its orientation and RootSpan the size along it.
 * Changes alter links and limits, then PlaceZones moves the controls, unless UpdateDepth is set.
 */
#include "docktree.h"

#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QDataStream>
#include <QtCore/QIODevice>

#include <algorithm>
#include <climits>
#include <cmath>

namespace docktree_cpp {
// The edge just past the rectangle, x + width; QRect::right() is one less. ltrb() takes edges in
// the same sense.
int rightOf(const QRect &r) { return r.x() + r.width(); }
int bottomOf(const QRect &r) { return r.y() + r.height(); }
QRect ltrb(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

[[noreturn]] void noOrientation() { throw Exception(QString()); }

// A site aligned to the top or bottom has its grabbers at the left of the clients; any other site
// has them above.
bool sideSite(TDockAlign a) { return a == alTop || a == alBottom; }

constexpr quint32 streamMagic = 0x4F445A54; // "ODZT"
// LoadFromStream refuses any other number, so raise it when the fields of a zone change.
constexpr quint16 streamVersion = 1;
} // namespace docktree_cpp

TDockOrientation DockSideOrientation(TDockAlign Side)
{
    switch (Side) {
    case alTop:
    case alBottom:
        return TDockOrientation::Horizontal;
    case alLeft:
    case alRight:
        return TDockOrientation::Vertical;
    default:
        return TDockOrientation::None;
    }
}

bool DockSideInsertsAfter(TDockAlign Side) { return Side == alBottom || Side == alRight; }

// ------------------------------------------------------------------ zones

bool TOrvDockZone::IsShown() const
{
    // A leaf is shown when its control is visible, an inner zone when some zone below it is; a
    // zone with neither client nor children counts as hidden.
    if (Client)
        return Client->Visible();
    for (const TOrvDockZone *c = FirstChildZone; c; c = c->NextZone)
        if (c->IsShown())
            return true;
    return false;
}

TOrvDockZone *TOrvDockZone::FirstShownChild() const
{
    for (TOrvDockZone *c = FirstChildZone; c; c = c->NextZone)
        if (c->IsShown())
            return c;
    return nullptr;
}

TOrvDockZone *TOrvDockZone::NextShown() const
{
    for (TOrvDockZone *c = NextZone; c; c = c->NextZone)
        if (c->IsShown())
            return c;
    return nullptr;
}

TOrvDockZone *TOrvDockZone::PrevShown() const
{
    for (TOrvDockZone *c = PrevZone; c; c = c->PrevZone)
        if (c->IsShown())
            return c;
    return nullptr;
}

int TOrvDockZone::ChildCount() const
{
    // Counts hidden children too. deleteZone goes by this count, the sharing of room by
    // ShownChildCount.
    int n = 0;
    for (const TOrvDockZone *c = FirstChildZone; c; c = c->NextZone)
        ++n;
    return n;
}

int TOrvDockZone::ShownChildCount() const
{
    int n = 0;
    for (const TOrvDockZone *c = FirstChildZone; c; c = c->NextZone)
        if (c->IsShown())
            ++n;
    return n;
}

TOrvDockZone *TOrvDockZone::LastChild() const
{
    TOrvDockZone *c = FirstChildZone;
    while (c && c->NextZone)
        c = c->NextZone;
    return c;
}

// ------------------------------------------------------------------- tree

TOrvDockTree::TOrvDockTree(IDockSite *Site) : site_(Site), root_(nullptr)
{
    GrabbersOnTop = !docktree_cpp::sideSite(Site->Align());
    root_ = newZone();
    // Holds back placing while the controls go in one by one; EndLayoutUpdate then places them all
    // once.
    BeginLayoutUpdate();
    // On failure the layout update ends first, then the tree goes.
    auto discard = OnScopeExit([this] { discardSubtree(root_); });
    const auto ended = OnScopeExit([this] { EndLayoutUpdate(); });
    // With alLeft and no target each control goes to the front, so visible controls A, B, C end up
    // as C, B, A from left to right.
    for (IDockControl *c : Site->Controls())
        InsertClient(c, alLeft, nullptr);
    spreadChildren(root_);
    discard.Dismiss();
}

TOrvDockTree::~TOrvDockTree() { discardSubtree(root_); }

TOrvDockZone *TOrvDockTree::newZone() { return new TOrvDockZone(this); }

void TOrvDockTree::discardSubtree(TOrvDockZone *Z)
{
    if (!Z)
        return;
    // Deleting the first child makes the next one the first, so the loop ends when no child is
    // left.
    while (Z->FirstChildZone)
        discardSubtree(Z->FirstChildZone);
    if (Z->PrevZone)
        Z->PrevZone->NextZone = Z->NextZone;
    else if (Z->EnclosingZone)
        Z->EnclosingZone->FirstChildZone = Z->NextZone;
    if (Z->NextZone)
        Z->NextZone->PrevZone = Z->PrevZone;
    if (Z == root_)
        root_ = nullptr;
    delete Z;
}

// Visits From, then the siblings after it, then its children, so a start at an inner zone reaches
// more than its own subtree. Null starts at the root.
void TOrvDockTree::visitZones(TOrvDockZone *From, const std::function<void(TOrvDockZone *)> &Action)
{
    TOrvDockZone *z = From ? From : root_;
    if (!z)
        return;
    Action(z);
    if (z->NextZone)
        visitZones(z->NextZone, Action);
    if (z->FirstChildZone)
        visitZones(z->FirstChildZone, Action);
}

int TOrvDockTree::dockClients() const
{
    // Counts controls of the site, not zones, so a hidden client that has no zone yet is included.
    int n = 0;
    for (IDockControl *c : site_->Controls())
        if (site_->IsDockClient(c))
            ++n;
    return n;
}

int TOrvDockTree::shownDockClients() const
{
    int n = 0;
    for (IDockControl *c : site_->Controls())
        if (site_->IsDockClient(c) && c->Visible())
            ++n;
    return n;
}

// ------------------------------------------------------------- quantities

bool TOrvDockTree::IsOriented(const TOrvDockZone *Z) const
{
    // Tells whether Start and Extent can be asked for Z. They throw while a sole client sits under
    // a root that has no orientation yet.
    if (Z->EnclosingZone)
        return Z->EnclosingZone->Orientation != TDockOrientation::None;
    return Z == root_ && Z->Orientation != TDockOrientation::None;
}

int TOrvDockTree::StartAlong(const TOrvDockZone *Z, TDockOrientation O) const
{
    if (O == TDockOrientation::None)
        return 0;
    // Climbs to the first level that divides along O and has a zone before it. With a Vertical
    // root holding A (limit 100) and an inner zone of B over C, the left of C is 100, found one
    // level up, and its top is the limit of B.
    for (const TOrvDockZone *l = Z; l && l->EnclosingZone; l = l->EnclosingZone)
        if (l->EnclosingZone->Orientation == O && l->PrevZone)
            return EffectiveLimit(l->PrevZone);
    const QRect r = site_->AdjustedClientRect();
    return O == TDockOrientation::Horizontal ? r.top() : r.left();
}

int TOrvDockTree::ExtentAlong(const TOrvDockZone *Z, TDockOrientation O) const
{
    const QRect r = site_->AdjustedClientRect();
    // The root and a sole shown client fill the site, whatever their stored limits say.
    if (Z == root_ || (Z->Client && Z->EnclosingZone == root_ && root_->ShownChildCount() == 1))
        return O == TDockOrientation::Horizontal ? r.height() : r.width();
    for (const TOrvDockZone *l = Z; l && l->EnclosingZone; l = l->EnclosingZone)
        if (l->EnclosingZone->Orientation == O)
            return EffectiveLimit(l) - Start(l);
    // No level divides along O, so the zone spans the whole tree in that direction. In a Vertical
    // root 300 wide and 200 high, RootSpan is 300 and ZoneLimit 200, and a direct child is 200
    // high.
    return O == root_->Orientation ? RootSpan : root_->ZoneLimit;
}

TDockOrientation TOrvDockTree::governing(const TOrvDockZone *Z) const
{
    // The orientation a zone's own limit is measured along: that of its enclosing zone, or its own
    // for the root.
    const TDockOrientation g = Z->EnclosingZone ? Z->EnclosingZone->Orientation : Z->Orientation;
    if (g == TDockOrientation::None)
        docktree_cpp::noOrientation();
    return g;
}

int TOrvDockTree::Start(const TOrvDockZone *Z) const { return StartAlong(Z, governing(Z)); }
int TOrvDockTree::Extent(const TOrvDockZone *Z) const { return ExtentAlong(Z, governing(Z)); }

int TOrvDockTree::EffectiveLimit(const TOrvDockZone *Z) const
{
    // Start looks only at earlier siblings and enclosing zones, so the recursion between the two
    // ends. With A ending at 100 and B hidden, B also ends at 100 and the zone after it starts
    // there.
    if (Z->IsShown() || !IsOriented(Z))
        return Z->ZoneLimit;
    return Start(Z); // a hidden zone takes no room
}

// --------------------------------------------------------------- placing

void TOrvDockTree::BeginLayoutUpdate() { ++UpdateDepth; }

void TOrvDockTree::EndLayoutUpdate()
{
    // Only the outermost end places the controls. A surplus call is clamped to zero, so a later
    // Begin still counts from there.
    if (--UpdateDepth <= 0) {
        UpdateDepth = 0;
        PlaceAll();
    }
}

void TOrvDockTree::PlaceZones(TOrvDockZone *From)
{
    visitZones(From, [this](TOrvDockZone *z) { placeControl(z); });
}

void TOrvDockTree::PlaceAll()
{
    if (UpdateDepth == 0 && dockClients() > 0)
        PlaceZones(nullptr);
}

void TOrvDockTree::placeControl(TOrvDockZone *Z)
{
    // Every placement passes here, so an open layout update stops them all. A hidden control keeps
    // its old bounds.
    if (!Z->Client || !Z->Client->Visible() || UpdateDepth != 0)
        return;
    const TOrvDockZone *p = Z->EnclosingZone;
    const TDockOrientation po = p ? p->Orientation : TDockOrientation::None;
    Z->Client->SetDockOrientation(po);
    int w = ExtentAlong(Z, TDockOrientation::Vertical);
    int h = ExtentAlong(Z, TDockOrientation::Horizontal);
    // An enclosing zone with a shown zone after it has a splitter on its far side, across the
    // direction in which this client's siblings are laid out. A client stacked in a Horizontal
    // zone therefore gives up width for it, one in a Vertical zone height.
    bool splitAbove = false;
    for (const TOrvDockZone *a = p; a; a = a->EnclosingZone)
        if (a->NextShown())
            splitAbove = true;
    if (splitAbove) {
        if (po == TDockOrientation::Horizontal)
            w -= SplitterWidth;
        else
            h -= SplitterWidth;
    }
    // The splitter after the client itself. The last client of an inner zone needs one too when it
    // ends short of the tree's far edge, as something else follows it there.
    bool splitAfter = Z->NextShown() != nullptr;
    if (!splitAfter && p && p != root_) {
        const int lim = EffectiveLimit(Z);
        splitAfter = root_->Orientation == po ? lim < RootSpan : lim < root_->ZoneLimit;
    }
    if (splitAfter) {
        if (po == TDockOrientation::Horizontal)
            h -= SplitterWidth;
        else
            w -= SplitterWidth;
    }
    QRect r(StartAlong(Z, TDockOrientation::Vertical), StartAlong(Z, TDockOrientation::Horizontal), w, h);
    AddGrabberRoom(Z->Client, r);
    Z->Client->SetBoundsRect(r);
}

void TOrvDockTree::AddGrabberRoom(const IDockControl *, QRect &R) const
{
    // Moving one edge of a QRect keeps the opposite edge, so the client shrinks. A zone of 200 by
    // 100 at 0,0 gives a client at 12,0 of 188 by 100 on a top or bottom site, and at 0,12 of 200
    // by 88 elsewhere.
    if (docktree_cpp::sideSite(site_->Align()))
        R.setLeft(R.left() + 12);
    else
        R.setTop(R.top() + 12);
}

void TOrvDockTree::spreadChildren(TOrvDockZone *Z)
{
    // Also keeps the division below from a zero count.
    if (!Z->FirstShownChild() || Z->Orientation == TDockOrientation::None)
        return;
    const int size = ExtentAlong(Z, Z->Orientation);
    const int step = size / Z->ShownChildCount();
    // The last zone ends where its enclosing zone ends: its start along the
    // orientation plus the size (a zone that does not start at the site's
    // edge would otherwise end short of its area).
    const int end = StartAlong(Z, Z->Orientation) + size;
    // Goes from first to last because Start(k) reads the limit just given to the zone before. A
    // size of 100 starting at 0 for three zones gives the limits 33, 66 and 100, the last taking
    // the remainder.
    for (TOrvDockZone *k = Z->FirstChildZone; k; k = k->NextZone) {
        if (!k->IsShown())
            continue;
        k->ZoneLimit = k->NextZone ? Start(k) + step : end;
        placeControl(k);
    }
}

void TOrvDockTree::pushLimit(TOrvDockZone *Z, int L)
{
    // Moves the end of Z to L and carries it down. Orientations alternate, so the children of a
    // child of Z run along the same direction as Z's own limit, and the last of them must end at L
    // as well; without this a gap or an overlap would stay inside Z.
    Z->ZoneLimit = L;
    for (TOrvDockZone *k = Z->FirstChildZone; k; k = k->NextZone)
        if (k->FirstChildZone)
            pushLimit(k->LastChild(), L);
}

void TOrvDockTree::repairLimits(TOrvDockZone *Z)
{
    for (TOrvDockZone *k = Z->FirstChildZone; k; k = k->NextZone) {
        // One bad limit drops the whole division of Z for an even one, so splitter positions among
        // its children are lost. The check then goes on into each child.
        if (EffectiveLimit(k) < Start(k) || Extent(Z) < EffectiveLimit(k)) {
            spreadChildren(Z);
            PlaceZones(Z);
        }
        repairLimits(k);
    }
}

void TOrvDockTree::stretch(TOrvDockZone *Z)
{
    if (!Z)
        return;
    // Only the last shown zone of a row follows the edge. Under the root that edge is RootSpan;
    // deeper it is the limit two levels up, the nearest one measured in the same direction. In a
    // Vertical root of 300 by 200 the last inner zone gets 300 and its last child 200. Z is set
    // before its children because they may read it.
    if (!Z->NextShown() && Z != root_ && Z->IsShown()) {
        if (Z->EnclosingZone == root_)
            Z->ZoneLimit = RootSpan;
        else if (Z->EnclosingZone && Z->EnclosingZone->EnclosingZone)
            Z->ZoneLimit = EffectiveLimit(Z->EnclosingZone->EnclosingZone);
    }
    stretch(Z->FirstShownChild());
    stretch(Z->NextShown());
}

void TOrvDockTree::StretchLastZones(TOrvDockZone *From)
{
    // Changes limits only, so the caller must place the zones afterwards, as Relayout and
    // EndSplitterDrag do.
    stretch(From ? From : (root_ ? root_->FirstChildZone : nullptr));
    site_->Invalidate();
}

// ------------------------------------------------------------- inserting

TOrvDockZone *TOrvDockTree::ZoneOf(const IDockControl *Control) const
{
    // A null control would match the inner zones, whose Client is null.
    if (!Control || !root_)
        return nullptr;
    TOrvDockZone *found = nullptr;
    const std::function<void(TOrvDockZone *)> walk = [&](TOrvDockZone *z) {
        for (; z && !found; z = z->NextZone) {
            if (z->Client == Control)
                found = z;
            else
                walk(z->FirstChildZone);
        }
    };
    walk(root_);
    return found;
}

QRect TOrvDockTree::GetClientBounds(const IDockControl *Control) const
{
    // The area of the zone, grabber and splitter room included, so it is larger than the control's
    // own bounds. A control without a zone gives an empty rectangle.
    const TOrvDockZone *z = ZoneOf(Control);
    if (!z)
        return QRect(0, 0, 0, 0);
    return QRect(StartAlong(z, TDockOrientation::Vertical), StartAlong(z, TDockOrientation::Horizontal),
                 ExtentAlong(z, TDockOrientation::Vertical), ExtentAlong(z, TDockOrientation::Horizontal));
}

void TOrvDockTree::InsertClient(IDockControl *Control, TDockAlign Side, IDockControl *Target)
{
    // A hidden control gets no zone here; ShowHideClient inserts it when it is shown.
    if (!Control->Visible())
        return;
    if (root_->FirstChildZone) {
        if (Side == alNone || Side == alClient)
            Side = alRight;
        // A control docked again leaves its old place first. That can empty the tree, hence the
        // second test of FirstChildZone.
        if (TOrvDockZone *own = ZoneOf(Control))
            deleteZone(own);
    }
    if (root_->FirstChildZone) {
        // Must be looked up after deleteZone, which may delete the target's zone and hand its
        // control to the enclosing one. A control docked onto itself finds no zone and goes in
        // relative to the whole tree.
        TOrvDockZone *targetZone = ZoneOf(Target);
        TDockOrientation o = DockSideOrientation(Side);
        // With a single child the root may still take either orientation, so the side decides.
        // Docking at alBottom in a site of 300 by 200 makes the root Horizontal with ZoneLimit 300
        // and RootSpan 200.
        if (root_->ChildCount() == 1) {
            TOrvDockZone *first = root_->FirstChildZone;
            root_->Orientation = o;
            if (o == TDockOrientation::Horizontal) {
                root_->ZoneLimit = ExtentAlong(first, TDockOrientation::Vertical);
                RootSpan = ExtentAlong(first, TDockOrientation::Horizontal);
            } else if (o == TDockOrientation::Vertical) {
                root_->ZoneLimit = ExtentAlong(first, TDockOrientation::Horizontal);
                RootSpan = ExtentAlong(first, TDockOrientation::Vertical);
            }
        }
        TOrvDockZone *z = newZone();
        z->Client = Control;
        const TDockOrientation parentO = targetZone ? targetZone->EnclosingZone->Orientation : root_->Orientation;
        if (o == TDockOrientation::None)
            o = parentO;
        const bool last = DockSideInsertsAfter(Side);
        // A side along the present division adds one more zone to the row. A side across it needs
        // a new level around the target, or around the whole tree when there is no target.
        if (parentO == o)
            addSibling(z, targetZone, last);
        else
            wrapInNewParent(z, targetZone, o, last);
    } else {
        const QRect a = site_->AdjustedClientRect();
        int w = a.width(), h = a.height();
        // An empty auto-sized site has no extent to offer, so the first client brings the size it
        // had undocked.
        if (site_->AutoSize()) {
            if (w == 0)
                w = Control->UndockedSize().width();
            if (h == 0)
                h = Control->UndockedSize().height();
        }
        QRect r(a.left(), a.top(), w, h);
        AddGrabberRoom(Control, r);
        // Set directly, not through placeControl, so the first client gets its bounds even during
        // a layout update. Its zone needs no limit yet, as a sole client is measured by the site.
        Control->SetBoundsRect(r);
        TOrvDockZone *z = newZone();
        z->Client = Control;
        z->EnclosingZone = root_;
        root_->FirstChildZone = z;
    }
    site_->Invalidate();
}

void TOrvDockTree::addSibling(TOrvDockZone *NewZone, TOrvDockZone *Sibling, bool Last)
{
    // Without a sibling the zone goes to the near or far end of the root's row.
    if (!Sibling)
        Sibling = Last ? root_->LastChild() : root_->FirstChildZone;
    TOrvDockZone *p = Sibling->EnclosingZone;
    NewZone->EnclosingZone = p;
    if (Last) {
        NewZone->PrevZone = Sibling;
        NewZone->NextZone = Sibling->NextZone;
        if (Sibling->NextZone)
            Sibling->NextZone->PrevZone = NewZone;
        Sibling->NextZone = NewZone;
    } else {
        NewZone->NextZone = Sibling;
        NewZone->PrevZone = Sibling->PrevZone;
        if (Sibling->PrevZone)
            Sibling->PrevZone->NextZone = NewZone;
        else
            p->FirstChildZone = NewZone;
        Sibling->PrevZone = NewZone;
    }
    // The shown zones of the row get equal shares, so earlier splitter positions in it are
    // replaced.
    spreadChildren(p);
    repairLimits(p);
}

void TOrvDockTree::wrapInNewParent(TOrvDockZone *NewZone, TOrvDockZone *Sibling, TDockOrientation O, bool Last)
{
    TOrvDockZone *np = newZone();
    np->Orientation = O;
    if (Sibling) {
        // Read while the sibling is still linked in its old row, because a hidden zone's limit
        // depends on its neighbours. The new parent ends where the sibling ended; the two zones
        // then share its area along O.
        np->ZoneLimit = EffectiveLimit(Sibling);
        // The new parent takes the sibling's place.
        np->EnclosingZone = Sibling->EnclosingZone;
        np->PrevZone = Sibling->PrevZone;
        np->NextZone = Sibling->NextZone;
        if (np->PrevZone)
            np->PrevZone->NextZone = np;
        else
            np->EnclosingZone->FirstChildZone = np;
        if (np->NextZone)
            np->NextZone->PrevZone = np;
        TOrvDockZone *first = Last ? Sibling : NewZone;
        TOrvDockZone *second = Last ? NewZone : Sibling;
        first->EnclosingZone = second->EnclosingZone = np;
        first->PrevZone = nullptr;
        first->NextZone = second;
        second->PrevZone = first;
        second->NextZone = nullptr;
        np->FirstChildZone = first;
    } else {
        TOrvDockZone *oldRoot = root_;
        // The old root divides across O, so its two sizes change roles. A Vertical root of 300 by
        // 200 (RootSpan 300, ZoneLimit 200) gives a Horizontal one with ZoneLimit 300 and RootSpan
        // 200.
        np->ZoneLimit = RootSpan;
        RootSpan = EffectiveLimit(oldRoot);
        scaleOrientation_ = O;
        limitScale_ = 0.5;
        TOrvDockZone *first = Last ? oldRoot : NewZone;
        TOrvDockZone *second = Last ? NewZone : oldRoot;
        first->EnclosingZone = second->EnclosingZone = np;
        first->PrevZone = nullptr;
        first->NextZone = second;
        second->PrevZone = first;
        second->NextZone = nullptr;
        np->FirstChildZone = first;
        root_ = np;
        // The old tree shrinks to half along O, so limits measured in that direction are halved,
        // such as 200 to 100; those across it stay as they are.
        const auto scale = [this](TOrvDockZone *z) {
            if (z->EnclosingZone && z->EnclosingZone->Orientation == scaleOrientation_)
                z->ZoneLimit = int(std::nearbyint(EffectiveLimit(z) * limitScale_));
        };
        visitZones(np->FirstChildZone, scale);
        if (!Last) {
            limitShift_ = EffectiveLimit(np) / 2;
            visitZones(np->FirstChildZone, [this](TOrvDockZone *z) {
                if (z != root_ && z->EnclosingZone && z->EnclosingZone->Orientation == scaleOrientation_)
                    z->ZoneLimit = EffectiveLimit(z) + limitShift_;
            });
            NewZone->ZoneLimit = EffectiveLimit(np) / 2;
        }
        PlaceZones(nullptr);
    }
    spreadChildren(np);
    repairLimits(np);
    PlaceZones(nullptr);
}

// -------------------------------------------------------------- removing

void TOrvDockTree::RemoveClient(IDockControl *Control)
{
    TOrvDockZone *z = ZoneOf(Control);
    // A control that is not in the tree is left alone, its dock orientation included.
    if (!z)
        return;
    deleteZone(z);
    // GetDropRect takes a control with an orientation for a docked one.
    Control->SetDockOrientation(TDockOrientation::None);
    site_->Invalidate();
}

void TOrvDockTree::deleteZone(TOrvDockZone *Z)
{
    const QString prefix = QStringLiteral("Error removing control from dock tree");
    if (!Z)
        throw Exception(prefix + QStringLiteral(" - Dock zone not found"));
    // Only leaves can be removed; inner zones disappear by the merging below. A leaf has an
    // enclosing zone in every case, so p is not null.
    if (!Z->Client)
        throw Exception(prefix + QStringLiteral(" - Dock zone has no control"));
    TOrvDockZone *p = Z->EnclosingZone;
    const auto unlink = [](TOrvDockZone *z) {
        if (z->PrevZone)
            z->PrevZone->NextZone = z->NextZone;
        else if (z->EnclosingZone)
            z->EnclosingZone->FirstChildZone = z->NextZone;
        if (z->NextZone)
            z->NextZone->PrevZone = z->PrevZone;
        z->PrevZone = z->NextZone = z->EnclosingZone = nullptr;
    };
    const int count = p->ChildCount();
    if (count == 1) {
        unlink(Z);
        // Only the root may have a single child. Without an orientation it is free to take that of
        // the next docking side.
        root_->Orientation = TDockOrientation::None;
    } else if (count == 2) {
        // An inner zone must not be left with one child, so what happens to the remaining zone
        // depends on whether it is a leaf and whether the parent is the root.
        TOrvDockZone *s = Z->PrevZone ? Z->PrevZone : Z->NextZone;
        const bool sLeaf = s->FirstChildZone == nullptr;
        if (sLeaf && p == root_) {
            unlink(Z);
            // The remaining leaf stays below the root and takes the full span.
            s->ZoneLimit = Extent(root_);
            placeControl(s);
            PlaceZones(p);
        } else if (sLeaf) {
            unlink(Z);
            unlink(s);
            // The parent turns into the leaf and keeps its own limit, so the control fills the
            // area both had. Pointers to the old leaf are dead from here on.
            p->Client = s->Client;
            p->Orientation = TDockOrientation::None;
            p->FirstChildZone = nullptr;
            delete s;
            PlaceZones(p);
        } else if (p == root_) {
            // The remaining zone becomes the root. It divides across the old root, so the old
            // RootSpan becomes its ZoneLimit and the old root's ZoneLimit its RootSpan; both are
            // read before the old root is deleted.
            pushLimit(s, RootSpan);
            const int span = EffectiveLimit(root_);
            unlink(Z);
            unlink(s);
            delete root_;
            root_ = s;
            RootSpan = span;
            PlaceAll();
        } else {
            // The remaining zone divides in the same direction as the zone around the parent. Its
            // children move up into that row in the parent's place, which keeps the orientations
            // alternating. Their limits are coordinates in the site, so they need no conversion.
            TOrvDockZone *q = p->EnclosingZone;
            unlink(Z);
            unlink(s);
            // S's children take P's place, in order.
            TOrvDockZone *before = p->PrevZone, *after = p->NextZone;
            TOrvDockZone *firstKid = s->FirstChildZone, *lastKid = s->LastChild();
            for (TOrvDockZone *k = firstKid; k; k = k->NextZone)
                k->EnclosingZone = q;
            firstKid->PrevZone = before;
            if (before)
                before->NextZone = firstKid;
            else
                q->FirstChildZone = firstKid;
            lastKid->NextZone = after;
            if (after)
                after->PrevZone = lastKid;
            p->FirstChildZone = p->PrevZone = p->NextZone = p->EnclosingZone = nullptr;
            s->FirstChildZone = nullptr;
            delete p;
            delete s;
            PlaceZones(q);
        }
    } else {
        if (TOrvDockZone *prev = Z->PrevZone) {
            // Read before unlinking, as a hidden zone's limit comes from its neighbours. The zone
            // before takes the freed room: with limits 100, 200 and 300, removing the second moves
            // the first limit to 200.
            const int lim = EffectiveLimit(Z);
            unlink(Z);
            pushLimit(prev, lim);
            placeControl(prev);
        } else {
            // With no zone before it, the next one starts earlier by itself, because its start is
            // now that of the row.
            TOrvDockZone *next = Z->NextZone;
            unlink(Z);
            placeControl(next);
        }
        PlaceZones(p);
    }
    delete Z;
}

// ------------------------------------------------------ hiding and showing

void TOrvDockTree::ShowHideClient(IDockControl *Control, bool Show)
{
    // The control's visibility must have changed before the call: both branches count shown zones,
    // and InsertClient ignores a hidden control.
    if (TOrvDockZone *z = ZoneOf(Control)) {
        if (Show)
            restoreZone(z);
        else
            collapseZone(z);
        site_->Invalidate();
        return;
    }
    if (!Show)
        return;
    int code = 0;
    // A control without a zone docks beside the client found at its own top left corner, or at the
    // right of the whole tree when there is none.
    const TOrvDockZone *at = ZoneAtPoint(Control->BoundsRect().topLeft(), code);
    IDockControl *target = at ? at->Client : nullptr;
    InsertClient(Control, sideFor(Control, target), target);
}

TDockAlign TOrvDockTree::sideFor(const IDockControl *Control, const IDockControl *Target) const
{
    if (!Target)
        return alRight;
    using docktree_cpp::bottomOf;
    using docktree_cpp::rightOf;
    const QRect c = Control->BoundsRect(), t = Target->BoundsRect();
    // The control starts no lower than the target, ends above the target's bottom and reaches at
    // least as far right, so it covers the upper part. A control of 200 by 50 over a target of 200
    // by 200, both at 0,0, docks at the top.
    if (t.top() >= c.top() && bottomOf(c) < bottomOf(t) && rightOf(c) >= rightOf(t))
        return alTop;
    if (t.left() >= c.left() && rightOf(c) < rightOf(t) && bottomOf(c) >= bottomOf(t))
        return alLeft;
    // From the middle of the target downwards the bottom is chosen, so for a target from 0 to 200
    // a control top of 120 gives alBottom.
    if (c.top() >= (t.top() + bottomOf(t)) / 2)
        return alBottom;
    return alRight;
}

void TOrvDockTree::collapseZone(TOrvDockZone *Z)
{
    // Takes the raw ZoneLimit: Z is hidden already, and its EffectiveLimit equals its start, which
    // would save a size of 0.
    Z->SavedSize = IsOriented(Z) ? Z->ZoneLimit - Start(Z) : 0;
    // When Z was the last shown zone in its parent, the parent takes no room either and must
    // remember its own size too.
    if (Z->EnclosingZone && !Z->EnclosingZone->IsShown())
        collapseZone(Z->EnclosingZone);
    // The zone before grows over the gap: with A ending at 100 and Z at 200, A now ends at 200.
    // Without one, the next shown zone starts earlier by itself.
    if (TOrvDockZone *prev = Z->PrevShown())
        pushLimit(prev, Z->ZoneLimit);
    PlaceZones(Z->EnclosingZone);
}

void TOrvDockTree::restoreZone(TOrvDockZone *Z)
{
    TOrvDockZone *p = Z->EnclosingZone;
    if (!p)
        return;
    // Z is the only shown zone here, so the enclosing zone was hidden as well and needs its room
    // back first.
    if (p != root_ && p->ShownChildCount() == 1)
        restoreZone(p);
    const int minSize = MinRestoreSize();
    if (p->ShownChildCount() == 1 || Z->SavedSize == 0) {
        spreadChildren(p);
    } else if (TOrvDockZone *v = Z->PrevShown()) {
        // The zone before gives back the room only if at least minSize is left to it; otherwise
        // the row is divided evenly.
        if (EffectiveLimit(v) - Start(v) - Z->SavedSize >= minSize) {
            // Shrinks the neighbour first, as the next line builds on its new limit. With the
            // neighbour at 200 and a saved size of 100, it ends at 100 and Z at 200 again.
            v->ZoneLimit = EffectiveLimit(v) - Z->SavedSize;
            Z->ZoneLimit = EffectiveLimit(v) + Z->SavedSize;
            repairLimits(v);
        } else {
            spreadChildren(p);
        }
    } else if (TOrvDockZone *n = Z->NextShown()) {
        if (EffectiveLimit(n) - Z->SavedSize >= minSize) {
            // The next zone keeps its end and starts later. With Z starting at 0 and a saved size
            // of 100, Z covers 0 to 100 and the next one starts at 100.
            Z->ZoneLimit = Start(Z) + Z->SavedSize;
            repairLimits(n);
        } else {
            spreadChildren(p);
        }
    }
    PlaceZones(p);
}

// -------------------------------------------------------------- relayout

void TOrvDockTree::Relayout(bool Force)
{
    // Leaves before the rectangle is remembered, so a size change during loading is still noticed
    // by a later call.
    if (site_->Loading() || !root_ || shownDockClients() == 0)
        return;
    const QRect r = site_->AdjustedClientRect();
    if (!Force && r == lastClientRect_)
        return;
    lastClientRect_ = r;
    if (root_->Orientation == TDockOrientation::Horizontal) {
        root_->ZoneLimit = r.width();
        RootSpan = r.height();
    } else if (root_->Orientation == TDockOrientation::Vertical) {
        root_->ZoneLimit = r.height();
        RootSpan = r.width();
    }
    if (dockClients() > 0) {
        // The last zones take up the change in size; the other limits stay where they are.
        StretchLastZones(nullptr);
        if (UpdateDepth == 0)
            PlaceZones(nullptr);
    }
}

// ------------------------------------------------------------ drop rect

void TOrvDockTree::GetDropRect(const IDockControl *, const IDockControl *Target, TDockAlign Side,
                               QRect &Rect) const
{
    // With two or more clients shown the drop halves the target. For a target of 200 by 100 at
    // 100,0 and alRight this gives 100 by 100 at 200,0. Otherwise it halves the site's area, or
    // takes all of it when no client is shown.
    if (Target && Target->DockOrientation() != TDockOrientation::None && shownDockClients() >= 2) {
        const QRect t = Target->BoundsRect();
        int l = t.left(), tp = t.top(), w = t.width(), h = t.height();
        if (Side == alLeft || Side == alRight)
            w /= 2;
        if (Side == alTop || Side == alBottom)
            h /= 2;
        if (Side == alBottom)
            tp += h;
        if (Side == alRight)
            l += w;
        Rect = QRect(l, tp, w, h);
    } else {
        const QRect a = site_->AdjustedClientRect();
        int l = 0, t = 0, r = a.width(), b = a.height();
        if (shownDockClients() >= 1) {
            switch (Side) {
            case alTop: b = b / 2; break;
            case alBottom: t = b / 2; break;
            case alLeft: r = r / 2; break;
            case alRight: l = r / 2; break;
            default: break;
            }
        }
        Rect = docktree_cpp::ltrb(l, t, r, b);
    }
    // The result is in screen coordinates; only the position changes, not the size.
    Rect.moveTopLeft(site_->ClientToScreen(Rect.topLeft()));
}

// ---------------------------------------------------------- hit testing

IDockControl *TOrvDockTree::childAtPoint(const QPoint &P) const
{
    const std::vector<IDockControl *> controls = site_->Controls();
    // Goes from the back, so of two overlapping controls the later one in the site's list is hit.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        if ((*it)->Visible() && (*it)->BoundsRect().contains(P))
            return *it;
    return nullptr;
}

TOrvDockZone *TOrvDockTree::ZoneAtPoint(const QPoint &P, int &HitCode) const
{
    HitCode = dhtNowhere;
    if (!root_)
        return nullptr;
    // A control under the point settles the answer; splitters and grabbers are tested only in the
    // room the controls leave free. A control that is no dock client, or has no zone, gives
    // dhtNowhere.
    if (IDockControl *c = childAtPoint(P)) {
        if (site_->IsDockClient(c)) {
            if (TOrvDockZone *z = ZoneOf(c)) {
                HitCode = dhtClient;
                return z;
            }
        }
        return nullptr;
    }
    TOrvDockZone *first = root_->FirstShownChild();
    if (!first)
        return nullptr;
    const std::function<TOrvDockZone *(TOrvDockZone *)> walk = [&](TOrvDockZone *z) -> TOrvDockZone * {
        if (!z)
            return nullptr;
        const TOrvDockZone *p = z->EnclosingZone;
        const int lim = EffectiveLimit(z);
        // The splitter is the last strip before the zone's limit, both ends included: a limit of
        // 100 and a width of 4 cover 96 to 100.
        if (p && p->Orientation == TDockOrientation::Horizontal && lim - SplitterWidth <= P.y() && P.y() <= lim) {
            HitCode = dhtSplitter;
            return z;
        }
        if (p && p->Orientation == TDockOrientation::Vertical && lim - SplitterWidth <= P.x() && P.x() <= lim) {
            HitCode = dhtSplitter;
            return z;
        }
        if (z->Client) {
            const int top = StartAlong(z, TDockOrientation::Horizontal);
            const int left = StartAlong(z, TDockOrientation::Vertical);
            const QRect c = z->Client->BoundsRect();
            // The grabber is a strip along the top or the left of the zone. Its last 15 pixels at
            // the right, or its first 15 at the top, count as the close button, the rest as the
            // caption.
            if (GrabbersOnTop) {
                if (top <= P.y() && P.y() <= top + GrabberSize && left <= P.x() &&
                    P.x() <= left + ExtentAlong(z, TDockOrientation::Vertical)) {
                    HitCode = P.x() > c.left() + c.width() - 15 ? dhtClose : dhtCaption;
                    return z;
                }
            } else if (left <= P.x() && P.x() <= left + GrabberSize && top <= P.y() &&
                       P.y() <= top + ExtentAlong(z, TDockOrientation::Horizontal)) {
                HitCode = P.y() < c.top() + 15 ? dhtClose : dhtCaption;
                return z;
            }
        }
        if (TOrvDockZone *r = walk(z->NextShown()))
            return r;
        return walk(z->FirstShownChild());
    };
    return walk(first);
}

IDockControl *TOrvDockTree::ClientAtPoint(const QPoint &P, int &HitCode) const
{
    // The result is null on the splitter after an inner zone as well, so HitCode must tell this
    // from a miss.
    const TOrvDockZone *z = ZoneAtPoint(P, HitCode);
    return z ? z->Client : nullptr;
}

QRect TOrvDockTree::FrameRect(const IDockControl *Control) const
{
    // The control's bounds grown by its grabber's room.
    using docktree_cpp::bottomOf;
    using docktree_cpp::rightOf;
    const QRect c = Control->BoundsRect();
    QRect a = c;
    AddGrabberRoom(Control, a);
    // Mirrors outward what AddGrabberRoom takes inward. On a top site a control starting at 12
    // would be moved to 24, so the frame starts at 2 * 12 - 24 = 0, while the untouched right edge
    // stays.
    return docktree_cpp::ltrb(2 * c.left() - a.left(), 2 * c.top() - a.top(), 2 * rightOf(c) - rightOf(a),
                                 2 * bottomOf(c) - bottomOf(a));
}

QRect TOrvDockTree::CloseButtonRect(const QRect &Frame) const
{
    const int g = GrabberSize;
    // One pixel inside the grabber, at its left end on a top or bottom site and at its right end
    // elsewhere. With a GrabberSize of 12 and a frame 200 wide at 0,0, the button is 10 by 10 at
    // 189,1.
    const QPoint at = docktree_cpp::sideSite(site_->Align())
                          ? QPoint(Frame.left() + 1, Frame.top() + 1)
                          : QPoint(docktree_cpp::rightOf(Frame) - g + 1, Frame.top() + 1);
    return QRect(at, QSize(g - 2, g - 2));
}

// ------------------------------------------------------------ splitter

void TOrvDockTree::StartSplitterDrag(TOrvDockZone *Z, const QPoint &P)
{
    // Z is the zone in front of the splitter, whose limit the drag changes. It must have an
    // enclosing zone, which the other drag methods read for the direction. The position is not
    // clamped until MoveSplitter.
    SplitterZone = Z;
    SplitterPos = P;
}

void TOrvDockTree::MoveSplitter(const QPoint &P)
{
    if (!SplitterZone)
        return;
    SplitterPos = P;
    clampSplitterPos();
}

int TOrvDockTree::nextStop(const TOrvDockZone *Z) const
{
    // The far edge the drag must not pass: the end of the next zone or, for the last zone of a
    // row, its own limit plus its extent.
    int stop = Z->NextZone ? EffectiveLimit(Z->NextZone) : EffectiveLimit(Z) + Extent(Z);
    const TDockOrientation o = Z->EnclosingZone->Orientation;
    const int own = EffectiveLimit(Z);
    const std::function<void(const TOrvDockZone *)> walk = [&](const TOrvDockZone *z) {
        for (; z; z = z->NextZone) {
            if (z != root_ && z != Z && z->EnclosingZone && z->EnclosingZone->Orientation == o &&
                (!z->Client || z->Client->Visible())) {
                const int lim = EffectiveLimit(z);
                // Limits in other branches count too, if they run in the same direction and lie
                // beyond Z. With Z at 100, the next zone at 300 and a nested one at 200, the stop
                // is 200.
                if (lim > own)
                    stop = std::min(stop, lim);
            }
            walk(z->FirstChildZone);
        }
    };
    walk(root_);
    return stop;
}

void TOrvDockTree::clampSplitterPos()
{
    const TOrvDockZone *z = SplitterZone;
    const TDockOrientation o = z->EnclosingZone->Orientation;
    int c = o == TDockOrientation::Horizontal ? SplitterPos.y() : SplitterPos.x();
    const int low = StartAlong(z, o) + GrabberSize;
    if (c < low)
        c = low;
    const int stop = nextStop(z);
    // Leaves a grabber's room on both sides: a start of 0, a stop of 300 and a GrabberSize of 12
    // allow 12 to 288. Tested last, so the upper bound wins where the room is too small for both.
    if (c > stop - GrabberSize)
        c = stop - GrabberSize;
    if (o == TDockOrientation::Horizontal)
        SplitterPos.setY(c);
    else
        SplitterPos.setX(c);
}

QRect TOrvDockTree::SplitterBarRect() const
{
    const TOrvDockZone *z = SplitterZone;
    if (!z)
        return QRect();
    // The bar is centred on the drag position and spans the zone across the direction of the drag.
    if (z->EnclosingZone->Orientation == TDockOrientation::Horizontal)
        return QRect(StartAlong(z, TDockOrientation::Vertical), SplitterPos.y() - SplitterWidth / 2,
                     ExtentAlong(z, TDockOrientation::Vertical), SplitterWidth);
    return QRect(SplitterPos.x() - SplitterWidth / 2, StartAlong(z, TDockOrientation::Horizontal), SplitterWidth,
                 ExtentAlong(z, TDockOrientation::Horizontal));
}

void TOrvDockTree::EndSplitterDrag()
{
    TOrvDockZone *z = SplitterZone;
    if (!z)
        return;
    const bool horizontal = z->EnclosingZone->Orientation == TDockOrientation::Horizontal;
    // The position is the middle of the bar, the limit its far edge, so 150 with a width of 4
    // becomes 152.
    z->ZoneLimit = (horizontal ? SplitterPos.y() : SplitterPos.x()) + SplitterWidth / 2;
    // Zones behind the splitter may have to reach the outer edge again, so the limits are settled
    // before the controls are placed.
    StretchLastZones(z->EnclosingZone);
    PlaceZones(z->EnclosingZone);
    SplitterZone = nullptr;
}

// -------------------------------------------------------------- stream

QByteArray TOrvDockTree::SaveToStream() const
{
    QByteArray data;
    QDataStream s(&data, QIODevice::WriteOnly);
    // Pins the encoding, so the bytes do not depend on the Qt version in use. LoadFromStream must
    // name the same one.
    s.setVersion(QDataStream::Qt_6_0);
    s << docktree_cpp::streamMagic << docktree_cpp::streamVersion << qint32(RootSpan);
    const std::vector<IDockControl *> controls = site_->Controls();
    const std::function<void(const TOrvDockZone *)> write = [&](const TOrvDockZone *z) {
        const auto it = std::find(controls.begin(), controls.end(), z->Client);
        // A client is stored as its place in the site's control list, -1 for an inner zone, so the
        // site must offer its controls in the same order when the stream is loaded.
        const qint32 index = z->Client && it != controls.end() ? qint32(it - controls.begin()) : -1;
        // Each zone writes its child count before its children, which is how the reader knows
        // where a level ends.
        s << qint32(z->Orientation) << qint32(z->ZoneLimit) << qint32(z->SavedSize) << index
          << qint32(z->ChildCount());
        for (const TOrvDockZone *c = z->FirstChildZone; c; c = c->NextZone)
            write(c);
    };
    write(root_);
    return data;
}

void TOrvDockTree::LoadFromStream(const QByteArray &Data)
{
    QDataStream s(Data);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    qint32 span = 0;
    s >> magic >> version >> span;
    if (s.status() != QDataStream::Ok || magic != docktree_cpp::streamMagic || version != docktree_cpp::streamVersion)
        throw EReadError(QStringLiteral("Dock layout: not a dock tree stream"));
    const std::vector<IDockControl *> controls = site_->Controls();
    // Marks controls already given to a zone, since one control may hold just one.
    std::vector<bool> used(controls.size(), false);
    const auto bad = [](const char *what) {
        throw EReadError(QStringLiteral("Dock layout: ") + QString::fromLatin1(what));
    };
    int budget = 100000; // zones, against a damaged count
    const std::function<TOrvDockZone *(TOrvDockZone *, int)> read = [&](TOrvDockZone *parent,
                                                                      int depth) -> TOrvDockZone * {
        qint32 o = 0, limit = 0, saved = 0, index = 0, count = 0;
        s >> o >> limit >> saved >> index >> count;
        if (s.status() != QDataStream::Ok)
            bad("the stream ends early");
        // The depth limit bounds the recursion, as the budget bounds the number of zones.
        if (o < 0 || o > 2 || count < 0 || --budget < 0 || depth > 64)
            bad("a zone is damaged");
        auto *z = newZone();
        z->Orientation = TDockOrientation(o);
        z->ZoneLimit = limit;
        z->SavedSize = saved;
        z->EnclosingZone = parent;
        try {
            if (index >= 0) {
                // A zone with a client must be a leaf, must not be the root, and its control must
                // exist and be unused.
                if (size_t(index) >= controls.size() || used[size_t(index)] || count > 0 || !parent)
                    bad("a zone names no control of the site");
                used[size_t(index)] = true;
                z->Client = controls[size_t(index)];
            } else if (parent && (count < 2 || o == 0 || o == qint32(parent->Orientation))) {
                bad("an inner zone is damaged");
            }
            TOrvDockZone *prev = nullptr;
            for (qint32 i = 0; i < count; ++i) {
                TOrvDockZone *c = read(z, depth + 1);
                c->PrevZone = prev;
                if (prev)
                    prev->NextZone = c;
                else
                    z->FirstChildZone = c;
                prev = c;
            }
        } catch (...) {
            // Cut off from the parent first: z is not in its child list yet, and discardSubtree
            // would otherwise clear the parent's FirstChildZone and lose the siblings already
            // read.
            z->EnclosingZone = nullptr;
            discardSubtree(z);
            throw;
        }
        return z;
    };
    TOrvDockZone *saved = root_;
    root_ = nullptr;
    TOrvDockZone *loaded = nullptr;
    {
        // Puts the present tree back whether the reading succeeds or throws, so a damaged stream
        // leaves the layout as it was.
        const auto restore = OnScopeExit([&] { root_ = saved; });
        loaded = read(nullptr, 0);
    }
    // A root may lack an orientation only with at most one child, as there is nothing to divide
    // then.
    if (loaded->Client || (loaded->Orientation == TDockOrientation::None && loaded->ChildCount() > 1)) {
        discardSubtree(loaded);
        bad("the root is damaged");
    }
    // The old tree goes only now that the new one is complete and checked. Controls the stream
    // does not name are left without a zone.
    discardSubtree(root_);
    root_ = loaded;
    RootSpan = span;
    // Forgets the last size, so the next Relayout is not skipped as unchanged and fits the loaded
    // limits to the present site.
    lastClientRect_ = QRect();
    PlaceAll();
    site_->Invalidate();
}
