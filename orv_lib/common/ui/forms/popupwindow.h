#pragma once
// TPopupWindow: a floating top-level window that shows over the
// application without ever taking the activation or the keyboard focus
// from the window the user works in (a frameless tool window shown without
// activating, that does not accept focus).  It adds a show delay, a fade-in
// through the window opacity, an optional drop shadow (drawn in a band
// along the right and bottom edges), frame and caption
// options, a close protocol with OnClose, and it follows the application:
// an owned popup hides while the application's main window (ParentWindow)
// is minimised; with HideWhenInactive it hides while another program is
// active.
//
// Created through the form factory like a form (constructors, Loaded,
// FormCreate, which fires OnCreate).  The window keeps two states: Visible()
// is what its user asked for, isVisible() whether it is on screen now.

#include "orv_lib/common/core/classreg.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QTimer;

enum TShowEffect { seNone, seTransparency };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject *Sender, TCloseAction &Action)>;

// The tick count the fade-in measures (milliseconds, wrapping at 32 bits).
// Replaceable, so that a clock can be stood in for; an empty one restores
// the monotonic clock.
using TTickCountSource = std::function<quint32()>;
void SetPopupTickCountSource(const TTickCountSource &Source);
quint32 PopupTickCount();

class TPopupWindow : public QWidget, public TObject, public IOrvFormObject
{
    ORV_ROOT_COMPONENT_CLASS(TPopupWindow)
public:
    // Hidden, EffectDelay 1500, owned by ParentWindow (the parent's window
    // when a parent is given), not hiding when inactive.
    explicit TPopupWindow(QWidget *parent = nullptr);
    ~TPopupWindow() override;
    void Loaded() override {}
    void DoFormCreate() override;

    static constexpr int EffectInterval = 55;
    // The band of the drop shadow at the right and bottom edges.
    static constexpr int ShadowWidth = 4;

    // ---- properties
    TShowEffect ShowEffect() const { return showEffect_; }
    void SetShowEffect(TShowEffect Value);
    int ShowDelay = 0;
    unsigned EffectDelay = 1500;
    bool BorderBox() const { return borderBox_; }
    void SetBorderBox(bool Value);
    bool SizeBox() const { return sizeBox_; }
    void SetSizeBox(bool Value);
    bool DropShadow() const { return dropShadow_; }
    void SetDropShadow(bool Value);
    bool ShowCaption() const { return showCaption_; }
    void SetShowCaption(bool Value);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle Value);
    bool OwnedByParentWindow() const { return ownedByParent_; }
    void SetStyleFlag(bool Value);
    bool HideWhenInactive() const { return hideWhenInactive_; }
    void SetHideWhenInactive(bool Value);
    // The window the popup belongs to (the application's main window).
    QWidget *ParentWindow() const { return parentWindow_; }
    void SetParentWindow(QWidget *Window);
    // What the user asked for (unchanged by the application's minimising).
    bool Visible() const { return visible_; }
    int Alpha() const { return alpha_; }

    TCloseEvent OnClose;
    TNotifyEvent OnCreate;
    TNotifyEvent OnShowWindow;
    TNotifyEvent OnHideWindow;

    // ---- operations
    // Moves the window's top left corner to the screen point, then Popup.
    void PopupAt(int X, int Y);
    // CheckParentWindow, then show.
    void Popup();
    // Exception "Can't show PopupWindow(<class>) while ParentWindow is not
    // defined" unless ParentWindow is an existing window.
    void CheckParentWindow() const;
    // OnClose with caHide preset: caNone nothing, caHide hides, any other
    // action releases the window.
    void Close();
    // Frees the window once the events in hand are done.
    void Release();
    // 0 invisible, 255 opaque.
    void SetAlpha(int Value);
    // Shows (without activating) or hides the window on screen, leaving
    // Visible() as it is.
    void ApplyShowState(bool Show);
    void setVisible(bool visible) override;

    // The timers' handlers.
    void EffectTimerTick();
    void DelayTimerTick();
    bool EffectTimerActive() const;
    bool DelayTimerActive() const;

    // Following the application.
    virtual void AppMinimize();
    virtual void AppRestore();
    virtual void AppDeactivate();
    virtual void AppActivate();

protected:
    virtual void DoShowWindow();
    virtual void DoHideWindow();
    virtual void DoMouseLeave() {}
    virtual void DoClose(TCloseAction &Action);
    void UpdateAlpha();

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Applies the frame and style options to the window flags.
    void recreateWindow();
    bool appMinimized() const;
    void onApplicationStateChanged(Qt::ApplicationState state);

    QTimer *effectTimer_;
    QTimer *delayTimer_;
    quint32 startTick_ = 0;
    int alpha_ = 255;
    TShowEffect showEffect_ = seNone;
    bool borderBox_ = false, sizeBox_ = false, dropShadow_ = false, showCaption_ = false;
    TFormStyle formStyle_ = fsNormal;
    bool ownedByParent_ = true;
    bool hideWhenInactive_ = false;
    bool visible_ = false;
    bool recreating_ = false;
    QPointer<QWidget> parentWindow_;
};

// The form translator passes popup windows themselves over (their child
// controls are translated as usual).  Installed by InstallFormTranslation.
void InstallPopupWindowTranslationHook();
