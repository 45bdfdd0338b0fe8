#pragma once
// Pieces shared by the dialogs of the report layout: an alignment panel of
// three grouped speed buttons, a font sample, a colour box, numbers typed
// with either decimal separator, and click handlers whose failures are
// shown instead of raised.

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/rgen_lib/settings/inifont.h"

#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QToolButton;

// Three grouped speed buttons: the first is 0 (left), the second 1
// (centre), the third 2 (right); with none pressed the value is 0.
class TAlignPanel : public QWidget
{
public:
    explicit TAlignPanel(QWidget *parent = nullptr);
    int Value() const;
    // A value outside 0 to 2 leaves every button up.
    void SetValue(int value);
    QToolButton *Buttons[3];
    QButtonGroup *Group;
};

// A black (window-text) frame filled, one pixel inside, with a colour.
class TColorBox : public QWidget
{
public:
    explicit TColorBox(QWidget *parent = nullptr);
    TRptColor Color() const { return color_; }
    void SetColor(TRptColor color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TRptColor color_ = 0xFFFFFF;
};

// "%s %dpt ," with the font's name and size, written in the font.
void ShowRptFontSample(QLabel *label, const TRptFont &font);

// The text as a number, with "." or "," as the decimal separator;
// EConvertError when it is none.
double LayoutStrToFloat(const QString &text);
// The number of an edit; false (the focus on the edit, its text selected,
// the error shown) when it holds none.
bool LayoutEditNumber(QLineEdit *edit, double &value);
// The number as text with the locale's decimal separator.
QString LayoutFloatText(double value);
// A "," or "." typed into the edit becomes the locale's decimal separator.
void UseLocaleSeparator(QLineEdit *edit);
// Gives an edit the window colour when on, the button-face colour when off.
void ShadeEdit(QWidget *edit, bool active);

// Lines of text aligned left (0), centred (1) or right (2).
QIcon LayoutAlignIcon(int Alignment);
// The conditional-format button's image: 0 a table without conditions, 1
// the same with a coloured mark (conditions present).
QIcon LayoutConditionIcon(int Index);

