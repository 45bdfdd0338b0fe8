#pragma once
// The workbooks of the report workbook window.  Every report shown in the
// window is a viewer with its own workbook; the window's tabs are the sheets
// of all viewers in order.

#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/data/fieldmap.h"
#include "orv_lib/rgen_lib/preview/orvpreview.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

// One workbook shown in the window.
class TF1Viewer
{
public:
    TF1Viewer();
    ~TF1Viewer();
    TF1Viewer(const TF1Viewer &) = delete;
    TF1Viewer &operator=(const TF1Viewer &) = delete;

    // One flag per sheet, True while the sheet's hideable rows are shown;
    // grown with False entries to the sheet count by GrowHideState.
    std::vector<bool> HideState;
    // One list per sheet of the rows that are hidden on screen while the
    // sheet's hideable rows are not shown (the spacing rows of its run).
    std::vector<QList<int>> HideRows;
    void GrowHideState();
    // The images.ini section whose pictures go on every printed page.
    QString LogoName;
    std::unique_ptr<TF1BookNew> Book;
    // The linked-record keys of the rows, handed over by the generator.
    std::vector<std::unique_ptr<TFieldMap>> FieldMaps;
    std::unique_ptr<TReportPageInfo> PageInfo;
    QString Caption;
    QString ExportFileName;
    bool CanForceExportFileName = true;
    bool HasRowLists = false;
    TPrintSettings PrintSettings;
    // The report's name while a generator or batch run fills the viewer.
    QString ReportKey;
};

// The name of a new sheet of Book for a run with this caption: the caption,
// with "_" appended while a sheet of that name (any case) exists.
QString F1UniqueSheetName(const TF1BookNew &Book, const QString &Caption);
// The name of sheet N of a run continued on further sheets: the first
// 28 - length(N) characters of the run's first sheet name, " - " and N.
QString F1SplitSheetName(const QString &FirstSheetName, int N);

// Copies the print setup of Source's current sheet onto Target's current
// sheet: orientation, margins, footer margin, centring, footer, the paper
// of the print device and the palette; the header is cleared, grid lines
// off, the background white and the scale 100%.  Failures are ignored.
void F1CopyPrintSetup(const TF1BookNew &Source, TF1BookNew &Target);

// Writes a page setup into the print properties of Book's current sheet:
// orientation, margins and footer margin (centimetres to inches) and the
// footer of the page setup's footer codes (dated Now).
void F1ApplyPageSetup(const TReportPageInfo &Page, TF1BookNew &Book, TDateTime Now);
void F1ApplyPageSetup(const TReportPageInfo &Page, TF1BookNew &Book);

class TF1ViewerList
{
public:
    TF1ViewerList();
    ~TF1ViewerList();
    TF1ViewerList(const TF1ViewerList &) = delete;
    TF1ViewerList &operator=(const TF1ViewerList &) = delete;

    // A new viewer, made the active one.
    TF1Viewer *Add();
    int Count() const { return int(viewers_.size()); }
    TF1Viewer *Viewer(int I) const { return viewers_.at(std::size_t(I)).get(); }
    // The viewer whose workbook is the current one, or null.
    TF1Viewer *GetActiveViewer() const { return active_; }

    // Sheets of all viewers.
    int TabCount() const;
    // The viewer of tab index Tab (from 0) and its 1-based sheet, or null.
    TF1Viewer *TabViewer(int Tab, int *Sheet = nullptr) const;
    // The tab of a viewer's 1-based sheet, or -1.
    int TabOf(const TF1Viewer *Viewer, int Sheet) const;
    // The tab of the active viewer's current sheet, or -1.
    int ActiveTab() const;
    // Makes the tab's workbook the active one and its sheet current.
    void SelectTab(int Tab);
    // Closes a tab: its sheet, or its whole viewer when the workbook has a
    // single sheet; then selects the next tab (the last when the closed one
    // was the last).  Raises OnTabClosing before anything is deleted and
    // OnEmpty when no viewer is left.
    void CloseTab(int Tab);
    void CloseActiveSheet();

    // The tab being closed and whether its viewer had row lists.
    std::function<void(int Tab, TF1Viewer *Viewer)> OnTabClosing;
    std::function<void(int Tab)> OnTabSelected;
    std::function<void()> OnEmpty;

private:
    std::vector<std::unique_ptr<TF1Viewer>> viewers_;
    TF1Viewer *active_ = nullptr;
};
