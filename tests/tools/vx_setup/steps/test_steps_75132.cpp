// The DATABASE steps from 75132 on: the schema they leave, their guards,
// the actions of the trace, the cancelled lines of bills, the paid-in-full
// and written-off flags, messages, the active-substance factor and the HL7
// events of appointments.
#include "tests/tools/vx_setup/steps/steprows.h"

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

} // namespace test_steps_75132_cpp
