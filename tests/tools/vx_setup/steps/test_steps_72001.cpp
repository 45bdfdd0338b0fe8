// The DATABASE steps from 72001 on: the guards of the discount steps, the
// data the steps move, the insert trigger of contract links, the copy of
// planned intakes, the retail prices of batches, the classifiers of
// CBTABLES, the first actions of the trace and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_72001_cpp {

constexpr int LastStep = 72050;

class Steps72001 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps72001, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(72001);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 72001 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList tables = {
        "CP_ITEM",          "CP_PLAN",          "CP_STANDART_MNN",    "CP_STANDART_SERV",    "DIR_SERV",
        "DM_DOC",           "DM_LOTS",          "DM_MED_BACKLOG",     "DM_MEDS",             "DM_TRANSFERS",
        "FM_ACCOUNT_TRAN",  "FM_CLINK_PATIENTS", "FM_GROUPS_DISCOUNT", "FM_MEDS_DISCOUNT",   "FM_PRICETYPE",
        "FM_SERV",          "HO_DEP_BED_TYPES", "HO_RESDET_BEDS",     "HO_RESERV",           "KRN_SYS_ACTION",
        "KRN_SYS_ACTION_TRACE", "LAB_METHODS",  "LAB_QC_CARDOPTIONS", "LETTERS",             "MEDIVALS_UPDATE",
        "MEDIVALS_UPDATE_LOG", "PATDIREC",      "PL_LEG",             "VIRTUAL_DISKS"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_72001_schema.txt"));
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_72001_cpp
