// The DATABASE steps from 75201 on: the schema they leave, the recalled
// series and the recalled flag of lots, the stock movement functions, the
// change of a product's accounting unit, the patient query of the
// replication module, the direction-answer sections and the bill-line
// delete section, the steps that fail halfway and run again, and what the
// SQL Server work does on another server.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_75201_cpp {

constexpr int LastStep = 75224;

class Steps75201 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps75201, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(75201);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75201 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {"DATA_MOTCONSU_BILLDET", "DIR_ANSW",          "DM_DEM_GOODS",
                                "DM_DEM_GOODS_TREE",     "DM_LOTS",           "DM_MEDS",
                                "DM_MEDS_WRITEOFF",      "DM_MEDS_WRITEOFF_TRANSFERS", "DM_MED_BACKLOG",
                                "DM_MED_COSTS",          "DM_MIXTURES",       "DM_RECALLED_DATA_TEMP",
                                "DM_RECALLED_LOTS",      "DM_RECALLED_MEDS",  "DM_RECALLED_SERIES",
                                "DM_RECALLED_SERIES_INFO", "DM_TRANSFERS",    "DM_TRANSFER_COSTS",
                                "DM_WAREHOUSE",          "DM_WAREHOUSES",     "DM_WAREHOUSE_DIFF",
                                "DS_OUTER_DICTPARAMS",   "FM_BILLDET",        "FM_ORG",
                                "LAB_CONTTYPE",          "LAB_METHODS",       "PATDIREC",
                                "RM_PACKETS",            "RM_QUERIES"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75201_schema.txt"));
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_75201_cpp
