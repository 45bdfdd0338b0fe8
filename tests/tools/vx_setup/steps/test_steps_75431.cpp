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


// ------------------------------------------------------------ the movements in acceptance order

// Documents: 1 an accepted receipt, 2 an expense not accepted, 3 a retail
// sale, 4 an accepted move from warehouse 1 to 2, 5 an accepted inventory;
// every one at warehouse 1 receiving at 2.
const std::vector<const char *> StockDocuments = {
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, DM_SOURCE_WH_ID, ACCEPTED, ACCEPT_DATE, "
    "KRN_MODIFY_DATE) values (1, 1, 1, 2, 1, '2021-03-04 15:00', '2021-03-05 10:11:12.347')",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, DM_SOURCE_WH_ID, ACCEPTED, ACCEPT_DATE, "
    "KRN_MODIFY_DATE) values (2, 2, 1, 2, 0, '2021-03-04', '2021-03-05')",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, DM_SOURCE_WH_ID, ACCEPTED, ACCEPT_DATE, "
    "KRN_MODIFY_DATE) values (3, 8, 1, 2, 1, '2021-03-04', '2021-03-05')",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, DM_SOURCE_WH_ID, ACCEPTED, ACCEPT_DATE, "
    "KRN_MODIFY_DATE) values (4, 4, 1, 2, 1, '2021-03-06', '2021-03-06')",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, DM_SOURCE_WH_ID, ACCEPTED, ACCEPT_DATE, "
    "KRN_MODIFY_DATE) values (5, 3, 1, 2, 1, '2021-03-07', '2021-03-07')"};

// Movements: 11 of the receipt, 12 of the expense, 13 a counted retail
// sale, 14 a retail return not counted yet, 15 of the move, 16 of the
// inventory.
const std::vector<const char *> StockMovements = {
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, IS_ACPT_RETAIL, RETAIL_ITEM_ID) values (11, 1, null, null)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, IS_ACPT_RETAIL, RETAIL_ITEM_ID) values (12, 2, 0, null)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, IS_ACPT_RETAIL, ACPT_RETAIL_DATE, RETAIL_ITEM_ID) values "
    "(13, 3, 1, '2021-02-01 08:00:01', 0)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, IS_ACPT_RETAIL, ACPT_RETAIL_DATE, RETAIL_ITEM_ID) values "
    "(14, 3, 0, '2021-02-02', 5)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, IS_ACPT_RETAIL, RETAIL_ITEM_ID) values (15, 4, 0, null)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, IS_ACPT_RETAIL, RETAIL_ITEM_ID) values (16, 5, 0, null)"};

// The day number, counted flag, moment (whole seconds) and warehouses in
// and out of every movement.
const char *const StampsSql =
    "select DM_TRANSFERS_ID, TRANSFER_ACCEPTED_DATE, cast(IS_ACPT_RETAIL as int), "
    "convert(varchar(23), ACPT_RETAIL_DATE, 121), TRANSFER_WH_IN, TRANSFER_WH_OUT from DM_TRANSFERS order by 1";
const char *const Stamps = "11|44257|1|2021-03-05 10:11:12.000|1|0;"
                           "12|NULL|0|NULL|0|1;"
                           "13|44226|1|2021-02-01 08:00:01.000|0|1;"
                           "14|NULL|0|2021-02-02 00:00:00.000|1|0;"
                           "15|44259|1|2021-03-06 00:00:00.000|2|1;"
                           "16|44260|1|2021-03-07 00:00:00.000|1|0";

// 75437: the accepted documents' movements take their document's day,
// count from its last change without the milliseconds, a counted retail
// movement only the day of its own moment; the warehouses by document type
// and, in retail, by sale or return.
TEST_F(Steps75431, TheFillsStampTheMovementsByTheirDocuments)
{
    OpenBefore(75437);
    fixtures(StockDocuments);
    fixtures(StockMovements);
    runTo(75437);
    EXPECT_EQ(value(StampsSql), Stamps);
}

// A failing key range stops 75437 in its third fill; the rerun goes on
// from there and ends as a run without the failure.
TEST_F(Steps75431, TheFillsRunAgainAfterAFailure)
{
    OpenBefore(75437);
    fixtures(StockDocuments);
    fixtures(StockMovements);
    db->InjectError(50000, 1, QStringLiteral("doc.DM_DOC_TYPE_ID in (1, 3, 12)"));
    const stepdb::TChainRun failed = RunTo(75437);
    ASSERT_FALSE(failed.Ok);
    EXPECT_TRUE(failed.Error.contains(QStringLiteral("Error table update on table [DM_TRANSFERS]")))
        << failed.Error.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 75436);
    EXPECT_EQ(value("select count(*) from DM_TRANSFERS where TRANSFER_ACCEPTED_DATE is not null"), "4");
    EXPECT_EQ(value("select count(*) from DM_TRANSFERS where TRANSFER_WH_IN is not null"), "0");
    runTo(75437);
    EXPECT_EQ(value(StampsSql), Stamps);
}

// 75439 failing on its second script leaves the first procedure; the
// rerun makes both again and grants them.
TEST_F(Steps75431, TheBalanceChecksRunAgainAfterAFailedSecondScript)
{
    OpenBefore(75439);
    db->InjectError(50000, 1, QStringLiteral("CREATE PROCEDURE dbo.dm_CheckBalanceAfterDoc"));
    const stepdb::TChainRun failed = RunTo(75439);
    ASSERT_FALSE(failed.Ok);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 75438);
    EXPECT_EQ(value("select count(*) from sysobjects where name = 'dm_CheckBalanceAfterTransfer'"), "1");
    runTo(75439);
    EXPECT_EQ(value("select count(*) from sysobjects where name in ('dm_CheckBalanceAfterTransfer', "
                    "'dm_CheckBalanceAfterDoc') and OBJECTPROPERTY(id, N'IsProcedure') = 1"),
              "2");
}

// ------------------------------------------------------------ the insurance number

// TrimNumericCode keeps the digits in their order; ParseLangString gives a
// language's part of a text; both as the web services call them.
TEST_F(Steps75431, TheCleaningAndLanguageFunctions)
{
    OpenAt(75454);
    const struct
    {
        const char *call, *result;
    } cases[] = {
        {"dbo.TrimNumericCode('123-456-789 01')", "12345678901"},
        {"dbo.TrimNumericCode(' 1a2 b3 ')", "123"},
        {"dbo.TrimNumericCode('')", ""},
        {"dbo.TrimNumericCode('no digits')", ""},
        {"dbo.TrimNumericCode(null)", ""},
        {"dbo.ParseLangString('#rus#Привет#eng#Hello', 'eng')", "Hello"},
        {"dbo.ParseLangString('#rus#Привет#eng#Hello', '')", "Привет"},
        {"dbo.ParseLangString('#rus#Привет#eng#Hello', null)", "Привет"},
        {"dbo.ParseLangString('#rus#Привет#eng#Hello', 'fra')", "#rus#Привет#eng#Hello"},
        {"dbo.ParseLangString('#eng#Hello#rus#Привет', 'rus')", "Привет"},
        {"dbo.ParseLangString('plain text', 'eng')", "plain text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(value(QStringLiteral("select %1").arg(QString::fromUtf8(c.call))), c.result);
    }
}

// The copies follow the number on insert and on a change of it, on
// patients and users; a statement that leaves the number keeps the copy.
TEST_F(Steps75431, TheTriggersKeepTheCleanedCopy)
{
    OpenAt(75448);
    for (const char *table : {"PATIENTS", "MEDECINS"}) {
        SCOPED_TRACE(table);
        const QString t = QLatin1String(table);
        const auto copy = [&] {
            return value(QStringLiteral("select SYS_SNILS from %1 where %1_ID = 7").arg(t));
        };
        exec(QStringLiteral("insert %1(%1_ID, NOM, SNILS) values (7, 'A', '123-456 789 01')").arg(t).toUtf8().constData());
        EXPECT_EQ(copy(), "12345678901");
        exec(QStringLiteral("update %1 set SNILS = '987 65' where %1_ID = 7").arg(t).toUtf8().constData());
        EXPECT_EQ(copy(), "98765");
        exec(QStringLiteral("update %1 set SYS_SNILS = 'kept' where %1_ID = 7").arg(t).toUtf8().constData());
        exec(QStringLiteral("update %1 set NOM = 'B' where %1_ID = 7").arg(t).toUtf8().constData());
        EXPECT_EQ(copy(), "kept");
        exec(QStringLiteral("update %1 set SNILS = SNILS where %1_ID = 7").arg(t).toUtf8().constData());
        EXPECT_EQ(copy(), "kept");
        exec(QStringLiteral("update %1 set SNILS = null where %1_ID = 7").arg(t).toUtf8().constData());
        EXPECT_EQ(copy(), "");
    }
}

// 75445 fills the copies of the numbers there; a failure in the users'
// fill stops it, and the rerun makes the function again and passes over
// the patients' ranges done.
TEST_F(Steps75431, TheNumbersAreCopiedAndAFailedFillRunsAgain)
{
    OpenBefore(75445);
    fixtures({"insert PATIENTS(PATIENTS_ID, SNILS) values (1, '111-222 333 44')",
              "insert PATIENTS(PATIENTS_ID, SNILS) values (2, '')",
              "insert PATIENTS(PATIENTS_ID, SNILS, SYS_SNILS) values (3, null, 'old')",
              "insert MEDECINS(MEDECINS_ID, SNILS) values (5, '55-66')"});
    db->InjectError(50000, 1, QStringLiteral("update medecins set SYS_SNILS"));
    const stepdb::TChainRun failed = RunTo(75445);
    ASSERT_FALSE(failed.Ok);
    EXPECT_TRUE(failed.Error.contains(QStringLiteral("Error table update on table [MEDECINS]")))
        << failed.Error.toStdString();
    EXPECT_EQ(value("select PATIENTS_ID, SYS_SNILS from PATIENTS where PATIENTS_ID in (1, 2, 3) order by 1"),
              "1|11122233344;2|NULL;3|old");
    // A patients' range done is passed over: a change made in between stays.
    exec("alter table PATIENTS disable trigger all update PATIENTS set SYS_SNILS = 'between' where PATIENTS_ID = 1 "
         "alter table PATIENTS enable trigger all");
    runTo(75445);
    EXPECT_EQ(value("select PATIENTS_ID, SYS_SNILS from PATIENTS where PATIENTS_ID in (1, 2, 3) order by 1"),
              "1|between;2|NULL;3|old");
    EXPECT_EQ(value("select SYS_SNILS from MEDECINS where MEDECINS_ID = 5"), "5566");
}

// pl_GetPatientID: a patient by a column, by the policy number of a
// compulsory insurance contract, the PIN compared in lower case.
TEST_F(Steps75431, ThePatientSearchOfTheWebServices)
{
    OpenAt(75445);
    fixtures({"insert PATIENTS(PATIENTS_ID, NOM, PRENOM, N_OMON) values (10, 'Petrov', 'AbC', 'A-1')",
              "insert PATIENTS(PATIENTS_ID, NOM, PRENOM, N_OMON) values (11, 'Sidorov', null, 'A-2')",
              "insert FM_CONTR(FM_CONTR_ID, CODE, INSURANCE_TYPE) values (1, 'C1', 'O')",
              "insert FM_CONTR(FM_CONTR_ID, CODE, INSURANCE_TYPE) values (2, 'C2', 'D')",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (1, 1)",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (2, 2)",
              "insert FM_CLINK_PATIENTS(FM_CLINK_PATIENTS_ID, FM_CLINK_ID, PATIENTS_ID, POLICE) values (1, 1, 10, 'P-10')",
              "insert FM_CLINK_PATIENTS(FM_CLINK_PATIENTS_ID, FM_CLINK_ID, PATIENTS_ID, POLICE) values (2, 2, 11, 'P-11')"});
    const struct
    {
        const char *name, *field, *value, *pinField, *pin, *result;
    } cases[] = {
        {"a column", "N_OMON", "A-2", "", "", "0|11"},
        {"a column with the PIN differing in case", "N_OMON", "A-1", "PRENOM", "abc", "0|10"},
        {"a wrong PIN", "N_OMON", "A-1", "PRENOM", "abd", "2|10"},
        {"an unknown value", "N_OMON", "A-3", "", "", "1|NULL"},
        {"a value that is SQL text", "N_OMON", "x' or 1=1 --", "", "", "1|NULL"},
        {"a compulsory policy", "OMS_POLICE", "P-10", "", "", "0|10"},
        {"a policy of another contract", "OMS_POLICE", "P-11", "", "", "1|NULL"},
        {"an unknown policy", "OMS_POLICE", "P-99", "", "", "1|NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(value(QStringLiteral("declare @r int, @id int, @fio varchar(200) "
                                       "exec pl_GetPatientID %1, %2, %3, %4, @r output, @id output, @fio output "
                                       "select @r, @id")
                            .arg(SqlStr(QString::fromUtf8(c.field)), SqlStr(QString::fromUtf8(c.value)),
                                 SqlStr(QString::fromUtf8(c.pinField)), SqlStr(QString::fromUtf8(c.pin)))),
                  c.result);
    }
}

// ------------------------------------------------------------ metadata

// 75441 sets the flag of the models that are no user profile, then
// declares the table with its display fields kept among its properties;
// without MODELS in the metadata it declares nothing.
TEST_F(Steps75431, TheModelsKeepTheirPropertiesWithTheDisplayFields)
{
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "MODELS known" : "MODELS unknown");
        OpenBefore(75441);
        fixtures({"insert MODELS(MODELS_ID, IS_USER_PROFILE, CAN_CREATE_MOTCONSU) values (1, null, 0)",
                  "insert MODELS(MODELS_ID, IS_USER_PROFILE, CAN_CREATE_MOTCONSU) values (2, 1, 0)"});
        exec("update METATABLE set CUSTOM = 'Label=Типы записей' + char(13) + char(10) + 'Mine=1' "
             "where TABLE_NAME = 'MODELS'");
        if (!known)
            exec("delete METAFIELD where TABLE_NAME = 'MODELS' delete METATABLE where TABLE_NAME = 'MODELS'");
        metadataChanged();
        runTo(75441);
        EXPECT_EQ(value("select MODELS_ID, cast(CAN_CREATE_MOTCONSU as int) from MODELS order by 1"), "1|1;2|0");
        EXPECT_EQ(value("select count(*) from METAFIELD where TABLE_NAME = 'MODELS' and FIELD_NAME = 'PARENTS_CAPTION'"),
                  known ? "1" : "0");
        if (known) {
            EXPECT_EQ(value("select replace(CUSTOM, char(13) + char(10), '|') from METATABLE where TABLE_NAME = 'MODELS'"),
                      "Label=Типы записей|Mine=1|ItemDisplayFields=CODE,ModeleName");
        }
    }
}

// 75444 adds the number and its copy only where the metadata lacks them.
TEST_F(Steps75431, TheNumberFieldsAreAddedWhereTheMetadataLacksThem)
{
    OpenBefore(75444);
    exec("alter table MEDECINS add SNILS varchar(30) null");
    exec("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, DATATYPE, FSIZE, FPREC, ORD, CUSTOM) "
         "select 'MEDECINS', 'SNILS', 0, 1, METATYPE, 3, 30, 0, 900, 'Label=Mine' from METAFIELD "
         "where TABLE_NAME = 'MEDECINS' and FIELD_NAME = 'NOM'");
    metadataChanged();
    runTo(75444);
    EXPECT_EQ(value("select TABLE_NAME, FIELD_NAME, replace(CUSTOM, char(13) + char(10), '|') from METAFIELD "
                    "where FIELD_NAME in ('SNILS', 'SYS_SNILS') order by 1, 2"),
              "MEDECINS|SNILS|Label=Mine;"
              "MEDECINS|SYS_SNILS|System=T|CanModify=F|CanEdit=F|LockFormula=F|IsVisible=F|MdGloss=F|VxType=$V01|Label=СНИЛС (ID);"
              "PATIENTS|SNILS|System=T|CanModify=F|CanEdit=T|LockFormula=F|IsVisible=T|MdGloss=F|VxType=$V01|Label=СНИЛС;"
              "PATIENTS|SYS_SNILS|System=T|CanModify=F|CanEdit=F|LockFormula=F|IsVisible=F|MdGloss=F|VxType=$V01|Label=СНИЛС (ID)");
    EXPECT_EQ(value("select count(*) from sysindexes where name = 'idxSYS_SNILS'"), "2");
}

// ------------------------------------------------------------ reservations

// Reservation 1 with a place and two beds.
const std::vector<const char *> Reservation = {
    "insert MEDECINS(MEDECINS_ID, NOM) values (901, 'U')", "insert HO_RESERV_TYPE(HO_RESERV_TYPE_ID) values (901)",
    "insert HO_BED(HO_BED_ID, READY) values (1, 'Y')", "insert HO_BED(HO_BED_ID, READY) values (2, 'Y')",
    "insert HO_BED(HO_BED_ID, READY) values (3, 'Y')",
    "insert HO_RESERV(HO_RESERV_ID, RES_STATE, PLANNED_FROM_DATE, PLANNED_TO_DATE) values "
    "(1, 'R', '2030-01-10', '2030-01-20')",
    "insert HO_RESDET(HO_RESDET_ID, HO_RESERV_ID) values (1, 1)",
    "insert HO_RESDET_BEDS(HO_RESDET_BEDS_ID, HO_RESDET_ID, HO_BED_ID) values (1, 1, 1)",
    "insert HO_RESDET_BEDS(HO_RESDET_BEDS_ID, HO_RESDET_ID, HO_BED_ID) values (2, 1, 2)"};

// From 75457: a new reservation and a change of its planned or actual
// dates give the effective dates; a direct change of them is refused; a
// reservation turned current makes its beds not ready.  Each statement
// acts once.
TEST_F(Steps75431, TheReservationsKeepTheirEffectiveDates)
{
    OpenAt(75457);
    fixtures(Reservation);
    const auto dates = [this](int id) {
        return value(QStringLiteral("select convert(varchar(10), FROM_DATE, 120), convert(varchar(10), TO_DATE, 120) "
                                    "from HO_RESERV where HO_RESERV_ID = %1").arg(id));
    };
    exec("update HO_RESERV set PLANNED_FROM_DATE = '2030-01-11' where HO_RESERV_ID = 1");
    EXPECT_EQ(dates(1), "2030-01-11|2030-01-20");
    exec("update HO_RESERV set ARRIVE_DATE = '2030-01-12', DEPART_DATE = '2030-01-19' where HO_RESERV_ID = 1");
    EXPECT_EQ(dates(1), "2030-01-12|2030-01-19");
    exec("update HO_RESERV set ARRIVE_DATE = null where HO_RESERV_ID = 1");
    EXPECT_EQ(dates(1), "2030-01-11|2030-01-19");
    EXPECT_NE(failure("update HO_RESERV set FROM_DATE = '2030-02-01' where HO_RESERV_ID = 1")
                  .find("attempt to update FROM_DATE directly."),
              std::string::npos);
    EXPECT_NE(failure("update HO_RESERV set TO_DATE = '2030-02-01' where HO_RESERV_ID = 1")
                  .find("attempt to update TO_DATE directly."),
              std::string::npos);
    EXPECT_EQ(dates(1), "2030-01-11|2030-01-19");
    exec("update HO_RESERV set RES_STATE = 'D' where HO_RESERV_ID = 1");
    EXPECT_EQ(value("select HO_BED_ID, READY from HO_BED order by 1"), "1|N;2|N;3|Y");
    // A new reservation through the insert section.
    const std::string inserted = failure(
        "insert HO_RESERV(HO_RESERV_ID, RES_STATE, PLANNED_FROM_DATE, PLANNED_TO_DATE, DEPART_DATE, HO_RESERV_TYPE_ID, "
        "MEDECINS_CR_ID, MEDECINS_MODIFY_ID, CREATION_DATE, MODIFY_DATE, VALID_TILL, RESERV_NUM) "
        "values (2, 'D', '2030-03-01', '2030-03-05', '2030-03-04', 901, 901, 901, '2030-01-01', '2030-01-01', '2030-01-01', '2')");
    EXPECT_EQ(inserted, "");
    EXPECT_EQ(dates(2), "2030-03-01|2030-03-04");
    EXPECT_EQ(dates(2), "2030-03-01|2030-03-04");
}

// 75456 installs both sections, or the insert section alone when another
// series made the update section (72452); its update section refuses the
// dates its own statements write.
TEST_F(Steps75431, TheFirstSectionsHonourTheOtherSeries)
{
    for (const bool other : {false, true}) {
        SCOPED_TRACE(other ? "72452 recorded" : "72452 not recorded");
        OpenBefore(75456);
        const std::string before = value("select UPDATE_BODY from METATABLE where TABLE_NAME = 'HO_RESERV'");
        if (other)
            record(72452);
        runTo(75456);
        const std::string after = value("select UPDATE_BODY from METATABLE where TABLE_NAME = 'HO_RESERV'");
        EXPECT_EQ(after == before, other);
        EXPECT_NE(value("select INSERT_BODY from METATABLE where TABLE_NAME = 'HO_RESERV'").find("End of custom trigger"),
                  std::string::npos);
        fixtures(Reservation);
        const std::string refused = failure("update HO_RESERV set PLANNED_FROM_DATE = '2030-01-11'");
        EXPECT_EQ(refused.find("attempt to update FROM_DATE directly.") != std::string::npos, !other) << refused;
    }
}

// ------------------------------------------------------------ directions, bills, counters

// 75460: appointment rows that lose their response record are active
// again, a cancelled one and one without a state left; the direction's
// counter of done rows moves once for the statement.
TEST_F(Steps75431, RowsLosingTheirResponseAreActiveAgain)
{
    OpenAt(75460);
    fixtures({"insert PATDIREC(PATDIREC_ID, QUANTITY, QUANTITY_DONE, QUANTITY_CANCEL) values (1, 3, 2, 1)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, MOTCONSU_RESP_ID) values (1, 1, 1, null)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, MOTCONSU_RESP_ID) values (2, 1, 2, null)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, MOTCONSU_RESP_ID) values (3, 1, null, null)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, MOTCONSU_RESP_ID) values (4, 1, 1, null)"});
    exec("alter table DIR_ANSW disable trigger all update DIR_ANSW set MOTCONSU_RESP_ID = 5 "
         "alter table DIR_ANSW enable trigger all");
    exec("update DIR_ANSW set MOTCONSU_RESP_ID = null where DIR_ANSW_ID in (1, 2, 3)");
    EXPECT_EQ(value("select DIR_ANSW_ID, ANSW_STATE, MOTCONSU_RESP_ID from DIR_ANSW order by 1"),
              "1|0|NULL;2|2|NULL;3|NULL|NULL;4|1|5");
    EXPECT_EQ(value("select QUANTITY_DONE, QUANTITY_CANCEL from PATDIREC where PATDIREC_ID = 1"), "1|1");
}

// 75434: a bill unbound from its record loses doctor and departments when
// an appointment row of another doctor's direction holds it, else keeps
// them (75430 cleared every bill of the record's own doctor).
TEST_F(Steps75431, ABillOfAnotherDoctorsDirectionLosesItsDoctor)
{
    for (const int step : {75433, 75434}) {
        SCOPED_TRACE(step);
        OpenAt(step);
        fixtures({"insert MEDECINS(MEDECINS_ID, NOM) values (907, 'A')", "insert MEDECINS(MEDECINS_ID, NOM) values (908, 'B')",
                  "insert MOTCONSU(MOTCONSU_ID, MEDECINS_ID) values (5, 907)",
                  "insert PATDIREC(PATDIREC_ID, MEDECINS_ID) values (1, 908)",
                  "insert PATDIREC(PATDIREC_ID, MEDECINS_ID) values (2, 907)",
                  "insert FM_BILL(FM_BILL_ID, MOTCONSU_ID, MEDECINS1_ID, FM_DEP_ID, MEDDEP_ID) values (1, 5, 907, null, null)",
                  "insert FM_BILL(FM_BILL_ID, MOTCONSU_ID, MEDECINS1_ID, FM_DEP_ID, MEDDEP_ID) values (2, 5, 907, null, null)",
                  "insert FM_BILL(FM_BILL_ID, MOTCONSU_ID, MEDECINS1_ID, FM_DEP_ID, MEDDEP_ID) values (3, 5, 907, null, null)",
                  "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, FM_BILL_ID) values (1, 1, 1)",
                  "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, FM_BILL_ID) values (2, 2, 2)"});
        exec("update FM_BILL set MOTCONSU_ID = null");
        EXPECT_EQ(value("select FM_BILL_ID, MEDECINS1_ID from FM_BILL order by 1"),
                  step == 75433 ? "1|NULL;2|NULL;3|NULL" : "1|NULL;2|907;3|907");
    }
}

// 75467 makes each counter only when its key name is missing.
TEST_F(Steps75431, TheCountersAreMadeWhereMissing)
{
    OpenBefore(75467);
    exec("insert COUNTERS(COUNTERS_ID, NAME, KEY_NAME, TEMPLATE, IS_SYSTEM) values (999001, 'Mine', "
         "'ActFactoryDocNum', 'A-%VALUE%', 0)");
    runTo(75467);
    EXPECT_EQ(value("select NAME, KEY_NAME, TEMPLATE, cast(IS_SYSTEM as int) from COUNTERS "
                    "where KEY_NAME like '%FactoryDocNum' order by 2"),
              "Mine|ActFactoryDocNum|A-%VALUE%|0;IncomeFactoryDocNum|IncomeFactoryDocNum|%VALUE%|1");
}

// ------------------------------------------------------------ the appointment notice

// The notice of 75469 at the server's time set by the case, on Tuesday
// 2030-05-14: 24 hours ahead, quiet from 22:00 to 09:00; the doctor
// IVANOV's subject "Therapist", the exam "Consultation"; patient 10 takes
// messages, patient 11 does not.  Appointments ("key, patient, 'start'",
// the day and time of the start) go in or change with the triggers on.
TEST_F(Steps75431, TheNoticeOfAnAppointmentAtTheServersTime)
{
    const char *const Template = "%ActionName%/%MedecinName%/%SpecName%/%ExamName%/%ExamTime%";
    const struct
    {
        const char *name, *now, *from, *to;
        std::vector<const char *> statements;
        const char *messages; // patient|sending time|text|appointment, in key order
    } cases[] = {
        {"the day after tomorrow, 24 hours ahead", "2030-05-14 15:00", "22:00", "09:00",
         {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START) values (1, 10, '2030-05-16 10:00')"},
         "10|2030-05-15 10:00|Новая запись/IVANOV/Therapist/Consultation/16.05.30 10:00|1"},
        {"tomorrow", "2030-05-14 15:00", "22:00", "09:00",
         {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START) values (1, 10, '2030-05-15 10:00')"}, ""},
        {"the reminder falling in the quiet period goes at its start, the day before", "2030-05-14 15:00", "22:00",
         "09:00", {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START) values (1, 10, '2030-05-17 08:00')"},
         "10|2030-05-15 22:00|Новая запись/IVANOV/Therapist/Consultation/17.05.30 08:00|1"},
        {"a cancellation at 15:00", "2030-05-14 15:00", "22:00", "09:00",
         {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START) values (1, 10, '2030-05-20 10:00')",
          "update PLANNING set CANCELLED = 1 where PLANNING_ID = 1"},
         "10|2030-05-14 15:00|Запись отменена/IVANOV/Therapist/Consultation/20.05.30 10:00|1"},
        {"a cancellation at 23:00", "2030-05-14 23:00", "22:00", "09:00",
         {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START) values (1, 10, '2030-05-20 10:00')",
          "update PLANNING set CANCELLED = 1 where PLANNING_ID = 1"},
         "10|2030-05-15 09:00|Запись отменена/IVANOV/Therapist/Consultation/20.05.30 10:00|1"},
        {"a cancellation at 03:00", "2030-05-14 03:00", "22:00", "09:00",
         {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START) values (1, 10, '2030-05-20 10:00')",
          "update PLANNING set STATUS = 1 where PLANNING_ID = 1"},
         "10|2030-05-15 09:00|Запись отменена/IVANOV/Therapist/Consultation/20.05.30 10:00|1"},
        {"a cancellation of tomorrow's appointment is sent", "2030-05-14 15:00", "22:00", "09:00",
         {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START, CANCELLED) values (1, 10, '2030-05-15 10:00', 1)"},
         "10|2030-05-14 15:00|Запись отменена/IVANOV/Therapist/Consultation/15.05.30 10:00|1"},
        {"a quiet period within the day, a cancellation inside it", "2030-05-14 15:00", "12:00", "16:00",
         {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START, CANCELLED) values (1, 10, '2030-05-20 10:00', 1)"},
         "10|2030-05-14 16:00|Запись отменена/IVANOV/Therapist/Consultation/20.05.30 10:00|1"},
        {"a quiet period within the day, a reminder inside it", "2030-05-14 15:00", "12:00", "16:00",
         {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START) values (1, 10, '2030-05-20 13:00')"},
         "10|2030-05-19 12:00|Новая запись/IVANOV/Therapist/Consultation/20.05.30 13:00|1"},
        {"equal bounds change nothing", "2030-05-14 15:00", "09:00", "09:00",
         {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START) values (1, 10, '2030-05-20 09:00')"},
         "10|2030-05-19 09:00|Новая запись/IVANOV/Therapist/Consultation/20.05.30 09:00|1"},
        {"two appointments in one statement", "2030-05-14 15:00", "22:00", "09:00",
         {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START) values (1, 10, '2030-05-20 10:00')",
          "insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START) values (2, 10, '2030-05-21 11:30')",
          "update PLANNING set STATUS = 1 where PLANNING_ID in (1, 2)"},
         "10|2030-05-14 15:00|Запись отменена/IVANOV/Therapist/Consultation/20.05.30 10:00|1;"
         "10|2030-05-14 15:00|Запись отменена/IVANOV/Therapist/Consultation/21.05.30 11:30|2"},
        {"a patient who takes no messages", "2030-05-14 15:00", "22:00", "09:00",
         {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START) values (1, 11, '2030-05-20 10:00')"}, ""},
        {"a confirmation", "2030-05-14 15:00", "22:00", "09:00",
         {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START, NOT_ACCEPTED) values (1, 10, '2030-05-20 10:00', 1)",
          "update PLANNING set NOT_ACCEPTED = 0 where PLANNING_ID = 1"},
         "10|2030-05-19 10:00|Запись подтверждена/IVANOV/Therapist/Consultation/20.05.30 10:00|1"},
        {"a change updates the pending message", "2030-05-14 15:00", "22:00", "09:00",
         {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START) values (1, 10, '2030-05-20 10:00')",
          "update PLANNING set DATE_START = '2030-05-21 12:00' where PLANNING_ID = 1"},
         "10|2030-05-20 12:00|Запись изменена/IVANOV/Therapist/Consultation/21.05.30 12:00|1"},
        {"a statement touching no listed column", "2030-05-14 15:00", "22:00", "09:00",
         {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START) values (1, 10, '2030-05-20 10:00')",
          "update SMS_MESSAGES set BODY = 'kept'", "update PLANNING set NOM = 'X' where PLANNING_ID = 1"},
         "10|2030-05-19 10:00|kept|1"},
        {"a past appointment", "2030-05-14 15:00", "22:00", "09:00",
         {"insert PLANNING(PLANNING_ID, PATIENTS_ID, DATE_START) values (1, 10, '2030-05-14 10:00')"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenAt(LastStep);
        fixtures({"insert SEND_SMS_RULES(SEND_SMS_RULES_ID, CCODE, AL) values (1, '7', '11')",
                  "insert MEDECINS(MEDECINS_ID, NOM) values (903, 'IVANOV')",
                  "insert PATIENTS(PATIENTS_ID, MOBIL_TELEFON, NOT_SEND_SMS) values (10, '74951234567', 0)",
                  "insert PATIENTS(PATIENTS_ID, MOBIL_TELEFON, NOT_SEND_SMS) values (11, '74951234567', 1)",
                  "insert PL_SUBJ(PL_SUBJ_ID, NAME, MEDECINS_ID) values (30, 'Therapist', 903)",
                  "insert PL_EXAM(PL_EXAM_ID, NAME) values (20, 'Consultation')"});
        access.ExecSQL(QStringLiteral("update CALL_CENTER_PARAMS set AUTO_SMS_REM_ON_RECEPTION = 1, "
                                      "SEND_SMS_FOR_N_HOURS = 24, NOT_SEND_SMS_FROM_TIME = '2001-02-03 %1', "
                                      "NOT_SEND_SMS_TO_TIME = '2001-02-03 %2', SMS_TEMPLATE = %3")
                           .arg(QLatin1String(c.from), QLatin1String(c.to), SqlStr(QString::fromUtf8(Template))));
        db->SetClock(QDateTime::fromString(QLatin1String(c.now), QStringLiteral("yyyy-MM-dd HH:mm")));
        for (const char *statement : c.statements) {
            QString sql = QString::fromUtf8(statement);
            // Every appointment of subject 30 and exam 20.
            sql.replace(QStringLiteral("PLANNING(PLANNING_ID,"), QStringLiteral("PLANNING(PL_SUBJ_ID, PL_EXAM_ID, PLANNING_ID,"))
                .replace(QStringLiteral("values ("), QStringLiteral("values (30, 20, "));
            access.ExecSQL(sql);
        }
        EXPECT_EQ(value("select PATIENTS_ID, convert(varchar(16), SENDED_DATETIME, 120), BODY, REC_ID from SMS_MESSAGES "
                        "where REC_TYPE = 'PLANNING_AUTO_NOTIFY' order by REC_ID"),
                  c.messages);
        db->SetClock(QDateTime());
    }
}

// ------------------------------------------------------------ another server

// 75441's update of the models is SQL Server's: another server refuses it.
TEST_F(Steps75431, SqlServerWorkOnAnotherServer)
{
    const QStringList messages = messagesOnOracle({QStringLiteral("SetVersion75441")});
    EXPECT_EQ(messages.value(0), QStringLiteral("Oracle sql not supported."));
}

} // namespace test_steps_75431_cpp
