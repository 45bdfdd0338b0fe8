/*
 * Keeps the child widgets of a site in a tree of dock zones, paints the bands and grabbers around
 * them, and turns mouse events into splitter drags, closing and floating. The tree knows a widget
 * only through its TDockWidgetControl, made by the site's view on first use and kept until Forget
 * or the view's end. DockClient and UndockClient go through the manager, which changes the view's
 * Docked set, the tree and its hooks on the client together. As an event filter on the site, the
 * manager asks the tree which zone and part lie under the mouse before it acts.
 */
#include "orv_lib/proto/ui/dock/docksite.h"

#include "orv_lib/common/ui/forms/formfactory.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QRubberBand>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolTip>

#include <functional>

namespace docksite_cpp {
QString captionOf(const QWidget *w)
{
    return w->windowTitle().isEmpty() ? w->objectName() : w->windowTitle();
}
} // namespace docksite_cpp

// ---------------------------------------------------------------- control

QRect TDockWidgetControl::BoundsRect() const { return widget_ ? widget_->geometry() : QRect(); }

// widget_ is a QPointer, so once the widget is destroyed this does nothing and BoundsRect() gives
// an empty rectangle.
void TDockWidgetControl::SetBoundsRect(const QRect &Rect)
{
    if (widget_)
        widget_->setGeometry(Rect);
}

// Tests isHidden() and not isVisible(): a client inside a site that is not on screen yet still
// counts as visible and keeps its room.
bool TDockWidgetControl::Visible() const { return widget_ && !widget_->isHidden(); }

// ------------------------------------------------------------------- site

TDockWidgetSite::~TDockWidgetSite() { qDeleteAll(controls_); }

// Contents margins set on the site stay free of clients.
QRect TDockWidgetSite::AdjustedClientRect() const { return site_->contentsRect(); }
TDockAlign TDockWidgetSite::Align() const { return site_->SiteAlign(); }

// Lists child widgets whether docked or not, so callers must ask IsDockClient as well. Child
// windows and the splitter's rubber band, itself a child of the site, are left out.
std::vector<IDockControl *> TDockWidgetSite::Controls() const
{
    std::vector<IDockControl *> v;
    for (QObject *o : site_->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && !w->isWindow() && !qobject_cast<QRubberBand *>(w))
            v.push_back(ControlOf(w));
    }
    return v;
}

bool TDockWidgetSite::IsDockClient(const IDockControl *Control) const { return Docked.count(Control) > 0; }
void TDockWidgetSite::Invalidate() { site_->update(); }
QPoint TDockWidgetSite::ClientToScreen(const QPoint &P) const { return site_->mapToGlobal(P); }

// The tree and Docked compare control pointers, so a widget must get the same control on each call
// until Forget drops it. The control is made even for a widget that is not docked; its
// UndockedSize() is then still an invalid QSize.
TDockWidgetControl *TDockWidgetSite::ControlOf(const QWidget *Widget) const
{
    auto it = controls_.find(Widget);
    if (it == controls_.end())
        it = controls_.insert(Widget, new TDockWidgetControl(const_cast<QWidget *>(Widget)));
    return it.value();
}

// Deletes the control, so the tree must have let go of it first (RemoveClient). Does nothing for
// an unknown widget.
void TDockWidgetSite::Forget(const QWidget *Widget)
{
    if (TDockWidgetControl *c = controls_.take(Widget)) {
        Docked.erase(c);
        delete c;
    }
}

// ---------------------------------------------------------------- manager

TMyDockManager::TMyDockManager(TOrvDockSite *Site)
    : QObject(nullptr), docksite_detail::SiteHolder(Site), TOrvDockTree(&View), site_(Site),
      band_(new QRubberBand(QRubberBand::Line, Site))
{
    band_->hide();
    // Without tracking, moves arrive only while a button is down and the splitter cursor would not
    // appear on hover.
    Site->setMouseTracking(true);
    Site->installEventFilter(this);
}

TMyDockManager::~TMyDockManager()
{
    site_->removeEventFilter(this);
    // Docked holds only controls made by ControlOf, which makes the cast valid. Widget() is null
    // for a widget already destroyed.
    for (const IDockControl *c : SiteView()->Docked)
        if (QWidget *w = static_cast<const TDockWidgetControl *>(c)->Widget())
            w->removeEventFilter(this);
}

bool TMyDockManager::IsDocked(const QWidget *Widget) { return SiteView()->Docked.count(ControlOf(Widget)) > 0; }

// Also moves a client already docked here: its zone is inserted anew, while the hooks and the
// remembered undocked size stay as they were.
void TMyDockManager::Dock(QWidget *Client, TDockAlign Side, QWidget *Target)
{
    TDockWidgetControl *c = ControlOf(Client);
    if (Client->parentWidget() != site_) {
        // Taken before the widget joins the site, as the layout will resize it; a client that is
        // already a child keeps the size noted earlier.
        c->undocked_ = Client->size();
        Client->setParent(site_);
    }
    Client->show();
    // Connecting again for a client docked before would run clientDestroyed twice when it dies.
    const bool known = SiteView()->Docked.count(c) > 0;
    SiteView()->Docked.insert(c);
    InsertClient(c, Side, Target ? ControlOf(Target) : nullptr);
    if (!known) {
        Client->installEventFilter(this);
        QObject::connect(Client, &QObject::destroyed, this, [this](QObject *o) { clientDestroyed(o); });
    }
}

// Takes the client out of the tree and removes the hooks set by Dock. The widget stays a child of
// the site and keeps its control, so the caller has to reparent or hide it.
void TMyDockManager::Undock(QWidget *Client)
{
    TDockWidgetControl *c = ControlOf(Client);
    RemoveClient(c);
    SiteView()->Docked.erase(c);
    Client->removeEventFilter(this);
    QObject::disconnect(Client, &QObject::destroyed, this, nullptr);
}

void TMyDockManager::clientDestroyed(QObject *object)
{
    // The QWidget part is already destroyed when this signal comes, so the pointer serves only as
    // a key and must not be used as a widget.
    auto *w = static_cast<QWidget *>(object);
    TDockWidgetControl *c = ControlOf(w);
    // Ends a drag on the zone of this client before RemoveClient takes the zone away.
    if (SplitterZone && SplitterZone->Client == c)
        CancelSplitterDrag();
    RemoveClient(c);
    SiteView()->Forget(w);
}

void TMyDockManager::Float(QWidget *Client)
{
    // Read while the client still has its place in the site; after the reparenting it could no
    // longer be worked out. setParent() also hides the widget, hence the show() below.
    const QPoint at = Client->mapToGlobal(QPoint(0, 0));
    Undock(Client);
    Client->setParent(nullptr, Qt::Tool);
    Client->move(at);
    Client->show();
}

void TMyDockManager::paintSite()
{
    QPainter p(site_);
    const QPalette &pal = site_->palette();
    // Splitter bands between shown neighbours.
    const std::function<void(TOrvDockZone *)> bands = [&](TOrvDockZone *z) {
        for (; z; z = z->NextZone) {
            if (z->EnclosingZone && z->IsShown() && z->NextShown()) {
                // The band takes the last SplitterWidth pixels before the zone's limit: with a
                // limit of 200 and a width of 4 it covers 196 to 199. In a Horizontal parent the
                // limit is a y position, otherwise an x position.
                const int lim = EffectiveLimit(z);
                const QRect band =
                    z->EnclosingZone->Orientation == TDockOrientation::Horizontal
                        ? QRect(StartAlong(z, TDockOrientation::Vertical), lim - SplitterWidth,
                                ExtentAlong(z, TDockOrientation::Vertical), SplitterWidth)
                        : QRect(lim - SplitterWidth, StartAlong(z, TDockOrientation::Horizontal), SplitterWidth,
                                ExtentAlong(z, TDockOrientation::Horizontal));
                p.fillRect(band, pal.color(QPalette::Mid));
            }
            bands(z->FirstChildZone);
        }
    };
    if (RootZone() && RootZone()->Orientation != TDockOrientation::None)
        bands(RootZone()->FirstChildZone);

    // Grabbers: caption and close glyph.
    if (!ShowGrabbers)
        return;
    QFont f = site_->font();
    f.setPixelSize(GrabberSize - 2);
    p.setFont(f);
    const QFontMetrics fm(f);
    const QIcon close = site_->style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, site_);
    for (IDockControl *ic : SiteView()->Controls()) {
        if (!ic->Visible() || !SiteView()->IsDockClient(ic) || !ZoneOf(ic))
            continue;
        const QWidget *w = static_cast<TDockWidgetControl *>(ic)->Widget();
        const QRect frame = FrameRect(ic);
        const QRect button = CloseButtonRect(frame);
        QRect strip, text;
        if (GrabbersOnTop) {
            strip = QRect(frame.left(), frame.top(), frame.width(), GrabberSize);
            // Leaves 3 pixels free at both ends: with the strip starting at 0 and the button at
            // 180, the text covers 3 to 176.
            text = QRect(strip.left() + 3, strip.top(), button.left() - strip.left() - 6, GrabberSize);
        } else {
            strip = QRect(frame.left(), frame.top(), GrabberSize, frame.height());
            // The text starts below the button: with the button's bottom at 12 and the strip's at
            // 99, it begins at 15 and is 82 high, ending at 96.
            text = QRect(strip.left(), button.bottom() + 3, GrabberSize, strip.bottom() - button.bottom() - 5);
        }
        p.fillRect(strip, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(strip.bottomLeft(), strip.bottomRight());
        close.paint(&p, button, Qt::AlignCenter,
                    !CanCloseClient || CanCloseClient(const_cast<QWidget *>(w)) ? QIcon::Normal : QIcon::Disabled);
        p.setPen(pal.color(QPalette::ButtonText));
        const QString caption = docksite_cpp::captionOf(w);
        if (GrabbersOnTop) {
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(caption, Qt::ElideRight, text.width()));
        } else {
            p.save();
            // With the origin at the bottom left and a turn of -90 degrees, the text runs upwards.
            // Width and height therefore swap: the strip's text height is the length of the line
            // and the limit for eliding.
            p.translate(text.left(), text.bottom());
            p.rotate(-90);
            p.drawText(QRect(0, 0, text.height(), text.width()), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(caption, Qt::ElideRight, text.height()));
            p.restore();
        }
    }
}

bool TMyDockManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != site_) {
        // A docked client shown or hidden.
        auto *w = qobject_cast<QWidget *>(watched);
        // ShowToParent and HideToParent come when the client itself is shown or hidden, not when
        // the whole site is, so hiding the site leaves the layout alone.
        if (w && w->parentWidget() == site_ && IsDocked(w)) {
            if (event->type() == QEvent::ShowToParent)
                ShowHideClient(ControlOf(w), true);
            else if (event->type() == QEvent::HideToParent)
                ShowHideClient(ControlOf(w), false);
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::Paint:
        // Returning false lets the site's own paintEvent run afterwards.
        paintSite();
        return false;
    case QEvent::Resize:
        Relayout(false);
        return false;
    case QEvent::MouseMove: {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        // SplitterZone is set while a drag runs; moves then go to the splitter alone and the
        // cursor is left as it is.
        if (SplitterZone) {
            MoveSplitter(pos);
            band_->setGeometry(SplitterBarRect());
            return true;
        }
        int code = 0;
        const TOrvDockZone *z = ZoneAtPoint(pos, code);
        if (code == dhtSplitter)
            site_->setCursor(z->EnclosingZone->Orientation == TDockOrientation::Horizontal ? Qt::SplitVCursor
                                                                                             : Qt::SplitHCursor);
        else
            site_->unsetCursor();
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            return false;
        int code = 0;
        TOrvDockZone *z = ZoneAtPoint(me->position().toPoint(), code);
        if (code == dhtSplitter) {
            StartSplitterDrag(z, me->position().toPoint());
            band_->setGeometry(SplitterBarRect());
            band_->show();
            band_->raise();
            return true;
        }
        // The press is not consumed, so it can still serve other handlers.
        if (code == dhtCaption && z->Client)
            static_cast<TDockWidgetControl *>(z->Client)->Widget()->setFocus(Qt::MouseFocusReason);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            return false;
        if (SplitterZone) {
            band_->hide();
            EndSplitterDrag();
            return true;
        }
        int code = 0;
        TOrvDockZone *z = ZoneAtPoint(me->position().toPoint(), code);
        if (code == dhtClose && z->Client) {
            QWidget *w = static_cast<TDockWidgetControl *>(z->Client)->Widget();
            // A plain widget is only hidden: it stays docked, and its HideToParent event makes the
            // tree give its room away until it is shown again.
            if (dynamic_cast<TForm *>(w))
                w->close(); // its close handling may refuse
            else
                w->hide();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        int code = 0;
        TOrvDockZone *z = ZoneAtPoint(me->position().toPoint(), code);
        if (code == dhtCaption && z->Client) {
            // Floating removes the client's zone, so a drag still open is dropped and its band
            // hidden first.
            CancelSplitterDrag();
            band_->hide();
            Float(static_cast<TDockWidgetControl *>(z->Client)->Widget());
            return true;
        }
        return false;
    }
    case QEvent::ToolTip: {
        auto *he = static_cast<QHelpEvent *>(event);
        int code = 0;
        IDockControl *c = ClientAtPoint(he->pos(), code);
        if (c && (code == dhtCaption || code == dhtClose)) {
            // FrameRect limits the tip to this client: it goes away when the mouse leaves that
            // rectangle.
            QToolTip::showText(he->globalPos(), docksite_cpp::captionOf(static_cast<TDockWidgetControl *>(c)->Widget()),
                               site_, FrameRect(c));
            return true;
        }
        if (code == dhtSplitter) {
            QToolTip::hideText();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// ------------------------------------------------------------ site widget

TOrvDockSite::TOrvDockSite(QWidget *parent, TDockAlign Align)
    : QWidget(parent), align_(Align), manager_(std::make_unique<TMyDockManager>(this))
{
}

// The manager goes before the QWidget base deletes the child widgets, so their destroyed signals
// no longer reach clientDestroyed.
TOrvDockSite::~TOrvDockSite() { manager_.reset(); }

void TOrvDockSite::DockClient(QWidget *Client, TDockAlign Side, QWidget *Target)
{
    manager_->Dock(Client, Side, Target);
}

void TOrvDockSite::UndockClient(QWidget *Client) { manager_->Undock(Client); }

// A null Client or Target is passed on as null. The result stays an empty rectangle if the tree
// does not fill it in.
QRect TOrvDockSite::DropRect(QWidget *Client, QWidget *Target, TDockAlign Side) const
{
    QRect r;
    manager_->GetDropRect(Client ? manager_->ControlOf(Client) : nullptr,
                          Target ? manager_->ControlOf(Target) : nullptr, Side, r);
    return r;
}
