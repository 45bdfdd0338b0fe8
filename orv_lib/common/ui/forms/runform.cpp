/*
 * Runs a wait window that the working code drives itself from the user-interface thread. Start
 * resets the state and shows the window; each step then goes from TfRun to its Indicator, which
 * reports progress through SetProgress before it moves the bar. Events are dispatched only from
 * StepAndPump, and the animation's timer and the Stop button depend on that dispatch while the
 * work holds the thread. A click on Stop just raises a flag, which the work has to poll through
 * IsStopRequested before Close clears it. The show and hide events pair the wait cursor's Start
 * and Stop and hand the activation back to the previous window.
 */
#include "orv_lib/common/ui/forms/runform.h"

#include "orv_lib/common/ui/controls/gradientlabel.h"
#include "orv_lib/common/ui/sys/orvwincursor.h"

#include "orv_lib/common/app/windowhelpers.h"
#include "orv_lib/common/lang/lc.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace runform_cpp {

qint64 monotonicMs()
{
    // The timer starts at the first call, so the values only serve to measure differences between
    // calls.
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    // Never 0, so a first check always runs.
    return timer.elapsed() + 1000000;
}

bool silent()
{
    return TOrvAppComponentFactory::Instance().IsMode(AppModeSilent);
}

QColor tcolor(int v)
{
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// Sized in pixels because the window's layout is laid out in fixed pixel coordinates.
QFont arialPx(int px, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// The Stop button's glyph: a red square.
QIcon stopGlyph()
{
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(128, 0, 0));
    p.setBrush(QColor(220, 30, 30));
    p.drawRect(1, 1, 11, 11);
    return QIcon(pm);
}

} // namespace runform_cpp

// ---------------------------------------------------------------- the bar

TProgressBarIndicator::TProgressBarIndicator(QWidget *parent) : QProgressBar(parent)
{
    TickCount = runform_cpp::monotonicMs;
    setTextVisible(false);
}

// Throttles before it computes anything, so a tight loop of steps costs little. The tick is stored
// even when no new report results, so the interval runs from the last check and not from the last
// report.
void TProgressBarIndicator::SetProgress(int P)
{
    const int lo = minimum(), hi = maximum();
    // An empty range, such as Start with Max 0, has no percentage and would divide by zero below.
    if (hi - lo <= 0)
        return;
    const qint64 now = TickCount();
    // A position at the maximum skips the throttle; otherwise a fast finish could lose its 100 %
    // report.
    if (P < hi && now - LastTick <= RepaintInterval)
        return;
    LastTick = now;
    const int percent = int(double(P - lo) / double(hi - lo) * 100.0);
    // Integer division rounds down to a whole step: position 90 of 0..200 is 45 %, which reports
    // as 40. A later 48 % also gives 40 and is not reported again.
    const int d = (percent / ReportStep) * ReportStep;
    if (d > LastReported) {
        LastReported = d;
        TOrvAppComponentFactory::Instance().GetAppEvent()->Notify(
            Format(QStringLiteral("Indicator: %d%s %s"), d, QStringLiteral("%"), Text));
    }
}

void TProgressBarIndicator::SetPosition(int Value)
{
    SetProgress(std::clamp(Value, minimum(), maximum()));
    setValue(Value);
}

// Stops at either end of the range, where StepIt wraps.
void TProgressBarIndicator::StepBy(int Delta)
{
    int target = std::clamp(value() + Delta, minimum(), maximum());
    SetProgress(target);
    setValue(target);
}

void TProgressBarIndicator::StepIt()
{
    // The bar wraps to its minimum when a step passes the maximum.
    int target = value() + Step;
    // With a range of 0..100 and Step 1, a step from 100 gives 101, which becomes 1.
    if (target > maximum())
        target = minimum() + (target - maximum());
    SetProgress(target);
    setValue(target);
}

// QProgressBar resets itself when its value lies above the new maximum. Start moves the bar to 0
// first, so the position survives a smaller maximum.
void TProgressBarIndicator::SetMax(int Value)
{
    setMaximum(Value);
}

// LastPump begins at 0 and the default clock at 1000000, so the first step already dispatches
// events. A bar that is its own top-level window never does.
void TProgressBarIndicator::StepAndPump()
{
    StepIt();
    if (runform_cpp::silent())
        return;
    const qint64 now = TickCount();
    if (now - LastPump >= 1000 && window() != this) {
        ProcessPendingMessages(window());
        LastPump = now;
    }
}

// ------------------------------------------------------- the animation

TOrvAnimate::TOrvAnimate(QWidget *parent) : QWidget(parent), timer_(new QTimer(this))
{
    timer_->setInterval(80);
    // StopFrame is the divisor here and must not be 0. With 20 frames at 80 ms a loop takes 1.6
    // seconds.
    connect(timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % StopFrame;
        update();
    });
}

bool TOrvAnimate::Active() const
{
    return timer_->isActive();
}

// CommonAVI has to be set before this call, since a clip of 0 keeps the timer stopped.
void TOrvAnimate::SetActive(bool Value)
{
    if (Value && CommonAVI != 0)
        timer_->start();
    else
        timer_->stop();
    update();
}

void TOrvAnimate::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (CommonAVI == 0)
        return;
    const int h = height();
    // Source and target: two folders (a bin for the recycle clips).
    const QRect src(20, h / 2 - 14, 40, 28), dst(width() - 60, h / 2 - 14, 40, 28);
    auto folder = [&p](const QRect &r) {
        p.setPen(QColor(128, 100, 0));
        p.setBrush(QColor(255, 214, 90));
        p.drawRect(r.adjusted(0, 6, 0, 0));
        p.drawRect(QRect(r.left(), r.top(), r.width() / 2, 6));
    };
    folder(src);
    if (CommonAVI >= 6) {
        p.setPen(QColor(70, 70, 70));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(dst.adjusted(8, 0, -8, 0));
    } else {
        folder(dst);
    }
    // A sheet flying from one to the other.
    const double t = double(frame_) / double(std::max(1, StopFrame - 1));
    const int x = int(src.center().x() + t * (dst.center().x() - src.center().x())) - 8;
    const int y = int(h / 2 - 10 - 14 * std::sin(t * 3.14159));
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(x, y, 16, 20);
    p.drawLine(x + 3, y + 6, x + 13, y + 6);
    p.drawLine(x + 3, y + 10, x + 13, y + 10);
    p.drawLine(x + 3, y + 14, x + 13, y + 14);
}

// ------------------------------------------------------- the wait window

TfRun::TfRun(QWidget *owner) : TForm(owner), LC1(new TLC(this))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("fRun"));
    LC1->SetName(QStringLiteral("LC1"));
    setFixedSize(384, 163);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    setFont(f);
    // Each entry is name=text, and Text looks it up by the name before the equals sign.
    LC1->SetConsts(QStringList{QStringLiteral("1=Initializing data..."), QStringLiteral("2=Executing script..."),
                               QStringLiteral("3=Loading data..."), QStringLiteral("4=Обработано %s / %s"),
                               QStringLiteral("wait=wait...")});

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setGeometry(0, 0, 384, 163);

    PProgr = new QWidget(Panel1);
    PProgr->setObjectName(QStringLiteral("PProgr"));
    PProgr->setGeometry(2, 2, 380, 159);
    PProgr->setFont(runform_cpp::arialPx(12));
    QPalette navy = PProgr->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    PProgr->setPalette(navy);

    CaptionLabel = new TGradientLabel(PProgr);
    CaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
    CaptionLabel->setGeometry(0, 0, 380, 29);
    CaptionLabel->setAlignment(Qt::AlignCenter);
    CaptionLabel->SetStartColor(16750125);
    CaptionLabel->SetEndColor(5449984);
    CaptionLabel->setFont(runform_cpp::arialPx(13));
    QPalette white = CaptionLabel->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    CaptionLabel->setPalette(white);

    // A child of the gradient label with a translucent background, so the gradient shows behind
    // the text.
    pInfo = new QLabel(CaptionLabel);
    pInfo->setObjectName(QStringLiteral("pInfo"));
    pInfo->setAttribute(Qt::WA_TranslucentBackground);
    pInfo->setFont(runform_cpp::arialPx(12, true));
    pInfo->setPalette(white);
    pInfo->setGeometry(12, 6, 330, 17);

    Bevel1 = new QFrame(PProgr);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 36, 365, 65);

    Animate1 = new TOrvAnimate(PProgr);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    Animate1->setGeometry(12, 38, 355, 60);
    Animate1->StopFrame = 20;

    ProgressLabel = new QLabel(PProgr);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    ProgressLabel->setGeometry(8, 102, 365, 35);
    ProgressLabel->setWordWrap(true);
    ProgressLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    ProgressBar1 = new QProgressBar(PProgr);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 138, 365, 13);

    bStop = new QToolButton(PProgr);
    bStop->setObjectName(QStringLiteral("bStop"));
    bStop->setGeometry(350, 4, 24, 21);
    bStop->setIcon(runform_cpp::stopGlyph());
    // Only raises the flag; nothing is interrupted until the work asks IsStopRequested.
    connect(bStop, &QToolButton::clicked, this, [this] { StopRequested = true; });

    // The designed bar gives way to the indicator, in the same place.
    ProgressBar1->hide();
    Indicator = new TProgressBarIndicator(PProgr);
    Indicator->setObjectName(QStringLiteral("Indicator"));
    Indicator->setGeometry(ProgressBar1->geometry());
    Indicator->setFocusPolicy(ProgressBar1->focusPolicy());
    Indicator->setTextVisible(false);

    ProgressLabel->setText(QString());
    bStop->hide();
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - QPoint(width() / 2, height() / 2));
}

// A window destroyed while shown must still balance the cursor's Start: by the time the base
// destructor runs, this class's hideEvent can no longer be reached. No exception may leave a
// destructor, hence the catch.
TfRun::~TfRun()
{
    if (cursorStarted_) {
        try {
            TOrvWinCursor::Instance()->Stop();
        } catch (...) {
        }
    }
}

TfRun *TfRun::Create(QWidget *Owner)
{
    RegisterFormClass<TfRun>();
    return CreateForm<TfRun>(Owner);
}

std::shared_ptr<TfRun> TfRun::CreateShared(QWidget *Owner)
{
    // The deleter swallows what Close throws, so the delete is still reached.
    return std::shared_ptr<TfRun>(Create(Owner), [](TfRun *r) {
        try {
            r->Close();
        } catch (...) {
        }
        delete r;
    });
}

void TfRun::FormCreate()
{
    SetMessage(QString());
    SetCanStop(false);
    RestoreActiveWindow = true;
}

QString TfRun::Text(const QString &Name) const
{
    return LC1->GetConstByName(Name);
}

// Paints at once instead of queuing an update, which would wait for the next event dispatch while
// the work holds the thread.
void TfRun::repaintNow()
{
    if (isVisible())
        repaint();
}

void TfRun::Start(const QString &Msg, unsigned char Animation, int Max)
{
    StopRequested = false;
    SetMessage(QString());
    // The bar is still prepared, because its reports are the only progress shown in this mode. As
    // show is skipped, the wait cursor is not started either.
    if (runform_cpp::silent()) {
        Indicator->SetPosition(0);
        Indicator->SetMax(Max);
        return;
    }
    pInfo->setText(Msg);
    // Has to precede repaintNow, which does nothing for a hidden window.
    show();
    Indicator->SetPosition(0);
    Indicator->SetMax(Max);
    // Clip 4 is played as 5, which is also what ShowProgress ends up with. A clip of 0 leaves the
    // animation stopped and its area empty.
    if (Animation == 4)
        Animation = 5;
    Animate1->CommonAVI = Animation;
    Animate1->SetActive(Animation != 0);
    repaintNow();
}

void TfRun::ShowProgress(const QString &Msg, int Max)
{
    Start(Msg, 4, Max);
}

// A blank message, including one of spaces only, becomes the "wait" text. The indicator's text
// joins header and message: "Copying" and "a.txt" give "Copying - a.txt"; with an empty header it
// is the message alone.
void TfRun::SetMessage(const QString &Value)
{
    Message = Value.trimmed().isEmpty() ? Text(QStringLiteral("wait")) : Value;
    ProgressLabel->setText(Message);
    ProgressLabel->setVisible(!Message.isEmpty());
    if (pInfo->text().isEmpty())
        Indicator->SetText(Message);
    else
        Indicator->SetText(pInfo->text() + QLatin1String(" - ") + Message);
    repaintNow();
}

void TfRun::SetMax(int N)
{
    Indicator->SetMax(N);
}

void TfRun::SetPosition(int N)
{
    Indicator->SetPosition(N);
}

// Steps at the maximum are dropped, so the bar does not wrap. They dispatch no events either.
void TfRun::StepIt()
{
    if (Indicator->value() < Indicator->maximum())
        Indicator->StepAndPump();
}

// Has no check for the maximum, so a step taken there wraps as in the indicator's StepIt. The
// counter text is built after the step and shows the new position.
void TfRun::StepWithCounter()
{
    Indicator->StepAndPump();
    SetMessage(Format(Text(QStringLiteral("4")), FormatFloat(QStringLiteral("#,##0"), Indicator->value()),
                      FormatFloat(QStringLiteral("#,##0"), Indicator->maximum())));
}

void TfRun::GetBounds(QRect &R) const
{
    R = frameGeometry();
}

void TfRun::SetBounds(const QRect &R)
{
    // The constructor fixed the size, so a plain resize would be held to it; the fixed size itself
    // must change.
    setFixedSize(R.size());
    move(R.topLeft());
}

void TfRun::SetCanStop(bool Value)
{
    CanStop = Value;
    bStop->setVisible(Value);
    repaintNow();
}

// Asking is what makes the Stop button appear: work that never polls shows none. A click is seen
// only after a later step has dispatched it.
bool TfRun::IsStopRequested()
{
    SetCanStop(true);
    return StopRequested;
}

// Clears StopRequested through formClose, so the caller must read the answer before closing.
void TfRun::Close()
{
    formClose();
    hide();
}

void TfRun::formClose()
{
    StopRequested = false;
    SetMessage(QString());
    SetCanStop(false);
    Animate1->SetActive(false);
    Animate1->CommonAVI = 1;
}

void TfRun::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ActiveWindowBefore = QApplication::activeWindow();
    // Remembering the wait window itself would make hideEvent try to activate a window that is
    // being hidden.
    if (ActiveWindowBefore == this)
        ActiveWindowBefore = nullptr;
    // The flag keeps one Start to one Stop, even if show events repeat without a hide between
    // them.
    if (!cursorStarted_) {
        TOrvWinCursor::Instance()->Start();
        cursorStarted_ = true;
    }
}

void TfRun::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (cursorStarted_) {
        TOrvWinCursor::Instance()->Stop();
        cursorStarted_ = false;
    }
    if (RestoreActiveWindow && ActiveWindowBefore) {
        ActiveWindowBefore->activateWindow();
        ActiveWindowBefore = nullptr;
    }
}

void TfRun::closeEvent(QCloseEvent *event)
{
    // The window manager's close (Alt+F4) is refused; the program closes
    // the window through Close.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    formClose();
    QWidget::closeEvent(event);
}

// Swallows Alt+F4 when it arrives as a key press; closeEvent refuses it when it arrives as a close
// request.
void TfRun::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TfRun::event(QEvent *e)
{
    // Once hidden, disabled or asked to stop, the window lets the activation go. The visibility
    // check also keeps it from competing with the window that hideEvent reactivates.
    if (e->type() == QEvent::WindowDeactivate && isVisible() && isEnabled() && !StopRequested) {
        // Takes the focus back, unless a modal window (a question asked
        // during the work) is the one being activated.
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == this)
            activateWindow();
    }
    return QWidget::event(e);
}
