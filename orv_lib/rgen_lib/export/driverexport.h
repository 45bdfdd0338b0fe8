#pragma once
// Driver exporters: the data set goes into a table of a database reached
// through a connection string of the format (the stand-in or an ODBC data
// source): the table is dropped, created and filled with one insert per
// record, in one transaction.  "%FileName%" and "%FilePath%" in the
// connection string stand for the chosen export file.  Names go into the
// statements as identifiers, values as parameters.  The Windows Jet text,
// Excel and dBase drivers do not exist here and are refused by name.

#include "orv_lib/rgen_lib/export/adoexport.h"

#include <QtCore/QStringList>

#include <memory>

class TADOConnection;
class TADOCommand;

class TSQLExporter : public TCustomExporter
{
public:
    TSQLExporter();
    ~TSQLExporter() override;

    void WriteData() override;
    static TConnectionStringSettings GetConnectionStringSettings();

    // Type names of the SQL Server dialect that every provider here (the
    // stand-in, SQL Server through ODBC) speaks.
    virtual QString MemoType() { return QStringLiteral("text"); }
    virtual QString IntegerType() { return QStringLiteral("integer"); }
    virtual QString LogicalType() { return QStringLiteral("bit"); }
    virtual QString FloatType() { return QStringLiteral("float"); }
    virtual QString CurrencyType() { return QStringLiteral("money"); }
    virtual QString DateTimeType() { return QStringLiteral("datetime"); }
    virtual QString StringType() { return QStringLiteral("varchar"); }
    // "<name> <type>", the name as an identifier; texts as varchar of the
    // field's size (text beyond 8000).
    virtual QString FieldDefinition(TField *field);
    virtual QString FieldName(TField *field);
    // The export file's name without folder and extension.
    virtual QString TableName();
    virtual void CreateTable();
    virtual void ExportRecord();
    // Drops the table, ignoring failures.
    virtual void DropTable();
    virtual void PrepareConnectionString();
    virtual void BeforePost() {}

protected:
    // Runs one statement; a failure carries the statement's text.
    void runDDL(const QString &sql);
    std::unique_ptr<TADOConnection> Connection;
    TADOCommand *Command = nullptr;
    // The insert of one record: the table's columns matched by name.
    TADOCommand *Insert = nullptr;
    QList<TField *> insertFields_;
    void prepareInsert();
};

class TTextExporter : public TSQLExporter
{
public:
    // The file name without folder, its extension replaced by "#txt".
    QString TableName() override;
};

class TExcelExporter : public TSQLExporter
{
public:
    QString CurrencyType() override { return FloatType(); }
};

class TDBaseExporter : public TSQLExporter
{
public:
    QString FieldDefinition(TField *field) override;
    // The short dBase name (ten characters).
    QString FieldName(TField *field) override;
    void CreateTable() override;
    void ExportRecord() override;
    QStringList Names;
};

// Raises when the connection string names a Windows-only driver.
void CheckExportProvider(const QString &connectionString);

std::unique_ptr<TCustomExporter> CreateSQLExporter();
std::unique_ptr<TCustomExporter> CreateTextExporter();
std::unique_ptr<TCustomExporter> CreateExcelExporter();
std::unique_ptr<TCustomExporter> CreateDBaseExporter();
