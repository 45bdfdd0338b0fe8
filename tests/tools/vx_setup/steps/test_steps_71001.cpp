// The DATABASE steps 71001 to 71040: the guards, the data the steps move,
// the bills' delete trigger, GetComposition, the stock quantity functions,
// SetDemandStatus beside its earlier version, the key generators seeded
// again, the web doctor, the bar-code row, the lookup file, the resumable
// root payments, the Oracle silence, and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_71001_cpp {

constexpr int LastStep = 71040;

class Steps71001 : public stepdb::StepRows
{
protected:
    // A fixture row: table, columns, values (the other required columns 0,
    // the table's triggers off).
    struct TRow
    {
        const char *table, *columns, *values;
    };
    void put(const std::vector<TRow> &list)
    {
        for (const TRow &r : list)
            insert(QLatin1String(r.table), QLatin1String(r.columns), QString::fromUtf8(r.values));
    }
    std::string text(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    QString folderFile(const char *name) const { return QDir(DatabaseFolder()).filePath(QLatin1String(name)); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps71001, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(71001);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 71001 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList tables = {
        "CP_PLAN",   "DATA_PATDIREC", "DIR_ANSW",  "DS_CONFIG",      "DS_RESTESTS",    "FM_ACCOUNT_TRAN", "FM_BILL",
        "FM_BILLDET_PAY", "FM_CLINK_PROG", "FM_PROBLEM_LOG", "HO_RESERV", "IMAGES", "LAB_BIOTYPE", "LAB_CONTS",
        "LAB_METHODS", "LAB_WORKLISTS", "LETTERS", "MOTCONSU", "PATDIREC", "PATIENTS", "PL_EXAM", "PL_SUBJ_EXAM",
        "PLANNING",  "RES_ALIAS",     "RES_LINKS", "RES_LIST"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_71001_schema.txt"));
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// ------------------------------------------------------------ guards

// A step passed over declares and runs nothing; a statement that runs only
// without its number is left out alone.
TEST_F(Steps71001, TheGuardsPassTheirStepsOrStatementsOver)
{
    const char *const recType =
        "select count(*) from syscolumns where id = object_id('DATA_PATDIREC') and name = 'PATDIREC_REC_TYPE'";
    const char *const status = "select LAB_METHODS_ID, isnull(STATUS, -1) from LAB_METHODS where LAB_METHODS_ID in "
                               "(900, 901) order by 1";
    const struct
    {
        const char *name;
        std::vector<int> recorded;
        int step;
        const char *sql, *expected;
    } cases[] = {
        {"71002 without 70302", {}, 71002, recType, "1"},
        {"71002 under 70302", {70302}, 71002, recType, "0"},
        {"71008 under neither", {}, 71008, status, "900|1;901|2"},
        {"71008 under 70306 only", {70306}, 71008, status, "900|-1;901|2"},
        {"71008 under 67566 only", {67566}, 71008, status, "900|-1;901|2"},
        {"71008 under both", {67566, 70306}, 71008, status, "900|-1;901|2"},
        {"71030 under 70319", {70319}, 71030,
         "select count(*) from METAFIELD where TABLE_NAME = 'DATA_PATDIREC' and FIELD_NAME = 'PATDIREC_ID' and CUSTOM "
         "like '%VxType=$V16%'",
         "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(c.step);
        if (c.step == 71008)
            put({{"LAB_METHODS", "LAB_METHODS_ID,STATUS", "900,null"}, {"LAB_METHODS", "LAB_METHODS_ID,STATUS", "901,2"}});
        for (int alias : c.recorded)
            record(alias);
        QFile::remove(folderFile("DATA_PATDIREC.FLD"));
        runTo(c.step);
        EXPECT_EQ(text(c.sql), c.expected);
        if (c.step == 71030) {
            EXPECT_FALSE(QFile::exists(folderFile("DATA_PATDIREC.FLD")));
        }
    }
}

// ------------------------------------------------------------ data

// What each data step leaves in its rows; the new Booleans of 71018 and
// 71036 stay empty in the rows there before them.
TEST_F(Steps71001, TheDataStepsMoveTheirRows)
{
    const struct
    {
        const char *name;
        int step;
        std::vector<TRow> fixture;
        const char *sql, *expected;
    } cases[] = {
        {"71003: every prescription data row a referral", 71003,
         {{"DATA_PATDIREC", "DATA_PATDIREC_ID,PATDIREC_REC_TYPE", "1,null"},
          {"DATA_PATDIREC", "DATA_PATDIREC_ID,PATDIREC_REC_TYPE", "2,1"}},
         "select DATA_PATDIREC_ID, PATDIREC_REC_TYPE from DATA_PATDIREC order by 1", "1|0;2|0"},
        {"71013: shelf life of biomaterial, label counts of labels", 71013,
         {{"PL_EXAM", "PL_EXAM_ID,NEED_MATERIAL,TEMPLATE_LABEL_ID", "1,1,null"},
          {"PL_EXAM", "PL_EXAM_ID,NEED_MATERIAL,TEMPLATE_LABEL_ID", "2,0,5"},
          {"PL_EXAM", "PL_EXAM_ID,NEED_MATERIAL,TEMPLATE_LABEL_ID", "3,null,null"}},
         "select PL_EXAM_ID, VAL_PERIOD, LABEL_COUNT from PL_EXAM where PL_EXAM_ID <= 3 order by 1",
         "1|0.5|NULL;2|NULL|1;3|NULL|NULL"},
        {"71017: the recommended limits", 71017,
         {{"NORM_VALS", "NORM_VALS_ID,MIN_REC,MAX_REC,MIN_LIM,MAX_LIM", "1,1,2,3,4"},
          {"NORM_VALS", "NORM_VALS_ID,MIN_REC,MAX_REC,MIN_LIM,MAX_LIM", "2,1,2,null,null"}},
         "select NORM_VALS_ID, MIN_REC, MAX_REC from NORM_VALS order by 1", "1|3|4;2|NULL|NULL"},
        {"71018: the planned answer left empty", 71018,
         {{"PLANNING", "PLANNING_ID", "1"}},
         "select PLANNING_ID, DIR_ANSW_LINKED from PLANNING where PLANNING_ID = 1", "1|NULL"},
        {"71024: the order of a subject's examinations", 71024,
         {{"PL_SUBJ_EXAM", "PL_SUBJ_EXAM_ID,EXAM_ORDER", "7,null"}, {"PL_SUBJ_EXAM", "PL_SUBJ_EXAM_ID,EXAM_ORDER", "9,1"}},
         "select PL_SUBJ_EXAM_ID, EXAM_ORDER from PL_SUBJ_EXAM order by 1", "7|7;9|9"},
        {"71026: a service without service rows warns no more", 71026,
         {{"PL_EXAM", "PL_EXAM_ID,FM_SERV_ID,WARN_DIR_WITHOUT_SERV", "1,5,1"},
          {"PL_EXAM", "PL_EXAM_ID,FM_SERV_ID,WARN_DIR_WITHOUT_SERV", "2,5,1"},
          {"PL_EXAM", "PL_EXAM_ID,FM_SERV_ID,WARN_DIR_WITHOUT_SERV", "3,null,1"},
          {"FM_DIR_SERV", "FM_DIR_SERV_ID,PL_EXAM_ID,FM_SERV_ID", "1,2,5"}},
         "select PL_EXAM_ID, WARN_DIR_WITHOUT_SERV from PL_EXAM where PL_EXAM_ID <= 3 order by 1",
         "1|False;2|True;3|True"},
        {"71036: storno left empty", 71036,
         {{"FM_BILLDET_PAY", "FM_BILLDET_PAY_ID", "1"}},
         "select FM_BILLDET_PAY_ID, IS_STORNO from FM_BILLDET_PAY", "1|NULL"},
        {"71039: the root of a split payment", 71039,
         {{"FM_BILLDET_PAY", "FM_BILLDET_PAY_ID,MAIN_BILLDET_PAY_ID,ROOT_BILLDET_PAY_ID", "1,null,null"},
          {"FM_BILLDET_PAY", "FM_BILLDET_PAY_ID,MAIN_BILLDET_PAY_ID,ROOT_BILLDET_PAY_ID", "2,1,null"},
          {"FM_BILLDET_PAY", "FM_BILLDET_PAY_ID,MAIN_BILLDET_PAY_ID,ROOT_BILLDET_PAY_ID", "3,null,7"}},
         "select FM_BILLDET_PAY_ID, ROOT_BILLDET_PAY_ID from FM_BILLDET_PAY order by 1", "1|NULL;2|1;3|7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(c.step);
        put(c.fixture);
        runTo(c.step);
        EXPECT_EQ(text(c.sql), c.expected);
    }
}

// The split payments' roots in key ranges: a run after an interrupted one
// goes on after the last range done.
TEST_F(Steps71001, RootPaymentsResumeAfterAnInterruption)
{
    OpenBefore(71039);
    // Keys 20000 to 29999 make the first range, 30001 the second.
    access.ExecSQL(QStringLiteral("create table #D(n int)"));
    for (int i = 0; i < 10; ++i)
        access.ExecSQL(QStringLiteral("insert #D values(%1)").arg(i));
    const QStringList required = test_support::Column(
        access, QStringLiteral("select FIELD_NAME from METAFIELD where TABLE_NAME = 'FM_BILLDET_PAY' and REQUIRED = 1 "
                               "and FIELD_NAME <> 'FM_BILLDET_PAY_ID'"));
    QString zeros;
    for (qsizetype i = 0; i < required.size(); ++i)
        zeros += QStringLiteral(", 0");
    access.ExecSQL(QStringLiteral("alter table FM_BILLDET_PAY disable trigger all"));
    access.ExecSQL(QStringLiteral("insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, MAIN_BILLDET_PAY_ID%1) select a.n + 10*b.n + "
                                  "100*c.n + 1000*d.n + 20000, 5%2 from #D a, #D b, #D c, #D d")
                       .arg(required.isEmpty() ? QString() : u',' + required.join(u','), zeros));
    access.ExecSQL(QStringLiteral("alter table FM_BILLDET_PAY enable trigger all"));
    put({{"FM_BILLDET_PAY", "FM_BILLDET_PAY_ID,MAIN_BILLDET_PAY_ID", "30001,6"}});
    db->InjectError(1205, 1, QStringLiteral("BETWEEN 30001"));
    EXPECT_FALSE(RunTo(71039).Ok);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 71038);
    const char *const roots = "select ROOT_BILLDET_PAY_ID, count(*) from FM_BILLDET_PAY group by ROOT_BILLDET_PAY_ID "
                              "order by 1";
    EXPECT_EQ(text(roots), "NULL|1;5|10000");
    // The first range is not run again.
    exec("update FM_BILLDET_PAY set MAIN_BILLDET_PAY_ID = 8 where FM_BILLDET_PAY_ID = 20000");
    runTo(71039);
    EXPECT_EQ(text(roots), "5|10000;6|1");
}

// The PTDR row of the bar-code register goes in once: a row of the code
// already there keeps it out.
TEST_F(Steps71001, TheDeliveryBarCodeRowIsAddedOnce)
{
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "present" : "missing");
        OpenBefore(71022);
        if (present)
            put({{"BC_REGISTER_TABLES", "BC_REGISTER_TABLES_ID,TABLE_NAME,TABLE_CODE,REMARK",
                  "900,'PATDIREC','PTDR','x'"}});
        runTo(71022);
        EXPECT_EQ(text("select TABLE_NAME, REMARK, BAR_CODE_TYPE, TABLE_CODE_TYPE, IS_SYSTEM, DEF_ACTION from "
                       "BC_REGISTER_TABLES where TABLE_CODE = 'PTDR'"),
                  present ? "PATDIREC|x|0|0|NULL|NULL"
                          : "PATDIREC|Направление доставлено в лабораторию|0|0|True|True");
    }
}

// The doctor WEB and its parameter on every database that reaches the
// step: a WEB doctor of another first name stays beside the new one; one
// of the same unique name (a run stopped after adding it) is the one the
// parameter names.  The parameter is one row.
TEST_F(Steps71001, EveryDatabaseGetsAWebDoctor)
{
    const struct
    {
        const char *name;
        std::vector<TRow> fixture;
        const char *expected; // the WEB doctors (new: the new key), the parameter
    } cases[] = {
        {"none there", {}, "new;new"},
        {"one of another first name and its parameter",
         {{"MEDECINS", "MEDECINS_ID,NOM,PRENOM", "901,'WEB','Site'"},
          {"FM_PARAMS", "PRM_NAME,PRM_VALUE", "'WEB_MEDECIN','901'"}},
         "new,901;new"},
        {"one of the same name without parameter", {{"MEDECINS", "MEDECINS_ID,NOM", "902,'WEB'"}}, "902;902"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(71021);
        put(c.fixture);
        const QString before = rows(QStringLiteral("select MEDECINS_ID from MEDECINS order by 1"));
        runTo(71021);
        const QString added = rows(QStringLiteral("select MEDECINS_ID from MEDECINS where MEDECINS_ID not in (%1)")
                                       .arg(QString(before).replace(u';', u',')));
        QString got = rows(QStringLiteral("select MEDECINS_ID from MEDECINS where NOM = 'WEB' order by 1"));
        got.replace(u';', u',');
        got += u';' + rows(QStringLiteral("select PRM_VALUE from FM_PARAMS where PRM_NAME = 'WEB_MEDECIN'"));
        if (!added.isEmpty())
            got.replace(added, QStringLiteral("new"));
        EXPECT_EQ(got.toStdString(), c.expected);
    }
}

// Every listed classifier the metadata knows draws its next key from its
// table's highest key again, its counter too low or missing; a name that
// is no table keeps its counter, a name with a quote is one value.
TEST_F(Steps71001, TheClassifiersKeyGeneratorsAreSeededAgain)
{
    for (bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed" : "CBTABLES empty");
        OpenBefore(71031);
        table(QStringLiteral("CB_LOW"), {});
        table(QStringLiteral("CB_NONE"), {});
        access.ExecSQL(QStringLiteral("create table [CB_Q'T] ([CB_Q'T_ID] int not null primary key)"));
        access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS, SYSTEM, REPL, OBJECT_KIND) values(%1, "
                                      "%2, 0, 0, 'T')")
                           .arg(SqlStr(QStringLiteral("CB_Q'T")), SqlStr(QStringLiteral("CB_Q'T_ID"))));
        access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, DATATYPE, "
                                      "FSIZE, FPREC, ORD) select %1, %2, 0, 1, METATYPE, 1, 0, 0, 1 from METAFIELD where "
                                      "TABLE_NAME = 'PATIENTS' and FIELD_NAME = 'PATIENTS_ID'")
                           .arg(SqlStr(QStringLiteral("CB_Q'T")), SqlStr(QStringLiteral("CB_Q'T_ID"))));
        metadataChanged();
        for (const char *sql :
             {"insert CB_LOW values(40)", "insert CB_NONE values(50)", "insert [CB_Q'T] values(60)",
              "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('CB_LOW', 3)",
              "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('CB_Q''T', 3)",
              "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('CB_GONE', 3)",
              "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('CB_Q', 3)", "delete from CBTABLES"})
            exec(sql);
        int id = 0;
        if (listed)
            for (const char *name : {"CB_LOW", "CB_NONE", "CB_GONE", "CB_Q'T"})
                insert(QStringLiteral("CBTABLES"), QStringLiteral("CBTABLES_ID,NAME"),
                       QString::number(++id) + u',' + SqlStr(QLatin1String(name)));
        runTo(71031);
        EXPECT_EQ(text("select KEY_NAME, LAST_VALUE from ID_VALUES where KEY_NAME like 'CB[_]%' order by 1"),
                  listed ? "CB_GONE|3;CB_LOW|41;CB_NONE|51;CB_Q|3;CB_Q'T|61" : "CB_GONE|3;CB_LOW|3;CB_Q|3;CB_Q'T|3");
    }
}

// ------------------------------------------------------------ the bills' delete trigger

// A bill's delete takes its plan lines answered in the referral's record
// and those untouched (no answer, date, schedule entry or state); the
// others stay.
TEST_F(Steps71001, ABillsDeleteTakesItsUntouchedPlanLines)
{
    OpenAt(71005);
    put({{"FM_BILL", "FM_BILL_ID,MOTCONSU_DIR_ID", "500,1"},
         {"DIR_ANSW", "DIR_ANSW_ID,FM_BILL_ID,MOTCONSU_RESP_ID,ANSW_STATE", "1000,500,1,1"},
         {"DIR_ANSW", "DIR_ANSW_ID,FM_BILL_ID,MOTCONSU_RESP_ID,ANSW_STATE", "1001,500,2,1"},
         {"DIR_ANSW", "DIR_ANSW_ID,FM_BILL_ID,ANSW_STATE", "1002,500,null"},
         {"DIR_ANSW", "DIR_ANSW_ID,FM_BILL_ID,ANSW_STATE", "1003,500,0"},
         {"DIR_ANSW", "DIR_ANSW_ID,FM_BILL_ID,ANSW_STATE,PLANE_DATE", "1004,500,0,'2026-01-01'"},
         {"DIR_ANSW", "DIR_ANSW_ID,FM_BILL_ID,ANSW_STATE,PLANNING_ID", "1005,500,0,3"},
         {"DIR_ANSW", "DIR_ANSW_ID,FM_BILL_ID,ANSW_STATE", "1006,500,2"},
         {"DIR_ANSW", "DIR_ANSW_ID,FM_BILL_ID,ANSW_STATE", "1007,501,0"}});
    exec("delete from FM_BILL where FM_BILL_ID = 500");
    EXPECT_EQ(text("select DIR_ANSW_ID from DIR_ANSW where DIR_ANSW_ID >= 1000 order by 1"), "1001;1004;1005;1006;1007");
}

// ------------------------------------------------------------ procedures and functions

// The composition in force at a date: the latest header by date without
// doctor; the doctor's latest when its key is greater; with doctor 0 and
// none without doctor the latest of any doctor.  Fact compositions and
// those after the date do not count.
TEST_F(Steps71001, GetCompositionPicksTheLatestHeaderInForce)
{
    OpenAt(71007);
    const struct
    {
        int id, service;
        const char *fact, *doctor, *date;
    } headers[] = {{700, 50, "N", "null", "2025-01-01"}, {701, 50, "N", "7", "2025-06-01"},
                   {703, 50, "N", "null", "2025-09-01"}, {704, 50, "F", "null", "2025-10-01"},
                   {705, 50, "N", "null", "2027-01-01"}, {706, 50, "N", "null", "2024-01-01"},
                   {710, 50, "N", "9", "2025-02-01"},    {720, 51, "N", "7", "2025-01-01"},
                   {721, 51, "N", "8", "2025-05-01"},    {722, 51, "F", "null", "2025-01-01"}};
    for (const auto &h : headers)
        insert(QStringLiteral("DM_SERVPRICE"), QStringLiteral("DM_SERVPRICE_ID,FM_SERV_ID,IS_FACT,MEDECINS_ID,CREATION_DATE"),
               QStringLiteral("%1,%2,'%3',%4,'%5'")
                   .arg(QString::number(h.id), QString::number(h.service), QLatin1String(h.fact),
                        QLatin1String(h.doctor), QLatin1String(h.date)));
    const struct
    {
        const char *name;
        int service;
        const char *date;
        int doctor;
        const char *expected;
    } cases[] = {
        {"without doctor: the latest by date, not the greatest key", 50, "2026-01-01", 0, "703"},
        {"a doctor's older composition of a lower key", 50, "2026-01-01", 7, "703"},
        {"a doctor's composition of a greater key", 50, "2026-01-01", 9, "710"},
        {"a doctor without compositions", 50, "2026-01-01", 5, "703"},
        {"an earlier date", 50, "2025-02-15", 0, "700"},
        {"doctor 0, none without doctor: any doctor's latest", 51, "2026-01-01", 0, "721"},
        {"the doctor's own", 51, "2026-01-01", 7, "720"},
        {"nothing in force yet", 51, "2024-01-01", 0, "NULL"},
        {"no composition at all", 52, "2026-01-01", 7, "NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts as 99: the procedure sets it in every case.
        EXPECT_EQ(rows(QStringLiteral("declare @r int set @r = 99 exec GetComposition %1, '%2', %3, @r output select @r")
                           .arg(QString::number(c.service), QLatin1String(c.date), QString::number(c.doctor))),
                  QLatin1String(c.expected));
    }
}

// A product's quantity in a warehouse, its movements since a date (up to
// now, then without an upper bound after 71033) and its quantity at the
// date, over each document type and sign.
TEST_F(Steps71001, TheStockFunctionsFollowTheDocuments)
{
    const struct
    {
        int id, type, warehouse;
        const char *source, *accepted;
        int acceptedDaysAgo;
    } docs[] = {{1, 1, 1, "null", "1", 1},  {2, 2, 1, "null", "1", 1},    {3, 4, 1, "null", "1", 1},
                {4, 4, 2, "1", "1", 1},     {5, 8, 1, "null", "0", 1},    {6, 3, 1, "null", "1", 1},
                {7, 1, 1, "null", "0", 1},  {8, 1, 1, "null", "null", 1}, {9, 1, 1, "null", "1", 10},
                {10, 1, 1, "null", "1", -1}, {11, 11, 1, "null", "1", 1}, {12, 6, 2, "null", "1", 1}};
    const struct
    {
        int id, doc, lot;
        const char *quantity, *lack, *retail, *item;
    } lines[] = {
        {1, 1, 1, "10", "0", "null", "null"},
        {2, 1, 3, "7", "0", "null", "null"}, // another product
        {3, 2, 1, "1", "0", "null", "null"},
        {4, 3, 2, "2", "0", "null", "null"},
        {5, 4, 1, "4", "0", "null", "null"},
        {6, 5, 1, "3", "0", "1", "null"}, // retail without item
        {7, 5, 1, "0.5", "0", "1", "0"},
        {8, 5, 1, "0.25", "0", "1", "5"}, // retail with an item
        {9, 5, 1, "100", "0", "0", "null"}, // not retail
        {10, 6, 1, "0", "2", "null", "null"}, // shortages
        {11, 6, 1, "0", "0.0001", "null", "null"},
        {12, 6, 1, "0", "-0.0002", "null", "null"},
        {13, 7, 1, "1000", "0", "null", "null"}, // unaccepted
        {14, 8, 1, "2000", "0", "null", "null"},
        {15, 9, 1, "10000", "0", "null", "null"}, // before the date
        {16, 10, 1, "100000", "0", "null", "null"}, // after now
        {17, 11, 1, "0.125", "0", "null", "null"},
        {18, 12, 1, "50", "0", "null", "null"}, // another warehouse
    };
    const char *const functions =
        "select convert(decimal(14,4), dbo.dmGetCurrentQuantity(10, 1)), convert(decimal(14,4), dbo.dmGetTransfers(10, "
        "1, DateAdd(day, -5, GetDate()))), convert(decimal(14,4), dbo.dmGetQuantityOnDate(10, 1, DateAdd(day, -5, "
        "GetDate()))), convert(decimal(14,4), dbo.dmGetCurrentQuantity(12, 1))";
    // 10 - 1 - 2 + 4 - 3 - 0.5 - 0.25 - 2 + 0.0002 - 0.125; 71033 adds the
    // document after now.
    const struct
    {
        int step;
        const char *expected;
    } cases[] = {{71027, "5|5.1252|-0.1252|0"}, {71033, "5|100005.1252|-100000.1252|0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        OpenBefore(c.step);
        put({{"DM_LOTS", "DM_LOTS_ID,DM_MEDS_ID", "1,10"},
             {"DM_LOTS", "DM_LOTS_ID,DM_MEDS_ID", "2,10"},
             {"DM_LOTS", "DM_LOTS_ID,DM_MEDS_ID", "3,11"},
             {"DM_WAREHOUSE", "DM_WAREHOUSE_ID,DM_LOTS_ID,DM_WAREHOUSES_ID,QUANTITY", "1,1,1,5"},
             {"DM_WAREHOUSE", "DM_WAREHOUSE_ID,DM_LOTS_ID,DM_WAREHOUSES_ID,QUANTITY", "2,2,1,0"},
             {"DM_WAREHOUSE", "DM_WAREHOUSE_ID,DM_LOTS_ID,DM_WAREHOUSES_ID,QUANTITY", "3,3,1,7"},
             {"DM_WAREHOUSE", "DM_WAREHOUSE_ID,DM_LOTS_ID,DM_WAREHOUSES_ID,QUANTITY", "4,1,2,3"}});
        for (const auto &d : docs)
            insert(QStringLiteral("DM_DOC"),
                   QStringLiteral("DM_DOC_ID,DM_DOC_TYPE_ID,DM_WAREHOUSES_ID,DM_SOURCE_WH_ID,ACCEPTED,ACCEPT_DATE"),
                   QStringLiteral("%1,%2,%3,%4,%5,DateAdd(day, %6, GetDate())")
                       .arg(QString::number(d.id), QString::number(d.type), QString::number(d.warehouse),
                            QLatin1String(d.source), QLatin1String(d.accepted), QString::number(-d.acceptedDaysAgo)));
        for (const auto &l : lines)
            insert(QStringLiteral("DM_TRANSFERS"),
                   QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_LOTS_ID,QUANTITY,LACK,IS_ACPT_RETAIL,RETAIL_ITEM_ID"),
                   QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
                       .arg(QString::number(l.id), QString::number(l.doc), QString::number(l.lot),
                            QLatin1String(l.quantity), QLatin1String(l.lack), QLatin1String(l.retail),
                            QLatin1String(l.item)));
        const qsizetype from = db->Journal().size();
        runTo(c.step);
        expectEveryObjectRan(from);
        EXPECT_EQ(text(functions), c.expected);
    }
}

// The fourth SetDemandStatus beside the three before it on the same
// demands (a moved quantity below 0: a goods line without moves): since
// 71029 a demand is satisfied only when its goods lines, walked in key
// order, cover what they demand up to the first one short, whose moves
// do not count.
TEST_F(Steps71001, SetDemandStatusWalksTheGoodsLines)
{
    const struct
    {
        int demand;
        std::vector<std::pair<double, double>> lines; // demanded, moved
        int doc;
    } demands[] = {{1, {{5, 5}}, 100},         {2, {{5, 2}}, 100},         {3, {{0, 0}}, 100},
                   {4, {{2, 5}, {2, 0}}, 100}, {5, {{1, 3}, {4, 2}}, 100}, {6, {{2, 2}, {0, 0}}, 100},
                   {7, {{5, 5}}, 101},         {9, {{2, 2}, {1, -1}}, 100}};
    const struct
    {
        int version;
        const char *expected;
    } cases[] = {{70277, "1|S;2|P;3|N;4|S;5|S;6|S;7|N;8|X;9|P"},
                 {70289, "1|S;2|P;3|N;4|S;5|S;6|S;7|N;8|X;9|S"},
                 {71028, "1|S;2|P;3|N;4|S;5|S;6|S;7|N;8|X;9|P"},
                 {71029, "1|S;2|P;3|N;4|S;5|P;6|S;7|N;8|X;9|P"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        OpenAt(c.version);
        put({{"DM_DOC", "DM_DOC_ID,ACCEPTED", "100,1"}, {"DM_DOC", "DM_DOC_ID,ACCEPTED", "101,0"},
             {"DM_DEMANDS", "DM_DEMANDS_ID,DEMAND_STATE", "8,'X'"}});
        int line = 0;
        for (const auto &d : demands) {
            insert(QStringLiteral("DM_DEMANDS"), QStringLiteral("DM_DEMANDS_ID,DEMAND_STATE"),
                   QStringLiteral("%1,'X'").arg(d.demand));
            for (const auto &[demanded, moved] : d.lines) {
                ++line;
                insert(QStringLiteral("DM_DEM_GOODS"), QStringLiteral("DM_DEM_GOODS_ID,DM_DEMANDS_ID,QUANTITY"),
                       QStringLiteral("%1,%2,%3").arg(QString::number(line), QString::number(d.demand),
                                                      QString::number(demanded)));
                if (moved >= 0)
                    insert(QStringLiteral("DM_TRANSFERS"),
                           QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_DEM_GOODS_ID,QUANTITY"),
                           QStringLiteral("%1,%2,%1,%3").arg(QString::number(line), QString::number(d.doc),
                                                             QString::number(moved)));
            }
        }
        exec("exec SetDemandStatus 100");
        exec("exec SetDemandStatus 101");
        EXPECT_EQ(text("select DM_DEMANDS_ID, DEMAND_STATE from DM_DEMANDS where DM_DEMANDS_ID <= 9 order by 1"),
                  c.expected);
    }
}

// The placeholder of the web schedule selects one empty value.
TEST_F(Steps71001, ThePlanningPatientPlaceholderSelectsNull)
{
    OpenAt(71035);
    EXPECT_EQ(text("exec spCreatePlanningPatient 1, 2"), "NULL");
}

// ------------------------------------------------------------ client files

// The prescription's lookup goes into DATA_PATDIREC.FLD beside the
// sections there.
TEST_F(Steps71001, ThePrescriptionLookupJoinsTheFieldFile)
{
    OpenBefore(71030);
    QFile::remove(folderFile("DATA_PATDIREC.FLD"));
    {
        TIniFileFake own(DatabaseFolderText() + QStringLiteral("DATA_PATDIREC.FLD"));
        own.WriteString(QStringLiteral("OWN_ID"), QStringLiteral("SearchTable"), QStringLiteral("OWN"));
    }
    runTo(71030);
    TIniFileFake fld(DatabaseFolderText() + QStringLiteral("DATA_PATDIREC.FLD"));
    EXPECT_EQ(fld.ReadString(QStringLiteral("OWN_ID"), QStringLiteral("SearchTable"), QString()), QStringLiteral("OWN"));
    QStringList section = {fld.ReadString(QStringLiteral("Flags"), QStringLiteral("PATDIREC_ID"), QStringLiteral("?")),
                           fld.ReadString(QStringLiteral("Fields"), QStringLiteral("PATDIREC_ID"), QStringLiteral("?"))};
    for (const char *key : {"SearchTable", "SearchKey", "SearchCodes", "LabelFields", "DocFileName", "Mode", "CodeWidth"})
        section << fld.ReadString(QStringLiteral("PATDIREC_ID"), QLatin1String(key), QString());
    EXPECT_EQ(section.join(u'|'), QStringLiteral("0|Назначение|PATDIREC|PATDIREC_ID|PATDIREC_ID|||Table|100"));
}

// ------------------------------------------------------------ other servers

// On Oracle the batched update is refused.  The steps whose statement
// waits for a CACHESYS answer, the web doctor's key and the metadata cache
// that 71029 and 71033 forget after their SQL Server texts ask the
// database first.
TEST_F(Steps71001, OnOracleTheBatchedUpdateIsRefused)
{
    EXPECT_EQ(messagesOnOracle({"SetVersion71039"}), QStringList({"Oracle sql not supported."}));
}

} // namespace test_steps_71001_cpp
