#pragma once
// The dock tree: the layout engine of a dock site.  The docked clients of
// one site stand in a tree of zones: every leaf zone holds one client; an
// inner zone divides its area into rows stacked from top to bottom
// (Horizontal) or into columns side by side (Vertical).  Neighbouring zones
// are separated by a splitter band of 4 pixels and every client has a
// grabber strip of 12 pixels (caption area and close button) on its top, or
// on its left in a site aligned to the top or bottom.
//
// Geometry only: the site and its controls are reached through IDockSite
// and IDockControl, so the tree runs without windows (the widgets library
// gives the site widget).  Coordinates are the site's client coordinates.
// Zone limits: the far edge of a zone along its enclosing zone's
// orientation; for the root, its extent across its own orientation.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QByteArray>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>

#include <functional>
#include <vector>

enum class TDockOrientation { None = 0, Horizontal = 1, Vertical = 2 };
// Drop sides (alignments).
enum TDockAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

// Hit codes.
constexpr int dhtNowhere = 0;
constexpr int dhtClient = 1;
constexpr int dhtCaption = 2;
constexpr int dhtSplitter = 18;
constexpr int dhtClose = 20;

// What the tree needs of a docked control.
class IDockControl
{
public:
    virtual ~IDockControl() = default;
    virtual QRect BoundsRect() const = 0;
    virtual void SetBoundsRect(const QRect &Rect) = 0;
    virtual bool Visible() const = 0;
    virtual void SetDockOrientation(TDockOrientation Value) = 0;
    virtual TDockOrientation DockOrientation() const = 0;
    // The control's size when it is not docked (a site that sizes itself).
    virtual QSize UndockedSize() const { return BoundsRect().size(); }
};

// What the tree needs of its site.
class IDockSite
{
public:
    virtual ~IDockSite() = default;
    // The client rectangle as the site adjusts it.
    virtual QRect AdjustedClientRect() const = 0;
    virtual TDockAlign Align() const = 0;
    virtual bool AutoSize() const { return false; }
    virtual bool Loading() const { return false; }
    // The site's controls in index order.
    virtual std::vector<IDockControl *> Controls() const = 0;
    // The control is docked in this site.
    virtual bool IsDockClient(const IDockControl *Control) const = 0;
    virtual void Invalidate() {}
    virtual QPoint ClientToScreen(const QPoint &P) const { return P; }
};

// The operations the docking calls on a site's dock manager.
class IDockManager
{
public:
    virtual ~IDockManager() = default;
    virtual void BeginLayoutUpdate() = 0;
    virtual void EndLayoutUpdate() = 0;
    virtual QRect GetClientBounds(const IDockControl *Control) const = 0;
    virtual void InsertClient(IDockControl *Control, TDockAlign Side, IDockControl *Target) = 0;
    virtual void GetDropRect(const IDockControl *Client, const IDockControl *Target, TDockAlign Side,
                             QRect &Rect) const = 0;
    virtual void RemoveClient(IDockControl *Control) = 0;
    virtual void Relayout(bool Force) = 0;
};

class TOrvDockTree;

class TOrvDockZone
{
public:
    explicit TOrvDockZone(TOrvDockTree *Tree) : Tree(Tree) {}
    IDockControl *Client = nullptr;
    TOrvDockZone *FirstChildZone = nullptr;
    TOrvDockZone *NextZone = nullptr;
    TDockOrientation Orientation = TDockOrientation::None;
    TOrvDockZone *EnclosingZone = nullptr;
    TOrvDockZone *PrevZone = nullptr;
    TOrvDockTree *Tree;
    int ZoneLimit = 0;
    int SavedSize = 0;

    bool IsShown() const;
    TOrvDockZone *FirstShownChild() const;
    TOrvDockZone *NextShown() const;
    TOrvDockZone *PrevShown() const;
    int ChildCount() const;
    int ShownChildCount() const;
    TOrvDockZone *LastChild() const;
};

class TOrvDockTree : public IDockManager
{
public:
    // Takes the site's controls in index order (each inserted to the left
    // of nothing), then places them.
    explicit TOrvDockTree(IDockSite *Site);
    ~TOrvDockTree() override;
    TOrvDockTree(const TOrvDockTree &) = delete;
    TOrvDockTree &operator=(const TOrvDockTree &) = delete;

    static constexpr int DefaultSplitterWidth = 4;
    static constexpr int DefaultGrabberSize = 12;
    // The smallest size a restored zone leaves its neighbour.
    int MinRestoreSize() const { return GrabberSize + SplitterWidth + 14; }

    int SplitterWidth = DefaultSplitterWidth;
    int GrabberSize = DefaultGrabberSize;
    bool GrabbersOnTop = true;
    IDockSite *Site() const { return site_; }
    TOrvDockZone *RootZone() const { return root_; }
    int RootSpan = 0;
    int UpdateDepth = 0;

    // ---- the dock manager
    void BeginLayoutUpdate() override;
    void EndLayoutUpdate() override;
    QRect GetClientBounds(const IDockControl *Control) const override;
    void InsertClient(IDockControl *Control, TDockAlign Side, IDockControl *Target) override;
    void GetDropRect(const IDockControl *Client, const IDockControl *Target, TDockAlign Side,
                     QRect &Rect) const override;
    void RemoveClient(IDockControl *Control) override;
    void Relayout(bool Force) override;

    // The room of a control's grabber taken from its rectangle.
    virtual void AddGrabberRoom(const IDockControl *Control, QRect &R) const;
    // The client at a point and the hit code there.
    virtual IDockControl *ClientAtPoint(const QPoint &P, int &HitCode) const;
    // The grabber's frame of a control: where its grabber is painted.
    QRect FrameRect(const IDockControl *Control) const;
    // The close button's square in a frame rectangle.
    QRect CloseButtonRect(const QRect &Frame) const;

    // ---- zones
    TOrvDockZone *ZoneOf(const IDockControl *Control) const;
    TOrvDockZone *ZoneAtPoint(const QPoint &P, int &HitCode) const;
    void PlaceZones(TOrvDockZone *From);
    void PlaceAll();
    void StretchLastZones(TOrvDockZone *From);
    // A docked control was shown or hidden.
    void ShowHideClient(IDockControl *Control, bool Show);

    // ---- zone quantities
    int StartAlong(const TOrvDockZone *Z, TDockOrientation O) const;
    int ExtentAlong(const TOrvDockZone *Z, TDockOrientation O) const;
    int Start(const TOrvDockZone *Z) const;
    int Extent(const TOrvDockZone *Z) const;
    int EffectiveLimit(const TOrvDockZone *Z) const;
    bool IsOriented(const TOrvDockZone *Z) const;

    // ---- splitter drag
    void StartSplitterDrag(TOrvDockZone *Z, const QPoint &P);
    void MoveSplitter(const QPoint &P);
    void EndSplitterDrag();
    void CancelSplitterDrag() { SplitterZone = nullptr; }
    // The bar shown while dragging (empty without a drag).
    QRect SplitterBarRect() const;
    TOrvDockZone *SplitterZone = nullptr;
    QPoint SplitterPos;

    // ---- the stored form of the zone tree: orientations, limits and saved
    // sizes, with each client as its index among the site's controls.
    QByteArray SaveToStream() const;
    // Rebuilds the zones over the site's controls; EReadError on a damaged
    // stream (the tree is then left as it was).
    void LoadFromStream(const QByteArray &Data);

private:
    TOrvDockZone *newZone();
    void discardSubtree(TOrvDockZone *Z);
    void visitZones(TOrvDockZone *From, const std::function<void(TOrvDockZone *)> &Action);
    void placeControl(TOrvDockZone *Z);
    void spreadChildren(TOrvDockZone *Z);
    void pushLimit(TOrvDockZone *Z, int L);
    void repairLimits(TOrvDockZone *Z);
    void stretch(TOrvDockZone *Z);
    void addSibling(TOrvDockZone *NewZone, TOrvDockZone *Sibling, bool Last);
    void wrapInNewParent(TOrvDockZone *NewZone, TOrvDockZone *Sibling, TDockOrientation O, bool Last);
    void deleteZone(TOrvDockZone *Z);
    void collapseZone(TOrvDockZone *Z);
    void restoreZone(TOrvDockZone *Z);
    TDockAlign sideFor(const IDockControl *Control, const IDockControl *Target) const;
    IDockControl *childAtPoint(const QPoint &P) const;
    int nextStop(const TOrvDockZone *Z) const;
    void clampSplitterPos();
    int shownDockClients() const;
    int dockClients() const;
    TDockOrientation governing(const TOrvDockZone *Z) const;

    IDockSite *site_;
    TOrvDockZone *root_;
    QRect lastClientRect_;
    double limitScale_ = 0.5;
    TDockOrientation scaleOrientation_ = TDockOrientation::None;
    int limitShift_ = 0;
};

// Orientation and insert-after of a drop side.
TDockOrientation DockSideOrientation(TDockAlign Side);
bool DockSideInsertsAfter(TDockAlign Side);
