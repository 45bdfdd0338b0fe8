#pragma once
// The printer setup panel: a borderless form that report dialogs embed to
// choose the paper (among those of the default printer) and the
// orientation of a page setup.  The paper's size is shown in centimetres
// as the sheet lies; the page setup keeps the portrait size.

#include "orv_lib/common/ui/forms/formfactory.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TLC;
class TorvPaperFormat;
class TorvPrinter;
class TReportPageInfo;

class TfmPrinterSetup : public TForm
{
    ORV_COMPONENT_CLASS(TfmPrinterSetup, TForm)
public:
    explicit TfmPrinterSetup(QWidget *parent = nullptr);

    // The panel for pageInfo (not owned): inside owner at left, top and
    // shown when there is an owner; loaded from the page setup.
    static TfmPrinterSetup *Create(QWidget *owner, int left, int top, TReportPageInfo *pageInfo);

    QGroupBox *GroupBox1;
    QLabel *imgPortrait;
    QLabel *imgLandcape;
    QLabel *lblX;
    QLabel *lblY;
    QLabel *lblFormat;
    QRadioButton *rbtnLanscape;
    QRadioButton *rbtnPortrait;
    QLineEdit *edX;
    QLineEdit *edY;
    QComboBox *cbFormats;
    TLC *LC1;

    TReportPageInfo *PageInfo = nullptr;

    void FillFormats();
    void LoadFromPageInfo();
    // Raises Exception "Не выбран формат бумаги" when no paper is chosen,
    // EConvertError when a size is no number; true otherwise.
    bool ValidateInput();
    void ApplyToPageInfo();
    TorvPaperFormat *GetSelectedFormat() const;
    TorvPrinter *GetPrinter() const;
    // The chosen paper's size in the edits for the orientation, and the
    // picture.
    void ShowSize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
