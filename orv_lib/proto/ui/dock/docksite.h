#pragma once
// The dock site: a widget whose docked child widgets stand in a dock tree
// (zones with splitters and grabbers).  The site's dock manager
// (TMyDockManager) is an event filter on the site: it paints the grabbers
// (caption text and the style's close glyph) and the splitter bands, shows
// a dragged splitter as a rubber band, sets the splitter cursor, closes a
// client from its close button, floats it on a double click of its caption
// and shows its caption as the grabber's tooltip.  A docked client that is
// hidden gives its room to its neighbour and takes it back when shown.

#include "orv_lib/proto/dock/docktree.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <set>

class QRubberBand;
class TOrvDockSite;

// A docked widget as the tree sees it.
class TDockWidgetControl : public IDockControl
{
public:
    explicit TDockWidgetControl(QWidget *Widget) : widget_(Widget) {}
    QRect BoundsRect() const override;
    void SetBoundsRect(const QRect &Rect) override;
    bool Visible() const override;
    void SetDockOrientation(TDockOrientation Value) override { orientation_ = Value; }
    TDockOrientation DockOrientation() const override { return orientation_; }
    QSize UndockedSize() const override { return undocked_; }
    QWidget *Widget() const { return widget_; }
    QSize undocked_;

private:
    QPointer<QWidget> widget_;
    TDockOrientation orientation_ = TDockOrientation::None;
};

// The site widget as the tree sees it: its child widgets in order, the
// ones docked in it, its contents rectangle.
class TDockWidgetSite : public IDockSite
{
public:
    explicit TDockWidgetSite(TOrvDockSite *Site) : site_(Site) {}
    ~TDockWidgetSite() override;
    QRect AdjustedClientRect() const override;
    TDockAlign Align() const override;
    std::vector<IDockControl *> Controls() const override;
    bool IsDockClient(const IDockControl *Control) const override;
    void Invalidate() override;
    QPoint ClientToScreen(const QPoint &P) const override;

    // The tree's control of a child widget (made on first use).
    TDockWidgetControl *ControlOf(const QWidget *Widget) const;
    void Forget(const QWidget *Widget);
    std::set<const IDockControl *> Docked;

private:
    TOrvDockSite *site_;
    mutable QHash<const QWidget *, TDockWidgetControl *> controls_;
};

namespace docksite_detail {
// Makes the site's view exist before the tree that reads it.
struct SiteHolder {
    explicit SiteHolder(TOrvDockSite *site) : View(site) {}
    TDockWidgetSite View;
};
} // namespace docksite_detail

// The dock manager of a site widget: the dock tree, and the event filter
// on the site that paints and handles the mouse.
class TMyDockManager : public QObject, private docksite_detail::SiteHolder, public TOrvDockTree
{
    Q_OBJECT
public:
    explicit TMyDockManager(TOrvDockSite *Site);
    ~TMyDockManager() override;

    TDockWidgetSite *SiteView() { return &View; }
    TDockWidgetControl *ControlOf(const QWidget *Widget) { return SiteView()->ControlOf(Widget); }
    void Dock(QWidget *Client, TDockAlign Side, QWidget *Target);
    void Undock(QWidget *Client);
    bool IsDocked(const QWidget *Widget);
    // Floats a client: undocked, a window of its own at the same place.
    void Float(QWidget *Client);
    // The splitter bar shown while a splitter is dragged.
    QRubberBand *SplitterBand() const { return band_; }
    // A locked layout shows no grabbers (no room, no painting).
    bool ShowGrabbers = true;
    void AddGrabberRoom(const IDockControl *Control, QRect &R) const override
    {
        if (ShowGrabbers)
            TOrvDockTree::AddGrabberRoom(Control, R);
    }
    // Whether a client's close button is active (unset: every one is).
    std::function<bool(QWidget *Client)> CanCloseClient;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintSite();
    void clientDestroyed(QObject *object);

    TOrvDockSite *site_;
    QRubberBand *band_;
};

class TOrvDockSite : public QWidget
{
    Q_OBJECT
public:
    // The alignment is fixed at creation: a site aligned to the top or the
    // bottom has its grabbers on the left of its clients.
    explicit TOrvDockSite(QWidget *parent = nullptr, TDockAlign Align = alClient);
    ~TOrvDockSite() override;

    // Docks Client (made a child of the site and shown) beside, above,
    // below or into Target (nullptr: beside everything).
    void DockClient(QWidget *Client, TDockAlign Side, QWidget *Target = nullptr);
    void UndockClient(QWidget *Client);
    TMyDockManager *DockManager() const { return manager_.get(); }
    // Where a window dragged over the site would go (screen coordinates).
    QRect DropRect(QWidget *Client, QWidget *Target, TDockAlign Side) const;

    TDockAlign SiteAlign() const { return align_; }

private:
    const TDockAlign align_;
    std::unique_ptr<TMyDockManager> manager_;
};
