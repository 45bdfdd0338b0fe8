#pragma once
// The windows of docking, all owned by the dock factory of a light form:
//   TBaseDockWindow   any dock window
//   TDockableForm     a window the user opens from the caption menu and
//                     drags between hosts by its grabber; TWrapForm holds a
//                     panel of the form made dockable (it never closes)
//   TBaseDockHost     a dock window holding others in a dock site
//   TTempHostForm     a host that closes when its last client leaves
//   TFloatHostForm    a floating host (a tool window) that sticks to a side
//                     of the form when released within 50 pixels of it
//   TMainHostForm     the host filling the form (it stays when empty)
//   TStickyPanel      a collapsible host on one side of the form with a
//                     splitter: 0 wide until something is dropped on it,
//                     then open to its last size (133 at first)
//   THostPageBar      a tab widget made when a window is dropped into the
//                     middle fifth of another: each page is a temporary host
// and TFormDockFactory, the dock factory of a window: it lays the side
// hosts out in the form's margins, follows the form's visibility,
// activation and moves (an event filter), and carries out the drag of a
// window by its grabber (drop rectangle shown while dragging).
//
// InstallDocking() makes light forms create this factory.

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/proto/dock/docking.h"
#include "orv_lib/proto/ui/forms/lightform.h"

#include <QtCore/QPointer>
#include <QtWidgets/QTabWidget>

class QRubberBand;
class TOrvDockSite;
class TFormDockFactory;
class THostPageBar;

class TBaseDockWindow : public TForm, public IDockWindow, public IDockHost
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TBaseDockWindow, TForm)
public:
    explicit TBaseDockWindow(TFormDockFactory *Factory);
    ~TBaseDockWindow() override;

    TFormDockFactory *Factory() const { return factory_; }
    QString ConfigKeyValue;
    TDockAlign DropAlignValue = alTop;
    bool CloseAllowed = false;

    // IDockWindow
    TDockWindowKind DockKind() const override { return TDockWindowKind::DockWindow; }
    QString Name() const override { return objectName(); }
    void SetName(const QString &Value) override { setObjectName(Value); }
    QString Caption() const override { return windowTitle(); }
    void SetCaption(const QString &Value) override { setWindowTitle(Value); }
    QRect Bounds() const override;
    void SetBounds(const QRect &Value) override;
    bool Visible() const override { return !isHidden(); }
    // A page that is not the current one stays hidden (its page bar shows it).
    void SetVisible(bool Value) override;
    TDockAlign Align() const override { return align_; }
    void SetAlign(TDockAlign Value) override { align_ = Value; }
    IDockWindow *DockParent() const override;
    QPoint ClientToScreen(const QPoint &P) const override { return mapToGlobal(P); }
    IDockHost *AsDockHost() override { return this; }
    void ManualDock(IDockWindow *Target, TDockAlign Side) override;
    void Free() override;
    QString ConfigKey() const override { return ConfigKeyValue; }
    void SetConfigKey(const QString &Value) override { ConfigKeyValue = Value; }
    TDockAlign DropAlign() const override { return DropAlignValue; }
    void SetDropAlign(TDockAlign Value) override { DropAlignValue = Value; }

    // IDockHost
    bool IsHost() override { return false; }
    bool CanClose() override { return true; }
    IDockWindow *GetHostControl() override { return this; }
    void GetClient(int Index, IDockHost *&Host) override;
    int GetClientCount() override { return 0; }
    bool GetParentPageBar(IDockWindow *&PageBar) override;

    // Being freed (its clients are going first).
    bool IsDestroying() const { return destroying_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool destroying_ = false;

private:
    TFormDockFactory *factory_;
    TDockAlign align_ = alNone;
};

class TDockableForm : public TBaseDockWindow
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TDockableForm, TBaseDockWindow)
public:
    TDockableForm(TFormDockFactory *Factory, TDockClassInfo *Info);
    TDockWindowKind DockKind() const override { return TDockWindowKind::DockableForm; }
    TDockClassInfo *DockClassInfo() const override { return info_; }
    bool CanClose() override;

private:
    TDockClassInfo *info_;
};

class TWrapForm : public TDockableForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TWrapForm, TDockableForm)
public:
    using TDockableForm::TDockableForm;
    TDockWindowKind DockKind() const override { return TDockWindowKind::WrapForm; }
    bool CanClose() override { return false; }
};

class TBaseDockHost : public TBaseDockWindow
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TBaseDockHost, TBaseDockWindow)
public:
    // Side: the alignment of the host (a host on the top or bottom has its
    // grabbers on the left).
    TBaseDockHost(TFormDockFactory *Factory, TDockAlign Side = alNone);
    ~TBaseDockHost() override;
    TDockWindowKind DockKind() const override { return TDockWindowKind::DockHost; }

    TOrvDockSite *Site() const { return site_; }
    // The dock windows and page bars docked here, in order.
    QList<QWidget *> DockClients() const;
    bool CentreDrop = false;

    // IDockWindow
    TOrvDockTree *DockManager() const override;
    TOrvDockZone *ZoneOfClient(IDockWindow *Client) const override;
    void DisableAlign() override;
    void EnableAlign() override;
    void UpdateCaption() override;
    void SetCentreDrop(bool Value) override { CentreDrop = Value; }
    // IDockHost
    bool IsHost() override { return true; }
    bool CanClose() override;
    void GetClient(int Index, IDockHost *&Host) override;
    int GetClientCount() override { return int(DockClients().size()); }

    // Docks Client beside (or, with CentreDrop, into the middle of) DropOn.
    virtual void DockDrop(QWidget *Client, TDockAlign Side, QWidget *DropOn);
    virtual void UpdateCaptionAlways();
    // Called when a client left.
    virtual void ClientRemoved() { UpdateCaption(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void RefreshHostCaption();
    // A centre drop: a page bar in DropOn's place holding DropOn and Client.
    void CentreDock(QWidget *Client, QWidget *DropOn);

private:
    TOrvDockSite *site_;
    // The grabber pressed and where (a drag starts from there).
    QPoint pressAt_;
    QPointer<QWidget> pressed_;
};

class TTempHostForm : public TBaseDockHost
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TTempHostForm, TBaseDockHost)
public:
    TTempHostForm(TFormDockFactory *Factory, TDockAlign Side = alNone);
    TDockWindowKind DockKind() const override { return TDockWindowKind::TempHost; }
    void UpdateCaption() override;
    // Base: the host closes itself (and is freed).
    virtual void HostEmptied();
};

class TFloatHostForm : public TTempHostForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TFloatHostForm, TTempHostForm)
public:
    TFloatHostForm(TFormDockFactory *Factory, const QRect &Rect);
    ~TFloatHostForm() override;
    TDockWindowKind DockKind() const override { return TDockWindowKind::FloatHost; }
    void UpdateCaption() override;
    void UpdateCaptionAlways() override;
    void TryAttach() override;
    void PlaceAtSide();
    // The side within 50 pixels of the form; false when none.
    bool SnapSide(TAttachSide &Side) const;
    void Attach(TOrvLightForm *Form);
    void Detach() { Attach(nullptr); }
    // Comes forward with the form without taking the activation.
    void ShowWithoutActivation();

    QPointer<TOrvLightForm> AttachedTo;
    TAttachSide AttachedSide = TAttachSide::Right;
    bool Repositioning = false;

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void updateBorderIcons();
    void SetVisible(bool Value) override
    {
        if (Value)
            ShowWithoutActivation();
        else
            hide();
    }
};

class TMainHostForm : public TTempHostForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TMainHostForm, TTempHostForm)
public:
    TMainHostForm(TFormDockFactory *Factory, TDockAlign Side);
    TDockWindowKind DockKind() const override { return TDockWindowKind::MainHost; }
    void HostEmptied() override {}
};

class TStickyPanel : public TMainHostForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TStickyPanel, TMainHostForm)
public:
    TStickyPanel(TFormDockFactory *Factory, TDockAlign Side);
    ~TStickyPanel() override;
    TDockWindowKind DockKind() const override { return TDockWindowKind::StickyPanel; }

    int OpenSize = 133;
    // The width (Left, Right) or height (Top, Bottom); 0 when collapsed.
    int PanelSize = 0;
    QWidget *Splitter() const { return splitter_; }
    bool IsOpen() const { return PanelSize > 0; }
    void Open();
    // Only when at most one dock client remains.
    void Collapse();
    void SetPanelSize(int Size);
    // The side's layout places the panel: its bounds give only its size.
    void SetBounds(const QRect &Value) override;

    void DockDrop(QWidget *Client, TDockAlign Side, QWidget *DropOn) override;
    void HostEmptied() override { Collapse(); }
    void ClientRemoved() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *splitter_;
    int dragFrom_ = -1;
    int sizeAtDrag_ = 0;
};

class THostPageBar : public QTabWidget, public TObject, public IDockWindow, public IDockHost
{
    Q_OBJECT
    ORV_ROOT_COMPONENT_CLASS(THostPageBar)
public:
    explicit THostPageBar(TFormDockFactory *Factory);
    ~THostPageBar() override;

    QString CaptionValue;
    TFormDockFactory *Factory() const { return factory_; }
    // A temporary host becomes a page; any other window goes into a new
    // temporary host that becomes the page.
    void DockDrop(QWidget *Client);
    void setVisible(bool visible) override;
    QString NewPageName() const;
    void RefreshPageBarCaption();

    // IDockWindow
    TDockWindowKind DockKind() const override { return TDockWindowKind::PageBar; }
    QString Name() const override { return objectName(); }
    void SetName(const QString &Value) override { setObjectName(Value); }
    QString Caption() const override { return CaptionValue; }
    void SetCaption(const QString &Value) override { CaptionValue = Value; }
    QRect Bounds() const override;
    void SetBounds(const QRect &Value) override;
    bool Visible() const override { return !isHidden(); }
    void SetVisible(bool Value) override;
    TDockAlign Align() const override { return align_; }
    void SetAlign(TDockAlign Value) override { align_ = Value; }
    IDockWindow *DockParent() const override;
    QPoint ClientToScreen(const QPoint &P) const override { return mapToGlobal(P); }
    IDockHost *AsDockHost() override { return this; }
    void ManualDock(IDockWindow *Target, TDockAlign Side) override;
    void Free() override { delete this; }
    int ActivePageIndex() const override { return currentIndex(); }
    void SetActivePageIndex(int Value) override { setCurrentIndex(Value); }
    // IDockHost
    bool IsHost() override { return true; }
    bool CanClose() override;
    IDockWindow *GetHostControl() override { return this; }
    void GetClient(int Index, IDockHost *&Host) override;
    int GetClientCount() override { return count(); }
    bool GetParentPageBar(IDockWindow *&PageBar) override;

protected:
    void tabRemoved(int index) override;
    void tabInserted(int index) override;

private:
    TFormDockFactory *factory_;
    TDockAlign align_ = alNone;
    bool destroying_ = false;
};

// The factory's owner as a dock window (the form or its dock host control).
class TOwnerDockWindow : public IDockWindow
{
public:
    TOwnerDockWindow(TFormDockFactory *Factory, QWidget *Owner) : factory_(Factory), owner_(Owner) {}
    TDockWindowKind DockKind() const override { return TDockWindowKind::Control; }
    QString ClassName() const override { return ClassNameOf(owner_); }
    // A window without a component name goes by its class name.
    QString Name() const override
    {
        return owner_->objectName().isEmpty() ? ClassName() : owner_->objectName();
    }
    void SetName(const QString &Value) override { owner_->setObjectName(Value); }
    QString Caption() const override { return owner_->windowTitle(); }
    void SetCaption(const QString &Value) override { owner_->setWindowTitle(Value); }
    QRect Bounds() const override { return owner_->geometry(); }
    void SetBounds(const QRect &Value) override { owner_->setGeometry(Value); }
    bool Visible() const override { return !owner_->isHidden(); }
    void SetVisible(bool Value) override { owner_->setVisible(Value); }
    TDockAlign Align() const override { return alNone; }
    void SetAlign(TDockAlign) override {}
    IDockWindow *DockParent() const override { return nullptr; }
    QPoint ClientToScreen(const QPoint &P) const override { return owner_->mapToGlobal(P); }
    IDockHost *AsDockHost() override { return nullptr; }
    void ManualDock(IDockWindow *, TDockAlign) override {}
    void Free() override {}

private:
    TFormDockFactory *factory_;
    QWidget *owner_;
};

class TFormDockFactory : public QObject, public TDockFactory, public IOrvDockFactory
{
    Q_OBJECT
public:
    // Form: the light form (may be nullptr for a plain window); Owner: its
    // dock host control; Placement: the form's settings node Placement.
    TFormDockFactory(TOrvLightForm *Form, QWidget *Owner, TCfgNode *Placement);
    ~TFormDockFactory() override;

    TOrvLightForm *Form() const { return form_; }
    QWidget *OwnerWidget() const { return ownerWidget_; }
    IDockWindow *OwnerWindow() { return &ownerWindow_; }
    // The dock window a widget is (a dock window, a page bar or the owner).
    IDockWindow *DockWindowOf(QWidget *Widget);
    QWidget *WidgetOf(IDockWindow *Window) const;
    TStickyPanel *Sticky(TDockAlign Side) const;
    TBaseDockHost *MainHost() const;

    // Registers a class of dockable window T (a TDockableForm with a
    // constructor (TFormDockFactory *, TDockClassInfo *)).
    template <class T>
    TDockClassInfo *RegisterDockClass(const QString &ConfigKey, const QString &Caption)
    {
        return RegisterFormClass(
            {T::ClassInfo()->Name(),
             [](TDockFactory *F, TDockClassInfo *I) -> IDockWindow * {
                 return new T(static_cast<TFormDockFactory *>(F), I);
             }},
            ConfigKey, Caption);
    }
    // A named panel of the form made a dockable window in the side host of
    // its alignment (Align: alTop ... alClient).
    TWrapForm *WrapPanel(QWidget *Panel, TDockAlign Align, const QString &Caption);
    TWrapForm *FindWrapper(QWidget *Panel) const;
    // Lays the side hosts out in the owner's margins.
    void LayoutSides();
    // Places the attached floating hosts again; the others try to attach.
    void PlaceAttachedHosts();

    // ---- the drag of a window by its grabber (screen coordinates)
    void BeginDrag(QWidget *Window);
    // The rectangle the window would take (empty: it would float).
    QRect DragOver(const QPoint &Global);
    void EndDrag(const QPoint &Global, bool Drop);
    bool Dragging() const { return dragged_ != nullptr; }
    // Docks Window at a screen point as a drop there would.
    void DropAt(QWidget *Window, const QPoint &Global);

    // IOrvDockFactory (the light form's view)
    void SetLocked(bool Value) override;
    bool Locked() const override { return IsLocked(); }
    void RestoreLayout() override { TDockFactory::RestoreLayout(); }
    void SaveLayout(bool Force) override { TDockFactory::SaveLayout(Force); }
    int DockClassCount() const override { return GetClassCount(); }
    QString DockClassCaption(int Index) const override { return GetClassInfo(Index)->Caption; }
    bool DockClassFormExists(int Index) const override { return GetClassInfo(Index)->FindForm() != nullptr; }
    bool ToggleDockClassForm(int Index) override;

protected:
    IDockWindow *NewHostWindow(const QString &ClassName, const QRect &Rect) override;
    IDockWindow *NewSideHost(TDockAlign Side) override;
    void ProcessPendingMessages() override;
    void BeginLayoutRestore() override;
    void EndLayoutRestore() override;
    void RelayoutHost(IDockWindow *Host) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TDropTarget {
        QWidget *Host = nullptr; // a dock host, a page bar or nullptr (float)
        QWidget *DropOn = nullptr;
        TDockAlign Side = alNone;
        bool Centre = false;
        QRect Rect;
    };
    TDropTarget dropTarget(const QPoint &Global) const;
    QWidget *widgetAtGlobal(const QPoint &Global) const;

    TOrvLightForm *form_;
    QWidget *ownerWidget_;
    TOwnerDockWindow ownerWindow_;
    QMargins baseMargins_;
    QPointer<QWidget> dragged_;
    QRubberBand *dragBand_ = nullptr;
};

// Light forms make a TFormDockFactory from now on.
void InstallDocking();
// The dock factory of a light form (made on first use); nullptr without
// InstallDocking.
TFormDockFactory *DockFactoryOf(TOrvLightForm *Form);
