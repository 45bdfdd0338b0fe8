#pragma once
// Band template files (".rep"): one line per row of a template sheet, the
// row's properties (band name, height, page break) first, then one property
// text per cell (width, word wrap, font, text).  The band processor reads a
// file into bands: consecutive rows of the same band name form a band,
// page-break rows cut it into sub-bands, and the bracketed fields of the
// cell texts become the band's fields.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <QtCore/QVariant>

#include <memory>
#include <vector>

class TPropertyBag;

// The band name of a row with its options: "<band>", "<band>!<alias>",
// "<band>!<alias>!<height>", "<band>!<height>" or "<band>!!<height>".
struct TExtractBandNameResult {
    QString BandName;
    bool Limit = false;  // "!<height>": a wrapped line is cut to the height
    double Height = 0;   // centimetres, 0 when not given
    bool Fixed = false;  // "!!<height>": the line is always that height
    QString Alias;       // data set alias
};
// Reads text into result (all of it set); a height that is not a number
// raises EConvertError.
void ExtractBandName(const QString &text, TExtractBandNameResult &result);
// A height in centimetres as points: trunc(h / 2.541 * 1440) / 20.
double BandHeightToPoints(double cm);

// The first field of the rest of a line, which loses the field and its ";".
// A quoted field ends at the first unescaped quote; a backslash takes the
// next character as it stands, "\0dd" gives the character of decimal code
// dd.  A quoted field without its closing quote is empty and takes the rest
// with it.  An unquoted field runs to the first ";".
QString ExtractQuotedField(QString &text);
QString ExtractQuotedField(QStringView &text);

// File names of sheet names: each of  " % * / : < > ? \ |  becomes "%" and
// its code in two upper-case hex digits.  Decoding drops the extension
// first; a "%" pair that is not hex gives character 0.
QString EncodeTemplateFileName(const QString &name);
QString DecodeTemplateFileName(const QString &fileName);

struct TTemplateFont {
    QString Name;
    int Size = 0; // points
    bool Bold = false, Italic = false, Underline = false;
};

// One bracketed field of a cell text.
class TFieldSum
{
public:
    QString Name;   // upper case
    QString Prefix; // the text before the bracket (SUM, SUMT, CNT, CNTT cut)
    QString Suffix; // empty for a continued field
    bool Sum = false, SumTotal = false, Count = false, CountTotal = false;
    bool Continued = false; // another field of the same cell follows
    int LineIndex = 0;      // within its band
    int CellIndex = 0;      // 1 for sheet column 2
    bool WordWrap = false;
    double Width = 0; // points: the cell's, or its united cell's
    int UnitedCell = -1; // index into the line's UnitedCells, -1 for none
    TTemplateFont Font;

    // Sums and counts: the current sum S and count C (since the last reset),
    // the totals T and K, and a snapshot of the four after every value.
    struct Snapshot {
        double S = 0, T = 0;
        int C = 0, K = 0;
    };
    double S = 0, T = 0;
    int C = 0, K = 0;
    std::vector<Snapshot> Snapshots;
    int SnapshotIndex = -1;
    bool IsSum() const { return Sum || Count; }
    // The name whose values a sum or count adds: the name without its
    // leading "SUM."/"CNT.", or after ".SUM."/".CNT.".
    QString SummedName() const;
    // Numbers are added to S and T; every value counts.
    void AddValue(const QVariant &value);
    void Reset(bool withTotals);
    // Keeps the snapshots after the index, as differences to it.
    void TrimSnapshots();
    // A count's C, or a sum's S as of the snapshot index (0 without).
    QVariant SumValue() const;
};

// Cells from a "<!#ww" cell to a "ww#!>" cell, wrapped together.
struct TUnitedWrapableCell {
    std::vector<int> Fields; // indexes into the band's Fields
    double Width = 0;        // the sum of the cells' widths
};

struct TBandLine {
    double TemplateHeight = 0; // RH, points
    bool Limit = false, Fixed = false;
    double Height = 0; // centimetres, from the band name
    bool HasWordWrap = false, HasUnitedCell = false;
    std::vector<int> Fields; // indexes into the band's Fields
    std::vector<TUnitedWrapableCell> UnitedCells;

    double HeightPoints() const { return BandHeightToPoints(Height); }
};

class TBand
{
public:
    QString Name;
    QString Alias;
    bool Silent = false;      // ".*" in the name: evaluated, never output
    int FirstLine = 0;        // template lines, from 1
    int LastLine = 0;
    std::vector<int> PageBreaks;   // lines that start a new page
    QStringList SubBands;          // names, top to bottom
    std::vector<TBandLine> Lines;  // a split band keeps none
    std::vector<TFieldSum> Fields; // in template order

    // What a band processor works out of the band at its first emission,
    // worked out once for every processor that emits the band (its lines
    // and fields do not change once read): the band's properties text, the
    // alias, name and cell head of each field, and its line heights.
    struct TEmitLayout {
        bool Ready = false;
        QString Props;
        struct TFieldRef {
            QString Alias, Field, Head;
        };
        std::vector<TFieldRef> Fields;
        bool StaticHeights = true;
        QString HeightsText;
        double Height = 0;
    };
    TEmitLayout EmitLayout;

    // Reads the cell-fields of one line (after the row field) into line
    // lineIndex of the band.  scratch and fieldBuffer, when given, are the
    // bag that reads the cells' property texts and the buffer of a cell-field
    // (kept by a reader from line to line).
    void ParseTemplateLine(QStringView cellsText, int lineIndex, TPropertyBag *scratch = nullptr,
                           QString *fieldBuffer = nullptr);
};

// The bands of one template, registered by name (letter case ignored).
class TBandTemplate
{
public:
    TBandTemplate();
    ~TBandTemplate();
    TBandTemplate(const TBandTemplate &) = delete;
    TBandTemplate &operator=(const TBandTemplate &) = delete;

    std::vector<std::unique_ptr<TBand>> Bands; // in registration order

    TBand *Find(const QString &name) const;
    void Clear() { Bands.clear(); }

    // Reads the lines into bands; reading stops at a row with END.  A number
    // that does not convert raises EConvertError naming source and line.
    void ParseTemplateBands(const QStringList &lines, const QString &source = QString());
    // The same over a file's text (lines ended by CR LF, CR or LF), and over
    // its bytes (Windows-1251).
    void ParseTemplateText(QStringView text, const QString &source = QString());
    void ParseTemplateFile(const QByteArray &bytes, const QString &source = QString());
    // <folder>/<encoded name>.rep, found ignoring letter case; a missing or
    // unreadable file gives no bands.  True when a file was read.
    bool LoadFromFolder(const QString &folder, const QString &reportName);
    // The same from the current user's settings folder.
    bool Load(const QString &reportName);

private:
    bool parseLine(QStringView line, int number, TBand *&open, QString &openName); // false at END
    // parseLine with a conversion error naming source and line.
    bool parseNumberedLine(QStringView line, int number, const QString &source, TBand *&open, QString &openName);
    void finish(TBand *band);
    TBand *registerBand(std::unique_ptr<TBand> band);
    std::unique_ptr<TPropertyBag> rowBag_, cellBag_;
    QString rowField_, cellField_;
};

// The path of a report's template in folder, found ignoring letter case;
// empty when there is none.
QString FindTemplateFile(const QString &folder, const QString &reportName);
// A file's lines as the template reader takes them (Windows-1251).
QString ReadTemplateFileText(const QString &fileName);
