// The drug-stock routines as the steps install them: the stock row update
// UpdateWhQuantity, the stock recalculation dmCalcDiffWarehouses, the
// measure factor and minimum dose functions, and the demand states
// (SetDemandStatus, SetDemandStatusByDemId, SetDemandUserStatusByDemId) in
// every version, each text created on the database of the chain's last step
// and run on fixture rows.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tools/vx_setup/support/resloader.h"
#include "tools/vx_setup/support/stephelpers.h"

#include <string>

#include <gtest/gtest.h>

namespace test_stock_routines_cpp {

// ------------------------------------------------------------ the database

// The columns the routines read that the chain's last step may not have
// yet: declared by a step of this file right above the chain, only where
// missing.
void DeclareMissingColumns(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    const auto missing = [access](const char *table, const char *field) {
        return !FieldExistsInDatabase(QLatin1String(table), QLatin1String(field), access);
    };
    TTableBuilder b(dm);
    if (missing("DM_DEM_GOODS", "DEM_GOOD_STATE"))
        b.AlterTable(QStringLiteral("DM_DEM_GOODS"))
            .AddField(QStringLiteral("DEM_GOOD_USER_STATE"), st::Integer)
            .AddField(QStringLiteral("DEM_GOOD_STATE"), st::String(1));
    if (missing("DM_DEMANDS", "DEMAND_USER_STATE"))
        b.AlterTable(QStringLiteral("DM_DEMANDS")).AddField(QStringLiteral("DEMAND_USER_STATE"), st::Integer);
    if (missing("DM_DOC", "VERIFIED"))
        b.AlterTable(QStringLiteral("DM_DOC")).AddField(QStringLiteral("VERIFIED"), st::Logical);
}

// The number of that step: the one above the program's last.
int TestStep() { return ProgramStepCatalog().HighestNumber(QStringLiteral("SetVersion")) + 1; }

QList<const TStepTable *> chainTables()
{
    static const std::string name = "SetVersion" + std::to_string(TestStep());
    static const TStepEntry entries[] = {{name.c_str(), &DeclareMissingColumns}};
    static const TStepTable table = StepTable("test_stock_routines.cpp", entries);
    QList<const TStepTable *> tables = ProgramStepTables();
    tables << &table;
    return tables;
}

stepdb::TStepSnapshots &snapshots()
{
    static stepdb::TStepSnapshots s(chainTables(), QStringLiteral(ORV_STEPDB_FOLDER));
    return s;
}

class StockRoutines : public stepdb::StepRows
{
protected:
    void SetUp() override
    {
        UseSnapshots(&snapshots());
        StepRows::SetUp();
    }
    // The database the routines run on.
    void open() { OpenAt(TestStep()); }
    // Creates or alters the objects as their steps do: a stored script
    // ("dbo_..." names, batches cut at GO) or a text sent as one batch;
    // none may be stored without running.
    void install(std::initializer_list<const char *> texts)
    {
        for (const char *text : texts) {
            SCOPED_TRACE(text);
            const qsizetype mark = db->Journal().size();
            const QString name = QLatin1String(text);
            if (name.startsWith(QLatin1String("dbo_"), Qt::CaseInsensitive))
                TStepHelpers(&access).ExecResourceScript(name);
            else
                access.ExecSQL(ResourceProcedureText(name));
            expectEveryObjectRan(mark);
        }
    }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    std::string value(const char *sql) { return value(QString::fromUtf8(sql)); }
    void row(const QString &sql) { fixture(sql.toUtf8().constData()); }
    void insertRows(const char *const *first, const char *const *last) { fixtures(std::vector<const char *>(first, last)); }
    // Every row of the tables goes, their triggers off.
    void clear(std::initializer_list<const char *> tables)
    {
        for (const char *t : tables)
            access.ExecSQL(QStringLiteral("alter table %1 disable trigger all delete %1 alter table %1 enable trigger all")
                               .arg(QLatin1String(t)));
    }
};

// ------------------------------------------------------------ UpdateWhQuantity

// A stock row gets the quantity added (a row without a quantity holds
// none); a lot and warehouse without one get a row with a key of the
// counter, a negative quantity as well.  Other rows stay.
TEST_F(StockRoutines, UpdateWhQuantityAddsToTheStockRowOrMakesOne)
{
    open();
    install({"db_updatewhquantity_75227"});
    fixtures({"insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (1, 'a')",
              "insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (2, 'b')",
              "insert DM_LOTS(DM_LOTS_ID) values (10)", "insert DM_LOTS(DM_LOTS_ID) values (11)"});
    const struct
    {
        const char *name, *before; // the stock row of lot 10 in warehouse 1 ("": none)
        const char *qnt, *after;
    } cases[] = {
        {"a row", "5", "2.5", "7.5"},
        {"a row, taken below 0", "5", "-7", "-2"},
        {"a row without a quantity", "null", "2", "2"},
        {"no row", "", "3", "3"},
        {"no row, a negative quantity", "", "-4", "-4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clear({"DM_WAREHOUSE"});
        fixtures({"insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (1001, 10, 2, 8)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (1002, 11, 1, 9)"});
        if (*c.before)
            row(QStringLiteral("insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values "
                               "(1003, 10, 1, %1)")
                    .arg(QLatin1String(c.before)));
        const QString key =
            *c.before ? QStringLiteral("1003")
                      : rows(QStringLiteral("declare @id int exec up_get_id 'DM_WAREHOUSE', 0, @id output select @id"));
        access.ExecSQL(QStringLiteral("exec UpdateWhQuantity 1, 10, %1").arg(QLatin1String(c.qnt)));
        EXPECT_EQ(value(QStringLiteral("select DM_WAREHOUSE_ID, cast(QUANTITY as float) from DM_WAREHOUSE where "
                                       "DM_LOTS_ID = 10 and DM_WAREHOUSES_ID = 1")),
                  (key + u'|' + QLatin1String(c.after)).toStdString());
        EXPECT_EQ(value(QStringLiteral("select DM_WAREHOUSE_ID, cast(QUANTITY as float) from DM_WAREHOUSE where "
                                       "DM_WAREHOUSE_ID in (1001, 1002) order by 1")),
                  "1001|8;1002|9");
    }
}

// ------------------------------------------------------------ dmCalcDiffWarehouses

// Documents of every type, accepted and not, in two warehouses: a line
// counts at its document's warehouse, a move and a repricing also at the
// receiving one, a repriced lot leaves the document's warehouse, a retail
// line counts by its own acceptance, an inventory by its correction.
const char *const MovementRows[] = {
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE) values (1, 1, 1, 1, '2020-01-01')",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE) values (2, 12, 1, 1, '2020-01-01')",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE) values (3, 1, 1, 0, '2020-01-01')",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE) values (4, 2, 1, 1, '2020-01-01')",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE) values (5, 6, 1, 1, '2020-01-01')",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE) values (6, 7, 1, 1, '2020-01-01')",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE) values (7, 10, 1, 1, '2020-01-01')",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE) values (8, 11, 1, 1, '2020-01-01')",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE) values (9, 13, 1, 1, '2020-01-01')",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, DM_SOURCE_WH_ID, ACCEPTED, ACCEPT_DATE) values (10, 4, 1, 2, "
    "1, '2020-01-01')",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, DM_SOURCE_WH_ID, ACCEPTED, ACCEPT_DATE) values (11, 9, 1, 1, "
    "1, '2020-01-01')",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED) values (12, 8, 1, 0)",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE) values (13, 3, 1, 1, '2020-01-01')",
    // accepted without an acceptance date, another expense not accepted
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED) values (14, 1, 2, 1)",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPT_DATE) values (15, 2, 1, '2020-01-01')",
    // lot 10 in warehouse 1: 10 x 2 in, 3 x 2 out, 4 moved out, 2 repriced
    // into lot 12, 1 sold and 0.5 returned at the desk: 7.5; in warehouse 2
    // the 4 moved in
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (1, 1, 10, 10, 2)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (3, 3, 10, 100, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (4, 4, 10, 3, 2)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (10, 10, 10, 4, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, DM_REPRICE_LOTS_ID) values (12, "
    "11, 12, 2, 1, 10)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, IS_ACPT_RETAIL, ACPT_RETAIL_DATE) "
    "values (13, 12, 10, 1, 1, 1, '2020-01-02')",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, IS_ACPT_RETAIL, ACPT_RETAIL_DATE) "
    "values (14, 12, 10, 1, 1, 0, '2020-01-02')",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, IS_ACPT_RETAIL, ACPT_RETAIL_DATE, "
    "RETAIL_ITEM_ID) values (15, 12, 10, 0.5, 1, 1, '2020-01-02', 13)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, IS_ACPT_RETAIL) values (16, 12, "
    "10, 7, 1, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, LACK) values (19, 13, 10, 0, 1, "
    "0.0000001)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (21, 15, 10, 6, 1)",
    // lot 11 in warehouse 1: 5 in, 0.5 out by each of five expense types,
    // 1 leaving as repriced lot 13 into warehouse 2, an inventory
    // correction of -0.0625 x 2: 1.375
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (2, 2, 11, 5, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (5, 5, 11, 0.5, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (6, 6, 11, 0.5, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (7, 7, 11, 0.5, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (8, 8, 11, 0.5, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (9, 9, 11, 0.5, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, DM_REPRICE_LOTS_ID) values (11, "
    "10, 13, 1, 1, 11)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, LACK) values (18, 13, 11, 0, 2, "
    "-0.0625)",
    // lot 14 only in the document without a date, lot 17 only in the one
    // not accepted
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (20, 14, 14, 9, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (17, 3, 17, 1, 1)",
    // the stock: lot 10 as counted, lot 11 not, stock without movements
    // (lot 16 none), negative stock (lot 15)
    "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (1, 10, 1, 7.5)",
    "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (2, 11, 1, 1.3)",
    "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (3, 14, 1, 3)",
    "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (4, 15, 2, -2)",
    "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (5, 16, 1, 0)",
    "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (6, 17, 1, 1)",
};

// Negative and positive stock of lots counted by an accepted inventory
// without difference: nothing moved them.
const char *const UnmovedRows[] = {
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE) values (30, 3, 1, 1, '2020-01-01')",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, LACK) values (30, 30, 20, 0, 1, 0)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, LACK) values (31, 30, 21, 0, 1, 0)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, LACK) values (32, 30, 22, 0, 1, 0)",
    "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (20, 20, 1, -2)",
    "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (21, 21, 1, 5)",
    "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (22, 22, 2, -1.5)",
};

// Every version recounts from the beginning whatever the date, keys from
// 2 on, rounded to the database's precision (2 here) and, from the third
// version on, to 10 digits.  The second version adds the stock rows that
// no accepted document moved, the third the negative stock when the
// recount wrote nothing at all.
TEST_F(StockRoutines, DmCalcDiffWarehousesRecountsTheStock)
{
    open();
    fixtures({"insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (1, 'a')",
              "insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (2, 'b')"});
    for (int lot : {10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22})
        row(QStringLiteral("insert DM_LOTS(DM_LOTS_ID) values (%1)").arg(lot));
    exec("delete FM_PARAMS where PRM_NAME = 'DB_PRICE_PREC' insert FM_PARAMS(PRM_NAME, PRM_VALUE) values "
         "('DB_PRICE_PREC', '2')");
    const struct
    {
        const char *text;
        const char *movements, *unmoved; // lot|warehouse|counted|stock, by lot
    } cases[] = {
        {"db_dmcalcdiffwarehouses_75231", "10|1|7.5|7.5;10|2|4|0;11|1|1.38|1.3;12|1|2|0;13|2|1|0", ""},
        {"db_dmcalcdiffwarehouses_75259",
         "10|1|7.5|7.5;10|2|4|0;11|1|1.38|1.3;12|1|2|0;13|2|1|0;14|1|0|3;15|2|0|-2;17|1|0|1", ""},
        {"db_dmcalcdiffwarehouses_75284",
         "10|1|7.5|7.5;10|2|4|0;11|1|1.375|1.3;12|1|2|0;13|2|1|0;14|1|0|3;15|2|0|-2;17|1|0|1", "20|1|0|-2;22|2|0|-1.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        install({c.text});
        for (const bool moved : {true, false}) {
            clear({"DM_TRANSFERS", "DM_DOC", "DM_WAREHOUSE"});
            if (moved)
                insertRows(std::begin(MovementRows), std::end(MovementRows));
            else
                insertRows(std::begin(UnmovedRows), std::end(UnmovedRows));
            for (const char *date : {"null", "'1900-01-01'", "'2100-01-01'"}) {
                SCOPED_TRACE(date);
                clear({"DM_WAREHOUSE_DIFF"});
                fixture("insert DM_WAREHOUSE_DIFF(DM_WAREHOUSE_DIFF_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, CALC_COUNT, "
                        "CURRENT_COUNT) values (99, 16, 1, 1, 1)");
                access.ExecSQL(QStringLiteral("exec dmCalcDiffWarehouses %1").arg(QLatin1String(date)));
                EXPECT_EQ(value("select DM_LOTS_ID, DM_WAREHOUSES_ID, cast(CALC_COUNT as float), cast(CURRENT_COUNT "
                                "as float) from DM_WAREHOUSE_DIFF order by 1, 2"),
                          moved ? c.movements : c.unmoved);
                EXPECT_EQ(value("select count(*) from DM_WAREHOUSE_DIFF where DM_WAREHOUSE_DIFF_ID between 2 and "
                                "(select count(*) + 1 from DM_WAREHOUSE_DIFF)"),
                          value("select count(*) from DM_WAREHOUSE_DIFF"));
            }
        }
    }
}

// ------------------------------------------------------------ dmCalcMeasureFactor, dmCalcMinDose

// Medicine 1 in stock unit 1 with alternative units 4 (10 / 4), 3 (a
// divisor 0), 5 (a null divisor) and 7 (a null dividend); drug 100 packed
// in the stock unit, 500 of substance unit 3 in 2 packings; drug 200 packed
// in unit 2 holding 10 stock units, 100 of substance per packing (a null
// packing quantity); drug 300 packed in unit 2 holding the medicine in unit
// 4 (a null factor), 30 of substance (a packing quantity 0).  The minimum
// doses: medicine 1 50 in unit 3, 2 in its stock unit (an alternative unit
// 4 of 6 / 3), 3 none, 4 in an alternative unit of factor 0.
const char *const UnitRows[] = {
    "insert DM_MEDS(DM_MEDS_ID, LABEL, CODE, DM_MEASURE_ID, MIN_MEASURE_ID, MIN_DOZE) values (1, 'a', 'a', 1, 3, 50)",
    "insert DM_MEDS(DM_MEDS_ID, LABEL, CODE, DM_MEASURE_ID, MIN_MEASURE_ID, MIN_DOZE) values (2, 'b', 'b', 1, 1, 2)",
    "insert DM_MEDS(DM_MEDS_ID, LABEL, CODE, DM_MEASURE_ID, MIN_MEASURE_ID, MIN_DOZE) values (3, 'c', 'c', 1, 3, null)",
    "insert DM_MEDS(DM_MEDS_ID, LABEL, CODE, DM_MEASURE_ID, MIN_MEASURE_ID, MIN_DOZE) values (4, 'd', 'd', 1, 4, 5)",
    "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, MEDS_MEASURE_FACTOR) values (1, "
    "1, 4, 4, 10)",
    "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, MEDS_MEASURE_FACTOR) values (2, "
    "1, 3, 0, 500)",
    "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, MEDS_MEASURE_FACTOR) values (3, "
    "1, 5, null, 3)",
    "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, MEDS_MEASURE_FACTOR) values (4, "
    "2, 4, 3, 6)",
    "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, MEDS_MEASURE_FACTOR) values (5, "
    "4, 4, 1, 0)",
    "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, MEDS_MEASURE_FACTOR) values (6, "
    "1, 7, 2, null)",
    "insert PR_DRUGS(PR_DRUGS_ID, CODE, FULL_NAME, PACKING_MEASURE_ID, ACTIVE_MEASURE_ID, ACTIVE_QUANTITY, PACKING_QUANTITY) "
    "values (100, 'a', 'a', 1, 3, 500, 2)",
    "insert PR_DRUGS(PR_DRUGS_ID, CODE, FULL_NAME, PACKING_MEASURE_ID, ACTIVE_MEASURE_ID, ACTIVE_QUANTITY, PACKING_QUANTITY) "
    "values (200, 'b', 'b', 2, 3, 100, null)",
    "insert PR_DRUGS(PR_DRUGS_ID, CODE, FULL_NAME, PACKING_MEASURE_ID, ACTIVE_MEASURE_ID, ACTIVE_QUANTITY, PACKING_QUANTITY) "
    "values (300, 'c', 'c', 2, 3, 30, 0)",
    "insert PR_DRUGS_MEDS(PR_DRUGS_MEDS_ID, PR_DRUGS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR) values (1, 100, 1, 1, 1)",
    "insert PR_DRUGS_MEDS(PR_DRUGS_MEDS_ID, PR_DRUGS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR) values (2, 200, 1, 1, 10)",
    "insert PR_DRUGS_MEDS(PR_DRUGS_MEDS_ID, PR_DRUGS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR) values (3, 300, 1, 4, "
    "null)",
};

// The factor from the stock unit into a target unit and the minimum dose in
// it, after the first texts and after the second version of the factor,
// which knows the drug's active substance as a unit (and so changes the
// doses counted through it).  No divisor is ever 0.
TEST_F(StockRoutines, TheMeasureFactorAndTheMinimumDoseInEveryUnit)
{
    open();
    insertRows(std::begin(UnitRows), std::end(UnitRows));
    const struct
    {
        const char *name, *call, *first, *second;
    } cases[] = {
        {"the stock unit", "dbo.dmCalcMeasureFactor(100, 1, 1)", "1", "1"},
        {"the packing, in stock units", "dbo.dmCalcMeasureFactor(200, 1, 2)", "10", "10"},
        {"the packing, in another unit", "dbo.dmCalcMeasureFactor(300, 1, 2)", "2.5", "2.5"},
        {"another unit", "dbo.dmCalcMeasureFactor(100, 1, 4)", "2.5", "2.5"},
        {"the substance, packed in stock units", "dbo.dmCalcMeasureFactor(100, 1, 3)", "500", "250"},
        {"the substance, packed in stock units of the drug", "dbo.dmCalcMeasureFactor(200, 1, 3)", "500", "1000"},
        {"the substance, packed in another unit", "dbo.dmCalcMeasureFactor(300, 1, 3)", "500", "75"},
        {"a null divisor", "dbo.dmCalcMeasureFactor(100, 1, 5)", "3", "3"},
        {"a null dividend", "dbo.dmCalcMeasureFactor(100, 1, 7)", "0.5", "0.5"},
        {"a unit of no row", "dbo.dmCalcMeasureFactor(100, 1, 6)", "1", "1"},
        {"an unknown drug", "dbo.dmCalcMeasureFactor(999, 1, 4)", "2.5", "2.5"},
        {"an unknown medicine", "dbo.dmCalcMeasureFactor(100, 9, 1)", "1", "1"},
        {"dose: its own unit", "dbo.dmCalcMinDose(1, 100, 3)", "50", "50"},
        {"dose: through the stock unit", "dbo.dmCalcMinDose(1, 100, 1)", "0.1", "0.2"},
        {"dose: into another unit", "dbo.dmCalcMinDose(1, 100, 4)", "0.25", "0.5"},
        {"dose: in stock units, into another", "dbo.dmCalcMinDose(2, 100, 4)", "4", "4"},
        {"dose: in stock units, its own", "dbo.dmCalcMinDose(2, 100, 1)", "2", "2"},
        {"dose: none", "dbo.dmCalcMinDose(3, 100, 1)", "0", "0"},
        {"dose: its unit of factor 0", "dbo.dmCalcMinDose(4, 100, 1)", "1", "1"},
        {"dose: an unknown medicine", "dbo.dmCalcMinDose(9, 100, 1)", "1", "1"},
    };
    install({"dbo_dmCalcMeasureFactor_75232", "dbo_dmCalcMinDoze_75232"});
    for (const auto &c : cases)
        EXPECT_EQ(value(QStringLiteral("select %1").arg(QLatin1String(c.call))), c.first) << c.name;
    install({"dbo_dmCalcMeasureFactor_75233"});
    for (const auto &c : cases)
        EXPECT_EQ(value(QStringLiteral("select %1").arg(QLatin1String(c.call))), c.second) << c.name;
}

// ------------------------------------------------------------ the demand states

// Demands 1 to 10 and their lines (quantity x factor, user state):
// 1 none; 2 one line of 5 x 2 that got 12 by an accepted receipt; 3 one
// line covered by that receipt and one short by an accepted move; 4 a line
// covered by a receipt neither accepted nor verified; 5 one covered by a
// verified production receipt (type 12); 6 one covered by an accepted
// expense; 7 a line refused and one satisfied by hand, both without
// delivery, and one covered by the move; 8 a refused line; 9 one covered by
// a document of no acceptance at all; 10 one covered by a verified move.
const char *const DemandRows[] = {
    "insert DM_DEMANDS(DM_DEMANDS_ID) values (1)",
    "insert DM_DEMANDS(DM_DEMANDS_ID) values (2)",
    "insert DM_DEMANDS(DM_DEMANDS_ID) values (3)",
    "insert DM_DEMANDS(DM_DEMANDS_ID) values (4)",
    "insert DM_DEMANDS(DM_DEMANDS_ID) values (5)",
    "insert DM_DEMANDS(DM_DEMANDS_ID) values (6)",
    "insert DM_DEMANDS(DM_DEMANDS_ID) values (7)",
    "insert DM_DEMANDS(DM_DEMANDS_ID) values (8)",
    "insert DM_DEMANDS(DM_DEMANDS_ID) values (9)",
    "insert DM_DEMANDS(DM_DEMANDS_ID) values (10)",
    "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR) values (21, 2, 5, 2)",
    "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR) values (31, 3, 4, 1)",
    "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR) values (32, 3, 3, 1)",
    "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR) values (41, 4, 2, 1)",
    "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR) values (51, 5, 2, 1)",
    "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR) values (61, 6, 1, 1)",
    "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE) values (71, 7, 1, 1, "
    "2)",
    "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE) values (72, 7, 1, 1, "
    "1)",
    "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE) values (73, 7, 1, 1, "
    "0)",
    "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE) values (81, 8, 1, 1, "
    "2)",
    "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR) values (91, 9, 1, 1)",
    "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR) values (101, 10, 3, 1)",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, VERIFIED) values (101, 1, 1, 1)",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, VERIFIED) values (102, 4, 1, 1)",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, VERIFIED) values (103, 1, 0, 0)",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, VERIFIED) values (104, 12, 0, 1)",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, VERIFIED) values (105, 2, 1, 1)",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, VERIFIED) values (106, 1, null, null)",
    "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, VERIFIED) values (107, 4, 0, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values (1, 101, 21, 12, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values (2, 101, 31, 2, 2)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values (3, 102, 32, 1, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values (4, 102, 73, 1, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values (5, 103, 41, 2, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values (6, 104, 51, 2, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values (7, 105, 61, 1, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values (8, 106, 91, 1, 1)",
    "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values (9, 107, 101, 3, 1)",
};

class DemandStates : public StockRoutines
{
protected:
    void SetUp() override
    {
        StockRoutines::SetUp();
        open();
        insertRows(std::begin(DemandRows), std::end(DemandRows));
    }
    // The stored states back to none; the parameter that counts unconfirmed
    // documents set or not.
    void reset(bool unconfirmedCount)
    {
        exec("alter table DM_DEMANDS disable trigger all update DM_DEMANDS set DEMAND_STATE = null, DEMAND_USER_STATE = "
             "null alter table DM_DEMANDS enable trigger all "
             "alter table DM_DEM_GOODS disable trigger all update DM_DEM_GOODS set DEM_GOOD_STATE = null "
             "alter table DM_DEM_GOODS enable trigger all "
             "delete FM_PARAMS where PRM_NAME = 'USE_UNCONFIRMED_EXPENSE_AS_RES'");
        if (unconfirmedCount)
            exec("insert FM_PARAMS(PRM_NAME, PRM_VALUE) values ('USE_UNCONFIRMED_EXPENSE_AS_RES', '1')");
    }
    // One character per row, "-" for none.
    std::string states(const char *sql)
    {
        return rows(QString::fromUtf8(sql)).remove(u';').toStdString();
    }
    std::string demandStates() { return states("select isnull(DEMAND_STATE, '-') from DM_DEMANDS order by DM_DEMANDS_ID"); }
    std::string lineStates() { return states("select isnull(DEM_GOOD_STATE, '-') from DM_DEM_GOODS order by DM_DEM_GOODS_ID"); }
};

// Every version over every demand, in the order the steps install them:
// the total and the first line short (first two versions, unconfirmed
// documents counting by the parameter), the states per line (from the
// third, the parameter no longer read from the fourth), verified or
// accepted receipts and moves only (fifth, sixth without type 12), lines
// settled by hand counting as satisfied (seventh).
TEST_F(DemandStates, SetDemandStatusByDemIdInEveryVersion)
{
    const struct
    {
        const char *text;
        bool unconfirmedCount;
        const char *demands, *lines; // demands 1 to 10; lines 21, 31, 32, 41, 51, 61, 71, 72, 73, 81, 91, 101
    } cases[] = {
        {"dbo_SetDemandStatusByDemId_75263", false, "NSPNNSPNNN", "------------"},
        {"dbo_SetDemandStatusByDemId_75263", true, "NSPSSSPNNS", "------------"},
        {"dbo_SetDemandStatusByDemId_75274", false, "NSPNNSPNNN", "------------"},
        {"dbo_SetDemandStatusByDemId_75274", true, "NSPSSSPNNS", "------------"},
        {"dbo_SetDemandStatusByDemId_75277", false, "NSPNNSPNNN", "SSPNNSNNSNNN"},
        {"dbo_SetDemandStatusByDemId_75277", true, "NSPSSSPNNS", "SSPSSSNNSNNS"},
        {"dbo_SetDemandStatusByDemId_75287", false, "NSPSSSPNNS", "SSPSSSNNSNNS"},
        {"dbo_SetDemandStatusByDemId_75288", true, "NSPNSNPNNS", "SSPNSNNNSNNS"},
        {"dbo_SetDemandStatusByDemId_75289", true, "NSPNNNPNNS", "SSPNNNNNSNNS"},
        {"dbo_SetDemandStatusByDemId_75302", true, "NSPNNNSSNS", "SSPNNNNNSNNS"},
    };
    const char *installed = "";
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.unconfirmedCount ? " (unconfirmed count)" : ""));
        if (qstrcmp(installed, c.text) != 0)
            install({installed = c.text});
        reset(c.unconfirmedCount);
        for (int demand = 1; demand <= 10; ++demand)
            access.ExecSQL(QStringLiteral("exec SetDemandStatusByDemId %1").arg(demand));
        EXPECT_EQ(demandStates(), c.demands);
        EXPECT_EQ(lineStates(), c.lines);
    }
}

// A document's demands, each once: the receipt serves demands 2 and 3,
// the others stay as they were.
TEST_F(DemandStates, SetDemandStatusSetsTheDemandsOfTheDocument)
{
    install({"dbo_SetDemandStatus_75263", "dbo_SetDemandStatusByDemId_75263"});
    reset(false);
    exec("exec SetDemandStatus 101");
    EXPECT_EQ(demandStates(), "-SP-------");
    exec("exec SetDemandStatus 999");
    EXPECT_EQ(demandStates(), "-SP-------");
}

// The user state of a demand from its lines' (user state, state): 11 no
// line; 12 (0, S) twice, both covered by a verified move; 13 (2, N) twice;
// 14 (1, N) and (0, S), covered by an accepted receipt; 15 (2, N) and
// (0, N); 16 (none, P) and (1, S); 17 (1, none) twice.  The third version
// then sets the states by the documents.
TEST_F(StockRoutines, SetDemandUserStatusByDemIdInEveryVersion)
{
    open();
    fixtures({
        "insert DM_DEMANDS(DM_DEMANDS_ID) values (11)",
        "insert DM_DEMANDS(DM_DEMANDS_ID) values (12)",
        "insert DM_DEMANDS(DM_DEMANDS_ID) values (13)",
        "insert DM_DEMANDS(DM_DEMANDS_ID) values (14)",
        "insert DM_DEMANDS(DM_DEMANDS_ID) values (15)",
        "insert DM_DEMANDS(DM_DEMANDS_ID) values (16)",
        "insert DM_DEMANDS(DM_DEMANDS_ID) values (17)",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE, DEM_GOOD_STATE) "
        "values (121, 12, 1, 1, 0, 'S')",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE, DEM_GOOD_STATE) "
        "values (122, 12, 1, 1, 0, 'S')",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE, DEM_GOOD_STATE) "
        "values (131, 13, 1, 1, 2, 'N')",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE, DEM_GOOD_STATE) "
        "values (132, 13, 1, 1, 2, 'N')",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE, DEM_GOOD_STATE) "
        "values (141, 14, 1, 1, 1, 'N')",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE, DEM_GOOD_STATE) "
        "values (142, 14, 1, 1, 0, 'S')",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE, DEM_GOOD_STATE) "
        "values (151, 15, 1, 1, 2, 'N')",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE, DEM_GOOD_STATE) "
        "values (152, 15, 1, 1, 0, 'N')",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE, DEM_GOOD_STATE) "
        "values (161, 16, 1, 1, null, 'P')",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE, DEM_GOOD_STATE) "
        "values (162, 16, 1, 1, 1, 'S')",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE, DEM_GOOD_STATE) "
        "values (171, 17, 1, 1, 1, null)",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE, DEM_GOOD_STATE) "
        "values (172, 17, 1, 1, 1, null)",
        "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, VERIFIED) values (201, 4, 0, 1)",
        "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, VERIFIED) values (202, 1, 1, 1)",
        "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values (1, 201, 121, 1, 1)",
        "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values (2, 201, 122, 1, 1)",
        "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR) values (3, 202, 142, 1, 1)",
    });
    const struct
    {
        std::initializer_list<const char *> texts;
        const char *userStates, *states; // demands 11 to 17
    } cases[] = {
        {{"dbo_SetDemandStatusByDemId_75263", "dbo_SetDemandUserStatusByDemId_75277"}, "0021111", "-------"},
        {{"dbo_SetDemandUserStatusByDemId_75280"}, "0021001", "-------"},
        {{"dbo_SetDemandUserStatusByDemId_75302", "dbo_SetDemandStatusByDemId_75302"}, "0021001", "NSSSPPS"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(*std::prev(c.texts.end()));
        install(c.texts);
        exec("alter table DM_DEMANDS disable trigger all update DM_DEMANDS set DEMAND_STATE = null, DEMAND_USER_STATE = "
             "null alter table DM_DEMANDS enable trigger all");
        for (int demand = 11; demand <= 17; ++demand)
            access.ExecSQL(QStringLiteral("exec SetDemandUserStatusByDemId %1").arg(demand));
        EXPECT_EQ(rows("select isnull(cast(DEMAND_USER_STATE as varchar), '-') from DM_DEMANDS order by DM_DEMANDS_ID")
                      .remove(u';')
                      .toStdString(),
                  c.userStates);
        EXPECT_EQ(rows("select isnull(DEMAND_STATE, '-') from DM_DEMANDS order by DM_DEMANDS_ID").remove(u';').toStdString(),
                  c.states);
    }
}

} // namespace test_stock_routines_cpp
