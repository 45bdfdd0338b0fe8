// Viewing in the workbook window: the toolbar, zoom, paging by printed
// pages and by screens, the spacing rows, frozen panes, printing the
// selected tabs and the record behind a row.
#include "orv_lib/rgen_lib/ui/book/f1processor.h"

#include "orv_lib/platform/sheet/ui/bookview.h"
#include "orv_lib/rgen_lib/book/f1write.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rgen_lib/ui/view/pagescrollbar.h"
#include "orv_lib/rgen_lib/ui/view/tabsoperator.h"

#include <QtCore/QHash>
#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>

#include <algorithm>
#include <cmath>

namespace f1navigation_cpp {

// Keeps the hook in a function-local static, so it exists from the first call on, whatever the
// order of static initialisation elsewhere. The reference lets SetF1LinkedRecordHook assign the
// same object that OpenLinkedRecord reads.
TF1LinkedRecordHook &linkedRecordHook()
{
    static TF1LinkedRecordHook hook;
    return hook;
}

// The percentages must stay in ascending order, because ZoomIn takes the first step above the
// current scale and ZoomOut the last one below it. The two entries in words are compared letter by
// letter in ZoomTo, so a change to their text has to be made there too.
const QStringList &zoomItems()
{
    static const QStringList items = {QStringLiteral("10%"),  QStringLiteral("25%"),  QStringLiteral("50%"),
                                      QStringLiteral("75%"),  QStringLiteral("100%"), QStringLiteral("125%"),
                                      QStringLiteral("150%"), QStringLiteral("200%"), QStringLiteral("250%"),
                                      QStringLiteral("300%"), QStringLiteral("400%"), QStringLiteral("Largeur page"),
                                      QStringLiteral("Page entière")};
    return items;
}

// The percentages of the zoom box, ascending.
QList<int> zoomSteps()
{
    QList<int> steps;
    // The entries in words have no percent sign and drop out; "75%" loses its last character and
    // gives 75.
    for (const QString &item : zoomItems())
        if (item.endsWith(QLatin1Char('%')))
            steps << item.chopped(1).toInt();
    return steps;
}

// Moves Steps visible (not hidden) lines from At, within 1 to Last.
template <typename Hidden>
int stepLines(int at, int steps, int last, Hidden hidden)
{
    const int dir = steps < 0 ? -1 : 1;
    for (int n = std::abs(steps); n > 0;) {
        const int next = at + dir;
        if (next < 1 || next > last)
            break;
        at = next;
        if (!hidden(at))
            --n;
    }
    return at;
}

int stepRows(const TF1BookNew &book, int row, int steps, int last)
{
    return stepLines(row, steps, last, [&book](int r) { return book.RowHidden(r); });
}

int stepCols(const TF1BookNew &book, int col, int steps, int last)
{
    return stepLines(col, steps, last, [&book](int c) { return book.ColHidden(c); });
}

// A hidden row counts as no height, so sums over rows give what is really drawn.
int rowTwips(const TF1BookNew &book, int row)
{
    return book.RowHidden(row) ? 0 : book.RowHeight(row);
}

int colTwips(const TF1BookNew &book, int col)
{
    return book.ColHidden(col) ? 0 : book.ColWidthTwips(col);
}

// The first line from which the lines down to Last fit into Extent twips.
template <typename Twips>
int firstFittingLine(int last, double extent, Twips twips)
{
    int at = last;
    double used = twips(last);
    while (at > 1 && used + twips(at - 1) <= extent) {
        --at;
        used += twips(at);
    }
    return at;
}

int lastScreenRow(const TF1BookNew &book, int last, double height)
{
    return firstFittingLine(last, height, [&book](int r) { return rowTwips(book, r); });
}

int lastScreenCol(const TF1BookNew &book, int last, double width)
{
    return firstFittingLine(last, width, [&book](int c) { return colTwips(book, c); });
}

} // namespace f1navigation_cpp

// A later call replaces the hook set before. OpenLinkedRecord tests the hook before calling it, so
// an empty one simply makes the command do nothing.
void SetF1LinkedRecordHook(TF1LinkedRecordHook Hook)
{
    f1navigation_cpp::linkedRecordHook() = std::move(Hook);
}

// Blanks are trimmed before and after the sign is cut, so " 75 % " gives 75. Text that is not a
// whole number, such as "12.5%" or an empty entry, gives 100.
int F1ZoomPercent(const QString &Text)
{
    QString t = Text.trimmed();
    if (t.endsWith(QLatin1Char('%')))
        t.chop(1);
    bool ok = false;
    const int p = t.trimmed().toInt(&ok);
    return ok ? p : 100;
}

TF1BookView *TfF1Processor::CurrentView() const
{
    return ViewOf(viewers_.GetActiveViewer());
}

// Finds an action by the object name that buildToolBar gave it. The result is null before the
// toolbar exists or for an unknown name, which is why callers test it.
QAction *TfF1Processor::ToolAction(const QString &Name) const
{
    return toolBar_ ? toolBar_->findChild<QAction *>(Name) : nullptr;
}

// Panel 1 is the cell position; any other number gives the page counter. Before the labels are
// built the text is empty.
QString TfF1Processor::StatusText(int Panel) const
{
    const QLabel *label = Panel == 1 ? status1_ : status2_;
    return label ? label->text() : QString();
}

// The object names set here are the keys that ToolAction looks up in the rest of the class, so
// renaming one also cuts off the code that enables or checks that button.
void TfF1Processor::buildToolBar()
{
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Buttons show the style's pictures; the texts are their tips.
    const QHash<QString, QIcon> icons = {
        {QStringLiteral("tbPatient"), style()->standardIcon(QStyle::SP_FileDialogDetailedView)},
        {QStringLiteral("tbPrev"), style()->standardIcon(QStyle::SP_ArrowUp)},
        {QStringLiteral("tbNext"), style()->standardIcon(QStyle::SP_ArrowDown)},
        {QStringLiteral("tbFirst"), style()->standardIcon(QStyle::SP_MediaSkipBackward)},
        {QStringLiteral("tbLast"), style()->standardIcon(QStyle::SP_MediaSkipForward)},
        {QStringLiteral("tbPrint"), QIcon::fromTheme(QStringLiteral("document-print"), style()->standardIcon(QStyle::SP_DialogSaveButton))},
        {QStringLiteral("tbFreezePanes"), style()->standardIcon(QStyle::SP_DialogApplyButton)},
        {QStringLiteral("tbHideBreaks"), style()->standardIcon(QStyle::SP_TitleBarShadeButton)},
        {QStringLiteral("tbExit"), style()->standardIcon(QStyle::SP_DialogCloseButton)},
        {QStringLiteral("tbZoom"), QIcon::fromTheme(QStringLiteral("zoom-in"), style()->standardIcon(QStyle::SP_FileDialogContentsView))},
    };
    // Builds one button: the name selects the icon and becomes the object name. The slot may take
    // the new checked state or no argument at all, since Qt drops signal arguments that a functor
    // does not accept.
    const auto add = [this, &icons](const char *name, const QString &text, auto slot, bool checkable = false) {
        QAction *a = toolBar_->addAction(text);
        const QIcon icon = icons.value(QString::fromLatin1(name));
        // The two zoom step buttons have no entry in the icon table and show a plus or minus sign
        // instead.
        if (!icon.isNull())
            a->setIcon(icon);
        else if (QByteArray(name) == "tbZoomIn" || QByteArray(name) == "tbZoomOut")
            a->setIconText(QByteArray(name) == "tbZoomIn" ? QStringLiteral("+") : QStringLiteral("\u2212"));
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(text);
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Passing the action as sender makes the call open the record; a null sender would only
    // refresh the button.
    add("tbPatient", QStringLiteral("Open linked record"), [this] { OpenLinkedRecord(ToolAction(QStringLiteral("tbPatient"))); });
    // The numbers are the kinds of ScrollRows: 2 and 3 go a page back and on, 6 and 7 to the first
    // and last. True pages by the sheet's row page breaks and not by screens.
    add("tbPrev", QStringLiteral("Page précédente"), [this] { ScrollRows(2, true); });
    add("tbNext", QStringLiteral("Page suivante"), [this] { ScrollRows(3, true); });
    add("tbFirst", QStringLiteral("Première page"), [this] { ScrollRows(6, true); });
    add("tbLast", QStringLiteral("Dernière page"), [this] { ScrollRows(7, true); });
    toolBar_->addSeparator();
    add("tbPrint", QStringLiteral("Imprimer"), [this] { PrintSelectedTabs(); });
    buildExportActions();
    toolBar_->addSeparator();
    add("tbFreezePanes", QStringLiteral("Разрешить/запретить заморозку ячеек"), [this] { ToggleFreezePanes(); }, true);
    // The handler receives the state after the click: pressed hides the spacing rows of the active
    // tab, released shows them.
    add("tbHideBreaks", QStringLiteral("Cacher les sauts de pages"),
        [this](bool down) {
            const int tab = viewers_.ActiveTab();
            if (down)
                HideSpacingRows(tab);
            else
                ShowSpacingRows(tab);
        },
        true);
    add("tbZoom", QStringLiteral("Agrandissement"), [this](bool down) { SetZoomMode(down); }, true);
    zoomBox_ = new QComboBox(toolBar_);
    zoomBox_->setObjectName(QStringLiteral("cbZoom"));
    zoomBox_->setEditable(true);
    zoomBox_->addItems(f1navigation_cpp::zoomItems());
    // Without this, Enter on a typed percentage would also add it to the list.
    zoomBox_->setInsertPolicy(QComboBox::NoInsert);
    zoomBox_->setMinimumContentsLength(12);
    zoomBox_->setCurrentText(QStringLiteral("100%"));
    toolBar_->addWidget(zoomBox_);
    // textActivated comes only from a choice by the user, so the text that SetZoom puts into the
    // box does not start another zoom.
    connect(zoomBox_, &QComboBox::textActivated, this, [this](const QString &text) { ZoomTo(text); });
    // Enter in the box zooms to what was typed, also a text not listed.
    connect(zoomBox_->lineEdit(), &QLineEdit::returnPressed, this, [this] { ZoomTo(zoomBox_->currentText()); });
    add("tbZoomIn", QStringLiteral("Plus près"), [this] { ZoomIn(); });
    add("tbZoomOut", QStringLiteral("Plus loin"), [this] { ZoomOut(); });
    toolBar_->addSeparator();
    add("tbExit", QStringLiteral("Fermer (Alt+F4)"), [this] { close(); });

    // The tab menu.
    tabs_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The tab is taken from the click position, not from the active tab. Beside the tabs tabAt
    // gives -1, and "Close tab" is disabled.
    connect(tabs_, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const int tab = tabs_->tabAt(pos);
        QMenu menu(this);
        QAction *close = menu.addAction(QStringLiteral("Close tab"));
        close->setEnabled(tab >= 0);
        connect(close, &QAction::triggered, this, [this, tab] { CloseTab(tab); });
        connect(menu.addAction(QStringLiteral("Select all tabs")), &QAction::triggered, this,
                [this] { tabsOperator_->SelectAll(); });
        menu.exec(tabs_->mapToGlobal(pos));
    });

    auto *bar = new QStatusBar(this);
    status1_ = new QLabel(bar);
    status2_ = new QLabel(bar);
    status1_->setMinimumWidth(80);
    bar->addWidget(status1_);
    // The stretch gives the page counter all the width the cell position leaves free.
    bar->addWidget(status2_, 1);
    statusBar_ = bar;
}

// Sets the scale on each sheet of the active workbook, so changing tabs within it keeps the zoom,
// then brings the view, the zoom buttons, the box and the navigation into line. The other zoom
// methods all end here.
void TfF1Processor::SetZoom(int Percent)
{
    TF1BookNew *book = Book();
    TF1BookView *view = CurrentView();
    if (!book)
        return;
    // The scale is set on the current sheet, so the loop has to make each sheet current in turn;
    // the one the user was on is put back before the view is refreshed.
    const int current = book->Sheet();
    for (int s = 1; s <= book->NumSheets(); ++s) {
        book->SetSheet(s);
        if (book->ViewScale() != Percent)
            book->SetViewScale(Percent);
    }
    book->SetSheet(current);
    if (view)
        view->Refresh();
    if (QAction *a = ToolAction(QStringLiteral("tbZoomOut")))
        a->setEnabled(Percent > TF1BookView::kMinScale);
    if (QAction *a = ToolAction(QStringLiteral("tbZoomIn")))
        a->setEnabled(Percent < TF1BookView::kMaxScale);
    // After a fit to the page, this replaces the chosen words with the percentage worked out.
    if (zoomBox_)
        zoomBox_->setCurrentText(QStringLiteral("%1%").arg(Percent));
    UpdateNavigation();
}

namespace f1navigation_cpp {

// The viewport pixels of Twips at the view's scale.
double pixels(const TF1BookView &view, double twips)
{
    // A twip is 1/1440 inch. At 96 dpi and 200%, a row of 300 twips takes 300 * 96 / 1440 * 2 = 40
    // pixels.
    return twips * view.logicalDpiX() / 1440.0 * std::clamp(view.ViewScale(), 10, 400) / 100.0;
}

// After a zoom: the row and column that lay under the point lie there again.
void keepUnder(TF1BookView &view, TF1BookNew &book, int row, int col, int x, int y)
{
    // Walks up from the row that was under the point for as long as the rows above it still fit in
    // y, measured at the new scale. With rows of 20 pixels, row 30 and y = 110, five rows fit
    // (100) and a sixth does not (120), so the top row becomes 25. A zero row or coordinate means
    // there was no point, and the view stays where it is.
    if (row > 0 && y > 0) {
        int top = row;
        double above = 0;
        while (top > 1 && above + pixels(view, rowTwips(book, top - 1)) <= y) {
            --top;
            above += pixels(view, rowTwips(book, top));
        }
        view.SetTopRow(top);
    }
    if (col > 0 && x > 0) {
        int left = col;
        double before = 0;
        while (left > 1 && before + pixels(view, colTwips(book, left - 1)) <= x) {
            --left;
            before += pixels(view, colTwips(book, left));
        }
        view.SetLeftCol(left);
    }
}

} // namespace f1navigation_cpp

void TfF1Processor::ZoomIn(int X, int Y)
{
    TF1BookNew *book = Book();
    TF1BookView *view = CurrentView();
    if (!book)
        return;
    // The cell under the point has to be read before SetZoom, because at the new scale another
    // cell lies there. Without a point, as from the toolbar, row and col stay 0 and keepUnder does
    // nothing.
    int row = 0, col = 0;
    if (view && (X > 0 || Y > 0))
        view->CellAt(QPoint(X, Y), &row, &col);
    // Starts from the present scale, so above the largest step nothing changes. A typed scale
    // between steps moves to the next listed one: 130 goes to 150.
    int next = book->ViewScale();
    for (int p : f1navigation_cpp::zoomSteps())
        if (p > book->ViewScale()) {
            next = p;
            break;
        }
    SetZoom(next);
    if (view)
        f1navigation_cpp::keepUnder(*view, *book, row, col, X, Y);
}

void TfF1Processor::ZoomOut(int X, int Y)
{
    TF1BookNew *book = Book();
    TF1BookView *view = CurrentView();
    if (!book)
        return;
    int row = 0, col = 0;
    if (view && (X > 0 || Y > 0))
        view->CellAt(QPoint(X, Y), &row, &col);
    // Each smaller step overwrites the one before, so the largest step below the current scale
    // remains: 130 goes to 125, and 10 stays 10.
    int next = book->ViewScale();
    for (int p : f1navigation_cpp::zoomSteps())
        if (p < book->ViewScale())
            next = p;
    SetZoom(next);
    if (view)
        f1navigation_cpp::keepUnder(*view, *book, row, col, X, Y);
}

namespace f1navigation_cpp {

// The zoom at which Cm of paper fills Pixels of the workbook area.
int fitZoom(double pixels, double cm, int dpi)
{
    // Centimetres are rounded to hundredths and turned into points, at 2.54 cm and 72 points to
    // the inch. A page without size gives 100 and avoids the division by zero below.
    const double points = std::round(cm * 100) / 100 / 2.54 * 72;
    if (points <= 0 || dpi <= 0)
        return 100;
    // A point is 20 twips, and 144000 is 1440 twips per inch times 100 percent. For 19 cm, about
    // 538.58 points, on 1000 pixels at 96 dpi this is 144000000 / (10771.65 * 96), rounded to 139.
    return int(std::lround(pixels * 144000 / (points * 20 * dpi)));
}

} // namespace f1navigation_cpp

// Measures the printable width, without the margins, against the viewport, so the result depends
// on the window size at the moment of the call and does not follow later resizing.
void TfF1Processor::ZoomPageWidth()
{
    TF1Viewer *viewer = viewers_.GetActiveViewer();
    TF1BookView *view = CurrentView();
    if (!viewer || !view)
        return;
    SetZoom(f1navigation_cpp::fitZoom(view->viewport()->width(), viewer->PageInfo->GetPrintableWidth(),
                                      logicalDpiX()));
}

void TfF1Processor::ZoomWholePage()
{
    TF1Viewer *viewer = viewers_.GetActiveViewer();
    TF1BookView *view = CurrentView();
    if (!viewer || !view)
        return;
    const int width = f1navigation_cpp::fitZoom(view->viewport()->width(), viewer->PageInfo->GetPrintableWidth(),
                                                logicalDpiX());
    const int height = f1navigation_cpp::fitZoom(view->viewport()->height(),
                                                 viewer->PageInfo->GetPrintableHeight(), logicalDpiX());
    SetZoom(std::max(width, height));
}

// The two texts must match the entries of zoomItems exactly. Anything else is read as a
// percentage, with 100 for text that is not a number.
void TfF1Processor::ZoomTo(const QString &Text)
{
    if (Text == QLatin1String("Largeur page"))
        ZoomPageWidth();
    else if (Text == QStringLiteral("Page entière"))
        ZoomWholePage();
    else
        SetZoom(F1ZoomPercent(Text));
}

// Kinds 0 and 1 move one visible row, 2 and 3 a page, 6 and 7 go to the start and end; another
// kind keeps the top row. ByPrintedPage matters only for 2, 3 and 7. The result is the row aimed
// at, or 0 without a book or view.
int TfF1Processor::ScrollRows(int Kind, bool ByPrintedPage)
{
    TF1BookNew *book = Book();
    TF1BookView *view = CurrentView();
    if (!book || !view)
        return 0;
    using namespace f1navigation_cpp;
    const int last = std::max(1, book->LastRow());
    const int top = view->TopRow();
    // The viewport height in twips of the sheet, so that it can be compared with row heights: 800
    // pixels at 96 dpi and 200% show 800 * 1440 / 96 / 2 = 6000 twips.
    const double screen = view->viewport()->height() * 1440.0 / view->logicalDpiY()
                          / (std::clamp(view->ViewScale(), 10, 400) / 100.0);
    const std::vector<int> breaks = book->RowPageBreaks();
    int row = top;
    switch (Kind) {
    case 0:
        row = stepRows(*book, top, -1, last);
        break;
    case 1:
        row = stepRows(*book, top, 1, last);
        break;
    case 2:
        if (ByPrintedPage) {
            // A break is the first row of a page, and the last one above the top row wins. With
            // breaks at 41 and 81, top row 81 goes to 41, and 41 goes to row 1, which has no break
            // of its own.
            row = 1;
            for (int b : breaks)
                if (b < top)
                    row = b;
        } else {
            // Collects rows upwards until they fill a screen. With rows of 300 twips, a screen of
            // 3000 and top row 50, r ends at 40.
            double above = 0;
            int r = top;
            while (r > 1 && above < screen) {
                --r;
                above += rowTwips(*book, r);
            }
            // Two rows further down than r keeps the old top row in sight: 42 in the example, with
            // row 50 still on the screen. If the rows above do not fill a screen, the view goes to
            // row 1.
            row = above < screen ? 1 : stepRows(*book, r, 2, last);
            // With very tall rows the two steps down could lead back to the old top or past it;
            // this makes the view go up by at least one visible row, if there is one.
            row = std::min(row, stepRows(*book, top, -1, last));
        }
        break;
    case 3:
        if (ByPrintedPage) {
            // The search starts one below the top row, so that a page beginning at the top row is
            // not found again. Without a further break within the used rows the view stays.
            const int next = book->NextRowPageBreak(top + 1);
            if (next > 0 && next <= last)
                row = next;
        } else {
            double below = 0;
            int r = top;
            while (r < last && below < screen) {
                below += rowTwips(*book, r);
                ++r;
            }
            // One row back from the first row that no longer fits, so the last full row of the old
            // screen leads the new one: top row 50 with ten rows to a screen goes to 59.
            row = stepRows(*book, r, -1, last);
            // Keeps the view from running far past the end. With 100 rows, ten to a screen, the
            // last full screen starts at 91, and any target beyond it becomes 92.
            const int end = lastScreenRow(*book, last, screen);
            if (row > end)
                row = stepRows(*book, end, 1, last);
            // Moves on by at least one visible row even when one row fills the screen or the limit
            // above lies behind the top row.
            row = std::max(row, stepRows(*book, top, 1, last));
        }
        break;
    case 6:
        row = book->RowHidden(1) ? stepRows(*book, 1, 1, last) : 1;
        break;
    case 7:
        // The last printed page starts at the last break, held to the used rows; a sheet without
        // breaks is a single page from row 1.
        if (ByPrintedPage)
            row = breaks.empty() ? 1 : std::min(breaks.back(), last);
        else
            row = lastScreenRow(*book, last, screen);
        break;
    default:
        break;
    }
    // An exception while scrolling ends here: repainting is switched on, and the row aimed at is
    // still returned.
    try {
        view->SetTopRow(row);
        UpdateNavigation();
    } catch (...) {
        view->SetRepaintFlag(true);
    }
    return row;
}

// Uses the kinds and the arithmetic of ScrollRows, with widths for heights and no printed pages.
// Kind 6 goes to column 1 even if it is hidden, and exceptions pass on to the caller.
int TfF1Processor::ScrollColumns(int Kind)
{
    TF1BookNew *book = Book();
    TF1BookView *view = CurrentView();
    if (!book || !view)
        return 0;
    using namespace f1navigation_cpp;
    const int last = std::max(1, book->LastCol());
    const int left = view->LeftCol();
    const double screen = view->viewport()->width() * 1440.0 / view->logicalDpiX()
                          / (std::clamp(view->ViewScale(), 10, 400) / 100.0);
    int col = left;
    switch (Kind) {
    case 0:
        col = stepCols(*book, left, -1, last);
        break;
    case 1:
        col = stepCols(*book, left, 1, last);
        break;
    case 2: {
        double before = 0;
        int c = left;
        while (c > 1 && before < screen) {
            --c;
            before += colTwips(*book, c);
        }
        // As with rows, two columns on from where the screen was filled keeps the old left column
        // in sight, and the next line makes sure of at least one visible column back.
        col = before < screen ? 1 : stepCols(*book, c, 2, last);
        col = std::min(col, stepCols(*book, left, -1, last));
        break;
    }
    case 3: {
        double after = 0;
        int c = left;
        while (c < last && after < screen) {
            after += colTwips(*book, c);
            ++c;
        }
        // The last full column of the old screen comes first on the new one; the lines below hold
        // it near the last full screen but still move on by at least one visible column.
        col = stepCols(*book, c, -1, last);
        const int end = lastScreenCol(*book, last, screen);
        if (col > end)
            col = stepCols(*book, end, 1, last);
        col = std::max(col, stepCols(*book, left, 1, last));
        break;
    }
    case 6:
        col = 1;
        break;
    case 7:
        col = lastScreenCol(*book, last, screen);
        break;
    default:
        break;
    }
    view->SetLeftCol(col);
    UpdateNavigation();
    return col;
}

// Refreshes everything that depends on the view's position: page buttons, scroll bars and status
// texts. It also works without a book or view, counting as top row 1 with no breaks. Code that
// moves the view directly has to call it afterwards.
void TfF1Processor::UpdateNavigation()
{
    TF1BookNew *book = Book();
    TF1BookView *view = CurrentView();
    const int top = view ? view->TopRow() : 1;
    const std::vector<int> breaks = book ? book->RowPageBreaks() : std::vector<int>();
    // With breaks at 41 and 81, top row 1 allows only forward, 50 both ways and 81 only back.
    const bool next = book && book->NextRowPageBreak(top + 1) != 0;
    const bool prev = !breaks.empty() && top >= breaks.front();
    for (const char *name : {"tbNext", "tbLast"})
        if (QAction *a = ToolAction(QString::fromLatin1(name)))
            a->setEnabled(next);
    for (const char *name : {"tbPrev", "tbFirst"})
        if (QAction *a = ToolAction(QString::fromLatin1(name)))
            a->setEnabled(prev);
    // Each break at or above the top row begins one more page: with breaks at 41 and 81, top row
    // 50 is page 2 and the status reads "2/ 3".
    int page = 1;
    for (int b : breaks)
        if (b <= top)
            ++page;
    updatePageScrollBars();
    // The column comes before the row. In zoom mode the position is left blank.
    if (status1_)
        status1_->setText(view && !zoomMode_ ? QStringLiteral("%1: %2").arg(QString::number(view->Col()), QString::number(view->Row())) : QString());
    if (status2_)
        status2_->setText(QStringLiteral("%1/ %2").arg(QString::number(page), QString::number(int(breaks.size()) + 1)));
}

// A tab stands for one sheet of a viewer's workbook; TabViewer gives the viewer and fills in the
// sheet number. A tab without a viewer is ignored.
void TfF1Processor::HideSpacingRows(int Tab)
{
    int sheet = 0;
    if (TF1Viewer *viewer = viewers_.TabViewer(Tab, &sheet))
        ShowHiddenRows(viewer, sheet, false);
}

void TfF1Processor::ShowSpacingRows(int Tab)
{
    int sheet = 0;
    if (TF1Viewer *viewer = viewers_.TabViewer(Tab, &sheet))
        ShowHiddenRows(viewer, sheet, true);
}

// Freezes the rows above and the columns left of the active cell: on row 5, column 3, that is 4
// rows and 2 columns. If either is frozen already, both are released and the view returns to the
// top left corner.
void TfF1Processor::ToggleFreezePanes()
{
    TF1BookView *view = CurrentView();
    if (!view)
        return;
    if (view->FixedRows() > 0 || view->FixedCols() > 0) {
        view->SetFixedRows(0);
        view->SetFixedCols(0);
        view->SetTopRow(1);
        view->SetLeftCol(1);
    } else {
        view->SetFixedRows(std::max(0, view->Row() - 1));
        view->SetFixedCols(std::max(0, view->Col() - 1));
    }
    // The click has already switched the button, so it is set again from the view's state. On row
    // 1, column 1 nothing can be frozen and the button comes back up.
    if (QAction *a = ToolAction(QStringLiteral("tbFreezePanes")))
        a->setChecked(view->FixedRows() > 0 || view->FixedCols() > 0);
}

// Prints each selected tab from a copy of its workbook cut down to the one sheet, so that deleting
// sheets and BeforePrintCopy do not touch the workbook on screen. The jobs are gathered first and
// handed over in one call.
void TfF1Processor::PrintSelectedTabs()
{
    struct Shown {
        TF1Viewer *viewer;
        int sheet;
    };
    std::vector<Shown> shown;
    // Owns the books that the jobs point to, so it has to live until F1PrintJobs has returned.
    // Growth of the vector moves the pointers but not the books.
    std::vector<std::unique_ptr<TF1BookNew>> copies;
    std::vector<TF1PrintJob> jobs;
    std::vector<int> tabs = tabsOperator_->Selected();
    // With no tab selected, the active one is printed.
    if (tabs.empty() && viewers_.ActiveTab() >= 0)
        tabs.push_back(viewers_.ActiveTab());
    try {
        for (int tab : tabs) {
            int sheet = 0;
            TF1Viewer *viewer = viewers_.TabViewer(tab, &sheet);
            if (!viewer)
                continue;
            // Makes the list long enough for the index below; sheets count from 1, its entries
            // from 0.
            viewer->GrowHideState();
            if (!viewer->HideState[size_t(sheet - 1)]) {
                // Must come before the copy is made, so that the copy has the spacing rows shown.
                // The sheet is noted so that its rows can be hidden again at the end.
                ShowHiddenRows(viewer, sheet, true);
                shown.push_back({viewer, sheet});
            }
            auto copy = CreateFormulaOneBook();
            copy->CopyBook(viewer->Book->BookHandle());
            // The sheets behind go first, while the sheet still has its number. For sheet 3 of 5
            // this deletes two from 4 on, then two from 1 on, and the one left is sheet 1.
            if (sheet < copy->NumSheets())
                copy->DeleteSheets(sheet + 1, copy->NumSheets() - sheet);
            if (sheet > 1)
                copy->DeleteSheets(1, sheet - 1);
            copy->SetSheet(1);
            if (BeforePrintCopy)
                BeforePrintCopy(viewer, *copy);
            TF1PrintJob job;
            job.Book = copy.get();
            job.PageSetup = viewer->PageInfo.get();
            job.ReportKey = viewer->ReportKey;
            job.Caption = F1PrintTitle(viewer->Caption);
            job.Settings = &viewer->PrintSettings;
            jobs.push_back(job);
            copies.push_back(std::move(copy));
        }
        if (!jobs.empty())
            F1PrintJobs(jobs, true);
    } catch (...) {
        // Printing failures leave the tabs as they were.
    }
    // Stands after the catch, so the rows are hidden again after a failure too, and only on the
    // sheets where they were shown above.
    for (const Shown &s : shown)
        ShowHiddenRows(s.viewer, s.sheet, false);
}

// Has two uses. With a null Sender it only enables or disables the button for the active row; with
// a sender it passes the record to the hook.
void TfF1Processor::OpenLinkedRecord(QObject *Sender)
{
    TF1Viewer *viewer = viewers_.GetActiveViewer();
    TF1BookView *view = CurrentView();
    int key = 0, table = 0;
    if (viewer && view) {
        const int row = view->Row();
        // The first field map with values for the row decides. The first key field is the record's
        // key and the second its table; a map with fewer than two key fields gives table 0.
        for (const auto &map : viewer->FieldMaps) {
            if (!map->HasValues(row, true))
                continue;
            key = map->GetValueBySheetRow(row, 0);
            table = map->KeyFieldCount() < 2 ? 0 : map->GetValueBySheetRow(row, 1);
            break;
        }
    }
    QAction *button = ToolAction(QStringLiteral("tbPatient"));
    if (!Sender) {
        if (button)
            button->setEnabled(key != 0 && !zoomMode_);
        return;
    }
    // Key 0 stands for no record. The button's state is tested as well, because the call need not
    // come from the button.
    if (key == 0 || zoomMode_ || (button && !button->isEnabled()))
        return;
    if (const TF1LinkedRecordHook &hook = f1navigation_cpp::linkedRecordHook())
        hook(table, key);
}

// ------------------------------------------------------------ zoom mode

namespace f1navigation_cpp {

// The right that keeps report sheets from being edited.
constexpr const char *kDenyEditing = "dskDenyEditingVTSReports";

// Cursor numbers of the zoom mode.
constexpr int kZoomInCursor = 101, kZoomOutCursor = 102;

} // namespace f1navigation_cpp

// Zoom mode rules out editing before any right is looked up. A right that is missing or null does
// not forbid it; only one that is set to true does.
bool TfF1Processor::EditingAllowed() const
{
    if (zoomMode_)
        return false;
    const IRTValuePtr deny = FindUserRight(QString::fromLatin1(f1navigation_cpp::kDenyEditing));
    return !deny || deny->IsNull() || !deny->AsBoolean();
}

void TfF1Processor::SetZoomMode(bool On)
{
    // Set first, because applyZoomMode, OpenLinkedRecord and UpdateNavigation all read it.
    zoomMode_ = On;
    if (QAction *a = ToolAction(QStringLiteral("tbZoom"))) {
        // Lets the button follow a mode set from code without sending out signals of its own.
        const QSignalBlocker block(a);
        a->setChecked(On);
    }
    applyZoomMode();
    // The null sender only refreshes the linked record button, which is disabled in zoom mode.
    OpenLinkedRecord(nullptr);
    UpdateNavigation();
}

// Reaches only the current view and its book, so it has to run again once another view becomes
// current.
void TfF1Processor::applyZoomMode()
{
    TF1BookNew *book = Book();
    TF1BookView *view = CurrentView();
    if (!book || !view)
        return;
    view->RegisterCursor(f1navigation_cpp::kZoomInCursor, QCursor(Qt::CrossCursor));
    view->RegisterCursor(f1navigation_cpp::kZoomOutCursor, QCursor(Qt::SizeAllCursor));
    view->SetMousePointer(zoomMode_ ? f1navigation_cpp::kZoomInCursor : 0);
    view->SetShowSelections(zoomMode_ ? 0 : 2);
    const bool edit = EditingAllowed();
    book->AllowInCellEditing = edit;
    book->ShowEditBar = false;
    book->AllowDesigner = edit;
}

// Turns keys into scrolling while zoom mode is on. Key is passed by reference and set to 0 when
// the key was used here, which tells the caller that it is dealt with.
void TfF1Processor::zoomModeKey(int &Key, Qt::KeyboardModifiers Shift, bool Down)
{
    TF1BookView *view = CurrentView();
    if (!zoomMode_ || !view)
        return;
    // Releasing any key brings back the zoom-in pointer, not only the release of a modifier.
    if (!Down) {
        view->SetMousePointer(f1navigation_cpp::kZoomInCursor);
        return;
    }
    // Shift, Ctrl or Alt shows the zoom-out pointer; Key keeps its value, so the modifier still
    // reaches the caller.
    if (Key == Qt::Key_Shift || Key == Qt::Key_Control || Key == Qt::Key_Alt) {
        view->SetMousePointer(f1navigation_cpp::kZoomOutCursor);
        return;
    }
    switch (Key) {
    case Qt::Key_PageUp:
        ScrollRows(2, false);
        break;
    case Qt::Key_PageDown:
        ScrollRows(3, false);
        break;
    case Qt::Key_Home:
        // Only Ctrl alone leads to the first row; Home by itself or with another combination goes
        // to the first column. End below works the same way.
        if (Shift == Qt::ControlModifier)
            ScrollRows(6, false);
        else
            ScrollColumns(6);
        break;
    case Qt::Key_End:
        if (Shift == Qt::ControlModifier)
            ScrollRows(7, false);
        else
            ScrollColumns(7);
        break;
    case Qt::Key_Up:
        ScrollRows(0, false);
        break;
    case Qt::Key_Down:
        ScrollRows(1, false);
        break;
    case Qt::Key_Left:
        ScrollColumns(0);
        break;
    case Qt::Key_Right:
        ScrollColumns(1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OpenLinkedRecord(ToolAction(QStringLiteral("tbPatient")));
        break;
    default:
        // Leaves before Key is cleared, so keys without a meaning here pass through unchanged.
        return;
    }
    Key = 0;
}

// ------------------------------------------------------------ page scroll bars

namespace f1navigation_cpp {

// The top edge of a row (the left edge of a column) in twips, hidden ones
// not counted.
int rowEdge(const TF1BookNew &book, int row)
{
    // Adds up the rows before this one, so row 1 lies at 0. rowAt is the way back.
    int twips = 0;
    for (int r = 1; r < row; ++r)
        twips += rowTwips(book, r);
    return twips;
}

int colEdge(const TF1BookNew &book, int col)
{
    int twips = 0;
    for (int c = 1; c < col; ++c)
        twips += colTwips(book, c);
    return twips;
}

// The row (column) at a position in twips.
int rowAt(const TF1BookNew &book, int position, int last)
{
    // Finds the first row whose lower edge lies beyond the position: with rows of 300 twips, 650
    // is passed at 900, in row 3. A hidden row adds nothing and so cannot be the one found, except
    // as the last row, which also stands for any position further down.
    int twips = 0;
    for (int r = 1; r < last; ++r) {
        twips += rowTwips(book, r);
        if (twips > position)
            return r;
    }
    return last;
}

int colAt(const TF1BookNew &book, int position, int last)
{
    int twips = 0;
    for (int c = 1; c < last; ++c) {
        twips += colTwips(book, c);
        if (twips > position)
            return c;
    }
    return last;
}

} // namespace f1navigation_cpp

// The page sizes of the bars come from the viewport, so they have to be worked out again for each
// new window size.
void TfF1Processor::resizeEvent(QResizeEvent *Event)
{
    TorvCustomForm::resizeEvent(Event);
    updatePageScrollBars();
}

// Sets both bars from the view; they count in twips and not in rows, so the handle's travel
// matches the real heights and widths.
void TfF1Processor::updatePageScrollBars()
{
    TF1BookNew *book = Book();
    TF1BookView *view = CurrentView();
    if (!vScroll_ || !hScroll_)
        return;
    // Without a workbook both bars get an empty range.
    if (!book || !view) {
        vScroll_->SetRange(0, 0);
        hScroll_->SetRange(0, 0);
        return;
    }
    using namespace f1navigation_cpp;
    const double scale = std::clamp(view->ViewScale(), 10, 400) / 100.0;
    // The range ends at the upper edge of the last used row, the furthest position rowEdge can
    // give for a top row within the used rows.
    const int vMax = rowEdge(*book, std::max(1, book->LastRow()));
    const int hMax = colEdge(*book, std::max(1, book->LastCol()));
    const int vPage = int(view->viewport()->height() * 1440.0 / std::max(1, view->logicalDpiY()) / scale);
    const int hPage = int(view->viewport()->width() * 1440.0 / std::max(1, view->logicalDpiX()) / scale);
    // Ranges and values are set here from the view; with signals on, the bars would report these
    // changes as if they came from outside.
    const QSignalBlocker blockV(vScroll_), blockH(hScroll_);
    vScroll_->SetRange(0, vMax);
    vScroll_->SetPageSize(std::min(vPage, vMax));
    hScroll_->SetRange(0, hMax);
    hScroll_->SetPageSize(std::min(hPage, hMax));
    // A page step is two thirds of the visible width, 6000 twips for 9000, and at least 1.
    hScroll_->setPageStep(std::max(1, std::min(hPage, hMax) * 2 / 3));
    vScroll_->setValue(rowEdge(*book, view->TopRow()));
    hScroll_->setValue(colEdge(*book, view->LeftCol()));
}

void TfF1Processor::connectPageScrollBars()
{
    // Translates a slider action into the kinds of ScrollRows and ScrollColumns; other actions are
    // ignored.
    const auto act = [this](bool rows, int action) {
        int kind = -1;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            kind = 0;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            kind = 1;
            break;
        case QAbstractSlider::SliderPageStepSub:
            kind = 2;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            kind = 3;
            break;
        case QAbstractSlider::SliderToMinimum:
            kind = 6;
            break;
        case QAbstractSlider::SliderToMaximum:
            kind = 7;
            break;
        default:
            return;
        }
        // This runs from the event loop, which exceptions must not pass through, and ScrollColumns
        // does not catch its own.
        try {
            if (rows)
                ScrollRows(kind, false);
            else
                ScrollColumns(kind);
        } catch (...) {
        }
    };
    // The bars move only as the view does: the action is taken over.
    for (TPageScrollBar *bar : {vScroll_, hScroll_}) {
        const bool rows = bar == vScroll_;
        // Without tracking the bar's value stays put during a drag and only the slider position
        // moves; the view follows on release.
        bar->setTracking(false);
        // The queued call runs after this function has returned, so act is copied into the lambda
        // and not referred to.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, rows, act](int action) {
            if (action == QAbstractSlider::SliderMove)
                return; // tracking does nothing
            // The bar moves on after this signal: the view scrolls
            // afterwards and sets the bar from where it ends up.
            QMetaObject::invokeMethod(this, [act, rows, action] { act(rows, action); }, Qt::QueuedConnection);
        });
        connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar, rows] {
            TF1BookNew *book = Book();
            TF1BookView *view = CurrentView();
            if (!book || !view)
                return;
            // The position in twips is turned into a whole row or column, and UpdateNavigation at
            // the end then sets the bar to the exact edge of where the view landed.
            const int position = bar->sliderPosition();
            if (rows) {
                // Within the last page of the range the view goes to the last full screen. With a
                // range to 30000 and a page of 8000, that holds from 22000 on.
                if (position < bar->Max() - bar->PageSize())
                    view->SetTopRow(f1navigation_cpp::rowAt(*book, position, std::max(1, book->LastRow())));
                else
                    ScrollRows(7, false);
            } else {
                if (position < bar->Max() - bar->PageSize())
                    view->SetLeftCol(f1navigation_cpp::colAt(*book, position, std::max(1, book->LastCol())));
                else
                    ScrollColumns(7);
            }
            UpdateNavigation();
        });
    }
}

// Shows the zoom mode's menu at the mouse pointer. The menu is a local object, which is enough
// because exec returns only once it is closed.
void TfF1Processor::zoomModeMenu()
{
    QMenu menu(this);
    const auto item = [&](const QString &text, auto slot) {
        connect(menu.addAction(text), &QAction::triggered, this, slot);
    };
    item(QStringLiteral("Page &suivante"), [this] { ScrollRows(3, true); });
    item(QStringLiteral("Page &précédente"), [this] { ScrollRows(2, true); });
    item(QStringLiteral("P&remière page"), [this] { ScrollRows(6, true); });
    item(QStringLiteral("&Dernière page"), [this] { ScrollRows(7, true); });
    menu.addSeparator();
    item(QStringLiteral("Plus près"), [this] { ZoomIn(); });
    item(QStringLiteral("Plus loin"), [this] { ZoomOut(); });
    item(QStringLiteral("Largeur page"), [this] { ZoomPageWidth(); });
    item(QStringLiteral("Page entière"), [this] { ZoomWholePage(); });
    menu.addSeparator();
    // The entry copies the toolbar button's state and triggers that button, so the button's own
    // handler does the work and its checked state stays right.
    if (QAction *hide = ToolAction(QStringLiteral("tbHideBreaks"))) {
        QAction *a = menu.addAction(QStringLiteral("Cacher les sauts de pages"));
        a->setCheckable(true);
        a->setChecked(hide->isChecked());
        connect(a, &QAction::triggered, hide, &QAction::trigger);
    }
    item(QStringLiteral("Imprimer"), [this] { PrintSelectedTabs(); });
    item(QStringLiteral("Configuration de l'imprimante"), [this] {
        // The query gets the viewer's own page setup and print settings, the same ones
        // PrintSelectedTabs puts into its jobs. Without a viewer or a query set, the entry does
        // nothing.
        if (TF1Viewer *viewer = viewers_.GetActiveViewer())
            if (const TF1PrintSettingsQuery &query = F1PrintSettingsQuery())
                query(*viewer->PageInfo, viewer->PrintSettings, viewer->Caption);
    });
    menu.exec(QCursor::pos());
}
