#pragma once
// TorvCustomForm: the base of the framework's dialogs, list windows and
// record editors.  On top of the light form it
//   - activates and deactivates the list windows embedded in it together
//     with the window, with the tab page they sit on, and around modal
//     windows shown from it;
//   - routes shortcuts first to the embedded windows that hold the focus,
//     then to the windows it owns, then to its own actions;
//   - adds Ctrl+A (select all) and Ctrl+U (drop the selection) to text edits;
//   - colours the labels of data-bound controls, red for required fields
//     that are still empty (while the required marking is on);
//   - keeps a second record of its window state through the form-state
//     hooks of the grid machinery;
//   - can turn Enter into a field-to-field move (IsEnterAsTab): its key
//     presses then go to the control-key dispatcher first.
//
// The notices sent to embedded lists and to the previous window are
// QEvent::WindowActivate / WindowDeactivate, not spontaneous (the system's
// own activation reaches every widget of a window spontaneously).

#include "orv_lib/proto/ui/forms/lightform.h"

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>

#include <functional>

class QKeyEvent;
class QLabel;
class QTabWidget;
class TIniFileFake;

// The control-key dispatcher of the edit-navigation key registry (the edit
// controls' unit installs it): gets the control, the Qt key and the Qt
// keyboard modifiers, may change both, answers whether a handler took the
// key; a key changed to 0 is dropped.  Empty until installed.
using TControlKeyDispatcher = std::function<bool(QWidget *Control, int &Key, int &Modifiers)>;
TControlKeyDispatcher &ControlKeyDispatcher();

// The per-form state record of the grid machinery (SaveFormState,
// RestoreFormState); empty until that unit installs them.
struct TFormStateHooks {
    std::function<void(QWidget *Form)> Save;
    std::function<void(QWidget *Form)> Restore;
};
TFormStateHooks &FormStateHooks();

// The process-wide switch of the red marking of empty required fields
// (off).
bool &RequiredMarkingOn();

class TorvCustomForm : public TOrvLightForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TorvCustomForm, TOrvLightForm)
public:
    explicit TorvCustomForm(QWidget *Owner = nullptr);
    ~TorvCustomForm() override;

    void Loaded() override;
    bool HasCaptionButton() const override { return false; }
    void SaveSettings() override;
    void RestoreSettings() override;

    // ---- virtual operations
    virtual QWidget *GetLabelDataControl(QLabel *Label);
    virtual TObject *GetMainDataSet() { return nullptr; }
    virtual bool IsRequiredMarkingOn() const { return RequiredMarkingOn(); }
    virtual bool IsControlRequired(QWidget *Control);
    virtual bool IsDataLabel(QWidget *Control);
    virtual void BeforeRequiredCheck() {}
    virtual void UpdateLockChanged() {}
    virtual bool IsEnterAsTab() const { return EnterAsTab; }
    virtual bool SkipOwnShortCut(QKeyEvent *) { return false; }
    virtual bool HandleOwnShortCut(QKeyEvent *) { return false; }
    virtual void SetLabelColor(QWidget *Control, const QColor &Color);
    virtual void MarkRequiredLabels();
    virtual void MaximizeWindow();
    virtual void ReadIniSettings(TIniFileFake *, const QString &) {}
    virtual void WriteIniSettings(TIniFileFake *, const QString &) {}
    virtual void GetCurrentSelection(const QString &, QString &Text) { Text.clear(); }
    // The section of the window's state in the per-form INI files.
    virtual QString GetSettingsSection() const { return ClassName(); }
    // The key preview: Ctrl+A and Ctrl+U in text edits; Key 0 drops the key.
    virtual void KeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers);
    // Shortcut routing (Message: the key); true when a shortcut ran.
    virtual bool IsShortCut(QKeyEvent *Message);
    void Activate();
    void Deactivate();
    // Runs the window modally: the active custom form is deactivated
    // around it.  The result is ModalResult (2 when closed without one).
    int ShowModal();

    // Closing is refused while Busy.
    void FormCloseQuery(QObject *Sender, bool &CanClose);

    const QList<QPointer<QWidget>> &EmbeddedLists() const { return embeddedLists_; }

    int UpdateLock = 1;
    bool EnterAsTab = false;
    QPointer<TorvCustomForm> PreviousWindow;
    bool Busy = false;
    bool ReactivatePrevious = false;
    bool KeyPreview = true;
    int ModalResult = 0;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend void RegisterEmbeddedListForm(TorvCustomForm *, QWidget *);
    friend void UnregisterEmbeddedListForm(TorvCustomForm *, QWidget *);
    void WatchTabs(QWidget *From);
    void TabChanged(QTabWidget *Tabs, int Index);
    void RequiredLabelsMessage();
    bool NeedsMark(QWidget *Control);

    QList<QPointer<QWidget>> embeddedLists_;
    bool inModal_ = false;
    // The context of the connections that call into this part of the form
    // (focus changes, embedded lists, tab pages): it goes with this part, so
    // that children freed afterwards by the widget part no longer reach it.
    QObject childWatch_;
};

// Adds ListForm to Form's embedded lists unless it is there; a freed list
// leaves the list by itself.
void RegisterEmbeddedListForm(TorvCustomForm *Form, QWidget *ListForm);
void UnregisterEmbeddedListForm(TorvCustomForm *Form, QWidget *ListForm);
// Puts a tool bar's buttons back in the order of their indexes: each is
// taken off, last first, then they are added again.  (A tool bar here shows
// its actions in index order already; this keeps the call for the windows
// that make it.)
void FixToolBarButtonOrder(QToolBar *ToolBar);
// Posts the required-label update to the nearest custom form around Control.
void PostRequiredLabelsUpdate(QWidget *Control);
// The top-level custom form of a control (nullptr when none).
TorvCustomForm *ParentCustomForm(QWidget *Control);

// The scroll box of record editors and form designers.
class TPatchedXpScrollBox : public QScrollArea
{
    Q_OBJECT
public:
    explicit TPatchedXpScrollBox(QWidget *parent = nullptr);
};
