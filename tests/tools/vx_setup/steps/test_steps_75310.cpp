// The DATABASE steps from 75310 on: the schema they leave, the sessions and
// dates of directions kept by the sections of their appointment rows, the
// demand lines opened again by documents taken back, the stock routines of
// production, the fills of reservations, write-offs, services and payments,
// the rerun of the merge hooks, the guards of the web planning, doctors'
// photos, and what the SQL Server work does on another server.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_75310_cpp {

constexpr int LastStep = 75340;

class Steps75310 : public stepdb::StepRows
{
protected:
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

TEST_F(Steps75310, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(75310);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75310 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {"CP_ITEM",  "DIR_ANSW", "DM_DOC",    "DS_RESTESTS",          "FM_SERV",
                                "IMPDATA",  "LAB_DEV_BIOTYPE",       "PATDIREC",             "PATIENTS_MERGE_TASKS",
                                "PL_DAY",   "PL_SUBJ",  "PLANNING",  "TMP_LOTS_MOVE"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75310_schema.txt"));
    // The new index's columns in the order declared with ";".
    EXPECT_EQ(value("select c.name from sysindexes i join sysindexkeys k on k.id = i.id and k.indid = i.indid join "
                    "syscolumns c on c.id = k.id and c.colid = k.colid where i.id = object_id('PL_DAY') and i.name = "
                    "'idxAGEND_SUBJ_YEAR_PERIOD' order by k.keyno"),
              "PL_AGEND_ID;PL_SUBJ_ID;DAY_YEAR;PERIOD_FROM;PERIOD_TO;ENABLED");
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// ------------------------------------------------------------ directions

// Direction 1 has no drug line, direction 2 has one; the statements run in
// order on the sections of 75312, each counter moved once per statement.
TEST_F(Steps75310, TheSessionsOfADirectionFollowItsAppointmentRows)
{
    OpenAt(75312);
    fixtures({"insert MOTCONSU(MOTCONSU_ID, MOTCONSU_EV_ID) values (1, 50)", "insert MOTCONSU(MOTCONSU_ID) values (2)",
              "insert MOTCONSU(MOTCONSU_ID) values (3)",
              "insert PATDIREC(PATDIREC_ID, MOTCONSU_ID) values (1, 1)",
              "insert PATDIREC(PATDIREC_ID, MOTCONSU_ID) values (2, 1)",
              "insert PATDIREC_DRUGS(PATDIREC_DRUGS_ID, PATDIREC_ID) values (1, 2)",
              "insert FM_BILL(FM_BILL_ID) values (5)", "insert FM_BILL(FM_BILL_ID) values (6)"});
    for (int planning : {0, 10, 11, 12, 20, 30, 40})
        fixture(QStringLiteral("insert PLANNING(PLANNING_ID) values (%1)").arg(planning).toUtf8().constData());
    const char *counts = "select PATDIREC_ID, QUANTITY_DONE, QUANTITY_CANCEL, QUANTITY_PLANNED from PATDIREC where "
                         "PATDIREC_ID in (1, 2) order by 1";
    const struct
    {
        const char *name, *statement, *counts;
    } steps[] = {
        {"three rows in states 1, 2 and null, two of them planned",
         "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, PLANNING_ID) select 1, 1, 1, 10 union all select 2, "
         "1, 2, 11 union all select 3, 1, null, null",
         "1|2|1|2;2|NULL|NULL|NULL"},
        {"rows of a direction with a drug line", "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, PLANNING_ID) "
                                                 "select 4, 2, 1, 12 union all select 5, 2, 0, 0",
         "1|2|1|2;2|1|0|NULL"},
        {"a planning moved to another one", "update DIR_ANSW set PLANNING_ID = 20 where DIR_ANSW_ID = 1",
         "1|2|1|2;2|1|0|NULL"},
        {"a planning cleared", "update DIR_ANSW set PLANNING_ID = null where DIR_ANSW_ID = 2", "1|2|1|1;2|1|0|NULL"},
        {"a planning set", "update DIR_ANSW set PLANNING_ID = 30 where DIR_ANSW_ID = 3", "1|2|1|2;2|1|0|NULL"},
        {"plannings of the drug line's direction", "update DIR_ANSW set PLANNING_ID = 0 where PATDIREC_ID = 2",
         "1|2|1|2;2|1|0|NULL"},
        {"null to done", "update DIR_ANSW set ANSW_STATE = 1 where DIR_ANSW_ID = 3", "1|3|1|2;2|1|0|NULL"},
        {"cancelled to active", "update DIR_ANSW set ANSW_STATE = 0 where DIR_ANSW_ID = 2", "1|2|0|2;2|1|0|NULL"},
        {"every state and planning in one statement", "update DIR_ANSW set ANSW_STATE = 2, PLANNING_ID = 40",
         "1|3|3|3;2|2|2|NULL"},
        {"rows deleted", "delete DIR_ANSW where DIR_ANSW_ID in (1, 4)", "1|2|2|2;2|1|1|NULL"},
        {"the rest deleted", "delete DIR_ANSW", "1|0|0|0;2|0|0|NULL"},
    };
    for (const auto &c : steps) {
        SCOPED_TRACE(c.name);
        exec(c.statement);
        EXPECT_EQ(value(counts), c.counts);
    }
    // A response record takes the direction's event; its bill follows the
    // record, a bill left loses it, and no bill serves two rows.
    exec("insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, MOTCONSU_RESP_ID, FM_BILL_ID) values (6, 1, 2, 5)");
    exec("insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID) values (7, 1)");
    EXPECT_EQ(value("select MOTCONSU_ID, MOTCONSU_EV_ID from MOTCONSU where MOTCONSU_ID = 2"), "2|50");
    EXPECT_EQ(value("select FM_BILL_ID, MOTCONSU_ID from FM_BILL order by 1"), "5|2;6|NULL");
    exec("update DIR_ANSW set FM_BILL_ID = 6 where DIR_ANSW_ID = 6");
    EXPECT_EQ(value("select FM_BILL_ID, MOTCONSU_ID from FM_BILL order by 1"), "5|NULL;6|2");
    const std::string message = "Cannot INSERT DIR_ANSW. FM_BILL can be linked to only one DIR_ANSW.";
    for (const char *second : {"update DIR_ANSW set FM_BILL_ID = 6 where DIR_ANSW_ID = 7",
                               "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, FM_BILL_ID) values (8, 1, 6)"}) {
        SCOPED_TRACE(second);
        EXPECT_NE(failure(second).find(message), std::string::npos);
        EXPECT_EQ(value("select DIR_ANSW_ID, FM_BILL_ID from DIR_ANSW order by 1"), "6|6;7|NULL");
    }
    // Deleting a row keeps its bill on the row's own response record and
    // clears a bill that points elsewhere.
    exec("update DIR_ANSW set FM_BILL_ID = 5 where DIR_ANSW_ID = 7");
    exec("update FM_BILL set MOTCONSU_ID = 3 where FM_BILL_ID = 5");
    exec("delete DIR_ANSW");
    EXPECT_EQ(value("select FM_BILL_ID, MOTCONSU_ID from FM_BILL order by 1"), "5|NULL;6|2");
}

// From 75313 the dates of a direction with a drug line span its rows that
// have a planned date and are not cancelled, a completed row counting with
// its completion date; a direction without a drug line keeps its dates.
TEST_F(Steps75310, TheDatesOfADirectionWithDrugsSpanItsRows)
{
    OpenAt(75313);
    fixtures({"insert PATDIREC(PATDIREC_ID, BEGIN_DATE_TIME, END_DATE_TIME) values (1, '20260101', '20260131')",
              "insert PATDIREC(PATDIREC_ID, BEGIN_DATE_TIME, END_DATE_TIME) values (2, '20260101', '20260131')",
              "insert PATDIREC_DRUGS(PATDIREC_DRUGS_ID, PATDIREC_ID) values (1, 2)"});
    const char *dates = "select PATDIREC_ID, convert(varchar(10), BEGIN_DATE_TIME, 120), convert(varchar(10), "
                        "END_DATE_TIME, 120) from PATDIREC where PATDIREC_ID in (1, 2) order by 1";
    const struct
    {
        const char *name, *statement, *dates;
    } steps[] = {
        {"rows of both directions",
         "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, PLANE_DATE) select 1, 1, 0, '20260305' union all "
         "select 2, 2, 0, '20260305' union all select 3, 2, 0, '20260310'",
         "1|2026-01-01|2026-01-31;2|2026-03-05|2026-03-10"},
        {"a cancelled row and one without a date",
         "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, PLANE_DATE) select 4, 2, 2, '20260301' union all "
         "select 5, 2, 0, null",
         "1|2026-01-01|2026-01-31;2|2026-03-05|2026-03-10"},
        {"a row without a state", "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANE_DATE) values (6, 2, '20260201')",
         "1|2026-01-01|2026-01-31;2|2026-03-05|2026-03-10"},
        {"a planned date moved", "update DIR_ANSW set PLANE_DATE = '20260320' where DIR_ANSW_ID = 3",
         "1|2026-01-01|2026-01-31;2|2026-03-05|2026-03-20"},
        {"a row completed", "update DIR_ANSW set COMPLETED_DATE = '20260302', ANSW_STATE = 1 where DIR_ANSW_ID = 2",
         "1|2026-01-01|2026-01-31;2|2026-03-02|2026-03-20"},
        {"the last row deleted", "delete DIR_ANSW where DIR_ANSW_ID = 3",
         "1|2026-01-01|2026-01-31;2|2026-03-02|2026-03-02"},
        {"no qualifying row left", "delete DIR_ANSW where DIR_ANSW_ID = 2",
         "1|2026-01-01|2026-01-31;2|2026-03-02|2026-03-02"},
    };
    for (const auto &c : steps) {
        SCOPED_TRACE(c.name);
        exec(c.statement);
        EXPECT_EQ(value(dates), c.dates);
    }
}

// 75311 counts the planned rows of every direction without a drug line
// that has rows; the others keep their value.
TEST_F(Steps75310, ThePlannedSessionsAreCountedOnce)
{
    OpenBefore(75311);
    fixtures({"insert PATDIREC(PATDIREC_ID, QUANTITY_PLANNED) values (1, 7)",
              "insert PATDIREC(PATDIREC_ID, QUANTITY_PLANNED) values (2, 7)",
              "insert PATDIREC(PATDIREC_ID, QUANTITY_PLANNED) values (3, 7)",
              "insert PATDIREC(PATDIREC_ID, QUANTITY_PLANNED) values (4, 7)",
              "insert PATDIREC_DRUGS(PATDIREC_DRUGS_ID, PATDIREC_ID) values (1, 2)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANNING_ID) values (1, 1, 10)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANNING_ID) values (2, 1, 0)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANNING_ID) values (3, 1, 11)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANNING_ID) values (4, 2, 12)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANNING_ID) values (5, 4, null)"});
    runTo(75311);
    EXPECT_EQ(value("select PATDIREC_ID, QUANTITY_PLANNED from PATDIREC where PATDIREC_ID between 1 and 4 order by 1"),
              "1|2;2|7;3|7;4|0");
}

// ------------------------------------------------------------ the stock

// Demand line 1 is served by receipt 1 and move 2, line 2 by receipt 1
// only, line 3 by expense 3; both lines were satisfied by hand.  Taking a
// document back opens the lines that no other accepted or verified
// receipt or move serves.
TEST_F(Steps75310, ADocumentTakenBackOpensTheDemandLinesItServed)
{
    const struct
    {
        const char *name, *statement, *states;
    } cases[] = {
        {"the receipt taken back", "update DM_DOC set ACCEPTED = 0, VERIFIED = 0 where DM_DOC_ID = 1", "1|1;2|0;3|1"},
        {"the receipt only unverified, still accepted", "update DM_DOC set VERIFIED = 0 where DM_DOC_ID = 1",
         "1|1;2|1;3|1"},
        {"both taken back at once", "update DM_DOC set ACCEPTED = 0, VERIFIED = 0 where DM_DOC_ID in (1, 2)",
         "1|0;2|0;3|1"},
        {"the expense taken back", "update DM_DOC set ACCEPTED = 0, VERIFIED = 0 where DM_DOC_ID = 3", "1|1;2|1;3|1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenAt(75315);
        fixtures({"insert DM_DEMANDS(DM_DEMANDS_ID) values (1)",
                  "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, DEM_GOOD_USER_STATE) values (1, 1, 1)",
                  "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, DEM_GOOD_USER_STATE) values (2, 1, 1)",
                  "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, DEM_GOOD_USER_STATE) values (3, 1, 1)",
                  "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, VERIFIED) values (1, 1, 1, 1)",
                  "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, VERIFIED) values (2, 4, 1, 1)",
                  "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, VERIFIED) values (3, 2, 1, 1)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values "
                  "(1, 1, 1, 1, 1)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values "
                  "(2, 1, 2, 1, 1)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values "
                  "(3, 2, 1, 1, 1)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values "
                  "(4, 3, 3, 1, 1)"});
        exec(c.statement);
        EXPECT_EQ(value("select DM_DEM_GOODS_ID, DEM_GOOD_USER_STATE from DM_DEM_GOODS where DM_DEM_GOODS_ID in (1, 2, "
                        "3) order by 1"),
                  c.states);
    }
}

// 75316: a new stock row starts its receipt totals from the arguments, an
// existing one only adds the quantity; the totals of every row are filled
// from accepted receipts and moves into its warehouse, the same on a
// second fill.
TEST_F(Steps75310, TheReceiptTotalsOfStockRows)
{
    OpenBefore(75316);
    fixtures({"insert DM_LOTS(DM_LOTS_ID) values (1)", "insert DM_LOTS(DM_LOTS_ID) values (2)",
              "insert DM_WAREHOUSES(DM_WAREHOUSES_ID) values (1)", "insert DM_WAREHOUSES(DM_WAREHOUSES_ID) values (2)",
              "insert DM_WAREHOUSES(DM_WAREHOUSES_ID) values (3)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED) values (1, 1, 1, 1)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED) values (2, 12, 1, 1)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, DM_SOURCE_WH_ID, ACCEPTED) values (3, 4, 2, "
              "1, 1)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED) values (4, 1, 1, 0)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, DM_SOURCE_WH_ID, ACCEPTED) values (5, 4, 1, "
              "3, 1)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, TRANSFERS_SUM, "
              "TRANSFERS_NDS) values (1, 1, 1, 2, 5, 100, 10)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, TRANSFERS_SUM, "
              "TRANSFERS_NDS) values (2, 2, 1, 1, 1, null, 1)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, TRANSFERS_SUM, "
              "TRANSFERS_NDS) values (3, 3, 1, 3, 1, 30, 3)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, TRANSFERS_SUM, "
              "TRANSFERS_NDS) values (4, 4, 1, 100, 1, 100, 100)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, TRANSFERS_SUM, "
              "TRANSFERS_NDS) values (5, 5, 2, 4, 1, 40, 4)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY, INCOME_CNT) values (901, 1, "
              "1, 14, 0)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY, INCOME_CNT) values (902, 3, "
              "2, 4, 99)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY, INCOME_CNT) values (903, 1, "
              "2, 0, 7)"});
    const char *totals = "select DM_WAREHOUSE_ID, cast(QUANTITY as float), cast(INCOME_CNT as float), cast(INCOME_SUM "
                         "as float), cast(INCOME_NDS as float) from DM_WAREHOUSE order by 1";
    runTo(75316);
    // Receipts and moves in: 10 + 1 + 3; a move in alone; no lines: kept.
    const std::string filled = "901|14|14|130|14;902|4|4|40|4;903|0|7|NULL|NULL";
    EXPECT_EQ(value(totals), filled);
    // A run that stopped after the fill takes the step again: the same.
    exec("update VERSION set VERSION = 75315 where MODULE = 'DATABASE'");
    runTo(75316);
    EXPECT_EQ(value(totals), filled);
    exec("exec UpdateWhQuantity 1, 1, 2, 20, 2");
    exec("exec UpdateWhQuantity 2, 1, 5, 50, 5");
    // A new row (the lowest key) with its receipt totals; the first one
    // adds only its quantity.
    EXPECT_EQ(value(totals), value("select min(DM_WAREHOUSE_ID) from DM_WAREHOUSE") +
                                 "|5|5|50|5;901|16|14|130|14;902|4|4|40|4;903|0|7|NULL|NULL");
    EXPECT_EQ(value("select DM_WAREHOUSES_ID, DM_LOTS_ID from DM_WAREHOUSE where DM_WAREHOUSE_ID < 901"), "2|1");
}

// Warehouse 1 holds lot 1 (10, of which 4 came after the 5th), mixture lot
// 2 (2 of the 5 produced from 10 of lot 3 and 2.5 x 2 of lot 4), lot 3 (1
// of its own) and lot 5 (-3); production documents 20 and 21 are not
// accepted, so they move nothing after a date.
class Steps75310Production : public Steps75310
{
protected:
    void stock()
    {
        fixtures({"insert DM_WAREHOUSES(DM_WAREHOUSES_ID) values (1)",
                  "insert DM_MEDS(DM_MEDS_ID, IS_MIXTURE) values (1, 0)",
                  "insert DM_MEDS(DM_MEDS_ID, IS_MIXTURE) values (2, 1)",
                  "insert DM_MEDS(DM_MEDS_ID, IS_MIXTURE) values (3, null)",
                  "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID, DEV_PRICE) values (1, 1, 2.5)",
                  "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID, DM_CREATE_TRANSFERS_ID) values (2, 2, 20)",
                  "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (3, 3)",
                  "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (4, 3)",
                  "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (5, 1)",
                  "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE) values (1, 1, 1, "
                  "1, '20260110')",
                  "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED) values (20, 12, 1, 0)",
                  "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED) values (21, 13, 1, 0)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (1, "
                  "1, 1, 4, 1)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (20, "
                  "20, 2, 5, 1)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, "
                  "DM_FACTORING_TRANSFERS_ID) values (21, 21, 3, 10, 1, 20)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, "
                  "DM_FACTORING_TRANSFERS_ID) values (22, 21, 4, 2.5, 2, 20)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY) values (901, 1, 1, 10)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY) values (902, 1, 2, 2)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY) values (903, 1, 3, 1)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY) values (904, 1, 5, -3)"});
    }
};

// A plain lot's stock on a date; a component's share of its produced lot;
// never below 0.
TEST_F(Steps75310Production, TheStockOfALotOnADateWithProduction)
{
    OpenAt(75318);
    stock();
    const struct
    {
        const char *name, *arguments, *quantity;
    } cases[] = {
        {"a plain lot before a receipt", "1, null, 1, '20260105'", "6"},
        {"a plain lot after it", "1, 0, 1, '20260120'", "10"},
        {"a component of the mixture", "3, 2, 1, '20260105'", "4"},
        {"another component", "4, 2, 1, '20260105'", "2"},
        {"the component by itself", "3, null, 1, '20260105'", "1"},
        {"a lot that is no component of it", "1, 2, 1, '20260105'", "0"},
        {"a lot that was not produced", "3, 1, 1, '20260105'", "0"},
        {"a negative stock", "5, null, 1, '20260105'", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(value(QStringLiteral("select dbo.dmGetLotQuantityOnDateFactory(%1)").arg(QLatin1String(c.arguments))),
                  c.quantity);
    }
}

// The session's rows only: a second call replaces them, another session's
// rows stay; a mixture lot has no row, its components count their share
// beside their own stock.
TEST_F(Steps75310Production, TheSessionsTableOfStocksInAPeriod)
{
    OpenAt(75318);
    stock();
    exec("insert TMP_LOTS_MOVE(TMP_LOTS_MOVE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, DEV_PRICE, BEGIN_CNT, END_CNT, "
         "SESSION_ID) values (900, 1, 1, 0, 0, 0, -7)");
    const char *mine = "select DM_LOTS_ID, DM_WAREHOUSES_ID, cast(DEV_PRICE as float), cast(BEGIN_CNT as float), "
                       "cast(END_CNT as float) from TMP_LOTS_MOVE where SESSION_ID = @@spid order by 1";
    exec("exec dmFillFactoringLotsMoveTable '20260101', '20260120', 1");
    EXPECT_EQ(value(mine), "1|1|2.5|6|10;3|1|0|5|5;4|1|0|2|2;5|1|0|0|0");
    exec("update DM_WAREHOUSE set QUANTITY = 3 where DM_WAREHOUSE_ID = 904");
    exec("exec dmFillFactoringLotsMoveTable '20260101', '20260120', 1");
    EXPECT_EQ(value(mine), "1|1|2.5|6|10;3|1|0|5|5;4|1|0|2|2;5|1|0|3|3");
    EXPECT_EQ(value("select count(*) from TMP_LOTS_MOVE where SESSION_ID <> @@spid"), "1");
    // Another warehouse has nothing.
    exec("exec dmFillFactoringLotsMoveTable '20260101', '20260120', 2");
    EXPECT_EQ(value(mine), "");
}

// The role of a line for a stock row by the document type; none for a
// type of no role.
TEST_F(Steps75310, TheRoleOfADocumentLine)
{
    OpenAt(75335);
    fixtures({"insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID) values (1, 4, 7)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID) values (1, 1, 8)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, RETAIL_ITEM_ID) values (2, 1, 8, null)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, RETAIL_ITEM_ID) values (3, 1, 8, 5)"});
    const struct
    {
        const char *arguments, *role;
    } cases[] = {
        {"1, 1, 7, 8", "1"},      {"3, 1, 7, 8", "1"},     {"12, 1, 7, 8", "1"},    {"2, 1, 7, 8", "-1"},
        {"6, 1, 7, 8", "-1"},     {"7, 1, 7, 8", "-1"},    {"10, 1, 7, 8", "-1"},   {"11, 1, 7, 8", "-1"},
        {"13, 1, 7, 8", "-1"},    {"4, 1, 7, 8", "-1"},    {"4, 1, 9, 8", "1"},     {"8, 2, 7, 8", "-1"},
        {"8, 3, 7, 8", "1"},      {"9, 1, 7, 8", "1"},     {"9, 1, 7, 6", "-1"},    {"5, 1, 7, 8", "NULL"},
        {"0, 1, 7, 8", "NULL"},   {"4, 99, 7, 8", "NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(value(QStringLiteral("select dbo.dmDocRole(%1)").arg(QLatin1String(c.arguments))), c.role);
    }
}

// ------------------------------------------------------------ fills

// Reservations take their arrival and departure, without them their
// planned dates; a production write-off without a date takes its
// receipt's; every service's ministry code its code; a payment of a
// stock document's transaction its VAT part.
TEST_F(Steps75310, TheFillsOfReservationsWriteOffsServicesAndPayments)
{
    OpenBefore(75321);
    fixtures({"insert HO_RESERV(HO_RESERV_ID, FROM_DATE, TO_DATE, ARRIVE_DATE, DEPART_DATE, PLANNED_FROM_DATE, "
              "PLANNED_TO_DATE) values (1, '20260101', '20260110', '20260102', '20260109', '20260103', '20260108')",
              "insert HO_RESERV(HO_RESERV_ID, FROM_DATE, TO_DATE, ARRIVE_DATE, DEPART_DATE, PLANNED_FROM_DATE, "
              "PLANNED_TO_DATE) values (2, '20260101', '20260110', null, null, '20260103', '20260108')",
              "insert HO_RESERV(HO_RESERV_ID, FROM_DATE, TO_DATE, ARRIVE_DATE, DEPART_DATE, PLANNED_FROM_DATE, "
              "PLANNED_TO_DATE) values (3, '20260101', '20260110', '20260102', null, '20260104', '20260108')",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, CREATION_DATE) values (1, 12, '20260201')",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_FACTORING_DOC_ID) values (2, 13, 1)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_FACTORING_DOC_ID, CREATION_DATE) values (3, 13, 1, "
              "'20260205')",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_FACTORING_DOC_ID) values (4, 2, 1)",
              "insert FM_SERV(FM_SERV_ID, CODE) values (1, 'A''1')",
              "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, DM_DOC_ID) values (1, 1)",
              "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, DM_DOC_ID) values (2, null)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_ACCOUNT_TRAN_ID, TRAN_AMOUNT, TAXE_VAT_PERC, TAXE_VAT_AMOUNT) "
              "values (1, 1, 118, 18, 0)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_ACCOUNT_TRAN_ID, TRAN_AMOUNT, TAXE_VAT_PERC, TAXE_VAT_AMOUNT) "
              "values (2, 2, 118, 18, 0)"});
    runTo(75327);
    EXPECT_EQ(value("select HO_RESERV_ID, convert(varchar(10), FROM_DATE, 120), convert(varchar(10), TO_DATE, 120) "
                    "from HO_RESERV where HO_RESERV_ID in (1, 2, 3) order by 1"),
              "1|2026-01-02|2026-01-09;2|2026-01-03|2026-01-08;3|2026-01-02|2026-01-08");
    EXPECT_EQ(value("select DM_DOC_ID, convert(varchar(10), CREATION_DATE, 120) from DM_DOC where DM_DOC_ID in (2, 3, "
                    "4) order by 1"),
              "2|2026-02-01;3|2026-02-05;4|NULL");
    EXPECT_EQ(value("select MINZDRAV_CODE from FM_SERV where FM_SERV_ID = 1"), "A'1");
    EXPECT_EQ(value("select FM_PAYMENTS_ID, cast(TAXE_VAT_AMOUNT as float) from FM_PAYMENTS where FM_PAYMENTS_ID in "
                    "(1, 2) order by 1"),
              "1|18;2|0");
}

// ------------------------------------------------------------ the merge hooks

// A run that stops on the second hook runs again to the end: the first,
// made before the stop, is dropped and made again; both answer with the
// user's login.
TEST_F(Steps75310, TheMergeHooksRunAgainAfterAFailure)
{
    OpenBefore(75336);
    db->InjectError(50000, 1, QStringLiteral("CREATE PROCEDURE pd_AfterProcessDeleteDuplicate"));
    const stepdb::TChainRun failed = RunTo(75336);
    ASSERT_FALSE(failed.Ok);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 75335);
    EXPECT_EQ(value("select name from sysobjects where name like 'pd[_]%' order by 1"),
              "pd_BeforeProcessDeleteDuplicate");
    runTo(75336);
    EXPECT_EQ(value("select name from sysobjects where name like 'pd[_]%' and xtype = 'P' order by 1"),
              "pd_AfterProcessDeleteDuplicate;pd_BeforeProcessDeleteDuplicate");
    for (const char *call : {"exec pd_BeforeProcessDeleteDuplicate 1, 2, 'a', 'b'",
                             "exec pd_AfterProcessDeleteDuplicate 1, 2, 'a', 'b'"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(value(call), "NULL");
    }
}

// ------------------------------------------------------------ the web planning

// 75340 re-creates the web planning only where neither 72390 nor 75339 is
// recorded: after 75339 of the same run it does nothing.
TEST_F(Steps75310, TheLastWebPlanningIsPassedOverAfterEitherVersion)
{
    const struct
    {
        const char *name;
        int recorded;
        bool rebuilt;
    } cases[] = {
        {"after 75339 of the run", 0, false},
        {"72390 recorded", 72390, false},
        {"75339 removed, nothing recorded", -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(75340);
        if (c.recorded > 0)
            record(c.recorded);
        if (c.recorded < 0)
            exec("delete CACHESYS where ALIAS = 'DATABASE#75339'");
        exec("drop procedure pl_AddVisit");
        runTo(75340);
        EXPECT_EQ(value("select count(*) from sysobjects where name = 'pl_AddVisit'"), c.rebuilt ? "1" : "0");
    }
}

// ------------------------------------------------------------ doctors' photos

// Photos wider than 600 pixels or not stored as JPEG become JPEGs of at
// most 600 pixels' width, under a wait window naming each doctor; a narrow
// JPEG stays as it is, and a metafile, which cannot be drawn here, is
// logged and kept.
TEST_F(Steps75310, DoctorsPhotosBecomeJpegsOfAtMost600Pixels)
{
    const auto encoded = [](int width, const char *format) {
        // A metafile is bytes this system cannot draw.
        if (QByteArray(format) == "WMF")
            return QByteArray("\xd7\xcd\xc6\x9a not drawable here");
        QImage image(width, width / 2, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    const struct
    {
        const char *name, *ext, *format;
        int width;
        const char *after; // extension and width afterwards
        bool same;         // the stored bytes are kept
    } cases[] = {
        {"a wide JPEG", "JPG", "JPG", 800, "JPG|600", false},
        {"a narrow JPEG", "JPEG", "JPG", 300, "JPEG|300", true},
        {"a narrow bitmap", "BMP", "BMP", 300, "JPG|300", false},
        {"a wide bitmap", "bmp", "BMP", 1200, "JPG|600", false},
        {"an icon", "ICO", "ICO", 32, "JPG|32", false},
        {"a metafile, logged and kept", "WMF", "WMF", 0, "WMF|-", true},
    };
    OpenBefore(75314);
    fixture("insert MEDECINS(MEDECINS_ID, NOM, PRENOM) values (901, 'Doe', 'Ann')");
    int id = 900;
    for (const auto &c : cases) {
        ++id;
        fixture(QStringLiteral("insert MEDECINS_INFO(MEDECINS_INFO_ID, MEDECINS_ID, PHOTO_FILE_EXT, Photo) values (%1, "
                               "901, '%2', %3)")
                    .arg(id)
                    .arg(QLatin1String(c.ext), sqlBytes(encoded(c.width, c.format)))
                    .toUtf8()
                    .constData());
    }
    const QString before = rows(QStringLiteral("select MEDECINS_INFO_ID, Photo from MEDECINS_INFO order by 1"));
    const stepdb::TChainRun run = RunTo(75314);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString();
    // The wait window's line for each photo (a silent run logs them).
    EXPECT_EQ(run.Log.count(QStringLiteral("Doe Ann (ID : 901)")), 6) << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("cannot be drawn on this system"))) << run.Log.toStdString();
    id = 900;
    for (const auto &c : cases) {
        ++id;
        SCOPED_TRACE(c.name);
        const QByteArray stored =
            test_support::Value(access, QStringLiteral("select Photo from MEDECINS_INFO where MEDECINS_INFO_ID = %1")
                                            .arg(id))
                .toByteArray();
        QImage image;
        const std::string width = image.loadFromData(stored) ? std::to_string(image.width()) : "-";
        EXPECT_EQ(value(QStringLiteral("select PHOTO_FILE_EXT from MEDECINS_INFO where MEDECINS_INFO_ID = %1").arg(id)) +
                      "|" + width,
                  c.after);
        EXPECT_EQ(stored == encoded(c.width, c.format), c.same);
    }
    EXPECT_NE(rows(QStringLiteral("select MEDECINS_INFO_ID, Photo from MEDECINS_INFO order by 1")), before);
}

// ------------------------------------------------------------ other servers

// SQL Server work runs nothing on another server; the table updates refuse.
TEST_F(Steps75310, OnOracle)
{
    const QString refused = QStringLiteral("Oracle sql not supported.");
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion75320"), QStringLiteral("SetVersion75321"),
                                QStringLiteral("SetVersion75322"), QStringLiteral("SetVersion75323"),
                                QStringLiteral("SetVersion75325")}),
              QStringList({QString(), refused, refused, refused, refused}));
}

} // namespace test_steps_75310_cpp
