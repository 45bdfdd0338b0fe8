// The spreadsheet package writer over arbitrary cell texts and format
// records: the input is a list of operations (text cells, cells that may be
// numbers, number cells, new cell formats, rows) on a package whose sheet
// name, default font and column widths come from the input too.  Every part
// of the written package must be well-formed XML for a strict reader, and
// the shared-string part must count what the writer counted.
#include "fuzz/fuzz_support.h"
#include "orv_lib/rgen_lib/xlsx/xlsxwriter.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>

#include <zip.h>

#include <cstring>
#include <deque>

namespace fuzz_xlsxwriter_cpp {

// A cursor over the fuzzer's bytes, which it does not own. Reads past the end give zero, so an
// operation begun near the end of the input still completes.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Takes three bytes whatever max is and reduces the 24-bit value modulo max + 1, so the result
    // lies in 0..max: with max 4, the value 7 gives 2. max must not be negative, as -1 would make
    // the divisor zero.
    int number(int max) { return int((byte() | (byte() << 8) | (byte() << 16)) % unsigned(max + 1)); }
    double real()
    {
        double v = 0;
        uint8_t b[sizeof v] = {};
        for (auto &x : b)
            x = byte();
        // Any bit pattern can come out, so infinities and NaN reach the writer as well.
        std::memcpy(&v, b, sizeof v);
        return v;
    }
    // A text of up to 63 units: UTF-8 bytes, or raw UTF-16 units (lone
    // surrogates included) when the length byte's top bit is set.
    QString text()
    {
        // The low six bits are the length and bit 6 is ignored: 0x83 asks for three raw UTF-16
        // units, 0x03 for three bytes of UTF-8.
        const uint8_t head = byte();
        const int n = head & 63;
        if (head & 128) {
            QString s;
            for (int i = 0; i < n && !empty(); ++i)
                s += QChar(char16_t(byte() | (byte() << 8)));
            return s;
        }
        QByteArray b;
        for (int i = 0; i < n && !empty(); ++i)
            b += char(byte());
        // fromUtf8 replaces malformed sequences, so lone surrogates come only from the branch
        // above.
        return QString::fromUtf8(b);
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// Does not return; checkPackage relies on that after a failed open or read.
void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.toUtf8().constData());
    std::abort();
}

void checkPackage(const QString &path, int references, int unique)
{
    int error = 0;
    // ZIP_CHECKCONS makes libzip compare the archive's own records with each other, so an
    // inconsistent container already fails here.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        fail("package cannot be opened", path);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count != 8)
        fail("package parts", QString::number(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        QByteArray content(qsizetype(st.size), '\0');
        zip_file_t *f = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!f || zip_fread(f, content.data(), st.size) != zip_int64_t(st.size))
            fail("part cannot be read", QString::fromUtf8(st.name));
        zip_fclose(f);
        QXmlStreamReader xml(content);
        bool sawRoot = false;
        // Reads on after the root element, since an error may lie anywhere in the part. atEnd()
        // also turns true on an error, which ends the loop.
        while (!xml.atEnd()) {
            xml.readNext();
            if (!sawRoot && xml.isStartElement()) {
                sawRoot = true;
                // A missing attribute reads as 0, so it passes only where the writer counted none.
                if (std::strcmp(st.name, "xl/sharedStrings.xml") == 0
                    && (xml.attributes().value(QLatin1String("count")).toInt() != references
                        || xml.attributes().value(QLatin1String("uniqueCount")).toInt() != unique))
                    fail("shared-string counts", xml.attributes().value(QLatin1String("count")).toString());
            }
        }
        if (xml.hasError() || !sawRoot)
            fail(st.name, xml.errorString());
    }
    zip_close(archive);
}

} // namespace fuzz_xlsxwriter_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace fuzz_xlsxwriter_cpp;
    fuzz_support::app();
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.xlsx"));
    Input in(data, size);

    const uint8_t flags = in.byte();
    auto w = TorvXLSXWriter::Create(path, (flags & 1) ? 256 : 0);
    w->ZeroBasedIndexes = flags & 2;
    w->ShowGridLines = flags & 4;
    if (flags & 8)
        w->SetDefaultFont(in.text(), in.number(400), in.number(255));
    // Cells are addressed from this base, while row and column below count from zero in either
    // mode.
    const int base = w->ZeroBasedIndexes ? 0 : 1;
    w->AddSheet(in.text(), in.number(1 << 20), in.number(1000));
    QList<double> widths;
    for (int i = in.number(4); i > 0; --i)
        widths << in.real();
    w->WriteText(w->ColumnsXml(widths) + QStringLiteral("<sheetData>"));

    // A deque leaves its elements in place when emplace_back adds one, so format pointers already
    // handed to the writer stay valid during the run; a vector could move them.
    std::deque<TorvXlCellFormat> formats;
    QString cells;
    int row = 0, column = 0;
    while (!in.empty()) {
        // While no format exists, neither the choice byte nor the index byte is consumed, and the
        // cell gets a null format.
        TorvXlCellFormat *format = formats.empty() || !(in.byte() & 1) ? nullptr : &formats[in.byte() % formats.size()];
        switch (in.byte() % 5) {
        case 0:
            cells += w->TextCell(in.text(), row + base, base + column++, format);
            break;
        case 1:
            cells += w->Cell(true, in.text(), row + base, base + column++, format);
            break;
        case 2:
            cells += w->NumberCell(in.real(), row + base, base + column++, format);
            break;
        case 3: {
            TorvXlCellFormat &f = formats.emplace_back();
            f.Font.Name = in.text();
            f.Font.Size = in.number(1000) - 10;
            f.Font.Charset = in.byte();
            // Gives -1..16777214, since a 24-bit value never reaches 1 << 24; the fill colours
            // below have the same range.
            f.Font.Color = int(in.number(1 << 24)) - 1;
            const uint8_t marks = in.byte();
            f.Font.Bold = marks & 1;
            f.Font.Italic = marks & 2;
            f.Font.Underline = marks & 4;
            f.Font.Strike = marks & 8;
            f.NumberFormat = in.text();
            for (auto &side : f.Border.Sides) {
                side.Style = in.byte() % 9;
                side.Color = in.number(1 << 24);
            }
            f.Fill.Pattern = in.byte() % 21;
            f.Fill.FgColor = in.number(1 << 24) - 1;
            f.Fill.BgColor = in.number(1 << 24) - 1;
            f.Horizontal = in.byte() % 7;
            f.Vertical = in.byte() % 4; // top, bottom and centre: the vertical alignments a cell can carry
            f.WrapText = in.byte() & 1;
            break;
        }
        default:
            // The row number is one-based in both index modes, and column is now the count of
            // cells gathered. The height is -1 or 0 to 100 in quarter steps: 30 gives 7.5.
            w->WriteText(w->Row(row + 1, column, (in.byte() & 1) ? in.number(400) / 4.0 : -1, cells));
            cells.clear();
            ++row;
            column = 0;
            break;
        }
        // Bounds the size of one run's package; the break leaves the input loop, not the switch.
        if (column > 700 || row > 100000)
            break;
    }
    // The input may end in the middle of a row; its cells would otherwise never be written, though
    // their strings were counted.
    if (!cells.isEmpty())
        w->WriteText(w->Row(row + 1, column, -1, cells));
    // The counts are taken after the last cell and must match the attributes that checkPackage
    // reads from the finished file.
    const int references = w->StringReferences(), unique = w->UniqueStrings();
    w->Finish(true);
    checkPackage(path, references, unique);
    return 0;
}
