#include "orv_lib/rgen_lib/export/directexport.h"

#include "orv_lib/platform/data/cellreader.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/rgen_lib/xlsx/xlsxwriter.h"

#include <QtCore/QSaveFile>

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
    if (y < 1000 || y > 9999)
        return FormatDateTime(QStringLiteral("dd.MM.yyyy"), dt);
    const char16_t text[10] = {char16_t(u'0' + d / 10), char16_t(u'0' + d % 10), u'.',
                               char16_t(u'0' + m / 10), char16_t(u'0' + m % 10), u'.',
                               char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10),
                               char16_t(u'0' + y / 10 % 10), char16_t(u'0' + y % 10)};
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

// The Windows-1251 bytes of a text, appended to out.
void appendText(const QString &text, std::string &out)
{
    const size_t at = out.size();
    out.resize(at + size_t(text.size()));
    char *d = out.data() + at;
    for (QChar c : text)
        *d++ = char(Cp1251::toByte(c));
}

// How a column's text is made.
enum class TWay { Field, Integer, Float, Date, Text };

// Lines are written in pieces of about this size.
constexpr qsizetype pendingSize = 1 << 16;

} // namespace directexport_cpp

struct TTextDirectExport::TColumn
{
    TField *Field;
    directexport_cpp::TWay Way;
    int Cell; // the stored cell, unless Way is Field
};

// --------------------------------------------------------- TTextDirectExport

TTextDirectExport::TTextDirectExport() = default;
TTextDirectExport::~TTextDirectExport() { delete Handle; }

void TTextDirectExport::writeLine(const QString &line)
{
    directexport_cpp::appendText(line, Pending);
    Pending.append("\r\n", 2);
    if (qsizetype(Pending.size()) >= directexport_cpp::pendingSize)
        flushPending();
}

void TTextDirectExport::flushPending()
{
    if (Pending.empty())
        return;
    if (Handle->write(Pending.data(), qint64(Pending.size())) != qint64(Pending.size()))
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(FileName, Handle->errorString()));
    Pending.clear(); // the room kept for the next lines
}

void TTextDirectExport::WriteData()
{
    using directexport_cpp::TWay;
    using orvdata::SlotKind;
    delete Handle;
    Handle = new QSaveFile(FileName);
    Pending.clear();
    Pending.reserve(size_t(directexport_cpp::pendingSize) + 4096);
    if (!Handle->open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Cannot create \"%1\": %2").arg(FileName, Handle->errorString()));
    // Fields of the standard kinds are read from their stored cells; their
    // texts are those of FieldText.
    Columns.clear();
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField *f = DataSet->Fields()[i];
        TColumn c{f, TWay::Field, -1};
        switch (f->DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            if (f->EditFormat().isEmpty()) {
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
        default:
            c.Cell = TCellReader::StoredCell(f, SlotKind::Text);
            c.Way = TWay::Text;
        }
        if (c.Cell < 0)
            c.Way = TWay::Field;
        Columns.push_back(c);
    }
    const auto forget = OnScopeExit([this] { Columns.clear(); });
    WriteHeader();
    ForEachRecord([this] { WriteRecord(); });
    flushPending();
    Pending = std::string();
    if (!Handle->commit())
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(FileName, Handle->errorString()));
}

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
    const char separator = char(Cp1251::toByte(Separator));
    for (size_t i = 0; i < Columns.size(); ++i) {
        if (i)
            Pending.push_back(separator);
        appendFieldText(Columns[i], cells, Pending);
    }
    Pending.append("\r\n", 2);
    if (qsizetype(Pending.size()) >= directexport_cpp::pendingSize)
        flushPending();
}

void TTextDirectExport::appendFieldText(const TColumn &c, const TCellReader &cells, std::string &out)
{
    using directexport_cpp::TWay;
    if (c.Way == TWay::Field) {
        directexport_cpp::appendText(FieldText(c.Field), out);
        return;
    }
    if (cells.IsNull(c.Cell))
        return;
    switch (c.Way) {
    case TWay::Integer: {
        char buf[24];
        out.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, cells.Integer(c.Cell)).ptr - buf));
        break;
    }
    case TWay::Float: {
        const double v = cells.Double(c.Cell);
        char text[48];
        const int len = FloatToChars(v, text);
        if (len < 0) {
            directexport_cpp::appendText(FloatToStr(v), out);
            break;
        }
        if (char *point = static_cast<char *>(std::memchr(text, '.', size_t(len))))
            *point = char(Cp1251::toByte(FormatSettings().DecimalSeparator));
        out.append(text, size_t(len));
        break;
    }
    case TWay::Date: {
        const TDateTime dt = cells.Double(c.Cell);
        int y, m, d;
        DecodeDate(dt, y, m, d);
        if (y < 1000 || y > 9999) {
            directexport_cpp::appendText(FormatDateTime(QStringLiteral("dd.MM.yyyy"), dt), out);
            break;
        }
        const char text[10] = {char('0' + d / 10),   char('0' + d % 10),       '.',
                               char('0' + m / 10),   char('0' + m % 10),       '.',
                               char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10),
                               char('0' + y % 10)};
        out.append(text, 10);
        break;
    }
    default: {
        const TCellReader::TText t = cells.Text(c.Cell);
        const size_t at = out.size();
        if (t.Wide) {
            out.resize(at + size_t(t.Size / 2));
            char *d = out.data() + at;
            for (qsizetype i = 0; i + 1 < t.Size; i += 2) {
                char16_t u;
                std::memcpy(&u, t.Data + i, 2);
                *d++ = char(Cp1251::toByte(QChar(u)));
            }
        } else {
            // The store keeps text as Windows-1251 bytes.
            static const std::array<char, 256> bytes = [] {
                std::array<char, 256> table{};
                for (int b = 0; b < 256; ++b)
                    table[size_t(b)] = char(Cp1251::toByte(Cp1251::fromByte(uchar(b))));
                return table;
            }();
            out.resize(at + size_t(t.Size));
            char *d = out.data() + at;
            for (qsizetype i = 0; i < t.Size; ++i)
                d[i] = bytes[uchar(t.Data[i])];
        }
    }
    }
}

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
    Writer->ZeroBasedIndexes = false;
    Writer->AddSheet(QStringLiteral("Export"), DataSet->RecordCount() + 2, DataSet->FieldCount());
    Writer->WriteText(QStringLiteral("<sheetData>"));
    WriteHeader();
    ForEachRecord([this] { WriteRecord(); });
    Writer->EndSheet();
    Writer->Finish(true);
    Writer.reset();
}

void TXLSXExporter::WriteHeader()
{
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
        if (labels.join(Separator) != names.join(Separator)) {
            row(2, names);
            DataRowOffset = 2;
        }
    } catch (const std::exception &) {
    }
}

void TXLSXExporter::WriteRecord()
{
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
