// The DATABASE steps from 60001 on, on databases made by the program's own
// run: the guards of changes made under earlier numbers, the reservation
// types and the schema the steps leave.
#include "tests/tools/vx_setup/steps/stepdb_fixture.h"

#include "tests/support/query_rows.h"

#include <gtest/gtest.h>

namespace test_steps_60001_cpp {

// Each test brings a database to a chosen version with the fixture's OpenBefore or OpenAt, plants
// rows where the steps need something to act on, and then compares query results with literal
// text. Rows have to go in between opening and runTo, because a step acts on what it finds when it
// runs. The helpers share the fixture's connection, access. The last test plants nothing and
// compares the schema itself with a stored text.
class Steps60001 : public stepdb::StepDatabase
{
protected:
    // The whole result as one string, columns parted by "|" and rows by ";", with a bit shown as
    // True or False. Queries that return several rows need an order by to compare reliably.
    QString rows(const QString &sql) { return test_support::RowsText(access, sql); }
    // ASSERT_TRUE leaves only this function, not the test that called it, so after a failed run
    // the caller's own expectations are still evaluated and reported.
    void runTo(int version)
    {
        const stepdb::TChainRun run = RunTo(version);
        ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), version);
    }
    int count(const char *sql) { return test_support::Value(access, QLatin1String(sql)).toInt(); }
    // A row with the given values, every other required column 0, the
    // table's triggers off.
    void insert(const QString &table, const QString &columns, const QString &values)
    {
        // Both lists are cut at every comma and paired by position. A value may therefore hold no
        // comma, not even inside quotes, and column names take no spaces around them, or the
        // lookup below misses them.
        QStringList cs = columns.split(u','), vs = values.split(u',');
        for (const QString &c : test_support::Column(
                 access, QStringLiteral("select FIELD_NAME from METAFIELD where TABLE_NAME = '%1' and REQUIRED = 1")
                             .arg(table)))
            if (!cs.contains(c, Qt::CaseInsensitive)) {
                // A required column that the caller already named must not be added again, since
                // SQL Server rejects an insert that names a column twice.
                cs << c;
                vs << QStringLiteral("0");
            }
        // With the triggers on, the insert could set off the very updates a test wants to observe
        // later, or be refused for rows it does not have.
        access.ExecSQL(QStringLiteral("alter table %1 disable trigger all").arg(table));
        access.ExecSQL(QStringLiteral("insert %1(%2) values(%3)").arg(table, cs.join(u','), vs.join(u',')));
        access.ExecSQL(QStringLiteral("alter table %1 enable trigger all").arg(table));
    }
};

// A database that received a change under the earlier number does not get
// it again; the versions are recorded all the same.
TEST_F(Steps60001, TheGuardedStepsPassOverAChangeTheDatabaseHas)
{
    const struct
    {
        // The database is opened just before step "from" and run through step "to". The first case
        // spans 60002 to 60009, so both users of the alias run before the check.
        int from, to;
        const char *alias, *check;
        // How many columns, indexes or rows the check finds when the change is made: 2 for one
        // column in each of two tables, 3 for three indexes.
        int expected;
    } cases[] = {
        // 60002 and 60009 share one alias.
        {60002, 60009, "DATABASE#54531",
         "select count(*) from syscolumns where name = 'DATE_CREATE' and id in (object_id('FM_BILL'), "
         "object_id('FM_BILLDET'))",
         2},
        {60008, 60008, "DATABASE#54530",
         "select count(*) from sysindexes where (id = object_id('PLANNING') and name = 'idxPL_SUBJ_ID') or "
         "(id = object_id('DIR_ANSW') and name = 'idxPATDIREC_ID') or (id = object_id('PATDIREC') and name = "
         "'idxPATIENTS_ID')",
         3},
        {60010, 60010, "DATABASE#54537", "select count(*) from METATABLE where TABLE_NAME = 'DM_DEM_GOODS_TREE'", 1},
        {60017, 60017, "DATABASE#54540",
         "select count(*) from syscolumns where name = 'DEVERS_ID' and id in (object_id('FM_BILLDET_PAY'), "
         "object_id('DM_TRANSFERS'))",
         2},
        {60018, 60018, "DATABASE#54541",
         "select count(*) from syscolumns where name = 'DEVERS_ID' and id = object_id('DM_DOC')", 1},
        // The lots' handler has no table to follow.
        {60037, 60037, "DATABASE#54543",
         "select count(*) from syscolumns where name = 'FM_TAXENSP_DET_ID' and id = object_id('DM_LOTS')", 1},
    };
    for (const auto &c : cases)
        for (const bool held : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.alias << (held ? " held" : " not held"));
            // Opened anew for each pass, as the run before has already moved the database past the
            // step.
            OpenBefore(c.from);
            // Only the CACHESYS row is planted, not the change itself. A count of 0 afterwards
            // thus shows that the step goes by this row and not by looking at the schema.
            if (held)
                access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('%1', 1)").arg(QLatin1String(c.alias)));
            runTo(c.to);
            EXPECT_EQ(count(c.check), held ? 0 : c.expected);
        }
}

// The two system reservation types replace any others and every
// reservation (none has a type before) becomes an ordinary one; the repricing document type gets
// its caption.
TEST_F(Steps60001, TheReservationTypesAreTheSystemOnes)
{
    OpenBefore(60005);
    // Removes a type 9 that may already exist, so that the insert cannot collide with it and the
    // caption starts as 'x'. The expected caption can then only come from the steps.
    access.ExecSQL(QStringLiteral("delete DM_DOC_TYPE where DM_DOC_TYPE_ID = 9"));
    access.ExecSQL(QStringLiteral("alter table DM_DOC_TYPE disable trigger all"));
    access.ExecSQL(QStringLiteral("insert DM_DOC_TYPE(DM_DOC_TYPE_ID, LABEL) values(9, 'x')"));
    access.ExecSQL(QStringLiteral("alter table DM_DOC_TYPE enable trigger all"));
    // Stops one step short, so that the old type and the untyped reservation are in place when
    // 60007 runs.
    runTo(60006);
    access.ExecSQL(QStringLiteral("alter table HO_RESERV_TYPE disable trigger all"));
    access.ExecSQL(QStringLiteral("alter table HO_RESERV disable trigger all"));
    // Number 7 lies outside the two system types, so it must be gone from the list afterwards.
    access.ExecSQL(QStringLiteral("insert HO_RESERV_TYPE(HO_RESERV_TYPE_ID, LABEL) values(7, 'old')"));
    access.ExecSQL(QStringLiteral("insert HO_RESERV(HO_RESERV_ID, RES_STATE, FROM_DATE, TO_DATE, VALID_TILL, MEDECINS_CR_ID, "
                                  "MEDECINS_MODIFY_ID, CREATION_DATE, MODIFY_DATE, RESERV_NUM, HO_RESERV_TYPE_ID) "
                                  "values(1, 'P', '2020-01-01', '2020-01-02', '2020-01-01', 0, 0, '2020-01-01', "
                                  "'2020-01-01', '1', NULL)"));
    access.ExecSQL(QStringLiteral("alter table HO_RESERV_TYPE enable trigger all"));
    access.ExecSQL(QStringLiteral("alter table HO_RESERV enable trigger all"));
    runTo(60007);
    EXPECT_EQ(rows(QStringLiteral("select LABEL from DM_DOC_TYPE where DM_DOC_TYPE_ID = 9")).toStdString(),
              "Переоценка");
    EXPECT_EQ(rows(QStringLiteral("select HO_RESERV_TYPE_ID, LABEL, IS_SYSTEM from HO_RESERV_TYPE order by 1"))
                  .toStdString(),
              "1|Обычная|True;2|Профилактика|True");
    EXPECT_EQ(rows(QStringLiteral("select HO_RESERV_TYPE_ID from HO_RESERV")).toStdString(), "1");
}

// A request's state after a document moved its goods: the requested
// quantity against what accepted documents delivered.
TEST_F(Steps60001, SetDemandStatusComparesRequestedAndDelivered)
{
    OpenAt(60011);
    const struct
    {
        int demand;
        // Quantities as SQL text: "accepted" is moved by document 1, "open" by document 2, which
        // is not accepted. Request 3 has 5 of 10 in the open document only and stays "N"; request
        // 2 has 4 of 10 accepted and becomes "P".
        const char *requested, *accepted, *open;
        const char *state;
    } cases[] = {
        {1, "10", "10", "0", "S"},
        {2, "10", "4", "0", "P"},
        {3, "10", "0", "5", "N"},
        // Nothing requested and nothing delivered: "N" wins over "S".
        {4, "0", "0", "0", "N"},
    };
    insert(QStringLiteral("DM_DOC"), QStringLiteral("DM_DOC_ID,ACCEPTED,DM_DOC_TYPE_ID"), QStringLiteral("1,1,4"));
    insert(QStringLiteral("DM_DOC"), QStringLiteral("DM_DOC_ID,ACCEPTED,DM_DOC_TYPE_ID"), QStringLiteral("2,0,4"));
    // Key of the transfer rows, two for each request: request 1 gets 1 and 2, request 4 gets 7 and
    // 8.
    int transfer = 0;
    for (const auto &c : cases) {
        // The request's number also serves as the key of its single goods line, which is what the
        // transfers point to.
        const QString d = QString::number(c.demand);
        insert(QStringLiteral("DM_DEMANDS"), QStringLiteral("DM_DEMANDS_ID"), d);
        insert(QStringLiteral("DM_DEM_GOODS"), QStringLiteral("DM_DEM_GOODS_ID,DM_DEMANDS_ID,QUANTITY"),
               d + u',' + d + u',' + QLatin1String(c.requested));
        insert(QStringLiteral("DM_TRANSFERS"), QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_DEM_GOODS_ID,QUANTITY"),
               QString::number(++transfer) + QStringLiteral(",1,") + d + u',' + QLatin1String(c.accepted));
        insert(QStringLiteral("DM_TRANSFERS"), QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_DEM_GOODS_ID,QUANTITY"),
               QString::number(++transfer) + QStringLiteral(",2,") + d + u',' + QLatin1String(c.open));
    }
    // One call for document 1 has to set all four requests, because each has a transfer in it,
    // even if of quantity 0.
    access.ExecSQL(QStringLiteral("exec SetDemandStatus 1"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.demand);
        EXPECT_EQ(rows(QStringLiteral("select DEMAND_STATE from DM_DEMANDS where DM_DEMANDS_ID = %1").arg(c.demand))
                      .toStdString(),
                  c.state);
    }
}

// Guards the combined result of the steps up to 60044. A step edited so that a listed table comes
// out different makes the dump differ from the stored text; a table that is not listed is not
// compared.
TEST_F(Steps60001, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenAt(60044);
    const QStringList tables = {"DEVERSDOCS", "DIR_ANSW", "DM_DEM_GOODS_TREE", "DM_DEMANDS", "DM_DOC", "DM_LOTS",
                                "DM_TRANSFERS", "DM_WAREHOUSE", "FM_ACCOUNT_TRAN", "FM_BILL", "FM_BILLDET",
                                "FM_BILLDET_PAY", "FM_CLINK", "FM_CLINK_PATIENTS", "FM_CLINK_PROG", "FM_CONTR",
                                "FM_INVOICE", "FM_ORG", "FM_PATIENTS", "FM_PROG", "FM_PROG_SERV", "FM_SERV",
                                "HO_AGENTS_TYPE", "HO_BED", "HO_BED_TYPE", "HO_BEDS_SERV", "HO_BUILDING",
                                "HO_RES_AGENT", "HO_RESDET", "HO_RESDET_BEDS", "HO_RESERV", "HO_RESERV_TYPE",
                                "HO_ROOM", "HO_ROOMCLASS", "HO_ROOMTYPE", "MODELS", "PATDIREC", "PL_EXAM",
                                "PL_PATGR", "PLANNING", "RM_CMD_STARTUP", "RM_TRANSPORTS"};
    QStringList dump = stepdb::SchemaDump(access, tables);
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_60001_schema.txt"));
}

} // namespace test_steps_60001_cpp
