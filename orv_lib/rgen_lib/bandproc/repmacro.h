#pragma once
// SQL macros of a report: a sheet of the template workbook (MacroSheet,
// "[<workbook file>:]<sheet>") lists them, the name in column 1 ("%NAME")
// and the SQL in column 3.  A band whose alias names a macro iterates the
// macro's result; a field "CALC.%NAME.FIELD" shows a field of its current
// record.  Parameters of the SQL take run parameters ("PRM.<name>"),
// calculated fields ("CALC.<name>") or fields of the report's data sets
// ("<alias>.<field>"); "SUM[<alias>.<field>]" in the SQL is the sum of that
// field over the data set.  Templates are trusted files of the report
// folder, so their SQL runs as written; values go in as parameters, sums as
// numbers.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <map>
#include <memory>

class TDataSet;
class TLightQuery;
class TMacroInfo;
class TReportProcessor;

// A report printed in a group needs the %EXCEL_FILE_NAME macro and its
// macro sheet has none.
class EExcelFileMacroException : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EExcelFileMacroException"); }
    [[noreturn]] void Raise() const override { throw *this; }
    Exception *Clone() const override { return new EExcelFileMacroException(*this); }
};

class TRepMacro
{
public:
    explicit TRepMacro(TReportProcessor *owner);
    ~TRepMacro();
    TRepMacro(const TRepMacro &) = delete;
    TRepMacro &operator=(const TRepMacro &) = delete;

    // The macro's result (opened), none when the macro sheet has no such
    // macro.  A failing query leaves its SQL in rep_bad.sql and raises.
    TDataSet *ExecuteSqlMacro(const QString &name);
    // "CALC.%NAME.FIELD" / "CALC.$NAME.FIELD"; false when it does not apply.
    bool GetCalcValue(const QString &alias, const QString &field, QVariant &value, QString &text);
    void Clear();
    // Whether the macro sheet lists the macro (name with its "%").
    bool HasMacro(const QString &name);
    // Where rep_bad.sql is written: the program's folder when writable,
    // else the user's settings folder.
    static QString BadSqlFileName();

private:
    void readTable();
    QString sumOverDataSet(const QString &alias, const QString &field);
    TReportProcessor *owner_;
    std::unique_ptr<TMacroInfo> table_;
    QString sheetFor_, fileFor_;
    std::map<QString, std::unique_ptr<TLightQuery>> queries_;
};
