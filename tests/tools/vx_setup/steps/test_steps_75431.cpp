// The DATABASE steps from 75431 on: the schema they leave, the movements'
// stamps and warehouses filled in key ranges, the insurance numbers with
// their cleaned copies and the patient search of the web services, the
// language parser, the reservations' dates, the schedule grid, the
// appointment rows losing their response, the bills of other doctors'
// directions, the production counters, the appointment notice at the
// server's time set by the test, and what SQL Server work does on another
// server.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QDateTime>

#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace test_steps_75431_cpp {

constexpr int LastStep = 75469;

class Steps75431 : public stepdb::StepRows
{
protected:
    void TearDown() override
    {
        if (db)
            db->SetClock(QDateTime());
        StepRows::TearDown();
    }
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    // The statement's error message (empty when it ran).
    std::string failure(const char *sql)
    {
        try {
            exec(sql);
        } catch (const Exception &e) {
            return e.Message().toStdString();
        }
        return {};
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps75431, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(75431);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75431 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {"DIR_ANSW", "DM_MEDS", "DM_TRANSFERS", "FM_SERV",  "HO_RESERV", "MEDECINS",
                                "MODELS",   "MOTCONSU_XML_HISTORY",   "PATIENTS", "PL_EXAM",  "PL_SUBJ",
                                "SMS_MESSAGES"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75431_schema.txt"));
    EXPECT_EQ(value("select NAME, KEY_NAME, TEMPLATE, IS_SYSTEM from COUNTERS where KEY_NAME like '%FactoryDocNum' "
                    "order by 1"),
              "ActFactoryDocNum|ActFactoryDocNum|%VALUE%|True;IncomeFactoryDocNum|IncomeFactoryDocNum|%VALUE%|True");
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_75431_cpp
