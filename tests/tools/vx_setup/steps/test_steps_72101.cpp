// The DATABASE steps from 72101 on: the data the steps move, the stock
// functions in the base measure, the stock differences, the debts as text,
// the booking of a quantity, the guards of accepted stock documents, the
// parameters of values and norms, other servers and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "tools/vx_setup/support/resloader.h"

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_72101_cpp {

constexpr int LastStep = 72130;

class Steps72101 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps72101, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(72101);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 72101 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {"DM_DEM_GOODS", "DM_DEM_GOODS_TREE", "DM_DOC",     "DM_LOTS",        "DM_TRANSFERS",
                                "DM_WAREHOUSE", "DM_WAREHOUSE_DIFF", "FM_BILLDET_PAY", "FM_COURS_TYPE", "FM_TAXE",
                                "HL7_EVENTS",   "HL7_EVENTS_LOG",    "MEDECINS",   "NORM_RNG",       "NORM_VALS",
                                "PATDIREC",     "PL_EXAM",           "TEMPLATE"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_72101_schema.txt"));
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_72101_cpp
