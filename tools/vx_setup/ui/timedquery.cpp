/*
 * Shows a question that presses its own Yes button when time runs out. A timer moves the hand by a
 * fixed step per tick; once it passes the end of its strip, pressYes sends the button a Space key,
 * so the automatic answer takes the same clicked handler as a user's. The handlers set ModalResult
 * and hide the window, which ends the event loop in ShowModal. AskTimedQuestion wraps this for
 * callers and bypasses the window in silent mode.
 */
#include "tools/vx_setup/ui/timedquery.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "tools/vx_setup/modules/lcform.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <cmath>

namespace timedquery_cpp {

// The hand: a small fist with its index finger pointing ahead.
QPixmap handPicture()
{
    QPixmap pm(18, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 60, 30), 1));
    p.setBrush(QColor(250, 205, 160));
    p.drawRoundedRect(QRectF(9.5, 5.5, 8, 3), 1.5, 1.5);  // finger
    p.drawRoundedRect(QRectF(1.5, 4.5, 10, 10), 3, 3);    // fist
    p.drawLine(QPointF(4, 8.5), QPointF(10, 8.5));
    p.drawLine(QPointF(4, 11.5), QPointF(10, 11.5));
    p.setBrush(QColor(60, 90, 180));
    p.drawRect(QRectF(0, 5.5, 2, 8));                     // cuff
    return pm;
}

// Waits while events are still handled, so the button can be painted in its pressed state. Clicks
// and timers also run meanwhile.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace timedquery_cpp

TPullingHandBox::TPullingHandBox(QWidget *parent) : QWidget(parent) {}

void TPullingHandBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (OnPaint)
        OnPaint(p);
}

TTimedQueryForm::TTimedQueryForm(QWidget *parent) : TForm(parent), LC1(new TLC(this))
{
    setObjectName(QStringLiteral("TimedQueryForm"));
    // With CustomizeWindowHint only the hints named here apply, so the title bar has no close
    // button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    LC1->SetName(QStringLiteral("LC1"));
    setFixedSize(350, 120);

    QueryText = new QLabel(this);
    QueryText->setObjectName(QStringLiteral("QueryText"));
    QueryText->setWordWrap(true);
    QueryText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QueryText->setGeometry(12, 10, 326, 52);

    PullingHand = new TPullingHandBox(this);
    PullingHand->setObjectName(QStringLiteral("PullingHand"));
    PullingHand->setGeometry(12, 62, 326, 18);
    PullingHand->OnPaint = [this](QPainter &p) { paintHand(p); };

    Yes = new QPushButton(QStringLiteral("Да"), this);
    Yes->setObjectName(QStringLiteral("Yes"));
    Yes->setGeometry(92, 86, 75, 25);
    Yes->setDefault(true);
    No = new QPushButton(QStringLiteral("Нет"), this);
    No->setObjectName(QStringLiteral("No"));
    No->setGeometry(183, 86, 75, 25);

    Images = timedquery_cpp::handPicture();
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(55);

    connect(Yes, &QPushButton::clicked, this, [this] {
        ModalResult = mrYes;
        hide();
    });
    connect(No, &QPushButton::clicked, this, [this] {
        ModalResult = mrNo;
        hide();
    });
    connect(Timer, &QTimer::timeout, this, [this] { tick(); });

    setWindowTitle(QGuiApplication::applicationDisplayName());
    // Comes last because the step is worked out from the timer's interval, the strip's width and
    // the picture's width, all set above.
    SetTimeOut(5000);
}

int TTimedQueryForm::HandTravel() const
{
    return PullingHand->width() - Images.width();
}

// With the constructor's values the travel is 326 - 18 = 308 pixels and the step 55 * 308 / 5000 =
// 3.388, so the hand passes the end on tick 91, after about 5 seconds. The minimum of 1 ms keeps
// the division from being by zero.
void TTimedQueryForm::SetTimeOut(int Milliseconds)
{
    timeOut_ = qMax(1, Milliseconds);
    step_ = double(Timer->interval()) * HandTravel() / timeOut_;
}

// The bar ends under the middle of the hand, which is drawn over it: at x = 100 the bar is 109
// pixels wide.
void TTimedQueryForm::paintHand(QPainter &p)
{
    const int x = int(std::lround(position_));
    p.fillRect(QRect(0, 4, x + Images.width() / 2, 10), palette().color(QPalette::Highlight));
    p.drawPixmap(x, 1, Images);
}

// Paints the present position before moving on, so the first tick shows the hand at 0. Ticks are
// ignored during pressYes, whose waits run the event loop; otherwise a second press could start
// inside the first.
void TTimedQueryForm::tick()
{
    if (pressing_)
        return;
    PullingHand->repaint();
    position_ += step_;
    if (position_ > HandTravel())
        pressYes();
}

void TTimedQueryForm::pressYes()
{
    // As a user would: Space goes down on Yes, and comes up a moment later.
    pressing_ = true;
    Timer->stop();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(Yes, &down);
    // The button clicks on the release of Space, so this pause is the time it is seen held down.
    timedquery_cpp::wait(220);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(Yes, &up);
    timedquery_cpp::wait(110);
    if (ModalResult == 0) {
        // The button did not take the key (no keyboard on this display):
        // the answer is still Yes.
        ModalResult = mrYes;
        hide();
    }
    pressing_ = false;
}

int TTimedQueryForm::ShowModal()
{
    // Result and position start afresh, so the same form can be shown again.
    ModalResult = 0;
    position_ = 0;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setWindowModality(Qt::ApplicationModal);
    show();
    Timer->start();
    QEventLoop loop;
    // Sleeps until events arrive instead of polling. The visibility test also ends the loop if the
    // window is hidden without an answer; the result is then 0, which AskTimedQuestion reports as
    // false.
    while (ModalResult == 0 && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    Timer->stop();
    hide();
    return ModalResult;
}

// Stops other ways of closing, such as a window manager's shortcut, while no answer is set. The
// buttons use hide(), which doesn't pass through here.
void TTimedQueryForm::closeEvent(QCloseEvent *event)
{
    // Only Yes or No end the question.
    if (ModalResult != mrYes && ModalResult != mrNo) {
        event->ignore();
        return;
    }
    TForm::closeEvent(event);
}

bool AskTimedQuestion(const QString &Text)
{
    TOrvAppComponentFactory &factory = TOrvAppComponentFactory::Instance();
    if (factory.IsMode(AppModeSilent))
        return OrvMessageDlgBtns(Text, mtConfirmation, {mbYes, mbNo}, 0) == MsgDlgBtnModalResult(mbYes);
    std::unique_ptr<TTimedQueryForm> form(CreateForm<TTimedQueryForm>());
    form->QueryText->setText(Text);
    return form->ShowModal() == TTimedQueryForm::mrYes;
}

// The registration covers classes only; no window is made until a question is asked.
void InstallSetupHelperForms()
{
    RegisterFormClass<TTimedQueryForm>();
    RegisterComponentClass<TLcForm>();
}
