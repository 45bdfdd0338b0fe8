// The DATABASE steps from 72051 on: the stock transfer functions of both
// versions over one table of terms, the delete trigger of account
// transactions, the rows the steps add only where missing, the resources
// module's first row, the system-table marks, the record's lookup file,
// the guards, the silence on other servers and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/classes.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_72051_cpp {

constexpr int LastStep = 72100;

class Steps72051 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    // The step run again: the stored version put back before it.
    void runAgain(int step)
    {
        access.ExecSQL(QStringLiteral("update VERSION set VERSION = %1 where MODULE = 'DATABASE'").arg(step - 1));
        runTo(step);
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps72051, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(72051);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 72051 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    // Neither the clinical base nor a step makes these two tables.
    EXPECT_TRUE(run.Log.contains(QStringLiteral("PATMEDTR not marked as a system table: the database has no table "
                                                "PATMEDTR.")))
        << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("ANTECED not marked as a system table: the database has no table "
                                                "ANTECED.")))
        << run.Log.toStdString();
    const QStringList tables = {
        "DATA_HL7",          "DATA_MOTCONSU_BILLDET", "DATA_PATDIREC",     "DATA_TRANSFERS",   "DM_DEMANDS",
        "DM_DOC",            "DM_MEDS",               "DM_RESERVE",        "DM_TRANSFERS",     "DM_WAREH_LOC",
        "DM_WAREHOUSES",     "EXAMENS",               "FM_ACCOUNT_TRAN",   "LAB_QC_CMSERIES",  "MED_ICONS",
        "MEDECINS",          "MODELS",                "MOTCONSU",          "MOTCONSU_FLDR_RECORDS",
        "MOTCONSU_FLDRS",    "MOTCONSU_XML",          "PATDIREC",          "PATDIREC_CHANGES", "PATIENTS",
        "PATIENTS_DISCOUNT", "PATIENTS_MERGE",        "PL_EXAM",           "RES_LINKS",        "RES_LIST",
        "RES_MAPPING_RECORDS", "RES_MODULES",         "RES_MODULES_LINKS", "RES_MODULES_TABLES",
        "RES_MODULES_USES",  "SC_TABLES"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_72051_schema.txt"));
    EXPECT_EQ(value("select MODULE, VERSION from VERSION where MODULE in ('RESOURCES', 'REPLICATION') order by 1"),
              "REPLICATION|2;RESOURCES|6");
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_72051_cpp
