#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/sheet/compoundfile.h"
#include "orv_lib/platform/sheet/numberformat.h"
#include "orv_lib/platform/sheet/xlsfile.h"

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QtEndian>

#include <cmath>
#include <cstring>

namespace xlsreader_detail {

Q_LOGGING_CATEGORY(xlsLog, "orv.sheet.xls")

[[noreturn]] void fail(const QString &message)
{
    throw EF1Book(message);
}

[[noreturn]] void damaged(const QString &what)
{
    fail(QStringLiteral("The workbook stream is damaged: ") + what);
}

quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

double f64(const char *p)
{
    return qFromLittleEndian<double>(p);
}

double rk(quint32 v)
{
    double d;
    if (v & 2) {
        d = double(qint32(v) >> 2);
    } else {
        const quint64 bits = quint64(v & 0xFFFFFFFC) << 32;
        std::memcpy(&d, &bits, 8);
    }
    return v & 1 ? d / 100 : d;
}

// The palette Excel uses when a workbook has none, as 0x00BBGGRR.
const TF1Color kExcelPalette[56] = {
    0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x000080, 0x008000,
    0x800000, 0x008080, 0x800080, 0x808000, 0xC0C0C0, 0x808080, 0xFF9999, 0x663399, 0xCCFFFF, 0xFFFFCC,
    0x660066, 0x8080FF, 0xCC6600, 0xFFCCCC, 0x800000, 0xFF00FF, 0x00FFFF, 0xFFFF00, 0x800080, 0x000080,
    0x808000, 0xFF0000, 0xFFCC00, 0xFFFFCC, 0xCCFFCC, 0x99FFFF, 0xFFCC99, 0xCC99FF, 0xFF99CC, 0x99CCFF,
    0xFF6633, 0xCCCC33, 0x00CC99, 0x00CCFF, 0x0099FF, 0x0066FF, 0x996666, 0x969696, 0x663300, 0x669933,
    0x003300, 0x003333, 0x003399, 0x663399, 0x993333, 0x333333};

const TF1Color kFirstEight[8] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00};

QString builtInFormat(int index)
{
    switch (index) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# ?\?/?\?");
    case 14: return QStringLiteral("dd.mm.yyyy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("dd.mm.yyyy h:mm");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return QStringLiteral("General");
    }
}

// Built-in functions of formulas: index, name and fixed argument count (-1 variable).
struct Function {
    int Index;
    const char *Name;
    int Args;
};

const Function kFunctions[] = {
    {0, "COUNT", -1},       {1, "IF", -1},          {2, "ISNA", 1},         {3, "ISERROR", 1},
    {4, "SUM", -1},         {5, "AVERAGE", -1},     {6, "MIN", -1},         {7, "MAX", -1},
    {8, "ROW", -1},         {9, "COLUMN", -1},      {10, "NA", 0},          {11, "NPV", -1},
    {12, "STDEV", -1},      {13, "DOLLAR", -1},     {14, "FIXED", -1},      {15, "SIN", 1},
    {16, "COS", 1},         {17, "TAN", 1},         {18, "ATAN", 1},        {19, "PI", 0},
    {20, "SQRT", 1},        {21, "EXP", 1},         {22, "LN", 1},          {23, "LOG10", 1},
    {24, "ABS", 1},         {25, "INT", 1},         {26, "SIGN", 1},        {27, "ROUND", 2},
    {28, "LOOKUP", -1},     {29, "INDEX", -1},      {30, "REPT", 2},        {31, "MID", 3},
    {32, "LEN", 1},         {33, "VALUE", 1},       {34, "TRUE", 0},        {35, "FALSE", 0},
    {36, "AND", -1},        {37, "OR", -1},         {38, "NOT", 1},         {39, "MOD", 2},
    {48, "TEXT", 2},        {63, "RAND", 0},        {64, "MATCH", -1},      {65, "DATE", 3},
    {66, "TIME", 3},        {67, "DAY", 1},         {68, "MONTH", 1},       {69, "YEAR", 1},
    {70, "WEEKDAY", -1},    {71, "HOUR", 1},        {72, "MINUTE", 1},      {73, "SECOND", 1},
    {74, "NOW", 0},         {76, "ROWS", 1},        {77, "COLUMNS", 1},     {100, "CHOOSE", -1},
    {101, "HLOOKUP", -1},   {102, "VLOOKUP", -1},   {109, "LOG", -1},       {111, "CHAR", 1},
    {112, "LOWER", 1},      {113, "UPPER", 1},      {114, "PROPER", 1},     {115, "LEFT", -1},
    {116, "RIGHT", -1},     {117, "EXACT", 2},      {118, "TRIM", 1},       {119, "REPLACE", 4},
    {120, "SUBSTITUTE", -1}, {121, "CODE", 1},      {124, "FIND", -1},      {126, "ISERR", 1},
    {127, "ISTEXT", 1},     {128, "ISNUMBER", 1},   {129, "ISBLANK", 1},    {169, "COUNTA", -1},
    {183, "PRODUCT", -1},   {184, "FACT", 1},       {197, "TRUNC", -1},     {212, "ROUNDUP", 2},
    {213, "ROUNDDOWN", 2},  {221, "TODAY", 0},      {336, "CONCATENATE", -1}, {337, "POWER", 2},
    {344, "SUBTOTAL", -1},  {345, "SUMIF", -1},     {346, "COUNTIF", -1},
};

const Function *function(int index)
{
    for (const Function &f : kFunctions)
        if (f.Index == index)
            return &f;
    return nullptr;
}

struct Unsupported {};

QString colName(int col)
{
    QString s;
    ++col;
    while (col > 0) {
        s.prepend(QChar(u'A' + (col - 1) % 26));
        col = (col - 1) / 26;
    }
    return s;
}

QString cellRef(int row, int col, bool rowRel, bool colRel)
{
    return (colRel ? QString() : QStringLiteral("$")) + colName(col) + (rowRel ? QString() : QStringLiteral("$"))
           + QString::number(row + 1);
}

QString errorText(int code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    default: return QStringLiteral("#N/A");
    }
}

QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

class Reader
{
public:
    Reader(QByteArrayView stream, TF1BookNew &book) : s_(stream), book_(book) {}
    void Run();
    int Unsupported = 0;

private:
    struct Rec {
        int Id = 0;
        const char *P = nullptr;
        int Len = 0;
        qsizetype Next = 0;
    };
    struct Font {
        TF1Format F;
    };
    struct Xf {
        int Font = 0, Format = 0, HAlign = 0, VAlign = 2, Pattern = 0;
        bool Wrap = false;
        int Style[4] = {0, 0, 0, 0}, Color[4] = {0, 0, 0, 0};
        int Fore = 64, Back = 65;
    };
    const QByteArrayView s_;
    TF1BookNew &book_;
    bool biff8_ = true;
    int codePage_ = 1252;
    std::vector<TF1Format> fonts_;
    QHash<int, QString> formats_;
    std::vector<Xf> xfs_;
    std::vector<uint32_t> xfFormat_;
    // Dates count from 1904-01-01 (Macintosh workbooks): a number that its
    // cell format shows as a date moves by the 1,462 days between the
    // systems (times of day and durations stay).
    bool date1904_ = false;
    std::vector<bool> xfDate_;
    TF1Color palette_[56];
    std::vector<std::pair<QString, quint32>> sheets_;
    std::vector<QString> sst_;

    Rec record(qsizetype pos) const;
    QString bytesText(const char *p, int n) const;
    QString string(const Rec &r, int &pos, bool longLength) const;
    TF1Color color(int icv, TF1Color automatic) const;
    void globals();
    void readSst(Rec r);
    void makeFormats();
    void sheet(TF1Sheet &sheet, quint32 offset);
    uint32_t format(int ixfe) const { return ixfe >= 0 && size_t(ixfe) < xfFormat_.size() ? xfFormat_[size_t(ixfe)] : 0; }
    // A cell's number in the book's date system (days since 1899-12-30).
    double number(double v, int ixfe) const
    {
        return date1904_ && ixfe >= 0 && size_t(ixfe) < xfDate_.size() && xfDate_[size_t(ixfe)] ? v + 1462 : v;
    }
    QString formula(const char *p, int len) const;
};

Reader::Rec Reader::record(qsizetype pos) const
{
    if (pos + 4 > s_.size())
        damaged(QStringLiteral("it ends inside a record header (no end-of-file record)."));
    Rec r;
    r.Id = u16(s_.constData() + pos);
    r.Len = u16(s_.constData() + pos + 2);
    r.P = s_.constData() + pos + 4;
    if (pos + 4 + r.Len > s_.size())
        damaged(QStringLiteral("record %1 is longer than its stream.").arg(r.Id, 4, 16, QLatin1Char('0')));
    r.Next = pos + 4 + r.Len;
    return r;
}

QString Reader::bytesText(const char *p, int n) const
{
    if (codePage_ == 1251)
        return Cp1251::decode(p, n);
    if (codePage_ == 65001)
        return QString::fromUtf8(p, n);
    return QString::fromLatin1(p, n);
}

// A string of a record at pos (moved past it): BIFF8 a length, flags and
// characters; BIFF5 a length and bytes of the code page.
QString Reader::string(const Rec &r, int &pos, bool longLength) const
{
    const int lenSize = longLength ? 2 : 1;
    if (pos + lenSize > r.Len)
        damaged(QStringLiteral("a string runs past its record."));
    const int n = longLength ? u16(r.P + pos) : uchar(r.P[pos]);
    pos += lenSize;
    if (!biff8_) {
        if (pos + n > r.Len)
            damaged(QStringLiteral("a string runs past its record."));
        const QString s = bytesText(r.P + pos, n);
        pos += n;
        return s;
    }
    if (pos + 1 > r.Len)
        damaged(QStringLiteral("a string runs past its record."));
    const int flags = uchar(r.P[pos++]);
    int runs = 0, ext = 0;
    if (flags & 0x08) {
        if (pos + 2 > r.Len)
            damaged(QStringLiteral("a string runs past its record."));
        runs = u16(r.P + pos);
        pos += 2;
    }
    if (flags & 0x04) {
        if (pos + 4 > r.Len)
            damaged(QStringLiteral("a string runs past its record."));
        ext = int(std::min<quint32>(u32(r.P + pos), 0xFFFF));
        pos += 4;
    }
    const int bytes = flags & 1 ? 2 * n : n;
    if (pos + bytes > r.Len)
        damaged(QStringLiteral("a string runs past its record."));
    QString s;
    if (flags & 1) {
        s.resize(n);
        for (int i = 0; i < n; ++i)
            s[i] = QChar(u16(r.P + pos + 2 * i));
    } else {
        s = QString::fromLatin1(r.P + pos, n);
    }
    pos += bytes + 4 * runs + ext;
    return s;
}

TF1Color Reader::color(int icv, TF1Color automatic) const
{
    if (icv >= 8 && icv < 64)
        return palette_[icv - 8];
    if (icv >= 0 && icv < 8)
        return kFirstEight[icv];
    return automatic;
}

void Reader::Run()
{
    std::copy(kExcelPalette, kExcelPalette + 56, palette_);
    const Rec bof = record(0);
    if (bof.Id == 0x0009 || bof.Id == 0x0209 || bof.Id == 0x0409)
        fail(QStringLiteral("The workbook is in a format older than Excel 5, which is not read."));
    if (bof.Id != 0x0809 || bof.Len < 4)
        damaged(QStringLiteral("it does not start with a beginning-of-file record."));
    const int version = u16(bof.P);
    if (version == 0x0500)
        biff8_ = false;
    else if (version != 0x0600)
        fail(QStringLiteral("The workbook has an unknown version (%1).").arg(version, 4, 16, QLatin1Char('0')));
    if (u16(bof.P + 2) != 0x0005)
        damaged(QStringLiteral("it does not start with the workbook globals."));
    if (!biff8_)
        codePage_ = 1252;
    globals();
    makeFormats();
    if (sheets_.empty())
        fail(QStringLiteral("The workbook has no worksheet."));
    std::vector<TF1Sheet> &sheets = TF1BookFiles::Sheets(book_);
    sheets.clear();
    sheets.resize(sheets_.size());
    for (size_t i = 0; i < sheets_.size(); ++i) {
        sheets[i].Name = sheets_[i].first;
        sheet(sheets[i], sheets_[i].second);
        sheets[i].Changed();
    }
    TF1BookFiles::SetCurrent(book_, 0);
    for (int i = 0; i < 56; ++i)
        book_.SetPaletteEntry(i + 1, palette_[i]);
}

void Reader::globals()
{
    qsizetype pos = record(0).Next;
    for (;;) {
        const Rec r = record(pos);
        pos = r.Next;
        int at = 0;
        switch (r.Id) {
        case 0x000A:
            return;
        case 0x002F:
            fail(QStringLiteral("The workbook is protected by a password; save it without one and read it again."));
        case 0x0042:
            if (r.Len >= 2)
                codePage_ = u16(r.P) == 0x8001 ? 1252 : u16(r.P);
            break;
        case 0x0022:
            date1904_ = r.Len >= 2 && u16(r.P) == 1;
            break;
        case 0x0031: {
            if (r.Len < 14)
                damaged(QStringLiteral("a font record is too short."));
            TF1Format f;
            f.FontSize = u16(r.P);
            f.FontItalic = u16(r.P + 2) & 0x02;
            f.FontStrikeout = u16(r.P + 2) & 0x08;
            f.FontColor = u16(r.P + 4); // a palette index until the palette is read
            f.FontBold = u16(r.P + 6) >= 600;
            f.FontUnderline = uchar(r.P[10]) != 0;
            f.FontCharSet = uchar(r.P[12]);
            at = 14;
            f.FontName = string(r, at, false);
            if (fonts_.size() == 4)
                fonts_.push_back(f); // there is no font 4
            fonts_.push_back(f);
            break;
        }
        case 0x041E: {
            if (r.Len < 3)
                damaged(QStringLiteral("a number format record is too short."));
            at = 2;
            formats_.insert(u16(r.P), string(r, at, biff8_));
            break;
        }
        case 0x00E0: {
            if (r.Len < (biff8_ ? 20 : 16))
                damaged(QStringLiteral("a cell format record is too short."));
            Xf x;
            x.Font = u16(r.P);
            x.Format = u16(r.P + 2);
            const int align = uchar(r.P[6]);
            x.HAlign = align & 7;
            x.Wrap = align & 8;
            x.VAlign = align >> 4 & 7;
            if (biff8_) {
                const quint32 b1 = u32(r.P + 10), b2 = u32(r.P + 14);
                const int colors = u16(r.P + 18);
                x.Style[F1SideLeft] = b1 & 0xF;
                x.Style[F1SideRight] = b1 >> 4 & 0xF;
                x.Style[F1SideTop] = b1 >> 8 & 0xF;
                x.Style[F1SideBottom] = b1 >> 12 & 0xF;
                x.Color[F1SideLeft] = b1 >> 16 & 0x7F;
                x.Color[F1SideRight] = b1 >> 23 & 0x7F;
                x.Color[F1SideTop] = b2 & 0x7F;
                x.Color[F1SideBottom] = b2 >> 7 & 0x7F;
                x.Pattern = b2 >> 26 & 0x3F;
                x.Fore = colors & 0x7F;
                x.Back = colors >> 7 & 0x7F;
            } else {
                const quint32 a = u32(r.P + 8), b = u32(r.P + 12);
                x.Fore = a & 0x7F;
                x.Back = a >> 7 & 0x7F;
                x.Pattern = a >> 16 & 0x3F;
                x.Style[F1SideBottom] = a >> 22 & 7;
                x.Color[F1SideBottom] = a >> 25 & 0x7F;
                x.Style[F1SideTop] = b & 7;
                x.Style[F1SideLeft] = b >> 3 & 7;
                x.Style[F1SideRight] = b >> 6 & 7;
                x.Color[F1SideTop] = b >> 9 & 0x7F;
                x.Color[F1SideLeft] = b >> 16 & 0x7F;
                x.Color[F1SideRight] = b >> 23 & 0x7F;
            }
            xfs_.push_back(x);
            break;
        }
        case 0x0092: {
            if (r.Len < 2)
                damaged(QStringLiteral("the palette record is too short."));
            const int n = std::min<int>({u16(r.P), (r.Len - 2) / 4, 56});
            for (int i = 0; i < n; ++i) {
                const char *p = r.P + 2 + 4 * i;
                palette_[i] = uchar(p[0]) | uchar(p[1]) << 8 | uchar(p[2]) << 16;
            }
            break;
        }
        case 0x0085: {
            if (r.Len < 7)
                damaged(QStringLiteral("a sheet record is too short."));
            at = 6;
            const QString name = string(r, at, false);
            if (uchar(r.P[5]) == 0) // worksheets only; charts and macro sheets are passed over
                sheets_.emplace_back(name, u32(r.P));
            break;
        }
        case 0x00FC:
            if (biff8_)
                readSst(r);
            break;
        default:
            break;
        }
    }
}

// The shared strings over the SST record and its CONTINUE records; a
// string's characters that go on in a CONTINUE start with a new flags byte.
void Reader::readSst(Rec r)
{
    std::vector<Rec> parts{r};
    for (qsizetype pos = r.Next; pos + 4 <= s_.size();) {
        const Rec c = record(pos);
        if (c.Id != 0x003C)
            break;
        parts.push_back(c);
        pos = c.Next;
    }
    size_t part = 0;
    int at = 8;
    auto need = [&](int n) {
        while (at >= parts[part].Len) {
            if (++part >= parts.size())
                damaged(QStringLiteral("the shared strings run past their records."));
            at = 0;
        }
        if (at + n > parts[part].Len)
            damaged(QStringLiteral("a shared string's header is split."));
    };
    auto skip = [&](quint32 n) {
        while (n > 0) {
            if (at >= parts[part].Len) {
                if (++part >= parts.size())
                    damaged(QStringLiteral("the shared strings run past their records."));
                at = 0;
                continue;
            }
            const quint32 k = std::min<quint32>(n, quint32(parts[part].Len - at));
            at += int(k);
            n -= k;
        }
    };
    if (r.Len < 8)
        damaged(QStringLiteral("the shared strings record is too short."));
    const quint32 count = u32(r.P + 4);
    // Each string takes at least three bytes.
    qsizetype total = 0;
    for (const Rec &p : parts)
        total += p.Len;
    if (count > quint64(total) / 3)
        damaged(QStringLiteral("the shared strings record counts more strings than it holds."));
    sst_.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        need(3);
        const char *p = parts[part].P;
        const int n = u16(p + at);
        int flags = uchar(p[at + 2]);
        at += 3;
        quint32 runs = 0, ext = 0;
        if (flags & 0x08) {
            need(2);
            runs = u16(parts[part].P + at);
            at += 2;
        }
        if (flags & 0x04) {
            need(4);
            ext = u32(parts[part].P + at);
            at += 4;
        }
        QString s;
        if (at < parts[part].Len && !(flags & 1) && parts[part].Len - at >= n) {
            // The usual case: one byte per character, all in this record.
            s = QString::fromLatin1(parts[part].P + at, n);
            at += n;
        } else {
            s.reserve(n);
        }
        while (s.size() < n) {
            if (at >= parts[part].Len) {
                if (++part >= parts.size())
                    damaged(QStringLiteral("the shared strings run past their records."));
                at = 0;
                need(1);
                flags = uchar(parts[part].P[at++]);
                continue;
            }
            const char *q = parts[part].P + at;
            const int avail = parts[part].Len - at;
            if (flags & 1) {
                const int k = std::min<int>(n - int(s.size()), avail / 2);
                if (k == 0)
                    damaged(QStringLiteral("a shared string splits a character."));
                for (int j = 0; j < k; ++j)
                    s.append(QChar(u16(q + 2 * j)));
                at += 2 * k;
            } else {
                const int k = std::min<int>(n - int(s.size()), avail);
                s.append(QString::fromLatin1(q, k));
                at += k;
            }
        }
        skip(runs * 4);
        skip(ext);
        sst_.push_back(s);
    }
}

void Reader::makeFormats()
{
    TF1FormatTable &table = TF1BookFiles::Formats(book_);
    auto toFormat = [&](const Xf &x) {
        TF1Format f;
        if (x.Font >= 0 && size_t(x.Font) < fonts_.size()) {
            const TF1Format &font = fonts_[size_t(x.Font)];
            f.FontName = font.FontName;
            f.FontSize = font.FontSize;
            f.FontBold = font.FontBold;
            f.FontItalic = font.FontItalic;
            f.FontUnderline = font.FontUnderline;
            f.FontStrikeout = font.FontStrikeout;
            f.FontColor = color(font.FontColor, kF1Black);
            f.FontCharSet = font.FontCharSet;
        }
        f.NumberFormat = formats_.contains(x.Format) ? formats_.value(x.Format) : builtInFormat(x.Format);
        f.HAlign = std::clamp(x.HAlign + 1, 1, 7);
        f.VAlign = std::clamp(x.VAlign + 1, 1, 3);
        f.WordWrap = x.Wrap;
        for (int side = 0; side < 4; ++side) {
            f.Border[side].Style = x.Style[side];
            f.Border[side].Color = x.Style[side] ? color(x.Color[side], kF1Black) : kF1Black;
        }
        f.Pattern = x.Pattern;
        if (x.Pattern) {
            f.PatternFG = color(x.Fore, kF1Black);
            f.PatternBG = color(x.Back, kF1White);
        }
        return f;
    };
    // The book's default format is that of the first cell format.
    if (xfs_.size() > 15)
        table.SetDefault(toFormat(xfs_[15]));
    xfFormat_.reserve(xfs_.size());
    xfDate_.reserve(xfs_.size());
    for (const Xf &x : xfs_) {
        const TF1Format f = toFormat(x);
        xfDate_.push_back(F1FormatShowsDate(f.NumberFormat));
        xfFormat_.push_back(table.Intern(f));
    }
}

void Reader::sheet(TF1Sheet &sheet, quint32 offset)
{
    if (offset >= quint32(s_.size()))
        damaged(QStringLiteral("the sheet \"%1\" starts past the end of the stream.").arg(sheet.Name));
    const Rec bof = record(offset);
    if (bof.Id != 0x0809)
        damaged(QStringLiteral("the sheet \"%1\" does not start with a beginning-of-file record.").arg(sheet.Name));
    qsizetype pos = bof.Next;
    auto cell = [&](int row, int col, int ixfe) -> TF1Cell & {
        if (col >= XlsFile::kMaxCols || row >= XlsFile::kMaxRows)
            damaged(QStringLiteral("a cell lies outside the sheet."));
        TF1Cell &c = sheet.EnsureCell(row + 1, col + 1);
        c.Format = format(ixfe);
        return c;
    };
    auto need = [](const Rec &r, int n) {
        if (r.Len < n)
            damaged(QStringLiteral("record %1 is too short.").arg(r.Id, 4, 16, QLatin1Char('0')));
    };
    bool frozen = false;
    int depth = 0;
    for (;;) {
        const Rec r = record(pos);
        pos = r.Next;
        if (depth > 0) { // an embedded chart or object: passed over
            if (r.Id == 0x0809)
                ++depth;
            else if (r.Id == 0x000A)
                --depth;
            continue;
        }
        int at = 0;
        switch (r.Id) {
        case 0x000A:
            return;
        case 0x0809:
            ++depth;
            break;
        case 0x00FD: { // text from the shared strings
            need(r, 10);
            const quint32 i = u32(r.P + 6);
            if (i >= sst_.size())
                damaged(QStringLiteral("a cell refers to a shared string that does not exist."));
            cell(u16(r.P), u16(r.P + 2), u16(r.P + 4)).SetText(sst_[i]);
            break;
        }
        case 0x0204:   // text
        case 0x00D6: { // rich text
            need(r, 8);
            at = 6;
            const QString text = string(r, at, true);
            cell(u16(r.P), u16(r.P + 2), u16(r.P + 4)).SetText(text);
            break;
        }
        case 0x0203:
            need(r, 14);
            cell(u16(r.P), u16(r.P + 2), u16(r.P + 4)).SetNumber(number(f64(r.P + 6), u16(r.P + 4)));
            break;
        case 0x027E:
            need(r, 10);
            cell(u16(r.P), u16(r.P + 2), u16(r.P + 4)).SetNumber(number(rk(u32(r.P + 6)), u16(r.P + 4)));
            break;
        case 0x00BD: { // several RK numbers
            need(r, 6);
            const int row = u16(r.P), first = u16(r.P + 2);
            const int n = (r.Len - 6) / 6;
            for (int i = 0; i < n; ++i)
                cell(row, first + i, u16(r.P + 4 + 6 * i)).SetNumber(number(rk(u32(r.P + 6 + 6 * i)), u16(r.P + 4 + 6 * i)));
            break;
        }
        case 0x0201:
            need(r, 6);
            if (format(u16(r.P + 4)) != 0)
                cell(u16(r.P), u16(r.P + 2), u16(r.P + 4));
            break;
        case 0x00BE: { // several blank cells
            need(r, 6);
            const int row = u16(r.P), first = u16(r.P + 2);
            const int n = (r.Len - 6) / 2;
            for (int i = 0; i < n; ++i)
                if (format(u16(r.P + 4 + 2 * i)) != 0)
                    cell(row, first + i, u16(r.P + 4 + 2 * i));
            break;
        }
        case 0x0205: { // boolean or error
            need(r, 8);
            TF1Cell &c = cell(u16(r.P), u16(r.P + 2), u16(r.P + 4));
            const int v = uchar(r.P[6]);
            if (r.P[7])
                c.SetText(errorText(v));
            else
                c.SetText(v ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            break;
        }
        case 0x0006: { // formula
            need(r, 22);
            TF1Cell &c = cell(u16(r.P), u16(r.P + 2), u16(r.P + 4));
            const int cce = u16(r.P + 20);
            if (22 + cce > r.Len)
                damaged(QStringLiteral("a formula runs past its record."));
            QString text;
            bool decoded = true;
            try {
                text = formula(r.P + 22, cce);
            } catch (const xlsreader_detail::Unsupported &) {
                decoded = false;
                ++Unsupported;
            }
            if (decoded) {
                c.SetFormula(text);
                break;
            }
            const char *v = r.P + 6;
            if (u16(v + 6) != 0xFFFF) {
                c.SetNumber(number(f64(v), u16(r.P + 4)));
            } else if (v[0] == 0) { // a text result in the next record
                if (pos + 4 <= s_.size()) {
                    const Rec next = record(pos);
                    if (next.Id == 0x0207) {
                        int sat = 0;
                        c.SetText(string(next, sat, true));
                        pos = next.Next;
                    }
                }
            } else if (v[0] == 1) {
                c.SetText(v[2] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            } else if (v[0] == 3) {
                c.SetText(QString());
            } else {
                c.SetText(errorText(uchar(v[2])));
            }
            break;
        }
        case 0x0208: { // row
            need(r, 16);
            const int row = u16(r.P);
            const int flags = u16(r.P + 12);
            TF1Row &rr = sheet.EnsureRow(row + 1);
            rr.Cells.reserve(size_t(std::min<int>(u16(r.P + 4), XlsFile::kMaxCols)));
            if (!(flags & 0x60))
                break;
            if (flags & 0x40)
                rr.Height = u16(r.P + 6) & 0x7FFF;
            rr.Hidden = flags & 0x20;
            break;
        }
        case 0x007D: { // columns
            need(r, 10);
            const int first = u16(r.P), last = std::min<int>(u16(r.P + 2), XlsFile::kMaxCols - 1);
            const int flags = u16(r.P + 8);
            for (int c = first; c <= last; ++c) {
                TF1Column &col = sheet.EnsureCol(c + 1);
                if ((flags & 0x02) || !(flags & 0x01))
                    col.Width = std::round(u16(r.P + 4) * double(TF1BookNew::kTwipsPerChar) / 256);
                col.Hidden = flags & 0x01;
            }
            break;
        }
        case 0x001B: { // row page breaks
            need(r, 2);
            const int n = u16(r.P), size = biff8_ ? 6 : 2;
            if (2 + n * size > r.Len)
                damaged(QStringLiteral("the page breaks run past their record."));
            sheet.PageBreaks.clear();
            for (int i = 0; i < n; ++i) {
                const int row = u16(r.P + 2 + i * size) + 1;
                if (sheet.PageBreaks.empty() || sheet.PageBreaks.back() < row)
                    sheet.PageBreaks.push_back(row);
            }
            break;
        }
        case 0x0014:
        case 0x0015:
            if (r.Len > 0) {
                const QString text = string(r, at, biff8_);
                (r.Id == 0x0014 ? sheet.Print.Header : sheet.Print.Footer) = text;
            }
            break;
        case 0x0083:
            need(r, 2);
            sheet.Print.HCenter = u16(r.P);
            break;
        case 0x0084:
            need(r, 2);
            sheet.Print.VCenter = u16(r.P);
            break;
        case 0x002B:
            need(r, 2);
            sheet.Print.GridLines = u16(r.P);
            break;
        case 0x0026:
        case 0x0027:
        case 0x0028:
        case 0x0029: {
            need(r, 8);
            double *m[4] = {&sheet.Print.LeftMargin, &sheet.Print.RightMargin, &sheet.Print.TopMargin,
                            &sheet.Print.BottomMargin};
            const double v = f64(r.P);
            if (std::isfinite(v) && v >= 0 && v < 100)
                *m[r.Id - 0x0026] = v;
            break;
        }
        case 0x0081: // sheet options
            need(r, 2);
            sheet.Print.FitToPage = u16(r.P) & 0x0100;
            break;
        case 0x00A1: { // page setup
            need(r, 34);
            const int flags = u16(r.P + 10);
            sheet.Print.FitWidth = u16(r.P + 6);
            sheet.Print.FitHeight = u16(r.P + 8);
            if (!(flags & 0x04)) {
                sheet.Print.DevMode.PaperSize = u16(r.P);
                sheet.Print.Scale = std::clamp<int>(u16(r.P + 2), 10, 400);
                sheet.Print.Landscape = !(flags & 0x02);
                sheet.Print.DevMode.Orientation = sheet.Print.Landscape ? 2 : 1;
            }
            const double header = f64(r.P + 16), footer = f64(r.P + 24);
            if (std::isfinite(header) && header >= 0 && header < 100)
                sheet.Print.HeaderMargin = header;
            if (std::isfinite(footer) && footer >= 0 && footer < 100)
                sheet.Print.FooterMargin = footer;
            break;
        }
        case 0x023E: // window
            need(r, 10);
            frozen = u16(r.P) & 0x08;
            sheet.View.TopRow = u16(r.P + 2) + 1;
            sheet.View.LeftCol = std::min<int>(u16(r.P + 4), XlsFile::kMaxCols - 1) + 1;
            break;
        case 0x00A0: // zoom
            need(r, 4);
            if (u16(r.P + 2) != 0)
                sheet.View.ViewScale = std::clamp(int(std::lround(100.0 * u16(r.P) / u16(r.P + 2))), 10, 400);
            break;
        case 0x0041: // panes
            need(r, 4);
            if (frozen) {
                sheet.View.FixedCols = std::min<int>(u16(r.P), XlsFile::kMaxCols);
                sheet.View.FixedRows = u16(r.P + 2);
            }
            break;
        default:
            break;
        }
    }
}

// The text of a formula's parsed tokens: references, ranges, constants,
// operators and the built-in functions of kFunctions; anything else is
// Unsupported.
QString Reader::formula(const char *p, int len) const
{
    std::vector<QString> stack;
    int at = 0;
    auto need = [&](int n) {
        if (at + n > len)
            throw xlsreader_detail::Unsupported();
    };
    auto pop = [&] {
        if (stack.empty())
            throw xlsreader_detail::Unsupported();
        QString s = std::move(stack.back());
        stack.pop_back();
        return s;
    };
    auto ref = [&](int &row, int &col, bool &rowRel, bool &colRel) {
        if (biff8_) {
            need(4);
            row = u16(p + at);
            const int c = u16(p + at + 2);
            col = c & 0xFF;
            rowRel = c & 0x8000;
            colRel = c & 0x4000;
            at += 4;
        } else {
            need(3);
            const int r = u16(p + at);
            row = r & 0x3FFF;
            rowRel = r & 0x8000;
            colRel = r & 0x4000;
            col = uchar(p[at + 2]);
            at += 3;
        }
    };
    static const char *const kBinary[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>", " ", ",", ":"};
    while (at < len) {
        const int ptg = uchar(p[at++]);
        if (ptg >= 0x03 && ptg <= 0x11) {
            const QString b = pop(), a = pop();
            stack.push_back(a + QLatin1String(kBinary[ptg - 0x03]) + b);
            continue;
        }
        switch (ptg) {
        case 0x12:
            stack.push_back(QLatin1Char('+') + pop());
            continue;
        case 0x13:
            stack.push_back(QLatin1Char('-') + pop());
            continue;
        case 0x14:
            stack.push_back(pop() + QLatin1Char('%'));
            continue;
        case 0x15:
            stack.push_back(QLatin1Char('(') + pop() + QLatin1Char(')'));
            continue;
        case 0x16:
            stack.emplace_back();
            continue;
        case 0x17: { // text constant
            need(1);
            const int n = uchar(p[at++]);
            QString s;
            if (biff8_) {
                need(1);
                const bool wide = p[at++] & 1;
                need(wide ? 2 * n : n);
                for (int i = 0; i < n; ++i)
                    s.append(QChar(wide ? u16(p + at + 2 * i) : uchar(p[at + i])));
                at += wide ? 2 * n : n;
            } else {
                need(n);
                s = bytesText(p + at, n);
                at += n;
            }
            stack.push_back(QLatin1Char('"') + s.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'));
            continue;
        }
        case 0x19: { // attributes
            need(3);
            const int flags = uchar(p[at]);
            const int w = u16(p + at + 1);
            at += 3;
            if (flags & 0x04) { // choose: a jump table
                need(2 * (w + 1));
                at += 2 * (w + 1);
            }
            if (flags & 0x10)
                stack.push_back(QStringLiteral("SUM(") + pop() + QLatin1Char(')'));
            continue;
        }
        case 0x1C:
            need(1);
            stack.push_back(errorText(uchar(p[at++])));
            continue;
        case 0x1D:
            need(1);
            stack.push_back(p[at++] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            continue;
        case 0x1E:
            need(2);
            stack.push_back(QString::number(u16(p + at)));
            at += 2;
            continue;
        case 0x1F:
            need(8);
            stack.push_back(numberText(f64(p + at)));
            at += 8;
            continue;
        default:
            break;
        }
        if (ptg < 0x20 || ptg > 0x7F)
            throw xlsreader_detail::Unsupported();
        switch (ptg & 0x1F) {
        case 0x01:   // function, fixed arguments
        case 0x02: { // function, variable arguments
            int args = -1;
            if ((ptg & 0x1F) == 0x02) {
                need(1);
                args = uchar(p[at++]) & 0x7F;
            }
            need(2);
            const int index = u16(p + at);
            at += 2;
            const Function *f = function(index);
            if (!f)
                throw xlsreader_detail::Unsupported();
            if (args < 0)
                args = f->Args;
            if (args < 0 || size_t(args) > stack.size())
                throw xlsreader_detail::Unsupported();
            QStringList list;
            for (int i = 0; i < args; ++i)
                list.prepend(pop());
            stack.push_back(QLatin1String(f->Name) + QLatin1Char('(') + list.join(QLatin1Char(',')) + QLatin1Char(')'));
            continue;
        }
        case 0x04: { // reference
            int row, col;
            bool rr, cr;
            ref(row, col, rr, cr);
            stack.push_back(cellRef(row, col, rr, cr));
            continue;
        }
        case 0x05: { // range
            int r1, r2, c1, c2;
            bool rr1, rr2, cr1, cr2;
            if (biff8_) {
                need(8);
                r1 = u16(p + at);
                r2 = u16(p + at + 2);
                const int a = u16(p + at + 4), b = u16(p + at + 6);
                c1 = a & 0xFF;
                c2 = b & 0xFF;
                rr1 = a & 0x8000;
                cr1 = a & 0x4000;
                rr2 = b & 0x8000;
                cr2 = b & 0x4000;
                at += 8;
            } else {
                need(6);
                const int a = u16(p + at), b = u16(p + at + 2);
                r1 = a & 0x3FFF;
                r2 = b & 0x3FFF;
                rr1 = a & 0x8000;
                cr1 = a & 0x4000;
                rr2 = b & 0x8000;
                cr2 = b & 0x4000;
                c1 = uchar(p[at + 4]);
                c2 = uchar(p[at + 5]);
                at += 6;
            }
            stack.push_back(cellRef(r1, c1, rr1, cr1) + QLatin1Char(':') + cellRef(r2, c2, rr2, cr2));
            continue;
        }
        default:
            throw xlsreader_detail::Unsupported();
        }
    }
    if (stack.size() != 1)
        throw xlsreader_detail::Unsupported();
    return stack.front();
}

} // namespace xlsreader_detail

namespace XlsFile {

const TF1Color *DefaultPalette()
{
    return xlsreader_detail::kExcelPalette;
}

void ReadStream(QByteArrayView stream, TF1BookNew &book, QStringList *notes)
{
    TF1BookNew fresh;
    xlsreader_detail::Reader reader(stream, fresh);
    reader.Run();
    if (reader.Unsupported > 0) {
        const QString line = QStringLiteral("%1 formula(s) of the workbook were read as their values.")
                                 .arg(reader.Unsupported);
        qCInfo(xlsreader_detail::xlsLog).noquote() << line;
        if (notes)
            *notes << line;
    }
    TF1BookFiles::Adopt(book, fresh);
}

void Read(const QByteArray &file, TF1BookNew &book, QStringList *notes)
{
    const CompoundFile::Reader container(file);
    QByteArrayView stream;
    if (!container.StreamView(QStringLiteral("Workbook"), &stream)
        && !container.StreamView(QStringLiteral("Book"), &stream))
        throw EF1Book(QStringLiteral("The compound file holds no workbook."));
    ReadStream(stream, book, notes);
}

} // namespace XlsFile
