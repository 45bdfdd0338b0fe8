// The DATABASE steps from 70200 on: the guards, the data the steps move,
// RenderServ, the expired referrals, the demand states, the state machine
// of referrals and plan lines through the statements a client sends, the
// write-off trigger, and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include <QtCore/QRegularExpression>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_70200_cpp {

// The whole-schema test runs the chain up to this step and the write-off test opens the database
// at it. Raising it therefore also changes the text that the reviewed schema has to match.
constexpr int LastStep = 70249;

// Adds one table-driven check to the helpers of StepRows. Tests that send statements to a prepared
// database use it, while the others compare rows directly.
class Steps70200 : public stepdb::StepRows
{
protected:
    // A client statement, then what each query gives.
    struct TCheck
    {
        // May be empty: then nothing is executed and the queries read the state the fixture left.
        const char *statement;
        // Each pair is a query and its whole result as text, with columns joined by | and rows by
        // a semicolon. A missing value reads NULL, and the form of a flag follows its column: DONE
        // reads 1 or 0, WRITE_OFF reads True or False.
        std::vector<std::pair<const char *, const char *>> expected;
    };
    // The checks run in order on the same database, so each expected text holds the sum of all
    // statements before it. Moving or dropping one entry changes what the later ones must expect.
    void expectChecks(const std::vector<TCheck> &checks)
    {
        for (const TCheck &c : checks) {
            // Every entry fails at the same source line, so the trace is what tells which
            // statement the failure belongs to.
            SCOPED_TRACE(c.statement);
            if (*c.statement)
                exec(c.statement);
            // EXPECT lets the remaining queries run after a mismatch. Since the statements build
            // on each other, the first failure reported is the one to look at.
            for (const auto &[sql, expected] : c.expected)
                EXPECT_EQ(rows(QString::fromUtf8(sql)).toStdString(), expected) << sql;
        }
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps70200, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(70200);
    // Set before the position is taken, because that position has to stay valid for the entries
    // the run adds.
    db->SetJournalLimit(0);
    // Marks where the run begins in the journal, so that expectEveryObjectRan can start there and
    // leave out what opening the database wrote.
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    // Stops here on a failed step: the schema of a half-run chain would only give a long and
    // misleading difference.
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 70200 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    // The tables whose schema is dumped. When a step starts to change another table, its name has
    // to be added here, or the change is not asked for in the dump.
    const QStringList tables = {
        "BC_REGISTER_TABLES", "CP_ATXGROUP", "CP_ITEM", "CP_MNN", "CP_PHARMGROUP", "CP_PLAN", "CP_PLAN_CIM10",
        "CP_SERV", "DATA_TRANSFERS", "DIR_ANSW", "DIR_ANSW_TRANSFERS", "DS_PARAMS", "FM_ACCOUNT_TRAN", "FM_BILL",
        "FM_CLINK", "FM_CONTR", "FM_INVOICE", "FM_PAYMODE", "FM_SERV", "LAB_QCAVG_METHODS", "LAB_QCAVG_RESVALS",
        "LAB_QCAVG_VALS", "LAB_QCDAILY_METHODS", "LAB_QCDAILY_RESVALS", "LAB_QCDAILY_VALS", "MED_PLLEG", "MOTCONSU",
        "PATDIREC", "PATDIREC_DRUGS", "PATDIREC_DRUGS_DET", "PL_EXAM", "PL_GRID_REPORT", "PL_SUBJ", "PLAN_PHASE",
        "PLAN_STAGE", "PR_CONFIG_MODELS", "PR_DRUG_MNNS", "PR_DRUGS", "PR_INTAKE_METHODS", "PR_TEMPLATE_SCHEMES",
        "RS_CONTAINS", "RS_ELEMENTS", "RS_RESOURCES"};
    // The comparison takes the dump as one text, with a newline after each line including the
    // last. An intended schema change needs the reviewed text changed along with the step.
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_70200_schema.txt"));
    // A second run to the same step must find the database already there.
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    // Success alone would not prove that, since steps could also succeed when repeated. The
    // message shows that nothing was run, and its wording is part of the check.
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}


// ------------------------------------------------------------ guards

TEST_F(Steps70200, TheGuardsPassTheirStepsOver)
{
    // Each case is run twice, with and without its number recorded, and the same query must give a
    // different answer each time. A query that could not tell the two apart would prove nothing
    // about the guard.
    const struct
    {
        const char *name;
        // The alias is the number handed to record; from and to bound the steps that are run. The
        // second case goes on to 70212 because that step fills LABEL, and it must also get through
        // when the guard has kept the column out.
        int alias, from, to;
        // The names refer to the record, not to the step: "without" is the result when nothing is
        // recorded and the step does its work, "with" the result when it is passed over. For the
        // shares that is 10 copied from the programme, against -1 for a value still null.
        const char *sql, *without, *with;
    } cases[] = {
        {"67546: the organisation shares", 67546, 70201, 70201,
         "select isnull(ORG1_PERC, -1) from FM_BILLDET where FM_BILLDET_ID = 900", "10", "-1"},
        {"67548: the parameter names", 67548, 70211, 70212,
         "select count(*) from syscolumns where id = object_id('DS_PARAMS') and name = 'LABEL'", "1", "0"},
        {"67553: the accumulated means", 67553, 70217, 70217,
         "select count(*) from sysobjects where name = 'LAB_QCAVG_METHODS'", "1", "0"},
    };
    for (const auto &c : cases) {
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            // Opened again on each pass, so that the recorded pass does not see the column, table
            // or share the unrecorded pass has just made.
            OpenBefore(c.from);
            // Only this case reads rows; the other two look for a column and a table. ORG1_PERC is
            // left out of the FM_BILLDET row so that it starts null and the query can show -1.
            if (c.from == 70201) {
                insert(QStringLiteral("FM_CLINK"), QStringLiteral("FM_CLINK_ID,ORG1_PERC"), QStringLiteral("900,10"));
                insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_CLINK_ID"),
                       QStringLiteral("900,900"));
            }
            // Has to come after the opening and before the run, as the guard is decided while the
            // steps run.
            if (recorded)
                record(c.alias);
            runTo(c.to);
            EXPECT_EQ(rows(QLatin1String(c.sql)).toStdString(), recorded ? c.with : c.without);
        }
    }
}

// ------------------------------------------------------------ data

// What each data step leaves in its rows; a second run of the step's
// chain changes nothing further.
TEST_F(Steps70200, TheDataStepsMoveTheirRows)
{
    const struct
    {
        const char *name;
        // Used both to open the database and to end the run, so this step alone lies between the
        // fixture and the query.
        int step;
        // Executed in the order given. The 70239 case depends on that: it first clears IS_LOCAL on
        // the databases already there, which leaves 7 as the only local one for users 901 and 902
        // to get, while user 903 keeps 9.
        std::vector<const char *> fixture;
        // In the 70201 case, detail 1 takes the share 10 of programme 1 but keeps its own 5 where
        // the programme has null, giving 1|10|5. Detail 3 has no programme and keeps both. Queries
        // on tables that may already hold rows need a limit, such as MEDECINS_ID > 900.
        const char *sql, *expected;
    } cases[] = {
        {"70201: each share its programme has", 70201,
         {"insert FM_CLINK(FM_CLINK_ID, ORG1_PERC, ORG2_PERC) values (1, 10, null)",
          "insert FM_CLINK(FM_CLINK_ID, ORG1_PERC, ORG2_PERC) values (2, null, 20)",
          "insert FM_BILLDET(FM_BILLDET_ID, FM_CLINK_ID, ORG1_PERC, ORG2_PERC) values (1, 1, 5, 5)",
          "insert FM_BILLDET(FM_BILLDET_ID, FM_CLINK_ID, ORG1_PERC, ORG2_PERC) values (2, 2, 5, 5)",
          "insert FM_BILLDET(FM_BILLDET_ID, FM_CLINK_ID, ORG1_PERC, ORG2_PERC) values (3, null, 5, 5)"},
         "select FM_BILLDET_ID, ORG1_PERC, ORG2_PERC from FM_BILLDET order by 1", "1|10|5;2|5|20;3|5|5"},
        {"70212: a parameter's name is its row value's", 70212,
         {"insert MEDIVALS(MEDIVALS_ID, NomVal) values (1, 'Рост')",
          "insert DS_PARAMS(DS_PARAMS_ID, MEDIVALS_ROW_ID) values (1, 1)",
          "insert DS_PARAMS(DS_PARAMS_ID, MEDIVALS_ROW_ID) values (2, null)"},
         "select DS_PARAMS_ID, LABEL from DS_PARAMS order by 1", "1|Рост;2|NULL"},
        {"70213: only programmes without a type", 70213,
         {"insert FM_CLINK(FM_CLINK_ID, LIMIT_TYPE) values (1, null)",
          "insert FM_CLINK(FM_CLINK_ID, LIMIT_TYPE) values (2, 1)"},
         "select FM_CLINK_ID, LIMIT_TYPE from FM_CLINK order by 1", "1|0;2|1"},
        {"70228: referrals without a type go with their lines; states computed again", 70228,
         {"insert MOTCONSU(MOTCONSU_ID, DATE_CONSULTATION) values (1, '2026-03-04 10:30')",
          "insert PL_EXAM(PL_EXAM_ID) values (1)",
          "insert PATDIREC(PATDIREC_ID, PL_EXAM_ID, MOTCONSU_ID) values (1, null, 1)",
          "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (1, 1, 1)",
          "insert PATDIREC(PATDIREC_ID, PL_EXAM_ID, MOTCONSU_ID, QUANTITY, QUANTITY_DONE, CANCELLED) values (2, 1, 1, 2, 2, 0)",
          "insert PATDIREC(PATDIREC_ID, PL_EXAM_ID, MOTCONSU_ID, QUANTITY, QUANTITY_DONE, CANCELLED) values (3, 1, 1, 2, 1, null)",
          "insert PATDIREC(PATDIREC_ID, PL_EXAM_ID, MOTCONSU_ID, QUANTITY, QUANTITY_DONE, CANCELLED) values (4, 1, 1, 0, 0, 1)",
          "insert PATDIREC(PATDIREC_ID, PL_EXAM_ID, MOTCONSU_ID, QUANTITY, QUANTITY_DONE) values (5, 1, null, 1, 1)",
          "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, MOTCONSU_RESP_ID) values (2, 2, 0, 1)",
          "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, MOTCONSU_RESP_ID) values (3, 3, 2, null)",
          "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, MOTCONSU_RESP_ID) values (4, 5, 2, null)"},
         "select 'P', PATDIREC_ID, DIR_STATE, convert(varchar(16), BEGIN_DATE_TIME, 120) from PATDIREC union all "
         "select 'A', DIR_ANSW_ID, ANSW_STATE, null from DIR_ANSW order by 1, 2",
         "A|2|1|NULL;A|3|0|NULL;A|4|2|NULL;P|2|2|2026-03-04 10:30;P|3|1|2026-03-04 10:30;P|4|3|2026-03-04 "
         "10:30;P|5|NULL|NULL"},
        {"70236: demands without a state are new", 70236,
         {"insert DM_DEMANDS(DM_DEMANDS_ID, DEMAND_STATE, DEMAND_ORDER_STATE) values (1, null, '')",
          "insert DM_DEMANDS(DM_DEMANDS_ID, DEMAND_STATE, DEMAND_ORDER_STATE) values (2, 'P', 'S')"},
         "select DM_DEMANDS_ID, DEMAND_STATE, DEMAND_ORDER_STATE from DM_DEMANDS order by 1", "1|N|N;2|P|S"},
        {"70239: users with a login get the local database", 70239,
         {"update RM_DATABASES set IS_LOCAL = 0",
          "insert RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL) values (7, 'L7', 1)",
          "insert RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL) values (9, 'R9', 0)",
          "insert MEDECINS(MEDECINS_ID, NOM, LOGIN, RM_DATABASES_ID) values (901, 'n1', 'a', null)",
          "insert MEDECINS(MEDECINS_ID, NOM, LOGIN, RM_DATABASES_ID) values (902, 'n2', 'b', 0)",
          "insert MEDECINS(MEDECINS_ID, NOM, LOGIN, RM_DATABASES_ID) values (903, 'n3', 'c', 9)",
          "insert MEDECINS(MEDECINS_ID, NOM, LOGIN, RM_DATABASES_ID) values (904, 'n4', '', null)"},
         "select MEDECINS_ID, RM_DATABASES_ID from MEDECINS where MEDECINS_ID > 900 order by 1",
         "901|7;902|7;903|9;904|NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the same ids, such as FM_CLINK 1 in both 70201 and 70213, so each needs
        // a database without the rows of the one before.
        OpenBefore(c.step);
        for (const char *sql : c.fixture)
            fixture(sql);
        runTo(c.step);
        EXPECT_EQ(rows(QString::fromUtf8(c.sql)).toStdString(), c.expected);
    }
}

// The plan lines' bar-code row goes in once: a row of the code already
// there (a second run) keeps it out.
TEST_F(Steps70200, ThePlanLinesBarCodeRowIsAddedOnce)
{
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "present" : "missing");
        // Without a new opening, the second pass would find the row added by the first and its own
        // insert would make two.
        OpenBefore(70234);
        if (present)
            fixture("insert BC_REGISTER_TABLES(BC_REGISTER_TABLES_ID, TABLE_NAME, TABLE_CODE, REMARK) values (900, "
                    "'DIR_ANSW', 'D_ANS', 'x')");
        runTo(70234);
        // Selecting by code also shows a duplicate, which would appear as a second row after a
        // semicolon. In the present case the two nulls prove that the existing row is not
        // completed either.
        EXPECT_EQ(rows(QLatin1String("select TABLE_NAME, REMARK, IS_SYSTEM, DEF_ACTION from BC_REGISTER_TABLES where "
                                     "TABLE_CODE = 'D_ANS'"))
                      .toStdString(),
                  present ? "DIR_ANSW|x|NULL|NULL" : "DIR_ANSW|Выполнение назначений|True|True");
    }
}

// ------------------------------------------------------------ procedures

// A line is rendered unless a patient part with a price is uninvoiced or
// not paid to its invoice's amount; a forced mark stays.
TEST_F(Steps70200, RenderServMarksTheLinesByTheirPatientParts)
{
    OpenBefore(70210);
    for (const char *sql :
         {"insert FM_BILLDET(FM_BILLDET_ID, FORCE_RENDERED) values (1, 1)",
          "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, PATIENTS_ID, PRICE, FM_INVOICE_ID, INVOICE_AMOUNT) "
          "values (1, 1, 1, 100, null, 100)",
          "insert FM_BILLDET(FM_BILLDET_ID, FORCE_RENDERED) values (2, null)",
          "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, PATIENTS_ID, PRICE, FM_INVOICE_ID, INVOICE_AMOUNT) "
          "values (2, 2, 1, 100, 1, 100)",
          "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (1, 2, 110, 10, 0)",
          "insert FM_BILLDET(FM_BILLDET_ID, FORCE_RENDERED) values (3, 0)",
          "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, PATIENTS_ID, PRICE, FM_INVOICE_ID, INVOICE_AMOUNT) "
          "values (3, 3, 1, 100, 1, 100)",
          "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (2, 3, 50, 0, 0)",
          "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (3, 3, 50, 0, 1)",
          "insert FM_BILLDET(FM_BILLDET_ID, FORCE_RENDERED) values (4, null)",
          "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, PATIENTS_ID, PRICE, FM_INVOICE_ID, INVOICE_AMOUNT) "
          "values (4, 4, 1, 100, null, null)",
          "insert FM_BILLDET(FM_BILLDET_ID, FORCE_RENDERED) values (5, null)",
          "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, PATIENTS_ID, PRICE, FM_INVOICE_ID, INVOICE_AMOUNT) "
          "values (5, 5, 1, 0, null, null)",
          "insert FM_BILLDET(FM_BILLDET_ID, FORCE_RENDERED) values (6, null)",
          "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, PATIENTS_ID, PRICE, FM_INVOICE_ID, INVOICE_AMOUNT) "
          "values (6, 6, null, 100, null, null)"})
        fixture(sql);
    for (int line = 1; line <= 6; ++line)
        access.ExecSQL(QStringLiteral("exec RenderServ %1").arg(line));
    // forced, paid, part paid (the write-off not counted), uninvoiced, price
    // 0, no patient part
    EXPECT_EQ(rows(QStringLiteral("select FM_BILLDET_ID, RENDERED from FM_BILLDET where FM_BILLDET_ID <= 6 order by 1")),
              QStringLiteral("1|NULL;2|True;3|False;4|False;5|True;6|True"));
}

// Confirmed referrals past their period and a day are cancelled with
// their active plan lines; those within or at it, in another state or of
// a type without a period stay.
TEST_F(Steps70200, ExpiredReferralsAreCancelled)
{
    OpenBefore(70233);
    // With a period of 10, the limit is 11 days. Referral 2 is an hour short of that, which also
    // leaves room for the time between the fixture and the call. Referrals 3, 4 and 5 are all 12
    // days old, so only the state saves 4 and only the period of 0 saves 5.
    for (const char *sql :
         {"insert PL_EXAM(PL_EXAM_ID, ACTIVE_PERIOD) values (1, 10)",
          "insert PL_EXAM(PL_EXAM_ID, ACTIVE_PERIOD) values (2, 0)",
          "insert PATDIREC(PATDIREC_ID, PL_EXAM_ID, DIR_STATE, QUANTITY) values (1, 1, 1, 3)",
          "insert PATDIREC(PATDIREC_ID, PL_EXAM_ID, DIR_STATE, QUANTITY) values (2, 1, 1, 3)",
          "insert PATDIREC(PATDIREC_ID, PL_EXAM_ID, DIR_STATE, QUANTITY) values (3, 1, 1, 3)",
          "insert PATDIREC(PATDIREC_ID, PL_EXAM_ID, DIR_STATE, QUANTITY) values (4, 1, 2, 3)",
          "insert PATDIREC(PATDIREC_ID, PL_EXAM_ID, DIR_STATE, QUANTITY) values (5, 2, 1, 3)",
          "update PATDIREC set BEGIN_DATE_TIME = DateAdd(day, -5, GetDate()) where PATDIREC_ID = 1",
          "update PATDIREC set BEGIN_DATE_TIME = DateAdd(hour, 1, DateAdd(day, -11, GetDate())) where PATDIREC_ID = 2",
          "update PATDIREC set BEGIN_DATE_TIME = DateAdd(day, -12, GetDate()) where PATDIREC_ID in (3, 4, 5)",
          "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (1, 3, 0)",
          "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (2, 3, 1)",
          "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (3, 4, 0)"})
        fixture(sql);
    exec("exec sp_CancelExceedPatdir");
    // State 3 and the CANCELLED mark must change together. IsNull lets referrals whose mark was
    // never set read as False.
    EXPECT_EQ(rows(QStringLiteral("select PATDIREC_ID, DIR_STATE, IsNull(CANCELLED, 0) from PATDIREC order by 1")),
              QStringLiteral("1|1|False;2|1|False;3|3|True;4|2|False;5|1|False"));
    EXPECT_EQ(rows(QStringLiteral("select DIR_ANSW_ID, ANSW_STATE from DIR_ANSW order by 1")),
              QStringLiteral("1|2;2|1;3|0"));
}

// A demand is satisfied when its accepted moves cover it, new without
// them (also with nothing demanded), partly satisfied between.
TEST_F(Steps70200, SetDemandStatusFollowsTheAcceptedMoves)
{
    OpenBefore(70244);
    // The two documents differ only in ACCEPTED, so demands 1 and 4, with the same quantities,
    // show what that flag alone decides.
    for (const char *sql : {"insert DM_DOC(DM_DOC_ID, ACCEPTED) values (100, 1)",
                            "insert DM_DOC(DM_DOC_ID, ACCEPTED) values (101, 0)"})
        fixture(sql);
    // Each entry makes a demand, one goods line and one transfer, all with the same id.
    const struct
    {
        int demand;
        // Moved against demanded gives the state: 5 of 5 is S, 2 of 5 is P, 0 of 0 is N, and 3 of
        // 2 is still S, so moving too much also satisfies a demand.
        double demanded, moved;
        int doc;
    } demands[] = {{1, 5, 5, 100}, {2, 5, 2, 100}, {3, 0, 0, 100}, {4, 5, 5, 101}, {5, 2, 3, 100}};
    // The starting state X is none of the results, so an S, P or N proves that the procedure wrote
    // it.
    for (const auto &d : demands) {
        insert(QStringLiteral("DM_DEMANDS"), QStringLiteral("DM_DEMANDS_ID,DEMAND_STATE"),
               QStringLiteral("%1,'X'").arg(d.demand));
        insert(QStringLiteral("DM_DEM_GOODS"), QStringLiteral("DM_DEM_GOODS_ID,DM_DEMANDS_ID,QUANTITY"),
               QStringLiteral("%1,%1,%2").arg(d.demand).arg(d.demanded));
        insert(QStringLiteral("DM_TRANSFERS"), QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_DEM_GOODS_ID,QUANTITY"),
               QStringLiteral("%1,%2,%1,%3").arg(d.demand).arg(d.doc).arg(d.moved));
    }
    // Demand 6 has no goods and no transfers, so neither document leads to it and it must keep its
    // X.
    insert(QStringLiteral("DM_DEMANDS"), QStringLiteral("DM_DEMANDS_ID,DEMAND_STATE"), QStringLiteral("6,'X'"));
    // The argument is a document's id, and the demands are found through its transfers. The second
    // call is needed for demand 4, which hangs on document 101 alone and would otherwise stay X.
    exec("exec SetDemandStatus 100");
    exec("exec SetDemandStatus 101");
    EXPECT_EQ(rows(QStringLiteral("select DM_DEMANDS_ID, DEMAND_STATE from DM_DEMANDS where DM_DEMANDS_ID <= 6 order by 1")),
              QStringLiteral("1|S;2|P;3|N;4|N;5|S;6|X"));
}

// ------------------------------------------------------------ the state machine

// Plan lines inserted, changed and deleted, as a client sends them: the
// referral's counts move once per statement, its state follows its
// quantity, and the plan item follows the referral.
TEST_F(Steps70200, PlanLinesDriveTheirReferralsAndPlanItems)
{
    OpenBefore(70228);
    // Referral 10 asks for two and referral 11 for one, each with its own plan item, so one
    // statement can complete both and a mix-up between them would show.
    for (const char *sql :
         {"insert CP_ITEM(CP_ITEM_ID, ITEM_STATE) values (100, 'P')", "insert CP_ITEM(CP_ITEM_ID, ITEM_STATE) values (101, 'P')",
          "insert PATDIREC(PATDIREC_ID, QUANTITY, QUANTITY_DONE, DIR_STATE, CP_ITEM_ID) values (10, 2, 0, 1, 100)",
          "insert PATDIREC(PATDIREC_ID, QUANTITY, QUANTITY_DONE, DIR_STATE, CP_ITEM_ID) values (11, 1, 0, 1, 101)"})
        fixture(sql);
    // These lines are inserted with the second argument set, unlike the rows above, and their
    // effect is part of the test: the items start as P and already read A in the first check.
    for (const char *sql : {"insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (1000, 10, 0)",
                            "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (1001, 10, 0)",
                            "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (1002, 11, 0)"})
        fixture(sql, true);
    const char *const q = "select P.PATDIREC_ID, P.QUANTITY_DONE, P.QUANTITY_CANCEL, P.DIR_STATE, I.ITEM_STATE from "
                          "PATDIREC P join CP_ITEM I on I.CP_ITEM_ID = P.CP_ITEM_ID order by 1";
    // Needed for the last check, where referral 11 is gone and the joined query can no longer
    // reach item 101. The item reads A while its referral is open, E in state 2, C in state 3, and
    // P again once the referral is deleted.
    const char *const item = "select ITEM_STATE from CP_ITEM where CP_ITEM_ID = 101";
    // The update of three lines at once covers two referrals, so the counting has to work per
    // referral and not per statement. Near the end, a new quantity leaves referral 11 in state 3,
    // while lowering referral 10 to 1 meets the 1 already done and moves it to state 2.
    expectChecks({
        {"", {{q, "10|0|0|1|A;11|0|0|1|A"}}},
        {"update DIR_ANSW set ANSW_STATE = 1 where DIR_ANSW_ID = 1000", {{q, "10|1|0|1|A;11|0|0|1|A"}}},
        {"update DIR_ANSW set ANSW_STATE = 0 where DIR_ANSW_ID = 1000", {{q, "10|0|0|1|A;11|0|0|1|A"}}},
        {"update DIR_ANSW set ANSW_STATE = 1 where DIR_ANSW_ID in (1000, 1001, 1002)", {{q, "10|2|0|2|E;11|1|0|2|E"}}},
        {"update DIR_ANSW set ANSW_STATE = 2 where DIR_ANSW_ID = 1001", {{q, "10|2|1|2|E;11|1|0|2|E"}}},
        {"delete from DIR_ANSW where DIR_ANSW_ID = 1001", {{q, "10|1|0|1|A;11|1|0|2|E"}}},
        {"update DIR_ANSW set ANSW_STATE = 3 where DIR_ANSW_ID = 1000", {{q, "10|0|0|1|A;11|1|0|2|E"}}},
        {"insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (1003, 10, 2)", {{q, "10|1|1|1|A;11|1|0|2|E"}}},
        {"update PATDIREC set DIR_STATE = 3 where PATDIREC_ID = 11", {{q, "10|1|1|1|A;11|1|0|3|C"}}},
        {"update PATDIREC set QUANTITY = 5 where PATDIREC_ID = 11", {{q, "10|1|1|1|A;11|1|0|3|C"}}},
        {"update PATDIREC set QUANTITY = 1 where PATDIREC_ID = 10", {{q, "10|1|1|2|E;11|1|0|3|C"}}},
        {"delete from DIR_ANSW where DIR_ANSW_ID = 1002 delete from PATDIREC where PATDIREC_ID = 11", {{item, "P"}}},
    });
}

// Events pass from a referral's record to its answering records and the
// bills; a bill follows the plan line's answering record, takes its
// doctor and department, and marks its lines done unless set by hand.
TEST_F(Steps70200, EventsAndBillsFollowTheRecords)
{
    OpenBefore(70228);
    for (const char *sql :
         {"insert MEDECINS(MEDECINS_ID) values (7)", "insert FM_DEP(FM_DEP_ID) values (3)",
          "insert PATDIREC(PATDIREC_ID, MOTCONSU_ID) values (10, 1)",
          "insert FM_BILL(FM_BILL_ID, MOTCONSU_DIR_ID) values (502, 1)", "insert FM_BILL(FM_BILL_ID) values (503)",
          "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FORCE_DONE) values (800, 500, null)",
          "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FORCE_DONE, DONE) values (801, 500, 1, 0)",
          "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, FM_BILL_ID, ANSW_STATE) values (1003, 10, 503, 0)",
          "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, FM_BILL_ID, ANSW_STATE) values (1004, 10, 503, 1)"})
        fixture(sql);
    for (const char *sql : {"insert MOTCONSU(MOTCONSU_ID, EV_NAME) values (1, 'Ev')",
                            "insert MOTCONSU(MOTCONSU_ID, MEDECINS_ID, FM_DEP_ID) values (2, 7, 3)",
                            "insert MOTCONSU(MOTCONSU_ID, EV_NAME) values (3, 'Other')",
                            "insert FM_BILL(FM_BILL_ID) values (500)", "insert FM_BILL(FM_BILL_ID) values (501)",
                            "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (1000, 10, 0)"})
        fixture(sql, true);
    // Record 2 has no event of its own. It gets event 1 when it answers referral 10, whose own
    // record is 1, then loses and regains it as the name on record 1 is cleared and set.
    const char *const events = "select MOTCONSU_ID, MOTCONSU_EV_ID from MOTCONSU where MOTCONSU_ID <= 3 order by 1";
    const char *const bills = "select FM_BILL_ID, MOTCONSU_ID, MOTCONSU_EV_ID, MEDECINS1_ID, FM_DEP_ID from FM_BILL "
                              "where FM_BILL_ID in (500, 501) order by 1";
    const char *const lines = "select FM_BILLDET_ID, DONE from FM_BILLDET where FM_BILL_ID = 500 order by 1";
    expectChecks({
        {"",
         {{events, "1|1;2|NULL;3|3"},
          {"select FM_BILL_ID, BILL_NUM from FM_BILL where FM_BILL_ID in (500, 501) order by 1", "500|500;501|501"}}},
        {"update DIR_ANSW set MOTCONSU_RESP_ID = 2, FM_BILL_ID = 500 where DIR_ANSW_ID = 1000",
         {{events, "1|1;2|1;3|3"}, {bills, "500|2|1|7|3;501|NULL|NULL|NULL|NULL"}, {lines, "800|1;801|0"}}},
        {"update DIR_ANSW set FM_BILL_ID = 501 where DIR_ANSW_ID = 1000",
         {{bills, "500|NULL|1|7|3;501|2|1|7|3"}, {lines, "800|0;801|0"}}},
        {"update MOTCONSU set EV_NAME = null where MOTCONSU_ID = 1", {{events, "1|NULL;2|NULL;3|3"}}},
        {"update MOTCONSU set EV_NAME = 'Ev' where MOTCONSU_ID = 1", {{events, "1|1;2|1;3|3"}}},
        {"update MOTCONSU set MOTCONSU_EV_ID = 3 where MOTCONSU_ID = 1",
         {{events, "1|3;2|1;3|3"}, {"select MOTCONSU_EV_ID from FM_BILL where FM_BILL_ID = 502", "3"}}},
        {"delete from DIR_ANSW where DIR_ANSW_ID = 1000", {{bills, "500|NULL|1|7|3;501|2|1|7|3"}}},
        {"delete from FM_BILL where FM_BILL_ID = 503",
         {{"select DIR_ANSW_ID from DIR_ANSW where DIR_ANSW_ID in (1003, 1004)", "1004"}}},
    });
}

// A bill's new doctor or date gives its lines the composition in force,
// except a fact composition.
TEST_F(Steps70200, ABillsDoctorAndDateChooseItsLinesCompositions)
{
    OpenBefore(70228);
    for (const char *sql :
         {"insert DM_SERVPRICE(DM_SERVPRICE_ID, FM_SERV_ID, IS_FACT, MEDECINS_ID, CREATION_DATE) values (700, 50, 'N', "
          "null, '2025-01-01')",
          "insert DM_SERVPRICE(DM_SERVPRICE_ID, FM_SERV_ID, IS_FACT, MEDECINS_ID, CREATION_DATE) values (701, 50, 'N', "
          "7, '2025-01-01')",
          "insert DM_SERVPRICE(DM_SERVPRICE_ID, FM_SERV_ID, IS_FACT, MEDECINS_ID, CREATION_DATE) values (702, 50, 'F', "
          "null, '2025-01-01')",
          "insert FM_BILL(FM_BILL_ID, BILL_DATE) values (600, '2026-01-10')",
          "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, DM_SERVPRICE_ID) values (810, 600, 50, 700)",
          "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, DM_SERVPRICE_ID) values (811, 600, 50, 702)"})
        fixture(sql);
    const char *const q = "select FM_BILLDET_ID, DM_SERVPRICE_ID from FM_BILLDET where FM_BILL_ID = 600 order by 1";
    expectChecks({
        {"update FM_BILL set MEDECINS1_ID = 7 where FM_BILL_ID = 600", {{q, "810|701;811|702"}}},
        {"update FM_BILL set BILL_DATE = '2024-06-01' where FM_BILL_ID = 600", {{q, "810|NULL;811|702"}}},
    });
}

// The write-off mark of a plan line goes back to 0 when links of it
// remain after a delete.
TEST_F(Steps70200, TheWriteOffMarkFollowsTheRemainingLinks)
{
    OpenAt(LastStep);
    for (const char *sql : {"insert DIR_ANSW(DIR_ANSW_ID, WRITE_OFF) values (1, 1)",
                            "insert DIR_ANSW(DIR_ANSW_ID, WRITE_OFF) values (2, 1)",
                            "insert DIR_ANSW_TRANSFERS(DIR_ANSW_TRANSFERS_ID, DIR_ANSW_ID) values (1, 1)",
                            "insert DIR_ANSW_TRANSFERS(DIR_ANSW_TRANSFERS_ID, DIR_ANSW_ID) values (2, 1)",
                            "insert DIR_ANSW_TRANSFERS(DIR_ANSW_TRANSFERS_ID, DIR_ANSW_ID) values (3, 2)"})
        fixture(sql);
    const char *const q = "select DIR_ANSW_ID, WRITE_OFF from DIR_ANSW order by 1";
    expectChecks({
        {"delete from DIR_ANSW_TRANSFERS where DIR_ANSW_TRANSFERS_ID = 3", {{q, "1|True;2|True"}}},
        {"delete from DIR_ANSW_TRANSFERS where DIR_ANSW_TRANSFERS_ID = 2", {{q, "1|False;2|True"}}},
    });
}

} // namespace test_steps_70200_cpp
