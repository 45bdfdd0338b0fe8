/*
 * Moves the options, script and variables of a report between its header and the INI sections
 * REPORT and APPEARANCE. ReadStatReportOptions and WriteStatReportOptions mirror each other: a key
 * they share must keep its name and stored form in both, because the small typed readers take
 * another form as false or as the default. Script and variables pass through SplitTextLines and
 * WriteIniLines on saving and through ReadIniLines and JoinTextLines on loading. The report's
 * Kind, ShowGroups and ShowColumns must be set before the read, which depends on them.
 */
#include "orv_lib/stat/header/reportsection.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/meta/dialect.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/header/statreport.h"

#include <QtCore/QRegularExpression>

namespace reportsection_cpp {

const QString &section()
{
    // Built once on first use, then shared by the helpers below.
    static const QString s = QString::fromLatin1(kReportSection);
    return s;
}

// The stored forms of REPORT.
bool readTF(TIniFileFake &ini, const char *key, bool def)
{
    // The default goes in as its own letter, so an absent key passes the same comparison. Only a
    // capital T is true; a stored 1 or t reads as false even when def is true.
    const QString v = ini.ReadString(section(), QString::fromLatin1(key), def ? QStringLiteral("T") : QStringLiteral("F"));
    return v == QLatin1String("T");
}

bool readOne(TIniFileFake &ini, const char *key, bool def)
{
    // Only 1 counts as true, so a stored 2 is false whatever the default.
    return ini.ReadInteger(section(), QString::fromLatin1(key), def ? 1 : 0) == 1;
}

int readInt(TIniFileFake &ini, const char *key, int def)
{
    return ini.ReadInteger(section(), QString::fromLatin1(key), def);
}

// A value outside first..last reads as def.
int readRange(TIniFileFake &ini, const char *key, int def, int first, int last)
{
    const int v = readInt(ini, key, def);
    // The value is replaced, not clamped: with a range of 0 to 2 and default 0, a stored 5 gives 0
    // and not 2.
    return v < first || v > last ? def : v;
}

QString readText(TIniFileFake &ini, const char *key)
{
    return ini.ReadString(section(), QString::fromLatin1(key), QString());
}

void writeTF(TIniFileFake &ini, const char *key, bool value)
{
    ini.WriteString(section(), QString::fromLatin1(key), BoolToTF(value));
}

void writeInt(TIniFileFake &ini, const char *key, int value)
{
    ini.WriteInteger(section(), QString::fromLatin1(key), value);
}

void writeText(TIniFileFake &ini, const char *key, const QString &value)
{
    ini.WriteString(section(), QString::fromLatin1(key), value);
}

} // namespace reportsection_cpp

QString WrapIniBlanks(const QString &Value)
{
    // With a marker at each end the blanks of the value are no longer outermost, so trimming
    // cannot reach them.
    const QString m = QString::fromLatin1(kIniBlankMarker);
    return m + Value + m;
}

QString UnwrapIniBlanks(const QString &Value)
{
    // A value stored without markers comes back unchanged, so reading with Wrap also accepts plain
    // lines.
    QString r = Value;
    return r.remove(QString::fromLatin1(kIniBlankMarker));
}

QStringList SplitTextLines(const QString &Text)
{
    // Splitting an empty text would give one empty line, and the save would then write a script or
    // variables list of one line instead of leaving it out.
    if (Text.isEmpty())
        return {};
    // CR LF stands first in the pattern so that it counts as one break; matched as CR and then LF
    // it would add an empty line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = Text.split(breaks);
    // Only one empty tail is dropped: "a" with one final break gives one line, with two final
    // breaks it gives "a" and an empty line.
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// No break follows the last line, so a text that ends in one comes back from a save and load
// without it.
QString JoinTextLines(const QStringList &Lines) { return Lines.join(QStringLiteral("\r\n")); }

QStringList ReadIniLines(TIniFileFake &Ini, const QString &Section, const QString &CountKey, const QString &Prefix,
                         bool Wrap)
{
    const int count = Ini.ReadInteger(Section, CountKey, 0);
    QStringList lines;
    // Numbering starts at 0, so a count of 2 reads Prefix0 and Prefix1; a negative count gives no
    // lines.
    for (int i = 0; i < count; ++i) {
        const QString v = Ini.ReadString(Section, Prefix + QString::number(i), QString());
        lines << (Wrap ? UnwrapIniBlanks(v) : v);
    }
    return lines;
}

void WriteIniLines(TIniFileFake &Ini, const QString &Section, const QString &CountKey, const QString &Prefix,
                   const QStringList &Lines, bool Wrap)
{
    // Lines left over from a longer list are not erased here; the new count keeps ReadIniLines
    // from reaching them.
    Ini.WriteInteger(Section, CountKey, Lines.size());
    for (int i = 0; i < Lines.size(); ++i)
        Ini.WriteString(Section, Prefix + QString::number(i), Wrap ? WrapIniBlanks(Lines.at(i)) : Lines.at(i));
}

QString BoolToTF(bool Value) { return Value ? QStringLiteral("T") : QStringLiteral("F"); }

int DefaultLookupMasterFilters()
{
    const TStatAppPrmClassRegistry::TClassInfo *c = TStatAppPrmClassRegistry::RegisteredClass();
    // A registered class may leave its function unset, which gives 0 as well.
    return c && c->DefaultLookupMasterFilters ? c->DefaultLookupMasterFilters() : 0;
}

void ReadStatReportOptions(TIniFileFake &Ini, TStatReport &Report, TStatReportDefinitionKeys *Definition,
                           bool Subquery)
{
    using namespace reportsection_cpp;
    TStatReportRunOptions &o = Report.RunOptions;
    o.ForcedResultKind = 0;
    o.TopRows = readInt(Ini, "TOPROWS", 100);
    o.LoadIncrement = readInt(Ini, "CntLoadAddIncrementReq", 2000);
    o.LoadLimit = readInt(Ini, "CntLoadAddLimitReq", 0);
    o.TopRowsReport = readInt(Ini, "TOPROWS_REPORT", 500);
    // For a subquery only the switches are forced off; the row numbers TopRows and TopRowsReport
    // are still read.
    o.UseTopRows = !Subquery && readTF(Ini, "USETOPROWS", true);
    o.UseTopRowsReport = !Subquery && readTF(Ini, "USETOPROWS_REPORT", false);
    // RESULT holds the result kind (1 to 7) minus 1; a batch item's 1 reads
    // as a report result.
    const int result = readRange(Ini, "RESULT", 0, 0, 6);
    // A stored 2 gives kind 3. For a batch item a stored 1 gives kind 1 instead of 2, and saving
    // that unchanged writes 0.
    o.ResultKind = static_cast<quint8>(Report.Kind == 2 && result == 1 ? 1 : result + 1);
    o.SelectDistinct = readTF(Ini, "SELECTDISTINCT", false);
    o.SQLOptimization = readTF(Ini, "SQLOptimization", false);
    o.SelectFile = readTF(Ini, "SELECTFILE", true);
    o.PromptOnReplaceFile = readTF(Ini, "PromptOnReplaceFile", true);
    o.CustomWhere = readTF(Ini, "CustomWhere", false);
    o.FileName = readText(Ini, "FILENAME");
    o.ExcelNumbers = readTF(Ini, "EXCELNUMBERS", false);
    o.OpenExcelFileAfterSave = readTF(Ini, "OPEN_EXCEL_FILE_AFTER_SAVE", false);
    o.ExcelFitPageWide = readTF(Ini, "ExcelFitPageWide", false);
    o.RunOnSecondRO = readTF(Ini, "RunOnSecondRO", false);
    // The default is a number too, and only 1 switches the option on.
    o.UseLookupMasterFilters = readInt(Ini, "UseLookupMasterFilters", DefaultLookupMasterFilters()) == 1;
    o.EmptyOnVoidFilter = readOne(Ini, "EMPTY_ON_VOIDFILTER", false);
    o.ADOExportTypeName = readText(Ini, "ADOExportTypeName");
    o.JoinHint = readText(Ini, "JoinHint");
    o.GroupHint = readText(Ini, "GroupHint");
    o.UnionHint = readText(Ini, "UnionHint");
    // The range check comes before the narrowing to eight bits, where a stored 257 would otherwise
    // turn into 1.
    o.NoLock = static_cast<quint8>(readRange(Ini, "NoLock", 0, 0, 2));
    o.ExportOnlyVisibleFields = readOne(Ini, "ExportOnlyVisibleFields", false);
    o.UseFastReport = readOne(Ini, "UseFastReport", false);
    o.MaxDOP = readInt(Ini, "MaxDOP", 0);
    const QString appearance = QString::fromLatin1(kAppearanceSection);
    o.ShowGroups = Ini.ReadInteger(appearance, QStringLiteral("GROUPS"), o.ShowGroups ? 1 : 0) == 1;
    o.ShowColumns = Ini.ReadInteger(appearance, QStringLiteral("COLUMNS"), o.ShowColumns ? 1 : 0) == 1;

    TInitProcInfo &p = Report.InitProc;
    // Wrap has to be true here as in the save, or the markers would end up in the script text.
    p.Script = JoinTextLines(ReadIniLines(Ini, section(), QStringLiteral("PROC_LINES"), QStringLiteral("PL"), true));
    p.ProcTitle = readText(Ini, "PROC_TITLE");
    // Anything but A, in either letter case, means no automatic run, and so does a missing key.
    p.AutoRun = readText(Ini, "PROC_MODE").compare(QLatin1String("A"), Qt::CaseInsensitive) == 0;
    p.UseProcTempTableResult = readOne(Ini, "USE_PROC_TEMP_TABLE_RESULT", false);
    p.ExtResultFile = readText(Ini, "EXT_RESULT_FILE");
    p.Variables = JoinTextLines(ReadIniLines(Ini, section(), QStringLiteral("VARS_LINES"), QStringLiteral("VL"), true));
    // This flag has no key of its own: it follows from whether the section TEMP_TABLES holds
    // anything.
    p.HasTempTables = !Ini.IsSectionEmpty(QStringLiteral("TEMP_TABLES"));

    if (Definition) {
        Definition->LookupTable = readText(Ini, "LookupTable");
        Definition->ConvertParamsIntoVarsState = readRange(Ini, "ConvertParamsIntoVarsState", 0, 0, 2);
        Definition->SaveBinary = readOne(Ini, "SAVE_BINARY", false);
        Definition->FilterID = readInt(Ini, "FilterID", 1);
    }
}

void WriteStatReportOptions(TIniFileFake &Ini, const TStatReport &Report, const TStatReportDefinitionKeys &Definition)
{
    using namespace reportsection_cpp;
    const TStatReportRunOptions &o = Report.RunOptions;
    const TInitProcInfo &p = Report.InitProc;
    const QString appearance = QString::fromLatin1(kAppearanceSection);
    Ini.WriteInteger(appearance, QStringLiteral("GROUPS"), o.ShowGroups ? 1 : 0);
    Ini.WriteInteger(appearance, QStringLiteral("COLUMNS"), o.ShowColumns ? 1 : 0);

    WriteHeader(Report, Ini);
    writeText(Ini, "UPDATE_TABLE", Report.UpdateTable);
    writeInt(Ini, "TOPROWS", o.TopRows);
    writeInt(Ini, "CntLoadAddIncrementReq", o.LoadIncrement);
    writeInt(Ini, "CntLoadAddLimitReq", o.LoadLimit);
    writeInt(Ini, "TOPROWS_REPORT", o.TopRowsReport);
    // Reverses the shift of the read, so kinds 1 to 7 are stored as 0 to 6. A kind of 0 would be
    // stored as -1, which reads back as kind 1.
    writeInt(Ini, "RESULT", o.ResultKind - 1);
    const QStringList script = SplitTextLines(p.Script);
    // The title, the mode and the result settings are saved only along with a script; without one
    // their header values are not written.
    if (!script.isEmpty()) {
        WriteIniLines(Ini, section(), QStringLiteral("PROC_LINES"), QStringLiteral("PL"), script, true);
        writeText(Ini, "PROC_TITLE", p.ProcTitle);
        writeText(Ini, "PROC_MODE", p.AutoRun ? QStringLiteral("A") : QStringLiteral("M"));
        writeInt(Ini, "USE_PROC_TEMP_TABLE_RESULT", p.UseProcTempTableResult ? 1 : 0);
        writeText(Ini, "EXT_RESULT_FILE", p.ExtResultFile);
    }
    const QStringList vars = SplitTextLines(p.Variables);
    if (!vars.isEmpty())
        WriteIniLines(Ini, section(), QStringLiteral("VARS_LINES"), QStringLiteral("VL"), vars, true);
    // The choice between 1/0 and T/F follows the reader of each key: a T stored here would be no
    // number and read back as false.
    writeInt(Ini, "SAVE_BINARY", Definition.SaveBinary ? 1 : 0);
    writeInt(Ini, "EMPTY_ON_VOIDFILTER", o.EmptyOnVoidFilter ? 1 : 0);
    writeTF(Ini, "SQLOptimization", o.SQLOptimization);
    writeTF(Ini, "SELECTFILE", o.SelectFile);
    writeTF(Ini, "CustomWhere", o.CustomWhere);
    writeText(Ini, "FILENAME", o.FileName);
    writeTF(Ini, "PromptOnReplaceFile", o.PromptOnReplaceFile);
    writeText(Ini, "LookupTable", Definition.LookupTable);
    writeTF(Ini, "EXCELNUMBERS", o.ExcelNumbers);
    writeTF(Ini, "OPEN_EXCEL_FILE_AFTER_SAVE", o.OpenExcelFileAfterSave);
    writeTF(Ini, "ExcelFitPageWide", o.ExcelFitPageWide);
    writeTF(Ini, "RunOnSecondRO", o.RunOnSecondRO);
    writeInt(Ini, "UseLookupMasterFilters", o.UseLookupMasterFilters ? 1 : 0);
    // A report loaded as a subquery has both switches false, so F is stored for them unless they
    // were set since.
    writeTF(Ini, "USETOPROWS", o.UseTopRows);
    writeTF(Ini, "USETOPROWS_REPORT", o.UseTopRowsReport);
    // Identifiers continue from this number after the next load; without the key they would start
    // again at 1.
    writeInt(Ini, "FilterID", Definition.FilterID);
    writeText(Ini, "JoinHint", o.JoinHint);
    writeText(Ini, "GroupHint", o.GroupHint);
    writeText(Ini, "UnionHint", o.UnionHint);
    // Written without a range check, but a value above 2 reads back as 0.
    writeInt(Ini, "NoLock", o.NoLock);
    writeText(Ini, "ADOExportTypeName", o.ADOExportTypeName);
    writeInt(Ini, "ConvertParamsIntoVarsState", Definition.ConvertParamsIntoVarsState);
    writeInt(Ini, "UseFastReport", o.UseFastReport ? 1 : 0);
    writeInt(Ini, "ExportOnlyVisibleFields", o.ExportOnlyVisibleFields ? 1 : 0);
    writeInt(Ini, "MaxDOP", o.MaxDOP);
    writeTF(Ini, "SELECTDISTINCT", o.SelectDistinct);
}
