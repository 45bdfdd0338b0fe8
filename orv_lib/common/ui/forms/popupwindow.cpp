/*
 * Implements a tool window that appears without taking the focus, optionally after a delay and
 * with a fade-in, and that hides and returns with its parent window or application. Show and hide
 * requests arrive in setVisible, which records the wanted state in visible_ and lets
 * ApplyShowState change the real one. The application-following methods change only the real
 * state, so they can later restore what was wanted. A parent window must be set before the popup
 * can be shown. Style setters rebuild the window flags through recreateWindow.
 */
#include "orv_lib/common/ui/forms/popupwindow.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/langproc.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtGui/QPainter>

#include <cmath>

namespace popupwindow_cpp {
TTickCountSource &tickSource()
{
    static TTickCountSource s;
    return s;
}

// The clock starts with the first call, so that call reads about 0. The value is cut to 32 bits
// and wraps after some 49 days; callers should use differences only.
quint32 monotonicTicks()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return quint32(clock.elapsed());
}

// The cast also matches derived popup classes, and gives false for a null Instance.
bool passOver(TComponentTranslator *translator)
{
    return dynamic_cast<TPopupWindow *>(translator->Instance) != nullptr;
}
} // namespace popupwindow_cpp

void SetPopupTickCountSource(const TTickCountSource &Source) { popupwindow_cpp::tickSource() = Source; }

quint32 PopupTickCount()
{
    const TTickCountSource &s = popupwindow_cpp::tickSource();
    return s ? s() : popupwindow_cpp::monotonicTicks();
}

void InstallPopupWindowTranslationHook()
{
    // The flag makes repeated calls harmless: the hook is registered once per process.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RegisterTranslationHook(&popupwindow_cpp::passOver);
}

TPopupWindow::TPopupWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      effectTimer_(new QTimer(this)), delayTimer_(new QTimer(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAutoFillBackground(true); // the button face colour of the palette
    effectTimer_->setInterval(EffectInterval);
    QObject::connect(effectTimer_, &QTimer::timeout, this, [this] { EffectTimerTick(); });
    QObject::connect(delayTimer_, &QTimer::timeout, this, [this] { DelayTimerTick(); });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState s) { onApplicationStateChanged(s); });
    // The filter needs the top-level window, since that is where minimising is reported, not the
    // child widget passed in.
    if (parent)
        SetParentWindow(parent->window());
    QWidget::setVisible(false);
}

TPopupWindow::~TPopupWindow()
{
    if (parentWindow_)
        parentWindow_->removeEventFilter(this);
}

void TPopupWindow::DoFormCreate()
{
    if (OnCreate)
        OnCreate(this);
}

// ------------------------------------------------------------ properties

void TPopupWindow::SetShowEffect(TShowEffect Value)
{
    showEffect_ = Value;
    recreateWindow();
}

void TPopupWindow::SetBorderBox(bool Value)
{
    borderBox_ = Value;
    recreateWindow();
}

void TPopupWindow::SetSizeBox(bool Value)
{
    sizeBox_ = Value;
    recreateWindow();
}

void TPopupWindow::SetDropShadow(bool Value)
{
    dropShadow_ = Value;
    recreateWindow();
}

void TPopupWindow::SetShowCaption(bool Value)
{
    showCaption_ = Value;
    recreateWindow();
}

void TPopupWindow::SetFormStyle(TFormStyle Value)
{
    formStyle_ = Value;
    recreateWindow();
}

void TPopupWindow::SetStyleFlag(bool Value)
{
    ownedByParent_ = Value;
    recreateWindow();
}

void TPopupWindow::SetHideWhenInactive(bool Value)
{
    hideWhenInactive_ = Value;
    recreateWindow();
}

// The filter leaves the old window before moving to the new one, so only one window is followed at
// a time. Null is accepted, but the popup then cannot be shown.
void TPopupWindow::SetParentWindow(QWidget *Window)
{
    if (parentWindow_)
        parentWindow_->removeEventFilter(this);
    parentWindow_ = Window;
    if (Window)
        Window->installEventFilter(this); // the application's minimising
}

// Changing window flags hides a widget, so visibility is saved and restored around it. While
// recreating_ is set, setVisible passes straight through to the base class; otherwise the rebuild
// would stop the delay timer, reset visible_ or restart the fade.
void TPopupWindow::recreateWindow()
{
    Qt::WindowFlags f = Qt::Tool | Qt::WindowDoesNotAcceptFocus;
    if (borderBox_ || sizeBox_ || showCaption_) {
        f |= Qt::CustomizeWindowHint;
        if (showCaption_)
            f |= Qt::WindowTitleHint;
        if (!sizeBox_)
            f |= Qt::MSWindowsFixedSizeDialogHint;
    } else {
        f |= Qt::FramelessWindowHint;
    }
    if (formStyle_ == fsStayOnTop)
        f |= Qt::WindowStaysOnTopHint;
    const bool shown = QWidget::isVisible();
    recreating_ = true;
    setWindowFlags(f);
    // Transparency takes effect through the opacity; without it the window
    // is opaque.
    setWindowOpacity(showEffect_ == seTransparency ? alpha_ / 255.0 : 1.0);
    // The shadow is drawn along the right and bottom edges, in a band the
    // content keeps clear of.
    const int band = dropShadow_ ? ShadowWidth : 0;
    setContentsMargins(0, 0, band, band);
    update();
    if (shown)
        QWidget::setVisible(true);
    recreating_ = false;
}

// -------------------------------------------------------------- showing

void TPopupWindow::PopupAt(int X, int Y)
{
    move(X, Y);
    Popup();
}

void TPopupWindow::Popup()
{
    // Checked before show, so a missing parent is reported at once and not only after the delay.
    CheckParentWindow();
    show();
}

void TPopupWindow::CheckParentWindow() const
{
    if (!parentWindow_)
        throw Exception(QStringLiteral("Can't show PopupWindow(%1) while ParentWindow is not defined").arg(ClassName()));
}

// With a delay, the first call only starts the timer and stays hidden. The timer's tick calls
// again while the timer is still active, which skips the delay branch and really shows the window.
void TPopupWindow::setVisible(bool visible)
{
    if (recreating_) {
        QWidget::setVisible(visible);
        return;
    }
    if (!visible) {
        // A window hidden by its user does not come up after the delay.
        delayTimer_->stop();
        visible_ = false;
        ApplyShowState(false);
        return;
    }
    if (ShowDelay > 0 && !delayTimer_->isActive()) {
        delayTimer_->start(ShowDelay);
        visible_ = false;
        ApplyShowState(false);
        return;
    }
    if (showEffect_ != seNone) {
        // The start time and zero opacity are set before the window appears, so it does not flash
        // at full strength.
        startTick_ = PopupTickCount();
        if (showEffect_ == seTransparency)
            SetAlpha(0);
        effectTimer_->start();
    }
    // Repeated here because show can be called without Popup. On failure the fade timer started
    // above is stopped and the wanted state is reset before the exception goes on.
    try {
        CheckParentWindow();
    } catch (...) {
        effectTimer_->stop();
        visible_ = false;
        throw;
    }
    visible_ = true;
    ApplyShowState(true);
}

// Leaves visible_ alone and does nothing when the state already matches, so no extra show or hide
// events arise.
void TPopupWindow::ApplyShowState(bool Show)
{
    if (Show == QWidget::isVisible())
        return;
    if (Show && !ownedByParent_) {
        // The native window must exist before its owner can be removed, and that must happen
        // before it is shown.
        create();
        if (windowHandle())
            windowHandle()->setTransientParent(nullptr); // no owner
    }
    QWidget::setVisible(Show); // shown without activating (WA_ShowWithoutActivating)
}

void TPopupWindow::SetAlpha(int Value)
{
    // Kept even when another effect is active; recreateWindow applies it once transparency is
    // chosen.
    alpha_ = std::clamp(Value, 0, 255);
    if (showEffect_ == seTransparency)
        setWindowOpacity(alpha_ / 255.0);
}

void TPopupWindow::UpdateAlpha()
{
    if (showEffect_ != seTransparency)
        return;
    // Unsigned subtraction survives the counter's wrap: from 4294967290 to 4 gives 10. Halfway
    // through the fade, 0.5 * 255 rounds to 128; once the time is up the value stays at 255.
    const quint32 elapsed = PopupTickCount() - startTick_;
    const double progress = elapsed < EffectDelay ? double(elapsed) / double(EffectDelay) : 1.0;
    SetAlpha(int(std::lround(progress * 255)));
}

void TPopupWindow::EffectTimerTick()
{
    // Updated before the test, so the tick that stops the timer still sets the last opacity.
    UpdateAlpha();
    if (PopupTickCount() - startTick_ > EffectDelay)
        effectTimer_->stop();
}

void TPopupWindow::DelayTimerTick()
{
    try {
        // The timer is stopped only after Popup. Stopped earlier, setVisible would see it inactive
        // and begin a new delay, and the window would never appear.
        Popup();
    } catch (const std::exception &e) {
        // A timer has no caller: the error goes to the application's
        // handling, and the timer stops rather than failing again.
        delayTimer_->stop();
        if (IAppEventPtr sink = TOrvAppComponentFactory::Instance().GetAppEvent())
            sink->ShowError(e);
        return;
    }
    delayTimer_->stop();
}

bool TPopupWindow::EffectTimerActive() const { return effectTimer_->isActive(); }
bool TPopupWindow::DelayTimerActive() const { return delayTimer_->isActive(); }

// ---------------------------------------------------------------- close

void TPopupWindow::Close()
{
    // Hiding is the default; OnClose may change the action. caNone keeps the window open, and
    // anything other than caHide destroys it.
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone)
        return;
    if (action == caHide)
        hide();
    else
        Release();
}

void TPopupWindow::DoClose(TCloseAction &Action)
{
    if (OnClose)
        OnClose(this, Action);
}

// Deletion waits for the event loop, so handlers still running on this object can finish first.
void TPopupWindow::Release() { deleteLater(); }

void TPopupWindow::closeEvent(QCloseEvent *event)
{
    // Ignored so that Qt does not hide the window itself before OnClose has had its say.
    event->ignore(); // the close protocol decides
    Close();
}

// --------------------------------------------------------------- events

void TPopupWindow::DoShowWindow()
{
    if (OnShowWindow)
        OnShowWindow(this);
}

void TPopupWindow::DoHideWindow()
{
    if (OnHideWindow)
        OnHideWindow(this);
}

void TPopupWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    DoShowWindow();
}

void TPopupWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    DoHideWindow();
}

void TPopupWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!dropShadow_)
        return;
    QPainter p(this);
    const int w = width(), h = height();
    // Each step outwards is fainter: with a width of 4 the alphas would be 90, 68, 45 and 23. The
    // lines start away from the top and left corners, which makes the shadow look offset.
    for (int i = 0; i < ShadowWidth; ++i) {
        p.setPen(QColor(0, 0, 0, 90 - i * 90 / ShadowWidth));
        p.drawLine(w - ShadowWidth + i, ShadowWidth + i, w - ShadowWidth + i, h - 1);
        p.drawLine(ShadowWidth + i, h - ShadowWidth + i, w - 1, h - ShadowWidth + i);
    }
}

void TPopupWindow::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    // Brings the fade up to date between timer ticks; after the fade has ended it sets full
    // opacity again.
    UpdateAlpha();
}

void TPopupWindow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    DoMouseLeave();
}

void TPopupWindow::changeEvent(QEvent *event)
{
    // The popup itself is never minimised.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        QApplication::beep();
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    QWidget::changeEvent(event);
}

// --------------------------------------------------- following the application

bool TPopupWindow::appMinimized() const { return parentWindow_ && parentWindow_->isMinimized(); }

bool TPopupWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWindow_ && event->type() == QEvent::WindowStateChange) {
        const auto *e = static_cast<QWindowStateChangeEvent *>(event);
        // Old and new states are compared so that only entering or leaving the minimised state
        // counts; maximising, for example, is ignored. The event is not consumed, so the parent
        // still handles it.
        const bool was = e->oldState() & Qt::WindowMinimized;
        const bool is = parentWindow_->windowState() & Qt::WindowMinimized;
        if (is && !was)
            AppMinimize();
        else if (was && !is)
            AppRestore();
    }
    return QWidget::eventFilter(watched, event);
}

void TPopupWindow::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        AppActivate();
    else if (state == Qt::ApplicationInactive)
        AppDeactivate();
}

void TPopupWindow::AppMinimize()
{
    if (ownedByParent_)
        ApplyShowState(false);
}

void TPopupWindow::AppRestore()
{
    // Uses the wanted state, so a popup its user had hidden does not return with the application.
    if (ownedByParent_)
        ApplyShowState(visible_);
}

void TPopupWindow::AppDeactivate()
{
    // While the parent is minimised this does nothing, leaving visibility to AppMinimize and
    // AppRestore.
    if (hideWhenInactive_ && !appMinimized())
        ApplyShowState(false);
}

void TPopupWindow::AppActivate()
{
    if (hideWhenInactive_ && !appMinimized())
        ApplyShowState(visible_);
}
