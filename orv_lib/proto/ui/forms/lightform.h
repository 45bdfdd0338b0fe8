#pragma once
// TOrvLightForm: the base of nearly every window of the framework.  It gives
// a window
//   - its settings node Forms/<Key> under LocalConfig (Key = GetSettingsKey,
//     the class name unless a descendant overrides it), stored in
//     <user XML settings folder>Forms\<Key>.xml with shared copies; a key
//     without a file of its own reads its class's file and writes its own;
//   - placement: restored when the window first appears, saved when it is
//     hidden, re-parented or released (a maximised window keeps its normal
//     bounds, a fixed-size window gets back its position only, a window that
//     would lie off every screen comes back onto the nearest one);
//   - tool bars whose buttons can be hidden in the settings (Toolbars/<bar>)
//     and a tool bar "UserToolBar" filled with the user buttons of
//     <configuration folder>\USER_TOOLBARS\<Key>.xml;
//   - the caption menu ("Setup...", "Load global settings", "Save global
//     settings", the dockable windows when docking is on), opened by the
//     caption button and by the window's context menu.  There is no window
//     (system) menu to extend here, so its settings item is the caption
//     menu itself;
//   - hooks for docking and the task panel, filled by those units.
//
// Texts come from the constant table LocalSettingsCaptions, so no locale
// switch is needed around construction.

#include "orv_lib/common/ui/forms/superlightform.h"
#include "orv_lib/proto/config/cfgtree.h"

#include <QtCore/QPointer>
#include <QtGui/QAction>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QToolBar;
class TCaptionButton;
class TCfgImageList;
class TCfgLocalXmlStorer;
class TOrvLightForm;

// --------------------------------------------------------- user buttons

// A button of a tool bar built in code (QToolBar holds actions): Tag orders
// the user buttons; ImageIndex indexes the tool bar's image list.
class TToolButton : public QAction
{
    Q_OBJECT
public:
    explicit TToolButton(QObject *Owner = nullptr) : QAction(Owner) {}
    int Tag = 0;
    int ImageIndex = -1;
};

// The handler of a user-button execution type: (window, command, parameters,
// button node).  Units that carry out user-button commands register theirs
// by name (for instance "WIN_COMMAND", "STAT"); names ignore case.
using TExecTypeHandler = std::function<void(TOrvLightForm *Form, const QString &Command, const QString &Params,
                                            TCfgNode *Node)>;
class TExecTypeHandleClass
{
public:
    static void Register(const QString &ExecType, const TExecTypeHandler &Handler);
    static void Unregister(const QString &ExecType);
    // Empty when none is registered.
    static TExecTypeHandler Find(const QString &ExecType);
};

// Whether a user button is shown; set once by the main program.
using TUserBtnVisibleFunc = std::function<bool(TCfgNode *Node)>;
// Raises "RegisterUserBtnVisibleFunc:UserBtnVisibleFunc has already
// assigned,in order to override current value use
// OverrideUserBtnVisibleFunc." when one is set.
void RegisterUserBtnVisibleFunc(const TUserBtnVisibleFunc &Func);
void OverrideUserBtnVisibleFunc(const TUserBtnVisibleFunc &Func);
// The registered function's answer; true while none is registered.
bool UserBtnVisibleFunc(TCfgNode *Node);

// The framework's icon list for user buttons and the index of an icon code
// in it (the icons module registers it); without it user buttons show no
// image.
struct TUserButtonIcons {
    std::function<TCfgImageList *()> Images;
    std::function<int(const QString &Code)> IndexOfCode;
};
void SetUserButtonIcons(const TUserButtonIcons &Icons);

// Evaluates a user button's ExprAfterExec after its command (the formula
// unit registers it); Result is not used.
using TAfterExecHook = std::function<void(const QString &Expression, QVariant &Result)>;
TAfterExecHook &AfterExecHook();

// ------------------------------------------------------------- docking

// What the window uses of its dock factory (the docking unit implements it).
class IOrvDockFactory
{
public:
    virtual ~IOrvDockFactory() = default;
    virtual void SetLocked(bool Locked) = 0;
    virtual bool Locked() const = 0;
    virtual void RestoreLayout() = 0;
    virtual void SaveLayout(bool Force) = 0;
    // The registered dockable window classes in registration order.
    virtual int DockClassCount() const = 0;
    virtual QString DockClassCaption(int Index) const = 0;
    virtual bool DockClassFormExists(int Index) const = 0;
    // Closes the class's window when one exists, else opens it at its last
    // place; true when a window was opened.
    virtual bool ToggleDockClassForm(int Index) = 0;
};
// Makes the dock factory of a window (owner: its dock host control, node:
// SettingsNode/Placement).  Without a maker windows have no docking.
using TDockFactoryMaker =
    std::function<std::unique_ptr<IOrvDockFactory>(TOrvLightForm *Form, QWidget *Owner, TCfgNode *Placement)>;
void SetDockFactoryMaker(const TDockFactoryMaker &Maker);

// Process-wide hooks; each answers true until a unit replaces it.
std::function<bool()> &DockingUnlockedHook();
std::function<bool(IOrvDockFactory *Factory)> &DockClassOpenHook();
std::function<bool()> &SetupAllowedHook();
// The caption button and the caption menu's window item are made only
// while this is true.
bool &CaptionButtonsEnabled();
bool UserToolbarsEnabled();
void SetUserToolbarsEnabled(bool Value);

// The settings dialog on a node (the configuration dialog unit sets it);
// "Setup..." does nothing without it.
using TShowConfigDialogHook = std::function<void(TCfgNode *Node, bool KeepRoot, QWidget *Owner)>;
void SetShowConfigDialogHook(const TShowConfigDialogHook &Hook);

// ----------------------------------------------------------- task panel

// The task panel's side of a window's button (the task-panel unit installs
// it; without one nothing is shown).
class IOrvTaskPanel
{
public:
    virtual ~IOrvTaskPanel() = default;
    virtual void AddFormButton(TOrvLightForm *Form) = 0;
    virtual void RemoveFormButton(TOrvLightForm *Form) = 0;
    virtual void FormActivated(TOrvLightForm *Form, bool Active) = 0;
    virtual void FormCaptionChanged(TOrvLightForm *Form) = 0;
    virtual void FormIconChanged(TOrvLightForm *Form) = 0;
    virtual void FormEnabledChanged(TOrvLightForm *Form) = 0;
    virtual void ShowForm(TOrvLightForm *Form) = 0;
};
void SetOrvTaskPanel(IOrvTaskPanel *Panel);
IOrvTaskPanel *OrvTaskPanel();

// The process-wide images of the caption button: 0 normal, 1 under themes.
TCfgImageList *orvCustomFormImages();

// ---------------------------------------------------------------- form

enum class TAttachSide { Left, Top, Right, Bottom };

class TOrvLightForm : public TSuperOrvLightForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TOrvLightForm, TSuperOrvLightForm)
public:
    explicit TOrvLightForm(QWidget *Owner = nullptr);
    ~TOrvLightForm() override;

    void Loaded() override;

    // ---- virtual operations
    virtual QString GetSettingsKey() const { return ClassName(); }
    virtual bool IsToolBarCustomizable(QToolBar *ToolBar) const;
    virtual bool HasTaskPanelButton() const;
    virtual void DockingChanged() {}
    virtual bool RefreshAroundCommand(bool Before, QVariant &State);
    virtual void SaveGlobalSettings();
    virtual void LoadGlobalSettings();
    virtual void SaveSettings();
    virtual void RestoreSettings();

    virtual void CaptionButtonMenuPopup();
    virtual void InitSettingsNode();
    virtual void RegisterDockClasses() {}
    virtual void InitToolbars();
    virtual QWidget *GetDockHostControl() { return this; }
    virtual bool HasCaptionButton() const { return true; }
    virtual QString GetStateKey(QObject *) const { return ClassName(); }
    virtual void RestoreAndShow();
    virtual bool CanLeaveByTaskPanel() const { return true; }
    // Places the attached floating hosts again at their sides (the docking
    // unit's rule); base: nothing.
    virtual void PlaceAttachedHosts() {}

    // ---- interface
    IOrvDockFactory *GetDockFactory();
    bool IsDockingEnabled() const;
    void SaveDocking();
    void CenterOn(QWidget *Control);
    int ExtentHeight() const;
    int ExtentWidth() const;
    void SetupToolBar(QToolBar *ToolBar);
    // Sender: a TToolButton of the user tool bar.
    void UserButtonClick(QObject *Sender);
    // Sender: the caption button (menu at its bottom-right corner), else the
    // window (at its client origin).
    void ShowCaptionMenu(QObject *Sender);
    // Saves before leaving the old parent, restores after entering the new.
    void SetParent(QWidget *NewParent);
    // Saves, then frees the window later.
    void Release();
    void AttachHost(QWidget *Host, TAttachSide Side);
    void DetachHost(QWidget *Host);
    // Whether the window would be placed when it is dock-placed by the
    // layout restore (KeepPlacement).
    bool DockPlaced() const { return KeepPlacement; }
    bool UsesTaskPanel() const;
    // The file the settings are read from / written to.
    QString SettingsFileName() const;
    QString UserToolBarFileName() const;
    TCfgLocalXmlStorer *SettingsStorer() const;
    // Fixed-size windows (minimum size = maximum size) restore their
    // position only.
    bool IsSizeable() const;

    TCfgNode *SettingsNode = nullptr;
    bool SettingsRestored = false;
    bool AutoSettings = true;
    bool ShowInTaskPanel = false;
    bool SnapEnabled = false;
    bool KeepPlacement = false;
    struct TAttachedHost {
        QPointer<QWidget> Host;
        TAttachSide Side;
    };
    std::vector<TAttachedHost> AttachedHosts;

    TLC *LocalSettingsCaptions;
    QMenu *CaptionButtonMenu;
    QAction *SetupDockingMenuItem;
    QAction *CaptionMenuSeparator;
    QAction *LoadGlobalSettingsMenuItem;
    QAction *SaveGlobalSettingsMenuItem;
    TCaptionButton *CaptionButtonSetup = nullptr;

    static constexpr int SetupCommand = 5225;

public:
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    void SetupDockingMenuItemClick();
    void ApplyDocking();
    void CreateCaptionButton();

private:
    TCfgNode *GetSettingsNode();
    TCfgNode *GetUserToolBarNode();
    void BuildToolbarSettings();
    bool CanCustomizeToolBar(QToolBar *ToolBar) const;
    void ApplyToolBarNode(QToolBar *ToolBar, TCfgNode *Node);
    void ApplyToolBarSettings(TCfgNode *Node);
    void CreateUserButtons(QToolBar *ToolBar, TCfgNode *Node, bool SetCaptions);
    void RestoreSettingsGuarded();
    void SaveSettingsGuarded();
    void fitOntoScreen();

    std::unique_ptr<IOrvDockFactory> dockFactory_;
    bool destroying_ = false;
};

// The caption a tool bar item has in the settings: a panel holding one
// check box gives the check box's text; a panel holding more controls its
// "Caption" property; otherwise the hint, else the text, else the name.
QString ButtonSettingCaption(QAction *Button, QWidget *Widget);

// The per-process record of settings files looked for (for tests: forget
// everything; a new process starts empty).
void ResetLightFormFileChecks();
