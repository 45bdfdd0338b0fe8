// The DATABASE steps from 75001 on: the schema they leave, their guards,
// the receipt lines of lots, the archive flag of programmes, the price
// categories with the right in every profile, the cache of old drugs, the
// debt texts on invoices, and other servers.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_75001_cpp {

constexpr int LastStep = 75035;

class Steps75001 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps75001, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(75001);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75001 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {
        "DIR_STATUS",         "DM_LOTS",           "DM_MEASURE",           "DM_MEASURE_ACTIVE",
        "DM_MEASURE_PACKING", "DM_MEDS",           "DM_MEDS_MEASURES",     "DM_PACK_RELEASE",
        "DS_RESTESTS",        "EXPORT_MODULE",     "FM_ADR",               "FM_BILLDET",
        "FM_CONTR",           "FM_COURS_TYPE",     "FM_DEP",               "FM_DEP_BASE",
        "FM_DEP_PROF",        "FM_DEVISE",         "FM_DISCOUNT",          "FM_ORG",
        "FM_ORGGRP",          "FM_PATIENTSTYPE",   "FM_PAY_SECTION",       "FM_PRICE_CATEGORY",
        "FM_PROG",            "FM_RISK_TYPE",      "FM_SERVGRP",           "FM_SERVPRICE",
        "FM_SOURCE_FIN",      "HL7_EVENTS",        "HL7_EVENTS_ERR",       "HL7_EVENTS_LOG",
        "KRN_CUSTOM_ERROR_MESSAGE", "MEDDEP",      "MEDECINS",             "MEDECINS_INFO",
        "MOTCONSU_EVENT_TYPES", "OLD_PR_DRUGS",    "PATDIREC_DRUGS_DET",   "PLANNING_USER_EXT",
        "PLAN_PHASE",         "PLAN_STAGE",        "PL_EXAM",              "PL_EXAM_DENIED_ORG",
        "PL_EX_GR",           "PL_PARAM",          "PL_SUBJ",              "PR_DRUGS",
        "PR_DRUGS_MEDS",      "PR_DRUGS_SUBSTITUTES", "PR_INTAKE_METHODS", "PR_TEMPLATES",
        "PR_TEMPLATES_GROUPS"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75001_schema.txt"));
    EXPECT_EQ(value("select count(*) from sysobjects where name in ('GetPatientPatDebtStr', 'GetPatientFizDebtStr') "
                    "and OBJECTPROPERTY(id, N'IsProcedure') = 1"),
              "2");
    EXPECT_EQ(StoredVersion(QStringLiteral("REPLICATION")), 4);
    EXPECT_EQ(StoredVersion(QStringLiteral("KRN_CUSTOM_ERR_MSG")), 1);
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_75001_cpp
