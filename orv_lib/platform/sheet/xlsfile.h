#pragma once
// Workbook files of the spreadsheet program: written as Excel 97-2003
// workbooks (BIFF8 records in the "Workbook" stream of a compound file),
// read from BIFF8 and BIFF5/7 workbooks.  The writer carries what the book
// holds: sheets, text and number cells (a formula as the text "=" and
// its formula), fonts, number formats, cell formats with alignment, wrap,
// borders and patterns, the palette, column widths, row heights, hidden
// rows and columns, row page breaks, print setup and frozen panes.  Colours
// go to the nearest palette entry.  The reader builds a new book and
// copies it over the target only when the whole file was read.

#include "orv_lib/platform/sheet/workbook.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

namespace XlsFile {

// Limits of the file format.
constexpr int kMaxRows = 65536;
constexpr int kMaxCols = 256;

// The BIFF8 workbook stream alone, and the whole file.
QByteArray WorkbookStream(const TF1BookNew &book);
QByteArray Write(const TF1BookNew &book);

// Reads a compound file with a workbook stream into book.  Errors
// (EF1Book, ECompoundFile) say what is wrong without the file's name;
// notes gets one line for formulas kept as their values.
void Read(const QByteArray &file, TF1BookNew &book, QStringList *notes = nullptr);

// The records of a BIFF workbook stream into book (no compound file).
void ReadStream(QByteArrayView stream, TF1BookNew &book, QStringList *notes = nullptr);

// The colours of the 56 palette entries a workbook without its own palette uses.
const TF1Color *DefaultPalette();

} // namespace XlsFile

// What the file readers need of a book beyond its interface.
class TF1BookFiles
{
public:
    static std::vector<TF1Sheet> &Sheets(TF1BookNew &b) { return b.sheets_; }
    static TF1FormatTable &Formats(TF1BookNew &b) { return b.formats_; }
    static void SetCurrent(TF1BookNew &b, int index) { b.current_ = index; }
    // Moves the sheets, formats and palette of a book that was read into
    // dst, whose other settings stay.
    static void Adopt(TF1BookNew &dst, TF1BookNew &src)
    {
        dst.sheets_ = std::move(src.sheets_);
        dst.formats_ = std::move(src.formats_);
        std::copy(src.palette_, src.palette_ + TF1BookNew::kPaletteSize, dst.palette_);
        dst.current_ = src.current_;
        dst.touch();
        src.sheets_.clear();
        src.sheets_.emplace_back();
        src.formats_ = TF1FormatTable();
        src.current_ = 0;
    }
};
