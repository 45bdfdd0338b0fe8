// Cached data sets: re-reading records, carrying saved changes into the
// other open caches of the access, and the server checks.
#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include "tests/dbkernel/cachelog_fixture.h"

namespace test_dbcache_refresh_cpp {

class Propagate : public cachelog_fixture::SaveDb
{
protected:
    void SetUp() override
    {
        SaveDb::SetUp();
        clientsSchema();
    }
    // Metadata is read once the test's own rows are in.
    void load() { access.LoadMetadata(); }
    // A cache over every column of a table, updating it.
    TDBCache *open(const QString &table, bool cached = false)
    {
        TDBRequest *r = newRequest();
        metafixture::AddFrom(r, table, QStringLiteral("T"))->SetUpdates(true);
        metafixture::AddColumn(r, QStringLiteral("*"), QStringLiteral("T"));
        return openWith(r, cached);
    }
    TDBCache *openWith(TDBRequest *r, bool cached = false)
    {
        auto *c = new TDBCache(&owner);
        c->SetName(QStringLiteral("Cache%1").arg(++caches));
        c->SetRequest(r);
        c->CachedUpdates = cached;
        c->Open();
        return c;
    }
    int caches = 0;
    QString name(TDBCache *c, int key)
    {
        return locate(c, key) ? c->FieldByName("NAME")->AsString() : QStringLiteral("<none>");
    }
    // SELECT statements on a table since a mark.
    int selectsOf(const QString &table, qsizetype from)
    {
        int n = 0;
        for (const QString &s : selects(from))
            if (s.contains(table, Qt::CaseInsensitive))
                ++n;
        return n;
    }
    template <typename F> QString kernelError(F &&f)
    {
        try {
            f();
        } catch (const EDBKernelError &e) {
            return e.Message();
        } catch (const EDBKernelCriticalError &e) {
            return QStringLiteral("critical: ") + e.Message();
        }
        return QString();
    }
};

TEST_F(Propagate, RefreshRecordRereadsOneRecordAndKeepsThePosition)
{
    load();
    access.ExecSQL("insert into CLIENTS(CLIENTS_ID, NAME, ACTIVE) values (3, 'Cid', 1)");
    TDBCache *c = open("CLIENTS");
    ASSERT_EQ(c->RecordCount(), 3);
    int own = 0, hooked = 0;
    c->OnAfterReloadRecord = [&](TDataSet *) { ++own; };
    TDbEvents hook;
    hook.OnAfterReloadRecord = [&](TDataSet *) { ++hooked; };
    hook.SetDBCache(c);

    access.ExecSQL("update CLIENTS set NAME = 'Anna' where CLIENTS_ID = 1");
    access.ExecSQL("insert into CLIENTS(CLIENTS_ID, NAME, ACTIVE) values (4, 'Dan', 1)");
    access.ExecSQL("delete from CLIENTS where CLIENTS_ID = 3");
    ASSERT_TRUE(locate(c, 2));
    c->RefreshRecord(1);
    EXPECT_EQ(c->FieldByName("CLIENTS_ID")->AsInteger(), 2);
    EXPECT_EQ(name(c, 1), QStringLiteral("Anna"));
    EXPECT_EQ(own, 1);
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(c->State(), dsBrowse);
    EXPECT_TRUE(c->DispatchersInstalled());

    // A new row is appended; a row gone on the server stays unless the
    // filter is kept (then it leaves the cache); no rows, no events.
    c->RefreshRecord(4);
    EXPECT_EQ(name(c, 4), QStringLiteral("Dan"));
    EXPECT_EQ(c->LoadedRecordCount, 4);
    c->RefreshRecord(3);
    EXPECT_EQ(name(c, 3), QStringLiteral("Cid"));
    c->RefreshRecord(3, true);
    EXPECT_EQ(name(c, 3), QStringLiteral("<none>"));
    EXPECT_EQ(c->LoadedRecordCount, 3);
    EXPECT_EQ(own, 2);

    // Nothing happens outside browse state.
    access.ExecSQL("update CLIENTS set NAME = 'Bobby' where CLIENTS_ID = 2");
    locate(c, 1);
    c->Edit();
    c->RefreshRecord(2);
    c->Cancel();
    EXPECT_EQ(name(c, 2), QStringLiteral("Bob"));
}

TEST_F(Propagate, RefreshKeepsOrDropsTheRequestConditions)
{
    load();
    TDBRequest *r = newRequest();
    metafixture::AddFrom(r, "CLIENTS", "T")->SetUpdates(true);
    metafixture::AddColumn(r, "*", "T");
    r->Where().Add()->SetText("T.ACTIVE = 1");
    cache = openWith(r);
    ASSERT_EQ(cache->RecordCount(), 1);

    // Without the conditions a record that does not pass them comes in.
    cache->RefreshRecord(2);
    EXPECT_EQ(name(cache, 2), QStringLiteral("Bob"));
    // With them, a record that no longer passes leaves the cache.
    access.ExecSQL("update CLIENTS set ACTIVE = 0 where CLIENTS_ID = 1");
    cache->RefreshRecord(1, true);
    EXPECT_EQ(name(cache, 1), QStringLiteral("<none>"));
    EXPECT_EQ(r->Where().Count(), 1);

    // All rows: every record of the key is replaced by what came.
    cache->Append();
    cache->FieldByName("CLIENTS_ID")->SetAsInteger(2);
    cache->FieldByName("NAME")->SetAsString("copy");
    cache->TDataSet::Post();
    ASSERT_EQ(cache->RecordCount(), 2);
    cache->RefreshRecord(2, false, true);
    EXPECT_EQ(cache->RecordCount(), 1);
    EXPECT_EQ(name(cache, 2), QStringLiteral("Bob"));
}

TEST_F(Propagate, CachedModeRefusesToDropARecord)
{
    load();
    TDBCache *c = open("CLIENTS", true);
    access.ExecSQL("delete from CLIENTS where CLIENTS_ID = 2");
    EXPECT_EQ(kernelError([&] { c->RefreshRecord(2, true); }),
              QStringLiteral("Cannot remove the record where the cache in the CachedUpdates state"));
    EXPECT_EQ(name(c, 2), QStringLiteral("Bob"));
    EXPECT_FALSE(c->InBulkUpdate());
    EXPECT_EQ(kernelError([&] { c->RefreshRecords("1,2", true); }),
              QStringLiteral("Cannot remove the record where the cache in the CachedUpdates state"));
}

TEST_F(Propagate, RefreshRecordsReadsAListOfKeysOnce)
{
    load();
    access.ExecSQL("insert into CLIENTS(CLIENTS_ID, NAME, ACTIVE) values (3, 'Cid', 1)");
    TDBCache *c = open("CLIENTS");
    int reloads = 0;
    c->OnAfterReloadRecord = [&](TDataSet *) { ++reloads; };
    access.ExecSQL("update CLIENTS set NAME = NAME + '!'");
    access.ExecSQL("delete from CLIENTS where CLIENTS_ID = 3");
    access.ExecSQL("insert into CLIENTS(CLIENTS_ID, NAME, ACTIVE) values (7, 'New', 1)");
    const qsizetype from = mark();
    c->RefreshRecords(" 2,1, 2,3,7", true);
    EXPECT_EQ(selectsOf("CLIENTS", from), 1);
    EXPECT_EQ(name(c, 1), QStringLiteral("Ann!"));
    EXPECT_EQ(name(c, 2), QStringLiteral("Bob!"));
    EXPECT_EQ(name(c, 3), QStringLiteral("<none>"));
    EXPECT_EQ(name(c, 7), QStringLiteral("New"));
    EXPECT_EQ(reloads, 3);
    EXPECT_EQ(c->RecordCount(), 3);

    // Keys go into the statement as numbers only.
    EXPECT_THROW(c->RefreshRecords("1, 2) or (1=1"), EConvertError);
    EXPECT_FALSE(c->InBulkUpdate());
    EXPECT_TRUE(c->DispatchersInstalled());
    c->RefreshRecords("");
}

TEST_F(Propagate, RefreshRecordFromTableAndReloadWithFilter)
{
    load();
    TDBCache *c = open("CLIENTS");
    access.ExecSQL("update CLIENTS set NAME = 'Anna' where CLIENTS_ID = 1");
    c->RefreshRecordFromTable(1, "CLIENTS");
    EXPECT_EQ(name(c, 1), QStringLiteral("Anna"));
    EXPECT_EQ(c->RecordCount(), 2);
    // A row that is gone changes nothing.
    c->RefreshRecordFromTable(99, "CLIENTS");
    EXPECT_EQ(c->RecordCount(), 2);

    // The rows are read again, the callback after each one with that row
    // current; they are added to the rows the cache holds.
    access.ExecSQL("insert into CLIENTS(CLIENTS_ID, NAME, ACTIVE) values (3, 'Cid', 1)");
    const int loaded = c->LoadedRecordCount;
    QStringList seen;
    c->ReloadWithFilter([&](TDataSet *ds) { seen << ds->FieldByName("NAME")->AsString(); });
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"Anna", "Bob", "Cid"}));
    EXPECT_EQ(c->RecordCount(), 5);
    EXPECT_EQ(c->LoadedRecordCount, loaded + 3);
    EXPECT_FALSE(c->ReloadCallback);
    EXPECT_TRUE(c->DispatchersInstalled());
}

TEST_F(Propagate, IsAffectedByTableFromItemOrEmbeddedRequest)
{
    load();
    TDBCache *clients = open("CLIENTS");
    TDBCache *other = open("CLIENTS");
    TDBCache *ext = open("CLIENTS_EXT");
    EXPECT_TRUE(TDBCache::IsAffected(clients, other));
    EXPECT_FALSE(TDBCache::IsAffected(clients, clients));
    EXPECT_FALSE(TDBCache::IsAffected(clients, ext));
    other->NeedsReload = true;
    EXPECT_FALSE(TDBCache::IsAffected(clients, other));
    other->Close();
    other->Open();
    EXPECT_FALSE(other->NeedsReload);

    // A joined table counts, and so does a sub-request embedded in a
    // condition.
    metafixture::AddFrom(ext->Request(), "CLIENTS", "C", "T");
    EXPECT_TRUE(TDBCache::IsAffected(clients, ext));
    ext->Request()->From().Delete(1);
    TDBRequest *sub = ext->Request()->CreateSubRequest(4);
    metafixture::AddFrom(sub, "CLIENTS", "S");
    ext->Request()->Where().Add()->SetText("T.CLIENTS_ID in (:EMB_DBREQ4)");
    EXPECT_TRUE(TDBCache::IsAffected(clients, ext));
    EXPECT_FALSE(TDBCache::IsAffected(ext, clients));
}

TEST_F(Propagate, DoRefreshAsksTargetThenHooksThenSource)
{
    load();
    TDBCache *source = open("CLIENTS");
    TDBCache *target = open("CLIENTS");
    QStringList calls;
    TDbEvents hook;
    hook.SetDBCache(source);
    target->OnRefresh = [&](TUpdateKind k, TOrvClientDataSet *s, bool &) {
        calls << QStringLiteral("target %1 %2").arg(int(k)).arg(s == source);
    };
    hook.OnRefresh = [&](TUpdateKind, TOrvClientDataSet *, bool &) { calls << "hook"; };
    source->OnRefresh = [&](TUpdateKind, TOrvClientDataSet *t, bool &done) {
        calls << QStringLiteral("source %1 %2").arg(t == target).arg(source->InRefreshEvent());
        done = true;
    };
    EXPECT_FALSE(TDBCache::DoRefresh(source, target, ukInsert));
    EXPECT_EQ(calls, (QStringList{"target 1 1", "hook", "source 1 1"}));
    EXPECT_FALSE(source->InRefreshEvent());
    // A target handler that does the work keeps the source's handler out.
    calls.clear();
    target->OnRefresh = [&](TUpdateKind, TOrvClientDataSet *, bool &done) { done = true; };
    EXPECT_FALSE(TDBCache::DoRefresh(source, target, ukModify));
    EXPECT_EQ(calls, QStringList{"hook"});
    target->OnRefresh = nullptr;
    source->OnRefresh = nullptr;
    EXPECT_TRUE(TDBCache::DoRefresh(source, target, ukModify));
}

TEST_F(Propagate, VerifyQueryComparesTheRecordWithTheServer)
{
    QList<cachelog_fixture::Column> wideColumns{{"WIDE_ID", dtInteger}};
    for (int i = 1; i <= 4; ++i)
        wideColumns.append({QStringLiteral("A_RATHER_LONG_COLUMN_NO_%1").arg(i), dtString});
    table("WIDE", "WIDE_ID", wideColumns);
    access.ExecSQL("create table WIDE(WIDE_ID int, A_RATHER_LONG_COLUMN_NO_1 varchar(9), A_RATHER_LONG_COLUMN_NO_2 "
                   "varchar(9), A_RATHER_LONG_COLUMN_NO_3 varchar(9), A_RATHER_LONG_COLUMN_NO_4 varchar(9))");
    load();
    TDBRequest *r = newRequest();
    metafixture::AddFrom(r, "CLIENTS", "T")->SetUpdates(true);
    metafixture::AddColumn(r, "CLIENTS_ID", "T");
    metafixture::AddColumn(r, "NAME", "T")->SetAlias("CLIENT_NAME");
    metafixture::AddColumn(r, "ACTIVE", "T");
    cache = openWith(r);
    std::unique_ptr<TLightQuery> q = cache->BuildVerifyQuery();
    EXPECT_EQ(q->SQL()->Text().replace("\r\n", "\n").trimmed(), QStringLiteral("SELECT\n CLIENTS_ID, NAME CLIENT_NAME, ACTIVE\nFROM\n "
                                                         "CLIENTS\nWHERE CLIENTS_ID = :VERIFY_KEY0"));
    cache->VerifyAll();

    access.ExecSQL("update CLIENTS set NAME = 'Robert' where CLIENTS_ID = 2");
    ASSERT_TRUE(locate(cache, 2));
    EXPECT_EQ(kernelError([&] { cache->VerifyRecord(q.get()); }),
              QStringLiteral("critical: DBCache error: table CLIENTS (CLIENTS_ID = 2) - record on the server "
                             "differs from dataset."));
    access.ExecSQL("delete from CLIENTS where CLIENTS_ID = 1");
    EXPECT_EQ(kernelError([&] { cache->VerifyAll(); }),
              QStringLiteral("critical: DBCache error: table CLIENTS (CLIENTS_ID = 1) - record is absent on the "
                             "server."));

    // Long column lists wrap once their length passes 80 characters.
    TDBCache *wide = open("WIDE");
    EXPECT_EQ(wide->BuildVerifyQuery()->SQL()->Text().replace("\r\n", "\n").trimmed(),
              QStringLiteral("SELECT\n WIDE_ID, A_RATHER_LONG_COLUMN_NO_1, A_RATHER_LONG_COLUMN_NO_2, "
                             "A_RATHER_LONG_COLUMN_NO_3, \n A_RATHER_LONG_COLUMN_NO_4\nFROM\n WIDE\n"
                             "WHERE WIDE_ID = :VERIFY_KEY0"));
    // A cache without a log gets no statement.
    wide->Updatable = false;
    EXPECT_TRUE(wide->BuildVerifyQuery()->SQL()->Text().isEmpty());
}

TEST_F(Propagate, ServerChecksOnCloseAndAfterPost)
{
    load();
    TDBCache *c = open("CLIENTS", true);
    int hookedClose = 0;
    TDbEvents hook;
    hook.BeforeClose = [&](TDataSet *) { ++hookedClose; };
    hook.SetDBCache(c);

    // Closing while editing is refused with CheckOnClose, and the edit
    // stays; without it the edit is cancelled.
    c->ServerCheckOptions = TDBCache::scCheckOnClose;
    c->Edit();
    EXPECT_EQ(kernelError([&] { c->Close(); }),
              QStringLiteral("critical: DBCache error: attempt to close dataset on edit or insert mode."));
    EXPECT_EQ(c->State(), dsEdit);
    c->ServerCheckOptions = 0;
    c->Close();
    EXPECT_FALSE(c->Active());
    EXPECT_EQ(hookedClose, 1);

    // VerifyAfterPost: a change kept in the cache's log differs from the
    // server.
    c->Open();
    c->ServerCheckOptions = TDBCache::scVerifyAfterPost;
    locate(c, 1);
    c->Edit();
    c->FieldByName("NAME")->SetAsString("Changed");
    EXPECT_EQ(kernelError([&] { c->Post(); }),
              QStringLiteral("critical: DBCache error: table CLIENTS (CLIENTS_ID = 1) - record on the server "
                             "differs from dataset."));
    // VerifyOnClose finds it too.
    c->ServerCheckOptions = TDBCache::scVerifyOnClose;
    EXPECT_FALSE(kernelError([&] { c->Close(); }).isEmpty());
    c->ServerCheckOptions = 0;
}

} // namespace test_dbcache_refresh_cpp

namespace test_dbcache_refresh_cpp {

// Cards of clients: CARDS refers to CLIENTS through CLIENTS_ID.
class PropagateCards : public Propagate
{
protected:
    void SetUp() override
    {
        Propagate::SetUp();
        table("CARDS", "CARDS_ID", {{"CARDS_ID", dtInteger}, {"CLIENTS_ID", dtInteger}, {"LABEL", dtString}});
        link("CLIENTS", "CARDS", "CLIENTS_ID", "CLIENTS_ID", "R");
        access.ExecSQL("create table CARDS(CARDS_ID int not null primary key, CLIENTS_ID int, LABEL varchar(30))");
        access.ExecSQL("insert into CARDS values (10, 1, 'gold')");
        access.ExecSQL("insert into CARDS values (11, 1, 'silver')");
        access.ExecSQL("insert into CARDS values (12, 2, 'gold')");
        load();
    }
    // The cards with the name of their client, joined through the link.
    TDBCache *cardsWithNames()
    {
        TDBRequest *r = newRequest();
        metafixture::AddFrom(r, "CARDS", "K")->SetUpdates(true);
        metafixture::AddFrom(r, "CLIENTS", "C", "K");
        metafixture::AddColumn(r, "CARDS_ID", "K");
        metafixture::AddColumn(r, "CLIENTS_ID", "K");
        metafixture::AddColumn(r, "LABEL", "K");
        metafixture::AddColumn(r, "NAME", "C")->SetAlias("CLIENT_NAME");
        return openWith(r);
    }
    QString clientName(TDBCache *c, int card)
    {
        return c->Locate("CARDS_ID", card, 0) ? c->FieldByName("CLIENT_NAME")->AsString() : QStringLiteral("<none>");
    }
    void rename(TDBCache *editor, int key, const QString &newName)
    {
        ASSERT_TRUE(locate(editor, key));
        editor->Edit();
        editor->FieldByName("NAME")->SetAsString(newName);
        editor->Post();
    }
};

TEST_F(PropagateCards, SavedEditReachesTheOtherCachesOfTheTableWithoutASelect)
{
    TDBCache *editor = open("CLIENTS");
    TDBCache *list = open("CLIENTS");
    TDBCache *frozen = open("CLIENTS");
    frozen->Options |= CacheOption(coNoRefresh);
    TDBCache *busy = open("CLIENTS", true);
    ASSERT_TRUE(locate(busy, 1));
    busy->Edit();
    int afterRefresh = 0;
    TDbEvents hook;
    hook.OnAfterRefresh = [&](TUpdateKind k, TOrvClientDataSet *s, bool &) {
        afterRefresh += k == ukModify && s == editor;
    };
    hook.SetDBCache(list);
    ASSERT_TRUE(locate(list, 2));

    const qsizetype from = mark();
    rename(editor, 1, "Anna");
    EXPECT_EQ(selectsOf("CLIENTS", from), 0);
    EXPECT_EQ(value("select NAME from CLIENTS where CLIENTS_ID = 1").toString(), QStringLiteral("Anna"));
    EXPECT_EQ(list->FieldByName("CLIENTS_ID")->AsInteger(), 2);
    EXPECT_EQ(afterRefresh, 1);
    EXPECT_EQ(name(list, 1), QStringLiteral("Anna"));
    EXPECT_EQ(name(list, 2), QStringLiteral("Bob"));
    EXPECT_EQ(name(frozen, 1), QStringLiteral("Ann"));
    EXPECT_EQ(busy->State(), dsEdit);
    busy->Cancel();
    EXPECT_EQ(name(busy, 1), QStringLiteral("Ann"));
    // The propagated edit is no change of the list's own.
    EXPECT_FALSE(list->HasPendingChanges());

    // Cached mode: every log record is carried over after the apply.
    TDBCache *batch = open("CLIENTS", true);
    rename(batch, 1, "A.");
    rename(batch, 2, "B.");
    EXPECT_EQ(name(list, 1), QStringLiteral("Anna"));
    batch->ApplyUpdates();
    EXPECT_EQ(name(list, 1), QStringLiteral("A."));
    EXPECT_EQ(name(list, 2), QStringLiteral("B."));
    EXPECT_EQ(name(editor, 2), QStringLiteral("B."));
}

TEST_F(PropagateCards, ANameShownThroughAReferenceFollowsInEveryRow)
{
    TDBCache *editor = open("CLIENTS");
    TDBCache *cards = cardsWithNames();
    ASSERT_EQ(clientName(cards, 10), QStringLiteral("Ann"));
    const qsizetype from = mark();
    rename(editor, 1, "Anna");
    EXPECT_EQ(selectsOf("CARDS", from), 0);
    EXPECT_EQ(clientName(cards, 10), QStringLiteral("Anna"));
    EXPECT_EQ(clientName(cards, 11), QStringLiteral("Anna"));
    EXPECT_EQ(clientName(cards, 12), QStringLiteral("Bob"));
    EXPECT_FALSE(cards->HasPendingChanges());
}

TEST_F(PropagateCards, CalculatedLookupTextsFollowTheSavedName)
{
    TDBCache *editor = open("CLIENTS");
    TDBRequest *r = newRequest();
    metafixture::AddFrom(r, "CARDS", "K")->SetUpdates(true);
    metafixture::AddColumn(r, "*", "K");
    metafixture::AddColumn(r, "LOOK(CLIENT_NAME.CLIENTS.NAME.CLIENTS_ID)", QString());
    TDBCache *cards = openWith(r);
    ASSERT_EQ(clientName(cards, 10), QStringLiteral("Ann"));
    const qsizetype from = mark();
    rename(editor, 1, "Anna");
    EXPECT_EQ(selectsOf("CLIENTS", from) + selectsOf("CARDS", from), 0);
    EXPECT_EQ(clientName(cards, 10), QStringLiteral("Anna"));
    EXPECT_EQ(clientName(cards, 11), QStringLiteral("Anna"));
    EXPECT_EQ(clientName(cards, 12), QStringLiteral("Bob"));
    EXPECT_FALSE(cards->HasPendingChanges());
}

TEST_F(PropagateCards, AnInsertReachesADetailOnlyWhenItsMasterLinkFits)
{
    TDBCache *clients = open("CLIENTS");
    TDBRequest *r = newRequest();
    metafixture::AddFrom(r, "CARDS", "K")->SetUpdates(true);
    metafixture::AddColumn(r, "*", "K");
    TWhereItem *w = r->Where().Add();
    w->SetText("K.CLIENTS_ID = :CLIENTS_ID");
    w->Params.ParamByName("CLIENTS_ID")->SetValue(1);
    auto *detail = new TDBCache(&owner);
    detail->SetName("Detail");
    detail->SetRequest(r);
    detail->SetMaster(clients);
    detail->Open();
    ASSERT_EQ(detail->RecordCount(), 2);
    detail->SetTotalRecs(2);
    TDBCache *all = open("CARDS");
    TDBCache *editor = open("CARDS");

    auto insert = [&](int card, int client) {
        editor->Append();
        editor->FieldByName("CARDS_ID")->SetAsInteger(card);
        editor->FieldByName("CLIENTS_ID")->SetAsInteger(client);
        editor->FieldByName("LABEL")->SetAsString("new");
        editor->Post();
    };
    const qsizetype from = mark();
    insert(20, 1);
    insert(21, 2);
    EXPECT_EQ(selectsOf("CARDS", from), 0);
    EXPECT_TRUE(detail->Locate("CARDS_ID", 20, 0));
    EXPECT_EQ(detail->FieldByName("LABEL")->AsString(), QStringLiteral("new"));
    EXPECT_FALSE(detail->Locate("CARDS_ID", 21, 0));
    EXPECT_EQ(detail->RecordCount(), 3);
    EXPECT_EQ(detail->TotalRecs(), 3);
    EXPECT_EQ(detail->LoadedRecordCount, 3);
    EXPECT_TRUE(all->Locate("CARDS_ID", 21, 0));
    EXPECT_EQ(all->RecordCount(), 5);
    EXPECT_FALSE(all->HasPendingChanges());

    // A delete disappears from every cache that shows the record.
    ASSERT_TRUE(editor->Locate("CARDS_ID", 20, 0));
    editor->Delete();
    EXPECT_EQ(value("select count(*) from CARDS").toInt(), 4);
    EXPECT_FALSE(detail->Locate("CARDS_ID", 20, 0));
    EXPECT_EQ(detail->TotalRecs(), 2);
    EXPECT_EQ(detail->LoadedRecordCount, 2);
    EXPECT_FALSE(all->Locate("CARDS_ID", 20, 0));
    EXPECT_EQ(all->RecordCount(), 4);
}

TEST_F(PropagateCards, ReloadOptionsReadTheRecordFromTheServerInstead)
{
    TDBCache *editor = open("CLIENTS");
    TDBCache *list = open("CLIENTS");
    list->Options |= CacheOption(coRefreshReloadRecOnUpdate) | CacheOption(coRefreshReloadRecOnInsert);
    // A change made behind the caches' backs shows that the row was read.
    access.ExecSQL("update CLIENTS set ACTIVE = 0 where CLIENTS_ID = 1");
    const qsizetype from = mark();
    rename(editor, 1, "Anna");
    EXPECT_EQ(selectsOf("CLIENTS", from), 1);
    ASSERT_TRUE(locate(list, 1));
    EXPECT_EQ(list->FieldByName("NAME")->AsString(), QStringLiteral("Anna"));
    EXPECT_FALSE(list->FieldByName("ACTIVE")->AsBoolean());

    editor->Append();
    editor->FieldByName("CLIENTS_ID")->SetAsInteger(5);
    editor->FieldByName("NAME")->SetAsString("Eve");
    editor->Post();
    EXPECT_EQ(selectsOf("CLIENTS", from), 2);
    EXPECT_EQ(name(list, 5), QStringLiteral("Eve"));
    EXPECT_EQ(list->RecordCount(), 3);
}

TEST_F(PropagateCards, SourceChangedHandlersAreToldUntilTheCacheIsOpenedAgain)
{
    TDBCache *editor = open("CLIENTS");
    TDBCache *plain = open("CLIENTS");
    TDBCache *watcher = open("CLIENTS");
    TDBCache *cards = cardsWithNames();
    QStringList told;
    watcher->OnSourceChanged = [&](TDBCache *c, TUpdateKind k, bool &done, TStrings *changed, TDataSet *log,
                                   TDBCache *source) {
        told << QStringLiteral("%1 %2 %3 %4").arg(int(k)).arg(changed->CommaText()).arg(c == watcher && source == editor)
                    .arg(log == editor->LogData());
        done = false;
    };
    int cardsTold = 0;
    cards->OnSourceChanged = [&](TDBCache *, TUpdateKind, bool &, TStrings *, TDataSet *, TDBCache *) {
        ++cardsTold;
    };
    rename(editor, 1, "Anna");
    EXPECT_TRUE(plain->NeedsReload);
    EXPECT_FALSE(watcher->NeedsReload);
    EXPECT_TRUE(cards->NeedsReload);
    rename(editor, 2, "Bobby");
    // An edit that changes nothing tells nobody.
    rename(editor, 2, "Bobby");
    EXPECT_EQ(told, (QStringList{"0 NAME,KRN_MODIFY_DATE 1 1", "0 NAME,KRN_MODIFY_DATE 1 1"}));
    EXPECT_EQ(cardsTold, 1);
    // The changes still reach the rows of a told cache.
    EXPECT_EQ(name(plain, 2), QStringLiteral("Bobby"));
    plain->Close();
    plain->Open();
    EXPECT_FALSE(plain->NeedsReload);
}

} // namespace test_dbcache_refresh_cpp

namespace test_dbcache_refresh_cpp {

TEST_F(Propagate, AnInsertReachesABranchOfATreeOnlyUnderItsParent)
{
    table("FOLDERS", "FOLDERS_ID", {{"FOLDERS_ID", dtInteger}, {"PARENT_ID", dtInteger}, {"NAME", dtString}});
    link("FOLDERS", "FOLDERS", "FOLDERS_ID", "PARENT_ID", "P");
    access.ExecSQL("create table FOLDERS(FOLDERS_ID int not null primary key, PARENT_ID int, NAME varchar(30))");
    access.ExecSQL("insert into FOLDERS values (1, null, 'root')");
    access.ExecSQL("insert into FOLDERS values (2, 1, 'child')");
    load();
    TDBRequest *r = newRequest();
    metafixture::AddFrom(r, "FOLDERS", "T")->SetUpdates(true);
    metafixture::AddColumn(r, "*", "T");
    TWhereItem *w = r->Where().Add();
    w->SetText("T.PARENT_ID = :PARENT_ID");
    w->Params.ParamByName("PARENT_ID")->SetValue(1);
    TDBCache *branch = openWith(r);
    ASSERT_EQ(branch->RecordCount(), 1);
    TDBCache *editor = open("FOLDERS");

    const struct {
        int key;
        QVariant parent;
        bool shown;
    } cases[] = {{10, 1, true}, {11, 2, false}, {12, QVariant(), true}};
    for (const auto &c : cases) {
        editor->Append();
        editor->FieldByName("FOLDERS_ID")->SetAsInteger(c.key);
        editor->FieldByName("PARENT_ID")->SetValue(c.parent);
        editor->FieldByName("NAME")->SetAsString("new");
        editor->Post();
        EXPECT_EQ(branch->Locate("FOLDERS_ID", c.key, 0), c.shown) << c.key;
    }
}

} // namespace test_dbcache_refresh_cpp
