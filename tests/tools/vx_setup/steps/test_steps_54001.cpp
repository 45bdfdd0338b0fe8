// The DATABASE steps 54001 to 54039 on databases made by the program's own
// run: the kernel's extra replication versions, the alignment of patient
// data tables with the records, the replication queue procedures, the
// composition a bill's service gets, unique logins and the schema the
// steps leave.
#include "tests/tools/vx_setup/steps/steprows.h"
#include "tools/vx_setup/steps/engine/stepengine.h"

#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/query_rows.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

namespace test_steps_54001_cpp {

class Steps54001 : public stepdb::StepRows
{
};

// ------------------------------------------------------------ the kernel

// Each extra version of the kernel applies its tables again at every call:
// a second round changes nothing and records no kernel version.
TEST_F(Steps54001, TheKernelsExtraVersionsTwiceChangeNothingTheSecondTime)
{
    OpenAt(54039);
    const auto catalogue = [&] {
        return rows(QStringLiteral("select o.name, c.name, c.xtype, c.length, c.isnullable from sysobjects o, "
                                   "syscolumns c where c.id = o.id and o.name like 'RM[_]%' order by o.name, c.name")) +
               rows(QStringLiteral("select o.name, i.name from sysobjects o, sysindexes i where i.id = o.id and "
                                   "o.name like 'RM[_]%' and i.name is not null order by o.name, i.name"));
    };
    const int kernel = StoredVersion(QStringLiteral("DBKERNEL"));
    void (*const versions[])(TDBAccess *) = {&TKrnUpgrade::RunDBVer1, &TKrnUpgrade::RunDBVer2,
                                             &TKrnUpgrade::RunDBVer3, &TKrnUpgrade::RunDBVer4,
                                             &TKrnUpgrade::RunDBVer5, &TKrnUpgrade::RunDBVer6};
    for (auto run : versions)
        run(&access);
    const QString once = catalogue();
    EXPECT_TRUE(once.contains(QLatin1String("RM_TRANSPORTS|DAEMON_TYPE"))) << once.toStdString();
    EXPECT_TRUE(once.contains(QLatin1String("RM_CMD_STARTUP|START_TIME_HH"))) << once.toStdString();
    for (auto run : versions)
        run(&access);
    EXPECT_EQ(catalogue().toStdString(), once.toStdString());
    EXPECT_EQ(StoredVersion(QStringLiteral("DBKERNEL")), kernel);
}

// ------------------------------------------------------------ patient data

// Record 1 of patient 10 is at 2020-01-01 10:30, record 2 at 2020-01-02
// 09:00.  DATA_L has lines, DATA_N and "DATA N" (a name SQL must bracket)
// have none; DATA_C names its patient column in other letters, DATA_V is a
// view, DATA_D a derived table: those three are left alone.
struct TAlignCase
{
    int step;
    const char *withLines, *withoutLines;
};

const TAlignCase AlignCases[] = {
    // Only the row without a record at a record's date takes that record.
    {54012,
     "1|1|2020-01-01 00:00|1;2|1|2020-01-01 10:30|1;3|1|2020-01-01 00:00|2;4|1|2020-01-01 00:00|2;"
     "5|1|2020-01-01 00:00|3;6|99|2020-03-03 10:00|1;7|NULL|2020-05-05 11:00|1;8|2|2020-01-02 09:00|1",
     "1|1|2020-01-01 00:00;2|1|2020-01-01 00:00;3|1|2020-01-01 00:00"},
    // The midnight row beside a row with a time goes, of two midnight
    // twins the lower key stays, a single midnight row stays; dates follow
    // the record; the row of a missing record goes, a row without a record
    // stays.
    {54034,
     "2|1|2020-01-01 10:30|1;3|1|2020-01-01 10:30|2;5|1|2020-01-01 10:30|3;7|NULL|2020-05-05 11:00|1;"
     "8|2|2020-01-02 09:00|1",
     "1|1|2020-01-01 10:30;3|1|2020-01-01 00:00"},
};

TEST_F(Steps54001, PatientDataTablesFollowTheirRecords)
{
    for (const TAlignCase &c : AlignCases) {
        SCOPED_TRACE(c.step);
        OpenBefore(c.step);
        insert("MOTCONSU", "MOTCONSU_ID,PATIENTS_ID,DATE_CONSULTATION", "1,10,'2020-01-01 10:30'");
        insert("MOTCONSU", "MOTCONSU_ID,PATIENTS_ID,DATE_CONSULTATION", "2,10,'2020-01-02 09:00'");
        table("DATA_L", {"MOTCONSU_ID", "DATE_CONSULTATION", "PATIENTS_ID", "N_LINE"});
        const char *lined[] = {"1,1,'2020-01-01',10,1",       "2,1,'2020-01-01 10:30',10,1", "3,1,'2020-01-01',10,2",
                               "4,1,'2020-01-01',10,2",       "5,1,'2020-01-01',10,3",       "6,99,'2020-03-03 10:00',10,1",
                               "7,null,'2020-05-05 11:00',10,1", "8,null,'2020-01-02 09:00',10,1"};
        for (const char *v : lined)
            access.ExecSQL(QStringLiteral("insert DATA_L values(%1)").arg(QLatin1String(v)));
        // Row 3 is of another patient: no twin of row 1, no record of its own.
        for (const QString &t : {QStringLiteral("DATA_N"), QStringLiteral("DATA N")}) {
            table(t, {"MOTCONSU_ID", "DATE_CONSULTATION", "PATIENTS_ID"});
            for (const char *v : {"1,1,'2020-01-01',10", "2,1,'2020-01-01',10", "3,1,'2020-01-01',11"})
                access.ExecSQL(QStringLiteral("insert %1 values(%2)").arg(SqlName(t), QLatin1String(v)));
        }
        table("DATA_C", {"MOTCONSU_ID", "DATE_CONSULTATION", "Patients_ID"});
        table("DATA_V", {"MOTCONSU_ID", "DATE_CONSULTATION", "PATIENTS_ID"}, QStringLiteral("V"));
        table("DATA_D", {"MOTCONSU_ID", "DATE_CONSULTATION", "PATIENTS_ID"}, QStringLiteral("T"),
              QStringLiteral("DATA_N"));
        for (const char *t : {"DATA_C", "DATA_V", "DATA_D"})
            access.ExecSQL(QStringLiteral("insert %1 values(1,99,'2020-01-01',10)").arg(QLatin1String(t)));
        metadataChanged();

        runTo(c.step);
        // The statement as the program sends it, subquery lines and all.
        const QString subquery = QStringLiteral("(select max(MOTCONSU.MOTCONSU_ID) from MOTCONSU where\r\n"
                                                "MOTCONSU.DATE_CONSULTATION=DATA_L.DATE_CONSULTATION and\r\n");
        const QString sent = QStringLiteral("update DATA_L set MOTCONSU_ID= \r\n") + subquery +
                             QStringLiteral("MOTCONSU.PATIENTS_ID=DATA_L.patients_id)\r\nwhere\r\n") + subquery +
                             QStringLiteral("MOTCONSU.PATIENTS_ID=DATA_L.PATIENTS_ID) is not null");
        bool seen = false;
        for (const TSqlJournalEntry &e : db->Journal())
            seen = seen || e.Statement == sent;
        EXPECT_TRUE(seen) << sent.toStdString();
        EXPECT_EQ(dataRows(QStringLiteral("DATA_L"), true).toStdString(), c.withLines);
        EXPECT_EQ(dataRows(QStringLiteral("DATA_N"), false).toStdString(), c.withoutLines);
        EXPECT_EQ(dataRows(QStringLiteral("DATA N"), false).toStdString(), c.withoutLines);
        for (const char *t : {"DATA_C", "DATA_V", "DATA_D"})
            EXPECT_EQ(dataRows(QLatin1String(t), false).toStdString(), "1|99|2020-01-01 00:00") << t;
        EXPECT_EQ(rows(QStringLiteral("select MOTCONSU_ID, convert(varchar(16), DATE_CONSULTATION, 120) from "
                                      "MOTCONSU order by 1"))
                      .toStdString(),
                  "1|2020-01-01 10:30;2|2020-01-02 09:00");
    }
}

// ------------------------------------------------------------ replication

// Scheme S1 leaves the main database (row 1) for BRANCH, S2 does too but is
// off, S3 leaves another database.
struct TQueueCase
{
    const char *call;
    const char *queries;
};

const char *const OutgoingCondition =
    " patients_ID=( select top 1 RM_KEYS1.REC_ID from  RM_KEYS RM_KEYS1, RM_DATABASES  where "
    "RM_DATABASES.RM_DATABASES_ID=RM_KEYS1.RM_DATABASES_ID and        RM_DATABASES.DBNAME=\"MAIN\" and "
    "RM_KEYS1.TABLE_NAME=\"%1\" and        RM_KEYS1.EXT_REC_ID=7 )";

TEST_F(Steps54001, TheReplicationProceduresQueueOnePatientPerEnabledScheme)
{
    const QString incoming = QStringLiteral("S1|PATIENTS|3|True| patients_ID=7|False");
    const auto outgoing = [](const char *entity, int all) {
        return QStringLiteral("S1|%1|3|False|%2|%3")
            .arg(QLatin1String(entity), QString::fromLatin1(OutgoingCondition).arg(QLatin1String(entity)))
            .arg(all ? QStringLiteral("True") : QStringLiteral("False"));
    };
    const struct
    {
        const char *call;
        QString queries;
    } cases[] = {
        {"exec spSendPatientEMKQuery 7, 3, 0", incoming + u';' + outgoing("PATIENTS", 0)},
        {"exec spSendPatientEMKQuery 7, 3, 1", incoming + u';' + outgoing("PATIENTS", 1)},
        {"exec spSendPatientQuery 7, 3", incoming + u';' + outgoing("ANTECED", 0)},
    };
    OpenAt(54039);
    insert("MEDECINS", "MEDECINS_ID,NOM", "3,'U3'");
    insert("RM_DATABASES", "RM_DATABASES_ID,DBNAME", "1,'MAIN'");
    insert("RM_DATABASES", "RM_DATABASES_ID,DBNAME", "2,'BRANCH'");
    insert("RM_SCHEMES", "RM_SCHEMES_ID,SCHEME_NAME,OUT_DATABASE_ID,ENABLED", "1,'S1',1,1");
    insert("RM_SCHEMES", "RM_SCHEMES_ID,SCHEME_NAME,OUT_DATABASE_ID,ENABLED", "2,'S2',1,0");
    insert("RM_SCHEMES", "RM_SCHEMES_ID,SCHEME_NAME,OUT_DATABASE_ID,ENABLED", "3,'S3',2,1");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        access.ExecSQL(QStringLiteral("delete RM_QUERIES delete RM_COMMANDS"));
        access.ExecSQL(QLatin1String(c.call));
        EXPECT_EQ(rows(QStringLiteral("select SCHEME_NAME, ENTITY_NAME, USER_ID, INCOMING, COMPILED_CONDITION, "
                                      "ALL_RECORDS from RM_QUERIES order by RM_QUERIES_ID"))
                      .toStdString(),
                  c.queries.toStdString());
        EXPECT_EQ(rows(QStringLiteral("select SCHEMA_NAME, STATUS, PARAMS, COMMAND_TYPE, USER_ID from RM_COMMANDS"))
                      .toStdString(),
                  "S1|0|2|0|3");
    }
}

// ------------------------------------------------------------ compositions

// Service 1: normative 1 without a doctor (2020-01-01), 2 of doctor 5
// (2020-02-01), 3 without a doctor from 2030, actual 4.  Service 2: only
// doctors' compositions, 5 of doctor 6 and 6 of doctor 7.
class Steps54001Compositions : public Steps54001
{
protected:
    void compositions()
    {
        const char *heads[] = {"1,1,'N',null,'2020-01-01'", "2,1,'N',5,'2020-02-01'", "3,1,'N',null,'2030-01-01'",
                               "4,1,'F',null,'2020-01-01'", "5,2,'N',6,'2020-01-01'", "6,2,'N',7,'2020-01-01'"};
        for (const char *h : heads)
            insert("DM_SERVPRICE", "DM_SERVPRICE_ID,FM_SERV_ID,IS_FACT,MEDECINS_ID,CREATION_DATE", QLatin1String(h));
    }
    QString composition(const char *args)
    {
        return rows(QStringLiteral("declare @r int exec GetComposition %1, @r output select @r").arg(QLatin1String(args)));
    }
};

TEST_F(Steps54001Compositions, GetCompositionPicksTheDoctorsOrTheGeneralOne)
{
    OpenAt(54039);
    compositions();
    const struct
    {
        const char *args, *result;
    } cases[] = {
        {"1, '2020-06-01', 0", "1"},  {"1, '2020-06-01', 5", "2"}, {"1, '2020-01-15', 5", "1"},
        {"1, '2019-01-01', 0", "NULL"}, {"2, '2020-06-01', 0", "6"}, {"2, '2020-06-01', 6", "5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(composition(c.args).toStdString(), c.result) << c.args;
}

// A service rendered without a composition gets the one of its bill's
// date and doctor; the bill's doctor changing moves it to the doctor's;
// a service of an actual composition takes that composition with it.
TEST_F(Steps54001Compositions, TheBillTriggersPickAndFollowTheComposition)
{
    OpenAt(54039);
    compositions();
    for (const char *m : {"0,'U0'", "5,'U5'"})
        insert("MEDECINS", "MEDECINS_ID,NOM", QLatin1String(m));
    insert("FM_SERV", "FM_SERV_ID", "1");
    insert("FM_BILL", "FM_BILL_ID,BILL_DATE,MEDECINS1_ID", "1,'2020-06-01',0");
    insertLive("FM_BILLDET", "FM_BILLDET_ID,FM_BILL_ID,FM_SERV_ID", "1,1,1");
    EXPECT_EQ(rows(QStringLiteral("select DM_SERVPRICE_ID from FM_BILLDET where FM_BILLDET_ID = 1")).toStdString(), "1");
    access.ExecSQL(QStringLiteral("update FM_BILL set MEDECINS1_ID = 5 where FM_BILL_ID = 1"));
    EXPECT_EQ(rows(QStringLiteral("select DM_SERVPRICE_ID from FM_BILLDET where FM_BILLDET_ID = 1")).toStdString(), "2");
    insertLive("FM_BILLDET", "FM_BILLDET_ID,FM_BILL_ID,FM_SERV_ID,DM_SERVPRICE_ID", "2,1,1,4");
    access.ExecSQL(QStringLiteral("update FM_BILL set BILL_DATE = '2020-01-15' where FM_BILL_ID = 1"));
    EXPECT_EQ(rows(QStringLiteral("select FM_BILLDET_ID, DM_SERVPRICE_ID from FM_BILLDET order by 1")).toStdString(),
              "1|1;2|4");
    access.ExecSQL(QStringLiteral("delete FM_BILLDET where FM_BILLDET_ID = 2"));
    EXPECT_EQ(rows(QStringLiteral("select DM_SERVPRICE_ID from DM_SERVPRICE order by 1")).toStdString(), "1;2;3;5;6");
}

// ------------------------------------------------------------ users

TEST_F(Steps54001, ALoginIsUniquePerSecondLoginAndDatabase)
{
    OpenAt(54039);
    for (const char *d : {"1,'A'", "2,'B'"})
        insert("RM_DATABASES", "RM_DATABASES_ID,DBNAME", QLatin1String(d));
    // Each user has a name of his own: name and database are a unique key.
    insert("MEDECINS", "MEDECINS_ID,LOGIN,LOGIN2,RM_DATABASES_ID,NOM", "901,'u1',null,1,'U901'");
    insert("MEDECINS", "MEDECINS_ID,LOGIN,LOGIN2,RM_DATABASES_ID,NOM", "902,'',null,1,'U902'");
    const auto required = test_support::Column(
        access, QStringLiteral("select FIELD_NAME from METAFIELD where TABLE_NAME = 'MEDECINS' and REQUIRED = 1"));
    const struct
    {
        const char *values;
        bool refused;
    } cases[] = {
        {"'u1','',1", true},   {"'u1',null,1", true}, {"'u1','x',1", false},
        {"'u1',null,2", false}, {"'',null,1", false},
    };
    int id = 910;
    for (const auto &c : cases) {
        QStringList cols = {"MEDECINS_ID", "NOM", "LOGIN", "LOGIN2", "RM_DATABASES_ID"};
        ++id;
        QString values = QStringLiteral("%1,'U%1',").arg(id) + QLatin1String(c.values);
        for (const QString &r : required)
            if (!cols.contains(r, Qt::CaseInsensitive)) {
                cols << r;
                values += QStringLiteral(",0");
            }
        QString error;
        try {
            access.ExecSQL(QStringLiteral("insert MEDECINS(%1) values(%2)").arg(cols.join(u','), values));
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(error.contains(QLatin1String("Cannot INSERT MEDECINS because LOGIN, LOGIN2 already exists.")),
                  c.refused)
            << c.values << ": " << error.toStdString();
        EXPECT_EQ(test_support::Value(access, QStringLiteral("select count(*) from MEDECINS where MEDECINS_ID = %1")
                                                  .arg(id))
                      .toInt(),
                  c.refused ? 0 : 1)
            << c.values << ": " << error.toStdString();
    }
}

// ------------------------------------------------------------ schema

TEST_F(Steps54001, TheSchemaAfter54039IsTheReviewedOne)
{
    OpenAt(54039);
    const QStringList tables = {"DM_COSTS",     "DM_MEDS",        "DM_RESERVE",  "DM_RESERVE_MEDS", "DM_SERV_MEDS",
                                "DM_SERVPRICE", "DM_TRANSFERS",   "DM_WAREHOUSES", "FM_ACCOUNT_TRAN", "FM_BILL",
                                "FM_BILLDET",   "FM_PAYMENTS",    "LOC_REQ",     "MEDECINS",        "MOTCONSU",
                                "PATIENTS",     "RM_COMMANDS",    "RM_FIELDS",   "RM_KEYS",         "RM_QUERIES",
                                "RM_SCHEMES",   "RM_TABLES",      "RUBRICS",     "TEMPLATE"};
    QStringList dump = stepdb::SchemaDump(access, tables);
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_54001_schema.txt"));
}

} // namespace test_steps_54001_cpp
