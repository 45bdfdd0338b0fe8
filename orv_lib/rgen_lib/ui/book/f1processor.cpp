/*
 * Keeps the shared workbook window and turns a report's text lines into sheets shown under tabs.
 * NewViewer adds a book with its view, and OutputLines then picks the sheet and its template and
 * passes the lines one by one to LineWriter, by default ProcessLine. The writing position, split
 * request and hidden rows live in members between lines, so lines must come in order and one
 * report at a time. ShowReportTabs rebuilds the tab bar from the viewers and opens the window. Tab
 * bar and viewers notify each other of a change, and refilling_ stops that from going in circles.
 */
#include "orv_lib/rgen_lib/ui/book/f1processor.h"

#include "orv_lib/platform/rtl/cleanup.h"

#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/sheet/ui/bookview.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/progress/rptprogress.h"
#include "orv_lib/rgen_lib/ui/book/f1images.h"
#include "orv_lib/rgen_lib/templates/templatesheets.h"
#include "orv_lib/rgen_lib/ui/view/pagescrollbar.h"
#include "orv_lib/rgen_lib/ui/view/tabsoperator.h"

#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

#include <QtCore/QCoreApplication>

#include <cstdlib>
#include <exception>
#include <utility>

namespace f1processor_detail {
// A QPointer turns null by itself when the window is destroyed, so a closed window looks the same
// as one that was never made.
QPointer<TfF1Processor> &instance()
{
    static QPointer<TfF1Processor> window;
    return window;
}
} // namespace f1processor_detail

// Null when there is no window. Callers that need one use EnsureF1Processor.
TfF1Processor *F1Processor()
{
    return f1processor_detail::instance().data();
}

// Creates the window on first need and after it was closed. It also stops the active view from
// repainting while a report is filled; ShowReportTabs and tabChanged turn repainting on again.
TfF1Processor *EnsureF1Processor()
{
    auto &window = f1processor_detail::instance();
    if (!window) {
        try {
            // If the constructor throws, the pointer stays null and the next call tries again. The
            // caller sees an EReportException with the original message in it.
            window = new TfF1Processor();
        } catch (const std::exception &e) {
            throw EReportException(QStringLiteral("Chargement de Formula One échoué: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    if (TF1BookView *view = window->ViewOf(window->Viewers().GetActiveViewer()))
        view->SetRepaintFlag(false);
    return window;
}

bool IsFormulaOneRegistered()
{
    return true;
}

QString TfF1Processor::LC1(int Index)
{
    switch (Index) {
    case 3:
        return QStringLiteral("Aperçu des éditions");
    case 4:
        return QStringLiteral("Impossible d'ouvrir le fichier \"%1\"");
    default:
        return {};
    }
}

TfF1Processor::TfF1Processor(QWidget *Owner) : TorvCustomForm(Owner)
{
    // Closing destroys the window, which is why F1Processor can return null later on.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mainPanel_ = new QStackedWidget(this);
    tabs_ = new TOperatedTabBar(this);
    tabs_->setShape(QTabBar::TriangularSouth);
    tabs_->setExpanding(false);
    buildToolBar();
    layout->addWidget(toolBar_);
    // The workbook area with its vertical page scroll bar; the tabs beside
    // the horizontal one.
    vScroll_ = new TPageScrollBar(Qt::Vertical, this);
    hScroll_ = new TPageScrollBar(Qt::Horizontal, this);
    auto *area = new QHBoxLayout;
    area->setSpacing(0);
    area->addWidget(mainPanel_, 1);
    area->addWidget(vScroll_);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(0);
    bottom->addWidget(tabs_, 1);
    bottom->addWidget(hScroll_, 1);
    bottom->addSpacing(18);
    layout->addLayout(area, 1);
    layout->addLayout(bottom);
    // Needs both scroll bars, so it comes after they are made.
    connectPageScrollBars();
    layout->addWidget(statusBar_);
    // The logo's pictures go on the pages of every sheet copy printed.
    BeforePrintCopy = [](TF1Viewer *Viewer, TF1BookNew &Copy) { PasteImages(Viewer->LogoName, Copy); };
    // Takes the pictures off again after each print, since the scratch book is kept for the next
    // one.
    AfterPrintCopy = [](TF1Viewer *, TF1BookNew &Copy) { RemoveImages(Copy); };
    tabsOperator_ = std::make_unique<TTabsOperator>(tabs_);
    // A tab picked by the user selects the sheet in viewers_. Changes the window makes itself,
    // with refilling_ set, are ignored.
    tabsOperator_->OnChange = [this](int tab) {
        if (!refilling_)
            viewers_.SelectTab(tab);
    };
    // The other direction: when viewers_ selects a sheet from code, the tab bar follows. Setting
    // the tab would come back through OnChange and select again, so refilling_ is held around it.
    viewers_.OnTabSelected = [this](int tab) {
        showViewer(viewers_.GetActiveViewer());
        tabChanged();
        if (!refilling_ && tabs_->currentIndex() != tab) {
            refilling_ = true;
            tabs_->setCurrentIndex(tab);
            refilling_ = false;
        }
    };
    // When the last viewer is gone the window closes, and so is destroyed.
    viewers_.OnEmpty = [this] { close(); };
    // The default writer ignores the line index. Another writer can be put here to handle lines
    // differently, but it must move Row on itself, since OutputLines goes by Row.
    LineWriter = [](TfF1Processor &Window, int, const QString &Line) { Window.ProcessLine(Line); };
}

TfF1Processor::~TfF1Processor()
{
    // The views show the viewers' books and call into this part of the
    // window: they go first, not with the widget part after both are gone
    // (a window closed while a view has the focus takes the focus off it).
    qDeleteAll(views_);
    views_.clear();
    tabsOperator_.reset();
    // Compared first, so that destroying some other window of this class leaves the shared pointer
    // alone.
    if (f1processor_detail::instance() == this)
        f1processor_detail::instance() = nullptr;
}

// The pattern for new books: NewViewer copies it into each viewer's book. Created on first use.
TF1BookNew &TfF1Processor::FormBook()
{
    if (!formBook_)
        formBook_ = std::make_unique<TF1BookNew>();
    return *formBook_;
}

// Null when no viewer is active, so callers must test it.
TF1BookNew *TfF1Processor::Book() const
{
    TF1Viewer *viewer = viewers_.GetActiveViewer();
    return viewer ? viewer->Book.get() : nullptr;
}

// Adds a viewer and a view for its book, wires the view's events to this window and prepares one
// empty sheet. The new viewer is shown on return.
TF1Viewer *TfF1Processor::NewViewer()
{
    TF1Viewer *viewer = viewers_.Add();
    auto *view = new TF1BookView(mainPanel_);
    // The view only borrows the book, which belongs to the viewer. CloseTab therefore detaches the
    // view before the viewer goes.
    view->SetBook(viewer->Book.get());
    views_.insert(viewer, view);
    mainPanel_->addWidget(view);
    connect(view, &TF1BookView::DblClick, this, [this, view](int, int) { OpenLinkedRecord(view); });
    // Selection changes while a report is filled into a hidden window are skipped; tabChanged
    // brings the navigation up to date later.
    connect(view, &TF1BookView::SelChange, this, [this] {
        if (isVisible()) {
            UpdateNavigation();
            OpenLinkedRecord(nullptr);
        }
    });
    connect(view, &TF1BookView::TopLeftChanged, this, [this] { UpdateNavigation(); });
    connect(view, &TF1BookView::RClick, this, [this](int, int) {
        if (zoomMode_)
            zoomModeMenu();
    });
    connect(view, &TF1BookView::KeyDown, this,
            [this](int &key, Qt::KeyboardModifiers shift) { zoomModeKey(key, shift, true); });
    connect(view, &TF1BookView::KeyUp, this,
            [this](int &key, Qt::KeyboardModifiers shift) { zoomModeKey(key, shift, false); });
    connect(view, &TF1BookView::MouseUp, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
                if (!zoomMode_ || button != Qt::LeftButton)
                    return;
                if (shift & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier))
                    ZoomOut(x, y);
                else
                    ZoomIn(x, y);
            });
    connect(view, &TF1BookView::MouseWheel, this, [this](int delta, Qt::KeyboardModifiers shift, bool &handled) {
        // A line for every 120 units of wheel movement; columns with Shift.
        handled = true;
        wheelRest_ += delta;
        // What is left below 120 is kept for the next event, so fine-stepped wheels work too:
        // three moves of 50 add up to 150, which scrolls one line and leaves 30.
        while (std::abs(wheelRest_) >= 120) {
            const int kind = wheelRest_ > 0 ? 0 : 1;
            wheelRest_ += wheelRest_ > 0 ? -120 : 120;
            if (shift & Qt::ShiftModifier)
                ScrollColumns(kind);
            else
                ScrollRows(kind, false);
        }
    });
    // Bit 0 says that the first sheet is taken. Clearing it makes the next OutputLines use sheet 1
    // rather than insert a new one.
    sheetFlags_ &= ~1;
    // The copy replaces the whole content of the book, so the cut to one sheet and the name come
    // after it. "_" is a placeholder until OutputLines gives the sheet its name.
    viewer->Book->CopyBook(FormBook().BookHandle());
    viewer->Book->ResetToOneSheet();
    viewer->Book->SetSheetName(1, QStringLiteral("_"));
    // The window's page scroll bars stand in for the sheet's own.
    view->SetShowScrollBars(false, false);
    setWindowTitle(LC1(3));
    showViewer(viewer);
    return viewer;
}

// Writes one report into the active viewer's book and returns the number of its first sheet. A
// report may spread over several sheets, which are then FirstSheet up to FirstSheet + SheetCount -
// 1.
int TfF1Processor::OutputLines(const QString &Caption, const QString &ReportName, const QStringList &Lines, int Copies)
{
    TF1Viewer *viewer = viewers_.GetActiveViewer();
    if (!viewer)
        viewer = NewViewer();
    TF1BookNew &book = *viewer->Book;
    viewer->Caption = Caption;
    setWindowTitle(Caption);
    // The name is worked out before the sheet is inserted, and it can differ from the caption,
    // which the viewer and the window title keep unchanged.
    const QString name = F1UniqueSheetName(book, Caption);
    int sheet = 1;
    // The first report takes the empty sheet NewViewer left. Later ones go to the end: with two
    // sheets in the book, the next report gets sheet 3.
    if (sheetFlags_ & 1) {
        sheet = book.NumSheets() + 1;
        book.InsertSheets(sheet, 1);
    } else {
        sheetFlags_ |= 1;
    }
    book.SetSheetName(sheet, name);
    book.SetSheet(sheet);
    RunCopies << Copies;
    RunNames << name;
    HideRowLists.append(QList<int>());
    viewer->HasRowLists = true;
    Hiding = false;

    // Sheets count from 1, so 0 means that no template was found. Upper and lower case are not
    // told apart, and if several names match, the last one is used.
    int templateSheet = 0;
    if (TemplateBook)
        for (int s = 1; s <= TemplateBook->NumSheets(); ++s)
            if (TemplateBook->SheetName(s).compare(ReportName, Qt::CaseInsensitive) == 0)
                templateSheet = s;
    // Position, marker and overlay state start afresh, so that nothing from the previous report
    // moves this one.
    Row = 1;
    SplitPending = false;
    PageCount = 0;
    MarkerSet = Overlay = false;
    MarkerRow = SavedRow = OverlayRows = 0;
    FirstSheet = sheet;
    SheetCount = 1;
    ExportBlocks = TExcelExportBlockList(&book);
    // Both ways out clear the marks. Their keys are line indexes of this run and would hit the
    // wrong lines in the next.
    const auto marksUsed = OnScopeExit([this] { ExcelBlockLines.clear(); });
    // Without a template the report still gets its named sheet, which stays empty.
    if (!templateSheet) {
        viewer->GrowHideState();
        return sheet;
    }
    TemplateBook->SetSheet(templateSheet);
    for (int i = 0; i < Lines.size(); ++i) {
        const QString &line = Lines.at(i);
        // A marker line writes nothing to the sheet. It tells the block list at which row a block
        // begins or ends, so Row stays where it is.
        if (const auto mark = ExcelBlockLines.constFind(i); mark != ExcelBlockLines.constEnd()) {
            ExportBlocks.HandleMarker(*mark, Row);
            continue;
        }
        // Done before the line is written, while Row is still the first row the line will take.
        for (const auto &map : viewer->FieldMaps)
            if (map->FindRow(i))
                map->SetSheetRow(i, Row);
        book.CopyPalette(TemplateBook->BookHandle());
        // One line can fill several rows. Those from firstRow up to the new Row belong to it, and
        // while Hiding is on, the ones still visible are noted as spacing rows to be switched
        // later.
        const int firstRow = Row;
        if (LineWriter)
            LineWriter(*this, i, line);
        if (Hiding)
            for (int r = firstRow; r < Row; ++r)
                if (!book.RowHidden(r))
                    HideRowLists.last().append(r);
        // The line just written asked for a split, so the following lines go to a new sheet,
        // starting at row 1 with their own row list. The sheet is placed right after the run's
        // last one: with FirstSheet 2 and SheetCount now 2, it is sheet 3.
        if (SplitPending) {
            SplitPending = false;
            ++SheetCount;
            Row = 1;
            HideRowLists.append(QList<int>());
            Hiding = false;
            const int next = FirstSheet + SheetCount - 1;
            book.InsertSheets(next, 1);
            book.SetSheetName(next, F1SplitSheetName(book.SheetName(FirstSheet), SheetCount));
            book.SetSheet(next);
        }
        if (RunProgress)
            RunProgress->Step();
    }
    // Widths, print setup and the clearing of column 1 act on the current sheet, so each sheet of
    // the run is visited and the last one written is selected again. A sheet without rows has
    // nothing to clear.
    const int current = book.Sheet();
    for (int s = FirstSheet; s < FirstSheet + SheetCount; ++s) {
        book.SetSheet(s);
        if (const int lastRow = book.LastRow(); lastRow > 0)
            book.ClearRange(1, 1, lastRow, 1, 1);
        F1CopyPrintSetup(*TemplateBook, book);
        // Widths go over in the template's units: the two books may count
        // in other ones.
        const int units = book.ColWidthUnits();
        book.SetColWidthUnits(TemplateBook->ColWidthUnits());
        for (int c = 1; c <= book.LastCol(); ++c)
            book.SetColWidth(c, TemplateBook->ColWidth(c));
        book.SetColWidthUnits(units);
    }
    book.SetSheet(current);
    // Blocks are written after the sheets are finished, when all rows, widths and print settings
    // are in place.
    ExportBlocks.WriteBlocks(ExportPath);
    // Splits may have added sheets, so the lists are grown before they are indexed. HideRowLists
    // keeps lists from earlier runs as well, so this run's are the last SheetCount: of five lists,
    // a run of two sheets takes those at index 3 and 4.
    viewer->GrowHideState();
    // The spacing rows of each sheet of the run, hidden and shown per tab.
    for (int s = 0; s < SheetCount && s < HideRowLists.size(); ++s)
        viewer->HideRows[size_t(FirstSheet - 1 + s)] = HideRowLists.at(HideRowLists.size() - SheetCount + s);
    return sheet;
}

// Loads the members into a state object, lets a TF1LineProcessor handle one line and stores the
// state back. A value added to the state must be copied both ways, or it is lost between two
// lines.
void TfF1Processor::ProcessLine(const QString &Line)
{
    TF1BookNew *book = Book();
    if (!book || !TemplateBook)
        return;
    TF1OutputState state;
    state.Row = Row;
    state.PageCount = PageCount;
    state.SplitPending = SplitPending;
    state.MarkerRow = MarkerRow;
    state.SavedRow = SavedRow;
    state.OverlayRows = OverlayRows;
    state.MarkerSet = MarkerSet;
    state.Overlay = Overlay;
    state.Hiding = Hiding;
    // OutputLines has added a list by now; this covers a call made on its own.
    if (HideRowLists.isEmpty())
        HideRowLists.append(QList<int>());
    // Points into the list itself, so HideRowLists must not grow until the line is done.
    state.HideRows = &HideRowLists.last();
    TF1LineProcessor lines(*book, *TemplateBook, state);
    lines.Sources = LineSources;
    lines.Enumeration = LineEnumeration;
    lines.ProcessLine(Line);
    Row = state.Row;
    PageCount = state.PageCount;
    SplitPending = state.SplitPending;
    MarkerRow = state.MarkerRow;
    SavedRow = state.SavedRow;
    OverlayRows = state.OverlayRows;
    MarkerSet = state.MarkerSet;
    Overlay = state.Overlay;
    Hiding = state.Hiding;
}

// Rebuilds the bar from viewers_, one tab for each sheet. Removing and adding tabs changes the
// current one several times, and refilling_ keeps those changes from selecting sheets.
void TfF1Processor::refillTabs()
{
    refilling_ = true;
    while (tabs_->count() > 0)
        tabs_->removeTab(tabs_->count() - 1);
    for (int t = 0; t < viewers_.TabCount(); ++t) {
        int sheet = 0;
        TF1Viewer *viewer = viewers_.TabViewer(t, &sheet);
        tabs_->addTab(viewer->Book->SheetName(sheet));
    }
    refilling_ = false;
}

// Does nothing after a print or export run. A modal preview is not opened once the window has been
// closed.
void TfF1Processor::ShowReportTabs()
{
    if (Action != taPreview && !(Action == taPreviewModal && !Closed))
        return;
    if (RunNames.size() == 1)
        setWindowTitle(RunNames.first());
    refillTabs();
    // The newest report sits on the last tab. The sheet is selected explicitly as well, because
    // setting the tab brings no change when it is already current.
    const int last = tabs_->count() - 1;
    if (last >= 0) {
        tabs_->setCurrentIndex(last);
        viewers_.SelectTab(last);
    }
    // Repainting was held back while the reports were filled. It is turned on for every view, and
    // each starts at its top left cell.
    for (TF1BookView *view : std::as_const(views_)) {
        view->SetRepaintFlag(true);
        view->SetTopRow(1);
        view->SetLeftCol(1);
    }
    tabChanged();
    SetZoom(100);
    if (TF1BookView *view = CurrentView())
        view->setFocus();
    // The maximised state is set beforehand, since ShowModal keeps control until the preview ends.
    if (Action == taPreviewModal) {
        setWindowState(windowState() | Qt::WindowMaximized);
        ShowModal();
        return;
    }
    showMaximized();
    raise();
    activateWindow();
}

// Takes away one sheet, and with a book's last sheet also its viewer and view. A tab without a
// viewer is ignored.
void TfF1Processor::CloseTab(int Tab)
{
    TF1Viewer *viewer = viewers_.TabViewer(Tab);
    if (!viewer)
        return;
    const bool lastSheet = viewer->Book->NumSheets() < 2;
    TF1BookView *view = views_.value(viewer);
    if (lastSheet) {
        // The view leaves the map and lets go of the book first, because the book goes with the
        // viewer further down while the view still exists.
        views_.remove(viewer);
        view->SetBook(nullptr);
    }
    // Removing a tab makes its neighbour current; the flag keeps this from selecting a sheet
    // before viewers_ has closed its own.
    refilling_ = true;
    tabs_->removeTab(Tab);
    refilling_ = false;
    viewers_.CloseTab(Tab); // may close the window
    if (lastSheet)
        delete view;
}

void TfF1Processor::ApplyPageSetup(const TReportPageInfo &Page)
{
    if (TF1BookNew *book = Book())
        F1ApplyPageSetup(Page, *book);
}

void TfF1Processor::closeEvent(QCloseEvent *Event)
{
    // Remembered so that ShowReportTabs does not reopen a modal preview.
    Closed = true;
    TorvCustomForm::closeEvent(Event);
}

// Brings buttons, titles, zoom mode and navigation in line with the active sheet. It runs after
// each selection and once more from ShowReportTabs.
void TfF1Processor::tabChanged()
{
    TF1Viewer *viewer = viewers_.GetActiveViewer();
    if (!viewer)
        return;
    // Comes before the lookup in HideState, which needs an entry for the current sheet.
    viewer->GrowHideState();
    const int sheet = viewer->Book->Sheet();
    if (QAction *a = ToolAction(QStringLiteral("tbHideBreaks"))) {
        // Setting the button from code must not act as a click. HideState is true when the rows
        // are shown, hence the negation for a button that hides them.
        const QSignalBlocker block(a);
        a->setChecked(!viewer->HideState[size_t(sheet - 1)]);
    }
    if (QAction *a = ToolAction(QStringLiteral("tbFreezePanes"))) {
        const QSignalBlocker block(a);
        a->setChecked(viewer->Book->FixedRows() > 0 || viewer->Book->FixedCols() > 0);
    }
    // PrintCurrent copies both values into the book it prints, so the application's name replaces
    // the report key that PrepareResult put in Title.
    viewer->Book->Title = QCoreApplication::applicationName();
    viewer->Book->TableName = QCoreApplication::applicationName();
    if (!viewer->Caption.isEmpty())
        setWindowTitle(viewer->Caption);
    if (TF1BookView *view = ViewOf(viewer))
        view->SetRepaintFlag(true);
    applyZoomMode();
    // Printing needs an installed printer.
    if (QAction *a = ToolAction(QStringLiteral("tbPrint"))) {
        IPrinterSource *printers = GetPrinterSource();
        a->setEnabled(printers && !printers->PrinterNames().isEmpty());
    }
    UpdateNavigation();
    OpenLinkedRecord(nullptr);
}

// A viewer without a view, or null, leaves the present page on show.
void TfF1Processor::showViewer(TF1Viewer *Viewer)
{
    if (TF1BookView *view = views_.value(Viewer)) {
        mainPanel_->setCurrentWidget(view);
        view->viewport()->update();
    }
}
