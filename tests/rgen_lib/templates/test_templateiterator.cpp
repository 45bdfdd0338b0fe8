/*
 * Drives TF1Iterator, a cursor over the cells and sheets of a spreadsheet book, and compares what
 * it reports with the TF1BookNew model beneath it. MoveTo takes the column first, while calls
 * ending in At and the model's Entry take the row first. Calls without coordinates act on the
 * current cell or selection, so a position has to be set before them. The first free palette
 * entry, the book pool and the shared template book belong to the whole process; tests that change
 * them create an IteratorGuard before the iterator, so that it cleans up last.
 */
#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/templates/templateiterator.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace test_templateiterator_cpp {

// Keeps the process-wide palette entry and the shared book as they were.
struct IteratorGuard {
    // Read when the guard is created, so the guard has to stand before any change to the entry.
    int firstFree = PaletteFirstFreeEntry();
    ~IteratorGuard()
    {
        PaletteFirstFreeEntry() = firstFree;
        // Afterwards no pool is registered and the shared book is freed, so sheets left by one
        // test can't show up in the next.
        SetF1BookPool(nullptr);
        FreeSharedTemplateBook();
    }
};

class FakePool : public IF1BookPool
{
public:
    TObject *BatchOwner = nullptr;
    std::map<TObject *, std::unique_ptr<TF1BookNew>> Books;
    TF1BookNew *AddBook(TObject *owner) override
    {
        // Null tells the iterator that this owner has no place in the pool, and SaveAs then uses
        // the shared template book.
        if (owner != BatchOwner)
            return nullptr;
        // The map owns the books. A second call for the same owner replaces its book, and the
        // pointer returned earlier is then no longer valid.
        auto &book = Books[owner];
        book = std::make_unique<TF1BookNew>();
        return book.get();
    }
    TF1BookNew *FindBook(const QString &) override { return nullptr; }
};

} // namespace test_templateiterator_cpp

// Each operation once, read back from the iterator and from the model.
TEST(RgenTemplateIterator, OperationsAgainstTheModel)
{
    // Apply works on a fresh iterator, and Check gets the same one, still on the cell, selection
    // or sheet where Apply left it. That is why many checks read without giving a position.
    const struct {
        const char *Name;
        std::function<void(TF1Iterator &)> Apply;
        std::function<bool(TF1Iterator &, const TF1BookNew &)> Check;
    } cases[] = {
        {"text", [](TF1Iterator &it) { it.MoveTo(3, 2), it.SetText(QStringLiteral("abc")); },
         [](TF1Iterator &it, const TF1BookNew &b) { return it.GetText() == "abc" && b.Entry(2, 3) == "abc"; }},
        {"text at", [](TF1Iterator &it) { it.SetTextAt(5, 4, QStringLiteral("x")); },
         [](TF1Iterator &it, const TF1BookNew &b) {
             return it.GetTextAt(5, 4) == "x" && b.Entry(5, 4) == "x" && it.GetLastRow() == 5 && it.GetLastCol() == 4;
         }},
        {"number at", [](TF1Iterator &it) { it.SetNumberAt(2, 2, 12.5); },
         [](TF1Iterator &it, const TF1BookNew &b) { return it.GetNumberAt(2, 2) == 12.5 && b.CellType(2, 2) == 1; }},
        {"font",
         [](TF1Iterator &it) {
             it.MoveTo(1, 1);
             it.SetFontName(QStringLiteral("Courier New"));
             it.SetFontSize(14);
             it.SetFontColor(0x0000FF);
             it.SetBold(true);
             it.SetItalic(true);
             it.SetUnderline(true);
             it.SetStrikeOut(true);
         },
         [](TF1Iterator &it, const TF1BookNew &b) {
             // The model holds font sizes in twentieths of a point: 14 becomes 14 × 20 = 280, and
             // in the next case 9 becomes 180.
             return it.GetFontName() == "Courier New" && it.GetFontSize() == 14 && b.FontSize() == 280
                    && it.GetFontColor() == 0x0000FF && it.GetBold() && it.GetItalic() && it.GetUnderline()
                    && it.GetStrikeOut();
         }},
        {"font in one call",
         [](TF1Iterator &it) {
             it.MoveTo(1, 1);
             TRptFont f;
             f.Name = QStringLiteral("Times New Roman");
             f.Size = 9;
             f.Color = 0x00FF00;
             f.Style = fsBold | fsUnderline;
             it.SetFont(f);
         },
         [](TF1Iterator &it, const TF1BookNew &b) {
             // The colour is also registered in the palette, where entry 3 is the first one a
             // fresh iterator fills.
             return b.FontName() == "Times New Roman" && b.FontSize() == 180 && b.FontBold() && !b.FontItalic()
                    && b.FontUnderline() && b.FontColor() == 0x00FF00 && it.Book().PaletteEntry(3) == 0x00FF00;
         }},
        {"word wrap and number format",
         [](TF1Iterator &it) {
             it.MoveTo(2, 2);
             it.SetWordWrap(true);
             it.SetNumberFormat(QStringLiteral("0.00"));
         },
         [](TF1Iterator &it, const TF1BookNew &b) {
             return it.GetWordWrap() && b.WordWrap() && it.GetNumberFormat() == "0.00";
         }},
        {"alignment of one cell",
         [](TF1Iterator &it) {
             it.MoveTo(2, 2);
             it.SetHAlign(ihaCenter);
             it.SetVAlign(ivaTop);
         },
         [](TF1Iterator &it, const TF1BookNew &b) {
             return it.GetHAlign() == ihaCenter && b.HAlign() == F1HAlignCenter && it.GetVAlign() == ivaTop;
         }},
        {"fill",
         [](TF1Iterator &it) {
             // The selection is given as left, top, right, bottom. The check looks at cell (2, 2),
             // its far corner, to see that the fill reached beyond the first cell.
             it.SetSelection({1, 1, 2, 2});
             it.SetFillColor(0x123456);
         },
         [](TF1Iterator &it, const TF1BookNew &b) {
             return it.GetFillColor() == 0x123456 && b.Pattern() == 1 && b.CellFormat(2, 2).PatternFG == 0x123456;
         }},
        {"no fill", [](TF1Iterator &it) { it.MoveTo(7, 7); },
         [](TF1Iterator &it, const TF1BookNew &) { return it.GetFillColor() == kNoFillColor; }},
        {"borders",
         [](TF1Iterator &it) {
             it.SetSelection({2, 2, 3, 3});
             // Takes a mask with one bit for each side, while SetBorder changes a single side and
             // leaves the others. Left and bottom, plus top, minus left, gives top and bottom.
             it.SetBorders((1 << ibsLeft) | (1 << ibsBottom));
             it.SetBorder(ibsTop, true);
             it.SetBorder(ibsLeft, false);
         },
         [](TF1Iterator &it, const TF1BookNew &b) {
             return !it.GetBorder(ibsLeft) && it.GetBorder(ibsTop) && it.GetBorder(ibsBottom) && !it.GetBorder(ibsRight)
                    && b.CellFormat(3, 3).Border[F1SideBottom].Style == 1;
         }},
        {"geometry",
         [](TF1Iterator &it) {
             // Centimetres are converted at 2.541 to the inch, not 2.54: 2.541 cm gives exactly
             // 1440 twips and 1.2705 cm gives 720.
             it.SetColWidth(2, 2.541);
             it.SetRowHeight(3, 1.2705);
         },
         [](TF1Iterator &it, const TF1BookNew &b) {
             return b.ColWidthTwips(2) == 1440 && std::abs(it.GetColWidth(2) - 2.541) < 1e-9
                    && b.RowHeight(3) == 720 && std::abs(it.GetRowHeight(3) - 1.2705) < 1e-9;
         }},
        {"margins and orientation",
         [](TF1Iterator &it) {
             // The model holds margins in inches, converted by the same 2.541, so 5.082 cm is
             // stored as 2.
             it.SetLeftMargin(2.541);
             it.SetRightMargin(1.2705);
             it.SetTopMargin(5.082);
             it.SetBottomMargin(0);
             it.SetFooterMargin(2.541);
             it.SetLandscape(true);
         },
         [](TF1Iterator &it, const TF1BookNew &b) {
             return b.PrintLeftMargin() == 1 && b.PrintRightMargin() == 0.5 && b.PrintTopMargin() == 2
                    && b.PrintBottomMargin() == 0 && b.PrintFooterMargin() == 1 && it.GetLeftMargin() == 2.541
                    && it.GetFooterMargin() == 2.541 && it.GetLandscape();
         }},
        {"paper",
         [](TF1Iterator &it) {
             // Paper sizes are stored in hundredths of a centimetre: 42.05 becomes 4205 and 29.7
             // becomes 2970.
             it.SetPaperLength(42.05);
             it.SetPaperWidth(29.7);
         },
         [](TF1Iterator &it, const TF1BookNew &b) {
             return b.PrintDevMode().PaperLength == 4205 && b.PrintDevMode().PaperWidth == 2970
                    && it.GetPaperLength() == 42.05 && it.GetPaperWidth() == 29.7;
         }},
        {"sheets",
         [](TF1Iterator &it) {
             // One sheet plus two makes three. After sheet 2 is deleted, RepTOTAL moves from 3 to
             // 2, and it is found although the name is given in lower case.
             it.InsertSheets(2, 2);
             it.SelectSheet(3);
             it.SetSheetName(QStringLiteral("RepTOTAL"));
             it.SelectSheet(1);
             it.SetSheetName(QStringLiteral("RepHEAD"));
             it.DeleteSheets(2, 1);
             it.SelectSheetByName(QStringLiteral("reptotal"));
         },
         [](TF1Iterator &it, const TF1BookNew &) {
             QStringList names;
             it.GetSheetNames(names);
             return names == QStringList({QStringLiteral("RepHEAD"), QStringLiteral("RepTOTAL")})
                    && it.GetSheetIndex() == 2 && it.GetSheetName() == "RepTOTAL" && it.GetSheetCount() == 2;
         }},
        {"sheet numbers outside the book",
         [](TF1Iterator &it) {
             it.InsertSheets(2, 1);
             // Sheets 0 and 3 and an unknown name are ignored without an exception, so sheet 2
             // stays selected.
             it.SelectSheet(2);
             it.SelectSheet(0);
             it.SelectSheet(3);
             it.SelectSheetByName(QStringLiteral("none"));
         },
         [](TF1Iterator &it, const TF1BookNew &) { return it.GetSheetIndex() == 2; }},
        {"text before any cell", [](TF1Iterator &it) { it.SetText(QStringLiteral("lost")); },
         [](TF1Iterator &it, const TF1BookNew &b) { return it.GetText().isEmpty() && b.LastRow() == 0; }},
        {"limits", [](TF1Iterator &) {},
         [](TF1Iterator &it, const TF1BookNew &b) { return it.GetMaxRow() == b.MaxRow() && it.GetMaxCol() == b.MaxCol(); }},
    };
    for (const auto &c : cases) {
        // Created before the iterator and so destroyed after it, once for each case.
        test_templateiterator_cpp::IteratorGuard guard;
        TF1Iterator it;
        c.Apply(it);
        EXPECT_TRUE(c.Check(it, it.Book())) << c.Name;
    }
}

TEST(RgenTemplateIterator, CellKinds)
{
    TF1Iterator it;
    it.SetNumberAt(1, 1, 5);
    it.SetTextAt(1, 2, QStringLiteral("t"));
    it.MoveTo(3, 1);
    // A format without a value doesn't make a cell count as filled: (1, 3) still reports kind 0.
    it.SetNumberFormat(QStringLiteral("@"));
    it.SetNumberAt(1, 4, 45000);
    it.MoveTo(4, 1);
    it.SetNumberFormat(QStringLiteral("dd.mm.yyyy"));
    // The four cells give 1 for a number, 3 for text, 0 for empty and 2 for a number with a date
    // format. The calls in the braces run from left to right, so the last one leaves the iterator
    // in column 4.
    const int kinds[] = {it.GetCellKind(1, 1), it.GetCellKind(1, 2), it.GetCellKind(1, 3), it.GetCellKind(1, 4)};
    EXPECT_EQ(std::vector<int>(std::begin(kinds), std::end(kinds)), std::vector<int>({1, 3, 0, 2}));
    EXPECT_EQ(it.CurrentCol(), 4); // moved to the cell
}

// Inside a selection of several rows or columns the text moves to the row or
// column the alignment names, with its format.
TEST(RgenTemplateIterator, AlignmentInsideASelection)
{
    TF1Iterator it;
    it.SetSelection({2, 1, 5, 5}); // columns 2..5, rows 1..5
    it.SetText(QStringLiteral("T"));
    it.SetBold(true);
    // The text starts in the top left cell, row 1 of column 2, and goes to the middle of rows 1 to
    // 5, which is row 3. The bold format goes with it, and the whole selection takes the
    // alignment.
    it.SetVAlign(ivaCenter);
    EXPECT_EQ(it.GetTextAt(3, 2), QStringLiteral("T"));
    EXPECT_EQ(it.GetTextAt(1, 2), QString());
    EXPECT_TRUE(it.Book().CellFormat(3, 2).FontBold);
    EXPECT_EQ(it.Book().CellFormat(5, 5).VAlign, F1VAlignCenter);
    it.SetHAlign(ihaRight);
    EXPECT_EQ(it.GetTextAt(3, 5), QStringLiteral("T"));
    EXPECT_EQ(it.Book().CellFormat(1, 2).HAlign, F1HAlignRight);
    // Centring doesn't move the text from column 5: the cells get the format that centres across
    // the selection.
    it.SetHAlign(ihaCenter);
    EXPECT_EQ(it.GetTextAt(3, 5), QStringLiteral("T"));
    EXPECT_EQ(it.Book().CellFormat(3, 3).HAlign, F1HAlignCenterAcrossSelection);
    it.SetVAlign(ivaBottom);
    EXPECT_EQ(it.GetTextAt(5, 5), QStringLiteral("T"));

    // With this off, alignment changes the format of the selected cells and leaves the text in row
    // 5.
    it.AlignInSelection = false;
    it.SetVAlign(ivaTop);
    EXPECT_EQ(it.GetTextAt(5, 5), QStringLiteral("T"));
    EXPECT_EQ(it.Book().CellFormat(1, 2).VAlign, F1VAlignTop);
}

// Entries after the first free one are taken in turn; past 56 the last one
// is overwritten.
TEST(RgenTemplateIterator, PaletteRegistrationPastItsLimit)
{
    test_templateiterator_cpp::IteratorGuard guard;
    // Sets a known start: the first colour registered goes into entry 3.
    PaletteFirstFreeEntry() = 2;
    TF1Iterator it;
    const TF1Color entry3 = it.Book().PaletteEntry(3);
    // Black, white and the window colour take up no entry, so entry 3 must be unchanged after
    // these calls.
    it.RegisterColor(kF1Black);
    it.RegisterColor(kF1White);
    it.RegisterColor(static_cast<int>(0x80000005u)); // the window colour: white
    EXPECT_EQ(it.Book().PaletteEntry(3), entry3);
    // Sixty different greys for 54 places. Numbers 1 to 54 fill entries 3 to 56, then 55 to 60
    // overwrite entry 56 in turn, which ends with number 60. The first grey, registered again in
    // each round, is found in entry 3 and takes no further place.
    for (int i = 1; i <= 60; ++i) {
        it.RegisterColor(0x010101 * i);
        it.RegisterColor(0x010101); // present already
    }
    for (int e = 3; e <= 55; ++e)
        EXPECT_EQ(it.Book().PaletteEntry(e), 0x010101 * (e - 2)) << e;
    EXPECT_EQ(it.Book().PaletteEntry(56), 0x010101 * 60);
    EXPECT_EQ(it.Palette().LastUsed(), 56);
    // Passes the last used entry on to the process-wide value, from which later iterators
    // continue.
    it.CommitPalette();
    EXPECT_EQ(PaletteFirstFreeEntry(), 56);

    // A later iterator starts after the committed entries.
    PaletteFirstFreeEntry() = 10;
    TF1Iterator next;
    next.RegisterColor(0x0A0B0C);
    EXPECT_EQ(next.Book().PaletteEntry(11), 0x0A0B0C);
}

TEST(RgenTemplateIterator, FitColumnsToPage)
{
    TReportPageInfo page;
    // The two side margins of 1 cm leave 19 cm, and 19 / 2.541 × 1440 is 10767 when rounded down.
    page.SetPageWidth(21); // 19 cm usable: 10767 twips
    // The count includes the column that was cut to fill the rest. In the first row 11 whole
    // columns fit and the twelfth shrinks to 207 twips. With a minimum of 12 the same widths give
    // 11 and nothing is cut.
    const struct {
        int MinCols;
        int Widths[3]; // of columns 1..3 in twips, then the default 960
        int Count;
        int CutWidth; // of the column after the fitting ones, -1: unchanged
    } cases[] = {
        {0, {960, 960, 960}, 12, 207},  // 11 × 960 = 10560, 207 left
        {12, {960, 960, 960}, 11, -1},  // fewer than minCols fit
        {0, {10767, 960, 960}, 1, -1},  // exactly the width
        {0, {10750, 960, 960}, 1, -1},  // 17 twips left: not cut
        {0, {20000, 960, 960}, 1, 10767}, // the first column alone overshoots
    };
    for (const auto &c : cases) {
        TF1Iterator it;
        for (int col = 1; col <= 3; ++col) {
            // Widths are set in twips for exact sums, then the unit goes back to characters, so
            // that the last check can tell whether FitColumnsToPage leaves the book's unit as it
            // found it.
            it.Book().SetColWidthUnits(F1ColWidthTwips);
            it.Book().SetColWidth(col, c.Widths[col - 1]);
        }
        it.Book().SetColWidthUnits(F1ColWidthChars);
        // Read before the call, for the rows where the last counted column must keep its width.
        const int before = it.Book().ColWidthTwips(c.Count);
        EXPECT_EQ(it.FitColumnsToPage(page, c.MinCols), c.Count) << c.MinCols << " " << c.Widths[0];
        EXPECT_EQ(it.Book().ColWidthTwips(c.Count), c.CutWidth < 0 ? before : c.CutWidth) << c.Widths[0];
        EXPECT_EQ(it.Book().ColWidthUnits(), F1ColWidthChars);
    }
}

// SaveAs hands the book over: to a new pool book for a batch owner, else to
// the shared template book, every sheet with the current sheet's page setup.
TEST(RgenTemplateIterator, SaveAsHandsTheBookOver)
{
    test_templateiterator_cpp::IteratorGuard guard;
    test_templateiterator_cpp::FakePool pool;
    TObject batchNode, other;
    pool.BatchOwner = &batchNode;
    SetF1BookPool(&pool);

    QTemporaryDir dir;
    TF1Iterator it;
    it.InsertSheets(2, 1);
    it.SelectSheet(2);
    it.SetTextAt(1, 1, QStringLiteral("detail"));
    // Set on sheet 2 alone; the loop below expects it on sheet 1 as well.
    it.SetLeftMargin(5.082);
    it.SetLandscape(true);
    // The pool has no book for this owner, so the content goes to the shared book. The file name
    // doesn't lead to a file on disk.
    it.SaveAs(&other, dir.filePath(QStringLiteral("RPTGEN.VTS")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("RPTGEN.VTS"))));
    TF1BookNew &shared = SharedTemplateBook();
    ASSERT_EQ(shared.NumSheets(), 2);
    for (int s = 1; s <= 2; ++s) {
        shared.SetSheet(s);
        EXPECT_EQ(shared.PrintLeftMargin(), 2.0) << s;
        EXPECT_TRUE(shared.PrintLandscape()) << s;
        // The page setup is spread over the iterator's own sheets too, not just those of the copy.
        it.SelectSheet(s);
        EXPECT_EQ(it.GetLeftMargin(), 5.082) << s;
    }
    shared.SetSheet(2);
    EXPECT_EQ(shared.Entry(1, 1), QStringLiteral("detail"));

    // This owner is the batch owner, so the pool supplies the book and keeps ownership of it; the
    // caller must not delete the pointer.
    TF1BookNew *pooled = it.SaveAsBook(&batchNode);
    ASSERT_EQ(pooled, pool.Books[&batchNode].get());
    EXPECT_EQ(pooled->NumSheets(), 2);

    it.SetFileName(QString());
    // Save writes to the iterator's own file name and throws when there is none.
    EXPECT_THROW(it.Save(), EF1Iterator);
    it.SetFileName(dir.filePath(QStringLiteral("t.vts")));
    it.Save();
    TF1Iterator reread;
    reread.Open(dir.filePath(QStringLiteral("t.vts")));
    EXPECT_EQ(reread.GetSheetCount(), 2);
    // Opening a file that doesn't exist throws nothing and leaves a book with one sheet. The two
    // sheets read before are gone.
    reread.Open(dir.filePath(QStringLiteral("missing.vts")));
    EXPECT_EQ(reread.GetSheetCount(), 1);
}
