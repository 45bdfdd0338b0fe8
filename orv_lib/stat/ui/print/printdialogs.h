#pragma once
// Printing report workbooks: the print dialog over a list of workbooks
// (TReportList), which prints them or shows them in the print preview, and
// the print question the report server asks before it prints generated
// reports.  Printers and papers are the report layer's printers object;
// a workbook prints on the printer and paper of its page setup (the print
// dialog writes its choice there when the workbooks share their settings).

#include "orv_lib/rgen_lib/preview/orvpreview.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TF1BookNew;
class TLC;
class TorvPrinter;

// The workbooks to print: one entry per workbook, with copies of its page
// setup and print settings.
class TReportList
{
public:
    TReportList();
    ~TReportList();
    // Nothing when Control is listed already; else the entry Name=Caption
    // with copies of PageInfo and Settings.  A null Control (the print
    // question's settings entry) is never taken as listed.
    void Add(const TF1BookNew *Control, const TReportPageInfo &PageInfo, const QString &Name, const QString &Caption,
             const TPrintSettings &Settings);
    bool Contains(const TF1BookNew *Control) const;
    int Count() const { return int(entries_.size()); }
    QString Name(int Index) const { return entries_.at(size_t(Index)).name; }
    QString Caption(int Index) const { return entries_.at(size_t(Index)).caption; }
    const TF1BookNew *Control(int Index) const { return entries_.at(size_t(Index)).control; }
    TReportPageInfo &PageInfo(int Index) const { return *entries_.at(size_t(Index)).pageInfo; }
    TPrintSettings &PrintSettings(int Index) const { return *entries_.at(size_t(Index)).settings; }
    // At most one entry, or every entry on the printer and paper (ignoring
    // case) and in the orientation of the one before.
    bool SameSettings() const;

private:
    struct Entry {
        const TF1BookNew *control;
        QString name, caption;
        std::unique_ptr<TReportPageInfo> pageInfo;
        std::unique_ptr<TPrintSettings> settings;
    };
    std::vector<Entry> entries_;
};

class TfmPrintDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfmPrintDialog(QWidget *Parent = nullptr);
    ~TfmPrintDialog() override;

    QGroupBox *gbPrinter, *gbCopies, *gbPages;
    QComboBox *cbPrinterName, *cbPaper;
    QLabel *lbStatus, *lbType, *lbPort, *lbComment, *lbMultipleReportsMsg, *imgCollate;
    QRadioButton *rbtnPortrait, *rbtnLandscape;
    QPushButton *btnPrinterPropertyes;
    QCheckBox *chbPrintToFile, *chbCollate;
    QSpinBox *sedCopies;
    QRadioButton *rbtnAll, *rbtnCustom;
    QLineEdit *edStartN, *edEndN;
    QPushButton *btnPreview, *btnCancel, *btnOK;
    TLC *LC1;

    TReportPageInfo &PageInfo() { return pageInfo_; }
    TPrintSettings &Settings() { return settings_; }
    // The list to print (not owned); the printers go into the combo when
    // its entries share their settings.
    void SetReportList(TReportList *List);
    // Only the settings are taken: no preview, OK prints nothing.
    void SetSettingsOnly(bool On);
    bool SettingsOnly() const { return settingsOnly_; }
    // The controls from the settings (on showing, and before a silent print).
    void FillControls();
    // The chosen printer: its papers, the page setup's printer and paper,
    // and its properties.
    void ApplyPrinter();
    void ShowPrinterProperties();
    // OK (Preview false) or "Présentation préalable": takes the settings
    // (false, the dialog left open, when the page range is wrong), then
    // prints or previews unless settings only.
    bool OkClick(bool Preview);
    void UpdatePageFields();
    void UpdateCollatePicture();

private:
    bool takeSettings();
    void printList(bool Preview);
    TReportPageInfo pageInfo_;
    TPrintSettings settings_;
    TReportList *list_ = nullptr;
    bool settingsOnly_ = false;
    bool filling_ = false;
};

// The print question: "Voulez-vous imprimer le (les) document(s) ?" with
// "Oui", "Non" and "&Configurer l'imprimante".  One window serves the
// process.
class TfSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TfSetup(QWidget *Parent = nullptr);
    ~TfSetup() override;

    QLabel *lMsg, *iPrint;
    QPushButton *bOk, *bCancel, *bSetup;

    TReportPageInfo &PageInfo() { return pageInfo_; }
    TPrintSettings &Settings() { return settings_; }
    // The message's design text, a format of the document name.
    const QString &MessageFormat() const { return format_; }
    int MinimumWidth() const { return minWidth_; }
    // Message, width and the buttons' places for DocumentName.
    void Prepare(const QString &DocumentName);
    // "&Configurer l'imprimante": the print dialog on the window's settings.
    void SetupClick();

private:
    TReportPageInfo pageInfo_;
    TPrintSettings settings_;
    QString format_;
    int minWidth_ = 0;
};

// Runs the print dialog, the preview window and the print question
// modally; replaceable for tests (the test plays the user and answers the
// modal result).
using TPrintDialogRunner = std::function<int(QDialog *Dialog)>;
TPrintDialogRunner &PrintDialogRunner();

// Prints the list through the print dialog (Show) or at once with the
// first entry's settings (not Show).  SettingsOnly: the dialog only edits
// the first entry's settings.  False when cancelled.
bool ExecutePrintDialog(TReportList &List, bool Show, bool SettingsOnly);
// The print question: true for "Oui" (PageInfo and Settings take the
// answers), false otherwise.
bool ShowPrintConfirmation(TReportPageInfo &PageInfo, TPrintSettings &Settings, const QString &DocumentName);
// The process's question window (made on first use); none before.
TfSetup *PrintConfirmationWindow();
void FreePrintConfirmationWindow();
// The workbook window's print route and print question.
void RegisterPrintDialogs();
void UnregisterPrintDialogs();
