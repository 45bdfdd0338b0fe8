#pragma once
// The workbook component of the report layer: a book of sheets with cell
// values, shared formats, row and column geometry, page breaks, a palette of
// 56 colours, print and view settings and placed pictures.  Rows and columns
// count from 1; most operations work on the current sheet.  Formulas are
// kept as text: the reports never compute in a workbook.

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/sheet/sheetmodel.h"

#include <QtCore/QStringList>

#include <functional>

ORV_DECLARE_EXCEPTION(EF1Book, Exception);

class TF1BookNew;
// Identifies a workbook as the source of a copy.
using TF1BookHandle = const TF1BookNew *;

class TF1BookNew : public TObject
{
public:
    static constexpr int kPaletteSize = 56;
    static constexpr int kMaxEntryLength = 255; // longer entries are cut
    static constexpr int kDefaultRowHeight = 255;
    static constexpr double kDefaultColWidth = 960; // twips
    static constexpr int kTwipsPerChar = 105;       // one character of width

    TF1BookNew();
    ~TF1BookNew() override;
    TF1BookNew(const TF1BookNew &) = delete;
    TF1BookNew &operator=(const TF1BookNew &) = delete;

    // ------------------------------------------------------------ book
    TF1BookHandle BookHandle() const { return this; }
    void CopyBook(TF1BookHandle source); // the whole book: sheets, formats, palette, settings
    // Sheet sourceSheet of source replaces sheet targetSheet of this book
    // whole (cells with their formats, rows, columns, breaks, print setup,
    // pictures); the target keeps its name.
    void CopySheet(const TF1BookNew &source, int sourceSheet, int targetSheet);
    void ResetToOneSheet();              // one empty sheet named "Sheet1"; palette and defaults kept
    bool Modified() const { return modified_; }
    void SetModified(bool on) { modified_ = on; }

    int NumSheets() const { return int(sheets_.size()); }
    int Sheet() const { return current_ + 1; }
    void SetSheet(int sheet);
    void InsertSheets(int first, int count); // first from 1 to NumSheets() + 1
    void DeleteSheets(int first, int count); // at least one sheet stays
    QString SheetName(int sheet) const;
    void SetSheetName(int sheet, const QString &name);
    QStringList SheetNames() const;

    int MaxRow() const { return maxRow_; }
    int MaxCol() const { return maxCol_; }
    void SetMaxRow(int rows);
    void SetMaxCol(int cols);

    // The default font of the book (format record 0).
    QString DefaultFontName() const { return formats_.Default().FontName; }
    int DefaultFontSize() const { return formats_.Default().FontSize; }
    int DefaultFontCharSet() const { return formats_.Default().FontCharSet; }
    void SetDefaultFont(const QString &name, int sizeTwips, int charSet);

    // ------------------------------------------------------------ cells
    // An entry of kMaxEntryLength + 1 characters or more is stored as its
    // first kMaxEntryLength - 1 characters and "…".  An empty entry clears
    // the value (the format stays).  Entries are stored as text.
    void SetEntry(int row, int col, const QString &text);
    QString Entry(int row, int col) const;   // text, number in general form, "=" + formula
    QString TextAt(int row, int col) const;  // what the cell shows
    void SetFormula(int row, int col, const QString &formula); // without "="
    QString Formula(int row, int col) const;
    void SetNumber(int row, int col, double value);
    double Number(int row, int col) const; // 0 for a cell without a number
    int CellType(int row, int col) const;
    int LastColForRow(int row) const; // 0 for an empty row
    int LastRow() const;              // of the current sheet, 0 when empty
    int LastCol() const;
    const TF1Cell *Cell(int row, int col) const; // null when never written

    // ------------------------------------------------------------ ranges
    // A pair of -1 rows (or columns) means all of them.  Copies carry values
    // and formats; a copy of whole rows carries their heights and hidden
    // flags, one of whole columns their widths and hidden flags.  The
    // destination is anchored at its top left (row and column 1 for -1).
    void CopyRange(int dRow1, int dCol1, int dRow2, int dCol2, TF1BookHandle source, int sRow1, int sCol1,
                   int sRow2, int sCol2);
    void CopyRangeBetweenSheets(int dSheet, int dRow1, int dCol1, int dRow2, int dCol2, TF1BookHandle source,
                                int sSheet, int sRow1, int sCol1, int sRow2, int sCol2);
    void ClearRange(int row1, int col1, int row2, int col2, int kind);
    void InsertRange(int row1, int col1, int row2, int col2, int shift);
    void DeleteRange(int row1, int col1, int row2, int col2, int shift);

    // ------------------------------------------------------------ selection and active cell
    int Row() const;
    int Col() const;
    void SetActiveCell(int row, int col); // also selects just that cell
    TF1Range Selection() const;
    void SetSelection(int row1, int col1, int row2, int col2); // the active cell moves to its top left
    void ExtendSelection(int row, int col); // from the active cell, which stays, to row and col
    QString Text() const { return TextAt(Row(), Col()); }
    void SetText(const QString &text) { SetEntry(Row(), Col(), text); }

    // Formats: the getters read the active cell, the setters change every
    // cell of the selection (a -1 pair of it covers the used rows or
    // columns, at least the first).
    TF1Format CellFormat(int row, int col) const;
    // The format record a cell refers to (TF1Cell::Format; 0 the default).
    const TF1Format &FormatRecord(uint32_t index) const { return formats_.At(index); }
    TF1Format ActiveFormat() const { return CellFormat(Row(), Col()); }
    void SetSelectionFormat(const TF1Format &format);
    void ChangeSelectionFormat(const std::function<void(TF1Format &)> &change);

    QString FontName() const { return ActiveFormat().FontName; }
    int FontSize() const { return ActiveFormat().FontSize; }
    bool FontBold() const { return ActiveFormat().FontBold; }
    bool FontItalic() const { return ActiveFormat().FontItalic; }
    bool FontUnderline() const { return ActiveFormat().FontUnderline; }
    bool FontStrikeout() const { return ActiveFormat().FontStrikeout; }
    TF1Color FontColor() const { return ActiveFormat().FontColor; }
    int FontCharSet() const { return ActiveFormat().FontCharSet; }
    int HAlign() const { return ActiveFormat().HAlign; }
    int VAlign() const { return ActiveFormat().VAlign; }
    bool WordWrap() const { return ActiveFormat().WordWrap; }
    QString NumberFormat() const { return ActiveFormat().NumberFormat; }
    void SetFontName(const QString &name);
    void SetFontSize(int twips);
    void SetFontBold(bool on);
    void SetFontItalic(bool on);
    void SetFontUnderline(bool on);
    void SetFontStrikeout(bool on);
    void SetFontColor(TF1Color color);
    void SetFontCharSet(int charSet);
    void SetFont(const QString &name, int sizeTwips, bool bold, bool italic, bool underline, bool strikeout,
                 TF1Color color);
    void SetHAlign(int align); // 1 to 7
    void SetVAlign(int align); // 1 to 3
    void SetWordWrap(bool on);
    void SetNumberFormat(const QString &format);

    // Borders: a value of -1 leaves that style or colour as it is.  The four
    // sides go to every cell of the selection, the outline to its edges.
    TF1BorderSide Border(int side) const { return ActiveFormat().Border[side & 3]; }
    int BorderShade() const { return ActiveFormat().BorderShade; }
    void SetBorder(int outline, int left, int right, int top, int bottom, int shade, TF1Color outlineColor,
                   TF1Color leftColor, TF1Color rightColor, TF1Color topColor, TF1Color bottomColor);
    int Pattern() const { return ActiveFormat().Pattern; }
    TF1Color PatternFG() const { return ActiveFormat().PatternFG; }
    TF1Color PatternBG() const { return ActiveFormat().PatternBG; }
    void SetPattern(int pattern, TF1Color foreground, TF1Color background);

    // ------------------------------------------------------------ geometry
    int RowHeight(int row) const; // twips
    void SetRowHeight(int row, int twips);
    bool RowHidden(int row) const;
    void SetRowHidden(int row, bool hidden);
    int ColWidthUnits() const { return colWidthUnits_; }
    void SetColWidthUnits(int units); // F1ColWidthChars or F1ColWidthTwips
    int ColWidth(int col) const;      // in ColWidthUnits
    void SetColWidth(int col, int width);
    int ColWidthTwips(int col) const;
    bool ColHidden(int col) const;
    void SetColHidden(int col, bool hidden);

    int NextRowPageBreak(int row) const; // first break at or after row, 0 when none
    void AddRowPageBreak(int row);
    void RemoveRowPageBreak(int row);
    std::vector<int> RowPageBreaks() const;
    int FixedRows() const { return view().FixedRows; }
    int FixedCols() const { return view().FixedCols; }
    void SetFixedRows(int rows);
    void SetFixedCols(int cols);

    // ------------------------------------------------------------ palette
    TF1Color PaletteEntry(int index) const; // 1 to 56
    void SetPaletteEntry(int index, TF1Color color);
    void CopyPalette(TF1BookHandle source);

    // ------------------------------------------------------------ print (current sheet)
    const TF1PrintSetup &PrintSetup() const { return sheet().Print; }
    void SetPrintSetup(const TF1PrintSetup &setup) { sheet().Print = setup; }
    bool PrintLandscape() const { return sheet().Print.Landscape; }
    void SetPrintLandscape(bool on) { sheet().Print.Landscape = on; }
    double PrintLeftMargin() const { return sheet().Print.LeftMargin; }
    void SetPrintLeftMargin(double inches) { sheet().Print.LeftMargin = inches; }
    double PrintTopMargin() const { return sheet().Print.TopMargin; }
    void SetPrintTopMargin(double inches) { sheet().Print.TopMargin = inches; }
    double PrintRightMargin() const { return sheet().Print.RightMargin; }
    void SetPrintRightMargin(double inches) { sheet().Print.RightMargin = inches; }
    double PrintBottomMargin() const { return sheet().Print.BottomMargin; }
    void SetPrintBottomMargin(double inches) { sheet().Print.BottomMargin = inches; }
    double PrintHeaderMargin() const { return sheet().Print.HeaderMargin; }
    void SetPrintHeaderMargin(double inches) { sheet().Print.HeaderMargin = inches; }
    double PrintFooterMargin() const { return sheet().Print.FooterMargin; }
    void SetPrintFooterMargin(double inches) { sheet().Print.FooterMargin = inches; }
    bool PrintHCenter() const { return sheet().Print.HCenter; }
    void SetPrintHCenter(bool on) { sheet().Print.HCenter = on; }
    bool PrintVCenter() const { return sheet().Print.VCenter; }
    void SetPrintVCenter(bool on) { sheet().Print.VCenter = on; }
    bool PrintGridLines() const { return sheet().Print.GridLines; }
    void SetPrintGridLines(bool on) { sheet().Print.GridLines = on; }
    QString PrintHeader() const { return sheet().Print.Header; }
    void SetPrintHeader(const QString &text) { sheet().Print.Header = text; }
    QString PrintFooter() const { return sheet().Print.Footer; }
    void SetPrintFooter(const QString &text) { sheet().Print.Footer = text; }
    int PrintScale() const { return sheet().Print.Scale; }
    void SetPrintScale(int percent);
    const TF1DevMode &PrintDevMode() const { return sheet().Print.DevMode; }
    void SetPrintDevMode(const TF1DevMode &mode) { sheet().Print.DevMode = mode; }

    // ------------------------------------------------------------ view
    int ViewScale() const { return view().ViewScale; }
    void SetViewScale(int percent) { view().ViewScale = percent; }
    int TopRow() const { return view().TopRow; }
    void SetTopRow(int row);
    int LeftCol() const { return view().LeftCol; }
    void SetLeftCol(int col);
    TF1Color BackColor() const { return view().BackColor; }
    void SetBackColor(TF1Color color) { view().BackColor = color; }
    bool ShowColHeading = true, ShowRowHeading = true, ShowGridLines = true;
    bool ShowHScrollBar = true, ShowVScrollBar = true, RepaintFlag = true;
    bool AllowInCellEditing = true, ShowEditBar = false, AllowDesigner = true;
    int MousePointer = 0, ShowSelections = 2;
    QString Title, TableName;

    // ------------------------------------------------------------ drawing objects (current sheet)
    // Ids are unique in the book; 0 means none.
    int AddPicture(const QImage &picture, double x1, double y1, double x2, double y2); // selected alone
    int ObjectCount() const { return int(sheet().Objects.size()); }
    int FirstObject() const;
    int NextObject(int id) const;
    const TF1DrawingObject *Object(int id) const;
    void SetObjectPosition(int id, double x1, double y1, double x2, double y2);
    void SelectObject(int id); // alone
    void AddObjectToSelection(int id);
    std::vector<int> SelectedObjects() const;
    void SetSelectionLineStyle(int style);
    void DeleteSelectedObjects();

    // ------------------------------------------------------------ for renderers and files
    const TF1Sheet &SheetData(int sheet) const;
    const TF1FormatTable &Formats() const { return formats_; }

    // ------------------------------------------------------------ files (bookfile.h has the codes)
    // Reads a workbook file into this book and answers its format code; on
    // an error the book stays as it was.
    int Read(const QString &path);
    void Write(const QString &path, int fileType) const;

private:
    friend class TF1BookFiles;
    std::vector<TF1Sheet> sheets_;
    int current_ = 0;
    TF1FormatTable formats_;
    TF1Color palette_[kPaletteSize];
    int maxRow_ = 1048576, maxCol_ = 16384;
    int colWidthUnits_ = F1ColWidthChars;
    int nextObjectId_ = 1;
    bool modified_ = false;

    TF1Sheet &sheet() { return sheets_[size_t(current_)]; }
    const TF1Sheet &sheet() const { return sheets_[size_t(current_)]; }
    TF1SheetView &view() { return sheet().View; }
    const TF1SheetView &view() const { return sheet().View; }
    void checkCell(int row, int col) const;
    void checkRow(int row) const;
    void checkCol(int col) const;
    int checkSheet(int sheet) const; // index from 0
    TF1Range resolve(const TF1Sheet &s, int row1, int col1, int row2, int col2) const;
    void copyRange(TF1Sheet &dst, int dRow1, int dCol1, const TF1BookNew &src, const TF1Sheet &srcSheet,
                   int sRow1, int sCol1, int sRow2, int sCol2);
    // change gets the edges of the range the cell lies on (bits: 1 top, 2 bottom, 4 left, 8 right).
    void changeRange(const TF1Range &r, const std::function<void(TF1Format &, int edges)> &change);
    QString uniqueSheetName() const;
    TF1DrawingObject *findObject(int id);
    void touch() { modified_ = true; }
};
