#pragma once
// The storage behind a workbook: shared cell format records, sparse rows of
// cells, column data, page breaks, print and view settings of a sheet and its
// drawing objects.  TF1BookNew (workbook.h) is the interface the report layer
// uses; these types are its parts and what a renderer or a file writer reads.

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

// A colour as the report layer passes it: 0x00BBGGRR.
using TF1Color = int;

constexpr TF1Color kF1Black = 0x000000;
constexpr TF1Color kF1White = 0xFFFFFF;

// Horizontal alignment codes.
enum : int {
    F1HAlignGeneral = 1,
    F1HAlignLeft = 2,
    F1HAlignCenter = 3,
    F1HAlignRight = 4,
    F1HAlignFill = 5,
    F1HAlignJustify = 6,
    F1HAlignCenterAcrossSelection = 7,
};

// Vertical alignment codes.
enum : int { F1VAlignTop = 1, F1VAlignCenter = 2, F1VAlignBottom = 3 };

// Border sides as indexes of TF1Format::Border.
enum : int { F1SideTop = 0, F1SideLeft = 1, F1SideBottom = 2, F1SideRight = 3 };

// Cell value types.  A formula cell has the negated type of its result;
// formulas are kept as text and never computed here, so their result is an
// empty text.
enum : int { F1TypeEmpty = 0, F1TypeNumber = 1, F1TypeText = 2, F1TypeFormula = -2 };

// Kinds of ClearRange.
enum : int { F1ClearAll = 1, F1ClearFormats = 2, F1ClearValues = 3 };

// Kinds of InsertRange and DeleteRange.
enum : int { F1ShiftHorizontal = 1, F1ShiftVertical = 2, F1ShiftRows = 3, F1ShiftColumns = 4 };

// Units of column widths: 0 = 1/256 of a character, 1 = twips.
enum : int { F1ColWidthChars = 0, F1ColWidthTwips = 1 };

struct TF1Range {
    int Row1 = 1, Col1 = 1, Row2 = 1, Col2 = 1; // -1 in a row or column pair: all
    bool operator==(const TF1Range &) const = default;
};

struct TF1BorderSide {
    int Style = 0; // 16-bit line style, 0 = none
    TF1Color Color = kF1Black;
    bool operator==(const TF1BorderSide &) const = default;
};

// One cell format record, shared by every cell that looks the same.
struct TF1Format {
    QString FontName = QStringLiteral("Arial");
    int FontSize = 200; // twips
    bool FontBold = false, FontItalic = false, FontUnderline = false, FontStrikeout = false;
    TF1Color FontColor = kF1Black;
    int FontCharSet = 1;
    int HAlign = F1HAlignGeneral;
    int VAlign = F1VAlignBottom;
    bool WordWrap = false;
    TF1BorderSide Border[4];
    int BorderShade = 0;
    int Pattern = 0; // 0 none, 1 solid, others hatched
    TF1Color PatternFG = kF1Black, PatternBG = kF1White;
    QString NumberFormat = QStringLiteral("General");
    bool operator==(const TF1Format &) const = default;
};

size_t qHash(const TF1Format &f, size_t seed = 0) noexcept;

// The format records of a book.  Record 0 is the book's default format; a
// cell whose format equals it refers to 0.
class TF1FormatTable
{
public:
    TF1FormatTable();
    uint32_t Intern(const TF1Format &f);
    const TF1Format &At(uint32_t index) const { return records_[index < records_.size() ? index : 0]; }
    size_t Count() const { return records_.size(); }
    const TF1Format &Default() const { return records_[0]; }
    void SetDefault(const TF1Format &f);

private:
    std::vector<TF1Format> records_;
    QHash<TF1Format, uint32_t> index_;
};

// One cell: a text (or formula) or a number in the same 24 bytes, its
// format record and its type; 32 bytes in all.
class TF1Cell
{
public:
    TF1Cell() noexcept : number_(0) {}
    TF1Cell(const TF1Cell &o) : Format(o.Format), type_(o.type_)
    {
        if (o.hasText())
            new (&text_) QString(o.text_);
        else
            number_ = o.number_;
    }
    TF1Cell(TF1Cell &&o) noexcept : Format(o.Format), type_(o.type_)
    {
        if (o.hasText())
            new (&text_) QString(std::move(o.text_));
        else
            number_ = o.number_;
    }
    TF1Cell &operator=(const TF1Cell &o)
    {
        if (this != &o) {
            if (hasText() && o.hasText()) {
                text_ = o.text_;
            } else {
                destroyText();
                if (o.hasText())
                    new (&text_) QString(o.text_);
                else
                    number_ = o.number_;
            }
            type_ = o.type_;
            Format = o.Format;
        }
        return *this;
    }
    TF1Cell &operator=(TF1Cell &&o) noexcept
    {
        if (this != &o) {
            if (hasText() && o.hasText()) {
                text_ = std::move(o.text_);
            } else {
                destroyText();
                if (o.hasText())
                    new (&text_) QString(std::move(o.text_));
                else
                    number_ = o.number_;
            }
            type_ = o.type_;
            Format = o.Format;
        }
        return *this;
    }
    ~TF1Cell() { destroyText(); }

    int Type() const { return type_; }
    QString Text() const { return hasText() ? text_ : QString(); } // the text, or the formula without "="
    double Number() const { return type_ == F1TypeNumber ? number_ : 0.0; }
    void SetText(const QString &text) { setString(text, F1TypeText); }
    void SetFormula(const QString &formula) { setString(formula, F1TypeFormula); }
    void SetNumber(double value)
    {
        destroyText();
        number_ = value;
        type_ = F1TypeNumber;
    }
    void ClearValue()
    {
        destroyText();
        number_ = 0;
        type_ = F1TypeEmpty;
    }
    bool IsBlank() const { return type_ == F1TypeEmpty && Format == 0; }

private:
    union {
        QString text_;
        double number_;
    };

public:
    uint32_t Format = 0; // index in the book's format records

private:
    int8_t type_ = F1TypeEmpty;

    bool hasText() const { return type_ == F1TypeText || type_ == F1TypeFormula; }
    void destroyText()
    {
        if (hasText()) {
            text_.~QString();
            number_ = 0;
            type_ = F1TypeEmpty;
        }
    }
    void setString(const QString &text, int8_t type)
    {
        if (hasText()) {
            text_ = text;
        } else {
            new (&text_) QString(text);
        }
        type_ = type;
    }
};

struct TF1Row {
    std::vector<TF1Cell> Cells; // column c at index c - 1, up to the last one written
    int Height = -1;            // twips; -1 the sheet's default
    bool Hidden = false;
    int LastUsedCol() const;
};

struct TF1Column {
    double Width = -1; // twips; below 0 the default
    bool Hidden = false;
};

// The paper of a sheet's printer setup (the device mode of the print driver).
struct TF1DevMode {
    int PaperSize = 9;     // paper code, 9 = A4
    int PaperLength = 2970; // tenths of a millimetre
    int PaperWidth = 2100;
    int Orientation = 1; // 1 portrait, 2 landscape
    uint32_t Fields = 0; // which values were set
    bool operator==(const TF1DevMode &) const = default;
};

struct TF1PrintSetup {
    bool Landscape = false;
    double LeftMargin = 0.75, TopMargin = 1.0, RightMargin = 0.75, BottomMargin = 1.0; // inches
    double HeaderMargin = 0.5, FooterMargin = 0.5;
    bool HCenter = false, VCenter = false, GridLines = false;
    QString Header, Footer; // with their codes, as given
    int Scale = 100;
    // Fit to pages instead of Scale: FitToPage with the pages wide and tall
    // (0: as many as needed).
    bool FitToPage = false;
    int FitWidth = 1, FitHeight = 1;
    TF1DevMode DevMode;
    bool operator==(const TF1PrintSetup &) const = default;
};

struct TF1SheetView {
    int ViewScale = 100;
    int TopRow = 1, LeftCol = 1;
    int FixedRows = 0, FixedCols = 0;
    int Row = 1, Col = 1; // the active cell
    TF1Range Selection;
    TF1Color BackColor = kF1White;
};

// A picture placed on a sheet; positions in fractional cells (column 2.5 is
// the middle of column 3, counted from the sheet's left edge at 0).
struct TF1DrawingObject {
    int Id = 0;
    QImage Picture;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    int LineStyle = 0;
    bool Selected = false;
};

class TF1Sheet
{
public:
    QString Name;
    std::vector<TF1Row> Rows; // row r at index r - 1, up to the last one written
    std::vector<TF1Column> Cols;
    std::vector<int> PageBreaks; // rows that begin a page, ascending
    TF1PrintSetup Print;
    TF1SheetView View;
    std::vector<TF1DrawingObject> Objects; // in the order they were placed

    const TF1Cell *CellAt(int row, int col) const;
    TF1Cell &EnsureCell(int row, int col);
    TF1Row &EnsureRow(int row);
    TF1Column &EnsureCol(int col);

    // Used extent: cells with a value or a format other than the default.
    int LastRow() const;
    int LastCol() const;
    void Used(int row, int col); // a cell became used
    void Changed() { extentValid_ = false; }

private:
    mutable bool extentValid_ = true;
    mutable int lastRow_ = 0, lastCol_ = 0;
    void computeExtent() const;
};
