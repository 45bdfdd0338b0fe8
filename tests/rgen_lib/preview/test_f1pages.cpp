/*
 * Checks how workbook sheets are cut into printed pages and where pictures named in cells land on
 * them. Each case builds a sheet from row heights, column widths, breaks and a scale, then
 * compares the page list with the expected cell ranges. Rows are grouped into bands by breaks and
 * height, and each band is split across by width before the next one follows. Sizes are set in
 * twips, while page limits and picture positions are in centimetres.
 */
#include "orv_lib/rgen_lib/preview/f1pages.h"

#include "orv_lib/platform/sheet/workbook.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

// Lets GoogleTest print a page readably on failure. It is found through the argument's type, so it
// has to stay in the namespace of TF1Page, outside the test namespace.
inline void PrintTo(const TF1Page &p, std::ostream *os)
{
    *os << "{sheet " << p.Sheet << ": R" << p.StartRow << "C" << p.StartColumn << ":R" << p.EndRow << "C"
        << p.EndColumn << "}";
}

namespace test_f1pages_cpp {

// One inch (1440 twips) is 2.541 cm.
constexpr int kInch = 1440;

// Describes a sheet with defaults for whatever a case doesn't care about, so that each table row
// names only what matters to it.
struct SheetShape
{
    SheetShape(int rows, std::vector<int> rowTwips, std::vector<int> colTwips, std::vector<int> breaks = {},
               int scale = 100, std::vector<int> narrowRows = {})
        : Rows(rows), RowTwips(std::move(rowTwips)), ColTwips(std::move(colTwips)), Breaks(std::move(breaks)),
          Scale(scale), NarrowRows(std::move(narrowRows))
    {
    }
    int Rows = 0;
    std::vector<int> RowTwips;    // by row, from 1; missing: one inch
    std::vector<int> ColTwips;    // by column; its size is the used width
    std::vector<int> Breaks;
    int Scale = 100;
    // Rows (from 1) whose only used cell is column 1.
    std::vector<int> NarrowRows;
};

// Fills the book's current sheet; select another one before calling it again.
void FillSheet(TF1BookNew &book, const SheetShape &shape)
{
    // Must come before the widths, which are given in twips.
    book.SetColWidthUnits(F1ColWidthTwips);
    for (size_t c = 0; c < shape.ColTwips.size(); ++c)
        book.SetColWidth(int(c) + 1, shape.ColTwips[c]);
    for (int r = 1; r <= shape.Rows; ++r) {
        book.SetRowHeight(r, size_t(r) <= shape.RowTwips.size() ? shape.RowTwips[size_t(r) - 1] : kInch);
        const bool narrow = std::find(shape.NarrowRows.begin(), shape.NarrowRows.end(), r) != shape.NarrowRows.end();
        const int cols = narrow ? 1 : int(shape.ColTwips.size());
        // Cells get text because only used cells count towards a band's width; a narrow row stops
        // after column 1.
        for (int c = 1; c <= cols; ++c)
            book.SetEntry(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
    }
    for (int b : shape.Breaks)
        book.AddRowPageBreak(b);
    book.SetPrintScale(shape.Scale);
}

struct CutCase
{
    const char *Name;
    SheetShape Shape;
    double Width, Height; // printable, cm
    std::vector<TF1Page> Pages;
};

// Takes the range row first, from top left to bottom right, and reorders it for the fields of
// TF1Page.
TF1Page P(int r1, int c1, int r2, int c2, int sheet = 1) { return TF1Page{c2, r2, c1, r1, sheet}; }

TEST(F1Pages, SheetsAreCutByBreaksHeightsAndWidths)
{
    const int in = kInch;
    // A break is the first row of a new page: 3 and 5 cut six rows into 1-2, 3-4 and 5-6. A row
    // that exactly fills the height still fits. A row of four inches, 10.164 cm, can't fit into 6
    // cm and gets a page to itself.
    const std::vector<CutCase> cases = {
        {"all on one page", {3, {}, {in, in}}, 10, 10, {P(1, 1, 3, 2)}},
        // 2.541 + 2.541 < 6, a third row would pass it.
        {"rows by height", {5, {}, {in, in}}, 10, 6, {P(1, 1, 2, 2), P(3, 1, 4, 2), P(5, 1, 5, 2)}},
        {"a row as tall as the page", {3, {}, {in}}, 10, 2.541, {P(1, 1, 1, 1), P(2, 1, 2, 1), P(3, 1, 3, 1)}},
        {"a row taller than the page stands alone",
         {4, {in, 4 * in, in, in}, {in}}, 10, 6, {P(1, 1, 1, 1), P(2, 1, 2, 1), P(3, 1, 4, 1)}},
        {"breaks", {6, {}, {in}, {3, 5}}, 10, 100, {P(1, 1, 2, 1), P(3, 1, 4, 1), P(5, 1, 6, 1)}},
        // A page that begins at a break ends before the next one, however tall.
        {"breaks win over heights", {4, {}, {in}, {4}}, 10, 3, {P(1, 1, 3, 1), P(4, 1, 4, 1)}},
        {"a break at row 2 is none", {4, {}, {in}, {2}}, 10, 100, {P(1, 1, 4, 1)}},
        {"a break past the last row", {4, {}, {in}, {10}}, 10, 100, {P(1, 1, 4, 1)}},
        {"across, then down", {4, {}, {in, in, in}}, 6, 6,
         {P(1, 1, 2, 2), P(1, 3, 2, 3), P(3, 1, 4, 2), P(3, 3, 4, 3)}},
        {"a band's used width only", {4, {}, {in, in, in}, {}, 100, {3, 4}}, 6, 6,
         {P(1, 1, 2, 2), P(1, 3, 2, 3), P(3, 1, 4, 1)}},
        {"a wide column on a page of its own", {1, {}, {in, 3 * in, in, in}}, 6, 10,
         {P(1, 1, 1, 1), P(1, 2, 1, 2), P(1, 3, 1, 4)}},
        {"a first column wider than the page", {1, {}, {3 * in, in}}, 6, 10, {P(1, 1, 1, 1), P(1, 2, 1, 2)}},
        // At 50 % four rows of 1.27 cm fit into 6 cm.
        {"print scale", {4, {}, {in, in, in}, {}, 50}, 6, 6, {P(1, 1, 4, 3)}},
        {"nothing to print", {0, {}, {}}, 10, 10, {}},
    };
    for (const CutCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TF1BookNew book;
        FillSheet(book, c.Shape);
        // The last limit is the top margin; it is 0 here because only the cell ranges are
        // compared.
        EXPECT_EQ(BuildF1Pages(book, TF1PageLimits{c.Width, c.Height, 0}), c.Pages);
    }
}

TEST(F1Pages, SheetsFollowEachOther)
{
    TF1BookNew book;
    FillSheet(book, SheetShape{3, {}, {kInch}});
    // Adds a second sheet, which is then selected and filled. Its rows and columns count from 1
    // again, and only the sheet number tells its pages apart.
    book.InsertSheets(2, 1);
    book.SetSheet(2);
    FillSheet(book, SheetShape{2, {}, {kInch, kInch}});
    // A width of 3 cm holds one column of 2.541 cm, so the second sheet needs two pages side by
    // side.
    EXPECT_EQ(BuildF1Pages(book, TF1PageLimits{3, 6, 0}),
              (std::vector<TF1Page>{P(1, 1, 2, 1), P(3, 1, 3, 1), P(1, 1, 2, 1, 2), P(1, 2, 2, 2, 2)}));
}

TEST(F1Pages, CellsNamePicturesOfTheirPage)
{
    TF1BookNew book;
    FillSheet(book, SheetShape{6, {}, {kInch, kInch}});
    // Page 1 holds rows 1 to 3, page 2 rows 4 to 6.
    book.SetEntry(3, 2, QStringLiteral("IMAGE;'/data/logo; big.png';1,5;2.25;3"));
    // With the name alone the picture is still listed, with a width of 0.
    book.SetEntry(5, 1, QStringLiteral("IMAGE;/data/stamp.png"));
    // Without a file name there is no picture, so two are expected and not three.
    book.SetEntry(6, 1, QStringLiteral("IMAGE;"));
    std::vector<TF1CellPicture> pictures;
    // Three rows take 7.623 cm of the 8; a fourth would need 10.164.
    const auto pages = BuildF1Pages(book, TF1PageLimits{10, 8, 0.5}, &pictures);
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].Page, 0);
    EXPECT_EQ(pictures[0].FileName, QStringLiteral("/data/logo; big.png"));
    // Comes from the cell's text, where a decimal comma and a point are both accepted. The width
    // of column 1, to the left of the cell, isn't added.
    EXPECT_DOUBLE_EQ(pictures[0].Left, 1.5);
    EXPECT_DOUBLE_EQ(pictures[0].Width, 2.25);
    EXPECT_DOUBLE_EQ(pictures[0].Height, 3);
    // The page's two rows above the cell and the top margin.
    EXPECT_NEAR(pictures[0].Top, 2 * 2.541 + 0.5, 1e-9);
    // Page is an index from 0 into the returned pages.
    EXPECT_EQ(pictures[1].Page, 1);
    EXPECT_EQ(pictures[1].FileName, QStringLiteral("/data/stamp.png"));
    // Row 5 has only row 4 above it on its page, so the top is 2.541 + 0.5 = 3.041 cm.
    EXPECT_NEAR(pictures[1].Top, 2.541 + 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(pictures[1].Width, 0);
}

} // namespace test_f1pages_cpp
