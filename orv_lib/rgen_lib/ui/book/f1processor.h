#pragma once
// The report workbook window: one window per process in which every
// spreadsheet report is filled, shown and printed.  Each report is a viewer
// (a workbook of its own); each run of a report fills a new sheet of it; the
// tabs at the bottom are the sheets of all viewers in order.

#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/ui/book/f1lines.h"
#include "orv_lib/rgen_lib/ui/book/f1viewers.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class IRptProgress;
class QAction;
class QFileDialog;
class QMenu;
class QComboBox;
class QLabel;
class QStackedWidget;
class QToolBar;
class TReportProcessor;
class TTemplateSheets;
class TF1BookView;
class TOperatedTabBar;
class TPageScrollBar;
class TTabsOperator;
class TfF1Processor;

// Writes one output line into the current sheet from Row on and moves Row
// past the rows it wrote; sets SplitPending to continue on a new sheet.
// The window's own ProcessLine unless replaced; empty: lines are not
// written.
using TF1LineWriter = std::function<void(TfF1Processor &Window, int LineIndex, const QString &Line)>;

// One workbook sheet to print: the book (its current sheet), its page
// setup, the report's name for the notifications, the print job's title and
// the copies and pages.
struct TF1PrintJob {
    const TF1BookNew *Book = nullptr;
    const TReportPageInfo *PageSetup = nullptr;
    QString ReportKey;
    QString Caption;
    TPrintSettings *Settings = nullptr;
};
// Prints a list of sheets, first asking the print dialog when ShowDialog;
// false when the user cancelled.  The print dialog and the print list of
// the application framework install theirs; the default prints through the
// print preview's workbook pages on the page setup's printer (with the
// dialog: on the printer chosen there).
using TF1PrintRoute = std::function<bool(const std::vector<TF1PrintJob> &Jobs, bool ShowDialog)>;
void SetF1PrintRoute(TF1PrintRoute Route);
bool F1PrintJobs(const std::vector<TF1PrintJob> &Jobs, bool ShowDialog);
// The print settings question asked once before several reports are
// printed; false unless confirmed.  Default: confirmed without asking.
using TF1PrintSettingsQuery =
    std::function<bool(TReportPageInfo &PageSetup, TPrintSettings &Settings, const QString &Caption)>;
void SetF1PrintSettingsQuery(TF1PrintSettingsQuery Query);
const TF1PrintSettingsQuery &F1PrintSettingsQuery();
// Writes an export run's workbook into FileName as export type Type
// (numbers as numbers or as texts).  Default: the workbook file format.
using TF1WorkbookExport = std::function<void(TF1BookNew &Book, const QString &FileName, int Type, bool Numbers)>;
void SetF1WorkbookExport(TF1WorkbookExport Export);
// Opens the record behind a report row in the client program: the record's
// table (the row's second key value, 0 without one) and key (its first).
// The client program installs it; without one the command does nothing.
using TF1LinkedRecordHook = std::function<void(int Table, int Key)>;
void SetF1LinkedRecordHook(TF1LinkedRecordHook Hook);
// The percentage a zoom box text stands for: the text without a trailing
// "%"; 100 for a text that is no number.
int F1ZoomPercent(const QString &Text);
// The footer codes of the page setup last applied, written as the printed
// footer of every run.
QString &F1FooterCodes();
// The caption as a print job title: control characters and "%" escaped as
// "%" and two hexadecimal digits.
QString F1PrintTitle(const QString &Caption);

class TfF1Processor : public TorvCustomForm
{
    Q_OBJECT
public:
    explicit TfF1Processor(QWidget *Owner = nullptr);
    ~TfF1Processor() override;

    // Window texts: 3 the caption of a new viewer, 4 a template that
    // cannot be opened.
    static QString LC1(int Index);
    // The export texts: 1 the save dialog's filter, 2 the progress title.
    static QString LCExport(int Index);

    TF1ViewerList &Viewers() { return viewers_; }
    TF1BookNew *Book() const;
    TF1BookView *ViewOf(const TF1Viewer *Viewer) const { return views_.value(Viewer); }
    TOperatedTabBar *Tabs() const { return tabs_; }
    TTabsOperator *TabsOperator() const { return tabsOperator_.get(); }

    // The window's own workbook: the defaults every new viewer starts from.
    TF1BookNew &FormBook();
    // A new viewer made current: one sheet named "_", the first sheet free.
    TF1Viewer *NewViewer();
    // Fills one run: a new sheet named after Caption (made unique); when
    // TemplateBook has a sheet named ReportName (the last one, any case) the
    // lines are written through the line writer, continued on new sheets
    // while the writer asks so, and every sheet of the run gets the
    // template's print setup and column widths, column 1 (the band names)
    // cleared.  Without a template sheet the run's sheet stays empty.
    // Returns the run's first sheet.
    int OutputLines(const QString &Caption, const QString &ReportName, const QStringList &Lines, int Copies = 1);
    // The tab set refilled with every sheet of every viewer, the last tab
    // selected, the window shown.
    void ShowReportTabs();
    void CloseTab(int Tab);
    // Writes a page setup into the current workbook's print properties.
    void ApplyPageSetup(const TReportPageInfo &Page);
    // Writes one output line into the current sheet (of Book) from the
    // template sheet current in TemplateBook.
    void ProcessLine(const QString &Line);

    // Fills one run of Processor (its output lines, parameters, field maps)
    // and prints, exports or keeps it for showing according to Action.
    void OutputReport(IRptProgress *Progress, TReportProcessor *Processor, int ReportsCount, int Copies,
                      TReportAction Action);
    // Prepares the active viewer's page setup from the processor's
    // parameters and its template file in TemplateDir.
    void ApplyProcessorPageSetup(TReportProcessor *Processor, const QString &TemplateDir);
    // Prints the current sheet through a copy of it (PrintBook); failures
    // are swallowed.
    void PrintCurrent(bool ShowDialog);
    // Sets the page setup's printer to PrinterName for one PrintCurrent.
    void PrintAsPdf(const QString &PrinterName);
    // The template sheets of the report being prepared.
    TTemplateSheets &Templates();
    // The hidden copy printing goes through (made on first use).
    TF1BookNew &PrintBook();
    // Hides (Show false) or shows the hideable rows of a viewer's sheet.
    void ShowHiddenRows(TF1Viewer *Viewer, int Sheet, bool Show);

    void CloseActiveSheet();
    // ------------------------------------------------------------ exports
    // False (after the insufficient-rights dialog) when the user's rights
    // deny saving report sheets.
    bool SavingAllowed();
    // The save dialog (made on first use): the five export entries.
    QFileDialog *SaveDialog();
    // The save dialog's entry (1 to 5) and file name of the last save.
    int SaveEntry = 1;
    QString SaveFileName;
    // The file chosen in the append dialog.
    QString AppendFileName;
    // "Exporter les nombres": texts that read as numbers become numbers.
    bool ExportNumbers() const;
    // Writes the active viewer's workbook into SaveFileName (new, in the
    // save entry's format) or into AppendFileName (appended); with Notify
    // the report event tells of a file sent.  Answers the error's text,
    // empty when written.
    QString WriteWorkbookFile(bool NewFile, bool Notify);
    // The window's commands; a failure is shown to the user.
    void SaveWorkbookAs();
    void AppendToWorkbook();
    void SaveAsPdf();
    // The current sheet into a temporary file named after it: 0 a workbook
    // (".xls"), 1 a PDF; the name in double quotes, empty when not made.
    QString MakeMailAttachment(int Kind);
    // The mail entries: 0 the workbook, 1 PDF; by the mail program, or
    // (Delayed) through the internal messaging.
    void SendReport(int Kind, bool Delayed);
    QMenu *MailMenu() const { return mailMenu_; }
    QMenu *SaveMenu() const { return saveMenu_; }
    // Stepped once per output line of the run being filled; null: none.
    IRptProgress *RunProgress = nullptr;
    // ------------------------------------------------------------ viewing
    // Every sheet of the current workbook at Percent.
    void SetZoom(int Percent);
    // The next zoom box value above (below) the current one; X and Y
    // (viewport pixels, when above 0) keep the cell under them in place.
    void ZoomIn(int X = 0, int Y = 0);
    void ZoomOut(int X = 0, int Y = 0);
    // The printed page's width (and height) fills the workbook area.
    void ZoomPageWidth();
    void ZoomWholePage();
    // A zoom box entry chosen or typed: "Largeur page", "Page entière" or a
    // percentage.
    void ZoomTo(const QString &Text);
    // Moves the top row (columns: the left column): 0 one line back, 1 one
    // line forward, 2 a page back, 3 a page forward, 6 the first, 7 the
    // last; pages are printed pages or screens.  Returns the new top row.
    int ScrollRows(int Kind, bool ByPrintedPage);
    int ScrollColumns(int Kind);
    // The page buttons, the scroll bars and the status bar.
    void UpdateNavigation();
    void HideSpacingRows(int Tab);
    void ShowSpacingRows(int Tab);
    // Frozen rows and columns off, or on above and left of the active cell.
    void ToggleFreezePanes();
    void PrintSelectedTabs();
    // Zoom mode: clicks zoom in at the point (out with Shift, Alt or Ctrl),
    // keys page and move; editing is off.
    void SetZoomMode(bool On);
    bool ZoomMode() const { return zoomMode_; }
    // Whether the user may edit report sheets (off while zoom mode is on).
    bool EditingAllowed() const;
    // The record behind the active cell's row; a null Sender only updates
    // the button.
    void OpenLinkedRecord(QObject *Sender);
    QToolBar *ToolBar() const { return toolBar_; }
    QComboBox *ZoomBox() const { return zoomBox_; }
    // A toolbar action by its name ("tbNext", "tbHideBreaks" ...).
    QAction *ToolAction(const QString &Name) const;
    QString StatusText(int Panel) const;
    TF1BookView *CurrentView() const;
    TPageScrollBar *VScroll() const { return vScroll_; }
    TPageScrollBar *HScroll() const { return hScroll_; }

    // False while a generator or batch run fills the window.
    bool GeneratorIdle = true;
    TReportAction Action = taPreview;
    bool PdfShowDialog = false;
    // Called with the sheet copy about to be printed and after it (the
    // pictures of the viewer's logo go on and off its pages).
    std::function<void(TF1Viewer *Viewer, TF1BookNew &Book)> BeforePrintCopy, AfterPrintCopy;

    TF1LineWriter LineWriter;
    // The template workbook of the report being filled (not owned).
    TF1BookNew *TemplateBook = nullptr;
    // The state of the run being filled.
    int Row = 1;
    bool SplitPending = false;
    int PageCount = 0;
    int MarkerRow = 0, SavedRow = 0, OverlayRows = 0;
    bool MarkerSet = false, Overlay = false, Hiding = false;
    // One list of rows that may be hidden on screen per sheet filled.
    QList<QList<int>> HideRowLists;
    // What cell texts of the run refer to (the processor's parameters and
    // page numbers) and its numbering.
    TF1TextSources LineSources;
    std::function<bool(int &Level, int &Alignment)> LineEnumeration;
    // The export blocks of the run, written after it; their file names are
    // turned into local paths by ExportPath (LocalPath when empty).
    TExcelExportBlockList ExportBlocks;
    // The spreadsheet block marks of the lines OutputLines writes next, by
    // line index (OutputReport fills them from the processor's output);
    // OutputLines uses them up.
    QHash<int, TExcelBlockMark> ExcelBlockLines;
    std::function<QString(const QString &)> ExportPath;
    int FirstSheet = 0;
    int SheetCount = 0;
    QList<int> RunCopies;
    QStringList RunNames;
    bool Closed = false;

protected:
    void closeEvent(QCloseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void buildToolBar();
    void buildExportActions();
    bool writeGuarded(const std::function<void()> &Write);
    QString exportInitialFolder() const;
    void tabChanged();
    void refillTabs();
    void showViewer(TF1Viewer *Viewer);

    TF1ViewerList viewers_;
    QHash<const TF1Viewer *, TF1BookView *> views_;
    QStackedWidget *mainPanel_ = nullptr;
    TOperatedTabBar *tabs_ = nullptr;
    std::unique_ptr<TTabsOperator> tabsOperator_;
    int sheetFlags_ = 0;
    bool refilling_ = false;
    std::unique_ptr<TTemplateSheets> templates_;
    std::unique_ptr<TF1BookNew> printBook_;
    std::unique_ptr<TF1BookNew> formBook_;
    QToolBar *toolBar_ = nullptr;
    QComboBox *zoomBox_ = nullptr;
    QLabel *status1_ = nullptr, *status2_ = nullptr;
    QWidget *statusBar_ = nullptr;
    int wheelRest_ = 0;
    bool zoomMode_ = false;
    TPageScrollBar *vScroll_ = nullptr, *hScroll_ = nullptr;
    QFileDialog *saveDialog_ = nullptr;
    QMenu *mailMenu_ = nullptr, *saveMenu_ = nullptr;
    QAction *numbersAction_ = nullptr, *mailRemembered_ = nullptr;
    void connectPageScrollBars();
    void updatePageScrollBars();
    void applyZoomMode();
    void zoomModeMenu();
    void zoomModeKey(int &Key, Qt::KeyboardModifiers Shift, bool Down);
};

// The process's window, created on first use; null when none.
TfF1Processor *F1Processor();
// Creates the window when there is none; a failure is raised as
// EReportException "Chargement de Formula One échoué: %s".
TfF1Processor *EnsureF1Processor();
// The workbook engine is part of the program: always there.
bool IsFormulaOneRegistered();
// Makes the window the report server's workbook host.
void RegisterF1WorkbookHost();
