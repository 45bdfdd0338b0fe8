// What a cache and the forms ask a request about its result columns.
#include "orv_lib/dbkernel/request/requestservices.h"

#include "tests/dbkernel/cachelog_fixture.h"

namespace test_requestservices_cpp {

// Checks how a request traces a result column back to the table it came from, and what the cache
// and forms derive from that: whether the column can be edited, which source row holds it, which
// protection categories apply. SetUp prepares the CLIENTS schema and its metadata, then a test
// builds its cache either with openJoined, for the two-table join, or with tableCache, for one
// table. The fields req, c and e stay null until openJoined has run, and a second call replaces
// them together with the cache.
class Services : public cachelog_fixture::SaveDb
{
protected:
    // The schema has to exist before LoadMetadata runs, because the tests look up table and field
    // properties in the loaded metadata.
    void SetUp() override
    {
        SaveDb::SetUp();
        clientsSchema();
        access.LoadMetadata();
    }
    // CLIENTS C updating, joined to its extension CLIENTS_EXT E.
    void openJoined(bool withExtKey = true)
    {
        req = newRequest();
        c = metafixture::AddFrom(req, "CLIENTS", "C");
        c->SetUpdates(true);
        e = metafixture::AddFrom(req, "CLIENTS_EXT", "E", "C");
        // The outer join keeps a client without an extension row in the result, with E's columns
        // null; client 2 is such a case below.
        e->SetJoinOperator("LEFT OUTER JOIN");
        metafixture::AddColumn(req, "CLIENTS_ID", "C");
        metafixture::AddColumn(req, "NAME", "C");
        metafixture::AddColumn(req, "ACTIVE", "C");
        if (withExtKey)
            metafixture::AddColumn(req, "EXT_ID", "E");
        // Both tables have a CLIENTS_ID, so E's gets an alias to keep the result names apart. This
        // is why LinkField and LinkCacheField differ in the first test.
        metafixture::AddColumn(req, "CLIENTS_ID", "E")->SetAlias("EXT_CLIENTS_ID");
        metafixture::AddColumn(req, "NOTE", "E");
        cache = new TDBCache(&owner);
        cache->SetRequest(req);
        cache->Open();
    }
    TDBRequest *req = nullptr;
    TFromItem *c = nullptr, *e = nullptr;
};

TEST_F(Services, ExtensionOfTheUpdatedTableIsDescribedAndEditableOnlyOnceItHasValues)
{
    openJoined();
    EXPECT_EQ(FromItemOfField(req, "NOTE"), e);
    EXPECT_EQ(FromItemOfField(req, "NAME"), c);
    EXPECT_EQ(FromItemOfField(req, "MISSING"), nullptr);
    ASSERT_TRUE(req->HasExtensions);

    TTableExtensionInfo info;
    ASSERT_TRUE(GetExtensionInfo(e, info));
    EXPECT_EQ(info.Partner, c);
    EXPECT_EQ(info.KeyFields, "EXT_ID");
    EXPECT_EQ(info.LinkField, "CLIENTS_ID");
    EXPECT_EQ(info.KeyCacheField, "EXT_ID");
    EXPECT_EQ(info.LinkCacheField, "EXT_CLIENTS_ID");
    // The base table is no extension of anything.
    EXPECT_FALSE(GetExtensionInfo(c, info));

    QStringList names{"CLIENTS_ID", "NOTE", "NAME", "EXT_ID"};
    KeepFieldsOfItem(req, e, names);
    // The list is filtered in place and keeps its order. CLIENTS_ID drops out as well, since under
    // that name the result holds C's column, while E's goes by EXT_CLIENTS_ID.
    EXPECT_EQ(names, QStringList({"NOTE", "EXT_ID"}));

    EXPECT_TRUE(cache->IsOwnTableField("NAME"));
    EXPECT_TRUE(cache->IsOwnTableField("NOTE"));
    EXPECT_FALSE(cache->IsOwnTableField("UNBOUND"));

    // Client 1 has an extension row with a note, client 2 none.
    ASSERT_TRUE(locate(cache, 1));
    EXPECT_TRUE(ExtensionHasValues(cache, e));
    EXPECT_TRUE(cache->IsEditableField("NOTE"));
    // The extension's key and link stay closed to editing even on a row whose NOTE is open.
    EXPECT_FALSE(cache->IsEditableField("EXT_ID"));
    EXPECT_FALSE(cache->IsEditableField("EXT_CLIENTS_ID"));
    EXPECT_TRUE(cache->IsEditableField("NAME"));
    ASSERT_TRUE(locate(cache, 2));
    EXPECT_FALSE(ExtensionHasValues(cache, e));
    EXPECT_FALSE(cache->IsEditableField("NOTE"));
    // Only the key and the link hold values: still no values.
    cache->Edit();
    cache->FieldByName("EXT_ID")->SetAsInteger(7);
    cache->FieldByName("EXT_CLIENTS_ID")->SetAsInteger(2);
    EXPECT_FALSE(ExtensionHasValues(cache, e));
    // One value outside the key and the link is enough to make the extension count as filled.
    cache->FieldByName("NOTE")->SetAsString("x");
    EXPECT_TRUE(ExtensionHasValues(cache, e));
    cache->Cancel();
}

TEST_F(Services, StarColumnsAreFoundThroughTheFieldMap)
{
    cache = tableCache("CLIENTS");
    TDBRequest *r = cache->Request();
    TFromItem *t = r->From().GetItem(0);
    EXPECT_EQ(r->FieldMap.Values("NAME"), "NAME");
    EXPECT_EQ(FromItemOfField(r, "NAME"), t);
    EXPECT_TRUE(cache->IsOwnTableField("NAME"));
    EXPECT_TRUE(cache->IsEditableField("NAME"));
    // The comparison is between pointers: the result column must lead to the very object the
    // metadata holds, not to an equal one.
    EXPECT_EQ(GetResultFieldProps(r, "NAME"), access.FindTableProps("CLIENTS")->FindField("NAME"));
    // A deleted FROM item is not answered from a stale row.
    r->From().Delete(0);
    EXPECT_EQ(FromItemOfField(r, "NAME"), nullptr);
}

TEST_F(Services, ProtectionCategoriesSortModeAndCurrency)
{
    cache = tableCache("CLIENTS");
    TDBRequest *r = cache->Request();
    // The metadata gives category 2 (bit 1).
    EXPECT_EQ(GetFieldProtectionCategories(cache, "NAME"), 2);
    r->ProtectionOverrides.Add("NAME=abc");
    // An override that is not a number is passed over and the metadata's 2 still holds.
    EXPECT_EQ(GetFieldProtectionCategories(cache, "NAME"), 2);
    r->ProtectionOverrides.Clear();
    r->ProtectionOverrides.Add("NAME=5");
    // A numeric override replaces the metadata's categories instead of being merged with them: 2
    // or-ed with 5 would give 7.
    EXPECT_EQ(GetFieldProtectionCategories(cache, "NAME"), 5);
    EXPECT_EQ(GetFieldProtectionCategories(cache, "UNBOUND"), -1);

    EXPECT_FALSE(cache->IsClientSort());
    cache->SetSortMode(2);
    EXPECT_TRUE(cache->IsClientSort());
    cache->SortModeLocked = true;
    cache->SetSortMode(1);
    // With the lock set, the later SetSortMode(1) leaves the client sort chosen by mode 2 in
    // force.
    EXPECT_TRUE(cache->IsClientSort());

    EXPECT_FALSE(r->HasCurrencyConversion());
    metafixture::AddColumn(r, "NAME", "T")->ConvertCurrency = true;
    EXPECT_TRUE(r->HasCurrencyConversion());

    int reloads = 0;
    // Firing with no handler attached has to pass quietly; the count of 1 below comes from the
    // second call.
    FireAfterReloadRecord(cache);
    cache->OnAfterReloadRecord = [&](TDataSet *) { ++reloads; };
    FireAfterReloadRecord(cache);
    EXPECT_EQ(reloads, 1);
}

TEST_F(Services, SourceRowOfAColumnDirectlyOrThroughTheJoinedReference)
{
    openJoined();
    QString table, where, column;
    ASSERT_TRUE(FindFieldSourceRow(cache, "NOTE", table, where, column));
    EXPECT_EQ(table, "CLIENTS_EXT");
    EXPECT_EQ(column, "NOTE");
    // The row is named by the extension's own key, not by its link to CLIENTS, and the key appears
    // as a parameter instead of a value.
    EXPECT_EQ(where, "where EXT_ID=:EXT_ID");
    ASSERT_TRUE(FindFieldSourceRow(cache, "NAME", table, where, column));
    EXPECT_EQ(where, "where CLIENTS_ID=:CLIENTS_ID");
    EXPECT_FALSE(FindFieldSourceRow(cache, "UNBOUND", table, where, column));

    // Without the extension's key the row is not found.
    delete cache;
    cache = nullptr;
    // This replaces req as well, so the link checks further down run on a request without the
    // EXT_ID column.
    openJoined(false);
    EXPECT_FALSE(FindFieldSourceRow(cache, "NOTE", table, where, column));

    // Masters and subtrees link columns.
    TFieldProps *clientKey = access.FindTableProps("CLIENTS")->FindField("CLIENTS_ID");
    TFieldProps *extLink = access.FindTableProps("CLIENTS_EXT")->FindField("CLIENTS_ID");
    TFieldProps *other = access.FindTableProps("KRN_SYS_TRACE_LOG")->FindField("REC_ID");
    // The link works both ways across the join: NOTE from E reaches C's key, and NAME from C
    // reaches E's link column. A table outside the join does not count.
    EXPECT_TRUE(req->IsFieldLinkedTo("NOTE", clientKey));
    EXPECT_TRUE(req->IsFieldLinkedTo("NAME", extLink));
    EXPECT_FALSE(req->IsFieldLinkedTo("NAME", other));
}

TEST_F(Services, AutoRequestIsFreedWithItsLastReference)
{
    // A QPointer turns null when its object is deleted, which lets the check after the block see
    // that the request is gone.
    QPointer<TDBRequest> r;
    {
        std::shared_ptr<IAutoDestroyDBRequest> a = TOrvRequestHelper::CreateAutoDBRequest(&access);
        r = a->Request();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->DBAccess(), &access);
        // Without a parent, the shared pointer alone decides how long the request lives.
        EXPECT_EQ(r->parent(), nullptr);
    }
    EXPECT_FALSE(r);
    SetNodeSwitchIntervals(3, -1);
    EXPECT_EQ(TDBRequest::SwitchBackDelaySeconds(), 3);
    EXPECT_EQ(NodeSecondSwitchInterval(), 60);
    // The intervals are static, so a call without arguments puts the defaults back and later tests
    // do not inherit the 3 seconds.
    SetNodeSwitchIntervals();
    EXPECT_EQ(TDBRequest::SwitchBackDelaySeconds(), 10);
}

} // namespace test_requestservices_cpp
