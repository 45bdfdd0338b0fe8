// The DATABASE steps from 75263 on: the schema they leave, the release of
// the arrival mark of appointments by deleted consultations, the
// verification stage of stock documents, the index of the lines on their
// demand lines, the demand loops, the appointments' release of direction
// answers, the receipt totals and the patient-merge check.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/rights/rtdomainschema.h"
#include "orv_lib/rights/rtprofile.h"

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_75263_cpp {

constexpr int LastStep = 75309;

class Steps75263 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
};

TEST_F(Steps75263, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(75263);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75263 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {"DM_DEMANDS",   "DM_DEM_GOODS",         "DM_DOC",         "DM_FACTORING_DEM",
                                "DM_TRANSFERS", "DM_TRANSFER_COSTS",    "DM_WAREHOUSE",   "DM_WAREHOUSES",
                                "DS_MSGSTRUCT", "DS_RESTESTS",          "FM_CONTR",       "FM_PAYMENTS",
                                "FM_SERV",      "MEDDEP",               "MOTCONSU",       "PATDIREC",
                                "PATDIREC_DRUGS", "PATIENTS",           "PATIENTS_MERGE", "PATIENTS_MERGE_TASKS",
                                "PLANNING",     "PL_EXCL",              "PL_SUBJ"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75263_schema.txt"));
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// Appointment 1 is arrived, 2 not, 3 arrived without a consultation; each
// case deletes some consultations in one statement.  The marks of all
// deleted consultations' appointments are cleared once one of them is
// arrived; the other appointments keep theirs.
TEST_F(Steps75263, DeletedConsultationsClearTheArrivalOfTheirAppointments)
{
    OpenBefore(75270);
    runTo(75270);
    const struct
    {
        const char *deleted, *marks;
    } cases[] = {
        {"MOTCONSU_ID = 2", "1|1;2|0;3|1"},
        {"MOTCONSU_ID = 1", "1|0;2|0;3|1"},
        {"MOTCONSU_ID in (1, 2)", "1|0;2|0;3|1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.deleted);
        exec("delete from MOTCONSU");
        exec("delete from PLANNING");
        fixtures({"insert PLANNING(PLANNING_ID, PATIENT_ARRIVEE) values (1, 1)",
                  "insert PLANNING(PLANNING_ID, PATIENT_ARRIVEE) values (2, 0)",
                  "insert PLANNING(PLANNING_ID, PATIENT_ARRIVEE) values (3, 1)",
                  "insert MOTCONSU(MOTCONSU_ID, PLANNING_ID) values (1, 1)",
                  "insert MOTCONSU(MOTCONSU_ID, PLANNING_ID) values (2, 2)"});
        exec(QStringLiteral("delete from MOTCONSU where %1").arg(QString::fromUtf8(c.deleted)).toUtf8().constData());
        EXPECT_EQ(value("select PLANNING_ID, PATIENT_ARRIVEE from PLANNING order by 1"), c.marks);
    }
}

// ------------------------------------------------------------ the verification stage

// The document kinds whose verification follows their acceptance one to one.
const char *const Kinds[] = {"Prixod",      "PrixodFactory", "Vozvrat", "AktSpis",
                             "ServAktSpis", "PersonNakl",    "Inventar", "Pereocenka"};

QString right(const char *kind, const char *what) { return QStringLiteral("um%1%2").arg(QLatin1String(kind), QLatin1String(what)); }

// Role r (1 to 4) may accept every kind when r is odd, take an acceptance
// back at level (r - 1) % 3, accept moves at level r - 1.  User 10 of
// role 2 may accept receipts itself; user 12's role 99 is missing.  Each
// profile's verification rights follow its acceptance rights.  Accepted
// documents are verified by whoever accepted them, when they did; the
// reserve is held by none of them.
TEST_F(Steps75263, VerificationFollowsAcceptanceInRightsAndDocuments)
{
    OpenBefore(75286);
    RegisterDomainRightsSchema();
    QMap<int, QByteArray> roles;
    for (int r = 1; r <= 4; ++r) {
        TRTProfile p(QStringLiteral("RT_ROLE"));
        p.SetId(r);
        p.ResetToDefaults();
        for (const char *kind : Kinds) {
            p.GetValue(right(kind, "Conf"))->SetAsBoolean(r % 2 == 1);
            p.GetValue(right(kind, "UnConf"))->SetAsEnum(quint8((r - 1) % 3));
        }
        p.GetValue(right("Peremesh", "Conf"))->SetAsEnum(quint8(r - 1));
        p.GetValue(right("Peremesh", "UnConf"))->SetAsEnum(quint8((r - 1) % 3));
        ASSERT_EQ(p.GetValue(right("Peremesh", "Conf"))->AsEnum(), r - 1);
        roles[r] = p.SaveToText();
        insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"),
               QStringLiteral("%1,'r%1',").arg(r) + sqlBytes(roles[r]));
    }
    {
        TRTUserProfile u(QStringLiteral("RT_ROLE"));
        u.SetUserId(10);
        u.SetRoleId(2);
        u.LoadFromText(QByteArray(), roles[2]);
        u.GetValue(right("Prixod", "Conf"))->SetAsBoolean(true);
        insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
               QStringLiteral("10,10,2,") + sqlBytes(u.SaveToText()));
    }
    const QByteArray orphan = userRightsText(12, 99, roles[1], right("Prixod", "UnConf"), 2);
    insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
           QStringLiteral("12,12,99,") + sqlBytes(orphan));
    // Document 1 accepted by user 7, 2 an expense not accepted holding a
    // reserve, 3 of no acceptance at all.
    fixtures({"insert MEDECINS(MEDECINS_ID) values (7)",
              "insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (1, 'a')",
              "insert DM_MEDS(DM_MEDS_ID) values (1)", "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (10, 1)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, UNCONFIRMED_EXPENSE) values (1, 1, 10, 3)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE, MEDECINS_ACPT_ID) "
              "values (1, 1, 1, 1, '2020-05-04', 7)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED) values (2, 2, 1, 0)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID) values (3, 2, 1)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (1, 2, 10, 3, 1)"});
    const stepdb::TChainRun run = RunTo(75286);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("Роль [99] пользователя не найдена"))) << run.Log.toStdString();
    const auto data = [&](const QString &sql) { return test_support::Value(access, sql).toByteArray(); };
    for (int r = 1; r <= 4; ++r) {
        SCOPED_TRACE("role " + std::to_string(r));
        TRTProfile p(QStringLiteral("RT_ROLE"));
        p.SetId(r);
        p.LoadFromText(data(QStringLiteral("select DATA from RT_ROLE where RT_ROLE_ID = %1").arg(r)));
        for (const char *kind : Kinds) {
            SCOPED_TRACE(kind);
            EXPECT_EQ(p.GetValue(right(kind, "Verify"))->AsBoolean(), r % 2 == 1);
            EXPECT_EQ(p.GetValue(right(kind, "UnVerify"))->AsEnum(), (r - 1) % 3);
        }
        EXPECT_EQ(p.GetValue(right("Peremesh", "Verify"))->AsBoolean(), r == 2 || r == 3);
        EXPECT_EQ(p.GetValue(right("Peremesh", "UnVerify"))->AsEnum(), (r - 1) % 3);
    }
    TRTUserProfile u(QStringLiteral("RT_ROLE"));
    u.SetUserId(10);
    u.SetRoleId(2);
    u.LoadFromText(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = 10")),
                   data(QStringLiteral("select DATA from RT_ROLE where RT_ROLE_ID = 2")));
    EXPECT_TRUE(u.GetValue(right("Prixod", "Verify"))->AsBoolean());
    EXPECT_FALSE(u.GetValue(right("Vozvrat", "Verify"))->AsBoolean());
    EXPECT_TRUE(u.GetValue(right("Peremesh", "Verify"))->AsBoolean());
    EXPECT_EQ(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = 12")), orphan);
    EXPECT_EQ(value("select DM_DOC_ID, isnull(cast(VERIFIED as int), -1), convert(varchar(10), VERIFY_DATE, 120), "
                    "MEDECINS_VRF_ID from DM_DOC order by 1"),
              "1|1|2020-05-04|7;2|0|NULL|NULL;3|-1|NULL|NULL");
    EXPECT_EQ(value("select cast(UNCONFIRMED_EXPENSE as float) from DM_WAREHOUSE"), "0");
}

// ------------------------------------------------------------ the index on demand lines

// The index is declared when the lines have it not, whatever the guard of
// the appointment links says, and never twice; the links to the subjects
// become restrict unless the guard passes them over.
TEST_F(Steps75263, TheDemandLineIndexIsDeclaredOnlyWhereMissing)
{
    const char *indexes = "select count(*) from sysindexes where id = object_id('DM_TRANSFERS') and name = "
                          "'idxDM_DEM_GOODS_ID'";
    const char *link = "select DEL_ACT from TABLELINK where CHILD = 'PL_EXCL' and PARENT = 'PL_SUBJ'";
    OpenBefore(75293);
    const std::string linkBefore = value(link);
    const struct
    {
        const char *name;
        bool present;
        int guard;
    } cases[] = {
        {"absent", false, 0},
        {"present", true, 0},
        {"absent, guarded", false, 72372},
        {"present, guarded", true, 71266},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(75293);
        if (c.present)
            exec("create index idxDM_DEM_GOODS_ID on DM_TRANSFERS(DM_DEM_GOODS_ID)");
        if (c.guard)
            record(c.guard);
        runTo(75293);
        EXPECT_EQ(value(indexes), "1");
        EXPECT_EQ(value(link), c.guard ? linkBefore : "R");
        if (!c.present)
            exec("drop index DM_TRANSFERS.idxDM_DEM_GOODS_ID");
        runTo(75301);
        EXPECT_EQ(value(indexes), "1");
    }
}

// ------------------------------------------------------------ the demand loops

// Demand 1 is covered by an accepted receipt, 2 has a line short, 3 no
// line, 4 a line settled by hand.  After the loops every demand has its
// state and user state; 75302 computes again only the demands not in
// state S (a demand in S stays, even when stale, a demand without a state
// too).
TEST_F(Steps75263, TheDemandLoopsSetTheStatesOfEveryDemand)
{
    OpenBefore(75294);
    fixtures({"insert DM_DEMANDS(DM_DEMANDS_ID) values (1)", "insert DM_DEMANDS(DM_DEMANDS_ID) values (2)",
              "insert DM_DEMANDS(DM_DEMANDS_ID) values (3)", "insert DM_DEMANDS(DM_DEMANDS_ID) values (4)",
              "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE) "
              "values (11, 1, 2, 1, 0)",
              "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE) "
              "values (21, 2, 5, 1, 0)",
              "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE) "
              "values (41, 4, 1, 1, 1)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, VERIFIED) values (1, 1, 1, 1)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values (1, 1, "
              "11, 2, 1)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values (2, 1, "
              "21, 1, 1)"});
    runTo(75295);
    const char *states = "select DM_DEMANDS_ID, isnull(DEMAND_STATE, '-'), isnull(cast(DEMAND_USER_STATE as "
                         "varchar), '-') from DM_DEMANDS order by 1";
    EXPECT_EQ(value(states), "1|S|0;2|P|0;3|N|0;4|N|1");
    // Stale states by hand: 1 not satisfied, 2 satisfied, 3 none.
    exec("alter table DM_DEMANDS disable trigger all update DM_DEMANDS set DEMAND_STATE = case DM_DEMANDS_ID when 1 "
         "then 'N' when 2 then 'S' when 3 then null else DEMAND_STATE end alter table DM_DEMANDS enable trigger all");
    runTo(75302);
    EXPECT_EQ(value("select DM_DEMANDS_ID, isnull(DEMAND_STATE, '-') from DM_DEMANDS order by 1"), "1|S;2|S;3|-;4|S");
}

// ------------------------------------------------------------ appointments

// Appointments 1 and 2 hold direction answers and are cancelled or get a
// status in one statement; 3 holds one and only its note changes; 4 holds
// none.  Each answer of 1 and 2 loses its appointment (NULL), their marks
// go; 3 keeps both.
TEST_F(Steps75263, UpdatedAppointmentsReleaseTheirDirectionAnswersRowByRow)
{
    OpenAt(75298);
    fixtures({"insert PLANNING(PLANNING_ID, DIR_ANSW_LINKED) values (1, 1)",
              "insert PLANNING(PLANNING_ID, DIR_ANSW_LINKED) values (2, 1)",
              "insert PLANNING(PLANNING_ID, DIR_ANSW_LINKED) values (3, 1)",
              "insert PLANNING(PLANNING_ID, DIR_ANSW_LINKED) values (4, 0)",
              "insert DIR_ANSW(DIR_ANSW_ID, PLANNING_ID) values (1, 1)",
              "insert DIR_ANSW(DIR_ANSW_ID, PLANNING_ID) values (2, 2)",
              "insert DIR_ANSW(DIR_ANSW_ID, PLANNING_ID) values (3, 3)"});
    exec("update PLANNING set STATUS = case PLANNING_ID when 1 then 1 else STATUS end, CANCELLED = case PLANNING_ID "
         "when 2 then 1 else CANCELLED end where PLANNING_ID in (1, 2, 4)");
    exec("update PLANNING set STATUS = 0 where PLANNING_ID = 3");
    EXPECT_EQ(value("select DIR_ANSW_ID, isnull(cast(PLANNING_ID as varchar), '-') from DIR_ANSW order by 1"),
              "1|-;2|-;3|3");
    EXPECT_EQ(value("select PLANNING_ID, isnull(DIR_ANSW_LINKED, -1) from PLANNING order by 1"), "1|False;2|False;3|True;4|False");
}

// ------------------------------------------------------------ payments

// The payment sections as 75303 declares them.  Refund 2 of main payment
// 1 raises its undone amount once and its deletion takes it back, the
// bill line paid in full again; payment 3 without a main payment changes
// no other payment.  A retail sale and its return, of one lot, deleted
// with their payments in one statement give their stock back as one sum
// and their sale is cancelled.
TEST_F(Steps75263, ThePaymentSectionsActOncePerStatement)
{
    OpenAt(75303);
    fixtures({"insert FM_BILLDET(FM_BILLDET_ID, RENDERED) values (1, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, PATIENTS_ID, PRICE, INVOICE_AMOUNT) values (1, "
              "1, 1, 30, 30)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, WODOLG) values (1, 1, 30, 0)"});
    const char *undone = "select FM_PAYMENTS_ID, isnull(cast(cast(UNDO_AMOUNT as int) as varchar), '-') from "
                         "FM_PAYMENTS order by 1";
    const struct
    {
        const char *name, *sql, *undone, *full;
    } steps[] = {
        {"a refund", "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, MAIN_PAYMENTS_ID, TRAN_AMOUNT, WODOLG) "
                     "values (2, 1, 1, -10, 0)",
         "1|10;2|-", "0"},
        {"a payment of its own", "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, WODOLG) values (3, "
                                 "1, 10, 0)",
         "1|10;2|-;3|-", "1"},
        {"both deleted", "delete from FM_PAYMENTS where FM_PAYMENTS_ID in (2, 3)", "1|0", "1"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        if (QByteArray(s.sql).startsWith("insert"))
            fixture(s.sql, true);
        else
            exec(s.sql);
        EXPECT_EQ(value(undone), s.undone);
        EXPECT_EQ(value("select IS_PAY_FULL from FM_BILLDET_PAY"), s.full);
    }
    fixtures({"insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID) values (1, 8, 3)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY) values (1, 3, 4, 100)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, IS_ACPT_RETAIL, "
              "CHECK_NUM) values (1, 1, 4, 2, 5, 1, 7)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, RETAIL_ITEM_ID, "
              "IS_ACPT_RETAIL, CHECK_NUM) values (2, 1, 4, 1, 5, 1, 1, 7)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, WODOLG, DM_TRANSFERS_ID) values (4, "
              "1, 1, 0, 1)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, WODOLG, DM_TRANSFERS_ID) values (5, "
              "1, -1, 0, 2)"});
    exec("delete from FM_PAYMENTS where FM_PAYMENTS_ID in (4, 5)");
    EXPECT_EQ(value("select cast(QUANTITY as int) from DM_WAREHOUSE"), "105");
    EXPECT_EQ(value("select DM_TRANSFERS_ID, IS_ACPT_RETAIL, isnull(CHECK_NUM, -1) from DM_TRANSFERS order by 1"),
              "1|False|-1;2|False|-1");
}

// ------------------------------------------------------------ the receipt totals

// Stock rows of warehouse 1: lot 10 with receipts only (types 1 and 12,
// and one not accepted), lot 11 with a move in only, lot 12 with both, lot
// 13 with neither; a move counts at its receiving warehouse.  A run that
// stopped after the totals gives the same totals when it runs again.
TEST_F(Steps75263, TheReceiptTotalsAddReceiptsAndMoves)
{
    OpenBefore(75309);
    fixtures({"insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (1, 'a')",
              "insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (2, 'b')", "insert DM_MEDS(DM_MEDS_ID) values (1)",
              "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (10, 1)", "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (11, 1)",
              "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (12, 1)", "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (13, 1)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID) values (10, 1, 10)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID) values (11, 1, 11)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID) values (12, 1, 12)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID) values (13, 1, 13)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED) values (1, 1, 1, 1)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED) values (2, 12, 1, 1)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED) values (3, 1, 1, 0)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, DM_SOURCE_WH_ID, ACCEPTED) values (4, 4, 2, 1, 1)"});
    // key, document, lot, quantity, factor, sum, VAT
    for (const char *line : {"1, 1, 10, 2, 5, 100, 10", "2, 2, 10, 1, 1, 20, null", "3, 3, 10, 7, 1, 70, 7",
                             "4, 4, 11, 3, 2, 30, 3", "5, 1, 12, 1, 1, 10, 1", "6, 4, 12, 4, 1, 40, 4"})
        insert(QStringLiteral("DM_TRANSFERS"),
               QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_LOTS_ID,QUANTITY,MEASURE_FACTOR,TRANSFERS_SUM,TRANSFERS_NDS"),
               QString::fromLatin1(line));
    const char *totals = "select DM_LOTS_ID, cast(INCOME_CNT as float), cast(INCOME_SUM as float), cast(INCOME_NDS as "
                         "float) from DM_WAREHOUSE order by 1";
    const char *expected = "10|11|120|10;11|6|30|3;12|5|50|5;13|NULL|NULL|NULL";
    db->InjectError(50000, 1, QStringLiteral("NDS_BY_HAND"));
    ASSERT_FALSE(RunTo(75309).Ok);
    EXPECT_EQ(value(totals), expected);
    runTo(75309);
    EXPECT_EQ(value(totals), expected);
}

// ------------------------------------------------------------ the patient-merge check

// The check allows every merge in both versions; a run of 75300 that
// stopped in its declarations, after creating the check, runs again.
TEST_F(Steps75263, ThePatientMergeCheckAllowsEveryMerge)
{
    OpenBefore(75300);
    db->InjectError(50000, 1, QStringLiteral("LAST_ERROR"));
    ASSERT_FALSE(RunTo(75300).Ok);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 75299);
    EXPECT_EQ(value("select count(*) from sysobjects where name = 'spCheckPatientMerge'"), "1");
    runTo(75300);
    EXPECT_EQ(value("declare @r int set @r = 0 exec spCheckPatientMerge 1, 2, @r out select @r"), "1");
    runTo(75306);
    EXPECT_EQ(value("declare @r int, @m nvarchar(1000) set @r = 0 set @m = 'x' exec spCheckPatientMerge 2, 1, @r out, "
                    "@m out select @r, '[' + @m + ']'"),
              "1|[]");
}

// SQL Server work runs nothing on another server; the null fills refuse it.
TEST_F(Steps75263, OnOracle)
{
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion75284"), QStringLiteral("SetVersion75304"),
                                QStringLiteral("SetVersion75291")}),
              QStringList({QString(), QString(), QStringLiteral("Oracle sql not supported.")}));
}

} // namespace test_steps_75263_cpp
