#pragma once
// Laying out the setup main form's texts: wrapping a label's caption to its
// width, moving controls down by the height it gained, and remembering the
// places of controls to put them back later.

#include <QtCore/QList>

#include <memory>
#include <vector>

class QLabel;
class QWidget;

// Wraps the label's caption to its present width: characters are added to
// a line while its text fits the label's width; the character that does
// not fit begins the next line (a character wider than the label stands
// on a line of its own).  The label then takes the size of its text.
void WrapLabelText(QLabel *Label);

// Adds Delta to the top of every control of the list.
void ShiftControlsDown(const QList<QWidget *> &Controls, int Delta);

// Fits the label into the form: when its text (from its left) does not fit
// the form's width less 10, the label takes that width and is wrapped;
// when it grew taller, the controls move down by the growth, which is the
// answer (0 otherwise, also when the text fits).
int FitLabelWidth(QLabel *Label, QWidget *Form, const QList<QWidget *> &Controls);

// The top and height of one control when it was taken.
class TPosition
{
public:
    explicit TPosition(QWidget *AControl);
    QWidget *Control;
    int Top;
    int Height;
};

// The positions of a list of controls, in list order.
class TSavedPosition
{
public:
    explicit TSavedPosition(const QList<QWidget *> &Controls);
    // Gives every control its remembered height, and its remembered top
    // unless it is a window.
    void Restore();
    const std::vector<std::unique_ptr<TPosition>> &Positions() const { return positions_; }

private:
    std::vector<std::unique_ptr<TPosition>> positions_;
};
