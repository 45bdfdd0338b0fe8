// The DATABASE steps from 75201 on: the schema they leave, the recalled
// series and the recalled flag of lots, the stock movement functions, the
// change of a product's accounting unit, the patient query of the
// replication module, the direction-answer sections and the bill-line
// delete section, the steps that fail halfway and run again, and what the
// SQL Server work does on another server.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_75201_cpp {

constexpr int LastStep = 75224;

class Steps75201 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    // Whether the server has an object of that name.
    std::string exists(const char *name)
    {
        return value(QStringLiteral("select count(*) from sysobjects where name = '%1'").arg(QLatin1String(name)));
    }
    // The triggers of the stock tables that are disabled.
    std::string disabledTriggers()
    {
        return value("select count(*) from sysobjects where xtype = 'TR' and OBJECTPROPERTY(id, "
                     "'ExecIsTriggerDisabled') = 1");
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps75201, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(75201);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75201 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {"DATA_MOTCONSU_BILLDET", "DIR_ANSW",          "DM_DEM_GOODS",
                                "DM_DEM_GOODS_TREE",     "DM_LOTS",           "DM_MEDS",
                                "DM_MEDS_WRITEOFF",      "DM_MEDS_WRITEOFF_TRANSFERS", "DM_MED_BACKLOG",
                                "DM_MED_COSTS",          "DM_MIXTURES",       "DM_RECALLED_DATA_TEMP",
                                "DM_RECALLED_LOTS",      "DM_RECALLED_MEDS",  "DM_RECALLED_SERIES",
                                "DM_RECALLED_SERIES_INFO", "DM_TRANSFERS",    "DM_TRANSFER_COSTS",
                                "DM_WAREHOUSE",          "DM_WAREHOUSES",     "DM_WAREHOUSE_DIFF",
                                "DS_OUTER_DICTPARAMS",   "FM_BILLDET",        "FM_ORG",
                                "LAB_CONTTYPE",          "LAB_METHODS",       "PATDIREC",
                                "RM_PACKETS",            "RM_QUERIES"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75201_schema.txt"));
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}


// ------------------------------------------------------------ recalled series

// The function keeps the letters (Latin and Cyrillic) and digits of a
// series, upper-cased, in their order; 75204 writes it into every lot and
// clears the recalled flag, and a lot's sections keep the cleaned series.
TEST_F(Steps75201, TheCleanedSeriesOfLots)
{
    const struct
    {
        const char *name, *series, *clean;
    } cases[] = {
        {"Latin letters and digits", "ab12Cd", "AB12CD"},
        {"Cyrillic letters", "серия АБв", "СЕРИЯАБВ"},
        {"blanks, dots and dashes", " 12.3-4 a. ", "1234A"},
        {"only signs", " .-/ ", ""},
        {"empty", "", ""},
        {"null", nullptr, ""},
    };
    OpenBefore(75204);
    int lot = 0;
    for (const auto &c : cases) {
        const QString series = c.series ? SqlStr(QString::fromUtf8(c.series)) : QStringLiteral("null");
        ++lot;
        insert(QStringLiteral("DM_LOTS"), QStringLiteral("DM_LOTS_ID,SERIES,IS_RECALLED"),
               QStringLiteral("%1,%2,1").arg(lot).arg(series));
    }
    runTo(75204);
    lot = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString series = c.series ? SqlStr(QString::fromUtf8(c.series)) : QStringLiteral("null");
        EXPECT_EQ(value(QStringLiteral("select dbo.dmGetSeriesClean(%1)").arg(series)), c.clean);
        EXPECT_EQ(value(QStringLiteral("select SERIES_CLEAN, IS_RECALLED from DM_LOTS where DM_LOTS_ID = %1").arg(++lot)),
                  std::string(c.clean) + "|False");
        // A new lot, and a lot whose series changes.
        insertLive(QStringLiteral("DM_LOTS"), QStringLiteral("DM_LOTS_ID,SERIES"),
                   QStringLiteral("%1,%2").arg(lot + 100).arg(series));
        EXPECT_EQ(value(QStringLiteral("select SERIES_CLEAN, IS_RECALLED from DM_LOTS where DM_LOTS_ID = %1").arg(lot + 100)),
                  std::string(c.clean) + "|False");
        access.ExecSQL(QStringLiteral("update DM_LOTS set SERIES = %1 where DM_LOTS_ID = 1").arg(series));
        EXPECT_EQ(value("select SERIES_CLEAN from DM_LOTS where DM_LOTS_ID = 1"), c.clean);
    }
}

// A lot stays recalled while any recalled-lot row names it: inserting a
// row marks the lot, deleting or moving the last row away clears it.
TEST_F(Steps75201, ALotIsRecalledWhileARowNamesIt)
{
    OpenAt(75204);
    fixtures({"insert DM_MEDS(DM_MEDS_ID) values (1)",
              "insert DM_RECALLED_SERIES(DM_RECALLED_SERIES_ID, SERIES_CLEAN) values (1, 'S1')",
              "insert DM_RECALLED_SERIES(DM_RECALLED_SERIES_ID, SERIES_CLEAN) values (2, 'S2')",
              "insert DM_RECALLED_MEDS(DM_RECALLED_MEDS_ID, DM_MEDS_ID, DM_RECALLED_SERIES_ID) values (1, 1, 1)",
              "insert DM_RECALLED_MEDS(DM_RECALLED_MEDS_ID, DM_MEDS_ID, DM_RECALLED_SERIES_ID) values (2, 1, 2)"});
    for (int lot = 1; lot <= 3; ++lot)
        insert(QStringLiteral("DM_LOTS"), QStringLiteral("DM_LOTS_ID,DM_MEDS_ID,IS_RECALLED"),
               QStringLiteral("%1,1,0").arg(lot));
    const struct
    {
        const char *name, *statement, *flags;   // IS_RECALLED of lots 1 to 3
    } steps[] = {
        {"a row inserted", "insert DM_RECALLED_LOTS(DM_RECALLED_LOTS_ID, DM_LOTS_ID, DM_RECALLED_MEDS_ID) values (1, 1, 1)",
         "True;False;False"},
        {"a second row of the lot", "insert DM_RECALLED_LOTS(DM_RECALLED_LOTS_ID, DM_LOTS_ID, DM_RECALLED_MEDS_ID) "
                                    "values (2, 1, 2)",
         "True;False;False"},
        {"one of two rows deleted", "delete DM_RECALLED_LOTS where DM_RECALLED_LOTS_ID = 1", "True;False;False"},
        {"the last row moved", "update DM_RECALLED_LOTS set DM_LOTS_ID = 2 where DM_RECALLED_LOTS_ID = 2",
         "False;True;False"},
        {"a second row of lot 2", "insert DM_RECALLED_LOTS(DM_RECALLED_LOTS_ID, DM_LOTS_ID, DM_RECALLED_MEDS_ID) "
                                  "values (3, 2, 1)",
         "False;True;False"},
        {"one of two rows moved away", "update DM_RECALLED_LOTS set DM_LOTS_ID = 3 where DM_RECALLED_LOTS_ID = 3",
         "False;True;True"},
        {"a second row of lot 3", "insert DM_RECALLED_LOTS(DM_RECALLED_LOTS_ID, DM_LOTS_ID, DM_RECALLED_MEDS_ID) "
                                  "values (4, 3, 2)",
         "False;True;True"},
        {"both rows deleted in one statement", "delete DM_RECALLED_LOTS where DM_LOTS_ID = 3", "False;True;False"},
        {"the only row deleted", "delete DM_RECALLED_LOTS where DM_RECALLED_LOTS_ID = 2", "False;False;False"},
    };
    for (const auto &c : steps) {
        SCOPED_TRACE(c.name);
        exec(c.statement);
        EXPECT_EQ(value("select IS_RECALLED from DM_LOTS where DM_LOTS_ID in (1, 2, 3) order by DM_LOTS_ID"), c.flags);
    }
}

// A run that failed in the declarations after the step made its object
// runs again: the object is made anew.
TEST_F(Steps75201, AStepThatFailedAfterItsObjectRunsAgain)
{
    const struct
    {
        int step;
        const char *declared, *object;
    } cases[] = {
        {75203, "DM_RECALLED_DATA_TEMP", "dmGetSeriesClean"},
        {75224, "DM_MEDS_WRITEOFF_TRANSFERS", "dm_update_meds_measure"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        OpenBefore(c.step);
        db->InjectError(50000, 1, QString::fromLatin1(c.declared));
        const stepdb::TChainRun failed = RunTo(c.step);
        ASSERT_FALSE(failed.Ok);
        db->ClearInjectedErrors();
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), c.step - 1);
        EXPECT_EQ(exists(c.object), "1");
        runTo(c.step);
        EXPECT_EQ(exists(c.object), "1");
    }
    EXPECT_EQ(value("select dbo.dmGetSeriesClean('a-1')"), "A1");
}

// ------------------------------------------------------------ stock movements

// Each term of the movement functions on a lot of its own and a product of
// its own: the quantity in accounting units (factor 2) of the documents
// accepted on or after the date.
TEST_F(Steps75201, TheMovementsOfALotAndOfAProduct)
{
    const struct
    {
        const char *name;
        int type, warehouse, source, accepted, retail, retailItem;
        double lack;
        const char *lot, *product;
    } cases[] = {
        {"receipt", 1, 1, 0, 1, 0, 0, 0, "6", "6"},
        {"production receipt", 12, 1, 0, 1, 0, 0, 0, "6", "6"},
        {"receipt not accepted", 1, 1, 0, 0, 0, 0, 0, "0", "0"},
        {"receipt of another warehouse", 1, 2, 0, 1, 0, 0, 0, "0", "0"},
        {"expense", 2, 1, 0, 1, 0, 0, 0, "-6", "-6"},
        {"write-off to production", 13, 1, 0, 1, 0, 0, 0, "-6", "-6"},
        {"expense not accepted", 10, 1, 0, 0, 0, 0, 0, "0", "0"},
        {"move from here", 4, 1, 2, 1, 0, 0, 0, "-6", "-6"},
        {"move to here", 4, 2, 1, 1, 0, 0, 0, "6", "6"},
        {"retail sale accepted at the desk, document unaccepted", 8, 1, 0, 0, 1, 0, 0, "-6", "-6"},
        {"retail return", 8, 1, 0, 0, 1, 9, 0, "6", "6"},
        {"retail sale not accepted at the desk", 8, 1, 0, 1, 0, 0, 0, "0", "0"},
        {"inventory shortage", 3, 1, 0, 1, 0, 0, 1.5, "3", "-3"},
        {"inventory without shortage", 3, 1, 0, 1, 0, 0, 0.00001, "0", "0"},
        {"repricing", 9, 1, 0, 1, 0, 0, 0, "0", "0"},
    };
    OpenAt(75216);
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        insert(QStringLiteral("DM_LOTS"), QStringLiteral("DM_LOTS_ID,DM_MEDS_ID"), QStringLiteral("%1,%1").arg(n));
        insert(QStringLiteral("DM_DOC"),
               QStringLiteral("DM_DOC_ID,DM_DOC_TYPE_ID,DM_WAREHOUSES_ID,DM_SOURCE_WH_ID,ACCEPTED,ACCEPT_DATE"),
               QStringLiteral("%1,%2,%3,%4,%5,'2026-02-01 10:00'")
                   .arg(n)
                   .arg(c.type)
                   .arg(c.warehouse)
                   .arg(c.source ? QString::number(c.source) : QStringLiteral("null"))
                   .arg(c.accepted));
        insert(QStringLiteral("DM_TRANSFERS"),
               QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_LOTS_ID,QUANTITY,MEASURE_FACTOR,LACK,IS_ACPT_RETAIL,"
                              "RETAIL_ITEM_ID"),
               QStringLiteral("%1,%1,%1,3,2,%2,%3,%4")
                   .arg(n)
                   .arg(c.lack)
                   .arg(c.retail)
                   .arg(c.retailItem ? QString::number(c.retailItem) : QStringLiteral("null")));
        const QString q = QStringLiteral("select dbo.dmGetLotTransfers(%1, 1, '%2'), dbo.dmGetTransfers(%1, 1, '%2')")
                              .arg(n);
        EXPECT_EQ(value(q.arg(QStringLiteral("2026-02-01 10:00"))), std::string(c.lot) + "|" + c.product);
        EXPECT_EQ(value(q.arg(QStringLiteral("2026-02-02"))), "0|0");
    }
}


// ------------------------------------------------------------ the accounting unit

// Product 1 counted in unit 10 has no row of it; its rows: unit 20 (10 of
// unit 10), 30 (the default), 31, 50 (factor 0) and 60 (factor 1 over 1).
// Lot 1, its stock row, backlog, movements and demand lines are the
// product's; lot 2 is another product's.  Units 99 and none have no row.
class Steps75201Measure : public Steps75201
{
protected:
    void products()
    {
        fixtures({"insert DM_MEDS(DM_MEDS_ID, DM_MEASURE_ID) values (1, 10)",
                  "insert DM_MEDS(DM_MEDS_ID, DM_MEASURE_ID) values (2, 10)",
                  "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
                  "MEDS_MEASURE_FACTOR, IS_DEFAULT) values (1, 1, 20, 10, 1, 0)",
                  "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
                  "MEDS_MEASURE_FACTOR, IS_DEFAULT) values (2, 1, 30, 30.05, 1, 1)",
                  "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
                  "MEDS_MEASURE_FACTOR, IS_DEFAULT) values (3, 1, 31, 33.3, 1, 0)",
                  "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
                  "MEDS_MEASURE_FACTOR, IS_DEFAULT) values (4, 1, 50, 0, 1, 0)",
                  "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
                  "MEDS_MEASURE_FACTOR, IS_DEFAULT) values (5, 1, 60, 2, 2, 0)",
                  "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID, PRICE, DEV_PRICE, SALE_SUM) values (1, 1, 100, 50, 120)",
                  "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID, PRICE, DEV_PRICE, SALE_SUM) values (2, 2, 100, 50, 120)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (1, 1, 1, 7)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (2, 2, 1, 7)",
                  "insert DM_MED_BACKLOG(DM_MED_BACKLOG_ID, DM_MEDS_ID, QUANTITY) values (1, 1, 20)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_LOTS_ID, DM_MEASURE_ID, MEASURE_FACTOR, PRICE, SUM_NDS, "
                  "NDS_IN_MONEY, SUM_WOUT_NDS, SALE_SUM) values (1, 1, 30, 2, 10, 10, 1, 9, 12)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_LOTS_ID, DM_MEASURE_ID, MEASURE_FACTOR, PRICE, SUM_NDS, "
                  "NDS_IN_MONEY, SUM_WOUT_NDS, SALE_SUM) values (2, 1, 20, 10, 40, 40, 4, 36, 48)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_LOTS_ID, DM_MEASURE_ID, MEASURE_FACTOR, PRICE, SUM_NDS, "
                  "NDS_IN_MONEY, SUM_WOUT_NDS, SALE_SUM) values (3, 1, 99, 3, 10, 10, 1, 9, 12)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_LOTS_ID, DM_MEASURE_ID, MEASURE_FACTOR, PRICE, SUM_NDS, "
                  "NDS_IN_MONEY, SUM_WOUT_NDS, SALE_SUM) values (4, 2, 30, 2, 10, 10, 1, 9, 12)",
                  "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, PRICE) values "
                  "(1, 1, 30, 2, 10)",
                  "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, PRICE) values "
                  "(2, 1, 20, 10, 40)",
                  "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, PRICE) values "
                  "(3, 1, 99, 3, 10)",
                  "delete ID_VALUES where KEY_NAME = 'DM_MEDS_MEASURES' insert ID_VALUES(KEY_NAME, LAST_VALUE) "
                  "values('DM_MEDS_MEASURES', 100)"});
    }
    // The figures of the product, to 4 decimals: its unit; its unit rows
    // (unit, factor, default); lots; stock; backlog; movements (factor,
    // prices); demand lines (factor, price).
    std::string figures()
    {
        const char *d = "decimal(20,4)";
        QStringList out;
        for (const QString &q :
             {QStringLiteral("select DM_MEASURE_ID from DM_MEDS where DM_MEDS_ID = 1"),
              QStringLiteral("select DM_MEASURE_ID, cast(MEASURE_FACTOR as %1), IS_DEFAULT from DM_MEDS_MEASURES "
                             "where DM_MEDS_ID = 1 order by DM_MEASURE_ID"),
              QStringLiteral("select DM_LOTS_ID, cast(PRICE as %1), cast(DEV_PRICE as %1), cast(SALE_SUM as %1) from "
                             "DM_LOTS order by 1"),
              QStringLiteral("select DM_WAREHOUSE_ID, cast(QUANTITY as %1) from DM_WAREHOUSE order by 1"),
              QStringLiteral("select cast(QUANTITY as %1) from DM_MED_BACKLOG"),
              QStringLiteral("select DM_TRANSFERS_ID, cast(MEASURE_FACTOR as %1), cast(PRICE as %1), cast(SUM_NDS as "
                             "%1), cast(NDS_IN_MONEY as %1), cast(SUM_WOUT_NDS as %1), cast(SALE_SUM as %1) from "
                             "DM_TRANSFERS order by 1"),
              QStringLiteral("select DM_DEM_GOODS_ID, cast(MEASURE_FACTOR as %1), cast(PRICE as %1) from DM_DEM_GOODS "
                             "order by 1")})
            out << rows(q.arg(QLatin1String(d)));
        return out.join(QStringLiteral("\n")).toStdString();
    }
};

TEST_F(Steps75201Measure, TheAccountingUnitOfAProductChanges)
{
    OpenAt(75224);
    products();
    const std::string before = figures();
    // Unit 60 (factor 1): the rows and the unit change, no figure.
    const std::string rest = before.substr(before.find('\n', before.find('\n') + 1));
    const std::string unitOnly =
        "60\n10|1|False;20|10|False;30|30.05|True;31|33.3|False;50|0|False" + rest;
    // Unit 20 (factor 10): one of unit 20 is ten of unit 10, so figures
    // per unit are multiplied by 10 and quantities divided; 3.005 is
    // taken as 3, 3.33 is not.
    const std::string converted =
        "20\n"
        "10|0.1|False;30|3|True;31|3.33|False;50|0|False;60|0.2|False\n"
        "1|1000|500|1200;2|100|50|120\n"
        "1|0.7;2|7\n"
        "2\n"
        "1|0.2|100|100|10|90|120;2|1|400|400|40|360|480;3|3|10|10|1|9|12;4|2|10|10|1|9|12\n"
        "1|0.2|100;2|1|400;3|3|10";
    const struct
    {
        const char *name;
        int unit;
        bool changed;   // else unitOnly or converted by the unit
    } cases[] = {
        {"already the accounting unit", 10, false}, {"no row of the unit", 40, false},
        {"a zero factor", 50, false},               {"a factor of 1", 60, true},
        {"a real conversion", 20, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenAt(75224);
        products();
        EXPECT_EQ(value(QStringLiteral("exec dm_update_meds_measure 1, %1\r\nselect @@TRANCOUNT").arg(c.unit)), "0");
        EXPECT_EQ(figures(), !c.changed ? before : c.unit == 60 ? unitOnly : converted);
    }
}

// A statement that fails halfway undoes the whole conversion and enables
// the triggers again; in a caller's transaction only the procedure's own
// work is undone, and the caller's transaction goes on.
TEST_F(Steps75201Measure, AFailedConversionLeavesEverythingAsItWas)
{
    const char *call = "begin try\r\n"
                       "  exec dm_update_meds_measure 1, 20\r\n"
                       "end try\r\n"
                       "begin catch\r\n"
                       "  set @error = ERROR_MESSAGE()\r\n"
                       "end catch\r\n";
    for (bool inCallersTransaction : {false, true}) {
        SCOPED_TRACE(inCallersTransaction ? "in a caller's transaction" : "alone");
        OpenAt(75224);
        products();
        const std::string before = figures();
        db->InjectError(50000, 1, QStringLiteral("update DM_TRANSFERS set"));
        const QString batch =
            QStringLiteral("declare @error nvarchar(2048)\r\n") +
            (inCallersTransaction ? QStringLiteral("begin tran\r\nupdate DM_LOTS set SERIES = 'caller' where "
                                                   "DM_LOTS_ID = 2\r\n")
                                  : QString()) +
            QLatin1String(call) + QStringLiteral("select @@TRANCOUNT, case when @error is null then 'no error' else "
                                                 "'error' end\r\n") +
            (inCallersTransaction ? QStringLiteral("commit\r\n") : QString());
        EXPECT_EQ(value(batch), inCallersTransaction ? "1|error" : "0|error");
        db->ClearInjectedErrors();
        EXPECT_EQ(figures(), before);
        EXPECT_EQ(disabledTriggers(), "0");
        EXPECT_EQ(value("select count(*) from DM_LOTS where SERIES = 'caller'"), inCallersTransaction ? "1" : "0");
    }
    // An old unit whose factor is 0 converts nothing: the change is refused.
    OpenAt(75224);
    products();
    fixture("insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
            "MEDS_MEASURE_FACTOR, IS_DEFAULT) values (6, 1, 10, 0, 1, 0)");
    const std::string zeroOld = figures();
    try {
        exec("exec dm_update_meds_measure 1, 20");
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("no conversion factor"))) << e.Message().toStdString();
    }
    EXPECT_EQ(figures(), zeroOld);
    EXPECT_EQ(disabledTriggers(), "0");
    // A conversion that succeeds inside a transaction the caller rolls back.
    OpenAt(75224);
    products();
    const std::string before = figures();
    EXPECT_EQ(value("begin tran\r\nexec dm_update_meds_measure 1, 20\r\nselect @@TRANCOUNT, DM_MEASURE_ID from DM_MEDS "
                    "where DM_MEDS_ID = 1\r\nrollback"),
              "1|20");
    EXPECT_EQ(figures(), before);
    EXPECT_EQ(disabledTriggers(), "0");
}

// ------------------------------------------------------------ the patient query

// Schemes 1 and 3 qualify (enabled, broadcast, from the local database);
// scheme 3 mirrors scheme 1, whose entity both take.  Scheme 2 is
// disabled, 4 not broadcast, 5 from another database.
TEST_F(Steps75201, ThePatientQueryGoesToEveryQualifyingScheme)
{
    const struct
    {
        const char *name;
        bool schemes;
        const char *patient, *queries;
    } cases[] = {
        {"no qualifying scheme", false, "'Smith', 'John', 'Paul', '1970-05-04'", ""},
        {"two schemes", true, "'Smith', 'John', 'Paul', '1970-05-04'",
         "A|RM_V_PAT|NOM = 'Smith' AND PRENOM = 'John' AND PATRONYME = 'Paul' AND NE_LE = '19700504'|True|True;"
         "C|RM_V_PAT|NOM = 'Smith' AND PRENOM = 'John' AND PATRONYME = 'Paul' AND NE_LE = '19700504'|True|True"},
        {"a name holding a quote", true, "'O''Brien', 'Ann', 'x'' or ''1''=''1', '1970-05-04'",
         "A|RM_V_PAT|NOM = 'O''Brien' AND PRENOM = 'Ann' AND PATRONYME = 'x'' or ''1''=''1' AND NE_LE = '19700504'|True|True;"
         "C|RM_V_PAT|NOM = 'O''Brien' AND PRENOM = 'Ann' AND PATRONYME = 'x'' or ''1''=''1' AND NE_LE = '19700504'|True|True"},
        {"a null name part", true, "'Smith', 'John', null, null",
         "A|RM_V_PAT|NOM = 'Smith' AND PRENOM = 'John' AND PATRONYME IS NULL AND NE_LE IS NULL|True|True;"
         "C|RM_V_PAT|NOM = 'Smith' AND PRENOM = 'John' AND PATRONYME IS NULL AND NE_LE IS NULL|True|True"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenAt(75202);
        fixtures({"insert MEDECINS(MEDECINS_ID) values (3)",
                  "insert RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL) values (11, 'HERE', 1)",
                  "insert RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL) values (12, 'THERE', 0)"});
        const struct
        {
            int id;
            const char *name;
            int enabled, broadcast, database, mirror;
        } schemes[] = {{1, "A", 1, 1, 11, 0}, {2, "B", 0, 1, 11, 0}, {3, "C", 1, 1, 11, 1},
                       {4, "D", 1, 0, 11, 0}, {5, "E", 1, 1, 12, 0}};
        for (const auto &s : schemes)
            insert(QStringLiteral("RM_SCHEMES"),
                   QStringLiteral("RM_SCHEMES_ID,SCHEME_NAME,ENABLED,USE_BROADCAST_QUERY,OUT_DATABASE_ID,"
                                  "RM_MIRROR_SCHEMES_ID"),
                   QStringLiteral("%1,'%2',%3,%4,%5,%6")
                       .arg(s.id)
                       .arg(QLatin1String(s.name))
                       .arg(c.schemes ? s.enabled : 0)
                       .arg(s.broadcast)
                       .arg(s.database)
                       .arg(s.mirror ? QString::number(s.mirror) : QStringLiteral("null")));
        fixtures({"insert RM_TABLES(RM_TABLES_ID, RM_SCHEMES_ID, TABLE_NAME, KEY_FIELDS) values (1, 1, 'RM_V_PAT', "
                  "'PATIENTS_ID')",
                  "insert RM_TABLES(RM_TABLES_ID, RM_SCHEMES_ID, TABLE_NAME, KEY_FIELDS) values (2, 1, 'RM_V_OTHER', "
                  "'MOTCONSU_ID')"});
        access.ExecSQL(QStringLiteral("insert PATIENTS(PATIENTS_ID, NOM, PRENOM, PATRONYME, NE_LE) values (7, %1)")
                           .arg(QLatin1String(c.patient)));
        exec("exec spSendPatientEMKQuery 7, 3, 1, 1");
        EXPECT_EQ(value("select SCHEME_NAME, ENTITY_NAME, COMPILED_CONDITION, ALL_RECORDS, NOTIFY from RM_QUERIES "
                        "order by SCHEME_NAME"),
                  c.queries);
        EXPECT_EQ(value("select SCHEMA_NAME, STATUS, PARAMS, COMMAND_TYPE, USER_ID from RM_COMMANDS order by 1"),
                  c.schemes ? "A|0|2|0|3;C|0|2|0|3" : "");
    }
}

// ------------------------------------------------------------ bill lines and direction answers

// A deleted bill line takes its fact price and problem log with it, marks
// its attachment changed and clears the state of its imported line.
TEST_F(Steps75201, ADeletedBillLineCleansUp)
{
    OpenAt(75205);
    fixtures({"insert DM_SERVPRICE(DM_SERVPRICE_ID, IS_FACT) values (1, 'F')",
              "insert DM_SERVPRICE(DM_SERVPRICE_ID, IS_FACT) values (2, 'N')",
              "insert FM_CLINK_PATIENTS(FM_CLINK_PATIENTS_ID, CHANGED) values (1, 0)",
              "insert FM_CLINK_PATIENTS(FM_CLINK_PATIENTS_ID, CHANGED) values (2, 0)",
              "insert FM_BILLDET(FM_BILLDET_ID, DM_SERVPRICE_ID, FM_CLINK_PATIENTS_ID) values (1, 1, 1)",
              "insert FM_BILLDET(FM_BILLDET_ID, DM_SERVPRICE_ID, FM_CLINK_PATIENTS_ID) values (2, 2, 2)",
              "insert FM_PROBLEM_LOG(FM_PROBLEM_LOG_ID, FM_BILLDET_ID) values (1, 1)",
              "insert FM_PROBLEM_LOG(FM_PROBLEM_LOG_ID, FM_BILLDET_ID) values (2, 2)",
              "insert DATA_MOTCONSU_BILLDET(DATA_MOTCONSU_BILLDET_ID, N_LINE, FM_BILLDET_ID, STATUS) values (1, 1, 1, 2)",
              "insert DATA_MOTCONSU_BILLDET(DATA_MOTCONSU_BILLDET_ID, N_LINE, FM_BILLDET_ID, STATUS) values (2, 2, 2, 2)"});
    exec("delete FM_BILLDET where FM_BILLDET_ID = 1");
    EXPECT_EQ(value("select DM_SERVPRICE_ID from DM_SERVPRICE order by 1"), "2");
    EXPECT_EQ(value("select FM_CLINK_PATIENTS_ID, CHANGED from FM_CLINK_PATIENTS order by 1"), "1|True;2|False");
    EXPECT_EQ(value("select FM_BILLDET_ID from FM_PROBLEM_LOG order by 1"), "2");
    EXPECT_EQ(value("select DATA_MOTCONSU_BILLDET_ID, STATUS from DATA_MOTCONSU_BILLDET order by 1"), "1|NULL;2|2");
}

// The counts of a direction follow the states of its answers, once per
// statement and only where a state really changed; an answer's bill is
// linked to its record and to no second answer.
TEST_F(Steps75201, TheAnswersOfADirection)
{
    OpenAt(75222);
    fixtures({"insert MOTCONSU(MOTCONSU_ID, MOTCONSU_EV_ID) values (1, 50)",
              "insert MOTCONSU(MOTCONSU_ID) values (2)",
              "insert PATDIREC(PATDIREC_ID, MOTCONSU_ID) values (1, 1)",
              "insert FM_BILL(FM_BILL_ID) values (5)", "insert FM_BILL(FM_BILL_ID) values (6)"});
    const char *counts = "select QUANTITY_DONE, QUANTITY_CANCEL from PATDIREC where PATDIREC_ID = 1";
    const struct
    {
        const char *name, *statement, *counts;
    } steps[] = {
        {"an active answer", "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (1, 1, 0)", "0|0"},
        {"a done answer", "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (2, 1, 1)", "1|0"},
        {"0 to 1", "update DIR_ANSW set ANSW_STATE = 1 where DIR_ANSW_ID = 1", "2|0"},
        {"1 to 2", "update DIR_ANSW set ANSW_STATE = 2 where DIR_ANSW_ID = 1", "2|1"},
        {"the same state saved again", "update DIR_ANSW set ANSW_STATE = 2 where DIR_ANSW_ID = 1", "2|1"},
        {"both answers in one statement", "update DIR_ANSW set ANSW_STATE = 0", "0|0"},
        {"a record and a bill", "update DIR_ANSW set MOTCONSU_RESP_ID = 2, FM_BILL_ID = 5 where DIR_ANSW_ID = 1",
         "0|0"},
    };
    for (const auto &c : steps) {
        SCOPED_TRACE(c.name);
        exec(c.statement);
        EXPECT_EQ(value(counts), c.counts);
    }
    EXPECT_EQ(value("select MOTCONSU_ID, MOTCONSU_EV_ID from MOTCONSU order by 1"), "1|50;2|50");
    EXPECT_EQ(value("select FM_BILL_ID, MOTCONSU_ID from FM_BILL order by 1"), "5|2;6|NULL");
    // The bill moves to another one; then a second answer may not take it.
    exec("update DIR_ANSW set FM_BILL_ID = 6 where DIR_ANSW_ID = 1");
    EXPECT_EQ(value("select FM_BILL_ID, MOTCONSU_ID from FM_BILL order by 1"), "5|NULL;6|2");
    const char *message = "Cannot INSERT DIR_ANSW. FM_BILL can be linked to only one DIR_ANSW.";
    for (const char *second : {"update DIR_ANSW set FM_BILL_ID = 6 where DIR_ANSW_ID = 2",
                               "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, FM_BILL_ID) values (3, 1, 1, 6)"}) {
        SCOPED_TRACE(second);
        try {
            exec(second);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(message))) << e.Message().toStdString();
        }
        EXPECT_EQ(value("select DIR_ANSW_ID, FM_BILL_ID from DIR_ANSW order by 1"), "1|6;2|NULL");
        EXPECT_EQ(value(counts), "0|0");
    }
}

// ------------------------------------------------------------ fills, links and the drug units

// 75220: every direction with drugs that is not cancelled is unchecked;
// 75221: replicated tables without a log setting log none.
TEST_F(Steps75201, TheFillsOfDirectionsAndReplicatedTables)
{
    OpenBefore(75220);
    const struct
    {
        const char *name, *state;
        bool drugs;
        const char *checked;
    } cases[] = {
        {"confirmed with drugs", "1", true, "0"},
        {"done with drugs", "2", true, "0"},
        {"no state with drugs", "null", true, "0"},
        {"cancelled with drugs", "3", true, "NULL"},
        {"confirmed without drugs", "1", false, "NULL"},
    };
    int n = 0;
    for (const auto &c : cases) {
        ++n;
        insert(QStringLiteral("PATDIREC"), QStringLiteral("PATDIREC_ID,DIR_STATE"),
               QStringLiteral("%1,%2").arg(n).arg(QLatin1String(c.state)));
        if (c.drugs)
            insert(QStringLiteral("PATDIREC_DRUGS"), QStringLiteral("PATDIREC_DRUGS_ID,PATDIREC_ID"),
                   QStringLiteral("%1,%1").arg(n));
    }
    fixtures({"insert RM_TABLES(RM_TABLES_ID, TABLE_NAME, LOG_RECORDS) values (1, 'T1', null)",
              "insert RM_TABLES(RM_TABLES_ID, TABLE_NAME, LOG_RECORDS) values (2, 'T2', 1)"});
    runTo(75221);
    n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(value(QStringLiteral("select THERAPY_CHECK_STATE from PATDIREC where PATDIREC_ID = %1").arg(++n)),
                  c.checked);
    }
    EXPECT_EQ(value("select RM_TABLES_ID, LOG_RECORDS from RM_TABLES order by 1"), "1|0;2|1");
}

// Every table of the metadata gets the database links, a table of a
// clinic's own as well.
TEST_F(Steps75201, EveryTableGetsTheDatabaseLinks)
{
    OpenBefore(75215);
    table(QStringLiteral("CLINIC_OWN"), {QStringLiteral("VAL")});
    metadataChanged();
    const char *unlinked = "select count(*) from METATABLE m where OBJECT_KIND = 'T' and exists (select * from "
                           "sysobjects o where o.name = m.TABLE_NAME and o.xtype = 'U') and not exists (select * from "
                           "TABLELINK l where l.CHILD = m.TABLE_NAME and l.PARENT = 'RM_DATABASES' and l.REF_FIELDS = "
                           "'KRN_CREATE_DATABASE_ID')";
    EXPECT_NE(value(unlinked), "0");
    runTo(75215);
    EXPECT_EQ(value(unlinked), "0");
    EXPECT_EQ(value("select count(*) from syscolumns where id = object_id('CLINIC_OWN') and name in "
                    "('KRN_CREATE_DATABASE_ID', 'KRN_MODIFY_DATABASE_ID')"),
              "2");
}

// 75218 migrates the units of the drugs of the old drug cache, and leaves
// a database without cache rows as it was; the log file is there in both.
TEST_F(Steps75201, TheDrugUnitsOfTheOldDrugCache)
{
    for (bool cacheRows : {false, true}) {
        SCOPED_TRACE(cacheRows ? "with cache rows" : "without cache rows");
        OpenBefore(75218);
        const QStringList logs = {QStringLiteral("UpgradeDrugsMeds (*).log")};
        for (const QString &f : QDir(DatabaseFolder()).entryList(logs))
            QFile::remove(QDir(DatabaseFolder()).filePath(f));
        fixtures({"insert DM_MEASURE(DM_MEASURE_ID, LABEL, CODE, FULL_NAME) values (905, 'мг', 'MG', 'миллиграмм')",
                  "insert DM_PACK_MEAS(DM_PACK_MEAS_ID, LABEL, CODE, FULL_NAME) values (903, 'табл.', 'T', 'таблетка')",
                  "insert PR_DRUGS(PR_DRUGS_ID) values (1)"});
        if (cacheRows)
            fixture("insert OLD_PR_DRUGS(OLD_PR_DRUGS_ID, CODE, FULL_NAME, DM_PACK_MEAS_ID, DM_MEASURE_ID) values "
                    "(1, 'A1', 'Drug', 903, 905)");
        runTo(75218);
        EXPECT_EQ(value("select count(*) from PR_DRUGS where ACTIVE_MEASURE_ID = 905 and PACKING_MEASURE_ID is not null "
                        "and DM_PACK_RELEASE_ID = (select DM_PACK_RELEASE_ID from DM_PACK_RELEASE where LABEL = ' ')"),
                  cacheRows ? "1" : "0");
        EXPECT_EQ(value("select count(*) from PR_DRUGS where ACTIVE_MEASURE_ID is null"), cacheRows ? "0" : "1");
        EXPECT_EQ(QDir(DatabaseFolder()).entryList(logs).size(), 1);
    }
}

// SQL Server work runs nothing on another server; a table statement is
// refused there.
TEST_F(Steps75201, OnOracle)
{
    const QString refused = QStringLiteral("Oracle sql not supported.");
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion75216"), QStringLiteral("SetVersion75220"),
                                QStringLiteral("SetVersion75221")}),
              QStringList({QString(), refused, refused}));
}

} // namespace test_steps_75201_cpp
