#include "orv_lib/stat/results/resulttables.h"

#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/data/paradoxtable.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/export/codepageenc.h"
#include "orv_lib/rgen_lib/export/dbfwriter.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <vector>

namespace resulttables_cpp {

bool containsName(const QList<TResultTableColumn> &columns, const QString &name)
{
    for (const TResultTableColumn &c : columns)
        if (c.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString columnName(const QString &fieldName, const QList<TResultTableColumn> &columns)
{
    const QString cut = fieldName.left(10);
    if (!containsName(columns, cut))
        return cut;
    for (int k = 1;; ++k) {
        const QString number = QString::number(k);
        const QString name = cut.left(qMax(0, 8 - int(number.size()))) + number;
        if (!containsName(columns, name))
            return name;
    }
}

// Precision and scale of a float field.
void floatSize(TDataSet *dataSet, TField *field, int &precision, int &scale)
{
    precision = 19;
    scale = 6;
    auto *cache = dynamic_cast<TDBCache *>(dataSet);
    if (const TFieldProps *props = cache ? cache->FindFieldProps(field->FieldName()) : nullptr) {
        precision = props->Size;
        scale = props->Precision;
    } else if (const int i = dataSet->FieldDefs().IndexOf(field->FieldName());
               i >= 0 && dataSet->FieldDefs().Items(i).Precision > 0) {
        // The result's definition (a BCD one may keep its scale in Size).
        const TFieldDef &d = dataSet->FieldDefs().Items(i);
        precision = d.Precision;
        scale = d.Scale == 0 && d.DataType == ftBCD ? d.Size : d.Scale;
    }
    if (precision >= 20 || precision <= 0)
        precision = 19;
    scale = qMin(scale, qMin(precision - 2, 15));
    if (scale < 0)
        scale = 0;
}

const char *const kNoColumn = "Cannot create result table: all result fields are invalid for DBase table";

// The value kinds the rows copy.
enum class TWay { Text, Integer, Float, Logical, Date };

TWay wayOf(const TResultTableColumn &c)
{
    switch (c.Type) {
    case 'L': return TWay::Logical;
    case 'D': return TWay::Date;
    case 'N': return c.Integer ? TWay::Integer : TWay::Float;
    default: return TWay::Text;
    }
}

// Calls f for every record, the data set's position and controls kept.
template <class F> void forEachRecord(TDataSet *dataSet, F f)
{
    dataSet->DisableControls();
    const TBookmark position = dataSet->GetBookmark();
    const auto restore = OnScopeExit([&] {
        if (!position.isEmpty() && dataSet->BookmarkValid(position))
            dataSet->GotoBookmark(position);
        dataSet->EnableControls();
    });
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
        f();
}

void writeDbf(TDataSet *dataSet, const QString &fileName, const QList<TResultTableColumn> &columns)
{
    QList<TDbfFieldDef> defs;
    std::vector<TWay> ways;
    for (const TResultTableColumn &c : columns) {
        defs << TDbfFieldDef{c.Name, c.Type, c.Size, c.Precision};
        ways.push_back(wayOf(c));
    }
    TDbfWriter table(fileName, 3, 0xC9, TCodePageEncoder::Ansi1251());
    table.Create(defs);
    forEachRecord(dataSet, [&] {
        table.Append();
        for (int i = 0; i < int(columns.size()); ++i) {
            TField *f = columns[i].Field;
            if (f->IsNull())
                continue;
            switch (ways[size_t(i)]) {
            case TWay::Text: table.SetText(i, f->AsString()); break;
            case TWay::Integer: table.SetInteger(i, f->AsLargeInt()); break;
            case TWay::Float: table.SetNumber(i, f->AsFloat()); break;
            case TWay::Logical: table.SetLogical(i, f->AsBoolean()); break;
            case TWay::Date: {
                int y, m, d;
                DecodeDate(f->AsDateTime(), y, m, d);
                table.SetDate(i, y, m, d);
                break;
            }
            }
        }
        table.Post();
    });
    table.Close(true);
}

void writeParadox(TDataSet *dataSet, const QString &fileName, const QList<TResultTableColumn> &columns)
{
    TParadoxWriter table;
    table.TableName = QFileInfo(fileName).completeBaseName();
    std::vector<TWay> ways;
    for (const TResultTableColumn &c : columns) {
        TPdxFieldType type = TPdxFieldType::Alpha;
        switch (c.Type) {
        case 'L': type = TPdxFieldType::Logical; break;
        case 'D': type = TPdxFieldType::Date; break;
        case 'N':
            type = c.Money ? TPdxFieldType::Currency : c.Integer ? TPdxFieldType::Long : TPdxFieldType::Number;
            break;
        default: break;
        }
        table.Fields << TParadoxWriter::TField{c.Name, type, type == TPdxFieldType::Alpha ? c.Size : 0};
        ways.push_back(wayOf(c));
    }
    forEachRecord(dataSet, [&] {
        QVariantList row;
        row.reserve(columns.size());
        for (int i = 0; i < int(columns.size()); ++i) {
            TField *f = columns[i].Field;
            if (f->IsNull()) {
                row << QVariant();
                continue;
            }
            switch (ways[size_t(i)]) {
            case TWay::Text: row << f->AsString().left(columns[i].Size); break;
            case TWay::Integer: row << f->AsInteger(); break;
            case TWay::Float: row << f->AsFloat(); break;
            case TWay::Logical: row << f->AsBoolean(); break;
            case TWay::Date: {
                int y, m, d;
                DecodeDate(f->AsDateTime(), y, m, d);
                row << QDate(y, m, d);
                break;
            }
            }
        }
        table.Rows << row;
    });
    const QByteArray bytes = table.Bytes();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(QStringLiteral("Cannot write the result table %1: %2").arg(fileName, file.errorString()));
}

} // namespace resulttables_cpp

QList<TResultTableColumn> ResultTableColumns(TDataSet *DataSet, bool OnlyVisible)
{
    QList<TResultTableColumn> columns;
    auto *cache = dynamic_cast<TDBCache *>(DataSet);
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField *field = DataSet->Fields()[i];
        if (OnlyVisible && !field->Visible())
            continue;
        if (cache && !cache->UpdateIdField.isEmpty() && field->FieldName() == cache->UpdateIdField)
            continue;
        TResultTableColumn c;
        c.Field = field;
        switch (field->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
            c.Type = 'C';
            c.Size = qBound(1, field->Size(), 254);
            break;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            c.Type = 'N';
            c.Size = 10;
            c.Integer = true;
            break;
        case ftBoolean: c.Type = 'L'; break;
        case ftFloat:
        case ftBCD:
            c.Type = 'N';
            resulttables_cpp::floatSize(DataSet, field, c.Size, c.Precision);
            break;
        case ftCurrency:
            c.Type = 'N';
            c.Size = 19;
            c.Precision = 4;
            c.Money = true;
            break;
        case ftDate:
        case ftDateTime:
            c.Type = 'D';
            break;
        case ftMemo:
        case ftFmtMemo:
        case ftWideMemo:
            c.Type = 'C';
            c.Size = 254;
            break;
        default: continue;
        }
        c.Name = resulttables_cpp::columnName(field->FieldName(), columns);
        columns << c;
    }
    return columns;
}

void ExportDataSetToDbf(TDataSet *DataSet, const QString &FileName, int Mode, bool OnlyVisible)
{
    if (!DataSet->Active())
        DataSet->Open();
    const QList<TResultTableColumn> columns = ResultTableColumns(DataSet, OnlyVisible);
    if (columns.isEmpty())
        throw Exception(QString::fromLatin1(resulttables_cpp::kNoColumn));
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    if (Mode == 2)
        resulttables_cpp::writeDbf(DataSet, FileName, columns);
    else
        resulttables_cpp::writeParadox(DataSet, FileName, columns);
}
