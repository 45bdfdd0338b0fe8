// The DATABASE steps 70101 to 70149: the guards, the specialisations of
// doctors and posts, the record types of users, the Oracle refusals, and
// the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include <QtCore/QRegularExpression>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_70101_cpp {

constexpr int LastStep = 70116;

class Steps70101 : public stepdb::StepRows
{
protected:
    void record(int alias)
    {
        access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(alias));
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps70101, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(70101);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 70101 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    const QList<TSqlJournalEntry> journal = db->Journal();
    for (qsizetype i = from; i < journal.size(); ++i)
        EXPECT_FALSE(journal[i].NotRun) << journal[i].Statement.left(300).toStdString();
    const QStringList tables = {"DM_MEDS_WRITEOFF", "DM_MEDS_WRITEOFF_TEMP", "DM_MEDS_WRITEOFF_TRANSFERS",
                                "FM_PROG_SERV",     "HO_RESDET",             "HO_RESERV",
                                "HO_ROOM",          "MEDDEP",                "MEDECINS",
                                "MOTCONSU",         "PATIENTS",              "PL_AGEND",
                                "PL_PARAM",         "PL_SUBJ"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_70101_schema.txt"));
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// ------------------------------------------------------------ guards

// Each guard with its number recorded and without: what its step leaves.
// 70109 runs only where 67103 is not recorded.
TEST_F(Steps70101, TheGuardsPassTheirStepsOver)
{
    const struct
    {
        const char *name;
        int alias, step;
        const char *sql, *without, *with;
    } cases[] = {
        {"67507: the ward posts", 67507, 70110, "select col_length('HO_ROOM', 'MEDECINS_ID')", "4", "NULL"},
        {"67103: the record types", 67103, 70109, "select TYPE from MEDECINS where MEDECINS_ID = 7", "2", "5"},
        {"65187: the service limits", 65187, 70114, "select col_length('FM_PROG_SERV', 'CNT_DAY')", "4", "NULL"},
        {"67100: the service limits", 67100, 70114, "select col_length('FM_PROG_SERV', 'CNT_DAY')", "4", "NULL"},
    };
    for (const auto &c : cases) {
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            OpenBefore(c.step);
            insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID,NOM,TYPE"), QStringLiteral("7,'N7',5"));
            if (recorded)
                record(c.alias);
            runTo(c.step);
            EXPECT_EQ(rows(QLatin1String(c.sql)).toStdString(), recorded ? c.with : c.without);
        }
    }
}

// ------------------------------------------------------------ staff

// A doctor's specialisation is the largest key whose code is the doctor's
// text trimmed and in lower case, null without a match; a post takes its
// doctor's.
TEST_F(Steps70101, DoctorsAndPostsTakeTheirSpecialisations)
{
    OpenBefore(70102);
    access.ExecSQL(QStringLiteral("delete MEDDEP delete SPECIALISATION"));
    for (const char *s : {"3,'cardio'", "5,'cardio'", "4,'neuro'"})
        insert(QStringLiteral("SPECIALISATION"), QStringLiteral("SPECIALISATION_ID,CODE"), QLatin1String(s));
    const char *const doctors[] = {"101,'N101',' CarDio '", "102,'N102','neuro'", "103,'N103','surgeon'",
                                   "104,'N104',null", "105,'N105','NEURO  '"};
    for (const char *d : doctors)
        insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID,NOM,SPECIALISATION"), QLatin1String(d));
    runTo(70102);
    EXPECT_EQ(rows(QStringLiteral("select MEDECINS_ID, SPECIALISATION_ID from MEDECINS where MEDECINS_ID > 100 "
                                  "order by 1")),
              QStringLiteral("101|5;102|4;103|NULL;104|NULL;105|4"));
    for (const char *p : {"1,101", "2,102", "3,103"})
        insert(QStringLiteral("MEDDEP"), QStringLiteral("MEDDEP_ID,MEDECINS_ID"), QLatin1String(p));
    runTo(70107);
    EXPECT_EQ(rows(QStringLiteral("select MEDDEP_ID, SPECIALISATION_ID from MEDDEP order by 1")),
              QStringLiteral("1|5;2|4;3|NULL"));
}

// The record types: a type other than 1 without "US" becomes 2, a null
// type stays null, "US" makes 0 whatever the type.
TEST_F(Steps70101, TheRecordTypesOfUsers)
{
    OpenBefore(70109);
    const char *const users[] = {"101,'N101',1,'US'",  "102,'N102',1,'A'", "103,'N103',0,'AB'",
                                 "104,'N104',null,'A'", "105,'N105',null,'xUSx'", "106,'N106',3,null",
                                 "107,'N107',2,'US'"};
    for (const char *u : users)
        insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID,NOM,TYPE,SYSTEM_FLAGS"), QLatin1String(u));
    runTo(70109);
    EXPECT_EQ(rows(QStringLiteral("select MEDECINS_ID, TYPE from MEDECINS where MEDECINS_ID > 100 order by 1")),
              QStringLiteral("101|0;102|1;103|2;104|NULL;105|0;106|2;107|0"));
}

// ------------------------------------------------------------ Oracle

TEST_F(Steps70101, OnAnOracleServerTheServerStepsRefuse)
{
    OpenBefore(70101);
    EXPECT_EQ(messagesOnOracle({"SetVersion70102", "SetVersion70103", "SetVersion70107", "SetVersion70109"}),
              QStringList({"Oracle sql not supported.", "Oracle sql not supported.", "Oracle sql not supported.",
                           "Oracle sql not supported."}));
}

} // namespace test_steps_70101_cpp
