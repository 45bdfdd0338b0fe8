// The DATABASE steps from 71041 on: the guards, the counters, the data the
// steps move, the resource relations rebuilt, the two update bodies of the
// tickets through the statements a client sends, the batch stock and the
// patient-debt functions, the replication version, the Boolean fill carried
// from step to step, the Oracle refusals and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"
#include "tools/vx_setup/support/resloader.h"

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_71041_cpp {

// End of the chain for the whole-file test, which runs to it twice. The stored schema text
// describes the database at this step, so moving the number means the text has to follow.
constexpr int LastStep = 71080;

// Adds to the inherited opening and running of steps a way to compare query results as text and to
// read the last key drawn for COUNTERS. It keeps no fields of its own, so what passes from one
// check to the next is the database alone.
class Steps71041 : public stepdb::StepRows
{
protected:
    // The whole result becomes one string, with '|' between columns, ';' between rows and NULL for
    // a null, as in "1|7;2|5". A std::string lets EXPECT_EQ compare by content with the plain
    // literals of the case tables.
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    // A client statement, then what each query gives.
    struct TCheck
    {
        // May be the empty string, in which case only the queries run. It may not be null, because
        // expectChecks reads its first character.
        const char *statement;
        // The query is a std::string because the ticket test puts its column list together at run
        // time; the expected text is a literal and is only pointed to.
        std::vector<std::pair<std::string, const char *>> expected;
    };
    // Checks run in order on one database, so each statement starts from the rows the statements
    // before it left. Moving or adding a check can change what the later ones must expect.
    void expectChecks(const std::vector<TCheck> &checks)
    {
        for (const TCheck &c : checks) {
            // Names the statement in a failure message, since the same query text comes back after
            // several statements.
            SCOPED_TRACE(c.statement);
            if (*c.statement)
                exec(c.statement);
            // EXPECT rather than ASSERT, so one wrong answer does not hide the answers to the
            // remaining queries and statements.
            for (const auto &[sql, expected] : c.expected)
                EXPECT_EQ(value(QString::fromStdString(sql)), expected) << sql;
        }
    }
    // Reads the last value kept in ID_VALUES for COUNTERS. max over no rows gives one null, which
    // isnull turns into 0, so the difference of two calls also holds when no key was drawn before
    // the first.
    int countersKey()
    {
        return test_support::Value(access, QStringLiteral("select isnull(max(LAST_VALUE), 0) from ID_VALUES where "
                                                          "KEY_NAME = 'COUNTERS'"))
            .toInt();
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps71041, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(71041);
    db->SetJournalLimit(0);
    // Marks where the entries of the run begin, so that the statements which opened the database
    // are not taken for those of the steps. It has to be read before RunTo.
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    // A chain that stopped halfway leaves a schema not worth comparing, so the test ends here and
    // shows the error with the log.
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    // The time is only printed; a slow machine does not fail the test.
    std::cout << "steps 71041 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    // Done before the second run below, so that what is looked at from this position on is the
    // first run alone.
    expectEveryObjectRan(from);
    // The dump covers these tables and no others. A step that changes the schema of a further
    // table needs its name here, or the comparison will not notice the change.
    const QStringList tables = {"EXAMENS",    "FM_ACCOUNT_TRAN", "FM_BILL",   "FM_CLINK",          "FM_CONTR",
                                "FM_DEP",     "FM_INVOICE",      "FM_PAYMENTS", "FM_PAYMODE",      "FM_PRICETYPE",
                                "LAB_PATDIRECCONTS", "LAB_WLDATA", "LAB_WORKLISTS", "MEDDEP",     "MEDECINS",
                                "MODELS",     "MOTCONSU",        "PL_SUBJ",   "PLANNING",          "RES_ALIAS",
                                "RES_LINKS",  "RES_LIST",        "RS_CONTAINS"};
    // One dump entry to a line, with a closing line break so the text ends the way a text file
    // does.
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_71041_schema.txt"));
    // The same target again on the finished database must succeed and report nothing to do, which
    // shows that the first run recorded its version.
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// The second body is the first with the user's department taken with the
// doctor.
TEST_F(Steps71041, TheSecondTicketBodyDiffersFromTheFirstByTheDepartment)
{
    // The split is at CR LF. A body stored with bare line feeds would come out as a single line,
    // and the difference would then be the whole body instead of the lines about the department.
    const QStringList first = ResourceText(QStringLiteral("db_fm_bill_71045_update_body")).split(QStringLiteral("\r\n"));
    const QStringList second = ResourceText(QStringLiteral("db_fm_bill_71063_update_body")).split(QStringLiteral("\r\n"));
    // Only the differing lines are compared, so an edit made alike in both bodies does not show
    // here. What each body does to the rows is covered by the ticket update test.
    stepdb::ExpectReviewedText(changedLines(first, second).join(u'\n') + u'\n',
                               QStringLiteral("steps_71041_fm_bill_71063_diff.txt"));
}

// ------------------------------------------------------------ guards

TEST_F(Steps71041, TheGuardsPassTheirStepsOver)
{
    // Each case runs its step twice, once with the other number recorded beforehand and once
    // without. For 71046 the warehouse's 'g' becomes 'gq' when 70324 is not recorded and stays 'g'
    // when it is.
    const struct
    {
        const char *name;
        // alias is the number whose record makes the step pass over its work; step is the one that
        // is run.
        int alias, step;
        // The query must answer differently for a step that worked and one that was passed over.
        // "without" is the answer when alias is not recorded, "with" the answer when it is.
        const char *sql, *without, *with;
    } cases[] = {
        {"70325: the document counters", 70325, 71041,
         "select count(*) from COUNTERS where KEY_NAME like '%DocNum' or KEY_NAME in ('AccountNum', 'BillExtNum')",
         "13", "0"},
        {"70322: the resource relations", 70322, 71043,
         "select count(*) from syscolumns where id = object_id('RS_CONTAINS') and name = 'RS_CONTAINS_ID'", "1", "0"},
        {"70323: the tickets' update body", 70323, 71045,
         "select count(*) from METATABLE where TABLE_NAME = 'FM_BILL' and UPDATE_BODY like '%cBillCompositions%'", "1",
         "0"},
        {"70324: the warehouses' document type", 70324, 71046,
         "select DOC_TYPES from DM_WAREHOUSES where DM_WAREHOUSES_ID = 900", "gq", "g"},
        {"70328: the batch functions", 70328, 71050,
         "select count(*) from sysobjects where name = 'dmGetLotQuantityOnDate'", "1", "0"},
        {"70326: the invoice provider", 70326, 71054,
         "select count(*) from TABLELINK where CHILD = 'FM_INVOICE' and REF_FIELDS = 'FM_ORGPAY_ID' and CUSTOM like "
         "'%Организация, Предоставитель счета%'",
         "1", "0"},
        {"70329: the containers' cascade", 70329, 71066,
         "select count(*) from TABLELINK where CHILD = 'LAB_PATDIRECCONTS' and REF_FIELDS = 'PATDIREC_ID' and "
         "DEL_ACT = 'C'",
         "1", "0"},
    };
    // Seven cases in two rounds each, so the database is opened fourteen times. A record made in
    // one round must not reach the next, which is why the opening stands inside the inner loop.
    for (const auto &c : cases) {
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            OpenBefore(c.step);
            // The query of this case reads warehouse 900, so the row has to exist before the step
            // runs. The other cases look at the schema or at rows the steps themselves bring.
            if (c.step == 71046)
                fixture("insert DM_WAREHOUSES(DM_WAREHOUSES_ID, DOC_TYPES) values (900, 'g')");
            // Must come before runTo, since the step looks for the record when it runs.
            if (recorded)
                record(c.alias);
            runTo(c.step);
            // The provider query holds Cyrillic text, so the literals are read as UTF-8; a Latin-1
            // conversion would garble the pattern and the count would be 0 in both rounds.
            EXPECT_EQ(value(QString::fromUtf8(c.sql)), recorded ? c.with : c.without);
        }
    }
}

// ------------------------------------------------------------ counters

// The thirteen counters go in beside one already there, which stays as it
// is; every call draws a key, also for the counter that exists (the gap
// after ReserveDocNum).  The letter counter later the same.
TEST_F(Steps71041, CountersAreAddedWhereMissingAndDrawAKeyEachTime)
{
    // Three results in one: the named counters, how many of the thirteen exist, and the key
    // distance from ReserveDocNum to BillExtNum. That distance is 2 whether AccountNum was there
    // before or not, so a key is spent on it even when no row is added. str pads to ten
    // characters, hence the blanks before 13, and the sort ignores case, which puts count and gap
    // ahead of PatientInvoiceDocNum.
    const char *const documents =
        "select KEY_NAME, NAME, TEMPLATE, IS_SYSTEM from COUNTERS where KEY_NAME in ('AccountNum', 'BillExtNum', "
        "'PatientInvoiceDocNum') union all select 'count', str(count(*)), null, null from COUNTERS where KEY_NAME like "
        "'%DocNum' or KEY_NAME in ('AccountNum', 'BillExtNum') union all select 'gap', str(B.COUNTERS_ID - "
        "R.COUNTERS_ID), null, null from COUNTERS B, COUNTERS R where B.KEY_NAME = 'BillExtNum' and R.KEY_NAME = "
        "'ReserveDocNum' order by 1";
    const char *const letter = "select NAME, TEMPLATE, IS_SYSTEM from COUNTERS where KEY_NAME = 'GarantLetterNum'";
    const struct
    {
        const char *name;
        int step;
        // present is the KEY_NAME of a counter put in before the step, or null when there is to be
        // none.
        const char *present, *sql, *expected;
    } cases[] = {
        {"71041 with AccountNum there", 71041, "AccountNum", documents,
         "AccountNum|Mine|A-%VALUE%|False;BillExtNum|BillExtNum|%VALUE%|True;count|        13|NULL|NULL;"
         "gap|         2|NULL|NULL;PatientInvoiceDocNum|PatientInvoiceDocNum|%VALUE%|True"},
        {"71041 with none there", 71041, nullptr, documents,
         "AccountNum|AccountNum|%VALUE%|True;BillExtNum|BillExtNum|%VALUE%|True;count|        13|NULL|NULL;"
         "gap|         2|NULL|NULL;PatientInvoiceDocNum|PatientInvoiceDocNum|%VALUE%|True"},
        {"71077 missing", 71077, nullptr, letter, "GarantLetterNum|%VALUE%|True"},
        {"71077 there", 71077, "GarantLetterNum", letter, "Mine|A-%VALUE%|False"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(c.step);
        // Name, template and system mark all differ from what the step would write, so an
        // overwritten row shows in any of them. Only %1 is a marker for arg; %VALUE% has no digit
        // after its percent sign and passes through unchanged.
        if (c.present)
            insert(QStringLiteral("COUNTERS"), QStringLiteral("COUNTERS_ID,NAME,KEY_NAME,TEMPLATE,IS_SYSTEM"),
                   QStringLiteral("900,'Mine','%1','A-%VALUE%',0").arg(QLatin1String(c.present)));
        // Read after the row is put in, so the difference below holds only what the step itself
        // drew.
        const int before = countersKey();
        runTo(c.step);
        EXPECT_EQ(value(QLatin1String(c.sql)), c.expected);
        // This step handles one counter, so one key is drawn, with the counter there or not. For
        // 71041 the gap in the query shows the same thing.
        if (c.step == 71077) {
            EXPECT_EQ(countersKey() - before, 1);
        }
    }
}

// ------------------------------------------------------------ data

// What each data step leaves in its rows.
TEST_F(Steps71041, TheDataStepsMoveTheirRows)
{
    // Shared by 71049 and 71079. The switches first appear with 71079, so the 71049 cases expect
    // only the invoice parameters, while the 71079 cases also list FIZINVOICE, already present
    // with a null value.
    const char *const params = "select PRM_NAME, PRM_VALUE from FM_PARAMS where PRM_NAME in ('FIZINVOICE', "
                               "'ORGINVOICE', 'USE_COUNTER_Contr', 'USE_COUNTER_CLinks', 'USE_COUNTER_LinkPatients') "
                               "order by 1";
    const char *const letters = "select LETTERS_ID, VIRTUAL_DISKS_ID from LETTERS order by 1";
    const char *const templates = "select TEMPLATE_ID, VIRTUAL_DISKS_ID from TEMPLATE order by 1";
    // Each case pairs rows to change with rows to leave alone. In 71046 'ag' becomes 'agq' and
    // '78' gains a single 'q', while 'gq', 'abc' and null stay. In 71047 a disk of 7 fills the
    // letter without one and leaves the letter that has 5; a null disk gives 0, and no rubric type
    // at all leaves null. In 71049 'YES' arrives as 'Y', and an existing '1' gives way to the '0'
    // of ORGINVOICE.
    const struct
    {
        const char *name;
        int step;
        // Run in the order written. The deletes come first so that the inserts do not meet rows
        // the opened database already has and the case starts from a known state.
        std::vector<const char *> fixture;
        // Queries on tables that may hold other rows keep to keys above 900, the range the
        // fixtures use, so that the expected text lists the case's own rows alone.
        const char *sql, *expected;
    } cases[] = {
        {"71046: the stock documents get 'q'", 71046,
         {"insert DM_WAREHOUSES(DM_WAREHOUSES_ID, DOC_TYPES) values (901, 'ag')",
          "insert DM_WAREHOUSES(DM_WAREHOUSES_ID, DOC_TYPES) values (902, 'l')",
          "insert DM_WAREHOUSES(DM_WAREHOUSES_ID, DOC_TYPES) values (903, '78')",
          "insert DM_WAREHOUSES(DM_WAREHOUSES_ID, DOC_TYPES) values (904, 'gq')",
          "insert DM_WAREHOUSES(DM_WAREHOUSES_ID, DOC_TYPES) values (905, 'abc')",
          "insert DM_WAREHOUSES(DM_WAREHOUSES_ID, DOC_TYPES) values (906, null)"},
         "select DM_WAREHOUSES_ID, DOC_TYPES from DM_WAREHOUSES where DM_WAREHOUSES_ID > 900 order by 1",
         "901|agq;902|lq;903|78q;904|gq;905|abc;906|NULL"},
        {"71047 without rubric type 2", 71047,
         {"delete from RUBRIC_TYPES where RUBRIC_TYPES_ID = 2", "insert LETTERS(LETTERS_ID) values (1)"}, letters,
         "1|NULL"},
        {"71047 with a null disk", 71047,
         {"delete from RUBRIC_TYPES where RUBRIC_TYPES_ID = 2",
          "insert RUBRIC_TYPES(RUBRIC_TYPES_ID, VIRTUAL_DISKS_ID) values (2, null)",
          "insert LETTERS(LETTERS_ID) values (1)"},
         letters, "1|0"},
        {"71047 with a disk", 71047,
         {"delete from RUBRIC_TYPES where RUBRIC_TYPES_ID = 2",
          "insert RUBRIC_TYPES(RUBRIC_TYPES_ID, VIRTUAL_DISKS_ID) values (2, 7)",
          "insert LETTERS(LETTERS_ID, VIRTUAL_DISKS_ID) values (1, null)",
          "insert LETTERS(LETTERS_ID, VIRTUAL_DISKS_ID) values (2, 5)"},
         letters, "1|7;2|5"},
        {"71057 without rubric type 3", 71057,
         {"delete from RUBRIC_TYPES where RUBRIC_TYPES_ID = 3", "insert TEMPLATE(TEMPLATE_ID) values (1)"}, templates,
         "1|NULL"},
        {"71057 with a null disk", 71057,
         {"delete from RUBRIC_TYPES where RUBRIC_TYPES_ID = 3",
          "insert RUBRIC_TYPES(RUBRIC_TYPES_ID, VIRTUAL_DISKS_ID) values (3, null)",
          "insert TEMPLATE(TEMPLATE_ID) values (1)"},
         templates, "1|0"},
        {"71057 with a disk", 71057,
         {"delete from RUBRIC_TYPES where RUBRIC_TYPES_ID = 3",
          "insert RUBRIC_TYPES(RUBRIC_TYPES_ID, VIRTUAL_DISKS_ID) values (3, 8)",
          "insert TEMPLATE(TEMPLATE_ID, VIRTUAL_DISKS_ID) values (1, null)",
          "insert TEMPLATE(TEMPLATE_ID, VIRTUAL_DISKS_ID) values (2, 5)"},
         templates, "1|8;2|5"},
        {"71049 without either parameter", 71049,
         {"delete from FM_PARAMS where PRM_NAME in ('FIZINVOICE', 'ORGINVOICE')"}, params, "FIZINVOICE|NULL"},
        {"71049 inserted from ORGINVOICE", 71049,
         {"delete from FM_PARAMS where PRM_NAME in ('FIZINVOICE', 'ORGINVOICE')",
          "insert FM_PARAMS(PRM_NAME, PRM_VALUE) values ('ORGINVOICE', 'YES')"},
         params, "FIZINVOICE|Y;ORGINVOICE|YES"},
        {"71049 updated from ORGINVOICE", 71049,
         {"delete from FM_PARAMS where PRM_NAME in ('FIZINVOICE', 'ORGINVOICE')",
          "insert FM_PARAMS(PRM_NAME, PRM_VALUE) values ('ORGINVOICE', '0')",
          "insert FM_PARAMS(PRM_NAME, PRM_VALUE) values ('FIZINVOICE', '1')"},
         params, "FIZINVOICE|0;ORGINVOICE|0"},
        {"71065: every price type 'A', also null ones", 71065,
         {"insert FM_PRICETYPE(FM_PRICETYPE_ID, CODE, INSURANCE_TYPE) values (901, 'a', null)",
          "insert FM_PRICETYPE(FM_PRICETYPE_ID, CODE, INSURANCE_TYPE) values (902, 'b', 'D')"},
         "select FM_PRICETYPE_ID, INSURANCE_TYPE from FM_PRICETYPE where FM_PRICETYPE_ID > 900 order by 1", "901|A;902|A"},
        {"71076: only the counters named 'RIns'", 71076,
         {"delete from COUNTERS where KEY_NAME in ('FM_CONTR.CODE', 'FM_CLINK.CODE', 'FM_CLINK_PATIENTS.POLICE')",
          "insert COUNTERS(COUNTERS_ID, NAME, KEY_NAME, TEMPLATE) values (901, 'RIns', 'FM_CONTR.CODE', '%VALUE%')",
          "insert COUNTERS(COUNTERS_ID, NAME, KEY_NAME, TEMPLATE) values (902, 'Mine', 'FM_CLINK.CODE', 'N%VALUE%')",
          "insert COUNTERS(COUNTERS_ID, NAME, KEY_NAME, TEMPLATE) values (903, 'RIns', 'FM_CLINK_PATIENTS.POLICE', "
          "'%VALUE%')",
          "insert COUNTERS(COUNTERS_ID, NAME, KEY_NAME, TEMPLATE) values (905, 'RIns', 'OTHER.CODE', '%VALUE%')"},
         "select COUNTERS_ID, NAME, TEMPLATE from COUNTERS where COUNTERS_ID > 900 order by 1",
         "901|Contr code|CONTR %VALUE%;902|Mine|N%VALUE%;903|Patients police|POLICE %VALUE%;905|RIns|%VALUE%"},
        {"71079 without the switches", 71079,
         {"delete from FM_PARAMS where PRM_NAME like 'USE_COUNTER%'"}, params,
         "FIZINVOICE|NULL;USE_COUNTER_CLinks|1;USE_COUNTER_Contr|1;USE_COUNTER_LinkPatients|1"},
        {"71079 with one switch off", 71079,
         {"delete from FM_PARAMS where PRM_NAME like 'USE_COUNTER%'",
          "insert FM_PARAMS(PRM_NAME, PRM_VALUE) values ('USE_COUNTER_Contr', '0')"},
         params, "FIZINVOICE|NULL;USE_COUNTER_CLinks|1;USE_COUNTER_Contr|1;USE_COUNTER_LinkPatients|1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh opening for each case, as the cases use the same keys again and some run the
        // same step.
        OpenBefore(c.step);
        fixtures(c.fixture);
        runTo(c.step);
        EXPECT_EQ(value(QString::fromUtf8(c.sql)), c.expected);
    }
}

// The relations go with the old table, the log counting them, and the
// new table takes relations under keys of their own.
TEST_F(Steps71041, TheResourceRelationsAreDroppedAndLogged)
{
    OpenBefore(71043);
    // No RS_CONTAINS_ID is given, because that column only comes with the step. The two rows are
    // also the 2 the log line below must count.
    fixtures({"insert RS_CONTAINS(RS_RESOURCES_ID, CONTAIN_ID, WHERE_ID) values (1, 2, 0)",
              "insert RS_CONTAINS(RS_RESOURCES_ID, CONTAIN_ID, WHERE_ID) values (1, 3, 0)"});
    // The test reads the log of the run, so it takes the result of RunTo instead of calling runTo.
    const stepdb::TChainRun run = RunTo(71043);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("RS_CONTAINS created again: 2 resource relations dropped.")))
        << run.Log.toStdString();
    EXPECT_EQ(value(QStringLiteral("select count(*) from RS_CONTAINS")), "0");
    // The same relation goes in twice, under keys 1 and 2. Both must be accepted: the new column
    // tells the rows apart, and the relation itself may repeat.
    fixtures({"insert RS_CONTAINS(RS_CONTAINS_ID, RS_RESOURCES_ID, CONTAIN_ID, WHERE_ID) values (1, 1, 2, 0)",
              "insert RS_CONTAINS(RS_CONTAINS_ID, RS_RESOURCES_ID, CONTAIN_ID, WHERE_ID) values (2, 1, 2, 0)"});
    EXPECT_EQ(value(QStringLiteral("select RS_CONTAINS_ID, RS_RESOURCES_ID, CONTAIN_ID from RS_CONTAINS order by 1")),
              "1|1|2;2|1|2");
}

// ------------------------------------------------------------ the tickets' update body

// Ticket updates as a client sends them, on each of the two bodies: each
// part acts on the columns that changed and leaves the rest (changed by
// hand before) as it is.
TEST_F(Steps71041, TicketUpdatesKeepTheirLinesAndEventsInStep)
{
    // The same statements run on both bodies, so a rule that holds for one and not for the other
    // fails under the step named in the trace.
    for (int step : {71045, 71063}) {
        SCOPED_TRACE(step);
        // The second body also carries MEDDEP_ID, which adds one column to the ticket query and
        // one value to its expected texts.
        const bool dep = step == 71063;
        OpenAt(step);
        fixtures({"insert MEDECINS(MEDECINS_ID, NOM) values (7, 'n7')", "insert MEDECINS(MEDECINS_ID, NOM) values (8, 'n8')",
                  "insert FM_DEP(FM_DEP_ID) values (4)",
                  "insert DM_SERVPRICE(DM_SERVPRICE_ID, FM_SERV_ID, IS_FACT, MEDECINS_ID, CREATION_DATE) values (700, "
                  "50, 'N', null, '2025-01-01')",
                  "insert DM_SERVPRICE(DM_SERVPRICE_ID, FM_SERV_ID, IS_FACT, MEDECINS_ID, CREATION_DATE) values (701, "
                  "50, 'N', 7, '2025-01-01')",
                  "insert DM_SERVPRICE(DM_SERVPRICE_ID, FM_SERV_ID, IS_FACT, MEDECINS_ID, CREATION_DATE) values (702, "
                  "50, 'F', null, '2025-01-01')",
                  "insert MOTCONSU(MOTCONSU_ID, MEDECINS_ID, FM_DEP_ID, MOTCONSU_EV_ID) values (1, 8, 4, 1)",
                  "insert MOTCONSU(MOTCONSU_ID, MEDECINS_ID, FM_DEP_ID, MOTCONSU_EV_ID) values (2, 7, null, 2)",
                  "insert FM_BILL(FM_BILL_ID, BILL_DATE, MOTCONSU_EV_ID) values (600, '2026-01-10', 99)",
                  "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, DM_SERVPRICE_ID, DONE, FORCE_DONE) values "
                  "(810, 600, 50, 701, 0, null)",
                  "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, DM_SERVPRICE_ID, DONE, FORCE_DONE) values "
                  "(811, 600, 50, 702, 0, 1)"});
        // Gives record 1 a user's department for the second body to copy. It must be set before
        // the updates, as the ticket takes it when it is given that record.
        if (dep)
            fixtures({"insert MEDDEP(MEDDEP_ID) values (5)", "update MOTCONSU set MEDDEP_ID = 5 where MOTCONSU_ID = 1"});
        // The column list must keep step with the expected texts: four values for the first body,
        // five for the second.
        const std::string bill = std::string("select MOTCONSU_ID, MOTCONSU_EV_ID, MEDECINS1_ID, FM_DEP_ID") +
                                 (dep ? ", MEDDEP_ID" : "") + " from FM_BILL where FM_BILL_ID = 600";
        const std::string lines = "select FM_BILLDET_ID, PATIENTS_ID, DM_SERVPRICE_ID, DONE from FM_BILLDET where "
                                  "FM_BILL_ID = 600 order by 1";
        // The ticket as inserted: no record, event 99, no doctor and no department. The patient
        // update must leave all of it alone.
        const char *const noRecord = dep ? "NULL|99|NULL|NULL|NULL" : "NULL|99|NULL|NULL";
        expectChecks({
            // the patient alone: the lines follow; the composition set by
            // hand, the event, the doctor and the done marks stay
            {"update FM_BILL set PATIENTS_ID = 9 where FM_BILL_ID = 600",
             {{bill, noRecord}, {lines, "810|9|701|0;811|9|702|0"}}},
            // the date alone: the composition in force without doctor;
            // a fact composition stays
            {"update FM_BILL set BILL_DATE = '2026-01-11' where FM_BILL_ID = 600",
             {{lines, "810|9|700|0;811|9|702|0"}}},
            // the doctor: his composition, the greater key
            {"update FM_BILL set MEDECINS1_ID = 7 where FM_BILL_ID = 600", {{lines, "810|9|701|0;811|9|702|0"}}},
            // doctor and date together: before every composition, none
            {"update FM_BILL set MEDECINS1_ID = 8, BILL_DATE = '2024-06-01' where FM_BILL_ID = 600",
             {{lines, "810|9|NULL|0;811|9|702|0"}}},
            // the same values again change nothing
            {"update FM_BILL set MEDECINS1_ID = 8, BILL_DATE = '2024-06-01', PATIENTS_ID = 9 where FM_BILL_ID = 600",
             {{lines, "810|9|NULL|0;811|9|702|0"}}},
            // the record of a ticket with a doctor: its event, the doctor
            // stays; lines not set by hand are done
            {"update FM_BILL set MOTCONSU_ID = 2, BILL_DATE = '2026-01-11' where FM_BILL_ID = 600",
             {{bill, dep ? "2|2|8|NULL|NULL" : "2|2|8|NULL"}, {lines, "810|9|700|1;811|9|702|0"}}},
            // the record of a ticket without doctor: the record's doctor,
            // department (and user's department), and his composition
            {"update FM_BILL set MOTCONSU_ID = 1, MEDECINS1_ID = null where FM_BILL_ID = 600",
             {{bill, dep ? "1|1|8|4|5" : "1|1|8|4"}, {lines, "810|9|700|1;811|9|702|0"}}},
            // the referral record alone, the ticket's record kept: its
            // event stays the record's
            {"update FM_BILL set MOTCONSU_DIR_ID = 2 where FM_BILL_ID = 600", {{bill, dep ? "1|1|8|4|5" : "1|1|8|4"}}},
            // no record: the referral record's event; the lines not set by
            // hand are not done
            {"update FM_BILL set MOTCONSU_ID = null where FM_BILL_ID = 600",
             {{bill, dep ? "NULL|2|8|4|5" : "NULL|2|8|4"}, {lines, "810|9|700|0;811|9|702|0"}}},
        });
    }
}

// ------------------------------------------------------------ functions

// The patient's own debt counts the valid invoices of unrendered lines
// that are not cancelled, less what was paid without write-off; the
// private person's the same through the organisation of the patient;
// neither is below 0.
TEST_F(Steps71041, ThePatientDebtsCountTheOpenInvoices)
{
    OpenAt(71053);
    // For patient 1 only the first invoice row counts: 100 less the payment of 35 reduced by its 5
    // of tax, so 100 - 30 = 70. The payment of 20 is a write-off and is left out, and the 40 paid
    // on the cancelled row does not lower the debt. Through organisation 10 the debt is 80 - 20 =
    // 60. Patient 2 has 10 - 25 = -15, which must come out as 0.
    fixtures({
        "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE) values (1, 'V')",
        "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE) values (2, 'D')",
        "insert FM_BILLDET(FM_BILLDET_ID, RENDERED) values (1, 0)",
        "insert FM_BILLDET(FM_BILLDET_ID, RENDERED) values (2, 1)",
        "insert FM_ORG(FM_ORG_ID, CODE, PATIENTS_ID) values (10, 'P1', 1)",
        // patient 1: open, rendered, cancelled, unvalidated
        "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, PATIENTS_ID, FM_INVOICE_ID, INVOICE_AMOUNT, CANCEL) "
        "values (1, 1, 1, 1, 100, 0)",
        "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, PATIENTS_ID, FM_INVOICE_ID, INVOICE_AMOUNT, CANCEL) "
        "values (2, 2, 1, 1, 50, 0)",
        "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, PATIENTS_ID, FM_INVOICE_ID, INVOICE_AMOUNT, CANCEL) "
        "values (3, 1, 1, 1, 40, 1)",
        "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, PATIENTS_ID, FM_INVOICE_ID, INVOICE_AMOUNT, CANCEL) "
        "values (4, 1, 1, 2, 60, 0)",
        "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (1, 1, 35, 5, 0)",
        "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (2, 1, 20, 0, 1)",
        "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (3, 3, 40, 0, 0)",
        // patient 1 as a private person
        "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, PATIENTS_ID, FM_ORG_ID, FM_INVOICE_ID, "
        "INVOICE_AMOUNT, CANCEL) values (5, 1, null, 10, 1, 80, 0)",
        "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (4, 5, 20, 0, 0)",
        // patient 2 overpaid
        "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, PATIENTS_ID, FM_INVOICE_ID, INVOICE_AMOUNT, CANCEL) "
        "values (6, 1, 2, 1, 10, 0)",
        "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (5, 6, 25, 0, 0)",
    });
    // Patient 3 has no rows at all and must still get 0 rather than null. The last column is the
    // sum of the two before it, 70 + 60 = 130.
    EXPECT_EQ(value(QStringLiteral("select P, dbo.GetPatientPatDebt(P), dbo.GetPatientFizDebt(P), dbo.GetPatientDebt(P) "
                                   "from (select 1 as P union all select 2 union all select 3) T order by 1")),
              "1|70|60|130;2|0|0|0;3|0|0|0");
    // The procedure gives the total first, then the patient's and the private person's part, an
    // order unlike that of the query above. Declaration, call and select stay in one statement
    // because the variables live only as long as the batch.
    EXPECT_EQ(value(QStringLiteral("declare @T money, @P money, @F money exec GetPatientDebts 1, @T output, @P output, "
                                   "@F output select @T, @P, @F")),
              "130|70|60");
}

// The moves of a batch after a date, one document each: the kinds and
// signs of the product's function, the shortage added; before, at and
// after the accept date.
TEST_F(Steps71041, TheBatchQuantitiesFollowTheMovesAfterTheDate)
{
    OpenAt(71050);
    // The batch stands at 10 in warehouse 1, and each case adds one document. In a transfer of 3
    // that warehouse loses 3 as DM_WAREHOUSES_ID and gains 3 as DM_SOURCE_WH_ID. Retail documents
    // of type 8 go by their own retail mark: they count with accepted at 0 and do not count with
    // accepted at 1 but no mark.
    const struct
    {
        const char *name;
        // A source or retailItem of 0 is written as null, so 0 stands for none.
        int type, warehouse, source, accepted, retail, retailItem;
        // For an inventory the result comes from lack and not from quantity: 3 with a lack of 1.5
        // gives 1.5, and a lack of 0.00001 gives 0.
        double quantity, lack;
        // What dmGetLotTransfers must give for a date before the accept date, with its sign. It is
        // text so that it can also be turned into a number for the stock on that date.
        const char *before;
    } cases[] = {
        {"income", 1, 1, 0, 1, 0, 0, 3, 0, "3"},
        {"income not accepted", 1, 1, 0, 0, 0, 0, 3, 0, "0"},
        {"income of another warehouse", 1, 2, 0, 1, 0, 0, 3, 0, "0"},
        {"outgo type 2", 2, 1, 0, 1, 0, 0, 3, 0, "-3"},
        {"outgo type 11", 11, 1, 0, 1, 0, 0, 3, 0, "-3"},
        {"transfer from here", 4, 1, 2, 1, 0, 0, 3, 0, "-3"},
        {"transfer to the source", 4, 2, 1, 1, 0, 0, 3, 0, "3"},
        {"retail without item", 8, 1, 0, 0, 1, 0, 3, 0, "-3"},
        {"retail with item", 8, 1, 0, 0, 1, 9, 3, 0, "-3"},
        {"retail not accepted in retail", 8, 1, 0, 1, 0, 0, 3, 0, "0"},
        {"inventory shortage", 3, 1, 0, 1, 0, 0, 3, 1.5, "1.5"},
        {"inventory without shortage", 3, 1, 0, 1, 0, 0, 3, 0.00001, "0"},
        {"other type", 5, 1, 0, 1, 0, 0, 3, 0, "0"},
    };
    int lot = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The number is the batch and also the key of the stock row, the document and the
        // transfer, so the cases can share one database without adding to each other's sums.
        ++lot;
        insert(QStringLiteral("DM_WAREHOUSE"), QStringLiteral("DM_WAREHOUSE_ID,DM_LOTS_ID,DM_WAREHOUSES_ID,QUANTITY"),
               QStringLiteral("%1,%1,1,10").arg(lot));
        // All documents have the same accept date, which the three dates asked for below lie
        // before, at and after.
        insert(QStringLiteral("DM_DOC"),
               QStringLiteral("DM_DOC_ID,DM_DOC_TYPE_ID,DM_WAREHOUSES_ID,DM_SOURCE_WH_ID,ACCEPTED,ACCEPT_DATE"),
               QStringLiteral("%1,%2,%3,%4,%5,'2026-02-01 10:00'")
                   .arg(lot)
                   .arg(c.type)
                   .arg(c.warehouse)
                   .arg(c.source ? QString::number(c.source) : QStringLiteral("null"))
                   .arg(c.accepted));
        insert(QStringLiteral("DM_TRANSFERS"),
               QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_LOTS_ID,QUANTITY,LACK,IS_ACPT_RETAIL,RETAIL_ITEM_ID"),
               QStringLiteral("%1,%1,%1,%2,%3,%4,%5")
                   .arg(lot)
                   .arg(c.quantity)
                   .arg(c.lack)
                   .arg(c.retail)
                   .arg(c.retailItem ? QString::number(c.retailItem) : QStringLiteral("null")));
        // arg fills the lowest marker, so the batch goes in here and %2 stays in all its places
        // for the date, which each check below supplies.
        const QString q = QStringLiteral("select dbo.dmGetLotTransfers(%1, 1, '%2'), dbo.dmGetLotQuantityOnDate(%1, 1, "
                                         "'%2'), dbo.dmGetCurrentLotQuantity(%1, 1)")
                              .arg(lot);
        const double before = QString::fromLatin1(c.before).toDouble();
        // The stock on a date is the present one with the later moves taken back. An income of 3
        // gives 3|7|10, an outgo of 3 gives -3|13|10 and a shortage of 1.5 gives 1.5|8.5|10.
        EXPECT_EQ(value(q.arg(QStringLiteral("2026-01-31"))),
                  QStringLiteral("%1|%2|10").arg(before).arg(10 - before).toStdString());
        // A move accepted at the very moment asked for is no longer after it, so the comparison is
        // strict and the stock is already the present 10.
        EXPECT_EQ(value(q.arg(QStringLiteral("2026-02-01 10:00"))), "0|10|10");
        EXPECT_EQ(value(q.arg(QStringLiteral("2026-02-02"))), "0|10|10");
    }
    // An unknown batch, and a known one in a warehouse where it has no row, both give 0 and not
    // null.
    EXPECT_EQ(value(QStringLiteral("select dbo.dmGetCurrentLotQuantity(999, 1), dbo.dmGetCurrentLotQuantity(1, 2)")),
              "0|0");
}

// ------------------------------------------------------------ modules and carried settings

// Version 1 of the replication module is recorded again where it is, and
// written where it is missing.
TEST_F(Steps71041, TheReplicationModuleIsRecordedAtVersion1)
{
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "present" : "missing");
        OpenBefore(71072);
        if (!present)
            exec("delete from VERSION where MODULE = 'REPLICATION'");
        runTo(71072);
        // The count would show a second row written beside an existing one, and max(VERSION) a
        // wrong number.
        EXPECT_EQ(value(QStringLiteral("select count(*), max(VERSION) from VERSION where MODULE = 'REPLICATION'")), "1|1");
    }
}

// The Boolean of the standard contracts stays empty when 71055 switched
// the fill off earlier in the same run, and is false in a run that starts
// after it; the archive mark of the departments is false in every row.
TEST_F(Steps71041, NewBooleansFollowTheFillTheRunCarries)
{
    // The first three cases end at the same step and differ in where the run starts: from 71055
    // the new Boolean is NULL, from 71056 or 71058 it is False.
    const struct
    {
        int from, to;
        const char *fixture, *sql, *expected;
    } cases[] = {
        {71055, 71058, "insert FM_CONTR(FM_CONTR_ID, CODE) values (900, 'c900')",
         "select IS_TEMPLATE from FM_CONTR where FM_CONTR_ID = 900", "NULL"},
        {71056, 71058, "insert FM_CONTR(FM_CONTR_ID, CODE) values (900, 'c900')",
         "select IS_TEMPLATE from FM_CONTR where FM_CONTR_ID = 900", "False"},
        {71058, 71058, "insert FM_CONTR(FM_CONTR_ID, CODE) values (900, 'c900')",
         "select IS_TEMPLATE from FM_CONTR where FM_CONTR_ID = 900", "False"},
        {71078, 71078, "insert FM_DEP(FM_DEP_ID, CODE) values (900, 'd900')",
         "select ARCHIVE from FM_DEP where FM_DEP_ID = 900", "False"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        OpenBefore(c.from);
        // The row is there before the column is, so the answer shows how the step fills existing
        // rows and not what a later insert would get.
        fixture(c.fixture);
        // One run from the first step to the last. The setting of 71055 lives in the run, so
        // splitting this into two runs would lose it and the first case would give False.
        runTo(c.to);
        EXPECT_EQ(value(QLatin1String(c.sql)), c.expected);
    }
}

// ------------------------------------------------------------ Oracle

// The steps that run table SQL refuse Oracle; 71047 and 71057 read the
// database before they would, 71076 and 71079 run on a light query.
TEST_F(Steps71041, TableSqlStepsRefuseOracle)
{
    const QString refusal = QStringLiteral("Oracle sql not supported.");
    // One refusal is expected from each of the three steps; comparing whole lists also fails on an
    // extra message or on a step that says nothing.
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion71046"), QStringLiteral("SetVersion71049"),
                                QStringLiteral("SetVersion71065")}),
              QStringList({refusal, refusal, refusal}));
}

} // namespace test_steps_71041_cpp
