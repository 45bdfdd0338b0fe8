// Applying descriptions through the structure engine in version runs on the
// stand-in: alterations in place, rebuilds through a copy table (rows,
// hand-written triggers, child links and role permissions kept, no copy
// left), renames, key changes and drops, and the views of a version's
// requests.
#include "orv_lib/dbkernel/access/runcache.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "tests/dbkernel/meta_fixture.h"
#include "tests/dbkernel/schema/table/triggergen_fixture.h"

#include <QtCore/QMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace test_structapply_cpp
{

// A hand-written trigger of ORDERS whose text is longer than one
// syscomments chunk (4000 characters).
QString auditTrigger(const QString &table)
{
    // Both places are filled in one arg call. The filler stands in a comment line ended by the
    // line break, so it lengthens the text without changing what the trigger does. The table is a
    // parameter because the tests also build the text expected after a rename, where the trigger's
    // own name and ORDERS_LOG still contain ORDERS.
    return QStringLiteral("create trigger trORDERS_audit on %1 for update as\r\n-- %2\r\n"
                          "insert ORDERS_LOG select ORDERS_ID from inserted")
        .arg(table, QString(4100, QLatin1Char('x')));
}

// The tests share a pattern: shop() applies version 1, a further version describes a change,
// mark() notes the journal position, Execute() applies it, and the result is read from both the
// server's catalogue and the kernel's own tables. Reading both matters because a change has to
// leave them in agreement.
class StructApply : public triggergen_fixture::TriggerDbTest
{
protected:
    StructApply() : TriggerDbTest(QStringLiteral("structapply")) {}

    void SetUp() override
    {
        TriggerDbTest::SetUp();
        exec("create table ROLEPERM(DBROLE_ID int not null, TABLE_NAME varchar(30) not null, "
             "ACTION varchar(1) not null, KIND int not null, primary key (DBROLE_ID, TABLE_NAME, ACTION))");
        exec("create table DBROLE(DBROLE_ID int not null primary key, NAME varchar(30), DBNAME varchar(30))");
        // Role 5 carries the database name CLERKS, the user created below. The permission rows
        // name the role by its number, the server's grants by that user.
        exec("insert DBROLE values(0, 'Standart', 'PUBLIC') insert DBROLE values(5, 'Clerks', 'CLERKS')");
        exec("create login clerk with password = 'Clerk-pass1', check_policy = off");
        exec("create user CLERKS for login clerk");
        exec("create table VERSION(MODULE varchar(30) not null, VERSION int not null)");
        exec("create table CACHESYS(ALIAS varchar(60) not null, VERSION int not null)");
        // A plain table without a description: the audit trigger and some generated triggers write
        // to it, so its rows show which trigger ran.
        exec("create table ORDERS_LOG(ORDERS_ID int null)");
    }

    // The number goes into the component name, so a test uses a different number for each version
    // it makes. The module owns the version, and all of them record themselves under the same
    // module name, Shop.
    TDBVersion *version(int number)
    {
        auto *v = new TDBVersion(&module);
        v->SetName(QStringLiteral("ShopVersion%1").arg(number));
        v->ModuleName = QStringLiteral("Shop");
        v->Version = number;
        v->SetAccess(&access);
        return v;
    }

    // The running counter keeps component names apart when a test describes the same table several
    // times, as the versions of ORDERS do.
    TTableStruct *describe(TDBVersion *v, const QString &table, TUpgradeAction action = uaCreate)
    {
        auto *ts = new TTableStruct(&module);
        ts->SetName(QStringLiteral("Desc%1").arg(++described_));
        ts->TableName = table;
        ts->UpgradeAction = action;
        ts->SetDBVersion(v);
        return ts;
    }

    // Returns the item so that the caller can go on to set NewName, Options or Custom. Size 0
    // serves the types declared here without a length.
    static TFieldItem *field(TTableStruct *ts, const QString &name, TDataType type, int size = 0,
                             TUpgradeAction action = uaCreate)
    {
        TFieldItem *f = ts->Fields->Add();
        f->FieldName = name;
        f->DataType = type;
        f->Size = size;
        f->UpgradeAction = action;
        return f;
    }

    // The name given here is not what the server object is called: for ORDERS the tests look for
    // PK_ORDERS.
    static void primaryKey(TTableStruct *ts, const QString &fields)
    {
        TIndexItem *pk = ts->Indexes->Add();
        pk->Name = QStringLiteral("PrimaryKey");
        pk->IndexFields = fields;
        pk->Options = {idxPrimary};
    }

    // A table with an integer key (named after it unless given) and a text
    // column.
    TTableStruct *simpleTable(TDBVersion *v, const QString &table, QString key = QString())
    {
        // ORDERS gets the key ORDERS_ID. A caller with a 30-character table name passes a short
        // key instead, as the suffix would make a 33-character column name.
        if (key.isEmpty())
            key = table + QStringLiteral("_ID");
        TTableStruct *ts = describe(v, table);
        field(ts, key, dtInteger)->Options = {foRequired};
        field(ts, QStringLiteral("TITLE"), dtString, 40);
        primaryKey(ts, key);
        return ts;
    }
    // sys.sql_modules holds the definition as one value, so a trigger longer than a syscomments
    // chunk can be compared whole. An absent trigger gives an empty text.
    QString definition(const char *trigger)
    {
        return text(QStringLiteral("select definition from sys.sql_modules where object_id = object_id(%1)")
                        .arg(SqlStr(QLatin1String(trigger))))
            .trimmed();
    }

    // ORDERS (key, title, amount) and ORDER_LINES pointing to it (cascade),
    // with rows, the hand-written trigger and role permissions.
    void shop()
    {
        // This uses up version 1; tests that call shop() number their own versions from 2.
        TDBVersion *v = version(1);
        TTableStruct *orders = simpleTable(v, QStringLiteral("ORDERS"));
        field(orders, QStringLiteral("AMOUNT"), dtMoney);
        // ORDERS is described before ORDER_LINES, so the master of the link exists by the time the
        // child is created.
        TTableStruct *lines = simpleTable(v, QStringLiteral("ORDER_LINES"));
        field(lines, QStringLiteral("ORDERS_ID"), dtInteger);
        TLinkItem *l = lines->Links->Add();
        l->MasterTable = QStringLiteral("ORDERS");
        l->MasterFields = QStringLiteral("ORDERS_ID");
        l->DeleteAction = daCascade;
        l->Custom->SetText(QStringLiteral("Label=Order"));
        v->Execute();

        for (int i = 1; i <= 3; ++i)
            exec(QStringLiteral("insert ORDERS(ORDERS_ID, TITLE, AMOUNT) values(%1, 'order %1', %1)").arg(i));
        exec("insert ORDER_LINES(ORDER_LINES_ID, TITLE, ORDERS_ID) values(10, 'line', 1)");
        exec("insert ORDER_LINES(ORDER_LINES_ID, TITLE, ORDERS_ID) values(11, 'line', 2)");
        exec(auditTrigger(QStringLiteral("ORDERS")));
        // KIND 1 goes with GRANT and -1 with DENY; the next statement tells the server the same.
        // These two rows are part of the six ROLEPERM rows that later tests expect for ORDERS, so
        // four others are there without them.
        exec("insert ROLEPERM values(5, 'ORDERS', 'S', 1) insert ROLEPERM values(5, 'ORDERS', 'D', -1)");
        exec("GRANT SELECT on ORDERS to CLERKS DENY DELETE on ORDERS to CLERKS");
    }

    int count(const QString &sql) { return value(sql).toInt(); }
    QString text(const QString &sql) { return value(sql).toString(); }
    bool exists(const QString &name)
    {
        return !value(QStringLiteral("select object_id(%1)").arg(SqlStr(name))).isNull();
    }
    // Turns a result into one string per row, its trimmed cells joined by "|", so that whole
    // results compare with a string list. A NULL shows as an empty cell, as in "0|A|B|" for an
    // index without a third column. The order is the query's, so a test that expects several rows
    // should sort them in SQL.
    QStringList column(const QString &sql)
    {
        QStringList out;
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(sql);
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList cells;
            for (int i = 0; i < q.GetFieldCount(); ++i)
                cells << q.GetField(i)->AsString().trimmed();
            out << cells.join(QLatin1Char('|'));
        }
        q.Close();
        return out;
    }
    QStringList columnsOf(const QString &table)
    {
        // Leaves out the columns whose names start with KRN, which the tests' descriptions do not
        // declare, so the expected lists name just the described columns. Sorting by colid makes
        // the result show column order too.
        return column(QStringLiteral("select name from syscolumns where id = object_id(%1) and name not like 'KRN%' "
                                     "order by colid")
                          .arg(SqlStr(table)));
    }
    QString errorOf(const std::function<void()> &fn)
    {
        try {
            // Catches kernel errors only; another exception leaves the function and fails the
            // test.
            fn();
        } catch (const EDBKernelError &e) {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    }
    // Whether a statement of the journal from `from` on wrote into a copy.
    bool copied(qsizetype from) { return journalCount(QStringLiteral("_TEMP("), from) > 0; }

    // Owns the versions, descriptions and requests the helpers create. It is destroyed before the
    // base class part that holds access.
    TComponent module;
    // Shared by descriptions and requests, so no number is given out twice within a test.
    int described_ = 0;
};

TEST_F(StructApply, RenamedColumnRebuildsThroughACopyKeepingRowsTriggersLinksAndPermissions)
{
    shop();
    // Taken before the rebuild and compared afterwards, so the test need not spell out the rows
    // that shop() did not insert itself.
    const QStringList rolesBefore = column("select DBROLE_ID, ACTION, KIND from ROLEPERM where TABLE_NAME = 'ORDERS' "
                                           "order by 1, 2");
    TTableStruct *alter = describe(version(2), QStringLiteral("ORDERS"), uaAlter);
    // The new name is what forces the copy: the type and size repeat what the table already has.
    field(alter, QStringLiteral("TITLE"), dtString, 40, uaAlter)->NewName = QStringLiteral("CAPTION");
    // Marked after shop(), so copied() judges the statements of this alteration alone.
    const qsizetype from = mark();

    alter->DBVersion()->Execute();

    EXPECT_TRUE(copied(from));
    // Every row, the renamed column's values under its new name.
    EXPECT_EQ(column("select ORDERS_ID, CAPTION, AMOUNT from ORDERS order by 1"),
              (QStringList{"1|order 1|1", "2|order 2|2", "3|order 3|3"}));
    EXPECT_EQ(columnsOf(QStringLiteral("ORDERS")), (QStringList{"ORDERS_ID", "CAPTION", "AMOUNT"}));
    EXPECT_EQ(column("select FIELD_NAME from METAFIELD where TABLE_NAME = 'ORDERS' and FIELD_NAME not like 'KRN%' "
                     "order by ORD"),
              (QStringList{"ORDERS_ID", "CAPTION", "AMOUNT"}));
    EXPECT_TRUE(exists(QStringLiteral("PK_ORDERS")));
    // No copy behind.
    EXPECT_EQ(count("select count(*) from sysobjects where name like '%TEMP%'"), 0);
    // The copy must leave the kernel's own tables as well as the server's catalogue, since a
    // leftover row would describe a table that does not exist.
    EXPECT_EQ(count("select count(*) from METATABLE where TABLE_NAME like '%TEMP%'"), 0);
    EXPECT_EQ(count("select count(*) from TABLELINK where PARENT like '%TEMP%' or CHILD like '%TEMP%'"), 0);
    // The hand-written trigger, its text whole, on the table and working.
    EXPECT_EQ(definition("trORDERS_audit"), auditTrigger(QStringLiteral("ORDERS")));
    // An update fires the audit trigger, which is declared for update.
    exec("update ORDERS set CAPTION = 'changed' where ORDERS_ID = 3");
    // The result is the single id 3, so filling the rebuilt table logged no other order. The
    // distinct leaves open how often the update fired the trigger.
    EXPECT_EQ(column("select distinct ORDERS_ID from ORDERS_LOG"), QStringList{"3"});
    // The child's link with its kind, action and text, and its cascade.
    EXPECT_EQ(column("select KEY_FIELDS, REF_FIELDS, DEL_ACT, KIND, CUSTOM from TABLELINK where PARENT = 'ORDERS' and "
                     "CHILD = 'ORDER_LINES'"),
              QStringList{"ORDERS_ID|ORDERS_ID|C|R|Label=Order"});
    exec("delete ORDERS where ORDERS_ID = 1");
    EXPECT_EQ(column("select ORDER_LINES_ID from ORDER_LINES"), QStringList{"11"});
    EXPECT_EQ(count("select count(*) from ORDER_LINES where ORDERS_ID = 2"), 1);
    // The role permissions: the rows and what the server was told.
    EXPECT_EQ(column("select DBROLE_ID, ACTION, KIND from ROLEPERM where TABLE_NAME = 'ORDERS' order by 1, 2"),
              rolesBefore);
    // The server ties permissions to the object, so a table built anew has them only if they are
    // granted again. Matching ROLEPERM rows alone would not show that.
    EXPECT_EQ(column("select p.permission_name, p.state_desc from sys.database_permissions p join "
                     "sys.database_principals u on u.principal_id = p.grantee_principal_id "
                     "where u.name = 'CLERKS' and p.major_id = object_id('ORDERS') order by 1"),
              (QStringList{"DELETE|DENY", "SELECT|GRANT"}));
    EXPECT_EQ(value("select VERSION from VERSION where MODULE = 'Shop'").toInt(), 2);
}

// Within a run, the links a rebuild moves to its copy and back are kept as
// the database ends with them, and the cascade the parent's trigger was
// generated from them works.
TEST_F(StructApply, ARebuildInARunLeavesTheKeptLinksAsTheDatabaseHasThem)
{
    shop();
    // The run cache is available while this scope object lives, so it is opened after shop() and
    // stays open for the rest of the test.
    const TRunCacheScope run(&access);
    TRunCache *cache = access.RunCache();
    ASSERT_NE(cache, nullptr);
    // Asks the cache on every call and formats its rows like stored(), so the two lists can be
    // compared directly before and after the rebuild.
    const auto kept = [&] {
        QStringList out;
        for (const TRunLinkRow &l : cache->ChildLinks(&access, QStringLiteral("ORDER_LINES")))
            out << l.Parent.trimmed() + QLatin1Char('|') + l.KeyFields.trimmed();
        return out;
    };
    const auto stored = [&] { return column("select PARENT, KEY_FIELDS from TABLELINK where CHILD = 'ORDER_LINES'"); };
    // The comparison before the change also makes the cache answer for ORDER_LINES while the old
    // links stand. The later one then tests rows kept across the rebuild, not a first request made
    // after it.
    ASSERT_EQ(kept(), stored());
    ASSERT_TRUE(stored().contains(QStringLiteral("ORDERS|ORDERS_ID")));
    TTableStruct *alter = describe(version(2), QStringLiteral("ORDERS"), uaAlter);
    field(alter, QStringLiteral("TITLE"), dtString, 40, uaAlter)->NewName = QStringLiteral("CAPTION");
    const qsizetype from = mark();
    alter->DBVersion()->Execute();
    // Without a copy no links would have moved and the comparison below would prove nothing.
    ASSERT_TRUE(copied(from));
    EXPECT_EQ(kept(), stored());
    exec("delete ORDERS where ORDERS_ID = 1");
    EXPECT_EQ(column("select ORDER_LINES_ID from ORDER_LINES"), QStringList{"11"});
}

// Within a run an alter's load keeps what the catalogue holds of the table
// as a read of it gives it (its columns, the status of every index), so the
// probes of the apply read it no more; the alter adds only what is missing.
TEST_F(StructApply, WithinARunAnAltersLoadKeepsTheTablesCatalogueAsTheServerHasIt)
{
    shop();
    // Created by plain SQL, so no description knows this index; the kept catalogue can have it
    // only from the server.
    exec("create index idxORDERS_TITLE on ORDERS(TITLE)");
    const TRunCacheScope run(&access);
    TRunCache *cache = access.RunCache();
    ASSERT_NE(cache, nullptr);
    // Nothing is kept for ORDERS before the load, so what is found afterwards was put there by
    // LoadTableStruct.
    ASSERT_EQ(cache->Catalogue(QStringLiteral("ORDERS")), nullptr);
    TTableStruct *alter = describe(version(2), QStringLiteral("ORDERS"), uaAlter);
    field(alter, QStringLiteral("NOTE"), dtString, 20);
    {
        // The engine is gone at the end of this block: what is examined next belongs to the cache,
        // not to the engine.
        TTableStructEngine engine;
        engine.Unattended = true;
        engine.LoadTableStruct(alter);
    }
    const TRunTableCatalogue *kept = cache->Catalogue(QStringLiteral("ORDERS"));
    ASSERT_NE(kept, nullptr);
    QStringList columns(kept->Columns.cbegin(), kept->Columns.cend());
    // Both sides are sorted because the order of the kept columns and indexes need not be that of
    // the query.
    columns.sort();
    QStringList indexes;
    for (auto it = kept->IndexStatus.cbegin(); it != kept->IndexStatus.cend(); ++it)
        indexes << it.key() + QLatin1Char('|') + QString::number(it.value());
    indexes.sort();
    // The cache keeps names in upper case, so the query converts them as well: idxORDERS_TITLE is
    // compared as IDXORDERS_TITLE.
    QStringList readColumns = column("select upper(name) from syscolumns where id = object_id('ORDERS')");
    readColumns.sort();
    QStringList readIndexes = column("select upper(name), status from sysindexes where id = object_id('ORDERS')");
    readIndexes.sort();
    EXPECT_EQ(columns, readColumns);
    EXPECT_EQ(indexes, readIndexes);
    // Guards against two equal lists that both lack the index, for which the comparison above
    // would pass.
    EXPECT_TRUE(std::any_of(indexes.cbegin(), indexes.cend(),
                            [](const QString &i) { return i.startsWith(QLatin1String("IDXORDERS_TITLE|")); }))
        << qPrintable(indexes.join(QLatin1Char(' ')));

    // Marked after the load, so the counts below cover the apply alone: no catalogue probe, and a
    // single added column.
    const qsizetype from = mark();
    alter->DBVersion()->Execute();
    EXPECT_EQ(journalCount(QStringLiteral("select 'C' as KIND"), from), 0);
    EXPECT_EQ(journalCount(QStringLiteral("alter table ORDERS add"), from), 1);
    EXPECT_TRUE(column("select name from syscolumns where id = object_id('ORDERS')").contains(QStringLiteral("NOTE")));
}

// Within a run the field order is written where the columns may have moved:
// a new table's rows go with it, an added column or a column the run's own
// SQL added syncs it, an index or a change of the rows' other columns does
// not.  The rows' ORD is the columns' order all along.
TEST_F(StructApply, WithinARunTheFieldOrderIsWrittenOnlyWhereTheColumnsMayHaveMoved)
{
    // Opened before shop(), so the creation of the tables already happens within the run.
    const TRunCacheScope run(&access);
    // Counts the METAFIELD rows whose ORD is null or differs from the server's colorder for the
    // same table and column. 0 means that the stored order is right.
    const auto misplaced = [&] {
        return count("select count(*) from METAFIELD MF, syscolumns c where c.id = object_id(MF.TABLE_NAME) and "
                     "c.name = MF.FIELD_NAME and (MF.ORD is null or MF.ORD <> c.colorder)");
    };
    const auto syncs = [&](qsizetype from) { return journalCount(QStringLiteral("update METAFIELD set ORD"), from); };
    qsizetype from = mark();
    shop();
    EXPECT_EQ(syncs(from), 0);
    // Equal counts show that the columns of ORDERS have rows with an order, including those the
    // kernel adds. misplaced() joins the two tables and would not notice a column without a row.
    EXPECT_EQ(count("select count(*) from METAFIELD where TABLE_NAME = 'ORDERS' and ORD is not null"),
              count("select count(*) from syscolumns where id = object_id('ORDERS')"));
    EXPECT_EQ(misplaced(), 0);

    // Applies one change to ORDERS as the given version and returns how many order updates it
    // sent. The order is checked on each call, so a skipped sync that was needed fails here with
    // the version number.
    const auto apply = [&](int number, const std::function<void(TTableStruct *)> &change) {
        TTableStruct *alter = describe(version(number), QStringLiteral("ORDERS"), uaAlter);
        change(alter);
        const qsizetype m = mark();
        alter->DBVersion()->Execute();
        EXPECT_EQ(misplaced(), 0) << number;
        return syncs(m);
    };
    // NOTE is added, so the order is synced once.
    EXPECT_EQ(apply(2, [](TTableStruct *t) { field(t, QStringLiteral("NOTE"), dtString, 20); }), 1);
    EXPECT_EQ(apply(3, [](TTableStruct *t) {
                  TIndexItem *x = t->Indexes->Add();
                  x->Name = QStringLiteral("idxORDERS_NOTE");
                  x->IndexFields = QStringLiteral("NOTE");
              }),
              0);
    // Changes just the field's custom text, so its METAFIELD row is written but the column stays
    // put and no sync follows.
    EXPECT_EQ(apply(4, [](TTableStruct *t) {
                  field(t, QStringLiteral("NOTE"), dtString, 20, uaAlter)->Custom->Add(QStringLiteral("Label=Note"));
              }),
              0);
    // A column's type altered keeps its place.
    const qsizetype widened = mark();
    EXPECT_EQ(apply(5, [](TTableStruct *t) { field(t, QStringLiteral("TITLE"), dtString, 60, uaAlter); }), 0);
    // Proves that the widening from 40 to 60 did reach the server; otherwise the 0 above could
    // come from a change that was never sent.
    EXPECT_GT(journalCount(QStringLiteral("alter column"), widened), 0);
    // The run's own SQL adds a column and its row.
    exec("alter table ORDERS add EXTRA int null");
    // The row is inserted without ORD, so the stored order is incomplete until the next apply.
    exec(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, DATATYPE) values('ORDERS', 'EXTRA', %1)")
             .arg(int(dtInteger)));
    // The description itself touches only the table's custom text. The one sync is due to EXTRA,
    // added by the two statements above.
    EXPECT_EQ(apply(6, [](TTableStruct *t) { t->Custom->Add(QStringLiteral("Label=Orders")); }), 1);
    EXPECT_EQ(text("select ORD from METAFIELD where TABLE_NAME = 'ORDERS' and FIELD_NAME = 'EXTRA'"),
              text("select colorder from syscolumns where id = object_id('ORDERS') and name = 'EXTRA'"));
    // A column moved: the copy's columns are the table's.
    apply(7, [](TTableStruct *t) { t->FieldsOrder = QStringLiteral("ORDERS_ID,AMOUNT,TITLE"); });
}

TEST_F(StructApply, OnlyRenamesAndMovesGoThroughACopy)
{
    shop();
    // A column added at the end: in place.
    TTableStruct *add = describe(version(2), QStringLiteral("ORDERS"), uaAlter);
    // A new column without FieldsOrder goes to the end, which the server can do with a plain alter
    // table.
    field(add, QStringLiteral("NOTE"), dtString, 20);
    qsizetype from = mark();
    add->DBVersion()->Execute();
    EXPECT_FALSE(copied(from));
    EXPECT_EQ(columnsOf(QStringLiteral("ORDERS")), (QStringList{"ORDERS_ID", "TITLE", "AMOUNT", "NOTE"}));
    // The key is the same: the child is left alone.
    EXPECT_EQ(journalCount(QStringLiteral("trigger tI_ORDER_LINES"), from), 0);

    // A column moved: through a copy, the rows kept.
    TTableStruct *move = describe(version(3), QStringLiteral("ORDERS"), uaAlter);
    // NOTE is not listed, and the expected result has it after the listed columns: a column left
    // out of FieldsOrder is not lost.
    move->FieldsOrder = QStringLiteral("ORDERS_ID,AMOUNT,TITLE");
    from = mark();
    move->DBVersion()->Execute();
    EXPECT_TRUE(copied(from));
    // A rebuild moves the child's links to the copy and back, so its triggers are generated again
    // even though the key is unchanged.
    EXPECT_GT(journalCount(QStringLiteral("trigger tI_ORDER_LINES"), from), 0);
    EXPECT_EQ(columnsOf(QStringLiteral("ORDERS")), (QStringList{"ORDERS_ID", "AMOUNT", "TITLE", "NOTE"}));
    EXPECT_EQ(column("select TITLE from ORDERS where ORDERS_ID = 2"), QStringList{"order 2"});
    EXPECT_EQ(definition("trORDERS_audit"), auditTrigger(QStringLiteral("ORDERS")));
}

TEST_F(StructApply, NewFlagsOfARebuildStartFalse)
{
    // Runs the whole sequence with the flag off and on. It decides how dtBoolean is stored; dtBit
    // reads the same in both passes.
    for (const int booleanChar : {0, 1}) {
        SCOPED_TRACE(booleanChar);
        // Deletes first so that one setting remains, and comes before the version run that has to
        // use it.
        exec(QStringLiteral("delete _KRN_SYS_FLAGS insert _KRN_SYS_FLAGS values('USE_BOOLEAN_CHAR', %1)")
                 .arg(booleanChar));
        const QString table = QStringLiteral("FLAGS%1").arg(booleanChar);
        // The formulas keep version names apart in the shared module: flag 0 uses versions 10 and
        // 11, flag 1 uses 12 and 13.
        simpleTable(version(10 + 2 * booleanChar), table)->DBVersion()->Execute();
        exec(QStringLiteral("insert %1(%1_ID, TITLE) values(1, 'a')").arg(table));
        TTableStruct *alter = describe(version(11 + 2 * booleanChar), table, uaAlter);
        // The rename forces a copy, so the two new flags must get their values while the existing
        // row is carried over, not through a separate alter table.
        field(alter, QStringLiteral("TITLE"), dtString, 40, uaAlter)->NewName = QStringLiteral("NAME");
        field(alter, QStringLiteral("DONE"), dtBoolean);
        field(alter, QStringLiteral("CHECKED"), dtBit);
        alter->DBVersion()->Execute();
        // With the flag at 1, DONE is a character column and holds F; with 0 it reads False.
        // Neither flag may come out empty for the old row.
        EXPECT_EQ(column(QStringLiteral("select NAME, DONE, CHECKED from %1").arg(table)),
                  QStringList{booleanChar ? QStringLiteral("a|F|False") : QStringLiteral("a|False|False")});
    }
}

TEST_F(StructApply, TablesSharingTheirFirst25CharactersRebuildOneAfterTheOther)
{
    const QString a = QStringLiteral("PATIENT_VISIT_DOCUMENT_SCANS_A"),
                  b = QStringLiteral("PATIENT_VISIT_DOCUMENT_SCANS_B");
    // A table already carries the name that both copies would take.
    const QString taken = QStringLiteral("PATIENT_VISIT_DOCUMENT_SC_TEMP");
    // Checks the premise. The first 25 characters are PATIENT_VISIT_DOCUMENT_SC, and "_TEMP"
    // brings the name to 30, the size of TABLE_NAME.
    ASSERT_EQ(TTableStructEngine::GetCopyTableName(a), taken);
    TDBVersion *v1 = version(1);
    // The key is given as ID for all three, since these names already fill 30 characters.
    for (const QString &t : {a, b, taken})
        simpleTable(v1, t, QStringLiteral("ID"));
    v1->Execute();
    // Stores the table's own name as its row's title, so rows that ended up in the wrong table
    // would be noticed.
    for (const QString &t : {a, b, taken})
        exec(QStringLiteral("insert %1(ID, TITLE) values(1, %2)").arg(t, SqlStr(t)));

    TDBVersion *v2 = version(2);
    for (const QString &t : {a, b})
        field(describe(v2, t, uaAlter), QStringLiteral("TITLE"), dtString, 40, uaAlter)->NewName =
            QStringLiteral("NAME");
    const qsizetype from = mark();
    v2->Execute();

    // As the usual copy name is taken, the name is cut to 24 characters and "_TEMP1" added, again
    // 30 in all. Both tables use it, which works because the first copy is gone before the second
    // is made.
    EXPECT_EQ(journalCount(QStringLiteral("insert into PATIENT_VISIT_DOCUMENT_S_TEMP1("), from), 2);
    for (const QString &t : {a, b})
        EXPECT_EQ(column(QStringLiteral("select NAME from %1").arg(t)), QStringList{t});
    // The table that happens to be named like a copy must keep its row and its column name.
    EXPECT_EQ(column(QStringLiteral("select TITLE from %1").arg(taken)), QStringList{taken});
    // Two of the nine rows are the described ID and TITLE; the other seven come with the table's
    // creation.
    EXPECT_EQ(count(QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = %1").arg(SqlStr(taken))), 9);
    EXPECT_FALSE(exists(QStringLiteral("PATIENT_VISIT_DOCUMENT_S_TEMP1")));
}

// A declared index separates its columns by "," or ";" alike (the
// descriptions of the class library write ";"), also on a column the same
// description adds, unique or not; the creates declared again send
// nothing (an index of the name is there).
TEST_F(StructApply, IndexColumnsSeparatedByCommasOrSemicolons)
{
    // One index declaration together with what the catalogue must show for it. The same name may
    // appear twice, the later entry being an alteration of the earlier one.
    struct Case
    {
        int version;
        const char *name, *fields;
        bool unique;
        TUpgradeAction action;
        const char *catalogue; // unique (2) or not (0) and the columns in order
    };
    // The expected texts follow the query below: the unique bit and up to three columns. "C; A,B"
    // mixes both separators and a blank and gives "2|C|A|B"; an index of two columns ends in "|"
    // because its third cell is empty.
    const Case cases[] = {
        {1, "idxComma", "A,B", false, uaCreate, "0|A|B|"},
        {1, "idxSemicolon", "A;B", true, uaCreate, "2|A|B|"},
        {1, "idxMixed", "C; A,B", true, uaCreate, "2|C|A|B"},
        {1, "idxBlanks", " B ; C ", false, uaCreate, "0|B|C|"},
        {2, "idxNewColumn", "D;A", true, uaCreate, "2|D|A|"},
        {2, "idxComma", "B;A", false, uaAlter, "0|B|A|"},
    };
    // Version 3 declares the items of version 1 again.
    const auto declare = [&](int number) {
        // Number 1 creates DOCS, number 2 adds D with the indexes that need it, and number 3
        // alters the table with the items of number 1.
        TDBVersion *v = version(number);
        TTableStruct *ts = number == 1 ? simpleTable(v, QStringLiteral("DOCS")) : describe(v, QStringLiteral("DOCS"), uaAlter);
        // A list that outlives the loop (an initializer list chosen by ?: does not).
        const QStringList columns = number == 2 ? QStringList{QStringLiteral("D")}
                                                : QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        for (const QString &c : columns)
            field(ts, c, dtInteger);
        for (const Case &c : cases) {
            // Numbers 1 and 3 both select the cases marked 1; number 2 selects those marked 2.
            if (c.version != (number == 2 ? 2 : 1))
                continue;
            TIndexItem *i = ts->Indexes->Add();
            i->Name = QLatin1String(c.name);
            i->IndexFields = QLatin1String(c.fields);
            i->UpgradeAction = c.action;
            if (c.unique)
                i->Options = {idxUnique};
        }
        return v;
    };
    declare(1)->Execute();
    declare(2)->Execute();
    // Filled in the order of the cases, so a later entry replaces an earlier one: idxComma is
    // first "0|A|B|" and then "0|B|A|".
    QMap<QString, QString> expected; // what the last declaration of each name gives
    for (const Case &c : cases)
        expected[QLatin1String(c.name)] = QLatin1String(c.catalogue);
    for (auto e = expected.cbegin(); e != expected.cend(); ++e)
        EXPECT_EQ(column(QStringLiteral("select si.status & 2, index_col('DOCS', si.indid, 1), index_col('DOCS', "
                                        "si.indid, 2), index_col('DOCS', si.indid, 3) from sysindexes si where si.id = "
                                        "object_id('DOCS') and si.name = %1")
                             .arg(SqlStr(e.key()))),
                  QStringList{e.value()})
            << e.key().toStdString();
    // A duplicate of the unique columns is refused.
    exec("insert DOCS(DOCS_ID, A, B, C, D) values(1, 1, 2, 3, 4)");
    // A = 1 and B = 2 repeat, so idxSemicolon refuses the row. The other unique indexes would let
    // it in: idxMixed sees C = 5 instead of 3 and idxNewColumn sees D = 6 instead of 4. Had the
    // semicolon been misread, the insert would pass.
    EXPECT_ANY_THROW(exec("insert DOCS(DOCS_ID, A, B, C, D) values(2, 1, 2, 5, 6)"));

    const qsizetype from = mark();
    declare(3)->Execute();
    // Version 3 declares idxComma as "A,B" while the table now has it as B, A. A create compares
    // the name alone, so not even this difference sends a statement.
    EXPECT_EQ(kernel_db::JournalStarting(*db, {QStringLiteral("create"), QStringLiteral("drop"), QStringLiteral("alter")}, from),
              QStringList());
}

TEST_F(StructApply, AFailureAfterARebuildLeavesTheTableAsItWas)
{
    shop();
    TDBVersion *v2 = version(2);
    // The rename makes ORDERS go through a complete rebuild before the second table fails, so the
    // rollback has to undo dropped, created and renamed objects.
    field(describe(v2, QStringLiteral("ORDERS"), uaAlter), QStringLiteral("TITLE"), dtString, 40, uaAlter)->NewName =
        QStringLiteral("CAPTION");
    TTableStruct *bad = simpleTable(v2, QStringLiteral("BROKEN"));
    // Breaks the key of the second table, which is applied after ORDERS.
    bad->Indexes->GetItem(0)->IndexFields = QStringLiteral("NO_SUCH_COLUMN");

    const QString error = errorOf([&] { v2->Execute(); });

    EXPECT_TRUE(error.startsWith(QStringLiteral("Table: BROKEN. "))) << qPrintable(error);
    EXPECT_EQ(columnsOf(QStringLiteral("ORDERS")), (QStringList{"ORDERS_ID", "TITLE", "AMOUNT"}));
    EXPECT_EQ(count("select count(*) from ORDERS"), 3);
    EXPECT_EQ(count("select count(*) from sysobjects where name like '%TEMP%' or name = 'BROKEN'"), 0);
    EXPECT_TRUE(exists(QStringLiteral("trORDERS_audit")));
    // The same six permission rows as before the run.
    EXPECT_EQ(count("select count(*) from ROLEPERM where TABLE_NAME = 'ORDERS'"), 6);
    EXPECT_EQ(count("select count(*) from VERSION"), 1);
}

TEST_F(StructApply, ARenamedTableKeepsItsTriggerChildrenAndCascade)
{
    shop();
    // With this table present and ORDERS listed in it, a rename depends on the logged-in user.
    exec("create table editor_tables(editor_tables_id int, table_name varchar(30))");
    exec("insert editor_tables values(1, 'ORDERS')");
    TTableStruct *rename = describe(version(2), QStringLiteral("ORDERS"), uaAlter);
    rename->NewName = QStringLiteral("PURCHASES");

    // Without a logged-in user a table the editor lists keeps its name.
    const qsizetype from = mark();
    EXPECT_EQ(errorOf([&] { rename->DBVersion()->Execute(); }),
              QStringLiteral("Table: ORDERS. You can rename this table only in Tessaron."));
    // The refusal comes before any write that mentions ORDERS, so it does not depend on the
    // rollback.
    EXPECT_TRUE(writes(from).filter(QStringLiteral("ORDERS")).isEmpty());

    // The same description is run again, so a refused run must leave it usable.
    access.UserID = 7;
    rename->DBVersion()->Execute();
    EXPECT_FALSE(exists(QStringLiteral("ORDERS")));
    EXPECT_EQ(count("select count(*) from PURCHASES"), 3);
    // The trigger follows the table: its own name and ORDERS_LOG stay.
    EXPECT_EQ(definition("trORDERS_audit"), auditTrigger(QStringLiteral("PURCHASES")));
    // Just the table is renamed: the key column is still ORDERS_ID. The link to RM_DATABASES is
    // left out because this test is not about it.
    EXPECT_EQ(
        column("select PARENT, KEY_FIELDS from TABLELINK where CHILD = 'ORDER_LINES' and PARENT <> 'RM_DATABASES'"),
        QStringList{"PURCHASES|ORDERS_ID"});
    EXPECT_EQ(count("select count(*) from ROLEPERM where TABLE_NAME = 'PURCHASES'"), 6);
    exec("delete PURCHASES where ORDERS_ID = 2");
    EXPECT_EQ(column("select ORDER_LINES_ID from ORDER_LINES"), QStringList{"10"});
    // The audit trigger answers updates, so neither the rename nor the delete may leave a row in
    // its log.
    EXPECT_EQ(column("select ORDERS_ID from ORDERS_LOG"), QStringList{});
}

TEST_F(StructApply, ARenameWithARenamedColumnBuildsTheCopyUnderTheNewName)
{
    shop();
    TTableStruct *alter = describe(version(2), QStringLiteral("ORDERS"), uaAlter);
    alter->NewName = QStringLiteral("PURCHASES");
    field(alter, QStringLiteral("TITLE"), dtString, 40, uaAlter)->NewName = QStringLiteral("CAPTION");
    // A table of that name (even an empty one) is not replaced.
    exec("create table PURCHASES(ID int null)");
    EXPECT_EQ(errorOf([&] { alter->DBVersion()->Execute(); }),
              QStringLiteral("Table: ORDERS. Table ORDERS cannot be renamed to PURCHASES: that name is taken."));
    // The table in the way keeps its own single column, so it was neither dropped nor filled.
    EXPECT_EQ(columnsOf(QStringLiteral("PURCHASES")), QStringList{"ID"});
    exec("drop table PURCHASES");

    const qsizetype from = mark();
    alter->DBVersion()->Execute();

    // The copy is created under the final name at once, so there is no _TEMP table and copied() is
    // false although the rows did move.
    EXPECT_EQ(journalCount(QStringLiteral("insert into PURCHASES("), from), 1);
    EXPECT_FALSE(copied(from));
    EXPECT_FALSE(exists(QStringLiteral("ORDERS")));
    EXPECT_EQ(column("select CAPTION from PURCHASES where ORDERS_ID = 3"), QStringList{"order 3"});
    EXPECT_EQ(definition("trORDERS_audit"), auditTrigger(QStringLiteral("PURCHASES")));
    EXPECT_EQ(column("select PARENT from TABLELINK where CHILD = 'ORDER_LINES' and PARENT <> 'RM_DATABASES'"),
              QStringList{"PURCHASES"});
    EXPECT_EQ(column("select p.permission_name, p.state_desc from sys.database_permissions p join "
                     "sys.database_principals u on u.principal_id = p.grantee_principal_id "
                     "where u.name = 'CLERKS' and p.major_id = object_id('PURCHASES') order by 1"),
              (QStringList{"DELETE|DENY", "SELECT|GRANT"}));
    exec("delete PURCHASES where ORDERS_ID = 1");
    EXPECT_EQ(column("select ORDER_LINES_ID from ORDER_LINES"), QStringList{"11"});
}

TEST_F(StructApply, TheChildrenFollowTheKey)
{
    shop();
    // The key column renamed: the children's links point at the new key.
    TTableStruct *rename = describe(version(2), QStringLiteral("ORDERS"), uaAlter);
    // The new name applies to the parent's column. The child's referencing column keeps the name
    // ORDERS_ID, so the link below reads ORDER_NO on the parent's side and ORDERS_ID on the
    // child's.
    field(rename, QStringLiteral("ORDERS_ID"), dtInteger, 0, uaAlter)->NewName = QStringLiteral("ORDER_NO");
    rename->Fields->GetItem(0)->Options = {foRequired};
    rename->DBVersion()->Execute();
    EXPECT_EQ(column("select KEY_FIELDS, REF_FIELDS from TABLELINK where CHILD = 'ORDER_LINES' and PARENT = 'ORDERS'"),
              QStringList{"ORDER_NO|ORDERS_ID"});
    EXPECT_EQ(text("select KEY_FIELDS from METATABLE where TABLE_NAME = 'ORDERS'"), QStringLiteral("ORDER_NO"));
    exec("delete ORDERS where ORDER_NO = 2");
    EXPECT_EQ(column("select ORDER_LINES_ID from ORDER_LINES"), QStringList{"10"});

    // A key of two columns: the children's referencing columns and links go.
    TTableStruct *widen = describe(version(3), QStringLiteral("ORDERS"), uaAlter);
    // Replaces the existing key by one of two columns. A link through a single child column can no
    // longer identify an order.
    TIndexItem *key = widen->Indexes->Add();
    key->Name = QStringLiteral("PRIMARY KEY");
    key->IndexFields = QStringLiteral("ORDER_NO,TITLE");
    key->Options = {idxPrimary};
    key->UpgradeAction = uaAlter;
    // A primary key column must not allow nulls, so TITLE is made required in the same
    // description.
    field(widen, QStringLiteral("TITLE"), dtString, 40, uaAlter)->Options = {foRequired};
    widen->DBVersion()->Execute();
    EXPECT_EQ(count("select count(*) from TABLELINK where PARENT = 'ORDERS'"), 0);
    EXPECT_EQ(columnsOf(QStringLiteral("ORDER_LINES")), (QStringList{"ORDER_LINES_ID", "TITLE"}));
    EXPECT_EQ(count("select count(*) from ORDER_LINES"), 1);
}

// An alteration that changes the replication flag stores every trigger
// part again: the parts it does not declare keep their stored text, a part
// it declares replaces its kind's.
TEST_F(StructApply, AReplicationChangeKeepsTheTriggerPartsNotDeclared)
{
    // Builds its own ORDERS without the audit trigger, so the rows in ORDERS_LOG come from the
    // declared trigger parts alone.
    TDBVersion *v1 = version(1);
    TTableStruct *created = simpleTable(v1, QStringLiteral("ORDERS"));
    created->Replication = true;
    created->InsertHead->SetText(QStringLiteral("@n int"));
    created->InsertBody->SetText(QStringLiteral("insert ORDERS_LOG select ORDERS_ID from inserted"));
    // The offsets tell the triggers apart in the log: the insert part writes the plain id, the
    // update part the id + 100 and the delete part the id + 200.
    created->UpdateBody->SetText(QStringLiteral("insert ORDERS_LOG select ORDERS_ID + 100 from inserted"));
    v1->Execute();
    TDBVersion *v2 = version(2);
    TTableStruct *altered = describe(v2, QStringLiteral("ORDERS"), uaAlter);
    altered->DeleteBody->SetText(QStringLiteral("insert ORDERS_LOG select ORDERS_ID + 200 from deleted"));
    // The new description leaves the flag at its default, false, while the table was created with
    // true. This difference is the replication change under test.
    ASSERT_FALSE(altered->Replication);
    v2->Execute();
    // The head, the insert body and the update body come from version 1, the delete body from
    // version 2, and the flag is now off.
    EXPECT_EQ(column(QStringLiteral("select INSERT_HEAD, INSERT_BODY, UPDATE_BODY, DELETE_BODY, REPL from METATABLE "
                                    "where TABLE_NAME = 'ORDERS'")),
              QStringList{QStringLiteral("@n int|insert ORDERS_LOG select ORDERS_ID from inserted|"
                                         "insert ORDERS_LOG select ORDERS_ID + 100 from inserted|"
                                         "insert ORDERS_LOG select ORDERS_ID + 200 from deleted|False")});
    exec("insert ORDERS(ORDERS_ID, TITLE) values(1, 'one')");
    exec("delete ORDERS");
    // Looks at the lowest value alone, so further entries from the update part would not disturb
    // the check. 1 shows that the kept insert part ran.
    EXPECT_EQ(column(QStringLiteral("select ORDERS_ID from ORDERS_LOG order by ORDERS_ID")).mid(0, 1),
              QStringList{QStringLiteral("1")});
    // 1 + 200: the delete body declared by version 2 ran for the deleted order.
    EXPECT_TRUE(column(QStringLiteral("select ORDERS_ID from ORDERS_LOG")).contains(QStringLiteral("201")));
}

TEST_F(StructApply, ADroppedTableTakesTheChildrenLinksAlong)
{
    shop();
    TDBVersion *v2 = version(2);
    describe(v2, QStringLiteral("ORDERS"), uaDrop);
    v2->Execute();

    EXPECT_FALSE(exists(QStringLiteral("ORDERS")));
    EXPECT_FALSE(exists(QStringLiteral("trORDERS_audit")));
    EXPECT_EQ(count("select count(*) from METATABLE where TABLE_NAME = 'ORDERS'"), 0);
    EXPECT_EQ(count("select count(*) from TABLELINK where PARENT = 'ORDERS' or CHILD = 'ORDERS'"), 0);
    EXPECT_EQ(count("select count(*) from ROLEPERM where TABLE_NAME = 'ORDERS'"), 0);
    // The child keeps its column and rows, and takes rows without a master.
    EXPECT_EQ(columnsOf(QStringLiteral("ORDER_LINES")), (QStringList{"ORDER_LINES_ID", "TITLE", "ORDERS_ID"}));
    // There is no order 99, so this insert passes only if the child's triggers no longer look for
    // a master.
    exec("insert ORDER_LINES(ORDER_LINES_ID, ORDERS_ID) values(12, 99)");
    EXPECT_EQ(count("select count(*) from ORDER_LINES"), 3);
}

// Calls static functions of the engine, so it needs neither the fixture nor a database.
TEST(StructApplyNames, TableNameInTriggerTextAndCopyNames)
{
    struct Case {
        const char *text, *expected;
    } cases[] = {
        {"on ORDERS for insert", "on PURCHASES for insert"},
        {"from ORDERS,ORDERS.ID ORDERS\tx ORDERS\r\nORDERS",
         "from PURCHASES,PURCHASES.ID PURCHASES\tx PURCHASES\r\nPURCHASES"},
        {"ORDERS_LOG ORDERSX orders ORDERS", "ORDERS_LOG ORDERSX orders PURCHASES"},
    };
    // The name is replaced as a whole word in its exact case, at the end of the text and next to a
    // comma, a dot or white space. ORDERS_LOG, ORDERSX and the lower-case orders stay.
    for (const Case &c : cases)
        EXPECT_EQ(TTableStructEngine::ReplaceTableName(QLatin1String(c.text), QStringLiteral("ORDERS"),
                                                       QStringLiteral("PURCHASES")),
                  QLatin1String(c.expected));
    // The same name (any case) or no new name: unchanged; a name is no pattern.
    EXPECT_EQ(TTableStructEngine::ReplaceTableName("on ORDERS ", "ORDERS", "orders"), QStringLiteral("on ORDERS "));
    EXPECT_EQ(TTableStructEngine::ReplaceTableName("on ORDERS ", "ORDERS", " "), QStringLiteral("on ORDERS "));
    // Read as a regular expression, "A." would match "AB" and the text would change.
    EXPECT_EQ(TTableStructEngine::ReplaceTableName("on AB ", "A.", "C"), QStringLiteral("on AB "));

    EXPECT_EQ(TTableStructEngine::GetCopyTableName("ORDERS"), QStringLiteral("ORDERS_TEMP"));
    // The first 25 letters, A to Y, and "_TEMP" make 30 characters. ORDERS above is short enough
    // to be kept whole.
    EXPECT_EQ(TTableStructEngine::GetCopyTableName("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"),
              QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY_TEMP"));
}

// A version's requests with a view name become views after its tables.
class VersionViews : public StructApply
{
protected:
    // Selects the key and the title of ORDERS. An empty view name makes a request that gives no
    // view. The component name takes its number from the counter that describe() uses, so both
    // kinds can share the module.
    TDBRequest *request(TDBVersion *v, const QString &viewName)
    {
        auto *r = new TDBRequest(&module);
        r->SetName(QStringLiteral("Request%1").arg(++described_));
        r->SetDBAccess(&access);
        r->SetDBVersion(v);
        r->ViewName = viewName;
        metafixture::AddFrom(r, QStringLiteral("ORDERS"), QStringLiteral("O"))->SetUpdates(true);
        metafixture::AddColumn(r, QStringLiteral("ORDERS_ID"), QStringLiteral("O"));
        metafixture::AddColumn(r, QStringLiteral("TITLE"), QStringLiteral("O"));
        return r;
    }
};

TEST_F(VersionViews, ViewsOfTheVersionsRequestsAreCreatedInItsTransaction)
{
    shop();
    access.LoadMetadata();
    TDBVersion *v2 = version(2);
    request(v2, QStringLiteral("ORDER_TITLES"));
    request(v2, QString());                            // no view name: no view
    request(version(3), QStringLiteral("OTHER_VIEW")); // another version's
    TStringList log;
    v2->SetOutputs(nullptr, nullptr, &log);
    v2->Execute();
    EXPECT_EQ(count("select count(*) from ORDER_TITLES"), 3);
    EXPECT_FALSE(exists(QStringLiteral("OTHER_VIEW")));
    // Version 2 has no table descriptions, so the one line for its view is the whole log.
    EXPECT_EQ(log.Text(), QStringLiteral("View ORDER_TITLES created.\r\n"));

    // A failing view rolls the version back and names the view.
    TDBVersion *v4 = version(4);
    // Tables come before views, so NEW_TABLE has already been created when the view fails, and its
    // absence afterwards proves the rollback.
    simpleTable(v4, QStringLiteral("NEW_TABLE"));
    TDBRequest *bad = request(v4, QStringLiteral("BAD_VIEW"));
    // Adds a third column, one that ORDERS does not have, to a request that is otherwise like the
    // working one above.
    metafixture::AddColumn(bad, QStringLiteral("NO_SUCH_COLUMN"), QStringLiteral("O"));
    const QString error = errorOf([&] { v4->Execute(); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error creating view BAD_VIEW. "))) << qPrintable(error);
    EXPECT_FALSE(exists(QStringLiteral("NEW_TABLE")));
    EXPECT_FALSE(exists(QStringLiteral("BAD_VIEW")));
    EXPECT_EQ(count("select count(*) from VERSION where VERSION = 4"), 0);
}

} // namespace test_structapply_cpp
