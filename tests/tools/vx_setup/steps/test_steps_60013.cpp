// The DATABASE steps from 60011 on that move data or leave triggers that
// do: the stock documents that bring their requests for goods up to date,
// the orders, bills and services kept by their triggers, the sales-tax rate
// of a lot, the registry of exported documents, the numeric sex codes and
// the columns that start with a value.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <gtest/gtest.h>

namespace test_steps_60013_cpp {

class Steps60013 : public stepdb::StepRows
{
protected:
    int count(const QString &sql) { return test_support::Value(access, sql).toInt(); }
    // The error of a statement (empty when it succeeds).
    QString failure(const QString &sql)
    {
        try {
            access.ExecSQL(sql);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
    // Document Doc of the type moves the whole quantity of request Doc
    // (10 requested, 10 moved); not accepted, triggers off.
    void documentWithRequest(int doc, int type, bool withDocument = true)
    {
        const QString d = QString::number(doc);
        insert(QStringLiteral("DM_DEMANDS"), QStringLiteral("DM_DEMANDS_ID"), d);
        insert(QStringLiteral("DM_DEM_GOODS"), QStringLiteral("DM_DEM_GOODS_ID,DM_DEMANDS_ID,QUANTITY"),
               d + u',' + d + QStringLiteral(",10"));
        insert(QStringLiteral("DM_TRANSFERS"), QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_DEM_GOODS_ID,QUANTITY"),
               d + u',' + d + u',' + d + QStringLiteral(",10"));
        if (withDocument)
            insert(QStringLiteral("DM_DOC"), QStringLiteral("DM_DOC_ID,ACCEPTED,DM_DOC_TYPE_ID"),
                   d + QStringLiteral(",0,") + QString::number(type));
    }
    QString states()
    {
        return rows(QStringLiteral("select DM_DEMANDS_ID, isnull(DEMAND_STATE, '-') from DM_DEMANDS where "
                                   "DM_DEMANDS_ID > 0 order by 1"));
    }
};

// Accepting stock documents brings the requests whose goods they move up to
// date, for the document types each version names; from 60013 on every row
// of a statement counts, and an accepted document that is inserted counts
// too.
TEST_F(Steps60013, AcceptedDocumentsUpdateTheirRequests)
{
    const struct
    {
        int version;
        bool rowByRow;
        const char *accepted, *inserted;
    } cases[] = {
        // Documents 1, 2 and 4 have the types 1, 2 and 4; document 5
        // (type 4 or 1) is inserted accepted.
        {60011, false, "1|-;2|-;4|S", "1|-;2|-;4|S;5|S"},
        {60013, true, "1|-;2|-;4|S", "1|-;2|-;4|S;5|S"},
        {60038, true, "1|S;2|-;4|S", "1|S;2|-;4|S;5|S"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        OpenAt(c.version);
        for (const int doc : {1, 2, 4})
            documentWithRequest(doc, doc);
        documentWithRequest(5, 0, false);
        if (c.rowByRow) {
            access.ExecSQL(QStringLiteral("update DM_DOC set ACCEPTED = 1 where DM_DOC_ID in (1, 2, 4)"));
        } else {
            for (const int doc : {1, 2, 4})
                access.ExecSQL(QStringLiteral("update DM_DOC set ACCEPTED = 1 where DM_DOC_ID = %1").arg(doc));
        }
        EXPECT_EQ(states().toStdString(), std::string(c.accepted) + ";5|-");
        insertLive(QStringLiteral("DM_DOC"), QStringLiteral("DM_DOC_ID,ACCEPTED,DM_DOC_TYPE_ID"),
                   QStringLiteral("5,1,") + (c.version >= 60038 ? QStringLiteral("1") : QStringLiteral("4")));
        EXPECT_EQ(states().toStdString(), c.inserted);
    }
}

// The trigger parts of 60011 read one document: a statement on several
// documents fails there (512) and changes nothing.  From 60013 on such a
// statement takes each of them.
TEST_F(Steps60013, TheDocumentTriggersTakeEveryRowFrom60013On)
{
    OpenAt(60011);
    for (const int doc : {1, 4})
        documentWithRequest(doc, 4);
    for (const char *several : {"update DM_DOC set ACCEPTED = 1", "delete DM_DOC"})
        EXPECT_TRUE(failure(QLatin1String(several)).contains(QLatin1String("Subquery returned more than 1 value")))
            << several;
    EXPECT_EQ(count(QStringLiteral("select count(*) from DM_DOC where DM_DOC_ID in (1, 4) and ACCEPTED = 0")), 2);
    EXPECT_EQ(states().toStdString(), "1|-;4|-");
    access.ExecSQL(QStringLiteral("update DM_DOC set ACCEPTED = 1 where DM_DOC_ID = 4"));
    EXPECT_EQ(states().toStdString(), "1|-;4|S");
    access.ExecSQL(QStringLiteral("delete DM_DOC where DM_DOC_ID = 4"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from DM_DOC where DM_DOC_ID = 4")), 0);

    runTo(60013);
    documentWithRequest(5, 4);
    access.ExecSQL(QStringLiteral("update DM_DOC set ACCEPTED = 1 where DM_DOC_ID in (1, 5)"));
    EXPECT_EQ(states().toStdString(), "1|S;4|S;5|S");
    access.ExecSQL(QStringLiteral("delete DM_DOC where DM_DOC_ID in (1, 5)"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from DM_DOC where DM_DOC_ID > 0")), 0);
}

// The other row-by-row parts of 60013: an order line removed takes its
// quantity off the ordered goods; a bill removed takes the directions
// still without an answer that are its own or nobody's; a service line
// without a composition gets the one of its service at the bill's date.
TEST_F(Steps60013, OrdersBillsAndServiceLinesKeepTheirRows)
{
    OpenAt(60013);
    // Ordered goods 1 and 2 (5 each); order lines take all of 1 and 2 of 2.
    for (const int g : {0, 1, 2})
        insert(QStringLiteral("DM_DEM_GOODS"), QStringLiteral("DM_DEM_GOODS_ID,QUANTITY"),
               QStringLiteral("%1,5").arg(g));
    insert(QStringLiteral("DM_DEM_GOODS_TREE"), QStringLiteral("DM_DEM_GOODS_TREE_ID,DM_DEM_GOODS_ID,QUANTITY"),
           QStringLiteral("1,1,5"));
    insert(QStringLiteral("DM_DEM_GOODS_TREE"), QStringLiteral("DM_DEM_GOODS_TREE_ID,DM_DEM_GOODS_ID,QUANTITY"),
           QStringLiteral("2,2,2"));
    access.ExecSQL(QStringLiteral("delete DM_DEM_GOODS_TREE where DM_DEM_GOODS_TREE_ID in (1, 2)"));
    EXPECT_EQ(rows(QStringLiteral("select DM_DEM_GOODS_ID, QUANTITY from DM_DEM_GOODS where DM_DEM_GOODS_ID > 0"))
                  .toStdString(),
              "2|3");

    // Bills 1, 2 and 3; directions: 1 of bill 1, 2 of no bill, 3 of bill 1
    // with an answer, 4 of bill 2, 5 of bill 3.
    for (const int bill : {1, 2, 3})
        insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID"), QString::number(bill));
    const char *directions[] = {"1,1,NULL", "2,NULL,NULL", "3,1,7", "4,2,NULL", "5,3,NULL"};
    for (const char *d : directions)
        insert(QStringLiteral("DIR_ANSW"), QStringLiteral("DIR_ANSW_ID,FM_BILL_ID,MOTCONSU_RESP_ID"),
               QLatin1String(d));
    access.ExecSQL(QStringLiteral("delete FM_BILL where FM_BILL_ID in (1, 3)"));
    EXPECT_EQ(rows(QStringLiteral("select DIR_ANSW_ID, isnull(FM_BILL_ID, 0) from DIR_ANSW order by 1")).toStdString(),
              "3|0;4|2");

    // Service 1 has the compositions 10 (2019), 11 (2020) and 12 (2021);
    // lines of a bill dated in 2020, one with a composition of its own.
    for (const char *c : {"10,1,'2019-01-01'", "11,1,'2020-01-01'", "12,1,'2021-01-01'"})
        insert(QStringLiteral("DM_SERVPRICE"), QStringLiteral("DM_SERVPRICE_ID,FM_SERV_ID,CREATION_DATE"),
               QLatin1String(c));
    access.ExecSQL(QStringLiteral("update DM_SERVPRICE set IS_FACT = 'N', MEDECINS_ID = NULL"));
    insertLive(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID,BILL_DATE,MEDECINS1_ID"),
               QStringLiteral("4,'2020-06-01',NULL"));
    insertLive(QStringLiteral("FM_SERV"), QStringLiteral("FM_SERV_ID"), QStringLiteral("1"));
    insertLive(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_BILL_ID,FM_SERV_ID,DM_SERVPRICE_ID"),
               QStringLiteral("1,4,1,10"));
    insertLive(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_BILL_ID,FM_SERV_ID,DM_SERVPRICE_ID"),
               QStringLiteral("2,4,1,NULL"));
    // Two lines in one statement, neither with a composition.
    QStringList columns;
    for (const QString &c : test_support::Column(
             access, QStringLiteral("select name from syscolumns where id = object_id('FM_BILLDET') and name not in "
                                    "('FM_BILLDET_ID', 'DM_SERVPRICE_ID', 'KRN_GUID')")))
        columns << c;
    access.ExecSQL(QStringLiteral("insert FM_BILLDET(FM_BILLDET_ID, DM_SERVPRICE_ID, %1) select FM_BILLDET_ID + 10, "
                                  "NULL, %1 from FM_BILLDET where FM_BILLDET_ID in (1, 2)")
                       .arg(columns.join(QStringLiteral(", "))));
    EXPECT_EQ(rows(QStringLiteral("select FM_BILLDET_ID, DM_SERVPRICE_ID from FM_BILLDET where FM_BILLDET_ID > 0 "
                                  "order by 1"))
                  .toStdString(),
              "1|10;2|11;11|11;12|11");
}

// Every lot that a document moved gets the rate of its sales tax valid at
// that document's date; other lots get none.
TEST_F(Steps60013, LotsGetTheSalesTaxRateOfTheirDocumentsDate)
{
    OpenBefore(60037);
    insert(QStringLiteral("FM_TAXE"), QStringLiteral("FM_TAXE_ID,CODE"), QStringLiteral("1,'A'"));
    insert(QStringLiteral("FM_TAXE"), QStringLiteral("FM_TAXE_ID,CODE"), QStringLiteral("2,'B'"));
    for (const char *r : {"11,1,'2020-01-01'", "12,1,'2021-01-01'", "21,2,'2019-01-01'"})
        insert(QStringLiteral("FM_TAXE_DET"), QStringLiteral("FM_TAXE_DET_ID,FM_TAXE_ID,DATE_FROM"), QLatin1String(r));
    // Lot, its tax, its document's date (none: not moved).
    const struct
    {
        int lot;
        const char *tax, *date;
        const char *rate;
    } cases[] = {
        {1, "1", "'2020-06-01'", "11"}, {2, "1", "'2021-06-01'", "12"}, {3, "1", "'2019-06-01'", "NULL"},
        {4, "2", "'2020-06-01'", "21"}, {5, "1", nullptr, "NULL"},        {6, "NULL", "'2021-06-01'", "NULL"},
    };
    for (const auto &c : cases) {
        const QString n = QString::number(c.lot);
        insert(QStringLiteral("DM_LOTS"), QStringLiteral("DM_LOTS_ID,FM_TAXENSP_ID"), n + u',' + QLatin1String(c.tax));
        if (!c.date)
            continue;
        insert(QStringLiteral("DM_DOC"), QStringLiteral("DM_DOC_ID,CREATION_DATE"), n + u',' + QLatin1String(c.date));
        insert(QStringLiteral("DM_TRANSFERS"), QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_LOTS_ID"), n + u',' + n + u',' + n);
    }
    runTo(60037);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lot);
        EXPECT_EQ(rows(QStringLiteral("select FM_TAXENSP_DET_ID from DM_LOTS where DM_LOTS_ID = %1").arg(c.lot))
                      .toStdString(),
                  c.rate);
    }
}

// The registry of exported documents starts with the invoices,
// transactions, payment lines and stock documents that carry an export
// row; a document whose export row is missing is left out.  A failure
// leaves the registry empty and the step not recorded.
TEST_F(Steps60013, TheRegistryHoldsTheDocumentsAlreadyExported)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "passing");
        OpenBefore(60041);
        insert(QStringLiteral("DEVERS"), QStringLiteral("DEVERS_ID,MODULE"), QStringLiteral("1,'BUH'"));
        insert(QStringLiteral("DEVERS"), QStringLiteral("DEVERS_ID,MODULE"), QStringLiteral("2,'STK'"));
        insert(QStringLiteral("FM_INVOICE"), QStringLiteral("FM_INVOICE_ID,DEVERS_ID"), QStringLiteral("5,1"));
        insert(QStringLiteral("FM_INVOICE"), QStringLiteral("FM_INVOICE_ID,DEVERS_ID"), QStringLiteral("6,NULL"));
        insert(QStringLiteral("FM_ACCOUNT_TRAN"), QStringLiteral("FM_ACCOUNT_TRAN_ID,DEVERS_ID"), QStringLiteral("7,1"));
        insert(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID,DEVERS_ID"), QStringLiteral("8,99"));
        insert(QStringLiteral("DM_DOC"), QStringLiteral("DM_DOC_ID,DEVERS_ID"), QStringLiteral("9,2"));
        // The stock documents are read last, after the other rows went in.
        if (fails)
            db->InjectError(1205, 1, QStringLiteral("FROM DM_DOC T"));
        const stepdb::TChainRun run = RunTo(60041);
        EXPECT_EQ(run.Ok, !fails) << run.Error.toStdString();
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), fails ? 60040 : 60041);
        EXPECT_EQ(rows(QStringLiteral("select MODULENAME, DOC_ID, DEVERS_ID from DEVERSDOCS order by DOC_ID"))
                      .toStdString(),
                  fails ? "" : "BUH|5|1;BUH|7|1;STK|9|2");
        EXPECT_EQ(count(QStringLiteral("select count(distinct DEVERSDOCS_ID) from DEVERSDOCS")), fails ? 0 : 3);
        // 60040's unique index on its two columns, declared separated by
        // ";": a document is registered once per export module.
        EXPECT_EQ(rows(QStringLiteral("select si.status & 2, index_col('DEVERSDOCS', si.indid, 1), "
                                      "index_col('DEVERSDOCS', si.indid, 2) from sysindexes si where si.id = "
                                      "object_id('DEVERSDOCS') and si.name = 'idxMODULENAME_DOC_ID'")),
                  QStringLiteral("2|MODULENAME|DOC_ID"));
        if (!fails) {
            EXPECT_FALSE(failure(QStringLiteral("insert DEVERSDOCS(DEVERSDOCS_ID, DEVERS_ID, DOC_ID, MODULENAME) "
                                                "values(100, 2, 5, 'BUH')"))
                             .isEmpty());
        }
    }
}

// The stored sex codes M and W become 0 and 1 and the column a number;
// a code that is no number stops the change with the rows kept.
TEST_F(Steps60013, SexCodesBecomeNumbers)
{
    const struct
    {
        const char *codes;
        bool ok;
        const char *after;
    } cases[] = {
        {"'M','W',NULL,'2'", true, "1|0;2|1;3|NULL;4|2"},
        {"'M','X'", false, "1|0;2|X"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.codes);
        OpenBefore(60043);
        int id = 0;
        for (const QString &code : QString::fromLatin1(c.codes).split(u','))
            insert(QStringLiteral("HO_RESDET"), QStringLiteral("HO_RESDET_ID,SEX"), QString::number(++id) + u',' + code);
        const stepdb::TChainRun run = RunTo(60044);
        EXPECT_EQ(run.Ok, c.ok) << run.Error.toStdString();
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), c.ok ? 60044 : 60043);
        EXPECT_EQ(rows(QStringLiteral("select HO_RESDET_ID, SEX from HO_RESDET order by 1")).toStdString(), c.after);
        EXPECT_EQ(count(QStringLiteral("select count(*) from syscolumns where id = object_id('HO_RESDET') and name = "
                                       "'SEX' and xtype = 56")),
                  c.ok ? 1 : 0);
    }
}

// The columns that start with a value: periodical services, contracts for
// reservations, record models with buttons, invoice tax totals, referral
// type order.
TEST_F(Steps60013, NewColumnsStartWithTheirValues)
{
    OpenBefore(60025);
    insert(QStringLiteral("FM_SERV"), QStringLiteral("FM_SERV_ID"), QStringLiteral("1"));
    insert(QStringLiteral("FM_CONTR"), QStringLiteral("FM_CONTR_ID"), QStringLiteral("1"));
    insert(QStringLiteral("MODELS"), QStringLiteral("MODELS_ID"), QStringLiteral("1"));
    for (const int invoice : {1, 2, 3})
        insert(QStringLiteral("FM_INVOICE"), QStringLiteral("FM_INVOICE_ID"), QString::number(invoice));
    for (const char *p : {"1,1,2.5", "2,1,NULL", "3,1,1.25", "4,2,NULL"})
        insert(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID,FM_INVOICE_ID,NDS"), QLatin1String(p));
    insert(QStringLiteral("PL_EXAM"), QStringLiteral("PL_EXAM_ID,EXAM_ORDER"), QStringLiteral("1,NULL"));
    insert(QStringLiteral("PL_EXAM"), QStringLiteral("PL_EXAM_ID,EXAM_ORDER"), QStringLiteral("2,3"));
    runTo(60035);
    const struct
    {
        const char *sql, *expected;
    } checks[] = {
        {"select PERIODICAL from FM_SERV where FM_SERV_ID = 1", "False"},
        {"select ALLOW_FOR_RESERV from FM_CONTR where FM_CONTR_ID = 1", "False"},
        {"select DP_Boutons from MODELS where MODELS_ID = 1", "True"},
        {"select FM_INVOICE_ID, isnull(convert(varchar(20), TOTAL_NDS), 'NULL') from FM_INVOICE where FM_INVOICE_ID > "
         "0 order by 1",
         "1|3.7500;2|NULL;3|NULL"},
        {"select PL_EXAM_ID, EXAM_ORDER from PL_EXAM where PL_EXAM_ID > 0 order by 1", "1|0;2|3"},
        {"select count(*) from syscolumns where isnullable = 0 and ((id = object_id('FM_SERV') and name = 'PERIODICAL') "
         "or (id = object_id('FM_CONTR') and name = 'ALLOW_FOR_RESERV') or (id = object_id('PL_EXAM') and name = "
         "'EXAM_ORDER'))",
         "3"},
    };
    for (const auto &c : checks)
        EXPECT_EQ(rows(QLatin1String(c.sql)).toStdString(), c.expected) << c.sql;
}

} // namespace test_steps_60013_cpp
