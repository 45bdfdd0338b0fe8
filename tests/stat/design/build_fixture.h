/*
 * Sets up small tables and a report query over them, so that a test can put a request together row
 * by row and check both its SQL and its result. Root() and Child() add table nodes, Field() and
 * Row() add select rows for them, and Build() turns the holder's datasets into a request that
 * Sql() and Rows() read. The helpers share the one query behind Holder(): they move its cursors,
 * switch filters off and leave them off. Nodes have to exist before their fields, and both before
 * Build().
 */
#pragma once
// The generator's fixture: the design fixture with PAYMENTS (money, a rate,
// a boolean and a memo) and rows of every table on the stand-in, a shared
// report header, and helpers that add tables, columns and rows, build the
// holder's request and read its compiled text and its rows.
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/stat/header/statreport.h"
#include "tests/stat/design/design_fixture.h"

#include <QtCore/QRegularExpression>

namespace build_fixture {

using design_fixture::DesignTest;
using TValues = QList<std::pair<const char *, QVariant>>;

using design_fixture::ReadBytes;

class BuildTest : public DesignTest
{
protected:
    void describe() override
    {
        // The link below starts from CLIENTS, which is not described here, so the base has to run
        // first.
        DesignTest::describe();
        // These types must fit the columns made by createPayments(). PAID is described as a
        // boolean whether it is stored as a bit or as a character.
        kernel_db::DescribeTable(access, QStringLiteral("PAYMENTS"), QStringLiteral("PAYMENTS_ID"),
                                 {{QStringLiteral("PAYMENTS_ID"), dtInteger},
                                  {QStringLiteral("CLIENTS_ID"), dtInteger},
                                  {QStringLiteral("AMOUNT"), dtMoney},
                                  {QStringLiteral("RATE"), dtCours},
                                  {QStringLiteral("PAID"), dtBoolean},
                                  {QStringLiteral("REMARK"), dtMemo}},
                                 QStringLiteral("Label=Payments"));
        kernel_db::DescribeLink(access, QStringLiteral("CLIENTS"), QStringLiteral("PAYMENTS"), QStringLiteral("CLIENTS_ID"),
                                QStringLiteral("CLIENTS_ID"));
    }
    void SetUp() override
    {
        DesignTest::SetUp();
        // The dialect's macros (%case, %coalesce) with no report macros.
        access.ExecSQL("create table META_MACRO(CODE varchar(30) not null, MACRO text null)");
        // Reads META_MACRO, so the table has to exist by now, even though it is empty.
        access.LoadMacros();
        access.ExecSQL("create table CLIENTS(CLIENTS_ID int not null primary key, CODE varchar(30) null, "
                       "NAME varchar(30) null, BIRTH datetime null, NOTE varchar(30) null)");
        // The birth date is written without separators, a form that T-SQL reads alike under any
        // date order setting. Cid has no items, visits or payments, so he shows whether a join
        // keeps clients without matching rows.
        access.ExecSQL("insert CLIENTS values(1, 'A1', 'Ann', '19800102', null) "
                       "insert CLIENTS values(2, 'B2', 'Bob', null, null) "
                       "insert CLIENTS values(3, 'C3', 'Cid', null, null)");
        access.ExecSQL("create table ITEMS(ITEMS_ID int not null primary key, CODE varchar(30) null, "
                       "CLIENTS_ID int null, PRICE money null)");
        access.ExecSQL("insert ITEMS values(100, 'X', 1, 5) insert ITEMS values(101, 'Y', 1, 7)");
        access.ExecSQL("create table VISITS(VISITS_ID int not null primary key, CLIENTS_ID int null, "
                       "ITEMS_ID int null, VISIT_DATE datetime null)");
        // Ann has two visits and Bob three. Visits 13 and 14 differ in their key alone, which
        // makes them useful for grouping and distinct rows.
        access.ExecSQL("insert VISITS values(10, 1, 100, null) insert VISITS values(11, 1, 101, null) "
                       "insert VISITS values(12, 2, 100, null) insert VISITS values(13, 2, 101, null) "
                       "insert VISITS values(14, 2, 101, null)");
        createPayments(false);
        TfStatQuery &h = Holder();
        // The name REP goes with the path that ReportFile() returns.
        h.SetHeader(CreateStatReport(QStringLiteral("REP"), QStringLiteral("Report"), 0, false, true, 0));
    }
    // Booleans as bits, or as the characters T and F.
    void createPayments(bool charBooleans)
    {
        // Dropping the old table first lets a test call this again to change how booleans are
        // stored.
        access.ExecSQL("if object_id('PAYMENTS') is not null drop table PAYMENTS");
        access.ExecSQL(QStringLiteral("create table PAYMENTS(PAYMENTS_ID int not null primary key, CLIENTS_ID int null, "
                                      "AMOUNT money null, RATE float null, PAID %1 null, REMARK text null)")
                           .arg(charBooleans ? QStringLiteral("char(1)") : QStringLiteral("bit")));
        // The quotes are part of the text, because it is placed into the insert statement as it
        // stands.
        const QString t = charBooleans ? QStringLiteral("'T'") : QStringLiteral("1");
        const QString f = charBooleans ? QStringLiteral("'F'") : QStringLiteral("0");
        // Client 1 has the amounts 10 and 20, client 2 has 5. The rates are 2, 0 and null, so a
        // calculation meets a zero and a missing value as well.
        access.ExecSQL(QStringLiteral("insert PAYMENTS values(1, 1, 10, 2, %1, 'a long remark') "
                                      "insert PAYMENTS values(2, 1, 20, 0, %2, 'short') "
                                      "insert PAYMENTS values(3, 2, 5, null, %1, null)")
                           .arg(t, f));
    }

    // No parent and no link make a root node; the number returned is what Child(), Field() and
    // SetTable() take. This overload would hide the base's Root() without arguments, which the
    // using declaration at the end of the class brings back.
    int Root(const QString &table) { return Holder().AddTable(table, 0, nullptr, false); }
    int Child(const QString &table, int parent, const QString &parentTable)
    {
        return Holder().AddTable(table, parent, Link(parentTable, table), false);
    }
    static void Set(TDataSet *ds, const TValues &values)
    {
        // Works on the current row, so the caller has to place the cursor first.
        ds->Edit();
        for (const auto &[name, v] : values)
            ds->FieldByName(QString::fromLatin1(name))->SetAsVariant(v);
        ds->Post();
    }
    void SetTable(int node, const TValues &values)
    {
        TfStatQuery &h = Holder();
        // A filter could hide the row of the node from Locate.
        h.TTables->SetFiltered(false);
        // A failed ASSERT leaves this helper but not the test that called it, which runs on marked
        // as failed.
        ASSERT_TRUE(h.TTables->Locate(QStringLiteral("NODE"), node, {}));
        Set(h.TTables, values);
    }
    // Adds one column of a node to the select rows and sets values on it.
    void Field(int node, const QString &name, const TValues &values = {})
    {
        TfStatQuery &h = Holder();
        // The node is selected and its fields are listed before the column is looked up, since the
        // lookup goes through that list.
        h.SelectedNode = node;
        h.FillAvailableFields(node);
        ASSERT_TRUE(h.TFields->Locate(QStringLiteral("NAME"), name, {})) << name.toStdString();
        // Replaces earlier marks with a single id, so that one row is added, as the count check
        // below requires.
        h.MarkedFields = {h.TFields->FieldByName(QStringLiteral("ID"))->AsInteger()};
        const int before = h.TSelect->RecordCount();
        h.AddSelectedFields();
        ASSERT_EQ(h.TSelect->RecordCount(), before + 1);
        h.TSelect->SetFiltered(false);
        // The new row is expected at the end, which is where the values are set.
        h.TSelect->Last();
        Set(h.TSelect, values);
    }
    // An expression or parameter row after the others.
    void Row(const QString &kind, const TValues &values) { RowOf(Holder(), kind, values); }
    // Takes the query as an argument, so it also serves one that is not the fixture's holder.
    static void RowOf(TfStatQuery &h, const QString &kind, const TValues &values)
    {
        h.TSelect->SetFiltered(false);
        h.TSelect->Last();
        // Continues the order of the last row: after 4 comes 5, and an empty set starts at 1.
        const int order = h.TSelect->IsEmpty() ? 1 : h.TSelect->FieldByName(QStringLiteral("ORDER"))->AsInteger() + 1;
        h.TSelect->Append();
        h.TSelect->FieldByName(QStringLiteral("ID"))->SetAsInteger(++h.FieldIDCounter);
        h.TSelect->FieldByName(QStringLiteral("KIND"))->SetAsString(kind);
        h.TSelect->FieldByName(QStringLiteral("ORDER"))->SetAsInteger(order);
        h.TSelect->FieldByName(QStringLiteral("VISIBLE"))->SetAsBoolean(true);
        h.TSelect->FieldByName(QStringLiteral("USE_IN_TEMP_TABLE_RESULT"))->SetAsBoolean(true);
        // Written after the defaults above, so a test can override them, for example to make a row
        // invisible.
        for (const auto &[name, v] : values)
            h.TSelect->FieldByName(QString::fromLatin1(name))->SetAsVariant(v);
        h.TSelect->Post();
    }
    TDBRequest &Build(bool enableAll = true)
    {
        TfStatQuery &h = Holder();
        // The reference returned is to the holder's own request, not to a copy.
        h.BuildRequest(h.Request, h.TFilters, enableAll);
        return *h.Request;
    }
    // The compiled text with every run of white space one blank.
    static QString Sql(TDBRequest &r)
    {
        // Marks the request as not compiled, so that changes made since the last call get into the
        // text.
        r.SetCompiled(false);
        static const QRegularExpression debugInfo(QStringLiteral("^/\\*.*?\\*/ "));
        // White space is reduced first: the pattern expects one blank after the comment, and its
        // dot does not match line breaks. It is tied to the start, so just a leading comment is
        // removed.
        return r.GetCompiledText().simplified().remove(debugInfo);
    }
    // The rows of the compiled request on the stand-in, cells joined by "|".
    static QStringList Rows(TDBRequest &r)
    {
        r.SetCompiled(false);
        r.CompileAndPrepare();
        TLightQuery *q = r.Query();
        // The query may still be open from preparing or an earlier call; closing it makes Open()
        // fetch the rows anew.
        q->Close();
        q->Open();
        QStringList out;
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList cells;
            // A null is written out as NULL, so it differs from an empty text: "1||NULL" has one
            // of each.
            for (int i = 0; i < q->GetFieldCount(); ++i)
                cells << (q->GetField(i)->IsNull() ? QStringLiteral("NULL") : q->GetField(i)->AsString());
            out << cells.join(QLatin1Char('|'));
        }
        q->Close();
        return out;
    }
    static QStringList Aliases(const TDBRequest &r)
    {
        QStringList out;
        for (int i = 0; i < r.Select().Count(); ++i)
            out << r.Select().GetItem(i)->GetFieldName();
        return out;
    }
    static QStringList Values(TDataSet *ds, const char *column)
    {
        return Column(ds, QString::fromLatin1(column));
    }
    QString ReportFile() const { return Root() + QStringLiteral("Stat/REP.ini"); }
    // Binds the cache to a request of the columns of a table (alias T) on
    // the access; the caller opens it.
    TDBRequest *CacheOf(TDBCache &cache, const QString &table, const QStringList &columns)
    {
        auto *r = new TDBRequest(&cache);
        r->SetDBAccess(&access);
        TFromItem *from = r->From().Add();
        from->SetTableName(table);
        // The alias has to be the same as the origin given to the columns below, which ties them
        // to this table.
        from->SetAlias(QStringLiteral("T"));
        for (const QString &name : columns) {
            TSelectItem *s = r->Select().Add();
            s->SetText(name);
            s->SetOrigin(QStringLiteral("T"));
        }
        // The request is handed over when its table and columns are complete.
        cache.SetRequest(r);
        return r;
    }
    using DesignTest::Root;
};

} // namespace build_fixture
