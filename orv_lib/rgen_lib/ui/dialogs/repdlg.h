#pragma once
// The report properties dialog: the page-level settings of a report
// description (margins, footer, paper and orientation, pictures) and its
// generation settings (the cell styles of the title, the data footer and
// the parameters, the detail switch and the maximum row height).  It
// works on copies and hands them back only on OK.

#include "orv_lib/rgen_lib/ui/dialogs/modalform.h"

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TfmPrinterSetup;
class TfrmCellStyleEditor;
class TLC;
class TReportGenerationInfo;
class TReportPageInfo;
class TRptSource;
struct TRptFont;

class TRepPropertyForm : public TRptModalForm
{
    ORV_COMPONENT_CLASS(TRepPropertyForm, TRptModalForm)
public:
    explicit TRepPropertyForm(QWidget *parent = nullptr);
    ~TRepPropertyForm() override;

    // The dialog for source (not owned), with its copies and the printer
    // setup panel.
    static TRepPropertyForm *Create(QWidget *owner, TRptSource *source);

    QGroupBox *gbMargins;
    QLineEdit *LMrgEdt, *RMrgEdt, *TMrgEdt, *BMrgEdt, *edFooter;
    QGroupBox *gbFooter;
    QLineEdit *FootTextEdt;
    QCheckBox *FootPageNoBox;
    QLineEdit *PageTextEdt;
    QCheckBox *FootDateBox, *FootTimeBox, *NonPageBreakBox, *chbFooterOnLastPageOnly;
    QGroupBox *gbFooterFont;
    QLabel *lbFooterFont;
    QPushButton *btnFooterFont;
    QGroupBox *gbOptions;
    QCheckBox *ShowDetailBox;
    QLineEdit *edRowHeightLimit;
    QTabWidget *pgcTitleFooter;
    TfrmCellStyleEditor *cseTitle, *cseDataFooter, *cseReportParams;
    QPushButton *btnImagesSetup, *btnOk, *btnCancel;
    TLC *LC1;

    TRptSource *Source = nullptr;
    std::unique_ptr<TReportGenerationInfo> GenerationInfo;
    std::unique_ptr<TReportPageInfo> PageInfo;
    TfmPrinterSetup *PrinterSetup = nullptr;

    // The font chooser of the footer font (true on OK); the platform's
    // font dialog by default.
    std::function<bool(TRptFont &font)> OnSelectFont;

    void LoadPageInfo(const TReportPageInfo &info);
    void LoadGenerationInfo(const TReportGenerationInfo &info);
    // Fills the controls from the copies (store false) or stores them.
    void ExchangePageInfo(bool store);
    void ExchangeGenerationInfo(bool store);
    // False when a margin lies in the printer's unprintable area and the
    // user widens it (Yes); true otherwise.
    bool CheckMargins();
    // OK: closes with result 1 when the paper and the margins pass; the
    // controls are stored into the copies in any case.
    void FormCloseQuery();
    void FooterFontChange();
    void UpdatePageTextEdit();
};

// Edits source's page setup and generation settings; true on OK (the
// source then holds the dialog's copies).
bool EditReportProperties(TRptSource *source, QWidget *parent = nullptr);
