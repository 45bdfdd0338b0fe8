// The DATABASE steps from 75001 on: the schema they leave, their guards,
// the receipt lines of lots, the archive flag of programmes, the price
// categories with the right in every profile, the cache of old drugs, the
// debt texts on invoices, and other servers.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/rights/rtdomainschema.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rtvalues.h"

#include <iostream>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace test_steps_75001_cpp {

constexpr int LastStep = 75035;

class Steps75001 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps75001, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(75001);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75001 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {
        "DIR_STATUS",         "DM_LOTS",           "DM_MEASURE",           "DM_MEASURE_ACTIVE",
        "DM_MEASURE_PACKING", "DM_MEDS",           "DM_MEDS_MEASURES",     "DM_PACK_RELEASE",
        "DS_RESTESTS",        "EXPORT_MODULE",     "FM_ADR",               "FM_BILLDET",
        "FM_CONTR",           "FM_COURS_TYPE",     "FM_DEP",               "FM_DEP_BASE",
        "FM_DEP_PROF",        "FM_DEVISE",         "FM_DISCOUNT",          "FM_ORG",
        "FM_ORGGRP",          "FM_PATIENTSTYPE",   "FM_PAY_SECTION",       "FM_PRICE_CATEGORY",
        "FM_PROG",            "FM_RISK_TYPE",      "FM_SERVGRP",           "FM_SERVPRICE",
        "FM_SOURCE_FIN",      "HL7_EVENTS",        "HL7_EVENTS_ERR",       "HL7_EVENTS_LOG",
        "KRN_CUSTOM_ERROR_MESSAGE", "MEDDEP",      "MEDECINS",             "MEDECINS_INFO",
        "MOTCONSU_EVENT_TYPES", "OLD_PR_DRUGS",    "PATDIREC_DRUGS_DET",   "PLANNING_USER_EXT",
        "PLAN_PHASE",         "PLAN_STAGE",        "PL_EXAM",              "PL_EXAM_DENIED_ORG",
        "PL_EX_GR",           "PL_PARAM",          "PL_SUBJ",              "PR_DRUGS",
        "PR_DRUGS_MEDS",      "PR_DRUGS_SUBSTITUTES", "PR_INTAKE_METHODS", "PR_TEMPLATES",
        "PR_TEMPLATES_GROUPS"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75001_schema.txt"));
    EXPECT_EQ(value("select count(*) from sysobjects where name in ('GetPatientPatDebtStr', 'GetPatientFizDebtStr') "
                    "and OBJECTPROPERTY(id, N'IsProcedure') = 1"),
              "2");
    EXPECT_EQ(StoredVersion(QStringLiteral("REPLICATION")), 4);
    EXPECT_EQ(StoredVersion(QStringLiteral("KRN_CUSTOM_ERR_MSG")), 1);
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// Each guard passes its step over when CACHESYS holds its number, and only
// then: the step's version is recorded either way.
TEST_F(Steps75001, TheGuardsPassTheirStepsOver)
{
    const struct
    {
        const char *name;
        int alias, step;
        const char *sql, *without, *with;
    } cases[] = {
        {"72184: the measure flags", 72184, 75004, "select IS_GOODS, IS_PATDIREC from DM_MEASURE where DM_MEASURE_ID = 900",
         "True|True", "False|False"},
        {"71220, the first of two: the department index", 71220, 75006,
         "select count(*) from sysindexes where id = object_id('FM_DEP') and name = 'idxCODE_MAIN_ORG'", "1", "0"},
        {"72159, the second of two: the department index", 72159, 75006,
         "select count(*) from sysindexes where id = object_id('FM_DEP') and name = 'idxCODE_MAIN_ORG'", "1", "0"},
        {"71228: the debt texts", 71228, 75013,
         "select count(*) from syscomments where id = object_id('GetPatientFizDebtStr') and text like '%InvPatCur%'",
         "1", "0"},
        {"72171: the programme state", 72171, 75020,
         "select count(*) from syscolumns where id = object_id('FM_PROG') and name = 'STATE'", "0", "1"},
    };
    for (const auto &c : cases) {
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            OpenBefore(c.step);
            if (c.step == 75004)
                fixture("insert DM_MEASURE(DM_MEASURE_ID, LABEL, IS_GOODS, IS_PATDIREC) values (900, 'mg', 0, 0)");
            if (recorded)
                record(c.alias);
            runTo(c.step);
            EXPECT_EQ(value(c.sql), recorded ? c.with : c.without);
        }
    }
}

// ------------------------------------------------------------ data

// A lot's receipt line: the first receipt line by document key, else the
// first repricing line, else the first inventory line; a receipt wins
// over both even with a higher document key; a lot with none of them, or
// with no line at all, stays without one.
TEST_F(Steps75001, EachLotGetsTheLineThatMadeIt)
{
    OpenBefore(75016);
    fixtures({"insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID) values (2, 2)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID) values (3, 3)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID) values (5, 9)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID) values (10, 1)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID) values (20, 1)"});
    const struct
    {
        const char *name;
        int lot;
        std::vector<std::pair<int, int>> lines; // line key, document
        const char *expected;
    } cases[] = {
        {"a receipt", 1, {{101, 10}}, "101"},
        {"a repricing line", 2, {{201, 5}}, "201"},
        {"an inventory line", 3, {{301, 3}}, "301"},
        {"an expense only", 4, {{401, 2}}, "null"},
        {"no line at all", 5, {}, "null"},
        {"a receipt of a higher document than a repricing and an inventory", 6, {{601, 5}, {602, 3}, {603, 20}}, "603"},
        {"two receipts: the lower document", 7, {{701, 20}, {702, 10}}, "702"},
        {"a repricing before an inventory", 8, {{801, 3}, {802, 5}}, "802"},
    };
    for (const auto &c : cases) {
        insert(QStringLiteral("DM_LOTS"), QStringLiteral("DM_LOTS_ID"), QString::number(c.lot));
        for (const auto &[line, doc] : c.lines)
            insert(QStringLiteral("DM_TRANSFERS"), QStringLiteral("DM_TRANSFERS_ID,DM_LOTS_ID,DM_DOC_ID,DM_REPRICE_LOTS_ID"),
                   QStringLiteral("%1,%2,%3,%4")
                       .arg(QString::number(line), QString::number(c.lot), QString::number(doc),
                            doc == 5 ? QStringLiteral("7") : QStringLiteral("null")));
    }
    runTo(75016);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(value(QStringLiteral("select isnull(convert(varchar(10), DM_CREATE_TRANSFERS_ID), 'null') from DM_LOTS "
                                       "where DM_LOTS_ID = %1")
                            .arg(c.lot)),
                  c.expected);
    }
}

// With the programme state: 'H' archives, anything else does not, then
// the state goes.  Without it the step changes nothing.
TEST_F(Steps75001, TheProgrammeStateBecomesTheArchiveFlag)
{
    for (bool withState : {true, false}) {
        SCOPED_TRACE(withState ? "with STATE" : "without STATE");
        OpenBefore(75020);
        fixtures({"insert FM_PROG(FM_PROG_ID, CODE, LABEL, STATE, ARCHIVE) values (1, 'P1', 'p1', 'H', null)",
                  "insert FM_PROG(FM_PROG_ID, CODE, LABEL, STATE, ARCHIVE) values (2, 'P2', 'p2', 'A', 1)",
                  "insert FM_PROG(FM_PROG_ID, CODE, LABEL, STATE, ARCHIVE) values (3, 'P3', 'p3', null, null)"});
        if (!withState)
            exec("alter table FM_PROG drop column STATE");
        runTo(75020);
        EXPECT_EQ(value("select FM_PROG_ID, isnull(convert(varchar(4), ARCHIVE), 'null') from FM_PROG where FM_PROG_ID < "
                        "4 order by 1"),
                  withState ? "1|1;2|0;3|0" : "1|null;2|1;3|null");
        EXPECT_EQ(value("select count(*) from syscolumns where id = object_id('FM_PROG') and name = 'STATE'"), "0");
    }
}

// ------------------------------------------------------------ price categories

class Steps75024 : public Steps75001
{
protected:
    static constexpr const char *Price = "fmDictPrice";
    static constexpr const char *Category = "fmDictPriceCategory";
    QByteArray role1, role2, orphan;

    // Organisations of types 'I', 'E' and others, prices, bill lines; two
    // roles, a user with his own value, one without, one whose role is
    // missing.
    void fill()
    {
        RegisterDomainRightsSchema();
        fixtures({"insert FM_ORG(FM_ORG_ID, CODE, LABEL, ORG_TYPE) values (901, 'O1', 'o1', 'I')",
                  "insert FM_ORG(FM_ORG_ID, CODE, LABEL, ORG_TYPE) values (902, 'O2', 'o2', 'E')",
                  "insert FM_ORG(FM_ORG_ID, CODE, LABEL, ORG_TYPE) values (903, 'O3', 'o3', 'P')",
                  "insert FM_ORG(FM_ORG_ID, CODE, LABEL, ORG_TYPE) values (904, 'O4', 'o4', 'B')",
                  "insert FM_SERVPRICE(FM_SERVPRICE_ID) values (901)",
                  "insert FM_SERVPRICE(FM_SERVPRICE_ID) values (25901)",
                  "insert FM_BILLDET(FM_BILLDET_ID) values (901)",
                  "insert FM_BILLDET(FM_BILLDET_ID) values (902)"});
        role1 = roleRightsText(1, QLatin1String(Price), 2);
        role2 = roleRightsText(2, QLatin1String(Price), 1);
        insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"), QStringLiteral("1,'R1',") + sqlBytes(role1));
        insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"), QStringLiteral("2,'R2',") + sqlBytes(role2));
        insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
               QStringLiteral("10,10,1,") + sqlBytes(userRightsText(10, 1, role1, QLatin1String(Price), 3)));
        insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
               QStringLiteral("11,11,2,") + sqlBytes(userRightsText(11, 2, role2, QLatin1String(Price), -1)));
        orphan = userRightsText(12, 99, role1, QLatin1String(Price), 4);
        insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
               QStringLiteral("12,12,99,") + sqlBytes(orphan));
    }
    QByteArray data(const QString &sql) { return test_support::Value(access, sql).toByteArray(); }
    // One base category, its key on the organisations of types 'I' and
    // 'E', every price and every bill line; every profile's category right
    // equal to its price right; the user without a role unchanged.
    void check()
    {
        EXPECT_EQ(value("select CODE, LABEL, isnull(convert(varchar(4), ARCHIVE), 'null') from FM_PRICE_CATEGORY"),
                  "Базовая категория|Базовая категория|null");
        const std::string key = value("select FM_PRICE_CATEGORY_ID from FM_PRICE_CATEGORY");
        EXPECT_EQ(value("select FM_ORG_ID, isnull(convert(varchar(10), FM_PRICE_CATEGORY_ID), 'null') from FM_ORG where "
                        "FM_ORG_ID between 901 and 904 order by 1"),
                  "901|" + key + ";902|" + key + ";903|null;904|null");
        EXPECT_EQ(value("select count(*) from FM_SERVPRICE where FM_PRICE_CATEGORY_ID = " + QString::fromStdString(key)),
                  value("select count(*) from FM_SERVPRICE"));
        EXPECT_EQ(value("select count(*) from FM_BILLDET where isnull(FM_PRICE_CATEGORY_ID, 0) <> " +
                        QString::fromStdString(key)),
                  "0");
        QHash<int, QByteArray> roles;
        for (const auto &[id, level] : {std::pair{1, 2}, std::pair{2, 1}}) {
            TRTProfile p(QStringLiteral("RT_ROLE"));
            p.SetId(id);
            roles[id] = data(QStringLiteral("select DATA from RT_ROLE where RT_ROLE_ID = %1").arg(id));
            p.LoadFromText(roles[id]);
            EXPECT_EQ(p.GetValue(QLatin1String(Category))->AsEnum(), level) << "role " << id;
            EXPECT_EQ(p.GetValue(QLatin1String(Price))->AsEnum(), level) << "role " << id;
        }
        for (const auto &[id, role, level] : {std::tuple{10, 1, 3}, std::tuple{11, 2, 1}}) {
            TRTUserProfile p(QStringLiteral("RT_ROLE"));
            p.SetUserId(id);
            p.SetRoleId(role);
            p.LoadFromText(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = %1").arg(id)), roles[role]);
            EXPECT_EQ(p.GetValue(QLatin1String(Category))->AsEnum(), level) << "user " << id;
        }
        EXPECT_EQ(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = 12")), orphan);
    }
};

TEST_F(Steps75024, TheBaseCategoryAndTheRightInEveryProfile)
{
    OpenBefore(75024);
    fill();
    const stepdb::TChainRun run = RunTo(75024);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("Роль [99] пользователя не найдена"))) << run.Log.toStdString();
    check();
}

// A run that failed in the profiles, after the category and the updates,
// runs again to the same end: still one base category, its key in every
// row.
TEST_F(Steps75024, ARunThatFailedInTheProfilesRunsAgain)
{
    OpenBefore(75024);
    fill();
    db->InjectError(50000, 1, QStringLiteral("RT_ROLE set"));
    const stepdb::TChainRun failed = RunTo(75024);
    ASSERT_FALSE(failed.Ok);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 75023);
    EXPECT_EQ(value("select count(*) from FM_PRICE_CATEGORY"), "1");
    EXPECT_EQ(data(QStringLiteral("select DATA from RT_ROLE where RT_ROLE_ID = 1")), role1);
    runTo(75024);
    check();
}

// ------------------------------------------------------------ the old drugs

class Steps75033 : public Steps75001
{
protected:
    void fill()
    {
        fixtures({"insert PR_DRUGS(PR_DRUGS_ID, CODE, FULL_NAME, DM_MEASURE_ID, DM_PACK_MEAS_ID, PACKING, DM_MEDS_ID) "
                  "values (1, 'A1', 'Аспирин', 3, 4, 10, 5)",
                  "insert PR_DRUGS(PR_DRUGS_ID, CODE, FULL_NAME, DM_MEASURE_ID, DM_PACK_MEAS_ID, PACKING, DM_MEDS_ID) "
                  "values (7, 'B7', 'Бинт', null, null, null, null)"});
    }
    void check()
    {
        EXPECT_EQ(value("select OLD_PR_DRUGS_ID, CODE, FULL_NAME, isnull(DM_MEASURE_ID, -1), isnull(DM_PACK_MEAS_ID, -1), "
                        "isnull(DM_MEDS_ID, -1) from OLD_PR_DRUGS order by 1"),
                  "1|A1|Аспирин|3|4|5;7|B7|Бинт|-1|-1|-1");
        EXPECT_EQ(value("select count(*) from syscolumns where id = object_id('PR_DRUGS') and name in ('DM_MEASURE_ID', "
                        "'DM_PACK_MEAS_ID', 'PACKING')"),
                  "0");
        EXPECT_EQ(value("select PR_DRUGS_ID, CODE from PR_DRUGS order by 1"), "1|A1;7|B7");
    }
};

// Every drug is in the cache under its key, as it was, before its measure
// columns go.
TEST_F(Steps75033, TheDrugsAreCachedBeforeTheirColumnsGo)
{
    OpenBefore(75033);
    fill();
    runTo(75033);
    check();
}

// A run that failed in its declarations, after the copy, runs again: each
// drug is cached once.
TEST_F(Steps75033, ARunThatFailedInItsDeclarationsRunsAgain)
{
    OpenBefore(75033);
    fill();
    db->InjectError(50000, 1, QStringLiteral("PR_DRUGS_SUBSTITUTES"));
    const stepdb::TChainRun failed = RunTo(75033);
    ASSERT_FALSE(failed.Ok);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 75032);
    EXPECT_EQ(value("select count(*) from OLD_PR_DRUGS"), "2");
    EXPECT_EQ(value("select count(*) from syscolumns where id = object_id('PR_DRUGS') and name = 'PACKING'"), "1");
    runTo(75033);
    check();
}

// ------------------------------------------------------------ the debt texts

// Invoiced sums per contract and currency less what was paid, for the
// patient's own lines and for those of the organisations that stand for
// him as a private person.
TEST_F(Steps75001, TheDebtTextsOfInvoices)
{
    OpenBefore(75013);
    runTo(75013);
    fixtures({
        "insert FM_DEVISE(FM_DEVISE_ID, CODE, LABEL, ABBRNAME) values (1, 'RUB', 'rub', 'RUB')",
        "insert FM_DEVISE(FM_DEVISE_ID, CODE, LABEL, ABBRNAME) values (2, 'USD', 'usd', 'USD')",
        "insert FM_CONTR(FM_CONTR_ID, CODE) values (10, 'C10')",
        "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (100, 10)",
        "insert FM_SERV(FM_SERV_ID, CODE, SERV_TYPE) values (1, 'S1', 'S')",
        "insert FM_SERV(FM_SERV_ID, CODE, SERV_TYPE) values (2, 'S2', 'Z')",
        "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_DEVISE_ID) values (1, 'V', 1)",
        "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_DEVISE_ID) values (2, 'V', 2)",
        "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_DEVISE_ID) values (3, 'A', 1)",
        "insert FM_ORG(FM_ORG_ID, CODE, LABEL, PATIENTS_ID) values (50, 'F8', 'f8', 8)",
        "insert FM_ORG(FM_ORG_ID, CODE, LABEL, PATIENTS_ID) values (51, 'F9', 'f9', 9)",
    });
    // Bill lines: key, service, rendered, prepaid, start; payment rows: key,
    // line, patient, organisation, invoice, contract link, amount, cancelled;
    // payments: key, payment row, amount, tax, without debt.
    const struct
    {
        int line, serv, rendered, prepaid;
        const char *from;
        int pay, patient, org, invoice;
        const char *clink;
        int amount, cancel;
    } lines[] = {
        // patient 2: a group paid in full
        {20, 1, 0, 0, "null", 20, 2, 0, 1, "100", 50, 0},
        // patient 3: a debt without a contract, and one in an invoice not valid
        {30, 1, 0, 0, "null", 30, 3, 0, 1, "null", 30, 0},
        {31, 1, 0, 0, "null", 31, 3, 0, 3, "null", 99, 0},
        // patient 4: prepaid lines starting before and after the check date
        {40, 1, 0, 1, "'20260101'", 40, 4, 0, 1, "null", 10, 0},
        {41, 1, 0, 1, "'20260301'", 41, 4, 0, 1, "null", 20, 0},
        // patient 5: a service of type 'Z', a rendered line, a cancelled row
        {50, 2, 0, 0, "null", 50, 5, 0, 1, "null", 15, 0},
        {51, 1, 1, 0, "null", 51, 5, 0, 1, "null", 16, 0},
        {52, 1, 0, 0, "null", 52, 5, 0, 1, "null", 17, 1},
        // patient 6: a contract in RUB partly paid (a payment without debt
        // does not count), and a debt in USD
        {60, 1, 0, 0, "null", 60, 6, 0, 1, "100", 40, 0},
        {61, 1, 0, 0, "null", 61, 6, 0, 2, "null", 5, 0},
        // patient 8's organisation: a rendered line counts in the sum, its
        // payment does not; a line of his own is not his organisation's
        {80, 1, 0, 0, "null", 80, 0, 50, 1, "null", 70, 0},
        {81, 1, 1, 0, "null", 81, 0, 50, 1, "null", 30, 0},
        {82, 1, 0, 0, "null", 82, 8, 0, 1, "null", 11, 0},
        // patient 9's organisation: a service of type 'Z' only
        {90, 2, 0, 0, "null", 90, 0, 51, 1, "null", 12, 0},
    };
    for (const auto &l : lines) {
        insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_SERV_ID,RENDERED,IS_PREPAID,DATE_FROM"),
               QStringLiteral("%1,%2,%3,%4,%5")
                   .arg(QString::number(l.line), QString::number(l.serv), QString::number(l.rendered),
                        QString::number(l.prepaid), QLatin1String(l.from)));
        insert(QStringLiteral("FM_BILLDET_PAY"),
               QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,PATIENTS_ID,FM_ORG_ID,FM_INVOICE_ID,FM_CLINK_ID,"
                              "INVOICE_AMOUNT,CANCEL"),
               QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
                   .arg(QString::number(l.pay), QString::number(l.line), QString::number(l.patient),
                        QString::number(l.org), QString::number(l.invoice), QLatin1String(l.clink),
                        QString::number(l.amount), QString::number(l.cancel)));
    }
    fixtures({"insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (1, 20, 55, 5, 0)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (2, 60, 15, 0, 0)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (3, 60, 10, 0, 1)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (4, 80, 20, 0, 0)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (5, 81, 30, 0, 0)"});
    const struct
    {
        const char *name, *procedure;
        int patient;
        const char *expected;
    } cases[] = {
        {"nothing owed", "GetPatientPatDebtStr", 1, ""},
        {"a group paid in full", "GetPatientPatDebtStr", 2, ""},
        {"a debt without a contract", "GetPatientPatDebtStr", 3, "BY_PATIENT - 30.00 RUB"},
        {"prepaid lines before and after the check date", "GetPatientPatDebtStr", 4, "BY_PATIENT - 10.00 RUB"},
        {"a service of type Z, a rendered line, a cancelled row", "GetPatientPatDebtStr", 5, ""},
        {"a contract partly paid and a debt in another currency", "GetPatientPatDebtStr", 6,
         "BY_PATIENT - 5.00 USD, C10 - 25.00 RUB"},
        {"a private person's organisation", "GetPatientFizDebtStr", 8, "BY_PATIENT - 80.00 RUB"},
        {"a private person's service of type Z", "GetPatientFizDebtStr", 9, ""},
        {"a patient without an organisation", "GetPatientFizDebtStr", 3, ""},
    };
    // The groups come in no particular order.
    const auto groups = [](const QString &text) {
        QStringList parts = text.split(QStringLiteral(", "));
        parts.sort();
        return parts.join(QStringLiteral(", ")).toStdString();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(groups(rows(QStringLiteral("declare @s varchar(255)\r\nexec %1 %2, '20260201', @s output\r\nselect "
                                             "isnull(@s, 'null')")
                                  .arg(QLatin1String(c.procedure), QString::number(c.patient)))),
                  groups(QString::fromUtf8(c.expected)));
    }
}

// ------------------------------------------------------------ other servers

TEST_F(Steps75001, OnOracleTheTableUpdatesRefuse)
{
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion75004"), QStringLiteral("SetVersion75009")}),
              (QStringList{QStringLiteral("Oracle sql not supported."), QStringLiteral("Oracle sql not supported.")}));
}

} // namespace test_steps_75001_cpp
