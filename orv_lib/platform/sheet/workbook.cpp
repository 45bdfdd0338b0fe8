/*
 * Keeps a workbook in memory as a vector of sheets whose rows, cells and columns are stored only
 * as far as something was set, so readers compare with the vector sizes and fall back to defaults
 * past the end. Callers count sheets, rows and columns from 1; the check functions throw EF1Book
 * before a bad number reaches a vector. Cells hold an index into the book's shared format table,
 * so a format change interns a changed copy, and copying from another book translates indices.
 * Single writes report the cell with Used(), bulk edits call Changed() on the sheet, and most
 * changes to content end in touch().
 */
#include "orv_lib/platform/sheet/workbook.h"

#include "orv_lib/platform/sheet/numberformat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace workbook_detail {

// Marks a source format that copyRange has not translated yet. Zero cannot serve for this, because
// 0 is a real format index.
constexpr uint32_t kUnmapped = std::numeric_limits<uint32_t>::max();

// The book's own starting palette: black, white, the six pure colours, then
// a cube of four levels per component less those eight corners.
void fillDefaultPalette(TF1Color *palette)
{
    // Colours carry red in the low byte and blue in the high one, so 0x0000FF is red and 0xFF0000
    // is blue.
    const TF1Color basic[8] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00};
    int n = 0;
    for (TF1Color c : basic)
        palette[n++] = c;
    // Four levels for three components give 64 colours. Without the eight corners 56 are left,
    // which follow the basic eight; the tests on n end the loops early if the palette is shorter.
    const int levels[4] = {0x00, 0x55, 0xAA, 0xFF};
    for (int b = 0; b < 4 && n < TF1BookNew::kPaletteSize; ++b)
        for (int g = 0; g < 4 && n < TF1BookNew::kPaletteSize; ++g)
            for (int r = 0; r < 4 && n < TF1BookNew::kPaletteSize; ++r) {
                // A corner has each component at 0x00 or 0xFF and is already among the basic
                // colours: r = 3, g = 0, b = 0 would give 0x0000FF a second time.
                const bool corner = (r == 0 || r == 3) && (g == 0 || g == 3) && (b == 0 || b == 3);
                if (!corner)
                    palette[n++] = levels[b] << 16 | levels[g] << 8 | levels[r];
            }
}

QString generalNumber(double v)
{
    // Fifteen significant digits hide binary rounding noise: the sum of 0.1 and 0.2 comes out as
    // 0.3.
    return QString::number(v, 'g', 15);
}

[[noreturn]] void fail(const QString &message)
{
    // Since this does not return, callers may use it as the last statement of a function that has
    // a result, as findObject does.
    throw EF1Book(message);
}

void applySide(TF1BorderSide &side, int style, TF1Color color)
{
    // Style and colour are handled apart, and -1 leaves either one as it is, so a caller can
    // recolour a line without knowing its style.
    if (style != -1)
        side.Style = style & 0xFFFF;
    if (color != -1)
        side.Color = color;
}

// Positions of drawing objects follow inserted and deleted rows or columns.
double shiftedForInsert(double pos, int first, int count)
{
    // Positions count cells from 0 with fractions, so row 5 spans 4.0 to 5.0. Inserting 2 rows at
    // row 5 moves 4.5 to 6.5 and leaves 3.9 alone. A position exactly on the upper edge of the
    // first row moves too.
    return pos >= first - 1 ? pos + count : pos;
}

double shiftedForDelete(double pos, int first, int last)
{
    // Deleting rows 3 to 5 gives a count of 3: position 6.5 becomes 3.5, 1.5 stays, and 3.7, which
    // lies inside the deleted rows, falls back to the cut at 2.
    const int count = last - first + 1;
    if (pos >= last)
        return pos - count;
    if (pos > first - 1)
        return first - 1;
    return pos;
}

// One bit for each side of a range that a cell touches. The values must fit in four bits, because
// changeRange packs them below the format index in its key.
enum : int { EdgeTop = 1, EdgeBottom = 2, EdgeLeft = 4, EdgeRight = 8 };

} // namespace workbook_detail

TF1BookNew::TF1BookNew()
{
    // A book starts with one sheet, and DeleteSheets refuses to remove the last one, so there is a
    // current sheet to work on.
    workbook_detail::fillDefaultPalette(palette_);
    sheets_.emplace_back();
    sheets_.back().Name = QStringLiteral("Sheet1");
}

TF1BookNew::~TF1BookNew() = default;

// ---------------------------------------------------------------- checks

void TF1BookNew::checkRow(int row) const
{
    // The limit is the book's maxRow_, not the number of stored rows, so a row without any data
    // passes.
    if (row < 1 || row > maxRow_)
        workbook_detail::fail(QStringLiteral("Row ") + QString::number(row) + QStringLiteral(" is outside the sheet."));
}

void TF1BookNew::checkCol(int col) const
{
    if (col < 1 || col > maxCol_)
        workbook_detail::fail(QStringLiteral("Column ") + QString::number(col)
                              + QStringLiteral(" is outside the sheet."));
}

void TF1BookNew::checkCell(int row, int col) const
{
    checkRow(row);
    checkCol(col);
}

int TF1BookNew::checkSheet(int sheet) const
{
    // Takes the caller's number from 1 and returns the index into sheets_ from 0; use the result,
    // not the argument, for indexing.
    if (sheet < 1 || sheet > NumSheets())
        workbook_detail::fail(QStringLiteral("The workbook has no sheet ") + QString::number(sheet)
                              + QStringLiteral("."));
    return sheet - 1;
}

// A range with its -1 pairs replaced by the used rows or columns of s.
TF1Range TF1BookNew::resolve(const TF1Sheet &s, int row1, int col1, int row2, int col2) const
{
    // One -1 in a pair is enough to select the whole used extent in that direction. With LastCol()
    // at 7, rows 5 to 2 and columns -1 to -1 become rows 2 to 5 and columns 1 to 7.
    TF1Range r{row1, col1, row2, col2};
    if (row1 == -1 || row2 == -1) {
        r.Row1 = 1;
        // An empty sheet still yields row 1, so the result has at least one row and Row1 <= Row2
        // holds.
        r.Row2 = std::max(1, s.LastRow());
    } else {
        checkRow(row1);
        checkRow(row2);
    }
    if (col1 == -1 || col2 == -1) {
        r.Col1 = 1;
        r.Col2 = std::max(1, s.LastCol());
    } else {
        checkCol(col1);
        checkCol(col2);
    }
    // Corners may come in either order; after the swaps callers can loop upwards and take Row2 -
    // Row1 + 1 as a count.
    if (r.Row1 > r.Row2)
        std::swap(r.Row1, r.Row2);
    if (r.Col1 > r.Col2)
        std::swap(r.Col1, r.Col2);
    return r;
}

// ---------------------------------------------------------------- book

void TF1BookNew::CopySheet(const TF1BookNew &source, int sourceSheet, int targetSheet)
{
    // Both numbers are checked before anything changes, each against its own book.
    const int from = source.checkSheet(sourceSheet);
    const int to = checkSheet(targetSheet);
    // Working on a full copy lets source and target be in the same book, or even be the same
    // sheet.
    TF1Sheet copy = source.sheets_[size_t(from)];
    // Format indices mean nothing in another book's table, so each is looked up in the source and
    // interned here. Index 0 may stay only when both books have equal default formats; otherwise
    // the cell would take on this book's default.
    if (&source != this)
        for (TF1Row &row : copy.Rows)
            for (TF1Cell &cell : row.Cells)
                if (cell.Format != 0 || !(source.formats_.Default() == formats_.Default()))
                    cell.Format = formats_.Intern(source.formats_.At(cell.Format));
    // The target keeps its own name; only the content is replaced.
    copy.Name = sheets_[size_t(to)].Name;
    // The copied objects keep their ids, so the counter has to pass them: with ids 3 and 9 the
    // next picture gets at least 10. Otherwise AddPicture could hand out an id that this sheet
    // already uses.
    for (const TF1DrawingObject &o : copy.Objects)
        nextObjectId_ = std::max(nextObjectId_, o.Id + 1);
    copy.Changed();
    sheets_[size_t(to)] = std::move(copy);
    modified_ = true;
}

void TF1BookNew::CopyBook(TF1BookHandle source)
{
    if (!source)
        workbook_detail::fail(QStringLiteral("No workbook to copy from."));
    // Copying a book onto itself changes nothing and does not reach touch().
    if (source == this)
        return;
    // Sheets and format table are taken over together, so the format indices in the cells stay
    // valid without the translation that CopySheet needs.
    sheets_ = source->sheets_;
    current_ = source->current_;
    formats_ = source->formats_;
    std::copy(source->palette_, source->palette_ + kPaletteSize, palette_);
    maxRow_ = source->maxRow_;
    maxCol_ = source->maxCol_;
    colWidthUnits_ = source->colWidthUnits_;
    nextObjectId_ = source->nextObjectId_;
    // The settings are copied one by one; a new one travels with the book only when it gets a line
    // here.
    ShowColHeading = source->ShowColHeading;
    ShowRowHeading = source->ShowRowHeading;
    ShowGridLines = source->ShowGridLines;
    ShowHScrollBar = source->ShowHScrollBar;
    ShowVScrollBar = source->ShowVScrollBar;
    AllowInCellEditing = source->AllowInCellEditing;
    ShowEditBar = source->ShowEditBar;
    AllowDesigner = source->AllowDesigner;
    MousePointer = source->MousePointer;
    ShowSelections = source->ShowSelections;
    Title = source->Title;
    TableName = source->TableName;
    touch();
}

void TF1BookNew::ResetToOneSheet()
{
    // The default format is saved first because the new table replaces it. Palette, sheet limits,
    // column width units and the object id counter are not reset.
    const TF1Format def = formats_.Default();
    sheets_.clear();
    sheets_.emplace_back();
    sheets_.back().Name = QStringLiteral("Sheet1");
    current_ = 0;
    formats_ = TF1FormatTable();
    formats_.SetDefault(def);
    touch();
}

void TF1BookNew::SetSheet(int sheet)
{
    // Only the index changes, and only after the check, so a bad number leaves the current sheet
    // as it was. Calls without a sheet number work on the new sheet from here on.
    current_ = checkSheet(sheet);
}

QString TF1BookNew::uniqueSheetName() const
{
    // Finds the lowest free number, ignoring case: beside "Sheet1" and "sheet3" the result is
    // "Sheet2". The loop ends because the number of sheets is finite.
    for (int k = 1;; ++k) {
        const QString name = QStringLiteral("Sheet") + QString::number(k);
        const bool taken = std::any_of(sheets_.begin(), sheets_.end(), [&](const TF1Sheet &s) {
            return s.Name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!taken)
            return name;
    }
}

void TF1BookNew::InsertSheets(int first, int count)
{
    // The position just past the last sheet is allowed and appends.
    if (first < 1 || first > NumSheets() + 1 || count < 1)
        workbook_detail::fail(QStringLiteral("Cannot insert ") + QString::number(count)
                              + QStringLiteral(" sheets at ") + QString::number(first) + QStringLiteral("."));
    for (int i = 0; i < count; ++i) {
        TF1Sheet s;
        // The name is chosen before the sheet goes in, and each inserted sheet counts for the next
        // one, so two sheets added to a book with just Sheet1 become Sheet2 and Sheet3.
        s.Name = uniqueSheetName();
        sheets_.insert(sheets_.begin() + (first - 1 + i), std::move(s));
    }
    // Keeps the same sheet current. If the third sheet (index 2) is current and two sheets go in
    // at 3, the index becomes 4.
    if (current_ >= first - 1)
        current_ += count;
    touch();
}

void TF1BookNew::DeleteSheets(int first, int count)
{
    if (first < 1 || count < 1 || first + count - 1 > NumSheets())
        workbook_detail::fail(QStringLiteral("Cannot delete ") + QString::number(count)
                              + QStringLiteral(" sheets from ") + QString::number(first) + QStringLiteral("."));
    // Tested after the range check, so only a request for all sheets ends here.
    if (count >= NumSheets())
        workbook_detail::fail(QStringLiteral("A workbook keeps at least one sheet."));
    sheets_.erase(sheets_.begin() + (first - 1), sheets_.begin() + (first - 1 + count));
    // Deleting sheets 2 and 3 of five moves a current index of 4 to 2, which is still the same
    // sheet. A current index of 2 was deleted itself and falls to 1, the sheet that followed the
    // gap, or to the last sheet if none followed. Index 0 stays.
    if (current_ >= first - 1 + count)
        current_ -= count;
    else if (current_ >= first - 1)
        current_ = std::min(first - 1, NumSheets() - 1);
    touch();
}

QString TF1BookNew::SheetName(int sheet) const
{
    return sheets_[size_t(checkSheet(sheet))].Name;
}

void TF1BookNew::SetSheetName(int sheet, const QString &name)
{
    const int i = checkSheet(sheet);
    if (name.isEmpty())
        workbook_detail::fail(QStringLiteral("A sheet name cannot be empty."));
    sheets_[size_t(i)].Name = name;
    touch();
}

QStringList TF1BookNew::SheetNames() const
{
    QStringList names;
    for (const TF1Sheet &s : sheets_)
        names << s.Name;
    return names;
}

void TF1BookNew::SetMaxRow(int rows)
{
    if (rows < 1)
        workbook_detail::fail(QStringLiteral("A sheet has at least one row."));
    // Changes only the limit that the checks and the inserting and copying calls use; stored rows
    // are not touched.
    maxRow_ = rows;
}

void TF1BookNew::SetMaxCol(int cols)
{
    if (cols < 1)
        workbook_detail::fail(QStringLiteral("A sheet has at least one column."));
    maxCol_ = cols;
}

void TF1BookNew::SetDefaultFont(const QString &name, int sizeTwips, int charSet)
{
    // Changes the default inside the format table, so no cell is visited here. Name, size and
    // character set are replaced, the rest of the default stays.
    TF1Format f = formats_.Default();
    f.FontName = name;
    f.FontSize = sizeTwips;
    f.FontCharSet = charSet;
    formats_.SetDefault(f);
    touch();
}

const TF1Sheet &TF1BookNew::SheetData(int sheet) const
{
    // The reference points into sheets_ and does not outlive an insertion or removal of sheets.
    return sheets_[size_t(checkSheet(sheet))];
}

// ---------------------------------------------------------------- cells

void TF1BookNew::SetEntry(int row, int col, const QString &text)
{
    checkCell(row, col);
    TF1Sheet &s = sheet();
    // Empty text removes the value but keeps the cell and its format. A cell that does not exist
    // is not created for this.
    if (text.isEmpty()) {
        if (s.CellAt(row, col)) {
            TF1Cell &c = s.EnsureCell(row, col);
            c.ClearValue();
            s.Changed();
        }
        touch();
        return;
    }
    TF1Cell &c = s.EnsureCell(row, col);
    // Text that is too long is cut one character short of the limit and gets an ellipsis, so the
    // result has exactly kMaxEntryLength characters and the cut can be seen.
    if (text.size() > kMaxEntryLength)
        c.SetText(text.left(kMaxEntryLength - 1) + QChar(0x2026));
    else
        c.SetText(text);
    // Used() comes after the value is set and reports the cell to the sheet; the other single
    // value setters follow the same order.
    s.Used(row, col);
    touch();
}

QString TF1BookNew::Entry(int row, int col) const
{
    const TF1Cell *c = Cell(row, col);
    if (!c)
        return QString();
    // Gives the value in a form for editing, without the cell's number format, and a formula with
    // its equals sign. TextAt gives the formatted form for display.
    switch (c->Type()) {
    case F1TypeText:
        return c->Text();
    case F1TypeNumber:
        return workbook_detail::generalNumber(c->Number());
    case F1TypeFormula:
        return QStringLiteral("=") + c->Text();
    default:
        return QString();
    }
}

QString TF1BookNew::TextAt(int row, int col) const
{
    const TF1Cell *c = Cell(row, col);
    if (!c)
        return QString();
    if (c->Type() == F1TypeText)
        return FormatF1Text(c->Text(), formats_.At(c->Format).NumberFormat);
    if (c->Type() == F1TypeNumber)
        return FormatF1Number(c->Number(), formats_.At(c->Format).NumberFormat);
    return QString(); // empty, or a formula that is never computed
}

void TF1BookNew::SetFormula(int row, int col, const QString &formula)
{
    checkCell(row, col);
    // An empty formula clears the value through SetEntry, so the format stays and no cell is
    // created.
    if (formula.isEmpty()) {
        SetEntry(row, col, QString());
        return;
    }
    TF1Sheet &s = sheet();
    TF1Cell &c = s.EnsureCell(row, col);
    // Entry() puts the equals sign before the stored text, so the formula is expected without one
    // here.
    c.SetFormula(formula);
    s.Used(row, col);
    touch();
}

QString TF1BookNew::Formula(int row, int col) const
{
    const TF1Cell *c = Cell(row, col);
    return c && c->Type() == F1TypeFormula ? c->Text() : QString();
}

void TF1BookNew::SetNumber(int row, int col, double value)
{
    checkCell(row, col);
    // Tested before EnsureCell, so a refused number leaves no empty cell behind.
    if (!std::isfinite(value))
        workbook_detail::fail(QStringLiteral("A cell cannot hold an infinite number or NaN."));
    TF1Sheet &s = sheet();
    TF1Cell &c = s.EnsureCell(row, col);
    c.SetNumber(value);
    s.Used(row, col);
    touch();
}

double TF1BookNew::Number(int row, int col) const
{
    const TF1Cell *c = Cell(row, col);
    // A missing cell reads as 0; use CellType to tell it from a stored zero.
    return c ? c->Number() : 0.0;
}

int TF1BookNew::CellType(int row, int col) const
{
    const TF1Cell *c = Cell(row, col);
    return c ? c->Type() : int(F1TypeEmpty);
}

const TF1Cell *TF1BookNew::Cell(int row, int col) const
{
    // Null means that the position is on the sheet but has no stored cell. The pointer leads into
    // the sheet's vectors, so do not keep it across calls that add, move or delete cells.
    checkCell(row, col);
    return sheet().CellAt(row, col);
}

int TF1BookNew::LastColForRow(int row) const
{
    checkRow(row);
    const TF1Sheet &s = sheet();
    // A row past the stored ones has nothing in it and gives 0, which is no valid column.
    return size_t(row) <= s.Rows.size() ? s.Rows[size_t(row - 1)].LastUsedCol() : 0;
}

int TF1BookNew::LastRow() const
{
    return sheet().LastRow();
}

int TF1BookNew::LastCol() const
{
    return sheet().LastCol();
}

// ---------------------------------------------------------------- ranges

void TF1BookNew::CopyRange(int dRow1, int dCol1, int dRow2, int dCol2, TF1BookHandle source, int sRow1, int sCol1,
                           int sRow2, int sCol2)
{
    // Must come before the next call, which already asks the source for its current sheet while
    // the arguments are built.
    if (!source)
        workbook_detail::fail(QStringLiteral("No workbook to copy from."));
    CopyRangeBetweenSheets(Sheet(), dRow1, dCol1, dRow2, dCol2, source, source->Sheet(), sRow1, sCol1, sRow2,
                           sCol2);
}

// The two unnamed parameters are the lower right corner of the target, which is ignored: the
// source range alone decides the size. Copying source rows 2 to 4 to row 10 fills rows 10 to 12.
void TF1BookNew::CopyRangeBetweenSheets(int dSheet, int dRow1, int dCol1, int, int, TF1BookHandle source,
                                        int sSheet, int sRow1, int sCol1, int sRow2, int sCol2)
{
    if (!source)
        workbook_detail::fail(QStringLiteral("No workbook to copy from."));
    TF1Sheet &dst = sheets_[size_t(checkSheet(dSheet))];
    const TF1Sheet &src = source->sheets_[size_t(source->checkSheet(sSheet))];
    copyRange(dst, dRow1, dCol1, *source, src, sRow1, sCol1, sRow2, sCol2);
}

// Copies values and formats, and for whole rows or columns also heights, widths and hidden flags.
// All checks on range and fit come before the first write, so a call that fails them leaves the
// target unchanged.
void TF1BookNew::copyRange(TF1Sheet &dst, int dRow1, int dCol1, const TF1BookNew &srcBook, const TF1Sheet &srcSheet,
                           int sRow1, int sCol1, int sRow2, int sCol2)
{
    // The names are crossed on purpose: open columns mean that rows are copied whole, open rows
    // mean that columns are. With both open the whole sheet is copied.
    const bool wholeRows = sCol1 == -1 || sCol2 == -1;
    const bool wholeCols = sRow1 == -1 || sRow2 == -1;
    int r1 = sRow1, r2 = sRow2, c1 = sCol1, c2 = sCol2;
    if (wholeCols) {
        r1 = 1;
        // For a whole sheet the stored rows count, not just the used ones, so that heights and
        // hidden flags of empty rows further down travel too. On an empty sheet r2 is 0 and the
        // row loop does not run.
        r2 = wholeRows ? int(srcSheet.Rows.size()) : srcSheet.LastRow();
    } else {
        srcBook.checkRow(r1);
        srcBook.checkRow(r2);
        if (r1 > r2)
            std::swap(r1, r2);
    }
    if (wholeRows) {
        c1 = 1;
        // Columns may have a width but no content: with LastCol() at 4 and six stored columns, c2
        // is 6.
        c2 = std::max(srcSheet.LastCol(), int(srcSheet.Cols.size()));
    } else {
        srcBook.checkCol(c1);
        srcBook.checkCol(c2);
        if (c1 > c2)
            std::swap(c1, c2);
    }
    // An open target starts at the first row or column.
    const int dr1 = dRow1 == -1 ? 1 : dRow1;
    const int dc1 = dCol1 == -1 ? 1 : dCol1;
    checkCell(dr1, dc1);
    // Source rows 3 to 7 placed at row 10 end at 14, which must not pass maxRow_. An empty source
    // has r2 below r1 and needs no room.
    if (r2 >= r1 && dr1 + (r2 - r1) > maxRow_)
        workbook_detail::fail(QStringLiteral("The copied rows do not fit on the sheet."));
    if (c2 >= c1 && dc1 + (c2 - c1) > maxCol_)
        workbook_detail::fail(QStringLiteral("The copied columns do not fit on the sheet."));

    // A copy within one sheet reads from a snapshot of the source rows.
    TF1Sheet snapshot;
    // Without the snapshot an overlapping copy would read cells that it has just overwritten, and
    // growing dst.Rows could move the rows being read. Other sheets need no copy.
    const TF1Sheet *src = &srcSheet;
    int rowBase = 0; // source row r is src->Rows[r - 1 - rowBase]
    if (&srcSheet == &dst) {
        // Both ends are cut to the stored rows. Copying rows 5 to 8 of a sheet with six rows gives
        // from = 4 and to = 6, so row 5 is entry 0 of the snapshot and rowBase is 4.
        const size_t from = std::min(srcSheet.Rows.size(), size_t(std::max(r1, 1) - 1));
        const size_t to = std::min(srcSheet.Rows.size(), size_t(std::max(r2, 0)));
        snapshot.Rows.assign(srcSheet.Rows.begin() + ptrdiff_t(from), srcSheet.Rows.begin() + ptrdiff_t(to));
        snapshot.Cols = srcSheet.Cols;
        src = &snapshot;
        rowBase = int(from);
    }

    const bool sameBook = &srcBook == this;
    // Source index to index in this book, filled on demand: only formats that the copied cells use
    // get into this book's table, and each is interned once per call.
    std::vector<uint32_t> formatMap;
    auto mapFormat = [&](uint32_t f) -> uint32_t {
        if (sameBook)
            return f;
        // Grows to the full size of the source table at once where possible, so further formats
        // seldom need another resize.
        if (f >= formatMap.size())
            formatMap.resize(std::max(size_t(f) + 1, srcBook.formats_.Count()), workbook_detail::kUnmapped);
        uint32_t &m = formatMap[f];
        if (m == workbook_detail::kUnmapped)
            m = formats_.Intern(srcBook.formats_.At(f));
        return m;
    };
    auto copyCell = [&](TF1Cell &to, const TF1Cell &from) {
        // The assignment brings along the source's index, which has to be replaced before the cell
        // is complete.
        to = from;
        to.Format = mapFormat(from.Format);
    };

    const TF1Cell blank;
    for (int r = r1; r <= r2; ++r) {
        const size_t si = size_t(r - 1 - rowBase);
        // Null stands for a source row past the stored ones; its cells count as blank and still
        // erase what the target has.
        const TF1Row *sr = si < src->Rows.size() ? &src->Rows[si] : nullptr;
        const int dr = dr1 + (r - r1);
        const bool dstExists = size_t(dr) <= dst.Rows.size();
        // Nothing to copy and nothing to erase, so the target is not lengthened.
        if (!sr && !dstExists)
            continue;
        if (wholeRows) {
            TF1Row &d = dst.EnsureRow(dr);
            // A missing source row resets the target to the default height (-1) and makes it
            // visible.
            d.Height = sr ? sr->Height : -1;
            d.Hidden = sr && sr->Hidden;
            // Whole rows starting in column 1 replace the complete cell vector, so old target
            // cells further right vanish as well. With another start column the cells before it
            // must survive, and the loop below does the work.
            if (dc1 == 1) {
                const size_t n = sr ? sr->Cells.size() : 0;
                d.Cells.resize(n);
                for (size_t c = 0; c < n; ++c)
                    copyCell(d.Cells[c], sr->Cells[c]);
                continue;
            }
        }
        const size_t srcCells = sr ? sr->Cells.size() : 0;
        TF1Row *d = dstExists ? &dst.Rows[size_t(dr - 1)] : nullptr;
        // Columns past the end of both rows stay empty on either side.
        const int cLast = wholeRows ? std::max(int(srcCells), d ? int(d->Cells.size()) - (dc1 - 1) : 0) : c2;
        for (int c = c1; c <= cLast; ++c) {
            const TF1Cell &from = size_t(c) <= srcCells ? sr->Cells[size_t(c - 1)] : blank;
            const int dc = dc1 + (c - c1);
            if (dc > maxCol_)
                break;
            // A blank cell is written only over an existing one, to erase it. Skipping the rest
            // keeps short rows short.
            if (from.IsBlank() && (!d || size_t(dc) > d->Cells.size()))
                continue;
            TF1Cell &to = dst.EnsureCell(dr, dc);
            // EnsureCell may lengthen dst.Rows and so move the rows in memory; the old pointer
            // must not be used after it.
            d = &dst.Rows[size_t(dr - 1)];
            copyCell(to, from);
        }
    }
    if (wholeCols) {
        for (int c = c1; c <= c2; ++c) {
            const int dc = dc1 + (c - c1);
            if (dc > maxCol_)
                break;
            const TF1Column from = size_t(c) <= src->Cols.size() ? src->Cols[size_t(c - 1)] : TF1Column();
            // A default column need not be stored where the target has none. Where one exists it
            // is overwritten, so its old width and hidden flag do not stay.
            if (size_t(dc) > dst.Cols.size() && from.Width < 0 && !from.Hidden)
                continue;
            TF1Column &to = dst.EnsureCol(dc);
            // Widths are kept in twips, so a copy between books with other
            // width units keeps what the columns measure.
            to = from;
        }
    }
    dst.Changed();
    touch();
}

void TF1BookNew::ClearRange(int row1, int col1, int row2, int col2, int kind)
{
    if (kind != F1ClearAll && kind != F1ClearFormats && kind != F1ClearValues)
        workbook_detail::fail(QStringLiteral("Unknown kind of clearing: ") + QString::number(kind) + QStringLiteral("."));
    TF1Sheet &s = sheet();
    const TF1Range r = resolve(s, row1, col1, row2, col2);
    // For open columns each row is cleared to its own end, because a row may store cells to the
    // right of the sheet's last used column.
    const bool allCols = col1 == -1 || col2 == -1;
    // Cut to the stored rows, and below to the stored cells, so clearing never makes the sheet
    // grow.
    const int lastRow = std::min(r.Row2, int(s.Rows.size()));
    for (int row = r.Row1; row <= lastRow; ++row) {
        TF1Row &rw = s.Rows[size_t(row - 1)];
        const int lastCol = allCols ? int(rw.Cells.size()) : std::min(r.Col2, int(rw.Cells.size()));
        for (int c = r.Col1; c <= lastCol; ++c) {
            TF1Cell &cell = rw.Cells[size_t(c - 1)];
            // F1ClearValues keeps the formats, F1ClearFormats keeps the values, and F1ClearAll
            // passes both tests. Format 0 is what a cell without settings has.
            if (kind != F1ClearFormats) {
                cell.ClearValue();
            }
            if (kind != F1ClearValues)
                cell.Format = 0;
        }
    }
    s.Changed();
    touch();
}

// Makes room on the current sheet. F1ShiftRows and F1ShiftColumns move whole rows or columns and
// look at one pair of numbers only; the other two kinds move just the cells beside or below the
// range, and leave row heights, column widths, page breaks and drawing objects alone.
void TF1BookNew::InsertRange(int row1, int col1, int row2, int col2, int shift)
{
    TF1Sheet &s = sheet();
    switch (shift) {
    case F1ShiftRows: {
        checkRow(row1);
        checkRow(row2);
        const int first = std::min(row1, row2), count = std::abs(row2 - row1) + 1;
        // Behind the stored rows everything is default already, so nothing needs to move there.
        if (size_t(first - 1) < s.Rows.size()) {
            s.Rows.insert(s.Rows.begin() + (first - 1), size_t(count), TF1Row());
            // Rows pushed past the end of the sheet are dropped with their content.
            if (s.Rows.size() > size_t(maxRow_))
                s.Rows.resize(size_t(maxRow_));
        }
        std::vector<int> breaks;
        // Breaks from the first inserted row on move by the same amount, so the list stays sorted,
        // as the binary searches in the page break functions need. Inserting 3 rows at 8 moves a
        // break from 10 to 13.
        for (int b : s.PageBreaks) {
            const int nb = b >= first ? b + count : b;
            if (nb <= maxRow_)
                breaks.push_back(nb);
        }
        s.PageBreaks = std::move(breaks);
        // Each end moves by itself, so an object across the insertion point is stretched: with 2
        // rows inserted at row 5, Y1 = 2.5 stays while Y2 = 6 becomes 8.
        for (TF1DrawingObject &o : s.Objects) {
            o.Y1 = workbook_detail::shiftedForInsert(o.Y1, first, count);
            o.Y2 = workbook_detail::shiftedForInsert(o.Y2, first, count);
        }
        break;
    }
    case F1ShiftColumns: {
        checkCol(col1);
        checkCol(col2);
        const int first = std::min(col1, col2), count = std::abs(col2 - col1) + 1;
        // Rows have different lengths; one that ends before the insertion point is left as it is.
        for (TF1Row &rw : s.Rows)
            if (size_t(first - 1) < rw.Cells.size()) {
                rw.Cells.insert(rw.Cells.begin() + (first - 1), size_t(count), TF1Cell());
                if (rw.Cells.size() > size_t(maxCol_))
                    rw.Cells.resize(size_t(maxCol_));
            }
        // Widths and hidden flags are stored apart from the cells and have to move with them.
        if (size_t(first - 1) < s.Cols.size()) {
            s.Cols.insert(s.Cols.begin() + (first - 1), size_t(count), TF1Column());
            if (s.Cols.size() > size_t(maxCol_))
                s.Cols.resize(size_t(maxCol_));
        }
        for (TF1DrawingObject &o : s.Objects) {
            o.X1 = workbook_detail::shiftedForInsert(o.X1, first, count);
            o.X2 = workbook_detail::shiftedForInsert(o.X2, first, count);
        }
        break;
    }
    case F1ShiftHorizontal: {
        const TF1Range r = resolve(s, row1, col1, row2, col2);
        // The width of the range is the distance: inserting at columns 2 to 4 moves the cells from
        // column 2 on by three places.
        const int count = r.Col2 - r.Col1 + 1;
        const int lastRow = std::min(r.Row2, int(s.Rows.size()));
        for (int row = r.Row1; row <= lastRow; ++row) {
            std::vector<TF1Cell> &cells = s.Rows[size_t(row - 1)].Cells;
            if (size_t(r.Col1 - 1) < cells.size()) {
                cells.insert(cells.begin() + (r.Col1 - 1), size_t(count), TF1Cell());
                if (cells.size() > size_t(maxCol_))
                    cells.resize(size_t(maxCol_));
            }
        }
        break;
    }
    case F1ShiftVertical: {
        const TF1Range r = resolve(s, row1, col1, row2, col2);
        const int count = r.Row2 - r.Row1 + 1;
        const int last = int(s.Rows.size());
        if (last >= r.Row1)
            s.EnsureRow(std::min(last + count, maxRow_)); // no reallocation while moving
        // Goes from the bottom up, so a target row has given its own cells away before it is
        // filled. For rows 3 to 4 with ten stored rows, 10 moves to 12 and so on down to 3, which
        // moves to 5. The start is capped so that row + count stays on the sheet.
        for (int row = std::min(last, maxRow_ - count); row >= r.Row1; --row) {
            for (int c = r.Col1; c <= r.Col2 && size_t(c) <= s.Rows[size_t(row - 1)].Cells.size(); ++c) {
                TF1Cell &from = s.Rows[size_t(row - 1)].Cells[size_t(c - 1)];
                // The source is set to an empty cell explicitly, because a moved-from object need
                // not be blank.
                TF1Cell moved = std::move(from);
                from = TF1Cell();
                // A blank cell is moved only where it has to replace an existing one; otherwise it
                // would create a cell for nothing.
                if (!moved.IsBlank() || s.CellAt(row + count, c))
                    s.EnsureCell(row + count, c) = std::move(moved);
            }
        }
        break;
    }
    default:
        workbook_detail::fail(QStringLiteral("Unknown kind of shift: ") + QString::number(shift) + QStringLiteral("."));
    }
    s.Changed();
    touch();
}

// The counterpart of InsertRange, with the same four kinds and the same use of the arguments. What
// lies behind the range closes up.
void TF1BookNew::DeleteRange(int row1, int col1, int row2, int col2, int shift)
{
    TF1Sheet &s = sheet();
    switch (shift) {
    case F1ShiftRows: {
        checkRow(row1);
        checkRow(row2);
        const int first = std::min(row1, row2), last = std::max(row1, row2), count = last - first + 1;
        // Only stored rows can be erased, so the end is cut to their number; a range wholly behind
        // them needs no erasing.
        if (size_t(first - 1) < s.Rows.size())
            s.Rows.erase(s.Rows.begin() + (first - 1),
                         s.Rows.begin() + ptrdiff_t(std::min(s.Rows.size(), size_t(last))));
        std::vector<int> breaks;
        // Breaks inside the deleted rows go away. Deleting rows 4 to 6 turns breaks at 2, 5 and 9
        // into 2 and 6, still in order.
        for (int b : s.PageBreaks) {
            if (b < first)
                breaks.push_back(b);
            else if (b > last)
                breaks.push_back(b - count);
        }
        s.PageBreaks = std::move(breaks);
        // An object that lies wholly inside the deleted rows is not removed; both ends land on the
        // cut, which leaves it without height.
        for (TF1DrawingObject &o : s.Objects) {
            o.Y1 = workbook_detail::shiftedForDelete(o.Y1, first, last);
            o.Y2 = workbook_detail::shiftedForDelete(o.Y2, first, last);
        }
        break;
    }
    case F1ShiftColumns: {
        checkCol(col1);
        checkCol(col2);
        const int first = std::min(col1, col2), last = std::max(col1, col2);
        for (TF1Row &rw : s.Rows)
            if (size_t(first - 1) < rw.Cells.size())
                rw.Cells.erase(rw.Cells.begin() + (first - 1),
                               rw.Cells.begin() + ptrdiff_t(std::min(rw.Cells.size(), size_t(last))));
        if (size_t(first - 1) < s.Cols.size())
            s.Cols.erase(s.Cols.begin() + (first - 1),
                         s.Cols.begin() + ptrdiff_t(std::min(s.Cols.size(), size_t(last))));
        for (TF1DrawingObject &o : s.Objects) {
            o.X1 = workbook_detail::shiftedForDelete(o.X1, first, last);
            o.X2 = workbook_detail::shiftedForDelete(o.X2, first, last);
        }
        break;
    }
    case F1ShiftHorizontal: {
        const TF1Range r = resolve(s, row1, col1, row2, col2);
        const int lastRow = std::min(r.Row2, int(s.Rows.size()));
        for (int row = r.Row1; row <= lastRow; ++row) {
            std::vector<TF1Cell> &cells = s.Rows[size_t(row - 1)].Cells;
            // Each row closes up to the left for itself, and one that ends before the range is
            // skipped.
            if (size_t(r.Col1 - 1) < cells.size())
                cells.erase(cells.begin() + (r.Col1 - 1),
                            cells.begin() + ptrdiff_t(std::min(cells.size(), size_t(r.Col2))));
        }
        break;
    }
    case F1ShiftVertical: {
        const TF1Range r = resolve(s, row1, col1, row2, col2);
        const int count = r.Row2 - r.Row1 + 1;
        const int last = int(s.Rows.size());
        // Goes from the top down, so each row is read before it is overwritten. Deleting rows 3 to
        // 4 of ten moves 5 to 3 and so on up to 10, which moves to 8; rows 9 and 10 have no source
        // and are emptied. The rows themselves stay, with their heights.
        for (int row = r.Row1; row <= last; ++row) {
            TF1Row &to = s.Rows[size_t(row - 1)];
            for (int c = r.Col1; c <= r.Col2; ++c) {
                TF1Cell *from = row + count <= last && size_t(c) <= s.Rows[size_t(row + count - 1)].Cells.size()
                                    ? &s.Rows[size_t(row + count - 1)].Cells[size_t(c - 1)]
                                    : nullptr;
                if (from) {
                    TF1Cell moved = std::move(*from);
                    *from = TF1Cell();
                    s.EnsureCell(row, c) = std::move(moved);
                } else if (size_t(c) <= to.Cells.size()) {
                    // Without a source the old cell must still be blanked, or it would remain
                    // above the moved ones.
                    to.Cells[size_t(c - 1)] = TF1Cell();
                }
            }
        }
        break;
    }
    default:
        workbook_detail::fail(QStringLiteral("Unknown kind of shift: ") + QString::number(shift) + QStringLiteral("."));
    }
    s.Changed();
    touch();
}

// ---------------------------------------------------------------- selection and formats

int TF1BookNew::Row() const
{
    return view().Row;
}

int TF1BookNew::Col() const
{
    return view().Col;
}

void TF1BookNew::SetActiveCell(int row, int col)
{
    checkCell(row, col);
    view().Row = row;
    view().Col = col;
    // Moving the active cell also reduces the selection to that cell; ExtendSelection keeps the
    // active cell instead.
    view().Selection = TF1Range{row, col, row, col};
}

TF1Range TF1BookNew::Selection() const
{
    return view().Selection;
}

void TF1BookNew::SetSelection(int row1, int col1, int row2, int col2)
{
    // A pair must be -1 on both sides or on neither: a single -1 goes to checkRow and throws.
    if (row1 != -1 || row2 != -1) {
        checkRow(row1);
        checkRow(row2);
    }
    if (col1 != -1 || col2 != -1) {
        checkCol(col1);
        checkCol(col2);
    }
    TF1Range r{row1, col1, row2, col2};
    if (r.Row1 > r.Row2)
        std::swap(r.Row1, r.Row2);
    if (r.Col1 > r.Col2)
        std::swap(r.Col1, r.Col2);
    // Open pairs are stored as -1 and resolved only when the selection is used, so a selection of
    // whole columns follows the used rows as they change.
    view().Selection = r;
    // The active cell becomes the upper left corner, with 1 in an open direction.
    view().Row = r.Row1 == -1 ? 1 : r.Row1;
    view().Col = r.Col1 == -1 ? 1 : r.Col1;
}

void TF1BookNew::ExtendSelection(int row, int col)
{
    checkCell(row, col);
    // The active cell is the fixed corner. With row 5, column 2 active, extending to row 3, column
    // 4 selects rows 3 to 5 and columns 2 to 4, and a later call starts again from the same cell.
    TF1Range r{std::min(row, view().Row), std::min(col, view().Col), std::max(row, view().Row),
               std::max(col, view().Col)};
    view().Selection = r;
}

TF1Format TF1BookNew::CellFormat(int row, int col) const
{
    const TF1Cell *c = Cell(row, col);
    // A missing cell has format 0. The result is a copy; changing it does not change the cell.
    return formats_.At(c ? c->Format : 0);
}

// All format setters end up here. The callback gets a copy of a format and the edge bits of the
// cell; it runs once per combination, not once per cell, so it must depend on nothing but these
// two.
void TF1BookNew::changeRange(const TF1Range &sel, const std::function<void(TF1Format &, int)> &change)
{
    TF1Sheet &s = sheet();
    const TF1Range r = resolve(s, sel.Row1, sel.Col1, sel.Row2, sel.Col2);
    // Cells with the same format on the same edges of the range change alike.
    QHash<quint64, uint32_t> done;
    for (int row = r.Row1; row <= r.Row2; ++row)
        for (int col = r.Col1; col <= r.Col2; ++col) {
            // A cell may touch several edges; a range of one cell has all four bits set.
            const int edges = (row == r.Row1 ? workbook_detail::EdgeTop : 0)
                              | (row == r.Row2 ? workbook_detail::EdgeBottom : 0)
                              | (col == r.Col1 ? workbook_detail::EdgeLeft : 0)
                              | (col == r.Col2 ? workbook_detail::EdgeRight : 0);
            // A format needs a cell to hold it, so missing cells within the range are created.
            TF1Cell &c = s.EnsureCell(row, col);
            // Format 5 in the upper left corner, with edge bits 1 and 4, gives 5 * 16 + 5 = 85.
            const quint64 key = quint64(c.Format) << 4 | quint64(edges);
            auto it = done.constFind(key);
            if (it == done.constEnd()) {
                TF1Format f = formats_.At(c.Format);
                change(f, edges);
                it = done.insert(key, formats_.Intern(f));
            }
            c.Format = it.value();
            // Cells that are still blank are not reported, so formatting an empty area does not by
            // itself mark it as used.
            if (!c.IsBlank())
                s.Used(row, col);
        }
    s.Changed();
    touch();
}

void TF1BookNew::ChangeSelectionFormat(const std::function<void(TF1Format &)> &change)
{
    changeRange(view().Selection, [&](TF1Format &f, int) { change(f); });
}

void TF1BookNew::SetSelectionFormat(const TF1Format &format)
{
    // Replaces the complete format, borders and number format included, while the setters below
    // change single fields and keep the differences between cells.
    ChangeSelectionFormat([&](TF1Format &f) { f = format; });
}

void TF1BookNew::SetFontName(const QString &name)
{
    ChangeSelectionFormat([&](TF1Format &f) { f.FontName = name; });
}

void TF1BookNew::SetFontSize(int twips)
{
    if (twips <= 0)
        workbook_detail::fail(QStringLiteral("A font size must be above 0."));
    ChangeSelectionFormat([&](TF1Format &f) { f.FontSize = twips; });
}

void TF1BookNew::SetFontBold(bool on)
{
    ChangeSelectionFormat([&](TF1Format &f) { f.FontBold = on; });
}

void TF1BookNew::SetFontItalic(bool on)
{
    ChangeSelectionFormat([&](TF1Format &f) { f.FontItalic = on; });
}

void TF1BookNew::SetFontUnderline(bool on)
{
    ChangeSelectionFormat([&](TF1Format &f) { f.FontUnderline = on; });
}

void TF1BookNew::SetFontStrikeout(bool on)
{
    ChangeSelectionFormat([&](TF1Format &f) { f.FontStrikeout = on; });
}

void TF1BookNew::SetFontColor(TF1Color color)
{
    ChangeSelectionFormat([&](TF1Format &f) { f.FontColor = color; });
}

void TF1BookNew::SetFontCharSet(int charSet)
{
    ChangeSelectionFormat([&](TF1Format &f) { f.FontCharSet = charSet; });
}

void TF1BookNew::SetFont(const QString &name, int sizeTwips, bool bold, bool italic, bool underline,
                         bool strikeout, TF1Color color)
{
    if (sizeTwips <= 0)
        workbook_detail::fail(QStringLiteral("A font size must be above 0."));
    ChangeSelectionFormat([&](TF1Format &f) {
        f.FontName = name;
        f.FontSize = sizeTwips;
        f.FontBold = bold;
        f.FontItalic = italic;
        f.FontUnderline = underline;
        f.FontStrikeout = strikeout;
        f.FontColor = color;
    });
}

void TF1BookNew::SetHAlign(int align)
{
    // The test relies on the alignment constants being consecutive numbers between these two.
    if (align < F1HAlignGeneral || align > F1HAlignCenterAcrossSelection)
        workbook_detail::fail(QStringLiteral("Unknown horizontal alignment ") + QString::number(align)
                              + QStringLiteral("."));
    ChangeSelectionFormat([&](TF1Format &f) { f.HAlign = align; });
}

void TF1BookNew::SetVAlign(int align)
{
    if (align < F1VAlignTop || align > F1VAlignBottom)
        workbook_detail::fail(QStringLiteral("Unknown vertical alignment ") + QString::number(align)
                              + QStringLiteral("."));
    ChangeSelectionFormat([&](TF1Format &f) { f.VAlign = align; });
}

void TF1BookNew::SetWordWrap(bool on)
{
    ChangeSelectionFormat([&](TF1Format &f) { f.WordWrap = on; });
}

void TF1BookNew::SetNumberFormat(const QString &format)
{
    ChangeSelectionFormat(
        [&](TF1Format &f) { f.NumberFormat = format.isEmpty() ? QStringLiteral("General") : format; });
}

void TF1BookNew::SetBorder(int outline, int left, int right, int top, int bottom, int shade,
                           TF1Color outlineColor, TF1Color leftColor, TF1Color rightColor, TF1Color topColor,
                           TF1Color bottomColor)
{
    // The cell's own sides come first and the outline second, so on the rim of the selection the
    // outline wins. With left 1 and outline 2 on three columns, the first column gets 2 on its
    // left side and the others get 1. An outline of -1 leaves the first result standing.
    changeRange(view().Selection, [&](TF1Format &f, int edges) {
        workbook_detail::applySide(f.Border[F1SideLeft], left, leftColor);
        workbook_detail::applySide(f.Border[F1SideRight], right, rightColor);
        workbook_detail::applySide(f.Border[F1SideTop], top, topColor);
        workbook_detail::applySide(f.Border[F1SideBottom], bottom, bottomColor);
        if (edges & workbook_detail::EdgeLeft)
            workbook_detail::applySide(f.Border[F1SideLeft], outline, outlineColor);
        if (edges & workbook_detail::EdgeRight)
            workbook_detail::applySide(f.Border[F1SideRight], outline, outlineColor);
        if (edges & workbook_detail::EdgeTop)
            workbook_detail::applySide(f.Border[F1SideTop], outline, outlineColor);
        if (edges & workbook_detail::EdgeBottom)
            workbook_detail::applySide(f.Border[F1SideBottom], outline, outlineColor);
        if (shade != -1)
            f.BorderShade = shade;
    });
}

void TF1BookNew::SetPattern(int pattern, TF1Color foreground, TF1Color background)
{
    ChangeSelectionFormat([&](TF1Format &f) {
        f.Pattern = pattern & 0xFFFF;
        f.PatternFG = foreground;
        f.PatternBG = background;
    });
}

// ---------------------------------------------------------------- geometry

int TF1BookNew::RowHeight(int row) const
{
    checkRow(row);
    const TF1Sheet &s = sheet();
    // A negative stored height means default, just like a row that is not stored. A hidden row
    // still reports its height, so ask RowHidden as well.
    if (size_t(row) <= s.Rows.size() && s.Rows[size_t(row - 1)].Height >= 0)
        return s.Rows[size_t(row - 1)].Height;
    return kDefaultRowHeight;
}

void TF1BookNew::SetRowHeight(int row, int twips)
{
    checkRow(row);
    if (twips > 0xFFFF)
        workbook_detail::fail(QStringLiteral("A row height of ") + QString::number(twips)
                              + QStringLiteral(" twips is too large."));
    TF1Sheet &s = sheet();
    // A negative height restores the default, which a row that is not stored has anyway, so none
    // is created for it.
    if (twips < 0 && size_t(row) > s.Rows.size())
        return;
    s.EnsureRow(row).Height = twips < 0 ? -1 : twips;
    touch();
}

bool TF1BookNew::RowHidden(int row) const
{
    checkRow(row);
    const TF1Sheet &s = sheet();
    return size_t(row) <= s.Rows.size() && s.Rows[size_t(row - 1)].Hidden;
}

void TF1BookNew::SetRowHidden(int row, bool hidden)
{
    checkRow(row);
    TF1Sheet &s = sheet();
    // Showing a row that is not stored needs no entry, as such rows are visible.
    if (!hidden && size_t(row) > s.Rows.size())
        return;
    s.EnsureRow(row).Hidden = hidden;
    touch();
}

void TF1BookNew::SetColWidthUnits(int units)
{
    if (units != F1ColWidthChars && units != F1ColWidthTwips)
        workbook_detail::fail(QStringLiteral("Unknown column width units ") + QString::number(units)
                              + QStringLiteral("."));
    // Affects only how ColWidth and SetColWidth read their numbers; the stored widths are in twips
    // and stay as they are.
    colWidthUnits_ = units;
}

int TF1BookNew::ColWidthTwips(int col) const
{
    checkCol(col);
    const TF1Sheet &s = sheet();
    const double w = size_t(col) <= s.Cols.size() && s.Cols[size_t(col - 1)].Width >= 0
                         ? s.Cols[size_t(col - 1)].Width
                         : kDefaultColWidth;
    // In twips whatever the units of the book are; ColWidth gives the same width in the chosen
    // units.
    return int(std::lround(w));
}

int TF1BookNew::ColWidth(int col) const
{
    checkCol(col);
    const TF1Sheet &s = sheet();
    const double w = size_t(col) <= s.Cols.size() && s.Cols[size_t(col - 1)].Width >= 0
                         ? s.Cols[size_t(col - 1)].Width
                         : kDefaultColWidth;
    // Character units are 256ths of a character: a column of exactly kTwipsPerChar twips gives
    // 256.
    return int(std::lround(colWidthUnits_ == F1ColWidthTwips ? w : w * 256.0 / kTwipsPerChar));
}

void TF1BookNew::SetColWidth(int col, int width)
{
    checkCol(col);
    if (width < 0)
        workbook_detail::fail(QStringLiteral("A column width cannot be below 0."));
    // The reverse of ColWidth: 512 in character units is two characters, or 2 * kTwipsPerChar
    // twips. The fraction is kept, so reading the width back gives the number that was set.
    const double twips = colWidthUnits_ == F1ColWidthTwips ? double(width) : width * double(kTwipsPerChar) / 256.0;
    // The limit is 262140 twips and is tested after the conversion, so it is the same for both
    // units.
    if (twips > 0xFFFF * 4)
        workbook_detail::fail(QStringLiteral("A column width of ") + QString::number(width)
                              + QStringLiteral(" is too large."));
    sheet().EnsureCol(col).Width = twips;
    touch();
}

bool TF1BookNew::ColHidden(int col) const
{
    checkCol(col);
    const TF1Sheet &s = sheet();
    return size_t(col) <= s.Cols.size() && s.Cols[size_t(col - 1)].Hidden;
}

void TF1BookNew::SetColHidden(int col, bool hidden)
{
    checkCol(col);
    TF1Sheet &s = sheet();
    if (!hidden && size_t(col) > s.Cols.size())
        return;
    s.EnsureCol(col).Hidden = hidden;
    touch();
}

int TF1BookNew::NextRowPageBreak(int row) const
{
    const std::vector<int> &b = sheet().PageBreaks;
    // Finds the first break at or after the row: with breaks at 10 and 20, row 10 gives 10, row 11
    // gives 20 and row 21 gives 0 for none.
    const auto it = std::lower_bound(b.begin(), b.end(), row);
    return it == b.end() ? 0 : *it;
}

void TF1BookNew::AddRowPageBreak(int row)
{
    checkRow(row);
    std::vector<int> &b = sheet().PageBreaks;
    const auto it = std::lower_bound(b.begin(), b.end(), row);
    // Inserting at the found place keeps the list sorted and without duplicates, which the
    // searches depend on.
    if (it == b.end() || *it != row)
        b.insert(it, row);
    touch();
}

void TF1BookNew::RemoveRowPageBreak(int row)
{
    std::vector<int> &b = sheet().PageBreaks;
    const auto it = std::lower_bound(b.begin(), b.end(), row);
    // Removing a break that does not exist is no error and does not count as a change.
    if (it != b.end() && *it == row) {
        b.erase(it);
        touch();
    }
}

std::vector<int> TF1BookNew::RowPageBreaks() const
{
    return sheet().PageBreaks;
}

void TF1BookNew::SetFixedRows(int rows)
{
    // Zero is allowed and unfreezes the rows.
    if (rows < 0 || rows > maxRow_)
        workbook_detail::fail(QStringLiteral("Cannot fix ") + QString::number(rows) + QStringLiteral(" rows."));
    view().FixedRows = rows;
}

void TF1BookNew::SetFixedCols(int cols)
{
    if (cols < 0 || cols > maxCol_)
        workbook_detail::fail(QStringLiteral("Cannot fix ") + QString::number(cols) + QStringLiteral(" columns."));
    view().FixedCols = cols;
}

void TF1BookNew::SetTopRow(int row)
{
    checkRow(row);
    view().TopRow = row;
}

void TF1BookNew::SetLeftCol(int col)
{
    checkCol(col);
    view().LeftCol = col;
}

// ---------------------------------------------------------------- palette and print

TF1Color TF1BookNew::PaletteEntry(int index) const
{
    if (index < 1 || index > kPaletteSize)
        workbook_detail::fail(QStringLiteral("The palette has no entry ") + QString::number(index)
                              + QStringLiteral("."));
    // Entries are numbered from 1 for callers, the array from 0.
    return palette_[index - 1];
}

void TF1BookNew::SetPaletteEntry(int index, TF1Color color)
{
    if (index < 1 || index > kPaletteSize)
        workbook_detail::fail(QStringLiteral("The palette has no entry ") + QString::number(index)
                              + QStringLiteral("."));
    // Only the 24 colour bits are kept.
    palette_[index - 1] = color & 0xFFFFFF;
    touch();
}

void TF1BookNew::CopyPalette(TF1BookHandle source)
{
    if (!source)
        workbook_detail::fail(QStringLiteral("No workbook to copy from."));
    std::copy(source->palette_, source->palette_ + kPaletteSize, palette_);
    touch();
}

void TF1BookNew::SetPrintScale(int percent)
{
    if (percent < 10 || percent > 400)
        workbook_detail::fail(QStringLiteral("A print scale of ") + QString::number(percent)
                              + QStringLiteral("% is outside 10 to 400."));
    // Belongs to the current sheet only; other sheets keep their scale.
    sheet().Print.Scale = percent;
}

// ---------------------------------------------------------------- drawing objects

TF1DrawingObject *TF1BookNew::findObject(int id)
{
    // Does not return null: an unknown id throws, so callers use the result at once. Only the
    // current sheet is searched, and the pointer is good until its objects are added to or
    // removed.
    for (TF1DrawingObject &o : sheet().Objects)
        if (o.Id == id)
            return &o;
    workbook_detail::fail(QStringLiteral("The sheet has no drawing object ") + QString::number(id)
                          + QStringLiteral("."));
}

int TF1BookNew::AddPicture(const QImage &picture, double x1, double y1, double x2, double y2)
{
    if (picture.isNull())
        workbook_detail::fail(QStringLiteral("An empty picture cannot be placed."));
    TF1Sheet &s = sheet();
    // The new picture becomes the only selected object, so a SetSelectionLineStyle right after
    // this call applies to it alone.
    for (TF1DrawingObject &o : s.Objects)
        o.Selected = false;
    TF1DrawingObject o;
    // The counter belongs to the book and is not turned back by deletions, so an old id does not
    // come to mean another picture.
    o.Id = nextObjectId_++;
    o.Picture = picture;
    o.X1 = x1;
    o.Y1 = y1;
    o.X2 = x2;
    o.Y2 = y2;
    o.Selected = true;
    s.Objects.push_back(std::move(o));
    touch();
    // Read from the stored object, since the local one was moved away.
    return s.Objects.back().Id;
}

int TF1BookNew::FirstObject() const
{
    const TF1Sheet &s = sheet();
    // Zero means no object, here and at the end of the chain: start with this call and go on with
    // NextObject until it gives 0.
    return s.Objects.empty() ? 0 : s.Objects.front().Id;
}

int TF1BookNew::NextObject(int id) const
{
    const std::vector<TF1DrawingObject> &objects = sheet().Objects;
    // Objects follow in the order they were added. The last one gives 0, and so does an id that is
    // not on the sheet.
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].Id == id)
            return i + 1 < objects.size() ? objects[i + 1].Id : 0;
    return 0;
}

const TF1DrawingObject *TF1BookNew::Object(int id) const
{
    for (const TF1DrawingObject &o : sheet().Objects)
        if (o.Id == id)
            return &o;
    return nullptr;
}

void TF1BookNew::SetObjectPosition(int id, double x1, double y1, double x2, double y2)
{
    TF1DrawingObject *o = findObject(id);
    o->X1 = x1;
    o->Y1 = y1;
    o->X2 = x2;
    o->Y2 = y2;
    touch();
}

void TF1BookNew::SelectObject(int id)
{
    // Called only for its exception: an unknown id must fail before the loop would clear the
    // selection.
    findObject(id);
    for (TF1DrawingObject &o : sheet().Objects)
        o.Selected = o.Id == id;
}

void TF1BookNew::AddObjectToSelection(int id)
{
    findObject(id)->Selected = true;
}

std::vector<int> TF1BookNew::SelectedObjects() const
{
    std::vector<int> ids;
    for (const TF1DrawingObject &o : sheet().Objects)
        if (o.Selected)
            ids.push_back(o.Id);
    return ids;
}

void TF1BookNew::SetSelectionLineStyle(int style)
{
    for (TF1DrawingObject &o : sheet().Objects)
        if (o.Selected)
            o.LineStyle = style;
    touch();
}

void TF1BookNew::DeleteSelectedObjects()
{
    std::vector<TF1DrawingObject> &objects = sheet().Objects;
    // The remaining objects keep their order, which FirstObject and NextObject follow, and their
    // ids.
    objects.erase(std::remove_if(objects.begin(), objects.end(), [](const TF1DrawingObject &o) { return o.Selected; }),
                  objects.end());
    touch();
}
