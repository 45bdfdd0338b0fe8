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
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY, INCOME_CNT) values (1, 1, "
              "1, 14, 0)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY, INCOME_CNT) values (2, 3, "
              "2, 4, 99)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY, INCOME_CNT) values (3, 1, "
              "2, 0, 7)"});
    const char *totals = "select DM_WAREHOUSE_ID, cast(QUANTITY as float), cast(INCOME_CNT as float), cast(INCOME_SUM "
                         "as float), cast(INCOME_NDS as float) from DM_WAREHOUSE order by 1";
    runTo(75316);
    // Receipts and moves in: 10 + 1 + 3; a move in alone; no lines: kept.
    const std::string filled = "1|14|14|130|14;2|4|4|40|4;3|0|7|NULL|NULL";
    EXPECT_EQ(value(totals), filled);
    // A run that stopped after the fill takes the step again: the same.
    exec("delete VERSION where MODULE = 'DATABASE' and VERSION = 75316");
    runTo(75316);
    EXPECT_EQ(value(totals), filled);
    exec("exec UpdateWhQuantity 1, 1, 2, 20, 2");
    exec("exec UpdateWhQuantity 2, 1, 5, 50, 5");
    EXPECT_EQ(value(totals), "1|16|14|130|14;2|4|4|40|4;3|0|7|NULL|NULL;" + value("select max(DM_WAREHOUSE_ID) from "
                                                                                   "DM_WAREHOUSE") +
                                 "|5|5|50|5");
    EXPECT_EQ(value("select DM_WAREHOUSES_ID, DM_LOTS_ID from DM_WAREHOUSE where DM_WAREHOUSE_ID > 3"), "2|1");
}

} // namespace test_steps_75310_cpp
