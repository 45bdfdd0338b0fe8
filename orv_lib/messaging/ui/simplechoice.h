#pragma once
// The small button dialog that asks what to do with dropped files: an
// optional read-only message above one button per choice, without a frame,
// placed near the mouse.

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

class QPlainTextEdit;
class QPushButton;
class TLC;

class TSimpleChoiceForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSimpleChoiceForm(QWidget *Parent = nullptr);

    // The localized button texts, by label name.
    TLC *LC1;
    QPlainTextEdit *Memo = nullptr;
    QList<QPushButton *> Buttons;
    // The pressed button's result, 0 until one is pressed.
    int Result = 0;

    static constexpr int MinWidth = 120;
    static constexpr int MemoHeight = 150;

    // Shows the message and one button per label (its localized text, its
    // result as tag) and gives the pressed button's result, 0 when the
    // dialog closed without one.  Exception "TSimpleChoiceForm:
    // Length(aLabels) <> Length(aResults)" when the lists differ in length.
    static int Execute(const QString &Message, const QStringList &Labels, const QList<int> &Results);
    // The form's place for a mouse position: 66 left and 12 up, at least 1.
    static QPoint FormPosition(const QPoint &Mouse);
    // Lays the form out (the steps of Execute up to showing it).
    void Build(const QString &Message, const QStringList &Labels, const QList<int> &Results);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};
