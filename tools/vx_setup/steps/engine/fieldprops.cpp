// The field-property helpers of the steps.
#include "tools/vx_setup/steps/engine/fieldprops.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"

void BuildFieldCustomFlags(TStrings &List, quint8 Flags, quint8 TypeCode)
{
    static const char *const names[] = {"System", "CanModify", "CanEdit", "LockFormula", "IsVisible", "MdGloss"};
    // The VxType value of type codes 1 to 7.
    static const char *const types[] = {"$V01", "$V0F", "$V06", "$V05", "$V11", "$V09", "$V16"};
    List.Clear();
    for (int bit = 0; bit < 6; ++bit)
        List.Add(QLatin1String(names[bit]) + QLatin1Char('=') + QLatin1Char((Flags >> bit) & 1 ? 'T' : 'F'));
    if (TypeCode >= 1 && TypeCode <= 7)
        List.Add(QStringLiteral("VxType=") + QLatin1String(types[TypeCode - 1]));
}

void UpdateFieldPropsKey(TDBAccess *Access, const QString &TableName, const QString &FieldName, const QString &Key,
                         const QString &Value)
{
    const TTableProps *table = Access->FindTableProps(TableName);
    if (!table)
        throw Exception(Format(QStringLiteral("UpdateFieldPropsKey: Table not found by name [%s]"), TableName));
    const TFieldProps *field = table->FindField(FieldName);
    if (!field)
        throw Exception(
            Format(QStringLiteral("UpdateFieldPropsKey: Field not found by name [%s.%s]"), TableName, FieldName));
    TStringList custom;
    custom.Assign(*field->Custom);
    if (custom.Values(Key) != Value)
        custom.SetValue(Key, Value);
    TLightQuery q;
    q.SetAccess(Access);
    q.MacroCheck = false;
    q.SetSQL(QStringLiteral("update metafield set custom = :custom where table_name = :table_name and "
                            "field_name = :field_name"));
    q.ParamByName(QStringLiteral("table_name"))->SetAsString(TableName);
    q.ParamByName(QStringLiteral("field_name"))->SetAsString(FieldName);
    q.ParamByName(QStringLiteral("custom"))->SetAsString(custom.Text());
    q.ExecSQL();
}

void WriteFieldLookupSection(TIniFileFake &Ini, const QString &FieldName, const QString &Caption,
                             const QString &SearchTable, const QString &SearchKey, const QString &SearchCodes,
                             const QString &LabelFields, int CodeWidth, bool TableMode, const QString &DocFileName)
{
    Ini.WriteString(QStringLiteral("Flags"), FieldName, QStringLiteral("0"));
    Ini.WriteString(QStringLiteral("Fields"), FieldName, Caption);
    Ini.WriteString(FieldName, QStringLiteral("SearchTable"), SearchTable);
    Ini.WriteString(FieldName, QStringLiteral("SearchKey"), SearchKey);
    Ini.WriteString(FieldName, QStringLiteral("SearchCodes"), SearchCodes);
    Ini.WriteString(FieldName, QStringLiteral("LabelFields"), LabelFields);
    Ini.WriteString(FieldName, QStringLiteral("DocFileName"), DocFileName);
    Ini.WriteString(FieldName, QStringLiteral("Mode"), TableMode ? QStringLiteral("Table") : QStringLiteral("Tree"));
    Ini.WriteInteger(FieldName, QStringLiteral("CodeWidth"), CodeWidth);
}
