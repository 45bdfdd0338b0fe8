/*
 * Connects the message poll to the desktop through callbacks: InstallMsgPollWindows fills a
 * TMsgPollWindows and registers a factory for the tray icon. The icon derives its picture and
 * timer from two flags, blinking and error, and both setters go through updateState. Sound goes
 * through one replaceable beeper; the default one plays on its own thread and shares a
 * process-wide failure flag that turns later sounds into the plain beep.
 */
#include "orv_lib/messaging/ui/msgnotify.h"

#include "orv_lib/messaging/intf/msginit.h"
#include "orv_lib/messaging/ui/extramessage.h"
#include "orv_lib/messaging/ui/mostnewwindow.h"
#include "orv_lib/messaging/ui/msgimages.h"
#include "orv_lib/platform/sound/tones.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/forms/taskpanel.h"
#include "orv_lib/server/imagelists.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <atomic>
#include <thread>

namespace msgnotify_cpp {

Q_LOGGING_CATEGORY(lcSound, "orv.messaging.sound")

QPixmap picture(TMsgBlinkImage index)
{
    return QPixmap::fromImage(GetImageListBitmap(GetMsgLcImages()->BlinkingImages, int(index)));
}

// Returned by reference, so that MsgBeeper and SetMsgBeeper work on the same slot.
std::unique_ptr<IMsgBeeper> &beeper()
{
    static std::unique_ptr<IMsgBeeper> b;
    return b;
}

// Atomic because the sound threads set it while callers of Beep read it. Nothing here resets it:
// after one failure the device is not tried again.
std::atomic<bool> &deviceFailed()
{
    static std::atomic<bool> failed{false};
    return failed;
}

void applicationBeep()
{
    // May be called from a sound thread, so the beep is queued to the application object's thread.
    // Without an application nothing sounds.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { QApplication::beep(); }, Qt::QueuedConnection);
}

} // namespace msgnotify_cpp

// ------------------------------------------------------------ TMsgTrayIcon

TMsgTrayIcon::TMsgTrayIcon(QWidget *Parent) : QLabel(Parent), blinkTimer_(new QTimer(this))
{
    setObjectName(QStringLiteral("MsgTrayIcon"));
    NormalImage = msgnotify_cpp::picture(mbiNormal);
    BlinkingImage = msgnotify_cpp::picture(mbiNewMessages);
    ErrorImage = msgnotify_cpp::picture(mbiError);
    // At least 16 by 16, each side taken separately: a 24 by 12 picture gives 24 by 16.
    setFixedSize(NormalImage.size().expandedTo(QSize(16, 16)));
    blinkTimer_->setInterval(BlinkIntervalMs);
    connect(blinkTimer_, &QTimer::timeout, this, [this] { blinkTick(); });
    updateState();
}

TMsgTrayIcon::~TMsgTrayIcon()
{
    // Only a pointer to this very icon is cleared; another indicator set meanwhile stays.
    if (MsgInterfaceExists() && GetMsgInterface()->TrayIndicator == this)
        GetMsgInterface()->TrayIndicator = nullptr;
}

void TMsgTrayIcon::SetBlinking(bool Value)
{
    blinking_ = Value;
    updateState();
}

void TMsgTrayIcon::SetError(bool Value)
{
    error_ = Value;
    updateState();
}

void TMsgTrayIcon::SetHint(const QString &Value)
{
    TMsgTrayIndicator::SetHint(Value);
    setToolTip(Value);
}

void TMsgTrayIcon::updateState()
{
    // An error outranks blinking but does not clear it, so blinking resumes once the error is
    // gone.
    const bool run = blinking_ && !error_;
    if (run && !blinkTimer_->isActive()) {
        // Starting in the true phase makes the first tick, after 500 ms, show the normal picture.
        // A running timer is not restarted by a repeated SetBlinking(true).
        blinkPhase_ = true;
        blinkTimer_->start();
    } else if (!run) {
        blinkTimer_->stop();
    }
    current_ = error_ ? ErrorImage : blinking_ ? BlinkingImage : NormalImage;
    setPixmap(current_);
    update();
}

void TMsgTrayIcon::blinkTick()
{
    blinkPhase_ = !blinkPhase_;
    current_ = blinkPhase_ ? BlinkingImage : NormalImage;
    setPixmap(current_);
    update();
}

void TMsgTrayIcon::mousePressEvent(QMouseEvent *Event)
{
    QLabel::mousePressEvent(Event);
    if (Event->button() == Qt::LeftButton && OnClick)
        OnClick();
}

// ------------------------------------------------------------------ sound

void TMsgToneBeeper::Beep()
{
    if (msgnotify_cpp::deviceFailed()) {
        msgnotify_cpp::applicationBeep();
        return;
    }
    // The thread captures nothing, so it may outlive the beeper. The samples, 225 ms in all, are
    // built once and reused by later threads.
    std::thread([] {
        static const QByteArray samples = MakeTonesPcm({{880, 75}, {440, 150}}, 44100);
        QString error;
        if (PlayPcm(samples, 44100, &error))
            return;
        // exchange returns the former value: if two sounds fail together, one logs the warning and
        // both beep.
        if (!msgnotify_cpp::deviceFailed().exchange(true))
            qCWarning(msgnotify_cpp::lcSound, "No sound device for the new-message tones (%s); the plain beep is used",
                      qUtf8Printable(error));
        msgnotify_cpp::applicationBeep();
    }).detach();
}

// Creates the default on demand, also after SetMsgBeeper was given an empty pointer. The slot
// keeps ownership, so the result is valid only until the next replacement.
IMsgBeeper *MsgBeeper()
{
    std::unique_ptr<IMsgBeeper> &b = msgnotify_cpp::beeper();
    if (!b)
        b = std::make_unique<TMsgToneBeeper>();
    return b.get();
}

void SetMsgBeeper(std::unique_ptr<IMsgBeeper> Beeper) { msgnotify_cpp::beeper() = std::move(Beeper); }

void FlashApplicationTaskbar()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window)
            QApplication::alert(w, 0);
}

// ----------------------------------------------------------------- set-up

void InstallMsgPollWindows()
{
    TMsgPollWindows w;
    w.AddNewest = [](int Id, const QString &Text, TDateTime Created, quint8 Priority) {
        GetMostNewWindow()->Add(Id, Text, Created, Priority);
    };
    w.ShowNewest = [] { GetMostNewWindow()->Layout(); };
    w.ShowEmergencyAlert = [](int Count) { ShowEmergencyAlert(Count); };
    w.OpenEmergencyMessage = [](int MessageId, TMsgFolder *) {
        QWidget *editor = OpenRecordEditor(QStringLiteral("MSG_MESSAGES"), MessageId, true, nullptr, nullptr, true);
        if (editor)
            ShowModalGuarded(editor);
    };
    w.Beep = [] { MsgBeeper()->Beep(); };
    w.FlashTaskbar = FlashApplicationTaskbar;
    w.PlaceIndicator = [](TMsgTrayIndicator *Indicator) {
        // An indicator of another class, or null, is not placed in the tray.
        if (auto *icon = dynamic_cast<TMsgTrayIcon *>(Indicator))
            GetTaskPanel()->AddToTray(icon);
    };
    SetMsgPollWindows(w);
    SetMsgTrayIndicatorFactory([]() -> TMsgTrayIndicator * { return new TMsgTrayIcon; });
}
