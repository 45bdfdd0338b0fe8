/*
 * Writes an open data set to a dBase table: WriteData first turns the exported fields into column
 * definitions, then creates the file and fills it record by record. Numeric widths come from a
 * tuner, which uses the cached field properties or, failing those, asks the server through a
 * temporary table filled with one record. For each column a way of copying is fixed before the
 * loop, so stored cells go straight into the record buffer and the remaining columns go through
 * the field's readers. FieldDef relies on Names being cleared at the start of a run, because
 * shortened names are kept apart by the names given before them.
 */
#include "orv_lib/rgen_lib/export/dbaseexport.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/cellreader.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/rgen_lib/export/codepageenc.h"
#include "orv_lib/rgen_lib/export/dbfwriter.h"
#include "orv_lib/rgen_lib/export/valuetext.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <array>
#include <vector>

namespace dbaseexport_cpp {

// How a column's value reaches the table: from a stored cell read
// directly (see TCellReader), or through the field's readers.
enum class TWay { Integer, Number, Logical, Date, Characters, Memo, Field };

// What a record copies into a table column.
struct TColumn
{
    TField *Field;
    // Counts exported fields, not data set fields: with the second of three fields skipped, the
    // third has index 1.
    int Index; // table column
    // The dBase letter chosen by FieldDef: N, L, D, C or M. It decides which cell kind chooseWay
    // asks for and which setter copyFieldValue calls.
    char Type;
    int Size = 0;  // of the table column
    int Precision = 0;
    int Cell = -1; // the stored cell, unless Way is Field
    TWay Way = TWay::Field;
};

bool isIntegerType(TFieldType t) { return t == ftSmallint || t == ftInteger || t == ftWord || t == ftLargeint; }

// Sets the cell and the way of a column.
void chooseWay(TColumn &c)
{
    using orvdata::SlotKind;
    const TFieldType t = c.Field->DataType();
    c.Cell = -1;
    switch (c.Type) {
    case 'N':
        if (isIntegerType(t)) {
            // Integers may be stored in 32 or 64 bits. Both are tried, and cells.Integer reads
            // either one.
            c.Cell = TCellReader::StoredCell(c.Field, SlotKind::Int32);
            if (c.Cell < 0)
                c.Cell = TCellReader::StoredCell(c.Field, SlotKind::Int64);
            c.Way = TWay::Integer;
        } else if (t == ftFloat || t == ftCurrency) {
            c.Cell = TCellReader::StoredCell(c.Field, SlotKind::Double);
            c.Way = TWay::Number;
        }
        break;
    case 'L':
        c.Cell = TCellReader::StoredCell(c.Field, SlotKind::Bool);
        c.Way = TWay::Logical;
        break;
    case 'D':
        c.Cell = TCellReader::StoredCell(c.Field, SlotKind::Double);
        c.Way = TWay::Date;
        break;
    default:
        c.Cell = TCellReader::StoredCell(c.Field, SlotKind::Text);
        c.Way = c.Type == 'M' ? TWay::Memo : TWay::Characters;
    }
    // The ways set above hold only if a stored cell was found. Without one the column falls back
    // to the field's readers, and WriteData must not use Cell.
    if (c.Cell < 0)
        c.Way = TWay::Field;
}

// A value through the field's readers.
void copyFieldValue(const TColumn &c, TDbfWriter &table)
{
    TField *f = c.Field;
    // A null writes nothing, so the column keeps what the writer's Append put into the new record.
    if (f->IsNull())
        return;
    switch (c.Type) {
    case 'N':
        if (isIntegerType(f->DataType()))
            table.SetInteger(c.Index, f->AsLargeInt());
        else
            table.SetNumber(c.Index, f->AsFloat());
        break;
    case 'L':
        table.SetLogical(c.Index, f->AsBoolean());
        break;
    case 'D': {
        // The calendar date as it stands, with no trip through the local
        // time zone.
        int y, m, d;
        DecodeDate(f->AsDateTime(), y, m, d);
        table.SetDate(c.Index, y, m, d);
        break;
    }
    default:
        table.SetText(c.Index, f->AsString());
    }
}

// Each Windows-1251 byte (as the row store keeps text) in the encoder's
// code page.
std::array<char, 256> byteTable(const TCodePageEncoder &encoder)
{
    std::array<char, 256> table{};
    // The whole conversion is worked out once, so the record loop needs one lookup per byte. For
    // example, byte 0xC0 is the Cyrillic capital A in Windows-1251 and maps to 0x80 in code page
    // 866.
    for (int b = 0; b < 256; ++b) {
        const QByteArray one = encoder.Encode(QString(Cp1251::fromByte(uchar(b))));
        table[size_t(b)] = one.size() == 1 ? one[0] : '?';
    }
    return table;
}

bool containsName(const QStringList &names, const QString &name)
{
    for (const QString &n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Code page 2 also gets 0x26 here while the table is being written; WriteData clears the byte at
// the end.
unsigned char languageDriver(int codePage) { return codePage == 1 ? 0xC9 : 0x26; }

} // namespace dbaseexport_cpp

// Names of up to 10 characters pass unchanged. A longer one keeps its first 8 and gets the first
// free number: "CustomerName" gives "Customer01", and a following "CustomerNumber" gives
// "Customer02". The result is added to names, so the outcome depends on the order of the calls.
QString DbfShortFieldName(const QString &name, QStringList &names)
{
    QString result = name;
    if (name.size() > 10)
        for (int n = 1;; ++n) {
            result = name.left(8) + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
            if (!dbaseexport_cpp::containsName(names, result))
                break;
        }
    names << result;
    return result;
}

namespace dbaseexport_cpp {
// The leading # makes this a temporary table of one server connection, so the queries that fill,
// read and drop it must share the same access.
const QString probeTable = QStringLiteral("#temp_dbf_field_data");

QString dropProbe()
{
    return QStringLiteral("if object_id('tempdb..%1') is  not NULL drop table tempdb..%1").arg(probeTable);
}
} // namespace dbaseexport_cpp

// access_ is set once askServer has found a connection, so a tuner that never asked the server has
// nothing to drop. Errors are swallowed because an exception leaving a destructor would end the
// program.
TFloatFieldTuner::~TFloatFieldTuner()
{
    if (!access_)
        return;
    try {
        TLightQuery q;
        q.SetAccess(access_);
        q.SetSQL(dbaseexport_cpp::dropProbe());
        q.ExecSQL();
    } catch (const std::exception &) {
    }
}

// Looks up precision and scale of FieldName on the server. The temporary table is prepared on the
// first call and serves the later fields too. On false, Size and Precision keep the defaults that
// Tune set beforehand.
bool TFloatFieldTuner::askServer(TDBCache *cache)
{
    using dbaseexport_cpp::probeTable;
    TDBRequest *request = cache->Request();
    if (!request || !request->DBAccess())
        return false;
    access_ = request->DBAccess();
    if (!probed_) {
        // Set before the work, so a failed preparation is not repeated for each field. Later calls
        // then go straight to the column query, which finds no row while the table is absent.
        probed_ = true;
        TLightQuery found;
        found.SetAccess(access_);
        found.SetSQL(QStringLiteral("select object_id('tempdb..%1') as found").arg(probeTable));
        found.Open();
        // object_id gives NULL for an unknown table, so the answer is in the value and not in
        // whether a row came back.
        const bool exists = !found.Eof() && !found.GetField(0)->IsNull();
        found.Close();
        if (!exists) {
            // The request's text for one record, with the rows going into
            // the temporary table.
            const bool parentPacket = request->ParentPacketRecords;
            const int packet = request->PacketRecords;
            request->ParentPacketRecords = false;
            request->PacketRecords = 1;
            // Drops the text compiled earlier, so that the next one is built with the one-record
            // limit.
            request->SetCompiled(false);
            QStringList lines;
            {
                // Runs on the early return and on exceptions as well. The text is marked
                // uncompiled again, or the request would go on using the one-record version.
                const auto restore = OnScopeExit([&] {
                    request->ParentPacketRecords = parentPacket;
                    request->PacketRecords = packet;
                    request->SetCompiled(false);
                });
                // A request given as plain SQL text has nothing to compile:
                // its fields keep the default sizes.
                try {
                    lines = request->GetCompiledText().split(QRegularExpression(QStringLiteral("\r?\n")));
                } catch (const Exception &) {
                    return false;
                }
            }
            // SELECT ... INTO creates the table with the column types of the result. The line goes
            // before the first line that is exactly "FROM": SELECT, a, FROM, t becomes SELECT, a,
            // INTO #temp_dbf_field_data, FROM, t.
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i] == QLatin1String("FROM")) {
                    lines.insert(i, QStringLiteral("INTO ") + probeTable);
                    break;
                }
            TLightQuery fill;
            fill.SetAccess(access_);
            // The drop comes first in the same batch, since SELECT INTO fails when its target
            // exists.
            fill.SetSQL(dbaseexport_cpp::dropProbe() + QStringLiteral("\r\n") + lines.join(QStringLiteral("\r\n")));
            fill.ExecSQL();
        }
    }
    TLightQuery column;
    column.SetAccess(access_);
    column.SetSQL(QStringLiteral("select prec, scale from tempdb..syscolumns") +
                  QStringLiteral("  where id = object_id('tempdb..%1')").arg(probeTable) +
                  QStringLiteral("  and name = :FIELD_NAME"));
    column.ParamByName(QStringLiteral("FIELD_NAME"))->SetValue(FieldName);
    column.Open();
    if (column.Eof())
        return false;
    Size = column.GetField(0)->AsInteger();
    Precision = column.GetField(1)->AsInteger();
    return true;
}

// Starts from 19 digits with 6 decimals and replaces them if the data set is a TDBCache that knows
// the field or whose server can describe it. Other data sets keep the defaults. FieldName must be
// set before the call.
void TFloatFieldTuner::Tune(TDbfFieldDef &def)
{
    Size = 19;
    Precision = 6;
    if (!FieldName.isEmpty() && Exporter)
        if (auto *cache = dynamic_cast<TDBCache *>(Exporter->DataSet)) {
            if (const TFieldProps *props = cache->FindFieldProps(FieldName)) {
                Size = props->Size;
                Precision = props->Precision;
            } else {
                askServer(cache);
            }
        }
    // Keeps the width within 1 to 19: a size of 0 or 38 becomes 19.
    if (Size < 1 || Size > 19)
        Size = 19;
    if (Precision < 0)
        Precision = 0;
    def.Type = 'N';
    def.Size = Size;
    def.Precision = Precision;
}

TDBaseExporter3::TDBaseExporter3() = default;
TDBaseExporter3::~TDBaseExporter3() = default;

// Makes the path absolute and swaps the last extension for .dbf: "data.v2.txt" becomes
// "data.v2.dbf".
QString TDBaseExporter3::TableFileName() const
{
    const QFileInfo fi(QFileInfo(FileName).absoluteFilePath());
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".dbf");
}

// Adds the column's name to Names, so call it once per exported field and in column order.
TDbfFieldDef TDBaseExporter3::FieldDef(TField *field)
{
    TDbfFieldDef d;
    d.Name = DbfShortFieldName(field->FieldName(), Names);
    const int size = field->Size();
    switch (field->DataType()) {
    case ftString:
    case ftFixedChar:
        // A character column holds at most 254 bytes here: size 254 gives C, size 255 a memo.
        d.Type = size < 255 ? 'C' : 'M';
        d.Size = size;
        break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    // Integers are tuned like floats, so their columns can have decimals too. This is why
    // WriteData passes a precision along with integer values.
    case ftFloat: {
        if (!Tuner)
            Tuner = std::make_unique<TFloatFieldTuner>(this);
        // The tuner is shared by all numeric fields of the exporter, so it has to be told the
        // current field before each Tune. The cast allows for a tuner of another class that needs
        // no name.
        if (auto *f = dynamic_cast<TFloatFieldTuner *>(Tuner.get()))
            f->FieldName = field->FieldName();
        Tuner->Tune(d);
        break;
    }
    case ftBoolean:
        d.Type = 'L';
        break;
    case ftCurrency:
        d.Type = 'N';
        d.Size = 19;
        d.Precision = 4;
        break;
    case ftDate:
    case ftTime:
    case ftDateTime:
        // The column holds a calendar date alone; the time of day is not exported.
        d.Type = 'D';
        break;
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
        d.Type = 'M';
        break;
    case ftBCD:
    case ftAutoInc:
    case ftWideString:
        d.Type = size >= 1 && size <= 254 ? 'C' : 'M';
        // The width is 254 whatever the declared size, so a wide string of 20 also takes 254 bytes
        // in each record.
        d.Size = 254;
        break;
    default:
        // Binary values have no text form in a dBase table.
        throw Exception(QStringLiteral("The field \"%1\" of type %2 cannot be exported to a dBase table")
                            .arg(field->FieldName(), FieldTypeName(field->DataType())));
    }
    return d;
}

void TDBaseExporter3::WriteData()
{
    using dbaseexport_cpp::TColumn;
    // Without an item the export uses code page 0, the OEM page.
    const int codePage = Item ? Item->CodePage : 0;
    const TCodePageEncoder &encoder = (ForceOemText || codePage != 1) ? TCodePageEncoder::Oem866()
                                                                      : TCodePageEncoder::Ansi1251();
    // Definitions first: a field that cannot be written stops the export
    // before any file exists.
    Names.clear();
    QList<TDbfFieldDef> defs;
    std::vector<TColumn> columns;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField *field = DataSet->Fields()[i];
        if (IsFieldSkipped(field))
            continue;
        defs << FieldDef(field);
        // The field pointers are kept for the whole run, so the data set's fields must stay in
        // place until the loop ends.
        columns.push_back(TColumn{field, int(defs.size()) - 1, defs.last().Type});
    }
    const QString path = TableFileName();
    QDir().mkpath(QFileInfo(path).path());
    TDbfWriter table(path, TableLevel, dbaseexport_cpp::languageDriver(codePage), encoder);
    table.Create(defs);
    for (TColumn &c : columns) {
        // Sizes are read back from the created table because FieldDef leaves them unset for dates
        // and flags. The direct writes below depend on them to stay inside their column.
        c.Size = table.Defs().at(c.Index).Size;
        c.Precision = table.Defs().at(c.Index).Precision;
        dbaseexport_cpp::chooseWay(c);
    }
    const std::array<char, 256> bytes = dbaseexport_cpp::byteTable(encoder);
    TCellReader cells(DataSet);
    QByteArray coded;
    // Every record stores each value under the name its column was created
    // with.
    ForEachRecord([&] {
        // Append starts the record and Post finishes it; the direct writes through FieldData have
        // to happen between the two. Load takes the cells of the record ForEachRecord is standing
        // on.
        table.Append();
        cells.Load();
        for (const TColumn &c : columns) {
            using dbaseexport_cpp::TWay;
            // A null cell leaves its column as Append made it. Columns read through the field have
            // no cell to test, so copyFieldValue checks them for null itself.
            if (c.Way != TWay::Field && cells.IsNull(c.Cell))
                continue;
            // Numbers, dates and flags go straight into the record; the
            // writer's setters take what does not fit and report it.
            switch (c.Way) {
            case TWay::Integer: {
                const qint64 v = cells.Integer(c.Cell);
                // The pointer passed is the end of the field, just past its last byte. A result of
                // 0 or less means the text was not placed, and the setter takes over.
                if (ExportIntegerTextAt(v, c.Precision, table.FieldData(c.Index) + c.Size, c.Size) <= 0)
                    table.SetInteger(c.Index, v);
                break;
            }
            case TWay::Number: {
                const double v = cells.Double(c.Cell);
                if (ExportFixedTextAt(v, c.Precision, table.FieldData(c.Index) + c.Size, c.Size) <= 0)
                    table.SetNumber(c.Index, v);
                break;
            }
            case TWay::Logical:
                *table.FieldData(c.Index) = cells.Boolean(c.Cell) ? 'T' : 'F';
                break;
            case TWay::Date: {
                const double dt = cells.Double(c.Cell);
                int y, m, d;
                // The digits below allow for four-digit years: year 10000 would give '0' + 10,
                // which is a colon. Such dates, and those ExportCalendarDate refuses, go through
                // SetDate.
                if (!ExportCalendarDate(dt, y, m, d) || y > 9999) {
                    DecodeDate(dt, y, m, d);
                    table.SetDate(c.Index, y, m, d);
                    break;
                }
                // yyyyMMdd
                char *p = table.FieldData(c.Index);
                // For 7 March 2024 the year digits are 2024 / 1000 = 2, 20 % 10 = 0, 202 % 10 = 2
                // and 4, giving 20240307.
                p[0] = char('0' + y / 1000);
                p[1] = char('0' + y / 100 % 10);
                p[2] = char('0' + y / 10 % 10);
                p[3] = char('0' + y % 10);
                p[4] = char('0' + m / 10);
                p[5] = char('0' + m % 10);
                p[6] = char('0' + d / 10);
                p[7] = char('0' + d % 10);
                break;
            }
            case TWay::Characters: {
                // Straight into the record, cut to the field's size.
                const TCellReader::TText text = cells.Text(c.Cell);
                // The byte table covers stored Windows-1251 bytes only, so wide text is decoded
                // and left to the writer to encode.
                if (text.Wide) {
                    table.SetText(c.Index, TCellReader::Decode(text));
                    break;
                }
                char *out = table.FieldData(c.Index);
                const char *from = text.Data;
                const char *map = bytes.data();
                // A 12-byte text in a 10-byte column loses its last two bytes; a shorter one
                // leaves the rest of the column as Append made it.
                const qsizetype size = std::min<qsizetype>(text.Size, c.Size);
                for (qsizetype i = 0; i < size; ++i)
                    out[i] = map[uchar(from[i])];
                break;
            }
            case TWay::Memo: {
                const TCellReader::TText text = cells.Text(c.Cell);
                if (text.Wide) {
                    table.SetText(c.Index, TCellReader::Decode(text));
                    break;
                }
                // The buffer is declared outside the loop so its memory can be reused between
                // records. Memo text is not cut to a column size.
                coded.resize(text.Size);
                char *out = coded.data();
                for (qsizetype i = 0; i < text.Size; ++i)
                    out[i] = bytes[uchar(text.Data[i])];
                // The bytes are already in the table's code page, so they must not pass through
                // SetText, which takes unencoded text.
                table.SetEncodedText(c.Index, coded.constData(), coded.size());
                break;
            }
            case TWay::Field:
                dbaseexport_cpp::copyFieldValue(c, table);
                break;
            }
        }
        table.Post();
    });
    // "Default": the language driver byte is cleared in the finished file.
    if (codePage == 2)
        table.FinalLanguageDriver = 0;
    // Must follow the driver setting above. An exception in the record loop skips this call.
    table.Close(true);
}

// Each call makes a new exporter that belongs to the caller.
std::unique_ptr<TCustomExporter> CreateDBaseExporter3() { return std::make_unique<TDBaseExporter3>(); }
std::unique_ptr<TCustomExporter> CreateDBaseExporter4() { return std::make_unique<TDBaseExporter4>(); }
std::unique_ptr<TCustomExporter> CreateDBaseExporterOEM() { return std::make_unique<TDBaseExporterOEM>(); }
