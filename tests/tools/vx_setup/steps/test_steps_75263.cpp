// The DATABASE steps from 75263 on: the schema they leave and the release
// of the arrival mark of appointments by deleted consultations.
#include "tests/tools/vx_setup/steps/steprows.h"

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_75263_cpp {

constexpr int LastStep = 75309;

class Steps75263 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
};

TEST_F(Steps75263, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(75263);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75263 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {"DM_DEMANDS",   "DM_DEM_GOODS",         "DM_DOC",         "DM_FACTORING_DEM",
                                "DM_TRANSFERS", "DM_TRANSFER_COSTS",    "DM_WAREHOUSE",   "DM_WAREHOUSES",
                                "DS_MSGSTRUCT", "DS_RESTESTS",          "FM_CONTR",       "FM_PAYMENTS",
                                "FM_SERV",      "MEDDEP",               "MOTCONSU",       "PATDIREC",
                                "PATDIREC_DRUGS", "PATIENTS",           "PATIENTS_MERGE", "PATIENTS_MERGE_TASKS",
                                "PLANNING",     "PL_EXCL",              "PL_SUBJ"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75263_schema.txt"));
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// Appointment 1 is arrived, 2 not, 3 arrived without a consultation; each
// case deletes some consultations in one statement.  The marks of all
// deleted consultations' appointments are cleared once one of them is
// arrived; the other appointments keep theirs.
TEST_F(Steps75263, DeletedConsultationsClearTheArrivalOfTheirAppointments)
{
    OpenBefore(75270);
    runTo(75270);
    const struct
    {
        const char *deleted, *marks;
    } cases[] = {
        {"MOTCONSU_ID = 2", "1|1;2|0;3|1"},
        {"MOTCONSU_ID = 1", "1|0;2|0;3|1"},
        {"MOTCONSU_ID in (1, 2)", "1|0;2|0;3|1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.deleted);
        exec("delete from MOTCONSU");
        exec("delete from PLANNING");
        fixtures({"insert PLANNING(PLANNING_ID, PATIENT_ARRIVEE) values (1, 1)",
                  "insert PLANNING(PLANNING_ID, PATIENT_ARRIVEE) values (2, 0)",
                  "insert PLANNING(PLANNING_ID, PATIENT_ARRIVEE) values (3, 1)",
                  "insert MOTCONSU(MOTCONSU_ID, PLANNING_ID) values (1, 1)",
                  "insert MOTCONSU(MOTCONSU_ID, PLANNING_ID) values (2, 2)"});
        exec(QStringLiteral("delete from MOTCONSU where %1").arg(QString::fromUtf8(c.deleted)).toUtf8().constData());
        EXPECT_EQ(value("select PLANNING_ID, PATIENT_ARRIVEE from PLANNING order by 1"), c.marks);
    }
}

} // namespace test_steps_75263_cpp
