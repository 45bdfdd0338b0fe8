/*
 * Maps one flat row of tabs onto several report workbooks, and prepares sheet names and print
 * settings for them. Tab numbers are not stored: TabViewer and TabOf derive them from the current
 * sheet counts in list order, so adding or deleting a sheet shifts the tabs after it. Selecting
 * and closing both go through TabViewer. The list owns its viewers, while active_ only points at
 * one of them and must be cleared before that viewer is erased.
 */
#include "orv_lib/rgen_lib/ui/book/f1viewers.h"

#include <algorithm>

TF1Viewer::TF1Viewer() : Book(std::make_unique<TF1BookNew>()), PageInfo(std::make_unique<TReportPageInfo>())
{
}

TF1Viewer::~TF1Viewer() = default;

void TF1Viewer::GrowHideState()
{
    // Only grows the lists, so the states of sheets already there are kept.
    const auto sheets = std::size_t(Book->NumSheets());
    if (HideState.size() < sheets)
        HideState.resize(sheets, false);
    if (HideRows.size() < sheets)
        HideRows.resize(sheets);
}

QString F1UniqueSheetName(const TF1BookNew &Book, const QString &Caption)
{
    const QStringList names = Book.SheetNames();
    QString name = Caption;
    // With "Stock" and "stock_" present, "Stock" becomes "Stock__", because case is ignored at
    // each try.
    while (names.contains(name, Qt::CaseInsensitive))
        name += QLatin1Char('_');
    return name;
}

QString F1SplitSheetName(const QString &FirstSheetName, int N)
{
    const QString number = QString::number(N);
    // For N = 12 this keeps 26 characters and adds 5, giving at most 31, the longest sheet name
    // Excel accepts.
    return FirstSheetName.left(std::max(0, 28 - int(number.size()))) + QStringLiteral(" - ") + number;
}

void F1CopyPrintSetup(const TF1BookNew &Source, TF1BookNew &Target)
{
    try {
        Target.SetPrintLandscape(Source.PrintLandscape());
        Target.SetPrintLeftMargin(Source.PrintLeftMargin());
        Target.SetPrintRightMargin(Source.PrintRightMargin());
        Target.SetPrintTopMargin(Source.PrintTopMargin());
        Target.SetPrintBottomMargin(Source.PrintBottomMargin());
        Target.SetPrintFooterMargin(Source.PrintFooterMargin());
        Target.SetPrintHCenter(Source.PrintHCenter());
        Target.SetPrintVCenter(Source.PrintVCenter());
        Target.SetPrintFooter(Source.PrintFooter());
        Target.SetPrintHeaderMargin(0);
        Target.SetPrintGridLines(false);
        Target.SetPrintHeader(QString());
        Target.SetBackColor(kF1White);
        Target.SetPrintScale(100);
        Target.SetPrintDevMode(Source.PrintDevMode());
        Target.CopyPalette(Source.BookHandle());
    } catch (const std::exception &) {
        // A print setup that cannot be copied leaves the target as it is.
    }
}

void F1ApplyPageSetup(const TReportPageInfo &Page, TF1BookNew &Book, TDateTime Now)
{
    constexpr double cmPerInch = 2.54;
    Book.SetPrintLandscape(Page.Landscape());
    Book.SetPrintLeftMargin(Page.LeftMargin() / cmPerInch);
    Book.SetPrintRightMargin(Page.RightMargin() / cmPerInch);
    Book.SetPrintTopMargin(Page.TopMargin() / cmPerInch);
    Book.SetPrintBottomMargin(Page.BottomMargin() / cmPerInch);
    Book.SetPrintFooterMargin(Page.FooterOffset() / cmPerInch);
    Book.SetPrintFooter(Page.BuildFooterCodes(Now));
}

void F1ApplyPageSetup(const TReportPageInfo &Page, TF1BookNew &Book)
{
    F1ApplyPageSetup(Page, Book, Now());
}

TF1ViewerList::TF1ViewerList() = default;
TF1ViewerList::~TF1ViewerList() = default;

TF1Viewer *TF1ViewerList::Add()
{
    viewers_.push_back(std::make_unique<TF1Viewer>());
    // The viewer lives on the heap, so this pointer stays valid when the vector reallocates.
    active_ = viewers_.back().get();
    return active_;
}

int TF1ViewerList::TabCount() const
{
    int count = 0;
    for (const auto &viewer : viewers_)
        count += viewer->Book->NumSheets();
    return count;
}

TF1Viewer *TF1ViewerList::TabViewer(int Tab, int *Sheet) const
{
    if (Tab < 0)
        return nullptr;
    int before = 0;
    for (const auto &viewer : viewers_) {
        const int sheets = viewer->Book->NumSheets();
        // With viewers of 2 and 3 sheets, tab 3 fails 3 < 2, then passes 3 < 5 and gives sheet 3 -
        // 2 + 1 = 2 of the second.
        if (Tab < before + sheets) {
            if (Sheet)
                *Sheet = Tab - before + 1;
            return viewer.get();
        }
        before += sheets;
    }
    return nullptr;
}

int TF1ViewerList::TabOf(const TF1Viewer *Viewer, int Sheet) const
{
    int before = 0;
    for (const auto &viewer : viewers_) {
        // The range check keeps a sheet number past the end from yielding a tab of the next
        // viewer.
        if (viewer.get() == Viewer)
            return Sheet >= 1 && Sheet <= viewer->Book->NumSheets() ? before + Sheet - 1 : -1;
        before += viewer->Book->NumSheets();
    }
    return -1;
}

int TF1ViewerList::ActiveTab() const
{
    return active_ ? TabOf(active_, active_->Book->Sheet()) : -1;
}

void TF1ViewerList::SelectTab(int Tab)
{
    int sheet = 0;
    TF1Viewer *viewer = TabViewer(Tab, &sheet);
    if (!viewer)
        return;
    // Viewer and sheet are switched before the callback, so the handler already sees the new
    // selection.
    active_ = viewer;
    viewer->Book->SetSheet(sheet);
    if (OnTabSelected)
        OnTabSelected(Tab);
}

void TF1ViewerList::CloseTab(int Tab)
{
    int sheet = 0;
    TF1Viewer *viewer = TabViewer(Tab, &sheet);
    if (!viewer)
        return;
    if (OnTabClosing)
        OnTabClosing(Tab, viewer);
    if (viewer->Book->NumSheets() < 2) {
        // Cleared first, since the erase below destroys the viewer.
        if (active_ == viewer)
            active_ = nullptr;
        std::erase_if(viewers_, [viewer](const auto &v) { return v.get() == viewer; });
    } else {
        viewer->Book->DeleteSheets(sheet, 1);
        // The hide lists can be shorter than the sheet count until GrowHideState runs. Removing
        // the entry keeps later sheets matched with their own states.
        if (std::size_t(sheet) <= viewer->HideState.size())
            viewer->HideState.erase(viewer->HideState.begin() + (sheet - 1));
        if (std::size_t(sheet) <= viewer->HideRows.size())
            viewer->HideRows.erase(viewer->HideRows.begin() + (sheet - 1));
    }
    if (viewers_.empty()) {
        if (OnEmpty)
            OnEmpty();
        return;
    }
    // The same index now denotes the following sheet; closing tab 4 of 5 gives min(4, 3) = 3.
    SelectTab(std::min(Tab, TabCount() - 1));
}

void TF1ViewerList::CloseActiveSheet()
{
    const int tab = ActiveTab();
    if (tab >= 0)
        CloseTab(tab);
}
