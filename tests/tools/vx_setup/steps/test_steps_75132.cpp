// The DATABASE steps from 75132 on: the schema they leave, their guards,
// the actions of the trace, the cancelled lines of bills, the paid-in-full
// and written-off flags, messages, the active-substance factor and the HL7
// events of appointments.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tools/vx_setup/modules/webplan.h"
#include "tools/vx_setup/support/resloader.h"

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_75132_cpp {

constexpr int LastStep = 75176;

class Steps75132 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps75132, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(75132);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75132 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {"DM_DOC",          "FM_ACCOUNT_TRAN",      "FM_BILLDET",
                                "FM_BILLDET_PAY",  "FM_CONTR",             "FM_INVOICE",
                                "FM_PAY_PERIODS",  "FM_PAYMENTS",          "HL7_EVENTS",
                                "HL7_EVENTS_LOG",  "HO_BEDS_SERV",         "HO_RESDET",
                                "INFO_EXAMEN",     "INFO_EXAMENS",         "INFO_MODELS",
                                "KRN_SYS_ACTION",  "KRN_SYS_ACTION_TRACE", "LAB_WLCARTIMETABLE",
                                "LETTERS",         "MEDECINS",             "MSG_MESSAGES",
                                "PATIENTS_CLINK_MERGE", "PATIENTS_CLINK_MERGE_TASKS", "PATIENTS_MERGE",
                                "PLANNING",        "PL_DAY",               "PL_EXCL",
                                "PL_LINK",         "PL_SUBJ",              "PL_SUBJ_PARAM",
                                "TEMPLATE"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75132_schema.txt"));
    EXPECT_EQ(StoredVersion(QStringLiteral("REPLICATION")), 11);
    EXPECT_GE(StoredVersion(QStringLiteral("RT_EXT")), 2);
    // Declared twice, each index is there once.
    EXPECT_EQ(value("select o.name, count(*) from sysindexes i join sysobjects o on o.id = i.id where i.name in "
                    "('idxPERIOD_FROM', 'idxPL_EXT_ID', 'idxPLANNING_ID') and o.name in ('PL_DAY', 'PL_LINK') "
                    "group by o.name, i.name order by 1, 2"),
              "PL_DAY|1;PL_LINK|1;PL_LINK|1");
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// ------------------------------------------------------------ the guards

// A recorded alternative keeps each step from its change; the step's
// version is recorded all the same.  The steps of one stretch run
// together, their alternatives recorded or not.
TEST_F(Steps75132, TheGuardsPassTheirStepsOver)
{
    const struct
    {
        const char *name;
        int alias, step;
        const char *sql, *without, *with;
    } cases[] = {
        {"72253: the logout action", 72253, 75132, "select count(*) from KRN_SYS_ACTION where ACTION_CODE = 'LOGOUT'",
         "1", "0"},
        {"72260: the lines of bills", 72260, 75133,
         "select count(*) from METATABLE where TABLE_NAME = 'FM_BILLDET_PAY' and UPDATE_BODY like '%@Billdet%'", "1",
         "0"},
        {"72252: replication 8", 72252, 75137,
         "select max(VERSION) from VERSION where MODULE = 'REPLICATION'", "8", "7"},
        {"72254: the child beds", 72254, 75138,
         "select count(*) from syscolumns where id = object_id('HO_BEDS_SERV') and name = 'CHILD'", "1", "0"},
        {"72387: the cash-register documents", 72387, 75140,
         "select isnull(USE_ECR, 0) from DM_DOC where DM_DOC_ID = 1", "True", "False"},
        {"72264: the letters' templates", 72264, 75166,
         "select count(*) from syscolumns where id = object_id('LETTERS') and name = 'TEMPLATE_ID'", "1", "0"},
        {"72272: the HL7 trigger of appointments", 72272, 75167,
         "select count(*) from METATABLE where TABLE_NAME = 'PLANNING' and INSERT_BODY like '%Custom trigger is empty%'",
         "1", "0"},
        {"71246: the arrival date", 71246, 75169,
         "select count(*) from syscolumns where id = object_id('PLANNING') and name = 'ARRIVE_DATE'", "1", "0"},
        {"72322: the written-off sections", 72322, 75174,
         "select count(*) from METATABLE where TABLE_NAME = 'FM_PAYMENTS' and INSERT_BODY like '%IS_PAY_FULL%'", "1",
         "0"},
        {"72359: the payment control", 72359, 75175,
         "select count(*) from syscolumns where id = object_id('FM_CONTR') and name = 'CONTROL_PAYMENTS'", "1", "0"},
    };
    for (bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "recorded" : "not recorded");
        for (const auto &[first, last] : {std::pair{75132, 75140}, std::pair{75166, 75175}}) {
            OpenBefore(first);
            if (first == 75132)
                fixtures({"insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ECR_NUM) values (1, 8, '17')"});
            if (recorded)
                for (const auto &c : cases)
                    if (c.step >= first && c.step <= last)
                        record(c.alias);
            runTo(last);
            for (const auto &c : cases) {
                if (c.step >= first && c.step <= last) {
                    EXPECT_EQ(value(c.sql), recorded ? c.with : c.without) << c.name;
                }
            }
        }
    }
}

// The external-rights module reaches its version 2 on the users of
// MEDECINS, unless that version is recorded already.
TEST_F(Steps75132, TheExternalRightsUnlessTheirVersion2IsRecorded)
{
    for (bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "RT_EXT 2 recorded" : "RT_EXT 2 not recorded");
        OpenBefore(75154);
        const int before = StoredVersion(QStringLiteral("RT_EXT"));
        ASSERT_LT(before, 2);
        if (recorded)
            exec("insert CACHESYS(ALIAS, VERSION) values('RT_EXT#2', 1)");
        runTo(75154);
        EXPECT_EQ(StoredVersion(QStringLiteral("RT_EXT")), recorded ? before : 2);
        EXPECT_EQ(value("select name from sysobjects where name in ('RT_NODE', 'RT_REPORT', 'RT_REPORT_RIGHTS') and "
                        "xtype = 'U' order by name"),
                  recorded ? "" : "RT_NODE;RT_REPORT;RT_REPORT_RIGHTS");
    }
}

// ------------------------------------------------------------ the action trace

// The actions are appended once: a code there already (a run stopped after
// posting it) is passed over.  The descriptions change every row of their
// code and nothing without one.
TEST_F(Steps75132, TheActionsAndTheirDescriptions)
{
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "codes present" : "codes absent");
        OpenBefore(75132);
        if (present)
            exec("insert KRN_SYS_ACTION(ACTION_ID, ACTION_CODE, ACTION_NAME, TRACE_ENABLED) values (900001, 'LOGOUT', 'old', 0)");
        runTo(75164);
        if (present)
            exec("insert KRN_SYS_ACTION(ACTION_ID, ACTION_CODE, ACTION_NAME, TRACE_ENABLED) values (900002, 'LinkMotconsuBill', 'old', 0)");
        runTo(75165);
        EXPECT_EQ(value("select ACTION_CODE, count(*) from KRN_SYS_ACTION where ACTION_CODE in ('LOGOUT', "
                        "'LinkMotconsuBill') group by ACTION_CODE order by 1"),
                  "LinkMotconsuBill|1;LOGOUT|1");
        EXPECT_EQ(value("select count(*) from KRN_SYS_ACTION where ACTION_CODE = 'LOGOUT' and DESCR = "
                        "'Link1 - FM_MEDDEP_ID; ' + char(13) + char(10) + 'Link2 - SESSION_ID'"),
                  "1");
        EXPECT_EQ(value("select count(*) from KRN_SYS_ACTION where ACTION_CODE = 'LinkMotconsuBill' and DESCR like "
                        "'Link1 - FM_MEDDEP_ID; %Link5 - ; '"),
                  "1");
    }
}

// ------------------------------------------------------------ bills and payments

// A line is cancelled or blocked while one of its payment rows is; its
// sub-lines take the main line's flags; lines not touched stay.
TEST_F(Steps75132, TheLinesOfBillsFollowTheirPaymentRows)
{
    OpenBefore(75133);
    runTo(75133);
    fixtures({"insert FM_BILLDET(FM_BILLDET_ID, CANCEL, BLOCKED) values (1, 0, 0)",
              "insert FM_BILLDET(FM_BILLDET_ID, CANCEL, BLOCKED, MAIN_BILLDET_ID) values (2, 0, 0, 1)",
              "insert FM_BILLDET(FM_BILLDET_ID, CANCEL, BLOCKED, MAIN_BILLDET_ID) values (3, 0, 0, 1)",
              "insert FM_BILLDET(FM_BILLDET_ID, CANCEL, BLOCKED) values (4, 0, 1)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, CANCEL, BLOCKED) values (11, 1, 0, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, CANCEL, BLOCKED) values (12, 1, 0, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, CANCEL, BLOCKED) values (14, 4, 0, 0)"},
             true);
    const struct
    {
        const char *name, *sql, *expected;
    } cases[] = {
        {"one row of several cancelled", "update FM_BILLDET_PAY set CANCEL = 1 where FM_BILLDET_PAY_ID = 12",
         "1|True|False;2|True|False;3|True|False;4|False|False"},
        {"another row blocked", "update FM_BILLDET_PAY set BLOCKED = 1 where FM_BILLDET_PAY_ID = 11",
         "1|True|True;2|True|True;3|True|True;4|False|False"},
        {"both back", "update FM_BILLDET_PAY set CANCEL = 0, BLOCKED = 0",
         "1|False|False;2|False|False;3|False|False;4|False|False"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exec(c.sql);
        EXPECT_EQ(value("select FM_BILLDET_ID, CANCEL, BLOCKED from FM_BILLDET order by 1"), c.expected);
    }
}

// The written-off and paid-in-full flags: filled by the step, then kept by
// the insert and delete sections.
TEST_F(Steps75132, TheWrittenOffAndPaidInFullFlags)
{
    OpenBefore(75174);
    // Transaction 1 is balanced by its lines, 4 is not; 7 has none.
    fixtures({"insert FM_ACCOUNT(FM_ACCOUNT_ID) values (1)",
              "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, FM_ACCOUNT_ID, TRAN_DATE, TRAN_SUM) values (1, 1, getdate(), 100)",
              "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, FM_ACCOUNT_ID, TRAN_DATE, TRAN_SUM, FM_MAIN_TRAN_ID) values (2, 1, getdate(), -60, 1)",
              "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, FM_ACCOUNT_ID, TRAN_DATE, TRAN_SUM, FM_MAIN_TRAN_ID) values (3, 1, getdate(), -40, 1)",
              "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, FM_ACCOUNT_ID, TRAN_DATE, TRAN_SUM) values (4, 1, getdate(), 100)",
              "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, FM_ACCOUNT_ID, TRAN_DATE, TRAN_SUM, FM_MAIN_TRAN_ID) values (5, 1, getdate(), -50, 4)",
              "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, FM_ACCOUNT_ID, TRAN_DATE, TRAN_SUM) values (7, 1, getdate(), 0)",
              // Row 11 is paid in full, 12 in part, 13 not at all; a write-off
              // payment does not count.
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, INVOICE_AMOUNT) values (11, 100)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, INVOICE_AMOUNT) values (12, 100)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, INVOICE_AMOUNT) values (13, 100)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT) values (21, 11, 70)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT) values (22, 11, 30)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT) values (23, 12, 50)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, WODOLG) values (24, 12, 50, 1)"},
             true);
    runTo(75174);
    const char *written = "select FM_ACCOUNT_TRAN_ID, isnull(WRITTEN_OFF, -1) from FM_ACCOUNT_TRAN "
                          "where FM_ACCOUNT_TRAN_ID in (1, 4, 7) order by 1";
    const char *paid = "select FM_BILLDET_PAY_ID, isnull(IS_PAY_FULL, -1) from FM_BILLDET_PAY order by 1";
    EXPECT_EQ(value(written), "1|1;4|0;7|0");
    EXPECT_EQ(value(paid), "11|1;12|0;13|0");
    const struct
    {
        const char *name, *sql, *written, *paid;
    } cases[] = {
        {"a line balancing 4", "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, FM_ACCOUNT_ID, TRAN_DATE, TRAN_SUM, FM_MAIN_TRAN_ID) values (6, 1, getdate(), -50, 4)",
         "1|1;4|1;7|0", "11|1;12|0;13|0"},
        {"a line of 1 deleted", "delete FM_ACCOUNT_TRAN where FM_ACCOUNT_TRAN_ID = 3", "1|0;4|1;7|0", "11|1;12|0;13|0"},
        {"row 12 paid up", "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT) values (25, 12, 50)",
         "1|0;4|1;7|0", "11|1;12|1;13|0"},
        {"a payment of 11 deleted", "delete FM_PAYMENTS where FM_PAYMENTS_ID = 22", "1|0;4|1;7|0", "11|0;12|1;13|0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fixture(c.sql, true);
        EXPECT_EQ(value(written), c.written);
        EXPECT_EQ(value(paid), c.paid);
    }
}

// ------------------------------------------------------------ messages and drugs

// A message from the program is not deleted, one from outside is; without
// a receiver no receiving row is made.  A sender of type 0 is a user, of
// type 1 a patient; the outside senders have only their address.
TEST_F(Steps75132, SendMessageMarksOutsideMessagesDeleted)
{
    OpenBefore(75149);
    fixtures({"insert MEDECINS(MEDECINS_ID, NOM) values (5, 'a')", "insert MEDECINS(MEDECINS_ID, NOM) values (7, 'b')",
              "insert MEDECINS(MEDECINS_ID, NOM) values (8, 'c')", "insert PATIENTS(PATIENTS_ID, NOM) values (6, 'p')",
              "insert MSG_MESSAGES(MSG_MESSAGES_ID, SUBJECT, DEAD_DATE_TIME) values (900001, 'old', getdate())"});
    runTo(75150);
    EXPECT_EQ(value("select MSG_MESSAGES_ID, DELETED from MSG_MESSAGES"), "900001|False");
    const struct
    {
        int type;
        const char *sender, *receiver;
    } sent[] = {{0, "5", "7"}, {1, "6", "7"}, {2, "null", "7"}, {3, "null", "null"}};
    for (const auto &m : sent)
        access.ExecSQL(QStringLiteral("exec SendMessage %1, %2, 'from@outside', 0, null, 0, %3, 'b', 's%1', 'body', 1, "
                                      "'2030-01-01', null, null, 1")
                           .arg(m.type)
                           .arg(QLatin1String(m.sender), QLatin1String(m.receiver)));
    exec("exec SendRPL_message 5, 0, null, 8, 'rpl', 'body', 1, '2030-01-01'");
    EXPECT_EQ(value("select SUBJECT, DELETED, SENDER_TYPE, isnull(SENDER_ID, 0) from MSG_MESSAGES where "
                    "MSG_MESSAGES_ID <> 900001 order by 1"),
              "rpl|False|0|5;s0|False|0|5;s1|True|1|6;s2|True|2|0;s3|True|3|0");
    EXPECT_EQ(value("select m.SUBJECT, r.USER_ID, r.MODERATION_REQUIRED from MSG_RECEIVING r join MSG_MESSAGES m on "
                    "m.MSG_MESSAGES_ID = r.MESSAGES_ID order by 1"),
              "rpl|8|False;s0|7|True;s1|7|True;s2|7|True");
}

// The ratio of the active quantities: 1 for a missing drug row, the
// server's division error for a substitute of quantity 0.
TEST_F(Steps75132, TheActiveMeasureFactor)
{
    OpenBefore(75152);
    runTo(75152);
    fixtures({"insert PR_DRUGS(PR_DRUGS_ID, ACTIVE_QUANTITY) values (1, 10)",
              "insert PR_DRUGS(PR_DRUGS_ID, ACTIVE_QUANTITY) values (2, 4)",
              "insert PR_DRUGS(PR_DRUGS_ID, ACTIVE_QUANTITY) values (3, 0)"});
    const struct
    {
        const char *name, *call, *expected;
    } cases[] = {
        {"both rows", "1, 2", "2.5"}, {"no drug row", "99, 2", "0.25"}, {"no substitute row", "1, 99", "10"},
        {"no row", "98, 99", "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(value(QStringLiteral("select dbo.dmCalcActiveMeasureFactor(%1)").arg(QLatin1String(c.call))),
                  c.expected);
    }
    EXPECT_THROW(access.ExecSQL(QStringLiteral("select dbo.dmCalcActiveMeasureFactor(1, 3)")), std::exception);
}

// ------------------------------------------------------------ HL7 events of appointments

// Events only with the parameter on and an enabled modality: 'C' for a new
// appointment, 'D' for status 1, 'U' for another listed change, one per
// row and statement; the accession number reaches DATA_HL7.
TEST_F(Steps75132, TheHl7EventsOfAppointments)
{
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "ISCHECKHL7 on" : "ISCHECKHL7 off");
        OpenBefore(75167);
        runTo(75167);
        fixtures({"insert HL7_MODALITY(HL7_MODALITY_ID, CODE, HL7_ENABLED) values (1, 'M1', 1)",
                  "insert HL7_MODALITY(HL7_MODALITY_ID, CODE, HL7_ENABLED) values (2, 'M2', 0)",
                  "insert PATIENTS(PATIENTS_ID) values (1)",
                  "insert PL_SUBJ(PL_SUBJ_ID, HL7_MODALITY_ID) values (1, 1)",
                  "insert PL_SUBJ(PL_SUBJ_ID, HL7_MODALITY_ID) values (2, 2)",
                  on ? "insert FM_PARAMS(PRM_NAME, PRM_VALUE) values ('ISCHECKHL7', '1')"
                     : "insert FM_PARAMS(PRM_NAME, PRM_VALUE) values ('ISCHECKHL7', '0')"},
                 true);
        exec("insert PLANNING(PLANNING_ID, PL_SUBJ_ID, STATUS, HL7_ACCESSION_NUMBER) values (1, 1, 0, 'A1')");
        exec("insert PLANNING(PLANNING_ID, PL_SUBJ_ID, STATUS) values (2, 2, 0)");
        exec("insert MOTCONSU(MOTCONSU_ID, PATIENTS_ID, PLANNING_ID) values (1, 1, 1)");
        exec("insert DATA_HL7(DATA_HL7_ID, PATIENTS_ID, MOTCONSU_ID) values (1, 1, 1)");
        exec("update PLANNING set HEURE = 600 where PLANNING_ID in (1, 2)");
        exec("update PLANNING set STATUS = 1 where PLANNING_ID in (1, 2)");
        exec("update PLANNING set HL7_ACCESSION_NUMBER = 'A2' where PLANNING_ID = 1");
        EXPECT_EQ(value("select REC_ID, REC_TYPE, ACTION_TYPE, EXT_CODE from HL7_EVENTS order by HL7_EVENTS_ID"),
                  on ? "1|B|C|A1;1|B|U|A1;1|B|D|A1" : "");
        EXPECT_EQ(value("select isnull(HL7_ACCESSION_NUMBER, '-') from DATA_HL7"), on ? "A2" : "-");
    }
}

// ------------------------------------------------------------ the web planning

// Each rebuild drops the web-planning objects and creates every one of its
// revision: the revised texts are sent, the texts they revise are not.
TEST_F(Steps75132, EachWebPlanningRebuildCreatesEveryObjectOfItsRevision)
{
    const QStringList r1 = TdmWebPlan::RoutineComponents(QStringLiteral("RecreateWebPlanProcedures1"));
    const struct
    {
        int step;
        QStringList sent, notSent;
        int objects;
    } cases[] = {
        {75141, {"lqWebPlanCreate6_1", "lqWebPlanCreate11_1", "lqWebPlanCreate8", "lqWebPlanCreate20"},
         {"lqWebPlanCreate6", "lqWebPlanCreate11"}, 20},
        {75142,
         {"lqWebPlanCreate6_1", "lqWebPlanCreate8_1", "lqWebPlanCreate9_1", "lqWebPlanCreate10_1", "lqWebPlanCreate11_2",
          "lqWebPlanCreate13_1"},
         {"lqWebPlanCreate8", "lqWebPlanCreate9", "lqWebPlanCreate10", "lqWebPlanCreate11_1", "lqWebPlanCreate13"}, 20},
        {75143, {"lqWebPlanCreate9_2", "lqWebPlanCreate11_2"}, {"lqWebPlanCreate9_1"}, 20},
        {75148, {"lqWebPlanCreate9_2", "lqWebPlanCreate19_1", "lqWebPlanCreate20_1"},
         {"lqWebPlanCreate19", "lqWebPlanCreate20"}, 20},
        {75160, r1.mid(1), {}, 22},
    };
    const QString plObjects = QStringLiteral("select name, xtype from sysobjects where name like 'pl[_]%' and xtype in "
                                             "('P', 'FN', 'IF', 'TF') order by name");
    OpenBefore(75141);
    db->SetJournalLimit(0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        for (const QStringList &o : test_support::Rows(access, plObjects))
            access.ExecSQL(QStringLiteral("drop %1 %2")
                               .arg(o[1].trimmed() == QLatin1String("P") ? QStringLiteral("procedure") : QStringLiteral("function"),
                                    SqlName(o[0])));
        ASSERT_EQ(rows(plObjects), QString());
        const qsizetype from = db->Journal().size();
        runTo(c.step);
        expectEveryObjectRan(from);
        QStringList sent;
        const QList<TSqlJournalEntry> journal = db->Journal();
        for (qsizetype i = from; i < journal.size(); ++i)
            sent << journal[i].Statement.trimmed();
        for (const QString &name : c.sent)
            EXPECT_TRUE(sent.contains(ResourceText(name).trimmed())) << name.toStdString();
        for (const QString &name : c.notSent)
            EXPECT_FALSE(sent.contains(ResourceText(name).trimmed())) << name.toStdString();
        // Every object a text sent creates is there.
        static const QRegularExpression created(QStringLiteral("^create\\s+(proc|procedure|function)\\s+\\[dbo\\]\\.\\[(pl_\\w+)\\]"),
                                                QRegularExpression::CaseInsensitiveOption);
        QStringList made;
        for (const QString &statement : sent) {
            const QRegularExpressionMatch m = created.match(statement);
            if (m.hasMatch())
                made << m.captured(2);
        }
        made.removeDuplicates();
        EXPECT_EQ(made.size(), c.objects);
        const QString present = rows(plObjects);
        for (const QString &name : made)
            EXPECT_TRUE(present.contains(name + u'|', Qt::CaseInsensitive)) << name.toStdString();
        EXPECT_EQ(test_support::Rows(access, plObjects).size(), c.objects);
    }
}

// ------------------------------------------------------------ other servers

// On another server the table updates refuse, and the web-planning
// rebuilds send nothing but the mark of changed metadata (which an access
// not connected refuses in its turn).
TEST_F(Steps75132, OnOracleTheTableUpdatesRefuseAndTheRebuildsOnlyMark)
{
    const QString refused = QStringLiteral("Oracle sql not supported.");
    const QString marked = QStringLiteral("TLightQuery error: cannot create query because DBAccess is not connected");
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion75140"), QStringLiteral("SetVersion75150"),
                                QStringLiteral("SetVersion75151"), QStringLiteral("SetVersion75141"),
                                QStringLiteral("SetVersion75142"), QStringLiteral("SetVersion75143"),
                                QStringLiteral("SetVersion75148"), QStringLiteral("SetVersion75160")}),
              (QStringList{refused, refused, refused, marked, marked, marked, marked, marked}));
}

} // namespace test_steps_75132_cpp
