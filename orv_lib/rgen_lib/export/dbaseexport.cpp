#include "orv_lib/rgen_lib/export/dbaseexport.h"

#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/rgen_lib/export/codepageenc.h"
#include "orv_lib/rgen_lib/export/dbfwriter.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace dbaseexport_cpp {

// What a record copies into a table column.
struct TColumn
{
    TField *Field;
    int Index; // table column
    char Type;
};

bool containsName(const QStringList &names, const QString &name)
{
    for (const QString &n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

unsigned char languageDriver(int codePage) { return codePage == 1 ? 0xC9 : 0x26; }

} // namespace dbaseexport_cpp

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

void TFloatFieldTuner::Tune(TDbfFieldDef &def)
{
    Size = 19;
    Precision = 6;
    if (!FieldName.isEmpty() && Exporter)
        if (auto *cache = dynamic_cast<TDBCache *>(Exporter->DataSet))
            if (const TFieldProps *props = cache->FindFieldProps(FieldName)) {
                Size = props->Size;
                Precision = props->Precision;
            }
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

QString TDBaseExporter3::TableFileName() const
{
    const QFileInfo fi(QFileInfo(FileName).absoluteFilePath());
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".dbf");
}

TDbfFieldDef TDBaseExporter3::FieldDef(TField *field)
{
    TDbfFieldDef d;
    d.Name = DbfShortFieldName(field->FieldName(), Names);
    const int size = field->Size();
    switch (field->DataType()) {
    case ftString:
    case ftFixedChar:
        d.Type = size < 255 ? 'C' : 'M';
        d.Size = size;
        break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftFloat: {
        if (!Tuner)
            Tuner = std::make_unique<TFloatFieldTuner>(this);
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
    const int codePage = Item ? Item->CodePage : 0;
    const TCodePageEncoder &encoder = (ForceOemText || codePage != 1) ? TCodePageEncoder::Oem866()
                                                                      : TCodePageEncoder::Ansi1251();
    // Definitions first: a field that cannot be written stops the export
    // before any file exists.
    Names.clear();
    QList<TDbfFieldDef> defs;
    QList<TColumn> columns;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField *field = DataSet->Fields()[i];
        if (IsFieldSkipped(field))
            continue;
        defs << FieldDef(field);
        columns << TColumn{field, int(defs.size()) - 1, defs.last().Type};
    }
    const QString path = TableFileName();
    QDir().mkpath(QFileInfo(path).path());
    TDbfWriter table(path, TableLevel, dbaseexport_cpp::languageDriver(codePage), encoder);
    table.Create(defs);
    // Every record stores each value under the name its column was created
    // with.
    ForEachRecord([&] {
        table.Append();
        for (const TColumn &c : columns) {
            TField *f = c.Field;
            if (f->IsNull())
                continue;
            switch (c.Type) {
            case 'N':
                switch (f->DataType()) {
                case ftSmallint:
                case ftInteger:
                case ftWord:
                case ftLargeint:
                    table.SetInteger(c.Index, f->AsLargeInt());
                    break;
                default:
                    table.SetNumber(c.Index, f->AsFloat());
                }
                break;
            case 'L':
                table.SetLogical(c.Index, f->AsBoolean());
                break;
            case 'D':
                table.SetDate(c.Index, DateTimeToQDateTime(f->AsDateTime()).date());
                break;
            default:
                table.SetText(c.Index, f->AsString());
            }
        }
        table.Post();
    });
    // "Default": the language driver byte is cleared in the finished file.
    if (codePage == 2)
        table.FinalLanguageDriver = 0;
    table.Close(true);
}

std::unique_ptr<TCustomExporter> CreateDBaseExporter3() { return std::make_unique<TDBaseExporter3>(); }
std::unique_ptr<TCustomExporter> CreateDBaseExporter4() { return std::make_unique<TDBaseExporter4>(); }
std::unique_ptr<TCustomExporter> CreateDBaseExporterOEM() { return std::make_unique<TDBaseExporterOEM>(); }
