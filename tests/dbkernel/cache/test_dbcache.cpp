// Cached data sets: binding to a request, field metadata and display,
// key and range loads against the stand-in.
#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/cacheranges.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QTemporaryDir>

#include "tests/dbkernel/meta_fixture.h"

#include <gtest/gtest.h>

namespace test_dbcache_cpp {

// One METAFIELD row for table() to write. custom takes settings such as "Label=Number", and
// visible is true when left out.
struct MetaField {
    QString name;
    int type;
    QString custom;
    bool visible = true;
};

class CacheDb : public kernel_db::StandinAccessTest
{
protected:
    CacheDb() : StandinAccessTest(QStringLiteral("cachetest")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // table() writes only the metadata rows; the tables themselves are created by the
        // statements after it. Names and columns in both places have to agree.
        table("CLIENTS", "CLIENTS_ID",
              {{"CLIENTS_ID", dtInteger, "Label=Number", false},
               {"NAME", dtString, "Label=Client name"},
               {"ACTIVE", dtInteger, "", false}});
        table("CARDS", "CARDS_ID", {{"CARDS_ID", dtInteger, ""}, {"CLIENTS_ID", dtInteger, ""}, {"NAME", dtString, ""}});
        access.ExecSQL("create table CLIENTS(CLIENTS_ID int, NAME varchar(30), ACTIVE int)");
        access.ExecSQL("create table CARDS(CARDS_ID int, CLIENTS_ID int, NAME varchar(30))");
        for (int i = 1; i <= 5; ++i)
            access.ExecSQL(QStringLiteral("insert into CLIENTS values (%1, %2, 1)")
                               .arg(i)
                               .arg(SqlStr(QStringLiteral("Client %1").arg(i))));
        // The one card belongs to client 1 and has a NAME column like CLIENTS, which the join and
        // record comparison tests rely on.
        access.ExecSQL("insert into CARDS values (10, 1, 'Gold')");
        // Has to come after the METATABLE and METAFIELD inserts, or the access would not know the
        // two tables.
        access.LoadMetadata();
        req = new TDBRequest(&owner);
        req->SetName("R1");
        req->SetDBAccess(&access);
        // Makes the request use its own packet size instead of the access's default; -1 then means
        // no limit, so all five clients load.
        req->ParentPacketRecords = false;
        req->PacketRecords = -1;
        // A global switch, not a setting of this request, which is why TearDown turns it on again.
        InsertRequestDebugInfoEnabled() = false;
        cache = new TDBCache(&owner);
        cache->SetName("Clients");
        cache->SetRequest(req);
    }
    void TearDown() override
    {
        InsertRequestDebugInfoEnabled() = true;
        StandinAccessTest::TearDown();
    }
    void table(const QString &name, const QString &keys, const QList<MetaField> &fields)
    {
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                      "values (%1, %2, '', 'T')")
                           .arg(SqlStr(name), SqlStr(keys)));
        // Numbers the fields from 1 in the order given, so the list order is the column order in
        // the metadata.
        int ord = 0;
        for (const MetaField &f : fields)
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', %5, 30, %6)")
                               .arg(SqlStr(name), SqlStr(f.name))
                               .arg(++ord)
                               .arg(f.type)
                               .arg(SqlStr(f.visible ? "T" : "F"), SqlStr(f.custom)));
    }
    // master is the alias of the FROM item this one hangs on, such as "C" for the cards of a
    // client; empty means a top-level item.
    TFromItem *from(const QString &table, const QString &alias, const QString &master = QString())
    {
        return metafixture::AddFrom(req, table, alias, master);
    }
    TSelectItem *column(const QString &text, const QString &origin)
    {
        return metafixture::AddColumn(req, text, origin);
    }
    // SELECTs of CLIENTS rows (not of its metadata).
    int clientSelects()
    {
        // Looks for the names as substrings, so a statement that mentions just the CLIENTS_ID
        // column counts too. Tests mostly compare the count before and after a call.
        int n = 0;
        for (const QString &s : selects())
            if (s.contains(QLatin1String("CLIENTS")) && !s.contains(QLatin1String("METAFIELD")))
                ++n;
        return n;
    }
    QList<int> keys()
    {
        // Sorted, so the result does not depend on the index in use; order() below is the one that
        // shows the index order. The walk moves the cursor to the end of the data.
        QList<int> r;
        for (cache->First(); !cache->Eof(); cache->Next())
            r << cache->FieldByName("CLIENTS_ID")->AsInteger();
        std::sort(r.begin(), r.end());
        return r;
    }

    // Owner of the requests and caches made with new. As a member of this class it is destroyed
    // before the inherited access that those objects point to.
    TComponent owner;
    TDBRequest *req = nullptr;
    TDBCache *cache = nullptr;
};

TEST_F(CacheDb, OpensThroughRequestWithLabelsAndHiddenFieldsFromMetadata)
{
    req->IgnoreDataSubSets = true;
    // Marking the FROM item as the updated table is what gives the cache its change-log column.
    from("CLIENTS", "C")->SetUpdates(true);
    column("*", "C");
    cache->Options = CacheOption(coAutoDisplay);
    cache->Open();
    ASSERT_TRUE(cache->Active());
    EXPECT_EQ(cache->RecordCount(), 5);
    EXPECT_EQ(cache->LoadedRecordCount, 5);
    EXPECT_EQ(cache->FieldByName("NAME")->DisplayLabel(), QStringLiteral("Client name"));
    EXPECT_TRUE(cache->FieldByName("NAME")->Visible());
    EXPECT_FALSE(cache->FieldByName("ACTIVE")->Visible());
    EXPECT_EQ(cache->FieldByName("CLIENTS_ID")->DisplayLabel(), QStringLiteral("Number"));
    EXPECT_FALSE(cache->FieldByName("CLIENTS_ID")->Visible());
    // The change-log column of an updatable cache is there and hidden.
    ASSERT_TRUE(cache->HasLog());
    EXPECT_EQ(cache->UpdateIdField, QStringLiteral("UPDATE_ID"));
    EXPECT_FALSE(cache->FieldByName("UPDATE_ID")->Visible());
    EXPECT_EQ(cache->FetchUpdateIdField(), cache->FieldByName("UPDATE_ID"));
    // Key and metadata access.
    EXPECT_EQ(cache->GetTableName(), QStringLiteral("CLIENTS"));
    EXPECT_EQ(cache->GetKeyFields(), QStringLiteral("CLIENTS_ID"));
    cache->First();
    EXPECT_EQ(cache->GetKeyValue(), cache->FieldByName("CLIENTS_ID")->AsInteger());
    EXPECT_EQ(cache->GetFieldProps("NAME")->TableName, QStringLiteral("CLIENTS"));
    EXPECT_EQ(cache->GetFieldOrigin("NAME"), QStringLiteral("NAME"));
    EXPECT_EQ(cache->FindFieldByOrigin("name"), QStringLiteral("NAME"));
    // Counts the three METAFIELD rows of CLIENTS. UPDATE_ID is a column without such a row, so
    // asking for its properties further down throws.
    EXPECT_EQ(cache->GetFieldPropsCount(), 3);
    // The display setup learns about the cache's fields through the finder.
    const TCacheFieldInfo info = FindCacheFieldInfo(cache->FieldByName("NAME"));
    EXPECT_TRUE(info.IsCache);
    EXPECT_EQ(info.Props, cache->GetFieldProps("NAME"));
    EXPECT_EQ(info.Access, &access);
    try {
        cache->GetFieldProps("UPDATE_ID");
        FAIL();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("CLIENTS: properties for field 'UPDATE_ID' not found."));
    }

    // coShowAllFields keeps every column visible; without coAutoDisplay the
    // labels stay the field names.
    cache->SetActive(false);
    // Field and table properties last only while the cache is open, so pointers obtained from it
    // should not be kept across a close.
    EXPECT_EQ(cache->GetFieldPropsCount(), 0);
    EXPECT_EQ(cache->TableProps, nullptr);
    cache->Options = CacheOption(coAutoDisplay) | CacheOption(coShowAllFields);
    cache->Open();
    EXPECT_TRUE(cache->FieldByName("ACTIVE")->Visible());
    // The change-log column is the exception: it stays hidden even with coShowAllFields.
    EXPECT_FALSE(cache->FieldByName("UPDATE_ID")->Visible());
    cache->Options = 0;
    cache->Reopen(false);
    EXPECT_EQ(cache->FieldByName("NAME")->DisplayLabel(), QStringLiteral("NAME"));
}

TEST_F(CacheDb, PacketSizeComesFromTheRequestOrTheAccess)
{
    from("CLIENTS", "C");
    column("*", "C");
    req->PacketRecords = 2;
    cache->Open();
    EXPECT_EQ(cache->PacketRecords, 2);
    EXPECT_EQ(cache->RecordCount(), 2);
    cache->Close();
    // With the parent flag set, the access's default of 3 wins over the request's own 2.
    req->ParentPacketRecords = true;
    access.DefaultPacket = 3;
    cache->Open();
    EXPECT_EQ(cache->RecordCount(), 3);
    cache->Close();
    // A cache with its own packet size keeps it.
    req->ParentPacketRecords = false;
    req->PacketRecords = -1;
    // The cache has a flag of its own. Once it is off, neither the request's -1 nor the access's
    // default replaces the 1 set here.
    cache->ParentPacketRecords = false;
    cache->PacketRecords = 1;
    cache->Open();
    EXPECT_EQ(cache->PacketRecords, 1);
    EXPECT_EQ(cache->RecordCount(), 1);
}

TEST_F(CacheDb, SameColumnOfTwoTablesIsBoundUnderAUniqueName)
{
    req->IgnoreDataSubSets = true;
    from("CLIENTS", "C")->SetUpdates(true);
    from("CARDS", "K", "C");
    column("CLIENTS_ID", "C");
    column("NAME", "C");
    TSelectItem *second = column("NAME", "K");
    // Supplies the link that joins the two FROM items. The same link is returned whether the
    // request asks from the CARDS side as child or from the CLIENTS side as parent; other tables
    // get an empty list.
    TDBRequest::LinksHook() = [](TDBRequest *, const QString &table, bool childSide) {
        QList<TDBRequest::TRequestLink> r;
        if ((childSide ? QStringLiteral("CARDS") : QStringLiteral("CLIENTS")).compare(table, Qt::CaseInsensitive) == 0)
            r << TDBRequest::TRequestLink{"CLIENTS", "CARDS", "CLIENTS_ID", "CLIENTS_ID", nullptr};
        return r;
    };
    cache->Open();
    // The hook is static and would otherwise stay in force for later tests.
    TDBRequest::LinksHook() = nullptr;
    // Opening writes the unique alias into the select item itself, so the request and the cache
    // use the same name.
    EXPECT_EQ(second->Alias(), QStringLiteral("NAME_1"));
    EXPECT_EQ(cache->GetFieldProps("NAME_1")->TableName, QStringLiteral("CARDS"));
    EXPECT_EQ(cache->FieldByName("NAME_1")->AsString(), QStringLiteral("Gold"));
    EXPECT_TRUE(cache->HasLog());
}

TEST_F(CacheDb, KeyLoadAppendsOnlyNewKeysAndReadsACoveredKeyOnce)
{
    cache->SetRangeTracking(true);
    // An empty field text stands for the table's own key, so this and the next call, which names
    // CLIENTS_ID, work on the same field.
    EXPECT_TRUE(cache->LoadKeyFields("CLIENTS", "", {2}));
    EXPECT_EQ(keys(), QList<int>{2});
    EXPECT_TRUE(cache->LoadKeyFields("CLIENTS", "CLIENTS_ID", {4}));
    EXPECT_EQ(keys(), (QList<int>{2, 4}));
    EXPECT_EQ(cache->FieldByName("CLIENTS_ID")->AsInteger(), 4);
    const int before = clientSelects();
    // A key loaded before is found without asking the server, even when the
    // cursor is elsewhere.
    EXPECT_TRUE(cache->LoadKeyFields("CLIENTS", "", {2}));
    EXPECT_EQ(cache->FieldByName("NAME")->AsString(), QStringLiteral("Client 2"));
    EXPECT_EQ(clientSelects(), before);
    // A range over loaded and new keys adds only the new ones.
    cache->AppendRange("CLIENTS", "", {1}, {4});
    // One SELECT brings keys 1 to 4, but 2 and 4 are already in the cache and must not appear
    // twice.
    EXPECT_EQ(keys(), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(clientSelects(), before + 1);
    cache->AppendRange("CLIENTS", "", {2}, {3});
    EXPECT_EQ(clientSelects(), before + 1);
    // The remembered single keys 2 and 4 were swallowed by the wider range 1..4, and 2..3 was
    // already inside it.
    EXPECT_EQ(cache->GetDataRanges()->Count(), 1);
    // A key that is not on the server.
    EXPECT_FALSE(cache->LoadKeyFields("CLIENTS", "", {99}));
    // A failed key load leaves the rows loaded earlier in place, unlike LoadKey, which starts
    // over.
    EXPECT_EQ(cache->RecordCount(), 4);
    EXPECT_EQ(cache->GetTableName(), QStringLiteral("CLIENTS"));
    EXPECT_TRUE(cache->HasLog());
}

TEST_F(CacheDb, LoadKeyAndLoadRangeStartOver)
{
    EXPECT_TRUE(cache->LoadKey("CLIENTS", "", {3}, "CLIENTS_ID,NAME"));
    EXPECT_EQ(keys(), QList<int>{3});
    // The column list limits what is read, so ACTIVE is not a field of this cache.
    EXPECT_EQ(cache->FindField("ACTIVE"), nullptr);
    // A missing key returns false but still replaces the old rows: the cache is open and empty
    // afterwards.
    EXPECT_FALSE(cache->LoadKey("CLIENTS", "", {42}));
    EXPECT_TRUE(cache->Active());
    EXPECT_EQ(cache->RecordCount(), 0);
    cache->LoadRange("CLIENTS", "", {2}, {4});
    EXPECT_EQ(keys(), (QList<int>{2, 3, 4}));
    // An empty list of low values leaves the range open below, so everything up to key 2 is read.
    cache->LoadRange("CLIENTS", "", {}, {2});
    EXPECT_EQ(keys(), (QList<int>{1, 2}));

    struct Case {
        std::function<void()> call;
        QString message;
    };
    // In order: two values for a key of one field, the same for a range, a table without metadata,
    // and a column list that leaves out the key.
    const QList<Case> cases{
        {[&] { cache->LoadKey("CLIENTS", "", {1, 2}); }, "R1 LoadKey: fields index out of bound."},
        {[&] { cache->LoadRange("CLIENTS", "", {1, 2}, {}); }, "R1 LoadRange: fields index out of bound."},
        {[&] { cache->LoadKey("NOSUCH", "", {1}); }, "Properties for table 'NOSUCH' not found."},
        {[&] { cache->LoadKey("CLIENTS", "", {1}, "NAME"); }, "CLIENTS: key fields 'CLIENTS_ID' not found."},
    };
    for (const Case &c : cases) {
        try {
            c.call();
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.message.toStdString();
        } catch (const EDBKernelError &e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // The flag has to be cleared on the error path too, as the same request is used for the
        // next case.
        EXPECT_FALSE(req->Loading);
    }
}

TEST_F(CacheDb, LoadTableGivesAnEmptyCacheWithTheTableStructure)
{
    cache->Options = CacheOption(coAutoDisplay);
    cache->LoadTable("CLIENTS");
    ASSERT_TRUE(cache->Active());
    EXPECT_EQ(cache->RecordCount(), 0);
    // The three columns of CLIENTS plus UPDATE_ID.
    EXPECT_EQ(cache->FieldCount(), 4);
    EXPECT_EQ(cache->FieldByName("NAME")->DisplayLabel(), QStringLiteral("Client name"));
    EXPECT_FALSE(cache->FieldByName("UPDATE_ID")->Visible());
    EXPECT_TRUE(cache->HasLog());
    // The structure is built without a SELECT on CLIENTS; zero is the total since the fixture was
    // set up.
    EXPECT_EQ(clientSelects(), 0);
}

TEST_F(CacheDb, MissingRequestKeysAndLegacyNames)
{
    TDBCache c(&owner);
    c.SetName("Lonely");
    try {
        c.Open();
        FAIL();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Lonely cannot load data: not assigned Request."));
    }
    EXPECT_THROW(c.LoadKey("CLIENTS", "", {1}), EDBKernelError);
    EXPECT_THROW(c.AppendRange("CLIENTS", "", {1}, {2}), EDBKernelError);
    try {
        c.GetKeyFields();
        FAIL();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Lonely: key fields properties not found"));
    }
    // During a bulk update missing key properties give an empty text instead of an exception.
    c.BulkUpdateCount = 1;
    EXPECT_EQ(c.GetKeyFields(), QString());

    // A composite key gives no integer key value.
    req->KeyFields = QStringLiteral("A,B");
    c.SetRequest(req);
    // An integer key value needs a single key field. With "A,B" the result is 0 even though no
    // data is loaded.
    EXPECT_EQ(c.GetKeyValue(), 0);

    // Old names are matched without regard to case and turned into today's column names. Several
    // may lead to the same column, as patient_id and N_PATIENT do.
    const QList<std::pair<QString, QString>> names{{"patient_id", "PATIENTS_ID"}, {"N_PATIENT", "PATIENTS_ID"},
                                                   {"Medecin_ID", "MEDECINS_ID"}, {"N_MEDECIN", "MEDECINS_ID"},
                                                   {"n_medecintr", "MEDTRAIT_ID"}, {"Date de naissance", "NE_LE"},
                                                   {QString::fromUtf8("prénom"), "PRENOM"}, {"Nom", "NOM"}};
    for (const auto &n : names) {
        QString r;
        c.TranslateFieldName(n.first, r);
        EXPECT_EQ(r, n.second) << n.first.toStdString();
    }
}

TEST_F(CacheDb, StreamedActiveDoesNotOpenAndFreedRequestIsForgotten)
{
    from("CLIENTS", "C");
    column("*", "C");
    // While the loading flag is set, as when properties are read from a stream, SetActive(true)
    // does not open the data set. Opening then could run before the other properties are in place.
    cache->SetLoading(true);
    cache->SetActive(true);
    EXPECT_FALSE(cache->Active());
    cache->SetLoading(false);
    // The cache has to drop its pointer when the request is destroyed; req is cleared so the
    // fixture holds no dangling pointer either.
    delete req;
    req = nullptr;
    EXPECT_EQ(cache->Request(), nullptr);
}

// A master destroyed before its detail tells it while only its component
// part is left: the detail forgets it and goes on by itself.
TEST_F(CacheDb, AFreedMasterIsForgotten)
{
    from("CLIENTS", "C");
    column("*", "C");
    auto *master = new TDBCache(&owner);
    master->SetName("Master");
    cache->SetMaster(master);
    ASSERT_EQ(cache->Master(), master);
    delete master;
    EXPECT_EQ(cache->Master(), nullptr);
    // With the master gone the cache opens as an independent one and reads all five clients.
    cache->Open();
    EXPECT_EQ(keys(), (QList<int>{1, 2, 3, 4, 5}));
}

TEST_F(CacheDb, CloneSharesDataRangesAndHidesTheLogColumn)
{
    cache->SetRangeTracking(true);
    cache->AppendRange("CLIENTS", "", {1}, {3});
    TDBCache clone(&owner);
    clone.CloneCursor(cache, true);
    EXPECT_EQ(clone.RecordCount(), 3);
    // The clone points to the same list of ranges, and HasOwnDataRanges tells it not to treat the
    // list as its own.
    EXPECT_EQ(clone.GetDataRanges(), cache->GetDataRanges());
    EXPECT_FALSE(clone.HasOwnDataRanges());
    EXPECT_EQ(clone.Request(), req);
    EXPECT_EQ(clone.GetFieldProps("NAME"), cache->GetFieldProps("NAME"));
    EXPECT_FALSE(clone.FieldByName("UPDATE_ID")->Visible());
    // Closing the clone must not clear the shared list, which still describes rows held by the
    // source.
    clone.CloseCache();
    // The source keeps its list.
    EXPECT_EQ(cache->GetDataRanges()->Count(), 1);
}

// ------------------------------------------------ indexes, ranges, events

class OpenCache : public CacheDb
{
protected:
    // Opens the cache on all five clients before each test. A failed ASSERT here keeps the test
    // body from running, so the tests can use TableProps without a check.
    void SetUp() override
    {
        CacheDb::SetUp();
        from("CLIENTS", "C")->SetUpdates(true);
        column("*", "C");
        cache->Open();
        ASSERT_TRUE(cache->Active());
        ASSERT_NE(cache->TableProps, nullptr);
    }
    // Lists the keys in the current index order and within the current range, unsorted unlike
    // keys().
    QList<int> order()
    {
        QList<int> ids;
        for (cache->First(); !cache->Eof(); cache->Next())
            ids << cache->FieldByName("CLIENTS_ID")->AsInteger();
        return ids;
    }
};

TEST_F(OpenCache, IndexesAreNamedByCounterAndReusedPerCache)
{
    // Names that are not fields of the cache are dropped, and the rest still make an index.
    cache->SetIndexFieldNames("NAME;MISSING");
    EXPECT_EQ(cache->IndexFieldNames(), QStringLiteral("NAME"));
    const QString first = cache->IndexName();
    // The last letter of the name shows the direction: A for ascending, D for descending.
    EXPECT_TRUE(first.startsWith(QLatin1String("idx")) && first.endsWith(QLatin1Char('A'))) << first.toStdString();

    // Another cache asking for the same fields gets an index of its own.
    auto *req2 = new TDBRequest(&owner);
    req2->SetDBAccess(&access);
    TDBCache other(&owner);
    other.SetRequest(req2);
    other.LoadTable("CLIENTS");
    other.SetIndexFieldNames("NAME");
    EXPECT_NE(other.IndexName(), first);
    EXPECT_TRUE(other.IndexName().endsWith(QLatin1Char('A')));

    // Empty names: the one-column table key becomes the index.
    cache->SetIndexFieldNames(QString());
    EXPECT_EQ(cache->IndexFieldNames(), QStringLiteral("CLIENTS_ID"));
    // The same fields again reuse the definition.
    cache->SetIndexFieldNames("name");
    EXPECT_EQ(cache->IndexName(), first);
    EXPECT_EQ(cache->IndexFieldNames(), QStringLiteral("name"));

    // A composite key is no default index: nothing changes.
    const QString savedKey = cache->TableProps->KeyFields;
    // Changed directly to simulate a table with a two-column key, and put back right after the
    // call so later checks see the real key.
    cache->TableProps->KeyFields = QStringLiteral("CLIENTS_ID,NAME");
    cache->SetIndexFieldNames("MISSING");
    cache->TableProps->KeyFields = savedKey;
    EXPECT_EQ(cache->IndexName(), first);
    EXPECT_EQ(cache->IndexFieldNames(), QStringLiteral("name"));

    // Applied only when changed (commas are accepted).
    const int defs = cache->IndexDefs().Count();
    // This call changes nothing, since NAME is already the index. The next one needs a new
    // definition, so the count grows by exactly one.
    cache->ApplyIndexFieldNamesIfChanged("name");
    cache->ApplyIndexFieldNamesIfChanged("CLIENTS_ID,NAME");
    EXPECT_EQ(cache->IndexFieldNames(), QStringLiteral("CLIENTS_ID;NAME"));
    EXPECT_EQ(cache->IndexDefs().Count(), defs + 1);

    cache->SetIndexFieldNames("CLIENTS_ID");
    cache->SetDescending(true);
    EXPECT_TRUE(cache->IndexName().endsWith(QLatin1Char('D')));
    EXPECT_EQ(order(), (QList<int>{5, 4, 3, 2, 1}));
}

TEST_F(OpenCache, KeyRangeIsRememberedAndReappliedAfterIndexChanges)
{
    cache->SetIndexFieldNames(QString());
    cache->SetKeyRange({2}, {4});
    EXPECT_EQ(cache->IndexFieldNames(), QStringLiteral("CLIENTS_ID"));
    EXPECT_EQ(order(), (QList<int>{2, 3, 4}));
    EXPECT_EQ(cache->RangeFields(), QStringLiteral("CLIENTS_ID"));
    // Each field has two parameters, L for the low and H for the high bound, numbered by field
    // position: L0 is 2 and H0 is 4.
    ASSERT_EQ(cache->RangeParams().Count(), 2);
    EXPECT_EQ(cache->RangeParams().ParamByName("L0")->AsInteger(), 2);
    EXPECT_EQ(cache->RangeParams().ParamByName("H0")->AsInteger(), 4);

    // Applying an index keeps the range; setting one forgets it.
    cache->ApplyIndexFieldNames("CLIENTS_ID;NAME");
    EXPECT_EQ(cache->RecordCount(), 3);
    // Shows all rows again but keeps the stored bounds, which is what lets ReapplyRange bring back
    // 2 to 4.
    cache->CancelRangeKeep();
    EXPECT_EQ(cache->RecordCount(), 5);
    cache->ReapplyRange();
    EXPECT_EQ(order(), (QList<int>{2, 3, 4}));

    // The range goes to another data set, with extra bounds of its own.
    TDBCache other(&owner);
    other.CloneCursor(cache, true);
    // The index must cover both fields that the range below is set on.
    other.SetIndexFieldNames("CLIENTS_ID;NAME");
    // The null entries leave CLIENTS_ID to the remembered 2..4, and the second value pair adds
    // NAME. Of records 2, 3 and 4 just 3 is named "Client 3".
    cache->CopyRangeToDataSet(&other, "CLIENTS_ID,NAME", {QVariant(), "Client 3"}, {QVariant(), "Client 3"});
    EXPECT_EQ(other.RecordCount(), 1);
    EXPECT_EQ(other.FieldByName("CLIENTS_ID")->AsInteger(), 3);

    cache->SetIndexFieldNames("NAME");
    EXPECT_EQ(cache->RecordCount(), 5);
    EXPECT_TRUE(cache->RangeParams().IsEmpty());
    EXPECT_TRUE(cache->RangeFields().isEmpty());
    // Applying an index restores a remembered range, but the previous SetIndexFieldNames has
    // cleared it, so all five rows stay.
    cache->ApplyIndexFieldNames("CLIENTS_ID");
    EXPECT_EQ(cache->RecordCount(), 5);
}

TEST_F(OpenCache, IndexSurvivesCloseAndIsReappliedAfterTheNextLoad)
{
    cache->SetIndexFieldNames("NAME");
    cache->SetDescending(true);
    cache->Close();
    // While the cache is closed the index names wait here, and the next load applies them along
    // with the direction.
    EXPECT_EQ(cache->PendingIndexFieldNames(), QStringLiteral("NAME"));
    cache->Open();
    EXPECT_EQ(cache->IndexFieldNames(), QStringLiteral("NAME"));
    EXPECT_TRUE(cache->IndexName().endsWith(QLatin1Char('D')));
    EXPECT_EQ(order(), (QList<int>{5, 4, 3, 2, 1}));
}

TEST_F(OpenCache, EventsReachOwnHandlerThenBoundHooksThenProcessWideHooks)
{
    QStringList calls;
    cache->BeforeEdit = [&](TDataSet *) { calls << "own"; };
    cache->AfterClose = [&](TDataSet *) { calls << "own close"; };
    TDbEvents bound(&owner), global(&owner);
    bound.BeforeEdit = [&](TDataSet *) { calls << "bound"; };
    bound.AfterClose = [&](TDataSet *) { calls << "bound close"; };
    global.BeforeEdit = [&](TDataSet *ds) { calls << (ds == cache ? "global" : "global?"); };
    global.AfterClose = [&](TDataSet *) { calls << "global close"; };
    // Binding adds the hook to the cache, so the explicit AddEventHook that follows must not make
    // it fire twice.
    bound.SetDBCache(cache);
    cache->AddEventHook(&bound); // added once
    DbEventsList().AddEvents(&global);
    // Takes the global hook off the process-wide list even when a failed assertion leaves the test
    // early. It is declared after global and so destroyed first, while the hook still exists.
    struct Unregister {
        TDbEvents *hook;
        ~Unregister() { DbEventsList().RemoveEvents(hook); }
    } unregister{&global};

    cache->Edit();
    EXPECT_EQ(calls, (QStringList{"own", "bound", "global"}));
    cache->Cancel();
    calls.clear();
    cache->CloseCache();
    // On closing, the process-wide hook runs before the bound one, the reverse of the order for
    // BeforeEdit.
    EXPECT_EQ(calls, (QStringList{"own close", "global close", "bound close"}));

    // Field changes and data-set changes reach the bound hooks.
    cache->Open();
    int fieldChanges = 0, dataChanges = 0;
    bound.OnFieldChange = [&](TDataSet *) { ++fieldChanges; };
    bound.OnDataChange = [&](TDataSet *) { ++dataChanges; };
    cache->Edit();
    cache->FieldByName("NAME")->SetAsString("Changed");
    cache->Post();
    // At least one is enough here: how often a single edit reports a change is not part of the
    // rule.
    EXPECT_GE(fieldChanges, 1);
    cache->SetIndexFieldNames("NAME");
    EXPECT_GE(dataChanges, 1);

    cache->RemoveEventHook(&bound);
    calls.clear();
    cache->Edit();
    EXPECT_EQ(calls, (QStringList{"own", "global"}));
    cache->Cancel();

    // A cache going away fires no close events.
    calls.clear();
    bound.SetDBCache(cache);
    {
        TDBCache gone(&owner);
        gone.CloneCursor(cache, true);
        gone.AfterClose = [&](TDataSet *) { calls << "gone close"; };
        // Moves the hook from cache to the clone, which is destroyed at the end of the block. The
        // hook then has to forget it, or DBCache would return a dangling pointer.
        bound.SetDBCache(&gone);
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(bound.DBCache(), nullptr);
    // The handlers refer to calls, a local of this test, while the cache lives until the fixture
    // is destroyed.
    cache->BeforeEdit = cache->AfterClose = nullptr;
}

TEST_F(OpenCache, BulkUpdateFiresNoRowEventsAndReturnsToTheStartRecord)
{
    int events = 0;
    cache->BeforeEdit = [&](TDataSet *) { ++events; };
    cache->AfterPost = [&](TDataSet *) { ++events; };
    cache->AfterScroll = [&](TDataSet *) { ++events; };
    TDbEvents bound(&owner);
    bound.BeforeEdit = [&](TDataSet *) { ++events; };
    bound.SetDBCache(cache);

    cache->SetIndexFieldNames("CLIENTS_ID");
    ASSERT_TRUE(cache->Locate("CLIENTS_ID", 3, 0));
    // Setting the index and locating a record may already have fired AfterScroll, so counting
    // starts afresh here.
    events = 0;
    // Remembers the current record, 3, then silences row events and disables controls until
    // EndUpdate, which must follow to bring both back.
    cache->BeginUpdate();
    EXPECT_TRUE(cache->InBulkUpdate());
    EXPECT_TRUE(cache->ControlsDisabled());
    for (cache->First(); !cache->Eof(); cache->Next()) {
        cache->Edit();
        cache->FieldByName("ACTIVE")->SetAsInteger(0);
        cache->Post();
    }
    cache->EndUpdate();
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(cache->InBulkUpdate());
    EXPECT_FALSE(cache->ControlsDisabled());
    EXPECT_EQ(cache->FieldByName("CLIENTS_ID")->AsInteger(), 3);
    cache->Edit();
    cache->Cancel();
    // Cancel adds nothing, because no handler for it is set.
    EXPECT_EQ(events, 2); // BeforeEdit: own and bound

    // The start record is gone: the cursor stays where the update left it.
    cache->BeginUpdate();
    // The cursor is on client 3, the record BeginUpdate has just remembered, so EndUpdate cannot
    // return to it and leaves the cursor on the last row.
    cache->Delete();
    cache->Last();
    cache->EndUpdate();
    EXPECT_EQ(cache->FieldByName("CLIENTS_ID")->AsInteger(), 5);
    // Cleared because the lambdas count in a local variable of this test and the cache outlives
    // it.
    cache->BeforeEdit = cache->AfterPost = cache->AfterScroll = nullptr;
}

TEST_F(CacheDb, OrderChangeRereadsOnlyWhenAPacketWasFilled)
{
    from("CLIENTS", "C")->SetUpdates(true);
    column("*", "C");
    req->PacketRecords = 2;
    cache->Open();
    ASSERT_EQ(cache->RecordCount(), 2);
    // Two rows filled the packet of two, so the server may have more. Sorting only the loaded rows
    // would not show the true first rows of the new order.
    EXPECT_TRUE(cache->ReloadOnOrderChange());
    // Set before the count is taken, so a reread caused by the new index is not mixed up with the
    // one from the change of direction.
    cache->SetIndexFieldNames("CLIENTS_ID");
    const int before = clientSelects();
    cache->SetDescending(true);
    EXPECT_EQ(clientSelects(), before + 1);
    EXPECT_EQ(cache->IndexFieldNames(), QStringLiteral("CLIENTS_ID"));
    EXPECT_TRUE(cache->IndexName().endsWith(QLatin1Char('D')));

    // Every row in the cache: the order changes locally.
    cache->CloseCache();
    req->PacketRecords = -1;
    cache->Open();
    ASSERT_EQ(cache->RecordCount(), 5);
    EXPECT_FALSE(cache->ReloadOnOrderChange());
    const int loaded = clientSelects();
    // The descending order has survived the close, so this is a real change, and it still needs no
    // SELECT.
    cache->SetDescending(false);
    EXPECT_EQ(clientSelects(), loaded);
    cache->First();
    EXPECT_EQ(cache->FieldByName("CLIENTS_ID")->AsInteger(), 1);
}

TEST_F(OpenCache, LocateByFieldsAndRecordMatches)
{
    auto *req2 = new TDBRequest(&owner);
    req2->SetDBAccess(&access);
    TDBCache cards(&owner);
    cards.SetRequest(req2);
    // The cards cache now stands on card 10 of client 1, and its current record supplies the
    // values to look for.
    cards.LoadKey("CARDS", "CARDS_ID", {10});
    ASSERT_EQ(cards.RecordCount(), 1);

    EXPECT_TRUE(LocateByFields(cache, &cards, "CLIENTS_ID", "CLIENTS_ID"));
    EXPECT_EQ(cache->FieldByName("NAME")->AsString(), QStringLiteral("Client 1"));
    EXPECT_TRUE(RecordMatches(cache, &cards, {"CLIENTS_ID"}, {"CLIENTS_ID"}));
    // The client ids agree, but "Client 1" differs from "Gold", and one unequal pair is enough.
    // Empty lists have nothing to differ in and match.
    EXPECT_FALSE(RecordMatches(cache, &cards, {"CLIENTS_ID", "NAME"}, {"CLIENTS_ID", "NAME"}));
    EXPECT_TRUE(RecordMatches(cache, &cards, {}, {}));

    cache->Last();
    // Seven fields give false without a lookup: none of the names exists, yet there is no
    // EDatabaseError as for MISSING below. The cursor must not move, which is why it was put on
    // the last row first.
    EXPECT_FALSE(LocateByFields(cache, &cards, "A;B;C;D;E;F;G", "A,B,C,D,E,F,G"));
    EXPECT_FALSE(LocateByFields(cache, &cards, "", ""));
    EXPECT_EQ(cache->FieldByName("CLIENTS_ID")->AsInteger(), 5);
    EXPECT_THROW(LocateByFields(cache, &cards, "CLIENTS_ID", "MISSING"), EDatabaseError);
}

TEST_F(CacheDb, ServerCursorLoadsOnePacketAndKnowsMoreRowsRemain)
{
    // Sets the SQL text directly instead of building it from FROM items; the parameter is found by
    // its name in the text.
    req->SQL().SetText("select * from CLIENTS where ACTIVE = :ACTIVE");
    req->Params().ParamByName("ACTIVE")->SetAsInteger(1);
    req->PacketRecords = 2;
    cache->IsServerCursor = true;
    cache->Open();
    ASSERT_TRUE(cache->Active());
    EXPECT_EQ(cache->RecordCount(), 2);
    // The packet came back full, so a new order has to go to the server again, as with an ordinary
    // cache.
    EXPECT_TRUE(cache->ReloadOnOrderChange());
    EXPECT_TRUE(cache->DispatchersInstalled());

    // The next, larger packet holds every row.
    cache->CloseCache();
    // The increment has to be at least 3 for the five rows to fit into one packet.
    req->PacketRecords = 2 + req->PacketIncrement;
    cache->Open();
    EXPECT_EQ(cache->RecordCount(), 5);
    EXPECT_FALSE(cache->ReloadOnOrderChange());

    // All clients were inserted with ACTIVE = 1, so 0 finds none. The new value takes effect when
    // the cache is opened again.
    req->Params().ParamByName("ACTIVE")->SetAsInteger(0);
    cache->CloseCache();
    cache->Open();
    EXPECT_EQ(cache->RecordCount(), 0);
}

TEST_F(CacheDb, TableCacheIsFoundAgainAndLoadsRowsByKeyOnDemand)
{
    TDBCache *tc = req->GetTableCache("clients");
    ASSERT_NE(tc, nullptr);
    EXPECT_TRUE(tc->GetActive());
    // A table cache starts with the structure only; rows come in one key at a time.
    EXPECT_EQ(tc->RecordCount(), 0);
    EXPECT_TRUE(access.OpenCaches().contains(tc));
    // The table name is matched without case and the open cache is returned again, so callers
    // asking for the same table share one cursor and its rows.
    EXPECT_EQ(req->GetTableCache("CLIENTS"), tc);
    const int before = clientSelects();
    EXPECT_TRUE(tc->LoadKeyFields("CLIENTS", "", {3}));
    EXPECT_EQ(tc->FieldByName("NAME")->AsString(), QStringLiteral("Client 3"));
    EXPECT_EQ(tc->RecordCount(), 1);
    EXPECT_TRUE(tc->LoadKeyFields("CLIENTS", "", {3}));
    // Two loads of key 3 cost one SELECT, though this test does not switch range tracking on
    // itself.
    EXPECT_EQ(clientSelects(), before + 1);
    // Destroying the cache must take it off the access's list of open caches, or a later
    // GetTableCache could hand out a freed one.
    delete tc;
    EXPECT_FALSE(access.OpenCaches().contains(tc));
}

TEST_F(OpenCache, AHookDestroyedWhileAddedLeavesTheCache)
{
    int fired = 0;
    auto *hook = new TDbEvents(&owner);
    hook->AfterScroll = [&](TDataSet *) { ++fired; };
    // Added directly, without SetDBCache, so the hook's destructor still has to find its way off
    // the cache's list.
    cache->AddEventHook(hook);
    cache->Next();
    EXPECT_EQ(fired, 1);
    delete hook;
    cache->Next(); // must not reach the freed hook
    // Closing goes through the hooks as well, a second path on which the freed one must no longer
    // be called.
    cache->CloseCache();
    EXPECT_EQ(fired, 1);
}

} // namespace test_dbcache_cpp
