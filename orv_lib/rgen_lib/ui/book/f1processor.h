#pragma once
// The report workbook window: one window per process in which every
// spreadsheet report is filled, shown and printed.  Each report is a viewer
// (a workbook of its own); each run of a report fills a new sheet of it; the
// tabs at the bottom are the sheets of all viewers in order.

#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/rgen_lib/ui/book/f1lines.h"
#include "orv_lib/rgen_lib/ui/book/f1viewers.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class QStackedWidget;
class TF1BookView;
class TOperatedTabBar;
class TTabsOperator;
class TfF1Processor;

// Writes one output line into the current sheet from Row on and moves Row
// past the rows it wrote; sets SplitPending to continue on a new sheet.
// The window's own ProcessLine unless replaced; empty: lines are not
// written.
using TF1LineWriter = std::function<void(TfF1Processor &Window, int LineIndex, const QString &Line)>;

class TfF1Processor : public TorvCustomForm
{
    Q_OBJECT
public:
    explicit TfF1Processor(QWidget *Owner = nullptr);
    ~TfF1Processor() override;

    // Window texts: 3 the caption of a new viewer.
    static QString LC1(int Index);

    TF1ViewerList &Viewers() { return viewers_; }
    TF1BookNew *Book() const;
    TF1BookView *ViewOf(const TF1Viewer *Viewer) const { return views_.value(Viewer); }
    TOperatedTabBar *Tabs() const { return tabs_; }
    TTabsOperator *TabsOperator() const { return tabsOperator_.get(); }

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
    std::function<QString(const QString &)> ExportPath;
    int FirstSheet = 0;
    int SheetCount = 0;
    QList<int> RunCopies;
    QStringList RunNames;
    bool Closed = false;

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    void refillTabs();
    void showViewer(TF1Viewer *Viewer);

    TF1ViewerList viewers_;
    QHash<const TF1Viewer *, TF1BookView *> views_;
    QStackedWidget *mainPanel_ = nullptr;
    TOperatedTabBar *tabs_ = nullptr;
    std::unique_ptr<TTabsOperator> tabsOperator_;
    int sheetFlags_ = 0;
    bool refilling_ = false;
};

// The process's window, created on first use; null when none.
TfF1Processor *F1Processor();
// Creates the window when there is none; a failure is raised as
// EReportException "Chargement de Formula One échoué: %s".
TfF1Processor *EnsureF1Processor();
// The workbook engine is part of the program: always there.
bool IsFormulaOneRegistered();
