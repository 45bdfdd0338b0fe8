#pragma once
// The layout text of a record panel and the arithmetic of its rows, free of
// widgets.
//
// A layout text has one line per row.  A line holds tokens; a token runs up
// to and including the next delimiter (":" unless the panel says otherwise)
// and names a field by its display label, starts a tab ("<TAB>" and the
// caption) or draws a divider ("<DIV>" and the caption).  Attributes sit
// anywhere before the delimiter, each "{" + capital letter + value + "}":
//   {R} read-only            {H n} memo height in font heights
//   {D text} caption         {W n} width in font heights (then kept)
//   {F file} request file    {L x} label placement by the first character
//   {P n} left indent        {S n} pixels to the next row
//   {M mask} edit mask
// A delimiter inside the first brace pair of a token does not end it; text
// after the last delimiter of a line is ignored.  Nothing in a layout text
// is an error: what names no field is skipped.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

enum TLabelPlacement { lpLeft, lpTop, lpHidden, lpCenter, lpRight };

// "LTHCR": the letter of each placement, by its index.
extern const char LabelPlacementLetters[6];
// The placement of an {L} value: its first character (not trimmed) among
// the letters; anything else (also an empty value) is top.
TLabelPlacement LabelPlacementOf(const QString &Value);

struct TFieldAttribRec {
    bool ReadOnly = false;      // R
    int MemoHeight = 0;         // H
    QString Caption;            // D
    int Width = 0;              // W
    QString RequestFile;        // F
    TLabelPlacement LabelPlacement = lpTop; // L
    int LeftIndent = 0;         // P
    int RowSpacing = -1;        // S (-1: none)
    QString EditMask;           // M
};

// Takes the next token off Line (the attributes out of it into Attrib,
// which is reset first); Token keeps its delimiter.  An empty Token means
// the line is done (Line is then empty).
void ParseLayoutToken(QString &Line, TFieldAttribRec &Attrib, QString &Token, QChar Delimiter = QLatin1Char(':'));
// A token less its delimiter, not trimmed.
QString LayoutTokenName(const QString &Token);

extern const char *const LayoutTabTag; // "<TAB>"
extern const char *const LayoutDivTag; // "<DIV>"

// ------------------------------------------------------------ the plan

// One element of a row: a field (Field is what the finder gave) or a
// divider (Field -1).
struct TLayoutElement {
    bool Divider = false;
    int Field = -1;
    QString Name;    // the token's name (the display label, or the tag and its text)
    QString Caption; // a divider's caption: {D}, else the text after the tag
    TFieldAttribRec Attrib;
};

struct TLayoutRow {
    int Line = 0; // of the layout text
    QList<TLayoutElement> Elements;
    int Spacing = -1;
};

// The tab strip as the plan sees it.  Present once a <TAB> was met; while
// not Finished each <TAB> adds its caption, once Finished the captions stay
// and only the lines of ActiveTab are planned.  LeadingTab: the strip got a
// first tab "1" for rows standing before the first <TAB>.
struct TLayoutTabs {
    bool Present = false;
    bool Finished = false;
    bool LeadingTab = false;
    QStringList Captions;
    int ActiveTab = 0;
};

// The index of the field whose display label is Name (compared without
// case), -1 when there is none.
using TLayoutFieldFinder = std::function<int(const QString &Name)>;

// The rows of a layout text: only the lines of the active tab get
// elements; a row exists only for a line with a field or a divider.
QList<TLayoutRow> PlanLayout(const QStringList &Lines, QChar Delimiter, const TLayoutFieldFinder &Finder,
                             TLayoutTabs &Tabs);

// ------------------------------------------------------ row arithmetic

// Widths, lefts and tops are kept within this many pixels either way.
constexpr int LayoutExtentLimit = 1000000;
int ClampLayoutExtent(qint64 Value);

struct TRowMetrics {
    int ClientWidth = 0;
    int StartPositionX = 8;
    int ColSpan = 20;
    int MinControlWidth = 30;
    bool AutoStretch = true;
};

// One control of a row: Fixed and Width (when fixed) in, Left and Width out.
struct TRowCell {
    bool Fixed = false;
    int Width = 0;
    int Left = 0;
};

// Places the controls of one row: fixed ones keep their width, flexible
// ones share what the panel's width leaves (each at least MinControlWidth,
// or exactly that without AutoStretch); a flexible last control gets the
// rest less the room of the scroll bar.
void LayoutRowCells(const TRowMetrics &Metrics, QList<TRowCell> &Cells);

// The top of the row after a row at Top of Height: Spacing when set
// (not -1), else RowSpan.
int NextRowTop(int Top, int Height, int Spacing, int RowSpan);

// A size given in font heights ({W}, {H}).
int FontHeightsToPixels(int Count, int FontHeight);

// ------------------------------------------------------ edit masks

// The edit and display format of a numeric field made from an edit mask:
// "#", ",", "." and "0" kept, "9" turned into "#", the rest dropped.
QString NumericFormatFromMask(const QString &Mask);
// A date-time field's mask: begins with "!" and ends with ";1; " (literal
// characters kept, the blank as the blank character).
QString NormalizeDateTimeMask(const QString &Mask);
