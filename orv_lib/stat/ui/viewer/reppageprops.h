#pragma once
// The page setup dialog of a report page: margins, footer, page breaks and,
// embedded, the printer setup (paper and orientation).  It edits a page
// setup of its own (CreatePageInfo) that takes a copy of the given one; the
// caller copies it back after OK.  Whatever button closes it, the dialog
// closes only when the printer setup's input and the margins pass their
// checks.

#include "orv_lib/rgen_lib/settings/pageinfo.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TfmPrinterSetup;
class TLC;

class TfmBatchRepPageProps : public QDialog
{
    Q_OBJECT
public:
    explicit TfmBatchRepPageProps(QWidget *Parent = nullptr);
    ~TfmBatchRepPageProps() override;
    // Makes the page setup, copies Settings into it, embeds the printer
    // setup bound to it and shows it in the controls.
    void Init(const TReportPageInfo &Settings);

    QGroupBox *GroupBox8, *GroupBox7, *lbFooterFont;
    QLineEdit *LMrgEdt, *RMrgEdt, *TMrgEdt, *BMrgEdt, *edFooter;
    QCheckBox *FootPageNoBox, *FootDateBox, *FootTimeBox, *NonPageBreakBox, *chbFooterOnLastPageOnly;
    QLineEdit *FootTextEdt, *PageTextEdt;
    QLabel *lFooterFont;
    QPushButton *btnFooterFont, *btnImagesSetup;
    QPushButton *btnOK, *btnCancel;
    TfmPrinterSetup *PrinterSetup = nullptr;
    TLC *LC1;

    TReportPageInfo *PageInfo() const { return pageInfo_.get(); }

    virtual std::unique_ptr<TReportPageInfo> CreatePageInfo();
    // Controls to the page setup; false with the focus on the first edit
    // that holds no number.
    virtual bool SavePageInfo();
    virtual void LoadPageInfo();
    // The margins against the smallest the chosen paper prints; true when
    // the dialog may close (margins large enough, or the user keeps them).
    bool CheckMargins();
    // The footer font in the label: "%s %dpt ," in the font's style.
    void ShowFooterFont();
    // The page text follows "Numéroter les pages".
    void UpdatePageText();
    void done(int Result) override;

    // The font and picture editors, replaceable for tests (none: the font
    // dialog and the pictures designer).
    static std::function<bool(TRptFont &Font)> &FontChooser();
    static std::function<void(TReportPageInfo *PageInfo, QWidget *Parent)> &ImagesEditor();

protected:
    QWidget *body_;

private:
    std::unique_ptr<TReportPageInfo> pageInfo_;
    TRptFont footerFont_;
};

// Runs a page setup dialog modally (replaceable for tests: the test plays
// the user and answers the modal result).
using TPageDialogRunner = std::function<int(QDialog *Dialog)>;
TPageDialogRunner &PageDialogRunner();
int RunPageDialog(QDialog *Dialog);
// The page setup dialog on a copy of Settings; OK copies it back.
bool EditReportPageSetup(TReportPageInfo &Settings, QWidget *Parent = nullptr);
