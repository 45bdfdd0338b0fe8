/*
 * Puts a slice's table into a workbook, an exported file or printed pages. Both outputs take their
 * texts from ShownText and tell headers and totals by the cell's kind. The workbook receives real
 * numbers with a format for the measure's kind, so they can still be calculated with. Printing
 * first measures the columns, then cuts the body into runs that fit a page, and draws each page
 * with the headers repeated.
 */
#include "orv_lib/platform/olap/ui/olapoutput.h"

#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sheet/workbook.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPagedPaintDevice>
#include <QtGui/QPainter>

#include <algorithm>
#include <functional>

namespace olapoutput_cpp {

bool isHeader(const TOlapCell &C)
{
    return C.Kind == TOlapCell::Corner || C.Kind == TOlapCell::ColumnHeader || C.Kind == TOlapCell::RowHeader;
}

// The workbook's number format of a measure's values.
QString numberFormat(const TOlapTable &T, const TOlapCell &C)
{
    // A cell with no measure, or one beyond the known kinds, is treated as Float and gets the
    // two-decimal format.
    const TOlapFieldKind kind =
        C.Measure >= 0 && size_t(C.Measure) < T.MeasureKinds.size() ? T.MeasureKinds[size_t(C.Measure)] : TOlapFieldKind::Float;
    switch (kind) {
    case TOlapFieldKind::Integer:
    case TOlapFieldKind::Boolean: return QStringLiteral("0");
    case TOlapFieldKind::Date: return QStringLiteral("dd.mm.yyyy");
    case TOlapFieldKind::Time: return QStringLiteral("h:mm");
    case TOlapFieldKind::DateTime: return QStringLiteral("h:mm dd.mm.yyyy");
    default: return QStringLiteral("#,##0.00");
    }
}

} // namespace olapoutput_cpp

void OlapTableToBook(const TOlapTable &Table, TF1BookNew &Book)
{
    using namespace olapoutput_cpp;
    Book.ResetToOneSheet();
    // The limits are only ever raised, so a book that is already larger keeps its size. Table
    // cells count from 0 and book cells from 1, hence the r + 1 and c + 1 below.
    Book.SetMaxRow(std::max(Book.MaxRow(), Table.RowCount));
    Book.SetMaxCol(std::max(Book.MaxCol(), Table.ColCount));
    for (int r = 0; r < Table.RowCount; ++r)
        for (int c = 0; c < Table.ColCount; ++c) {
            const TOlapCell &cell = Table.At(r, c);
            if (cell.Value) {
                Book.SetNumber(r + 1, c + 1, *cell.Value);
                // The number format goes to the selection, so the cell has to be selected first.
                Book.SetSelection(r + 1, c + 1, r + 1, c + 1);
                Book.SetNumberFormat(numberFormat(Table, cell));
            } else if (!cell.Text.isEmpty()) {
                Book.SetEntry(r + 1, c + 1, Table.ShownText(r, c));
            } else {
                continue;
            }
            if (isHeader(cell) || cell.Kind == TOlapCell::Total) {
                // Selected again because a text cell has not been selected so far, and bold
                // applies to the selection too.
                Book.SetSelection(r + 1, c + 1, r + 1, c + 1);
                Book.SetFontBold(true);
            }
        }
    // Here c counts from 1, so with two header columns, columns 1 and 2 get the larger width.
    for (int c = 1; c <= Table.ColCount; ++c)
        Book.SetColWidth(c, c <= Table.HeaderCols ? 18 * 256 : 14 * 256);
    Book.SetActiveCell(1, 1);
}

void ExportOlapTable(const TOlapTable &Table, const QString &Path)
{
    TF1BookNew book;
    OlapTableToBook(Table, book);
    book.Write(Path, F1FileExcel5);
}

// Returns the number of pages printed, or 0 when the painter can't start on the device.
int PrintOlapTable(const TOlapTable &Table, QPagedPaintDevice &Device, const TOlapPrintLayout &Layout)
{
    using namespace olapoutput_cpp;
    QPainter p;
    if (!p.begin(&Device))
        return 0;
    // Layout in pixels at 96 dots an inch, scaled to the device.
    const double scale = double(Device.logicalDpiX()) / 96.0;
    // From here on all sizes are in 96-dpi units. At 300 dpi the scale is 3.125, so a page 2500
    // dots wide measures 800.
    p.scale(scale, scale);
    const QRectF page(0, 0, Device.width() / scale, Device.height() / scale);
    QFont font = p.font();
    // A pixel size follows the painter's scale like the rest of the layout; a point size would
    // depend on the device's resolution as well.
    font.setPixelSize(11);
    p.setFont(font);
    const QFontMetrics metrics(font);
    const int rowH = Layout.RowHeight;
    const double titleH = Layout.Title.isEmpty() ? 0 : rowH * 1.5;

    // Each column as wide as its widest text, at most MaxColWidth.
    std::vector<int> width(size_t(Table.ColCount), 24);
    for (int r = 0; r < Table.RowCount; ++r)
        for (int c = 0; c < Table.ColCount; ++c)
            width[size_t(c)] = std::max(width[size_t(c)], metrics.horizontalAdvance(Table.ShownText(r, c)) + 6);
    for (int &w : width)
        w = std::min(w, Layout.MaxColWidth);

    // The pages: runs of body columns and rows that fit beside and under
    // the headers.
    const auto runs = [](int First, int Count, double Fixed, double Room, const std::function<double(int)> &Size) {
        std::vector<std::pair<int, int>> out;
        int start = First;
        while (start < Count) {
            double used = Fixed;
            int end = start;
            // The first entry of a run is taken even if it is too big, or start would never
            // advance. With Fixed 100, Room 300 and entries of 80, two fit (260) and a third (340)
            // opens the next run.
            while (end < Count && (end == start || used + Size(end) <= Room))
                used += Size(end++);
            out.emplace_back(start, end);
            start = end;
        }
        // A table without body entries still gets one empty run, so its headers are printed.
        if (out.empty())
            out.emplace_back(First, First);
        return out;
    };
    double headerW = 0;
    for (int c = 0; c < Table.HeaderCols; ++c)
        headerW += width[size_t(c)];
    const double headerH = double(Table.HeaderRows) * rowH;
    const auto colRuns = runs(Table.HeaderCols, Table.ColCount, headerW, page.width(),
                              [&](int c) { return double(width[size_t(c)]); });
    const auto rowRuns = runs(Table.HeaderRows, Table.RowCount, headerH + titleH, page.height(),
                              [&](int) { return double(rowH); });
    int pages = 0;
    // All rows of one column run are printed before the next columns, so 2 column runs and 3 row
    // runs make 6 pages. The painter starts on the first page, so newPage is called only from the
    // second on.
    for (const auto &cr : colRuns)
        for (const auto &rr : rowRuns) {
            if (pages++ > 0)
                Device.newPage();
            if (!Layout.Title.isEmpty()) {
                QFont bold = font;
                bold.setBold(true);
                p.setFont(bold);
                p.drawText(QRectF(0, 0, page.width(), titleH), Qt::AlignLeft | Qt::AlignVCenter, Layout.Title);
                p.setFont(font);
            }
            // Header indexes come first and the run's body after them, so the drawing loop below
            // treats both alike.
            std::vector<int> rows, cols;
            for (int r = 0; r < Table.HeaderRows; ++r)
                rows.push_back(r);
            for (int r = rr.first; r < rr.second; ++r)
                rows.push_back(r);
            for (int c = 0; c < Table.HeaderCols; ++c)
                cols.push_back(c);
            for (int c = cr.first; c < cr.second; ++c)
                cols.push_back(c);
            double y = titleH;
            for (int r : rows) {
                double x = 0;
                for (int c : cols) {
                    const TOlapCell &cell = Table.At(r, c);
                    const QRectF box(x, y, width[size_t(c)], rowH);
                    if (isHeader(cell))
                        p.fillRect(box, QColor(0xec, 0xee, 0xf2));
                    p.setPen(QColor(0xa0, 0xa0, 0xa0));
                    p.drawRect(box);
                    p.setPen(Qt::black);
                    QFont f = font;
                    f.setBold(cell.Kind == TOlapCell::Total || cell.Kind == TOlapCell::Corner);
                    p.setFont(f);
                    // Alignment follows the presence of a number, not the cell's kind. Text cut by
                    // MaxColWidth ends in an ellipsis.
                    const Qt::Alignment align = cell.Value ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter;
                    const QString text = metrics.elidedText(Table.ShownText(r, c), Qt::ElideRight,
                                                            int(box.width()) - 6);
                    p.drawText(box.adjusted(3, 0, -3, 0), int(align), text);
                    x += width[size_t(c)];
                }
                y += rowH;
            }
            p.setFont(font);
        }
    p.end();
    return pages;
}
