/*
 * Walks each sheet of a workbook from top to bottom, cuts it into bands of rows and each band into
 * ranges of columns, and returns these ranges as the page list. BuildF1Pages makes one
 * TSheetCutter per sheet and asks it for the last row, then for the width used by just those rows,
 * then for the last column, because each answer needs the one before. Pictures named in cells are
 * collected while their page is being made. Rows and columns count from 1, the stored vectors from
 * 0.
 */
#include "orv_lib/rgen_lib/preview/f1pages.h"

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/sheet/render.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/settings/units.h"

#include <algorithm>

namespace f1pages_cpp {

const QString kImagePrefix = QStringLiteral("IMAGE;");

// A length of a cell entry: "." or "," as the decimal separator; 0 when it
// is no number.
double entryNumber(const QString &text)
{
    QString t = text.trimmed();
    // "2,5" gives 2.5, but "1.234,5" becomes "1.234.5", which is no number and gives 0.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

class TSheetCutter
{
public:
    // Only references are kept, so the sheet and the limits must outlive the cutter. A scale of 50
    // gives the factor 0.5, and about twice as many rows fit a page; zero or less counts as 100.
    TSheetCutter(const TF1Sheet &sheet, const TF1PageLimits &limits) : sheet_(sheet), limits_(limits)
    {
        const int percent = sheet.Print.Scale > 0 ? sheet.Print.Scale : 100;
        factor_ = percent / 100.0;
    }

    double RowCm(int row) const { return TwipsToCm(TF1SheetMetrics::RowTwips(sheet_, row)) * factor_; }
    double ColCm(int col) const { return TwipsToCm(1) * TF1SheetMetrics::ColTwips(sheet_, col) * factor_; }

    // The first row break after row; 0 when none.
    int NextBreakAfter(int row) const
    {
        // The binary search needs PageBreaks in ascending order. It looks strictly after row, so a
        // page that begins at a break does not find that break again.
        const auto it = std::upper_bound(sheet_.PageBreaks.begin(), sheet_.PageBreaks.end(), row);
        return it == sheet_.PageBreaks.end() ? 0 : *it;
    }

    int LastRowOfPage(int start, int lastRow) const
    {
        // A break names the first row of the next page: with breaks at 10 and 20 the pages are
        // rows 1-9 and 10-19, and the rows from 20 on are cut by height.
        const int brk = NextBreakAfter(start);
        if (brk > 0 && brk != 2)
            return std::min(brk - 1, lastRow);
        double sum = 0;
        int last = start;
        for (int r = start; r <= lastRow; ++r) {
            sum += RowCm(r);
            // The first row is taken whatever its height, so the caller moves forward. The sum
            // must stay below the limit: with a height of 10 and rows of 5, the second row reaches
            // 10 and goes to the next page.
            if (r > start && !(sum < limits_.PrintableHeight))
                break;
            last = r;
        }
        return last;
    }

    int UsedWidth(int row1, int row2) const
    {
        int used = 0;
        // Rows past the stored ones have no cells. A band without used cells gives 0, and so no
        // page.
        const int stored = std::min(row2, int(sheet_.Rows.size()));
        for (int r = row1; r <= stored; ++r)
            used = std::max(used, sheet_.Rows[size_t(r - 1)].LastUsedCol());
        return used;
    }

    // The last column of the page that begins at column col.
    int LastColumnOfPage(int col, int used) const
    {
        // With a printable width of 10 and columns of 4, 5, 3 and 12, the pages hold columns 1-2,
        // column 3 and column 4: 4 + 5 + 3 is too wide, and 12 does not fit at all.
        double sum = 0;
        int end = col - 1;
        for (int c = col; c <= used; ++c) {
            const double w = ColCm(c);
            if (!(w < limits_.PrintableWidth)) {
                if (end < col)
                    end = c; // a page of its own
                break;
            }
            if (!(sum + w < limits_.PrintableWidth))
                break;
            sum += w;
            end = c;
        }
        // Never before col, even when col lies beyond used, so a caller that goes on at the result
        // plus one always advances.
        return std::max(end, col);
    }

    void ScanPictures(const TF1Page &page, int pageIndex, std::vector<TF1CellPicture> &out) const
    {
        // Height of the page's rows passed so far. A row is added after its cells are read, so a
        // picture starts at the top edge of its cell's row.
        double above = 0;
        const int stored = std::min(page.EndRow, int(sheet_.Rows.size()));
        for (int r = page.StartRow; r <= stored; ++r) {
            const TF1Row &row = sheet_.Rows[size_t(r - 1)];
            const int last = std::min(page.EndColumn, int(row.Cells.size()));
            for (int c = page.StartColumn; c <= last; ++c) {
                const TF1Cell &cell = row.Cells[size_t(c - 1)];
                if (cell.Type() != F1TypeText)
                    continue;
                const QString text = cell.Text();
                if (!text.startsWith(kImagePrefix, Qt::CaseInsensitive))
                    continue;
                TF1CellPicture picture;
                if (!ParseF1CellPicture(text, picture))
                    continue;
                // Only the page and the top come from the cell's place; the left edge is the
                // number in the entry.
                picture.Page = pageIndex;
                picture.Top = above + limits_.TopMargin;
                out.push_back(picture);
            }
            above += RowCm(r);
        }
    }

private:
    const TF1Sheet &sheet_;
    const TF1PageLimits &limits_;
    double factor_ = 1;
};

} // namespace f1pages_cpp

bool ParseF1CellPicture(const QString &entry, TF1CellPicture &picture)
{
    if (!entry.startsWith(f1pages_cpp::kImagePrefix, Qt::CaseInsensitive))
        return false;
    // "IMAGE;logo.png;2;3,5;1" gives the left edge 2, the width 3.5 and the height 1. The strict
    // delimiter keeps blanks in a file name from splitting it.
    TStringList fields;
    fields.SetDelimiter(QLatin1Char(';'));
    fields.SetQuoteChar(QLatin1Char('\''));
    fields.SetStrictDelimiter(true);
    fields.SetDelimitedText(entry);
    // The picture is filled only after this test, so a refused entry leaves it untouched.
    if (fields.Count() < 2 || fields.Strings(1).trimmed().isEmpty())
        return false;
    // Fields missing at the end count as 0.
    const auto number = [&fields](int i) {
        return i < fields.Count() ? f1pages_cpp::entryNumber(fields.Strings(i)) : 0.0;
    };
    picture.FileName = fields.Strings(1).trimmed();
    picture.Left = number(2);
    picture.Width = number(3);
    picture.Height = number(4);
    return true;
}

std::vector<TF1Page> BuildF1Pages(const TF1BookNew &book, const TF1PageLimits &limits,
                                  std::vector<TF1CellPicture> *pictures)
{
    std::vector<TF1Page> pages;
    for (int s = 1; s <= book.NumSheets(); ++s) {
        const TF1Sheet &sheet = book.SheetData(s);
        const f1pages_cpp::TSheetCutter cutter(sheet, limits);
        const int lastRow = sheet.LastRow();
        int row = 1;
        while (row <= lastRow) {
            const int endRow = cutter.LastRowOfPage(row, lastRow);
            // Measured for this band alone, so a wide row elsewhere on the sheet adds no pages
            // here.
            const int used = cutter.UsedWidth(row, endRow);
            int col = 1;
            while (col <= used) {
                const int endCol = cutter.LastColumnOfPage(col, used);
                // The fields of TF1Page begin with the end column and the end row; keep this
                // order.
                const TF1Page page{endCol, endRow, col, row, s};
                // Must run before push_back: until then the size of the list is the index of this
                // page.
                if (pictures)
                    cutter.ScanPictures(page, int(pages.size()), *pictures);
                pages.push_back(page);
                col = endCol + 1;
            }
            row = endRow + 1;
        }
    }
    return pages;
}
