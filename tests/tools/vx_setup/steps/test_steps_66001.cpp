// The DATABASE steps from 66001 on: the kernel check, the guards, the event
// types' lookup file, the temporary write-off table, the write-off delete
// trigger, the messaging module, the amount in words and currency
// functions, the contract rates, the reservation trigger and the schema the
// steps leave.
//
// The protected patient groups (VIP_GROUPS, VIP_DENY_MODELS), the cancel
// and block marks of FM_BILLDET and the write-off tables (DM_MEDS_WRITEOFF,
// DM_MEDS_WRITEOFF_TRANSFERS) come from the steps up to 65098; a program
// without those steps gets them from here, declared as those steps declare
// them (the write-off transfers with their first delete part, which 66014
// replaces).
#include "tests/tools/vx_setup/steps/steprows.h"

#include "tools/vx_setup/modules/msgsetup.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/database/s06/steps_66001.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace test_steps_66001_cpp {

// ------------------------------------------------------------ preconditions

const QStringList WriteoffSumLines(const char *source)
{
    return {"  update dm_meds_writeoff set quantity_provided=IsNull(ps.cs, 0)",
            "  from dm_meds_writeoff mw,",
            "  (select dm_meds_writeoff_ID, sum(Quantity) as cs",
            "  from dm_meds_writeoff_transfers",
            "  where dm_meds_writeoff_ID in",
            QStringLiteral("  (select distinct dm_meds_writeoff_ID from %1)").arg(QLatin1String(source)),
            "  group by dm_meds_writeoff_ID",
            "  ) ps",
            "  where ps.dm_meds_writeoff_ID=mw.dm_meds_writeoff_ID"};
}

void SetVersion65098(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("VIP_DENY_MODELS", "Наборы недоступных записей VIP досье")
        .AddField("VIP_DENY_MODELS_ID", st::Autoinc, "R")
        .Pk("VIP_DENY_MODELS_ID")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("LABEL", st::String(255), "", "Наименование");
    b.CreateTable("VIP_GROUPS", "Группы VIP")
        .AddField("VIP_GROUPS_ID", st::Autoinc, "R")
        .Pk("VIP_GROUPS_ID")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("LABEL", st::String(255), "", "Наименование")
        .AddField("NOTE", st::Memo, "", "Примечание");
    b.AlterTable("FM_BILLDET")
        .AddField("CANCEL", st::Logical, "", "Отменена")
        .AddField("BLOCKED", st::Logical, "", "Заблокирована");
    b.CreateTable("DM_MEDS_WRITEOFF")
        .AddField("DM_MEDS_WRITEOFF_ID", st::Autoinc, "R")
        .Pk("DM_MEDS_WRITEOFF_ID")
        .AddField("FM_BILLDET_ID", st::Integer)
        .Link("FM_BILLDET_ID", "FM_BILLDET", daCascade, "", "Деталировка в талоне")
        .AddField("DM_SERV_MEDS_ID", st::Integer)
        .Link("DM_SERV_MEDS_ID", "DM_SERV_MEDS", daCascade, "", "Затраты в составах")
        .AddField("QUANTITY_TOTAL", st::Numeric(10, 4), "R", "Общее количество")
        .AddField("QUANTITY_PROVIDED", st::Numeric(10, 4), "R", "Обеспеченное количество");
    b.CreateTable("DM_MEDS_WRITEOFF_TRANSFERS")
        .AddField("DM_MEDS_WRITEOFF_TRANSFERS_ID", st::Autoinc, "R")
        .Pk("DM_MEDS_WRITEOFF_TRANSFERS_ID")
        .AddField("DM_MEDS_WRITEOFF_ID", st::Integer)
        .Link("DM_MEDS_WRITEOFF_ID", "DM_MEDS_WRITEOFF", daCascade, "", "Ссылка на списываемую затрату")
        .AddField("DM_TRANSFERS_ID", st::Integer)
        .Link("DM_TRANSFERS_ID", "DM_TRANSFERS", daCascade, "", "Движение по складу")
        .AddField("QUANTITY", st::Numeric(10, 4))
        .TriggerLines(tpInsertBody, WriteoffSumLines("inserted"))
        .TriggerLines(tpUpdateBody, WriteoffSumLines("inserted"))
        .TriggerLines(tpDeleteBody, WriteoffSumLines("deleted"));
}

// With the alias KERNEL_CHECK_TEST in CACHESYS the kernel's stored version
// becomes the alias's VERSION, so that 66001 finds the kernel there.
void SetVersion65999(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->ExecSQL(QStringLiteral("update VERSION set VERSION = (select VERSION from CACHESYS where ALIAS = "
                                   "'KERNEL_CHECK_TEST') where MODULE = 'DBKernel' and exists (select * from CACHESYS "
                                   "where ALIAS = 'KERNEL_CHECK_TEST')"));
}

const TStepEntry Preconditions[] = {{"SetVersion65098", &SetVersion65098}};
const TStepEntry KernelCheck[] = {{"SetVersion65999", &SetVersion65999}};

QList<const TStepTable *> chainTables()
{
    static const TStepTable preconditions = StepTable("test_steps_66001.cpp", Preconditions);
    static const TStepTable kernelCheck = StepTable("test_steps_66001.cpp#kernel", KernelCheck);
    QList<const TStepTable *> tables = ProgramStepTables();
    if (!ProgramStepCatalog().FindStep(QStringLiteral("SetVersion65098")))
        tables.insert(tables.size() - 1, &preconditions);
    tables.insert(tables.size() - 1, &kernelCheck);
    return tables;
}

stepdb::TStepSnapshots &snapshots()
{
    static stepdb::TStepSnapshots s(chainTables(), QStringLiteral(ORV_STEPDB_FOLDER));
    return s;
}

class Steps66001 : public stepdb::StepRows
{
protected:
    void SetUp() override
    {
        UseSnapshots(&snapshots());
        StepRows::SetUp();
    }
    int count(const QString &sql) { return test_support::Value(access, sql).toInt(); }
    QString value(const QString &sql) { return test_support::Value(access, sql).toString(); }
    bool exists(const char *object)
    {
        return !test_support::Value(access, QStringLiteral("select object_id('%1')").arg(QLatin1String(object))).isNull();
    }
    bool hasColumn(const char *table, const char *column)
    {
        return !test_support::Value(access, QStringLiteral("select col_length('%1', '%2')")
                                                .arg(QLatin1String(table), QLatin1String(column)))
                    .isNull();
    }
    QString fldFile() const { return DatabaseFolderText() + QStringLiteral("MOTCONSU.FLD"); }
};

// ------------------------------------------------------------ kernel check

// A kernel below 8 gets its step 8; the run then stops with the text that
// asks for exclusive use, and 66001 is not recorded.  The next run finds the
// kernel at its version and goes on.  A kernel at 8 passes at once.
TEST_F(Steps66001, TheKernelCheck)
{
    const QString exclusive = QStringLiteral("Для выполнения настройки требуется монопольное подключение к базе данных. "
                                             "Это невозможно пока к базе подключены другие пользователи");
    OpenBefore(65999);
    access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('KERNEL_CHECK_TEST', 7)"));
    const stepdb::TChainRun stopped = RunTo(66001);
    ASSERT_FALSE(stopped.Ok) << stopped.Log.toStdString();
    EXPECT_TRUE(stopped.Error.contains(exclusive)) << stopped.Error.toStdString();
    EXPECT_TRUE(stopped.Log.contains(exclusive)) << stopped.Log.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 65999);
    EXPECT_EQ(count(QStringLiteral("select count(*) from CACHESYS where ALIAS = 'DATABASE#66001'")), 0);
    EXPECT_GE(StoredVersion(QStringLiteral("DBKERNEL")), steps_66001_cpp::KernelVersionNeeded);
    access.ExecSQL(QStringLiteral("delete CACHESYS where ALIAS = 'KERNEL_CHECK_TEST'"));
    runTo(66001);

    OpenBefore(65999);
    access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('KERNEL_CHECK_TEST', 8)"));
    const stepdb::TChainRun passed = RunTo(66001);
    ASSERT_TRUE(passed.Ok) << passed.Error.toStdString();
    EXPECT_FALSE(passed.Log.contains(exclusive));
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 66001);
    EXPECT_EQ(StoredVersion(QStringLiteral("DBKERNEL")), 8);
}

// ------------------------------------------------------------ guards

// A database that went through a parallel line of versions gets none of
// the guarded changes (either number of a pair is enough), and the event
// types' lookup file is not touched; the unguarded steps still run.
TEST_F(Steps66001, GuardedStepsDeclareNothing)
{
    OpenBefore(66001);
    for (int n : {62111, 65100, 65101, 65103, 62114, 65104, 65107, 62116, 65106, 65108, 65109, 65110, 65111, 65112,
                  65113, 65114, 65115, 65116})
        access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(n));
    runTo(66040);
    // (The replication tables have the columns of 66002, 66003, 66007,
    // 66016 and 66017 from their module already.)
    const struct
    {
        const char *table;
        const char *column;
    } absent[] = {{"MOTCONSU", "MOTCONSU_EVENT_TYPES_ID"}, {"DM_MEASURE", "ALTER_CODE"},
                  {"FM_PRICETYPE", "ARCHIVE"},             {"FM_PAYMODE", "ARCHIVE"},
                  {"PL_DAY", "DAY_WEEK_MONTH"},            {"FM_CONTR", "PAYMENT_TIME_SERV"},
                  {"FM_CONTR", "PAYMENT_TIME_MED"},        {"DM_PACK_MEAS", "ALTER_CODE"}};
    for (const auto &a : absent)
        EXPECT_FALSE(hasColumn(a.table, a.column)) << a.table << "." << a.column;
    for (const char *object : {"MOTCONSU_EVENT_TYPES", "MOTCONSU_EVENT_TYPES_DET", "SumInWordsRus", "SumInWordsEng",
                               "ConvertSum"})
        EXPECT_FALSE(exists(object)) << object;
    EXPECT_FALSE(QFile::exists(DatabaseFolder() + QStringLiteral("/MOTCONSU.FLD")));
    EXPECT_EQ(count(QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = 'FM_DEVISE_COURS' and FIELD_NAME = "
                                   "'COURS' and FSIZE = 20")),
              0);
    EXPECT_FALSE(value(QStringLiteral("select isnull(UPDATE_BODY, '') from METATABLE where TABLE_NAME = 'HO_RESDET'"))
                     .contains(QLatin1String("FM_PATIENTS")));
    // The unguarded ones: the protected groups, the prescription sheet, the
    // hotel tables.
    EXPECT_TRUE(hasColumn("VIP_GROUPS", "SHARE_ALL"));
    EXPECT_TRUE(exists("PR_PRESCRIPTIONS_EX_GR"));
    EXPECT_TRUE(hasColumn("HO_SETTLING_VARIANTS", "HO_RESERV_ID"));
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 66040);
}

// Either number of the event types' pair keeps 66008 to 66011 from
// declaring anything; without them the tables, the field and the file come.
TEST_F(Steps66001, EventTypesUnderEitherGuard)
{
    for (int guard : {62115, 65104, 0}) {
        SCOPED_TRACE(guard);
        OpenBefore(66008);
        if (guard)
            access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(guard));
        QFile::remove(DatabaseFolder() + QStringLiteral("/MOTCONSU.FLD"));
        runTo(66011);
        EXPECT_EQ(exists("MOTCONSU_EVENT_TYPES_DET"), guard == 0);
        EXPECT_EQ(hasColumn("MOTCONSU", "MOTCONSU_EVENT_TYPES_ID"), guard == 0);
        EXPECT_EQ(QFile::exists(DatabaseFolder() + QStringLiteral("/MOTCONSU.FLD")), guard == 0);
    }
}

// ------------------------------------------------------------ event types

// The lookup definition goes into its own section of MOTCONSU.FLD; what the
// file held stays.  The field's custom lines and the detail's caption are
// the ones of 66011 and 66010.
TEST_F(Steps66001, TheEventTypeLookupGoesIntoTheLookupFile)
{
    OpenBefore(66008);
    {
        TIniFileFake fld(fldFile());
        fld.WriteString(QStringLiteral("Fields"), QStringLiteral("PATIENTS_ID"), QStringLiteral("Пациент"));
        fld.WriteString(QStringLiteral("MOTCONSU_EVENT_TYPES_ID"), QStringLiteral("Mode"), QStringLiteral("Table"));
    }
    runTo(66011);
    TIniFileFake fld(fldFile());
    const QString s = QStringLiteral("MOTCONSU_EVENT_TYPES_ID");
    EXPECT_EQ(fld.ReadString(s, QStringLiteral("SearchTable"), QString()), QStringLiteral("MOTCONSU_EVENT_TYPES"));
    EXPECT_EQ(fld.ReadString(s, QStringLiteral("SearchKey"), QString()), QStringLiteral("MOTCONSU_EVENT_TYPES_ID"));
    EXPECT_EQ(fld.ReadString(s, QStringLiteral("SearchCodes"), QString()), QStringLiteral("CODE"));
    EXPECT_EQ(fld.ReadString(s, QStringLiteral("LabelFields"), QString()), QStringLiteral("LABEL"));
    EXPECT_EQ(fld.ReadString(s, QStringLiteral("Mode"), QString()), QStringLiteral("Table"));
    EXPECT_EQ(fld.ReadString(QStringLiteral("Fields"), QStringLiteral("PATIENTS_ID"), QString()),
              QStringLiteral("Пациент"));
    EXPECT_EQ(value(QStringLiteral("select replace(replace(CUSTOM, char(13), ''), char(10), '/') from METAFIELD where "
                                   "TABLE_NAME = 'MOTCONSU' and FIELD_NAME = 'MOTCONSU_EVENT_TYPES_ID'")),
              QStringLiteral("System=T/CanModify=F/IsVisible=T/VxType=$V16/Label=Тип события"));
}

// ------------------------------------------------------------ write-off

// The plain table of 66012 gives way to the described one of 66013; a
// database without the plain table goes on; another error of the drop
// stops the step.
TEST_F(Steps66001, TheTemporaryWriteoffTableIsMadeOnce)
{
    const auto described = [&] {
        EXPECT_EQ(count(QStringLiteral("select count(*) from sysobjects where name = 'DM_MEDS_WRITEOFF_TEMP'")), 1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from METATABLE where TABLE_NAME = 'DM_MEDS_WRITEOFF_TEMP'")), 1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from sysobjects where type = 'TR' and name in "
                                       "('tI_DM_MEDS_WRITEOFF_TEMP', 'tU_DM_MEDS_WRITEOFF_TEMP', "
                                       "'tD_DM_MEDS_WRITEOFF_TEMP')")),
                  3);
        EXPECT_TRUE(hasColumn("DM_MEDS_WRITEOFF_TEMP", "KRN_GUID"));
    };
    OpenBefore(66012);
    runTo(66012);
    EXPECT_TRUE(exists("DM_MEDS_WRITEOFF_TEMP"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from METATABLE where TABLE_NAME = 'DM_MEDS_WRITEOFF_TEMP'")), 0);
    runTo(66013);
    described();

    OpenAt(66012);
    access.ExecSQL(QStringLiteral("drop table DM_MEDS_WRITEOFF_TEMP"));
    runTo(66013);
    described();

    OpenAt(66012);
    db->InjectError(1205, 1, QStringLiteral("DROP TABLE DM_MEDS_WRITEOFF_TEMP"));
    const stepdb::TChainRun failed = RunTo(66013);
    EXPECT_FALSE(failed.Ok);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 66012);
    EXPECT_EQ(count(QStringLiteral("select count(*) from METATABLE where TABLE_NAME = 'DM_MEDS_WRITEOFF_TEMP'")), 0);
}

// After 66014 deleting a transfer takes its quantity off what the write-off
// row had provided; inserting still sums every transfer.
TEST_F(Steps66001, DeletedTransfersAreTakenOff)
{
    OpenAt(66014);
    insert(QStringLiteral("DM_MEDS_WRITEOFF"), QStringLiteral("DM_MEDS_WRITEOFF_ID,QUANTITY_TOTAL,QUANTITY_PROVIDED"),
           QStringLiteral("1,10,0"));
    for (const char *t : {"1,1,2.5", "2,1,1.5"})
        insertLive(QStringLiteral("DM_MEDS_WRITEOFF_TRANSFERS"),
                   QStringLiteral("DM_MEDS_WRITEOFF_TRANSFERS_ID,DM_MEDS_WRITEOFF_ID,QUANTITY"), QLatin1String(t));
    EXPECT_EQ(value(QStringLiteral("select convert(varchar, QUANTITY_PROVIDED) from DM_MEDS_WRITEOFF")),
              QStringLiteral("4.0000"));
    // A provided quantity set by hand shows that the delete subtracts
    // instead of summing again.
    access.ExecSQL(QStringLiteral("update DM_MEDS_WRITEOFF set QUANTITY_PROVIDED = 9"));
    access.ExecSQL(QStringLiteral("delete DM_MEDS_WRITEOFF_TRANSFERS where DM_MEDS_WRITEOFF_TRANSFERS_ID = 1"));
    EXPECT_EQ(value(QStringLiteral("select convert(varchar, QUANTITY_PROVIDED) from DM_MEDS_WRITEOFF")),
              QStringLiteral("6.5000"));
}

// ------------------------------------------------------------ messaging

// The messaging module comes at version 1; a database that has it already
// keeps its version.
TEST_F(Steps66001, TheMessagingModuleComesAtVersionOne)
{
    OpenBefore(66025);
    ASSERT_FALSE(exists("MSG_MESSAGES"));
    runTo(66025);
    EXPECT_EQ(StoredVersion(QStringLiteral("MESSAGING")), 1);
    EXPECT_TRUE(exists("MSG_MESSAGES"));
    EXPECT_TRUE(exists("MSG_RECEIVING"));

    OpenBefore(66025);
    access.SetUserTableName(QStringLiteral("MEDECINS"));
    TMessagingSetup::UpgradeTo2(&access);
    runTo(66025);
    EXPECT_EQ(StoredVersion(QStringLiteral("MESSAGING")), 2);
}

// ------------------------------------------------------------ amounts

struct TAmount
{
    int currency;
    const char *value;
    const char *words;
};

// The Russian words: units, teens, tens, hundreds, the groups and their
// forms, zero, cents with a leading zero, each currency's ending, other
// codes, negative amounts.
const TAmount Russian[] = {
    {1, "1234.56", "Одна тысяча двести тридцать четыре рубля 56 копеек"},
    {1, "0.05", "Ноль рублей 05 копеек"},
    {1, "0", "Ноль рублей 00 копеек"},
    {1, "1.01", "Один рубль 01 копейка"},
    {1, "2.02", "Два рубля 02 копейки"},
    {1, "5.11", "Пять рублей 11 копеек"},
    {1, "11.21", "Одиннадцать рублей 21 копейка"},
    {1, "14.34", "Четырнадцать рублей 34 копейки"},
    {1, "19.99", "Девятнадцать рублей 99 копеек"},
    {1, "21", "Двадцать один рубль 00 копеек"},
    {1, "112", "Сто двенадцать рублей 00 копеек"},
    {1, "999", "Девятьсот девяносто девять рублей 00 копеек"},
    {1, "2000", "Две тысячи рублей 00 копеек"},
    {1, "5000", "Пять тысяч рублей 00 копеек"},
    {1, "11000", "Одиннадцать тысяч рублей 00 копеек"},
    {1, "21000", "Двадцать одна тысяча рублей 00 копеек"},
    {1, "1000001", "Один миллион один рубль 00 копеек"},
    {1, "3000000", "Три миллиона рублей 00 копеек"},
    {1, "15000000", "Пятнадцать миллионов рублей 00 копеек"},
    {1, "2000000000", "Два миллиарда рублей 00 копеек"},
    {1, "7000000000000", "Семь триллионов рублей 00 копеек"},
    {1, "300040050.60", "Триста миллионов сорок тысяч пятьдесят рублей 60 копеек"},
    {2, "21", "Двадцать один доллар США 00 центов"},
    {2, "3.01", "Три доллара США 01 цент"},
    {2, "12.22", "Двенадцать долларов США 22 цента"},
    {3, "100.5", "Сто евро 50 центов"},
    {3, "2.03", "Два евро 03 цента"},
    {4, "17", "Семнадцать"},
    {1, "-5", "Минус Пять рублей 00 копеек"},
    {1, "-5.25", "Минус Пять рублей 25 копеек"},
    {1, "-0.5", "Минус Ноль рублей 50 копеек"},
};

const TAmount English[] = {
    {3, "2", "Two euro 00 cents"},
    {3, "1.01", "One euro 01 cent"},
    {1, "1.01", "One rouble 01 copeck"},
    {1, "0.3", "Zero roubles 30 copecks"},
    {2, "1.01", "One dollar 01 cent of USA"},
    {2, "21.5", "Twenty one dollar 50 cents of USA"},
    {2, "22.5", "Twenty two dollars 50 cents of USA"},
    {1, "113", "Hundred thirteen roubles 00 copecks"},
    {1, "245", "Two hundred forty five roubles 00 copecks"},
    {1, "19019", "Nineteen thousand nineteen roubles 00 copecks"},
    {1, "2000300", "Two million three hundred roubles 00 copecks"},
    {1, "4000000000", "Four billion roubles 00 copecks"},
    {1, "6000000000000", "Six trillion roubles 00 copecks"},
    {5, "70", "Seventy"},
    {1, "-5.25", "Minus Five roubles 25 copecks"},
};

QString wordsOf(TDBAccess &access, const char *function, const TAmount &a)
{
    return test_support::Value(access, QStringLiteral("select dbo.%1(%2, %3)")
                                           .arg(QLatin1String(function), QString::number(a.currency),
                                                QLatin1String(a.value)))
        .toString();
}

// Both versions of the words functions read every amount of the table as
// the rules give it.
TEST_F(Steps66001, AmountsInWords)
{
    for (int step : {66031, 66033}) {
        SCOPED_TRACE(step);
        OpenAt(step);
        for (const TAmount &a : Russian)
            EXPECT_EQ(wordsOf(access, "SumInWordsRus", a), QString::fromUtf8(a.words)) << a.value;
        for (const TAmount &a : English)
            EXPECT_EQ(wordsOf(access, "SumInWordsEng", a), QString::fromUtf8(a.words)) << a.value;
        EXPECT_TRUE(test_support::Value(access, QStringLiteral("select dbo.SumInWordsRus(1, null)")).isNull());
    }
}

// Rates before, on and after the date, a missing rate, another rate type
// and the default currency; the first version reads the default currency's
// rate like any other.
TEST_F(Steps66001, CurrencyConversion)
{
    OpenBefore(66031);
    access.ExecSQL(QStringLiteral("delete FM_DEVISE_COURS"));
    access.ExecSQL(QStringLiteral("delete FM_PARAMS where PRM_NAME = 'DEF_DEVISE'"));
    access.ExecSQL(QStringLiteral("insert FM_PARAMS(PRM_NAME, PRM_VALUE) values('DEF_DEVISE', '1')"));
    const char *rates[] = {"1,2,1,30.5,'2010-01-10'",  "2,2,1,31.25,'2010-02-01'", "3,2,1,33,'2010-03-01'",
                           "4,3,1,40,'2010-01-01'",    "5,2,2,99,'2010-01-20'",    "6,1,1,2,'2010-01-01'"};
    for (const char *r : rates)
        insert(QStringLiteral("FM_DEVISE_COURS"),
               QStringLiteral("FM_DEVISE_COURS_ID,FM_DEVISE_ID,FM_COURS_TYPE_ID,COURS,COURS_DATE"), QLatin1String(r));
    const auto convert = [&](int from, int to, int type, const char *date, const char *amount) {
        const QVariant v = test_support::Value(access, QStringLiteral("select convert(varchar, dbo.ConvertSum(%1, %2, "
                                                                      "%3, '%4', %5))")
                                                           .arg(from)
                                                           .arg(to)
                                                           .arg(type)
                                                           .arg(QLatin1String(date), QLatin1String(amount)));
        return v.isNull() ? QStringLiteral("NULL") : v.toString();
    };
    runTo(66031);
    // The default currency's own rate (2) counts in the first version.
    EXPECT_EQ(convert(1, 1, 1, "2010-02-01", "10"), QStringLiteral("10.00"));
    EXPECT_EQ(convert(1, 2, 1, "2010-02-01", "62.5"), QStringLiteral("4.00"));
    runTo(66033);
    const struct
    {
        int from, to, type;
        const char *date, *amount, *result;
    } cases[] = {
        {2, 1, 1, "2010-01-31", "10", "305.00"},   // the rate before the date
        {2, 1, 1, "2010-02-01", "10", "312.50"},   // the rate of the date itself
        {2, 1, 1, "2010-12-31", "10", "330.00"},   // the latest one
        {2, 1, 1, "2010-01-05", "10", "NULL"},     // none yet
        {2, 1, 2, "2010-02-01", "10", "990.00"},   // another rate type
        {2, 1, 3, "2010-02-01", "10", "NULL"},     // a type without rates
        {1, 1, 3, "2000-01-01", "10", "10.00"},    // the default currency needs no rate
        {1, 2, 1, "2010-02-01", "62.5", "2.00"},   // to a currency
        {2, 3, 1, "2010-02-01", "128", "100.00"},  // between two others
        {3, 2, 1, "2009-12-31", "128", "NULL"},    // the source has no rate yet
    };
    for (const auto &c : cases)
        EXPECT_EQ(convert(c.from, c.to, c.type, c.date, c.amount), QLatin1String(c.result))
            << c.from << "->" << c.to << " " << c.date;
}

// The six function texts are stored and run: none is marked "not run" nor
// failed.
TEST_F(Steps66001, TheFunctionTextsRun)
{
    OpenBefore(66031);
    runTo(66033);
    static const QRegularExpression text(QStringLiteral("^\\s*(create|alter)\\s+function\\s+(SumInWordsRus|"
                                                        "SumInWordsEng|ConvertSum)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    int texts = 0;
    for (const TSqlJournalEntry &e : db->Journal())
        if (text.match(e.Statement).hasMatch()) {
            ++texts;
            EXPECT_FALSE(e.NotRun) << e.Statement.left(80).toStdString();
            EXPECT_EQ(e.Error, 0) << e.Statement.left(80).toStdString();
        }
    EXPECT_EQ(texts, 6);
}

// ------------------------------------------------------------ contracts

// The rate of services keeps its values under the new name; every contract
// computes goods at the rate of the invoice date before that becomes
// required.
TEST_F(Steps66001, ContractRatesKeepTheirValues)
{
    OpenBefore(66034);
    insert(QStringLiteral("FM_CONTR"), QStringLiteral("FM_CONTR_ID,CODE,PAYMENT_TIME"), QStringLiteral("901,'C1','S'"));
    insert(QStringLiteral("FM_CONTR"), QStringLiteral("FM_CONTR_ID,CODE,PAYMENT_TIME"), QStringLiteral("902,'C2','F'"));
    runTo(66036);
    EXPECT_EQ(rows(QStringLiteral("select FM_CONTR_ID, PAYMENT_TIME_SERV, PAYMENT_TIME_MED from FM_CONTR where "
                                  "FM_CONTR_ID > 900 order by 1")),
              QStringLiteral("901|S|F;902|F|F"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from FM_CONTR where PAYMENT_TIME_MED <> 'F'")), 0);
    EXPECT_FALSE(hasColumn("FM_CONTR", "PAYMENT_TIME"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = 'FM_CONTR' and FIELD_NAME in "
                                   "('PAYMENT_TIME_SERV', 'PAYMENT_TIME_MED') and REQUIRED = 1")),
              2);
}

// ------------------------------------------------------------ reservations

// A reservation's new patient reaches its bills and their unpaid-by-an-
// organisation payment lines, and the bills' separate patients go; a
// reservation without a patient passes its names to them.
TEST_F(Steps66001, AReservationsPatientReachesItsBills)
{
    OpenAt(66038);
    insert(QStringLiteral("HO_RESDET"), QStringLiteral("HO_RESDET_ID,NOM"), QStringLiteral("1,'Old'"));
    insert(QStringLiteral("HO_RESDET"), QStringLiteral("HO_RESDET_ID,NOM"), QStringLiteral("2,'Other'"));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID,HO_RESDET_ID,PATIENTS_ID"), QStringLiteral("11,1,0"));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID,HO_RESDET_ID,PATIENTS_ID"), QStringLiteral("12,2,0"));
    insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_BILL_ID"), QStringLiteral("21,11"));
    insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_BILL_ID"), QStringLiteral("22,12"));
    insert(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,PATIENTS_ID,FM_ORG_ID"),
           QStringLiteral("31,21,0,null"));
    insert(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,PATIENTS_ID,FM_ORG_ID"),
           QStringLiteral("32,21,0,5"));
    insert(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,PATIENTS_ID,FM_ORG_ID"),
           QStringLiteral("33,22,0,null"));
    for (const char *p : {"41,11,'A'", "42,12,'B'"})
        insert(QStringLiteral("FM_PATIENTS"), QStringLiteral("FM_PATIENTS_ID,FM_BILL_ID,NOM"), QLatin1String(p));

    // Names of a reservation without a patient.
    access.ExecSQL(QStringLiteral("update HO_RESDET set PATIENTS_ID = null, NOM = 'Иванов', PRENOM = 'Иван', PATRONYME "
                                  "= 'Иванович' where HO_RESDET_ID = 1"));
    EXPECT_EQ(rows(QStringLiteral("select FM_PATIENTS_ID, NOM, PRENOM, PATRONYME from FM_PATIENTS order by 1")),
              QStringLiteral("41|Иванов|Иван|Иванович;42|B|NULL|NULL"));

    // A patient for it.
    access.ExecSQL(QStringLiteral("update HO_RESDET set PATIENTS_ID = 77 where HO_RESDET_ID = 1"));
    EXPECT_EQ(rows(QStringLiteral("select FM_BILL_ID, PATIENTS_ID from FM_BILL where FM_BILL_ID in (11, 12) order by 1")),
              QStringLiteral("11|77;12|0"));
    EXPECT_EQ(rows(QStringLiteral("select FM_BILLDET_PAY_ID, PATIENTS_ID from FM_BILLDET_PAY where FM_BILLDET_PAY_ID "
                                  "> 30 order by 1")),
              QStringLiteral("31|77;32|0;33|0"));
    EXPECT_EQ(rows(QStringLiteral("select FM_PATIENTS_ID from FM_PATIENTS order by 1")), QStringLiteral("42"));

    // Names of a reservation with a patient stay where they are.
    access.ExecSQL(QStringLiteral("update HO_RESDET set PATIENTS_ID = 78, NOM = 'Петров' where HO_RESDET_ID = 2"));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from FM_PATIENTS")), QStringLiteral("0"));
}

// ------------------------------------------------------------ the schema

TEST_F(Steps66001, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenAt(66040);
    const QStringList tables = {
        "DM_MEASURE",           "DM_MEDS_WRITEOFF_TEMP",   "DM_MEDS_WRITEOFF_TRANSFERS", "DM_PACK_MEAS",
        "FM_BILLDET",           "FM_CONTR",                "FM_DEVISE_COURS",            "FM_PAYMODE",
        "FM_PRICETYPE",         "HO_BED_TYPE",             "HO_BEDS_SERV",               "HO_COMING_DAYS",
        "HO_COMING_PERIODS",    "HO_RESDET",               "HO_SETTLING_VARIANTS",       "MOTCONSU_EVENT_TYPES",
        "MOTCONSU_EVENT_TYPES_DET", "PL_DAY",              "PR_CONFIG",                  "PR_DRUGS",
        "PR_PRESCRIPTIONS",     "PR_PRESCRIPTIONS_DETAIL", "PR_PRESCRIPTIONS_DRUGS",     "PR_PRESCRIPTIONS_EXAMS",
        "PR_PRESCRIPTIONS_EX_GR", "PR_PRESCRIPTIONS_GROUPS", "RM_FILTER_PARAMS",         "RM_QUERIES_PARAMS",
        "RM_QUERIES_TEMPLATES", "RM_SCHEMES",              "VIP_GROUPS"};
    QStringList dump = stepdb::SchemaDump(access, tables);
    // MOTCONSU is wide: only what the steps give it.
    dump << QStringLiteral("table MOTCONSU (the event type only)");
    for (const QString &line : stepdb::SchemaDump(access, {QStringLiteral("MOTCONSU")}))
        if (line.contains(QLatin1String("MOTCONSU_EVENT_TYPES")))
            dump << line;
    EXPECT_FALSE(exists("MC_DRUGS"));
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_66001_schema.txt"));
    const stepdb::TChainRun again = RunTo(66040);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// The chain through the range on a new database: nothing stored without
// running, no object text failing, and a second run with nothing to do
// sends no DDL.
TEST_F(Steps66001, TheChainThroughTheRangeThenNothingToDo)
{
    OpenBefore(66001);
    db->SetJournalLimit(0);
    const qsizetype before = db->Journal().size();
    runTo(66040);
    static const QRegularExpression objectText(
        QStringLiteral("^\\s*(create|alter)\\s+(proc|procedure|function|trigger|view)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QList<TSqlJournalEntry> journal = db->Journal();
    for (qsizetype i = before; i < journal.size(); ++i) {
        EXPECT_FALSE(journal[i].NotRun) << journal[i].Statement.left(200).toStdString();
        if (objectText.match(journal[i].Statement).hasMatch()) {
            EXPECT_EQ(journal[i].Error, 0) << journal[i].Statement.left(200).toStdString();
        }
    }
    const qsizetype mark = journal.size();
    const stepdb::TChainRun second = RunTo(66040);
    ASSERT_TRUE(second.Ok) << second.Error.toStdString();
    static const QRegularExpression ddl(
        QStringLiteral("^\\s*(create|alter|drop)\\s+(table|index|unique|clustered|nonclustered|view|proc|procedure|"
                       "function|trigger)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QList<TSqlJournalEntry> after = db->Journal();
    QStringList sent;
    for (qsizetype i = mark; i < after.size(); ++i)
        if (ddl.match(after[i].Statement).hasMatch() && !after[i].Statement.contains(u'#'))
            sent << after[i].Statement.left(200);
    EXPECT_TRUE(sent.isEmpty()) << sent.join(u'\n').toStdString();
}

} // namespace test_steps_66001_cpp
