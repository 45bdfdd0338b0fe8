// The DATABASE steps 50003 to 50040 on databases made by the program's own
// run: the guards, the data their handlers move, the record-lock tables and
// their procedure, the unique contract codes, the payment trigger parts and
// the schema the steps leave.
#include "tests/tools/vx_setup/steps/stepdb_fixture.h"
#include "tools/vx_setup/steps/engine/stepengine.h"

#include "tests/support/query_rows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <functional>

#include <gtest/gtest.h>

namespace test_steps_50003_cpp {

class Steps50003 : public stepdb::StepDatabase
{
protected:
    QString value(const QString &sql) { return test_support::Value(access, sql).toString(); }
    QString rows(const QString &sql) { return test_support::RowsText(access, sql); }
    bool exists(const QString &object) { return !test_support::Value(access, "select object_id('" + object + "')").isNull(); }
    // A row with the given values, every other required column 0; the
    // table's triggers off unless fire.
    void insert(const QString &table, const QList<QPair<QString, QString>> &values, bool fire = false)
    {
        QStringList columns, texts;
        for (const auto &[c, v] : values) {
            columns << c;
            texts << v;
        }
        for (const QString &c : test_support::Column(
                 access, QStringLiteral("select FIELD_NAME from METAFIELD where TABLE_NAME = '%1' and REQUIRED = 1")
                             .arg(table)))
            if (!columns.contains(c, Qt::CaseInsensitive)) {
                columns << c;
                texts << QStringLiteral("0");
            }
        if (!fire)
            access.ExecSQL(QStringLiteral("alter table %1 disable trigger all").arg(table));
        access.ExecSQL(QStringLiteral("insert %1(%2) values(%3)").arg(table, columns.join(u','), texts.join(u',')));
        if (!fire)
            access.ExecSQL(QStringLiteral("alter table %1 enable trigger all").arg(table));
    }
    void runTo(int version)
    {
        const stepdb::TChainRun run = RunTo(version);
        ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), version);
    }
};

// A step guarded by a version number taken under another number records
// its own number and changes nothing; without the alias it does its work.
TEST_F(Steps50003, GuardedStepsChangeNothingWhenCachesysHoldsTheirAlias)
{
    struct Case
    {
        int step, alias;
        const char *probe; // what the step changes
        const char *mark;  // a text the probe then holds (any when empty)
        const char *setup = nullptr;
    };
    const Case cases[] = {
        {50005, 45323, "select col_length('MODELS', 'SERV_EXPR')", ""},
        {50008, 45325, "select CUSTOM from METATABLE where TABLE_NAME = 'PL_PATGR'", "Группы пациентов в расписании",
         "update METATABLE set CUSTOM = 'Label=-' where TABLE_NAME = 'PL_PATGR'"},
        {50012, 45326, "select 1 from METAFIELD where TABLE_NAME = 'FM_CLINK' and FIELD_NAME = 'FM_DEVISE_MAX_ID' and "
                       "REQUIRED = 1", ""},
        {50013, 45328, "select col_length('PATIENTS', 'CREATE_DATE_TIME')", ""},
        {50014, 45329, "select CUSTOM from METATABLE where TABLE_NAME = 'RT_GLOB'", "Глобальные права",
         "update METATABLE set CUSTOM = 'Label=-' where TABLE_NAME = 'RT_GLOB'"},
        {50015, 45330, "select col_length('FM_CONTR', 'CONTR_SUM')", ""},
    };
    for (const Case &c : cases) {
        const auto changed = [&] {
            const QString v = value(QLatin1String(c.probe));
            return !v.isEmpty() && v.contains(QString::fromUtf8(c.mark));
        };
        for (const bool held : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1, alias held: %2")
                             .arg(QString::number(c.step), held ? QStringLiteral("yes") : QStringLiteral("no"))
                             .toStdString());
            OpenBefore(c.step);
            if (c.setup)
                access.ExecSQL(QLatin1String(c.setup));
            ASSERT_FALSE(changed());
            if (held)
                access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(c.alias));
            runTo(c.step);
            EXPECT_EQ(changed(), !held);
        }
    }
}

// What the handlers and the steps' own statements do to fixture rows.
TEST_F(Steps50003, HandlersMoveTheirRowsBeforeTheDeclarations)
{
    struct Case
    {
        int step;
        std::function<void()> rows;
        const char *check, *expected;
    };
    const Case cases[] = {
        // The old composition lines go before their service column.
        {50003, [this] { insert("DM_SERV_MEDS", {{"DM_SERV_MEDS_ID", "1"}}); },
         "select count(*) from DM_SERV_MEDS", "0"},
        // Attachments take their contract's currency before the columns
        // become required; one that has its own keeps it.
        {50012,
         [this] {
             insert("FM_CONTR", {{"FM_CONTR_ID", "1"}, {"CODE", "'C1'"}, {"FM_DEVISE_ID", "7"}});
             insert("FM_CLINK", {{"FM_CLINK_ID", "1"}, {"FM_CONTR_ID", "1"}});
             access.ExecSQL("update FM_CLINK set FM_DEVISE_AMOUNT_ID = null, FM_DEVISE_MAX_ID = 3");
         },
         "select FM_DEVISE_AMOUNT_ID, FM_DEVISE_MAX_ID from FM_CLINK", "7|3"},
        // Bill dates lose their time of day; every attachment gets "S".
        {50027,
         [this] {
             insert("FM_BILL", {{"FM_BILL_ID", "1"}, {"BILL_DATE", "'20200102 13:45'"}});
             insert("FM_BILL", {{"FM_BILL_ID", "2"}, {"BILL_DATE", "'20200103'"}});
             insert("FM_CONTR", {{"FM_CONTR_ID", "1"}, {"CODE", "'C1'"}});
             insert("FM_CLINK", {{"FM_CLINK_ID", "1"}, {"FM_CONTR_ID", "1"}, {"SERV_PRICE", "'F'"}});
             insert("FM_CLINK", {{"FM_CLINK_ID", "2"}, {"FM_CONTR_ID", "1"}});
         },
         "select convert(varchar(19), BILL_DATE, 120) from FM_BILL union all select SERV_PRICE from FM_CLINK",
         "2020-01-02 00:00:00;2020-01-03 00:00:00;S;S"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        OpenBefore(c.step);
        c.rows();
        runTo(c.step);
        EXPECT_EQ(rows(QLatin1String(c.check)), QLatin1String(c.expected));
    }
}

// The record-lock tables come only when neither is there; the procedure
// answers for an existing and a missing session, and from 50028 also by
// the session's database.  50028 alters the procedure that 50020 made, and
// creates it where 50020 found a lock table and made none.
TEST_F(Steps50003, LockTablesAndTheSessionProcedure)
{
    const auto answer = [this](const QString &args) {
        return value("declare @r bit exec IsExistsProcID " + args + ", @r output select cast(@r as int)");
    };
    struct Case
    {
        const char *before; // tables there before the step
        bool made;
    };
    const Case cases[] = {{"", true}, {"BLOCK", false}, {"BLOCK_PARAMS", false}, {"BLOCK,BLOCK_PARAMS", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        OpenBefore(50020);
        const QStringList before = QString::fromLatin1(c.before).split(u',', Qt::SkipEmptyParts);
        for (const QString &t : before)
            access.ExecSQL(QStringLiteral("create table %1 (X int)").arg(t));
        runTo(50020);
        EXPECT_EQ(exists(QStringLiteral("IsExistsProcID")), c.made);
        for (const char *t : {"BLOCK", "BLOCK_PARAMS"})
            EXPECT_EQ(exists(QLatin1String(t)), c.made || before.contains(QLatin1String(t))) << t;
        if (!c.made) {
            EXPECT_FALSE(test_support::Value(access, "select col_length('" + before.first() + "', 'X')").isNull());
        }
        runTo(50028);
        EXPECT_EQ(answer(QStringLiteral("@@SPID, db_id()")), QStringLiteral("1"));
        EXPECT_EQ(answer(QStringLiteral("@@SPID, db_id() + 100")), QStringLiteral("0"));
    }

    OpenAt(50020);
    EXPECT_EQ(answer(QStringLiteral("@@SPID")), QStringLiteral("1"));
    EXPECT_EQ(answer(QStringLiteral("32000")), QStringLiteral("0"));
    // A lock with its parameters.
    access.ExecSQL(QStringLiteral("insert BLOCK(BLOCK_ID, PROCESS_ID, TABLE_NAME, BLOCK_ITEM_ID, CREATION_DATE) "
                                  "values(1, @@SPID, 'PATIENTS', 5, getdate()) "
                                  "insert BLOCK_PARAMS(BLOCK_PARAMS_ID, BLOCK_ID, PARAM_ID, PARAM_TYPE, "
                                  "PARAM_CRITERIUM) values(1, 1, 1, 1, 1)"));
    EXPECT_ANY_THROW(access.ExecSQL(QStringLiteral("insert BLOCK_PARAMS(BLOCK_PARAMS_ID, BLOCK_ID, PARAM_ID, "
                                                   "PARAM_TYPE, PARAM_CRITERIUM) values(2, 99, 1, 1, 1)")));

    runTo(50028);
    EXPECT_EQ(answer(QStringLiteral("@@SPID, db_id()")), QStringLiteral("1"));
    EXPECT_EQ(answer(QStringLiteral("@@SPID, db_id() + 100")), QStringLiteral("0"));
    EXPECT_EQ(answer(QStringLiteral("32000, db_id()")), QStringLiteral("0"));
}

// 50022: shared contract codes get the first free number behind them, in
// code and key order; a unique code stays; the index then is unique.
TEST_F(Steps50003, SharedContractCodesAreNumbered)
{
    OpenBefore(50022);
    const QList<QPair<int, const char *>> contracts = {{1, "A"}, {2, "A"}, {3, "A"}, {4, "A1"}, {5, "B"},
                                                       {6, "C"}, {7, "B"}, {8, ""},  {9, ""}};
    for (const auto &[id, code] : contracts)
        insert(QStringLiteral("FM_CONTR"),
               {{QStringLiteral("FM_CONTR_ID"), QString::number(id)}, {QStringLiteral("CODE"), "'" + QLatin1String(code) + "'"}});
    runTo(50023);
    EXPECT_EQ(rows(QStringLiteral("select FM_CONTR_ID, CODE from FM_CONTR order by FM_CONTR_ID")),
              QStringLiteral("1|A;2|A2;3|A3;4|A1;5|B;6|C;7|B1;8|;9|1"));
    EXPECT_FALSE(exists(QStringLiteral("TMP_CONTR_CODE")));
    EXPECT_EQ(value(QStringLiteral("select count(*) from dbo.sysindexes where id = object_id('FM_CONTR') and name = "
                                   "'idxCODE'")),
              QStringLiteral("1"));
}

// 50005's payment parts: a return lowers the returned amount of the payment
// it returns by its own amount, its deletion gives the amount back.
TEST_F(Steps50003, ReturnsChangeTheReturnedAmountOfTheirPayment)
{
    OpenAt(50005);
    insert(QStringLiteral("FM_BILLDET"), {{QStringLiteral("FM_BILLDET_ID"), QStringLiteral("1")}});
    insert(QStringLiteral("FM_ACCOUNT_TRAN"), {{QStringLiteral("FM_ACCOUNT_TRAN_ID"), QStringLiteral("20")}});
    insert(QStringLiteral("FM_BILLDET_PAY"), {{QStringLiteral("FM_BILLDET_PAY_ID"), QStringLiteral("10")},
                                             {QStringLiteral("FM_BILLDET_ID"), QStringLiteral("1")},
                                             {QStringLiteral("PATIENTS_ID"), QStringLiteral("1")}});
    struct Case
    {
        const char *statement, *undone;
    };
    const Case cases[] = {
        {"insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, FM_ACCOUNT_TRAN_ID, TRAN_AMOUNT, TAXE_PERC, "
         "TAXE_AMOUNT) values(30, 10, 20, 100, 0, 0)",
         ""},
        {"insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, FM_ACCOUNT_TRAN_ID, TRAN_AMOUNT, TAXE_PERC, "
         "TAXE_AMOUNT, MAIN_PAYMENTS_ID) values(31, 10, 20, 25, 0, 0, 30)",
         "-25"},
        {"insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, FM_ACCOUNT_TRAN_ID, TRAN_AMOUNT, TAXE_PERC, "
         "TAXE_AMOUNT, MAIN_PAYMENTS_ID) values(32, 10, 20, -40, 0, 0, 30)",
         "15"},
        {"delete from FM_PAYMENTS where FM_PAYMENTS_ID in (31, 32)", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        access.ExecSQL(QLatin1String(c.statement));
        const QString undone = value(QStringLiteral("select UNDO_AMOUNT from FM_PAYMENTS where FM_PAYMENTS_ID = 30"));
        EXPECT_EQ(undone.isEmpty() ? QString() : QString::number(undone.toDouble()), QLatin1String(c.undone));
    }
}

// The tables the steps declare, as the catalogue and the metadata hold them
// after 50040, kept as the reviewed expectation.
TEST_F(Steps50003, TheSchemaAfter50040IsTheReviewedOne)
{
    OpenAt(50040);
    const QStringList tables = {
        "BLOCK",          "BLOCK_PARAMS",   "DB_CONNECTORS", "DB_ROLE_CONNECTORS", "DIR_PROF",     "DM_COST_FOLDERS",
        "DM_COST_GROUPS", "DM_COSTS",       "DM_MEDS",       "DM_SERV_MEDS",       "DM_SERVPRICE", "EXP_HTML_SETUP",
        "EXT_BILL",       "EXT_SERV",       "EXT_SYS",       "FM_BILL",            "FM_BILLDET",   "FM_BILLDET_PROBLEM",
        "FM_CLINK",       "FM_CLINK_IMPORT", "FM_CONTR",     "FM_ORG",             "FM_PATIENTSTYPE", "FM_PAYMENTS",
        "FM_PAYMODE",     "FM_PROF_SERV",   "FM_PROG_SERV",  "FM_SERVPRICE",       "IMAGES",       "LETTERS",
        "LOC_REQ",        "MEDECINS",       "MODEL_TEMPLATES", "MODELS",           "MOTCONSU",     "PATDIREC",
        "PATIENTS",       "PL_DAY",         "PL_EXAM",       "PL_EXAM_PROF",       "PL_EXCL",      "PL_INT",
        "PL_PATGR",       "PL_SUBJ",        "PLANNING",      "RT_GLOB",            "RT_ROLE"};
    QStringList dump = stepdb::SchemaDump(access, tables);
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_50003_schema.txt"));
}

} // namespace test_steps_50003_cpp
