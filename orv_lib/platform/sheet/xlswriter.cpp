/*
 * Turns a TF1BookNew into the bytes of a BIFF8 workbook stream, bare or wrapped in a compound
 * file. Run first numbers the fonts, number formats and shared strings, because the globals
 * written at the front of the stream hold those tables in full. Each sheet's records follow, and
 * as a sheet starts, its position is patched into the slot the globals left for it. The text cells
 * are walked twice, once to collect strings and once to write cells, and both walks must meet them
 * in the same order. Formulas are stored as text with a leading equals sign. Books beyond the
 * checked size limits raise EF1Book.
 */
#include "orv_lib/platform/sheet/compoundfile.h"
#include "orv_lib/platform/sheet/xlsfile.h"

#include <QtCore/QHash>
#include <QtCore/QtEndian>

#include <cmath>
#include <cstring>
#include <map>

namespace xlswriter_detail {

// Only the shared strings are split at this limit, going on in CONTINUE records; the other records
// are written whole.
constexpr int kMaxData = 8224; // data bytes of one record
// The globals write this many style XFs first, so format n of the book becomes XF 15 + n, and
// format 0 is XF 15.
constexpr int kFirstCellXf = 15;
// Lower numbers belong to the built-in number formats; the book's own are numbered upwards from
// here.
constexpr int kFirstCustomFormat = 164;

[[noreturn]] void fail(const QString &message)
{
    throw EF1Book(message);
}

// Appends little-endian values to a byte array.
class Out
{
public:
    // Holds a reference, so the array must outlive this object, and bytes appended to the array
    // directly count in size() too.
    explicit Out(QByteArray &a) : a_(a) {}
    void u8(int v) { a_.append(char(v)); }
    void u16(int v)
    {
        char b[2];
        qToLittleEndian<quint16>(quint16(v), b);
        a_.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian<quint32>(v, b);
        a_.append(b, 4);
    }
    void f64(double v)
    {
        char b[8];
        qToLittleEndian<double>(v, b);
        a_.append(b, 8);
    }
    void bytes(const char *p, qsizetype n) { a_.append(p, n); }
    // A record header whose length is set by end().
    void begin(int id)
    {
        // Only one start position is kept, so records can't be nested: each begin() needs its
        // end() before the next begin(). The position is an offset rather than a pointer, as
        // appending may move the array.
        u16(id);
        start_ = a_.size();
        u16(0);
    }
    // The length excludes the 4 header bytes. With an id at offset 100, the length field is at 102
    // and data starts at 104; after 6 data bytes the size is 110, and 110 - 102 - 2 gives 6.
    void end() { qToLittleEndian<quint16>(quint16(a_.size() - start_ - 2), a_.data() + start_); }
    // Suits only records made wholly of 16-bit fields, as the length is taken as two bytes a word.
    // Three words give a length of 6.
    void record(int id, std::initializer_list<int> words)
    {
        u16(id);
        u16(int(words.size() * 2));
        for (int w : words)
            u16(w);
    }
    qsizetype size() const { return a_.size(); }
    QByteArray &data() { return a_; }

private:
    QByteArray &a_;
    qsizetype start_ = 0;
};

// ORs all UTF-16 units together: a bit above the low eight survives if one unit has it, so a
// single comparison at the end decides. An empty string counts as fitting.
bool fitsLatin1(const QString &s)
{
    const ushort *u = s.utf16();
    ushort any = 0;
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        any |= u[i];
    return any <= 0xFF;
}

// The shared strings of a book with their indexes: an open-addressing table
// of (hash, index) pairs over the strings themselves.
class StringTable
{
public:
    quint32 Add(const QString &s)
    {
        // Keeps at least half of the slots free, so the probe loop below always reaches a free
        // slot and ends. With 1024 slots, 512 strings fit, and the next call doubles the table.
        // The first call finds no slots and allocates them.
        if ((strings_.size() + 1) * 2 > slots_.size())
            grow();
        // Setting the lowest bit keeps a real hash from ever being 0.
        const size_t h = qHash(s, 0) | 1; // 0 marks a free slot
        // Masking works as a modulo because the slot count is a power of two: 1024, doubled at
        // each growth.
        size_t i = h & (slots_.size() - 1);
        for (;; i = (i + 1) & (slots_.size() - 1)) {
            Slot &slot = slots_[i];
            if (slot.Hash == 0) {
                slot.Hash = h;
                slot.Index = quint32(strings_.size());
                strings_.push_back(s);
                return slot.Index;
            }
            // The hashes are compared first, so the strings themselves are compared only when the
            // full hashes agree.
            if (slot.Hash == h && strings_[slot.Index] == s)
                return slot.Index;
        }
    }
    // A string's position here is the index that Add returned, so the list must be written out in
    // this order.
    const std::vector<QString> &Strings() const { return strings_; }

private:
    struct Slot {
        size_t Hash = 0;
        quint32 Index = 0;
    };
    std::vector<Slot> slots_;
    std::vector<QString> strings_;

    // Doubles the slots and places the used ones again from their stored hashes. The strings stay
    // where they are, so indexes already handed out remain valid.
    void grow()
    {
        std::vector<Slot> old(std::max<size_t>(1024, slots_.size() * 2));
        old.swap(slots_);
        for (const Slot &slot : old) {
            if (slot.Hash == 0)
                continue;
            size_t i = slot.Hash & (slots_.size() - 1);
            // No equality test is needed, as the old slots hold distinct strings.
            while (slots_[i].Hash != 0)
                i = (i + 1) & (slots_.size() - 1);
            slots_[i] = slot;
        }
    }
};

// Appends n UTF-16 units of s from position from, without length or flags. The narrow form keeps
// just the low byte of each unit, so the caller must have checked the string with fitsLatin1.
void chars(Out &o, const QString &s, qsizetype from, qsizetype n, bool wide)
{
    QByteArray &a = o.data();
    const qsizetype at = a.size();
    a.resize(at + (wide ? 2 * n : n));
    // Taken after the resize, which may move the array's data.
    char *p = a.data() + at;
    const ushort *u = s.utf16() + from;
    if (wide) {
        for (qsizetype i = 0; i < n; ++i)
            qToLittleEndian<quint16>(u[i], p + 2 * i);
    } else {
        for (qsizetype i = 0; i < n; ++i)
            p[i] = char(u[i]);
    }
}

// A string with a 16-bit (long) or 8-bit length, its flags byte and its characters.
void unicodeString(Out &o, const QString &s, bool longLength)
{
    // One unit above 0xFF makes the whole string two bytes a character. The length written is in
    // characters either way, not bytes.
    const bool wide = !fitsLatin1(s);
    if (longLength)
        o.u16(int(s.size()));
    else
        o.u8(int(s.size()));
    o.u8(wide ? 1 : 0);
    chars(o, s, 0, s.size(), wide);
}

// Keeps a style within the 4 bits it gets in an XF record. Values outside 0 to 13, such as 14 or
// -1, become 1, a thin line.
int border(int style)
{
    return style >= 0 && style <= 13 ? style : 1;
}

// The attributes that make two formats share one font record. Equality covers all fields, so
// formats that differ only in, say, alignment lead to the same font.
struct FontKey {
    QString Name;
    int Size, Color, CharSet;
    bool Bold, Italic, Underline, Strike;
    bool operator==(const FontKey &) const = default;
};

size_t qHash(const FontKey &k, size_t seed = 0) noexcept
{
    return qHashMulti(seed, k.Name, k.Size, k.Color, k.CharSet, k.Bold, k.Italic, k.Underline, k.Strike);
}

// Serves for one Run: the tables only grow, and the reading position in sstRefs_ is not reset. The
// book is held by reference and must stay unchanged until Run returns.
class Writer
{
public:
    explicit Writer(const TF1BookNew &book) : book_(book)
    {
        // PaletteEntry counts from 1, the copy from 0.
        for (int i = 0; i < TF1BookNew::kPaletteSize; ++i)
            palette_[i] = book.PaletteEntry(i + 1);
    }

    // The workbook stream after prefix bytes of zeros.
    QByteArray Run(qsizetype prefix = 0);

private:
    const TF1BookNew &book_;
    TF1Color palette_[TF1BookNew::kPaletteSize];
    QHash<TF1Color, int> colorIndex_;
    std::vector<FontKey> fonts_;
    QHash<FontKey, int> fontIndex_;
    QStringList numberFormats_;
    QHash<QString, int> numberFormatIndex_;
    std::vector<int> xfFont_, xfFormat_; // per format record
    StringTable strings_;
    // Counts each use of a string, repeats included. Cells "a", "a" and "b" give 3 uses but 2
    // strings, and the string table's header needs both numbers.
    quint32 stringRefs_ = 0;

    int color(TF1Color c);
    int font(const TF1Format &f);
    int numberFormat(const QString &f);
    quint32 sst(const QString &s);
    void globals(Out &o, std::vector<qsizetype> &sheetOffsets);
    void xf(Out &o, const TF1Format *f, int fontIdx, int fmtIdx, bool style);
    void sstRecords(Out &o);
    std::vector<quint32> sstRefs_; // the shared string of each text cell, in writing order
    size_t nextRef_ = 0;
    void collectStrings(const TF1Sheet &s);
    void sheet(Out &o, const TF1Sheet &s, int index);
};

// The palette index (8 to 63) of the entry nearest to c.
int Writer::color(TF1Color c)
{
    // The high byte is dropped before the lookup, so colours that differ only there share a cache
    // entry.
    c &= 0xFFFFFF;
    const auto it = colorIndex_.constFind(c);
    if (it != colorIndex_.constEnd())
        return *it;
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < TF1BookNew::kPaletteSize; ++i) {
        const TF1Color p = palette_[i];
        const long dr = (p & 0xFF) - (c & 0xFF), dg = (p >> 8 & 0xFF) - (c >> 8 & 0xFF),
                   db = (p >> 16 & 0xFF) - (c >> 16 & 0xFF);
        // Squared distance over the three 8-bit channels. An exact match gives 0 and can't be
        // beaten; on a tie the lower palette entry stays, as the test below is strict.
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    colorIndex_.insert(c, best + 8);
    // File colour numbers 0 to 7 are fixed colours, so palette entry 0 is number 8. The result
    // fits the 7-bit colour fields of an XF.
    return best + 8;
}

// Returns the file's font number for a format, adding the font on first use. The number is not the
// position in fonts_: the first font is 0, the second 5, the third 6. The globals match this by
// writing the first font four times, as 0 to 3.
int Writer::font(const TF1Format &f)
{
    const FontKey k{f.FontName, f.FontSize, f.FontColor & 0xFFFFFF, f.FontCharSet, f.FontBold, f.FontItalic,
                    f.FontUnderline, f.FontStrikeout};
    const auto it = fontIndex_.constFind(k);
    if (it != fontIndex_.constEnd())
        return *it;
    const int n = int(fonts_.size());
    fonts_.push_back(k);
    const int index = n == 0 ? 0 : n + 4; // the file has no font 4
    fontIndex_.insert(k, index);
    return index;
}

// Empty and "General" in any letter case map to built-in format 0 and get no record. Others are
// numbered by first use, 164, 165 and so on; the globals rebuild the same numbers from the list
// position.
int Writer::numberFormat(const QString &f)
{
    if (f.isEmpty() || f.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return 0;
    const auto it = numberFormatIndex_.constFind(f);
    if (it != numberFormatIndex_.constEnd())
        return *it;
    const int index = kFirstCustomFormat + int(numberFormats_.size());
    numberFormats_ << f;
    numberFormatIndex_.insert(f, index);
    return index;
}

quint32 Writer::sst(const QString &s)
{
    ++stringRefs_;
    return strings_.Add(s);
}

// Writes one XF record. Without a format it writes plain defaults, which the style XFs use; with
// one, fontIdx and fmtIdx must be the numbers that font and numberFormat gave for it.
void Writer::xf(Out &o, const TF1Format *f, int fontIdx, int fmtIdx, bool style)
{
    o.begin(0x00E0);
    o.u16(fontIdx);
    o.u16(fmtIdx);
    o.u16(style ? 0xFFF5 : 0x0001); // style: locked, style flag, no parent; cell: locked, parent 0
    if (!f) {
        o.u8(0x20); // general, bottom
        o.u8(0);
        o.u8(0);
        o.u8(style ? 0 : 0xFC);
        o.u32(0);
        o.u32(0);
        // System foreground and background colours, packed 7 bits each: 64 + 65 * 128 = 0x20C0.
        o.u16(64 | 65 << 7);
        o.end();
        return;
    }
    // Alignments count from 1 in the book and from 0 in the file. Horizontal takes bits 0 to 2,
    // wrapping bit 3, vertical bits 4 to 6: HAlign 3 with wrapping and VAlign 2 gives 2 | 8 | 0x10
    // = 0x1A.
    o.u8((std::clamp(f->HAlign, 1, 7) - 1) | (f->WordWrap ? 0x08 : 0) | (std::clamp(f->VAlign, 1, 3) - 1) << 4);
    o.u8(0);
    o.u8(0);
    // Marks all six attribute groups as set by this XF itself, not taken from its parent style.
    o.u8(0xFC);
    const TF1BorderSide *b = f->Border;
    // Four 4-bit line styles in bits 0 to 15, then the left colour from bit 16 and the right
    // colour from bit 23. A side without a line gets colour 0, so no palette lookup is made for
    // it.
    const quint32 line1 = quint32(border(b[F1SideLeft].Style)) | quint32(border(b[F1SideRight].Style)) << 4
                          | quint32(border(b[F1SideTop].Style)) << 8 | quint32(border(b[F1SideBottom].Style)) << 12
                          | quint32(b[F1SideLeft].Style ? color(b[F1SideLeft].Color) : 0) << 16
                          | quint32(b[F1SideRight].Style ? color(b[F1SideRight].Color) : 0) << 23;
    const int pattern = f->Pattern >= 0 && f->Pattern <= 18 ? f->Pattern : 1;
    // Top colour from bit 0, bottom colour from bit 7, fill pattern from bit 26. An out-of-range
    // pattern becomes 1, a solid fill.
    const quint32 line2 = quint32(b[F1SideTop].Style ? color(b[F1SideTop].Color) : 0)
                          | quint32(b[F1SideBottom].Style ? color(b[F1SideBottom].Color) : 0) << 7
                          | quint32(pattern) << 26;
    o.u32(line1);
    o.u32(line2);
    if (pattern == 0)
        o.u16(64 | 65 << 7);
    else
        o.u16(color(f->PatternFG) | color(f->PatternBG) << 7);
    o.end();
}

// Writes everything ahead of the sheets. Font, number format and string tables must be complete by
// now. For each sheet it adds to sheetOffsets the position of a 4-byte slot that Run fills once
// the sheet's start is known.
void Writer::globals(Out &o, std::vector<qsizetype> &sheetOffsets)
{
    o.record(0x0809, {0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0, 6, 0}); // BOF of the globals
    o.record(0x00E1, {0x04B0});                                     // interface header: code page
    o.record(0x00E2, {});                                           // interface end
    o.record(0x0042, {0x04B0});                                     // code page: UTF-16
    o.record(0x003D, {0, 0, 0x3A98, 0x2328, 0x0038, 0, 0, 1, 600}); // book window
    o.record(0x0022, {0});                                          // dates from 1900
    o.record(0x0040, {0});                                          // no backup
    o.record(0x008D, {0});                                          // objects shown
    o.record(0x00DA, {0});                                          // no saved calculation
    for (size_t i = 0; i < fonts_.size(); ++i) {
        const FontKey &k = fonts_[i];
        // Four copies of the first font take numbers 0 to 3. Since number 4 doesn't exist in the
        // file, the next record is font 5, as font() assigned.
        for (int copy = 0; copy < (i == 0 ? 4 : 1); ++copy) {
            o.begin(0x0031);
            // Font heights are in twips, so the lower bound of 20 is one point.
            o.u16(std::clamp(k.Size, 20, 8191));
            // Bit 0 repeats the weight's bold for readers that still look at it.
            o.u16((k.Bold ? 0x01 : 0) | (k.Italic ? 0x02 : 0) | (k.Strike ? 0x08 : 0));
            // Black is written as the automatic text colour instead of a palette entry.
            o.u16(k.Color == 0 ? 0x7FFF : color(k.Color));
            o.u16(k.Bold ? 700 : 400);
            o.u16(0);
            o.u8(k.Underline ? 1 : 0);
            o.u8(0);
            o.u8(std::clamp(k.CharSet, 0, 255));
            o.u8(0);
            unicodeString(o, k.Name.left(31), false);
            o.end();
        }
    }
    for (int i = 0; i < numberFormats_.size(); ++i) {
        o.begin(0x041E);
        o.u16(kFirstCustomFormat + i);
        unicodeString(o, numberFormats_.at(i).left(255), true);
        o.end();
    }
    // Exactly these records shift the cell formats to start at XF 15; the ixfe computed for each
    // cell depends on it.
    for (int i = 0; i < kFirstCellXf; ++i)
        xf(o, nullptr, 0, 0, true);
    const TF1FormatTable &table = book_.Formats();
    for (size_t i = 0; i < table.Count(); ++i)
        xf(o, &table.At(uint32_t(i)), xfFont_[i], xfFormat_[i], false);
    o.record(0x0293, {0x8000, 0xFF00}); // the Normal style on XF 0
    o.begin(0x0092);                    // palette
    o.u16(TF1BookNew::kPaletteSize);
    for (TF1Color c : palette_)
        o.u32(quint32(c & 0xFFFFFF));
    o.end();
    for (int s = 0; s < book_.NumSheets(); ++s) {
        o.begin(0x0085);
        // begin() has just written the header, so this is the position of the offset field itself.
        sheetOffsets.push_back(o.size());
        o.u32(0); // the sheet's BOF, set later
        o.u8(0);
        o.u8(0);
        unicodeString(o, book_.SheetName(s + 1).left(31), false);
        o.end();
    }
    sstRecords(o);
    o.record(0x000A, {});
}

// The shared strings, split over CONTINUE records (a string's characters
// go on in a CONTINUE that starts with their flags byte), and their index
// of every dsst-th string's position.
void Writer::sstRecords(Out &o)
{
    const std::vector<QString> &strings = strings_.Strings();
    const quint32 count = quint32(strings.size());
    // Rounds count / 128 up, with a minimum of 8, so there are at most 128 index entries. For 2000
    // strings this is 2127 / 128 = 16, giving 125 entries.
    const quint32 dsst = std::max<quint32>(8, (count + 127) / 128);
    std::vector<std::pair<quint32, int>> buckets; // stream offset, offset within its record
    qsizetype recStart = o.size();
    o.begin(0x00FC);
    o.u32(stringRefs_);
    o.u32(count);
    // Data bytes in the current record, without its 4-byte header.
    auto used = [&] { return int(o.size() - recStart - 4); };
    auto newContinue = [&] {
        o.end();
        recStart = o.size();
        o.begin(0x003C);
    };
    for (quint32 i = 0; i < count; ++i) {
        const QString &s = strings[i];
        const bool wide = !fitsLatin1(s);
        const int unit = wide ? 2 : 1;
        // A string's length and flags must not be split from each other or from its first
        // character. With 8221 bytes used, 8221 + 3 + 1 exceeds 8224, so a narrow string starts in
        // a new record; with 8220 it still fits.
        if (used() + 3 + unit > kMaxData)
            newContinue();
        if (i % dsst == 0)
            buckets.emplace_back(quint32(o.size()), int(o.size() - recStart));
        o.u16(int(s.size()));
        o.u8(wide ? 1 : 0);
        qsizetype pos = 0;
        while (pos < s.size()) {
            // A wide character is never cut in half: with one byte left, 1 / 2 gives 0 and a new
            // record starts. As the first string, 10000 narrow characters begin after 11 bytes, so
            // 8213 go here and 1787 into a CONTINUE after its flags byte.
            qsizetype n = std::min<qsizetype>(s.size() - pos, (kMaxData - used()) / unit);
            if (n == 0) {
                newContinue();
                o.u8(wide ? 1 : 0);
                continue;
            }
            chars(o, s, pos, n, wide);
            pos += n;
        }
    }
    o.end();
    o.begin(0x00FF);
    o.u16(int(dsst));
    for (const auto &b : buckets) {
        o.u32(b.first);
        o.u16(b.second);
        o.u16(0);
    }
    o.end();
}

// The shared strings of a sheet's cells, before any record is written.
void Writer::collectStrings(const TF1Sheet &s)
{
    // The check runs for all sheets before any output, so an oversized sheet fails instead of
    // being cut off.
    if (s.LastRow() > XlsFile::kMaxRows || s.LastCol() > XlsFile::kMaxCols)
        fail(QStringLiteral("The sheet \"%1\" is larger than a workbook file holds (%2 rows, %3 columns).")
                 .arg(s.Name, QString::number(XlsFile::kMaxRows), QString::number(XlsFile::kMaxCols)));
    const size_t rows = std::min<size_t>(s.Rows.size(), XlsFile::kMaxRows);
    for (size_t r = 0; r < rows; ++r) {
        const std::vector<TF1Cell> &cells = s.Rows[r].Cells;
        const size_t last = std::min<size_t>(cells.size(), XlsFile::kMaxCols);
        for (size_t c = 0; c < last; ++c) {
            const TF1Cell &cell = cells[c];
            // Each text or formula cell adds one entry, repeats too. The cell loop in sheet()
            // takes one entry for each such cell, so the row and column limits, order and type
            // tests of both loops must stay alike.
            if (cell.Type() == F1TypeText)
                sstRefs_.push_back(sst(cell.Text()));
            else if (cell.Type() == F1TypeFormula)
                sstRefs_.push_back(sst(QLatin1Char('=') + cell.Text()));
        }
    }
}

// Writes one sheet's substream from BOF to EOF. Sheets must be written in the order their strings
// were collected, because nextRef_ runs on from one sheet to the next.
void Writer::sheet(Out &o, const TF1Sheet &s, int index)
{
    const int lastRow = s.LastRow(), lastCol = s.LastCol();
    const int rows = std::min<int>(int(s.Rows.size()), XlsFile::kMaxRows);
    o.record(0x0809, {0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0, 6, 0});
    o.record(0x000D, {1});      // calculation mode: automatic
    o.record(0x000C, {100});    // iterations
    o.record(0x002A, {0});      // no row and column headings printed
    o.record(0x002B, {s.Print.GridLines ? 1 : 0});
    o.record(0x0082, {1});      // grid set
    o.record(0x0225, {0, TF1BookNew::kDefaultRowHeight});
    // The fit bit decides whether the page setup below applies its page counts or its scale.
    o.record(0x0081, {s.Print.FitToPage ? 0x05C1 : 0x04C1}); // sheet options (0x0100: fit to pages)
    std::vector<int> breaks;
    for (int r : s.PageBreaks)
        if (r > 1 && r <= XlsFile::kMaxRows)
            breaks.push_back(r - 1);
    if (!breaks.empty()) {
        o.begin(0x001B);
        o.u16(int(breaks.size()));
        for (int r : breaks) {
            o.u16(r);
            o.u16(0);
            o.u16(255);
        }
        o.end();
    }
    for (const auto &[id, text] : {std::pair{0x0014, s.Print.Header}, std::pair{0x0015, s.Print.Footer}}) {
        // An empty header or footer still gets its record, just with no data.
        o.begin(id);
        if (!text.isEmpty())
            unicodeString(o, text.left(255), true);
        o.end();
    }
    o.record(0x0083, {s.Print.HCenter ? 1 : 0});
    o.record(0x0084, {s.Print.VCenter ? 1 : 0});
    const double margins[4] = {s.Print.LeftMargin, s.Print.RightMargin, s.Print.TopMargin, s.Print.BottomMargin};
    for (int i = 0; i < 4; ++i) {
        // Record ids 0x0026 to 0x0029 are left, right, top and bottom, so the order of the array
        // above matters.
        o.begin(0x0026 + i);
        o.f64(margins[i]);
        o.end();
    }
    o.begin(0x00A1); // page setup
    o.u16(std::clamp(s.Print.DevMode.PaperSize, 0, 0xFFFF));
    o.u16(std::clamp(s.Print.Scale, 10, 400));
    o.u16(1);
    o.u16(std::clamp(s.Print.FitWidth, 0, 0x7FFF));
    o.u16(std::clamp(s.Print.FitHeight, 0, 0x7FFF));
    o.u16(s.Print.Landscape ? 0 : 0x02);
    o.u16(600);
    o.u16(600);
    o.f64(s.Print.HeaderMargin);
    o.f64(s.Print.FooterMargin);
    o.u16(1);
    o.end();
    o.record(0x0055, {8}); // default column width
    for (size_t c = 0; c < s.Cols.size() && c < size_t(XlsFile::kMaxCols); ++c) {
        const TF1Column &col = s.Cols[c];
        // A negative width means the default. Such a column needs no record unless it is hidden,
        // and then the default width is written for it.
        if (col.Width < 0 && !col.Hidden)
            continue;
        const double twips = col.Width < 0 ? TF1BookNew::kDefaultColWidth : col.Width;
        // Widths are in 1/256 of a character: twice kTwipsPerChar gives 512. The flag 0x0002 marks
        // a width set by the user, 0x0001 a hidden column.
        o.record(0x007D, {int(c), int(c), std::clamp(int(std::lround(twips * 256 / TF1BookNew::kTwipsPerChar)), 0, 0xFFFF),
                          kFirstCellXf, (col.Width >= 0 ? 0x0002 : 0) | (col.Hidden ? 0x0001 : 0), 0});
    }
    o.begin(0x0200); // dimensions
    o.u32(0);
    // The end row and column are exclusive and zero-based, so the one-based last row and column
    // can be written as they are.
    o.u32(quint32(lastRow));
    o.u16(0);
    o.u16(lastCol);
    o.u16(0);
    o.end();
    // Rows in blocks of 32: their ROW records, then their cells.
    for (int block = 0; block < rows; block += 32) {
        const int blockEnd = std::min(rows, block + 32);
        for (int r = block; r < blockEnd; ++r) {
            const TF1Row &row = s.Rows[size_t(r)];
            const int last = std::min<int>(row.LastUsedCol(), XlsFile::kMaxCols);
            // A row with no used cells, default height and not hidden needs no record.
            if (last == 0 && row.Height < 0 && !row.Hidden)
                continue;
            int first = 0;
            while (first < last && row.Cells[size_t(first)].IsBlank())
                ++first;
            // The last column is exclusive. Bit 0x40 tells that the height was set explicitly,
            // 0x20 hides the row, and 0x000F names XF 15, the book's format 0.
            o.record(0x0208, {r, last ? first : 0, last, std::clamp(row.Height < 0 ? TF1BookNew::kDefaultRowHeight : row.Height, 0, 0x7FFF), 0, 0,
                              0x0100 | (row.Hidden ? 0x20 : 0) | (row.Height >= 0 ? 0x40 : 0), 0x000F});
        }
        for (int r = block; r < blockEnd; ++r) {
            const TF1Row &row = s.Rows[size_t(r)];
            const int last = std::min<int>(int(row.Cells.size()), XlsFile::kMaxCols);
            for (int c = 0; c < last; ++c) {
                const TF1Cell &cell = row.Cells[size_t(c)];
                // Format 3 becomes XF 18. A number beyond the format table falls back to format 0,
                // so the cell never points at an XF that wasn't written.
                const int ixfe = kFirstCellXf + int(cell.Format < book_.Formats().Count() ? cell.Format : 0);
                switch (cell.Type()) {
                case F1TypeNumber: {
                    // The whole record is built in one buffer and appended once: a 4-byte header
                    // and 14 data bytes, of which row, column and XF take 6 and the number 8.
                    char b[18];
                    qToLittleEndian<quint16>(0x0203, b);
                    qToLittleEndian<quint16>(14, b + 2);
                    qToLittleEndian<quint16>(quint16(r), b + 4);
                    qToLittleEndian<quint16>(quint16(c), b + 6);
                    qToLittleEndian<quint16>(quint16(ixfe), b + 8);
                    qToLittleEndian<double>(cell.Number(), b + 10);
                    o.bytes(b, 18);
                    break;
                }
                case F1TypeText:
                case F1TypeFormula: {
                    // Takes the next entry that collectStrings stored; skipping or adding one here
                    // would shift the text of all later cells.
                    const quint32 isst = sstRefs_[nextRef_++];
                    char b[14];
                    qToLittleEndian<quint16>(0x00FD, b);
                    qToLittleEndian<quint16>(10, b + 2);
                    qToLittleEndian<quint16>(quint16(r), b + 4);
                    qToLittleEndian<quint16>(quint16(c), b + 6);
                    qToLittleEndian<quint16>(quint16(ixfe), b + 8);
                    qToLittleEndian<quint32>(isst, b + 10);
                    o.bytes(b, 14);
                    break;
                }
                default:
                    // An empty cell is written only to carry its format; with format 0 it leaves
                    // no trace.
                    if (cell.Format != 0)
                        o.record(0x0201, {r, c, ixfe});
                }
            }
        }
    }
    const TF1SheetView &v = s.View;
    const bool frozen = v.FixedRows > 0 || v.FixedCols > 0;
    // Only the first sheet is marked selected and active. The frozen bits must go together with
    // the pane record below. Top row and left column turn from one-based to zero-based.
    o.record(0x023E, {0x00B6 | (index == 0 ? 0x0600 : 0) | (frozen ? 0x0108 : 0), std::max(0, v.TopRow - 1),
                      std::max(0, v.LeftCol - 1), 64, 0, 0, 0, 0, 0});
    if (v.ViewScale != 100 && v.ViewScale >= 10 && v.ViewScale <= 400)
        o.record(0x00A0, {v.ViewScale, 100});
    if (frozen) {
        o.begin(0x0041);
        // For frozen panes the split is given in columns and rows, not twips. The second pair is
        // the first row and column shown beyond the frozen part.
        o.u16(v.FixedCols);
        o.u16(v.FixedRows);
        o.u16(v.FixedRows);
        o.u16(v.FixedCols);
        // The active pane: 0 is bottom right when both directions are frozen, 2 bottom left for
        // rows only, 1 top right for columns only.
        o.u8(v.FixedRows && v.FixedCols ? 0 : v.FixedRows ? 2 : 1);
        o.u8(0);
        o.end();
    }
    o.record(0x000A, {});
}

// The order is binding: fonts and number formats are numbered first, then strings are collected,
// then the globals are written, then the sheets.
QByteArray Writer::Run(qsizetype prefix)
{
    const TF1FormatTable &table = book_.Formats();
    // The 15 style XFs count towards the limit, so up to 3985 formats pass.
    if (table.Count() + kFirstCellXf > 4000)
        fail(QStringLiteral("The workbook has more cell formats than a workbook file holds."));
    for (size_t i = 0; i < table.Count(); ++i) {
        const TF1Format &f = table.At(uint32_t(i));
        // Pushed in table order, so entry i belongs to format i when the globals write the XFs.
        xfFont_.push_back(font(f));
        xfFormat_.push_back(numberFormat(f.NumberFormat));
    }
    for (int s = 0; s < book_.NumSheets(); ++s)
        collectStrings(book_.SheetData(s + 1));
    QByteArray out(prefix, '\0');
    Out o(out);
    std::vector<qsizetype> offsets;
    globals(o, offsets);
    // Sheets go straight after the globals: about 20 bytes a cell.
    size_t cells = 0;
    for (int s = 0; s < book_.NumSheets(); ++s)
        for (const TF1Row &row : book_.SheetData(s + 1).Rows)
            cells += row.Cells.size() + 1;
    // Only an estimate to avoid repeated moves of a large array; the output doesn't depend on it.
    out.reserve(out.size() + qsizetype(cells * 20 + 4096));
    for (int s = 0; s < book_.NumSheets(); ++s) {
        // The current end of the array is where this sheet's BOF will land, so the patch must come
        // before sheet() appends. Prefix bytes are not counted: with a prefix of 512 and a size of
        // 5512, 5000 is stored.
        qToLittleEndian<quint32>(quint32(out.size() - prefix), out.data() + offsets[size_t(s)]);
        sheet(o, book_.SheetData(s + 1), s);
    }
    return out;
}

} // namespace xlswriter_detail

namespace XlsFile {

QByteArray WorkbookStream(const TF1BookNew &book)
{
    return xlswriter_detail::Writer(book).Run();
}

QByteArray Write(const TF1BookNew &book)
{
    // The stream is built behind kHeaderSize zero bytes, which are part of the array handed to
    // Wrap.
    return CompoundFile::Wrap(QStringLiteral("Workbook"),
                              xlswriter_detail::Writer(book).Run(CompoundFile::kHeaderSize));
}

} // namespace XlsFile
