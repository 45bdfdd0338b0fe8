/*
 * Runs a frameless modal dialog of stacked buttons and hands back the number tied to the pressed
 * one. Execute holds the form on the stack, Build fills and sizes it, and exec blocks until a
 * click or a rejection ends it. Each click handler stores its number in Result before accepting,
 * so Result carries the answer out. Labels are keys that LC1 turns into shown text, while the
 * logic compares the keys themselves.
 */
#include "orv_lib/messaging/ui/simplechoice.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QEvent>
#include <QtGui/QCursor>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <algorithm>

TSimpleChoiceForm::TSimpleChoiceForm(QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SimpleChoiceForm"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    LC1 = new TLC(this);
    LC1->setObjectName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{
        QStringLiteral("Cancel=Cancel"),
        QStringLiteral("InsertLink=Insert Link"),
        QStringLiteral("InsertContent=Insert Content"),
        QStringLiteral("InsLinkCopyFileToTaskFolder=Copy file to Task Folder, then Insert Link"),
        QStringLiteral("InsLinkMoveFileToTaskFolder=Move file to Task Folder, then Insert Link"),
        QStringLiteral("InsLinkLeaveFile=Insert Link to file at it original location"),
    });
}

// Both coordinates are clamped separately: a mouse at (50, 300) gives (1, 288), because 50 - 66 is
// raised to 1.
QPoint TSimpleChoiceForm::FormPosition(const QPoint &Mouse)
{
    return {std::max(1, Mouse.x() - 66), std::max(1, Mouse.y() - 12)};
}

void TSimpleChoiceForm::Build(const QString &Message, const QStringList &Labels, const QList<int> &Results)
{
    if (Labels.size() != Results.size())
        throw Exception(QStringLiteral("TSimpleChoiceForm: Length(aLabels) <> Length(aResults)"));
    Result = 0;
    int top = 0;
    if (!Message.isEmpty()) {
        Memo = new QPlainTextEdit(this);
        Memo->setObjectName(QStringLiteral("Memo"));
        Memo->setReadOnly(true);
        Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        Memo->setFocusPolicy(Qt::NoFocus);
        Memo->setPlainText(Message);
        Memo->installEventFilter(this);
        top = MemoHeight;
    }
    const QFontMetrics fm(font());
    // The first loop gives each button its own width and finds the widest; only then can the
    // second loop stretch them all to it.
    int widest = MinWidth;
    for (qsizetype i = 0; i < Labels.size(); ++i) {
        auto *b = new QPushButton(LC1->GetConstByName(Labels.at(i)), this);
        b->setObjectName(QStringLiteral("Button%1").arg(i));
        b->setProperty("Tag", Results.at(i));
        const int w = std::max(fm.horizontalAdvance(b->text()) + 20, MinWidth);
        widest = std::max(widest, w);
        const int h = b->sizeHint().height();
        b->setGeometry(0, top, w, h);
        top += h;
        // Enter presses the first button; with autoDefault off, a button that merely gets the
        // focus does not take over that role.
        b->setDefault(i == 0);
        b->setAutoDefault(false);
        // Tests the label key, not the translated text, so the mark holds in any language.
        if (Labels.at(i) == QLatin1String("Cancel"))
            b->setProperty("Cancel", true);
        // Copied by value into the handler, which runs long after this pass of the loop has ended.
        const int result = Results.at(i);
        connect(b, &QPushButton::clicked, this, [this, result] {
            Result = result;
            accept();
        });
        Buttons << b;
    }
    for (QPushButton *b : Buttons)
        b->resize(widest, b->height());
    if (Memo)
        Memo->setGeometry(0, 0, widest, MemoHeight);
    setFixedSize(widest, std::max(top, 1));
    move(FormPosition(QCursor::pos()));
}

bool TSimpleChoiceForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Entering the message moves the focus on to the first button.
    if (Watched == Memo && Event->type() == QEvent::FocusIn && !Buttons.isEmpty())
        Buttons.first()->setFocus();
    return QDialog::eventFilter(Watched, Event);
}

int TSimpleChoiceForm::Execute(const QString &Message, const QStringList &Labels, const QList<int> &Results)
{
    // The message and buttons are children of the form and go with it, so Result is read while it
    // still lives.
    TSimpleChoiceForm form;
    form.Build(Message, Labels, Results);
    // Escape presses the cancel button, when there is one.
    for (QPushButton *b : form.Buttons)
        if (b->property("Cancel").toBool())
            connect(&form, &QDialog::rejected, b, [&form, b] {
                // Clicks leave through accept and do not come here; the test keeps a Result that
                // is already set.
                if (form.Result == 0)
                    form.Result = b->property("Tag").toInt();
            });
    form.raise();
    form.activateWindow();
    form.exec();
    return form.Result;
}
