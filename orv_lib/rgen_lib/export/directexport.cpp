#include "orv_lib/rgen_lib/export/directexport.h"

#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/rgen_lib/xlsx/xlsxwriter.h"

#include <QtCore/QSaveFile>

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

} // namespace directexport_cpp

// --------------------------------------------------------- TTextDirectExport

TTextDirectExport::TTextDirectExport() = default;
TTextDirectExport::~TTextDirectExport() { delete Handle; }

void TTextDirectExport::writeLine(const QString &line)
{
    QByteArray bytes = Cp1251::encode(line);
    bytes.append("\r\n", 2);
    if (Handle->write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(FileName, Handle->errorString()));
}

void TTextDirectExport::WriteData()
{
    delete Handle;
    Handle = new QSaveFile(FileName);
    if (!Handle->open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Cannot create \"%1\": %2").arg(FileName, Handle->errorString()));
    WriteHeader();
    ForEachRecord([this] { WriteRecord(); });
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
    QString line;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        if (i)
            line += Separator;
        line += FieldText(DataSet->Fields()[i]);
    }
    writeLine(line);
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
