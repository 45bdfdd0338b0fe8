// The DATABASE steps from 72101 on: the data the steps move, the stock
// functions in the base measure, the stock differences, the debts as text,
// the booking of a quantity, the guards of accepted stock documents, the
// parameters of values and norms, other servers and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "tools/vx_setup/support/resloader.h"

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_72101_cpp {

// The chain test and the accepted-documents tests both run up to this step. Raising it makes the
// schema comparison cover the added steps too, so the reviewed schema text has to be brought in
// line with it.
constexpr int LastStep = 72130;

// The tests share one pattern: OpenBefore gives a database standing just short of a step, rows are
// put in, runTo carries the chain through the step, and value reads the result back. Rows put in
// before runTo test what a step does to existing data; rows put in after it test the functions,
// procedures and guards the step leaves behind.
class Steps72101 : public stepdb::StepRows
{
protected:
    // A result comes back as one text, columns parted by "|" and rows by ";", with NULL and True
    // or False spelled out. Row order is part of the comparison, so a query with several rows
    // needs an "order by".
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    // The statement's error message, empty when it ran.
    QString failure(const QString &sql)
    {
        // Only an Exception becomes a text. Anything else thrown leaves the helper and fails the
        // test by itself.
        try {
            access.ExecSQL(sql);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    }
    // The parts of a text between ", ", sorted: the groups of a debt text
    // come in the order the server groups them.
    static std::string sortedParts(const QString &text)
    {
        // For example "C2 - 30.00 USD, C1 - 40.00 руб" becomes "C1 - 40.00 руб;C2 - 30.00 USD". An
        // empty text has no parts and stays empty, which is what a patient without debts is
        // compared with.
        QStringList parts = text.split(QStringLiteral(", "), Qt::SkipEmptyParts);
        parts.sort();
        return parts.join(u';').toStdString();
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps72101, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(72101);
    db->SetJournalLimit(0);
    // The journal position is taken after the database is opened and before the chain runs, so the
    // check of the objects below starts at the steps' own statements.
    const qsizetype from = db->Journal().size();
    // RunTo hands back the outcome, its log and its time, which this test needs for its messages
    // and for the second run.
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 72101 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    // Only the objects named here are in the compared text. A step that changes another table
    // passes this comparison unnoticed until that table is added to the list and to the reviewed
    // text.
    const QStringList dumped = {"DM_DEM_GOODS", "DM_DEM_GOODS_TREE", "DM_DOC",     "DM_LOTS",        "DM_TRANSFERS",
                                "DM_WAREHOUSE", "DM_WAREHOUSE_DIFF", "FM_BILLDET_PAY", "FM_COURS_TYPE", "FM_TAXE",
                                "HL7_EVENTS",   "HL7_EVENTS_LOG",    "MEDECINS",   "NORM_RNG",       "NORM_VALS",
                                "PATDIREC",     "PL_EXAM",           "TEMPLATE"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_72101_schema.txt"));
    // A second run to the same step must find nothing to do. This shows that the first run
    // recorded its version, since otherwise the steps would start over on a schema that is already
    // changed.
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// Some steps do work that may already stand recorded under an older number, the alias. With the
// alias recorded the step must leave the database alone; without it the step must do its work.
// Each case looks for one trace of that work.
TEST_F(Steps72101, TheGuardsPassTheirStepsOver)
{
    const struct
    {
        const char *name;
        int alias, step;
        // The query counts the trace the step leaves: "without" is the count when the alias is not
        // recorded and the step works, "with" the count when it is recorded. For 71206 the step
        // writes guards into the METATABLE rows of two tables, so the counts are 2 and 0.
        const char *sql, *without, *with;
    } cases[] = {
        {"71190: the stock functions", 71190, 72102,
         "select count(*) from syscomments where id = object_id('dmGetLotTransfers') and text like '%MEASURE_FACTOR%'",
         "1", "0"},
        {"71193: the stock differences", 71193, 72106,
         "select count(*) from sysobjects where id = object_id('DM_WAREHOUSE_DIFF')", "1", "0"},
        {"71212: the debt texts", 71212, 72112,
         "select count(*) from sysobjects where id = object_id('GetPatientFizDebtStr')", "1", "0"},
        {"71228: the debt texts", 71228, 72112,
         "select count(*) from sysobjects where id = object_id('GetPatientPatDebtStr')", "1", "0"},
        {"71206: the guards of accepted documents", 71206, 72127,
         "select count(*) from METATABLE where TABLE_NAME in ('DM_DOC', 'DM_TRANSFERS') and UPDATE_BODY like '%Attemp%'",
         "2", "0"},
        {"71204: the booking procedure", 71204, 72129,
         "select count(*) from sysobjects where id = object_id('UpdateWhQuantity')", "1", "0"},
    };
    for (const auto &c : cases) {
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            // Every combination opens its own database, because a step that has once run would
            // leave its trace for the recorded case as well.
            OpenBefore(c.step);
            // The alias has to be recorded between opening and running: the step looks for it when
            // its turn comes.
            if (recorded)
                record(c.alias);
            runTo(c.step);
            EXPECT_EQ(value(c.sql), recorded ? c.with : c.without);
        }
    }
}

// ------------------------------------------------------------ data

// Accepted lines other than retail ones are sold on their document's
// accept date; the schedule's empty archive flags become 0; quantities
// keep their values and then hold six decimals.
TEST_F(Steps72101, TheDataStepsMoveTheirRows)
{
    const struct
    {
        const char *name;
        int step;
        // These rows go in before the step, in the old form of the tables, so they are the data
        // the step has to carry over.
        std::vector<const char *> fixture;
        // The statement is optional and runs after the step; null means that the step's own effect
        // on the fixture is what the query reads.
        const char *statement, *sql, *expected;
    } cases[] = {
        {"72101", 72101,
         {"insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, ACCEPT_DATE) values (1, 1, 1, '2026-02-01 10:00')",
          "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, ACCEPT_DATE) values (2, 2, 0, '2026-02-01 10:00')",
          "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, ACCEPT_DATE) values (3, 8, 1, '2026-02-01 10:00')",
          "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID) values (1, 1)",
          "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID) values (2, 2)",
          "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, ACPT_RETAIL_DATE) values (3, 3, '2026-03-05 12:00')"},
         nullptr, "select DM_TRANSFERS_ID, convert(varchar(16), ACPT_RETAIL_DATE, 120) from DM_TRANSFERS order by 1",
         "1|2026-02-01 10:00;2|NULL;3|2026-03-05 12:00"},
        {"72126", 72126,
         {"insert PL_SUBJ(PL_SUBJ_ID, ARCHIVE) values (1, null)", "insert PL_SUBJ(PL_SUBJ_ID, ARCHIVE) values (2, 1)",
          "insert PL_PARAM(PL_PARAM_ID, ARCHIVE) values (1, null)", "insert PL_AGEND(PL_AGEND_ID, ARCHIVE) values (1, null)",
          "insert PL_AGEND(PL_AGEND_ID, ARCHIVE) values (2, 1)"},
         nullptr,
         "select 'S', PL_SUBJ_ID, ARCHIVE from PL_SUBJ union all select 'P', PL_PARAM_ID, ARCHIVE from PL_PARAM union "
         "all select 'A', PL_AGEND_ID, ARCHIVE from PL_AGEND order by 1, 2",
         "A|1|False;A|2|True;P|1|False;S|1|False;S|2|True"},
        {"72103 to 72110", 72110,
         {"insert DM_LOTS(DM_LOTS_ID, QUANTITY) values (1, 7.25)",
          "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_LOTS_ID, QUANTITY, LACK, SPOILAGE) values (1, 1, 1.25, 0.5, 2)",
          "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (1, 1, 1, 3.5)",
          "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, QUANTITY) values (1, 4.75)",
          "insert DM_DEM_GOODS_TREE(DM_DEM_GOODS_TREE_ID, QUANTITY) values (1, 6)"},
         nullptr,
         "select T.QUANTITY, T.LACK, T.SPOILAGE, W.QUANTITY, L.QUANTITY, G.QUANTITY, D.QUANTITY from DM_TRANSFERS T, "
         "DM_WAREHOUSE W, DM_LOTS L, DM_DEM_GOODS G, DM_DEM_GOODS_TREE D where L.DM_LOTS_ID = 1",
         "1.25|0.5|2|3.5|7.25|4.75|6"},
        {"72103 to 72110, six decimals", 72110, {"insert DM_TRANSFERS(DM_TRANSFERS_ID, QUANTITY) values (1, 1)"},
         "update DM_TRANSFERS set QUANTITY = 1.123456, LACK = 0.000001, SPOILAGE = 99999999999999.999999",
         "select convert(varchar(30), QUANTITY), convert(varchar(30), LACK), convert(varchar(30), SPOILAGE) from "
         "DM_TRANSFERS",
         "1.123456|0.000001|99999999999999.999999"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The quantity cases cover a run of steps, 72103 to 72110, and have to start before the
        // first of them. Opening just before 72110 would leave the earlier columns converted
        // before any row existed. The other cases start right before their own step.
        OpenBefore(c.step == 72110 ? 72103 : c.step);
        fixtures(c.fixture);
        runTo(c.step);
        // This has to wait for the step, as it writes values that need the new column type:
        // 0.000001 needs the sixth decimal, and 99999999999999.999999 takes fourteen digits before
        // the point and six after it.
        if (c.statement)
            exec(c.statement);
        EXPECT_EQ(value(c.sql), c.expected);
    }
}

// ------------------------------------------------------------ stock functions

// One document of each kind, one batch of its own product each, at 10:00
// on 1 February: the signs of each term in both functions, counted in the
// base measure from the date on.
TEST_F(Steps72101, TheStockFunctionsCountInTheBaseMeasureFromTheDateOn)
{
    // The step only replaces functions here, so one database serves all cases and the documents
    // are added after the step has run.
    OpenBefore(72102);
    runTo(72102);
    const struct
    {
        const char *name;
        // A source of 0 is written as null too. For type 4 the document's warehouse is the one
        // that gives and the source column holds the one that receives: warehouse 1 with source 2
        // counts -3 for warehouse 1, the reverse +3. Retail lines go by their own retail mark, not
        // by the document's acceptance. A retail item other than 0 turns the sale into a return,
        // so item 9 gives +3 while 0 and null give -3.
        int type, warehouse, source, accepted, retail, retailItem; // item -1: 0, 0: null
        // The last two are the expected results at factor 1, of dmGetTransfers and
        // dmGetLotTransfers in this order. They agree except for inventories, where the lack
        // counts instead of the quantity and the two functions take opposite signs: a lack of 1.5
        // gives -1.5 for the product and 1.5 for the batch. A lack of 0.00001 is too small to
        // count in either.
        double quantity, lack, product, lot;
    } cases[] = {
        {"receipt", 1, 1, 0, 1, 0, 0, 3, 0, 3, 3},
        {"receipt not accepted", 1, 1, 0, 0, 0, 0, 3, 0, 0, 0},
        {"receipt of another warehouse", 1, 2, 0, 1, 0, 0, 3, 0, 0, 0},
        {"issue", 2, 1, 0, 1, 0, 0, 3, 0, -3, -3},
        {"issue type 11", 11, 1, 0, 1, 0, 0, 3, 0, -3, -3},
        {"transfer from here", 4, 1, 2, 1, 0, 0, 3, 0, -3, -3},
        {"transfer to here", 4, 2, 1, 1, 0, 0, 3, 0, 3, 3},
        {"retail sale", 8, 1, 0, 0, 1, 0, 3, 0, -3, -3},
        {"retail return", 8, 1, 0, 0, 1, 9, 3, 0, 3, 3},
        {"retail with item 0", 8, 1, 0, 0, 1, -1, 3, 0, -3, -3},
        {"retail line not accepted in retail", 8, 1, 0, 1, 0, 0, 3, 0, 0, 0},
        {"inventory shortage", 3, 1, 0, 1, 0, 0, 3, 1.5, -1.5, 1.5},
        {"inventory surplus", 3, 1, 0, 1, 0, 0, 3, -0.5, 0.5, -0.5},
        {"inventory without shortage", 3, 1, 0, 1, 0, 0, 3, 0.00001, 0, 0},
        {"other type", 5, 1, 0, 1, 0, 0, 3, 0, 0, 0},
    };
    // One number serves as the key of the batch, its product, the document and the line. It runs
    // on through all factors, so no case meets a row of another one and each sum holds a single
    // line.
    int lot = 0;
    // The factor turns the line's measure into the base measure: a receipt of 3 must count as 3,
    // 30 and 0.75. The lack of an inventory is multiplied in the same way, 1.5 becoming 15 and
    // 0.375.
    for (double factor : {1.0, 10.0, 0.25}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", factor " + std::to_string(factor));
            ++lot;
            insert(QStringLiteral("DM_LOTS"), QStringLiteral("DM_LOTS_ID,DM_MEDS_ID"), QStringLiteral("%1,%1").arg(lot));
            insert(QStringLiteral("DM_DOC"),
                   QStringLiteral("DM_DOC_ID,DM_DOC_TYPE_ID,DM_WAREHOUSES_ID,DM_SOURCE_WH_ID,ACCEPTED,ACCEPT_DATE"),
                   QStringLiteral("%1,%2,%3,%4,%5,'2026-02-01 10:00'")
                       .arg(lot)
                       .arg(c.type)
                       .arg(c.warehouse)
                       .arg(c.source ? QString::number(c.source) : QStringLiteral("null"))
                       .arg(c.accepted));
            // Small numbers reach the statement in exponent form, 0.00001 as 1e-05, which SQL
            // Server reads as a float literal.
            insert(QStringLiteral("DM_TRANSFERS"),
                   QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_LOTS_ID,QUANTITY,LACK,IS_ACPT_RETAIL,RETAIL_ITEM_ID,"
                                  "MEASURE_FACTOR"),
                   QStringLiteral("%1,%1,%1,%2,%3,%4,%5,%6")
                       .arg(lot)
                       .arg(c.quantity)
                       .arg(c.lack)
                       .arg(c.retail)
                       .arg(c.retailItem == 0    ? QStringLiteral("null")
                            : c.retailItem < 0 ? QStringLiteral("0")
                                               : QString::number(c.retailItem))
                       .arg(factor));
            // This arg fills both places of %1 and leaves %2 open for the two dates below. Both
            // functions are asked about warehouse 1, which is why a receipt of warehouse 2 counts
            // nothing.
            const QString q = QStringLiteral("select dbo.dmGetTransfers(%1, 1, '%2'), dbo.dmGetLotTransfers(%1, 1, '%2')")
                                  .arg(lot);
            // The date asked for equals the accept date and the document still counts, so the
            // lower bound is inclusive.
            EXPECT_EQ(value(q.arg(QStringLiteral("2026-02-01 10:00"))),
                      QStringLiteral("%1|%2").arg(c.product * factor).arg(c.lot * factor).toStdString());
            // One second later the same document lies before the date and drops out of both sums,
            // which shows that the functions count forward from the date and not up to it.
            EXPECT_EQ(value(q.arg(QStringLiteral("2026-02-01 10:00:01"))), "0|0");
        }
    }
}

// ------------------------------------------------------------ stock differences

class StockDifferences : public Steps72101
{
protected:
    // A document of the type with one line: its batch, quantity, factor,
    // the batch it reprices (0: none), lack and retail marks.
    void document(int key, int type, int warehouse, int source, int accepted)
    {
        // The accept date is written for documents that are not accepted as well, so only the
        // ACCEPTED flag can keep them out of the count.
        insert(QStringLiteral("DM_DOC"),
               QStringLiteral("DM_DOC_ID,DM_DOC_TYPE_ID,DM_WAREHOUSES_ID,DM_SOURCE_WH_ID,ACCEPTED,ACCEPT_DATE"),
               QStringLiteral("%1,%2,%3,%4,%5,'2026-02-01 10:00'")
                   .arg(key)
                   .arg(type)
                   .arg(warehouse)
                   .arg(source ? QString::number(source) : QStringLiteral("null"))
                   .arg(accepted));
    }
    // For a repricing the new batch goes in "lot" and the old one in "reprices": line(4, 5, 6, 1,
    // 4) moves 6 from batch 4 to batch 5. The retail date is set on every line, whether marked as
    // accepted in retail or not, so the mark alone decides.
    void line(int doc, int lot, double quantity, double factor = 1, int reprices = 0, double lack = 0,
              int retail = 0, int retailItem = 0)
    {
        insert(QStringLiteral("DM_TRANSFERS"),
               QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_LOTS_ID,QUANTITY,MEASURE_FACTOR,DM_REPRICE_LOTS_ID,LACK,"
                              "IS_ACPT_RETAIL,RETAIL_ITEM_ID,ACPT_RETAIL_DATE"),
               QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,'2026-02-03'")
                   .arg(++line_)
                   .arg(doc)
                   .arg(lot)
                   .arg(quantity)
                   .arg(factor)
                   .arg(reprices ? QString::number(reprices) : QStringLiteral("null"))
                   .arg(lack)
                   .arg(retail)
                   .arg(retailItem ? QString::number(retailItem) : QStringLiteral("null")));
    }
    // This writes the stock row that the calculated count is held against. A batch without such a
    // row appears in the differences with a booked count of 0.
    void booked(int lot, int warehouse, double quantity)
    {
        insert(QStringLiteral("DM_WAREHOUSE"), QStringLiteral("DM_WAREHOUSE_ID,DM_LOTS_ID,DM_WAREHOUSES_ID,QUANTITY"),
               QStringLiteral("%1,%2,%3,%4").arg(++line_).arg(lot).arg(warehouse).arg(quantity));
    }
    void precision(int digits)
    {
        // The old row is removed first, so the procedure finds one value for the parameter
        // whatever the database held before.
        exec("delete from FM_PARAMS where PRM_NAME = 'DB_PRICE_PREC'");
        access.ExecSQL(QStringLiteral("insert FM_PARAMS(PRM_NAME, PRM_VALUE) values ('DB_PRICE_PREC', '%1')").arg(digits));
    }
    // Batch, warehouse, calculated and booked count of every row.
    std::string differences(const char *date = "'2030-01-01'")
    {
        // The date is passed as SQL text, quotes included, so that a caller can hand over null as
        // well as a date. The procedure returns nothing that is read here; its result is the
        // content of DM_WAREHOUSE_DIFF.
        access.ExecSQL(QStringLiteral("exec dmCalcDiffWarehouses %1").arg(QLatin1String(date)));
        return value("select DM_LOTS_ID, DM_WAREHOUSES_ID, CALC_COUNT, CURRENT_COUNT from DM_WAREHOUSE_DIFF order by 1, 2");
    }
    // Lines and stock rows draw their keys from this one counter, which is raised before use, so
    // the first key is 1001. The tests can add rows in any order without choosing keys.
    int line_ = 1000;
};

// Every term once, a receipt and a retail return of equal quantity on one
// batch, batches without a booked row, rounding to three digits, a stale
// row; the date passed changes nothing, and the keys count from 2.
TEST_F(StockDifferences, EveryTermCountsOverTheWholeHistory)
{
    OpenBefore(72109);
    runTo(72111);
    precision(3);
    for (int w : {1, 2})
        insert(QStringLiteral("DM_WAREHOUSES"), QStringLiteral("DM_WAREHOUSES_ID"), QString::number(w));
    for (int lot = 1; lot <= 9; ++lot)
        insert(QStringLiteral("DM_LOTS"), QStringLiteral("DM_LOTS_ID"), QString::number(lot));
    // Batch 1 is received as 10 with factor 2 and must be calculated as 20, which shows that this
    // procedure counts in the base measure too.
    document(1, 1, 1, 0, 1);
    line(1, 1, 10, 2);              // 1 receipt, in the base measure
    line(1, 6, 2);                  // 1 receipt of 6
    document(2, 2, 1, 0, 1);
    line(2, 2, 4);                  // 2 issue
    document(3, 4, 1, 2, 1);
    line(3, 3, 5);                  // 2 and 3: transfer from 1 to 2
    document(4, 9, 1, 1, 1);
    line(4, 5, 6, 1, 4);            // 3 and 4: batch 4 repriced as 5
    document(5, 8, 1, 0, 0);
    line(5, 7, 1.23456, 1, 0, 0, 1);     // 5 retail sale, rounded
    // Batch 6 now has two movements of +2 in the same warehouse, and the expected sum is 4. If the
    // terms were joined in a way that drops equal rows, only one of them would remain and the sum
    // would be 2.
    line(5, 6, 2, 1, 0, 0, 1, 99);       // 6 retail return of 6, as much as its receipt
    // Without its retail mark this line must not count; if it did, batch 7 would stand at -6.235
    // instead of -1.235.
    line(5, 7, 5, 1, 0, 0, 0);           // not accepted in retail
    document(6, 3, 1, 0, 1);
    line(6, 8, 0, 1, 0, 0.5);            // 7 inventory
    line(6, 8, 0, 1, 0, 0.0000001);      // a lack below the least
    document(7, 1, 1, 0, 0);
    // Batch 9 has no other movement and no stock row, so it must be missing from the result
    // altogether rather than show up with a zero.
    line(7, 9, 3);                       // not accepted
    booked(1, 1, 19.5);
    // The calculated count is 4 and the booked one 4.00049, which reads 4 at three digits. The row
    // is still expected in the list, as 6|1|4|4.
    booked(6, 1, 4.00049);
    // A row left from an earlier calculation, for the batch that must not appear. It has to be
    // gone after the first call, and its key 1 is not used again.
    insert(QStringLiteral("DM_WAREHOUSE_DIFF"), QStringLiteral("DM_WAREHOUSE_DIFF_ID,DM_LOTS_ID,DM_WAREHOUSES_ID"),
           QStringLiteral("1,9,1"));
    // Each group is batch, warehouse, calculated and booked count. The transfer of batch 3 gives
    // two rows, -5 in warehouse 1 and 5 in warehouse 2, and -1.23456 of batch 7 is rounded to
    // -1.235.
    const std::string expected = "1|1|20|19.5;2|1|-4|0;3|1|-5|0;3|2|5|0;4|1|-6|0;5|1|6|0;6|1|4|4;7|1|-1.235|0;8|1|0.5|0";
    // The dates lie after all movements, nowhere, before all of them and between the documents and
    // the retail date. The same rows must come out each time, so the procedure does not limit its
    // history by the date.
    for (const char *date : {"'2030-01-01'", "null", "'1900-01-01'", "'2026-02-02'"}) {
        SCOPED_TRACE(date);
        EXPECT_EQ(differences(date), expected);
        // Nine rows with the keys 2 to 10 after every call: the table is filled anew each time,
        // and the numbering starts again at 2 instead of going on from the highest key of the call
        // before.
        EXPECT_EQ(value("select min(DM_WAREHOUSE_DIFF_ID), max(DM_WAREHOUSE_DIFF_ID), count(*) from DM_WAREHOUSE_DIFF"),
                  "2|10|9");
    }
}

// A repricing document: both versions move its quantity from the old
// batch to the new one.
TEST_F(StockDifferences, BothVersionsCountARepricingDocument)
{
    OpenBefore(72109);
    // Both versions work on one database, the second replacing the first over the same rows, so a
    // difference in the result can only come from the procedure.
    for (int step : {72109, 72111}) {
        SCOPED_TRACE(step);
        runTo(step);
        // The rows go in once, after the first version is in place. Adding them again in the
        // second round would repeat their keys.
        if (step == 72109) {
            precision(2);
            insert(QStringLiteral("DM_WAREHOUSES"), QStringLiteral("DM_WAREHOUSES_ID"), QStringLiteral("1"));
            for (int lot : {4, 5})
                insert(QStringLiteral("DM_LOTS"), QStringLiteral("DM_LOTS_ID"), QString::number(lot));
            document(4, 9, 1, 1, 1);
            line(4, 5, 6, 1, 4);
            booked(4, 1, 6);
        }
        // Batch 4 is calculated as -6 because only the repricing moves it, while 6 are booked.
        // Batch 5 gains 6 and has no stock row, hence the 0.
        EXPECT_EQ(differences(), "4|1|-6|6;5|1|6|0");
    }
}

// ------------------------------------------------------------ debts as text

// Patient 1 owes as payer on two contracts, in two currencies and without
// contract; as a private person through organisation 5.  Parts that are
// cancelled, of rendered lines or of invoices not valid never count; a
// prepaid line counts from its start.  The contract links name contract
// 1, part 1's contract 2, part 3's none.
class DebtTexts : public Steps72101
{
protected:
    void parts()
    {
        fixtures({"insert FM_DEVISE(FM_DEVISE_ID, CODE, ABBRNAME) values (1, 'RUB', 'руб')",
                  "insert FM_DEVISE(FM_DEVISE_ID, CODE, ABBRNAME) values (2, 'USD', 'USD')",
                  "insert FM_CONTR(FM_CONTR_ID, CODE) values (1, 'C1')",
                  "insert FM_CONTR(FM_CONTR_ID, CODE) values (2, 'C2')",
                  "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (1, 1)",
                  "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (2, 2)",
                  "insert FM_ORG(FM_ORG_ID, CODE, PATIENTS_ID) values (5, 'o5', 1)",
                  "insert FM_ORG(FM_ORG_ID, CODE, PATIENTS_ID) values (6, 'o6', null)",
                  "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_CONTR_ID, FM_DEVISE_ID) values (1, 'V', 1, 1)",
                  "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_CONTR_ID, FM_DEVISE_ID) values (2, 'V', 2, 2)",
                  "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_CONTR_ID, FM_DEVISE_ID) values (3, 'V', null, 1)",
                  "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_CONTR_ID, FM_DEVISE_ID) values (4, 'A', 1, 1)",
                  "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_CONTR_ID, FM_DEVISE_ID) values (5, 'V', 2, 1)",
                  "insert FM_BILLDET(FM_BILLDET_ID, RENDERED, IS_PREPAID) values (1, 0, null)",
                  "insert FM_BILLDET(FM_BILLDET_ID, RENDERED, IS_PREPAID) values (2, 1, 0)",
                  "insert FM_BILLDET(FM_BILLDET_ID, RENDERED, IS_PREPAID, DATE_FROM) values (3, 0, 1, '2026-03-01')"});
        // The large or odd amounts mark parts that must stay out: 999 is on the rendered line, 77
        // on invoice 4, and 11 is owed by organisation 6, which has no patient. If one of them
        // were counted, the wrong total would show which. Part 7 is on the prepaid line and joins
        // on 1 March.
        const char *const rows[][6] = {
            // part, line, invoice, patient, organisation, amount; cancel 0
            {"1", "1", "1", "1", "null", "100"}, {"2", "1", "2", "1", "null", "50"}, {"3", "1", "3", "1", "null", "30"},
            {"4", "2", "1", "1", "null", "999"}, {"5", "1", "4", "1", "null", "77"}, {"7", "3", "1", "1", "null", "40"},
            {"8", "1", "1", "null", "5", "25"},  {"9", "1", "5", "1", "null", "10"}, {"10", "1", "1", "null", "6", "11"},
        };
        for (const auto &r : rows)
            insert(QStringLiteral("FM_BILLDET_PAY"),
                   QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,FM_INVOICE_ID,PATIENTS_ID,FM_ORG_ID,INVOICE_AMOUNT,"
                                  "CANCEL,FM_CLINK_ID"),
                   QStringLiteral("%1,%2,%3,%4,%5,%6,0,%7")
                       .arg(QLatin1String(r[0]), QLatin1String(r[1]), QLatin1String(r[2]), QLatin1String(r[3]),
                            QLatin1String(r[4]), QLatin1String(r[5]),
                            QLatin1String(r[0]) == QLatin1String("1")   ? QStringLiteral("2")
                            : QLatin1String(r[0]) == QLatin1String("3") ? QStringLiteral("null")
                                                                        : QStringLiteral("1")));
        insert(QStringLiteral("FM_BILLDET_PAY"),
               QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,FM_INVOICE_ID,PATIENTS_ID,INVOICE_AMOUNT,CANCEL"),
               QStringLiteral("6,1,1,1,888,1"));
        // The tax is taken off the payment before the payment is taken off the debt: part 1 leaves
        // 100 - (70 - 10) = 40. Part 9 is paid in full and must give no group at all, not one of
        // 0.00. The written-off payment does not lower the debt, so part 3 still stands at its
        // full 30.
        const char *const payments[][5] = {
            // payment, part, amount, tax, written off
            {"1", "1", "70", "10", "0"}, {"2", "2", "20", "0", "0"}, {"3", "9", "10", "0", "0"},
            {"4", "3", "30", "0", "1"},  {"5", "8", "5", "0", "0"},
        };
        for (const auto &p : payments)
            insert(QStringLiteral("FM_PAYMENTS"),
                   QStringLiteral("FM_PAYMENTS_ID,FM_BILLDET_PAY_ID,TRAN_AMOUNT,TAXE_AMOUNT,WODOLG"),
                   QStringLiteral("%1,%2,%3,%4,%5")
                       .arg(QLatin1String(p[0]), QLatin1String(p[1]), QLatin1String(p[2]), QLatin1String(p[3]),
                            QLatin1String(p[4])));
    }
    // The procedure hands its text back in an output parameter. Declaration, call and select
    // travel as one batch, because a variable ends with the batch that declares it.
    QString debt(const char *procedure, int patient, const char *date)
    {
        return test_support::Value(access, QStringLiteral("declare @s varchar(255) exec %1 %2, '%3', @s output select @s")
                                               .arg(QLatin1String(procedure))
                                               .arg(patient)
                                               .arg(QLatin1String(date)))
            .toString();
    }
};

// From the invoices, contract 1 has the 40 left on part 1, and on 1 March the 40 of part 7 joins
// it to make 80. Contract 2 has 50 - 20 = 30 dollars, and the 30 without a contract appear as
// BY_PATIENT. The Fiz procedure counts what is owed through organisation 5, 25 - 5 = 20, and the
// Pat procedure leaves that out.
TEST_F(DebtTexts, TheOpenDebtsByContractAndCurrency)
{
    const struct
    {
        int step;
        const char *procedure;
        int patient;
        const char *date, *expected;
    } cases[] = {
        {72112, "GetPatientPatDebtStr", 1, "2026-02-28", "BY_PATIENT - 30.00 руб;C1 - 40.00 руб;C2 - 30.00 USD"},
        {72112, "GetPatientPatDebtStr", 1, "2026-03-01", "BY_PATIENT - 30.00 руб;C1 - 80.00 руб;C2 - 30.00 USD"},
        {72112, "GetPatientFizDebtStr", 1, "2026-02-28", "C1 - 20.00 руб"},
        {72112, "GetPatientPatDebtStr", 2, "2026-02-28", ""},
        {72112, "GetPatientFizDebtStr", 2, "2026-02-28", ""},
        // From the contract links: part 1 and its payment are contract 2's,
        // invoice 5's paid part and the dollars contract 1's.
        {72114, "GetPatientPatDebtStr", 1, "2026-02-28", "BY_PATIENT - 30.00 руб;C1 - 30.00 USD;C2 - 40.00 руб"},
        {72114, "GetPatientPatDebtStr", 1, "2026-03-01",
         "BY_PATIENT - 30.00 руб;C1 - 30.00 USD;C1 - 40.00 руб;C2 - 40.00 руб"},
        {72114, "GetPatientFizDebtStr", 1, "2026-02-28", "C1 - 20.00 руб"},
        {72114, "GetPatientPatDebtStr", 2, "2026-02-28", ""},
    };
    // No step is 0, so the first case opens a database. After that one is opened only when the
    // step changes; keep the cases grouped by step, or the chain is run more often than needed.
    int step = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " " + c.procedure + " " + std::to_string(c.patient) + " " + c.date);
        if (c.step != step) {
            step = c.step;
            OpenBefore(step);
            runTo(step);
            parts();
        }
        // Both sides are sorted the same way, so an expected text must list its parts in sorted
        // order: "C1 - 30.00 USD" stands before "C1 - 40.00 руб".
        EXPECT_EQ(sortedParts(debt(c.procedure, c.patient, c.date)), c.expected);
    }
}

// Each second text against the first: the contract taken from the
// payment part's contract link; the repricing expense of lines with a
// repriced batch only.
TEST_F(Steps72101, TheSecondTextsDifferFromTheFirstAsReviewed)
{
    // Each pair names the text an earlier step sends and the text of the later step that replaces
    // it. The comparison is made on the resources alone and needs no database.
    const char *const pairs[][2] = {{"db_getpatientpatdebtstr_72112", "db_getpatientpatdebtstr_72114"},
                                    {"db_getpatientfizdebtstr_72112", "db_getpatientfizdebtstr_72114"},
                                    {"db_dmcalcdiffwarehouses_72109", "db_dmcalcdiffwarehouses_72111"}};
    // Each pair adds a heading line and then its changed lines, all into one reviewed text. An
    // edit to either text of a pair therefore shows up here, even where the results of the other
    // tests stay the same.
    QStringList diff;
    for (const auto &p : pairs)
        diff << QStringLiteral("%1 -> %2").arg(QLatin1String(p[0]), QLatin1String(p[1]))
             << changedLines(ResourceText(QLatin1String(p[0])).split(u'\n'),
                             ResourceText(QLatin1String(p[1])).split(u'\n'));
    stepdb::ExpectReviewedText(diff.join(u'\n') + u'\n', QStringLiteral("steps_72101_second_texts_diff.txt"));
}

// ------------------------------------------------------------ booking a quantity

TEST_F(Steps72101, UpdateWhQuantityAddsToTheBookedRowOrMakesOne)
{
    OpenBefore(72129);
    runTo(72129);
    // Key 900000 marks the row that was there before, so the query below can tell an updated row
    // from one the procedure made, whatever key it gave the new one.
    fixtures({"insert DM_WAREHOUSES(DM_WAREHOUSES_ID) values (1)", "insert DM_WAREHOUSES(DM_WAREHOUSES_ID) values (2)",
              "insert DM_LOTS(DM_LOTS_ID) values (1)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (900000, 1, 1, 10)"});
    // The warehouse comes first and the batch second. Warehouse 1 already has a row for the batch,
    // so 2.5 is added to its 10.
    exec("exec UpdateWhQuantity 1, 1, 2.5");
    // Warehouse 2 has no row yet, so this call makes one that starts at 1.125.
    exec("exec UpdateWhQuantity 2, 1, 1.125");
    // The third call must find the row just made and change it, leaving 1.124999. It also shows
    // that a negative quantity is accepted and that the sixth decimal survives the procedure's
    // parameter and its sum.
    exec("exec UpdateWhQuantity 2, 1, -0.000001");
    EXPECT_EQ(value("select DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY, case when DM_WAREHOUSE_ID = 900000 then 'old' else 'new' "
                    "end from DM_WAREHOUSE order by 2"),
              "1|1|12.5|old;1|2|1.124999|new");
}

// ------------------------------------------------------------ accepted documents

// Document 1 is accepted, 2 is not, 3 is an accepted retail document, each
// with one line (11, 12, 13).
class AcceptedDocuments : public Steps72101
{
protected:
    // This runs before each test of the class, so each one begins with a newly opened database and
    // the same three documents. The base set-up has to come first, since opening the database
    // builds on it.
    void SetUp() override
    {
        Steps72101::SetUp();
        OpenBefore(72127);
        runTo(LastStep);
        fixtures({"insert DM_LOTS(DM_LOTS_ID) values (1)",
                  "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, DOC_NUM) values (1, 2, 1, 'd1')",
                  "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, DOC_NUM) values (2, 2, null, 'd2')",
                  "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, DOC_NUM) values (3, 8, 1, 'd3')",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY) values (11, 1, 1, 1)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY) values (12, 2, 1, 1)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY) values (13, 3, 1, 1)"});
    }
    const QString modify = QStringLiteral("Attemp to modify of accepted document.");
};

// Every listed column of an accepted document or of its lines is refused,
// set to its own value; the row stays as it was.
TEST_F(AcceptedDocuments, EveryListedColumnIsRefused)
{
    // The messages are compared as the server sends them, "Attemp" included; the spelling here
    // must follow the guards' text. The document's message ends right after "document" and the
    // line's goes on in brackets, so neither can be mistaken for the other.
    const struct
    {
        const char *table;
        int key;
        const char *columns, *message;
    } cases[] = {
        {"DM_DOC", 1,
         "DOC_NUM,CREATION_DATE,FM_DEVISE_ID,DM_WAREHOUSES_ID,INVOICE_NUM,DISCHARGE_DATE,MEDECINS_CR_ID,MEDECINS_ID,"
         "EXTRA_CHARGE,DM_DOC_TYPE_ID,FM_ORG_ID,DM_SOURCE_WH_ID,DM_GROUPS_ID,COURSE,PATIENTS_ID,MEDECINS_REC_ID,"
         "MEDECINS_PERM_ID,FM_CONSIGNEEORG_ID,FM_CONTR_ID,FACT_INVOICE,FACT_DATE,CODE_AN,FM_SOURCE_FIN_ID",
         "Attemp to modify of accepted document."},
        {"DM_TRANSFERS", 11,
         "DM_DOC_ID,DM_LOTS_ID,QUANTITY,LACK,SPOILAGE,DM_WAREH_LOC_ID,DM_DEM_GOODS_ID,PRICE,SUM_NDS,NDS_IN_MONEY,"
         "SUM_WOUT_NDS,SALE_SUM,MARKUP,FM_DEVISE_ID,DM_REPRICE_LOTS_ID,DM_MEASURE_ID,MEASURE_FACTOR",
         "Attemp to modify of accepted document (Edit detail position)."},
    };
    for (const auto &c : cases)
        for (const QString &column : QString::fromLatin1(c.columns).split(u',')) {
            SCOPED_TRACE(QStringLiteral("%1.%2").arg(QLatin1String(c.table), column).toStdString());
            // Setting a column to itself changes no value, so a refusal shows that the guard asks
            // whether the column is named in the update, not whether its content differs. The key
            // column is built from the table name, DM_DOC giving DM_DOC_ID.
            EXPECT_TRUE(failure(QStringLiteral("update %1 set %2 = %2 where %1_ID = %3")
                                    .arg(QLatin1String(c.table), column)
                                    .arg(c.key))
                            .contains(QLatin1String(c.message)));
        }
    EXPECT_EQ(value("select DM_DOC_ID, DOC_NUM, ACCEPTED from DM_DOC where DM_DOC_ID = 1"), "1|d1|True");
}

// What each statement raises (empty: it ran) and what the rows hold after.
TEST_F(AcceptedDocuments, TheGuardsOfDocumentsAndLines)
{
    const char *const state = "select 'D', DM_DOC_ID, DOC_NUM, COMMENT from DM_DOC where DM_DOC_ID <= 3 union all select "
                              "'T', DM_TRANSFERS_ID, DM_DOC_ID, convert(int, QUANTITY) from DM_TRANSFERS order by 1, 2";
    const std::string before = "D|1|d1|NULL;D|2|d2|NULL;D|3|d3|NULL;T|11|1|1;T|12|2|1;T|13|3|1";
    const struct
    {
        const char *name, *statement, *message, *after;
    } cases[] = {
        {"an unlisted column of an accepted document", "update DM_DOC set COMMENT = 'c' where DM_DOC_ID = 1", "",
         "D|1|d1|c;D|2|d2|NULL;D|3|d3|NULL;T|11|1|1;T|12|2|1;T|13|3|1"},
        {"a document not accepted", "update DM_DOC set DOC_NUM = 'x' where DM_DOC_ID = 2", "",
         "D|1|d1|NULL;D|2|x|NULL;D|3|d3|NULL;T|11|1|1;T|12|2|1;T|13|3|1"},
        {"two documents, one accepted", "update DM_DOC set DOC_NUM = 'x' where DM_DOC_ID in (1, 2)",
         "Attemp to modify of accepted document.", nullptr},
        {"an accepted document deleted", "delete from DM_DOC where DM_DOC_ID = 1",
         "Attemp to delete of accepted document.", nullptr},
        {"a document not accepted deleted", "delete from DM_DOC where DM_DOC_ID = 2", "",
         "D|1|d1|NULL;D|3|d3|NULL;T|11|1|1;T|13|3|1"},
        {"a line added to an accepted document",
         "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY) values (14, 1, 1, 2)",
         "Attemp to modify of accepted document (Add detail position).", nullptr},
        {"a line added to a document not accepted",
         "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY) values (14, 2, 1, 2)", "",
         "D|1|d1|NULL;D|2|d2|NULL;D|3|d3|NULL;T|11|1|1;T|12|2|1;T|13|3|1;T|14|2|2"},
        {"a line added to an accepted retail document",
         "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY) values (14, 3, 1, 2)", "",
         "D|1|d1|NULL;D|2|d2|NULL;D|3|d3|NULL;T|11|1|1;T|12|2|1;T|13|3|1;T|14|3|2"},
        {"a line of a retail document changed", "update DM_TRANSFERS set QUANTITY = 5 where DM_TRANSFERS_ID = 13", "",
         "D|1|d1|NULL;D|2|d2|NULL;D|3|d3|NULL;T|11|1|1;T|12|2|1;T|13|3|5"},
        {"an unlisted column of an accepted line", "update DM_TRANSFERS set COUNT_PACKS = 5 where DM_TRANSFERS_ID = 11",
         "", before.c_str()},
        {"a line moved into an accepted document", "update DM_TRANSFERS set DM_DOC_ID = 1 where DM_TRANSFERS_ID = 12",
         "Attemp to modify of accepted document (Edit detail position).", nullptr},
        {"a line moved out of an accepted document", "update DM_TRANSFERS set DM_DOC_ID = 2 where DM_TRANSFERS_ID = 11",
         "", "D|1|d1|NULL;D|2|d2|NULL;D|3|d3|NULL;T|11|2|1;T|12|2|1;T|13|3|1"},
        {"a line of an accepted document deleted", "delete from DM_TRANSFERS where DM_TRANSFERS_ID = 11",
         "Attemp to modify of accepted document (Delete detail position).", nullptr},
        {"a line of a retail document deleted", "delete from DM_TRANSFERS where DM_TRANSFERS_ID = 13", "",
         "D|1|d1|NULL;D|2|d2|NULL;D|3|d3|NULL;T|11|1|1;T|12|2|1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works in its own transaction, so the next one finds the three documents as
        // SetUp left them. The fixture was written before it and is not undone with it.
        exec("begin transaction");
        const QString message = failure(QString::fromUtf8(c.statement));
        if (*c.message)
            EXPECT_TRUE(message.contains(QLatin1String(c.message))) << message.toStdString();
        else
            EXPECT_EQ(message.toStdString(), "");
        // The rows are read before the rollback below; after it every case would show the starting
        // state.
        EXPECT_EQ(value(state), c.after ? c.after : before);
        // A refusal can already have ended the transaction on the server, and a rollback without
        // an open one is an error of its own. The count tells whether there is still something to
        // undo.
        if (test_support::Value(access, QStringLiteral("select @@TRANCOUNT")).toInt() > 0)
            exec("rollback transaction");
    }
}

// ------------------------------------------------------------ values and norms

// Values 1 and 2 find their parameter by column and row and by table and
// field; 3 (a dynamic structure's) and 5 are referred to by norms and get
// parameters of their own; 4 is referred to by none and stays without one.
TEST_F(Steps72101, TheValuesAndNormsTakeTheirParameters)
{
    OpenBefore(72121);
    // Value 1 fits parameter 1 by column 5 and row 6 and parameter 2 by T2 and F2; column and row
    // must win. Value 3 has the same table and field as parameter 3, but with DYN_STR as the field
    // this match must not be used. Norms 3 and 4 both refer to value 5, which must still get a
    // single parameter.
    fixtures({"insert DS_PARAMS(DS_PARAMS_ID, MEDIVALS_COL_ID, MEDIVALS_ROW_ID, TABLE_NAME, FIELD_NAME) values (1, 5, 6, "
              "'T1', 'F1')",
              "insert DS_PARAMS(DS_PARAMS_ID, TABLE_NAME, FIELD_NAME) values (2, 'T2', 'F2')",
              "insert DS_PARAMS(DS_PARAMS_ID, TABLE_NAME, FIELD_NAME) values (3, 'T3', 'DYN_STR')",
              "insert VALEURS(VALEURS_ID, Nom, MEDIVALS_COL_ID, MEDIVALS_ROW_ID, Base, Champ) values (1, 'v1', 5, 6, 'T2', "
              "'F2')",
              "insert VALEURS(VALEURS_ID, Nom, Base, Champ) values (2, 'v2', 'T2', 'F2')",
              "insert VALEURS(VALEURS_ID, Nom, MEDIVALS_COL_ID, MEDIVALS_ROW_ID, Base, Champ) values (3, 'v3', 7, 8, 'T3', "
              "'DYN_STR')",
              "insert VALEURS(VALEURS_ID, Nom, Base, Champ) values (4, 'v4', 'T9', 'F9')",
              "insert VALEURS(VALEURS_ID, Nom, Base, Champ) values (5, 'v5', 'T8', 'F8')",
              "insert NORM_VALS(NORM_VALS_ID, VALEURS_ID) values (1, 1)",
              "insert NORM_VALS(NORM_VALS_ID, VALEURS_ID) values (2, 3)",
              "insert NORM_VALS(NORM_VALS_ID, VALEURS_ID) values (3, 5)",
              "insert NORM_VALS(NORM_VALS_ID, VALEURS_ID) values (4, 5)",
              "insert NORM_RNG(NORM_RNG_ID, VALEURS_ID) values (1, 2)",
              "insert NORM_RNG(NORM_RNG_ID, VALEURS_ID) values (2, 3)"});
    runTo(72121);
    // Keys above 3 were given by the step and are shown as "new", so the test does not depend on
    // how they are numbered. A new parameter takes its label from the value's name and its table,
    // field, column and row from the value itself.
    EXPECT_EQ(value("select V.VALEURS_ID, case when P.DS_PARAMS_ID > 3 then 'new' else convert(varchar, P.DS_PARAMS_ID) "
                    "end, P.LABEL, P.TABLE_NAME, P.FIELD_NAME, P.MEDIVALS_COL_ID, P.MEDIVALS_ROW_ID from VALEURS V left "
                    "join DS_PARAMS P on P.DS_PARAMS_ID = V.DS_PARAMS_ID order by 1"),
              "1|1|NULL|T1|F1|5|6;2|2|NULL|T2|F2|NULL|NULL;3|new|v3|T3|DYN_STR|7|8;4|NULL|NULL|NULL|NULL|NULL|NULL;"
              "5|new|v5|T8|F8|NULL|NULL");
    // Three parameters from the fixture and one each for values 3 and 5. A second one for the norm
    // that shares value 5, or one for value 4, would make six.
    EXPECT_EQ(value("select count(*) from DS_PARAMS"), "5");
    // Each norm must hold the same parameter as the value it refers to. If the two differ or one
    // is missing, the case expression gives NULL and the text no longer matches.
    EXPECT_EQ(value("select 'V', N.NORM_VALS_ID, case when N.DS_PARAMS_ID = V.DS_PARAMS_ID then 'its value''s' end from "
                    "NORM_VALS N join VALEURS V on V.VALEURS_ID = N.VALEURS_ID union all select 'R', N.NORM_RNG_ID, case "
                    "when N.DS_PARAMS_ID = V.DS_PARAMS_ID then 'its value''s' end from NORM_RNG N join VALEURS V on "
                    "V.VALEURS_ID = N.VALEURS_ID order by 1, 2"),
              "R|1|its value's;R|2|its value's;V|1|its value's;V|2|its value's;V|3|its value's;V|4|its value's");
}

// ------------------------------------------------------------ other servers

// On Oracle the stock steps send nothing and go on to forget the metadata
// cache; the debt and booking steps send their SQL Server texts.  Either
// way the first request to the (here unconnected) access is what stops
// them: the cache for the first three, the transaction or the text for the
// others.
TEST_F(Steps72101, OnAnOracleServerTheStepsStopAtTheirFirstRequest)
{
    OpenBefore(72102);
    const QString unconnected =
        QStringLiteral("TLightQuery error: cannot create query because DBAccess is not connected");
    // One message is expected for each step, in the order of the names. All six must be the same,
    // since each step has to reach its first request and go no further.
    EXPECT_EQ(messagesOnOracle({"SetVersion72102", "SetVersion72109", "SetVersion72111", "SetVersion72112",
                                "SetVersion72114", "SetVersion72129"}),
              QStringList(6, unconnected));
}

} // namespace test_steps_72101_cpp
