// The DATABASE steps from 75105 on: the schema they leave, their guards,
// the dictionary language, the GUID columns of the key tables, the GUID
// filler, the returns from temporary moves, the delete sections of retail
// payments, the drug functions, the messages and the cancellation of web
// appointments, and other servers.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tools/vx_setup/steps/database/s20/steps_75105.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_75105_cpp {

constexpr int LastStep = 75131;

class Steps75105 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    // The columns of a table as the server has them, in name order.
    std::string columns(const QString &table)
    {
        return value(QStringLiteral("select c.name from syscolumns c join sysobjects o on o.id = c.id where o.name = "
                                    "%1 and c.name like '%GUID' order by c.name")
                         .arg(SqlStr(table)));
    }
};

// A stand-in GUID filler in a folder of its own that the step is told to
// search: it notes each start (whether it was asked to run unattended, how
// many arguments it got) and ends with the exit code given; none without
// a code.
class FillerFolder
{
public:
    explicit FillerFolder(const char *exitCode)
    {
        if (exitCode) {
            QFile script(QDir(dir_.path()).filePath(steps_75105_cpp::GuidFillerFileName()));
            script.open(QIODevice::WriteOnly);
            script.write(QStringLiteral("#!/bin/sh\necho \"silent=${KEYSTAMP_SILENT:-none} arguments=$#\" >> '%1'\n"
                                        "exit %2\n")
                             .arg(startsFile(), QLatin1String(exitCode))
                             .toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        steps_75105_cpp::SetGuidFillerFolder(dir_.path());
    }
    ~FillerFolder() { steps_75105_cpp::SetGuidFillerFolder(QString()); }
    QString startsFile() const { return QDir(dir_.path()).filePath(QStringLiteral("starts.txt")); }
    std::string starts() const
    {
        QFile f(startsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

private:
    QTemporaryDir dir_;
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps75105, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(75105);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75105 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {"CP_ITEM_PATDIREC_DUPLICATES", "FM_ACCOUNT_TRAN", "FM_PAYMENTS", "GLOSS",
                                "HO_PASS_TYPE",  "HO_RESERV",  "MEDDEP",     "MSG_MESSAGES",  "MSG_RECEIVING",
                                "PATDIREC",      "PLANNING",   "PL_EXAM_EXPIRATION", "PL_SUBJ"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75105_schema.txt"));
    EXPECT_EQ(StoredVersion(QStringLiteral("REPLICATION")), 7);
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

TEST_F(Steps75105, TheGuardsPassTheirStepsOver)
{
    const struct
    {
        const char *name;
        int alias, step;
        const char *sql, *without, *with;
    } cases[] = {
        {"72237: the GUID columns", 72237, 75110,
         "select count(*) from syscolumns where id = object_id('RM_KEYS') and name = 'EXT_KRN_GUID'", "1", "0"},
        {"72239: the minimum dose", 72239, 75116,
         "select count(*) from syscomments where id = object_id('dmCalcMinDose') and text like '%isnull(MIN_DOZE,0)%'",
         "1", "0"},
        {"72243: the temporary moves", 72243, 75117, "select isnull(PARENT_HO_RESERV_ID, 0) from HO_RESERV where "
                                                     "HO_RESERV_ID = 2",
         "3", "1"},
        {"72244: the retail delete sections", 72244, 75120,
         "select count(*) from METATABLE where TABLE_NAME = 'FM_ACCOUNT_TRAN' and DELETE_BODY like '%розничной%'", "1",
         "0"},
    };
    for (const auto &c : cases) {
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            OpenBefore(c.step);
            if (c.step == 75117)
                fixtures({"insert HO_RESERV(HO_RESERV_ID, RESERV_NUM) values (1, '1')",
                          "insert HO_RESERV(HO_RESERV_ID, RESERV_NUM, PARENT_HO_RESERV_ID, DAZ_OP) values (2, '2', 1, 1)",
                          "insert HO_RESERV(HO_RESERV_ID, RESERV_NUM, PARENT_HO_RESERV_ID, DAZ_OP) values (3, '3', 1, 2)"});
            if (recorded)
                record(c.alias);
            runTo(c.step);
            EXPECT_EQ(value(c.sql), recorded ? c.with : c.without);
        }
    }
}

// ------------------------------------------------------------ the dictionary language

// Every dictionary row takes the running program's language and the new
// index is unique per language; the old index goes in every case.  After
// the alternative series (which made LANG) rows filled per language meet
// on one code: the unique index refuses them and the step stops, its fill
// staying (it ran at once).
TEST_F(Steps75105, TheDictionaryTakesTheProgramsLanguage)
{
    const struct
    {
        const char *name, *code;
        bool alternative;
        const char *lang; // the alternative series' values of the rows, or none
        const char *expected, *error;
    } cases[] = {
        {"RUS", "RUS", false, nullptr, "1|RUS;2|RUS;3|RUS", nullptr},
        {"fra", "fra", false, nullptr, "1|fra;2|fra;3|fra", nullptr},
        {"no language", "???", false, nullptr, "1|???;2|???;3|???", nullptr},
        {"after the alternative series", "RUS", true, "'FRA'", "1|RUS;2|RUS;3|RUS", nullptr},
        {"after the alternative series, per language", "RUS", true, "case GLOSS_ID when 3 then 'FRA' else 'RUS' end",
         "1|RUS;2|RUS;3|RUS",
         "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the object name "
         "'dbo.GLOSS' and the index name 'IdxBaseChampLang'."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(75108);
        // Per language, rows 1 and 3 share their base and field.
        fixtures({"insert GLOSS(GLOSS_ID, BASE, CHAMP) values (1, 'PATIENTS', 'NOM')",
                  "insert GLOSS(GLOSS_ID, BASE, CHAMP) values (2, 'PATIENTS', 'PRENOM')"});
        access.ExecSQL(QStringLiteral("insert GLOSS(GLOSS_ID, BASE, CHAMP) values (3, 'PATIENTS', '%1')")
                           .arg(QLatin1String(c.error ? "NOM" : "PATRONYME")));
        if (c.alternative) {
            record(72375);
            exec("alter table GLOSS add LANG varchar(5) null");
            access.ExecSQL(QStringLiteral("update GLOSS set LANG = %1").arg(QLatin1String(c.lang)));
        }
        ASSERT_EQ(value("select count(*) from sysindexes where name = 'BaseChamp_Ind'"), "1");
        const stepdb::TChainRun run = RunTo(75109, QLatin1String(c.code));
        EXPECT_EQ(value("select GLOSS_ID, LANG from GLOSS where GLOSS_ID < 10 order by 1"), c.expected);
        EXPECT_EQ(value("select count(*) from sysindexes where name = 'BaseChamp_Ind'"), "0");
        if (c.error) {
            EXPECT_FALSE(run.Ok);
            EXPECT_TRUE(run.Error.contains(QLatin1String(c.error))) << run.Error.toStdString();
            EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 75108);
            continue;
        }
        ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
        EXPECT_EQ(value("select count(*) from sysindexes where name = 'IdxBaseChampLang' and id = object_id('GLOSS') "
                        "and status & 2 = 2"),
                  "1");
        EXPECT_EQ(value("select count(*) from METAFIELD where TABLE_NAME = 'GLOSS' and FIELD_NAME = 'LANG'"),
                  c.alternative ? "0" : "1");
    }
}

// ------------------------------------------------------------ the key tables

// Each key table gets the GUID columns it lacks, and only those; a
// second run adds nothing.  A name SQL must bracket is quoted.
TEST_F(Steps75105, TheKeyTablesGetTheGuidColumnsTheyLack)
{
    OpenBefore(75110);
    exec("create table RM_KEYS_1 (REC_ID int null)");
    exec("create table [RM_KEYS_main db] (REC_ID int null)");
    exec("create table RM_KEYS_2 (REC_ID int null, KRN_GUID varchar(36) null)");
    exec("create table RM_KEYS_3 (REC_ID int null, EXT_KRN_GUID varchar(36) null, KRN_GUID varchar(36) null)");
    runTo(75110);
    const struct
    {
        const char *table, *expected;
    } cases[] = {{"RM_KEYS", "EXT_KRN_GUID;KRN_GUID"},   {"RM_KEYS_1", "EXT_KRN_GUID;KRN_GUID"},
                 {"RM_KEYS_main db", "EXT_KRN_GUID;KRN_GUID"}, {"RM_KEYS_2", "EXT_KRN_GUID;KRN_GUID"},
                 {"RM_KEYS_3", "EXT_KRN_GUID;KRN_GUID"}};
    for (const auto &c : cases)
        EXPECT_EQ(columns(QLatin1String(c.table)), c.expected) << c.table;
    EXPECT_EQ(value("select length, isnullable from syscolumns where id = object_id('RM_KEYS_1') and name = "
                    "'EXT_KRN_GUID'"),
              "36|1");
    // The step once more, as after a failure of a later one.
    exec("update VERSION set VERSION = 75109 where MODULE = 'DATABASE'");
    exec("delete from CACHESYS where ALIAS = 'DATABASE#75110'");
    runTo(75110);
    for (const auto &c : cases)
        EXPECT_EQ(columns(QLatin1String(c.table)), c.expected) << c.table;
}

// ------------------------------------------------------------ the GUID filler

// The filler is started from the folder searched, without arguments, and
// waited for; its exit code does not matter.  Missing, it stops the run
// before the version with the two texts.  A silent run asks it to run
// unattended; a run with a window does not.
TEST_F(Steps75105, TheGuidFillerIsStartedFromTheProgramsFolder)
{
    const struct
    {
        const char *name, *exitCode;
        bool silent;
        const char *starts;
    } cases[] = {
        {"exits with 0", "0", true, "silent=1 arguments=0\n"},
        {"exits with 3", "3", true, "silent=1 arguments=0\n"},
        {"exits with 0, a window", "0", false, "silent=none arguments=0\n"},
        {"missing", nullptr, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(75114);
        const FillerFolder filler(c.exitCode);
        if (c.silent) {
            const stepdb::TChainRun run = RunTo(75114);
            if (c.exitCode) {
                EXPECT_TRUE(run.Ok) << run.Error.toStdString();
            } else {
                EXPECT_FALSE(run.Ok);
                EXPECT_TRUE(run.Error.contains(QString::fromUtf8(
                    "В каталоге запуска не найдена утилита Keystamp.exe!\r\nСкопируйте утилиту Keystamp.exe в каталог "
                    "запуска и повторите процедуру обновления базы данных.")))
                    << run.Error.toStdString();
            }
        } else {
            runInLanguage(75114, QStringLiteral("RUS"));
        }
        EXPECT_EQ(filler.starts(), c.starts);
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), c.exitCode ? 75114 : 75113);
    }
}

// ------------------------------------------------------------ temporary moves

// A reservation with a sibling of operation 2 (same parent) becomes the
// return from a temporary move under that sibling, its transfers under the
// sibling's transfer; one without such a sibling stays as it was.
TEST_F(Steps75105, ReturnsFromTemporaryMovesHangUnderTheirSibling)
{
    OpenBefore(75117);
    fixtures({"insert HO_RESERV(HO_RESERV_ID, RESERV_NUM) values (1, '1')",
              "insert HO_RESERV(HO_RESERV_ID, RESERV_NUM, PARENT_HO_RESERV_ID, DAZ_OP) values (2, '2', 1, 1)",
              "insert HO_RESERV(HO_RESERV_ID, RESERV_NUM, PARENT_HO_RESERV_ID, DAZ_OP) values (3, '3', 1, 2)",
              // siblings, neither of operation 2
              "insert HO_RESERV(HO_RESERV_ID, RESERV_NUM) values (4, '4')",
              "insert HO_RESERV(HO_RESERV_ID, RESERV_NUM, PARENT_HO_RESERV_ID, DAZ_OP) values (5, '5', 4, 1)",
              "insert HO_RESERV(HO_RESERV_ID, RESERV_NUM, PARENT_HO_RESERV_ID) values (6, '6', 4)",
              "insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE, HO_RESERV_ID) values (20, 1, 2)",
              "insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE, HO_RESERV_ID) values (30, 2, 3)",
              "insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE, HO_RESERV_ID) values (50, 3, 5)",
              "insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE, HO_RESERV_ID) values (60, 4, 6)"});
    runTo(75117);
    EXPECT_EQ(value("select HO_RESERV_ID, isnull(PARENT_HO_RESERV_ID, 0), isnull(IS_TEMP_MOVE_RETURN, 0) from "
                    "HO_RESERV where HO_RESERV_ID < 10 order by 1"),
              "1|0|False;2|3|True;3|1|False;4|0|False;5|4|False;6|4|False");
    EXPECT_EQ(value("select DATA_TRANSFERS_ID, isnull(PARENT_TRANSFERS_ID, 0) from DATA_TRANSFERS where "
                    "DATA_TRANSFERS_ID < 100 order by 1"),
              "20|30;30|0;50|0;60|0");
}

// ------------------------------------------------------------ retail payments

// One statement deletes several retail payments of one lot, sale and
// return lines: the lot's stock at the retail warehouse takes back every
// sale line and gives up every return line, each times its factor; the
// lines of the deleted payments lose their sale; a payment of another
// document kind moves no stock.
TEST_F(Steps75105, DeletedRetailPaymentsGiveTheirStockBack)
{
    OpenBefore(75120);
    runTo(LastStep);
    fixtures({"insert DM_DOC(DM_DOC_ID, DOC_NUM, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID) values (1, 'R1', 8, 7)",
              "insert DM_DOC(DM_DOC_ID, DOC_NUM, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID) values (2, 'E1', 2, 7)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (1, 5, 7, 100)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (2, 6, 7, 50)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, CHECK_NUM, "
              "IS_ACPT_RETAIL, ACPT_RETAIL_DATE) values (11, 1, 5, 2, 1, 77, 1, getdate())",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, CHECK_NUM, "
              "IS_ACPT_RETAIL, ACPT_RETAIL_DATE) values (12, 1, 5, 3, 2, 77, 1, getdate())",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, CHECK_NUM, "
              "IS_ACPT_RETAIL, ACPT_RETAIL_DATE, RETAIL_ITEM_ID) values (13, 1, 5, 1, 1, 78, 1, getdate(), 11)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, CHECK_NUM, "
              "IS_ACPT_RETAIL) values (14, 2, 6, 4, 1, 79, 1)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, CHECK_NUM, "
              "IS_ACPT_RETAIL) values (15, 1, 5, 9, 1, 80, 1)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, DM_TRANSFERS_ID) values (1, 11)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, DM_TRANSFERS_ID) values (2, 12)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, DM_TRANSFERS_ID) values (3, 13)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, DM_TRANSFERS_ID) values (4, 14)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, DM_TRANSFERS_ID) values (5, 15)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID) values (6)"});
    exec("delete from FM_PAYMENTS where FM_PAYMENTS_ID in (1, 2, 3, 4, 6)");
    EXPECT_EQ(value("select DM_WAREHOUSE_ID, QUANTITY from DM_WAREHOUSE where DM_WAREHOUSE_ID < 10 order by 1"),
              "1|107;2|50");
    EXPECT_EQ(value("select DM_TRANSFERS_ID, isnull(CHECK_NUM, 0), IS_ACPT_RETAIL, case when ACPT_RETAIL_DATE is "
                    "null then 'no date' else 'dated' end from DM_TRANSFERS where DM_TRANSFERS_ID between 11 and 15 "
                    "order by 1"),
              "11|0|False|no date;12|0|False|no date;13|0|False|no date;14|0|False|no date;15|80|True|no date");
}

// Deleting one transaction of a retail pair deletes the other; deleting a
// return deletes the returns of the same main transaction; others stay.
TEST_F(Steps75105, DeletedRetailTransactionsTakeTheirPairsAlong)
{
    OpenBefore(75120);
    runTo(LastStep);
    const struct
    {
        const char *name, *deleted, *remaining;
    } cases[] = {
        {"a deposit takes its write-off", "1", "3;4;5;6;7;8;9;10"},
        {"a write-off takes its deposit", "4", "1;2;5;6;7;8;9;10"},
        {"a return takes the returns of its main transaction", "6", "1;2;3;4;5;8;9;10"},
        {"a T return too", "7", "1;2;3;4;5;8;9;10"},
        {"an unpaired write-off goes alone", "10", "1;2;3;4;5;6;7;8;9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exec("delete from FM_ACCOUNT_TRAN where FM_ACCOUNT_TRAN_ID between 1 and 10");
        fixtures({"insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, TRAN_TYPE) values (1, 'Q')",
                  "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, TRAN_TYPE, FM_MAIN_TRAN_ID) values (2, 'R', 1)",
                  "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, TRAN_TYPE) values (3, 'Q')",
                  "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, TRAN_TYPE, FM_MAIN_TRAN_ID) values (4, 'R', 3)",
                  "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, TRAN_TYPE) values (5, 'P')",
                  "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, TRAN_TYPE, FM_MAIN_TRAN_ID) values (6, 'S', 5)",
                  "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, TRAN_TYPE, FM_MAIN_TRAN_ID) values (7, 'T', 5)",
                  "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, TRAN_TYPE, FM_MAIN_TRAN_ID) values (8, 'S', 9)",
                  "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, TRAN_TYPE) values (9, 'P')",
                  "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, TRAN_TYPE, FM_MAIN_TRAN_ID) values (10, 'R', 9)"});
        access.ExecSQL(QStringLiteral("delete from FM_ACCOUNT_TRAN where FM_ACCOUNT_TRAN_ID = %1")
                           .arg(QLatin1String(c.deleted)));
        EXPECT_EQ(value("select FM_ACCOUNT_TRAN_ID from FM_ACCOUNT_TRAN where FM_ACCOUNT_TRAN_ID between 1 and 10 "
                        "order by 1"),
                  c.remaining);
    }
}

// ------------------------------------------------------------ the drug functions

// The minimum dose in a measure (fourth version: a dose without value is
// 0 in its own measure) and the measure factor (second version: the drug
// factor times the alternative factor of the drug's measure, whatever that
// measure is).
TEST_F(Steps75105, TheMinimumDoseAndTheMeasureFactor)
{
    OpenBefore(75116);
    runTo(LastStep);
    // Goods 1 in unit measure 10, minimum measure 20; goods 2 without a
    // minimum dose; the drug 100 of goods 1 in measure 30 factor 4, of
    // goods 2 in its unit measure 10 factor 5, of goods 3 in measure 20
    // factor 2.
    fixtures({"insert DM_MEDS(DM_MEDS_ID, LABEL, CODE, DM_MEASURE_ID, MIN_MEASURE_ID, MIN_DOZE) values (1, 'a', 'a', "
              "10, 20, 2)",
              "insert DM_MEDS(DM_MEDS_ID, LABEL, CODE, DM_MEASURE_ID, MIN_MEASURE_ID) values (2, 'b', 'b', 10, 20)",
              "insert DM_MEDS(DM_MEDS_ID, LABEL, CODE, DM_MEASURE_ID, MIN_MEASURE_ID, MIN_DOZE) values (3, 'c', 'c', "
              "10, 10, 3)",
              "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
              "MEDS_MEASURE_FACTOR) values (1, 1, 30, 2, 3)",
              "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
              "MEDS_MEASURE_FACTOR) values (2, 3, 20, 0, 5)",
              "insert PR_DRUGS_MEDS(PR_DRUGS_MEDS_ID, PR_DRUGS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR) values (1, "
              "100, 1, 30, 4)",
              "insert PR_DRUGS_MEDS(PR_DRUGS_MEDS_ID, PR_DRUGS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR) values (2, "
              "100, 2, 10, 5)",
              "insert PR_DRUGS_MEDS(PR_DRUGS_MEDS_ID, PR_DRUGS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR) values (3, "
              "100, 3, 20, null)"});
    const struct
    {
        const char *name, *call, *expected;
    } cases[] = {
        {"factor: the unit measure", "dbo.dmCalcMeasureFactor(100, 1, 10)", "1"},
        {"factor: drug and alternative factor", "dbo.dmCalcMeasureFactor(100, 1, 30)", "6"},
        {"factor: another chosen measure, the same", "dbo.dmCalcMeasureFactor(100, 1, 40)", "6"},
        {"factor: the drug row in the unit measure", "dbo.dmCalcMeasureFactor(100, 2, 30)", "5"},
        {"factor: a null drug factor, a factor 0", "dbo.dmCalcMeasureFactor(100, 3, 30)", "5"},
        {"factor: no drug row", "dbo.dmCalcMeasureFactor(200, 1, 30)", "1"},
        {"dose: the minimum measure", "dbo.dmCalcMinDose(1, 100, 20)", "2"},
        {"dose: another measure", "dbo.dmCalcMinDose(1, 100, 30)", "12"},
        {"dose: none, the minimum measure", "dbo.dmCalcMinDose(2, 100, 20)", "0"},
        {"dose: none, another measure", "dbo.dmCalcMinDose(2, 100, 30)", "0"},
        {"dose: unknown goods", "dbo.dmCalcMinDose(9, 100, 20)", "1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(value(QStringLiteral("select %1").arg(QLatin1String(c.call))), c.expected) << c.name;
}

// The later texts against the earlier ones: a minimum dose without value
// counts 0, the measure factor multiplies whatever the drug's measure, the
// receiving row fills its two required columns.
TEST_F(Steps75105, TheLaterTextsDifferFromTheEarlierAsReviewed)
{
    const char *const pairs[][2] = {{"db_dmcalcmindose_75092", "db_dmcalcmindose_75116"},
                                    {"db_dmcalcmeasurefactor_75092", "db_dmcalcmeasurefactor_75126"},
                                    {"db_sendmessage_75072", "db_sendmessage_75131"}};
    QStringList diff;
    for (const auto &p : pairs)
        diff << QStringLiteral("%1 -> %2").arg(QLatin1String(p[0]), QLatin1String(p[1]))
             << changedLines(ResourceText(QLatin1String(p[0])).split(u'\n'),
                             ResourceText(QLatin1String(p[1])).split(u'\n'));
    stepdb::ExpectReviewedText(diff.join(u'\n') + u'\n', QStringLiteral("steps_75105_later_texts_diff.txt"));
}

// ------------------------------------------------------------ messages

// Receiving rows there before the columns become required are filled; a
// message sent afterwards makes its receiving row with both filled, and
// one without a receiver makes none.
TEST_F(Steps75105, ReceivedMessagesAreNotSentOutAndNeedNoModeration)
{
    OpenBefore(75124);
    fixtures({"insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_ID) values (900001, 1, 1)"});
    runTo(LastStep);
    EXPECT_EQ(value("select MSG_RECEIVING_ID, EXTERNAL_SEND_STATUS, MODERATION_REQUIRED from MSG_RECEIVING order by 1"),
              "900001|0|False");
    EXPECT_EQ(value("select name, isnullable from syscolumns where id = object_id('MSG_RECEIVING') and name in "
                    "('EXTERNAL_SEND_STATUS', 'MODERATION_REQUIRED') order by 1"),
              "EXTERNAL_SEND_STATUS|0;MODERATION_REQUIRED|0");
    fixtures({"insert MEDECINS(MEDECINS_ID, NOM) values (900005, 'receiver')"});
    for (const char *receiver : {"900005", "null"})
        access.ExecSQL(QStringLiteral("exec SendMessage 0, 900005, '', 0, null, 0, %1, 'to', 'subject', 'body', 0, "
                                      "'2030-01-01', null, null")
                           .arg(QLatin1String(receiver)));
    EXPECT_EQ(value("select M.SUBJECT, M.SENDER_TYPE, R.USER_ID, R.USER_TYPE, R.USER_ADDERSS, R.EXTERNAL_SEND_STATUS, "
                    "R.MODERATION_REQUIRED from MSG_RECEIVING R join MSG_MESSAGES M on M.MSG_MESSAGES_ID = R.MESSAGES_ID "
                    "where R.MSG_RECEIVING_ID <> 900001"),
              "subject|0|900005|0|to|0|False");
    EXPECT_EQ(value("select count(*) from MSG_MESSAGES where SUBJECT = 'subject'"), "2");
}

// ------------------------------------------------------------ the web planning

// A web appointment cancelled keeps its reason in its own column, the
// comment untouched.
TEST_F(Steps75105, ACancelledWebAppointmentKeepsItsReason)
{
    OpenBefore(75123);
    runTo(75123);
    const QString reason = QStringLiteral("The patient is abroad until the end of the month");
    fixtures({"insert PLANNING(PLANNING_ID, PL_SUBJ_ID, PATIENTS_ID) values (1, 1, 9)"});
    access.ExecSQL(QStringLiteral("declare @r varchar(2048) exec pl_CancelVisit 9, 1, %1, @r output").arg(SqlStr(reason)));
    EXPECT_EQ(rows(QStringLiteral("select CANCELLED, convert(varchar(2048), REASON_CANCEL), case when DATE_CANCEL is "
                                  "null then 'no date' else 'dated' end from PLANNING where PLANNING_ID = 1")),
              QStringLiteral("True|%1|dated").arg(reason));
}

// ------------------------------------------------------------ other servers

TEST_F(Steps75105, OnOracleTheTableUpdatesRefuseAndTheServerObjectsAreLeftAlone)
{
    const QString refused = QStringLiteral("Oracle sql not supported.");
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion75109"), QStringLiteral("SetVersion75117"),
                                QStringLiteral("SetVersion75125"), QStringLiteral("SetVersion75129"),
                                QStringLiteral("SetVersion75116"), QStringLiteral("SetVersion75126"),
                                QStringLiteral("SetVersion75131")}),
              (QStringList{refused, refused, refused, refused, QString(), QString(), QString()}));
}

} // namespace test_steps_75105_cpp
