/*
 * Paints a range of a sheet's cells into a rectangle, on screen or on any other paint device.
 * TF1SheetMetrics turns the stored sizes into device units. RenderRange then goes down the rows,
 * laying grid lines, fills and texts in that order, and collects the borders to draw them after
 * the last row; pictures come on top. Column edges are worked out once and shared by all rows, and
 * fonts and brushes are made once per format. The text of a cell comes from its number format, so
 * only the layout is decided here.
 */
#include "orv_lib/platform/sheet/render.h"

#include "orv_lib/platform/sheet/numberformat.h"
#include "orv_lib/platform/sheet/workbook.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QTextOption>

#include <algorithm>
#include <cmath>
#include <optional>

// Red is in the lowest byte and blue in the third: 0x0000FF is pure red.
QColor F1QColor(TF1Color color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Replaces three common fonts with free ones whose characters have the same widths, so texts take
// the same room. Other names are passed on for Qt to match.
QString F1FontFamily(const QString &name)
{
    if (name.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (name.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    if (name.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Mono");
    return name;
}

QFont F1Font(const TF1Format &format, double scale)
{
    QFont font(F1FontFamily(format.FontName));
    // FontSize is in twentieths of a point, so 200 is 10 points at scale 1. The floor is there
    // because QFont refuses a size of zero or less.
    font.setPointSizeF(std::max(0.1, format.FontSize / 20.0 * scale));
    font.setBold(format.FontBold);
    font.setItalic(format.FontItalic);
    font.setUnderline(format.FontUnderline);
    font.setStrikeOut(format.FontStrikeout);
    return font;
}

// ---------------------------------------------------------------- metrics

TF1SheetMetrics::TF1SheetMetrics(const TF1Sheet &sheet, double dpiX, double dpiY, double scale)
    : sheet_(&sheet), unitX_(dpiX / 1440.0 * scale), unitY_(dpiY / 1440.0 * scale)
{
}

// The device is read at once and not kept, so it must not be null here but need not outlive the
// metrics. The sheet is kept by address and must.
TF1SheetMetrics::TF1SheetMetrics(const TF1Sheet &sheet, const QPaintDevice *device, double scale)
    : TF1SheetMetrics(sheet, device->logicalDpiX(), device->logicalDpiY(), scale)
{
}

// Rows count from 1. A hidden row has height 0 whatever its stored height, a negative height
// stands for the default, and a row past the stored ones has the default too.
int TF1SheetMetrics::RowTwips(const TF1Sheet &sheet, int row)
{
    if (row >= 1 && size_t(row) <= sheet.Rows.size()) {
        const TF1Row &r = sheet.Rows[size_t(row - 1)];
        if (r.Hidden)
            return 0;
        if (r.Height >= 0)
            return r.Height;
    }
    return TF1BookNew::kDefaultRowHeight;
}

// The same rules as for rows: hidden first, then the stored width, then the default.
double TF1SheetMetrics::ColTwips(const TF1Sheet &sheet, int col)
{
    if (col >= 1 && size_t(col) <= sheet.Cols.size()) {
        const TF1Column &c = sheet.Cols[size_t(col - 1)];
        if (c.Hidden)
            return 0;
        if (c.Width >= 0)
            return c.Width;
    }
    return TF1BookNew::kDefaultColWidth;
}

// Stored sizes are twips, 1,440 to the inch, so at 96 dpi and scale 1 a width of 1440 gives 96. If
// col2 is below col1 the sum is 0; the placing of pictures relies on that.
double TF1SheetMetrics::ColsWidth(int col1, int col2) const
{
    double twips = 0;
    for (int c = col1; c <= col2; ++c)
        twips += ColTwips(*sheet_, c);
    return twips * unitX_;
}

double TF1SheetMetrics::RowsHeight(int row1, int row2) const
{
    // Rows past the last one written all have the default height.
    const int stored = std::min(row2, int(sheet_->Rows.size()));
    // With three stored rows, rows 2 to 10 add 2 and 3 one by one, leave r at 4 and take the other
    // seven by multiplication. A tall range below the data therefore costs nothing extra. If row1
    // is already past the stored rows, the loop does not run.
    double twips = 0;
    int r = row1;
    for (; r <= stored; ++r)
        twips += RowTwips(*sheet_, r);
    if (r <= row2)
        twips += double(row2 - r + 1) * TF1BookNew::kDefaultRowHeight;
    return twips * unitY_;
}

QSizeF TF1SheetMetrics::RangeSize(const TF1Range &range) const
{
    return QSizeF(ColsWidth(range.Col1, range.Col2), RowsHeight(range.Row1, range.Row2));
}

// ---------------------------------------------------------------- painting

namespace render_detail {

// What a format needs while its cells are painted, made once per render.
struct FormatCache {
    QFont Font;
    // QFontMetricsF has no default constructor, so it needs a font here for the struct to be made
    // empty first and filled in afterwards.
    QFontMetricsF Metrics{QFont()};
    QColor Text;
    // A Qt pattern brush leaves its gaps unpainted, so FillBack is laid under Fill to give them
    // their colour.
    QBrush Fill, FillBack;
    bool HasFill = false;
};

// Qt has fewer brushes than there are pattern numbers, so several numbers share one. Qt's Dense1
// is the fullest and Dense7 the sparsest. Pattern 1 and unknown numbers are solid; 0 does not get
// here, as it means no fill.
Qt::BrushStyle patternStyle(int pattern)
{
    switch (pattern) {
    case 2: return Qt::Dense4Pattern;
    case 3: return Qt::Dense3Pattern;
    case 4: return Qt::Dense5Pattern;
    case 5: return Qt::HorPattern;
    case 6: return Qt::VerPattern;
    case 7: return Qt::BDiagPattern;
    case 8: return Qt::FDiagPattern;
    case 9: return Qt::DiagCrossPattern;
    case 10: return Qt::CrossPattern;
    case 11: return Qt::Dense6Pattern;
    case 12: return Qt::Dense6Pattern;
    case 13: return Qt::Dense6Pattern;
    case 14: return Qt::Dense6Pattern;
    case 15: return Qt::Dense7Pattern;
    case 16: return Qt::Dense6Pattern;
    case 17: return Qt::Dense7Pattern;
    case 18: return Qt::Dense7Pattern;
    default: return Qt::SolidPattern;
    }
}

// The pen of a border line style; px is one screen pixel in device units.
QPen borderPen(const TF1BorderSide &side, double px)
{
    QPen pen(F1QColor(side.Color));
    // Square caps reach half a line width past the ends, which closes the corners where two
    // borders meet.
    pen.setCapStyle(Qt::SquareCap);
    double width = px;
    Qt::PenStyle style = Qt::SolidLine;
    switch (side.Style) {
    case 2: width = 2 * px; break;
    case 3: style = Qt::DashLine; break;
    case 4: style = Qt::DotLine; break;
    case 5: width = 3 * px; break;
    case 6: width = 3 * px; break; // double: drawn as two lines by the caller
    case 7: width = px / 2; break;
    case 8: width = 2 * px; style = Qt::DashLine; break;
    case 9: style = Qt::DashDotLine; break;
    case 10: width = 2 * px; style = Qt::DashDotLine; break;
    case 11: style = Qt::DashDotDotLine; break;
    case 12: width = 2 * px; style = Qt::DashDotDotLine; break;
    case 13: width = 2 * px; style = Qt::DashDotLine; break;
    default: break;
    }
    pen.setWidthF(width);
    pen.setStyle(style);
    // On a broken line each dash gets caps too, and square ones would eat into the gaps.
    if (style != Qt::SolidLine)
        pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Lines are horizontal or vertical, so comparing the two y values tells which way to shift. A
// double line is two lines of width px, moved by px to either side of the edge: 3 px in all, with
// a gap of one between them.
void drawBorder(QPainter &p, const TF1BorderSide &side, const QPointF &a, const QPointF &b, double px)
{
    if (side.Style == 6) {
        QPen pen(F1QColor(side.Color));
        pen.setWidthF(px);
        p.setPen(pen);
        const bool horizontal = a.y() == b.y();
        const QPointF d = horizontal ? QPointF(0, px) : QPointF(px, 0);
        p.drawLine(a - d, b - d);
        p.drawLine(a + d, b + d);
        return;
    }
    p.setPen(borderPen(side, px));
    p.drawLine(a, b);
}

// Cells that hold neither text nor a number give an empty string, which the caller does not paint.
// The locale is the default one, as none is passed.
QString shownText(const TF1Cell &cell, const TF1Format &format)
{
    if (cell.Type() == F1TypeText)
        return FormatF1Text(cell.Text(), format.NumberFormat);
    if (cell.Type() == F1TypeNumber)
        return FormatF1Number(cell.Number(), format.NumberFormat);
    return QString();
}

// A row stores cells only up to some column, and columns past that count as empty. col counts from
// 1 and must not be less.
bool emptyAt(const TF1Row &row, int col)
{
    return size_t(col) > row.Cells.size() || row.Cells[size_t(col - 1)].Type() == F1TypeEmpty;
}

} // namespace render_detail

// The top left cell of the range goes to the top left corner of rect, and whatever reaches past
// rect is clipped. sheetIndex must name a sheet of the book.
void RenderRange(QPainter &p, const QRectF &rect, const TF1BookNew &book, int sheetIndex, const TF1Range &range,
                 double scale, const TF1RenderOptions &options)
{
    using namespace render_detail;
    const TF1Sheet &sheet = book.SheetData(sheetIndex);
    const TF1FormatTable &formats = book.Formats();
    // Without a device 96 dpi is assumed, so that sizes are still defined.
    const QPaintDevice *device = p.device();
    const double dpiX = device ? device->logicalDpiX() : 96.0;
    const double dpiY = device ? device->logicalDpiY() : 96.0;
    const TF1SheetMetrics metrics(sheet, dpiX, dpiY, scale);
    // One 96th of an inch in device units, 2 at 192 dpi, so thin lines keep their thickness on a
    // printer.
    const double px = dpiX / 96.0;
    // The margin shrinks with the sheet below scale 1 but does not grow above it.
    const double pad = 2 * px * std::min(1.0, scale);
    // Has to come before the column count is used: a negative count turned into size_t would ask
    // for a huge vector. It also returns before save, so nothing has to be restored.
    if (range.Row2 < range.Row1 || range.Col2 < range.Col1)
        return;

    // Column edges of the range, hidden columns at width 0.
    const int nCols = range.Col2 - range.Col1 + 1;
    // Column i of the range lies between colX[i] and colX[i + 1], hence one more edge than
    // columns. A hidden column has two equal edges, which later steps test for.
    std::vector<double> colX(size_t(nCols) + 1);
    colX[0] = rect.left();
    for (int i = 0; i < nCols; ++i)
        colX[size_t(i) + 1] = colX[size_t(i)] + metrics.ColWidth(range.Col1 + i);
    const double right = std::min(rect.right(), colX.back());

    p.save();
    // Intersecting keeps a clip the caller has already set.
    p.setClipRect(rect, Qt::IntersectClip);
    // Covers only the part of rect that the range fills, so the space beside a short range is left
    // alone.
    if (options.Background)
        p.fillRect(QRectF(rect.left(), rect.top(), right - rect.left(),
                          std::min(rect.height(), metrics.RowsHeight(range.Row1, range.Row2))),
                   F1QColor(options.BackColor));

    // Slots are filled on first use, so unused formats cost no font. The vector keeps its size
    // from here on, and references handed out by formatOf stay valid.
    std::vector<std::optional<FormatCache>> cache(formats.Count());
    auto formatOf = [&](uint32_t index) -> const FormatCache & {
        // An index past the table uses the default format.
        if (index >= cache.size())
            index = 0;
        std::optional<FormatCache> &slot = cache[index];
        if (!slot) {
            const TF1Format &f = formats.At(index);
            slot.emplace();
            slot->Font = F1Font(f, scale);
            // Measured for the device painted on, so widths agree with what drawText makes there.
            slot->Metrics = QFontMetricsF(slot->Font, device);
            slot->Text = F1QColor(f.FontColor);
            if (f.Pattern > 0) {
                slot->HasFill = true;
                slot->Fill = QBrush(F1QColor(f.PatternFG), patternStyle(f.Pattern));
                slot->FillBack = QBrush(F1QColor(f.PatternBG));
            }
        }
        return *slot;
    };

    QPen gridPen(options.GridColor);
    gridPen.setWidthF(px * 0.75);
    // The font and pen last set are remembered to spare the painter changes between like cells.
    // Code that sets either in between must reset its record or restore the painter.
    const uint32_t noFont = uint32_t(-1);
    uint32_t currentFont = noFont;
    QColor currentPen;

    struct BorderLine {
        TF1BorderSide Side;
        QPointF A, B;
    };
    // Borders wait here until all rows are done, since the fill of the next row would cover half
    // of a bottom border.
    std::vector<BorderLine> borders;
    double y = rect.top();
    // y is the top of the current row. Rows below rect are not visited, however long the range is.
    for (int r = range.Row1; r <= range.Row2 && y < rect.bottom(); ++r) {
        const double h = metrics.RowHeight(r);
        // A hidden row takes no room, so y stays where it is.
        if (h <= 0)
            continue;
        const TF1Row *row = size_t(r) <= sheet.Rows.size() ? &sheet.Rows[size_t(r - 1)] : nullptr;
        const double rowBottom = y + h;

        // Grid lines, then fills over them, then texts (which may run over
        // their empty neighbours).
        if (options.GridLines) {
            p.setPen(gridPen);
            // The grid pen has replaced the text pen. An invalid colour differs from any text
            // colour, so the next text sets its pen again.
            currentPen = QColor();
            p.drawLine(QPointF(rect.left(), rowBottom), QPointF(right, rowBottom));
            // Each column draws its right edge only. A hidden column is passed over, because its
            // edge falls on that of its left neighbour.
            for (int i = 1; i <= nCols; ++i)
                if (colX[size_t(i)] > colX[size_t(i) - 1])
                    p.drawLine(QPointF(colX[size_t(i)], y), QPointF(colX[size_t(i)], rowBottom));
        }
        if (row) {
            const int last = std::min(range.Col2, int(row->Cells.size()));
            for (int c = range.Col1; c <= last; ++c) {
                const TF1Cell &cell = row->Cells[size_t(c - 1)];
                // Skips plain cells cheaply. The pattern is tested as well, since the default
                // format may have a fill of its own.
                if (cell.Format == 0 && formats.Default().Pattern == 0)
                    continue;
                const FormatCache &fc = formatOf(cell.Format);
                if (!fc.HasFill)
                    continue;
                const double x0 = colX[size_t(c - range.Col1)], x1 = colX[size_t(c - range.Col1) + 1];
                if (x1 <= x0)
                    continue;
                const QRectF cellRect(x0, y, x1 - x0, h);
                if (fc.Fill.style() != Qt::SolidPattern)
                    p.fillRect(cellRect, fc.FillBack);
                p.fillRect(cellRect, fc.Fill);
            }
        }
        // A row that is not stored has no texts or borders, only grid lines, but it still moves y
        // down.
        if (!row) {
            y = rowBottom;
            continue;
        }

        // Texts.
        const int last = std::min(range.Col2, int(row->Cells.size()));
        for (int c = range.Col1; c <= last; ++c) {
            const TF1Cell &cell = row->Cells[size_t(c - 1)];
            if (cell.Type() != F1TypeText && cell.Type() != F1TypeNumber)
                continue;
            const size_t ci = size_t(c - range.Col1);
            double x0 = colX[ci], x1 = colX[ci + 1];
            if (x1 <= x0)
                continue;
            const TF1Format &f = formats.At(cell.Format);
            QString text = shownText(cell, f);
            if (text.isEmpty())
                continue;
            const FormatCache &fc = formatOf(cell.Format);
            if (currentFont != cell.Format) {
                p.setFont(fc.Font);
                currentFont = cell.Format;
            }
            if (currentPen != fc.Text) {
                p.setPen(fc.Text);
                currentPen = fc.Text;
            }
            const bool number = cell.Type() == F1TypeNumber;
            int align = f.HAlign;
            // Without a set alignment numbers go to the right and texts to the left.
            if (align == F1HAlignGeneral)
                align = number ? F1HAlignRight : F1HAlignLeft;
            // Centred across a selection: over the cell and the empty cells
            // after it that are centred across it too.
            if (align == F1HAlignCenterAcrossSelection)
                for (int n = c + 1; n <= std::min(range.Col2, int(row->Cells.size())) && emptyAt(*row, n)
                                    && formats.At(row->Cells[size_t(n - 1)].Format).HAlign == F1HAlignCenterAcrossSelection;
                     ++n)
                    x1 = colX[size_t(n - range.Col1) + 1];

            // Wrapped and justified texts are laid out by Qt within the cell's own width and do
            // not run over neighbours. A number in such a format takes this path too, so it is not
            // replaced by "#" marks.
            if (f.WordWrap || align == F1HAlignJustify) {
                QTextOption option;
                Qt::Alignment a = align == F1HAlignRight    ? Qt::AlignRight
                                  : align == F1HAlignCenter ? Qt::AlignHCenter
                                  : align == F1HAlignJustify ? Qt::AlignJustify
                                                             : Qt::AlignLeft;
                a |= f.VAlign == F1VAlignTop ? Qt::AlignTop : f.VAlign == F1VAlignCenter ? Qt::AlignVCenter : Qt::AlignBottom;
                option.setAlignment(a);
                option.setWrapMode(QTextOption::WordWrap);
                const QRectF box(x0 + pad, y, x1 - x0 - 2 * pad, h);
                // The clip keeps lines that do not fit the height out of the rows around.
                // Restoring also brings back font and pen, so currentFont and currentPen remain
                // true.
                p.save();
                p.setClipRect(QRectF(x0, y, x1 - x0, h), Qt::IntersectClip);
                p.drawText(box, text, option);
                p.restore();
                continue;
            }

            double width = fc.Metrics.horizontalAdvance(text);
            // What is left between the margins, over the widened span if the text is centred
            // across several cells.
            const double room = x1 - x0 - 2 * pad;
            if (number && width > room) {
                // A number never shows in part.
                const double hash = std::max(1.0, fc.Metrics.horizontalAdvance(QLatin1Char('#')));
                // As many marks as fit: room 50 and a mark 8 wide give six. A very narrow column,
                // where room may even be negative, still shows one.
                text = QString(std::max(1, int(room / hash)), QLatin1Char('#'));
                width = fc.Metrics.horizontalAdvance(text);
            }
            // Repeats the text a whole number of times: width 30 in room 100 gives three copies,
            // 90 wide, which are then placed as left-aligned text.
            if (align == F1HAlignFill && width > 0 && width < room) {
                const int times = int(room / width);
                text = text.repeated(std::max(1, times));
                width = fc.Metrics.horizontalAdvance(text);
                align = F1HAlignLeft;
            }
            // A text that does not fit runs over empty neighbours: to the
            // right when left aligned, to the left when right aligned, both
            // ways when centred.
            double boxL = x0, boxR = x1;
            // Only the box that limits the painting grows; the text keeps its place. Each loop
            // stops at the first neighbour with contents, at the edge of the range, or when there
            // is room enough. A centred text needs half the excess on each side: width 100 in room
            // 60 with a margin of 2 asks for 22.
            if (!number && width > room) {
                if (align != F1HAlignRight)
                    for (int n = c + 1; n <= range.Col2 && boxR - boxL - 2 * pad < width
                                        && (align == F1HAlignLeft || boxR - x1 < (width - room) / 2 + pad)
                                        && emptyAt(*row, n);
                         ++n)
                        boxR = colX[size_t(n - range.Col1) + 1];
                if (align == F1HAlignRight || align == F1HAlignCenter || align == F1HAlignCenterAcrossSelection)
                    for (int n = c - 1; n >= range.Col1 && boxR - boxL - 2 * pad < width
                                        && (align == F1HAlignRight || x0 - boxL < (width - room) / 2 + pad)
                                        && emptyAt(*row, n);
                         --n)
                        boxL = colX[size_t(n - range.Col1)];
            }
            // Placed from x0 and x1, the cell's own span, so empty neighbours do not shift the
            // text.
            double tx;
            if (align == F1HAlignRight)
                tx = x1 - pad - width;
            else if (align == F1HAlignCenter || align == F1HAlignCenterAcrossSelection)
                tx = (x0 + x1 - width) / 2;
            else
                tx = x0 + pad;
            // drawText takes the baseline, not the top. Centred with height 20, ascent 10 and
            // descent 4 it is y + 13, so the text covers y + 3 to y + 17 with 3 left on either
            // side.
            double baseline;
            if (f.VAlign == F1VAlignTop)
                baseline = y + pad / 2 + fc.Metrics.ascent();
            else if (f.VAlign == F1VAlignCenter)
                baseline = y + (h + fc.Metrics.ascent() - fc.Metrics.descent()) / 2;
            else
                baseline = rowBottom - pad / 2 - fc.Metrics.descent();
            // Changing the clip for each cell would be slow, so it is done only for a text that
            // leaves its box. Half a unit is allowed above and below, so that rounding alone does
            // not count as leaving.
            const bool fits = tx >= boxL && tx + width <= boxR && baseline - fc.Metrics.ascent() >= y - 0.5
                              && baseline + fc.Metrics.descent() <= rowBottom + 0.5;
            if (fits) {
                p.drawText(QPointF(tx, baseline), text);
            } else {
                p.save();
                p.setClipRect(QRectF(boxL, y, boxR - boxL, h), Qt::IntersectClip);
                p.drawText(QPointF(tx, baseline), text);
                p.restore();
            }
        }

        // Borders last, over fills and grid lines (the next rows' fills
        // too: a fill reaches to its row's edges).
        for (int c = range.Col1; c <= last; ++c) {
            const TF1Cell &cell = row->Cells[size_t(c - 1)];
            if (cell.Format == 0)
                continue;
            const TF1Format &f = formats.At(cell.Format);
            if (!f.Border[0].Style && !f.Border[1].Style && !f.Border[2].Style && !f.Border[3].Style)
                continue;
            const size_t ci = size_t(c - range.Col1);
            const double x0 = colX[ci], x1 = colX[ci + 1];
            if (x1 <= x0)
                continue;
            // Two neighbours may each put a line on their shared edge. Lines are drawn in the
            // order they are collected, so the cell to the right or below covers the other's.
            if (f.Border[F1SideTop].Style)
                borders.push_back({f.Border[F1SideTop], QPointF(x0, y), QPointF(x1, y)});
            if (f.Border[F1SideBottom].Style)
                borders.push_back({f.Border[F1SideBottom], QPointF(x0, rowBottom), QPointF(x1, rowBottom)});
            if (f.Border[F1SideLeft].Style)
                borders.push_back({f.Border[F1SideLeft], QPointF(x0, y), QPointF(x0, rowBottom)});
            if (f.Border[F1SideRight].Style)
                borders.push_back({f.Border[F1SideRight], QPointF(x1, y), QPointF(x1, rowBottom)});
        }
        y = rowBottom;
    }
    for (const BorderLine &b : borders)
        drawBorder(p, b.Side, b.A, b.B, px);

    if (options.Pictures && !sheet.Objects.empty()) {
        // Positions count fractional cells from the sheet's left and top
        // edges; the range's top left cell sits at rect's top left.
        auto xAt = [&](double pos) {
            // Position 2.5 is the middle of column 3: the whole part plus one is the column, the
            // rest a share of its width.
            const int col = int(std::floor(pos)) + 1;
            const double frac = pos - std::floor(pos);
            // Left of the range the distance is negative: with Col1 at 4, position 1.25 lies in
            // column 2, so the widths of columns 2 and 3 are taken off and a quarter of column 2
            // is added. At Col1 itself the sum is empty and gives 0.
            const double base = col >= range.Col1 ? metrics.ColsWidth(range.Col1, col - 1)
                                                  : -metrics.ColsWidth(col, range.Col1 - 1);
            return rect.left() + base + frac * metrics.ColWidth(col);
        };
        auto yAt = [&](double pos) {
            const int row = int(std::floor(pos)) + 1;
            const double frac = pos - std::floor(pos);
            const double base = row >= range.Row1 ? metrics.RowsHeight(range.Row1, row - 1)
                                                  : -metrics.RowsHeight(row, range.Row1 - 1);
            return rect.top() + base + frac * metrics.RowHeight(row);
        };
        for (const TF1DrawingObject &o : sheet.Objects) {
            if (o.Picture.isNull())
                continue;
            // The image is stretched between its two corners, so it follows the widths of the
            // columns and rows beneath it. If hidden columns leave it no width, it intersects
            // nothing and is skipped.
            const QRectF target(QPointF(xAt(o.X1), yAt(o.Y1)), QPointF(xAt(o.X2), yAt(o.Y2)));
            if (!target.intersects(rect))
                continue;
            p.drawImage(target, o.Picture);
            // Any style above 0 gives the same thin black frame. The brush is cleared first, or
            // drawRect could fill over the picture.
            if (o.LineStyle > 0) {
                QPen pen(Qt::black);
                pen.setWidthF(px);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawRect(target);
            }
        }
    }
    // Pairs with the save before the clip and gives the caller back its clip, font, pen and brush.
    p.restore();
}
