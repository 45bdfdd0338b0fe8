// The DATABASE steps from 72001 on: the guards of the discount steps, the
// data the steps move, the insert trigger of contract links, the copy of
// planned intakes, the retail prices of batches, the classifiers of
// CBTABLES, the first actions of the trace and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "tools/vx_setup/support/resloader.h"

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_72001_cpp {

constexpr int LastStep = 72050;

class Steps72001 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps72001, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(72001);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 72001 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList tables = {
        "CP_ITEM",          "CP_PLAN",          "CP_STANDART_MNN",    "CP_STANDART_SERV",    "DIR_SERV",
        "DM_DOC",           "DM_LOTS",          "DM_MED_BACKLOG",     "DM_MEDS",             "DM_TRANSFERS",
        "FM_ACCOUNT_TRAN",  "FM_CLINK_PATIENTS", "FM_GROUPS_DISCOUNT", "FM_MEDS_DISCOUNT",   "FM_PRICETYPE",
        "FM_SERV",          "HO_DEP_BED_TYPES", "HO_RESDET_BEDS",     "HO_RESERV",           "KRN_SYS_ACTION",
        "KRN_SYS_ACTION_TRACE", "LAB_METHODS",  "LAB_QC_CARDOPTIONS", "LETTERS",             "MEDIVALS_UPDATE",
        "MEDIVALS_UPDATE_LOG", "PATDIREC",      "PL_LEG",             "VIRTUAL_DISKS"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_72001_schema.txt"));
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}


// ------------------------------------------------------------ guards

// The discount steps on a database of the other series, which holds
// 71166, 71167 and 71169 with its own tables: none of 72012 to 72020
// declares, every number is recorded; without them they make the tables.
// 72025 is passed over by the second of its numbers.
TEST_F(Steps72001, TheGuardsPassTheirStepsOver)
{
    const char *const discounts =
        "select (select count(*) from sysobjects where name in ('FM_MEDS_DISCOUNT', 'FM_GROUPS_DISCOUNT', "
        "'MEDDISCOUNT')), (select count(*) from syscolumns where id = object_id('DM_TRANSFERS') and name in "
        "('FM_DISCOUNT_ID', 'DISCOUNT_PERCENT', 'PATIENTS_ID', 'FM_DICOUNT_ID')), (select count(*) from CACHESYS "
        "where ALIAS like 'DATABASE#720%' and ALIAS between 'DATABASE#72012' and 'DATABASE#72020')";
    for (bool branch : {false, true}) {
        SCOPED_TRACE(branch ? "the other series' database" : "a database of this series");
        OpenBefore(72012);
        if (branch) {
            for (int alias : {71166, 71167, 71169})
                record(alias);
            table(QStringLiteral("FM_MEDS_DISCOUNT"), {QStringLiteral("FM_DISCOUNT_ID"), QStringLiteral("DM_MEDS_ID")});
        }
        const stepdb::TChainRun run = RunTo(72020);
        ASSERT_TRUE(run.Ok) << run.Error.toStdString();
        EXPECT_EQ(value(discounts), branch ? "1|0|9" : "2|3|9");
        // 72014, outside the group, alone alters a table there.
        if (branch) {
            EXPECT_EQ(run.Log.count(QStringLiteral("Table ")), 1) << run.Log.toStdString();
        }
    }
    OpenBefore(72025);
    record(71159);
    runTo(72025);
    EXPECT_EQ(value("select LENGTH from syscolumns where id = object_id('LETTERS') and name = 'FileName'"), "12");
}

// A database recording 71166 alone, without the other series' tables, is
// none the steps foresee: 72016 alters a table that is not there, and the
// engine stops the run there.
TEST_F(Steps72001, ADiscountAliasWithoutItsTablesStopsAt72016)
{
    OpenBefore(72012);
    record(71166);
    const stepdb::TChainRun run = RunTo(72020);
    EXPECT_FALSE(run.Ok);
    EXPECT_TRUE(run.Error.contains(QStringLiteral("Table: FM_MEDS_DISCOUNT. Wrong table name."))) << run.Error.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 72015);
}

// ------------------------------------------------------------ data

// What each data step leaves in its rows.
TEST_F(Steps72001, TheDataStepsMoveTheirRows)
{
    const struct
    {
        const char *name;
        int step;
        std::vector<const char *> fixture;
        const char *sql, *expected;
    } cases[] = {
        {"72003: items by the limit of their plan's contract link", 72003,
         {"insert FM_CLINK(FM_CLINK_ID, LIMIT_TYPE) values (1, 1)",
          "insert FM_CLINK(FM_CLINK_ID, LIMIT_TYPE) values (2, 0)",
          "insert CP_PLAN(CP_PLAN_ID, FM_CLINK_ID) values (1, 1)", "insert CP_PLAN(CP_PLAN_ID, FM_CLINK_ID) values (2, 2)",
          "insert CP_PLAN(CP_PLAN_ID, FM_CLINK_ID) values (3, null)",
          "insert CP_PLAN(CP_PLAN_ID, FM_CLINK_ID) values (4, 99)",
          "insert CP_ITEM(CP_ITEM_ID, CP_PLAN_ID, FREE_PAY) values (1, 1, 0)",
          "insert CP_ITEM(CP_ITEM_ID, CP_PLAN_ID, FREE_PAY) values (2, 2, 1)",
          "insert CP_ITEM(CP_ITEM_ID, CP_PLAN_ID, FREE_PAY) values (3, 3, 1)",
          "insert CP_ITEM(CP_ITEM_ID, CP_PLAN_ID, FREE_PAY) values (4, 4, 1)",
          "insert CP_ITEM(CP_ITEM_ID, CP_PLAN_ID, FREE_PAY) values (5, 98, 1)"},
         "select CP_ITEM_ID, FREE_PAY from CP_ITEM order by 1", "1|True;2|False;3|False;4|False;5|False"},
        {"72030: sale documents of a closed shift", 72030,
         {"insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID) values (1, 8)", "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID) values (2, 8)",
          "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID) values (3, 1)", "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID) values (4, 8)",
          "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, DM_DOC_ID, SHIFT_CLOSED) values (1, 1, 0)",
          "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, DM_DOC_ID, SHIFT_CLOSED) values (2, 1, 1)",
          "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, DM_DOC_ID, SHIFT_CLOSED) values (3, 2, 0)",
          "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, DM_DOC_ID, SHIFT_CLOSED) values (4, 3, 1)"},
         "select DM_DOC_ID, SHIFT_CLOSED from DM_DOC order by 1", "1|True;2|NULL;3|NULL;4|NULL"},
        {"72030: check numbers become retail numbers", 72030,
         {"insert DM_TRANSFERS(DM_TRANSFERS_ID, CHECK_NUM) values (1, 5)",
          "insert DM_TRANSFERS(DM_TRANSFERS_ID, CHECK_NUM, RETAIL_NUM) values (2, null, 6)",
          "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, DM_DOC_ID, CHECK_NUM) values (1, 1, 7)",
          "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, DM_DOC_ID, CHECK_NUM) values (2, null, 8)",
          "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, DM_DOC_ID, CHECK_NUM, RETAIL_NUM) values (3, 1, null, 9)"},
         "select 'T', DM_TRANSFERS_ID, CHECK_NUM, RETAIL_NUM from DM_TRANSFERS union all select 'A', "
         "FM_ACCOUNT_TRAN_ID, CHECK_NUM, RETAIL_NUM from FM_ACCOUNT_TRAN order by 1 desc, 2",
         "T|1|NULL|5;T|2|NULL|6;A|1|NULL|7;A|2|8|NULL;A|3|NULL|NULL"},
        {"72031: free services invoiced with their examination type", 72031,
         {"insert FM_SERV(FM_SERV_ID, CODE, INVOICE_TYPE) values (1, 's1', 'S')",
          "insert FM_SERV(FM_SERV_ID, CODE, INVOICE_TYPE) values (2, 's2', 'D')",
          "insert FM_SERV(FM_SERV_ID, CODE, INVOICE_TYPE) values (3, 's3', 'S')",
          "insert PL_EXAM(PL_EXAM_ID, FM_SERV_ID) values (1, 1)", "insert PL_EXAM(PL_EXAM_ID, FM_SERV_ID) values (2, 2)",
          "insert PATDIREC(PATDIREC_ID, PL_EXAM_ID) values (1, 1)",
          "insert PATDIREC(PATDIREC_ID, PL_EXAM_ID) values (2, 2)",
          "insert DIR_SERV(DIR_SERV_ID, PATDIREC_ID, FM_SERV_ID, FREE_PAY) values (1, 1, 1, 1)",
          "insert DIR_SERV(DIR_SERV_ID, PATDIREC_ID, FM_SERV_ID, FREE_PAY) values (2, 1, 3, 1)",
          "insert DIR_SERV(DIR_SERV_ID, PATDIREC_ID, FM_SERV_ID, FREE_PAY) values (3, 2, 2, 1)",
          "insert DIR_SERV(DIR_SERV_ID, PATDIREC_ID, FM_SERV_ID, FREE_PAY) values (4, 1, 1, 0)"},
         "select DIR_SERV_ID, FREE_PAY from DIR_SERV order by 1", "1|False;2|True;3|True;4|False"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(c.step);
        fixtures(c.fixture);
        runTo(c.step);
        EXPECT_EQ(value(c.sql), c.expected);
    }
}

// Stored letter names of 12 characters take their .HED form: up to a dot
// after the first character, else the whole name; others stay.
TEST_F(Steps72001, TwelveCharacterLetterNamesTakeTheirHedForm)
{
    const struct
    {
        const char *before, *after;
    } names[] = {{"ABCDEFGH.TXT", "ABCDEFGH.HED"}, {"A.BCDEFGHIJK", "A.HED"},
                 {".BCDEFGHIJKL", ".BCDEFGHIJKL.HED"}, {"ABCDEFGHIJKL", "ABCDEFGHIJKL.HED"},
                 {"ABC.TXT", "ABC.TXT"}, {"ABCDEFGH.TXT1", "ABCDEFGH.TXT1"}, {"ABCDEFGH.TX", "ABCDEFGH.TX"}};
    OpenBefore(72026);
    int key = 0;
    QStringList expected;
    for (const auto &n : names) {
        insert(QStringLiteral("LETTERS"), QStringLiteral("LETTERS_ID,FileName"),
               QStringLiteral("%1,'%2'").arg(++key).arg(QLatin1String(n.before)));
        expected << QStringLiteral("%1|%2").arg(key).arg(QLatin1String(n.after));
    }
    insert(QStringLiteral("LETTERS"), QStringLiteral("LETTERS_ID"), QString::number(++key));
    expected << QStringLiteral("%1|NULL").arg(key);
    runTo(72026);
    EXPECT_EQ(rows(QStringLiteral("select LETTERS_ID, FileName from LETTERS order by 1")), expected.join(u';'));
}

// ------------------------------------------------------------ prescriptions

// The Boolean fill stays off from 72021 through 72027 in one run, so the
// new columns stay empty until 72022 sets KEEP_INTAKE_TIME; a run starting
// at 72024 fills its columns with false.
TEST_F(Steps72001, ThePrescriptionFlagsStayEmptyInTheRunOf72021)
{
    const char *const flags = "select PATDIREC_ID, KEEP_INTAKE_TIME, NEED_OPEN_EDITOR, SUSPENDED from PATDIREC order by 1";
    for (int from : {72021, 72024}) {
        SCOPED_TRACE(from);
        OpenBefore(from);
        fixtures({"insert PATDIREC(PATDIREC_ID) values (1)", "insert PATDIREC(PATDIREC_ID) values (20001)"});
        if (from == 72024)
            exec("update PATDIREC set KEEP_INTAKE_TIME = null");
        runTo(72027);
        EXPECT_EQ(value(flags), from == 72021 ? "1|True|NULL|NULL;20001|True|NULL|NULL"
                                              : "1|NULL|False|False;20001|NULL|False|False");
    }
}

// The source runs 1 to 10 January with intakes at 8:00 on the 1st, 5th and
// 10th; the target starts on the 11th at 12:00.  Without keeping the time
// the intakes move by the minutes between the starts; keeping it, by the
// days, the first then before the target's start and moved on by the
// source's length and a day.
TEST_F(Steps72001, ThePlannedIntakesAreCopiedByMinutesOrByDays)
{
    const struct
    {
        const char *name, *keep, *expected;
    } cases[] = {
        {"not kept", "0", "2026-01-11 12:00|first|1.5;2026-01-15 12:00|NULL|NULL;2026-01-20 12:00|third|2"},
        {"kept unset", "null", "2026-01-11 12:00|first|1.5;2026-01-15 12:00|NULL|NULL;2026-01-20 12:00|third|2"},
        {"kept", "1", "2026-01-21 08:00|first|1.5;2026-01-15 08:00|NULL|NULL;2026-01-20 08:00|third|2"},
    };
    const char *const copied = "select convert(varchar(16), PLANE_DATE, 120), NOTE, DRUG_DOSE from DIR_ANSW where "
                               "PATDIREC_ID = 2 and ANSW_STATE = 0 order by DIR_ANSW_ID";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(72023);
        runTo(72023);
        insert(QStringLiteral("PATDIREC"), QStringLiteral("PATDIREC_ID,BEGIN_DATE_TIME,END_DATE_TIME,KEEP_INTAKE_TIME"),
               QStringLiteral("1,'2026-01-01 08:00','2026-01-10 08:00',%1").arg(QLatin1String(c.keep)));
        fixtures({"insert PATDIREC(PATDIREC_ID) values (3)",
                  "insert PATDIREC(PATDIREC_ID, BEGIN_DATE_TIME) values (2, '2026-01-11 12:00')",
                  "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANE_DATE, NOTE, DRUG_DOSE) values (9000001, 1, "
                  "'2026-01-01 08:00', 'first', 1.5)",
                  "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANE_DATE) values (9000002, 1, '2026-01-05 08:00')",
                  "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANE_DATE, NOTE, DRUG_DOSE) values (9000003, 1, "
                  "'2026-01-10 08:00', 'third', 2)"});
        exec("exec CopyPatdirecDirAnsws 3, 2");
        EXPECT_EQ(value(copied), "");
        exec("exec CopyPatdirecDirAnsws 1, 2");
        EXPECT_EQ(value(copied), c.expected);
    }
}

// The third version is the second with the intake time kept or not.
TEST_F(Steps72001, TheThirdCopyDiffersFromTheSecondByTheKeptTime)
{
    const QStringList first = ResourceText(QStringLiteral("db_copypatdirecdiransws_71119")).split(u'\n');
    const QStringList second = ResourceText(QStringLiteral("db_copypatdirecdiransws_72023")).split(u'\n');
    stepdb::ExpectReviewedText(changedLines(first, second).join(u'\n') + u'\n',
                               QStringLiteral("steps_72001_copypatdirecdiransws_diff.txt"));
}

// ------------------------------------------------------------ contract links

// Every inserted link is marked changed; an inserted default link takes
// the default from the patient's other links, one not default leaves them.
TEST_F(Steps72001, AnInsertedDefaultLinkKeepsOneDefaultPerPatient)
{
    const struct
    {
        const char *name;
        int defaultLink;
        const char *expected;
    } cases[] = {
        {"a default link", 1, "1|False|False;2|False|False;3|True|True;4|True|False"},
        {"another link", 0, "1|True|False;2|False|False;3|False|True;4|True|False"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(72014);
        runTo(72014);
        fixtures({"insert PATIENTS(PATIENTS_ID) values (10)", "insert PATIENTS(PATIENTS_ID) values (11)",
                  "insert FM_CONTR(FM_CONTR_ID, CODE) values (1, 'c1')",
                  "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (1, 1)",
                  "insert FM_CLINK_PATIENTS(FM_CLINK_PATIENTS_ID, FM_CLINK_ID, PATIENTS_ID, CHANGED, DEF_CP) values "
                  "(1, 1, 10, 0, 1)",
                  "insert FM_CLINK_PATIENTS(FM_CLINK_PATIENTS_ID, FM_CLINK_ID, PATIENTS_ID, CHANGED, DEF_CP) values "
                  "(2, 1, 10, 0, 0)",
                  "insert FM_CLINK_PATIENTS(FM_CLINK_PATIENTS_ID, FM_CLINK_ID, PATIENTS_ID, CHANGED, DEF_CP) values "
                  "(4, 1, 11, 0, 1)"});
        insertLive(QStringLiteral("FM_CLINK_PATIENTS"),
                   QStringLiteral("FM_CLINK_PATIENTS_ID,FM_CLINK_ID,PATIENTS_ID,CHANGED,DEF_CP"),
                   QStringLiteral("3,1,10,0,%1").arg(c.defaultLink));
        EXPECT_EQ(value("select FM_CLINK_PATIENTS_ID, DEF_CP, CHANGED from FM_CLINK_PATIENTS order by 1"), c.expected);
    }
}

// ------------------------------------------------------------ batches

// A batch takes the retail price of its transfer in the receipt (type 1)
// of the lowest document, else in one of type 3, else of type 9; without
// one it keeps its price.
TEST_F(Steps72001, TheBatchesTakeThePriceOfTheirFirstReceipt)
{
    OpenBefore(72039);
    const int docs[][2] = {{10, 1}, {11, 1}, {12, 3}, {13, 9}, {14, 2}};
    for (const auto &d : docs)
        insert(QStringLiteral("DM_DOC"), QStringLiteral("DM_DOC_ID,DM_DOC_TYPE_ID"),
               QStringLiteral("%1,%2").arg(d[0]).arg(d[1]));
    // Lot, document, price of each transfer.
    const int transfers[][3] = {{1, 12, 30}, {1, 11, 11}, {1, 10, 10}, {1, 13, 90}, {2, 13, 91}, {2, 12, 31},
                                {3, 13, 92}, {4, 14, 20}};
    int key = 0;
    for (const auto &t : transfers)
        insert(QStringLiteral("DM_TRANSFERS"), QStringLiteral("DM_TRANSFERS_ID,DM_LOTS_ID,DM_DOC_ID,SALE_SUM"),
               QStringLiteral("%1,%2,%3,%4").arg(++key).arg(t[0]).arg(t[1]).arg(t[2]));
    for (int lot = 1; lot <= 5; ++lot)
        insert(QStringLiteral("DM_LOTS"), QStringLiteral("DM_LOTS_ID,SALE_SUM"), QStringLiteral("%1,7").arg(lot));
    runTo(72039);
    EXPECT_EQ(value("select DM_LOTS_ID, SALE_SUM from DM_LOTS order by 1"), "1|10;2|31;3|92;4|7;5|7");
}

// ------------------------------------------------------------ classifiers

// The listed classifiers: a name twice is one table, a name that is no
// table passes, CIM10 in small letters and a name SQL must bracket are
// tables.  Root items lose their parent 0, each table is logged once; all
// allow choosing a branch but the diagnoses, and items can be forbidden.
TEST_F(Steps72001, TheListedClassifiersLoseTheirRootParentsAndChooseBranches)
{
    OpenBefore(72042);
    const QString quoted = QStringLiteral("CLS'Q");
    table(quoted, {QStringLiteral("PARENT")});
    metadataChanged();
    access.ExecSQL(QStringLiteral("insert %1 values (1, 0)").arg(SqlName(quoted)));
    access.ExecSQL(QStringLiteral("insert %1 values (2, 1)").arg(SqlName(quoted)));
    fixtures({"insert CBTABLES(CBTABLES_ID, NAME) values (1, 'CP_ATXGROUP')",
              "insert CBTABLES(CBTABLES_ID, NAME) values (2, 'NO_SUCH_TABLE')",
              "insert CBTABLES(CBTABLES_ID, NAME) values (3, 'CP_ATXGROUP')",
              "insert CBTABLES(CBTABLES_ID, NAME) values (4, 'cim10')",
              "insert CP_ATXGROUP(CP_ATXGROUP_ID, CODE, PARENT) values (1, 'A', 0)",
              "insert CP_ATXGROUP(CP_ATXGROUP_ID, CODE, PARENT) values (2, 'A1', 1)",
              "insert CIM10(CIM10_ID, CODE, PARENT) values (10, 'X', 0)"});
    access.ExecSQL(QStringLiteral("insert CBTABLES(CBTABLES_ID, NAME) values (5, %1)").arg(SqlStr(quoted)));
    const stepdb::TChainRun run = RunTo(72047);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    EXPECT_EQ(rows(QStringLiteral("select 'A', CP_ATXGROUP_ID, PARENT from CP_ATXGROUP union all select 'C', CIM10_ID, "
                                  "PARENT from CIM10 where CIM10_ID = 10 union all select 'Q', %1, PARENT from %2 "
                                  "order by 1, 2")
                       .arg(SqlName(quoted + QStringLiteral("_ID")), SqlName(quoted))),
              QStringLiteral("A|1|NULL;A|2|1;C|10|NULL;Q|1|NULL;Q|2|1"));
    for (const QString &t : {QStringLiteral("CP_ATXGROUP"), QStringLiteral("cim10"), quoted})
        EXPECT_EQ(run.Log.count(QStringLiteral("Table %1 processed.").arg(t)), 1) << t.toStdString();
    EXPECT_FALSE(run.Log.contains(QStringLiteral("NO_SUCH_TABLE")));
    for (const auto &[t, branch] : {std::pair{QStringLiteral("CP_ATXGROUP"), "1"}, std::pair{QStringLiteral("CIM10"), "0"},
                                    std::pair{quoted, "1"}}) {
        SCOPED_TRACE(t.toStdString());
        const QString custom =
            test_support::Value(access, QStringLiteral("select CUSTOM from METATABLE where TABLE_NAME = %1").arg(SqlStr(t)))
                .toString();
        EXPECT_EQ(custom.count(QStringLiteral("AllowSelectBranch=")), 1) << custom.toStdString();
        EXPECT_TRUE(custom.contains(QStringLiteral("AllowSelectBranch=") + QLatin1String(branch))) << custom.toStdString();
        EXPECT_EQ(rows(QStringLiteral("select count(*) from syscolumns where id = object_id(%1) and name = 'FORBIDDEN'")
                           .arg(SqlStr(SqlName(t)))),
                  QStringLiteral("1"));
    }
}

// ------------------------------------------------------------ actions

// The two actions, their keys from the key pool, their trace switch off;
// after a run stopped between them only the second is appended.
TEST_F(Steps72001, TheFirstActionsAreAppended)
{
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "LOGIN there" : "no action there");
        OpenBefore(72044);
        if (stopped)
            exec("insert KRN_SYS_ACTION(ACTION_ID, ACTION_CODE, ACTION_NAME, TRACE_ENABLED) values (900000, 'LOGIN', "
                 "'Вход в систему', 1)");
        runTo(72044);
        EXPECT_EQ(value("select ACTION_CODE, ACTION_NAME, TRACE_ENABLED from KRN_SYS_ACTION order by ACTION_CODE"),
                  stopped ? "LOGIN|Вход в систему|True;OPEN_PATIENT|Открытие ЭМК пациента|False"
                          : "LOGIN|Вход в систему|False;OPEN_PATIENT|Открытие ЭМК пациента|False");
        EXPECT_EQ(value("select count(distinct ACTION_ID) from KRN_SYS_ACTION where ACTION_ID > 0"), "2");
    }
}

// ------------------------------------------------------------ Oracle

TEST_F(Steps72001, TableSqlStepsRefuseOracle)
{
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion72031")}),
              QStringList({QStringLiteral("Oracle sql not supported.")}));
}

} // namespace test_steps_72001_cpp
