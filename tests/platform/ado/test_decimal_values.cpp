// Exact decimal and money values through the ADO layer: a table of
// expressions with their value, type and text (or error), stored values rounded on
// insert, sums near the precision's end, and the fields a data set makes
// of such columns.  Runs on the stand-in, and on a real server as well when
// ORV_TEST_MSSQL holds an OLE DB connection string.
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <gtest/gtest.h>

#include <functional>

namespace test_decimal_values_cpp {

// One expression with what a server must answer for it. Precision and scale are compared only for
// Numeric and Currency; in the float and integer rows they are not checked.
struct Case
{
    const char *expr;
    const char *text;   // convert(varchar(60), expr, style)
    TDbType type;
    int precision, scale;
    // Rows that leave it out get style 0. It matters for money, where it decides how many decimals
    // are shown and whether thousands are separated.
    int style = 0;
};

// The expected precision and scale follow the server's rules for each operator. For decimal(10,2)
// / 3 the integer counts as decimal(10,0): the scale is 2 + 10 + 1 = 13 and the precision 8 + 13 =
// 21. For 12.34 * 1.5 the scales add to 3 and the precision is 4 + 2 + 1 = 7. Money is rounded at
// the cast, before the arithmetic: 1.00005 becomes 1.0001, and doubled gives 2.0002, not 2.0001.
const Case kCases[] = {
    // sums of tenths
    {"cast(0.1 as decimal(10,1)) + cast(0.2 as decimal(10,1))", "0.3", TDbType::Numeric, 11, 1},
    {"0.1 + 0.2", "0.3", TDbType::Numeric, 2, 1},
    {"cast(0.3 as decimal(10,1)) - 0.1 - 0.2", "0.0", TDbType::Numeric, 12, 1},
    // division and multiplication scales
    {"cast(10 as decimal(10,2)) / 3", "3.3333333333333", TDbType::Numeric, 21, 13},
    {"cast(1 as decimal(38,10)) / cast(3 as decimal(38,10))", "0.333333", TDbType::Numeric, 38, 6},
    {"12.34 * 1.5", "18.510", TDbType::Numeric, 7, 3},
    {"cast(2.5 as decimal(5,1)) * cast(-4 as decimal(5,2))", "-10.000", TDbType::Numeric, 11, 3},
    {"cast(7.5 as decimal(5,1)) % 2", "1.5", TDbType::Numeric, 5, 1},
    // rounding half away from zero on conversion
    {"cast(1.005 as decimal(10,2))", "1.01", TDbType::Numeric, 10, 2},
    {"cast(-2.675 as numeric(10,2))", "-2.68", TDbType::Numeric, 10, 2},
    {"cast(-0.5 as decimal(10,2))", "-0.50", TDbType::Numeric, 10, 2},
    // money: four decimals, styles 0, 1 and 2
    {"cast(10 as money) / 3", "3.33", TDbType::Currency, 19, 4},
    {"cast(10 as money) / 3", "3.3333", TDbType::Currency, 19, 4, 2},
    {"cast(1234567.891 as money)", "1,234,567.89", TDbType::Currency, 19, 4, 1},
    {"cast('922337203685477.5807' as money)", "922337203685477.5807", TDbType::Currency, 19, 4, 2},
    {"cast(1.00005 as money) * 2", "2.0002", TDbType::Currency, 19, 4, 2},
    // conversions from text and to float
    {"cast(' 12.5 ' as decimal(6,3))", "12.500", TDbType::Numeric, 6, 3},
    {"cast(cast(0.1 as decimal(10,1)) as float)", "0.1", TDbType::Float, 53, 0},
    // equal values of different scales
    {"case when cast(1.5 as decimal(10,1)) = cast(1.50 as decimal(10,2)) then 1 else 0 end", "1", TDbType::Integer, 10,
     0},
    {"case when cast(2 as money) > cast(1.9999 as decimal(19,4)) then 1 else 0 end", "1", TDbType::Integer, 10, 0},
};

struct ErrorCase
{
    const char *expr;
    int error;
};

// The 8115 rows overflow: the largest decimal(38,0) plus 1 needs a 39th digit, 123456.789 has six
// digits before the point where numeric(5,2) has room for three, and the largest money value has
// no room for another 0.0001. Text that is no number gives a code that depends on the target type,
// 8114 for decimal and 235 for money.
const ErrorCase kErrors[] = {
    {"cast(99999999999999999999999999999999999999 as decimal(38,0)) + 1", 8115},
    {"cast(1e39 as numeric)", 8115},
    {"cast(123456.789 as numeric(5,2))", 8115},
    {"cast(922337203685477.5807 as money) + cast(0.0001 as money)", 8115},
    {"cast('abc' as decimal(10,2))", 8114},
    {"cast('1.2.3' as money)", 235},
};

class DecimalValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own database in memory. It is registered under a name because the
        // connection string can refer to it only by name.
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(QStringLiteral("decimals"), db);
    }
    void TearDown() override { UnregisterStandinDatabase(QStringLiteral("decimals")); }

    // Every check on one connection; the real server's too when it is given.
    void onEachServer(const std::function<void(TADOConnection &)> &check)
    {
        {
            TADOConnection c;
            // "decimals" after "memory:" must be the name registered in SetUp.
            c.SetConnectionString(QStringLiteral("Provider=Standin;Data Source=memory:decimals;Initial Catalog=X"));
            c.Open();
            SCOPED_TRACE("stand-in");
            check(c);
        }
        const QString cs = qEnvironmentVariable("ORV_TEST_MSSQL");
        if (!cs.isEmpty()) {
            TADOConnection c;
            c.SetConnectionString(cs);
            c.Open();
            SCOPED_TRACE("server");
            check(c);
        }
    }

    std::shared_ptr<TSqlServerStandin> db;
};

} // namespace test_decimal_values_cpp

using DecimalValues = test_decimal_values_cpp::DecimalValues;

TEST_F(DecimalValues, ExpressionsGiveTheServersValueTypeAndText)
{
    using namespace test_decimal_values_cpp;
    onEachServer([](TADOConnection &c) {
        TADOQuery q;
        q.SetConnection(&c);
        for (const Case &k : kCases) {
            const QString expr = QString::fromLatin1(k.expr);
            SCOPED_TRACE(k.expr);
            // The first arg fills both places of %1, the second fills %2. An expression with the
            // modulo operator must keep a blank before the digit, as in "% 2"; written as "%2" it
            // would be replaced by the style number.
            q.SetSQLText(QStringLiteral("select %1 as V, convert(varchar(60), %1, %2) as T").arg(expr).arg(k.style));
            // A failure here leaves the lambda, so the remaining rows are skipped for this
            // connection.
            ASSERT_NO_THROW(q.Open());
            const TDbColumn col = q.ResultColumns().at(0);
            EXPECT_EQ(col.type, k.type);
            if (k.type == TDbType::Numeric || k.type == TDbType::Currency) {
                EXPECT_EQ(col.precision, k.precision);
                EXPECT_EQ(col.scale, k.scale);
            }
            EXPECT_EQ(q.FieldValue(QStringLiteral("T")).toString(), QString::fromLatin1(k.text));
            if (k.type != TDbType::Currency || k.style == 2) { // the value is the text's nearest double
                EXPECT_EQ(q.FieldValue(QStringLiteral("V")).toDouble(), QString::fromLatin1(k.text).toDouble());
            }
            q.Close();
        }
        for (const ErrorCase &k : kErrors) {
            SCOPED_TRACE(k.expr);
            q.SetSQLText(QStringLiteral("select %1 as V").arg(QString::fromLatin1(k.expr)));
            // Written out instead of EXPECT_THROW because the error code has to be read from the
            // exception. ADD_FAILURE does not return, so the other rows still run.
            try {
                q.Open();
                ADD_FAILURE() << "no error";
            } catch (const EOleException &e) {
                EXPECT_EQ(e.ErrorCode, k.error) << qPrintable(e.Message());
            }
            q.Close();
        }
    });
}

TEST_F(DecimalValues, StoredValuesRoundOnInsertAndSumExactly)
{
    using namespace test_decimal_values_cpp;
    onEachServer([](TADOConnection &c) {
        c.Execute(QStringLiteral("create table #R(m money null, n numeric(19,4) null, b decimal(38,0) null)"));
        // Both columns hold four decimals, so 1.00005 is stored as 1.0001 and -1.00005 as -1.0001,
        // rounded away from zero. The third row puts the largest money value into m for the
        // overflow below. Column b stays null in all three.
        c.Execute(QStringLiteral("insert #R(m, n) values(1.00005, -1.00005)\r\n"
                                 "insert #R(m, n) values(0.1, 0.2)\r\n"
                                 "insert #R(m, n) values(922337203685477.5807, 123456789012345.6789)"));
        TADOQuery q;
        q.SetConnection(&c);
        q.SetSQLText(QStringLiteral("select convert(varchar(30), m, 2) as M, convert(varchar(30), n) as N from #R "
                                    "order by n"));
        q.Open();
        QStringList rows;
        // Each row is joined into one text, so a single comparison covers values, order and number
        // of rows.
        for (; !q.Eof(); q.Next())
            rows << q.FieldValue(QStringLiteral("M")).toString() + u'|' + q.FieldValue(QStringLiteral("N")).toString();
        EXPECT_EQ(rows, QStringList({QStringLiteral("1.0001|-1.0001"), QStringLiteral("0.1000|0.2000"),
                                     QStringLiteral("922337203685477.5807|123456789012345.6789")}));
        q.Close();
        // Sums of tenths and the average of money stay exact; a money sum past its range is 8115.
        q.SetSQLText(QStringLiteral("select convert(varchar(40), sum(n)) as S, convert(varchar(40), avg(n)) as A, "
                                    "max(n) as X from #R where n < 1"));
        q.Open();
        // The condition n < 1 leaves two rows: -1.0001 + 0.2 = -0.8001, and half of that is
        // -0.40005, which the average shows with six decimals.
        EXPECT_EQ(q.FieldValue(QStringLiteral("S")).toString(), QStringLiteral("-0.8001"));
        EXPECT_EQ(q.FieldValue(QStringLiteral("A")).toString(), QStringLiteral("-0.400050"));
        EXPECT_EQ(q.FieldValue(QStringLiteral("X")).toDouble(), 0.2);
        q.Close();
        // The third row alone already holds the top of the money range, and the other two rows add
        // 1.1001 to it.
        EXPECT_THROW(c.Execute(QStringLiteral("select sum(m) from #R")), EOleException);
        // Together the two values make 10 to the power of 38, one digit more than decimal(38,0)
        // can hold. The earlier rows have null in b and take no part in the aggregates.
        c.Execute(QStringLiteral("insert #R(b) values(99999999999999999999999999999999999999)\r\n"
                                 "insert #R(b) values(1)"));
        for (const char *sql : {"select sum(b) from #R", "select avg(b) from #R", "select max(b) + 1 from #R"}) {
            try {
                c.Execute(QString::fromLatin1(sql));
                ADD_FAILURE() << sql;
            } catch (const EOleException &e) {
                EXPECT_EQ(e.ErrorCode, 8115) << sql;
            }
        }
        // Removes the table from the session once the check is through.
        c.Execute(QStringLiteral("drop table #R"));
    });
}

TEST_F(DecimalValues, DataSetFieldsCarryPrecisionAndScale)
{
    using namespace test_decimal_values_cpp;
    onEachServer([](TADOConnection &c) {
        TADOQuery q;
        q.SetConnection(&c);
        q.SetSQLText(QStringLiteral("select cast(123456789012345.6789 as numeric(19,4)) as N, "
                                    "cast(922337203685477.5807 as money) as M"));
        q.Open();
        const TFieldDef *n = q.FieldDefs().Find(QStringLiteral("N"));
        // Find gives a pointer, so a missing field must end the check before n is used.
        ASSERT_TRUE(n);
        EXPECT_EQ(n->DataType, ftBCD);
        EXPECT_EQ(n->Precision, 19);
        // For a BCD field Size holds the scale, here the 4 of numeric(19,4), and not a length.
        EXPECT_EQ(n->Size, 4);
        EXPECT_EQ(q.FieldDefs().Find(QStringLiteral("M"))->DataType, ftCurrency);
        // A double cannot hold all 19 digits. The comparison still works because the literal and
        // the field value are both rounded to the nearest double.
        EXPECT_EQ(q.FieldValue(QStringLiteral("N")).toDouble(), 123456789012345.6789);
        EXPECT_EQ(q.FieldValue(QStringLiteral("M")).toDouble(), 922337203685477.5807);
        q.Close();
        // Changed while the query is closed, so that the next Open builds the field definitions
        // with it: the same numeric column then becomes ftFloat instead of ftBCD.
        q.EnableBCD = false;
        q.Open();
        EXPECT_EQ(q.FieldDefs().Find(QStringLiteral("N"))->DataType, ftFloat);
        q.Close();
    });
}
