// The DATABASE steps from 75177 on: the schema they leave, their guards,
// the debt texts in their three versions, RenderServ, the week's days off,
// the right on code templates in every profile, the risks copied from the
// external organisations and the payment sections.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/rights/rtdomainschema.h"
#include "orv_lib/rights/rtprofile.h"

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_75177_cpp {

constexpr int LastStep = 75200;

class Steps75177 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    // The two outputs of a debt procedure, joined by '|'.
    std::string debts(const char *procedure, int patient, const char *date)
    {
        return value(QStringLiteral("declare @s varchar(255), @d varchar(255)\r\nexec %1 %2, '%3', @s output, "
                                    "@d output\r\nselect @s, @d")
                         .arg(QLatin1String(procedure))
                         .arg(patient)
                         .arg(QLatin1String(date)));
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps75177, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(75177);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75177 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {"CP_STANDART_MNN", "CP_STANDART_SERV", "DATA_MOTCONSU_BILLDET", "DM_DOC",
                                "DM_MED_COSTS",    "DM_TRANSFERS",     "DM_TRANSFER_COSTS",     "FM_ACCOUNT_TRAN",
                                "FM_CLINK_CODES",  "FM_CL_RISKS",      "FM_CL_RISK_ORGS",       "FM_CP_RISKS",
                                "FM_CP_RISK_ORGS", "FM_ORG",           "FM_PAYMENTS",           "HO_ROOMCLASS",
                                "IMPORT_LOG",      "LAB_QC_CM",        "MEDECINS",              "MEDIVALS",
                                "MODELS",          "PATDIREC_DRUGS",   "WEEK_DAYS_OFF",         "WORKING_DATES"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75177_schema.txt"));
    EXPECT_EQ(value("select count(*) from sysobjects where name = 'IMPORT_PATCLINK_LOG'"), "0");
    EXPECT_EQ(value("select DM_DOC_TYPE_ID, LABEL from DM_DOC_TYPE where DM_DOC_TYPE_ID in (12, 13) order by 1"),
              "12|Приход по производству;13|Акт списания в производство");
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// 75187's index and procedures have guards of their own; 75180 fills only
// an empty table.
TEST_F(Steps75177, TheGuardsPassTheirPartsOver)
{
    const char *index = "select count(*) from sysindexes where id = object_id('FM_ORG') and name = 'idxPATIENTS_ID'";
    const char *nolock = "select count(*) from syscomments where id = object_id('GetPatientFizDebtStr') and text like "
                         "'%NOLOCK%'";
    const struct
    {
        const char *name;
        int alias;
        const char *index, *procedures;
    } cases[] = {
        {"no guard", 0, "1", "1"},
        {"71250", 71250, "0", "1"},
        {"72278", 72278, "0", "1"},
        {"72362", 72362, "1", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(75187);
        if (c.alias)
            record(c.alias);
        runTo(75187);
        EXPECT_EQ(value(index), c.index);
        EXPECT_EQ(value(nolock), c.procedures);
    }
    for (bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "a filled table" : "an empty table");
        OpenBefore(75180);
        if (filled)
            fixture("insert WEEK_DAYS_OFF(WEEK_DAYS_OFF_ID, MONDAY, SUNDAY) values (7, 1, 0)");
        runTo(75180);
        EXPECT_EQ(value("select MONDAY, TUESDAY, WEDNESDAY, THURSDAY, FRIDAY, SATURDAY, SUNDAY from WEEK_DAYS_OFF"),
                  filled ? "True|NULL|NULL|NULL|NULL|NULL|False" : "False|False|False|False|False|True|True");
    }
}

// ------------------------------------------------------------ debts and rendered lines

// Patient 1 owes on own bills, paid by the patient or by organisation 70
// standing for the patient, on a contract with payment control (DMS) and
// one without (FREE); bill 2 is patient 2's, paid by organisation 70.
// Prepaid line 2 counts from 2030-06-01, the 'Z' service never, and the
// EUR share is paid in full.
TEST_F(Steps75177, TheDebtTextsInEachVersion)
{
    OpenBefore(75177);
    runTo(75177);
    fixtures({"insert FM_DEVISE(FM_DEVISE_ID, ABBRNAME) values (1, 'RUB')",
              "insert FM_DEVISE(FM_DEVISE_ID, ABBRNAME) values (2, 'EUR')",
              "insert FM_CONTR(FM_CONTR_ID, CODE, CONTROL_PAYMENTS) values (5, 'DMS', 1)",
              "insert FM_CONTR(FM_CONTR_ID, CODE, CONTROL_PAYMENTS) values (6, 'FREE', 0)",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (50, 5)",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (60, 6)",
              "insert FM_ORG(FM_ORG_ID, PATIENTS_ID) values (70, 1)",
              "insert FM_SERV(FM_SERV_ID, SERV_TYPE) values (9, 'Z')",
              "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_DEVISE_ID) values (1, 'V', 1)",
              "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_DEVISE_ID) values (2, 'V', 2)",
              "insert FM_BILL(FM_BILL_ID, PATIENTS_ID) values (1, 1)",
              "insert FM_BILL(FM_BILL_ID, PATIENTS_ID) values (2, 2)",
              "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID) values (1, 1)",
              "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, IS_PREPAID, DATE_FROM) values (2, 1, 1, '2030-06-01')",
              "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID) values (3, 1, 9)",
              "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID) values (4, 2)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, PATIENTS_ID, INVOICE_AMOUNT, "
              "CANCEL) values (1, 1, 1, 1, 10, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, PATIENTS_ID, FM_CLINK_ID, "
              "INVOICE_AMOUNT, CANCEL) values (2, 1, 1, 1, 60, 20, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, FM_ORG_ID, FM_CLINK_ID, "
              "INVOICE_AMOUNT, CANCEL) values (3, 1, 1, 70, 50, 30, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, FM_ORG_ID, FM_CLINK_ID, "
              "INVOICE_AMOUNT, CANCEL) values (4, 4, 1, 70, 50, 40, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, PATIENTS_ID, INVOICE_AMOUNT, "
              "CANCEL) values (5, 2, 1, 1, 100, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, PATIENTS_ID, INVOICE_AMOUNT, "
              "CANCEL) values (6, 3, 1, 1, 1000, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, PATIENTS_ID, INVOICE_AMOUNT, "
              "CANCEL) values (7, 1, 2, 1, 8, 0)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (1, 3, "
              "30, 0, 0)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (2, 7, "
              "9, 1, 0)"});
    const struct
    {
        int version;
        const char *procedure;
        int patient;
        const char *date, *expected;
    } cases[] = {
        {75177, "GetPatientPatDebtStr", 1, "2030-01-01", "BY_PATIENT - 10.00 RUB, FREE - 20.00 RUB|0-10.00-1;6-20.00-1"},
        {75177, "GetPatientPatDebtStr", 1, "2031-01-01", "BY_PATIENT - 110.00 RUB, FREE - 20.00 RUB|0-110.00-1;6-20.00-1"},
        {75177, "GetPatientPatDebtStr", 2, "2031-01-01", "|"},
        {75177, "GetPatientFizDebtStr", 1, "2031-01-01", "DMS - 40.00 RUB|5-40.00-1"},
        {75177, "GetPatientFizDebtStr", 2, "2031-01-01", "DMS - 40.00 RUB|5-40.00-1"},
        {75177, "GetPatientFizDebtStr", 3, "2031-01-01", "|"},
        {75186, "GetPatientPatDebtStr", 1, "2030-01-01", "BY_PATIENT - 30.00 RUB|0-30.00-1"},
        {75186, "GetPatientPatDebtStr", 1, "2031-01-01", "BY_PATIENT - 130.00 RUB|0-130.00-1"},
        {75186, "GetPatientFizDebtStr", 1, "2031-01-01", "DMS - 10.00 RUB|5-10.00-1"},
        {75186, "GetPatientFizDebtStr", 2, "2031-01-01", "|"},
        {75187, "GetPatientPatDebtStr", 1, "2031-01-01", "BY_PATIENT - 130.00 RUB|0-130.00-1"},
        {75187, "GetPatientFizDebtStr", 1, "2031-01-01", "DMS - 40.00 RUB|5-40.00-1"},
    };
    int version = 75177;
    for (const auto &c : cases) {
        if (c.version != version)
            runTo(version = c.version);
        SCOPED_TRACE(std::to_string(c.version) + " " + c.procedure + " " + std::to_string(c.patient) + " " + c.date);
        EXPECT_EQ(debts(c.procedure, c.patient, c.date), c.expected);
    }
}

TEST_F(Steps75177, RenderServMarksALineByItsUnpaidShares)
{
    OpenBefore(75177);
    runTo(75177);
    fixtures({"insert FM_CONTR(FM_CONTR_ID, CODE, CONTROL_PAYMENTS) values (5, 'DMS', 1)",
              "insert FM_CONTR(FM_CONTR_ID, CODE, CONTROL_PAYMENTS) values (6, 'FREE', 0)",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (50, 5)",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (60, 6)",
              "insert FM_ORG(FM_ORG_ID, CODE) values (70, 'O70')"});
    const struct
    {
        const char *name, *force, *share;
        int rendered;
    } cases[] = {
        {"forced", "1", "PATIENTS_ID, PRICE, IS_PAY_FULL) values (%1, %1, 1, 10, 0", 1},
        {"unpaid under payment control", "0", "FM_ORG_ID, FM_CLINK_ID, PRICE, IS_PAY_FULL) values (%1, %1, 70, 50, 10, 0", 0},
        {"unpaid, paid by the patient", "null", "PATIENTS_ID, PRICE) values (%1, %1, 1, 10", 0},
        {"paid in full", "0", "PATIENTS_ID, PRICE, IS_PAY_FULL) values (%1, %1, 1, 10, 1", 1},
        {"price 0", "0", "PATIENTS_ID, PRICE, IS_PAY_FULL) values (%1, %1, 1, 0, 0", 1},
        {"without payment control", "0", "FM_ORG_ID, FM_CLINK_ID, PRICE, IS_PAY_FULL) values (%1, %1, 70, 60, 10, 0", 1},
        {"without shares", "0", nullptr, 1},
    };
    int line = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++line;
        insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FORCE_RENDERED,RENDERED"),
               QStringLiteral("%1,%2,%3").arg(line).arg(QLatin1String(c.force)).arg(1 - c.rendered));
        if (c.share)
            fixture((QStringLiteral("insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, ") +
                     QString::fromLatin1(c.share).arg(line) + QStringLiteral(")"))
                        .toUtf8()
                        .constData());
        access.ExecSQL(QStringLiteral("exec RenderServ %1").arg(line));
        EXPECT_EQ(value(QStringLiteral("select RENDERED from FM_BILLDET where FM_BILLDET_ID = %1").arg(line)),
                  c.rendered ? "True" : "False");
    }
}

// ------------------------------------------------------------ profiles and risks

// Role 1 has contracts at level 2; user 10 its own level 3, user 11 the
// role's, user 12 a role that is missing.
TEST_F(Steps75177, TheCodeTemplateRightFollowsTheContractRight)
{
    const QString from = QStringLiteral("fmOrgDog"), to = QStringLiteral("fmDictClinkCodes");
    OpenBefore(75188);
    RegisterDomainRightsSchema();
    const QByteArray role = roleRightsText(1, from, 2);
    insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,DATA"), QStringLiteral("1,") + sqlBytes(role));
    insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
           QStringLiteral("10,10,1,") + sqlBytes(userRightsText(10, 1, role, from, 3)));
    insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
           QStringLiteral("11,11,1,") + sqlBytes(userRightsText(11, 1, role, from, -1)));
    const QByteArray orphan = userRightsText(12, 99, role, from, 4);
    insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
           QStringLiteral("12,12,99,") + sqlBytes(orphan));
    const stepdb::TChainRun run = RunTo(75188);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("Роль [99] пользователя не найдена"))) << run.Log.toStdString();
    auto data = [&](const QString &sql) { return test_support::Value(access, sql).toByteArray(); };
    const QByteArray stored = data(QStringLiteral("select DATA from RT_ROLE where RT_ROLE_ID = 1"));
    TRTProfile r(QStringLiteral("RT_ROLE"));
    r.SetId(1);
    r.LoadFromText(stored);
    EXPECT_EQ(r.GetValue(to)->AsEnum(), 2);
    for (const auto &[id, level] : {std::pair{10, 3}, std::pair{11, 2}}) {
        TRTUserProfile p(QStringLiteral("RT_ROLE"));
        p.SetUserId(id);
        p.SetRoleId(1);
        p.LoadFromText(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = %1").arg(id)), QByteArray());
        EXPECT_EQ(p.GetValue(to)->AsEnum(), level) << "user " << id;
    }
    EXPECT_EQ(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = 12")), orphan);
}

// Programme 1 shares risk type 1 among organisations 70 and 71, has risk
// type 2 with 70; attachment 10 has its own organisations, attachment 11
// not.
TEST_F(Steps75177, TheRisksAreCopiedOncePerPairWithEachOrganisation)
{
    OpenBefore(75190);
    fixtures({"insert FM_RISK_TYPE(FM_RISK_TYPE_ID, CODE) values (1, 'R1')",
              "insert FM_RISK_TYPE(FM_RISK_TYPE_ID, CODE) values (2, 'R2')",
              "insert FM_ORG(FM_ORG_ID, CODE) values (70, 'O70')", "insert FM_ORG(FM_ORG_ID, CODE) values (71, 'O71')",
              "insert FM_CLINK(FM_CLINK_ID) values (1)",
              "insert FM_CLINK_EXTORG(FM_CLINK_EXTORG_ID, FM_CLINK_ID, FM_ORG_ID, FM_RISK_TYPE_ID) values (1, 1, 70, 1)",
              "insert FM_CLINK_EXTORG(FM_CLINK_EXTORG_ID, FM_CLINK_ID, FM_ORG_ID, FM_RISK_TYPE_ID) values (2, 1, 71, 1)",
              "insert FM_CLINK_EXTORG(FM_CLINK_EXTORG_ID, FM_CLINK_ID, FM_ORG_ID, FM_RISK_TYPE_ID) values (3, 1, 70, 2)",
              "insert FM_CLINK_PATIENTS(FM_CLINK_PATIENTS_ID, FM_CLINK_ID, FORCED_EXTORGS) values (10, 1, 1)",
              "insert FM_CLINK_PATIENTS(FM_CLINK_PATIENTS_ID, FM_CLINK_ID, FORCED_EXTORGS) values (11, 1, 0)",
              "insert FM_CLINK_PATIENTS_EXTORG(FM_CLINK_PATIENTS_EXTORG_ID, FM_CLINK_PATIENTS_ID, FM_ORG_ID, "
              "FM_RISK_TYPE_ID) values (1, 10, 70, 2)",
              "insert FM_CLINK_PATIENTS_EXTORG(FM_CLINK_PATIENTS_EXTORG_ID, FM_CLINK_PATIENTS_ID, FM_ORG_ID, "
              "FM_RISK_TYPE_ID) values (2, 10, 71, 2)",
              "insert FM_CLINK_PATIENTS_EXTORG(FM_CLINK_PATIENTS_EXTORG_ID, FM_CLINK_PATIENTS_ID, FM_ORG_ID, "
              "FM_RISK_TYPE_ID) values (3, 11, 70, 1)"});
    runTo(75190);
    EXPECT_EQ(value("select R.FM_CLINK_ID, R.FM_RISK_TYPE_ID, O.FM_ORG_ID from FM_CL_RISKS R join FM_CL_RISK_ORGS O "
                    "on O.FM_CL_RISKS_ID = R.FM_CL_RISKS_ID order by 1, 2, 3"),
              "1|1|70;1|1|71;1|2|70");
    EXPECT_EQ(value("select count(*) from FM_CL_RISKS"), "2");
    EXPECT_EQ(value("select R.FM_CLINK_PATIENTS_ID, R.FM_RISK_TYPE_ID, O.FM_ORG_ID from FM_CP_RISKS R join "
                    "FM_CP_RISK_ORGS O on O.FM_CP_RISKS_ID = R.FM_CP_RISKS_ID order by 1, 2, 3"),
              "10|2|70;10|2|71");
    EXPECT_EQ(value("select count(*) from FM_CP_RISKS"), "1");
}

// ------------------------------------------------------------ payments

// A refund (payment 2 of main payment 1) raises the main payment's undone
// amount once and marks the line; its deletion takes it back.  Two retail
// lines of one lot deleted with their payments give their stock back as
// one sum.
TEST_F(Steps75177, ThePaymentSectionsActOncePerStatement)
{
    OpenBefore(75191);
    runTo(75191);
    fixtures({"insert FM_BILLDET(FM_BILLDET_ID, RENDERED) values (1, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, PATIENTS_ID, PRICE, INVOICE_AMOUNT) values (1, "
              "1, 1, 30, 30)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, WODOLG) values (1, 1, 30, 0)"});
    fixture("insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, MAIN_PAYMENTS_ID, TRAN_AMOUNT, WODOLG) values (2, "
            "1, 1, -10, 0)",
            true);
    EXPECT_EQ(value("select UNDO_AMOUNT from FM_PAYMENTS where FM_PAYMENTS_ID = 1"), "10");
    EXPECT_EQ(value("select IS_PAY_FULL from FM_BILLDET_PAY where FM_BILLDET_PAY_ID = 1"), "0");
    EXPECT_EQ(value("select RENDERED from FM_BILLDET where FM_BILLDET_ID = 1"), "False");
    access.ExecSQL(QStringLiteral("delete from FM_PAYMENTS where FM_PAYMENTS_ID = 2"));
    EXPECT_EQ(value("select UNDO_AMOUNT from FM_PAYMENTS where FM_PAYMENTS_ID = 1"), "0");
    EXPECT_EQ(value("select IS_PAY_FULL from FM_BILLDET_PAY where FM_BILLDET_PAY_ID = 1"), "1");
    EXPECT_EQ(value("select RENDERED from FM_BILLDET where FM_BILLDET_ID = 1"), "True");
    // a refund deleted from a main payment whose undone amount is null:
    // it stays null
    fixtures({"insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, WODOLG) values (6, 1, 5, 0)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, MAIN_PAYMENTS_ID, TRAN_AMOUNT, WODOLG) values (7, "
              "1, 6, -5, 0)"});
    access.ExecSQL(QStringLiteral("delete from FM_PAYMENTS where FM_PAYMENTS_ID = 7"));
    EXPECT_EQ(value("select isnull(convert(varchar(20), UNDO_AMOUNT), 'null') from FM_PAYMENTS where "
                    "FM_PAYMENTS_ID = 6"),
              "null");
    // the retail sale and its return, of one lot, deleted together
    fixtures({"insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID) values (1, 8, 3)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY) values (1, 3, 4, 100)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, IS_ACPT_RETAIL) "
              "values (1, 1, 4, 2, 5, 1)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, RETAIL_ITEM_ID, "
              "IS_ACPT_RETAIL) values (2, 1, 4, 1, 5, 1, 1)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, WODOLG, DM_TRANSFERS_ID) values (4, "
              "1, 1, 0, 1)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, WODOLG, DM_TRANSFERS_ID) values (5, "
              "1, -1, 0, 2)"});
    access.ExecSQL(QStringLiteral("delete from FM_PAYMENTS where FM_PAYMENTS_ID in (4, 5)"));
    EXPECT_EQ(value("select QUANTITY from DM_WAREHOUSE where DM_WAREHOUSE_ID = 1"), "105");
    EXPECT_EQ(value("select DM_TRANSFERS_ID, IS_ACPT_RETAIL from DM_TRANSFERS order by 1"), "1|False;2|False");
}

} // namespace test_steps_75177_cpp
