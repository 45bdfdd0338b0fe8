/*
 * Tests how spreadsheet books are turned into Excel workbook streams and back. Most tests fill a
 * book, write it, and then either read it into a second book for comparison or walk the raw bytes
 * record by record. Others build or alter streams by hand, to cover Excel 5 layout, formula
 * tokens, 1904 dates and damage that the writer itself would not produce. The last test hands a
 * written file to a Python reader, so that an error shared by writer and reader would still show.
 * Book rows, columns and sheets count from 1, while those in the records and in the Python dump
 * count from 0.
 */
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sheet/compoundfile.h"
#include "orv_lib/platform/sheet/xlsfile.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// Takes an int so that callers can pass sizes and flag words without casts; only the low 16 bits
// are kept, so a value above 65,535 wraps silently.
QByteArray le16(int v)
{
    QByteArray a(2, '\0');
    qToLittleEndian<quint16>(quint16(v), a.data());
    return a;
}

QByteArray le32(quint32 v)
{
    QByteArray a(4, '\0');
    qToLittleEndian<quint32>(v, a.data());
    return a;
}

QByteArray f64(double v)
{
    QByteArray a(8, '\0');
    qToLittleEndian<double>(v, a.data());
    return a;
}

// Lays out one record: a 2-byte id, a 2-byte data length, then the data. Long data is not split
// into continue records, so callers must keep it within the 8,224 bytes that records() accepts.
QByteArray rec(int id, const QByteArray &data)
{
    return le16(id) + le16(int(data.size())) + data;
}

struct Record {
    int Id;
    // Offset of the record's 4-byte header, not of its data; a field at data offset n is therefore
    // at Pos + 4 + n in the stream. Tests that patch bytes depend on this.
    qsizetype Pos;
    QByteArray Data;
};

// The records of a stream, checked the way any reader walks them: each
// within the stream and at most 8,224 bytes of data.
std::vector<Record> records(const QByteArray &s)
{
    std::vector<Record> out;
    qsizetype pos = 0;
    // At least four bytes must remain, or reading the id and length would run past the end.
    while (pos + 4 <= s.size()) {
        const int id = qFromLittleEndian<quint16>(s.constData() + pos);
        const int len = qFromLittleEndian<quint16>(s.constData() + pos + 2);
        // EXPECT is used because gtest's ASSERT macros need a function returning void. After a
        // failed length check the walk goes on, and mid() shortens the data to what the stream
        // still holds.
        EXPECT_LE(len, 8224) << "record " << id;
        EXPECT_LE(pos + 4 + len, s.size());
        out.push_back({id, pos, s.mid(pos + 4, len)});
        pos += 4 + len;
        if (id == 0 && len == 0)
            break; // padding of the stream
    }
    return out;
}

// Keeps stream order, which matters where a record's position is its index, as with fonts and cell
// formats.
std::vector<Record> withId(const std::vector<Record> &all, int id)
{
    std::vector<Record> out;
    for (const Record &r : all)
        if (r.Id == id)
            out.push_back(r);
    return out;
}

// Goes through the complete file bytes, container included; tests that need only the record stream
// use WorkbookStream and ReadStream instead.
void readBack(const TF1BookNew &b, TF1BookNew &out)
{
    XlsFile::Read(XlsFile::Write(b), out);
}

// Letters outside Latin-1, so a round trip fails if text is cut to one byte per character without
// a code page.
QString cyrillic()
{
    return QStringLiteral("Привет, мир");
}

// A book using every property the files carry.
void buildRich(TF1BookNew &b)
{
    // Puts 0x123456 into the palette before the font, border and fill below use it. Files keep
    // colours as palette entries, so without this entry the colour would come back as its nearest
    // neighbour and the format comparison would fail.
    b.SetPaletteEntry(20, 0x123456);
    b.SetSheetName(1, QStringLiteral("Отчёт"));
    b.SetEntry(1, 1, QStringLiteral("plain"));
    b.SetEntry(1, 2, cyrillic());
    b.SetEntry(1, 3, QString(255, QLatin1Char('w')));
    b.SetNumber(2, 1, 42);
    b.SetNumber(2, 2, -1234.5678);
    b.SetNumber(2, 3, 1e300);
    b.SetNumber(2, 4, 45351.75);
    b.SetFormula(3, 1, QStringLiteral("SUM(A2:D2)"));
    // Formats, one cell each.
    struct Fmt {
        int row, col;
        std::function<void(TF1BookNew &)> set;
    } formats[] = {
        {4, 1, [](TF1BookNew &x) { x.SetFont(QStringLiteral("Times New Roman"), 280, true, true, true, true, 0x123456); }},
        {4, 2, [](TF1BookNew &x) { x.SetFontCharSet(204); }},
        {4, 3, [](TF1BookNew &x) { x.SetNumberFormat(QStringLiteral("0.00")); }},
        {4, 4, [](TF1BookNew &x) { x.SetNumberFormat(QStringLiteral("dd.mm.yyyy")); }},
        {5, 1, [](TF1BookNew &x) { x.SetHAlign(F1HAlignLeft); }},
        {5, 2, [](TF1BookNew &x) { x.SetHAlign(F1HAlignCenter); }},
        {5, 3, [](TF1BookNew &x) { x.SetHAlign(F1HAlignRight); }},
        {5, 4, [](TF1BookNew &x) { x.SetHAlign(F1HAlignFill); }},
        {5, 5, [](TF1BookNew &x) { x.SetHAlign(F1HAlignJustify); }},
        {5, 6, [](TF1BookNew &x) { x.SetHAlign(F1HAlignCenterAcrossSelection); }},
        {6, 1, [](TF1BookNew &x) { x.SetVAlign(F1VAlignTop); }},
        {6, 2, [](TF1BookNew &x) { x.SetVAlign(F1VAlignCenter); }},
        {6, 3, [](TF1BookNew &x) { x.SetWordWrap(true); }},
        {7, 1, [](TF1BookNew &x) { x.SetBorder(-1, 1, 2, 5, 6, -1, -1, 0x0000FF, 0xFF0000, 0x00FF00, 0x123456); }},
        {7, 2, [](TF1BookNew &x) { x.SetBorder(-1, 7, 8, 13, 3, -1, -1, -1, -1, -1, -1); }},
        {7, 3, [](TF1BookNew &x) { x.SetPattern(1, 0x00FFFF, kF1White); }},
        {7, 4, [](TF1BookNew &x) { x.SetPattern(3, 0xFF0000, 0x123456); }},
    };
    // The format setters act on the current selection, so each cell is selected first and gets
    // just its own property. A failure at one row and column then points to one setter.
    for (const Fmt &f : formats) {
        b.SetSelection(f.row, f.col, f.row, f.col);
        f.set(b);
    }
    // Values go into cells that are already formatted, so text and number records must carry a
    // format too, not only the empty cells. The number has more decimals than its 0.00 format
    // shows, which would reveal a writer that stored the displayed value.
    b.SetEntry(4, 1, QStringLiteral("formatted"));
    b.SetNumber(4, 3, 3.14159);
    // The unit must be chosen before the widths: 2000 and 105 below are meant as twips.
    b.SetColWidthUnits(F1ColWidthTwips);
    b.SetColWidth(2, 2000);
    b.SetColWidth(3, 105);
    b.SetColHidden(4, true);
    b.SetRowHeight(2, 600);
    b.SetRowHidden(3, true);
    // A row with height 0 and no cell of its own; the comparison loops run to row 12 so that it is
    // included.
    b.SetRowHeight(10, 0);
    b.AddRowPageBreak(5);
    b.AddRowPageBreak(9);
    b.SetPrintLandscape(true);
    b.SetPrintLeftMargin(0.5);
    b.SetPrintRightMargin(0.4);
    b.SetPrintTopMargin(1.25);
    b.SetPrintBottomMargin(0.3);
    b.SetPrintHeaderMargin(0.2);
    b.SetPrintFooterMargin(0.1);
    b.SetPrintHCenter(true);
    b.SetPrintVCenter(true);
    b.SetPrintGridLines(true);
    b.SetPrintHeader(QStringLiteral("&L&\"Arial\"&BСтраница &P&R&D"));
    b.SetPrintFooter(QStringLiteral("&Cиз &N"));
    b.SetPrintScale(75);
    // PrintDevMode is changed through a local copy and set back, so the other fields keep their
    // values.
    TF1DevMode mode = b.PrintDevMode();
    mode.PaperSize = 8; // A3
    b.SetPrintDevMode(mode);
    b.SetFixedRows(2);
    b.SetFixedCols(1);
    b.SetViewScale(150);
    b.InsertSheets(2, 1);
    b.SetSheetName(2, QStringLiteral("Second"));
    // Cell and view calls apply to the current sheet, so what follows lands on sheet 2, with a
    // different number of fixed rows than sheet 1 to show up any mixing of the two. Sheet 1 is
    // made current again at the end.
    b.SetSheet(2);
    b.SetEntry(1, 1, QStringLiteral("on the second sheet"));
    b.SetFixedRows(1);
    b.SetSheet(1);
}

} // namespace

// Compares the original and the reread book getter by getter. A property added to buildRich is
// covered here only if a getter comparison for it exists below, or if it is part of the cell
// format or palette.
TEST(XlsFile, WriteThenReadKeepsEveryProperty)
{
    TF1BookNew b;
    buildRich(b);
    TF1BookNew r;
    readBack(b, r);
    // An ASSERT, because the loop below selects sheet 2 in both books and would make no sense
    // without it.
    ASSERT_EQ(r.NumSheets(), 2);
    EXPECT_EQ(r.SheetNames(), b.SheetNames());
    for (int i = 1; i <= TF1BookNew::kPaletteSize; ++i)
        EXPECT_EQ(r.PaletteEntry(i), b.PaletteEntry(i)) << i;
    EXPECT_EQ(r.Formats().Default(), b.Formats().Default());
    // Both books have to be moved to the same sheet, since the getters answer for the current one.
    for (int sheet : {1, 2}) {
        b.SetSheet(sheet);
        r.SetSheet(sheet);
        EXPECT_EQ(r.LastRow(), b.LastRow()) << sheet;
        EXPECT_EQ(r.LastCol(), b.LastCol()) << sheet;
        for (int row = 1; row <= b.LastRow(); ++row)
            for (int col = 1; col <= b.LastCol(); ++col) {
                // The type is expected to change from formula to text for cell (3,1), while its
                // entry stays the same string; other cells must keep their type.
                const bool formula = b.CellType(row, col) == F1TypeFormula;
                // Formulas are written as their text.
                EXPECT_EQ(r.Entry(row, col), b.Entry(row, col)) << row << "," << col;
                EXPECT_EQ(r.CellType(row, col), formula ? int(F1TypeText) : b.CellType(row, col)) << row << "," << col;
                const TF1Format rf = r.CellFormat(row, col), bf = b.CellFormat(row, col);
                // Compares the whole format at once; the message prints the main fields of the
                // reread format, as a bare true/false result would not show which one differs.
                EXPECT_TRUE(rf == bf) << row << "," << col << ": " << rf.FontName.toStdString() << " " << rf.FontSize
                                      << " " << rf.FontColor << " " << bf.FontColor << " " << rf.FontBold
                                      << rf.FontItalic << rf.FontUnderline << rf.FontStrikeout << " "
                                      << rf.NumberFormat.toStdString() << " " << rf.HAlign << rf.VAlign;
            }
        EXPECT_EQ(r.FixedRows(), b.FixedRows());
        EXPECT_EQ(r.FixedCols(), b.FixedCols());
        EXPECT_EQ(r.ViewScale(), b.ViewScale());
        EXPECT_EQ(r.RowPageBreaks(), b.RowPageBreaks());
        for (int row = 1; row <= 12; ++row) {
            EXPECT_EQ(r.RowHeight(row), b.RowHeight(row)) << row;
            EXPECT_EQ(r.RowHidden(row), b.RowHidden(row)) << row;
        }
        for (int col = 1; col <= 6; ++col) {
            EXPECT_EQ(r.ColWidthTwips(col), b.ColWidthTwips(col)) << col;
            EXPECT_EQ(r.ColHidden(col), b.ColHidden(col)) << col;
        }
        const TF1PrintSetup &p = r.PrintSetup(), &q = b.PrintSetup();
        EXPECT_EQ(p.Landscape, q.Landscape);
        EXPECT_EQ(p.LeftMargin, q.LeftMargin);
        EXPECT_EQ(p.RightMargin, q.RightMargin);
        EXPECT_EQ(p.TopMargin, q.TopMargin);
        EXPECT_EQ(p.BottomMargin, q.BottomMargin);
        EXPECT_EQ(p.HeaderMargin, q.HeaderMargin);
        EXPECT_EQ(p.FooterMargin, q.FooterMargin);
        EXPECT_EQ(p.HCenter, q.HCenter);
        EXPECT_EQ(p.VCenter, q.VCenter);
        EXPECT_EQ(p.GridLines, q.GridLines);
        EXPECT_EQ(p.Header, q.Header);
        EXPECT_EQ(p.Footer, q.Footer);
        EXPECT_EQ(p.Scale, q.Scale);
        EXPECT_EQ(p.DevMode.PaperSize, q.DevMode.PaperSize);
    }
}

// The palette is left at its defaults here. 0x0000FE differs from the entry 0x0000FF by one step
// in the red byte, so that entry must be chosen instead of the exact colour being kept.
TEST(XlsFile, ColoursOutsideThePaletteGoToTheNearestEntry)
{
    TF1BookNew b;
    b.SetSelection(1, 1, 1, 1);
    b.SetFontColor(0x0000FE); // next to pure red
    b.SetEntry(1, 1, QStringLiteral("x"));
    TF1BookNew r;
    readBack(b, r);
    EXPECT_EQ(r.CellFormat(1, 1).FontColor, 0x0000FF);
}

// Row i + 1 holds string i. The running number makes each string different, so sharing cannot
// shrink the table; the Cyrillic and Latin texts and the 0 to 49 trailing letters vary width and
// length, so that record boundaries fall at many different points within strings.
TEST(XlsFile, ManySharedStringsSpanContinueRecords)
{
    TF1BookNew b;
    const int n = 3000;
    for (int i = 0; i < n; ++i)
        b.SetEntry(i + 1, 1, (i % 3 ? QStringLiteral("строка номер ") : QStringLiteral("string number "))
                                 + QString::number(i) + QString(i % 50, QLatin1Char('x')));
    const QByteArray stream = XlsFile::WorkbookStream(b);
    const std::vector<Record> all = records(stream);
    // 0x003C is the continue record. The table holds far more than 8,224 bytes, so it must spill
    // over several of them; without this check the test could pass without any split having taken
    // place.
    EXPECT_GE(withId(all, 0x003C).size(), 5u);
    TF1BookNew r;
    XlsFile::ReadStream(stream, r);
    // ASSERT stops at the first wrong string, since one slip at a boundary could spoil thousands
    // that follow.
    for (int i = 1; i <= n; ++i)
        ASSERT_EQ(r.Entry(i, 1), b.Entry(i, 1)) << i;
}

// Looks at the bytes without the project's own reader, so that errors which XlsFile would tolerate
// in its own output still fail.
TEST(XlsFile, WrittenStreamIsWellFormed)
{
    TF1BookNew b;
    buildRich(b);
    const QByteArray stream = XlsFile::WorkbookStream(b);
    const std::vector<Record> all = records(stream);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().Id, 0x0809);
    // Substreams nest: globals, then each sheet from the offset its sheet record gives.
    int depth = 0;
    // 0x0809 opens a substream and 0x000A closes it. Depth may only go from 0 to 1 and back: an
    // opening inside an open substream gives 2, a stray close gives -1, and an unclosed one leaves
    // 1 at the end.
    for (const Record &r : all) {
        if (r.Id == 0x0809) {
            EXPECT_EQ(++depth, 1);
        }
        if (r.Id == 0x000A) {
            EXPECT_EQ(--depth, 0);
        }
    }
    EXPECT_EQ(depth, 0);
    const std::vector<Record> sheets = withId(all, 0x0085);
    ASSERT_EQ(sheets.size(), 2u);
    for (const Record &s : sheets) {
        // The first four data bytes of a sheet record give the sheet's start, counted from the
        // beginning of the stream. The bound is asserted first because the checks read up to
        // offset at + 7. At + 6 stands the substream type, 0x0010 for a worksheet.
        const quint32 at = qFromLittleEndian<quint32>(s.Data.constData());
        ASSERT_LT(at + 8, quint32(stream.size()));
        EXPECT_EQ(qFromLittleEndian<quint16>(stream.constData() + at), 0x0809);
        EXPECT_EQ(qFromLittleEndian<quint16>(stream.constData() + at + 6), 0x0010);
    }
    // Font 4 does not exist: the first four fonts are the default one.
    const std::vector<Record> fonts = withId(all, 0x0031);
    // At least five fonts, so that indexes 1 to 3 can be read and a font after the skipped number
    // 4 exists.
    ASSERT_GE(fonts.size(), 5u);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(fonts[size_t(i)].Data, fonts[0].Data);
    // Every cell's format exists.
    const size_t xfs = withId(all, 0x00E0).size();
    // Shared-string, number and blank cells all start with row, column and format index, two bytes
    // each, which puts the index at data offset 4. It counts format records from 0, so it must be
    // less than their number.
    for (int id : {0x00FD, 0x0203, 0x0201})
        for (const Record &c : withId(all, id))
            EXPECT_LT(size_t(qFromLittleEndian<quint16>(c.Data.constData() + 4)), xfs);
    // The container holds it as "Workbook".
    const CompoundFile::Reader container(XlsFile::Write(b));
    EXPECT_EQ(container.StreamNames(), QStringList{QStringLiteral("Workbook")});
}

// SetEntry stands outside EXPECT_THROW: the book itself must accept a cell one past the limit, and
// only the writing may refuse it. Rows and columns use separate books so that each limit is tested
// alone.
TEST(XlsFile, SheetsBeyondTheFormatsLimitsAreRefused)
{
    TF1BookNew b;
    b.SetEntry(XlsFile::kMaxRows + 1, 1, QStringLiteral("x"));
    EXPECT_THROW(XlsFile::Write(b), EF1Book);
    TF1BookNew c;
    c.SetEntry(1, XlsFile::kMaxCols + 1, QStringLiteral("x"));
    EXPECT_THROW(XlsFile::Write(c), EF1Book);
}

namespace {

// A workbook stream put together record by record: the globals, then one
// sheet whose offset is patched into its sheet record.
QByteArray stream(int version, const QByteArray &globals, const QByteArray &sheetName, const QByteArray &cells)
{
    // The opening record has 16 data bytes in version 0x0600 and 8 in the older one: version and
    // type, then 12 or 4 further bytes.
    const QByteArray bof = le16(version) + le16(0x0005) + QByteArray(version == 0x0600 ? 12 : 4, '\0');
    QByteArray g = rec(0x0809, bof) + globals;
    // Position of the offset field: the sheet record starts at g.size(), and its 4-byte header
    // comes before the data. It has to be taken before the record is appended.
    const qsizetype patch = g.size() + 4;
    g += rec(0x0085, le32(0) + QByteArray(2, '\0') + sheetName);
    g += rec(0x000A, {});
    const QByteArray sheetBof = le16(version) + le16(0x0010) + QByteArray(version == 0x0600 ? 12 : 4, '\0');
    // Only now is the size of the globals known, and the sheet begins right behind them. With
    // version 0x0600, no extra globals and the name "Sheet", the records take 20 + 17 + 4 bytes,
    // so 41 is written at position 24.
    qToLittleEndian<quint32>(quint32(g.size()), g.data() + patch);
    return g + rec(0x0809, sheetBof) + cells + rec(0x000A, {});
}

// Row and column count from 0. The value is the 8-byte cached result; format index 15, flags and a
// reserved field are fixed, and the token length goes in front of the tokens.
QByteArray formulaRecord(int row, int col, const QByteArray &value, const QByteArray &tokens)
{
    return rec(0x0006, le16(row) + le16(col) + le16(15) + value + le16(0) + le32(0) + le16(int(tokens.size())) + tokens);
}

// A cell reference in the version 0x0600 layout. The two top bits of the column word mark row and
// column as relative: ref8(1, 1) reads as B2, and with rel false as $B$2.
QByteArray ref8(int row, int col, bool rel = true)
{
    return QByteArray(1, '\x44') + le16(row) + le16(col | (rel ? 0xC000 : 0));
}

QByteArray intToken(int v)
{
    return QByteArray(1, '\x1E') + le16(v);
}

// A token of one byte, used for operators and as the leading byte of longer tokens.
QByteArray tok(int ptg)
{
    return QByteArray(1, char(ptg));
}

} // namespace

// Tokens are in postfix order, operands before their operator, and the reader must turn them back
// into ordinary notation. In the first case A1, $B$2 and 2 are followed by multiply and add,
// giving A1+$B$2*2. The fourth has column 27, which is AB because counting starts at 0.
TEST(XlsFile, FormulasReadAsTextOrAsTheirValue)
{
    const QByteArray num = f64(42.5);
    // 0xFFFF in the last two bytes says that the result is not a number, and the zero first byte
    // that it is text, which follows in a record of its own. The explicit length is needed because
    // the literal contains zero bytes.
    const QByteArray strValue = QByteArray("\0\0\0\0\0\0\xFF\xFF", 8);
    struct Case {
        QByteArray tokens;
        QString text;
    } cases[] = {
        {ref8(0, 0) + ref8(1, 1, false) + intToken(2) + tok(0x05) + tok(0x03), QStringLiteral("A1+$B$2*2")},
        {tok(0x25) + le16(0) + le16(2) + le16(0xC000) + le16(0xC001) + tok(0x19) + tok(0x10) + le16(0),
         QStringLiteral("SUM(A1:B3)")},
        {ref8(0, 0) + intToken(0) + tok(0x0D) + tok(0x17) + QByteArray("\x03\x00yes", 5) + ref8(2, 2) + intToken(2)
             + tok(0x41) + le16(27) + tok(0x42) + QByteArray(1, '\x03') + le16(1),
         QStringLiteral("IF(A1>0,\"yes\",ROUND(C3,2))")},
        {ref8(0, 27) + tok(0x15) + tok(0x13) + tok(0x14), QStringLiteral("-(AB1)%")},
        {tok(0x1F) + f64(0.25) + tok(0x1D) + QByteArray(1, '\x01') + tok(0x08), QStringLiteral("0.25&TRUE")},
    };
    QByteArray cells;
    int row = 0;
    // The five cases fill stream rows 0 to 4, which are book rows 1 to 5; the two undecodable
    // formulas come after them in book rows 6 and 7.
    for (const Case &c : cases)
        cells += formulaRecord(row++, 0, num, c.tokens);
    // A defined name is not decoded: the cached number, then a cached text.
    cells += formulaRecord(row++, 0, num, tok(0x23) + le32(1));
    // The string record 0x0207 must come directly after its formula record: it names no cell, and
    // so belongs to the formula before it.
    cells += formulaRecord(row++, 0, strValue, tok(0x23) + le32(1)) + rec(0x0207, le16(6) + QByteArray(1, '\0') + "cached");
    const QByteArray s = stream(0x0600, {}, QByteArray("\x05\x00", 2) + "Sheet", cells);
    TF1BookNew b;
    QStringList notes;
    XlsFile::ReadStream(s, b, &notes);
    row = 1;
    for (const Case &c : cases) {
        EXPECT_EQ(b.CellType(row, 1), F1TypeFormula) << row;
        EXPECT_EQ(b.Formula(row, 1), c.text) << row;
        ++row;
    }
    // The loop has left row at 6, the formula with the numeric result; row + 1 is the one with the
    // text. Both fallbacks are counted in a single note.
    EXPECT_EQ(b.Number(row, 1), 42.5);
    EXPECT_EQ(b.Entry(row + 1, 1), QStringLiteral("cached"));
    EXPECT_EQ(notes, QStringList{QStringLiteral("2 formula(s) of the workbook were read as their values.")});
}

// Builds an Excel 5 stream (version 0x0500), where strings are code-page bytes with a short length
// prefix, and references and cell formats are packed differently from version 0x0600.
TEST(XlsFile, ReadsBiff5Workbooks)
{
    // The height of 240 is in twips, that is 12 points, and bls is the weight: 400 is normal and
    // 700 bold. The name follows its one-byte length.
    auto font5 = [](int bls) {
        return rec(0x0031, le16(240) + le16(0) + le16(0x7FFF) + le16(bls) + le16(0) + QByteArray(4, '\0')
                               + QByteArray(1, '\x05') + "Arial");
    };
    auto xf5 = [](int font, quint32 a) {
        return rec(0x00E0, le16(font) + le16(0) + le16(1) + QByteArray(1, '\x20') + QByteArray(1, '\0') + le32(a)
                               + le32(0));
    };
    // The code page record tells the reader that the sheet name, cell text and header bytes below
    // are Cyrillic. The fonts get indexes 0 (normal) and 1 (bold).
    QByteArray globals = rec(0x0042, le16(1251)) + font5(400) + font5(700);
    // Sixteen plain formats take indexes 0 to 15, so the styled one added next is number 16, which
    // only the text cell uses. Changing the count means changing the index in that cell.
    for (int i = 0; i < 16; ++i)
        globals += xf5(0, 64 | 65 << 7);
    // Red fill (Excel's colour 10), thin black bottom border, bold.
    globals += xf5(1, 10 | 65 << 7 | 1 << 16 | 1 << 22 | 8u << 25);
    const QByteArray name = Cp1251::encode(QStringLiteral("Лист1"));
    const QByteArray text = Cp1251::encode(cyrillic());
    QByteArray cells = rec(0x0204, le16(0) + le16(0) + le16(16) + le16(int(text.size())) + text);
    cells += rec(0x0203, le16(1) + le16(0) + le16(15) + f64(2.5));
    // In a packed number the low two bits are flags: 2 means an integer, 1 means divided by 100,
    // and the value sits above them. 123 << 2 | 2 thus reads as 123, and 1234 << 2 | 3 as 1234 /
    // 100 = 12.34.
    cells += rec(0x027E, le16(1) + le16(1) + le16(15) + le32(123 << 2 | 2));
    cells += rec(0x027E, le16(1) + le16(2) + le16(15) + le32((1234 << 2) | 3)); // 12.34
    // ref8 cannot be used here: in this version the relative bits are in the row word and the
    // column is a single byte. 0xC001 with column 0 is row 1, both parts relative, so A2.
    cells += formulaRecord(2, 0, f64(3.5), tok(0x44) + le16(0xC001) + QByteArray(1, '\0') + intToken(1) + tok(0x03));
    const QByteArray header = Cp1251::encode(QStringLiteral("&CШапка"));
    cells += rec(0x0014, QByteArray(1, char(header.size())) + header);
    const QByteArray s = stream(0x0500, globals, QByteArray(1, char(name.size())) + name, cells);
    TF1BookNew b;
    XlsFile::ReadStream(s, b);
    EXPECT_EQ(b.SheetName(1), QStringLiteral("Лист1"));
    EXPECT_EQ(b.Entry(1, 1), cyrillic());
    const TF1Format f = b.CellFormat(1, 1);
    EXPECT_TRUE(f.FontBold);
    EXPECT_EQ(f.FontSize, 240);
    EXPECT_EQ(f.Pattern, 1);
    EXPECT_EQ(f.PatternFG, 0x0000FF);
    EXPECT_EQ(f.Border[F1SideBottom].Style, 1);
    EXPECT_EQ(f.Border[F1SideBottom].Color, kF1Black);
    EXPECT_EQ(b.Number(2, 1), 2.5);
    EXPECT_EQ(b.Number(2, 2), 123);
    EXPECT_DOUBLE_EQ(b.Number(2, 3), 12.34);
    EXPECT_EQ(b.Formula(3, 1), QStringLiteral("A2+1"));
    EXPECT_EQ(b.PrintHeader(), QStringLiteral("&CШапка"));
}

// A workbook whose dates count from 1904 (the date-mode record set) reads
// with its dates in the book's own system, 1,462 days on; numbers, times of
// day and durations stay as written.
TEST(XlsFile, DatesOf1904WorkbooksAreShiftedWhenRead)
{
    TF1BookNew src;
    const struct {
        int row;
        const char *format;
        double value, read1904;
    } cases[] = {
        {1, "dd.mm.yyyy", 45000, 46462},          // RK number
        {2, "dd.mm.yyyy hh:mm", 45000.75, 46462.75},
        {3, "mmm yy", 45000, 46462},
        {4, "0.00", 45000, 45000},
        {5, "hh:mm", 0.5, 0.5},
        {6, "[h]:mm", 1.5, 1.5},
        {7, "General", 12, 12},
    };
    for (const auto &c : cases) {
        src.SetNumber(c.row, 1, c.value);
        src.SetSelection(c.row, 1, c.row, 1);
        src.SetNumberFormat(QString::fromLatin1(c.format));
    }
    // The book is written once and only the date-mode flag is altered in a copy, so any difference
    // between the two reads comes from that flag. 45000 + 1462 gives the expected 46462.
    const QByteArray written = XlsFile::WorkbookStream(src);
    QByteArray mac = written;
    qsizetype at = -1;
    for (const Record &r : records(written))
        if (r.Id == 0x0022)
            at = r.Pos;
    ASSERT_GE(at, 0);
    // The flag is the record's first data word, just behind the 4-byte header at Pos.
    qToLittleEndian<quint16>(1, mac.data() + at + 4);
    // The unaltered stream is read as well, to show that no value moves when the flag is off.
    for (const bool date1904 : {false, true}) {
        TF1BookNew read;
        BookFile::Decode(CompoundFile::Build({{QStringLiteral("Workbook"), date1904 ? mac : written}}),
                         QStringLiteral("/tmp/dates.xls"), read);
        for (const auto &c : cases)
            EXPECT_DOUBLE_EQ(read.Number(c.row, 1), date1904 ? c.read1904 : c.value) << c.format << " " << date1904;
    }
}

// Each case spoils a fresh copy of one valid stream in a single place, and expects an EF1Book
// whose message starts with the path and contains the given words. The target book holds a cell
// beforehand, so a reader that cleared or partly filled it before failing would be noticed.
TEST(XlsFile, DamagedWorkbooksAreRefusedAndTheBookKept)
{
    TF1BookNew src;
    src.SetEntry(1, 1, QStringLiteral("a"));
    src.SetEntry(2, 2, QStringLiteral("b"));
    src.SetNumber(3, 1, 7);
    const QByteArray good = XlsFile::WorkbookStream(src);
    const std::vector<Record> all = records(good);
    auto posOf = [&](int id) {
        for (const Record &r : all)
            if (r.Id == id)
                return r.Pos;
        // The cast is needed because all returns of a lambda without a declared type must agree,
        // and Pos is a qsizetype.
        return qsizetype(-1);
    };
    struct Case {
        const char *name;
        std::function<void(QByteArray &)> damage;
        const char *message;
    } cases[] = {
        {"cut in a record", [&](QByteArray &s) { s.truncate(posOf(0x00FD) + 7); }, "damaged"},
        {"cut before the end", [&](QByteArray &s) { s.truncate(posOf(0x00FD)); }, "no end-of-file"},
        {"record longer than the stream",
         [&](QByteArray &s) { qToLittleEndian<quint16>(0xFFF0, s.data() + posOf(0x00FD) + 2); }, "longer than its stream"},
        {"no beginning", [](QByteArray &s) { s[0] = 0x01; }, "beginning-of-file"},
        {"shared strings overcounted",
         [&](QByteArray &s) { qToLittleEndian<quint32>(0x7FFFFFFF, s.data() + posOf(0x00FC) + 8); }, "counts more strings"},
        {"string index out of range",
         [&](QByteArray &s) { qToLittleEndian<quint32>(99, s.data() + posOf(0x00FD) + 10); }, "shared string"},
        {"sheet past the end",
         [&](QByteArray &s) { qToLittleEndian<quint32>(0x00FFFFFF, s.data() + posOf(0x0085) + 4); }, "past the end"},
        {"cell outside the sheet",
         [&](QByteArray &s) { qToLittleEndian<quint16>(300, s.data() + posOf(0x00FD) + 6); }, "outside the sheet"},
        {"password", [&](QByteArray &s) { qToLittleEndian<quint16>(0x002F, s.data() + posOf(0x0042)); }, "password"},
        {"old format", [](QByteArray &s) { s[1] = 0x02; }, "older than Excel 5"},
    };
    // Offsets in the cases count from the record's start: the length is at 2 and the data at 4. In
    // a shared-string cell the column is therefore at 6 and the string index at 10; in the string
    // table the count of distinct strings is at 8. Cutting at posOf(0x00FD) ends exactly between
    // records, so only the missing end record can be reported.
    for (const Case &c : cases) {
        QByteArray s = good;
        c.damage(s);
        TF1BookNew target;
        target.SetEntry(5, 5, QStringLiteral("kept"));
        const QString path = QStringLiteral("/tmp/damaged.xls");
        try {
            BookFile::Decode(CompoundFile::Build({{QStringLiteral("Workbook"), s}}), path, target);
            // Reached only if Decode did not throw; without it a case that was wrongly accepted
            // would pass as long as the target stayed unchanged.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EF1Book &e) {
            EXPECT_TRUE(e.Message().startsWith(path)) << c.name << ": " << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << c.name << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(target.Entry(5, 5), QStringLiteral("kept")) << c.name;
        EXPECT_EQ(target.LastRow(), 5) << c.name;
    }
}

// The Python reader of Excel 97-2003 workbooks opens what we write and finds
// the same values and formatting.
TEST(XlsFile, AnIndependentReaderOpensWrittenBooks)
{
    // Without Python or its xlrd module the test is skipped, not failed, so it depends on what the
    // machine has installed.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import xlrd")});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3-xlrd is not installed";
    TF1BookNew b;
    buildRich(b);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rich.xls"));
    b.Write(path, F1FileExcel5);
    QProcess p;
    p.start(python, {QStringLiteral(ORV_TEST_FIXTURES "/sheet/xlrd_dump.py"), path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject dump = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    QStringList names;
    for (const QJsonValue &v : dump.value(QLatin1String("sheets")).toArray())
        names << v.toString();
    EXPECT_EQ(names, b.SheetNames());
    // Keyed by sheet, row and column as the dump counts them, from 0; the lookups below subtract 1
    // from the book's numbers.
    std::map<std::tuple<int, int, int>, QJsonObject> cells;
    for (const QJsonValue &v : dump.value(QLatin1String("cells")).toArray()) {
        const QJsonObject o = v.toObject();
        cells[{o.value(QLatin1String("sheet")).toInt(), o.value(QLatin1String("row")).toInt(),
               o.value(QLatin1String("col")).toInt()}] = o;
    }
    for (int sheet : {1, 2}) {
        b.SetSheet(sheet);
        for (int row = 1; row <= b.LastRow(); ++row)
            for (int col = 1; col <= b.LastCol(); ++col) {
                const int type = b.CellType(row, col);
                const TF1Cell *cell = b.Cell(row, col);
                if (!cell || cell->IsBlank())
                    continue;
                const auto it = cells.find({sheet - 1, row - 1, col - 1});
                ASSERT_NE(it, cells.end()) << sheet << ":" << row << "," << col;
                const QJsonObject &o = it->second;
                const TF1Format f = b.CellFormat(row, col);
                const std::string where = std::to_string(sheet) + ":" + std::to_string(row) + "," + std::to_string(col);
                // xlrd's type 2 is a number and 1 is text. Formula cells fall into the text
                // branch, as they are written as their text. Numbers are compared exactly, so the
                // dump has to pass on values such as 1e300 without rounding.
                if (type == F1TypeNumber) {
                    EXPECT_EQ(o.value(QLatin1String("type")).toInt(), 2) << where;
                    EXPECT_EQ(o.value(QLatin1String("value")).toDouble(), b.Number(row, col)) << where;
                } else if (type != F1TypeEmpty) {
                    EXPECT_EQ(o.value(QLatin1String("type")).toInt(), 1) << where;
                    EXPECT_EQ(o.value(QLatin1String("value")).toString(), b.Entry(row, col)) << where;
                }
                EXPECT_EQ(o.value(QLatin1String("font")).toString(), f.FontName) << where;
                EXPECT_EQ(o.value(QLatin1String("height")).toInt(), f.FontSize) << where;
                EXPECT_EQ(o.value(QLatin1String("bold")).toBool(), f.FontBold) << where;
                EXPECT_EQ(o.value(QLatin1String("italic")).toBool(), f.FontItalic) << where;
                EXPECT_EQ(o.value(QLatin1String("underline")).toBool(), f.FontUnderline) << where;
                EXPECT_EQ(o.value(QLatin1String("strike")).toBool(), f.FontStrikeout) << where;
                // The book's alignment constants are one higher than the codes stored in the file,
                // hence the subtraction.
                EXPECT_EQ(o.value(QLatin1String("halign")).toInt(), f.HAlign - 1) << where;
                EXPECT_EQ(o.value(QLatin1String("valign")).toInt(), f.VAlign - 1) << where;
                EXPECT_EQ(o.value(QLatin1String("wrap")).toBool(), f.WordWrap) << where;
                EXPECT_EQ(o.value(QLatin1String("format")).toString(), f.NumberFormat) << where;
                EXPECT_EQ(o.value(QLatin1String("fill")).toInt(), f.Pattern) << where;
                const QJsonArray borders = o.value(QLatin1String("borders")).toArray();
                for (int side = 0; side < 4; ++side)
                    EXPECT_EQ(borders.at(side).toInt(), f.Border[side].Style) << where << " side " << side;
            }
    }
    b.SetSheet(1);
    std::map<int, QJsonObject> cols, rows;
    for (const QJsonValue &v : dump.value(QLatin1String("cols")).toArray())
        if (v.toObject().value(QLatin1String("sheet")).toInt() == 0)
            cols[v.toObject().value(QLatin1String("col")).toInt()] = v.toObject();
    for (const QJsonValue &v : dump.value(QLatin1String("rows")).toArray())
        if (v.toObject().value(QLatin1String("sheet")).toInt() == 0)
            rows[v.toObject().value(QLatin1String("row")).toInt()] = v.toObject();
    // Column widths are in 1/256 of a character, and a character is taken as 105 twips: 2000 * 256
    // / 105 = 4876.19, rounded to 4876. The 105 twips of the next column give exactly 256.
    EXPECT_EQ(cols[1].value(QLatin1String("width")).toInt(), int(std::lround(2000 * 256.0 / 105)));
    EXPECT_EQ(cols[2].value(QLatin1String("width")).toInt(), 256);
    EXPECT_TRUE(cols[3].value(QLatin1String("hidden")).toBool());
    EXPECT_EQ(rows[1].value(QLatin1String("height")).toInt(), 600);
    EXPECT_TRUE(rows[2].value(QLatin1String("hidden")).toBool());
    // Breaks set at book rows 5 and 9 appear as 4 and 8. The frozen entry reads as panes frozen,
    // two rows, one column, matching the first sheet of buildRich.
    EXPECT_EQ(dump.value(QLatin1String("breaks")).toArray().at(0).toArray(), (QJsonArray{4, 8}));
    EXPECT_EQ(dump.value(QLatin1String("frozen")).toArray().at(0).toArray(), (QJsonArray{true, 2, 1}));
}
