// The DATABASE steps 67001 to 67050: the guards, the data they move, the
// server objects they make and run, the client files they write, the
// language and server branches, the Boolean fill carried from step to step,
// and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "tools/vx_setup/steps/database/s19/steps_67001.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_67001_cpp {

class Steps67001 : public stepdb::StepRows
{
protected:
    int count(const QString &sql) { return test_support::Value(access, sql).toInt(); }
    QVariant value(const QString &sql) { return test_support::Value(access, sql); }
    // The journal entries from the mark on that are neither stored without
    // running nor failed object texts.
    void expectEveryObjectRan(qsizetype from)
    {
        static const QRegularExpression objectText(
            QStringLiteral("^\\s*(create|alter)\\s+(proc|procedure|function|trigger|view)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        const QList<TSqlJournalEntry> journal = db->Journal();
        for (qsizetype i = from; i < journal.size(); ++i) {
            EXPECT_FALSE(journal[i].NotRun) << journal[i].Statement.left(300).toStdString();
            if (objectText.match(journal[i].Statement).hasMatch()) {
                EXPECT_EQ(journal[i].Error, 0) << journal[i].Statement.left(300).toStdString();
            }
        }
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps67001, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(67001);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(67050);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 67001 to 67050: " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList tables = {"DATA_PATDIREC", "DM_DOC",     "FM_ACCOUNT_TRAN", "FM_BILL",   "FM_BILLDET",
                                "FM_BILLDET_PAY", "FM_CLINK",  "FM_CONTR",        "HO_BEDS_SERV", "HO_LIMITS",
                                "HO_PASS_EXT_SERV", "HO_PASS_TYPE", "HO_RESDET",  "HO_RESDET_BEDS", "HO_RESERV",
                                "HO_ROOMCLASS", "HO_SETTLING_VARIANTS", "MEDECINS", "MODELS",     "MOTCONSU",
                                "PATIENTS",    "PL_DAY",      "PL_EXAM",         "PL_LEG"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_67001_schema.txt"));
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 67050);
    const stepdb::TChainRun again = RunTo(67050);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_67001_cpp
