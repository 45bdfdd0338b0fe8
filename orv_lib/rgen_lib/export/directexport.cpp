/*
 * Exports a data set either as Windows-1251 text lines or as an XLSX sheet of text cells. Both
 * exporters write the headings first, then one row for each record visited by ForEachRecord, and
 * commit the target at the end. The text exporter decides once per column how its values are read,
 * then formats rows directly into the Pending buffer, which is flushed in pieces of about 64 KB.
 * Values that the direct route cannot handle go through FieldText, which the XLSX exporter uses
 * for its cells, so the two routes must produce the same text.
 */
#include "orv_lib/rgen_lib/export/directexport.h"

#include "orv_lib/platform/data/cellreader.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/rgen_lib/export/replacefile.h"
#include "orv_lib/rgen_lib/export/valuetext.h"
#include "orv_lib/rgen_lib/xlsx/xlsxwriter.h"


#include <array>
#include <charconv>
#include <cstring>

namespace directexport_cpp {

// The display labels and the names of all fields.
void headerTexts(TDataSet *ds, QStringList &labels, QStringList &names)
{
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField *f = ds->Fields()[i];
        labels << f->DisplayLabel();
        names << f->FieldName();
    }
}

// "dd.MM.yyyy" of the date, written digit by digit: the export does it
// for every date of every row.
QString dayMonthYear(TDateTime dt)
{
    int y, m, d;
    DecodeDate(dt, y, m, d);
    // The digit-by-digit form below needs a year of exactly four digits; others go to the general
    // formatter.
    if (y < 1000 || y > 9999)
        return FormatDateTime(QStringLiteral("dd.MM.yyyy"), dt);
    const char16_t text[10] = {char16_t(u'0' + d / 10), char16_t(u'0' + d % 10), u'.',
                               char16_t(u'0' + m / 10), char16_t(u'0' + m % 10), u'.',
                               char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10),
                               char16_t(u'0' + y / 10 % 10), char16_t(u'0' + y % 10)};
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

// How a column's text is made.
enum class TWay { Field, Integer, Float, Date, Logical, Text };

// Lines are written in pieces of about this size.
constexpr size_t pendingSize = 1 << 16;

// Each Windows-1251 byte (as the row store keeps text) as the file has it.
const std::array<char, 256> &storedBytes()
{
    // Built on first use and then shared. Each byte is decoded and encoded again, so stored text
    // comes out just as it would by way of a QString.
    static const std::array<char, 256> bytes = [] {
        std::array<char, 256> table{};
        for (int b = 0; b < 256; ++b)
            table[size_t(b)] = char(Cp1251::toByte(Cp1251::fromByte(uchar(b))));
        return table;
    }();
    return bytes;
}

} // namespace directexport_cpp

// The plan for one column, made in WriteData and used for each row. Field is borrowed from the
// data set, so a plan must not outlive the export.
struct TTextDirectExport::TColumn
{
    TField *Field = nullptr;
    directexport_cpp::TWay Way = directexport_cpp::TWay::Field;
    int Cell = -1; // the stored cell, unless Way is Field
    // Logical: the texts of false and true, once met.
    QByteArray Logical[2];
    // Set per value, because an empty text is a valid result and cannot mean "not met yet".
    bool Known[2] = {false, false};
};

// --------------------------------------------------------- TTextDirectExport

TTextDirectExport::TTextDirectExport() = default;
TTextDirectExport::~TTextDirectExport() { delete Handle; }

// Empties the buffer first and enlarges it only when a single request is bigger than the whole of
// it. Pointers into Pending taken earlier no longer mark the writing position, so callers must
// fetch a new one.
void TTextDirectExport::makeRoom(size_t size)
{
    flushPending();
    if (size > Pending.size())
        Pending.resize(size);
}

// One UTF-16 unit gives one byte, so the text length is the exact room needed.
void TTextDirectExport::appendText(const QString &text)
{
    char *d = pendingRoom(size_t(text.size()));
    for (QChar c : text)
        *d++ = char(Cp1251::toByte(c));
    PendingSize += size_t(text.size());
}

void TTextDirectExport::writeLine(const QString &line)
{
    appendText(line);
    std::memcpy(pendingRoom(2), "\r\n", 2);
    PendingSize += 2;
    if (PendingSize >= directexport_cpp::pendingSize)
        flushPending();
}

void TTextDirectExport::flushPending()
{
    if (PendingSize == 0)
        return;
    // A short write counts as a failure too, since the rest of the piece would be lost.
    if (Handle->write(Pending.data(), qint64(PendingSize)) != qint64(PendingSize))
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(FileName, Handle->errorString()));
    PendingSize = 0; // the room kept for the next lines
}

void TTextDirectExport::WriteData()
{
    using directexport_cpp::TWay;
    using orvdata::SlotKind;
    // Drops the file of an earlier run, so that the same exporter can be used again.
    delete Handle;
    Handle = new TReplaceFile(FileName);
    PendingSize = 0;
    // The extra 4 KB let ordinary rows run past the flush limit without another check having to
    // empty the buffer.
    Pending.resize(directexport_cpp::pendingSize + 4096);
    if (!Handle->open())
        throw EInOutError(QStringLiteral("Cannot create \"%1\": %2").arg(FileName, Handle->errorString()));
    // The separator and the decimal point are converted once, as they are needed in every row.
    SeparatorByte = char(Cp1251::toByte(Separator));
    PointByte = char(Cp1251::toByte(FormatSettings().DecimalSeparator));
    // Fields of the standard kinds are read from their stored cells; their
    // texts are those of FieldText.
    Columns.clear();
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField *f = DataSet->Fields()[i];
        TColumn c;
        c.Field = f;
        switch (f->DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            // An integer with an edit format keeps Cell at -1 and so takes its text from the
            // field, not from the raw number.
            if (f->EditFormat().isEmpty()) {
                // Integers may be stored in 32 or 64 bits, so the second kind is tried when the
                // first is not found.
                c.Cell = TCellReader::StoredCell(f, SlotKind::Int32);
                if (c.Cell < 0)
                    c.Cell = TCellReader::StoredCell(f, SlotKind::Int64);
                c.Way = TWay::Integer;
            }
            break;
        case ftFloat:
        case ftCurrency:
            c.Cell = TCellReader::StoredCell(f, SlotKind::Double);
            c.Way = TWay::Float;
            break;
        case ftDate:
        case ftDateTime:
            c.Cell = TCellReader::StoredCell(f, SlotKind::Double);
            c.Way = TWay::Date;
            break;
        case ftBoolean:
            c.Cell = TCellReader::StoredCell(f, SlotKind::Bool);
            c.Way = TWay::Logical;
            break;
        default:
            c.Cell = TCellReader::StoredCell(f, SlotKind::Text);
            c.Way = TWay::Text;
        }
        // Without a stored cell of the expected kind the column falls back to FieldText.
        if (c.Cell < 0)
            c.Way = TWay::Field;
        Columns.push_back(c);
    }
    // Numbers take at most 48 bytes, dates 10, flags their texts, made
    // room for when met.
    RowRoom = 2 + 48 * Columns.size();
    // Runs on exceptions too, so no field pointers are left behind in Columns.
    const auto forget = OnScopeExit([this] { Columns.clear(); });
    WriteHeader();
    ForEachRecord([this] { WriteRecord(); });
    // Sends out the last lines, which did not reach the flush limit; this must come before commit.
    flushPending();
    Pending = std::vector<char>();
    if (!Handle->commit())
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(FileName, Handle->errorString()));
}

// The field names get a second line only when they differ from the display labels. A
// std::exception raised here is dropped and the records still follow.
void TTextDirectExport::WriteHeader()
{
    try {
        QStringList labels, names;
        directexport_cpp::headerTexts(DataSet, labels, names);
        const QString l = labels.join(Separator), n = names.join(Separator);
        writeLine(l);
        if (l != n)
            writeLine(n);
    } catch (const std::exception &) {
    }
}

void TTextDirectExport::WriteRecord()
{
    // The column plan no longer matches the fields, so the line is built from the fields
    // themselves.
    if (Columns.size() != size_t(DataSet->FieldCount())) {
        QString line;
        for (int i = 0; i < DataSet->FieldCount(); ++i) {
            if (i)
                line += Separator;
            line += FieldText(DataSet->Fields()[i]);
        }
        writeLine(line);
        return;
    }
    TCellReader cells(DataSet);
    cells.Load();
    // The row goes through a local cursor with room for its numbers, dates,
    // flags and separators; texts make their own room.
    char *p = pendingRoom(RowRoom);
    // Call this before writing a text of variable length. It first records how far the row has
    // come, because pendingRoom may flush and would otherwise lose those bytes. RowRoom is added
    // again so that the fixed-size parts of the remaining columns still fit behind the text.
    const auto room = [&](size_t size) {
        PendingSize = size_t(p - Pending.data());
        p = pendingRoom(size + RowRoom);
    };
    for (size_t i = 0; i < Columns.size(); ++i) {
        using directexport_cpp::TWay;
        TColumn &c = Columns[i];
        if (i)
            *p++ = SeparatorByte;
        if (c.Way == TWay::Field) {
            // appendText works on PendingSize, so the local cursor is handed over before the call
            // and fetched again after it.
            PendingSize = size_t(p - Pending.data());
            appendText(FieldText(c.Field));
            p = pendingRoom(RowRoom);
            continue;
        }
        // A null leaves nothing between its separators.
        if (cells.IsNull(c.Cell))
            continue;
        switch (c.Way) {
        case TWay::Integer:
            // The longest 64-bit integer has 20 characters, so 24 are enough.
            p = std::to_chars(p, p + 24, cells.Integer(c.Cell)).ptr;
            break;
        case TWay::Float: {
            const double v = cells.Double(c.Cell);
            const int len = ExportGeneralText(v, p);
            // A negative length means that the fast formatter gave no text, and FloatToStr takes
            // over.
            if (len < 0) {
                room(0);
                appendText(FloatToStr(v));
                p = pendingRoom(RowRoom);
                break;
            }
            // The number is written with a point, which is replaced in place when the format
            // settings ask for another sign. The search is bounded by len because the buffer has
            // no closing zero.
            if (PointByte != '.')
                if (char *point = static_cast<char *>(std::memchr(p, '.', size_t(len))))
                    *point = PointByte;
            p += len;
            break;
        }
        case TWay::Date: {
            const TDateTime dt = cells.Double(c.Cell);
            int y, m, d;
            // When the quick conversion declines a value, DecodeDate supplies the parts.
            if (!ExportCalendarDate(dt, y, m, d))
                DecodeDate(dt, y, m, d);
            if (y < 1000 || y > 9999) {
                room(0);
                appendText(FormatDateTime(QStringLiteral("dd.MM.yyyy"), dt));
                p = pendingRoom(RowRoom);
                break;
            }
            // 5 March 2024 becomes 05.03.2024; for the year, 2024 / 100 % 10 gives 0 and 2024 / 10
            // % 10 gives 2.
            p[0] = char('0' + d / 10);
            p[1] = char('0' + d % 10);
            p[2] = '.';
            p[3] = char('0' + m / 10);
            p[4] = char('0' + m % 10);
            p[5] = '.';
            p[6] = char('0' + y / 1000);
            p[7] = char('0' + y / 100 % 10);
            p[8] = char('0' + y / 10 % 10);
            p[9] = char('0' + y % 10);
            p += 10;
            break;
        }
        case TWay::Logical: {
            // The field's own text for each value, made once.
            const int b = cells.Boolean(c.Cell) ? 1 : 0;
            if (!c.Known[b]) {
                // The current record holds the value b, so the field's text now is the text for b,
                // and later rows copy the bytes kept here.
                const QString text = FieldText(c.Field);
                c.Logical[b].resize(text.size());
                char *d = c.Logical[b].data();
                for (QChar ch : text)
                    *d++ = char(Cp1251::toByte(ch));
                c.Known[b] = true;
            }
            const QByteArray &text = c.Logical[b];
            room(size_t(text.size()));
            std::memcpy(p, text.constData(), size_t(text.size()));
            p += text.size();
            break;
        }
        default: {
            const TCellReader::TText t = cells.Text(c.Cell);
            if (t.Wide) {
                // Size counts bytes, and a UTF-16 unit takes two of them.
                const qsizetype units = t.Size / 2;
                room(size_t(units));
                for (qsizetype i = 0; i < units; ++i) {
                    char16_t u;
                    // Copied with memcpy because the stored bytes need not be aligned for
                    // char16_t.
                    std::memcpy(&u, t.Data + 2 * i, 2);
                    p[i] = char(Cp1251::toByte(QChar(u)));
                }
                p += units;
            } else {
                // The store keeps text as Windows-1251 bytes.
                const char *map = directexport_cpp::storedBytes().data();
                const char *from = t.Data;
                const qsizetype size = t.Size;
                room(size_t(size));
                for (qsizetype i = 0; i < size; ++i)
                    p[i] = map[uchar(from[i])];
                p += size;
            }
        }
        }
    }
    *p++ = '\r';
    *p++ = '\n';
    // Until here the row was known only to the local cursor; now it counts as pending and can be
    // flushed.
    PendingSize = size_t(p - Pending.data());
    if (PendingSize >= directexport_cpp::pendingSize)
        flushPending();
}

// The reference for how a value looks in an export; a change here needs the same change in the
// switch of TTextDirectExport::WriteRecord. Null numbers and dates give an empty text, so they
// cannot be mistaken for a zero or a real date.
QString TTextDirectExport::FieldText(TField *field)
{
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return field->IsNull() ? QString() : field->AsString();
    case ftFloat:
    case ftCurrency:
        return field->IsNull() ? QString() : FloatToStr(field->AsFloat());
    case ftDate:
    case ftDateTime:
        return field->IsNull() ? QString() : directexport_cpp::dayMonthYear(field->AsDateTime());
    default:
        return field->AsString();
    }
}

// ------------------------------------------------------------- TXLSXExporter

TXLSXExporter::TXLSXExporter() = default;
TXLSXExporter::~TXLSXExporter() = default;

void TXLSXExporter::WriteData()
{
    // A writer not finished (a failure on the way) leaves nothing at the
    // target and an earlier file as it was.
    Writer = TorvXLSXWriter::Create(FileName, 0);
    Writer->ShowGridLines = true;
    // Rows and columns count from 1, which is why the cell calls below pass c + 1.
    Writer->ZeroBasedIndexes = false;
    // The two extra rows are for the headings: the labels and, when they differ, the names.
    Writer->AddSheet(QStringLiteral("Export"), DataSet->RecordCount() + 2, DataSet->FieldCount());
    // The format wants rows inside this element, so it is opened before the headings.
    Writer->WriteText(QStringLiteral("<sheetData>"));
    WriteHeader();
    ForEachRecord([this] { WriteRecord(); });
    Writer->EndSheet();
    Writer->Finish(true);
    Writer.reset();
}

void TXLSXExporter::WriteHeader()
{
    // Set before the try block, so the record rows have a valid offset even when the headings
    // fail.
    DataRowOffset = 1;
    try {
        QStringList labels, names;
        directexport_cpp::headerTexts(DataSet, labels, names);
        const int count = int(labels.size());
        const auto row = [&](int number, const QStringList &texts) {
            QString cells;
            for (int c = 0; c < count; ++c)
                cells += Writer->TextCell(texts.at(c), number, c + 1);
            Writer->WriteText(Writer->Row(number, count, -1, cells));
        };
        row(1, labels);
        // Compared as joined lines, the same test that decides on the second heading line in the
        // text export.
        if (labels.join(Separator) != names.join(Separator)) {
            row(2, names);
            DataRowOffset = 2;
        }
    } catch (const std::exception &) {
    }
}

void TXLSXExporter::WriteRecord()
{
    // The row follows from the record number: with two heading rows, record 1 goes to row 3.
    const int number = DataSet->RecNo() + DataRowOffset;
    const int count = DataSet->FieldCount();
    QString cells;
    for (int c = 0; c < count; ++c)
        cells += Writer->TextCell(FieldText(DataSet->Fields()[c]), number, c + 1);
    Writer->WriteText(Writer->Row(number, count, -1, cells));
}

std::unique_ptr<TCustomExporter> CreateTextDirectExport() { return std::make_unique<TTextDirectExport>(); }
std::unique_ptr<TCustomExporter> CreateExcelTextExporter() { return std::make_unique<TExcelTextExporter>(); }
std::unique_ptr<TCustomExporter> CreateXLSXExporter() { return std::make_unique<TXLSXExporter>(); }
