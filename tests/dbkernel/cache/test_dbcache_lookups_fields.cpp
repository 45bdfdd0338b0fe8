// Cached data sets: calculated lookups, the access's duties towards its
// open caches (close on disconnect, re-point on replaced metadata),
// recreated fields and the small services.
#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/request/requestservices.h"
#include "orv_lib/dbkernel/schema/table/temptables.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QTemporaryDir>

#include "tests/dbkernel/meta_fixture.h"

#include <gtest/gtest.h>

namespace test_dbcache_lookups_fields_cpp {

const QString CityLookup = QStringLiteral("LOOK(CITY_NAME.CITIES.NAME.CITY_ID)");

class MoreCacheDb : public kernel_db::StandinAccessTest
{
protected:
    MoreCacheDb() : StandinAccessTest(QStringLiteral("cachemore")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        table("CLIENTS", "CLIENTS_ID", {"CLIENTS_ID", "NAME", "CITY_ID"}, {dtInteger, dtString, dtInteger});
        table("CITIES", "CITIES_ID", {"CITIES_ID", "NAME", "CODE"}, {dtInteger, dtString, dtString});
        access.ExecSQL("create table CLIENTS(CLIENTS_ID int, NAME varchar(30), CITY_ID int)");
        access.ExecSQL("create table CITIES(CITIES_ID int, NAME varchar(30), CODE varchar(30))");
        access.ExecSQL("insert into CLIENTS values (1, 'Anna', 1)");
        access.ExecSQL("insert into CLIENTS values (2, 'Boris', 2)");
        access.ExecSQL("insert into CITIES values (1, 'Paris', 'P')");
        access.ExecSQL("insert into CITIES values (2, 'Lyon', 'L')");
        access.LoadMetadata();
        InsertRequestDebugInfoEnabled() = false;
        req = newRequest("R1");
        cache = new TDBCache(&owner);
        cache->SetName("Clients");
        cache->SetRequest(req);
    }
    void TearDown() override
    {
        InsertRequestDebugInfoEnabled() = true;
        StandinAccessTest::TearDown();
    }
    void table(const QString &name, const QString &keys, const QStringList &fields, const QList<int> &types)
    {
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                      "values (%1, %2, '', 'T')")
                           .arg(SqlStr(name), SqlStr(keys)));
        for (int i = 0; i < fields.size(); ++i)
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', 30, %5)")
                               .arg(SqlStr(name), SqlStr(fields[i]))
                               .arg(i + 1)
                               .arg(types[i])
                               .arg(SqlStr(QStringLiteral("Label=%1 label").arg(fields[i]))));
    }
    TDBRequest *newRequest(const QString &name)
    {
        auto *r = new TDBRequest(&owner);
        r->SetName(name);
        r->SetDBAccess(&access);
        r->ParentPacketRecords = false;
        r->PacketRecords = -1;
        return r;
    }
    // CLIENTS with the given select items (origin C), updated.
    void selectClients(const QStringList &columns)
    {
        metafixture::AddFrom(req, "CLIENTS", "C")->SetUpdates(true);
        for (const QString &c : columns)
            metafixture::AddColumn(req, c, c.startsWith(QLatin1String("LOOK(")) ? QString() : QStringLiteral("C"));
    }
    // SELECTs of a table's rows (not of its metadata).
    int selectsOf(const QString &table)
    {
        int n = 0;
        for (const QString &s : selects())
            if (s.contains(table) && !s.contains(QLatin1String("METAFIELD")))
                ++n;
        return n;
    }

    TComponent owner;
    TDBRequest *req = nullptr;
    TDBCache *cache = nullptr;
};

// ------------------------------------------------------ calculated lookups

TEST_F(MoreCacheDb, CalculatedLookupFollowsItsSourceField)
{
    selectClients({"*", CityLookup});
    cache->Open();
    ASSERT_TRUE(cache->Active());
    EXPECT_EQ(cache->CalcLookups, QStringLiteral("CITY_NAME=") + CityLookup);
    const QList<TCalcLookupEntry> entries = cache->CalcLookupEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].ResultField, QStringLiteral("CITY_NAME"));
    EXPECT_EQ(entries[0].SourceFields, QStringList{"CITY_ID"});
    EXPECT_EQ(entries[0].LookupTable, QStringLiteral("CITIES"));
    EXPECT_EQ(entries[0].LookupKeyFields, QStringList{"CITIES_ID"});
    EXPECT_EQ(entries[0].LookupField, QStringLiteral("NAME"));
    EXPECT_EQ(entries[0].Descriptor, CityLookup);

    // Each loaded row is computed as it is posted; an edit of the source
    // computes again.
    ASSERT_TRUE(cache->Locate("CLIENTS_ID", 1, 0));
    EXPECT_EQ(cache->FieldByName("CITY_NAME")->AsString(), QStringLiteral("Paris"));
    ASSERT_TRUE(cache->Locate("CLIENTS_ID", 2, 0));
    EXPECT_EQ(cache->FieldByName("CITY_NAME")->AsString(), QStringLiteral("Lyon"));
    ASSERT_TRUE(cache->Locate("CLIENTS_ID", 1, 0));
    cache->Edit();
    cache->FieldByName("CITY_ID")->SetAsInteger(2);
    EXPECT_EQ(cache->FieldByName("CITY_NAME")->AsString(), QStringLiteral("Lyon"));
    cache->FieldByName("CITY_ID")->SetAsInteger(99);
    EXPECT_TRUE(cache->FieldByName("CITY_NAME")->IsNull());
    cache->FieldByName("CITY_ID")->SetAsInteger(1);
    cache->FieldByName("CITY_NAME")->Clear();
    cache->RecomputeCalcLookups();
    EXPECT_EQ(cache->FieldByName("CITY_NAME")->AsString(), QStringLiteral("Paris"));
    cache->Cancel();

    // The source made on demand belongs to the access and is read once.
    TDBCache *source = access.FindLookupSource("cities");
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(access.AutoLookupSources.contains("CITIES"));
    EXPECT_TRUE(source->Active());
    EXPECT_EQ(selectsOf("CITIES"), 1);

    // Outside an edit nothing is written.
    cache->BeginUpdate();
    cache->Edit();
    cache->FieldByName("CITY_NAME")->Clear();
    cache->Post();
    cache->EndUpdate();
    cache->RecomputeCalcLookups();
    EXPECT_TRUE(cache->FieldByName("CITY_NAME")->IsNull());

    // A reload collects the entry once; closing forgets it.
    cache->Reopen(false);
    EXPECT_EQ(cache->CalcLookupEntries().size(), 1);
    cache->CloseCache();
    EXPECT_TRUE(cache->CalcLookups.isEmpty());
    EXPECT_TRUE(cache->CalcLookupEntries().isEmpty());
}

TEST_F(MoreCacheDb, RegisteredLookupSourceWinsAndKeyLoadsCarryDescriptors)
{
    // The program's own source holds only Paris.
    auto *citiesReq = newRequest("R2");
    TDBCache registered(&owner);
    registered.SetRequest(citiesReq);
    ASSERT_TRUE(registered.LoadKey("CITIES", "", {1}));
    access.RegisterLookupSource("Cities", &registered);

    const QString list = QStringLiteral("CLIENTS_ID,CITY_ID,") + CityLookup;
    ASSERT_TRUE(cache->LoadKeyFields("CLIENTS", "", {1}, list));
    ASSERT_TRUE(cache->LoadKeyFields("CLIENTS", "", {2}, list));
    EXPECT_EQ(cache->RecordCount(), 2);
    EXPECT_EQ(cache->CalcLookupEntries().size(), 1);
    ASSERT_NE(cache->FindField("CITY_NAME"), nullptr);
    EXPECT_EQ(cache->FindField("NAME"), nullptr);

    cache->Edit();
    cache->FieldByName("CITY_ID")->SetAsInteger(1);
    EXPECT_EQ(cache->FieldByName("CITY_NAME")->AsString(), QStringLiteral("Paris"));
    cache->FieldByName("CITY_ID")->SetAsInteger(2);
    EXPECT_TRUE(cache->FieldByName("CITY_NAME")->IsNull());
    cache->Cancel();
    EXPECT_TRUE(access.AutoLookupSources.isEmpty());

    // Unregistered, the next lookup makes a source of its own.
    access.RegisterLookupSource("CITIES", nullptr);
    cache->Edit();
    cache->FieldByName("CITY_ID")->SetAsInteger(2);
    EXPECT_EQ(cache->FieldByName("CITY_NAME")->AsString(), QStringLiteral("Lyon"));
    cache->Cancel();
}

TEST_F(MoreCacheDb, LookupSourceGainsAMissingDisplayedField)
{
    TCalcExpr byName;
    byName.LookupTable = "CITIES";
    byName.LookupField = "NAME";
    byName.LookupKeyFields = "CITIES_ID";
    TDBCache *source = access.GetLookupSource(byName);
    source->Open();
    ASSERT_NE(source->FindField("NAME"), nullptr);
    EXPECT_EQ(source->FindField("CODE"), nullptr);

    TCalcExpr byCode = byName;
    byCode.LookupField = "CODE";
    EXPECT_EQ(access.GetLookupSource(byCode), source);
    EXPECT_FALSE(source->Active());
    source->Open();
    EXPECT_NE(source->FindField("CODE"), nullptr);
    EXPECT_NE(source->FindField("NAME"), nullptr);

    // Asked again, nothing changes.
    access.GetLookupSource(byCode);
    EXPECT_TRUE(source->Active());

    TCalcExpr none;
    try {
        access.GetLookupSource(none);
        FAIL();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Lookup source for table '' not found"));
    }
}

// --------------------------------------------------- the access's duties

TEST_F(MoreCacheDb, DisconnectClosesOpenCachesLastRegisteredFirst)
{
    selectClients({"*"});
    auto *req2 = newRequest("R2");
    TDBCache second(&owner);
    second.SetRequest(req2);
    second.LoadTable("CITIES");
    cache->Open();
    ASSERT_EQ(access.OpenCaches(), (QList<TDBCache *>{&second, cache}));

    // Keeping the caches (reconnect) leaves them open.
    access.Disconnect(true, false);
    EXPECT_TRUE(cache->Active());
    EXPECT_TRUE(second.Active());
    access.Connect(7);

    QStringList closed;
    cache->AfterClose = [&](TDataSet *) { closed << "clients"; };
    second.AfterClose = [&](TDataSet *) { closed << "cities"; };
    access.Disconnect(false, false);
    EXPECT_EQ(closed, (QStringList{"clients", "cities"}));
    EXPECT_FALSE(cache->Active());
    EXPECT_EQ(cache->TableProps, nullptr);
    EXPECT_EQ(cache->GetFieldPropsCount(), 0);
    // Closed caches stay registered; a freed one leaves.
    EXPECT_EQ(access.OpenCaches().size(), 2);
    cache->AfterClose = second.AfterClose = nullptr;
}

TEST_F(MoreCacheDb, ReloadedTableDescriptionRepointsOpenCaches)
{
    selectClients({"CLIENTS_ID", "NAME", "CITY_ID"});
    cache->Open();
    TTableProps *old = cache->TableProps;
    ASSERT_EQ(old, access.FindTableProps("CLIENTS"));

    // CITY_ID leaves the metadata; NAME gets a new label.
    access.ExecSQL("delete from METAFIELD where TABLE_NAME = 'CLIENTS' and FIELD_NAME = 'CITY_ID'");
    access.ExecSQL("update METAFIELD set CUSTOM = 'Label=Full name' where TABLE_NAME = 'CLIENTS' and "
                   "FIELD_NAME = 'NAME'");
    access.ReloadTableMetadata("CLIENTS", false);
    TTableProps *now = access.FindTableProps("CLIENTS");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(cache->TableProps, now);
    EXPECT_EQ(cache->GetFieldProps("NAME"), now->FindField("NAME"));
    EXPECT_EQ(cache->GetFieldProps("NAME")->GetLabel(), QStringLiteral("Full name"));
    EXPECT_EQ(cache->GetFieldProps("CLIENTS_ID"), now->FindField("CLIENTS_ID"));
    EXPECT_EQ(cache->FindFieldProps("CITY_ID"), nullptr);
    EXPECT_EQ(req->FindSelectItem("CITY_ID"), nullptr);
    EXPECT_NE(req->FindSelectItem("NAME"), nullptr);

    // A full reload re-points too.
    access.LoadMetadata();
    EXPECT_EQ(cache->TableProps, access.FindTableProps("CLIENTS"));
    EXPECT_EQ(cache->GetFieldProps("NAME")->TableName, QStringLiteral("CLIENTS"));
    EXPECT_EQ(cache->GetFieldProps("NAME"), access.FindTableProps("CLIENTS")->FindField("NAME"));

    // A table gone from the metadata is forgotten by its caches.
    access.ExecSQL("delete from METATABLE where TABLE_NAME = 'CLIENTS'");
    access.ReloadTableMetadata("CLIENTS", false);
    EXPECT_EQ(access.FindTableProps("CLIENTS"), nullptr);
    EXPECT_EQ(cache->TableProps, nullptr);
    EXPECT_EQ(cache->GetFieldPropsCount(), 0);
    EXPECT_TRUE(cache->Active());
}

TEST_F(MoreCacheDb, ReplacedTemporaryTableRepointsTheCacheThatShowsIt)
{
    auto makeProps = [&](const QStringList &fields) {
        auto *t = new TTableProps(&access);
        t->TableName = QStringLiteral("TMP_RESULT");
        t->KeyFields = QStringLiteral("ID");
        t->IsSystem = true;
        for (const QString &name : fields) {
            auto *f = new TFieldProps(t);
            f->TableName = t->TableName;
            f->FieldName = name;
            f->DataType = name == QLatin1String("ID") ? dtInteger : dtString;
            f->Size = 20;
            t->Fields->Add(f);
        }
        return t;
    };
    TTableProps *first = makeProps({"ID", "TXT", "EXTRA"});
    access.SetTempTableProps("REPORT", "TMP_RESULT", first);
    req->Title = QStringLiteral("REPORT");
    cache->LoadTable("TMP_RESULT");
    ASSERT_EQ(cache->TableProps, first);
    EXPECT_EQ(cache->FieldCount(), 4);

    TTableProps *second = makeProps({"ID", "TXT"});
    access.SetTempTableProps("REPORT", "TMP_RESULT", second);
    EXPECT_EQ(access.FindTempTableProps("REPORT", "TMP_RESULT"), second);
    EXPECT_EQ(cache->TableProps, second);
    EXPECT_EQ(cache->GetFieldProps("TXT"), second->FindField("TXT"));
    EXPECT_EQ(cache->FindFieldProps("EXTRA"), nullptr);
    // Putting the same description again keeps it.
    access.SetTempTableProps("REPORT", "TMP_RESULT", second);
    EXPECT_EQ(access.FindTempTableProps("REPORT", "TMP_RESULT"), second);

    access.SetTempTableProps("REPORT", "TMP_RESULT", nullptr);
    EXPECT_EQ(access.FindTempTableProps("REPORT", "TMP_RESULT"), nullptr);
    EXPECT_EQ(cache->TableProps, nullptr);
    EXPECT_EQ(cache->GetFieldPropsCount(), 0);
}

// ------------------------------------------------ field setup and services

TEST_F(MoreCacheDb, AutoFieldsRecreateFieldsAtEachLoad)
{
    selectClients({"*"});
    // A field given by the form: without coAutoFields the cache keeps it.
    auto *own = CreateFieldForType(ftString, 30);
    own->SetFieldName("NAME");
    own->SetDataSet(cache);
    auto *ownId = CreateFieldForType(ftInteger, 0);
    ownId->SetFieldName("CLIENTS_ID");
    ownId->SetDataSet(cache);
    cache->Open();
    EXPECT_EQ(cache->FindField("CITY_ID"), nullptr);
    EXPECT_EQ(cache->FieldByName("NAME"), own);
    cache->CloseCache();

    cache->Options = CacheOption(coAutoFields) | CacheOption(coAutoDisplay);
    cache->Open();
    ASSERT_NE(cache->FindField("CITY_ID"), nullptr);
    EXPECT_EQ(cache->FieldCount(), 4);
    EXPECT_EQ(cache->FieldByName("NAME")->DisplayLabel(), QStringLiteral("NAME label"));
    EXPECT_FALSE(cache->FieldByName("UPDATE_ID")->Visible());
    EXPECT_EQ(cache->RecordCount(), 2);
    cache->First();
    EXPECT_EQ(cache->FieldByName("NAME")->AsString(), QStringLiteral("Anna"));

    // A table cache is recreated the same way.
    TDBCache tableCache(&owner);
    tableCache.SetRequest(newRequest("R2"));
    tableCache.Options = CacheOption(coAutoFields);
    tableCache.LoadTable("CITIES", "CITIES_ID,NAME");
    EXPECT_EQ(tableCache.FieldCount(), 3);
}

TEST_F(MoreCacheDb, GlossaryInfoAndListedLookupsAndTextHandlers)
{
    selectClients({"*", CityLookup});
    cache->Options = CacheOption(coAutoDisplay);
    cache->Open();
    TGlossaryControlInfo info;
    info.DisplayLabel = "stale";
    cache->GetGlossaryInfo("name", info);
    EXPECT_EQ(info.DisplayLabel, QStringLiteral("NAME label"));
    EXPECT_EQ(info.TableName, QStringLiteral("CLIENTS"));
    EXPECT_EQ(info.FieldName, QStringLiteral("NAME"));
    // A field without metadata gives the empty record.
    cache->GetGlossaryInfo("CITY_NAME", info);
    EXPECT_TRUE(info.DisplayLabel.isEmpty() && info.TableName.isEmpty() && info.FieldName.isEmpty());
    // Metadata without a table name: the cache's table and the field's name.
    cache->GetFieldProps("NAME")->TableName.clear();
    cache->GetGlossaryInfo("NAME", info);
    EXPECT_EQ(info.TableName, QStringLiteral("CLIENTS"));
    EXPECT_EQ(info.FieldName, QStringLiteral("NAME"));
    cache->GetFieldProps("NAME")->TableName = QStringLiteral("CLIENTS");
    EXPECT_THROW(cache->GetGlossaryInfo("NOSUCH", info), EDatabaseError);

    cache->LookupFieldList << cache->FieldByName("CITY_ID");
    cache->TextHandlerList << QStringLiteral("city");
    EXPECT_TRUE(cache->IsListedLookupField(cache->FieldByName("CITY_ID")));
    EXPECT_FALSE(cache->IsListedLookupField(cache->FieldByName("NAME")));
    EXPECT_TRUE(cache->IsOwnTextHandler("city"));
    EXPECT_FALSE(cache->IsOwnTextHandler("town"));
}

TEST_F(MoreCacheDb, CloneKeepsOrderRangeAndFieldSettingsUnlessReset)
{
    selectClients({"*"});
    cache->Open();
    cache->SetIndexFieldNames("CLIENTS_ID");
    cache->SetDescending(true);
    cache->SetKeyRange({2}, {2});
    TField *id = cache->FieldByName("CLIENTS_ID");
    id->SetDisplayWidth(7);
    id->SetDisplayFormat("000");
    id->SetEditFormat("0");
    cache->FieldByName("NAME")->SetEditMask(">L");

    TDBCache clone(&owner);
    clone.CloneCursor(cache, false);
    EXPECT_EQ(clone.IndexFieldNames(), QStringLiteral("CLIENTS_ID"));
    EXPECT_TRUE(clone.Descending());
    EXPECT_EQ(clone.RangeFields(), QStringLiteral("CLIENTS_ID"));
    EXPECT_EQ(clone.RecordCount(), 1);
    EXPECT_EQ(clone.FieldByName("CLIENTS_ID")->AsInteger(), 2);
    EXPECT_EQ(clone.FieldByName("CLIENTS_ID")->DisplayWidth(), 7);
    EXPECT_EQ(clone.FieldByName("CLIENTS_ID")->DisplayFormat(), QStringLiteral("000"));
    EXPECT_EQ(clone.FieldByName("CLIENTS_ID")->EditFormat(), QStringLiteral("0"));
    EXPECT_EQ(clone.FieldByName("NAME")->EditMask(), QStringLiteral(">L"));

    clone.CloneCursor(cache, true);
    EXPECT_TRUE(clone.RangeFields().isEmpty());
    EXPECT_EQ(clone.RecordCount(), 2);
}

TEST_F(MoreCacheDb, LoadsFireNoRowEvents)
{
    selectClients({"*"});
    int events = 0;
    cache->BeforeInsert = cache->AfterInsert = cache->AfterPost = cache->OnNewRecord = [&](TDataSet *) { ++events; };
    cache->Open();
    ASSERT_TRUE(cache->LoadKeyFields("CLIENTS", "", {1}));
    cache->AppendRange("CLIENTS", "", {1}, {2});
    EXPECT_EQ(cache->RecordCount(), 2);
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(cache->DispatchersInstalled());
    cache->Append();
    EXPECT_EQ(events, 3);
    cache->Cancel();
    cache->BeforeInsert = cache->AfterInsert = cache->AfterPost = cache->OnNewRecord = nullptr;
}

TEST_F(MoreCacheDb, FieldsBoundToTheSameDescriptionAreCopied)
{
    metafixture::AddFrom(req, "CLIENTS", "C")->SetUpdates(true);
    metafixture::AddColumn(req, "CLIENTS_ID", "C");
    metafixture::AddColumn(req, "NAME", "C")->SetAlias("CLIENT_NAME");
    cache->Open();
    ASSERT_TRUE(cache->Locate("CLIENTS_ID", 2, 0));
    EXPECT_EQ(TDataOwnerAdapter(cache).Kind(), 2);

    TDBCache target(&owner);
    target.SetRequest(newRequest("R2"));
    target.LoadTable("CLIENTS");
    target.Append();
    target.FieldByName("CITY_ID")->SetAsInteger(7);
    CopyFieldsByProps(cache, &target);
    EXPECT_EQ(target.FieldByName("NAME")->AsString(), QStringLiteral("Boris"));
    EXPECT_EQ(target.FieldByName("CLIENTS_ID")->AsInteger(), 2);
    EXPECT_EQ(target.FieldByName("CITY_ID")->AsInteger(), 7);
    target.Cancel();
    // A closed side copies nothing.
    cache->CloseCache();
    target.Append();
    CopyFieldsByProps(cache, &target);
    EXPECT_TRUE(target.FieldByName("NAME")->IsNull());
    target.Cancel();
}

TEST_F(MoreCacheDb, DisplaySetupFollowsTheSelectItems)
{
    access.ExecSQL("update METAFIELD set VISIBLE = 'F' where FIELD_NAME in ('CITY_ID', 'NAME')");
    access.LoadMetadata();
    access.HasDurationFields = true;
    QStringList bound;
    SetDurationFieldBinder([&](TField *f) { bound << f->FieldName(); });
    struct Reset {
        ~Reset() { SetDurationFieldBinder(nullptr); }
    } reset;
    metafixture::AddFrom(req, "CLIENTS", "C")->SetUpdates(true);
    metafixture::AddColumn(req, "CLIENTS_ID", "C")->DisplayMode = dmHide;
    metafixture::AddColumn(req, "NAME", "C")->Title = QStringLiteral("Who");
    metafixture::AddColumn(req, "CITY_ID", "C")->DisplayMode = dmShow;
    TSelectItem *minutes = metafixture::AddColumn(req, "C.CLIENTS_ID*10", QString());
    minutes->IsExpr = true;
    minutes->SetAlias("MINUTES");
    minutes->DataType = dtDurationMinutes;
    cache->Options = CacheOption(coAutoDisplay);
    cache->Open();
    EXPECT_FALSE(cache->FieldByName("CLIENTS_ID")->Visible());
    EXPECT_EQ(cache->FieldByName("CLIENTS_ID")->DisplayLabel(), QStringLiteral("CLIENTS_ID label"));
    EXPECT_EQ(cache->FieldByName("NAME")->DisplayLabel(), QStringLiteral("Who"));
    EXPECT_FALSE(cache->FieldByName("NAME")->Visible());
    EXPECT_TRUE(cache->FieldByName("CITY_ID")->Visible());
    EXPECT_EQ(bound, QStringList{"MINUTES"});
}

TEST_F(MoreCacheDb, AfterOpenReachesOwnHandlerThenBoundHooksThenProcessWideHooks)
{
    selectClients({"*"});
    QStringList calls;
    cache->OnAfterOpen = [&](TDataSet *) { calls << "own"; };
    TDbEvents bound(&owner), global(&owner);
    bound.AfterOpen = [&](TDataSet *) { calls << "bound"; };
    global.AfterOpen = [&](TDataSet *ds) { calls << (ds == cache ? "global" : "other"); };
    bound.SetDBCache(cache);
    DbEventsList().AddEvents(&global);
    struct Unregister {
        TDbEvents *hook;
        ~Unregister() { DbEventsList().RemoveEvents(hook); }
    } unregister{&global};
    cache->Open();
    EXPECT_EQ(calls, (QStringList{"own", "bound", "global"}));
}

TEST_F(MoreCacheDb, ActiveFilterOnACacheFieldRegisteredTwiceChangesNothing)
{
    selectClients({"*"});
    cache->Open();
    TActiveFiltersSet *set = GetActiveFiltersSet();
    const int before = set->GetCount();
    set->Register(cache->FieldByName("CLIENTS_ID"), "AF_CLIENT", false, QString(), "Current client");
    set->Register(cache->FieldByName("CLIENTS_ID"), "AF_CLIENT", false, QString(), "Current client");
    EXPECT_EQ(set->GetCount(), before + 1);
    cache->First();
    EXPECT_EQ(set->FindField("AF_CLIENT"), cache->FieldByName("CLIENTS_ID"));
    set->RemoveDataSet(cache);
    EXPECT_EQ(set->GetCount(), before);
}

TEST(SelfFreeingRequest, OwnsTheRequestUntilTheLastReference)
{
    QPointer<TDBRequest> request = new TDBRequest(nullptr);
    {
        auto wrapper = std::make_shared<TOrvAutoDestroyDBRequest>(request.data());
        std::shared_ptr<TOrvInterfacedObject> base = wrapper;
        auto typed = QueryInterface<IAutoDestroyDBRequest>(base);
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(typed->Request(), request.data());
        EXPECT_NE(QueryInterface<IOrvAutoDestroy>(base), nullptr);
        EXPECT_EQ(IAutoDestroyDBRequest::IID, QUuid("{8FF448BE-2B65-46E5-AD54-AFB833F04E6B}"));
    }
    EXPECT_TRUE(request.isNull());

    // A released request survives its wrapper.
    auto *kept = new TDBRequest(nullptr);
    {
        auto wrapper = std::make_shared<TOrvAutoDestroyDBRequest>(kept);
        EXPECT_EQ(wrapper->ReleaseObject(), kept);
        EXPECT_EQ(wrapper->Request(), nullptr);
    }
    delete kept;
}

// A load leaves out the values of the fields the cache does not fetch:
// the hidden ones with FetchOnlyVisibleFields, those its used-field test
// refuses; the fields are there, their values null.
TEST_F(MoreCacheDb, ALoadFetchesOnlyTheVisibleOrUsedFields)
{
    const struct {
        const char *Name;
        bool OnlyVisible;
        std::function<bool(const QString &)> Used;
        bool NameFetched, CityFetched;
    } cases[] = {
        {"every field", false, nullptr, true, true},
        {"only visible", true, nullptr, false, true},
        {"used only", false, [](const QString &n) { return n != QLatin1String("CITY_ID"); }, true, false},
    };
    metafixture::AddFrom(req, "CLIENTS", "C");
    metafixture::AddColumn(req, "CLIENTS_ID", "C");
    metafixture::AddColumn(req, "NAME", "C")->DisplayMode = dmHide;
    metafixture::AddColumn(req, "CITY_ID", "C");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        cache->CloseCache();
        cache->Options = CacheOption(coAutoFields) | CacheOption(coAutoDisplay);
        cache->FetchOnlyVisibleFields = c.OnlyVisible;
        cache->IsFieldUsed = c.Used;
        cache->Open();
        ASSERT_GT(cache->RecordCount(), 0);
        bool name = false, city = false, key = true;
        for (cache->First(); !cache->Eof(); cache->Next()) {
            name = name || !cache->FieldByName("NAME")->IsNull();
            city = city || !cache->FieldByName("CITY_ID")->IsNull();
            key = key && !cache->FieldByName("CLIENTS_ID")->IsNull();
        }
        EXPECT_EQ(name, c.NameFetched);
        EXPECT_EQ(city, c.CityFetched);
        EXPECT_TRUE(key);
    }
}

} // namespace test_dbcache_lookups_fields_cpp
