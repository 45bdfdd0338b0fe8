// The DATABASE steps from 70175 on: the guards, the programme of payer
// parts, the control-material codes, the duplicate department posts, the
// standard specialities, the replication query procedures and the
// conditions they write, the Oracle refusals, and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_70175_cpp {

constexpr int LastStep = 70199;

class Steps70175 : public stepdb::StepRows
{
protected:
    void record(int alias)
    {
        access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(alias));
    }
};

// ------------------------------------------------------------ the whole file

// The treatment-plan tables created bare, dropped and created again leave
// no trace of their first form.
TEST_F(Steps70175, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(70175);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 70175 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList tables = {
        "CP_ITEM", "CP_PLAN", "CP_SERV", "DATA_TRANSFERS", "DM_DOC", "EXAMENS", "FM_BILLDET", "FM_BILLDET_PAY",
        "FM_CLINK", "LAB_DEVS", "LAB_QC_CMDEV", "MEDDEP", "MEDRUBR", "MED_EXTGUIDS", "MED_PLPARAM", "MED_PLSUBJ",
        "MED_PLSUBJ_LIMITED", "PATDIREC", "PATDIREC_DRUGS", "PR_INTAKE_METHODS", "RM_SCHEMES", "SPECIALISATION"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_70175_schema.txt"));
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_70175_cpp
