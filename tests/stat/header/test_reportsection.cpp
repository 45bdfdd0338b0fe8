// The keys of a definition file's REPORT section as the header and its run
// options read them: absent, valid, malformed and out of range.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/meta/dialect.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/header/reportsection.h"
#include "orv_lib/stat/header/statreport.h"
#include "tests/stat/header/stat_fixture.h"

#include <functional>

namespace {

// Writes small definition files into the temporary roots and checks what the header and option
// readers make of them, then writes options out and reads them back. Read stores the given lines
// as Stat/rep.ini, runs ReadStatReportHeader and hands the resulting report to
// ReadStatReportOptions, so a test sees the work of both. Keys that belong to the definition
// rather than to the report arrive in TStatReportDefinitionKeys. The ini cache outlives a single
// reader, so it is released before a path is read again with new text.
class ReportSectionTest : public test_support::StatRootsTest
{
protected:
    // The header and run options of a definition file whose REPORT section
    // holds the lines.
    std::unique_ptr<TStatReport> Read(const QString &lines, TStatReportDefinitionKeys *definition = nullptr)
    {
        // Each call rewrites the same rep.ini; text still cached from the previous call could
        // otherwise answer for the new lines.
        FreeIniFileCash();
        // The text is stored in code page 1251, as the Cyrillic cases need. The lines follow the
        // section line directly, so a case can also open a second section, as the one with
        // [TEMP_TABLES] does.
        const QString file =
            Put(QStringLiteral("Stat/rep.ini"), Cp1251::encode(QStringLiteral("[REPORT]\r\n") + lines + QStringLiteral("\r\n")));
        TIniFileFake ini(file);
        std::unique_ptr<TStatReport> r = ReadStatReportHeader(nullptr, ini);
        ReadStatReportOptions(ini, *r, definition);
        return r;
    }
};

// One row of the table. Field takes both result objects because a key may land in the report or in
// the definition keys.
struct KeyCase {
    const char *Lines;
    std::function<int(const TStatReport &, const TStatReportDefinitionKeys &)> Field;
    int Expected;
};

// The cast to int lets booleans and numbers share one table, and the void casts quiet the warning
// about the parameter a row does not use. An expression with a comma outside parentheses would be
// split into two macro arguments.
#define FIELD(expr) [](const TStatReport &r, const TStatReportDefinitionKeys &d) -> int { (void)r; (void)d; return int(expr); }

// A malformed or out-of-range number falls back to the key's default, which need not be zero:
// TOPROWS=abc gives 100 and CntLoadAddIncrementReq=many gives 2000. The rows with empty text pin
// those defaults down.
TEST_F(ReportSectionTest, EveryKeyAbsentValidMalformedAndOutOfRange)
{
    // Flags have two spellings that do not mix: LOCKED takes T or t and reads 1 as false, while
    // UseFastReport takes 1 and reads T as false. A flag that is present but misspelled is false
    // even where the default is true, so USETOPROWS=1 gives 0. RESULT is stored one below
    // ResultKind: 6 reads as 7, and 9 is out of range and gives 1. With kind 2, RESULT=1 gives 1
    // instead of 2, while RESULT=2 still gives 3.
    const KeyCase cases[] = {
        {"", FIELD(r.Kind), 0},
        {"ReportKind=2", FIELD(r.Kind), 2},
        {"ReportKind=7", FIELD(r.Kind), 0},
        {"ReportKind=-1", FIELD(r.Kind), 0},
        {"ReportKind=two", FIELD(r.Kind), 0},
        {"", FIELD(r.GroupID), 0},
        {"GROUP_ID=15", FIELD(r.GroupID), 15},
        {"GROUP_ID=abc", FIELD(r.GroupID), 0},
        {"", FIELD(r.Locked), 0},
        {"LOCKED=T", FIELD(r.Locked), 1},
        {"LOCKED=t", FIELD(r.Locked), 1},
        {"LOCKED=1", FIELD(r.Locked), 0},
        {"", FIELD(r.Version), 1},
        {"VERSION=4", FIELD(r.Version), 4},
        {"VERSION=v4", FIELD(r.Version), 1},
        {"", FIELD(r.RunOptions.UseFastReport), 0},
        {"UseFastReport=1", FIELD(r.RunOptions.UseFastReport), 1},
        {"UseFastReport=2", FIELD(r.RunOptions.UseFastReport), 0},
        {"UseFastReport=T", FIELD(r.RunOptions.UseFastReport), 0},
        {"MaxDOP=8", FIELD(r.RunOptions.MaxDOP), 8},
        {"MaxDOP=x", FIELD(r.RunOptions.MaxDOP), 0},
        {"", FIELD(r.RunOptions.TopRows), 100},
        {"TOPROWS=25", FIELD(r.RunOptions.TopRows), 25},
        {"TOPROWS=abc", FIELD(r.RunOptions.TopRows), 100},
        {"", FIELD(r.RunOptions.LoadIncrement), 2000},
        {"CntLoadAddIncrementReq=50", FIELD(r.RunOptions.LoadIncrement), 50},
        {"CntLoadAddIncrementReq=many", FIELD(r.RunOptions.LoadIncrement), 2000},
        {"", FIELD(r.RunOptions.LoadLimit), 0},
        {"CntLoadAddLimitReq=10", FIELD(r.RunOptions.LoadLimit), 10},
        {"", FIELD(r.RunOptions.TopRowsReport), 500},
        {"TOPROWS_REPORT=7", FIELD(r.RunOptions.TopRowsReport), 7},
        {"TOPROWS_REPORT=x", FIELD(r.RunOptions.TopRowsReport), 500},
        {"", FIELD(r.RunOptions.UseTopRows), 1},
        {"USETOPROWS=F", FIELD(r.RunOptions.UseTopRows), 0},
        {"USETOPROWS=1", FIELD(r.RunOptions.UseTopRows), 0},
        {"", FIELD(r.RunOptions.UseTopRowsReport), 0},
        {"USETOPROWS_REPORT=T", FIELD(r.RunOptions.UseTopRowsReport), 1},
        {"", FIELD(r.RunOptions.ResultKind), 1},
        {"RESULT=1", FIELD(r.RunOptions.ResultKind), 2},
        {"RESULT=6", FIELD(r.RunOptions.ResultKind), 7},
        {"RESULT=9", FIELD(r.RunOptions.ResultKind), 1},
        {"RESULT=grid", FIELD(r.RunOptions.ResultKind), 1},
        {"ReportKind=2\r\nRESULT=1", FIELD(r.RunOptions.ResultKind), 1},
        {"ReportKind=2\r\nRESULT=2", FIELD(r.RunOptions.ResultKind), 3},
        {"", FIELD(r.RunOptions.SelectDistinct), 0},
        {"SELECTDISTINCT=T", FIELD(r.RunOptions.SelectDistinct), 1},
        {"SQLOptimization=T", FIELD(r.RunOptions.SQLOptimization), 1},
        {"", FIELD(r.RunOptions.SelectFile), 1},
        {"SELECTFILE=F", FIELD(r.RunOptions.SelectFile), 0},
        {"", FIELD(r.RunOptions.PromptOnReplaceFile), 1},
        {"PromptOnReplaceFile=F", FIELD(r.RunOptions.PromptOnReplaceFile), 0},
        {"CustomWhere=T", FIELD(r.RunOptions.CustomWhere), 1},
        {"EXCELNUMBERS=T", FIELD(r.RunOptions.ExcelNumbers), 1},
        {"OPEN_EXCEL_FILE_AFTER_SAVE=T", FIELD(r.RunOptions.OpenExcelFileAfterSave), 1},
        {"ExcelFitPageWide=T", FIELD(r.RunOptions.ExcelFitPageWide), 1},
        {"", FIELD(r.RunOptions.RunOnSecondRO), 0},
        {"RunOnSecondRO=T", FIELD(r.RunOptions.RunOnSecondRO), 1},
        {"", FIELD(r.RunOptions.UseLookupMasterFilters), 0},
        {"UseLookupMasterFilters=1", FIELD(r.RunOptions.UseLookupMasterFilters), 1},
        {"UseLookupMasterFilters=T", FIELD(r.RunOptions.UseLookupMasterFilters), 0},
        {"", FIELD(r.RunOptions.EmptyOnVoidFilter), 0},
        {"EMPTY_ON_VOIDFILTER=1", FIELD(r.RunOptions.EmptyOnVoidFilter), 1},
        {"EMPTY_ON_VOIDFILTER=T", FIELD(r.RunOptions.EmptyOnVoidFilter), 0},
        {"", FIELD(r.RunOptions.NoLock), 0},
        {"NoLock=2", FIELD(r.RunOptions.NoLock), 2},
        {"NoLock=3", FIELD(r.RunOptions.NoLock), 0},
        {"NoLock=-1", FIELD(r.RunOptions.NoLock), 0},
        {"ExportOnlyVisibleFields=1", FIELD(r.RunOptions.ExportOnlyVisibleFields), 1},
        {"", FIELD(d.ConvertParamsIntoVarsState), 0},
        {"ConvertParamsIntoVarsState=2", FIELD(d.ConvertParamsIntoVarsState), 2},
        {"ConvertParamsIntoVarsState=5", FIELD(d.ConvertParamsIntoVarsState), 0},
        {"SAVE_BINARY=1", FIELD(d.SaveBinary), 1},
        {"", FIELD(d.FilterID), 1},
        {"FilterID=12", FIELD(d.FilterID), 12},
        {"FilterID=next", FIELD(d.FilterID), 1},
        {"", FIELD(r.InitProc.AutoRun), 0},
        {"PROC_MODE=a", FIELD(r.InitProc.AutoRun), 1},
        {"PROC_MODE=M", FIELD(r.InitProc.AutoRun), 0},
        {"USE_PROC_TEMP_TABLE_RESULT=1", FIELD(r.InitProc.UseProcTempTableResult), 1},
        {"", FIELD(r.InitProc.HasTempTables), 0},
        {"[TEMP_TABLES]\r\n#T1=ID INT", FIELD(r.InitProc.HasTempTables), 1},
    };
    for (const KeyCase &c : cases) {
        // Fresh keys for each row, so that a value read by an earlier row cannot pass for a later
        // row's default.
        TStatReportDefinitionKeys d;
        const std::unique_ptr<TStatReport> r = Read(QString::fromLatin1(c.Lines), &d);
        EXPECT_EQ(c.Field(*r, d), c.Expected) << c.Lines;
    }
}

#undef FIELD

TEST_F(ReportSectionTest, TextsReadAsStoredAndTheTitleDefaultsToTheName)
{
    // With no keys at all the name comes from the file name without its extension, and the report
    // name and title fall back to it.
    std::unique_ptr<TStatReport> r = Read(QString());
    EXPECT_EQ(r->Name, QStringLiteral("rep"));
    EXPECT_EQ(r->ReportName, QStringLiteral("rep"));
    EXPECT_EQ(r->Title, QStringLiteral("rep"));
    EXPECT_TRUE(r->Comment.isEmpty());

    TStatReportDefinitionKeys d;
    r = Read(QStringLiteral("REPORT_NAME=Визиты\r\nCOMMENT=для врачей\r\nFILENAME=C:\\OUT\\a.dbf\r\n"
                            "JoinHint=LOOP\r\nGroupHint=HASH\r\nUnionHint=CONCAT\r\nADOExportTypeName=CSV\r\n"
                            "EXT_RESULT_FILE=res.txt\r\nPROC_TITLE=Подготовка\r\nLookupTable=PATIENTS"),
             &d);
    EXPECT_EQ(r->ReportName, QStringLiteral("Визиты"));
    EXPECT_EQ(r->Comment, QStringLiteral("для врачей"));
    EXPECT_EQ(r->RunOptions.FileName, QStringLiteral("C:\\OUT\\a.dbf"));
    EXPECT_EQ(r->RunOptions.JoinHint + r->RunOptions.GroupHint + r->RunOptions.UnionHint,
              QStringLiteral("LOOPHASHCONCAT"));
    EXPECT_EQ(r->RunOptions.ADOExportTypeName, QStringLiteral("CSV"));
    EXPECT_EQ(r->InitProc.ExtResultFile, QStringLiteral("res.txt"));
    EXPECT_EQ(r->InitProc.ProcTitle, QStringLiteral("Подготовка"));
    EXPECT_EQ(d.LookupTable, QStringLiteral("PATIENTS"));
}

TEST_F(ReportSectionTest, TheRegisteredFrameClassGivesTheLookupMasterFilterDefault)
{
    // While a class is registered, the absent key takes its default from it: true here, against 0
    // in the table test, which registers none. A stored 0 still wins over that default.
    TStatAppPrmClassRegistry::RegisterClass({QStringLiteral("TfrmCurrency"), [] { return true; }, [] { return 1; }});
    const bool absent = Read(QString())->RunOptions.UseLookupMasterFilters;
    const bool stored = Read(QStringLiteral("UseLookupMasterFilters=0"))->RunOptions.UseLookupMasterFilters;
    // The registration is made through static calls and is not undone by the fixture, so it has to
    // be removed here; a later test would otherwise meet the changed default.
    TStatAppPrmClassRegistry::UnregisterClass();
    EXPECT_TRUE(absent);
    EXPECT_FALSE(stored);
}

TEST_F(ReportSectionTest, ScriptAndVariablesLinesLoseTheMarkerAndKeepTheirBlanks)
{
    // PROC_LINES and VARS_LINES give the number of lines, counted from PL0 and VL0. The marks keep
    // outer blanks from being trimmed with the value, and they are removed wherever they stand:
    // PL2 also loses the one in its middle and becomes FROM x y.
    const std::unique_ptr<TStatReport> r =
        Read(QStringLiteral("PROC_LINES=3\r\nPL0=^@^  SELECT 1^@^\r\nPL1=^@^^@^\r\nPL2=^@^FROM x ^@^y^@^\r\n"
                            "VARS_LINES=1\r\nVL0=^@^ @D DATETIME ^@^"));
    // PL1 holds only two marks and becomes an empty line, so two line breaks meet; none follows
    // the last line.
    EXPECT_EQ(r->InitProc.Script, QStringLiteral("  SELECT 1\r\n\r\nFROM x y"));
    EXPECT_EQ(r->InitProc.Variables, QStringLiteral(" @D DATETIME "));
}

TEST_F(ReportSectionTest, WrittenOptionsReadBackAsTheyWere)
{
    auto r = std::make_unique<TStatReport>();
    r->Name = QStringLiteral("rep");
    r->ReportName = QStringLiteral("Визиты");
    r->Kind = 2;
    r->Version = 5;
    r->GroupID = 3;
    r->Comment = QStringLiteral("note");
    TStatReportRunOptions &o = r->RunOptions;
    o.ShowGroups = o.ShowColumns = o.CustomWhere = o.UseLookupMasterFilters = true;
    o.UseTopRows = o.UseTopRowsReport = o.SelectDistinct = o.SQLOptimization = true;
    o.TopRows = 10, o.LoadLimit = 20, o.LoadIncrement = 30, o.TopRowsReport = 40, o.MaxDOP = 4;
    o.EmptyOnVoidFilter = o.RunOnSecondRO = o.SelectFile = o.ExcelNumbers = true;
    // Set against its default of true, so that a key left unwritten would read back differently.
    o.PromptOnReplaceFile = false;
    o.ResultKind = 6;
    o.FileName = QStringLiteral("out.csv");
    o.ADOExportTypeName = QStringLiteral("CSV");
    o.GroupHint = QStringLiteral("HASH GROUP");
    o.UnionHint = QStringLiteral("CONCAT UNION");
    o.JoinHint = QStringLiteral("LOOP");
    o.NoLock = 2;
    o.UseFastReport = o.ExportOnlyVisibleFields = o.OpenExcelFileAfterSave = o.ExcelFitPageWide = true;
    TInitProcInfo &p = r->InitProc;
    p.Script = QStringLiteral("  SELECT 1\r\n\tFROM T  ");
    p.ProcTitle = QStringLiteral("prep");
    p.AutoRun = p.UseProcTempTableResult = true;
    p.ExtResultFile = QStringLiteral("x.txt");
    p.Variables = QStringLiteral(" @A INT\r\n @B INT");
    const TStatReportDefinitionKeys keys{QStringLiteral("PATIENTS"), 2, true, 9};

    const QString file = Root() + QStringLiteral("Stat/out.ini");
    QDir().mkpath(Root() + QStringLiteral("Stat"));
    {
        // The inner scope ends the writing object before the cache is released, so the reading
        // below begins with a new one.
        TIniFileFake ini(file);
        WriteStatReportOptions(ini, *r, keys);
    }
    // Without this the values could come back from memory and prove nothing about the stored file.
    FreeIniFileCash();
    TIniFileFake ini(file);
    std::unique_ptr<TStatReport> back = ReadStatReportHeader(nullptr, ini);
    TStatReportDefinitionKeys backKeys;
    ReadStatReportOptions(ini, *back, &backKeys);
    // Whole structures are compared, so an option that is written but not read, or the reverse,
    // fails here once its value differs from the default.
    EXPECT_EQ(back->RunOptions, r->RunOptions);
    EXPECT_EQ(back->InitProc, r->InitProc);
    EXPECT_EQ(backKeys, keys);
    EXPECT_EQ(back->Kind, 2);
    EXPECT_EQ(back->Version, 5);
    EXPECT_EQ(back->GroupID, 3);
    EXPECT_EQ(back->Comment, QStringLiteral("note"));
    // ResultKind 6 is stored as 5, the reverse of the shift made on reading.
    EXPECT_EQ(ini.ReadString(QStringLiteral("REPORT"), QStringLiteral("RESULT"), QString()), QStringLiteral("5"));
    // The script is split at its line breaks; the second line, index 1, is wrapped in marks that
    // keep its tab and trailing blanks.
    EXPECT_EQ(ini.ReadString(QStringLiteral("REPORT"), QStringLiteral("PL1"), QString()),
              QStringLiteral("^@^\tFROM T  ^@^"));
}

TEST_F(ReportSectionTest, NoScriptNoVariablesWriteNoneOfTheirKeys)
{
    TStatReport r;
    // A title and auto-run are set so that the missing keys follow from the empty script and not
    // from default values.
    r.InitProc.ProcTitle = QStringLiteral("unused");
    r.InitProc.AutoRun = true;
    const QString file = Root() + QStringLiteral("Stat/none.ini");
    QDir().mkpath(Root() + QStringLiteral("Stat"));
    TIniFileFake ini(file);
    WriteStatReportOptions(ini, r, TStatReportDefinitionKeys());
    // ValueExists tells an absent key from one stored empty, which reading with an empty default
    // could not.
    for (const char *key : {"PROC_LINES", "PROC_TITLE", "PROC_MODE", "USE_PROC_TEMP_TABLE_RESULT", "VARS_LINES"})
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("REPORT"), QString::fromLatin1(key))) << key;
}

TEST_F(ReportSectionTest, ASubqueryNeverLimitsItsRows)
{
    // The file asks for both limits; the last argument of the reader marks a subquery and
    // overrides them. The definition keys may be null.
    const QString file = Put(QStringLiteral("Stat/sub.ini"), "[REPORT]\r\nUSETOPROWS=T\r\nUSETOPROWS_REPORT=T\r\n");
    TIniFileFake ini(file);
    TStatReport r;
    ReadStatReportOptions(ini, r, nullptr, true);
    EXPECT_FALSE(r.RunOptions.UseTopRows);
    EXPECT_FALSE(r.RunOptions.UseTopRowsReport);
}

} // namespace
