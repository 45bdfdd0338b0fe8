#pragma once
// Output lines of the band processor written into sheet rows: commands
// (page breaks, spaces, markers, hidden ranges) and bands, each band copying
// rows of the report's template sheet and writing its cell records into
// them; ranges of rows marked as export blocks go to files of their own.

#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/bandproc/excelblock.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <functional>
#include <memory>
#include <vector>

// Takes the next field off the front of Line: leading tabs and blanks are
// skipped; a quoted field runs to its closing quote (a backslash takes the
// next character as it is) and what follows, up to and with the next ";"
// or double quote, is dropped; another field runs to the next ";" (dropped)
// or the end.
QString NextField(QStringView &Line);

// One cell record of a band line.
struct TF1CellSpec {
    int RowOffset = 0;
    int Column = 0; // from 0: the sheet column is Column + 1
    int BackColor = 0;
    int FontColor = 0;
    int Style = 0; // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    double Indent = 0; // centimetres
    QString Text;
};

// The values a cell text may refer to outside its quotes: PARAMS.<name>
// (a string parameter of the processor, else nothing) and PAGENUMBER (the
// number of the page being written, Page).
struct TF1TextSources {
    std::function<QString(const QString &Name)> Param;
    std::function<QString(int Page)> PageNumber;
    int Page = 1;
};
class TReportProcessor;
// The processor's string parameters and its page numbers ("%d/%d" with
// the page and the processor's page count + 1).
TF1TextSources F1TextSourcesOf(const TReportProcessor &Processor);

// Reads the next cell record off Line; false when the line holds no more.
bool ParseCellSpec(QStringView &Line, TF1CellSpec &Spec, const TF1TextSources &Sources = {});

// A side of a cell's border: -1 leaves it as it is when set.
class TF1CellBorderInfo
{
public:
    int Color = -1;
    int Style = -1;
};

// The four borders and the shade of a cell.
class TF1CellBordersStyle
{
public:
    TF1CellBorderInfo Left, Right, Bottom, Top;
    int Shade = -1;
    // The borders of the book's active cell.
    void Read(const TF1BookNew &Book);
    // Onto the book's active cell (outline left alone).
    void Write(TF1BookNew &Book) const;
    void Assign(const TF1CellBordersStyle &Source) { *this = Source; }
};

class TF1CellBorders
{
public:
    TF1CellBorders(const TF1BookNew &Book, int Row, int Column);
    int Row, Column;
    TF1CellBordersStyle Style;
};

// The borders of cells as they were before rows were added, read once per
// cell.
class TF1CellBordersStyleCache
{
public:
    // Reads the active cell's borders unless known.
    TF1CellBorders *Add(const TF1BookNew &Book);
    TF1CellBorders *Find(int Row, int Column) const;
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TF1CellBorders>> items_;
};

class TExcelExportBlock
{
public:
    TF1BookNew *Book = nullptr;
    int EndRow = 0;
    int StartRow = 0;
    QString FileName;
    int Sheet = 0;
    bool Numbers = false;
};

class TExcelExportBlockList
{
public:
    explicit TExcelExportBlockList(TF1BookNew *Book = nullptr) : Book(Book) {}
    TF1BookNew *Book;
    // A block's begin or end, recorded at Row of the book's current sheet
    // (a block begun again under its file name starts anew).
    void HandleMarker(const TExcelBlockMark &Mark, int Row);
    // Writes every block with 0 < StartRow < EndRow and a file name, as a
    // workbook (format code 4); PathOf turns the name into a local path.
    void WriteBlocks(const std::function<QString(const QString &)> &PathOf = {});
    int Count() const { return int(blocks_.size()); }
    TExcelExportBlock *Items(int I) const { return blocks_.at(size_t(I)).get(); }
    TExcelExportBlock *Find(const QString &Name) const;

private:
    std::vector<std::unique_ptr<TExcelExportBlock>> blocks_;
};

// The output state of a run: the next row, page breaks written, the
// continuation on a new sheet, the marker by which bands are written beside
// earlier ones, and the hidden ranges.
struct TF1OutputState {
    int Row = 1;
    int PageCount = 0;
    bool SplitPending = false;
    int MarkerRow = 0, SavedRow = 0, OverlayRows = 0;
    bool MarkerSet = false, Overlay = false, Hiding = false;
    // The current sheet's hide-row list (the rows of spaces), or null.
    QList<int> *HideRows = nullptr;
};

// Writes output lines into Book's current sheet from the template sheet
// current in TemplateBook.
class TF1LineProcessor
{
public:
    TF1LineProcessor(TF1BookNew &Book, TF1BookNew &TemplateBook, TF1OutputState &State)
        : Book(Book), TemplateBook(TemplateBook), State(State)
    {
    }
    TF1BookNew &Book;
    TF1BookNew &TemplateBook;
    TF1OutputState &State;
    TF1TextSources Sources;
    // The processor's numbering, when it has one: the current level and
    // the alignment code of the numbers.
    std::function<bool(int &Level, int &Alignment)> Enumeration;

    void ProcessLine(const QString &Line);

private:
    void writeBand(const QString &props, QStringView cells);
    void writeCell(const TF1CellSpec &spec, bool overlay, int bandLast, int &added, int &extension);
    int spreadWrappedText(const TF1CellSpec &spec, int row, int bandLast, int &added);
    TF1CellBordersStyleCache borders_;
    QString lastProps_;
    int lastTsr_ = 0, lastTer_ = 0;
    std::vector<double> lastHeights_;
};
