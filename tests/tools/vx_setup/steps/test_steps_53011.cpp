// The DATABASE steps 53011 to 53033 on databases made by the program's own
// run: the composition procedures of each version on a small stock, the
// cost-price changes, the document types of retail sale, the normative
// compositions of 53025 and the schema the steps leave.
#include "tests/tools/vx_setup/steps/stepdb_fixture.h"
#include "tools/vx_setup/steps/engine/stepengine.h"

#include "tests/support/query_rows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

namespace test_steps_53011_cpp {

class Steps53011 : public stepdb::StepDatabase
{
protected:
    // The rows, numbers written shortest ("" for NULL).
    QString rows(const QString &sql)
    {
        QStringList out;
        for (const QStringList &r : test_support::Rows(access, sql)) {
            QStringList cells;
            for (const QString &c : r) {
                bool ok = false;
                const double d = c.toDouble(&ok);
                cells << (ok ? QString::number(d, 'g', 10) : c == QLatin1String("NULL") ? QString() : c);
            }
            out << cells.join(u'|');
        }
        return out.join(u';');
    }
    // A row with the given values, every other required column 0, the
    // table's triggers off.
    void insert(const QString &table, const QString &columns, const QString &values)
    {
        QStringList cs = columns.split(u','), vs = values.split(u',');
        for (const QString &c : test_support::Column(
                 access, QStringLiteral("select FIELD_NAME from METAFIELD where TABLE_NAME = '%1' and REQUIRED = 1")
                             .arg(table)))
            if (!cs.contains(c, Qt::CaseInsensitive)) {
                cs << c;
                vs << QStringLiteral("0");
            }
        access.ExecSQL(QStringLiteral("alter table %1 disable trigger all").arg(table));
        access.ExecSQL(QStringLiteral("insert %1(%2) values(%3)").arg(table, cs.join(u','), vs.join(u',')));
        access.ExecSQL(QStringLiteral("alter table %1 enable trigger all").arg(table));
    }
    void runTo(int version)
    {
        const stepdb::TChainRun run = RunTo(version);
        ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), version);
    }
    // Material cost 1 averages 3.5714 in currency 1 at rate type 1 (goods
    // 10 and 11, lots 100 and 101 in stock, rate 2); material cost 2 has
    // no stock and its own price 7; cost 3 (price 5) is of a group of
    // other costs, cost 4 (price 6) is priced in percent.  The cash price
    // type is 1, service 1 costs 200 from yesterday (300 from tomorrow).
    void smallStock()
    {
        insert("DM_COST_GROUPS", "DM_COST_GROUPS_ID,COST_GROUP_TYPE", "1,'M'");
        insert("DM_COST_GROUPS", "DM_COST_GROUPS_ID,COST_GROUP_TYPE", "2,'N'");
        insert("DM_COSTS", "DM_COSTS_ID,DM_COST_GROUPS_ID,PRICE_TYPE,PRICE", "1,1,'M',1.5");
        insert("DM_COSTS", "DM_COSTS_ID,DM_COST_GROUPS_ID,PRICE_TYPE,PRICE", "2,1,'M',7");
        insert("DM_COSTS", "DM_COSTS_ID,DM_COST_GROUPS_ID,PRICE_TYPE,PRICE", "3,2,'M',5");
        insert("DM_COSTS", "DM_COSTS_ID,DM_COST_GROUPS_ID,PRICE_TYPE,PRICE", "4,1,'P',6");
        insert("DM_MEDS", "DM_MEDS_ID,CODE,DM_COSTS_ID,COST_PACK", "10,'M10',1,2");
        insert("DM_MEDS", "DM_MEDS_ID,CODE,DM_COSTS_ID,COST_PACK", "11,'M11',1,null");
        insert("DM_MEDS", "DM_MEDS_ID,CODE,DM_COSTS_ID,COST_PACK", "12,'M12',3,1");
        insert("DM_MEDS", "DM_MEDS_ID,CODE,DM_COSTS_ID,COST_PACK", "13,'M13',4,1");
        for (const char *lot : {"100,10,10", "101,11,20", "102,12,40", "103,13,50"})
            insert("DM_LOTS", "DM_LOTS_ID,DM_MEDS_ID,DEV_PRICE", QLatin1String(lot));
        insert("DM_WAREHOUSE", "DM_WAREHOUSE_ID,DM_LOTS_ID,QUANTITY", "1,100,3");
        insert("DM_WAREHOUSE", "DM_WAREHOUSE_ID,DM_LOTS_ID,QUANTITY", "2,101,1");
        insert("DM_WAREHOUSE", "DM_WAREHOUSE_ID,DM_LOTS_ID,QUANTITY", "3,102,1");
        insert("DM_WAREHOUSE", "DM_WAREHOUSE_ID,DM_LOTS_ID,QUANTITY", "4,103,1");
        insert("FM_DEVISE_COURS", "FM_DEVISE_COURS_ID,FM_DEVISE_ID,FM_COURS_TYPE_ID,COURS,COURS_DATE",
               "1,1,1,2,getdate()-1");
        access.ExecSQL(QStringLiteral("insert FM_PARAMS(PRM_NAME, PRM_VALUE) values('PRICE_DEVISE', '1') "
                                      "insert FM_PARAMS(PRM_NAME, PRM_VALUE) values('CASH_COURS_TYPE', '1')"));
        insert("FM_SERV", "FM_SERV_ID,CODE", "1,'S1'");
        insert("FM_SERV", "FM_SERV_ID,CODE", "2,'S2'");
        insert("FM_SERVPRICE", "FM_SERVPRICE_ID,FM_SERV_ID,FM_PRICETYPE_ID,PRICE,DATE_FROM", "1,1,1,200,getdate()-1");
        insert("FM_SERVPRICE", "FM_SERVPRICE_ID,FM_SERV_ID,FM_PRICETYPE_ID,PRICE,DATE_FROM", "2,1,1,300,getdate()+1");
        access.ExecSQL(QStringLiteral("delete ID_VALUES where KEY_NAME in ('DM_SERVPRICE', 'DM_SERV_MEDS') "
                                      "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('DM_SERVPRICE', 500) "
                                      "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('DM_SERV_MEDS', 700)"));
    }
    // A composition header of service 1 (date an expression).
    void header(int id, const QString &date, const char *fact = "N", int service = 1)
    {
        insert("DM_SERVPRICE", "DM_SERVPRICE_ID,FM_SERV_ID,CREATION_DATE,PRICE,IS_FACT",
               QStringLiteral("%1,%2,%3,100,'%4'").arg(id).arg(service).arg(date, QLatin1String(fact)));
    }
    // An element: key, header, cost, price type, quantity, price.
    void element(int id, int head, int cost, const char *type, const char *quantity, const char *price)
    {
        insert("DM_SERV_MEDS", "DM_SERV_MEDS_ID,DM_SERVPRICE_ID,DM_COSTS_ID,PRICE_TYPE,QUANTITY,PRICE,NOTE",
               QStringLiteral("%1,%2,%3,'%4',%5,%6,'n%1'")
                   .arg(id)
                   .arg(head)
                   .arg(cost)
                   .arg(QLatin1String(type), QLatin1String(quantity), QLatin1String(price)));
    }
    QString copy(int service, int passed)
    {
        return rows(QStringLiteral("declare @k int set @k = %1 exec CopyComposition %2, @k output select @k")
                        .arg(passed)
                        .arg(service));
    }
    static QString today() { return QStringLiteral("CONVERT(DATETIME, CONVERT(VARCHAR, GETDATE(), 101), 101)"); }
};

// CopyComposition of 53011: the latest composition of a service dated up
// to now is copied to today with keys of the key procedure, its money
// elements only; one written today at 00:00 is returned as it is.
TEST_F(Steps53011, CopyCompositionCopiesTheLatestToToday)
{
    struct Case
    {
        const char *date; // of the service's latest header 5 (none when empty)
        int passed;
        const char *returned, *headers, *elements;
    };
    const char *headers = "select DM_SERVPRICE_ID, FM_SERV_ID, PRICE, IS_FACT, case when CREATION_DATE = "
                          "CONVERT(DATETIME, CONVERT(VARCHAR, GETDATE(), 101), 101) then 'today' else 'other' end "
                          "from DM_SERVPRICE order by 1";
    const char *elements = "select DM_SERV_MEDS_ID, DM_SERVPRICE_ID, DM_COSTS_ID, PRICE_TYPE, QUANTITY, PRICE, NOTE "
                           "from DM_SERV_MEDS where DM_SERVPRICE_ID <> 5 order by 1";
    const Case cases[] = {
        {"getdate()-1", 0, "501", "4|1|100|N|other;5|1|100|N|other;501|1|100|N|today", "701|501|1|M|2|3|n1"},
        // A time of day other than 00:00 is no copy of today.
        {"getdate()-0.0001", 0, "501", "4|1|100|N|other;5|1|100|N|other;501|1|100|N|today", "701|501|1|M|2|3|n1"},
        {"CONVERT(DATETIME, CONVERT(VARCHAR, GETDATE(), 101), 101)", 0, "5", "4|1|100|N|other;5|1|100|N|today", ""},
        // No header: nothing is copied.  (Which key comes back depends on
        // the ANSI_NULLS the procedure was made under: the kernel's
        // connections run without it, so the missing date differs from
        // today and a new key is drawn for no row.)
        {"", 77, nullptr, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        OpenAt(53011);
        smallStock();
        if (*c.date) {
            header(4, QStringLiteral("getdate()-3"));
            header(5, QLatin1String(c.date));
            // A later one is not dated up to now.
            header(6, QStringLiteral("getdate()+1"), "N", 2);
            element(1, 5, 1, "M", "2", "3");
            element(2, 5, 4, "P", "1", "10");
        }
        const QString returned = copy(1, c.passed);
        if (c.returned) {
            EXPECT_EQ(returned, QLatin1String(c.returned));
        }
        EXPECT_EQ(rows(QLatin1String(headers)).remove(QStringLiteral(";6|2|100|N|other")), QLatin1String(c.headers));
        EXPECT_EQ(rows(QLatin1String(elements)), QLatin1String(c.elements));
    }
}

// CopyComposition of 53023: the latest normative composition, every
// element as a money element, a normative copy naming itself.
TEST_F(Steps53011, CopyCompositionOf53023CopiesTheNormativeOneWhole)
{
    OpenAt(53023);
    smallStock();
    header(5, QStringLiteral("getdate()-2"), "N");
    header(6, QStringLiteral("getdate()-1"), "F");
    access.ExecSQL(QStringLiteral("update DM_SERVPRICE set DM_SERVPRICE_NORM_ID = 5"));
    element(1, 5, 1, "M", "2", "3");
    element(2, 5, 4, "P", "1", "10");
    element(3, 6, 1, "M", "9", "9");
    access.ExecSQL(QStringLiteral("update DM_SERV_MEDS set COST_SUM = 6, IS_DELETED = 0, IS_ACTIVE = 1, COST_GROUP = 4, "
                                  "DM_SERV_MEDS_NORM_ID = DM_SERV_MEDS_ID update DM_SERV_MEDS set IS_DELETED = 1, "
                                  "IS_ACTIVE = 0 where DM_SERV_MEDS_ID = 2"));
    EXPECT_EQ(copy(1, 0), QStringLiteral("501"));
    EXPECT_EQ(rows(QStringLiteral("select DM_SERVPRICE_ID, IS_FACT, DM_SERVPRICE_NORM_ID from DM_SERVPRICE where "
                                  "DM_SERVPRICE_ID > 6")),
              QStringLiteral("501|N|501"));
    EXPECT_EQ(rows(QStringLiteral("select DM_SERV_MEDS_ID, DM_COSTS_ID, PRICE_TYPE, QUANTITY, PRICE, NOTE, "
                                  "DM_SERV_MEDS_NORM_ID, COST_SUM, cast(IS_DELETED as int), cast(IS_ACTIVE as int), "
                                  "COST_GROUP from DM_SERV_MEDS where DM_SERVPRICE_ID = 501 order by 1")),
              QStringLiteral("701|1|M|2|3|n1|701|6|0|1|4;702|4|M|1|10|n2|702|6|1|0|4"));
}

// RecalcComposition of each version on one composition of service 1:
// element 1 a money element of material cost 1, 2 a percent element of
// material cost 4, 3 a money element of cost 3 of another group.
TEST_F(Steps53011, RecalcCompositionOfEachVersion)
{
    OpenAt(53011);
    smallStock();
    header(5, QStringLiteral("getdate()-1"));
    element(1, 5, 1, "M", "2", "3");
    element(2, 5, 4, "P", "1", "10");
    element(3, 5, 3, "M", "1", "5");
    const QString prices = QStringLiteral("select DM_SERV_MEDS_ID, PRICE from DM_SERV_MEDS order by 1");
    const QString head = QStringLiteral("select PRICE, PRIME_COST from DM_SERVPRICE where DM_SERVPRICE_ID = 5");

    // The cash price of the service and the average of the money element.
    access.ExecSQL(QStringLiteral("exec RecalcComposition 5"));
    EXPECT_EQ(rows(prices), QStringLiteral("1|3.5714;2|10;3|5"));
    EXPECT_EQ(rows(head), QStringLiteral("200|"));

    // The cost price over every element: 2 x 3.5714 + 200 / 100 x 10 + 5.
    runTo(53018);
    access.ExecSQL(QStringLiteral("exec RecalcComposition 5"));
    EXPECT_EQ(rows(head), QStringLiteral("200|32.1428"));

    // Rounded prices and sums; a percent element of a material cost gets
    // its sum from the service price; a deleted element keeps its values
    // and, like an inactive one, does not count.
    runTo(53023);
    element(4, 5, 1, "M", "1", "1");
    element(5, 5, 1, "M", "1", "1");
    access.ExecSQL(QStringLiteral("update DM_SERV_MEDS set IS_DELETED = 0, IS_ACTIVE = 1, COST_SUM = 3 "
                                  "update DM_SERV_MEDS set IS_DELETED = 1 where DM_SERV_MEDS_ID = 4 "
                                  "update DM_SERV_MEDS set IS_ACTIVE = 0 where DM_SERV_MEDS_ID = 5"));
    access.ExecSQL(QStringLiteral("exec RecalcComposition 5"));
    EXPECT_EQ(rows(QStringLiteral("select DM_SERV_MEDS_ID, PRICE, COST_SUM from DM_SERV_MEDS order by 1")),
              QStringLiteral("1|3.57|7.14;2|10|20;3|5|3;4|1|3;5|3.57|3.57"));
    EXPECT_EQ(rows(head), QStringLiteral("200|30.14"));
}

// RecalcCompositions of 53011: each service's latest composition copied
// to today and repriced.
TEST_F(Steps53011, RecalcCompositionsCopiesAndRepricesEachService)
{
    OpenAt(53011);
    smallStock();
    header(5, QStringLiteral("getdate()-1"));
    element(1, 5, 1, "M", "2", "3");
    element(2, 5, 4, "P", "1", "10");
    access.ExecSQL(QStringLiteral("exec RecalcCompositions"));
    EXPECT_EQ(rows(QStringLiteral("select DM_SERVPRICE_ID, FM_SERV_ID, PRICE from DM_SERVPRICE order by 1")),
              QStringLiteral("5|1|100;501|1|200"));
    EXPECT_EQ(rows(QStringLiteral("select DM_SERV_MEDS_ID, DM_SERVPRICE_ID, PRICE from DM_SERV_MEDS order by 1")),
              QStringLiteral("1|5|3;2|5|10;701|501|3.5714"));
}

// The pricing of 53011 to 53032: only material costs priced in money; from
// 53013 a cost without a price from the stock keeps its own; from 53032
// the average falls back on the cost's own price.
TEST_F(Steps53011, CostPricesOfMaterialCostsOnly)
{
    OpenAt(53011);
    smallStock();
    const QString prices = QStringLiteral("select DM_COSTS_ID, PRICE from DM_COSTS order by 1");
    access.ExecSQL(QStringLiteral("exec ProcessCostPrices 0, 1, 1"));
    EXPECT_EQ(rows(prices), QStringLiteral("1|3.5714;2|;3|5;4|6"));
    access.ExecSQL(QStringLiteral("update DM_COSTS set PRICE = 1 exec ProcessCostPrices 3, 1, 1 "
                                  "exec ProcessCostPrices 4, 1, 1 exec ProcessCostPrices 1, 1, 1"));
    EXPECT_EQ(rows(prices), QStringLiteral("1|3.5714;2|1;3|1;4|1"));

    runTo(53013);
    access.ExecSQL(QStringLiteral("update DM_COSTS set PRICE = 7 exec ProcessCostPrices 0, 1, 1"));
    EXPECT_EQ(rows(prices), QStringLiteral("1|3.5714;2|7;3|7;4|7"));

    runTo(53032);
    EXPECT_EQ(rows(QStringLiteral("declare @r money exec GetMiddleCostPrice 2, 1, 1, @r output select @r")),
              QStringLiteral("7"));
    EXPECT_EQ(rows(QStringLiteral("declare @r money exec GetMiddleCostPrice 1, 1, 1, @r output select @r")),
              QStringLiteral("3.5714"));
    EXPECT_EQ(rows(QStringLiteral("select PRM_VALUE from FM_PARAMS where PRM_NAME = 'COST_RECALC_BOUND'")),
              QStringLiteral("5"));
}

// NeedRecalcComposition with the bound 5 on a header priced 100 whose
// money element of cost 1 is priced 3.5714, and RecalcCompositions, which
// copies and reprices only the compositions that drifted.
TEST_F(Steps53011, CompositionsAreRecalculatedWhenTheyDrift)
{
    struct Case
    {
        const char *cash, *element; // the service's cash price, the element's price
        const char *need;
    };
    const Case cases[] = {{"104", "3.5714", "0"}, {"106", "3.5714", "1"}, {"96", "3.5714", "0"},
                          {"100", "3.7", "0"},    {"100", "3.8", "1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.cash), QLatin1String(c.element)).toStdString());
        OpenAt(53033);
        smallStock();
        access.ExecSQL(QStringLiteral("update FM_SERVPRICE set PRICE = %1 where FM_SERVPRICE_ID = 1").arg(QLatin1String(c.cash)));
        header(5, QStringLiteral("getdate()-1"));
        element(1, 5, 1, "M", "2", c.element);
        element(2, 5, 4, "P", "1", "10");
        access.ExecSQL(QStringLiteral("update DM_SERV_MEDS set IS_DELETED = 0, IS_ACTIVE = 1"));
        EXPECT_EQ(rows(QStringLiteral("declare @r bit exec NeedRecalcComposition 5, @r output select cast(@r as int)")),
                  QLatin1String(c.need));
        access.ExecSQL(QStringLiteral("exec RecalcCompositions"));
        EXPECT_EQ(rows(QStringLiteral("select DM_SERVPRICE_ID, PRICE from DM_SERVPRICE where DM_SERVPRICE_ID > 5")),
                  QLatin1String(c.need) == QLatin1String("1") ? QLatin1String(c.cash) == QLatin1String("100")
                                                                   ? QStringLiteral("501|100")
                                                                   : QStringLiteral("501|") + QLatin1String(c.cash)
                                                              : QString());
    }
}

// 53013 writes the document types 8 and 9 over what was there; 53025
// removes the actual compositions and makes the rest normative.
TEST_F(Steps53011, DocumentTypesAndNormativeCompositions)
{
    OpenBefore(53013);
    access.ExecSQL(QStringLiteral("delete DM_DOC_TYPE where DM_DOC_TYPE_ID in (8, 9) "
                                  "insert DM_DOC_TYPE(DM_DOC_TYPE_ID, LABEL) values(8, 'old')"));
    runTo(53013);
    EXPECT_EQ(rows(QStringLiteral("select DM_DOC_TYPE_ID, LABEL from DM_DOC_TYPE where DM_DOC_TYPE_ID in (8, 9) order by 1")),
              QStringLiteral("8|Продажа в розницу;9|Возврат от покупателя"));

    runTo(53024);
    smallStock();
    header(5, QStringLiteral("getdate()-2"), "N");
    header(6, QStringLiteral("getdate()-1"), "F");
    element(1, 5, 1, "M", "2", "3");
    element(2, 5, 4, "P", "1", "10");
    access.ExecSQL(QStringLiteral("update DM_SERV_MEDS set IS_ACTIVE = 0 update DM_MEDS set CAN_RETURN = 0"));
    runTo(53025);
    EXPECT_EQ(rows(QStringLiteral("select DM_SERVPRICE_ID, DM_SERVPRICE_NORM_ID from DM_SERVPRICE order by 1")),
              QStringLiteral("5|5"));
    EXPECT_EQ(rows(QStringLiteral("select DM_SERV_MEDS_ID, DM_SERV_MEDS_NORM_ID, cast(IS_ACTIVE as int) from "
                                  "DM_SERV_MEDS order by 1")),
              QStringLiteral("1|1|1;2|2|1"));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from DM_MEDS where CAN_RETURN <> 1 or CAN_RETURN is null")),
              QStringLiteral("0"));
}

// The tables the steps declare, as the catalogue and the metadata hold them
// after 53033, kept as the reviewed expectation.
TEST_F(Steps53011, TheSchemaAfter53033IsTheReviewedOne)
{
    OpenAt(53033);
    const QStringList tables = {"DM_DOC",     "DM_SERV_MEDS", "DM_SERVPRICE", "DM_TRANSFERS", "FM_ACCOUNT_TRAN",
                                "FM_BILLDET", "FM_INVOICE",   "FM_PAY_SECTION", "FM_PAYMENTS", "FM_SERV",
                                "IMAGES",     "RUBRIC_TYPES", "RUBRICS",      "VIRTUAL_DISKS"};
    QStringList dump = stepdb::SchemaDump(access, tables);
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_53011_schema.txt"));
}

} // namespace test_steps_53011_cpp
