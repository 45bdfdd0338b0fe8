/*
 * Creates dock windows from registered classes, docks them into hosts, and writes their places to
 * a settings tree and back. The list components_ holds the windows the factory knows; loops that
 * may change it run over a copy. Places are kept twice: SaveLayout and RestoreLayout handle the
 * whole arrangement as a recursive tree, while the local settings remember, for a single form, the
 * chain of hosts it was docked in, which GetOrCreateForm uses to bring it back. A class must be
 * registered before a layout naming it is restored, or its windows are skipped.
 */
#include "orv_lib/proto/dock/docking.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/config/cfgtree.h"

#include <QtCore/QtDebug>

#include <algorithm>

namespace docking_cpp {

// Indexed by the number of a TDockAlign, so the order must follow the enumeration up to alCustom.
// The names also go into the saved layouts: a renamed one would make older settings read as
// alNone.
const char *const AlignNames[] = {"None", "Top", "Bottom", "Left", "Right", "Fit", "Custom"};
// Side hosts in the order the host window lists them.
const TDockAlign SideOrder[] = {alTop, alBottom, alLeft, alRight, alClient};

QString text(TCfgNode *Node, const char *Name) { return Node->GetNode(QLatin1String(Name))->GetAsString(); }
int integer(TCfgNode *Node, const char *Name) { return Node->GetNode(QLatin1String(Name))->GetAsInteger(); }
void setText(TCfgNode *Node, const char *Name, const QString &Value)
{
    Node->GetNode(QLatin1String(Name))->SetAsString(Value);
}
void setInteger(TCfgNode *Node, const char *Name, int Value) { Node->GetNode(QLatin1String(Name))->SetAsInteger(Value); }

QRect storedBounds(TCfgNode *Node)
{
    return QRect(integer(Node, "Left"), integer(Node, "Top"), integer(Node, "Width"), integer(Node, "Height"));
}

void writeBounds(TCfgNode *Node, const QRect &R)
{
    setInteger(Node, "Left", R.left());
    setInteger(Node, "Top", R.top());
    setInteger(Node, "Width", R.width());
    setInteger(Node, "Height", R.height());
}

QString childName(int Index) { return QStringLiteral("w_") + QString::number(Index); }

} // namespace docking_cpp

// ------------------------------------------------------------------ kinds

bool IsDockWindowKind(TDockWindowKind K) { return K != TDockWindowKind::Control && K != TDockWindowKind::PageBar; }
bool IsDockableKind(TDockWindowKind K) { return K == TDockWindowKind::DockableForm || K == TDockWindowKind::WrapForm; }
bool IsDockHostKind(TDockWindowKind K)
{
    return K == TDockWindowKind::DockHost || IsTempHostKind(K);
}
bool IsTempHostKind(TDockWindowKind K)
{
    return K == TDockWindowKind::TempHost || K == TDockWindowKind::FloatHost || IsSideHostKind(K);
}
bool IsSideHostKind(TDockWindowKind K) { return K == TDockWindowKind::MainHost || K == TDockWindowKind::StickyPanel; }

QString AlignName(TDockAlign Align)
{
    const int i = int(Align);
    return i >= 0 && i <= int(alCustom) ? QLatin1String(docking_cpp::AlignNames[i]) : QStringLiteral("None");
}

TDockAlign AlignByName(const QString &Text)
{
    for (int i = 0; i <= int(alCustom); ++i)
        if (SameText(Text, QLatin1String(docking_cpp::AlignNames[i])))
            return TDockAlign(i);
    return alNone;
}

IDockHost *AsDockHost(IDockWindow *Window)
{
    IDockHost *h = Window ? Window->AsDockHost() : nullptr;
    if (!h)
        throw EOrvException(QStringLiteral("Internal error. ") + (Window ? Window->ClassName() : QStringLiteral("nil")) +
                            QStringLiteral(" is not an known IDock implementer"));
    return h;
}

// ------------------------------------------------------------ class entry

TDockClassInfo::TDockClassInfo(TDockFactory *Factory, const TDockWindowClass &FormClass, const QString &ConfigKey,
                               const QString &Caption)
    : Factory(Factory), FormClass(FormClass), Caption(Caption), ConfigKey(ConfigKey)
{
}

IDockWindow *TDockClassInfo::FindForm() const
{
    for (IDockWindow *w : Factory->Components())
        if (IsDockableKind(w->DockKind()) && w->ClassName() == FormClass.Name && SameText(w->ConfigKey(), ConfigKey))
            return w;
    return nullptr;
}

// Answers an existing form untouched, whatever RestorePlace says; only a new one is named,
// captioned and placed.
IDockWindow *TDockClassInfo::GetOrCreateForm(bool RestorePlace)
{
    if (IDockWindow *w = FindForm())
        return w;
    if (!FormClass.Create)
        throw EOrvException(QStringLiteral("The dock window class ") + FormClass.Name + QStringLiteral(" cannot be created"));
    IDockWindow *w = FormClass.Create(Factory, this);
    // Must come before the placing: LocalSettingsNode answers null for a form that is not in the
    // list, and RestoreDockPosition would then do nothing. The ConfigKey is needed by then as
    // well, being part of the node's name.
    Factory->InsertComponent(w);
    // The name a designed window has: its class name without the T.
    if (w->Name().isEmpty())
        w->SetName(FormClass.Name.startsWith(QLatin1Char('T')) ? FormClass.Name.mid(1) : FormClass.Name);
    w->SetCaption(Caption);
    w->SetConfigKey(ConfigKey);
    if (RestorePlace)
        Factory->RestoreDockPosition(w);
    Factory->InitLocalSettings(w);
    return w;
}

// ------------------------------------------------------------- form host

IDockWindow *TFormAsHost::GetHostControl() { return factory_->GetOwnerControl(); }

int TFormAsHost::GetClientCount()
{
    int n = 0;
    for (TDockAlign a : docking_cpp::SideOrder)
        if (factory_->SideHost(a))
            ++n;
    return n;
}

// Numbers the sides that have a host, as GetClientCount counts them. With hosts at Top and Left
// alone, index 0 gives Top, index 1 passes Top, drops to 0 and gives Left, and index 2 leaves Host
// null.
void TFormAsHost::GetClient(int Index, IDockHost *&Host)
{
    Host = nullptr;
    for (TDockAlign a : docking_cpp::SideOrder)
        if (IDockWindow *w = factory_->SideHost(a)) {
            if (Index == 0) {
                Host = w->AsDockHost();
                return;
            }
            --Index;
        }
}

// --------------------------------------------------------------- factory

TDockFactory::TDockFactory(IDockWindow *Owner, TCfgNode *PlacementNode)
    : owner_(Owner), placement_(PlacementNode), formHost_(std::make_unique<TFormAsHost>(this))
{
}

TDockFactory::~TDockFactory() { FreeComponents(); }

// Takes the front window afresh each time, since freeing one may remove others from the list,
// which would upset a running iterator.
void TDockFactory::FreeComponents()
{
    destroying_ = true;
    // A host frees the windows docked in it; they leave the list themselves.
    while (!components_.empty()) {
        IDockWindow *w = components_.front();
        components_.erase(components_.begin());
        w->Free();
    }
}

void TDockFactory::InsertComponent(IDockWindow *Window)
{
    if (Window && std::find(components_.begin(), components_.end(), Window) == components_.end())
        components_.push_back(Window);
}

// Forgets the window without freeing it; a side slot is cleared too, or it would go on pointing at
// a window about to be freed.
void TDockFactory::RemoveComponent(IDockWindow *Window)
{
    std::erase(components_, Window);
    for (IDockWindow *&s : sideHosts_)
        if (s == Window)
            s = nullptr;
}

// Throws on a repeated pair of class name and ConfigKey. Each entry lives in its own allocation,
// so the answered pointer stays good when Classes grows.
TDockClassInfo *TDockFactory::RegisterFormClass(const TDockWindowClass &FormClass, const QString &ConfigKey,
                                                const QString &Caption)
{
    for (const auto &c : Classes)
        if (c->FormClass.Name == FormClass.Name && SameText(c->ConfigKey, ConfigKey))
            throw EOrvException(QStringLiteral("ClassName and ConfigKey ") + FormClass.Name + QLatin1Char(' ') +
                                ConfigKey + QStringLiteral(" already registered"));
    Classes.push_back(std::make_unique<TDockClassInfo>(this, FormClass, ConfigKey, Caption));
    return Classes.back().get();
}

TDockClassInfo *TDockFactory::FindClassInfo(const QString &ClassName, const QString &ConfigKey) const
{
    for (const auto &c : Classes)
        if (SameText(c->FormClass.Name, ClassName) && SameText(c->ConfigKey, ConfigKey))
            return c.get();
    return nullptr;
}

int TDockFactory::GetWindowCount() const
{
    return int(std::count_if(components_.begin(), components_.end(),
                             [](IDockWindow *w) { return IsDockableKind(w->DockKind()); }));
}

// The index counts dockable windows alone, as GetWindowCount does, because the decrement is
// reached only past the kind test. For a list of host, form A, form B, index 1 passes the host,
// drops to 0 at A and answers B. An index out of range answers null.
IDockWindow *TDockFactory::GetWindow(int Index) const
{
    for (IDockWindow *w : components_)
        if (IsDockableKind(w->DockKind()) && Index-- == 0)
            return w;
    return nullptr;
}

// The three host classes need no registration; they start with empty bounds, which restoreWindow
// fills in. Any other class goes through its registration, where an existing form is reused and
// renamed.
IDockWindow *TDockFactory::CreateDockWindow(const QString &ClassName, const QString &ConfigKey, const QString &Name)
{
    IDockWindow *w = nullptr;
    if (SameText(ClassName, QStringLiteral("THostPageBar")) || SameText(ClassName, QStringLiteral("TTempHostForm")) ||
        SameText(ClassName, QStringLiteral("TFloatHostForm"))) {
        w = NewHostWindow(ClassName, QRect());
        InsertComponent(w);
    } else {
        TDockClassInfo *info = FindClassInfo(ClassName, ConfigKey);
        if (!info)
            throw EDockClassNotFound(QStringLiteral("A class ") + ClassName +
                                     QStringLiteral(" is not registered in the dock factory. It need to use "
                                                    "RegisterFormClass for this class"));
        w = info->GetOrCreateForm(false);
    }
    w->SetName(Name);
    return w;
}

// An empty name finds nothing. Page bars match by name whatever the key, which RestoreDockPosition
// relies on when it passes an empty key.
IDockWindow *TDockFactory::FindWindow(const QString &Name, const QString &ConfigKey) const
{
    if (Name.isEmpty())
        return nullptr;
    for (IDockWindow *w : components_)
        if (SameText(w->Name(), Name) && (!IsDockWindowKind(w->DockKind()) || SameText(w->ConfigKey(), ConfigKey)))
            return w;
    return nullptr;
}

// Brings the side hosts into line with the wanted set: going from Top and Left to Left and Right
// frees Top, leaves Left as it is and creates Right. The bad sides are refused before anything
// changes.
void TDockFactory::SetDockSides(TDockSides Sides)
{
    if (Sides & (DockSide(alNone) | DockSide(alCustom)))
        throw EOrvException(QStringLiteral("Only the sides Top, Bottom, Left, Right and Fit can have a dock host"));
    dockSides_ = Sides;
    for (int i = 0; i <= int(alCustom); ++i) {
        const auto a = TDockAlign(i);
        if (Sides & DockSide(a)) {
            if (!sideHosts_[a]) {
                IDockWindow *h = NewSideHost(a);
                InsertComponent(h);
                sideHosts_[a] = h;
                h->SetName(AlignName(a) + QStringLiteral("Panel"));
                h->SetVisible(true);
            }
        } else if (IDockWindow *h = sideHosts_[a]) {
            sideHosts_[a] = nullptr;
            RemoveComponent(h);
            h->Free();
        }
    }
}

// Visible applies to the outermost window above a form, and only when that is neither the owner
// nor the form itself; the form is made visible in any case, so it reappears with its host.
void TDockFactory::ShowDockWindows(bool Visible)
{
    const std::vector<IDockWindow *> list = components_;
    for (IDockWindow *w : list) {
        if (!IsDockableKind(w->DockKind()))
            continue;
        IDockWindow *top = w;
        while (top->DockParent())
            top = top->DockParent();
        if (top != owner_ && top != w)
            top->SetVisible(Visible);
        w->SetVisible(true);
    }
}

// ------------------------------------------------------------------ lock

void TDockFactory::SetLocked(bool Value)
{
    if (Value == locked_)
        return;
    locked_ = Value;
    relayoutTree(formHost_.get());
    // Floating hosts lay out again too: a locked layout shows no grabbers.
    const std::vector<IDockWindow *> list = components_;
    for (IDockWindow *w : list)
        if (IsTempHostKind(w->DockKind()) && w->IsFloating())
            if (IDockHost *h = w->AsDockHost())
                relayoutTree(h);
}

// Lays out a host before its clients, going down through the whole tree. A host that names itself
// as its own client is passed over, or the recursion would not end.
void TDockFactory::relayoutTree(IDockHost *Host)
{
    if (!Host)
        return;
    IDockWindow *c = Host->GetHostControl();
    if (c && IsDockHostKind(c->DockKind()) && c->DockManager())
        RelayoutHost(c);
    for (int i = 0; i < Host->GetClientCount(); ++i) {
        IDockHost *client = nullptr;
        Host->GetClient(i, client);
        if (client && client != Host)
            relayoutTree(client);
    }
}

void TDockFactory::RelayoutHost(IDockWindow *Host) { Host->DockManager()->Relayout(true); }

// ---------------------------------------------------------------- layout

void TDockFactory::DefineLayoutNode(TCfgNode *Node)
{
    // Called before reading as well as before writing, so an absent value means the same both
    // ways: shown, aligned None, dropped as Fit, and a ZoneLimit of 0, which restoreWindow takes
    // as not stored.
    Node->SetDefault(QString());
    for (const char *n : {"Class", "Name", "ConfigKey"})
        Node->GetNode(QLatin1String(n))->SetDefault(QString());
    for (const char *n : {"Left", "Top", "Width", "Height", "ZoneLimit", "ActivePageIndex"})
        Node->GetNode(QLatin1String(n))->SetDefaultInteger(0);
    Node->GetNode(QStringLiteral("Visible"))->SetDefaultBoolean(true);
    Node->GetNode(QStringLiteral("Align"))->SetDefault(AlignName(alNone));
    Node->GetNode(QStringLiteral("DropAlign"))->SetDefault(AlignName(alClient));
    TCfgNode *items = Node->GetNode(QStringLiteral("Items"));
    items->SetDefault(QString());
    items->ClearChildrenOnLoad = true;
}

void TDockFactory::DefineHostNode(TCfgNode *Node)
{
    Node->SetDefault(QString());
    Node->GetNode(QStringLiteral("Class"))->SetDefault(QString());
    Node->GetNode(QStringLiteral("Name"))->SetDefault(QString());
    Node->GetNode(QStringLiteral("Top"))->SetDefaultInteger(0);
    Node->GetNode(QStringLiteral("Left"))->SetDefaultInteger(0);
    Node->GetNode(QStringLiteral("Height"))->SetDefaultInteger(300);
    Node->GetNode(QStringLiteral("Width"))->SetDefaultInteger(300);
    Node->GetNode(QStringLiteral("Align"))->SetDefault(AlignName(alNone));
    TCfgNode *host = Node->GetNode(QStringLiteral("Host"));
    host->SetDefault(QString());
    host->ClearChildrenOnLoad = true;
}

// Writes the owner's tree under MainForm, the floating hosts under Floating as w_0, w_1 and so on,
// and then the last place of each dockable form. ApplyNow governs the closing Apply alone; the
// emptied Floating and the forms' own nodes are applied in any case.
void TDockFactory::SaveLayout(bool ApplyNow)
{
    saveWindow(formHost_.get(), placement_->GetNode(QStringLiteral("MainForm")));
    TCfgNode *floating = placement_->GetNode(QStringLiteral("Floating"));
    floating->SetDefault(QString());
    floating->ClearChildrenOnLoad = true;
    // Without this, a window that floated at the last save and is docked now could be kept in both
    // places.
    floating->ClearChildren();
    placement_->Apply(false);
    int n = 0;
    const std::vector<IDockWindow *> list = components_;
    for (IDockWindow *w : list)
        if (IsTempHostKind(w->DockKind()) && w->IsFloating())
            saveWindow(w->AsDockHost(), floating->GetNode(docking_cpp::childName(n++)));
    for (IDockWindow *w : list)
        if (IsDockableKind(w->DockKind()))
            SaveLocalSettings(w);
    if (ApplyNow)
        placement_->Apply(false);
}

// Writes one window and, by calling itself, the windows docked in it. The node is emptied first,
// so a host without a control leaves a node with no name, which restoreWindow passes over.
void TDockFactory::saveWindow(IDockHost *Host, TCfgNode *Node)
{
    using namespace docking_cpp;
    Node->ClearChildren();
    IDockWindow *c = Host ? Host->GetHostControl() : nullptr;
    if (!c)
        return;
    DefineLayoutNode(Node);
    setText(Node, "Class", c->ClassName());
    setText(Node, "Name", c->Name());
    writeBounds(Node, c->Bounds());
    Node->GetNode(QStringLiteral("Visible"))->SetAsBoolean(c->Visible());
    setText(Node, "Align", AlignName(c->Align()));
    TCfgNode *items = Node->GetNode(QStringLiteral("Items"));
    items->SetDefault(QString());
    items->ClearChildren();
    if (IsDockableKind(c->DockKind()))
        setText(Node, "ConfigKey", c->ConfigKey());
    if (IsDockWindowKind(c->DockKind()))
        setText(Node, "DropAlign", AlignName(c->DropAlign()));
    if (Host->IsHost()) {
        for (int i = 0; i < Host->GetClientCount(); ++i) {
            IDockHost *client = nullptr;
            Host->GetClient(i, client);
            if (!client || client == Host)
                continue;
            TCfgNode *child = items->GetNode(childName(i));
            saveWindow(client, child);
            // The limit is known to the parent's dock manager but stored with the client. It is
            // written after saveWindow, which empties the client's node and would wipe it.
            if (c->DockManager())
                if (TOrvDockZone *z = c->ZoneOfClient(client->GetHostControl()))
                    setInteger(child, "ZoneLimit", c->DockManager()->EffectiveLimit(z));
        }
    }
    if (c->DockKind() == TDockWindowKind::PageBar)
        setInteger(Node, "ActivePageIndex", c->ActivePageIndex());
}

void TDockFactory::RestoreLayout()
{
    // The inner block ends the restoring before the floating hosts are shown, and ends it also
    // when restoreAll throws.
    BeginLayoutRestore();
    {
        const auto end = OnScopeExit([this] { EndLayoutRestore(); });
        restoreAll();
    }
    const std::vector<IDockWindow *> list = components_;
    for (IDockWindow *w : list) {
        if (!IsDockableKind(w->DockKind()))
            continue;
        IDockWindow *top = w;
        while (top->DockParent())
            top = top->DockParent();
        if (top->DockKind() == TDockWindowKind::FloatHost) {
            top->SetVisible(true);
            top->TryAttach();
        }
    }
}

// Frees the forms that may close, then builds the owner's tree and after it the floating windows.
// Forms that may not close stay and are found by name in restoreWindow; a freed form the layout
// does not name is not created again.
void TDockFactory::restoreAll()
{
    const std::vector<IDockWindow *> before = components_;
    for (IDockWindow *w : before)
        if (IsDockableKind(w->DockKind()) && std::find(components_.begin(), components_.end(), w) != components_.end())
            if (IDockHost *h = w->AsDockHost(); h && h->CanClose()) {
                RemoveComponent(w);
                w->Free();
            }
    restoreWindow(nullptr, placement_->GetNode(QStringLiteral("MainForm")));
    TCfgNode *floating = placement_->GetNode(QStringLiteral("Floating"));
    floating->SetDefault(QString());
    floating->ClearChildrenOnLoad = true;
    const std::vector<TCfgNode *> nodes = floating->Children();
    for (TCfgNode *n : nodes)
        restoreWindow(nullptr, n);
}

void TDockFactory::logSkipped(const QString &ClassName, const QString &Message)
{
    const QString line = QStringLiteral("Dock layout: a window of class ") + ClassName +
                         QStringLiteral(" was not restored: ") + Message;
    if (IAppEventPtr sink = TOrvAppComponentFactory::Instance().GetAppEvent())
        sink->WriteLog(line);
    else
        qWarning("%s", qUtf8Printable(line));
}

// Restores one window and its clients in a fixed order: find or create it, dock and size it,
// restore the clients, then set the zone limits, which need the clients' zones to exist. Parent is
// null for the owner's node and for floating windows. A node without name or class is left alone.
void TDockFactory::restoreWindow(IDockWindow *Parent, TCfgNode *Node)
{
    using namespace docking_cpp;
    DefineLayoutNode(Node);
    if (Node->IsDefault(false))
        return;
    const QString name = text(Node, "Name"), cls = text(Node, "Class"), key = text(Node, "ConfigKey");
    if (name.isEmpty() || cls.isEmpty())
        return;
    IDockWindow *w = FindWindow(name, key);
    if (!w && SameText(cls, owner_->ClassName()))
        w = owner_;
    if (!w) {
        // A class no longer registered (or one of another program) loses
        // its windows only; the rest of the layout comes back.
        try {
            w = CreateDockWindow(cls, key, name);
        } catch (const EDockClassNotFound &e) {
            logSkipped(cls, e.Message());
            return;
        }
    }
    // A damaged layout may name the form, the parent or a window above it
    // as a client: docking it there would make a loop.
    if (Parent) {
        bool loop = w == owner_;
        for (IDockWindow *p = Parent; p && !loop; p = p->DockParent())
            loop = p == w;
        if (loop) {
            logSkipped(cls, QStringLiteral("it would be docked into itself"));
            return;
        }
    }
    const QRect r = storedBounds(Node);
    if (Parent) {
        // A window not docked anywhere is placed in screen coordinates, but the saved ones are
        // relative to Parent. With Parent's client corner at (100, 200) on the screen, a saved
        // (10, 20) becomes (110, 220).
        QPoint p = r.topLeft();
        if (!w->DockParent())
            p = Parent->ClientToScreen(p);
        w->SetBounds(QRect(p, r.size()));
        IDockWindow *oldHost = nullptr;
        bool docked = false;
        // A window already in Parent is not docked a second time. The old host is noted here
        // because DockParent changes with the docking, and its caption has to follow the loss.
        if (w->DockParent() != Parent) {
            oldHost = w->DockParent();
            docked = true;
        }
        w->SetVisible(true);
        if (docked) {
            w->ManualDock(Parent, AlignByName(text(Node, "DropAlign")));
            if (oldHost && IsDockHostKind(oldHost->DockKind()))
                oldHost->UpdateCaption();
            if (IsDockHostKind(Parent->DockKind()))
                Parent->UpdateCaption();
        }
        w->SetBounds(r);
        w->SetVisible(true);
    } else {
        w->SetBounds(r);
    }
    w->SetAlign(AlignByName(text(Node, "Align")));
    TCfgNode *items = Node->GetNode(QStringLiteral("Items"));
    const std::vector<TCfgNode *> children = items->Children();
    {
        // Aligning stays off while the clients come in one by one, or a docking could shift those
        // placed before it; the scope exit turns it on again even after an exception.
        w->DisableAlign();
        const auto enable = OnScopeExit([w] { w->EnableAlign(); });
        for (TCfgNode *c : children)
            restoreWindow(w, c);
    }
    ProcessPendingMessages();
    // Sets the zones once all clients are docked. Under a horizontal zone the limit and the Height
    // count, otherwise the limit and the Width. A saved limit of 220 is taken as it is; with 0 and
    // a Height of 150 the limit becomes 150 plus FrameGrabberSize.
    if (TOrvDockTree *tree = w->DockManager()) {
        for (TCfgNode *c : children) {
            DefineLayoutNode(c);
            IDockWindow *cw = FindWindow(text(c, "Name"), text(c, "ConfigKey"));
            TOrvDockZone *z = cw ? w->ZoneOfClient(cw) : nullptr;
            if (!z)
                continue;
            const int limit = integer(c, "ZoneLimit");
            const QRect b = cw->Bounds();
            if (z->EnclosingZone && z->EnclosingZone->Orientation == TDockOrientation::Horizontal) {
                z->ZoneLimit = limit >= 1 ? limit : integer(c, "Height") + FrameGrabberSize;
                cw->SetBounds(QRect(b.left(), integer(c, "Top"), b.width(), integer(c, "Height")));
            } else {
                z->ZoneLimit = limit >= 1 ? limit : integer(c, "Width") + tree->SplitterWidth;
                cw->SetBounds(QRect(integer(c, "Left"), b.top(), integer(c, "Width"), b.height()));
            }
        }
        if (tree->RootZone()) {
            tree->StretchLastZones(tree->RootZone());
            tree->PlaceZones(tree->RootZone());
        }
    }
    // Set last, once the pages it counts have been docked.
    if (w->DockKind() == TDockWindowKind::PageBar)
        w->SetActivePageIndex(integer(Node, "ActivePageIndex"));
    // A host whose every client was skipped would stay an empty window.
    if (w != owner_ && (IsTempHostKind(w->DockKind()) || w->DockKind() == TDockWindowKind::PageBar) &&
        !IsSideHostKind(w->DockKind()) && !children.empty())
        if (IDockHost *h = w->AsDockHost(); h && h->GetClientCount() == 0) {
            // Side hosts are left, as SetDockSides manages their slots, and so is a host saved
            // without clients, where nothing was skipped.
            RemoveComponent(w);
            w->Free();
        }
}

// ----------------------------------------------------------- last places

TCfgNode *TDockFactory::LocalSettingsNode(IDockWindow *Form)
{
    // Null for a form the factory does not list, which makes the saving and restoring of its place
    // do nothing. The node is named by class and key together: TListForm with the key Main gives
    // TListFormMain.
    if (!Form || !IsDockableKind(Form->DockKind()) ||
        std::find(components_.begin(), components_.end(), Form) == components_.end())
        return nullptr;
    TCfgNode *local = placement_->GetNode(QStringLiteral("LocalSettings"));
    local->SetDefault(QString());
    return local->GetNode(Form->ClassName() + Form->ConfigKey());
}

// Sets the defaults that a form never saved is placed with: Top as its drop side, not Fit as in a
// layout, and a host of 300 by 300 without a class.
void TDockFactory::InitLocalSettings(IDockWindow *Form)
{
    TCfgNode *node = LocalSettingsNode(Form);
    if (!node)
        return;
    node->SetDefault(QString());
    node->GetNode(QStringLiteral("Class"))->SetDefault(QString());
    node->GetNode(QStringLiteral("Top"))->SetDefaultInteger(0);
    node->GetNode(QStringLiteral("Left"))->SetDefaultInteger(0);
    node->GetNode(QStringLiteral("Height"))->SetDefaultInteger(300);
    node->GetNode(QStringLiteral("Width"))->SetDefaultInteger(300);
    node->GetNode(QStringLiteral("ConfigKey"))->SetDefault(QString());
    node->GetNode(QStringLiteral("Align"))->SetDefault(AlignName(alNone));
    node->GetNode(QStringLiteral("DropAlign"))->SetDefault(AlignName(alTop));
    DefineHostNode(node->GetNode(QStringLiteral("Host")));
}

void TDockFactory::SaveLocalSettings(IDockWindow *Form)
{
    using namespace docking_cpp;
    TCfgNode *node = LocalSettingsNode(Form);
    if (!node)
        return;
    InitLocalSettings(Form);
    setText(node, "Class", Form->ClassName());
    const QRect b = Form->Bounds();
    setInteger(node, "Top", b.top());
    setInteger(node, "Left", b.left());
    setInteger(node, "Height", b.height());
    setInteger(node, "Width", b.width());
    setText(node, "ConfigKey", Form->ConfigKey());
    setText(node, "Align", AlignName(Form->Align()));
    setText(node, "DropAlign", AlignName(Form->DropAlign()));
    if (IDockWindow *site = Form->DockParent())
        if (IDockHost *h = site->AsDockHost())
            SaveHostChain(h, node->GetNode(QStringLiteral("Host")));
    node->Apply(false);
}

// Goes up from the direct host and nests the next one under Host, stopping at a side host or at a
// window docked nowhere. A page in the left side may give TTempHostForm, then THostPageBar, then
// the side host named LeftPanel.
void TDockFactory::SaveHostChain(IDockHost *Host, TCfgNode *Node)
{
    using namespace docking_cpp;
    DefineHostNode(Node);
    IDockWindow *c = Host ? Host->GetHostControl() : nullptr;
    if (!c)
        return;
    setText(Node, "Class", c->ClassName());
    setText(Node, "Name", c->Name());
    const QRect b = c->Bounds();
    setInteger(Node, "Top", b.top());
    setInteger(Node, "Left", b.left());
    setInteger(Node, "Height", b.height());
    setInteger(Node, "Width", b.width());
    setText(Node, "Align", AlignName(c->Align()));
    // The chain above is written afresh.
    TCfgNode *above = Node->GetNode(QStringLiteral("Host"));
    // A chain shorter than the one saved before must not keep its old upper levels.
    above->ClearChildren();
    if (IsSideHostKind(c->DockKind()))
        return;
    if (IDockWindow *site = c->DockParent())
        if (IDockHost *h = site->AsDockHost())
            SaveHostChain(h, above);
}

// Compares a live host with a saved chain, level by level. A side host is known by class and name,
// whatever its size; any other has to have the very bounds it was saved with, and its parents must
// match too.
bool TDockFactory::MatchesHostChain(IDockHost *Host, TCfgNode *Node)
{
    using namespace docking_cpp;
    IDockWindow *c = Host ? Host->GetHostControl() : nullptr;
    if (!Node || !c)
        return false;
    // The defaults the chain was written with.
    DefineHostNode(Node);
    if (!SameText(text(Node, "Class"), c->ClassName()))
        return false;
    if (IsSideHostKind(c->DockKind()))
        return SameText(text(Node, "Name"), c->Name());
    const QRect b = c->Bounds();
    if (integer(Node, "Top") != b.top() || integer(Node, "Left") != b.left() || integer(Node, "Height") != b.height() ||
        integer(Node, "Width") != b.width())
        return false;
    if (IDockWindow *site = c->DockParent()) {
        IDockHost *h = site->AsDockHost();
        if (!h || !MatchesHostChain(h, Node->GetNode(QStringLiteral("Host"))))
            return false;
    }
    // Pages of one page bar can share their bounds, so there the name has to decide.
    IDockWindow *bar = nullptr;
    if (Host->GetParentPageBar(bar) && !SameText(text(Node, "Name"), c->Name()))
        return false;
    return true;
}

// Tries the side hosts first, then climbs from each dockable form through its hosts, the form
// itself included, and answers the first match. The climb stops at a side host, which the first
// loop has tried.
bool TDockFactory::FindMatchingHost(TCfgNode *Node, IDockHost *&Host)
{
    Host = nullptr;
    for (TDockAlign a : docking_cpp::SideOrder)
        if (IDockWindow *s = sideHosts_[a])
            if (IDockHost *h = s->AsDockHost(); h && MatchesHostChain(h, Node)) {
                Host = h;
                return true;
            }
    const std::vector<IDockWindow *> list = components_;
    for (IDockWindow *w : list) {
        if (!IsDockableKind(w->DockKind()))
            continue;
        for (IDockWindow *c = w; c;) {
            if (IDockHost *h = c->AsDockHost(); h && MatchesHostChain(h, Node)) {
                Host = h;
                return true;
            }
            if (c->DockKind() == TDockWindowKind::MainHost || IsSideHostKind(c->DockKind()))
                break;
            c = c->DockParent();
        }
    }
    return false;
}

bool TDockFactory::DockableCanClose(IDockWindow *Form, bool CloseAllowed) const
{
    return CloseAllowed && FindClassInfo(Form->ClassName(), Form->ConfigKey()) && !locked_;
}

// The saved position is relative to the host and becomes a screen one, as Form is not docked there
// yet; Align is set after the docking so that the saved value stands.
void TDockFactory::dockInto(IDockWindow *Form, TCfgNode *Node, IDockWindow *Host, TDockAlign Side)
{
    using namespace docking_cpp;
    const QPoint p = Host->ClientToScreen(QPoint(integer(Node, "Left"), integer(Node, "Top")));
    Form->SetBounds(QRect(p, QSize(integer(Node, "Width"), integer(Node, "Height"))));
    Form->ManualDock(Host, Side);
    Form->SetAlign(AlignByName(text(Node, "Align")));
}

// Tries four places in turn: the host that matches the saved chain, the page bar the form was a
// page of, the host two levels above the direct one, and a new floating host. A form never saved
// has a chain without classes, so the first three fail and it floats in a window of 300 by 300 at
// (0, 0).
void TDockFactory::RestoreDockPosition(IDockWindow *Form)
{
    using namespace docking_cpp;
    InitLocalSettings(Form);
    TCfgNode *node = LocalSettingsNode(Form);
    if (!node)
        return;
    TCfgNode *host = node->GetNode(QStringLiteral("Host"));
    DefineHostNode(host);
    const TDockAlign drop = AlignByName(text(node, "DropAlign"));
    IDockHost *found = nullptr;
    if (FindMatchingHost(host, found)) {
        IDockWindow *target = found->GetHostControl();
        IDockWindow *bar = nullptr;
        // The host found is itself a page; a centre drop on it means a further page beside it, so
        // the form goes into the bar.
        if (found->GetParentPageBar(bar) && bar && drop == alClient)
            target = bar;
        dockInto(Form, node, target, drop);
        return;
    }
    TCfgNode *host2 = host->GetNode(QStringLiteral("Host"));
    DefineHostNode(host2);
    // The page's own host may be gone while the bar that held it is still there under its saved
    // name.
    if (text(host, "Class") == QStringLiteral("TTempHostForm") && text(host2, "Class") == QStringLiteral("THostPageBar")) {
        // It was a page: back into its page bar.
        IDockWindow *bar = FindWindow(text(host2, "Name"), QString());
        if (bar && bar->DockKind() == TDockWindowKind::PageBar) {
            dockInto(Form, node, bar, alClient);
            return;
        }
    }
    // A centre drop on the host two levels up makes a new page bar there.
    TCfgNode *host3 = host2->GetNode(QStringLiteral("Host"));
    DefineHostNode(host3);
    IDockHost *h3 = nullptr;
    if (!text(host3, "Class").isEmpty() && FindMatchingHost(host3, h3))
        if (IDockWindow *c = h3->GetHostControl(); c && IsDockHostKind(c->DockKind())) {
            c->SetCentreDrop(true);
            dockInto(Form, node, c, alClient);
            return;
        }
    QRect r = storedBounds(host);
    // A saved size of 0 by 240 gives a window of 300 by 240, so the floating host has room to be
    // seen.
    if (r.width() == 0)
        r.setWidth(300);
    if (r.height() == 0)
        r.setHeight(300);
    IDockWindow *f = NewHostWindow(QStringLiteral("TFloatHostForm"), r);
    InsertComponent(f);
    // Uses alTop, not the saved drop side, which was relative to windows that are not in the new
    // host.
    dockInto(Form, node, f, alTop);
    f->SetVisible(true);
}
