/*
 * Implements dock windows that lie side by side in dock sites, gather as pages of tabbed bars,
 * float in tool windows or fill collapsible panels around a form. A drag starts in the event
 * filter of TBaseDockHost, passes through BeginDrag, DragOver and EndDrag of the factory and ends
 * in a DockDrop that moves the widget. Hosts notice arriving and leaving children through child
 * events, handled one event loop turn later. Windows register with the factory when built and
 * leave it when destroyed, so the factory must outlive them.
 */
#include "orv_lib/proto/ui/dock/dockforms.h"

#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/dock/docksite.h"

#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtGui/QCloseEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QRubberBand>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace dockforms_cpp {

// Thickness in pixels of the bar beside an open sticky panel; a collapsed or hidden panel gets
// none.
constexpr int SplitterSize = 3;
// Largest gap in pixels, itself included, at which a floating host attaches to an edge of the
// form.
constexpr int SnapDistance = 50;
// The strip along a side of the form where a collapsed sticky panel takes
// a dragged window.
constexpr int StickyCatchSize = 12;

IDockWindow *asDockWindow(QWidget *w) { return dynamic_cast<IDockWindow *>(w); }

// The window a dock window sits in: the first dock window or page bar up
// its parents, or the factory's owner; nullptr for a top-level window.
IDockWindow *dockParentOf(const QWidget *w, TFormDockFactory *factory)
{
    if (!w || w->isWindow())
        return nullptr;
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        // The owner widget is represented by the factory's own window object, so it is matched
        // before the cast is tried.
        if (factory && p == factory->OwnerWidget())
            return factory->OwnerWindow();
        if (IDockWindow *d = asDockWindow(p))
            return d;
        // The search ends at a window boundary. The window itself has been tested by then, so a
        // floating host is still found.
        if (p->isWindow())
            return nullptr;
    }
    return nullptr;
}

QWidget *ownerWindowOf(TFormDockFactory *factory) { return factory->OwnerWidget()->window(); }

// A widget counts as its own ancestor; dropTarget relies on this when the mouse is right over the
// dragged window.
bool isAncestor(const QWidget *ancestor, const QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

// A window leaving a dock site leaves its dock tree first.
void undockFromSite(QWidget *w)
{
    if (auto *site = qobject_cast<TOrvDockSite *>(w->parentWidget()); site && site->DockManager()->IsDocked(w))
        site->UndockClient(w);
}

// A name no window of the factory has: Prefix + N.
QString uniqueName(TFormDockFactory *factory, const QString &prefix)
{
    // With DockHost1 and DockHost2 taken, the prefix DockHost gives DockHost3.
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!factory->FindWindow(name, QString()))
            return name;
    }
}

// A page bar holding a widget as one of its pages.
THostPageBar *pageBarOf(const QWidget *w)
{
    if (!w || w->isWindow())
        return nullptr;
    // QTabWidget keeps its pages in an inner stacked widget, so the bar is the grandparent of a
    // page, not its parent.
    QWidget *stack = w->parentWidget();
    return stack ? qobject_cast<THostPageBar *>(stack->parentWidget()) : nullptr;
}

} // namespace dockforms_cpp

// ------------------------------------------------------------ dock window

TBaseDockWindow::TBaseDockWindow(TFormDockFactory *Factory)
    : TForm(dockforms_cpp::ownerWindowOf(Factory)), factory_(Factory)
{
    setWindowFlags(Qt::Tool);
    resize(434, 320);
    QFont f = font();
    f.setFamily(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    // The derived parts are not built yet at this point, so InsertComponent must not count on
    // their overrides.
    factory_->InsertComponent(this);
}

TBaseDockWindow::~TBaseDockWindow()
{
    // Set before anything is torn down, because the event handlers test it. RemoveComponent may
    // have run already in closeEvent, so it has to accept a window it no longer knows.
    destroying_ = true;
    factory_->RemoveComponent(this);
}

void TBaseDockWindow::SetVisible(bool Value)
{
    // Showing a page whose tab is not current would lay it over the current page, so the request
    // is dropped; hiding is passed on.
    if (THostPageBar *bar = dockforms_cpp::pageBarOf(this); bar && Value && bar->currentWidget() != this)
        return;
    setVisible(Value);
}

QRect TBaseDockWindow::Bounds() const { return geometry(); }
void TBaseDockWindow::SetBounds(const QRect &Value) { setGeometry(Value); }

IDockWindow *TBaseDockWindow::DockParent() const { return dockforms_cpp::dockParentOf(this, factory_); }

void TBaseDockWindow::ManualDock(IDockWindow *Target, TDockAlign Side)
{
    QWidget *t = factory_->WidgetOf(Target);
    if (auto *host = dynamic_cast<TBaseDockHost *>(t))
        host->DockDrop(this, Side, nullptr);
    else if (auto *bar = qobject_cast<THostPageBar *>(t))
        bar->DockDrop(this);
    // A page bar wraps the window in an inner host and docks it there with alClient, which sets
    // this value too. The requested side is stored last so that it stands.
    DropAlignValue = Side;
}

// Deletes the window at once, unlike closeEvent, so the caller must not touch it afterwards.
// Settings are saved first, while the window still has its place, and not when the factory itself
// is going down.
void TBaseDockWindow::Free()
{
    if (IsDockableKind(DockKind()) && !factory_->Destroying())
        factory_->SaveLocalSettings(this);
    delete this;
}

void TBaseDockWindow::GetClient(int, IDockHost *&Host) { Host = nullptr; }

bool TBaseDockWindow::GetParentPageBar(IDockWindow *&PageBar)
{
    IDockWindow *p = DockParent();
    PageBar = p && p->DockKind() == TDockWindowKind::PageBar ? p : nullptr;
    return PageBar != nullptr;
}

void TBaseDockWindow::closeEvent(QCloseEvent *event)
{
    // A refusal leaves the window registered and visible, with its settings unsaved.
    if (!CanClose()) {
        event->ignore();
        return;
    }
    if (IsDockableKind(DockKind()) && !factory_->Destroying())
        factory_->SaveLocalSettings(this);
    event->accept();
    // Gone for the factory at once (its menu shows it closed), freed later.
    factory_->RemoveComponent(this);
    hide();
    // Qt is still inside this widget's close call, so the object has to survive until control is
    // back in the event loop.
    deleteLater();
}

void TBaseDockWindow::changeEvent(QEvent *event)
{
    TForm::changeEvent(event);
    if (event->type() != QEvent::WindowTitleChange || destroying_)
        return;
    // A title change climbs one level at a time: the host joins its clients' titles into its own
    // title, and that change arrives here again for the next level up.
    QWidget *p = factory_->WidgetOf(DockParent());
    if (auto *host = dynamic_cast<TBaseDockHost *>(p))
        host->UpdateCaption();
    else if (auto *bar = qobject_cast<THostPageBar *>(p))
        bar->RefreshPageBarCaption();
}

// -------------------------------------------------------------- dockable

TDockableForm::TDockableForm(TFormDockFactory *Factory, TDockClassInfo *Info) : TBaseDockWindow(Factory), info_(Info)
{
}

// The factory decides. ToggleDockClassForm raises CloseAllowed around its call of close(), which
// is how a close asked for there is told from others.
bool TDockableForm::CanClose() { return Factory()->DockableCanClose(this, CloseAllowed); }

// ------------------------------------------------------------- dock host

TBaseDockHost::TBaseDockHost(TFormDockFactory *Factory, TDockAlign Side)
    : TBaseDockWindow(Factory), site_(new TOrvDockSite(this, Side))
{
    site_->setObjectName(QStringLiteral("DockSite"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(site_);
    site_->DockManager()->ShowGrabbers = !Factory->IsLocked();
    // The close button of a grabber asks through this callback. A client that is not an IDockHost
    // may close here, while the host's own CanClose counts such a client as a refusal.
    site_->DockManager()->CanCloseClient = [](QWidget *w) {
        auto *h = dynamic_cast<IDockHost *>(w);
        return !h || h->CanClose();
    };
    // After the dock manager's filter, so this one sees the events first.
    site_->installEventFilter(this);
}

TBaseDockHost::~TBaseDockHost()
{
    destroying_ = true;
    // Without this the deletions below would send ChildRemoved events into a host that is going
    // away.
    site_->removeEventFilter(this);
    // A list of its own is needed, since each deletion changes the children of the site.
    const QList<QWidget *> clients = DockClients();
    for (QWidget *c : clients)
        delete c;
}

// Read from the site's children at each call and kept nowhere, so a client moved elsewhere is
// missing at once, even before the delayed ClientRemoved runs.
QList<QWidget *> TBaseDockHost::DockClients() const
{
    QList<QWidget *> list;
    for (QObject *o : site_->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && !w->isWindow() && dockforms_cpp::asDockWindow(w))
            list << w;
    return list;
}

TOrvDockTree *TBaseDockHost::DockManager() const { return site_->DockManager(); }

TOrvDockZone *TBaseDockHost::ZoneOfClient(IDockWindow *Client) const
{
    QWidget *w = Factory()->WidgetOf(Client);
    TMyDockManager *m = site_->DockManager();
    // Null unless the window is a direct child of this site and docked in its tree; a client
    // merely parented here has no zone.
    return w && w->parentWidget() == site_ && m->IsDocked(w) ? m->ZoneOf(m->ControlOf(w)) : nullptr;
}

// The two calls must be paired, or the layout stays suspended; CentreDock pairs them with a scope
// guard.
void TBaseDockHost::DisableAlign() { site_->DockManager()->BeginLayoutUpdate(); }
void TBaseDockHost::EnableAlign() { site_->DockManager()->EndLayoutUpdate(); }

void TBaseDockHost::UpdateCaption()
{
    if (!destroying_)
        RefreshHostCaption();
}

void TBaseDockHost::UpdateCaptionAlways() { RefreshHostCaption(); }

// Clients titled Log and Watch give the title "Log, Watch", and no clients give an empty one. A
// changed title also informs the parent through changeEvent.
void TBaseDockHost::RefreshHostCaption()
{
    QStringList parts;
    for (QWidget *c : DockClients())
        if (IDockWindow *d = dockforms_cpp::asDockWindow(c))
            parts << d->Caption();
    setWindowTitle(parts.join(QStringLiteral(", ")));
    site_->update();
}

// One client that refuses, or that is not an IDockHost, holds the whole host open. An empty host
// may close.
bool TBaseDockHost::CanClose()
{
    if (destroying_)
        return true;
    for (QWidget *c : DockClients()) {
        auto *h = dynamic_cast<IDockHost *>(c);
        if (!h || !h->CanClose())
            return false;
    }
    return true;
}

void TBaseDockHost::GetClient(int Index, IDockHost *&Host)
{
    const QList<QWidget *> clients = DockClients();
    Host = Index >= 0 && Index < clients.size() ? dynamic_cast<IDockHost *>(clients[Index]) : nullptr;
}

void TBaseDockHost::DockDrop(QWidget *Client, TDockAlign Side, QWidget *DropOn)
{
    // A temporary host with one client is replaced by that client.
    if (auto *temp = dynamic_cast<TTempHostForm *>(Client);
        temp && !IsSideHostKind(temp->DockKind()) && temp->DockClients().size() == 1)
        Client = temp->DockClients().first();
    // A neighbour from another site means nothing to this dock tree, so the client is docked
    // without one.
    if (DropOn && DropOn->parentWidget() != site_)
        DropOn = nullptr;
    // A client from another site leaves its old tree before it changes parent. A move inside this
    // site goes straight on to the docking call.
    if (Client->parentWidget() != site_)
        dockforms_cpp::undockFromSite(Client);
    // DropAt sets this flag for a single drop. It is cleared before docking, so neither a later
    // drop nor one after an exception inherits it.
    if (CentreDrop) {
        CentreDrop = false;
        CentreDock(Client, DropOn);
    } else {
        site_->DockClient(Client, Side, DropOn);
    }
    if (auto *w = dynamic_cast<TBaseDockWindow *>(Client))
        w->DropAlignValue = Side;
    RefreshHostCaption();
}

// Puts Client on a tab. A host that is itself a page with one client hands the drop to the bar it
// sits in, which avoids a bar nested inside a page. Where no bar is found, a new one takes the
// place of DropOn or, without DropOn, is docked into the site by itself.
void TBaseDockHost::CentreDock(QWidget *Client, QWidget *DropOn)
{
    THostPageBar *bar = nullptr;
    if (dockforms_cpp::pageBarOf(this) && DockClients().size() == 1)
        bar = dockforms_cpp::pageBarOf(this);
    else if (DropOn)
        bar = dockforms_cpp::pageBarOf(DropOn);
    if (!bar) {
        bar = new THostPageBar(Factory());
        // The name must be in place before the first page is added, because NewPageName builds the
        // page names from it.
        bar->setObjectName(QStringLiteral("HostPageBar_") +
                           QUuid::createUuid().toString(QUuid::Id128).toUpper());
        if (DropOn) {
            bar->setGeometry(DropOn->geometry());
            if (auto *d = dockforms_cpp::asDockWindow(DropOn))
                bar->SetAlign(d->Align());
            // The bar enters the tree beside DropOn and DropOn then leaves it for a page;
            // suspending the layout joins both steps into one visible change.
            DisableAlign();
            const auto enable = OnScopeExit([this] { EnableAlign(); });
            // The page bar takes DropOn's place, DropOn becomes its page.
            site_->DockClient(bar, alBottom, DropOn);
            bar->DockDrop(DropOn);
        } else {
            site_->DockClient(bar, alClient, nullptr);
        }
    }
    bar->DockDrop(Client);
    // The constructor hid a newly made bar, so it has to be shown explicitly.
    bar->show();
}

bool TBaseDockHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != site_ || destroying_)
        return TBaseDockWindow::eventFilter(watched, event);
    switch (event->type()) {
    // The child is still on its way into the site when this event arrives, so the caption waits
    // for the next turn of the event loop. The host is the timer's context object, so the call is
    // dropped if the host dies first.
    case QEvent::ChildAdded:
        if (dockforms_cpp::asDockWindow(qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child())))
            QTimer::singleShot(0, this, [this] { UpdateCaptionAlways(); });
        break;
    // A child that is being deleted is by now no more than a QObject and can no longer be
    // recognised as a dock window. The check is therefore made later and for any child that left.
    case QEvent::ChildRemoved:
        QTimer::singleShot(0, this, [this] {
            if (!destroying_)
                ClientRemoved();
        });
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        if (Factory()->IsLocked())
            break;
        auto *me = static_cast<QMouseEvent *>(event);
        TMyDockManager *m = site_->DockManager();
        QPoint &pressAt = pressAt_;
        QPointer<QWidget> &pressed = pressed_;
        // A left press on a caption remembers the widget as a possible drag; a left press anywhere
        // else clears it.
        if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            int code = 0;
            IDockControl *c = m->ClientAtPoint(me->position().toPoint(), code);
            pressed = c && code == dhtCaption ? static_cast<TDockWidgetControl *>(c)->Widget() : nullptr;
            pressAt = me->globalPosition().toPoint();
        } else if (event->type() == QEvent::MouseMove && pressed && (me->buttons() & Qt::LeftButton)) {
            const QPoint g = me->globalPosition().toPoint();
            // A click must not tear a window off, so the drag waits for the start distance. With a
            // distance of 10, a move of 6 across and 4 down is enough.
            if (!Factory()->Dragging() && (g - pressAt).manhattanLength() >= QApplication::startDragDistance())
                Factory()->BeginDrag(pressed);
            if (Factory()->Dragging()) {
                Factory()->DragOver(g);
                // The event stops here, so the dock manager's filter, which would see it next,
                // does not act on the same movement.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease && Factory()->Dragging()) {
            // Forgotten before the drop, which may move the widget into another host, so that a
            // later mouse move cannot start a second drag.
            pressed = nullptr;
            Factory()->EndDrag(me->globalPosition().toPoint(), true);
            return true;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            int code = 0;
            IDockControl *c = m->ClientAtPoint(me->position().toPoint(), code);
            if (c && code == dhtCaption) {
                // Floats into a floating host of its own.
                QWidget *w = static_cast<TDockWidgetControl *>(c)->Widget();
                // The screen rectangle is taken while the widget is still docked, since docking it
                // elsewhere changes its parent and geometry. The floating host thus opens where
                // the window lay.
                const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
                auto *f = new TFloatHostForm(Factory(), r);
                f->DockDrop(w, alTop, nullptr);
                f->show();
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return TBaseDockWindow::eventFilter(watched, event);
}

// -------------------------------------------------------- temporary host

TTempHostForm::TTempHostForm(TFormDockFactory *Factory, TDockAlign Side) : TBaseDockHost(Factory, Side)
{
    // A name of its own, so the stored layout finds it again.
    setObjectName(dockforms_cpp::uniqueName(Factory, QStringLiteral("DockHost")));
}

// A caption refresh is also the check for an emptied host, which HostEmptied then closes. Closing
// frees the object later, so callers up the stack can still finish with it.
void TTempHostForm::UpdateCaption()
{
    TBaseDockHost::UpdateCaption();
    if (!destroying_ && DockClients().isEmpty())
        HostEmptied();
}

void TTempHostForm::HostEmptied() { close(); }

// --------------------------------------------------------- floating host

TFloatHostForm::TFloatHostForm(TFormDockFactory *Factory, const QRect &Rect) : TTempHostForm(Factory)
{
    // An invalid rectangle keeps the default size set by the base constructor.
    if (Rect.isValid())
        setGeometry(Rect);
}

TFloatHostForm::~TFloatHostForm()
{
    // The flag comes first so that a late move or resize event does not attach the host again
    // while it is detaching from the form.
    destroying_ = true;
    Detach();
}

// The close button is present while all clients may close. Changing a window flag makes Qt hide
// the window, so a visible host is shown again, and an unchanged state returns early to spare the
// flicker.
void TFloatHostForm::updateBorderIcons()
{
    const bool closable = CanClose();
    if (bool(windowFlags() & Qt::WindowCloseButtonHint) == closable)
        return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowCloseButtonHint, closable);
    if (shown)
        ShowWithoutActivation();
}

void TFloatHostForm::UpdateCaption()
{
    if (!destroying_)
        updateBorderIcons();
    TTempHostForm::UpdateCaption();
}

void TFloatHostForm::UpdateCaptionAlways()
{
    updateBorderIcons();
    TTempHostForm::UpdateCaptionAlways();
}

void TFloatHostForm::ShowWithoutActivation()
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
    raise();
}

// Compares each edge of the form with the facing edge of this host and takes the first within
// reach, in the order right, bottom, left, top. With the form ending at x 900, a host starting at
// 950 attaches on the right and one at 951 does not. The other axis is not looked at, and Side
// keeps its value when nothing is near.
bool TFloatHostForm::SnapSide(TAttachSide &Side) const
{
    TOrvLightForm *form = Factory()->Form();
    if (!isWindow() || !form || !form->SnapEnabled)
        return false;
    const QRect m = form->geometry(), f = geometry();
    const int d = dockforms_cpp::SnapDistance;
    if (std::abs(m.left() + m.width() - f.left()) <= d)
        Side = TAttachSide::Right;
    else if (std::abs(m.top() + m.height() - f.top()) <= d)
        Side = TAttachSide::Bottom;
    else if (std::abs(m.left() - (f.left() + f.width())) <= d)
        Side = TAttachSide::Left;
    else if (std::abs(m.top() - (f.top() + f.height())) <= d)
        Side = TAttachSide::Top;
    else
        return false;
    return true;
}

void TFloatHostForm::TryAttach()
{
    TAttachSide side;
    if (!SnapSide(side))
        return;
    // Must precede Attach, which passes the side on to the form.
    AttachedSide = side;
    Attach(Factory()->Form());
    PlaceAtSide();
}

void TFloatHostForm::Attach(TOrvLightForm *Form)
{
    // A host belongs to one form at a time, so the old form lets go of it before the new one takes
    // it. A null Form just ends the old bond.
    if (AttachedTo && AttachedTo != Form)
        AttachedTo->DetachHost(this);
    AttachedTo = Form;
    if (Form)
        Form->AttachHost(this, AttachedSide);
}

// The host keeps its thickness and takes the length of the form's side. A form at 100, 100 of 800
// by 600 places a host 200 wide on its right at 900, 100 with 200 by 600.
void TFloatHostForm::PlaceAtSide()
{
    if (!isWindow() || !AttachedTo)
        return;
    // setGeometry sends move and resize events, and without the flag moveEvent would take them for
    // a move by the user and detach the host.
    Repositioning = true;
    const auto done = OnScopeExit([this] { Repositioning = false; });
    const QRect m = AttachedTo->geometry(), f = geometry();
    switch (AttachedSide) {
    case TAttachSide::Top:
        setGeometry(m.left(), m.top() - f.height(), m.width(), f.height());
        break;
    case TAttachSide::Bottom:
        setGeometry(m.left(), m.top() + m.height(), m.width(), f.height());
        break;
    case TAttachSide::Left:
        setGeometry(m.left() - f.width(), m.top(), f.width(), m.height());
        break;
    case TAttachSide::Right:
        setGeometry(m.left() + m.width(), m.top(), f.width(), m.height());
        break;
    }
}

void TFloatHostForm::moveEvent(QMoveEvent *event)
{
    TTempHostForm::moveEvent(event);
    if (Repositioning || destroying_)
        return;
    // A move first breaks the bond and then looks for a near edge again, so dragging the host
    // beyond the snap distance sets it free.
    Detach();
    TryAttach();
}

void TFloatHostForm::resizeEvent(QResizeEvent *event)
{
    TTempHostForm::resizeEvent(event);
    // A resize can attach a host but does not detach it.
    if (!Repositioning && !destroying_)
        TryAttach();
}

void TFloatHostForm::closeEvent(QCloseEvent *event)
{
    TTempHostForm::closeEvent(event);
    // A refused close leaves the host attached where it was.
    if (event->isAccepted())
        Detach();
}

// ------------------------------------------------------------ side hosts

TMainHostForm::TMainHostForm(TFormDockFactory *Factory, TDockAlign Side) : TTempHostForm(Factory, Side)
{
    // The base constructor made a tool window. Here it becomes a plain child of the owner widget,
    // and since a change of parent hides a widget, NewSideHost shows it afterwards.
    setParent(Factory->OwnerWidget(), Qt::Widget);
    SetAlign(Side);
    DropAlignValue = Side;
}

// The splitter is a child of the owner widget, not of the panel, because LayoutSides places it
// beside the panel. One event filter serves both the splitter and the dock site and tells them
// apart by the watched object.
TStickyPanel::TStickyPanel(TFormDockFactory *Factory, TDockAlign Side)
    : TMainHostForm(Factory, Side), splitter_(new QWidget(Factory->OwnerWidget()))
{
    splitter_->setObjectName(QStringLiteral("Splitter"));
    splitter_->setCursor(Side == alLeft || Side == alRight ? Qt::SplitHCursor : Qt::SplitVCursor);
    splitter_->setAutoFillBackground(true);
    splitter_->setBackgroundRole(QPalette::Mid);
    splitter_->hide();
    splitter_->installEventFilter(this);
}

TStickyPanel::~TStickyPanel()
{
    destroying_ = true;
    // Being a child of the owner widget, the splitter would otherwise outlive its panel.
    delete splitter_;
}

// A negative size counts as 0. The last positive size is kept for Open: after 240 and then 0,
// PanelSize is 0 while OpenSize stays 240.
void TStickyPanel::SetPanelSize(int Size)
{
    PanelSize = std::max(Size, 0);
    if (PanelSize > 0)
        OpenSize = PanelSize;
    Factory()->LayoutSides();
}

void TStickyPanel::SetBounds(const QRect &Value)
{
    // Just the thickness is taken from the rectangle; position and length come from LayoutSides.
    SetPanelSize(Align() == alLeft || Align() == alRight ? Value.width() : Value.height());
    splitter_->setVisible(IsOpen() && !isHidden());
}

void TStickyPanel::Open()
{
    if (!IsOpen())
        SetPanelSize(OpenSize);
    // isVisibleTo answers whether the panel would show along with its owner, so the splitter is
    // set correctly even while the form is still hidden.
    splitter_->setVisible(isVisibleTo(parentWidget()));
    Factory()->LayoutSides();
}

void TStickyPanel::Collapse()
{
    // A panel with two or more clients refuses to collapse. OpenSize is left untouched below, so
    // Open finds the former size again.
    if (DockClients().size() > 1)
        return;
    splitter_->hide();
    PanelSize = 0;
    Factory()->LayoutSides();
}

void TStickyPanel::DockDrop(QWidget *Client, TDockAlign Side, QWidget *DropOn)
{
    // Opened before docking, so that the client is laid out in a panel that has a real thickness.
    Open();
    TMainHostForm::DockDrop(Client, Side, DropOn);
}

void TStickyPanel::ClientRemoved()
{
    TMainHostForm::ClientRemoved();
    if (DockClients().isEmpty())
        Collapse();
}

void TStickyPanel::showEvent(QShowEvent *event)
{
    TMainHostForm::showEvent(event);
    splitter_->setVisible(IsOpen());
}

void TStickyPanel::hideEvent(QHideEvent *event)
{
    TMainHostForm::hideEvent(event);
    splitter_->hide();
}

bool TStickyPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != splitter_)
        return TMainHostForm::eventFilter(watched, event);
    const bool across = Align() == alLeft || Align() == alRight;
    // Screen coordinates are needed because the splitter moves along with the drag, which would
    // shift its local coordinates under the mouse.
    auto coord = [across](QMouseEvent *me) {
        const QPoint g = me->globalPosition().toPoint();
        return across ? g.x() : g.y();
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        dragFrom_ = coord(static_cast<QMouseEvent *>(event));
        sizeAtDrag_ = PanelSize;
        return true;
    case QEvent::MouseMove:
        if (dragFrom_ >= 0) {
            const int delta = coord(static_cast<QMouseEvent *>(event)) - dragFrom_;
            const bool grows = Align() == alLeft || Align() == alTop;
            // The size is worked out from the start of the drag, so rounding or skipped events do
            // not add up. Right and bottom panels grow against the axis: a right panel of 200
            // dragged 30 to the left has a delta of -30 and becomes 230. The floor of 20 keeps a
            // drag from closing the panel.
            SetPanelSize(std::max(sizeAtDrag_ + (grows ? delta : -delta), 20));
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        dragFrom_ = -1;
        return true;
    default:
        return false;
    }
}

// --------------------------------------------------------------- page bar

THostPageBar::THostPageBar(TFormDockFactory *Factory) : QTabWidget(Factory->OwnerWidget()), factory_(Factory)
{
    hide();
    setDocumentMode(true);
    factory_->InsertComponent(this);
}

THostPageBar::~THostPageBar()
{
    destroying_ = true;
    // Pages are taken out before they are deleted. With destroying_ set, tabRemoved neither
    // refreshes captions nor schedules the bar's deletion.
    while (count() > 0) {
        QWidget *w = widget(0);
        removeTab(0);
        delete w;
    }
    factory_->RemoveComponent(this);
}

QRect THostPageBar::Bounds() const { return geometry(); }
void THostPageBar::SetBounds(const QRect &Value) { setGeometry(Value); }

void THostPageBar::setVisible(bool visible)
{
    // A docked page bar asked to hide (its grabber's close button) goes
    // when every page may close; otherwise it stays.
    if (!visible && !destroying_ && !isHidden() && qobject_cast<TOrvDockSite *>(parentWidget())) {
        if (CanClose()) {
            // Goes to the base class directly, since hide() would lead back into this method.
            QTabWidget::setVisible(false);
            deleteLater();
        }
        return;
    }
    QTabWidget::setVisible(visible);
}

void THostPageBar::SetVisible(bool Value)
{
    if (Value) {
        show();
        return;
    }
    // A page bar that is hidden goes, unless a page may not close.
    if (CanClose())
        deleteLater();
}

IDockWindow *THostPageBar::DockParent() const { return dockforms_cpp::dockParentOf(this, factory_); }

void THostPageBar::ManualDock(IDockWindow *Target, TDockAlign Side)
{
    QWidget *t = factory_->WidgetOf(Target);
    if (auto *host = dynamic_cast<TBaseDockHost *>(t))
        host->DockDrop(this, Side, nullptr);
    else if (auto *bar = qobject_cast<THostPageBar *>(t))
        bar->DockDrop(this);
}

// Counting starts at the number of pages, so an empty bar begins with _page_0. If pages 0, 1 and 2
// existed and page 0 was closed, the count is 2, that name is taken, and the result ends in
// _page_3.
QString THostPageBar::NewPageName() const
{
    for (int n = count();; ++n) {
        const QString name = objectName() + QStringLiteral("_page_") + QString::number(n);
        if (!factory_->FindWindow(name, QString()))
            return name;
    }
}

void THostPageBar::DockDrop(QWidget *Client)
{
    dockforms_cpp::undockFromSite(Client);
    auto *temp = dynamic_cast<TTempHostForm *>(Client);
    // A temporary host that is not a side host becomes a page as it is. Other widgets are put into
    // a new host, because CanClose and GetClient expect pages to be dock hosts.
    if (temp && !IsSideHostKind(temp->DockKind())) {
        addTab(temp, temp->windowTitle());
        return;
    }
    auto *host = new TTempHostForm(factory_);
    host->resize(size());
    host->setObjectName(NewPageName());
    // The tab starts without a text. Docking the client sets the host's title, and that change
    // comes back through changeEvent and RefreshPageBarCaption to label the tab.
    addTab(host, QString());
    host->DockDrop(Client, alClient, nullptr);
}

void THostPageBar::RefreshPageBarCaption()
{
    QStringList parts;
    for (int i = 0; i < count(); ++i) {
        const QString c = widget(i)->windowTitle();
        setTabText(i, c);
        parts << c;
    }
    // The bar has no changeEvent of the dock windows to pass its title upwards, so the enclosing
    // host is told directly below.
    CaptionValue = parts.join(QStringLiteral(", "));
    setWindowTitle(CaptionValue); // the grabber's text
    if (auto *host = dynamic_cast<TBaseDockHost *>(factory_->WidgetOf(DockParent())))
        host->UpdateCaptionAlways();
}

void THostPageBar::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    RefreshPageBarCaption();
}

void THostPageBar::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    if (destroying_)
        return;
    // The bar goes with its last page, but later, because Qt is still working inside it while this
    // runs.
    if (count() == 0)
        deleteLater();
    else
        RefreshPageBarCaption();
}

bool THostPageBar::CanClose()
{
    if (destroying_)
        return true;
    for (int i = 0; i < count(); ++i) {
        auto *h = dynamic_cast<IDockHost *>(widget(i));
        if (!h || !h->CanClose())
            return false;
    }
    return true;
}

void THostPageBar::GetClient(int Index, IDockHost *&Host)
{
    Host = Index >= 0 && Index < count() ? dynamic_cast<IDockHost *>(widget(Index)) : nullptr;
}

bool THostPageBar::GetParentPageBar(IDockWindow *&PageBar)
{
    IDockWindow *p = DockParent();
    PageBar = p && p->DockKind() == TDockWindowKind::PageBar ? p : nullptr;
    return PageBar != nullptr;
}

// ---------------------------------------------------------------- factory

TFormDockFactory::TFormDockFactory(TOrvLightForm *Form, QWidget *Owner, TCfgNode *Placement)
    : QObject(nullptr), TDockFactory(&ownerWindow_, Placement), form_(Form), ownerWidget_(Owner),
      ownerWindow_(this, Owner), baseMargins_(Owner->contentsMargins())
{
    // The owner's resizes, shows and hides and the form's moves drive the layout. If both are the
    // same widget, the one filter covers it.
    ownerWidget_->installEventFilter(this);
    if (form_ && form_ != ownerWidget_)
        form_->installEventFilter(this);
}

TFormDockFactory::~TFormDockFactory()
{
    ownerWidget_->removeEventFilter(this);
    if (form_ && form_ != ownerWidget_)
        form_->removeEventFilter(this);
    delete dragBand_;
    // Freed here and not left to the base class, because the destructors of the windows call back
    // into this factory while its own members and overrides must still exist.
    FreeComponents();
}

IDockWindow *TFormDockFactory::DockWindowOf(QWidget *Widget)
{
    if (Widget && Widget == ownerWidget_)
        return &ownerWindow_;
    return dockforms_cpp::asDockWindow(Widget);
}

QWidget *TFormDockFactory::WidgetOf(IDockWindow *Window) const
{
    if (!Window)
        return nullptr;
    // The owner is known to the dock code as ownerWindow_, so this is the way back from it;
    // DockWindowOf maps in the other direction.
    if (Window == &ownerWindow_)
        return ownerWidget_;
    return dynamic_cast<QWidget *>(Window);
}

TStickyPanel *TFormDockFactory::Sticky(TDockAlign Side) const { return dynamic_cast<TStickyPanel *>(WidgetOf(SideHost(Side))); }

TBaseDockHost *TFormDockFactory::MainHost() const { return dynamic_cast<TBaseDockHost *>(WidgetOf(SideHost(alClient))); }

// A class name other than the two tested gives a plain temporary host, and Rect matters to the
// floating host alone.
IDockWindow *TFormDockFactory::NewHostWindow(const QString &ClassName, const QRect &Rect)
{
    if (SameText(ClassName, QStringLiteral("THostPageBar")))
        return new THostPageBar(this);
    if (SameText(ClassName, QStringLiteral("TFloatHostForm")))
        return new TFloatHostForm(this, Rect);
    return new TTempHostForm(this);
}

IDockWindow *TFormDockFactory::NewSideHost(TDockAlign Side)
{
    TMainHostForm *h = Side == alClient ? new TMainHostForm(this, Side) : new TStickyPanel(this, Side);
    // Shown before the layout, since LayoutSides gives a hidden panel no room.
    h->show();
    LayoutSides();
    return h;
}

// Top and bottom panels take the full width, left and right ones fit between them, and the main
// host gets the rest. The room used is also added to the owner's margins, so that the owner's own
// layout stays clear of the panels.
void TFormDockFactory::LayoutSides()
{
    // Starts from the owner's margins as they were at construction. Using the current ones would
    // add the panels' sizes again on each run.
    const QRect all = ownerWidget_->rect().marginsRemoved(baseMargins_);
    auto sizeOf = [this](TDockAlign a) {
        TStickyPanel *p = Sticky(a);
        return p && !p->isHidden() ? p->PanelSize : 0;
    };
    auto splitterOf = [this](TDockAlign a) {
        TStickyPanel *p = Sticky(a);
        return p && !p->isHidden() && p->PanelSize > 0 ? dockforms_cpp::SplitterSize : 0;
    };
    const int t = sizeOf(alTop), b = sizeOf(alBottom), l = sizeOf(alLeft), r = sizeOf(alRight);
    const int ts = splitterOf(alTop), bs = splitterOf(alBottom), ls = splitterOf(alLeft), rs = splitterOf(alRight);
    // In an owner 600 high without margins, an open top panel of 100 puts midTop at 103 with its
    // splitter and midBottom at 600, leaving 497. The 1 is added because bottom() of a QRect is
    // the last row inside it.
    const int midTop = all.top() + t + ts, midBottom = all.bottom() + 1 - b - bs;
    // Panels that together exceed the owner's height leave a middle of 0, not a negative one.
    const int midH = std::max(midBottom - midTop, 0);
    if (TStickyPanel *p = Sticky(alTop)) {
        p->setGeometry(all.left(), all.top(), all.width(), t);
        p->Splitter()->setGeometry(all.left(), all.top() + t, all.width(), ts);
    }
    if (TStickyPanel *p = Sticky(alBottom)) {
        p->setGeometry(all.left(), all.bottom() + 1 - b, all.width(), b);
        p->Splitter()->setGeometry(all.left(), all.bottom() + 1 - b - bs, all.width(), bs);
    }
    if (TStickyPanel *p = Sticky(alLeft)) {
        p->setGeometry(all.left(), midTop, l, midH);
        p->Splitter()->setGeometry(all.left() + l, midTop, ls, midH);
    }
    if (TStickyPanel *p = Sticky(alRight)) {
        p->setGeometry(all.right() + 1 - r, midTop, r, midH);
        p->Splitter()->setGeometry(all.right() + 1 - r - rs, midTop, rs, midH);
    }
    const QMargins used(l + ls, t + ts, r + rs, b + bs);
    if (TBaseDockHost *m = MainHost()) {
        m->setGeometry(all.marginsRemoved(used));
        // Raised before the panels and splitters, which then lie above it; a splitter has to be on
        // top to receive the mouse.
        m->raise();
    }
    for (TDockAlign a : {alTop, alBottom, alLeft, alRight})
        if (TStickyPanel *p = Sticky(a)) {
            p->raise();
            p->Splitter()->raise();
        }
    const QMargins margins = baseMargins_ + used;
    // Set just on a real difference, because new margins make Qt lay out the owner again.
    if (ownerWidget_->contentsMargins() != margins)
        ownerWidget_->setContentsMargins(margins);
}

TWrapForm *TFormDockFactory::WrapPanel(QWidget *Panel, TDockAlign Align, const QString &Caption)
{
    if (Panel->objectName().isEmpty())
        throw EOrvException(QStringLiteral("Only the NAMED panel can be wrapped"));
    const QString key = Panel->objectName() + QStringLiteral("_wrapper");
    // The registered maker builds an empty wrapper under the same key. The one used now is created
    // directly below, since the panel has to be moved into it.
    TDockClassInfo *info = RegisterFormClass(
        {TWrapForm::ClassInfo()->Name(),
         [](TDockFactory *F, TDockClassInfo *I) -> IDockWindow * {
             return new TWrapForm(static_cast<TFormDockFactory *>(F), I);
         }},
        key, Caption);
    auto *wrapper = new TWrapForm(this, info);
    wrapper->ConfigKeyValue = key;
    // The name ends in _Wrapper and the key in _wrapper: a panel pnlLog gives pnlLog_Wrapper and
    // pnlLog_wrapper. FindWrapper searches with both spellings, so they must change together.
    wrapper->setObjectName(Panel->objectName() + QStringLiteral("_Wrapper"));
    wrapper->setWindowTitle(Caption);
    wrapper->resize(Panel->size());
    Panel->hide();
    auto *l = new QVBoxLayout(wrapper);
    l->setContentsMargins(0, 0, 0, 0);
    Panel->setParent(wrapper);
    l->addWidget(Panel);
    IDockWindow *host = SideHost(Align);
    if (!host)
        throw EOrvException(QStringLiteral("There is no dock host on the side ") + AlignName(Align));
    wrapper->ManualDock(host, Align);
    // The panel was hidden before it changed parent, so that it did not flash as it moved; it
    // comes back once the wrapper is docked.
    Panel->show();
    wrapper->show();
    WidgetOf(host)->show();
    return wrapper;
}

TWrapForm *TFormDockFactory::FindWrapper(QWidget *Panel) const
{
    return dynamic_cast<TWrapForm *>(
        WidgetOf(FindWindow(Panel->objectName() + QStringLiteral("_Wrapper"), Panel->objectName() + QStringLiteral("_wrapper"))));
}

void TFormDockFactory::PlaceAttachedHosts()
{
    // Snapping is switched off while a stored layout is being restored, and hosts then keep the
    // positions given to them.
    if (!form_ || !form_->SnapEnabled)
        return;
    // Works on a copy, since placing a host may change the form's list.
    const auto attached = form_->AttachedHosts;
    for (const auto &a : attached)
        if (auto *f = qobject_cast<TFloatHostForm *>(a.Host.data()))
            f->PlaceAtSide();
    // Visible floating hosts that are not attached get their chance here, as the form may have
    // moved next to them.
    const std::vector<IDockWindow *> list = Components();
    for (IDockWindow *w : list)
        if (auto *f = dynamic_cast<TFloatHostForm *>(w); f && !f->AttachedTo && f->isVisible())
            f->TryAttach();
}

void TFormDockFactory::SetLocked(bool Value) { TDockFactory::SetLocked(Value); }

void TFormDockFactory::RelayoutHost(IDockWindow *Host)
{
    if (auto *h = dynamic_cast<TBaseDockHost *>(Host)) {
        // The lock state must be handed over before the relayout, which works with the grabber
        // setting.
        h->Site()->DockManager()->ShowGrabbers = !IsLocked();
        h->Site()->DockManager()->Relayout(true);
        h->Site()->update();
    }
}

bool TFormDockFactory::ToggleDockClassForm(int Index)
{
    TDockClassInfo *info = GetClassInfo(Index);
    if (auto *w = dynamic_cast<TBaseDockWindow *>(WidgetOf(info->FindForm()))) {
        // The permission holds for this one call. Writing to the window after close() is possible
        // because closeEvent defers its deletion.
        w->CloseAllowed = true;
        w->close();
        w->CloseAllowed = false;
        return false;
    }
    QWidget *w = WidgetOf(info->GetOrCreateForm(true));
    w->show();
    return true;
}

// Lets the hosts' delayed caption and removal checks run in the middle of the caller's work, so
// the caller must expect windows to change here.
void TFormDockFactory::ProcessPendingMessages() { QCoreApplication::processEvents(); }

void TFormDockFactory::BeginLayoutRestore()
{
    // Otherwise a stored position near the form would make moveEvent attach the host and move it
    // away.
    if (form_)
        form_->SnapEnabled = false;
}

void TFormDockFactory::EndLayoutRestore()
{
    if (form_)
        form_->SnapEnabled = true;
    LayoutSides();
}

bool TFormDockFactory::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // Two separate tests, because the owner and the form can be the same widget. Nothing is
        // consumed: all events go on to their receiver.
        if (watched == ownerWidget_)
            LayoutSides();
        if (watched == form_)
            PlaceAttachedHosts();
        break;
    case QEvent::Move:
        if (watched == form_)
            PlaceAttachedHosts();
        break;
    case QEvent::Show:
        if (watched == ownerWidget_)
            ShowDockWindows(true);
        break;
    case QEvent::Hide:
        if (watched == ownerWidget_)
            ShowDockWindows(false);
        break;
    case QEvent::WindowActivate: {
        // Floating hosts come forward with the form.
        const std::vector<IDockWindow *> list = Components();
        for (IDockWindow *w : list)
            if (auto *f = dynamic_cast<TFloatHostForm *>(w); f && f->isWindow() && f->isVisible())
                f->ShowWithoutActivation();
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ------------------------------------------------------------------- drag

void TFormDockFactory::BeginDrag(QWidget *Window)
{
    dragged_ = Window;
    // Made at the first drag and reused later. It has no parent, so the destructor deletes it.
    if (!dragBand_)
        dragBand_ = new QRubberBand(QRubberBand::Rectangle);
}

TFormDockFactory::TDropTarget TFormDockFactory::dropTarget(const QPoint &Global) const
{
    // Looks first at the strips of collapsed panels, then climbs from the widget under the mouse
    // to the nearest page bar or host. A target whose Host stays null means that the window will
    // float.
    TDropTarget t;
    QWidget *dragged = dragged_;
    // A collapsed sticky panel takes what is dropped near its side.
    const QRect inner(ownerWidget_->mapToGlobal(ownerWidget_->contentsRect().topLeft()),
                      ownerWidget_->contentsRect().size());
    const int c = dockforms_cpp::StickyCatchSize;
    for (TDockAlign a : {alTop, alBottom, alLeft, alRight}) {
        TStickyPanel *p = Sticky(a);
        if (!p || p->IsOpen() || p->isHidden())
            continue;
        QRect strip, opens;
        const int o = p->OpenSize;
        switch (a) {
        case alTop:
            strip = QRect(inner.left(), inner.top(), inner.width(), c);
            opens = QRect(inner.left(), inner.top(), inner.width(), o);
            break;
        case alBottom:
            strip = QRect(inner.left(), inner.bottom() + 1 - c, inner.width(), c);
            opens = QRect(inner.left(), inner.bottom() + 1 - o, inner.width(), o);
            break;
        case alLeft:
            strip = QRect(inner.left(), inner.top(), c, inner.height());
            opens = QRect(inner.left(), inner.top(), o, inner.height());
            break;
        default:
            strip = QRect(inner.right() + 1 - c, inner.top(), c, inner.height());
            opens = QRect(inner.right() + 1 - o, inner.top(), o, inner.height());
            break;
        }
        if (strip.contains(Global)) {
            t.Host = p;
            t.Side = a;
            t.Rect = opens;
            return t;
        }
    }
    QWidget *w = widgetAtGlobal(Global);
    // A window cannot be dropped into itself, so the search goes on from its parent.
    if (dragged && dockforms_cpp::isAncestor(dragged, w))
        w = dragged->parentWidget();
    for (; w; w = w->parentWidget()) {
        // The host inside a page is met earlier on the way up, so a bar becomes the target where
        // no host lies nearer, for instance over its tabs.
        if (auto *bar = qobject_cast<THostPageBar *>(w); bar && bar->Factory() == this && bar != dragged) {
            t.Host = bar;
            t.Side = alClient;
            t.Centre = true;
            t.Rect = QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
            return t;
        }
        auto *host = dynamic_cast<TBaseDockHost *>(w);
        if (!host || host->Factory() != this || host == dragged)
            continue;
        TOrvDockSite *site = host->Site();
        const QPoint local = site->mapFromGlobal(Global);
        QWidget *on = nullptr;
        for (QWidget *client : host->DockClients())
            if (client != dragged && client->geometry().contains(local))
                on = client;
        t.Host = host;
        // Over a free part of the site the window is offered the whole of it.
        if (!on) {
            t.Side = alClient;
            t.Rect = QRect(site->mapToGlobal(QPoint(0, 0)), site->size());
            return t;
        }
        t.DropOn = on;
        const QRect r = on->geometry();
        // The middle three fifths in both directions mean a drop as a page: a client of 500 by 300
        // has a centre of 300 by 180 starting at 100, 60.
        const int w5 = r.width() / 5, h5 = r.height() / 5;
        const QRect centre(r.left() + w5, r.top() + h5, 3 * w5, 3 * h5);
        if (centre.contains(local)) {
            t.Centre = true;
            t.Side = alClient;
            t.Rect = QRect(site->mapToGlobal(centre.topLeft()), centre.size());
            return t;
        }
        // The nearest edge of the window under the mouse.
        const double dx = double(local.x() - r.left()) / std::max(r.width(), 1);
        const double dy = double(local.y() - r.top()) / std::max(r.height(), 1);
        // Distances are fractions of the client's size, so a wide window does not favour its top
        // and bottom. In a client of 500 by 300, the point 50, 150 gives 0.1 to the left and 0.5
        // to the top, and the left edge wins.
        const double toLeft = dx, toRight = 1 - dx, toTop = dy, toBottom = 1 - dy;
        const double best = std::min({toLeft, toRight, toTop, toBottom});
        // best is a copy of one of the four values, so comparing for equality is exact. A tie goes
        // to the first in the order left, right, top, bottom.
        t.Side = best == toLeft ? alLeft : best == toRight ? alRight : best == toTop ? alTop : alBottom;
        t.Rect = site->DropRect(dragged, on, t.Side);
        return t;
    }
    return t;
}

QWidget *TFormDockFactory::widgetAtGlobal(const QPoint &Global) const
{
    // Our own windows first (floating hosts lie above the form), so the
    // answer does not depend on what the window system can tell.
    std::vector<QWidget *> tops;
    // The dragged window is left out, since it may lie under the mouse and would hide the real
    // target.
    for (IDockWindow *d : Components())
        if (QWidget *w = WidgetOf(d); w && w->isWindow() && w->isVisible() && w != dragged_)
            tops.push_back(w);
    // Added last, so that a floating host covering the form is found before the form.
    tops.push_back(ownerWidget_->window());
    for (QWidget *top : tops)
        if (top->isVisible() && top->geometry().contains(Global)) {
            QWidget *c = top->childAt(top->mapFromGlobal(Global));
            return c ? c : top;
        }
    return QApplication::widgetAt(Global);
}

// Over a target the band shows the place the window would take, elsewhere its own size at the
// mouse. The result is empty when there is no target, although the band is still shown.
QRect TFormDockFactory::DragOver(const QPoint &Global)
{
    const TDropTarget t = dropTarget(Global);
    const QRect r = t.Host ? t.Rect : QRect(Global, dragged_ ? dragged_->size() : QSize(300, 300));
    if (dragBand_) {
        dragBand_->setGeometry(r);
        dragBand_->show();
        dragBand_->raise();
    }
    return t.Host ? t.Rect : QRect();
}

void TFormDockFactory::EndDrag(const QPoint &Global, bool Drop)
{
    if (dragBand_)
        dragBand_->hide();
    // The guarded pointer turns null if the window was deleted during the drag, and nothing is
    // dropped then.
    QPointer<QWidget> w = dragged_;
    dragged_ = nullptr;
    if (Drop && w)
        DropAt(w, Global);
}

void TFormDockFactory::DropAt(QWidget *Window, const QPoint &Global)
{
    // dropTarget leaves out the window held in dragged_, so Window is put there for the length of
    // the call. DropAt therefore also works when no drag is running.
    QPointer<QWidget> keep = dragged_;
    dragged_ = Window;
    const TDropTarget t = dropTarget(Global);
    dragged_ = keep;
    if (auto *bar = qobject_cast<THostPageBar *>(t.Host)) {
        bar->DockDrop(Window);
    } else if (auto *host = dynamic_cast<TBaseDockHost *>(t.Host)) {
        // Consumed by the DockDrop that follows, so it has to be set immediately before it.
        if (t.Centre)
            host->CentreDrop = true;
        host->DockDrop(Window, t.Side, t.DropOn);
    } else {
        // Out of every host: it floats in a host of its own, unless it is
        // already the one window of a floating host, which moves.
        auto *parentHost = dynamic_cast<TFloatHostForm *>(WidgetOf(dockforms_cpp::dockParentOf(Window, this)));
        if (parentHost && parentHost->DockClients().size() == 1) {
            // The top left corner goes to the drop point. Building a new host would just replace
            // one floating window with another.
            parentHost->move(Global);
            return;
        }
        auto *f = new TFloatHostForm(this, QRect(Global, Window->size()));
        f->DockDrop(Window, alTop, nullptr);
        f->show();
    }
    // Qt hides a widget when its parent changes, so the dropped window has to be shown again.
    Window->show();
}

// ------------------------------------------------------------- start-up

void InstallDocking()
{
    // Form code obtains its factory through this maker and the IOrvDockFactory interface, so this
    // must run before the first form asks for one.
    SetDockFactoryMaker([](TOrvLightForm *Form, QWidget *Owner, TCfgNode *Placement) -> std::unique_ptr<IOrvDockFactory> {
        return std::make_unique<TFormDockFactory>(Form, Owner, Placement);
    });
}

// Null when the form has no dock factory or one of another class.
TFormDockFactory *DockFactoryOf(TOrvLightForm *Form) { return dynamic_cast<TFormDockFactory *>(Form->GetDockFactory()); }
