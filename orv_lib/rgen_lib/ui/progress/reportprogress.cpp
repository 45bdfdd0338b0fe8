/*
 * Shows the progress of a report run as a bar whose scale is its own width in pixels. The member
 * SetProgress passes on to the free function, which rescales the bar at each call.
 */
#include "orv_lib/rgen_lib/ui/progress/reportprogress.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QProgressBar>

TReportProgress::TReportProgress(QWidget *Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("ReportProgress"));
    // A single border without icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(250, 33);

    State = new QProgressBar(this);
    State->setObjectName(QStringLiteral("State"));
    State->setGeometry(8, 8, 233, 16);
    State->setRange(0, 100);
    State->setValue(0);
    State->setTextVisible(false);

    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - QPoint(width() / 2, height() / 2));
}

TReportProgress *TReportProgress::Create(QWidget *Owner)
{
    RegisterFormClass<TReportProgress>();
    return CreateForm<TReportProgress>(Owner);
}

void TReportProgress::SetProgress(qint64 Position, qint64 Max)
{
    ::SetProgress(this, Position, Max);
}

int TReportProgress::Position() const
{
    return State->value();
}

int TReportProgress::Maximum() const
{
    return State->maximum();
}

void SetProgress(TReportProgress *Form, qint64 Position, qint64 Max)
{
    QProgressBar *bar = Form->State;
    const int width = bar->width();
    // The maximum goes first, as a value above the old one would be ignored: the bar starts at 100
    // but is 233 wide. At least 1 avoids the busy display of an empty range.
    bar->setMaximum(std::max(width, 1));
    // Position 100 of Max 466 at width 233 gives 50.
    bar->setValue(ScaledProgress(Position, Max, width));
}
