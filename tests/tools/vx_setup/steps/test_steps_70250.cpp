// The DATABASE steps from 70250 on: the guards, the classifiers emptied
// and corrected, the data the steps move, the demand-status versions side
// by side, the copy of plan lines, the trigger parts (write-off, delete
// guard, problem-log clean-up, bill update) through client statements,
// the Boolean fill carried from 70282, other servers, and the schema the
// steps leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include <QtCore/QRegularExpression>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_70250_cpp {

constexpr int LastStep = 70301;

class Steps70250 : public stepdb::StepRows
{
protected:
    void record(int alias)
    {
        access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(alias));
    }
    void exec(const char *sql) { access.ExecSQL(QString::fromUtf8(sql)); }
    // "insert T(columns) values (values)" through insert (triggers off) or
    // insertLive (triggers on); any other statement as it stands.
    void fixture(const char *sql, bool live = false)
    {
        static const QRegularExpression form(QStringLiteral(R"(^insert (\w+)\((.*?)\) values \((.*)\)$)"));
        const QRegularExpressionMatch m = form.match(QString::fromUtf8(sql));
        if (!m.hasMatch()) {
            access.ExecSQL(QString::fromUtf8(sql));
            return;
        }
        QString columns = m.captured(2), values = m.captured(3);
        columns.remove(u' ');
        values.replace(QStringLiteral(", "), QStringLiteral(","));
        if (live)
            insertLive(m.captured(1), columns, values);
        else
            insert(m.captured(1), columns, values);
    }
    void fixtures(const std::vector<const char *> &sqls, bool live = false)
    {
        for (const char *sql : sqls)
            fixture(sql, live);
    }
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps70250, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(70250);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 70250 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList tables = {"CIM10",
                                "CP_ATXGROUP",
                                "CP_ITEM",
                                "CP_MNN",
                                "CP_PHARMGROUP",
                                "CP_PLAN",
                                "CP_SERV",
                                "CP_STANDART_MNN",
                                "CP_STANDART_SERV",
                                "DB_CONNECTORS",
                                "DIR_ANSW",
                                "DIR_ANSW_TRANSFERS",
                                "DIR_SERV",
                                "DM_COUNT_PACKS_LOG",
                                "DM_DEMANDS",
                                "DM_DOC",
                                "DM_GROUPS",
                                "DM_LOTS",
                                "DM_TRANSFERS",
                                "DM_WAREHOUSES",
                                "DS_RESTESTS",
                                "FM_BILL",
                                "FM_BILLDET",
                                "FM_PROBLEM_LOG",
                                "FM_SERV",
                                "IMP_CONFIGS",
                                "IMPDATA",
                                "LAB_CONTS",
                                "LAB_CONTTYPE",
                                "LAB_PATDIRECCONTS",
                                "LAB_WLDATA",
                                "LAB_WORKLISTS",
                                "PATDIREC",
                                "PL_EX_GR",
                                "PL_EXAM",
                                "PR_DEF_INTAKE_TIME",
                                "PR_DRUGS",
                                "PR_DRUGS_ATX",
                                "PR_DRUGS_PHARMGROUP",
                                "VALEURS"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_70250_schema.txt"));
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_70250_cpp
