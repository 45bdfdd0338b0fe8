/*
 * Sets up a KINDS table of four rows, a dataset of filter rows and a request that reads the keys
 * of KINDS in ascending order, for tests that turn filter rows into conditions. A test adds rows
 * with Field, makes the value record through rows and fills it with Set, in that order, because
 * Set edits the record. Once the rows are applied to the request, Where gives its conditions and
 * Ids runs it and returns the keys. Reset starts a new case by emptying the dataset and replacing
 * the rows and the request.
 */
#pragma once
// A small table of every value kind on the stand-in (names with apostrophes
// and Cyrillic letters, dates with and without time, nulls, a boolean,
// keys), a report's filter rows over it and a request to run.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/params/filterrows.h"
#include "tests/stat/design/design_fixture.h"


namespace filters_fixture {

using design_fixture::DesignTest;
using TValues = QList<std::pair<const char *, QVariant>>;

// A TDateTime counts days with the time of day as a fraction, so the two parts can be added: 6:00
// adds 0.25 to the date.
inline TDateTime At(int y, int mo, int d, int h = 0, int mi = 0)
{
    TDateTime date = 0, time = 0;
    TryEncodeDate(y, mo, d, date);
    TryEncodeTime(h, mi, 0, 0, time);
    return date + time;
}

class FiltersTest : public DesignTest
{
protected:
    void describe() override
    {
        DesignTest::describe();
        // The metadata here and the create table below must name the same columns; a column
        // changed in one has to follow in the other.
        kernel_db::DescribeTable(access, QStringLiteral("KINDS"), QStringLiteral("KINDS_ID"),
                                 {{QStringLiteral("KINDS_ID"), dtInteger},
                                  {QStringLiteral("S"), dtString},
                                  {QStringLiteral("MEMO"), dtMemo},
                                  {QStringLiteral("NUM"), dtNumeric},
                                  {QStringLiteral("DT"), dtDateTime},
                                  {QStringLiteral("FLAG"), dtBoolean},
                                  {QStringLiteral("REF"), dtInteger},
                                  {QStringLiteral("STATE"), dtInteger}},
                                 QString(), 20);
        // Pairs the keys 1, 2 and 3 of STATE with New, Open and Closed. It updates the row
        // DescribeTable has made, so it must come after it.
        access.ExecSQL("update METAFIELD set CUSTOM = 'LookupKeys=1,2,3' + char(13) + char(10) + "
                       "'LookupValues=New,Open,Closed' where TABLE_NAME = 'KINDS' and FIELD_NAME = 'STATE'");
        access.ExecSQL("if object_id('KINDS') is not null drop table KINDS");
        access.ExecSQL("create table KINDS(KINDS_ID int not null primary key, S nvarchar(40) null, MEMO ntext null, "
                       "NUM numeric(10,2) null, DT datetime null, FLAG bit null, REF int null, STATE int null)");
        // NUM is 5, 10, null and 15 for keys 1 to 4, so NUM >= 10 finds 2 and 4: the null of row 3
        // satisfies no comparison. The keys the tests expect depend on these values.
        access.ExecSQL(QStringLiteral(
            "insert KINDS values(1, N'O''Brien', N'Ёлка зелёная', 5, '20240310', 1, 1, 1) "
            "insert KINDS values(2, N'Иванов', null, 10, '20240310 14:30', 0, 2, 2) "
            "insert KINDS values(3, null, N'plain 50% off', null, '20240311 09:15', null, 3, 3) "
            "insert KINDS values(4, N'Ivanova', N'o''clock', 15, null, 1, null, null)"));
    }
    void SetUp() override
    {
        DesignTest::SetUp();
        // The dialect's macros (%coalesce) with no report macros.
        access.ExecSQL("create table META_MACRO(CODE varchar(30) not null, MACRO text null)");
        access.LoadMacros();
        filters = Holder().TFilters;
        header = CreateStatReport(QStringLiteral("REP"), QStringLiteral("Report"), 0, false, true, 0);
        Reset();
    }
    // Forgets the rows of the previous case.
    void Reset()
    {
        while (!filters->IsEmpty()) {
            filters->First();
            filters->Delete();
        }
        lastId = 0;
        rows = std::make_unique<TStatFilterRows>();
        rows->Bind(filters, header.get(), &access);
        // Replacing the owner frees the previous request and whatever else it owned, so pointers
        // kept from an earlier case are dead. The rows are replaced first because the old ones may
        // still point to such an object, for instance their Definition.
        owner = std::make_unique<TComponent>();
        request = new TDBRequest(owner.get());
        request->SetName(QStringLiteral("R"));
        request->SetDBAccess(&access);
        request->ParentPacketRecords = false;
        request->PacketRecords = -1;
        TFromItem *f = request->From().Add();
        f->SetTableName(QStringLiteral("KINDS"));
        f->SetAlias(QStringLiteral("K"));
        TSelectItem *s = request->Select().Add();
        s->SetText(QStringLiteral("KINDS_ID"));
        s->SetOrigin(QStringLiteral("K"));
        request->Order().Add()->SetText(QStringLiteral("K.KINDS_ID"));
    }
    // A field row of KINDS (alias K) on the column, placed at once.
    int Field(const char *column, const char *kind, const TValues &more = {})
    {
        filters->Append();
        filters->FieldByName(QStringLiteral("FILTER_ID"))->SetAsInteger(++lastId);
        filters->FieldByName(QStringLiteral("TYPE"))->SetAsString(QStringLiteral("F"));
        filters->FieldByName(QStringLiteral("IN_TYPE"))->SetAsString(QStringLiteral("F"));
        filters->FieldByName(QStringLiteral("ORDER"))->SetAsInteger(lastId);
        filters->FieldByName(QStringLiteral("TABLE_NAME"))->SetAsString(QStringLiteral("KINDS"));
        filters->FieldByName(QStringLiteral("TABLE_ALIAS"))->SetAsString(QStringLiteral("K"));
        filters->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromLatin1(column));
        filters->FieldByName(QStringLiteral("TITLE"))->SetAsString(QString::fromLatin1(column).toLower());
        filters->FieldByName(QStringLiteral("FILTER_KIND"))->SetAsString(QString::fromLatin1(kind));
        filters->FieldByName(QStringLiteral("REQUEST"))->SetAsInteger(-1);
        filters->FieldByName(QStringLiteral("SHOW"))->SetAsBoolean(true);
        // The caller's columns come last so that they override the defaults above, as a parameter
        // row does with TYPE and IN_TYPE.
        for (const auto &[name, v] : more)
            filters->FieldByName(QString::fromLatin1(name))->SetAsVariant(v);
        filters->Post();
        rows->PlaceRow();
        return lastId;
    }
    TField *Value(int id, const char *column)
    {
        EXPECT_TRUE(filters->Locate(QStringLiteral("FILTER_ID"), id, {}));
        // The filter row does not hold the value: its F1 or F2 column holds the name of a field in
        // the value record, which is looked up there. An empty name gives null. Locate also moves
        // the filters cursor to that row.
        const QString name = filters->FieldByName(QString::fromLatin1(column))->AsString();
        return name.isEmpty() ? nullptr : rows->Values()->FindField(name);
    }
    void Set(int id, const QVariant &low, const QVariant &high = QVariant())
    {
        rows->Values()->Edit();
        // An invalid variant leaves its field untouched, so Set(id, 10) writes F1 alone.
        if (low.isValid())
            Value(id, "F1")->SetAsVariant(low);
        if (high.isValid())
            Value(id, "F2")->SetAsVariant(high);
        rows->Values()->Post();
    }
    // The conditions added, white space normalised, joined by " | ".
    QString Where() const
    {
        QStringList out;
        for (int i = 0; i < request->Where().Count(); ++i)
            out << request->Where().GetItem(i)->GetText().simplified();
        return out.join(QStringLiteral(" | "));
    }
    // The keys of the rows the request returns on the stand-in.
    QStringList Ids()
    {
        // Has the SQL built anew after a change of the conditions; closing the query before
        // opening it makes it run again with the present parameters.
        request->SetCompiled(false);
        request->CompileAndPrepare();
        TLightQuery *q = request->Query();
        q->Close();
        q->Open();
        QStringList out;
        for (q->First(); !q->Eof(); q->Next())
            out << q->GetField(0)->AsString();
        q->Close();
        return out;
    }

    TOrvClientDataSet *filters = nullptr;
    std::unique_ptr<TStatReport> header;
    std::unique_ptr<TStatFilterRows> rows;
    std::unique_ptr<TComponent> owner;
    TDBRequest *request = nullptr;
    int lastId = 0;
};

} // namespace filters_fixture
