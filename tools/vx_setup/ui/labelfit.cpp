/*
 * Wraps label captions by measured character width and moves other controls to make room.
 * FitLabelWidth first sizes the label to its text; only when that overruns the form does it set a
 * new width, wrap through WrapLabelText and hand the height gained to ShiftControlsDown.
 * TSavedPosition records tops and heights on construction, so it must be built before the fitting
 * for Restore to undo the shift.
 */
#include "tools/vx_setup/ui/labelfit.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QLabel>

namespace labelfit_cpp {

int textWidth(const QLabel *label, const QString &text)
{
    return label->fontMetrics().horizontalAdvance(text);
}

// The label's width for its text: the widest of its lines.
int captionWidth(const QLabel *label)
{
    int w = 0;
    for (const QString &line : label->text().split(QLatin1Char('\n')))
        w = qMax(w, textWidth(label, line));
    return w;
}

void autoSize(QLabel *label)
{
    label->resize(label->sizeHint());
}

} // namespace labelfit_cpp

void WrapLabelText(QLabel *Label)
{
    if (!Label)
        return;
    const int width = Label->contentsRect().width();
    const QString caption = Label->text();
    Label->clear();
    QString result, line;
    for (const QChar ch : caption) {
        line += ch;
        // With room for two characters, "abcd" overflows at "abc" and becomes "ab", break, "cd";
        // the size test keeps a lone wide character from leaving an empty line.
        if (labelfit_cpp::textWidth(Label, line) > width && line.size() > 1) {
            line.chop(1);
            result += line + QLatin1Char('\n');
            line = ch;
        }
    }
    Label->setWordWrap(false);
    Label->setText(result + line);
    labelfit_cpp::autoSize(Label);
}

void ShiftControlsDown(const QList<QWidget *> &Controls, int Delta)
{
    for (QWidget *w : Controls)
        if (w)
            w->move(w->x(), w->y() + Delta);
}

int FitLabelWidth(QLabel *Label, QWidget *Form, const QList<QWidget *> &Controls)
{
    if (!Label || !Form)
        return 0;
    labelfit_cpp::autoSize(Label);
    if (Form->width() - 10 >= labelfit_cpp::captionWidth(Label) + Label->x())
        return 0;
    // Taken after autoSize, so the growth counts only what wrapping adds.
    const int before = Label->height();
    const int margins = Label->width() - Label->contentsRect().width();
    // Margins are added back because wrapping measures contentsRect: form 400, x 20, margins 4
    // give width 374, leaving 370 for text.
    Label->resize(Form->width() - Label->x() - 10 + margins, Label->height());
    WrapLabelText(Label);
    const int growth = Label->height() - before;
    if (growth <= 0)
        return 0;
    ShiftControlsDown(Controls, growth);
    return growth;
}

TPosition::TPosition(QWidget *AControl)
    : Control(AControl), Top(AControl ? AControl->y() : 0), Height(AControl ? AControl->height() : 0)
{
}

TSavedPosition::TSavedPosition(const QList<QWidget *> &Controls)
{
    for (QWidget *w : Controls)
        positions_.push_back(std::make_unique<TPosition>(w));
}

void TSavedPosition::Restore()
{
    for (const auto &p : positions_) {
        QWidget *w = p->Control;
        // A null entry is stored with zeros and skipped here.
        if (!w)
            continue;
        w->resize(w->width(), p->Height);
        if (!w->isWindow())
            w->move(w->x(), p->Top);
    }
}
