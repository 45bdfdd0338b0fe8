// The DATABASE steps from 70150 on: the guards, the client files of the
// movements and of the services rendered in a record, the referral and
// plan-line states, the movements of finished reservations, the
// organisations of service lines, the bar-code register, the quality
// levels, the trace tables' rights, the Oracle refusals, and the schema
// they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_70150_cpp {

constexpr int LastStep = 70174;

class Steps70150 : public stepdb::StepRows
{
protected:
    void record(int alias)
    {
        access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(alias));
    }
    QString folderFile(const char *name) const { return QDir(DatabaseFolder()).filePath(QLatin1String(name)); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps70150, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(70150);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 70150 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList tables = {
        "BC_REGISTER_TABLES", "DATA_MOTCONSU_BILLDET", "DATA_TRANSFERS", "DATA_TRANSFER_CHANGES", "DIR_ANSW",
        "DM_DOC", "FM_BILLDET", "FM_BILLDET_PAY", "FM_BILL_STAT_GEN_SETUP", "FM_BILL_STAT_GEN_USER", "FM_DIR_SERV",
        "IMAGES", "LAB_PARAMS", "LAB_QC_CSERIES", "LAB_QC_MSERIES", "LAB_QC_QUALITYLEVEL", "LAB_QC_SIGMAMETRIC",
        "LETTERS", "MEDMODEL", "MOTCONSU", "MOTCONSU_EVENT_TYPES_DET", "MOTCONSU_FLDRS", "NORM_PRM", "NORM_VALS",
        "PATDIREC", "PATDIREC_DRUGS", "PL_EXAM", "PL_EX_GR", "VALEURS"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_70150_schema.txt"));
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_70150_cpp
