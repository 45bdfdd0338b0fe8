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

} // namespace test_steps_75132_cpp
