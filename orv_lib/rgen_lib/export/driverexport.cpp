/*
 * Writes a data set into a database table by running SQL over an ADO connection. WriteData drives
 * the run: it checks and completes the connection string, connects, drops and recreates the table,
 * prepares one parameterised insert, then sends it once per record inside a transaction.
 * CreateTable and prepareInsert walk the fields in the same order with the same skip test, and
 * ExportRecord relies on the field list that prepareInsert leaves in insertFields_. Derived
 * classes change only the table name, column names and column types through virtual methods.
 */
#include "orv_lib/rgen_lib/export/driverexport.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/ado/connstr.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/rgen_lib/export/dbaseexport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

namespace driverexport_cpp {

// Replaces each occurrence regardless of case and moves on past the inserted value. Without that
// step a value that itself contains the macro would be replaced again without end. With
// "Source=%filename%;" and the value "/tmp/a.csv" the match is at 7 and the search goes on at 17.
QString replaceMacro(QString text, const QString &macro, const QString &value)
{
    qsizetype at = 0;
    while ((at = text.indexOf(macro, at, Qt::CaseInsensitive)) >= 0) {
        text.replace(at, macro.size(), value);
        at += value.size();
    }
    return text;
}

// Gives the ADO type for binding a field's value in ExportRecord. Field types not listed are bound
// as VarChar.
TDbType paramType(TFieldType t)
{
    switch (t) {
    case ftSmallint:
    case ftWord:
        return TDbType::SmallInt;
    case ftInteger:
    case ftAutoInc:
        return TDbType::Integer;
    case ftLargeint:
        return TDbType::BigInt;
    case ftBoolean:
        return TDbType::Boolean;
    case ftFloat:
        return TDbType::Float;
    case ftCurrency:
    case ftBCD:
        return TDbType::Currency;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return TDbType::DateTime;
    case ftMemo:
    case ftFmtMemo:
        return TDbType::Text;
    case ftWideMemo:
        return TDbType::WText;
    case ftWideString:
        return TDbType::WVarChar;
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
        return TDbType::VarBinary;
    default:
        return TDbType::VarChar;
    }
}

} // namespace driverexport_cpp

void CheckExportProvider(const QString &connectionString)
{
    const TOleDbConnectionString cs = TOleDbConnectionString::Parse(connectionString);
    const QString provider = cs.Value(QStringLiteral("Provider")).trimmed();
    static const QRegularExpression windowsProvider(QStringLiteral("^Microsoft\\.(Jet|ACE)\\.OLEDB"),
                                                    QRegularExpression::CaseInsensitiveOption);
    // Not anchored, unlike the provider pattern, so the driver name matches anywhere in the value.
    // "Access " is optional: "Microsoft Access Text Driver" and "Microsoft Excel Driver" both
    // match.
    static const QRegularExpression windowsDriver(
        QStringLiteral("Microsoft (Access )?(Text|Excel|dBase)"), QRegularExpression::CaseInsensitiveOption);
    const QString driver = cs.Value(QStringLiteral("Driver")).trimmed();
    const bool byDriver = windowsDriver.match(driver).hasMatch();
    if (windowsProvider.match(provider).hasMatch() || byDriver)
        throw EADOError(QStringLiteral("The provider \"%1\" (the Windows Jet text, Excel and dBase drivers) is not "
                                       "available on this system")
                            .arg(byDriver ? driver : provider));
}

// Defined here because the header only forward-declares TADOConnection, and the unique_ptr member
// needs the complete type to destroy it.
TSQLExporter::TSQLExporter() = default;
TSQLExporter::~TSQLExporter() = default;

TConnectionStringSettings TSQLExporter::GetConnectionStringSettings()
{
    TConnectionStringSettings s;
    s.BuilderKind = 0;
    s.ShowFileMacros = true;
    s.Caption = AdoExportText(13);
    return s;
}

QString TSQLExporter::FieldName(TField *field) { return field->FieldName(); }

// Only the last extension goes: "sales.north.csv" gives the table "sales.north".
QString TSQLExporter::TableName() { return QFileInfo(FileName).completeBaseName(); }

// The type names come from virtual methods, so a derived class can swap one type without repeating
// the switch.
QString TSQLExporter::FieldDefinition(TField *field)
{
    QString type;
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
        type = IntegerType();
        break;
    case ftBoolean:
        type = LogicalType();
        break;
    case ftFloat:
        type = FloatType();
        break;
    case ftCurrency:
        type = CurrencyType();
        break;
    case ftDate:
    case ftDateTime:
        type = DateTimeType();
        break;
    case ftMemo:
        type = MemoType();
        break;
    default: {
        const int size = field->Size();
        // A size of 50 gives varchar(50), 9000 gives text, and a field that reports no size (0)
        // gets varchar(255).
        type = size > 8000 ? MemoType() : QStringLiteral("%1(%2)").arg(StringType(), QString::number(size > 0 ? size : 255));
    }
    }
    return SqlBracketedName(FieldName(field)) + QLatin1Char(' ') + type;
}

// Makes FileName absolute before anything is derived from it, and creates its folder. For
// "/tmp/out/a.csv" the folder macro becomes "/tmp/out/", with the closing slash so that a name can
// follow it directly. With an empty FileName both macros become empty texts.
void TSQLExporter::PrepareConnectionString()
{
    if (!FileName.isEmpty()) {
        FileName = QFileInfo(FileName).absoluteFilePath();
        QDir().mkpath(QFileInfo(FileName).path());
    }
    QString folder = FileName.isEmpty() ? QString() : QFileInfo(FileName).path();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    ConnectionString = driverexport_cpp::replaceMacro(ConnectionString, QStringLiteral("%FileName%"), FileName);
    ConnectionString = driverexport_cpp::replaceMacro(ConnectionString, QStringLiteral("%FilePath%"), folder);
}

void TSQLExporter::runDDL(const QString &sql)
{
    Command->SetCommandText(sql);
    try {
        Command->Execute();
    } catch (const Exception &e) {
        throw EADOError(e.Message() + QStringLiteral("\r\nQuery text: ") + sql);
    }
}

// Does not go through runDDL, as a failure is expected when the table does not exist yet. If the
// table could not be removed, the create that follows fails and reports it.
void TSQLExporter::DropTable()
{
    Command->SetCommandText(QStringLiteral("drop table ") + SqlName(TableName()));
    try {
        Command->Execute();
    } catch (const std::exception &) {
    }
}

void TSQLExporter::CreateTable()
{
    QStringList defs;
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        if (TField *f = DataSet->Fields()[i]; !IsFieldSkipped(f))
            defs << FieldDefinition(f);
    // The two-argument arg() fills both places in one pass, so a "%2" inside a table name is left
    // as it is.
    runDDL(QStringLiteral("create table %1 (%2)").arg(SqlName(TableName()), defs.join(QStringLiteral(", "))));
}

void TSQLExporter::prepareInsert()
{
    // The columns the table has, as the driver reports them.
    TADOQuery query;
    query.SetConnection(Connection.get());
    // The condition is never true, so the query returns the column list without reading records.
    query.SetSQLText(QStringLiteral("select * from %1 where 1 = 0").arg(SqlName(TableName())));
    query.Open();
    QStringList columns, markers;
    insertFields_.clear();
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField *f = DataSet->Fields()[i];
        if (IsFieldSkipped(f))
            continue;
        // FieldName must run once for each field that is not skipped, before the column test.
        // TDBaseExporter's names depend on the calls made before, and they have to come out as
        // they did in CreateTable.
        const QString name = FieldName(f);
        if (!query.FindField(name))
            continue;
        columns << SqlBracketedName(name);
        // The number is taken before the field is appended, so it equals the field's position in
        // insertFields_. If B of the fields A, B, C has no column, the markers are :P0 for A and
        // :P1 for C.
        markers << QStringLiteral(":P%1").arg(insertFields_.size());
        insertFields_ << f;
    }
    query.Close();
    Insert->SetCommandText(QStringLiteral("insert into %1 (%2) values (%3)")
                               .arg(SqlName(TableName()), columns.join(QStringLiteral(", ")),
                                    markers.join(QStringLiteral(", "))));
}

// Fills the parameters by position, which works because prepareInsert numbered the markers in the
// order of insertFields_. The field pointers stay the same for the whole walk; their values are
// those of the current record.
void TSQLExporter::ExportRecord()
{
    TParameters &params = Insert->Parameters();
    for (int i = 0; i < insertFields_.size(); ++i) {
        TField *f = insertFields_[i];
        TParameter &p = params[i];
        // The type comes from the field and not from the value, since a null has no value to show
        // its type.
        p.DataType = driverexport_cpp::paramType(f->DataType());
        p.Value = f->IsNull() ? QVariant() : f->Value();
    }
    // Runs after the parameters are filled and before the insert, so an override can still change
    // them.
    BeforePost();
    Insert->Execute();
}

void TSQLExporter::WriteData()
{
    // Checked before PrepareConnectionString, which creates the export folder, so a refused string
    // leaves no folder behind. The second check sees the string with its macros replaced.
    CheckExportProvider(ConnectionString);
    PrepareConnectionString();
    CheckExportProvider(ConnectionString);
    Connection = std::make_unique<TADOConnection>();
    Connection->SetConnectionString(ConnectionString);
    Connection->Open();
    Command = new TADOCommand(Connection.get());
    Command->SetConnection(Connection.get());
    // The statements of Command carry names taken from the data set; a colon in one must not be
    // read as a parameter. Insert keeps the check, as its :P markers have to become parameters.
    Command->SetParamCheck(false);
    DropTable();
    CreateTable();
    Insert = new TADOCommand(Connection.get());
    Insert->SetConnection(Connection.get());
    prepareInsert();
    // The records go in as one batch: all of them or none.
    Connection->BeginTrans();
    // Undoes the inserts when a record fails. The drop and create ran before the transaction and
    // are not part of it.
    auto rollback = OnScopeExit([this] { Connection->RollbackTrans(); });
    ForEachRecord([this] { ExportRecord(); });
    rollback.Dismiss();
    Connection->CommitTrans();
    Connection->Close();
}

QString TTextExporter::TableName()
{
    const QFileInfo fi(FileName);
    return fi.completeBaseName() + QStringLiteral("#txt");
}

// The result depends on Names as well as on the field, so the same fields in the same order give
// the same names only when starting from an empty list.
QString TDBaseExporter::FieldName(TField *field) { return DbfShortFieldName(field->FieldName(), Names); }

QString TDBaseExporter::FieldDefinition(TField *field)
{
    QString type;
    const int size = field->Size();
    switch (field->DataType()) {
    case ftString:
    case ftFixedChar:
        // The limit counts one more than the size: 253 still gives varchar(253), 254 becomes text.
        type = size + 1 > 254 ? MemoType() : QStringLiteral("%1(%2)").arg(StringType(), QString::number(size));
        break;
    case ftSmallint:
    case ftWord:
    case ftLargeint:
        type = IntegerType();
        break;
    case ftDate:
    case ftTime:
    case ftDateTime:
        type = DateTimeType();
        break;
    case ftInteger:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftMemo:
        // Returns at once because the base method calls the overridden FieldName itself; a second
        // call here would ask for the name twice.
        return TSQLExporter::FieldDefinition(field);
    default:
        type = size > 0 && size + 1 <= 254 ? QStringLiteral("%1(254)").arg(StringType()) : MemoType();
    }
    return SqlName(FieldName(field)) + QLatin1Char(' ') + type;
}

void TDBaseExporter::CreateTable()
{
    // Names left from an earlier export would influence the new ones.
    Names.clear();
    TSQLExporter::CreateTable();
    // The insert matches the columns by the same names.
    Names.clear();
}

void TDBaseExporter::ExportRecord()
{
    Names.clear();
    TSQLExporter::ExportRecord();
}

std::unique_ptr<TCustomExporter> CreateSQLExporter() { return std::make_unique<TSQLExporter>(); }
std::unique_ptr<TCustomExporter> CreateTextExporter() { return std::make_unique<TTextExporter>(); }
std::unique_ptr<TCustomExporter> CreateExcelExporter() { return std::make_unique<TExcelExporter>(); }
std::unique_ptr<TCustomExporter> CreateDBaseExporter() { return std::make_unique<TDBaseExporter>(); }
