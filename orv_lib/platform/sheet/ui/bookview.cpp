/*
 * Shows a sheet of a workbook in a scroll area and turns mouse, wheel and key input into selection
 * and scroll changes. Position, selection, scale and display switches live in the book and are
 * read back when needed, so changing one means writing to the book and then refreshing. layout()
 * turns that state into bands of shown rows and columns, on which hit testing, scroll bars and
 * painting rest. paintEvent() renders into a cached image and copies it to the viewport; while the
 * book's RepaintFlag is off, an existing image is shown again unchanged.
 */
#include "orv_lib/platform/sheet/ui/bookview.h"

#include "orv_lib/platform/sheet/render.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace bookview_detail {

// Letters stand for 1 to 26 with no zero digit, hence the col - 1 before each division. For 28 the
// remainder of 27 gives B and the quotient 1 gives A, so the name is AB; 52 gives AZ. Zero or less
// gives an empty name.
QString columnName(int col)
{
    QString name;
    while (col > 0) {
        const int d = (col - 1) % 26;
        name.prepend(QChar(u'A' + d));
        col = (col - 1) / 26;
    }
    return name;
}

const QColor kHeadBack(0xF0, 0xF0, 0xF0);
const QColor kHeadSelected(0xD0, 0xD7, 0xE5);
const QColor kHeadLine(0xA0, 0xA0, 0xA0);

} // namespace bookview_detail

TF1BookView::TF1BookView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(false);
    // Qt then leaves the viewport unerased before a paint, so the painting code has to cover it
    // itself; render() begins by filling the whole area.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Only a move of the bar that differs from the book's position scrolls the view. While
    // syncing_ is set the bar is being adjusted to the book, and acting on its signal would feed
    // the change back.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (syncing_ || !book_ || v == TopRow())
            return;
        setTopLeft(v, LeftCol());
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (syncing_ || !book_ || v == LeftCol())
            return;
        setTopLeft(TopRow(), v);
    });
}

TF1BookView::~TF1BookView() = default;

void TF1BookView::SetBook(TF1BookNew *book)
{
    book_ = book;
    // Without an image the next paint has to render, even if the new book has its RepaintFlag off;
    // otherwise the old book's picture would stay.
    frame_ = QImage();
    applyCursor();
    Refresh();
}

// ---------------------------------------------------------------- properties

int TF1BookView::ViewScale() const { return book_ ? book_->ViewScale() : 100; }
int TF1BookView::TopRow() const { return book_ ? book_->TopRow() : 1; }
int TF1BookView::LeftCol() const { return book_ ? book_->LeftCol() : 1; }
int TF1BookView::Row() const { return book_ ? book_->Row() : 1; }
int TF1BookView::Col() const { return book_ ? book_->Col() : 1; }
int TF1BookView::FixedRows() const { return book_ ? book_->FixedRows() : 0; }
int TF1BookView::FixedCols() const { return book_ ? book_->FixedCols() : 0; }
TF1Color TF1BookView::BackColor() const { return book_ ? book_->BackColor() : kF1White; }
int TF1BookView::ShowSelections() const { return book_ ? book_->ShowSelections : 2; }
int TF1BookView::MousePointer() const { return book_ ? book_->MousePointer : 0; }
bool TF1BookView::RepaintFlag() const { return !book_ || book_->RepaintFlag; }

void TF1BookView::SetViewScale(int percent)
{
    if (!book_)
        return;
    // The range is applied before the book stores the value, and scale() applies it again when
    // reading, since the book's own setter can be called without the view.
    book_->SetViewScale(std::clamp(percent, kMinScale, kMaxScale));
    Refresh();
}

void TF1BookView::SetTopRow(int row)
{
    if (book_)
        setTopLeft(row, LeftCol());
}

void TF1BookView::SetLeftCol(int col)
{
    if (book_)
        setTopLeft(TopRow(), col);
}

void TF1BookView::SetActiveCell(int row, int col)
{
    if (!book_)
        return;
    book_->SetActiveCell(row, col);
    // Scrolls first, so that the one Refresh() after it sets the scroll bars and repaints for the
    // final position. Listeners of SelChange then see the book fully updated.
    ensureVisible(row, col);
    Refresh();
    Q_EMIT SelChange();
}

void TF1BookView::SetSelection(int row1, int col1, int row2, int col2)
{
    if (!book_)
        return;
    book_->SetSelection(row1, col1, row2, col2);
    Refresh();
    Q_EMIT SelChange();
}

void TF1BookView::SetFixedRows(int rows)
{
    if (!book_)
        return;
    book_->SetFixedRows(rows);
    Refresh();
}

void TF1BookView::SetFixedCols(int cols)
{
    if (!book_)
        return;
    book_->SetFixedCols(cols);
    Refresh();
}

void TF1BookView::SetBackColor(TF1Color color)
{
    if (!book_)
        return;
    book_->SetBackColor(color);
    Refresh();
}

void TF1BookView::SetShowSelections(int mode)
{
    if (!book_)
        return;
    // 0 never shows the selection, 1 shows it only while the view has the focus, 2 shows it
    // regardless of focus; render() tests for these values.
    book_->ShowSelections = std::clamp(mode, 0, 2);
    Refresh();
}

void TF1BookView::SetMousePointer(int pointer)
{
    if (book_)
        book_->MousePointer = pointer;
    // Runs without a book too, where the pointer reads as 0.
    applyCursor();
}

void TF1BookView::RegisterCursor(int pointer, const QCursor &cursor)
{
    cursors_.insert(pointer, cursor);
    // The pointer in use may be the one just registered, so the cursor is chosen anew.
    applyCursor();
}

void TF1BookView::SetRepaintFlag(bool on)
{
    if (!book_)
        return;
    book_->RepaintFlag = on;
    // Changes made while the flag was off left the scroll bars and the image behind; this one
    // refresh catches up with all of them.
    if (on)
        Refresh();
}

void TF1BookView::SetShowHeadings(bool columns, bool rows)
{
    if (!book_)
        return;
    book_->ShowColHeading = columns;
    book_->ShowRowHeading = rows;
    Refresh();
}

void TF1BookView::SetShowGridLines(bool on)
{
    if (!book_)
        return;
    book_->ShowGridLines = on;
    Refresh();
}

void TF1BookView::SetShowScrollBars(bool horizontal, bool vertical)
{
    if (!book_)
        return;
    book_->ShowHScrollBar = horizontal;
    book_->ShowVScrollBar = vertical;
    Refresh();
}

void TF1BookView::Refresh()
{
    // With repainting off nothing is measured or scheduled, so a caller can make many changes to a
    // large sheet and pay for the layout once at the end.
    if (!RepaintFlag())
        return;
    updateScrollBars();
    viewport()->update();
}

void TF1BookView::applyCursor()
{
    const int pointer = MousePointer();
    // A registered cursor goes before the built-in shapes, so registering one under 2, 3 or 11
    // replaces that shape.
    auto it = cursors_.constFind(pointer);
    if (it != cursors_.constEnd()) {
        viewport()->setCursor(*it);
        return;
    }
    switch (pointer) {
    case 2: viewport()->setCursor(Qt::CrossCursor); break;
    case 3: viewport()->setCursor(Qt::IBeamCursor); break;
    case 11: viewport()->setCursor(Qt::WaitCursor); break;
    default: viewport()->setCursor(Qt::ArrowCursor); break;
    }
}

// ---------------------------------------------------------------- layout

double TF1BookView::scale() const
{
    return std::clamp(ViewScale(), kMinScale, kMaxScale) / 100.0;
}

// Computes which rows and columns are in the viewport and where. Nothing is cached, so a result is
// valid only until the book, the scale or the viewport size changes. Without a book it is a
// default Layout.
TF1BookView::Layout TF1BookView::layout() const
{
    Layout l;
    if (!book_)
        return l;
    const TF1Sheet &sheet = book_->SheetData(book_->Sheet());
    const TF1SheetMetrics m(sheet, logicalDpiX(), logicalDpiY(), scale());
    const QSize size = viewport()->size();
    // A heading that is switched off keeps the Layout's initial size. The lower limit of 8 keeps
    // the column heading from vanishing at small scales.
    if (book_->ShowColHeading)
        l.HeadH = std::max(8.0, std::round(TF1BookNew::kDefaultRowHeight * m.UnitY()));
    if (book_->ShowRowHeading) {
        QFont font(F1FontFamily(QStringLiteral("Arial")));
        font.setPointSizeF(std::max(1.0, 9 * scale()));
        const QFontMetricsF fm(font, viewport());
        // The width allows for the last used row or 99 rows below the top one, whichever is
        // larger, so it does not jump with each row scrolled. With top row 1 and 50 used rows the
        // larger is 100, so three digits; with top row 950 it is 1049, so four.
        const int digits = int(QString::number(std::max(book_->LastRow(), TopRow() + 99)).size());
        l.HeadW = std::round(fm.horizontalAdvance(QString(digits, u'0')) + 8 * std::min(1.0, scale()) + 2);
    }
    const int maxRow = book_->MaxRow(), maxCol = book_->MaxCol();
    double y = l.HeadH;
    const int fixedRows = std::min(FixedRows(), maxRow);
    // Fixed rows start right under the heading and ignore TopRow(). The loop ends at the first row
    // that would start below the viewport, so the last band may be cut off by the edge.
    for (int r = 1; r <= fixedRows && y < size.height(); ++r) {
        const double h = m.RowHeight(r);
        // Hidden rows get no band, so neighbouring bands can have indexes that are not
        // consecutive.
        if (h <= 0)
            continue;
        l.Rows.push_back({r, y, h});
        y += h;
    }
    // Counts bands, not row numbers: with 3 fixed rows of which one is hidden it is 2. Use it to
    // split Rows, and FixedRows() to compare row indexes.
    l.FrozenRowCount = int(l.Rows.size());
    l.FrozenBottom = y;
    // The scrolled part starts after the fixed rows even if TopRow() lies among them, so no row is
    // laid out twice.
    for (int r = std::max(TopRow(), fixedRows + 1); r <= maxRow && y < size.height(); ++r) {
        const double h = m.RowHeight(r);
        if (h <= 0)
            continue;
        l.Rows.push_back({r, y, h});
        y += h;
    }
    double x = l.HeadW;
    const int fixedCols = std::min(FixedCols(), maxCol);
    // Columns follow the same scheme as rows: the fixed ones first, then those from LeftCol() on.
    for (int c = 1; c <= fixedCols && x < size.width(); ++c) {
        const double w = m.ColWidth(c);
        if (w <= 0)
            continue;
        l.Cols.push_back({c, x, w});
        x += w;
    }
    l.FrozenColCount = int(l.Cols.size());
    l.FrozenRight = x;
    for (int c = std::max(LeftCol(), fixedCols + 1); c <= maxCol && x < size.width(); ++c) {
        const double w = m.ColWidth(c);
        if (w <= 0)
            continue;
        l.Cols.push_back({c, x, w});
        x += w;
    }
    return l;
}

const TF1BookView::Band *TF1BookView::rowBand(const Layout &l, int row) const
{
    // A null result means the row is hidden or outside the viewport, so callers have to test for
    // it.
    for (const Band &b : l.Rows)
        if (b.Index == row)
            return &b;
    return nullptr;
}

const TF1BookView::Band *TF1BookView::colBand(const Layout &l, int col) const
{
    for (const Band &b : l.Cols)
        if (b.Index == col)
            return &b;
    return nullptr;
}

bool TF1BookView::CellAt(const QPoint &pos, int *row, int *col) const
{
    const Layout l = layout();
    int r = 0, c = 0;
    // The upper edge of a band is excluded, so a point on the border between two rows belongs to
    // the lower one only. Over a heading or past the last band the index stays 0, which no row or
    // column has.
    for (const Band &b : l.Rows)
        if (pos.y() >= b.Pos && pos.y() < b.Pos + b.Size)
            r = b.Index;
    for (const Band &b : l.Cols)
        if (pos.x() >= b.Pos && pos.x() < b.Pos + b.Size)
            c = b.Index;
    // On a miss the caller's variables are left as they were. Either pointer may be null when only
    // the other index is wanted.
    if (!r || !c)
        return false;
    if (row)
        *row = r;
    if (col)
        *col = c;
    return true;
}

QRect TF1BookView::CellRect(int row, int col) const
{
    const Layout l = layout();
    const Band *r = rowBand(l, row);
    const Band *c = colBand(l, col);
    if (!r || !c)
        return QRect();
    // Rounds outwards to whole pixels, so the rectangle covers the cell fully and may overlap its
    // neighbours by a pixel. A cell at the edge can reach beyond the viewport.
    return QRectF(c->Pos, r->Pos, c->Size, r->Size).toAlignedRect();
}

std::vector<int> TF1BookView::ShownRows() const
{
    std::vector<int> out;
    // The loop binds to a member of the returned Layout, which keeps the whole temporary alive
    // until the loop ends.
    for (const Band &b : layout().Rows)
        out.push_back(b.Index);
    return out;
}

std::vector<int> TF1BookView::ShownCols() const
{
    std::vector<int> out;
    for (const Band &b : layout().Cols)
        out.push_back(b.Index);
    return out;
}

// ---------------------------------------------------------------- painting

void TF1BookView::render(QImage &image) const
{
    using namespace bookview_detail;
    QPainter p(&image);
    const QColor back = F1QColor(BackColor());
    // Comes before the test for a book, so an empty view shows a plain background. It also wipes
    // the previous contents, as the image is reused between paints.
    p.fillRect(QRect(QPoint(0, 0), viewport()->size()), back);
    if (!book_)
        return;
    const Layout l = layout();
    const QSizeF size = viewport()->size();
    TF1RenderOptions options;
    options.GridLines = book_->ShowGridLines;
    options.BackColor = BackColor();

    // Four panes: frozen rows and columns, frozen rows, frozen columns, the rest.
    auto bandRange = [](const std::vector<Band> &bands, int from, int to, int *first, int *last) {
        // A pane without bands has no first or last index. This happens with nothing frozen, or
        // when the frozen part fills the viewport.
        if (from >= to)
            return false;
        *first = bands[size_t(from)].Index;
        *last = bands[size_t(to - 1)].Index;
        return true;
    };
    const int nRows = int(l.Rows.size()), nCols = int(l.Cols.size());
    // R0 to R1 and C0 to C1 are positions in the band lists with the end excluded; the other four
    // are the pane's edges in the viewport.
    const struct {
        int R0, R1, C0, C1;
        double Top, Bottom, Left, Right;
    } panes[4] = {
        {0, l.FrozenRowCount, 0, l.FrozenColCount, l.HeadH, l.FrozenBottom, l.HeadW, l.FrozenRight},
        {0, l.FrozenRowCount, l.FrozenColCount, nCols, l.HeadH, l.FrozenBottom, l.FrozenRight, size.width()},
        {l.FrozenRowCount, nRows, 0, l.FrozenColCount, l.FrozenBottom, size.height(), l.HeadW, l.FrozenRight},
        {l.FrozenRowCount, nRows, l.FrozenColCount, nCols, l.FrozenBottom, size.height(), l.FrozenRight,
         size.width()},
    };
    const int sheet = book_->Sheet();
    for (const auto &pane : panes) {
        TF1Range range;
        if (!bandRange(l.Rows, pane.R0, pane.R1, &range.Row1, &range.Row2)
            || !bandRange(l.Cols, pane.C0, pane.C1, &range.Col1, &range.Col2))
            continue;
        // The range runs from the first to the last shown index and may include hidden rows or
        // columns; RenderRange gives them no room, just as layout() does, so cells and bands line
        // up. Clipping to the pane keeps scrolled cells out of the frozen ones.
        RenderRange(p, QRectF(pane.Left, pane.Top, pane.Right - pane.Left, pane.Bottom - pane.Top), *book_, sheet,
                    range, scale(), options);
    }

    // The selection and the active cell.
    const int mode = ShowSelections();
    if (mode == 2 || (mode == 1 && hasFocus())) {
        const TF1Range sel = book_->Selection();
        // A start of -1 means all rows or all columns. The ends may come in either order.
        auto within = [](int v, int a, int b) { return a == -1 || (v >= std::min(a, b) && v <= std::max(a, b)); };
        QColor shade(0x1F, 0x4E, 0x9E, 60);
        // The shade is translucent, so cell contents show through. The active cell is left out and
        // gets only the frame below.
        for (const Band &rb : l.Rows)
            if (within(rb.Index, sel.Row1, sel.Row2))
                for (const Band &cb : l.Cols)
                    if (within(cb.Index, sel.Col1, sel.Col2)
                        && !(rb.Index == Row() && cb.Index == Col()))
                        p.fillRect(QRectF(cb.Pos, rb.Pos, cb.Size, rb.Size), shade);
        const Band *ar = rowBand(l, Row());
        const Band *ac = colBand(l, Col());
        if (ar && ac) {
            QPen pen(QColor(0x1F, 0x4E, 0x9E));
            pen.setWidthF(2);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The pen is 2 wide and centred on its path, so moving the path in by 1 keeps the
            // whole frame inside the cell.
            p.drawRect(QRectF(ac->Pos, ar->Pos, ac->Size, ar->Size).adjusted(1, 1, -1, -1));
        }
    }

    // Freeze lines.
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    // The half unit puts the line inside the last pixel of the frozen rows rather than over the
    // first scrolled one.
    if (l.FrozenRowCount)
        p.drawLine(QPointF(l.HeadW, l.FrozenBottom - 0.5), QPointF(size.width(), l.FrozenBottom - 0.5));
    if (l.FrozenColCount)
        p.drawLine(QPointF(l.FrozenRight - 0.5, l.HeadH), QPointF(l.FrozenRight - 0.5, size.height()));

    // Headings.
    QFont font(F1FontFamily(QStringLiteral("Arial")));
    font.setPointSizeF(std::max(1.0, 9 * scale()));
    p.setFont(font);
    // Headings are drawn after the cells, so that they lie on top of selection shades and freeze
    // lines.
    const TF1Range sel = book_->Selection();
    auto selected = [](int v, int a, int b) { return a == -1 || (v >= std::min(a, b) && v <= std::max(a, b)); };
    if (l.HeadH > 0) {
        p.fillRect(QRectF(0, 0, size.width(), l.HeadH), kHeadBack);
        for (const Band &b : l.Cols) {
            const QRectF cell(b.Pos, 0, b.Size, l.HeadH);
            if (selected(b.Index, sel.Col1, sel.Col2))
                p.fillRect(cell, kHeadSelected);
            p.setPen(kHeadLine);
            p.drawLine(cell.topRight(), cell.bottomRight());
            p.setPen(Qt::black);
            p.drawText(cell, Qt::AlignCenter, columnName(b.Index));
        }
        p.setPen(kHeadLine);
        p.drawLine(QPointF(0, l.HeadH - 0.5), QPointF(size.width(), l.HeadH - 0.5));
    }
    if (l.HeadW > 0) {
        // Starts below the column heading so as not to paint over it.
        p.fillRect(QRectF(0, l.HeadH, l.HeadW, size.height() - l.HeadH), kHeadBack);
        for (const Band &b : l.Rows) {
            const QRectF cell(0, b.Pos, l.HeadW, b.Size);
            if (selected(b.Index, sel.Row1, sel.Row2))
                p.fillRect(cell, kHeadSelected);
            p.setPen(kHeadLine);
            p.drawLine(cell.bottomLeft(), cell.bottomRight());
            p.setPen(Qt::black);
            p.drawText(cell, Qt::AlignCenter, QString::number(b.Index));
        }
        p.setPen(kHeadLine);
        p.drawLine(QPointF(l.HeadW - 0.5, 0), QPointF(l.HeadW - 0.5, size.height()));
    }
    // Clears the corner last, as the column heading's line runs through it. One unit is left at
    // the right and bottom for the lines that border the cells.
    if (l.HeadW > 0 && l.HeadH > 0)
        p.fillRect(QRectF(0, 0, l.HeadW - 1, l.HeadH - 1), kHeadBack);
}

void TF1BookView::paintEvent(QPaintEvent *)
{
    const qreal dpr = devicePixelRatioF();
    // The image is in physical pixels: a viewport 200 wide at a ratio of 1.5 needs 300. Setting
    // the ratio on the image lets render() keep to the viewport's logical units.
    const QSize want = viewport()->size() * dpr;
    // With repainting off the last image is copied again, so uncovering the window does not reveal
    // half-made changes. Only a missing image forces a render.
    if (RepaintFlag() || frame_.isNull()) {
        if (frame_.size() != want) {
            frame_ = QImage(want, QImage::Format_ARGB32_Premultiplied);
            frame_.setDevicePixelRatio(dpr);
        }
        render(frame_);
    }
    QPainter p(viewport());
    p.drawImage(QPoint(0, 0), frame_);
}

void TF1BookView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new size changes how many rows make a page. While repainting is off this waits for
    // SetRepaintFlag(true), which refreshes the bars.
    if (RepaintFlag())
        updateScrollBars();
}

void TF1BookView::repaintNow()
{
    // Unlike Refresh() this leaves the scroll bars alone, which is enough when only the selection
    // or the focus has changed.
    if (RepaintFlag())
        viewport()->update();
}

// ---------------------------------------------------------------- scrolling

void TF1BookView::updateScrollBars()
{
    if (!book_)
        return;
    syncing_ = true;
    setVerticalScrollBarPolicy(book_->ShowVScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(book_->ShowHScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Measured after the policies are set, since a bar that appears or goes changes the viewport's
    // size.
    const Layout l = layout();
    // One band is taken off because the last is often cut off, so a page step keeps a row in
    // common. With 25 bands of which 2 are frozen a page is 22 rows; the lower limit of 1 keeps
    // paging working in a tiny window.
    const int shownRows = std::max(1, int(l.Rows.size()) - l.FrozenRowCount - 1);
    const int shownCols = std::max(1, int(l.Cols.size()) - l.FrozenColCount - 1);
    const int firstRow = FixedRows() + 1, firstCol = FixedCols() + 1;
    QScrollBar *v = verticalScrollBar();
    // The bar counts in row numbers, starting at the first row that is not fixed. TopRow() is part
    // of the maximum because the view may stand below the used rows: with 40 used rows and top row
    // 60 the range ends at 60, and setValue() does not pull the position back.
    v->setRange(firstRow, std::max({firstRow, book_->LastRow(), TopRow()}));
    v->setPageStep(shownRows);
    v->setSingleStep(1);
    v->setValue(TopRow());
    QScrollBar *h = horizontalScrollBar();
    h->setRange(firstCol, std::max({firstCol, book_->LastCol(), LeftCol()}));
    h->setPageStep(shownCols);
    h->setSingleStep(1);
    h->setValue(LeftCol());
    syncing_ = false;
}

void TF1BookView::scrollContentsBy(int, int)
{
    // Scrolling goes through the scroll bars' value signals.
}

void TF1BookView::setTopLeft(int row, int col)
{
    if (!book_)
        return;
    // Scrolling cannot bring a fixed row or column into the scrolled part, so the lower limit is
    // the first one after them.
    row = std::clamp(row, std::max(1, FixedRows() + 1), book_->MaxRow());
    col = std::clamp(col, std::max(1, FixedCols() + 1), book_->MaxCol());
    // Stops here without a signal when nothing moves, for example when scrolling up at the top.
    if (row == TopRow() && col == LeftCol())
        return;
    book_->SetTopRow(row);
    book_->SetLeftCol(col);
    Refresh();
    Q_EMIT TopLeftChanged();
}

// Walks steps rows (or columns when rows is false) from a starting index, backwards for a negative
// count. Needs a book, which callers check first.
int TF1BookView::visibleStep(int from, int steps, bool rows) const
{
    const TF1Sheet &sheet = book_->SheetData(book_->Sheet());
    const int max = rows ? book_->MaxRow() : book_->MaxCol();
    auto hidden = [&](int i) {
        return rows ? TF1SheetMetrics::RowTwips(sheet, i) == 0 : TF1SheetMetrics::ColTwips(sheet, i) == 0;
    };
    int at = from;
    const int dir = steps < 0 ? -1 : 1;
    for (int n = std::abs(steps); n > 0;) {
        const int next = at + dir;
        // At the edge of the sheet the walk ends with steps left over, so a page step near the end
        // goes as far as it can.
        if (next < 1 || next > max)
            break;
        at = next;
        // Hidden rows are passed without using up a step: with 5 and 6 hidden, one step down from
        // 4 lands on 7.
        if (!hidden(at))
            --n;
    }
    while (hidden(at) && at + dir >= 1 && at + dir <= max)
        at += dir;
    return at;
}

// Changes the scroll position as little as needed to show the cell. It writes to the book and
// emits TopLeftChanged but neither repaints nor moves the scroll bars; the caller does that
// afterwards.
void TF1BookView::ensureVisible(int row, int col)
{
    if (!book_)
        return;
    const int oldTop = TopRow(), oldLeft = LeftCol();
    const Layout l = layout();
    const TF1Sheet &sheet = book_->SheetData(book_->Sheet());
    const TF1SheetMetrics m(sheet, logicalDpiX(), logicalDpiY(), scale());
    int top = oldTop, left = oldLeft;
    // A cell below or right of the window comes in at the bottom or right
    // edge: the new top row is the highest one from which it still fits.
    if (row > FixedRows()) {
        // No band at this point means the row is below the window or hidden, as rows above the top
        // one are handled first. Fixed rows do not get here, since scrolling does not move them.
        const Band *b = rowBand(l, row);
        if (row < std::max(top, FixedRows() + 1)) {
            top = row;
        } else if (!b || b->Pos + b->Size > viewport()->height()) {
            const double room = viewport()->height() - l.FrozenBottom;
            double used = m.RowHeight(row);
            top = row;
            // Walks up from the wanted row while the rows still fit under the frozen ones. With
            // room 100 and rows of 20, row 30 gives top row 26, and rows 26 to 30 fill the space
            // exactly. A row taller than the room becomes the top row itself.
            while (top - 1 > FixedRows() && used + m.RowHeight(top - 1) <= room)
                used += m.RowHeight(--top);
        }
    }
    // The same for columns, with the width right of the frozen ones as the room.
    if (col > FixedCols()) {
        const Band *b = colBand(l, col);
        if (col < std::max(left, FixedCols() + 1)) {
            left = col;
        } else if (!b || b->Pos + b->Size > viewport()->width()) {
            const double room = viewport()->width() - l.FrozenRight;
            double used = m.ColWidth(col);
            left = col;
            while (left - 1 > FixedCols() && used + m.ColWidth(left - 1) <= room)
                used += m.ColWidth(--left);
        }
    }
    book_->SetTopRow(std::max(top, FixedRows() + 1));
    book_->SetLeftCol(std::max(left, FixedCols() + 1));
    if (TopRow() != oldTop || LeftCol() != oldLeft)
        Q_EMIT TopLeftChanged();
}

// ---------------------------------------------------------------- mouse and keys

void TF1BookView::moveActive(int row, int col, bool extend)
{
    // Needs a book; the event handlers that call this test for one.
    row = std::clamp(row, 1, book_->MaxRow());
    col = std::clamp(col, 1, book_->MaxCol());
    // Kept from before the change, so that SelChange is emitted only if the selection or the
    // active cell really differs, not for a key pressed at the edge of the sheet.
    const TF1Range before = book_->Selection();
    const int beforeRow = Row(), beforeCol = Col();
    if (extend) {
        book_->ExtendSelection(row, col);
    } else {
        book_->SetActiveCell(row, col);
    }
    const int oldTop = TopRow(), oldLeft = LeftCol();
    ensureVisible(row, col);
    // ensureVisible() may have scrolled through the book alone, so the bars are brought into line
    // here.
    if (TopRow() != oldTop || LeftCol() != oldLeft)
        updateScrollBars();
    repaintNow();
    if (!(book_->Selection() == before) || Row() != beforeRow || Col() != beforeCol)
        Q_EMIT SelChange();
}

void TF1BookView::mousePressEvent(QMouseEvent *event)
{
    if (!book_)
        return;
    int row = 0, col = 0;
    if (!CellAt(event->position().toPoint(), &row, &col))
        return;
    if (event->button() == Qt::LeftButton) {
        // Set only for a press on a cell, so a drag that starts on a heading selects nothing.
        dragging_ = true;
        moveActive(row, col, event->modifiers() & Qt::ShiftModifier);
    } else if (event->button() == Qt::RightButton) {
        // A right click reports the cell but leaves the selection and the active cell alone.
        Q_EMIT RClick(row, col);
    }
}

void TF1BookView::mouseMoveEvent(QMouseEvent *event)
{
    if (!book_ || !dragging_ || !(event->buttons() & Qt::LeftButton))
        return;
    int row = 0, col = 0;
    if (!CellAt(event->position().toPoint(), &row, &col))
        return;
    // Mouse moves within one cell arrive in numbers and change nothing, so they stop here. With
    // the active cell at row 3, column 2 and the mouse over row 1, column 4, the range compared is
    // rows 1 to 3, columns 2 to 4.
    if (book_->Selection() == TF1Range{std::min(row, Row()), std::min(col, Col()), std::max(row, Row()),
                                       std::max(col, Col())})
        return;
    const TF1Range before = book_->Selection();
    book_->ExtendSelection(row, col);
    repaintNow();
    if (!(book_->Selection() == before))
        Q_EMIT SelChange();
}

void TF1BookView::mouseReleaseEvent(QMouseEvent *event)
{
    dragging_ = false;
    const QPoint pos = event->position().toPoint();
    // Emitted for each button and even outside the cells, with viewport coordinates instead of a
    // cell.
    Q_EMIT MouseUp(event->button(), event->modifiers(), pos.x(), pos.y());
}

void TF1BookView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!book_ || event->button() != Qt::LeftButton)
        return;
    int row = 0, col = 0;
    if (CellAt(event->position().toPoint(), &row, &col))
        Q_EMIT DblClick(row, col);
}

void TF1BookView::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    // Listeners hear of the key before the view acts on it, and also when there is no book. A key
    // of 0 after the signal ends the handling here.
    Q_EMIT KeyDown(key, event->modifiers());
    if (!book_ || key == 0)
        return;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int shown = std::max(1, int(layout().Rows.size()) - FixedRows() - 1);
    switch (key) {
    case Qt::Key_Up: moveActive(visibleStep(Row(), -1, true), Col(), extend); break;
    case Qt::Key_Down: moveActive(visibleStep(Row(), 1, true), Col(), extend); break;
    case Qt::Key_Left: moveActive(Row(), visibleStep(Col(), -1, false), extend); break;
    case Qt::Key_Right: moveActive(Row(), visibleStep(Col(), 1, false), extend); break;
    case Qt::Key_PageUp: moveActive(visibleStep(Row(), -shown, true), Col(), extend); break;
    case Qt::Key_PageDown: moveActive(visibleStep(Row(), shown, true), Col(), extend); break;
    // Home goes to the first column of the current row, and with Ctrl to the first cell of the
    // sheet.
    case Qt::Key_Home: moveActive(ctrl ? 1 : Row(), 1, extend); break;
    case Qt::Key_End:
        // Goes to the corner of the used extent. An empty sheet has an extent of 0, so the lower
        // limit of 1 makes that the first cell.
        if (ctrl)
            moveActive(std::max(1, book_->LastRow()), std::max(1, book_->LastCol()), extend);
        break;
    default: QAbstractScrollArea::keyPressEvent(event); break;
    }
}

void TF1BookView::keyReleaseEvent(QKeyEvent *event)
{
    int key = event->key();
    Q_EMIT KeyUp(key, event->modifiers());
}

void TF1BookView::wheelEvent(QWheelEvent *event)
{
    // A purely horizontal wheel movement has no y part, so its x part is used.
    const int delta = event->angleDelta().y() ? event->angleDelta().y() : event->angleDelta().x();
    bool handled = false;
    Q_EMIT MouseWheel(delta, event->modifiers(), handled);
    // Accepted in any case, so that a parent widget does not scroll as well.
    event->accept();
    // handled is read back after the signal, so a listener that sets it takes over the scrolling.
    if (handled || !book_ || delta == 0)
        return;
    // A usual wheel notch is 120 and moves three rows. Turning away from the user gives a positive
    // delta, so 120 becomes -3, towards the top.
    const int steps = -delta * 3 / 120;
    if (steps == 0)
        return;
    if (event->modifiers() & Qt::ShiftModifier)
        setTopLeft(TopRow(), visibleStep(LeftCol(), steps, false));
    else
        setTopLeft(visibleStep(TopRow(), steps, true), LeftCol());
}

void TF1BookView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Only mode 1 ties the selection to the focus, so the other modes need no repaint.
    if (ShowSelections() == 1)
        repaintNow();
}

void TF1BookView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (ShowSelections() == 1)
        repaintNow();
}
