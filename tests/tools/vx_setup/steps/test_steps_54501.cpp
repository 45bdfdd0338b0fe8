// The DATABASE steps 54501 to 54529 on databases made by the program's own
// run: the replication query of a patient by name and birth date, the
// settling of a rendered service, the bill trigger over several bills and
// the schema the steps leave.
#include "tests/tools/vx_setup/steps/steprows.h"
#include "tools/vx_setup/steps/engine/stepengine.h"

#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "tools/vx_setup/steps/engine/stephost.h"

#include "tests/support/query_rows.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

namespace test_steps_54501_cpp {

class Steps54501 : public stepdb::StepRows
{
};

// ------------------------------------------------------------ replication

// One query per enabled scheme of the main database, its condition on the
// patient's names and birth date: apostrophes doubled, a missing part
// compared with NULL.
TEST_F(Steps54501, ThePatientsQueryNamesThePatient)
{
    OpenAt(54529);
    insert("MEDECINS", "MEDECINS_ID,NOM", "3,'U3'");
    insert("RM_DATABASES", "RM_DATABASES_ID,DBNAME", "1,'MAIN'");
    insert("RM_SCHEMES", "RM_SCHEMES_ID,SCHEME_NAME,OUT_DATABASE_ID,ENABLED", "1,'S1',1,1");
    insert("RM_SCHEMES", "RM_SCHEMES_ID,SCHEME_NAME,OUT_DATABASE_ID,ENABLED", "2,'S2',1,0");
    const struct
    {
        const char *patient, *condition;
    } cases[] = {
        {"'IVANOV','IVAN','PETROVICH','1970-05-04'",
         " NOM='IVANOV' AND PRENOM='IVAN' AND PATRONYME='PETROVICH' AND NE_LE='19700504'"},
        {"'SMITH','JOHN',null,'1980-12-31'", " NOM='SMITH' AND PRENOM='JOHN' AND PATRONYME IS NULL AND NE_LE='19801231'"},
        {"'O''BRIEN','ANN','',null", " NOM='O''BRIEN' AND PRENOM='ANN' AND PATRONYME='' AND NE_LE IS NULL"},
    };
    int id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.patient);
        insert("PATIENTS", "PATIENTS_ID,NOM,PRENOM,PATRONYME,NE_LE",
               QString::number(++id) + u',' + QLatin1String(c.patient));
        access.ExecSQL(QStringLiteral("delete RM_QUERIES delete RM_COMMANDS"));
        access.ExecSQL(QStringLiteral("exec spSendPatientEMKQuery %1, 3, 1").arg(id));
        EXPECT_EQ(rows(QStringLiteral("select SCHEME_NAME, ENTITY_NAME, USER_ID, INCOMING, COMPILED_CONDITION, "
                                      "ALL_RECORDS from RM_QUERIES"))
                      .toStdString(),
                  (QStringLiteral("S1|RM_V_PATIENTS|3|False|") + QString::fromUtf8(c.condition) +
                   QStringLiteral("|True"))
                      .toStdString());
        EXPECT_EQ(rows(QStringLiteral("select SCHEMA_NAME, STATUS, PARAMS, COMMAND_TYPE, USER_ID from RM_COMMANDS"))
                      .toStdString(),
                  "S1|0|2|0|3");
    }
}

// ------------------------------------------------------------ rendering

// Service 1 is paid in full; service 2 too, with a return that leaves no
// debt (WODOLG) beside it, which no longer counts; service 3 has no
// invoice line.
TEST_F(Steps54501, RenderServCountsOnlyPaymentsThatLeaveADebt)
{
    OpenAt(54529);
    for (int s = 1; s <= 3; ++s)
        insert("FM_BILLDET", "FM_BILLDET_ID,RENDERED", QStringLiteral("%1,0").arg(s));
    insert("FM_BILLDET_PAY", "FM_BILLDET_PAY_ID,FM_BILLDET_ID,PATIENTS_ID,FM_INVOICE_ID,INVOICE_AMOUNT", "1,1,7,1,100");
    insert("FM_BILLDET_PAY", "FM_BILLDET_PAY_ID,FM_BILLDET_ID,PATIENTS_ID,FM_INVOICE_ID,INVOICE_AMOUNT", "2,2,7,1,100");
    insert("FM_PAYMENTS", "FM_PAYMENTS_ID,FM_BILLDET_PAY_ID,TRAN_AMOUNT,TAXE_AMOUNT,WODOLG", "1,1,100,0,0");
    insert("FM_PAYMENTS", "FM_PAYMENTS_ID,FM_BILLDET_PAY_ID,TRAN_AMOUNT,TAXE_AMOUNT,WODOLG", "2,2,100,0,0");
    insert("FM_PAYMENTS", "FM_PAYMENTS_ID,FM_BILLDET_PAY_ID,TRAN_AMOUNT,TAXE_AMOUNT,WODOLG", "3,2,-30,0,1");
    for (int s = 1; s <= 3; ++s)
        access.ExecSQL(QStringLiteral("exec RenderServ %1").arg(s));
    EXPECT_EQ(rows(QStringLiteral("select FM_BILLDET_ID, RENDERED from FM_BILLDET order by 1")).toStdString(),
              "1|True;2|True;3|True");
    // Half paid: the line is open again.
    access.ExecSQL(QStringLiteral("update FM_PAYMENTS set TRAN_AMOUNT = 50 where FM_PAYMENTS_ID = 1"));
    access.ExecSQL(QStringLiteral("exec RenderServ 1"));
    EXPECT_EQ(rows(QStringLiteral("select RENDERED from FM_BILLDET where FM_BILLDET_ID = 1")).toStdString(), "False");
}

// ------------------------------------------------------------ compositions

// Two bills of different doctors moved to another date by one statement:
// each service takes the composition of its own bill's doctor.
TEST_F(Steps54501, TheBillTriggerMatchesEachServiceWithItsOwnBill)
{
    OpenAt(54529);
    for (const char *m : {"0,'U0'", "5,'U5'", "6,'U6'"})
        insert("MEDECINS", "MEDECINS_ID,NOM", QLatin1String(m));
    insert("FM_SERV", "FM_SERV_ID", "1");
    const char *heads[] = {"1,1,'N',null,'2020-01-01'", "2,1,'N',5,'2020-02-01'", "3,1,'N',6,'2020-03-01'"};
    for (const char *h : heads)
        insert("DM_SERVPRICE", "DM_SERVPRICE_ID,FM_SERV_ID,IS_FACT,MEDECINS_ID,CREATION_DATE", QLatin1String(h));
    insert("FM_BILL", "FM_BILL_ID,BILL_DATE,MEDECINS1_ID", "1,'2020-01-15',5");
    insert("FM_BILL", "FM_BILL_ID,BILL_DATE,MEDECINS1_ID", "2,'2020-01-15',6");
    insert("FM_BILLDET", "FM_BILLDET_ID,FM_BILL_ID,FM_SERV_ID,DM_SERVPRICE_ID", "1,1,1,1");
    insert("FM_BILLDET", "FM_BILLDET_ID,FM_BILL_ID,FM_SERV_ID,DM_SERVPRICE_ID", "2,2,1,1");
    access.ExecSQL(QStringLiteral("update FM_BILL set BILL_DATE = '2020-06-01'"));
    EXPECT_EQ(rows(QStringLiteral("select FM_BILLDET_ID, DM_SERVPRICE_ID from FM_BILLDET order by 1")).toStdString(),
              "1|2;2|3");
}

// ------------------------------------------------------------ guards

// A database that received the change under the earlier number does not
// get it again; the version is recorded all the same.
TEST_F(Steps54501, TheGuardedStepsPassOverAChangeTheDatabaseHas)
{
    const struct
    {
        int step;
        const char *alias, *check;
    } cases[] = {
        {54506, "DATABASE#54040", "select count(*) from syscolumns where id = object_id('IMAGES') and "
                                  "name = 'MEDECINS_CREATE_ID'"},
        {54526, "DATABASE#54041", "select count(*) from METAFIELD where TABLE_NAME = 'FM_CONTR' and "
                                  "FIELD_NAME = 'PAY_PERIODE' and CUSTOM like '%LookupKeys=1,4,6,12%'"},
    };
    for (const auto &c : cases)
        for (const bool held : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.step << (held ? " held" : " not held"));
            OpenBefore(c.step);
            if (held)
                access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('%1', 1)").arg(QLatin1String(c.alias)));
            runTo(c.step);
            EXPECT_EQ(test_support::Value(access, QLatin1String(c.check)).toInt(), held ? 0 : 1);
        }
}

// ------------------------------------------------------------ language

// The steps from 54514 to 54529 through a host that answers the given
// language: French and Spanish installations get their own fields and the
// caption "N°" of line numbers; a line-number field named in other letters
// and a view are left alone.
TEST_F(Steps54501, TheLanguageDecidesTheInstallationsOwnFields)
{
    const struct
    {
        const char *code;
        bool latin;
    } cases[] = {{"fra", true}, {"Esp", true}, {"RUS", false}, {"ENG", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        OpenBefore(54514);
        table("LINES_A", {"N_LINE"});
        table("LINES_B", {"n_line"});
        table("LINES_V", {"N_LINE"}, QStringLiteral("V"));
        metadataChanged();
        runInLanguage(54529, QLatin1String(c.code));
        EXPECT_EQ(rows(QStringLiteral("select TABLE_NAME + '.' + FIELD_NAME from METAFIELD where FIELD_NAME in "
                                      "('KOD1', 'KOD5') or (TABLE_NAME = 'PLANNING' and FIELD_NAME = 'PATRONYME') "
                                      "order by 1"))
                      .toStdString(),
                  // The clinical base of a new database holds the patronymic of
                  // appointments in every language (the later planning index names it);
                  // French and Spanish installations add it here otherwise.
                  c.latin ? "MEDECINS.KOD1;MEDECINS.KOD5;PLANNING.PATRONYME" : "PLANNING.PATRONYME");
        EXPECT_EQ(rows(QStringLiteral("select TABLE_NAME, CUSTOM from METAFIELD where TABLE_NAME like 'LINES[_]%' "
                                      "and FIELD_NAME = 'N_LINE' order by 1"))
                      .toStdString(),
                  (QStringLiteral("LINES_A|Label=") + (c.latin ? QStringLiteral("N°") : QStringLiteral("№")) +
                   QStringLiteral(";LINES_B|NULL;LINES_V|NULL"))
                      .toStdString());
        EXPECT_EQ(rows(QStringLiteral("select FIELD_NAME, CUSTOM from METAFIELD where TABLE_NAME = 'DM_LOTS' and "
                                      "FIELD_NAME = 'QUANTITY'"))
                      .toStdString(),
                  "QUANTITY|Label=Кол-во");
    }
}

// ------------------------------------------------------------ schema

TEST_F(Steps54501, TheSchemaAfter54529IsTheReviewedOne)
{
    OpenAt(54529);
    const QStringList tables = {"DM_COUNTRY",   "DM_DEM_GOODS", "DM_DOC",        "DM_LOTS",       "DM_MANUF",
                                "DM_MIXTURES",  "DM_RESERVE_MEDS", "DM_SERV_MEDS", "DM_TRANSFERS",  "DM_WAREHOUSE",
                                "DM_WAREHOUSES", "FM_BILL",     "FM_BILLDET",    "FM_BILLDET_PAY", "FM_CLINK",
                                "FM_CLINK_PATIENTS", "FM_CLINK_PROG", "FM_CONTR", "FM_ORG",        "FM_PAYMENTS",
                                "FM_SERV",      "IMAGES",       "IMG_SCHEMES",   "MEDECINS",      "MOTCONSU",
                                "PATDIREC",     "PATIENTS",     "PL_AGEND",      "PL_DAY",        "PL_PARAM",
                                "PLANNING"};
    QStringList dump = stepdb::SchemaDump(access, tables);
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_54501_schema.txt"));
}

} // namespace test_steps_54501_cpp
