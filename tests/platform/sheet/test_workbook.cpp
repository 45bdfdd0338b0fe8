/*
 * Exercises the workbook model through its public calls: cells, sheets, formats, row and column
 * geometry, page breaks, print settings, palette and pictures. Rows, columns and sheets count from
 * 1, and -1 in a range stands for whole rows or columns. Calls without a sheet number work on the
 * current sheet, and format setters work on the selection, so the tests call SetSheet and
 * SetSelection or SetActiveCell first. Many tests fill cells with their own coordinates, so a
 * moved cell tells where it came from. Refused arguments must throw EF1Book.
 */
#include "orv_lib/platform/sheet/numberformat.h"
#include "orv_lib/platform/sheet/workbook.h"

#include <gtest/gtest.h>

namespace {

// A book whose current sheet holds the text "r<row>c<col>" in rows 1 to rows,
// columns 1 to cols.
void fill(TF1BookNew &b, int rows, int cols)
{
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c)
            b.SetEntry(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
}

// Must build the same text as fill(), as the tests compare a cell's entry with the name of the
// place it started from.
QString cellName(int r, int c)
{
    return QStringLiteral("r%1c%2").arg(r).arg(c);
}

} // namespace

TEST(Workbook, EntriesAreCutAt256Characters)
{
    // The limit is 255 characters with the ellipsis included: 255 are kept whole, while 256 become
    // the first 254 and the ellipsis.
    struct Case {
        int length, storedLength;
        bool ellipsis;
    } cases[] = {{1, 1, false}, {254, 254, false}, {255, 255, false}, {256, 255, true}, {300, 255, true}};
    TF1BookNew b;
    for (const Case &c : cases) {
        const QString text(c.length, QLatin1Char('x'));
        b.SetEntry(1, 1, text);
        const QString stored = b.Entry(1, 1);
        EXPECT_EQ(stored.size(), c.storedLength) << c.length;
        EXPECT_EQ(stored.endsWith(QChar(0x2026)), c.ellipsis) << c.length;
        if (c.ellipsis) {
            EXPECT_EQ(stored.left(254), text.left(254));
        }
    }
    // The active cell's text goes through the same rule.
    b.SetActiveCell(2, 3);
    b.SetText(QString(400, QLatin1Char('y')));
    // SetText writes to the active cell, here row 2, column 3: of 400 characters 254 stay, and the
    // ellipsis takes the 255th place.
    EXPECT_EQ(b.TextAt(2, 3), QString(254, QLatin1Char('y')) + QChar(0x2026));
}

TEST(Workbook, CellValuesAndTypes)
{
    TF1BookNew b;
    // SetEntry stores text as it is, even when it looks like a number, so Number() gives 0 for
    // this cell while the same digits set by SetNumber give 12.5.
    b.SetEntry(1, 1, QStringLiteral("12.5"));
    b.SetNumber(1, 2, 12.5);
    // Formulas are passed without the equals sign. Entry() puts it in front and Formula() does
    // not, and the text "=kept as text" stays a text.
    b.SetFormula(1, 3, QStringLiteral("SUM(A1:B1)"));
    b.SetEntry(1, 4, QStringLiteral("=kept as text"));
    struct Case {
        int col;
        int type;
        const char *entry, *text;
        double number;
    } cases[] = {
        {1, F1TypeText, "12.5", "12.5", 0},
        {2, F1TypeNumber, "12.5", "12.5", 12.5},
        {3, F1TypeFormula, "=SUM(A1:B1)", "", 0}, // never computed
        {4, F1TypeText, "=kept as text", "=kept as text", 0},
        {5, F1TypeEmpty, "", "", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(b.CellType(1, c.col), c.type) << c.col;
        EXPECT_EQ(b.Entry(1, c.col), QString::fromUtf8(c.entry)) << c.col;
        // a number shows with the locale's decimal point
        EXPECT_EQ(b.TextAt(1, c.col), c.type == F1TypeNumber ? FormatF1Number(c.number, QStringLiteral("General"))
                                                              : QString::fromUtf8(c.text))
            << c.col;
        EXPECT_EQ(b.Number(1, c.col), c.number) << c.col;
    }
    EXPECT_EQ(b.Formula(1, 3), QStringLiteral("SUM(A1:B1)"));
    // The formula and the texts count as used; the empty fifth column does not.
    EXPECT_EQ(b.LastColForRow(1), 4);
    // An empty entry clears the value and keeps the format.
    b.SetActiveCell(1, 2);
    // Font setters act on the selection, so the active cell has to be set first.
    b.SetFontBold(true);
    b.SetEntry(1, 2, QString());
    EXPECT_EQ(b.CellType(1, 2), F1TypeEmpty);
    EXPECT_TRUE(b.CellFormat(1, 2).FontBold);
    // Bad positions and values are refused and change nothing.
    EXPECT_THROW(b.SetEntry(0, 1, QStringLiteral("x")), EF1Book);
    EXPECT_THROW(b.SetEntry(1, b.MaxCol() + 1, QStringLiteral("x")), EF1Book);
    EXPECT_THROW(b.SetNumber(1, 1, std::numeric_limits<double>::infinity()), EF1Book);
    // The infinite number was aimed at this very cell, whose old text has to survive the refusal.
    EXPECT_EQ(b.Entry(1, 1), QStringLiteral("12.5"));
}

TEST(Workbook, UsedExtentCountsValuesAndFormats)
{
    TF1BookNew b;
    EXPECT_EQ(b.LastRow(), 0);
    EXPECT_EQ(b.LastCol(), 0);
    b.SetEntry(3, 2, QStringLiteral("a"));
    b.SetSelection(5, 7, 5, 7);
    // Fills an empty cell with a pattern. The cell holds no value, yet its format alone stretches
    // the used extent to row 5, column 7.
    b.SetPattern(1, 0x0000FF, kF1White);
    b.SetRowHeight(9, 600); // geometry alone is not use
    EXPECT_EQ(b.LastRow(), 5);
    EXPECT_EQ(b.LastCol(), 7);
    EXPECT_EQ(b.LastColForRow(3), 2);
    EXPECT_EQ(b.LastColForRow(4), 0);
    // With the only formatted cell cleared, the extent must shrink back to the text at row 3,
    // column 2.
    b.ClearRange(5, 7, 5, 7, F1ClearAll);
    EXPECT_EQ(b.LastRow(), 3);
    EXPECT_EQ(b.LastCol(), 2);
}

TEST(Workbook, Sheets)
{
    TF1BookNew b;
    EXPECT_EQ(b.NumSheets(), 1);
    EXPECT_EQ(b.Sheet(), 1);
    b.SetEntry(1, 1, QStringLiteral("first"));
    // The first argument is the position of the first new sheet, the second their number. Position
    // 2 in a book of one sheet appends.
    b.InsertSheets(2, 2);
    EXPECT_EQ(b.SheetNames(), QStringList({"Sheet1", "Sheet2", "Sheet3"}));
    b.InsertSheets(1, 1); // before the current one: the current sheet stays
    EXPECT_EQ(b.Sheet(), 2);
    // A new name takes a number not yet used: the sheet stands first but is called Sheet4, as
    // Sheet1 to Sheet3 exist.
    EXPECT_EQ(b.SheetName(1), QStringLiteral("Sheet4"));
    EXPECT_EQ(b.Entry(1, 1), QStringLiteral("first"));
    b.SetSheetName(3, QStringLiteral("Итоги"));
    b.SetSheet(3);
    b.SetEntry(1, 1, QStringLiteral("third"));
    // The order was Sheet4, Sheet1, Итоги, Sheet3. With the first two gone, the current sheet
    // keeps its contents and its number falls from 3 to 1.
    b.DeleteSheets(1, 2); // the current sheet moves with its index
    EXPECT_EQ(b.Sheet(), 1);
    EXPECT_EQ(b.SheetName(1), QStringLiteral("Итоги"));
    EXPECT_EQ(b.Entry(1, 1), QStringLiteral("third"));
    b.InsertSheets(2, 1);
    b.SetSheet(2);
    b.DeleteSheets(2, 1); // the current sheet deleted: the one now in its place
    EXPECT_EQ(b.Sheet(), 2);
    EXPECT_EQ(b.SheetName(2), QStringLiteral("Sheet3"));
    b.DeleteSheets(2, 1); // the last one deleted: the one before it
    EXPECT_EQ(b.Sheet(), 1);

    EXPECT_THROW(b.DeleteSheets(1, 1), EF1Book); // the last sheet stays
    EXPECT_THROW(b.SetSheet(0), EF1Book);
    EXPECT_THROW(b.SetSheet(2), EF1Book);
    // With one sheet left, position 2 would append; position 3 would leave a gap and is refused.
    EXPECT_THROW(b.InsertSheets(3, 1), EF1Book);
    EXPECT_THROW(b.SetSheetName(1, QString()), EF1Book);
    EXPECT_EQ(b.NumSheets(), 1);

    b.InsertSheets(2, 3);
    b.SetPaletteEntry(10, 0x123456);
    // Drops the sheets and their cells, but the palette belongs to the book and stays.
    b.ResetToOneSheet();
    EXPECT_EQ(b.NumSheets(), 1);
    EXPECT_EQ(b.SheetName(1), QStringLiteral("Sheet1"));
    EXPECT_EQ(b.LastRow(), 0);
    EXPECT_EQ(b.PaletteEntry(10), 0x123456);
}

TEST(Workbook, CopyBookIsDeepAndWhole)
{
    TF1BookNew src;
    src.SetDefaultFont(QStringLiteral("Tahoma"), 160, 204);
    fill(src, 3, 2);
    src.SetActiveCell(2, 2);
    src.SetFontItalic(true);
    src.InsertSheets(2, 1);
    // From here on the settings go to the second sheet, so the copy has to carry each sheet's own
    // data and not just the current one's.
    src.SetSheet(2);
    src.SetSheetName(2, QStringLiteral("Second"));
    src.SetNumber(4, 4, 7);
    src.AddRowPageBreak(3);
    src.SetPrintLandscape(true);
    src.AddPicture(QImage(4, 4, QImage::Format_RGB32), 0, 0, 1, 1);
    src.SetPaletteEntry(56, 0x00AA00);
    src.Title = QStringLiteral("T");

    TF1BookNew dst;
    // Puts something in the way: the last row of 3 found on sheet 1 below shows that the copy
    // replaced this cell and did not merge with it.
    dst.SetEntry(9, 9, QStringLiteral("gone"));
    dst.CopyBook(src.BookHandle());
    EXPECT_EQ(dst.NumSheets(), 2);
    // The choice of current sheet is copied as well, so the checks that follow read sheet 2
    // without selecting it.
    EXPECT_EQ(dst.Sheet(), 2);
    EXPECT_EQ(dst.SheetName(2), QStringLiteral("Second"));
    EXPECT_EQ(dst.Number(4, 4), 7);
    EXPECT_EQ(dst.NextRowPageBreak(1), 3);
    EXPECT_TRUE(dst.PrintLandscape());
    EXPECT_EQ(dst.ObjectCount(), 1);
    EXPECT_EQ(dst.PaletteEntry(56), 0x00AA00);
    EXPECT_EQ(dst.Title, QStringLiteral("T"));
    EXPECT_EQ(dst.DefaultFontName(), QStringLiteral("Tahoma"));
    dst.SetSheet(1);
    EXPECT_EQ(dst.Entry(3, 2), cellName(3, 2));
    EXPECT_EQ(dst.LastRow(), 3);
    EXPECT_TRUE(dst.CellFormat(2, 2).FontItalic);
    // The copy is independent of its source.
    dst.SetEntry(1, 1, QStringLiteral("changed"));
    // The source is still on its second sheet; the changed cell is on the first.
    src.SetSheet(1);
    EXPECT_EQ(src.Entry(1, 1), cellName(1, 1));
}

TEST(Workbook, ClearKinds)
{
    // The two flags tell what survives each kind: clearing formats keeps the values, clearing
    // values keeps the formats.
    struct Case {
        int kind;
        bool valueKept, formatKept;
    } cases[] = {{F1ClearAll, false, false}, {F1ClearFormats, true, false}, {F1ClearValues, false, true}};
    for (const Case &c : cases) {
        TF1BookNew b;
        fill(b, 3, 3);
        b.SetSelection(1, 1, 3, 3);
        b.SetFontBold(true);
        b.ClearRange(2, 2, 3, 3, c.kind);
        EXPECT_EQ(b.Entry(2, 2) == cellName(2, 2), c.valueKept) << c.kind;
        EXPECT_EQ(b.CellFormat(3, 3).FontBold, c.formatKept) << c.kind;
        // Outside the range nothing changes.
        EXPECT_EQ(b.Entry(1, 3), cellName(1, 3));
        EXPECT_EQ(b.Entry(3, 1), cellName(3, 1));
        EXPECT_TRUE(b.CellFormat(3, 1).FontBold);
    }
    // Column 1 of all rows.
    TF1BookNew b;
    fill(b, 4, 2);
    // A row of -1 at both ends takes all rows, so just column 1 is emptied.
    b.ClearRange(-1, 1, -1, 1, F1ClearAll);
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(b.Entry(r, 1), QString());
        EXPECT_EQ(b.Entry(r, 2), cellName(r, 2));
    }
    // A kind outside the known ones is refused, not treated as clearing everything.
    EXPECT_THROW(b.ClearRange(1, 1, 1, 1, 4), EF1Book);
}

TEST(Workbook, WholeRowInsertAndDeleteMoveRowsBreaksAndHiddenRows)
{
    TF1BookNew b;
    fill(b, 10, 2);
    b.SetRowHeight(5, 500);
    b.SetRowHidden(6, true);
    b.AddRowPageBreak(4);
    b.AddRowPageBreak(7);
    // Vertical positions count in rows, with the fraction as a part of the row, so the picture
    // starts in the middle of a row.
    b.AddPicture(QImage(2, 2, QImage::Format_RGB32), 0, 6.5, 1, 7.5);

    // Everything from row 3 on moves down by two: the height from 5 to 7, the hidden row from 6 to
    // 8, the breaks from 4 and 7 to 6 and 9, the picture from 6.5 to 8.5.
    b.InsertRange(3, -1, 4, -1, F1ShiftRows); // two rows before row 3
    EXPECT_EQ(b.Entry(2, 1), cellName(2, 1));
    EXPECT_EQ(b.Entry(3, 1), QString());
    EXPECT_EQ(b.Entry(5, 1), cellName(3, 1));
    EXPECT_EQ(b.RowHeight(7), 500);
    EXPECT_TRUE(b.RowHidden(8));
    EXPECT_FALSE(b.RowHidden(6));
    EXPECT_EQ(b.RowPageBreaks(), (std::vector<int>{6, 9}));
    EXPECT_EQ(b.Object(b.FirstObject())->Y1, 8.5);
    EXPECT_EQ(b.LastRow(), 12);

    // Row 7, which carried the height of 500, is deleted, so that height must not pass to a
    // neighbour. Hidden row 8 returns to 6, and the picture to 6.5.
    b.DeleteRange(6, -1, 7, -1, F1ShiftRows); // the break at 6 goes, 9 moves up
    EXPECT_EQ(b.Entry(6, 1), cellName(6, 1));
    EXPECT_TRUE(b.RowHidden(6));
    EXPECT_EQ(b.RowHeight(5), TF1BookNew::kDefaultRowHeight);
    EXPECT_EQ(b.RowPageBreaks(), (std::vector<int>{7}));
    EXPECT_EQ(b.LastRow(), 10);
    EXPECT_EQ(b.Object(b.FirstObject())->Y1, 6.5);

    // Past the last used row the sheet just has no rows to move.
    b.InsertRange(100, -1, 100, -1, F1ShiftRows);
    b.DeleteRange(100, -1, 200, -1, F1ShiftRows);
    EXPECT_EQ(b.LastRow(), 10);
    // Inserting rows needs real row numbers; "all rows" gives no place to insert at.
    EXPECT_THROW(b.InsertRange(-1, 1, -1, 1, F1ShiftRows), EF1Book);
    EXPECT_THROW(b.InsertRange(1, 1, 1, 1, 9), EF1Book);
}

TEST(Workbook, CellShiftsAndColumns)
{
    struct Case {
        const char *name;
        bool insert;
        int shift;
        // Given as first row, first column, last row, last column. The size of the range sets the
        // distance: two columns wide, "insert cells right" takes column 2 to column 4.
        TF1Range range;
        // expected entry of (row, col) after the shift: the name of the cell
        // that came there, or empty
        struct Probe {
            // A source row of 0 means that the cell must be empty.
            int row, col, fromRow, fromCol;
        } probes[4];
    } cases[] = {
        {"insert cells right", true, F1ShiftHorizontal, {2, 2, 3, 3},
         {{2, 2, 0, 0}, {2, 4, 2, 2}, {3, 5, 3, 3}, {1, 2, 1, 2}}},
        {"insert cells down", true, F1ShiftVertical, {2, 2, 3, 3},
         {{2, 2, 0, 0}, {4, 3, 2, 3}, {6, 2, 4, 2}, {2, 4, 2, 4}}},
        {"delete cells left", false, F1ShiftHorizontal, {2, 1, 2, 2},
         {{2, 1, 2, 3}, {2, 2, 2, 4}, {2, 3, 0, 0}, {3, 1, 3, 1}}},
        {"delete cells up", false, F1ShiftVertical, {1, 3, 2, 4},
         {{1, 3, 3, 3}, {2, 4, 4, 4}, {3, 3, 0, 0}, {1, 2, 1, 2}}},
        {"insert columns", true, F1ShiftColumns, {-1, 2, -1, 2},
         {{1, 2, 0, 0}, {1, 3, 1, 2}, {4, 5, 4, 4}, {4, 1, 4, 1}}},
        {"delete columns", false, F1ShiftColumns, {-1, 1, -1, 2},
         {{1, 1, 1, 3}, {4, 2, 4, 4}, {4, 3, 0, 0}, {2, 1, 2, 3}}},
    };
    // A fresh 4 by 4 book for each case keeps one shift from affecting the next. Each case also
    // probes a cell outside the shifted area, or one that other cells moved past.
    for (const Case &c : cases) {
        TF1BookNew b;
        fill(b, 4, 4);
        b.SetColWidth(4, 1000);
        if (c.insert)
            b.InsertRange(c.range.Row1, c.range.Col1, c.range.Row2, c.range.Col2, c.shift);
        else
            b.DeleteRange(c.range.Row1, c.range.Col1, c.range.Row2, c.range.Col2, c.shift);
        for (const auto &p : c.probes)
            EXPECT_EQ(b.Entry(p.row, p.col), p.fromRow ? cellName(p.fromRow, p.fromCol) : QString())
                << c.name << " at " << p.row << "," << p.col;
        if (c.shift == F1ShiftColumns) {
            // The width set on column 4 travels with the column: inserting one before it makes it
            // column 5, and deleting two makes it column 2.
            EXPECT_EQ(b.ColWidth(c.insert ? 5 : 2), 1000) << c.name;
        }
    }
}

TEST(Workbook, CopyRangeWithinSheetOverlapping)
{
    TF1BookNew b;
    fill(b, 5, 3);
    // rows 1 to 3 onto rows 2 to 4 of the same sheet
    b.CopyRange(2, 1, 4, 3, b.BookHandle(), 1, 1, 3, 3);
    EXPECT_EQ(b.Entry(1, 1), cellName(1, 1));
    EXPECT_EQ(b.Entry(2, 1), cellName(1, 1));
    // Row 3 is both source and destination. Copied row by row from the top without care, it would
    // be overwritten before its turn and row 4 would get row 1's text.
    EXPECT_EQ(b.Entry(4, 3), cellName(3, 3));
    EXPECT_EQ(b.Entry(5, 3), cellName(5, 3));
    // a single cell, onto another column
    b.CopyRange(1, 5, 1, 5, b.BookHandle(), 5, 2, 5, 2);
    EXPECT_EQ(b.Entry(1, 5), cellName(5, 2));
    // empty source cells empty the destination
    b.CopyRange(1, 1, 1, 1, b.BookHandle(), 9, 9, 9, 9);
    EXPECT_EQ(b.Entry(1, 1), QString());
    // Two source rows do not fit when the destination starts on the last row of the sheet.
    EXPECT_THROW(b.CopyRange(b.MaxRow(), 1, b.MaxRow(), 1, b.BookHandle(), 1, 1, 2, 1), EF1Book);
}

TEST(Workbook, CopyBetweenBooksCarriesFormatsHeightsAndWidths)
{
    TF1BookNew src;
    // Widths are now given in twips, so the 2000 set on column 2 below is the measure compared
    // after the copy.
    src.SetColWidthUnits(F1ColWidthTwips);
    fill(src, 4, 3);
    src.SetRowHeight(2, 720);
    src.SetRowHidden(3, true);
    src.SetColWidth(2, 2000);
    src.SetColHidden(3, true);
    src.SetSelection(2, 1, 2, 3);
    src.SetFont(QStringLiteral("Courier New"), 240, true, false, true, false, 0x0000FF);
    // An outline around row 2, columns 1 to 3: only the outer edges get a line, so column 3 has a
    // right border but no left one.
    src.SetBorder(1, -1, -1, -1, -1, -1, 0x00FF00, -1, -1, -1, -1);
    src.SetNumber(4, 1, 3.25);

    TF1BookNew dst;
    dst.SetSelection(1, 1, 1, 1);
    // Gives the destination a format of its own, so that format records copied from the other book
    // must not be mixed up with those already here.
    dst.SetFontStrikeout(true); // the destination's own formats stay usable
    // whole rows 2 to 4 onto row 6 of the destination: values, formats, heights
    dst.CopyRange(6, -1, 8, -1, src.BookHandle(), 2, -1, 4, -1);
    EXPECT_EQ(dst.Entry(6, 2), cellName(2, 2));
    EXPECT_EQ(dst.Number(8, 1), 3.25);
    EXPECT_EQ(dst.RowHeight(6), 720);
    EXPECT_TRUE(dst.RowHidden(7));
    // Source row 4 had no height of its own, and its copy keeps the default.
    EXPECT_EQ(dst.RowHeight(8), TF1BookNew::kDefaultRowHeight);
    const TF1Format f = dst.CellFormat(6, 3);
    EXPECT_EQ(f.FontName, QStringLiteral("Courier New"));
    EXPECT_TRUE(f.FontBold && f.FontUnderline);
    EXPECT_EQ(f.FontColor, 0x0000FF);
    EXPECT_EQ(f.Border[F1SideRight].Style, 1);
    EXPECT_EQ(f.Border[F1SideLeft].Style, 0);
    EXPECT_TRUE(dst.CellFormat(1, 1).FontStrikeout);
    // The copied cell shows its source's font, not the strikeout that the destination already had.
    EXPECT_FALSE(dst.CellFormat(6, 1).FontStrikeout);
    // widths travel with whole columns, as measures (the units may differ)
    EXPECT_EQ(dst.ColWidthTwips(2), TF1BookNew::kDefaultColWidth);
    // Source columns 2 and 3 land on 5 and 6 with their width and hidden state.
    dst.CopyRange(-1, 5, -1, 6, src.BookHandle(), -1, 2, -1, 3);
    EXPECT_EQ(dst.ColWidthTwips(5), 2000);
    EXPECT_TRUE(dst.ColHidden(6));
    EXPECT_EQ(dst.Entry(4, 5), cellName(4, 2));
    EXPECT_EQ(dst.RowHeight(2), TF1BookNew::kDefaultRowHeight); // columns carry no heights

    // the whole sheet, between sheets of two books
    dst.InsertSheets(2, 1);
    src.InsertSheets(1, 1); // src's data now on its sheet 2
    // Both sheets are named by number, and -1 in all four places takes the whole sheet. Being
    // whole rows and whole columns at once, it carries heights as well as widths.
    dst.CopyRangeBetweenSheets(2, -1, -1, -1, -1, src.BookHandle(), 2, -1, -1, -1, -1);
    dst.SetSheet(2);
    EXPECT_EQ(dst.Entry(4, 3), cellName(4, 3));
    EXPECT_EQ(dst.RowHeight(2), 720);
    EXPECT_EQ(dst.ColWidthTwips(2), 2000);
    EXPECT_EQ(dst.LastRow(), 4);
    EXPECT_EQ(dst.Sheet(), 2);
    // The destination has two sheets, so sheet 3 does not exist.
    EXPECT_THROW(dst.CopyRangeBetweenSheets(3, 1, 1, 1, 1, src.BookHandle(), 1, 1, 1, 1, 1), EF1Book);
}

TEST(Workbook, SelectionFormatsAndSharedRecords)
{
    TF1BookNew b;
    // A thousand cells get eight format calls. Even if each call left a record behind next to the
    // default one, the total would be nine; the limit of ten fails as soon as cells get records of
    // their own.
    fill(b, 100, 10);
    b.SetSelection(1, 1, 100, 10);
    b.SetFontName(QStringLiteral("Times New Roman"));
    b.SetFontSize(280);
    b.SetHAlign(F1HAlignRight);
    b.SetVAlign(F1VAlignCenter);
    b.SetWordWrap(true);
    b.SetNumberFormat(QStringLiteral("0.00"));
    b.SetFontCharSet(204);
    b.SetPattern(1, 0x00FFFF, 0x000000);
    // One record serves the thousand cells.
    EXPECT_LE(b.Formats().Count(), 10u);
    // The getters below report the active cell, so one from the middle of the old selection is
    // chosen.
    b.SetActiveCell(50, 5);
    EXPECT_EQ(b.FontName(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(b.FontSize(), 280);
    EXPECT_EQ(b.HAlign(), F1HAlignRight);
    EXPECT_EQ(b.VAlign(), F1VAlignCenter);
    EXPECT_TRUE(b.WordWrap());
    EXPECT_EQ(b.NumberFormat(), QStringLiteral("0.00"));
    EXPECT_EQ(b.FontCharSet(), 204);
    EXPECT_EQ(b.Pattern(), 1);
    EXPECT_EQ(b.PatternFG(), 0x00FFFF);
    // Outside the selection: the book's default.
    EXPECT_EQ(b.CellFormat(101, 1).FontName, QStringLiteral("Arial"));
    EXPECT_EQ(b.CellFormat(101, 1).HAlign, F1HAlignGeneral);
    // A whole row of the selection covers the used columns.
    b.SetSelection(101, -1, 101, -1);
    b.SetFontItalic(true);
    EXPECT_TRUE(b.CellFormat(101, 10).FontItalic);
    // Columns 1 to 10 are used, so the row's format stops there and does not run on to the last
    // possible column.
    EXPECT_FALSE(b.CellFormat(101, 11).FontItalic);
    // Row 101 holds no values; its formatted cells alone make it the last used row.
    EXPECT_EQ(b.LastRow(), 101);
    EXPECT_THROW(b.SetHAlign(8), EF1Book);
    EXPECT_THROW(b.SetVAlign(0), EF1Book);
    EXPECT_THROW(b.SetFontSize(0), EF1Book);
}

TEST(Workbook, BordersOutlineSidesAndUnchangedValues)
{
    TF1BookNew b;
    b.SetSelection(2, 2, 4, 4);
    // The arguments are the outline style, the four side styles, the shade, the outline colour and
    // the four side colours; -1 leaves a value as it is.
    b.SetBorder(2, -1, -1, -1, -1, 1, 0x0000FF, -1, -1, -1, -1); // outline only
    struct Probe {
        int row, col, top, left, bottom, right;
    } outline[] = {{2, 2, 2, 2, 0, 0}, {2, 3, 2, 0, 0, 0}, {3, 3, 0, 0, 0, 0}, {4, 4, 0, 0, 2, 2}, {3, 4, 0, 0, 0, 2}};
    // Corners get two sides, edge cells one and the cell in the middle none: row 2, column 3 has
    // just a top line.
    for (const Probe &p : outline) {
        const TF1Format f = b.CellFormat(p.row, p.col);
        EXPECT_EQ(f.Border[F1SideTop].Style, p.top) << p.row << "," << p.col;
        EXPECT_EQ(f.Border[F1SideLeft].Style, p.left) << p.row << "," << p.col;
        EXPECT_EQ(f.Border[F1SideBottom].Style, p.bottom) << p.row << "," << p.col;
        EXPECT_EQ(f.Border[F1SideRight].Style, p.right) << p.row << "," << p.col;
        // The shade goes to every cell of the selection, the middle one without lines included.
        EXPECT_EQ(f.BorderShade, 1);
    }
    EXPECT_EQ(b.CellFormat(2, 2).Border[F1SideTop].Color, 0x0000FF);
    // Sides go to every cell; -1 keeps a style or a colour.
    b.SetActiveCell(2, 2);
    // Sets the left style and the bottom colour only. The left side therefore keeps its red from
    // the outline, and the bottom gets a colour while its style stays 0.
    b.SetBorder(-1, 5, -1, -1, -1, -1, -1, -1, -1, -1, 0x00FF00);
    EXPECT_EQ(b.Border(F1SideLeft).Style, 5);
    EXPECT_EQ(b.Border(F1SideLeft).Color, 0x0000FF);
    EXPECT_EQ(b.Border(F1SideTop).Style, 2);
    EXPECT_EQ(b.Border(F1SideBottom).Style, 0);
    EXPECT_EQ(b.Border(F1SideBottom).Color, 0x00FF00);
    EXPECT_EQ(b.BorderShade(), 1);
}

TEST(Workbook, RowHeightsAndColumnWidths)
{
    TF1BookNew b;
    EXPECT_EQ(b.RowHeight(1), TF1BookNew::kDefaultRowHeight);
    b.SetRowHeight(1, 400);
    EXPECT_EQ(b.RowHeight(1), 400);
    // A height of -1 brings back the default.
    b.SetRowHeight(1, -1);
    EXPECT_EQ(b.RowHeight(1), TF1BookNew::kDefaultRowHeight);
    EXPECT_THROW(b.SetRowHeight(1, 70000), EF1Book);

    // Character units are 1/256 of a character, and a character is 105 twips wide. 2560 is ten
    // characters, 1050 twips; 100 gives 41.02, stored as 41, and 41 * 256 / 105 = 99.96 reads back
    // as 100.
    struct Case {
        int units, set, twips, readBack;
    } cases[] = {
        {F1ColWidthTwips, 1440, 1440, 1440},
        {F1ColWidthChars, 2560, 1050, 2560}, // ten characters
        {F1ColWidthChars, 100, 41, 100},
        {F1ColWidthTwips, 0, 0, 0},
    };
    for (const Case &c : cases) {
        b.SetColWidthUnits(c.units);
        b.SetColWidth(3, c.set);
        EXPECT_EQ(b.ColWidthTwips(3), c.twips) << c.units << " " << c.set;
        EXPECT_EQ(b.ColWidth(3), c.readBack) << c.units << " " << c.set;
    }
    b.SetColWidthUnits(F1ColWidthTwips);
    b.SetColWidth(3, 1440);
    b.SetColWidthUnits(F1ColWidthChars);
    // Changing the units does not touch the stored width, only how it is read: 1440 * 256 / 105 =
    // 3510.9, rounded to 3511.
    EXPECT_EQ(b.ColWidth(3), 3511); // 1440 twips in 1/256 characters
    EXPECT_THROW(b.SetColWidthUnits(2), EF1Book);
    EXPECT_THROW(b.SetColWidth(1, -5), EF1Book);
}

TEST(Workbook, RowPageBreaks)
{
    TF1BookNew b;
    EXPECT_EQ(b.NextRowPageBreak(1), 0); // none
    b.AddRowPageBreak(30);
    b.AddRowPageBreak(10);
    // The same break twice is kept once; otherwise the single removal below would leave a 10
    // behind.
    b.AddRowPageBreak(10);
    struct Case {
        // The search includes the row it starts from: from 10 it finds 10, from 11 it goes on to
        // 30, and 0 means that no break follows.
        int from, next;
    } cases[] = {{1, 10}, {10, 10}, {11, 30}, {30, 30}, {31, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(b.NextRowPageBreak(c.from), c.next) << c.from;
    b.RemoveRowPageBreak(10);
    b.RemoveRowPageBreak(11); // none there: nothing
    EXPECT_EQ(b.RowPageBreaks(), (std::vector<int>{30}));
    EXPECT_THROW(b.AddRowPageBreak(0), EF1Book);
}

TEST(Workbook, PaletteAndItsCopy)
{
    TF1BookNew a, b;
    EXPECT_EQ(a.PaletteEntry(1), kF1Black);
    EXPECT_EQ(a.PaletteEntry(2), kF1White);
    // Each entry gets a different colour, so a copy shifted by one place would show.
    for (int i = 3; i <= TF1BookNew::kPaletteSize; ++i)
        a.SetPaletteEntry(i, i * 1000);
    b.CopyPalette(a.BookHandle());
    for (int i = 1; i <= TF1BookNew::kPaletteSize; ++i)
        EXPECT_EQ(b.PaletteEntry(i), a.PaletteEntry(i)) << i;
    EXPECT_THROW(a.PaletteEntry(0), EF1Book);
    // Entries run from 1 to 56; both neighbours of that range are refused.
    EXPECT_THROW(a.SetPaletteEntry(57, 0), EF1Book);
}

TEST(Workbook, PrintAndViewSettingsBelongToTheSheet)
{
    TF1BookNew b;
    b.SetPrintLandscape(true);
    b.SetPrintLeftMargin(0.5);
    b.SetPrintFooterMargin(0.2);
    b.SetPrintFooter(QStringLiteral("&LPage &P of &N"));
    b.SetPrintScale(80);
    TF1DevMode dm;
    dm.PaperSize = 8;
    dm.PaperLength = 4200;
    dm.PaperWidth = 2970;
    dm.Orientation = 2;
    b.SetPrintDevMode(dm);
    b.SetViewScale(150);
    b.SetFixedRows(2);
    b.InsertSheets(2, 1);
    // The new sheet starts with default settings and inherits none of those made on sheet 1.
    b.SetSheet(2);
    EXPECT_FALSE(b.PrintLandscape());
    EXPECT_EQ(b.PrintScale(), 100);
    EXPECT_EQ(b.ViewScale(), 100);
    EXPECT_EQ(b.FixedRows(), 0);
    // copying one sheet's setup onto another
    const TF1PrintSetup first = b.SheetData(1).Print;
    // Takes over orientation, margins, footer and device settings in one step, for the current
    // sheet only.
    b.SetPrintSetup(first);
    EXPECT_TRUE(b.PrintLandscape());
    EXPECT_EQ(b.PrintLeftMargin(), 0.5);
    EXPECT_EQ(b.PrintFooter(), QStringLiteral("&LPage &P of &N"));
    EXPECT_EQ(b.PrintDevMode(), dm);
    EXPECT_THROW(b.SetPrintScale(5), EF1Book);
    EXPECT_THROW(b.SetFixedRows(-1), EF1Book);
}

TEST(Workbook, DrawingObjects)
{
    TF1BookNew b;
    EXPECT_EQ(b.FirstObject(), 0);
    const QImage pic(8, 8, QImage::Format_ARGB32);
    const int a = b.AddPicture(pic, 0.5, 1.25, 2, 3);
    const int c = b.AddPicture(pic, 1, 1, 2, 2);
    EXPECT_EQ(b.FirstObject(), a);
    EXPECT_EQ(b.NextObject(a), c);
    // Ids are never 0, so 0 can end the walk over the objects, which goes in the order they were
    // added.
    EXPECT_EQ(b.NextObject(c), 0);
    EXPECT_EQ(b.SelectedObjects(), (std::vector<int>{c})); // a new picture is selected alone
    b.SetObjectPosition(a, 1.5, 2.25, 3, 4);
    EXPECT_EQ(b.Object(a)->Y1, 2.25);
    // Replaces the selection, so the line style that follows reaches the first picture and leaves
    // the second at 0.
    b.SelectObject(a);
    b.SetSelectionLineStyle(255);
    EXPECT_EQ(b.Object(a)->LineStyle, 255);
    EXPECT_EQ(b.Object(c)->LineStyle, 0);
    // Extends the selection instead of replacing it; both pictures are then deleted together.
    b.AddObjectToSelection(c);
    b.DeleteSelectedObjects();
    EXPECT_EQ(b.ObjectCount(), 0);
    // ids stay unique across sheets and deletions
    b.InsertSheets(2, 1);
    b.SetSheet(2);
    // The new id is above the last one given out, although that picture is deleted and was on
    // another sheet. An old id therefore cannot come to mean a new object.
    EXPECT_GT(b.AddPicture(pic, 0, 0, 1, 1), c);
    EXPECT_THROW(b.SelectObject(a), EF1Book);
    EXPECT_THROW(b.AddPicture(QImage(), 0, 0, 1, 1), EF1Book);
}

TEST(Workbook, LargeSheetStaysSparse)
{
    TF1BookNew b;
    b.SetEntry(100000, 30, QStringLiteral("far"));
    EXPECT_EQ(b.LastRow(), 100000);
    EXPECT_EQ(b.LastCol(), 30);
    // only the last row holds cells
    const TF1Sheet &s = b.SheetData(1);
    EXPECT_TRUE(s.Rows[0].Cells.empty());
    // The row vector counts from 0, so index 99999 is row 100000. That row holds cells for all
    // columns up to 30, the empty ones included.
    EXPECT_EQ(s.Rows[99999].Cells.size(), 30u);
    // Every row up to the last used one costs a record even when empty: at 32 bytes, 100,000 rows
    // take 3.2 million bytes. A larger record multiplies that cost.
    EXPECT_LE(sizeof(TF1Row), 32u);
    EXPECT_LE(sizeof(TF1Cell), 32u);
}
