/*
 * Builds the progress window and implements the hooks through which its base class drives it.
 * Reset sets the scale, then the base's steps call Advance, ProcessMessages and RepaintNow. The
 * cancel button merely sets Cancelled; the click gets through only while ProcessMessages runs, and
 * the running work ends at a later step.
 */
#include "orv_lib/rgen_lib/ui/progress/prgrform.h"

#include "orv_lib/common/app/windowhelpers.h"
#include "orv_lib/common/lang/lc.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

#include <algorithm>

TPrgrForm::TPrgrForm(QWidget *Owner) : TForm(Owner), LC1(new TLC(this))
{
    setObjectName(QStringLiteral("PrgrForm"));
    // The title bar gets no close button, so cancelling goes through "Annuler".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Patientez s.v.p."));
    setFixedSize(337, 105);
    LC1->SetName(QStringLiteral("LC1"));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(0, 0, 337, 66);

    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 8, 321, 17);

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setGeometry(8, 32, 321, 24);

    Gauge1 = new QProgressBar(Panel2);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGeometry(2, 2, 317, 20);
    // Agrees with the initial 100 of max_, so gauge and Maximum() match before the first Reset.
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setAlignment(Qt::AlignCenter);
    Gauge1->setFormat(QStringLiteral("%p%"));

    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setText(QStringLiteral("Annuler"));
    BitBtn1->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton));
    BitBtn1->setGeometry(126, 73, 85, 25);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Button3Click(); });

    // Needs the fixed size set above. On a 1920 x 1080 screen at the origin the centre is (959,
    // 539), less (168, 52) gives (791, 487).
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - QPoint(width() / 2, height() / 2));
}

TPrgrForm *TPrgrForm::Create(QWidget *Owner)
{
    RegisterFormClass<TPrgrForm>();
    return CreateForm<TPrgrForm>(Owner);
}

void TPrgrForm::Reset(int Max)
{
    // A negative Max counts as 0. Maximum() then returns 0, although the gauge itself keeps a
    // maximum of 1.
    max_ = std::max(Max, 0);
    // A bar over an empty range would show as busy: it keeps one unit then.
    Gauge1->setRange(0, std::max(max_, 1));
    Gauge1->setValue(0);
    RepaintNow();
}

void TPrgrForm::SetMessage(const QString &Text)
{
    Label1->setText(Text);
}

int TPrgrForm::Position() const
{
    return Gauge1->value();
}

void TPrgrForm::Button3Click()
{
    Cancelled = true;
}

// QProgressBar ignores a value outside its range, so without the clamp a step of 10 from 95 of 100
// would leave the bar at 95 instead of filling it.
void TPrgrForm::Advance(int Delta)
{
    // The gauge stops at its maximum.
    Gauge1->setValue(std::clamp(Gauge1->value() + Delta, 0, Gauge1->maximum()));
}

void TPrgrForm::ProcessMessages()
{
    // All of the thread's events: the click on "Annuler" comes from the window system.
    ProcessPendingMessages();
}

void TPrgrForm::RepaintNow()
{
    // repaint() draws at once; update() would wait for the event loop, which busy work does not
    // return to.
    if (isVisible())
        repaint();
}
