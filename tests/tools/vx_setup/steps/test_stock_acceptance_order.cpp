// The stock texts that replay a lot's stock at a warehouse in the order the
// movements were accepted: the update section of the documents' trigger
// with the demand lines, reserve and totals and, in its later version, the
// movements' acceptance stamps and warehouses; the movements' insert and
// update sections; the balance checks dm_CheckBalanceAfterTransfer and
// dm_CheckBalanceAfterDoc and the net-movement functions dmGetLotTransfers
// and dmGetTransfers, each version as its own text, each on the database
// at the step that installs it.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tools/vx_setup/support/stephelpers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace test_stock_acceptance_order_cpp {

// The procedures and functions open at their installing steps (75439,
// 75440, 75443, 75447, 75453), the sections of 75436 at theirs and those of
// 75401 at 75435, their last step, where the movements have their
// acceptance stamp and warehouses (as before any version of this file).
constexpr int ColumnsStep = 75435;
int StepOf(const std::string &version) { return version.empty() || version == "75401" ? ColumnsStep : std::stoi(version); }

// ------------------------------------------------------------ the fixture

class StockAcceptanceOrder : public stepdb::StepRows
{
protected:
    // The database at the installing step of the version ("" the columns'
    // step):
    // warehouses 1 to 4, drug 1 with lots 10 and 11, drug 2 with lot 12,
    // stock rows of lots 10 and 11 in warehouses 1 and 2.
    void open(const std::string &version)
    {
        OpenAt(StepOf(version));
        fixtures({"insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (1, 'a')",
                  "insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (2, 'b')",
                  "insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (3, 'c')",
                  "insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (4, 'd')",
                  "insert DM_MEDS(DM_MEDS_ID) values (1)", "insert DM_MEDS(DM_MEDS_ID) values (2)",
                  "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (10, 1)",
                  "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (11, 1)",
                  "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (12, 2)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, UNCONFIRMED_EXPENSE) values (1, 1, 10, 0)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, UNCONFIRMED_EXPENSE) values (2, 1, 11, 0)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, UNCONFIRMED_EXPENSE) values (3, 2, 10, 0)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, UNCONFIRMED_EXPENSE) values (4, 3, 10, 0)"});
    }
    // Runs the stored scripts as their steps do (batches cut at GO); none
    // may be stored without running.
    void install(std::initializer_list<std::string> scripts)
    {
        for (const std::string &s : scripts) {
            SCOPED_TRACE(s);
            const qsizetype mark = db->Journal().size();
            TStepHelpers(&access).ExecResourceScript(QString::fromStdString(s));
            expectEveryObjectRan(mark);
        }
    }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    std::string value(const std::string &sql) { return value(QString::fromStdString(sql)); }
    std::string value(const char *sql) { return value(QString::fromUtf8(sql)); }
    // What the statement raises: "" when it runs, else the number of its
    // first error and the expected message when the error's text holds it,
    // else the whole text.
    std::string refusal(const std::string &sql, const char *expected = "")
    {
        const qsizetype mark = db->Journal().size();
        try {
            access.ExecSQL(QString::fromStdString(sql));
        } catch (const Exception &e) {
            const QList<TSqlJournalEntry> journal = db->Journal();
            int number = 0;
            for (qsizetype i = mark; i < journal.size() && !number; ++i)
                number = journal[i].Error;
            const QString text = e.Message().trimmed();
            return std::to_string(number) + ' ' +
                   (*expected && text.contains(QLatin1String(expected)) ? std::string(expected) : text.toStdString());
        }
        return std::string();
    }
    // A document of warehouse 1 (receiving warehouse 2), the triggers off.
    void doc(int id, int type, int accepted, int verified = 0)
    {
        fixture(QStringLiteral("insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, DM_SOURCE_WH_ID, ACCEPTED, "
                               "VERIFIED, DOC_NUM, ACCEPT_DATE) values (%1, %2, 1, 2, %3, %4, 'n', '2021-03-04')")
                    .arg(id)
                    .arg(type)
                    .arg(accepted)
                    .arg(verified)
                    .toUtf8()
                    .constData());
    }
    // Movements, the triggers off: the columns, then each row's values.
    void movements(const char *columns, std::initializer_list<const char *> values)
    {
        for (const char *v : values)
            insert(QStringLiteral("DM_TRANSFERS"), QString::fromLatin1(columns).remove(u' '),
                   QString::fromLatin1(v).replace(QStringLiteral(", "), QStringLiteral(",")));
    }
    // Document lines, the triggers off: key, document, lot, quantity, factor,
    // sum, VAT, rounded sum, rounded VAT.
    void lines(std::initializer_list<const char *> values)
    {
        movements("DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, TRANSFERS_SUM, TRANSFERS_NDS, "
                  "TRANSFERS_R_SUM, TRANSFERS_R_NDS",
                  values);
    }
    // A new line with every sum 0, the triggers on.
    static std::string newLine(int id, int docId, const char *more = "", const char *moreValues = "")
    {
        return "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, TRANSFERS_SUM, "
               "TRANSFERS_NDS, TRANSFERS_R_SUM, TRANSFERS_R_NDS" +
               std::string(more) + ") values (" + std::to_string(id) + ", " + std::to_string(docId) +
               ", 10, 1, 1, 0, 0, 0, 0" + moreValues + ")";
    }
    // The movements' warehouses in and out, by key.
    std::string warehouses()
    {
        return value("select DM_TRANSFERS_ID, TRANSFER_WH_IN, TRANSFER_WH_OUT from DM_TRANSFERS order by 1");
    }
};

const char *const Sections[] = {"75401", "75436"};

// ------------------------------------------------------------ the locks

// A locked document's heading, and from the later version its lines: the
// listed columns refused, a verified document's dates only while it is not
// of type 13, unlisted columns and retail lines let through; nothing of a
// refused statement stays.
TEST_F(StockAcceptanceOrder, AcceptedAndVerifiedDocumentsAreLocked)
{
    static const char accepted[] = "Attemp to modify of accepted document.";
    static const char verified[] = "Attemp to modify of verified document.";
    struct Case
    {
        const char *name;
        bool fromStamps; // only in the version with the movement sections
        int accepted, verified, type;
        const char *sql, *refused;
    };
    const Case cases[] = {
        {"accepted, a listed column", false, 1, 0, 2, "update DM_DOC set DOC_NUM = 'x'", accepted},
        {"accepted, its date", false, 1, 0, 2, "update DM_DOC set CREATION_DATE = '2021-01-01'", accepted},
        {"accepted, an unlisted column", false, 1, 0, 2, "update DM_DOC set ACCEPT_DATE = '2021-01-01'", ""},
        {"verified, a listed column", false, 0, 1, 2, "update DM_DOC set FM_SOURCE_FIN_ID = 5", verified},
        {"verified, its date", false, 0, 1, 2, "update DM_DOC set CREATION_DATE = '2021-01-01'", verified},
        {"verified, its discharge date", false, 0, 1, 2, "update DM_DOC set DISCHARGE_DATE = '2021-01-01'", verified},
        {"verified of type 13, its dates", false, 0, 1, 13,
         "update DM_DOC set CREATION_DATE = '2021-01-01', DISCHARGE_DATE = '2021-01-02'", ""},
        {"verified of type 13, a listed column", false, 0, 1, 13, "update DM_DOC set DOC_NUM = 'x'", verified},
        {"verified, an unlisted column", false, 0, 1, 2, "update DM_DOC set ACCEPT_DATE = '2021-01-01'", ""},
        {"neither, a listed column", false, 0, 0, 2, "update DM_DOC set DOC_NUM = 'x'", ""},
        {"accepted, a line added", true, 1, 0, 2, "+", "Attemp to modify of accepted document (Add detail position)."},
        {"verified, a line added", true, 0, 1, 2, "+", "Attemp to modify of verified document (Add detail position)."},
        {"accepted retail, a line added", true, 1, 1, 8, "+", ""},
        {"accepted, a line edited", true, 1, 0, 2, "update DM_TRANSFERS set MEASURE_FACTOR = 3",
         "Attemp to modify of accepted document (Edit detail position)."},
        {"verified, a line edited", true, 0, 1, 2, "update DM_TRANSFERS set QUANTITY = 3",
         "Attemp to modify of verified document (Edit detail position)."},
        {"accepted, a line's stamp", true, 1, 0, 2, "update DM_TRANSFERS set TRANSFER_WH_IN = 3", ""},
        {"accepted retail, a line edited", true, 1, 1, 8, "update DM_TRANSFERS set QUANTITY = 3", ""},
    };
    for (const char *version : Sections) {
        open(version);
        for (const Case &c : cases) {
            if (c.fromStamps && std::string(version) == "75401")
                continue;
            SCOPED_TRACE(std::string(version) + ": " + c.name);
            exec("alter table DM_TRANSFERS disable trigger all delete DM_TRANSFERS alter table DM_TRANSFERS enable "
                 "trigger all alter table DM_DOC disable trigger all delete DM_DOC alter table DM_DOC enable trigger all");
            doc(1, c.type, c.accepted, c.verified);
            lines({"1, 1, 10, 2, 1, 0, 0, 0, 0"});
            const auto state = [this] {
                return value("select DOC_NUM, CREATION_DATE, DISCHARGE_DATE, FM_SOURCE_FIN_ID from DM_DOC") + '/' +
                       value("select DM_TRANSFERS_ID, QUANTITY, MEASURE_FACTOR, TRANSFER_WH_IN from DM_TRANSFERS");
            };
            const std::string before = state();
            const std::string sql = std::string(c.sql) == "+" ? newLine(2, 1) : std::string(c.sql);
            EXPECT_EQ(refusal(sql, c.refused), *c.refused ? std::string("50002 ") + c.refused : std::string());
            if (*c.refused) {
                EXPECT_EQ(state(), before);
            }
        }
    }
}

// ------------------------------------------------------------ demand lines

// A receipt or move leaving both the accepted and the verified state gives
// its demand lines back (user state 0), unless another accepted or
// verified receipt or move serves them; an expense gives nothing back.
TEST_F(StockAcceptanceOrder, ADocumentLeavingItsStatesGivesBackItsDemandLines)
{
    for (const char *version : Sections) {
        SCOPED_TRACE(version);
        open(version);
        fixtures({"insert DM_DEMANDS(DM_DEMANDS_ID) values (1)",
                  "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE) "
                  "values (1, 1, 5, 1, 1)",
                  "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE) "
                  "values (2, 1, 5, 1, 1)",
                  "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR, DEM_GOOD_USER_STATE) "
                  "values (3, 1, 5, 1, 1)"});
        doc(1, 1, 1, 1);
        doc(2, 4, 0, 1);
        doc(3, 2, 1);
        // line 1 of document 1 serves demand line 1, line 2 and the move's
        // line demand line 2, the expense's line demand line 3
        movements("DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, DM_DEM_GOODS_ID, QUANTITY, MEASURE_FACTOR",
                  {"1, 1, 10, 1, 1, 1", "2, 1, 10, 2, 1, 1", "3, 2, 10, 2, 1, 1", "4, 3, 10, 3, 1, 1"});
        const struct
        {
            const char *name, *sql, *states;
        } steps[] = {
            {"the receipt still verified", "update DM_DOC set ACCEPTED = 0 where DM_DOC_ID = 1", "1;1;1"},
            {"the receipt neither", "update DM_DOC set VERIFIED = 0 where DM_DOC_ID = 1", "0;1;1"},
            {"the expense", "update DM_DOC set ACCEPTED = 0 where DM_DOC_ID = 3", "0;1;1"},
            {"the move neither", "update DM_DOC set VERIFIED = 0 where DM_DOC_ID = 2", "0;0;1"},
        };
        for (const auto &s : steps) {
            SCOPED_TRACE(s.name);
            EXPECT_EQ(refusal(s.sql), "");
            EXPECT_EQ(value("select DEM_GOOD_USER_STATE from DM_DEM_GOODS order by DM_DEM_GOODS_ID"), s.states);
        }
    }
}

// ------------------------------------------------------------ the totals

// The reserve of a verified expense not yet accepted, the receipts' totals
// at their warehouse (a move's at its receiving one, the warehouse of the
// accepting statement counting) and the rounding differences of accepted
// expenses, one sum per stock row, NULL counting 0, once per statement.
TEST_F(StockAcceptanceOrder, TheReserveAndTheStockTotalsFollowTheDocuments)
{
    for (const char *version : Sections) {
        SCOPED_TRACE(version);
        open(version);
        exec("update DM_WAREHOUSE set INCOME_CNT = null, INCOME_SUM = 1, INCOME_NDS = null, ROUND_DIFF_SUM = null, "
             "ROUND_DIFF_NDS = 0");
        doc(1, 1, 0);
        doc(2, 12, 0);
        doc(3, 4, 0);
        doc(4, 2, 0);
        lines({"1, 1, 10, 2, 5, 100, 10, 100, 10", "2, 1, 10, 1, 1, 20, 2, 20, 2", "3, 2, 11, 4, 1, 40, 4, 40, 4",
               "4, 3, 10, 3, 1, 30, 3, 31, 3.5", "5, 4, 10, 1, 1, 10.25, 1.5, 10, 1.25",
               "6, 4, 10, 2, 1, 10.25, 1.5, 10, 1.5"});
        const auto totals = [this] {
            return value("select DM_WAREHOUSE_ID, cast(INCOME_CNT as float), cast(INCOME_SUM as float), "
                         "cast(INCOME_NDS as float), cast(ROUND_DIFF_SUM as float), cast(ROUND_DIFF_NDS as float), "
                         "cast(UNCONFIRMED_EXPENSE as float) from DM_WAREHOUSE order by 1");
        };
        const struct
        {
            const char *name, *sql, *totals; // stock rows 1 (w1, lot 10), 2 (w1, 11), 3 (w2, 10), 4 (w3, 10)
        } steps[] = {
            {"the receipt of type 1, accepted into warehouse 3",
             "update DM_DOC set ACCEPTED = 1, DM_WAREHOUSES_ID = 3 where DM_DOC_ID = 1",
             "1|NULL|1|NULL|NULL|0|0;2|NULL|1|NULL|NULL|0|0;3|NULL|1|NULL|NULL|0|0;4|11|121|12|NULL|0|0"},
            {"the receipt of type 12", "update DM_DOC set ACCEPTED = 1 where DM_DOC_ID = 2",
             "1|NULL|1|NULL|NULL|0|0;2|4|41|4|NULL|0|0;3|NULL|1|NULL|NULL|0|0;4|11|121|12|NULL|0|0"},
            {"the expense verified", "update DM_DOC set VERIFIED = 1 where DM_DOC_ID = 4",
             "1|NULL|1|NULL|NULL|0|3;2|4|41|4|NULL|0|0;3|NULL|1|NULL|NULL|0|0;4|11|121|12|NULL|0|0"},
            {"the move: receipt at 2, rounding at 1", "update DM_DOC set ACCEPTED = 1 where DM_DOC_ID = 3",
             "1|NULL|1|NULL|1|0.5|3;2|4|41|4|NULL|0|0;3|3|31|3|NULL|0|0;4|11|121|12|NULL|0|0"},
            {"the expense accepted", "update DM_DOC set ACCEPTED = 1 where DM_DOC_ID = 4",
             "1|NULL|1|NULL|0.5|0.25|0;2|4|41|4|NULL|0|0;3|3|31|3|NULL|0|0;4|11|121|12|NULL|0|0"},
            {"an unlisted heading column", "update DM_DOC set ACCEPT_DATE = getdate()",
             "1|NULL|1|NULL|0.5|0.25|0;2|4|41|4|NULL|0|0;3|3|31|3|NULL|0|0;4|11|121|12|NULL|0|0"},
            {"all taken back at once", "update DM_DOC set ACCEPTED = 0",
             "1|NULL|1|NULL|0|0|3;2|0|1|0|NULL|0|0;3|0|1|0|NULL|0|0;4|0|1|0|NULL|0|0"},
        };
        for (const auto &s : steps) {
            SCOPED_TRACE(s.name);
            EXPECT_EQ(refusal(s.sql), "");
            EXPECT_EQ(totals(), s.totals);
        }
    }
}

// ------------------------------------------------------------ the stamps

// Accepting a document stamps its movements with the day of its acceptance
// date and the moment (whole seconds) they began to count; withdrawing it
// only stops them counting; accepting it again stamps anew.  A retail
// document's movements keep their own stamps.
TEST_F(StockAcceptanceOrder, AcceptanceStampsTheMovementsAndWithdrawalKeepsTheStamps)
{
    open("75436");
    doc(1, 2, 0);
    doc(2, 8, 0);
    lines({"1, 1, 10, 1, 1, 0, 0, 0, 0", "2, 1, 11, 1, 1, 0, 0, 0, 0", "3, 2, 10, 1, 1, 0, 0, 0, 0"});
    exec("update DM_TRANSFERS set IS_ACPT_RETAIL = 1, ACPT_RETAIL_DATE = '2020-05-06 07:08:09' where DM_DOC_ID = 2");
    const auto stamps = [this] {
        return value("select DM_TRANSFERS_ID, TRANSFER_ACCEPTED_DATE - datediff(day, 0, '2021-03-04'), "
                     "cast(IS_ACPT_RETAIL as int), convert(varchar(19), ACPT_RETAIL_DATE, 120) from DM_TRANSFERS "
                     "order by 1");
    };
    const auto stampedNow = [this](const std::string &since) {
        return value("declare @since datetime set @since = cast('" + since +
                     "' as datetime) select count(*) from DM_TRANSFERS where DM_DOC_ID = 1 and ACPT_RETAIL_DATE >= "
                     "dateadd(ms, -datepart(ms, @since), @since) and ACPT_RETAIL_DATE <= getdate() and "
                     "datepart(ms, ACPT_RETAIL_DATE) = 0");
    };
    const std::string first = value("select convert(varchar(23), getdate(), 121)");
    EXPECT_EQ(refusal("update DM_DOC set ACCEPTED = 1"), "");
    EXPECT_EQ(stampedNow(first), "2");
    const std::string at = value("select convert(varchar(19), ACPT_RETAIL_DATE, 120) from DM_TRANSFERS where "
                                 "DM_TRANSFERS_ID = 1");
    EXPECT_EQ(stamps(), "1|0|1|" + at + ";2|0|1|" + at + ";3|NULL|1|2020-05-06 07:08:09");

    EXPECT_EQ(refusal("update DM_DOC set ACCEPTED = 0"), "");
    EXPECT_EQ(stamps(), "1|0|0|" + at + ";2|0|0|" + at + ";3|NULL|1|2020-05-06 07:08:09");

    exec("alter table DM_TRANSFERS disable trigger all update DM_TRANSFERS set ACPT_RETAIL_DATE = '2000-01-01' "
         "where DM_DOC_ID = 1 alter table DM_TRANSFERS enable trigger all");
    const std::string second = value("select convert(varchar(23), getdate(), 121)");
    EXPECT_EQ(refusal("update DM_DOC set ACCEPTED = 1, ACCEPT_DATE = '2021-03-06' where DM_DOC_ID = 1"), "");
    EXPECT_EQ(stampedNow(second), "2");
    EXPECT_EQ(value("select DM_TRANSFERS_ID, TRANSFER_ACCEPTED_DATE - datediff(day, 0, '2021-03-04'), "
                    "cast(IS_ACPT_RETAIL as int) from DM_TRANSFERS where DM_DOC_ID = 1 order by 1"),
              "1|2|1;2|2|1");
}

// ------------------------------------------------------------ the warehouses

// A new line takes the warehouses it enters and leaves from its document's
// type, and follows a change of the document's warehouses: receipts and
// inventories enter the warehouse, expenses leave it, a move leaves it for
// the receiving one, a reprice touches none; a retail sale leaves the
// warehouse and a return enters it.
TEST_F(StockAcceptanceOrder, TheMovementsEnterAndLeaveTheirDocumentsWarehouses)
{
    open("75436");
    const struct
    {
        int type;
        const char *atFirst, *afterChange; // in|out of a line, warehouses 1 (receiving 2), then 3 (receiving 4)
    } cases[] = {
        {1, "1|0", "3|0"},  {12, "1|0", "3|0"}, {3, "1|0", "3|0"},  {4, "2|1", "4|3"},  {2, "0|1", "0|3"},
        {6, "0|1", "0|3"},  {7, "0|1", "0|3"},  {10, "0|1", "0|3"}, {11, "0|1", "0|3"}, {13, "0|1", "0|3"},
        {9, "0|0", "0|0"},
    };
    int id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        ++id;
        doc(id, c.type, 0);
        EXPECT_EQ(refusal(newLine(id, id)), "");
        const std::string of =
            "select TRANSFER_WH_IN, TRANSFER_WH_OUT from DM_TRANSFERS where DM_TRANSFERS_ID = " + std::to_string(id);
        EXPECT_EQ(value(of), c.atFirst);
        EXPECT_EQ(refusal("update DM_DOC set DM_WAREHOUSES_ID = 3, DM_SOURCE_WH_ID = 4 where DM_DOC_ID = " +
                          std::to_string(id)),
                  "");
        EXPECT_EQ(value(of), c.afterChange);
    }
    // A move's receiving warehouse alone.
    EXPECT_EQ(refusal("update DM_DOC set DM_SOURCE_WH_ID = 2 where DM_DOC_ID = 4"), "");
    EXPECT_EQ(value("select TRANSFER_WH_IN, TRANSFER_WH_OUT from DM_TRANSFERS where DM_TRANSFERS_ID = 4"), "2|3");

    // Retail: a sale and a return inserted into an accepted document, its
    // warehouse changed, a sale turned into a return and back.
    exec("alter table DM_TRANSFERS disable trigger all delete DM_TRANSFERS alter table DM_TRANSFERS enable trigger all");
    doc(20, 8, 0);
    EXPECT_EQ(refusal(newLine(1, 20) + " " + newLine(2, 20, ", RETAIL_ITEM_ID", ", 1")), "");
    EXPECT_EQ(warehouses(), "1|0|1;2|1|0");
    EXPECT_EQ(refusal("update DM_DOC set DM_WAREHOUSES_ID = 3 where DM_DOC_ID = 20"), "");
    EXPECT_EQ(warehouses(), "1|0|3;2|3|0");
    EXPECT_EQ(refusal("update DM_TRANSFERS set RETAIL_ITEM_ID = 2 where DM_TRANSFERS_ID = 1"), "");
    EXPECT_EQ(warehouses(), "1|3|0;2|3|0");
    EXPECT_EQ(refusal("update DM_TRANSFERS set RETAIL_ITEM_ID = 0 where DM_TRANSFERS_ID = 2"), "");
    EXPECT_EQ(warehouses(), "1|3|0;2|0|3");
    // Another column of a retail line leaves its warehouses.
    exec("alter table DM_TRANSFERS disable trigger all update DM_TRANSFERS set TRANSFER_WH_IN = 9 where "
         "DM_TRANSFERS_ID = 1 alter table DM_TRANSFERS enable trigger all");
    EXPECT_EQ(refusal("update DM_TRANSFERS set QUANTITY = 2 where DM_TRANSFERS_ID = 1"), "");
    EXPECT_EQ(warehouses(), "1|9|0;2|0|3");
}

// The insert section of the movements replaces the stored one whole: a new
// line with NULL sums, refused before it, goes in.
TEST_F(StockAcceptanceOrder, TheNewInsertSectionNoLongerRefusesNullSums)
{
    const char *const nullSums = "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, "
                                 "MEASURE_FACTOR, TRANSFERS_SUM) values (1, 1, 10, 1, 1, null)";
    for (const auto &[version, refused] : {std::pair{"75401", true}, std::pair{"75436", false}}) {
        SCOPED_TRACE(version);
        open(version);
        doc(1, 2, 0);
        const std::string got = refusal(nullSums, "Cannot add NULL in Income sum fields!");
        EXPECT_EQ(got, refused ? "50002 Cannot add NULL in Income sum fields!" : "");
        EXPECT_EQ(value("select count(*) from DM_TRANSFERS"), refused ? "0" : "1");
    }
    EXPECT_EQ(warehouses(), "1|0|1");
}

// Every section's text stands in its generated trigger, created and run.
TEST_F(StockAcceptanceOrder, EverySectionIsCreatedInItsTrigger)
{
    for (const char *version : Sections) {
        SCOPED_TRACE(version);
        OpenAt(StepOf(version));
        expectEveryObjectRan(0);
        const auto text = [this](const char *trigger) {
            return value(QStringLiteral("select OBJECT_DEFINITION(OBJECT_ID('%1'))").arg(QLatin1String(trigger)));
        };
        const bool stamps = std::string(version) == "75436";
        EXPECT_NE(text("tU_DM_DOC").find("DEM_GOOD_USER_STATE = 0"), std::string::npos);
        EXPECT_EQ(text("tU_DM_DOC").find("@SERVER_DATETIME datetime") != std::string::npos, stamps);
        EXPECT_EQ(text("tU_DM_DOC").find("TRANSFER_ACCEPTED_DATE") != std::string::npos, stamps);
        EXPECT_EQ(text("tI_DM_TRANSFERS").find("TRANSFER_WH_OUT") != std::string::npos, stamps);
        EXPECT_EQ(text("tU_DM_TRANSFERS").find("TRANSFER_WH_OUT") != std::string::npos, stamps);
    }
}

// ------------------------------------------------------------ the balance check

// Movements of lot 10 at warehouse 1 in acceptance order (day, moment, key):
// an income of 10 on day 100, expenses of 8 (4 x 2) and of 1 on day 102 at
// one moment, an income of 5 on day 104; one not counted and one of another
// warehouse; lot 11 holds a receipt of 10 (5 x 2) carrying a LACK of 3 on
// day 100 and an inventory surplus (LACK 2, factor 2) on day 102; lot 12 of
// the second drug an income of 7.  Stock now: 6 of lot 10 and 16 of lot 11.
class StockBalance : public StockAcceptanceOrder
{
protected:
    // The columns of a stamped movement.
    static constexpr const char *Stamped = "DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, LACK, "
                                           "TRANSFER_WH_IN, TRANSFER_WH_OUT, IS_ACPT_RETAIL, TRANSFER_ACCEPTED_DATE, "
                                           "ACPT_RETAIL_DATE";
    void openBalance(const std::string &version = std::string())
    {
        open(version);
        doc(1, 1, 1);
        doc(2, 2, 1);
        doc(3, 3, 1);
        movements(Stamped,
                  {"1, 1, 10, 10, 1, 0, 1, 0, 1, 100, '2021-01-01 10:00:00'",
                   "2, 2, 10, 4, 2, 0, 0, 1, 1, 102, '2021-01-01 09:00:00'",
                   "3, 2, 10, 1, 1, 0, 0, 1, 1, 102, '2021-01-01 09:00:00'",
                   "4, 1, 10, 5, 1, 0, 1, 0, 1, 104, '2021-01-01 08:00:00'",
                   "5, 2, 10, 100, 1, 0, 0, 1, 0, 105, '2021-01-01 08:00:00'",
                   "6, 2, 10, 100, 1, 0, 0, 2, 1, 105, '2021-01-01 08:00:00'",
                   "7, 1, 11, 5, 2, 3, 1, 0, 1, 100, '2021-01-01 08:00:00'",
                   "8, 3, 11, 0, 2, 2, 1, 0, 1, 102, '2021-01-01 08:00:00'",
                   "9, 1, 12, 7, 1, 0, 1, 0, 1, 100, '2021-01-01 08:00:00'"});
        exec("update DM_WAREHOUSE set QUANTITY = 6 where DM_WAREHOUSE_ID = 1 "
             "update DM_WAREHOUSE set QUANTITY = 16 where DM_WAREHOUSE_ID = 2");
    }
};

// Each version on a table of points: more than the stock, a later expense
// that would be short, the point itself short, movements of one day
// ordered by moment and key, an inventory line counted by the version's
// rule.
TEST_F(StockBalance, TheCheckReplaysTheStockAfterThePointInAcceptanceOrder)
{
    openBalance();
    const struct
    {
        const char *name;
        int lot, day;
        const char *moment;
        int key;
        const char *qnt;
        const char *v75439, *v75447, *v75453; // ok|transfer|balance
    } cases[] = {
        {"more than the stock", 10, 103, "2021-01-01 00:00:00", 50, "7", "0|-1|6", "0|-1|6", "0|-1|6"},
        {"all of the stock now", 10, 105, "2021-01-01 00:00:00", 50, "6", "1|0|0", "1|0|0", "1|0|0"},
        {"a later expense short", 10, 101, "2021-01-01 00:00:00", 50, "3", "0|3|1", "0|3|1", "0|3|1"},
        {"short at the point", 10, 103, "2021-01-01 00:00:00", 50, "2", "0|50|1", "0|50|1", "0|50|1"},
        {"enough at every movement", 10, 101, "2021-01-01 00:00:00", 50, "1", "1|0|0", "1|0|0", "1|0|0"},
        {"the same day, an earlier moment", 10, 102, "2021-01-01 08:59:59.700", 50, "2", "0|3|1", "0|3|1",
         "0|3|1"},
        {"the same day, a later moment", 10, 102, "2021-01-01 09:00:01", 50, "2", "0|50|1", "0|50|1", "0|50|1"},
        {"the same moment, a smaller key", 10, 102, "2021-01-01 09:00:00.500", 1, "2", "0|3|1", "0|3|1", "0|3|1"},
        {"the same moment, the first expense's key", 10, 102, "2021-01-01 09:00:00", 2, "2", "0|3|1", "0|3|1",
         "0|3|1"},
        {"the same moment, a greater key", 10, 102, "2021-01-01 09:00:00", 9, "2", "0|9|1", "0|9|1", "0|9|1"},
        {"before the inventory", 11, 101, "2021-01-01 00:00:00", 50, "13", "1|0|0", "1|0|0", "0|50|12"},
        {"before a receipt carrying a LACK", 11, 99, "2021-01-01 00:00:00", 50, "5", "1|0|0", "0|50|4", "0|50|2"},
    };
    for (const char *version : {"75439", "75447", "75453"}) {
        SCOPED_TRACE(version);
        openBalance(version);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const std::string got = value(
                QStringLiteral("declare @ok int, @id int, @bal numeric(20,10) exec dm_CheckBalanceAfterTransfer 1, %1, "
                               "%2, '%3', %4, %5, @ok output, @id output, @bal output select @ok, @id, cast(@bal as float)")
                    .arg(c.lot)
                    .arg(c.day)
                    .arg(QLatin1String(c.moment))
                    .arg(c.key)
                    .arg(QLatin1String(c.qnt)));
            EXPECT_EQ(got, std::string(version) == "75439"   ? c.v75439
                           : std::string(version) == "75447" ? c.v75447
                                                             : c.v75453);
        }
    }
}

// The document check runs the movement check for each line in key order
// and stops at the first line short: an expense accepted on day 101 whose
// second line would leave lot 10 short after a later expense; a receipt of
// day 102 withdrawn, whose second line was taken by an expense later that
// day: the first version checks from the current moment (so only from the
// next day on, the receipt's own point short), the second from each line's
// own acceptance moment.
TEST_F(StockBalance, TheDocumentCheckStopsAtTheFirstLineShort)
{
    const auto prepare = [this](const std::string &version) {
        openBalance(version);
        doc(11, 1, 1);
        doc(12, 2, 0);
        movements(Stamped,
                  {"29, 11, 10, 1, 1, 0, 1, 0, 1, 102, '2021-01-01 08:00:00'",
                   "30, 11, 11, 5, 1, 0, 1, 0, 1, 102, '2021-01-01 08:00:00'",
                   "32, 2, 11, 13, 1, 0, 0, 1, 1, 102, '2021-01-01 09:00:00'",
                   "33, 1, 11, 5, 1, 0, 1, 0, 1, 103, '2021-01-01 08:00:00'",
                   "40, 12, 11, 1, 1, 0, 0, 1, 0, null, null", "41, 12, 10, 3, 1, 0, 0, 1, 0, null, null"});
        exec("update DM_WAREHOUSE set QUANTITY = 7 where DM_WAREHOUSE_ID = 1 "
             "update DM_WAREHOUSE set QUANTITY = 9 where DM_WAREHOUSE_ID = 2");
    };
    const auto check = [this](int docId, int day, int toAccept) {
        return value(QStringLiteral("declare @d datetime, @ok int, @lot int, @id int, @bal numeric(20,10), "
                                    "@qnt numeric(20,10) set @d = dateadd(day, %2, 0) exec dm_CheckBalanceAfterDoc "
                                    "%1, @d, %3, @ok output, @lot output, @id output, @bal output, @qnt output "
                                    "select @ok, @lot, @id, cast(@bal as float), cast(@qnt as float)")
                         .arg(docId)
                         .arg(day)
                         .arg(toAccept));
    };
    for (const auto &[version, withdrawn] : {std::pair{"75439", "0|11|30|4|5"}, std::pair{"75443", "0|11|32|4|5"}}) {
        SCOPED_TRACE(version);
        prepare(version);
        EXPECT_EQ(check(12, 101, 1), "0|10|3|2|3");
        EXPECT_EQ(check(12, 105, 1), "1|0|0|0|0");
        EXPECT_EQ(check(11, 102, 0), withdrawn);
    }
}

// The scripts of the first version run again on a database that holds
// both procedures (a run that failed after creating them) or only the
// first, and leave their own versions.
TEST_F(StockBalance, TheFirstVersionsScriptsRunAgainAfterAFailedRun)
{
    open("");
    const auto text = [this](const char *procedure) {
        return value(QStringLiteral("select OBJECT_DEFINITION(OBJECT_ID('%1'))").arg(QLatin1String(procedure)));
    };
    install({"dbo_dm_CheckBalanceAfterTransfer_75439", "dbo_dm_CheckBalanceAfterDoc_75439",
             "dbo_dm_CheckBalanceAfterDoc_75443", "dbo_dm_CheckBalanceAfterTransfer_75447"});
    install({"dbo_dm_CheckBalanceAfterTransfer_75439", "dbo_dm_CheckBalanceAfterDoc_75439"});
    EXPECT_NE(text("dm_CheckBalanceAfterTransfer").find("> 0.0000001"), std::string::npos);
    EXPECT_EQ(text("dm_CheckBalanceAfterDoc").find("ACPT_RETAIL_DATE"), std::string::npos);
    exec("drop procedure dm_CheckBalanceAfterDoc");
    install({"dbo_dm_CheckBalanceAfterTransfer_75439", "dbo_dm_CheckBalanceAfterDoc_75439"});
    EXPECT_EQ(value("select count(*) from sysobjects where name in ('dm_CheckBalanceAfterTransfer', "
                    "'dm_CheckBalanceAfterDoc') and OBJECTPROPERTY(id, N'IsProcedure') = 1"),
              "2");
}

// ------------------------------------------------------------ the functions

// The net movement of a lot, and of every lot of a drug, at a warehouse
// from a day on, over the counted movements: the zero date gives the whole,
// a day after the last movement 0; an inventory line, and from the second
// version only it, counts its LACK, converted by its factor from the third.
TEST_F(StockBalance, TheNetMovementFunctionsSumFromTheDayOn)
{
    openBalance();
    const struct
    {
        const char *name, *call, *v75440, *v75447, *v75453;
    } cases[] = {
        {"the lot, the zero date", "dmGetLotTransfers(10, 1, 0)", "6", "6", "6"},
        {"the lot, from an expense's day", "dmGetLotTransfers(10, 1, dateadd(day, 102, 0))", "-4", "-4", "-4"},
        {"the lot, a moment of the last day", "dmGetLotTransfers(10, 1, dateadd(hour, 20, dateadd(day, 104, 0)))", "5",
         "5", "5"},
        {"the lot, after the last movement", "dmGetLotTransfers(10, 1, dateadd(day, 105, 0))", "0", "0", "0"},
        {"another warehouse", "dmGetLotTransfers(10, 2, 0)", "-100", "-100", "-100"},
        {"a receipt with a LACK and an inventory", "dmGetLotTransfers(11, 1, 0)", "5", "12", "14"},
        {"the inventory alone", "dmGetLotTransfers(11, 1, dateadd(day, 101, 0))", "2", "2", "4"},
        {"the drug's lots", "dmGetTransfers(1, 1, 0)", "11", "18", "20"},
        {"the drug's lots, after the last movement", "dmGetTransfers(1, 1, dateadd(day, 105, 0))", "0", "0", "0"},
        {"the second drug", "dmGetTransfers(2, 1, 0)", "7", "7", "7"},
        {"a drug without movements", "dmGetTransfers(3, 1, 0)", "0", "0", "0"},
    };
    for (const char *version : {"75440", "75447", "75453"}) {
        SCOPED_TRACE(version);
        openBalance(version);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(value(std::string("select dbo.") + c.call),
                      std::string(version) == "75440"   ? c.v75440
                      : std::string(version) == "75447" ? c.v75447
                                                        : c.v75453);
        }
    }
}

} // namespace test_stock_acceptance_order_cpp
