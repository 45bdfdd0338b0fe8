#pragma once
// The print settings of one batch node (TfmBatchNodeProps) and the page
// setup of a batch (TfmBatchRepPageProps2 over the page setup dialog
// TfmBatchRepPageProps).  Both edit a copy; the caller takes it back only
// after OK.

#include "orv_lib/stat/batch/batchgen.h"
#include "orv_lib/stat/ui/viewer/reppageprops.h"

#include <QtWidgets/QDialog>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TfmPrinterSetup;
class TfrmCellStyleEditor;
class TLC;

class TfmBatchNodeProps : public QDialog
{
    Q_OBJECT
public:
    // A copy of Settings (of the same source) is edited.
    explicit TfmBatchNodeProps(const TBatchReportGenerationInfo &Settings, QWidget *Parent = nullptr);
    ~TfmBatchNodeProps() override;

    QCheckBox *chbPrintTitle, *chbPrintTitleAlwais, *chbPrintTableHeader, *chbPrintTableHeaderAlwais,
        *chbPrintTableHeaderOnEachPage, *chbNeedPageBreaks, *chbStartNewPage, *chbNotPrint,
        *chbNotPrintWhenEmptyDetails, *chbAjustColumns, *chbPrintWhenEmpty, *chbHideDetails;
    QTabWidget *pgcStyles;
    TfrmCellStyleEditor *cseTitle, *cseDataFooter, *cseReportParams;
    QLineEdit *edRowHeightLimit;
    QPushButton *bOk, *bCancel;

    TBatchReportGenerationInfo &Settings() { return *settings_; }
    // Controls from the copy, and back (the row height limit in
    // centimetres; a text that is no number keeps the copy's value).
    void LoadSettings();
    void SaveSettings();
    // The dependent switches follow "Печатать заголовок", "Печатать шапку
    // таблицы" and "Не печатать".
    void UpdateControls();
    // The controls go into the copy on every close; OK waits for a row
    // height limit that is a number.
    void done(int Result) override;

private:
    std::unique_ptr<TBatchReportGenerationInfo> settings_;
};

class TfmBatchRepPageProps2 : public TfmBatchRepPageProps
{
    Q_OBJECT
public:
    explicit TfmBatchRepPageProps2(QWidget *Parent = nullptr);

    QGroupBox *gbSpecialBands;
    QCheckBox *chkUsePageFooterBand, *chkUseReportFooterBand;

    TBatchReportPageInfo *BatchPageInfo() const { return static_cast<TBatchReportPageInfo *>(PageInfo()); }
    std::unique_ptr<TReportPageInfo> CreatePageInfo() override;
    bool SavePageInfo() override;
    void LoadPageInfo() override;
};

// The node settings dialog on a copy of Settings; OK copies it back.
bool EditBatchNodeSettings(TBatchReportGenerationInfo &Settings, const QString &NodeCaption);
// The page setup dialog on a copy of the batch's; OK copies it back.
bool EditBatchPageSetup(TBatchReport &Batch);
