// The DATABASE steps from 75036 on: the schema they leave, their guards,
// the referral types' scheduling flag, the web planning on both servers,
// the debt texts with their sums, RecalcComposition, the messages' fill,
// triggers and SendMessage, the line-number captions per language,
// pl_GetPatientID and the resuscitation flag of departments.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tools/vx_setup/modules/webplan.h"
#include "tools/vx_setup/support/resloader.h"

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_75036_cpp {

// The upper end of the runs that go through to the final state. The schema test and the
// SendMessage test run to it, so raising it also changes what steps_75036_schema.txt has to hold.
constexpr int LastStep = 75070;

// The tests compare whole result sets as one text. As the expected values show, columns are joined
// by "|", rows by ";", a bit reads True or False, and no rows give an empty text.
class Steps75036 : public stepdb::StepRows
{
protected:
    // Statements may hold text outside ASCII, so the literal is read as UTF-8. The std::string
    // result lets a failed comparison print readably.
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    // The same for statements composed with arg().
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    // The server's message of a statement, empty when it ran.
    QString failure(const QString &sql)
    {
        // Catches Exception alone, so an error of another type still ends the test instead of
        // passing for a server message.
        try {
            access.ExecSQL(sql);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps75036, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    // The run starts from the state before 75036, so the dump below shows the result of the chain
    // and not of a single step.
    OpenBefore(75036);
    // The limit is set before the position is taken, and the position before the run, so that
    // expectEveryObjectRan has the statements of this run to look at from there on.
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    // A chain that stopped halfway would give a schema full of misleading differences, so the test
    // ends here with the error and the log.
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75036 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    // The tables whose schema is dumped. A table added here changes the dump, so the reviewed text
    // has to change with it.
    const QStringList dumped = {"DIR_ANSW",         "DM_MEASURE_EXTCODES", "DM_MEDS_EXTCODES",
                                "DM_PACK_RELEASE_EXTCODES", "EXAMENS",  "FM_CLINK_CODES",
                                "FM_CONTR",         "FM_DEP",           "FM_SERV",
                                "FM_SERVPRICE",     "LAB_METHODS",      "MEDECINS",
                                "MEDECINS_INFO",    "MODELS",           "MOTCONSU",
                                "MOTCONSU_XML_HISTORY", "MSG_MESSAGES", "MSG_RECEIVING",
                                "PATDIREC_DRUGS_DET", "PATIENTS",       "PATIENTS_DUPLICATE",
                                "PL_EXAM",          "PL_PARAM",         "PL_SUBJ"};
    // The lines are joined by plain line feeds and closed by one, so the reviewed text has to end
    // in a line feed too.
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75036_schema.txt"));
    // OBJECTPROPERTY makes sure that the five names belong to procedures; a function or table of
    // the same name would lower the count.
    EXPECT_EQ(value("select count(*) from sysobjects where name in ('GetPatientPatDebtStr', 'GetPatientFizDebtStr', "
                    "'RecalcComposition', 'pl_GetPatientID', 'SendMessage') and OBJECTPROPERTY(id, N'IsProcedure') = 1"),
              "5");
    // These two names must not be left in the database after the last step, whatever the kind of
    // object.
    EXPECT_EQ(value("select count(*) from sysobjects where name in ('NeedRecalcComposition', 'RecalcCompositions')"),
              "0");
    // A second run to the same step must find nothing to do. This holds only if the first run
    // recorded the version it reached.
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// A step is passed over when its alias version is already recorded. Each case runs its step with
// and without that record and asks for a trace that only the step's work would change.
TEST_F(Steps75036, TheGuardsPassTheirStepsOver)
{
    const struct
    {
        const char *name;
        // alias is the version whose record makes the step be passed over; step is the one that is
        // run.
        int alias, step;
        // The statement asking for the trace, then its answers without and with the alias
        // recorded. For the captions, 0 means that the step replaced every 'x', and 4 that all
        // four N_LINE fields kept it.
        const char *sql, *without, *with;
    } cases[] = {
        {"72214: the scheduling flag", 72214, 75043, "select count(*) from PL_EXAM where REC_PLANNING = 1", "1", "0"},
        {"72198: the line captions", 72198, 75061,
         "select count(*) from METAFIELD where FIELD_NAME = 'N_LINE' and CUSTOM = 'x'", "0", "4"},
        {"72180: the resuscitation flag", 72180, 75064,
         "select count(*) from syscolumns where id = object_id('FM_DEP') and name = 'REANIM'", "1", "0"},
        {"72309: the message triggers", 72309, 75063,
         "select count(*) from syscomments where id = object_id('tI_MSG_MESSAGES') and text like '%SENDER_TYPE%'", "1",
         "0"},
    };
    for (const auto &c : cases) {
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            // Both runs of a case need the state before the step, so the database is opened anew
            // for each; otherwise the second would find the work of the first.
            OpenBefore(c.step);
            // The mark for the caption case. It is set in the other cases as well, where nothing
            // reads it.
            exec("update METAFIELD set CUSTOM = 'x' where FIELD_NAME = 'N_LINE'");
            // A row with a duration, which the scheduling step would flag: the count is 1 when it
            // runs and 0 when it is passed over.
            fixtures({"insert PL_EXAM(PL_EXAM_ID, DUREE) values (900001, '15')"});
            // The record has to be there before the run, since the step looks for it when its turn
            // comes.
            if (recorded)
                record(c.alias);
            runTo(c.step);
            EXPECT_EQ(value(c.sql), recorded ? c.with : c.without);
        }
    }
}

// ------------------------------------------------------------ referral types, web planning

// A referral type is scheduled exactly when it has a duration; the update
// keeps its progress under the text's digest.
TEST_F(Steps75036, AReferralTypeIsScheduledWhenItHasADuration)
{
    OpenBefore(75043);
    const struct
    {
        // The last key lies far above the others, so the progress check at the end can tell
        // whether the update got as far as the highest row.
        int key;
        // The duration is a piece of SQL with its own quotes, so that null and texts go through
        // the same insert. Blanks count as no duration, and ' 1:30 ' shows that the text need not
        // be a number.
        const char *duree, *expected;
    } cases[] = {{900001, "null", "0"}, {900002, "''", "0"}, {900003, "'   '", "0"}, {900004, "'15'", "1"},
                 {900005, "' 1:30 '", "1"}, {920001, "'5'", "1"}};
    // REC_PLANNING is written as null, so a 0 read later was put there by the step and is not a
    // default of the column.
    for (const auto &c : cases)
        fixture(QStringLiteral("insert PL_EXAM(PL_EXAM_ID, DUREE, REC_PLANNING) values (%1, %2, null)")
                    .arg(c.key)
                    .arg(QLatin1String(c.duree))
                    .toUtf8()
                    .constData());
    runTo(75043);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.duree);
        // A row the update missed would read 'null' and not 0, so the two cannot be confused.
        EXPECT_EQ(value(QStringLiteral("select isnull(convert(varchar, REC_PLANNING), 'null') from PL_EXAM where "
                                       "PL_EXAM_ID = %1")
                            .arg(c.key)),
                  c.expected);
    }
    // Exactly one progress record names PL_EXAM, and its last completed key reaches 920001, the
    // highest key inserted above.
    EXPECT_EQ(value("select count(*) from SYS_UPGRADE_VALUES where ALIAS_VERSION like '%\"PL_EXAM\" %' and "
                    "LAST_COMPLETED_ID >= 920001"),
              "1");
}

// On SQL Server the rebuild leaves every web-planning object of the set;
// another server gets no statement but the metadata's change mark.
TEST_F(Steps75036, TheWebPlanningIsRebuiltOnSqlServerAndOnlyMarkedElsewhere)
{
    const QStringList objects = {
        "pl_fPlanTimeToTime",     "pl_fTimeToPlanTime",   "pl_GetNumWeekInMonth",    "pl_GetPlDay",
        "pl_GetSubjAgenda",       "pl_CancelVisit",       "pl_CheckUserLogin",       "pl_GetMedecinExamsList",
        "pl_GetMedecinGrid",      "pl_GetModelExamsList", "pl_GetModelMedecinsList", "pl_GetModelParam",
        "pl_GetModelsList",       "pl_GetPatientVisitsList", "pl_GetSubjDayParam",   "pl_GetSysVisitsList",
        "pl_PlanTimeToTime",      "pl_AddVisit",          "pl_GetMedecinGridFunc",   "pl_SearchVisitTime"};
    // The names are joined by "', '" inside one outer pair of quotes, which gives a quoted list
    // for the in clause.
    const QString count = QStringLiteral("select count(*) from sysobjects where name in ('%1')").arg(objects.join("', '"));
    OpenBefore(75046);
    // The objects are dropped first so that the rebuild has to create them. DROP needs the word
    // procedure or function and takes no variable as a name, hence the composed text run by exec;
    // names not there are skipped.
    for (const QString &o : objects)
        access.ExecSQL(QStringLiteral("if object_id(%1) is not null exec('drop ' + case when objectproperty(object_id(%1), "
                                      "'IsProcedure') = 1 then 'procedure ' else 'function ' end + %1)")
                           .arg(SqlStr(o)));
    // If a drop had failed, the full count after the step would prove nothing, so the test stops
    // here.
    ASSERT_EQ(rows(count), QStringLiteral("0"));
    db->SetJournalLimit(0);
    // The position is taken after the drops, which keeps them out of the statements checked below.
    qsizetype from = db->Journal().size();
    runTo(75046);
    // The expected number comes from the list itself, so a name added to it is checked without
    // changing this line.
    EXPECT_EQ(rows(count), QString::number(objects.size()));
    expectEveryObjectRan(from);

    // Server type 2 (an access of that type, not connected): the module is
    // not bound to it and the one statement tried is the metadata's change
    // mark.
    TDBAccess oracle;
    // Only the server type is set and no connection is made, so the first statement tried through
    // this access fails and shows itself by its error.
    oracle.GetConnectionParams().SetServerType(2);
    TStepRunHost host(&oracle);
    std::unique_ptr<TdmMedicine> dm(CreateDataModule<TdmMedicine>());
    dm->SetHost(&host);
    // The step is called straight from the catalog here and not by a run of the chain, so the
    // running step is named by hand.
    dm->RunningStep = QStringLiteral("SetVersion75046");
    QString message;
    try {
        // Calls the step itself, past the version check and the guards of a chain run. The error
        // it raises is kept for the comparisons below.
        ProgramStepCatalog().Find(QStringLiteral("SetVersion75046"))->Step(*dm);
    } catch (const Exception &e) {
        message = e.Message();
    }
    // This text shows that a statement was tried on the unconnected access; an empty message would
    // mean that none was.
    EXPECT_EQ(message, QStringLiteral("TLightQuery error: cannot create query because DBAccess is not connected"));
    // The web-planning module must not have been switched over to the other server's access.
    EXPECT_NE(dmWebPlan()->Access.data(), &oracle);
    QString marked;
    try {
        // The change mark called directly must fail with the same text as the step did, which ties
        // the step's one statement to it.
        oracle.InvalidateMetadataCache();
    } catch (const Exception &e) {
        marked = e.Message();
    }
    EXPECT_EQ(marked, message);
}

// ------------------------------------------------------------ debts and compositions

// The second debt texts: per contract and currency the debt in text and
// as "contract-debt-currency", a debt without contract under contract 0;
// the sums are empty exactly when the text is.  Rendered lines count.
TEST_F(Steps75036, TheDebtTextsCarryTheirSums)
{
    // The procedures have to exist before they can be called, so the step runs first and the rows
    // are inserted afterwards.
    OpenBefore(75047);
    runTo(75047);
    // For patient 1 the payment of 45 counts without its tax of 5, so 60 - (45 - 5) leaves 20 EUR.
    // The 500 on the invoice in state 'A' stays out. The 100 RUB belong to contract 5, which is
    // reached through FM_CLINK 50.
    fixtures({"insert FM_DEVISE(FM_DEVISE_ID, ABBRNAME) values (1, 'RUB')",
              "insert FM_DEVISE(FM_DEVISE_ID, ABBRNAME) values (2, 'EUR')",
              "insert FM_CONTR(FM_CONTR_ID, CODE) values (5, 'DMS')",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (50, 5)",
              "insert FM_ORG(FM_ORG_ID, PATIENTS_ID) values (70, 2)",
              "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_DEVISE_ID) values (1, 'V', 1)",
              "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_DEVISE_ID) values (2, 'V', 2)",
              "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_DEVISE_ID) values (3, 'A', 1)",
              "insert FM_BILLDET(FM_BILLDET_ID, RENDERED) values (1, 1)",
              "insert FM_BILLDET(FM_BILLDET_ID, RENDERED) values (2, 0)",
              // patient 1: 100 RUB on the contract, 40 of 60 EUR paid without contract, a draft invoice
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, PATIENTS_ID, FM_CLINK_ID, "
              "INVOICE_AMOUNT, CANCEL) values (1, 1, 1, 1, 50, 100, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, PATIENTS_ID, INVOICE_AMOUNT, "
              "CANCEL) values (2, 2, 2, 1, 60, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, PATIENTS_ID, INVOICE_AMOUNT, "
              "CANCEL) values (3, 2, 3, 1, 500, 0)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (1, 2, "
              "45, 5, 0)",
              // the organisation of patient 2 as a private person: 30 RUB without contract
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, FM_ORG_ID, INVOICE_AMOUNT, "
              "CANCEL) values (4, 2, 1, 70, 30, 0)",
              // patient 3: paid in full
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, PATIENTS_ID, INVOICE_AMOUNT, "
              "CANCEL) values (5, 2, 1, 3, 20, 0)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (2, 5, "
              "20, 0, 0)"});
    const struct
    {
        const char *procedure;
        // Patient 2 has no line of their own, only one through organisation 70, so the first
        // procedure gives nothing and the second 30 RUB. For patient 1 it is the other way round.
        int patient;
        // The text stands before the bar and the sums after it. "0-20.00-2;5-100.00-1" reads as
        // 20.00 in currency 2 without contract, then 100.00 in currency 1 on contract 5.
        const char *expected;
    } cases[] = {
        {"GetPatientPatDebtStr", 1, "BY_PATIENT - 20.00 EUR, DMS - 100.00 RUB|0-20.00-2;5-100.00-1"},
        {"GetPatientPatDebtStr", 2, "|"},
        {"GetPatientPatDebtStr", 3, "|"},
        {"GetPatientFizDebtStr", 2, "BY_PATIENT - 30.00 RUB|0-30.00-1"},
        {"GetPatientFizDebtStr", 1, "|"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.procedure) + " " + std::to_string(c.patient));
        // The outputs need variables, so declaration, call and select go to the server as one
        // batch; in separate batches the variables would be lost.
        EXPECT_EQ(value(QStringLiteral("declare @s varchar(255), @d varchar(255)\r\nexec %1 %2, '2030-01-01', @s output, "
                                       "@d output\r\nselect @s, @d")
                            .arg(QLatin1String(c.procedure))
                            .arg(c.patient)),
                  c.expected);
    }
}

// The composition's price comes from its price category; a middle-price
// line costs the middle price, a percentage line its share of the service
// price; a deleted line keeps its values and the prime cost counts the
// active lines that are not deleted.
TEST_F(Steps75036, RecalcCompositionPricesByCategory)
{
    OpenBefore(75048);
    runTo(75048);
    // The procedure is replaced after the step has run, by one with a predictable result. Drop and
    // create are two calls because CREATE PROCEDURE must be the first statement of its batch.
    exec("drop procedure GetMiddleCostPrice");
    // The formula gives away its arguments: cost 10 with currency 0 and type 0 gives 10.05, while
    // another currency or type would add hundreds or thousands.
    exec("create procedure GetMiddleCostPrice @CostId int, @DevId int, @CTypeId int, @MidPr money output as "
         "set @MidPr = @CostId * 1.005 + @DevId * 100 + @CTypeId * 1000");
    // Price type 4 is the one named by CASH_PRICE. For service 9 in category 1 it has 200 from
    // 2020, 250 from 2021 and 999 from 2090; the 300 belongs to category 2. The price in force is
    // therefore 250.
    fixtures({"insert FM_PARAMS(PRM_NAME, PRM_VALUE) values ('PRICE_DEVISE', '0')",
              "insert FM_PARAMS(PRM_NAME, PRM_VALUE) values ('CASH_COURS_TYPE', '0')",
              "insert FM_PARAMS(PRM_NAME, PRM_VALUE) values ('CASH_PRICE', '4')",
              "insert FM_SERVPRICE(FM_SERVPRICE_ID, FM_SERV_ID, FM_PRICETYPE_ID, FM_PRICE_CATEGORY_ID, PRICE, "
              "DATE_FROM) values (1, 9, 4, 1, 200, '2020-01-01')",
              "insert FM_SERVPRICE(FM_SERVPRICE_ID, FM_SERV_ID, FM_PRICETYPE_ID, FM_PRICE_CATEGORY_ID, PRICE, "
              "DATE_FROM) values (2, 9, 4, 2, 300, '2020-01-01')",
              "insert FM_SERVPRICE(FM_SERVPRICE_ID, FM_SERV_ID, FM_PRICETYPE_ID, FM_PRICE_CATEGORY_ID, PRICE, "
              "DATE_FROM) values (3, 9, 4, 1, 250, '2021-01-01')",
              "insert FM_SERVPRICE(FM_SERVPRICE_ID, FM_SERV_ID, FM_PRICETYPE_ID, FM_PRICE_CATEGORY_ID, PRICE, "
              "DATE_FROM) values (4, 9, 4, 1, 999, '2090-01-01')",
              "insert DM_COST_GROUPS(DM_COST_GROUPS_ID, COST_GROUP_TYPE) values (1, 'M')",
              "insert DM_COST_GROUPS(DM_COST_GROUPS_ID, COST_GROUP_TYPE) values (2, 'W')",
              "insert DM_COSTS(DM_COSTS_ID, DM_COST_GROUPS_ID) values (10, 1)",
              "insert DM_COSTS(DM_COSTS_ID, DM_COST_GROUPS_ID) values (20, 2)",
              "insert DM_SERVPRICE(DM_SERVPRICE_ID, FM_SERV_ID) values (1, 9)",
              // middle price, percentage, deleted, inactive, not a material
              "insert DM_SERV_MEDS(DM_SERV_MEDS_ID, DM_SERVPRICE_ID, DM_COSTS_ID, PRICE_TYPE, QUANTITY, PRICE, "
              "IS_ACTIVE, IS_DELETED) values (1, 1, 10, 'M', 2, 0, 1, 0)",
              "insert DM_SERV_MEDS(DM_SERV_MEDS_ID, DM_SERVPRICE_ID, DM_COSTS_ID, PRICE_TYPE, QUANTITY, PRICE, "
              "IS_ACTIVE, IS_DELETED) values (2, 1, 10, 'P', 3, 10.004, 1, null)",
              "insert DM_SERV_MEDS(DM_SERV_MEDS_ID, DM_SERVPRICE_ID, DM_COSTS_ID, PRICE_TYPE, QUANTITY, PRICE, "
              "IS_ACTIVE, IS_DELETED, COST_SUM) values (3, 1, 10, 'P', 1, 50, 1, 1, 7)",
              "insert DM_SERV_MEDS(DM_SERV_MEDS_ID, DM_SERVPRICE_ID, DM_COSTS_ID, PRICE_TYPE, QUANTITY, PRICE, "
              "IS_ACTIVE, IS_DELETED) values (4, 1, 10, 'P', 1, 20, 0, 0)",
              "insert DM_SERV_MEDS(DM_SERV_MEDS_ID, DM_SERVPRICE_ID, DM_COSTS_ID, PRICE_TYPE, QUANTITY, PRICE, "
              "IS_ACTIVE, IS_DELETED, COST_SUM) values (5, 1, 20, 'P', 1, 20, 1, 0, 3)"});
    // Both arguments are 1, the key of the composition as well as the price category, so this call
    // cannot show their order.
    exec("exec RecalcComposition 1, 1");
    // 250 of category 1 dated last; line 1: 10.05 * 2; line 2: 10% of 250 * 3;
    // line 5, not a material, counts with its own sum.
    EXPECT_EQ(value("select PRICE, PRIME_COST from DM_SERVPRICE where DM_SERVPRICE_ID = 1"), "250|98.13");
    EXPECT_EQ(value("select DM_SERV_MEDS_ID, PRICE, COST_SUM from DM_SERV_MEDS where DM_SERVPRICE_ID = 1 order by 1"),
              "1|10.05|20.1;2|10|75.03;3|50|7;4|20|50;5|20|3");
}

// ------------------------------------------------------------ messages

// The messages there before the types become required are a doctor's to
// doctors, without addresses.
TEST_F(Steps75036, ExistingMessagesGetTheirTypesBeforeTheyAreRequired)
{
    OpenBefore(75055);
    // The second row of each table already has a type and an address. Both are overwritten too, so
    // the step sets all rows and not just the empty ones.
    fixtures({"insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, SENDER_TYPE, SENDER_ADDRESS) values (1, 0, null, null)",
              "insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, SENDER_TYPE, SENDER_ADDRESS) values (2, 0, 1, 'a@b')",
              "insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_TYPE, USER_ADDERSS) values (1, 1, null, null)",
              "insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_TYPE, USER_ADDERSS) values (2, 2, 1, 'c@d')"});
    runTo(75055);
    // The brackets tell an empty address from a null one: joined to null, the whole text would be
    // null and the brackets would be missing.
    EXPECT_EQ(value("select MSG_MESSAGES_ID, SENDER_TYPE, '[' + SENDER_ADDRESS + ']' from MSG_MESSAGES order by 1"),
              "1|0|[];2|0|[]");
    EXPECT_EQ(value("select MSG_RECEIVING_ID, USER_TYPE, '[' + USER_ADDERSS + ']' from MSG_RECEIVING order by 1"),
              "1|0|[];2|0|[]");
    // The fill has to come before the columns become required, because SQL Server refuses NOT NULL
    // on a column that still holds nulls.
    EXPECT_EQ(value("select name, isnullable from syscolumns where name in ('SENDER_TYPE', 'SENDER_ADDRESS', "
                    "'USER_TYPE', 'USER_ADDERSS') order by name"),
              "SENDER_ADDRESS|0;SENDER_TYPE|0;USER_ADDERSS|0;USER_TYPE|0");
}

// The insert triggers of both versions: a sender or receiver is a known
// doctor (type 0) or patient (type 1), a receiver's message exists; the
// second version lets a message come without sender.  Accepted rows get
// the audit columns they lack from the session's user.
TEST_F(Steps75036, TheMessageTriggersCheckSendersReceiversAndStampTheRows)
{
    // Key 5 exists only as a doctor and key 6 only as a patient. Swapping them gives the unknown
    // cases, so a trigger that looked in the wrong table would be noticed.
    const struct
    {
        // The statement names just the columns that matter to the case; the loop below adds the
        // other required ones.
        const char *name, *statement;
        bool before, after; // accepted at 75069, at 75070
    } cases[] = {
        {"a doctor's message", "insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, SENDER_TYPE) values (11, 5, 0)", true,
         true},
        {"a patient's message", "insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, SENDER_TYPE) values (12, 6, 1)", true,
         true},
        {"an unknown doctor", "insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, SENDER_TYPE) values (13, 6, 0)", false,
         false},
        {"an unknown patient", "insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, SENDER_TYPE) values (14, 5, 1)", false,
         false},
        {"an unknown sender type", "insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, SENDER_TYPE) values (15, 5, 2)",
         false, false},
        {"no sender", "insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, SENDER_TYPE) values (16, null, 0)", false, true},
        {"to a doctor", "insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_ID, USER_TYPE) values (21, 1, 5, 0)",
         true, true},
        {"to a patient", "insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_ID, USER_TYPE) values (22, 1, 6, 1)",
         true, true},
        {"to an unknown doctor",
         "insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_ID, USER_TYPE) values (23, 1, 6, 0)", false, false},
        {"to an unknown patient",
         "insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_ID, USER_TYPE) values (24, 1, 5, 1)", false, false},
        {"of a missing message",
         "insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_ID, USER_TYPE) values (25, 99, 5, 0)", false, false},
    };
    // Each version starts from a fresh database, so the rows accepted by the first trigger are not
    // there for the second.
    for (int version : {75069, 75070}) {
        OpenBefore(75063);
        runTo(version);
        // Message 1 is what the receivers refer to. It is inserted before the session has its
        // user, which is why the count of stamped messages below leaves it out.
        fixtures({"insert MEDECINS(MEDECINS_ID) values (5)", "insert PATIENTS(PATIENTS_ID) values (6)",
                  "insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID) values (1, 5)"});
        // The session's row is replaced and not added to, so that exactly one user belongs to this
        // connection. The triggers run in the same session and find user 5 there.
        exec("delete from KRN_SYS_SESSIONS where SESSION_ID = @@SPID");
        exec("insert KRN_SYS_SESSIONS(SESSION_ID, USER_ID) values (@@SPID, 5)");
        // The audit checks below all rest on this user, so a wrong one ends the test here.
        ASSERT_EQ(value("select USER_ID from KRN_SYS_SESSIONS where SESSION_ID = @@SPID"), "5");
        // The cases run one after another on the same database, and the rows they leave are
        // checked after the loop.
        for (const auto &c : cases) {
            SCOPED_TRACE(std::to_string(version) + ": " + c.name);
            const bool accepted = version == 75069 ? c.before : c.after;
            // The other required columns with values of their own.
            QString sql = QString::fromUtf8(c.statement);
            const bool message = sql.startsWith(QLatin1String("insert MSG_MESSAGES"));
            // ") values (" ends the column list and occurs once in a statement, so the extra
            // columns go in at that place. Without them every insert would fail on a required
            // column, and the refused cases would pass for the wrong reason.
            sql.replace(QStringLiteral(") values ("),
                        message ? QStringLiteral(", CREATE_DATE_TIME, CATEGORY, PRIORITY, DEAD_DATE_TIME, "
                                                 "SENDER_ADDRESS) values (")
                                : QStringLiteral(", READED, DELETED, SAVED, USER_ADDERSS) values ("));
            // The closing parenthesis is taken off so that the extra values can follow in the
            // order of the extra columns: "(11, 5, 0)" becomes "(11, 5, 0, getdate(), 0, 0,
            // getdate(), '')".
            sql.chop(1);
            sql += message ? QStringLiteral(", getdate(), 0, 0, getdate(), '')") : QStringLiteral(", 0, 0, 0, '')");
            const QString error = failure(sql);
            // Only acceptance is compared, not the wording of the error; the text is printed when
            // the two disagree.
            EXPECT_EQ(error.isEmpty(), accepted) << error.toStdString();
        }
        SCOPED_TRACE(version);
        // An error alone does not show that the row is gone, since a trigger can raise one without
        // rolling back. The keys left prove it; 16, the message without sender, is there at 75070
        // alone.
        EXPECT_EQ(value("select MSG_MESSAGES_ID from MSG_MESSAGES order by 1"),
                  version == 75069 ? "1;11;12" : "1;11;12;16");
        EXPECT_EQ(value("select MSG_RECEIVING_ID from MSG_RECEIVING order by 1"), "21;22");
        // Both receivers must carry user 5 and the dates, although the inserts named none of these
        // columns.
        EXPECT_EQ(value("select count(*) from MSG_RECEIVING where KRN_CREATE_USER_ID = 5 and KRN_MODIFY_USER_ID = 5 and "
                        "KRN_CREATE_DATE is not null and KRN_MODIFY_DATE is not null"),
                  "2");
        // Messages 11 and 12 at 75069, and 16 as well at 75070.
        EXPECT_EQ(value("select count(*) from MSG_MESSAGES where MSG_MESSAGES_ID > 1 and KRN_CREATE_USER_ID = 5 and "
                        "KRN_MODIFY_USER_ID = 5 and KRN_CREATE_DATE is not null and KRN_MODIFY_DATE is not null"),
                  version == 75069 ? "2" : "3");
    }
    // The database still open is the one at 75070. The receiver cases come out alike in both
    // versions, so only the text of the trigger can tell that the second one is in place.
    EXPECT_EQ(value("select count(*) from syscomments where id = object_id('tI_MSG_RECEIVING') and text like "
                    "'%-- ver 75070%'"),
              "1");
    EXPECT_EQ(value("select count(*) from syscomments where id = object_id('tI_MSG_MESSAGES') and text like "
                    "'%SENDER_ID IS NULL%'"),
              "1");
}

// SendMessage writes a doctor's message to one doctor, both rows typed
// and keyed from their counters.
TEST_F(Steps75036, SendMessageWritesTheMessageAndItsReceiver)
{
    OpenBefore(75069);
    runTo(LastStep);
    fixtures({"insert MEDECINS(MEDECINS_ID, NOM) values (5, 'A')", "insert MEDECINS(MEDECINS_ID, NOM) values (7, 'B')"});
    // The results below show where the arguments go: 5 is the sender, 6 the resource, 7 the
    // receiver, 3 the source and 2 the root.
    exec("exec SendMessage 5, 1, 6, 7, 'Subject', 'Body', 1, '2030-01-02', 3, 2");
    // One body fills both BODY and BODY_PLAIN. The creation time differs from run to run, so it is
    // reduced to whether it is set.
    EXPECT_EQ(value("select SENDER_ID, CATEGORY, RESOURCE_ID, SUBJECT, BODY, BODY_PLAIN, PRIORITY, convert(varchar(10), "
                    "DEAD_DATE_TIME, 120), SOURCE, ROOT, SENDER_TYPE, '[' + SENDER_ADDRESS + ']', case when "
                    "CREATE_DATE_TIME is null then 'null' else 'now' end from MSG_MESSAGES"),
              "5|1|6|Subject|Body|Body|1|2030-01-02|3|2|0|[]|now");
    // The inner join yields a row only if the receiver refers to the message just written; a wrong
    // key would give an empty text.
    EXPECT_EQ(value("select R.USER_ID, R.USER_TYPE, '[' + R.USER_ADDERSS + ']', R.DELETED, R.READED, R.SAVED from "
                    "MSG_RECEIVING R inner join MSG_MESSAGES M on M.MSG_MESSAGES_ID = R.MESSAGES_ID"),
              "7|0|[]|False|False|False");
}

// ------------------------------------------------------------ metadata, patients, departments

// Every N_LINE field gets the system lines and the caption of the setup
// program's language, "N°" in French and Spanish whatever the case;
// without such a field nothing changes.
TEST_F(Steps75036, TheLineNumberCaptionFollowsTheLanguage)
{
    const struct
    {
        const char *code, *label;
    } cases[] = {{"RUS", "№"}, {"FRA", "N°"}, {"esp", "N°"}, {"ENG", "№"}, {"???", "№"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        OpenBefore(75061);
        // The old text has a caption and a line of its own. Neither may survive, which shows that
        // the step replaces the whole text and does not merge into it.
        exec("update METAFIELD set CUSTOM = 'Label=old' + char(13) + char(10) + 'Extra=1' where FIELD_NAME = "
             "'N_LINE'");
        // The other fields are read before the run for the comparison at the end. The order by is
        // needed because rows otherwise come in no fixed order.
        const QString others = rows(QStringLiteral("select TABLE_NAME, FIELD_NAME, CUSTOM from METAFIELD where "
                                                   "FIELD_NAME <> 'N_LINE' order by 1, 2"));
        runInLanguage(75061, QLatin1String(c.code));
        // With distinct, a single text comes back only if all N_LINE fields are alike; one field
        // left out would add a second row.
        EXPECT_EQ(rows(QStringLiteral("select distinct CUSTOM from METAFIELD where FIELD_NAME = 'N_LINE'")),
                  QStringLiteral("Label=%1\r\nSystem=T\r\nCanModify=F\r\nCanEdit=F\r\nLockFormula=F\r\nIsVisible=F\r\n"
                                 "MdGloss=F\r\n")
                      .arg(QString::fromUtf8(c.label)));
        // With fewer than two such fields the distinct above would say little about reaching all
        // of them.
        EXPECT_GE(rows(QStringLiteral("select count(*) from METAFIELD where FIELD_NAME = 'N_LINE'")).toInt(), 2);
        EXPECT_EQ(rows(QStringLiteral("select TABLE_NAME, FIELD_NAME, CUSTOM from METAFIELD where FIELD_NAME <> "
                                      "'N_LINE' order by 1, 2")),
                  others);
    }
    // No field of that name.
    OpenBefore(75061);
    // With the fields deleted the step must neither fail nor create one, so the whole table is
    // compared before and after.
    exec("delete from METAFIELD where FIELD_NAME = 'N_LINE'");
    const QString before = rows(QStringLiteral("select TABLE_NAME, FIELD_NAME, CUSTOM from METAFIELD order by 1, 2"));
    runTo(75061);
    EXPECT_EQ(rows(QStringLiteral("select TABLE_NAME, FIELD_NAME, CUSTOM from METAFIELD order by 1, 2")), before);
}

// The patient of a login: the value may hold anything, the PIN compares
// without regard to case, no PIN column means no PIN check; a column name
// is a name, never SQL.
TEST_F(Steps75036, PlGetPatientIdFindsThePatientOfALogin)
{
    OpenBefore(75062);
    runTo(75062);
    // Patient 2 has a quote in the name, doubled here as SQL demands, and patient 3 has no PIN at
    // all.
    fixtures({"insert PATIENTS(PATIENTS_ID, NOM, N_OMON, FIO) values (1, 'Ivanov', 'Pin1', 'Ivanov I.')",
              "insert PATIENTS(PATIENTS_ID, NOM, N_OMON, FIO) values (2, 'O''Brien', 'x', 'O''Brien P.')",
              "insert PATIENTS(PATIENTS_ID, NOM, N_OMON, FIO) values (3, 'Sidorov', null, 'Sidorov S.')"});
    const struct
    {
        // The field is put between quotes by the statement, while the other arguments bring their
        // own, so that null can be passed as well. The expected text is result, patient and name:
        // 0 for a match, 1 for nobody found, 2 for a wrong PIN, where patient and name are still
        // filled.
        const char *name, *field, *value, *pinField, *pin, *expected;
    } cases[] = {
        {"no match", "NOM", "'Petrov'", "'N_OMON'", "'Pin1'", "1|null|null"},
        {"the PIN in another case", "NOM", "'Ivanov'", "'N_OMON'", "'pIN1'", "0|1|Ivanov I."},
        {"a wrong PIN", "NOM", "'Ivanov'", "'N_OMON'", "'Pin2'", "2|1|Ivanov I."},
        {"no PIN column", "NOM", "'Ivanov'", "''", "'anything'", "0|1|Ivanov I."},
        {"a null PIN column", "NOM", "'Ivanov'", "null", "null", "0|1|Ivanov I."},
        {"a value holding a quote", "NOM", "'O''Brien'", "''", "''", "0|2|O'Brien P."},
        {"a value that is SQL", "NOM", "''' or 1=1 --'", "''", "''", "1|null|null"},
        {"a PIN given for a patient without one", "NOM", "'Sidorov'", "'N_OMON'", "'1234'", "2|3|Sidorov S."},
        {"no PIN for a patient without one", "NOM", "'Sidorov'", "'N_OMON'", "''", "0|3|Sidorov S."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The four texts go into one arg() call, which replaces all places in a single pass;
        // chained calls would also replace a %1 to %4 standing inside a value.
        EXPECT_EQ(value(QStringLiteral("declare @r int, @id int, @fio varchar(200)\r\nexec pl_GetPatientID '%1', %2, %3, "
                                       "%4, @r output, @id output, @fio output\r\nselect @r, isnull(convert(varchar, "
                                       "@id), 'null'), isnull(@fio, 'null')")
                            .arg(QLatin1String(c.field), QLatin1String(c.value), QLatin1String(c.pinField),
                                 QLatin1String(c.pin))),
                  c.expected);
    }
    // A column name that tries to be SQL is a name the table lacks.
    const QString error =
        failure(QStringLiteral("declare @r int, @id int, @fio varchar(200)\r\nexec pl_GetPatientID 'NOM] = NOM or [NOM', "
                               "'x', '', '', @r output, @id output, @fio output"));
    EXPECT_TRUE(error.contains(QLatin1String("NOM] = NOM or [NOM"))) << error.toStdString();
}

// The resuscitation flag: added when missing, changed to a bit column when
// of another type (its values kept), left alone when it is one.
TEST_F(Steps75036, TheResuscitationFlagIsAddedOrChangedOnce)
{
    const struct
    {
        // A null column means that REANIM is not added beforehand. The expected metadata is
        // DATATYPE and CUSTOM; it is empty for the bit column, because the test adds no metadata
        // for it and the step must not either.
        const char *name, *column, *expectedMeta;
    } cases[] = {
        {"missing", nullptr, "11|Label=Реанимация"},
        {"an integer column", "int", "11|Label=Реанимация"},
        {"a bit column", "bit", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(75064);
        if (c.column) {
            // The column is added before the step runs, which then meets it with the type of the
            // case.
            access.ExecSQL(QStringLiteral("alter table FM_DEP add REANIM %1 null").arg(QLatin1String(c.column)));
            // An integer field known to the metadata; a bit column that is not.
            if (QLatin1String(c.column) == QLatin1String("int"))
                exec("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, DATATYPE, FSIZE, FPREC, "
                     "ORD, CUSTOM) select 'FM_DEP', 'REANIM', 0, 1, METATYPE, 1, 0, 0, 999, 'Label=old' from METAFIELD "
                     "where TABLE_NAME = 'FM_DEP' and FIELD_NAME = 'FM_DEP_ID'");
            // The row can be inserted only where the column exists, so the missing case has none
            // and skips the last check.
            fixtures({"insert FM_DEP(FM_DEP_ID, REANIM) values (900001, 1)"});
        }
        runTo(75064);
        EXPECT_EQ(value("select DATA_TYPE from INFORMATION_SCHEMA.COLUMNS where TABLE_NAME = 'FM_DEP' and COLUMN_NAME = "
                        "'REANIM'"),
                  "bit");
        EXPECT_EQ(value("select DATATYPE, CUSTOM from METAFIELD where TABLE_NAME = 'FM_DEP' and FIELD_NAME = 'REANIM'"),
                  c.expectedMeta);
        if (c.column) {
            // The 1 stored as an integer must come back as a set bit, so the column was changed
            // with its data and not dropped and added again.
            EXPECT_EQ(value("select REANIM from FM_DEP where FM_DEP_ID = 900001"), "True");
        }
    }
}

// A record there before the publication flags keeps them null.
TEST_F(Steps75036, ExistingRecordsKeepNullPublicationFlags)
{
    OpenBefore(75068);
    // The record has to be there before the step; one inserted later would show nothing about
    // existing rows.
    fixtures({"insert MOTCONSU(MOTCONSU_ID) values (900001)"});
    runTo(75068);
    // Null is turned into a word, so an empty text here would mean that the record itself is
    // missing.
    EXPECT_EQ(value("select isnull(convert(varchar, PUBLISHED), 'null'), isnull(convert(varchar, CHANGED), 'null') from "
                    "MOTCONSU where MOTCONSU_ID = 900001"),
              "null|null");
}

// ------------------------------------------------------------ other servers

TEST_F(Steps75036, OnOracleTheSqlServerTextsRunNothing)
{
    // One message is expected per step, in the order given, so an error shows at the place of its
    // step. The outer parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion75047"), QStringLiteral("SetVersion75048"),
                                QStringLiteral("SetVersion75062"), QStringLiteral("SetVersion75063"),
                                QStringLiteral("SetVersion75069")}),
              (QStringList{QString(), QString(), QString(), QString(), QString()}));
}

} // namespace test_steps_75036_cpp
