#pragma once
// The dock factory of a window: the registry of the dockable window classes
// that may be opened in it (each under a configuration key and a caption
// for the caption menu), the maker of its dock windows and side hosts, the
// lock of its layout, and the layout's storage in the window's settings
// node Placement:
//   Placement/MainForm          the window itself, its side hosts as Items
//   Placement/Floating/w_N      the floating hosts, in the order made
//   .../Items/w_N               the clients of a host, by client index
//   Placement/LocalSettings/<class + key>  the last place of a dockable
//                               window, with the chain of hosts it sat in
// Every layout node has the children Class, Name, Left, Top, Width, Height,
// ZoneLimit, Visible, Align, DropAlign, ConfigKey, ActivePageIndex, Items.
//
// Windows are reached through IDockWindow (the widgets library gives the
// windows; tests give fakes), hosts through IDockHost.  A stored node that
// names a class which is neither a host class nor registered is skipped
// with a line in the program's log; the rest of the layout restores.

#include "orv_lib/common/core/orvobjects.h"
#include "orv_lib/proto/dock/docktree.h"

#include <QtCore/QRect>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

class TCfgImageList;
class TCfgNode;
class TDockClassInfo;
class TDockFactory;
class IDockWindow;

// Anything that holds dock windows.
class IDockHost
{
public:
    static constexpr TIID IID{0xBFB805CA, 0x9ED0, 0x4392, 0xA7, 0x8E, 0x69, 0x54, 0x9A, 0x93, 0x3F, 0xFB};
    virtual ~IDockHost() = default;
    virtual bool IsHost() = 0;
    // It (and, for a host, every client) may be closed.
    virtual bool CanClose() = 0;
    virtual IDockWindow *GetHostControl() = 0;
    // nullptr when there is no such client.
    virtual void GetClient(int Index, IDockHost *&Host) = 0;
    virtual int GetClientCount() = 0;
    virtual bool GetParentPageBar(IDockWindow *&PageBar) = 0;
};

// The kinds of windows that take part in docking.  The class tree:
// DockWindow <- DockableForm <- WrapForm; DockWindow <- DockHost <- TempHost
// <- (FloatHost, MainHost <- StickyPanel); PageBar on its own; Control is
// any other window (the factory's owner).
enum class TDockWindowKind { Control, DockWindow, DockableForm, WrapForm, DockHost, TempHost, FloatHost, MainHost, StickyPanel, PageBar };

bool IsDockWindowKind(TDockWindowKind K);
bool IsDockableKind(TDockWindowKind K);
bool IsDockHostKind(TDockWindowKind K);
bool IsTempHostKind(TDockWindowKind K);
bool IsSideHostKind(TDockWindowKind K);

// A window control as docking sees it.  Bounds are in the client
// coordinates of the dock parent, on the screen for a top-level window.
class IDockWindow
{
public:
    virtual ~IDockWindow() = default;
    virtual TDockWindowKind DockKind() const = 0;
    virtual QString ClassName() const = 0;
    virtual QString Name() const = 0;
    virtual void SetName(const QString &Value) = 0;
    virtual QString Caption() const = 0;
    virtual void SetCaption(const QString &Value) = 0;
    virtual QRect Bounds() const = 0;
    virtual void SetBounds(const QRect &Value) = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool Value) = 0;
    virtual TDockAlign Align() const = 0;
    virtual void SetAlign(TDockAlign Value) = 0;
    // The window it sits in (for a page: the page bar); nullptr when it is
    // a top-level window.
    virtual IDockWindow *DockParent() const = 0;
    virtual QPoint ClientToScreen(const QPoint &P) const = 0;
    // nullptr when the window does not implement IDockHost.
    virtual IDockHost *AsDockHost() = 0;
    // Docks the window into Target on Side (Target's dock manager places it).
    virtual void ManualDock(IDockWindow *Target, TDockAlign Side) = 0;
    // Frees the window (its owner forgets it through RemoveComponent).
    virtual void Free() = 0;

    // A dock site with a dock tree: the tree and the zone of a client.
    virtual TOrvDockTree *DockManager() const { return nullptr; }
    virtual TOrvDockZone *ZoneOfClient(IDockWindow *Client) const
    {
        Q_UNUSED(Client);
        return nullptr;
    }
    virtual void DisableAlign() {}
    virtual void EnableAlign() {}
    // Dock windows.
    virtual QString ConfigKey() const { return QString(); }
    virtual void SetConfigKey(const QString &Value) { Q_UNUSED(Value); }
    virtual TDockAlign DropAlign() const { return alTop; }
    virtual void SetDropAlign(TDockAlign Value) { Q_UNUSED(Value); }
    // Dock hosts.
    virtual void UpdateCaption() {}
    virtual void SetCentreDrop(bool Value) { Q_UNUSED(Value); }
    // Page bars.
    virtual int ActivePageIndex() const { return 0; }
    virtual void SetActivePageIndex(int Value) { Q_UNUSED(Value); }
    // Floating hosts: sticks to a side of the factory's owner when near.
    virtual void TryAttach() {}
    // Dockable windows: the entry it was made for.
    virtual TDockClassInfo *DockClassInfo() const { return nullptr; }

    bool IsFloating() const { return DockParent() == nullptr; }
};

// A class of dockable window: its name and its (virtual) constructor, which
// makes a window owned by the factory for a class entry.
struct TDockWindowClass {
    QString Name;
    std::function<IDockWindow *(TDockFactory *Factory, TDockClassInfo *Info)> Create;
};

class TDockClassInfo : public TObject
{
public:
    TDockClassInfo(TDockFactory *Factory, const TDockWindowClass &FormClass, const QString &ConfigKey,
                   const QString &Caption);
    TDockFactory *Factory;
    TDockWindowClass FormClass;
    QString Caption;
    int ImageIndex = -1;
    TCfgImageList *Images = nullptr;
    QString ConfigKey;

    // The first dockable window of the factory of exactly this class and key.
    IDockWindow *FindForm() const;
    // FindForm, else a new window (at its last place when RestorePlace).
    IDockWindow *GetOrCreateForm(bool RestorePlace);
    void SetImages(TCfgImageList *Value) { Images = Value; }
    void SetImageIndex(int Value) { ImageIndex = Value; }
};

// The host window itself as a dock host: its clients are the side hosts.
class TFormAsHost : public IDockHost
{
public:
    explicit TFormAsHost(TDockFactory *Factory) : factory_(Factory) {}
    bool IsHost() override { return true; }
    bool CanClose() override { return true; }
    IDockWindow *GetHostControl() override;
    void GetClient(int Index, IDockHost *&Host) override;
    int GetClientCount() override;
    bool GetParentPageBar(IDockWindow *&PageBar) override
    {
        PageBar = nullptr;
        return false;
    }

private:
    TDockFactory *factory_;
};

// Alignment names of the settings: None, Top, Bottom, Left, Right, Fit, Custom.
QString AlignName(TDockAlign Align);
// The first alignment whose name equals Text (case ignored); alNone else.
TDockAlign AlignByName(const QString &Text);
// The dock host of a window; EOrvException "Internal error. <class> is not
// an known IDock implementer" for a window that is none.
IDockHost *AsDockHost(IDockWindow *Window);

using TDockSides = unsigned; // bit (1 << TDockAlign)
constexpr TDockSides DockSide(TDockAlign A) { return 1u << unsigned(A); }

class TDockFactory
{
public:
    // Owner: the host control (it outlives the factory).
    TDockFactory(IDockWindow *Owner, TCfgNode *PlacementNode);
    virtual ~TDockFactory();
    TDockFactory(const TDockFactory &) = delete;
    TDockFactory &operator=(const TDockFactory &) = delete;

    // ---- the registry
    // Exception "ClassName and ConfigKey <class> <key> already registered".
    TDockClassInfo *RegisterFormClass(const TDockWindowClass &FormClass, const QString &ConfigKey,
                                      const QString &Caption);
    int GetClassCount() const { return int(Classes.size()); }
    TDockClassInfo *GetClassInfo(int Index) const { return Classes.at(size_t(Index)).get(); }
    // The entry of a class name and key (case ignored); nullptr when none.
    TDockClassInfo *FindClassInfo(const QString &ClassName, const QString &ConfigKey) const;

    // ---- windows
    int GetWindowCount() const;
    IDockWindow *GetWindow(int Index) const;
    IDockWindow *GetOwnerControl() const { return owner_; }
    // "THostPageBar", "TTempHostForm", "TFloatHostForm" or a registered
    // class (EDockClassNotFound otherwise); the window gets Name.
    IDockWindow *CreateDockWindow(const QString &ClassName, const QString &ConfigKey, const QString &Name);
    IDockWindow *FindWindow(const QString &Name, const QString &ConfigKey) const;
    // Only Top, Bottom, Left, Right and Fit (alClient).
    void SetDockSides(TDockSides Sides);
    TDockSides DockSides() const { return dockSides_; }
    IDockWindow *SideHost(TDockAlign Side) const { return sideHosts_[Side]; }
    // ShowDockWindows: the top-level window of every dockable window gets
    // Visible, the window itself is shown.
    void ShowDockWindows(bool Visible);

    // ---- lock and layout
    virtual void SetLocked(bool Value);
    bool IsLocked() const { return locked_; }
    virtual void SaveLayout(bool ApplyNow);
    virtual void RestoreLayout();
    IDockHost *FormHost() const { return formHost_.get(); }
    TCfgNode *PlacementNode() const { return placement_; }
    bool ClassesRegistered = false;

    // ---- owned windows (the windows call these when made and freed)
    void InsertComponent(IDockWindow *Window);
    void RemoveComponent(IDockWindow *Window);
    const std::vector<IDockWindow *> &Components() const { return components_; }
    bool Destroying() const { return destroying_; }

    // ---- last places of dockable windows
    // Placement/LocalSettings/<class name + key>; nullptr when Form is not
    // a dockable window of this factory.
    TCfgNode *LocalSettingsNode(IDockWindow *Form);
    void InitLocalSettings(IDockWindow *Form);
    void SaveLocalSettings(IDockWindow *Form);
    // Puts a window opened from the caption menu back to its last place.
    void RestoreDockPosition(IDockWindow *Form);
    // A dockable window may close: allowed by the caller, its class still
    // registered under its key, the layout not locked.
    bool DockableCanClose(IDockWindow *Form, bool CloseAllowed) const;
    bool FindMatchingHost(TCfgNode *Node, IDockHost *&Host);
    static void SaveHostChain(IDockHost *Host, TCfgNode *Node);
    static bool MatchesHostChain(IDockHost *Host, TCfgNode *Node);

    static void DefineLayoutNode(TCfgNode *Node);
    static void DefineHostNode(TCfgNode *Node);

    // The room of a client's grabber in a zone: shown only while unlocked.
    static constexpr int FrameGrabberSize = 12;

protected:
    // The three host kinds by class name (owned by the factory, inserted).
    virtual IDockWindow *NewHostWindow(const QString &ClassName, const QRect &Rect) = 0;
    // A sticky panel (Top, Bottom, Left, Right) or the main host (Fit),
    // docked into the owner on Side.
    virtual IDockWindow *NewSideHost(TDockAlign Side) = 0;
    virtual void ProcessPendingMessages() {}
    // Around RestoreLayout: the owner window stops and starts following its
    // attached hosts and keeps its restored bounds.
    virtual void BeginLayoutRestore() {}
    virtual void EndLayoutRestore() {}
    // Frees the owned windows (a derived factory calls it from its own
    // destructor, while its windows can still reach it whole).
    void FreeComponents();
    // After SetLocked: every dock host lays out again.
    virtual void RelayoutHost(IDockWindow *Host);

    std::vector<std::unique_ptr<TDockClassInfo>> Classes;

private:
    void saveWindow(IDockHost *Host, TCfgNode *Node);
    void restoreAll();
    void restoreWindow(IDockWindow *Parent, TCfgNode *Node);
    void relayoutTree(IDockHost *Host);
    void dockInto(IDockWindow *Form, TCfgNode *Node, IDockWindow *Host, TDockAlign Side);
    IDockWindow *findHostByChain(TCfgNode *Node);
    void logSkipped(const QString &ClassName, const QString &Message);

    IDockWindow *owner_;
    TCfgNode *placement_;
    std::unique_ptr<TFormAsHost> formHost_;
    std::vector<IDockWindow *> components_;
    IDockWindow *sideHosts_[alCustom + 1] = {};
    TDockSides dockSides_ = 0;
    bool locked_ = false;
    bool destroying_ = false;
};

ORV_DECLARE_EXCEPTION(EDockClassNotFound, EOrvException);
