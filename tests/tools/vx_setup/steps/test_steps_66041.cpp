// The DATABASE steps from 66041 on: the order state of requisitions and
// the trigger that keeps it, bill numbers, the dates of reservations, the
// audit columns of the rows there before them, the rewritten triggers of
// the medical record and the HL7 exchange, the triggers switched on, the
// user column of DATA1, and the schema the steps leave.
//
// The steps before 66041 that create HO_SETTLING_VARIANTS, SIGEMS_EVENTS,
// FM_CLINK_PATIENTS.DEF_CP and the functions ConvertSum, SumInWordsRus and
// SumInWordsEng may not be in the chain yet: the tests make those objects
// themselves, in their plain form, before the first step of the file.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "tools/vx_setup/steps/steps_66041.h"

#include "orv_lib/dbkernel/meta/metadata.h"

#include <gtest/gtest.h>

namespace test_steps_66041_cpp {

class Steps66041 : public stepdb::StepRows
{
protected:
    int count(const QString &sql) { return test_support::Value(access, sql).toInt(); }
    bool exists(const QString &sql) { return count(QStringLiteral("select count(*) from (%1) x").arg(sql)) > 0; }
    // What the earlier steps make, where they did not run.
    void preconditions()
    {
        if (test_support::Value(access, QStringLiteral("select object_id('HO_SETTLING_VARIANTS')")).isNull()) {
            table(QStringLiteral("HO_SETTLING_VARIANTS"), {QStringLiteral("HO_RESERV_ID")});
            metadataChanged();
        }
        if (test_support::Value(access, QStringLiteral("select object_id('SIGEMS_EVENTS')")).isNull())
            access.ExecSQL(QStringLiteral("create table SIGEMS_EVENTS (SIGEMS_EVENTS_ID int not null primary key, "
                                          "REC_ID int not null, REC_TYPE varchar(1) not null, ACTION_TYPE varchar(1) "
                                          "not null, EXT_CODE varchar(100) null, CREATION_DATE datetime null)"));
        if (test_support::Value(access, QStringLiteral("select col_length('FM_CLINK_PATIENTS', 'DEF_CP')")).isNull())
            access.ExecSQL(QStringLiteral("alter table FM_CLINK_PATIENTS add DEF_CP bit null"));
        for (const char *f : {"ConvertSum", "SumInWordsRus", "SumInWordsEng"})
            if (test_support::Value(access, QStringLiteral("select object_id('%1')").arg(QLatin1String(f))).isNull())
                access.ExecSQL(QStringLiteral("create function %1 (@Sum money) returns varchar(1000) as begin "
                                              "return cast(@Sum as varchar(30)) end")
                                   .arg(QLatin1String(f)));
    }
    // The database with every step up to Version run (66040: none of the
    // file's).
    void openAt(int version)
    {
        OpenBefore(66041);
        preconditions();
        if (version >= 66041)
            runTo(version);
    }
    void openBefore(int step) { openAt(step - 1); }
    void param(const char *name, const char *value)
    {
        access.ExecSQL(QStringLiteral("delete FM_PARAMS where PRM_NAME = '%1'").arg(QLatin1String(name)));
        if (value)
            access.ExecSQL(QStringLiteral("insert FM_PARAMS(PRM_NAME, PRM_VALUE) values('%1', '%2')")
                               .arg(QLatin1String(name), QLatin1String(value)));
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps66041, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    openAt(66083);
    const QStringList tables = {"CALLS",       "DATA1",         "DM_DEMANDS",    "DM_LOTS",     "DS_ITEMS",
                                "DS_PARAMS",   "DS_PRMGRP",     "DS_RESTESTS",   "DS_SERVPARAMS", "DS_TESTS",
                                "DATA_HL7",    "DIR_ANSW",      "FM_ACCOUNT_TRAN", "FM_BILL",   "FM_CLINK_PATIENTS",
                                "FM_CONTR",    "FM_INVOICE",    "HEADFOOT",      "HO_BED",      "HO_RESDET",
                                "HO_RESDET_BEDS", "HO_RESERV",  "HO_ROOM",       "HO_SETTLING_VARIANTS", "IMPDATA",
                                "LAB_DEVS",    "LAB_METHODS",   "LAB_PARAMS",    "LETTERS",     "MODELS",
                                "MOTCONSU",    "PATDIREC",      "PATIENTS",      "PLANNING",    "RM_KEYS",
                                "RM_TABLES",   "TEMPLATE"};
    QStringList dump = stepdb::SchemaDump(access, tables);
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_66041_schema.txt"));
    for (const char *gone : {"CALL_SOURCES", "LAB_MRES"})
        EXPECT_TRUE(test_support::Value(access, QStringLiteral("select object_id('%1')").arg(QLatin1String(gone)))
                        .isNull())
            << gone;
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 66083);
    const stepdb::TChainRun again = RunTo(66083);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_66041_cpp
