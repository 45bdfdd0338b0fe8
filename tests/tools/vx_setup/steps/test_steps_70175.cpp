// The DATABASE steps from 70175 on: the guards, the programme of payer
// parts, the control-material codes, the duplicate department posts, the
// standard specialities, the replication query procedures and the
// conditions they write, the Oracle refusals, and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_70175_cpp {

constexpr int LastStep = 70199;

class Steps70175 : public stepdb::StepRows
{
protected:
};

// ------------------------------------------------------------ the whole file

// The treatment-plan tables created bare, dropped and created again leave
// no trace of their first form.
TEST_F(Steps70175, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(70175);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 70175 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList tables = {
        "CP_ITEM", "CP_PLAN", "CP_SERV", "DATA_TRANSFERS", "DM_DOC", "EXAMENS", "FM_BILLDET", "FM_BILLDET_PAY",
        "FM_CLINK", "LAB_DEVS", "LAB_QC_CMDEV", "MEDDEP", "MEDRUBR", "MED_EXTGUIDS", "MED_PLPARAM", "MED_PLSUBJ",
        "MED_PLSUBJ_LIMITED", "PATDIREC", "PATDIREC_DRUGS", "PR_INTAKE_METHODS", "RM_SCHEMES", "SPECIALISATION"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_70175_schema.txt"));
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// ------------------------------------------------------------ guards

// 67545 keeps both index steps out; 67528 the payer parts' programmes.
TEST_F(Steps70175, TheGuardsPassTheirStepsOver)
{
    const struct
    {
        const char *name;
        int alias, from, to;
        const char *sql, *without, *with;
    } cases[] = {
        {"67545: both index steps", 67545, 70196, 70197,
         "select count(*) from sysindexes where id = object_id('FM_BILLDET') and name in ('idxOrg1', 'idxOrg2') or id = "
         "object_id('FM_BILLDET_PAY') and name in ('idxClink', 'idxMainBilldetPay', 'idxClinkPatients')",
         "5", "0"},
        {"67528: the payer parts' programmes", 67528, 70175, 70175,
         "select isnull(FM_CLINK_ID, 0) from FM_BILLDET_PAY where FM_BILLDET_PAY_ID = 900", "3", "0"},
    };
    for (const auto &c : cases) {
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            OpenBefore(c.from);
            if (c.from == 70175) {
                insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_CLINK_ID"), QStringLiteral("900,3"));
                insert(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID"),
                       QStringLiteral("900,900"));
            }
            if (recorded)
                record(c.alias);
            runTo(c.to);
            EXPECT_EQ(rows(QLatin1String(c.sql)).toStdString(), recorded ? c.with : c.without);
        }
    }
}

// ------------------------------------------------------------ payer parts

// A part without a programme takes its line's programme and attachment; a
// part that has one, or whose line has none, keeps what it has.
TEST_F(Steps70175, PayerPartsTakeTheirLinesProgramme)
{
    OpenBefore(70175);
    for (const char *l : {"1,11,21", "2,null,null"})
        insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_CLINK_ID,FM_CLINK_PATIENTS_ID"),
               QLatin1String(l));
    for (const char *p : {"1,1,null,null", "2,1,12,22", "3,2,null,null"})
        insert(QStringLiteral("FM_BILLDET_PAY"),
               QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,FM_CLINK_ID,FM_CLINK_PATIENTS_ID"), QLatin1String(p));
    runTo(70175);
    EXPECT_EQ(rows(QStringLiteral("select FM_BILLDET_PAY_ID, FM_CLINK_ID, FM_CLINK_PATIENTS_ID from FM_BILLDET_PAY "
                                  "where FM_BILLDET_PAY_ID between 1 and 3 order by 1")),
              QStringLiteral("1|11|21;2|12|22;3|NULL|NULL"));
}

// ------------------------------------------------------------ control-material codes

// Analysers 1 and 2 reach material 10 (code A) through two methods each,
// material 20 (code B) only analyser 1, which holds B already: the missing
// codes come once per analyser, under keys of the pool.  An insert that
// fails keeps the codes before it and fails the step; the rerun adds the
// rest.
TEST_F(Steps70175, TheMissingControlMaterialCodesPerAnalyser)
{
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "a failing insert" : "one run");
        OpenBefore(70182);
        for (const char *d : {"1", "2"})
            insert(QStringLiteral("LAB_DEVS"), QStringLiteral("LAB_DEVS_ID"), QLatin1String(d));
        for (const char *m : {"11,1", "12,1", "21,2", "22,2"})
            insert(QStringLiteral("LAB_METHODS"), QStringLiteral("LAB_METHODS_ID,LAB_DEVS_ID"), QLatin1String(m));
        for (const char *b : {"11,11", "12,12", "21,21", "22,22"})
            insert(QStringLiteral("LAB_METHODBIO"), QStringLiteral("LAB_METHODBIO_ID,LAB_METHODS_ID"), QLatin1String(b));
        for (const char *cm : {"10,'A'", "20,'B'"})
            insert(QStringLiteral("LAB_QC_CM"), QStringLiteral("LAB_QC_CM_ID,KEYCODE"), QLatin1String(cm));
        for (const char *l : {"1,10,11", "2,10,12", "3,10,21", "4,10,22", "5,20,11"})
            insert(QStringLiteral("LAB_QC_CMMETHODS"), QStringLiteral("LAB_QC_CMMETHODS_ID,LAB_QC_CM_ID,LAB_METHODBIO_ID"),
                   QLatin1String(l));
        insert(QStringLiteral("LAB_QC_CMDEV"), QStringLiteral("LAB_QC_CMDEV_ID,LAB_DEVS_ID,LAB_QC_CM_ID,CODE"),
               QStringLiteral("500,1,20,'B'"));
        if (failing) {
            // The second analyser's code fails: the first one's stays.
            db->InjectError(50000, 1, QStringLiteral("2, 10, 'A')"));
            EXPECT_FALSE(RunTo(70182).Ok);
            EXPECT_EQ(rows(QStringLiteral("select LAB_DEVS_ID, CODE from LAB_QC_CMDEV order by 1, 2")),
                      QStringLiteral("1|A;1|B"));
        }
        runTo(70182);
        EXPECT_EQ(rows(QStringLiteral("select LAB_DEVS_ID, LAB_QC_CM_ID, CODE, case when LAB_QC_CMDEV_ID <> 500 then "
                                      "'new' else 'old' end from LAB_QC_CMDEV order by 1, 2")),
                  QStringLiteral("1|10|A|new;1|20|B|old;2|10|A|new"));
    }
}

// ------------------------------------------------------------ department posts

// Each group of one user, department and speciality keeps its row of the
// lowest key, a null speciality grouping as the unique index does; other
// rows stay; then the unique index holds.
TEST_F(Steps70175, DuplicateDepartmentPostsKeepTheirFirstRow)
{
    OpenBefore(70191);
    access.ExecSQL(QStringLiteral("delete MEDDEP"));
    const char *const posts[] = {
        "1,1,1,1",    "2,1,1,1",                                  // two
        "3,2,1,1",    "4,2,1,1",  "5,2,1,1",                      // three
        "9,3,1,1",    "6,3,1,1",  "7,3,1,1",  "8,3,1,1",          // four, the lowest not first
        "10,4,1,null", "11,4,1,null",                             // a null speciality
        "12,5,1,1",   "13,5,2,1", "14,5,1,2", "15,5,1,null"};     // distinct
    for (const char *p : posts)
        insert(QStringLiteral("MEDDEP"), QStringLiteral("MEDDEP_ID,MEDECINS_ID,FM_DEP_ID,SPECIALISATION_ID"),
               QLatin1String(p));
    runTo(70191);
    EXPECT_EQ(rows(QStringLiteral("select MEDDEP_ID from MEDDEP order by 1")),
              QStringLiteral("1;3;6;10;12;13;14;15"));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from sysindexes where name = 'idxMEDDEPSPEC' and status & 2 = 2")),
              QStringLiteral("1"));
}

// ------------------------------------------------------------ specialities

// The standard names missing by name come in their order under pool keys,
// their code their name; names held already, also in another letter case,
// are not added again; a second run adds nothing.
TEST_F(Steps70175, TheStandardSpecialitiesAreAddedOnce)
{
    for (bool holdsSome : {false, true}) {
        SCOPED_TRACE(holdsSome ? "holding some" : "empty");
        OpenBefore(70198);
        access.ExecSQL(QStringLiteral("delete MEDDEP update MEDECINS set SPECIALISATION_ID = null delete SPECIALISATION"));
        if (holdsSome) {
            insert(QStringLiteral("SPECIALISATION"), QStringLiteral("SPECIALISATION_ID,CODE,NAME"),
                   QStringLiteral("1,'T','терапевт'"));
            insert(QStringLiteral("SPECIALISATION"), QStringLiteral("SPECIALISATION_ID,CODE,NAME"),
                   QStringLiteral("2,'X','Хирург'"));
        }
        runTo(70198);
        const QString count = rows(QStringLiteral("select count(*), count(distinct SPECIALISATION_ID) from SPECIALISATION"));
        EXPECT_EQ(count, QStringLiteral("112|112"));
        EXPECT_EQ(rows(QStringLiteral("select top 1 NAME from SPECIALISATION where CODE = NAME order by "
                                      "SPECIALISATION_ID")),
                  QStringLiteral("главный врач"));
        EXPECT_EQ(rows(QStringLiteral("select top 1 NAME from SPECIALISATION order by SPECIALISATION_ID desc")),
                  QStringLiteral("провизор-аналитик"));
        if (holdsSome) {
            EXPECT_EQ(rows(QStringLiteral("select SPECIALISATION_ID, CODE, NAME from SPECIALISATION where "
                                          "SPECIALISATION_ID < 3 order by 1")),
                      QStringLiteral("1|T|терапевт;2|X|Хирург"));
        }
        access.ExecSQL(QStringLiteral("update VERSION set VERSION = 70197 where MODULE = 'DATABASE'"));
        runTo(70198);
        EXPECT_EQ(rows(QStringLiteral("select count(*) from SPECIALISATION")), QStringLiteral("112"));

    }
}

// ------------------------------------------------------------ replication queries

// Patients whose names hold quotes and nulls; schemes enabled and not,
// broadcasting and not, on a local outgoing database and not, a mirror of
// another.  Both forms of the procedures post one query and one command
// per broadcasting scheme, the mirror's entity its main scheme's, and each
// condition compiles on the server and finds its patient.
class Steps70175Replication : public Steps70175
{
protected:
    void schemes()
    {
        access.ExecSQL(QStringLiteral("delete RM_TABLES delete RM_SCHEMES delete RM_DATABASES"));
        insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID,NOM"), QStringLiteral("9,'N9'"));
        for (const char *d : {"1,'DB1',1", "2,'DB2',0"})
            insert(QStringLiteral("RM_DATABASES"), QStringLiteral("RM_DATABASES_ID,DBNAME,IS_LOCAL"), QLatin1String(d));
        const char *const rowsOfSchemes[] = {"1,'OWN',1,1,1,null", "2,'MIRROR',1,1,1,1", "3,'OFF',0,1,1,null",
                                             "4,'NOBC',1,0,1,null", "5,'REMOTE',1,1,2,null"};
        for (const char *r : rowsOfSchemes)
            insert(QStringLiteral("RM_SCHEMES"),
                   QStringLiteral("RM_SCHEMES_ID,SCHEME_NAME,ENABLED,USE_BROADCAST_QUERY,OUT_DATABASE_ID,"
                                  "RM_MIRROR_SCHEMES_ID"),
                   QLatin1String(r));
        for (const char *t : {"1,1,'RM_V_PAT','PATIENTS_ID'", "2,1,'RM_V_OTHER','MOTCONSU_ID'",
                              "3,2,'RM_V_MIRROR_OWN','PATIENTS_ID'", "4,3,'RM_V_OFF','PATIENTS_ID'"})
            insert(QStringLiteral("RM_TABLES"), QStringLiteral("RM_TABLES_ID,RM_SCHEMES_ID,TABLE_NAME,KEY_FIELDS"),
                   QLatin1String(t));
        const char *const patients[] = {"801,'O''Brien','Jo\"hn',null,'19800506'",
                                        "802,'Ivanov','Ivan','Ivanovich','19700102'",
                                        "803,'Smith','Ann','B',null"};
        for (const char *p : patients)
            insert(QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID,NOM,PRENOM,PATRONYME,NE_LE"),
                   QLatin1String(p));
        access.ExecSQL(QStringLiteral("create table RM_KEYS_DB1 (TABLE_NAME varchar(30), REC_ID int, EXT_REC_ID int)"));
        access.ExecSQL(QStringLiteral("insert RM_KEYS_DB1 values('RM_V_PAT', 802, 802)"));
    }
    // The patients a stored condition finds, compiled as a peer does (no
    // quoted identifiers, so double quotes mark literals).
    QString found(const QString &condition)
    {
        access.ExecSQL(QStringLiteral("set quoted_identifier off"));
        return rows(QStringLiteral("select PATIENTS_ID from PATIENTS where ") + condition +
                    QStringLiteral(" order by 1"));
    }
};

TEST_F(Steps70175Replication, TheProceduresPostWellFormedQueries)
{
    const struct
    {
        int step;
        const char *plain, *outgoing;
    } versions[] = {
        {70192, "NOM=\"Ivanov\" AND PRENOM = \"Ivan\" AND PATRONYME = \"Ivanovich\" AND NE_LE= \"19700102\"",
         " patients_ID=( select top 1 RM_KEYS1.REC_ID from  RM_KEYS_DB1 RM_KEYS1  where "
         "RM_KEYS1.TABLE_NAME=\"RM_V_PAT\" and   RM_KEYS1.EXT_REC_ID=\"802\" )"},
        {70193, "NOM='Ivanov' AND PRENOM = 'Ivan' AND PATRONYME = 'Ivanovich' AND NE_LE= '19700102'",
         " patients_ID=( select top 1 RM_KEYS1.REC_ID from  RM_KEYS_DB1 RM_KEYS1  where "
         "RM_KEYS1.TABLE_NAME='RM_V_PAT' and   RM_KEYS1.EXT_REC_ID=802 )"},
    };
    for (const auto &v : versions) {
        SCOPED_TRACE(v.step);
        OpenBefore(v.step == 70192 ? 70190 : 70193);
        runTo(v.step);
        schemes();
        for (int patient : {801, 802, 803}) {
            SCOPED_TRACE(patient);
            access.ExecSQL(QStringLiteral("delete RM_QUERIES delete RM_COMMANDS"));
            access.ExecSQL(QStringLiteral("exec spSendPatientEMKQuery %1, 9, 1").arg(patient));
            EXPECT_EQ(rows(QStringLiteral("select SCHEME_NAME, ENTITY_NAME, USER_ID, cast(INCOMING as int), cast(ALL_RECORDS as int), STATUS, "
                                          "RESULT, PRIORITY from RM_QUERIES order by SCHEME_NAME")),
                      QStringLiteral("MIRROR|RM_V_PAT|9|0|1|0|0|1;OWN|RM_V_PAT|9|0|1|0|0|1"));
            EXPECT_EQ(rows(QStringLiteral("select SCHEMA_NAME, STATUS, PARAMS, COMMAND_TYPE, USER_ID from RM_COMMANDS "
                                          "order by 1")),
                      QStringLiteral("MIRROR|0|2|0|9;OWN|0|2|0|9"));
            EXPECT_EQ(rows(QStringLiteral("select count(*) from RM_QUERIES where RM_QUERIES_ID > 0 and DATE_CREATE is "
                                          "not null")),
                      QStringLiteral("2"));
            const QString condition = test_support::Value(access, QStringLiteral("select top 1 cast(COMPILED_CONDITION "
                                                                                 "as varchar(2000)) from RM_QUERIES"))
                                          .toString();
            if (patient == 802) {
                EXPECT_EQ(condition.toStdString(), v.plain);
            }
            EXPECT_EQ(found(condition), QString::number(patient)) << condition.toStdString();
        }
        access.ExecSQL(QStringLiteral("delete RM_QUERIES delete RM_COMMANDS"));
        access.ExecSQL(QStringLiteral("exec spSendPatientQuery 802, 9"));
        EXPECT_EQ(rows(QStringLiteral("select SCHEME_NAME, cast(INCOMING as int), cast(COMPILED_CONDITION as varchar(200)) from "
                                      "RM_QUERIES where INCOMING = 1 order by 1")),
                  QStringLiteral("MIRROR|1| patients_ID=802;OWN|1| patients_ID=802"));
        EXPECT_EQ(rows(QStringLiteral("select count(*) from RM_COMMANDS")), QStringLiteral("2"));
        const QString outgoing = test_support::Value(access, QStringLiteral("select top 1 cast(COMPILED_CONDITION as "
                                                                            "varchar(2000)) from RM_QUERIES where "
                                                                            "INCOMING = 0"))
                                     .toString();
        EXPECT_EQ(outgoing.toStdString(), v.outgoing);
        EXPECT_EQ(found(outgoing), QStringLiteral("802"));
    }
}

// ------------------------------------------------------------ Oracle

// The batched update refuses before it reads or writes anything.
TEST_F(Steps70175, OnAnOracleServerTheBatchedUpdateRefuses)
{
    OpenBefore(70175);
    EXPECT_EQ(messagesOnOracle({"SetVersion70175"}), QStringList({"Oracle sql not supported."}));
}

} // namespace test_steps_70175_cpp
