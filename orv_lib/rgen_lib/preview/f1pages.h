#pragma once
// Cutting the sheets of a report workbook into printed pages: rows by the
// sheet's page breaks, else by their heights against the printable height;
// columns by their widths against the printable width, a column wider than
// that on a page of its own.  Pages follow each other across, then down,
// sheet after sheet.  Cells holding "IMAGE;file;left;width;height" place a
// picture on their page.  Lengths are centimetres.

#include <QtCore/QString>

#include <vector>

class TF1BookNew;

// One printed page: a range of one sheet (from 1).
struct TF1Page
{
    int EndColumn = 0;
    int EndRow = 0;
    int StartColumn = 0;
    int StartRow = 0;
    int Sheet = 0;
    bool operator==(const TF1Page &) const = default;
};

// A picture a cell names for its page.
struct TF1CellPicture
{
    int Page = 0; // index in the page list, from 0
    QString FileName;
    double Left = 0;
    double Top = 0; // the page's rows above the cell plus the top margin
    double Width = 0;
    double Height = 0;
};

struct TF1PageLimits
{
    double PrintableWidth = 0;
    double PrintableHeight = 0;
    // Added to the top of a cell's picture.
    double TopMargin = 0;
};

// The pages of every sheet of book.  A sheet's print scale (percent)
// scales its rows and columns.  A row page break at row 2 is no break (the
// rows are cut by height there); a page that begins at a break ends before
// the next break even when its rows are taller than the printable height.
// pictures (when given) gets the pictures named in the pages' cells.
std::vector<TF1Page> BuildF1Pages(const TF1BookNew &book, const TF1PageLimits &limits,
                                  std::vector<TF1CellPicture> *pictures = nullptr);

// The fields of a cell entry "IMAGE;file;left;width;height" (split at ";",
// "'" quoting); false when the entry names no picture.
bool ParseF1CellPicture(const QString &entry, TF1CellPicture &picture);
