// The drug-stock routines as the steps install them: the stock row update
// UpdateWhQuantity, the stock recalculation dmCalcDiffWarehouses, the
// measure factor and minimum dose functions, and the demand states
// (SetDemandStatus, SetDemandStatusByDemId, SetDemandUserStatusByDemId) in
// every version, each run on fixture rows: a demand text on the database at
// the step that installs it, the others created on the database of the
// chain's last step.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tools/vx_setup/support/resloader.h"
#include "tools/vx_setup/support/stephelpers.h"

#include <functional>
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

// Rows of one table: its columns, then each row's values.
struct TableRows
{
    const char *table, *columns;
    std::vector<const char *> values;
};

class StockRoutines : public stepdb::StepRows
{
protected:
    void SetUp() override
    {
        UseSnapshots(&snapshots());
        StepRows::SetUp();
    }
    int at_ = 0;
    // The database the routines run on.
    void open()
    {
        OpenAt(TestStep());
        at_ = TestStep();
    }
    // The database with the texts installed, Lay putting the test's rows
    // in each time a database is opened: a text of a step of the chain on
    // the snapshot at that step (the last text's), a later one installed by
    // the test on the chain's last step, in step order.
    void use(std::initializer_list<const char *> texts, const std::function<void()> &lay)
    {
        const auto stepOf = [](const char *text) {
            const QString name = QLatin1String(text);
            return name.mid(name.lastIndexOf(u'_') + 1).toInt();
        };
        const auto inChain = [](int step) {
            return ProgramStepCatalog().FindNumbered(QStringLiteral("SetVersion"), step) != nullptr;
        };
        const int step = stepOf(*std::prev(texts.end()));
        if (inChain(step)) {
            OpenAt(step);
            at_ = step;
            addLaterColumns();
            lay();
            return;
        }
        if (at_ != TestStep()) {
            open();
            lay();
        }
        for (const char *text : texts)
            if (!inChain(stepOf(text)))
                install({text});
    }
    // The state columns that later steps add, which the rows and the
    // resets name, put in by plain statements where the step's database
    // has them not yet (the texts of those steps read none of them).
    void addLaterColumns()
    {
        for (const char *column : {"DM_DEM_GOODS DEM_GOOD_USER_STATE int", "DM_DEM_GOODS DEM_GOOD_STATE varchar(1)",
                                   "DM_DEMANDS DEMAND_USER_STATE int", "DM_DOC VERIFIED bit"}) {
            const QStringList parts = QString::fromLatin1(column).split(u' ');
            access.ExecSQL(QStringLiteral("if col_length('%1', '%2') is null alter table %1 add %2 %3")
                               .arg(parts[0], parts[1], parts[2]));
        }
    }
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
    // The rows with every other required column 0, the table's triggers off.
    void insertRows(const TableRows &t)
    {
        for (const char *v : t.values)
            insert(QLatin1String(t.table), QString::fromLatin1(t.columns).remove(u' '), QString::fromUtf8(v));
    }
    // A column of one character per row, "-" for none, by key.
    std::string states(const char *column, const char *table)
    {
        return rows(QStringLiteral("select isnull(cast(%1 as varchar), '-') from %2 order by %2_ID")
                        .arg(QLatin1String(column), QLatin1String(table)))
            .remove(u';')
            .toStdString();
    }
    std::string demandStates() { return states("DEMAND_STATE", "DM_DEMANDS"); }
    std::string lineStates() { return states("DEM_GOOD_STATE", "DM_DEM_GOODS"); }
    // Every row of the tables goes, their triggers off.
    void clear(std::initializer_list<const char *> tables)
    {
        for (const char *t : tables)
            access.ExecSQL(QStringLiteral("alter table %1 disable trigger all delete %1 alter table %1 enable trigger all")
                               .arg(QLatin1String(t)));
    }
};

// ------------------------------------------------------------ UpdateWhQuantity

// A stock row gets the quantity added, to ten digits after the point (a
// row without a quantity holds none); a lot and warehouse without one get
// a row with a key of the counter, a negative quantity as well.  Other
// rows stay.
TEST_F(StockRoutines, UpdateWhQuantityAddsToTheStockRowOrMakesOne)
{
    open();
    install({"db_updatewhquantity_75227"});
    insertRows({"DM_WAREHOUSES", "DM_WAREHOUSES_ID, LABEL", {"1, 'a'", "2, 'b'"}});
    insertRows({"DM_LOTS", "DM_LOTS_ID", {"10", "11"}});
    const struct
    {
        const char *name, *before; // the stock row of lot 10 in warehouse 1 ("": none)
        const char *qnt, *after;
    } cases[] = {
        {"a row", "5", "2.5", "7.5"},
        {"a row, taken below 0", "5", "-7", "-2"},
        {"a row, ten digits after the point", "5", "0.0000001", "5.0000001"},
        {"a row without a quantity", "null", "2", "2"},
        {"no row", "", "3", "3"},
        {"no row, a negative quantity", "", "-4", "-4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clear({"DM_WAREHOUSE"});
        insertRows({"DM_WAREHOUSE", "DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY",
                    {"1001, 10, 2, 8", "1002, 11, 1, 9"}});
        const QByteArray before = "1003, 10, 1, " + QByteArray(c.before);
        if (*c.before)
            insertRows({"DM_WAREHOUSE", "DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY", {before.constData()}});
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
//   lot 10 in warehouse 1: 10 x 2 in, 3 x 2 out, 4 moved out, 2 repriced
//     into lot 12, 1 sold and 0.5 returned at the desk: 7.5; in warehouse
//     2 the 4 moved in;
//   lot 11 in warehouse 1: 5 in, 0.5 out by each of five expense types, 1
//     leaving as repriced lot 13 into warehouse 2, an inventory correction
//     of -0.0625 x 2: 1.375;
//   lot 14 only in a document without acceptance date, lot 17 only in
//     one not accepted.
// The stock: lot 10 as counted, lot 11 not, stock without movements (lot
// 16 none), negative stock (lot 15).
const std::vector<TableRows> MovementRows = {
    {"DM_DOC",
     "DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, DM_SOURCE_WH_ID, ACCEPTED, ACCEPT_DATE",
     {"1, 1, 1, null, 1, '2020-01-01'", "2, 12, 1, null, 1, '2020-01-01'", "3, 1, 1, null, 0, '2020-01-01'",
      "4, 2, 1, null, 1, '2020-01-01'", "5, 6, 1, null, 1, '2020-01-01'", "6, 7, 1, null, 1, '2020-01-01'",
      "7, 10, 1, null, 1, '2020-01-01'", "8, 11, 1, null, 1, '2020-01-01'", "9, 13, 1, null, 1, '2020-01-01'",
      "10, 4, 1, 2, 1, '2020-01-01'", "11, 9, 1, 1, 1, '2020-01-01'", "12, 8, 1, null, 0, null",
      "13, 3, 1, null, 1, '2020-01-01'", "14, 1, 2, null, 1, null", "15, 2, 1, null, null, '2020-01-01'"}},
    {"DM_TRANSFERS",
     "DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, LACK, DM_REPRICE_LOTS_ID, IS_ACPT_RETAIL, "
     "ACPT_RETAIL_DATE, RETAIL_ITEM_ID",
     {"1, 1, 10, 10, 2, null, null, null, null, null", "3, 3, 10, 100, 1, null, null, null, null, null",
      "4, 4, 10, 3, 2, null, null, null, null, null", "10, 10, 10, 4, 1, null, null, null, null, null",
      "12, 11, 12, 2, 1, null, 10, null, null, null", "13, 12, 10, 1, 1, null, null, 1, '2020-01-02', null",
      "14, 12, 10, 1, 1, null, null, 0, '2020-01-02', null", "15, 12, 10, 0.5, 1, null, null, 1, '2020-01-02', 13",
      "16, 12, 10, 7, 1, null, null, 1, null, null", "19, 13, 10, 0, 1, 0.0000001, null, null, null, null",
      "21, 15, 10, 6, 1, null, null, null, null, null",
      "2, 2, 11, 5, 1, null, null, null, null, null", "5, 5, 11, 0.5, 1, null, null, null, null, null",
      "6, 6, 11, 0.5, 1, null, null, null, null, null", "7, 7, 11, 0.5, 1, null, null, null, null, null",
      "8, 8, 11, 0.5, 1, null, null, null, null, null", "9, 9, 11, 0.5, 1, null, null, null, null, null",
      "11, 10, 13, 1, 1, null, 11, null, null, null", "18, 13, 11, 0, 2, -0.0625, null, null, null, null",
      "20, 14, 14, 9, 1, null, null, null, null, null", "17, 3, 17, 1, 1, null, null, null, null, null"}},
    {"DM_WAREHOUSE",
     "DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY",
     {"1, 10, 1, 7.5", "2, 11, 1, 1.3", "3, 14, 1, 3", "4, 15, 2, -2", "5, 16, 1, 0", "6, 17, 1, 1"}},
};

// Negative and positive stock of lots counted by an accepted inventory
// without difference: nothing moved them.
const std::vector<TableRows> UnmovedRows = {
    {"DM_DOC", "DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE", {"30, 3, 1, 1, '2020-01-01'"}},
    {"DM_TRANSFERS",
     "DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, LACK",
     {"30, 30, 20, 0, 1, 0", "31, 30, 21, 0, 1, 0", "32, 30, 22, 0, 1, 0"}},
    {"DM_WAREHOUSE",
     "DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY",
     {"20, 20, 1, -2", "21, 21, 1, 5", "22, 22, 2, -1.5"}},
};

// Every version recounts from the beginning whatever the date, keys from
// 2 on, rounded to the database's precision (2 here) and, from the third
// version on, to 10 digits.  The second version adds the stock rows that
// no accepted document moved, the third the negative stock when the
// recount wrote nothing at all.
TEST_F(StockRoutines, DmCalcDiffWarehousesRecountsTheStock)
{
    open();
    insertRows({"DM_WAREHOUSES", "DM_WAREHOUSES_ID, LABEL", {"1, 'a'", "2, 'b'"}});
    insertRows({"DM_LOTS", "DM_LOTS_ID", {"10", "11", "12", "13", "14", "15", "16", "17", "20", "21", "22"}});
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
    // The row the recount replaces takes a key of its own each time: the
    // delete trace keys a deleted row by its table, its moment and its key,
    // and two recounts can fall within one tick of a datetime.
    int replaced = 99;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        install({c.text});
        for (const bool moved : {true, false}) {
            clear({"DM_TRANSFERS", "DM_DOC", "DM_WAREHOUSE"});
            for (const TableRows &t : moved ? MovementRows : UnmovedRows)
                insertRows(t);
            for (const char *date : {"null", "'1900-01-01'", "'2100-01-01'"}) {
                SCOPED_TRACE(date);
                clear({"DM_WAREHOUSE_DIFF"});
                const QByteArray row = QByteArray::number(replaced++) + ", 16, 1, 1, 1";
                insertRows({"DM_WAREHOUSE_DIFF", "DM_WAREHOUSE_DIFF_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, CALC_COUNT, "
                            "CURRENT_COUNT", {row.constData()}});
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
const std::vector<TableRows> UnitRows = {
    {"DM_MEDS",
     "DM_MEDS_ID, LABEL, CODE, DM_MEASURE_ID, MIN_MEASURE_ID, MIN_DOZE",
     {"1, 'a', 'a', 1, 3, 50", "2, 'b', 'b', 1, 1, 2", "3, 'c', 'c', 1, 3, null", "4, 'd', 'd', 1, 4, 5"}},
    {"DM_MEDS_MEASURES",
     "DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, MEDS_MEASURE_FACTOR",
     {"1, 1, 4, 4, 10", "2, 1, 3, 0, 500", "3, 1, 5, null, 3", "4, 2, 4, 3, 6", "5, 4, 4, 1, 0", "6, 1, 7, 2, null"}},
    {"PR_DRUGS",
     "PR_DRUGS_ID, CODE, FULL_NAME, PACKING_MEASURE_ID, ACTIVE_MEASURE_ID, ACTIVE_QUANTITY, PACKING_QUANTITY",
     {"100, 'a', 'a', 1, 3, 500, 2", "200, 'b', 'b', 2, 3, 100, null", "300, 'c', 'c', 2, 3, 30, 0"}},
    {"PR_DRUGS_MEDS",
     "PR_DRUGS_MEDS_ID, PR_DRUGS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR",
     {"1, 100, 1, 1, 1", "2, 200, 1, 1, 10", "3, 300, 1, 4, null"}},
};

// The factor from the stock unit into a target unit and the minimum dose in
// it, after the first texts and after the second version of the factor,
// which knows the drug's active substance as a unit (and so changes the
// doses counted through it).  No divisor is ever 0.
TEST_F(StockRoutines, TheMeasureFactorAndTheMinimumDoseInEveryUnit)
{
    open();
    for (const TableRows &t : UnitRows)
        insertRows(t);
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
const std::vector<TableRows> DemandRows = {
    {"DM_DEMANDS", "DM_DEMANDS_ID", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
    {"DM_DEM_GOODS",
     "DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE",
     {"21, 2, 5, 2, null", "31, 3, 4, 1, null", "32, 3, 3, 1, null", "41, 4, 2, 1, null", "51, 5, 2, 1, null",
      "61, 6, 1, 1, null", "71, 7, 1, 1, 2", "72, 7, 1, 1, 1", "73, 7, 1, 1, 0", "81, 8, 1, 1, 2", "91, 9, 1, 1, null",
      "101, 10, 3, 1, null"}},
    {"DM_DOC",
     "DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, VERIFIED",
     {"101, 1, 1, 1", "102, 4, 1, 1", "103, 1, 0, 0", "104, 12, 0, 1", "105, 2, 1, 1", "106, 1, null, null",
      "107, 4, 0, 1"}},
    {"DM_TRANSFERS",
     "DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR",
     {"1, 101, 21, 12, 1", "2, 101, 31, 2, 2", "3, 102, 32, 1, 1", "4, 102, 73, 1, 1", "5, 103, 41, 2, 1",
      "6, 104, 51, 2, 1", "7, 105, 61, 1, 1", "8, 106, 91, 1, 1", "9, 107, 101, 3, 1"}},
};

class DemandStates : public StockRoutines
{
protected:
    // The texts installed, the demand rows in.
    void use(std::initializer_list<const char *> texts)
    {
        StockRoutines::use(texts, [this] {
            for (const TableRows &t : DemandRows)
                insertRows(t);
        });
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
            use({installed = c.text});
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
    use({"dbo_SetDemandStatus_75263", "dbo_SetDemandStatusByDemId_75263"});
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
    const TableRows demands[] = {
        {"DM_DEMANDS", "DM_DEMANDS_ID", {"11", "12", "13", "14", "15", "16", "17"}},
        {"DM_DEM_GOODS",
         "DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE, DEM_GOOD_STATE",
         {"121, 12, 1, 1, 0, 'S'", "122, 12, 1, 1, 0, 'S'", "131, 13, 1, 1, 2, 'N'", "132, 13, 1, 1, 2, 'N'",
          "141, 14, 1, 1, 1, 'N'", "142, 14, 1, 1, 0, 'S'", "151, 15, 1, 1, 2, 'N'", "152, 15, 1, 1, 0, 'N'",
          "161, 16, 1, 1, null, 'P'", "162, 16, 1, 1, 1, 'S'", "171, 17, 1, 1, 1, null", "172, 17, 1, 1, 1, null"}},
        {"DM_DOC", "DM_DOC_ID, DM_DOC_TYPE_ID, ACCEPTED, VERIFIED", {"201, 4, 0, 1", "202, 1, 1, 1"}},
        {"DM_TRANSFERS",
         "DM_TRANSFERS_ID, DM_DOC_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR",
         {"1, 201, 121, 1, 1", "2, 201, 122, 1, 1", "3, 202, 142, 1, 1"}},
    };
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
        use(c.texts, [&] {
            for (const TableRows &t : demands)
                insertRows(t);
        });
        exec("alter table DM_DEMANDS disable trigger all update DM_DEMANDS set DEMAND_STATE = null, DEMAND_USER_STATE = "
             "null alter table DM_DEMANDS enable trigger all");
        for (int demand = 11; demand <= 17; ++demand)
            access.ExecSQL(QStringLiteral("exec SetDemandUserStatusByDemId %1").arg(demand));
        EXPECT_EQ(states("DEMAND_USER_STATE", "DM_DEMANDS"), c.userStates);
        EXPECT_EQ(demandStates(), c.states);
    }
}

} // namespace test_stock_routines_cpp
