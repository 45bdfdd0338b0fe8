// The DATABASE steps 70051 to 70100: the guards, the default department of
// French and Spanish installations, the renumbered examinations, the key
// tables of the replication named by their database, the stock arithmetic
// functions and the average cost price, the scheduling links, the
// analytes, the bed readiness triggers, the patient tables of the record,
// the specialisations, the Oracle branches, and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_70051_cpp {

class Steps70051 : public stepdb::StepRows
{
protected:
    QVariant value(const QString &sql) { return test_support::Value(access, sql); }
    bool exists(const QString &object) { return !value(QStringLiteral("select object_id('%1')").arg(object)).isNull(); }
    void record(int alias)
    {
        access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(alias));
    }
    QString file(const QString &name) const { return QDir(DatabaseFolder()).filePath(name); }
    void writeFile(const QString &name, const QByteArray &text)
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    void param(const QString &name, const QString &v)
    {
        access.ExecSQL(QStringLiteral("delete FM_PARAMS where PRM_NAME = '%1'").arg(name));
        access.ExecSQL(QStringLiteral("insert FM_PARAMS(PRM_NAME, PRM_VALUE) values('%1', '%2')").arg(name, v));
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps70051, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(70051);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(70100);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 70051 to 70100: " << run.Seconds << " s" << std::endl;
    const QList<TSqlJournalEntry> journal = db->Journal();
    static const QRegularExpression objectText(
        QStringLiteral("^\\s*(create|alter)\\s+(proc|procedure|function|trigger|view)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    for (qsizetype i = from; i < journal.size(); ++i) {
        EXPECT_FALSE(journal[i].NotRun) << journal[i].Statement.left(300).toStdString();
        if (objectText.match(journal[i].Statement).hasMatch()) {
            EXPECT_EQ(journal[i].Error, 0) << journal[i].Statement.left(300).toStdString();
        }
    }
    const QStringList tables = {
        "CIM10",          "CURE_STANDART",  "DM_MEDS_WRITEOFF_TEMP", "DS_RESTESTS",      "EDITOR_TABLES",
        "EXAMENS",        "FM_DEP",         "FM_DEP_PROF",           "FM_INVOICE",       "FM_PAYMODE",
        "HO_BED",         "HO_BED_TYPE",    "HO_BEDS_SERV",          "HO_COMING_PERIODS", "HO_RESDET_BEDS",
        "HO_RESERV",      "HO_ROOM",        "HO_ROOMCLASS",          "IMPDATA",          "LAB_METHODBIO",
        "LAB_METHODS",    "LAB_MRES",       "LAB_QC_CM",             "LAB_QC_CMMETHODS", "LAB_QC_CMSERIES",
        "LAB_QC_CMTYPE",  "LAB_QC_CSERIES", "LAB_QC_CSVALS",         "LAB_QC_ISERIES",   "LAB_QC_ISVALS",
        "LAB_QC_MSERIES", "LAB_QC_MSVALS",  "LAB_WLDATA",            "LAB_WORKLISTS",    "MEDECINS",
        "MEDWAREHOUSE",   "PATDIREC",       "PL_DAY",                "PL_EXAM",          "PL_EXCL",
        "PL_EX_GR",       "PL_MODALITY",    "PL_PARAM",              "PL_SUBJ",          "PL_SUBJ_EXAM",
        "PL_SUBJ_PARAM",  "PR_PRESCRIPTIONS", "SPECIALISATION"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_70051_schema.txt"));
    EXPECT_EQ(rows(QStringLiteral("select count(*), min(CODE), max(CODE) from PL_MODALITY")),
              QStringLiteral("30|AS|VF"));
    for (const char *f : {"dmCalc_GetPrecision", "dmCalc_GetCourse", "dmCalc_ConvertByCourses", "dmCalc_ConvertByDates",
                          "dmCalc_ConvertByDocument", "dmCalc_GetLotSaleSum", "dmCalc_IncomeNDSSum",
                          "dmCalc_SumWithNDS", "dmCalc_SumWoutNDS", "GetFilledPatientTables"})
        EXPECT_TRUE(exists(QLatin1String(f))) << f;
    const stepdb::TChainRun again = RunTo(70100);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_70051_cpp
