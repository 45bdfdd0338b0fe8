#pragma once
// The frame that edits a cell style of a generated report: its text, font
// (with a sample), fill colour and horizontal alignment.  Dialogs that hold
// cell styles embed it.

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/rgen_lib/source/cellstyle.h"

#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TfrmCellStyleEditor : public TFrame
{
    ORV_COMPONENT_CLASS(TfrmCellStyleEditor, TFrame)
public:
    explicit TfrmCellStyleEditor(QWidget *parent = nullptr);

    static TfrmCellStyleEditor *Create(QWidget *parent = nullptr);

    QLabel *lblTitleText;
    QLineEdit *edtTitleText;
    QGroupBox *gbFont;
    QLabel *lblFontLbl;
    QPushButton *btnFont;
    QGroupBox *gbColor;
    QLabel *pnlCellColor;
    QPushButton *btnColor;
    QWidget *pnlTextAlign;
    QToolButton *btnAlignLeft;
    QToolButton *btnAlignCenter;
    QToolButton *btnAlignRight;
    QButtonGroup *AlignButtons;

    // The edited style (not owned; null until LoadStyle).
    TCellStyleInfo *Style = nullptr;
    // The colour chooser: the colour to start from, the colour chosen (the
    // same when cancelled).  The platform's colour dialog by default.
    std::function<TRptColor(TRptColor color)> OnSelectColor;
    // The font chooser: changes the font and answers true on OK.  The
    // platform's font dialog by default.
    std::function<bool(TRptFont &font)> OnSelectFont;

    void LoadStyle(TCellStyleInfo *style);
    // The text and the alignment go into the style (the font and the
    // colour went in when chosen).
    void SaveStyle();
    void ShowFontSample();
    void SelectColor();
    void SelectFont();
    // The index of the pressed alignment button (0 left, 1 centre, 2 right).
    int Alignment() const;

private:
    void showColor();
};

// A font of the settings as a Qt font and back (the colour is not part of
// a Qt font and is kept).
QFont RptFontToQFont(const TRptFont &font);
void QFontToRptFont(const QFont &from, TRptFont &font);
