// The dock factory without windows: fake windows with real dock trees, the
// registry, the layout written to a settings file and read back by a new
// "process" (save, restore, save again gives the same nodes), the stored
// zone limit of 0, one class under two keys, a class no longer registered,
// and a closed window reopened at its last place.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/config/cfgxml.h"
#include "orv_lib/proto/dock/docking.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace test_docking {

// A window: a dock site with a real dock tree when it is a dock host.
class FakeWin : public IDockWindow, public IDockHost, public IDockControl, public IDockSite
{
public:
    // A window registers itself with its factory while it is built, so the creation hooks below
    // need no further step. The owner window is made with a null Factory and stays unregistered,
    // and the destructor tests the same pointer.
    FakeWin(TDockFactory *Factory, TDockWindowKind Kind, const QString &Class)
        : factory(Factory), kind(Kind), cls(Class)
    {
        if (Factory)
            Factory->InsertComponent(this);
        // Made in the body, when the members already hold their values, because the tree is handed
        // this object as its site. For the other kinds tree stays null, and the code below tests
        // it before use.
        if (IsDockHostKind(Kind))
            tree = std::make_unique<TOrvDockTree>(this);
    }
    // Teardown runs from the inside out: clients first, then the saved place, then the registry,
    // and last the link to the parent. The tree is a member, so it still exists while the body
    // runs.
    ~FakeWin() override
    {
        // Free deletes the client, whose own destructor calls leaveParent and so erases it from
        // this list. That is what shortens the list and ends the loop; an index or iterator kept
        // across the call would go stale.
        while (!clients.empty())
            clients.back()->Free();
        if (factory) {
            // Saved while the window is still registered and still linked to its parent, so its
            // last place can still be read. After leaveParent the parent pointer would be null.
            if (IsDockableKind(kind))
                factory->SaveLocalSettings(this);
            factory->RemoveComponent(this);
        }
        // Virtual calls made on this object by the parent's tree still reach the FakeWin
        // overrides, since the destructor body has not ended yet.
        leaveParent();
    }
    // Undoes both halves of ManualDock, the zone in the parent's tree and the entry in its client
    // list. A window without a parent is left as it is, so ManualDock and the destructor can both
    // call it at any time.
    void leaveParent()
    {
        if (!parent)
            return;
        // The zone goes first, while the parent still lists this window as a client. Parents
        // without a tree, such as the owner window, have just the list.
        if (parent->tree)
            parent->tree->RemoveClient(this);
        std::erase(parent->clients, this);
        parent = nullptr;
    }

    // IDockWindow
    TDockWindowKind DockKind() const override { return kind; }
    QString ClassName() const override { return cls; }
    QString Name() const override { return name; }
    void SetName(const QString &V) override { name = V; }
    QString Caption() const override { return caption; }
    void SetCaption(const QString &V) override { caption = V; }
    QRect Bounds() const override { return bounds; }
    void SetBounds(const QRect &V) override { bounds = V; }
    // The same override answers IDockControl, so the window and the dock tree share one visible
    // flag.
    bool Visible() const override { return visible; }
    void SetVisible(bool V) override { visible = V; }
    TDockAlign Align() const override { return align; }
    void SetAlign(TDockAlign V) override { align = V; }
    IDockWindow *DockParent() const override { return parent; }
    // Climbs the parents and adds up their offsets; the outermost window's bounds count as screen
    // coordinates. With the owner at (100, 100) and a side panel at (0, 0) in it, the panel's
    // point (5, 5) becomes (105, 105).
    QPoint ClientToScreen(const QPoint &P) const override
    {
        return P + (parent ? parent->ClientToScreen(bounds.topLeft()) : bounds.topLeft());
    }
    // A plain control is the one kind that is no dock host. The owner window is of that kind,
    // which is why AsDockHost(&p.owner) is expected to throw.
    IDockHost *AsDockHost() override { return kind == TDockWindowKind::Control ? nullptr : this; }
    // Moves the window under Target, which must be a non-null FakeWin. Leaving the old parent
    // first keeps a window in one client list and one tree at a time; docking again in the same
    // parent moves it to the end of the list.
    void ManualDock(IDockWindow *Target, TDockAlign Side) override
    {
        auto *t = dynamic_cast<FakeWin *>(Target);
        leaveParent();
        parent = t;
        t->clients.push_back(this);
        dropAlign = Side;
        visible = true;
        // The window is on the client list before its zone is made, so Controls and IsDockClient
        // already answer for it if the tree asks.
        if (t->tree)
            t->tree->InsertClient(this, Side, nullptr);
    }
    void Free() override { delete this; }
    TOrvDockTree *DockManager() const override { return tree.get(); }
    // Gives null when this window has no tree, and when Client is null or not a FakeWin.
    TOrvDockZone *ZoneOfClient(IDockWindow *Client) const override
    {
        auto *c = dynamic_cast<FakeWin *>(Client);
        return tree && c ? tree->ZoneOf(c) : nullptr;
    }
    QString ConfigKey() const override { return key; }
    void SetConfigKey(const QString &V) override { key = V; }
    TDockAlign DropAlign() const override { return dropAlign; }
    void SetDropAlign(TDockAlign V) override { dropAlign = V; }
    int ActivePageIndex() const override { return page; }
    void SetActivePageIndex(int V) override { page = V; }
    void SetCentreDrop(bool V) override { centreDrop = V; }

    // IDockHost
    bool IsHost() override { return IsDockHostKind(kind) || kind == TDockWindowKind::PageBar; }
    // closeAllowed is the window's own answer, false unless a test sets it, but the factory
    // decides: in a locked layout the result is false even when closeAllowed is true.
    bool CanClose() override { return IsDockableKind(kind) && factory->DockableCanClose(this, closeAllowed); }
    IDockWindow *GetHostControl() override { return this; }
    void GetClient(int I, IDockHost *&H) override { H = I < int(clients.size()) ? clients[size_t(I)] : nullptr; }
    int GetClientCount() override { return int(clients.size()); }
    bool GetParentPageBar(IDockWindow *&Bar) override
    {
        Bar = parent && parent->kind == TDockWindowKind::PageBar ? parent : nullptr;
        return Bar != nullptr;
    }

    // IDockControl (bounds in the site) and IDockSite
    QRect BoundsRect() const override { return bounds; }
    // Writes the same rectangle as SetBounds, so a placement made by the tree shows up at once in
    // Bounds and in the saved layout.
    void SetBoundsRect(const QRect &R) override { bounds = R; }
    void SetDockOrientation(TDockOrientation V) override { orientation = V; }
    TDockOrientation DockOrientation() const override { return orientation; }
    // The tree works in the site's own coordinates, so the origin is always (0, 0). A host at
    // (950, 120) of 200 x 400 gives (0, 0, 200, 400), and moving the host does not change its
    // zones.
    QRect AdjustedClientRect() const override { return QRect(QPoint(0, 0), bounds.size()); }
    // Building the vector from the iterators converts each FakeWin pointer to its IDockControl
    // base. With several bases the address can change, so a reinterpreting cast would not do.
    std::vector<IDockControl *> Controls() const override { return {clients.begin(), clients.end()}; }
    bool IsDockClient(const IDockControl *C) const override
    {
        // The comparison converts each FakeWin pointer to the IDockControl base before comparing,
        // so it matches the pointers handed out by Controls.
        return std::find(clients.begin(), clients.end(), C) != clients.end();
    }

    // Null for the owner window, which then neither saves its place nor leaves a registry.
    TDockFactory *factory;
    TDockWindowKind kind;
    QString cls, name, caption, key;
    QRect bounds = QRect(0, 0, 300, 300);
    bool visible = false, closeAllowed = false, centreDrop = false;
    TDockAlign align = alNone, dropAlign = alTop;
    TDockOrientation orientation = TDockOrientation::None;
    int page = 0;
    // A back pointer without ownership. It is set together with the entry in the parent's clients,
    // and leaveParent clears both.
    FakeWin *parent = nullptr;
    // Owned through raw pointers: the destructor frees whatever is still listed. The order is the
    // order of docking, which the tests rely on when they read clients[0] and clients[1].
    std::vector<FakeWin *> clients;
    std::unique_ptr<TOrvDockTree> tree;
};

// Supplies the two creation hooks the dock factory needs, so that its hosts are FakeWin objects.
// This is also what makes the static_casts from IDockWindow in the tests valid.
class FakeFactory : public TDockFactory
{
public:
    using TDockFactory::TDockFactory;
    ~FakeFactory() override = default;

protected:
    // Picks the kind from the class name; a name that matches neither the page bar nor the
    // floating host gets a temporary host.
    IDockWindow *NewHostWindow(const QString &Class, const QRect &Rect) override
    {
        TDockWindowKind k = TDockWindowKind::TempHost;
        QString c = QStringLiteral("TTempHostForm");
        if (SameText(Class, QStringLiteral("THostPageBar"))) {
            k = TDockWindowKind::PageBar;
            c = QStringLiteral("THostPageBar");
        } else if (SameText(Class, QStringLiteral("TFloatHostForm"))) {
            k = TDockWindowKind::FloatHost;
            c = QStringLiteral("TFloatHostForm");
        }
        auto *w = new FakeWin(this, k, c);
        // A null rectangle keeps the default of 300 x 300 from the member initializer, so a host
        // never starts without an area.
        if (!Rect.isNull())
            w->bounds = Rect;
        return w;
    }
    // The client side gets the main host and the other sides a sticky panel.
    IDockWindow *NewSideHost(TDockAlign Side) override
    {
        auto *w = new FakeWin(this, Side == alClient ? TDockWindowKind::MainHost : TDockWindowKind::StickyPanel,
                              Side == alClient ? QStringLiteral("TMainHostForm") : QStringLiteral("TStickyPanel"));
        w->align = Side;
        // The size 133 x 600 for left and right is checked later: a form whose left panel is gone
        // must float in a host with exactly this rectangle.
        w->bounds = Side == alLeft || Side == alRight ? QRect(0, 0, 133, 600) : QRect(0, 0, 600, 400);
        // Docking into the owner sets the parent, shows the panel and puts it on the owner's
        // client list. The owner has no tree, so the bounds set above stay as they are.
        w->ManualDock(GetOwnerControl(), Side);
        return w;
    }
};

// The lambda holds its own copy of Name, because the factory calls it long after this function has
// returned. The class info argument is not needed here.
TDockWindowClass formClass(const QString &Name)
{
    return {Name, [Name](TDockFactory *F, TDockClassInfo *) -> IDockWindow * {
                return new FakeWin(F, TDockWindowKind::DockableForm, Name);
            }};
}

// Every node of a subtree as "path=value" lines.
QStringList dump(TCfgNode *Node, const QString &Path = QString())
{
    QStringList lines;
    // A parent's line comes before those of its children. Groups have no value and give a line
    // ending in "=", so an empty group still counts when two dumps are compared.
    for (TCfgNode *c : Node->Children()) {
        const QString p = Path.isEmpty() ? c->Name() : Path + QLatin1Char('/') + c->Name();
        lines << p + QLatin1Char('=') + (c->IsGroup() ? QString() : c->GetValue());
        lines << dump(c, p);
    }
    return lines;
}

// Keeps log lines so that a test can count the skipped layout entries; errors and notifications
// are dropped.
struct LogSink : IAppEvent {
    QStringList lines;
    void ShowError(const std::exception &) override {}
    void WriteLog(const QString &Text) override { lines << Text; }
    void Notify(const QString &) override {}
};

// One "process": the settings tree on the file, the owner window, its
// factory with three classes (one under two keys) and sides Left, Right, Fit.
struct Process {
    // The members are built in the order root, owner, factory, since the factory is given the
    // owner's address and a node of root. The storer ties the tree to File, which is how two
    // processes in one test share a layout.
    explicit Process(const QString &File)
        : root(std::make_unique<TCfgNode>(QStringLiteral("Form"))),
          owner(nullptr, TDockWindowKind::Control, QStringLiteral("TfmPatient"))
    {
        root->DefineGroup(QString());
        root->SetStorer(std::make_unique<TCfgXmlStorer>(File));
        owner.name = QStringLiteral("fmPatient");
        owner.bounds = QRect(100, 100, 800, 600);
        factory = std::make_unique<FakeFactory>(&owner, root->GetNode(QStringLiteral("Placement")));
        notes = factory->RegisterFormClass(formClass(QStringLiteral("TNotesForm")), QStringLiteral("notes"),
                                           QStringLiteral("Notes"));
        // The same class name as above with another key gives a second, separate registration, so
        // both can have a window open at the same time.
        notes2 = factory->RegisterFormClass(formClass(QStringLiteral("TNotesForm")), QStringLiteral("notes2"),
                                            QStringLiteral("Other notes"));
        files = factory->RegisterFormClass(formClass(QStringLiteral("TFilesForm")), QStringLiteral("files"),
                                           QStringLiteral("Files"));
        // The sides form a set of bits. Their hosts appear in a saved layout as w_0 for left, w_1
        // for right and w_2 for the main host.
        factory->SetDockSides(DockSide(alLeft) | DockSide(alRight) | DockSide(alClient));
    }
    // The factory has to go while the owner and the settings tree it was given still exist.
    ~Process() { factory.reset(); }
    // A side that is not enabled has no host, and the null passes through the cast unchanged.
    FakeWin *side(TDockAlign A) { return static_cast<FakeWin *>(factory->SideHost(A)); }
    // With false the form is not put back at its last place, so the caller docks it. If the
    // registration already has a window, that one is returned and merely renamed.
    FakeWin *open(TDockClassInfo *Info, const QString &Name)
    {
        auto *w = static_cast<FakeWin *>(Info->GetOrCreateForm(false));
        w->name = Name;
        return w;
    }
    TCfgNode *placement() { return root->GetNode(QStringLiteral("Placement")); }

    std::unique_ptr<TCfgNode> root;
    FakeWin owner;
    std::unique_ptr<FakeFactory> factory;
    TDockClassInfo *notes, *notes2, *files;
};

} // namespace test_docking

class Docking : public ::testing::Test
{
protected:
    // Must be declared before file, whose initializer uses it. The test framework builds a new
    // fixture for each test, so no test sees the settings of another.
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("Forms/TfmPatient.xml"));
};

TEST_F(Docking, RegistryAndWindowsByClassAndKey)
{
    test_docking::Process p(file);
    EXPECT_EQ(p.factory->GetClassCount(), 3);
    try {
        // The class is registered under "notes" already; the clash with "NOTES" shows that keys
        // are compared without regard to case, while the message keeps the spelling of the caller.
        p.factory->RegisterFormClass(test_docking::formClass(QStringLiteral("TNotesForm")), QStringLiteral("NOTES"),
                                     QString());
        FAIL() << "a second registration";
    } catch (const EOrvException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ClassName and ConfigKey TNotesForm NOTES already registered"));
    }
    // One class under two keys: two independent windows.
    IDockWindow *a = p.factory->CreateDockWindow(QStringLiteral("tnotesform"), QStringLiteral("notes"), QStringLiteral("a"));
    IDockWindow *b = p.factory->CreateDockWindow(QStringLiteral("TNotesForm"), QStringLiteral("notes2"), QStringLiteral("b"));
    EXPECT_NE(a, b);
    // Each registration finds its own window, although both windows have the same class name.
    EXPECT_EQ(p.notes->FindForm(), a);
    EXPECT_EQ(p.notes2->FindForm(), b);
    // The caption comes from the registration, not from the name passed to CreateDockWindow.
    EXPECT_EQ(a->Caption(), QStringLiteral("Notes"));
    EXPECT_EQ(b->ConfigKey(), QStringLiteral("notes2"));
    EXPECT_EQ(p.notes->GetOrCreateForm(false), a);
    // The side hosts are not part of this count, just the two forms.
    EXPECT_EQ(p.factory->GetWindowCount(), 2);
    EXPECT_EQ(p.factory->FindWindow(QStringLiteral("A"), QStringLiteral("NOTES")), a);
    // A window named "a" exists, but under the key "notes"; name and key have to match together.
    EXPECT_EQ(p.factory->FindWindow(QStringLiteral("a"), QStringLiteral("notes2")), nullptr);
    EXPECT_EQ(p.factory->FindWindow(QStringLiteral("LEFTPANEL"), QString()), p.side(alLeft));
    try {
        p.factory->CreateDockWindow(QStringLiteral("TGoneForm"), QString(), QStringLiteral("c"));
        FAIL() << "an unknown class";
    } catch (const EDockClassNotFound &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("A class TGoneForm is not registered in the dock factory. It need to use "
                                              "RegisterFormClass for this class"));
    }
    EXPECT_EQ(AlignByName(QStringLiteral("fit")), alClient);
    EXPECT_EQ(AlignByName(QStringLiteral("middle")), alNone);
    EXPECT_THROW(AsDockHost(&p.owner), EOrvException);
    // Sides come and go; None and Custom have no host.
    p.factory->SetDockSides(DockSide(alLeft));
    EXPECT_EQ(p.side(alRight), nullptr);
    EXPECT_EQ(p.side(alLeft)->Name(), QStringLiteral("LeftPanel"));
    EXPECT_THROW(p.factory->SetDockSides(DockSide(alCustom)), EOrvException);
}

TEST_F(Docking, SaveRestoreAndSaveAgainGivesTheSameNodes)
{
    QStringList first;
    {
        test_docking::Process p(file);
        // Left: notes above files (a horizontal split); right: other notes;
        // a floating host with a page bar is left out of the main form.
        test_docking::FakeWin *left = p.side(alLeft);
        p.open(p.notes, QStringLiteral("Notes1"))->ManualDock(left, alTop);
        p.open(p.files, QStringLiteral("Files1"))->ManualDock(left, alBottom);
        TOrvDockZone *z = left->tree->ZoneOf(left->clients[0]);
        ASSERT_NE(z, nullptr);
        // An even split of the 600 pixel high panel would put the limit at 300, so 250 can only
        // come back if the limit itself was stored.
        z->ZoneLimit = 250;
        // Turns the changed limit into new client bounds before the layout is saved.
        left->tree->PlaceZones(left->tree->RootZone());
        auto *floatHost = static_cast<test_docking::FakeWin *>(
            p.factory->CreateDockWindow(QStringLiteral("TFloatHostForm"), QString(), QStringLiteral("Float1")));
        floatHost->bounds = QRect(950, 120, 200, 400);
        floatHost->visible = true;
        p.open(p.notes2, QStringLiteral("Notes2"))->ManualDock(floatHost, alTop);
        p.owner.visible = true;
        p.factory->SaveLayout(true);
        first = test_docking::dump(p.placement());
        // The first w_0 is the left panel and the second its first client, Notes1. Floating hosts
        // are kept beside MainForm under their own node.
        EXPECT_TRUE(first.contains(QStringLiteral("MainForm/Items/w_0/Items/w_0/ZoneLimit=250")));
        EXPECT_TRUE(first.contains(QStringLiteral("MainForm/Items/w_0/Items/w_1/Class=TFilesForm")));
        EXPECT_TRUE(first.contains(QStringLiteral("Floating/w_0/Name=Float1")));
        EXPECT_TRUE(first.contains(QStringLiteral("MainForm/Items/w_2/Class=TMainHostForm")));
    }
    test_docking::Process p(file); // a new process reads the file
    // Spoils the bounds first, so that the check after RestoreLayout cannot pass on the values set
    // by the constructor.
    p.owner.bounds = QRect(0, 0, 10, 10);
    p.factory->RestoreLayout();
    EXPECT_EQ(p.owner.bounds, QRect(100, 100, 800, 600)); // the main form node is the owner's bounds
    test_docking::FakeWin *left = p.side(alLeft);
    ASSERT_EQ(left->clients.size(), 2u);
    EXPECT_EQ(left->clients[0]->cls, QStringLiteral("TNotesForm"));
    EXPECT_EQ(left->clients[0]->key, QStringLiteral("notes"));
    EXPECT_EQ(left->clients[1]->name, QStringLiteral("Files1"));
    EXPECT_EQ(left->tree->ZoneOf(left->clients[0])->ZoneLimit, 250);
    auto *fl = static_cast<test_docking::FakeWin *>(p.factory->FindWindow(QStringLiteral("Float1"), QString()));
    ASSERT_NE(fl, nullptr);
    EXPECT_EQ(fl->bounds, QRect(950, 120, 200, 400));
    EXPECT_TRUE(fl->visible);
    EXPECT_EQ(fl->clients.at(0)->key, QStringLiteral("notes2"));
    // The new process starts with a hidden owner; both saves have to see the same state for the
    // nodes to match.
    p.owner.visible = true;
    p.factory->SaveLayout(true);
    QStringList again = test_docking::dump(p.placement());
    // The nodes may be stored in another order the second time, so the lines are compared sorted.
    again.sort();
    first.sort();
    EXPECT_EQ(again, first);
}

TEST_F(Docking, StoredZoneLimitOfZeroFollowsTheStoredSize)
{
    // Held by pointer so that this process can end before the next one reads the file.
    auto w0 = std::make_unique<test_docking::Process>(file);
    TCfgNode *main = w0->placement()->GetNode(QStringLiteral("MainForm"));
    auto set = [](TCfgNode *n, const char *path, const QString &v) { n->GetNodeByPath(QLatin1String(path))->SetAsString(v); };
    // Defines the node's fields, so it comes before any value is set on the node, here and for
    // each child below.
    TDockFactory::DefineLayoutNode(main);
    set(main, "Class", QStringLiteral("TfmPatient"));
    set(main, "Name", QStringLiteral("fmPatient"));
    set(main, "Width", QStringLiteral("800"));
    set(main, "Height", QStringLiteral("600"));
    TCfgNode *items0 = main->GetNode(QStringLiteral("Items"));
    struct Row {
        const char *side, *cls, *key, *name, *drop;
    };
    // Left: stacked (split across the height); right: side by side.
    const Row rows[] = {{"LeftPanel", "TNotesForm", "notes", "N1", "Top"}, {"LeftPanel", "TFilesForm", "files", "F1", "Bottom"},
                        {"RightPanel", "TNotesForm", "notes2", "N2", "Left"}, {"RightPanel", "TGoneForm", "", "G1", "Right"}};
    // Numbers the hosts in turn: LeftPanel becomes w_0 and RightPanel w_1.
    int w = 0;
    for (const char *side : {"LeftPanel", "RightPanel"}) {
        TCfgNode *h = items0->GetNode(QStringLiteral("w_") + QString::number(w++));
        TDockFactory::DefineLayoutNode(h);
        set(h, "Class", QStringLiteral("TStickyPanel"));
        set(h, "Name", QLatin1String(side));
        set(h, "Width", QStringLiteral("300"));
        set(h, "Height", QStringLiteral("600"));
        // Starts again at 0 for each host, because the w_ numbers count within one Items node. F1
        // is row 1 and becomes w_1 of the left panel; N2 is row 2 but w_0 of the right one.
        int i = 0;
        for (const Row &r : rows) {
            if (qstrcmp(r.side, side) != 0)
                continue;
            TCfgNode *c = h->GetNode(QStringLiteral("Items"))->GetNode(QStringLiteral("w_") + QString::number(i++));
            TDockFactory::DefineLayoutNode(c);
            set(c, "Class", QLatin1String(r.cls));
            set(c, "ConfigKey", QLatin1String(r.key));
            set(c, "Name", QLatin1String(r.name));
            set(c, "DropAlign", QLatin1String(r.drop));
            set(c, "Width", QStringLiteral("120"));
            set(c, "Height", QStringLiteral("100"));
        }
    }
    w0->root->Apply(false);
    w0.reset();
    test_docking::Process p(file);
    auto sink = std::make_shared<test_docking::LogSink>();
    // The event sink is shared by the whole test program, so the old one is put back right after
    // the restore. Installing the new one this late keeps lines from the first process out of the
    // count.
    const IAppEventPtr saved = TOrvAppComponentFactory::Instance().GetAppEvent();
    TOrvAppComponentFactory::Instance().SetAppEvent(sink);
    p.factory->RestoreLayout();
    TOrvAppComponentFactory::Instance().SetAppEvent(saved);
    TCfgNode *items = p.placement()->GetNode(QStringLiteral("MainForm"))->GetNode(QStringLiteral("Items"));

    test_docking::FakeWin *left = p.side(alLeft), *right = p.side(alRight);
    ASSERT_EQ(left->clients.size(), 2u);
    EXPECT_EQ(left->tree->RootZone()->Orientation, TDockOrientation::Horizontal);
    EXPECT_EQ(left->tree->ZoneOf(left->clients[0])->ZoneLimit, 100 + 12); // height + the grabber
    // Right: the unknown class is skipped with a log line, N2 still comes.
    ASSERT_EQ(right->clients.size(), 1u);
    EXPECT_EQ(right->clients[0]->name, QStringLiteral("N2"));
    ASSERT_EQ(sink->lines.size(), 1);
    EXPECT_TRUE(sink->lines[0].contains(QStringLiteral("TGoneForm"))) << sink->lines[0].toStdString();

    // Side by side: width + the splitter.
    IDockWindow *extra = p.notes->GetOrCreateForm(false);
    // The restore already made a window for the key "notes", so extra is N1 from the left panel
    // under a new name. ManualDock takes it out of there and puts it beside N2.
    extra->SetName(QStringLiteral("N3"));
    extra->ManualDock(right, alRight);
    p.factory->SaveLayout(true);
    items = p.placement()->GetNode(QStringLiteral("MainForm"))->GetNode(QStringLiteral("Items"));
    // In this path w_1 is the right panel and w_0 its first client, N2. Zero makes the restore
    // work out the limit from the stored width.
    items->GetNodeByPath(QStringLiteral("w_1/Items/w_0/ZoneLimit"))->SetAsInteger(0);
    items->GetNodeByPath(QStringLiteral("w_1/Items/w_0/Width"))->SetAsInteger(120);
    p.root->Apply(false);
    // A different live value shows that the limit checked below was set by the restore and is not
    // left over from the earlier docking.
    right->tree->ZoneOf(right->clients[0])->ZoneLimit = 30;
    p.factory->RestoreLayout();
    EXPECT_EQ(right->tree->RootZone()->Orientation, TDockOrientation::Vertical);
    EXPECT_EQ(right->tree->ZoneOf(right->clients[0])->ZoneLimit, 120 + 4);
}

// No settings file exists yet, so the restore must leave the owner's bounds alone and open no
// forms.
TEST_F(Docking, NeverSavedLayoutRestoresNothing)
{
    test_docking::Process p(file);
    p.owner.bounds = QRect(5, 6, 700, 500);
    p.factory->RestoreLayout();
    EXPECT_EQ(p.owner.bounds, QRect(5, 6, 700, 500));
    EXPECT_EQ(p.factory->GetWindowCount(), 0);
}

TEST_F(Docking, ReopenedWindowReturnsToItsLastPlaceOrFloats)
{
    test_docking::Process p(file);
    test_docking::FakeWin *left = p.side(alLeft);
    // This form comes back undocked; its first place is the one given by ManualDock on the next
    // line.
    auto *n = p.open(p.notes, QStringLiteral("N1"));
    n->ManualDock(left, alTop);
    n->dropAlign = alTop;
    n->closeAllowed = true;
    EXPECT_TRUE(n->CanClose());
    p.factory->SetLocked(true);
    EXPECT_FALSE(n->CanClose()); // a locked layout closes nothing
    p.factory->SetLocked(false);
    // The destructor saves before it leaves the parent, so the left panel is still known as the
    // last place. The pointer n is dead afterwards.
    n->Free(); // saves its last place
    EXPECT_EQ(p.notes->FindForm(), nullptr);
    // Passing true asks for the last place, unlike the helper open, so the new window is docked
    // without a call to ManualDock here.
    auto *again = static_cast<test_docking::FakeWin *>(p.notes->GetOrCreateForm(true));
    EXPECT_EQ(again->parent, left);

    // Without its host it floats at the host's last rectangle.
    again->Free();
    // Takes the left panel away, so the place saved by the Free just above no longer has a host.
    p.factory->SetDockSides(DockSide(alRight));
    auto *floating = static_cast<test_docking::FakeWin *>(p.notes->GetOrCreateForm(true));
    ASSERT_NE(floating->parent, nullptr);
    EXPECT_EQ(floating->parent->kind, TDockWindowKind::FloatHost);
    // The size and position NewSideHost gave the left panel, without the owner's offset of (100,
    // 100).
    EXPECT_EQ(floating->parent->bounds, QRect(0, 0, 133, 600));
    EXPECT_TRUE(floating->parent->visible);
}

TEST_F(Docking, DamagedLayoutDockingAHostIntoItselfIsSkipped)
{
    {
        test_docking::Process w(file);
        TCfgNode *main = w.placement()->GetNode(QStringLiteral("MainForm"));
        // Fills in one layout node and returns its Items group, so that the result can serve as
        // the parent for the next level.
        auto node = [](TCfgNode *n, const QString &cls, const QString &name) {
            TDockFactory::DefineLayoutNode(n);
            n->GetNode(QStringLiteral("Class"))->SetAsString(cls);
            n->GetNode(QStringLiteral("Name"))->SetAsString(name);
            return n->GetNode(QStringLiteral("Items"));
        };
        TCfgNode *items = node(main, QStringLiteral("TfmPatient"), QStringLiteral("fmPatient"));
        TCfgNode *left = node(items->GetNode(QStringLiteral("w_0")), QStringLiteral("TStickyPanel"), QStringLiteral("LeftPanel"));
        // Two impossible entries: the left panel inside itself, and the owner inside its own
        // panel. Docking either would close a ring of parents, which a walk such as ClientToScreen
        // would never leave.
        node(left->GetNode(QStringLiteral("w_0")), QStringLiteral("TStickyPanel"), QStringLiteral("LeftPanel"));
        node(left->GetNode(QStringLiteral("w_1")), QStringLiteral("TfmPatient"), QStringLiteral("fmPatient"));
        // A sound entry after the two bad ones shows that the restore goes on. The helper returns
        // Items, so Parent() steps back to the form's node to set its key.
        node(left->GetNode(QStringLiteral("w_2")), QStringLiteral("TFilesForm"), QStringLiteral("F1"))
            ->Parent()->GetNode(QStringLiteral("ConfigKey"))->SetAsString(QStringLiteral("files"));
        w.root->Apply(false);
    }
    test_docking::Process p(file);
    auto sink = std::make_shared<test_docking::LogSink>();
    const IAppEventPtr saved = TOrvAppComponentFactory::Instance().GetAppEvent();
    TOrvAppComponentFactory::Instance().SetAppEvent(sink);
    p.factory->RestoreLayout();
    TOrvAppComponentFactory::Instance().SetAppEvent(saved);
    // One line for each of the two skipped entries, and none for F1.
    EXPECT_EQ(sink->lines.size(), 2);
    test_docking::FakeWin *left = p.side(alLeft);
    // The panel is still docked in the owner, so the entry naming the panel itself did not move
    // it.
    EXPECT_EQ(left->parent, &p.owner);
    ASSERT_EQ(left->clients.size(), 1u);
    EXPECT_EQ(left->clients[0]->name, QStringLiteral("F1"));
}
