// Cached requests: local copies in the cache folder, checked against the
// server's CACHESYS version of their alias.
#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/cachedrequest.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include "tests/dbkernel/meta_fixture.h"

#include <gtest/gtest.h>

namespace test_cachedrequest_cpp {

// Runs cached requests against one registered in-memory database and one temporary cache folder.
// The tests tell a local copy from a server read by counting selects in the database's journal,
// and they change the server's rows behind the copy to see which of the two is served.
class CachedRequestDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        // Registration comes before connect(), which finds the database by this name.
        RegisterStandinDatabase(QStringLiteral("cachedreq"), db);
        access = std::make_unique<TDBAccess>();
        connect(*access);
        access->ExecSQL("create table CACHESYS(ALIAS varchar(60), VERSION int)");
        access->ExecSQL("create table ITEMS(ITEMS_ID int, NAME varchar(30))");
        for (int i = 1; i <= 4; ++i)
            access->ExecSQL(QStringLiteral("insert into ITEMS values (%1, 'Item %1')").arg(i));
    }
    void TearDown() override
    {
        // The access goes first, while the database it is connected to is still registered.
        access.reset();
        UnregisterStandinDatabase(QStringLiteral("cachedreq"));
    }
    void connect(TDBAccess &a)
    {
        kernel_db::PointAtStandin(a, QStringLiteral("cachedreq"), db->DatabaseName());
        a.Connect(7);
        // Accesses connected here share one folder, which is how a second access finds the files
        // written by the first.
        a.CacheFolder = dir.path();
    }
    // Opens a new cache through a new cached request of the alias; the
    // rows' names in key order.
    QStringList open(TDBAccess &a, const QString &alias)
    {
        // Request and cache live for one call, so a later call can reuse nothing of them; what
        // carries over is the files and the state kept by the access.
        TComponent owner;
        auto *r = new TDBRequest(&owner);
        r->SetName("CR");
        r->SetDBAccess(&a);
        r->SQL().SetText(QStringLiteral("select * from ITEMS order by ITEMS_ID"));
        r->Cached = true;
        r->CacheAlias = alias;
        r->ParentPacketRecords = false;
        r->PacketRecords = -1;
        auto *c = new TDBCache(&owner);
        c->SetName("C");
        c->SetRequest(r);
        c->Open();
        QStringList names;
        for (c->First(); !c->Eof(); c->Next())
            names << c->FieldByName("NAME")->AsString();
        return names;
    }
    // Counts since the database was opened, as the journal is not cleared here, so tests compare
    // running totals. The match needs the table name right after "from " as in the SQL of open();
    // compiled text breaks the line there and is not counted.
    int itemReads()
    {
        int n = 0;
        for (const QString &s : kernel_db::JournalSelects(*db))
            n += s.contains(QLatin1String("from ITEMS"), Qt::CaseInsensitive) ? 1 : 0;
        return n;
    }
    int serverVersion(const QString &alias)
    {
        TLightQuery q;
        q.SetAccess(access.get());
        q.SetSQL(QStringLiteral("select VERSION from CACHESYS where ALIAS = %1").arg(SqlStr(alias)));
        q.Open();
        // -1 stands for an alias without a CACHESYS row, which keeps it apart from the first
        // version, 1.
        return q.IsEmpty() ? -1 : q.FieldByName("VERSION")->AsInteger();
    }

    // Not part of SetUp, because tests with plain SQL requests do without metadata. A test that
    // needs it calls this before LoadMetadata.
    void createMetadata()
    {
        kernel_db::CreateMetadataTables(*access);
        access->ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                        "values ('ITEMS', 'ITEMS_ID', 'Label=Items', 'T')");
        access->ExecSQL("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, CUSTOM) "
                        "values ('ITEMS', 'ITEMS_ID', 1, 1, 'T', 'F', 0, '')");
        access->ExecSQL("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, CUSTOM) "
                        "values ('ITEMS', 'NAME', 2, 0, 'F', 'T', 30, 'Label=Item name')");
    }

    // Members are destroyed in reverse order: the access would go before the folder, and the
    // folder, which deletes its files, before the database.
    std::shared_ptr<TSqlServerStandin> db;
    QTemporaryDir dir;
    std::unique_ptr<TDBAccess> access;
};

// The read count goes 1, 1, 1, 2, 2: the first open and the raised version reach ITEMS, the other
// three opens do not.
TEST_F(CachedRequestDb, SecondOpenReadsTheLocalCopyUntilTheVersionChanges)
{
    const QStringList all{"Item 1", "Item 2", "Item 3", "Item 4"};
    EXPECT_EQ(serverVersion("ITEMS_ALL"), -1);
    EXPECT_EQ(open(*access, "ITEMS_ALL"), all);
    EXPECT_EQ(itemReads(), 1);
    // The alias got its CACHESYS row; both files are in the folder.
    EXPECT_EQ(serverVersion("ITEMS_ALL"), 1);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("cache.dat")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("ITEMS_ALL.dat")));

    // Same version: the server is asked for the version only.
    access->ExecSQL("insert into ITEMS values (5, 'Item 5')");
    // The server now has five rows, so getting the four old names proves that the copy was used.
    EXPECT_EQ(open(*access, "ITEMS_ALL"), all);
    EXPECT_EQ(itemReads(), 1);

    // Another program run (a new access reading cache.dat from disk) is
    // served from the copy as well.
    {
        TDBAccess second;
        connect(second);
        // The alias is written in lower case here and still finds the copy of ITEMS_ALL.
        EXPECT_EQ(open(second, "items_all"), all);
        EXPECT_EQ(itemReads(), 1);
        second.Disconnect(false, false);
    }

    // A raised version reloads and the new copy serves afterwards.
    access->IncCacheVersion("ITEMS_ALL");
    // Five rows: the item inserted earlier becomes visible with the reload.
    EXPECT_EQ(open(*access, "ITEMS_ALL").size(), 5);
    EXPECT_EQ(itemReads(), 2);
    EXPECT_EQ(open(*access, "ITEMS_ALL").size(), 5);
    EXPECT_EQ(itemReads(), 2);
}

// Each kind of damage costs one server read, which also rewrites the copy. The running count is 1
// after the first open, then 2, 3 and 4.
TEST_F(CachedRequestDb, DamagedOrMissingCopiesAreReadFromTheServer)
{
    open(*access, "ITEMS_ALL");
    QFile f(dir.filePath("ITEMS_ALL.dat"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("garbage");
    f.close();
    EXPECT_EQ(open(*access, "ITEMS_ALL").size(), 4);
    EXPECT_EQ(itemReads(), 2);
    // Rewritten: served locally again.
    EXPECT_EQ(open(*access, "ITEMS_ALL").size(), 4);
    EXPECT_EQ(itemReads(), 2);

    // A damaged cache.dat counts as empty in a new process: the copy is not
    // trusted without its version row.
    QFile sys(dir.filePath("cache.dat"));
    ASSERT_TRUE(sys.open(QIODevice::WriteOnly | QIODevice::Truncate));
    sys.write("xx");
    sys.close();
    // A new access has to take its versions from the damaged file, whereas the first one has
    // already worked with the good one.
    TDBAccess second;
    connect(second);
    EXPECT_EQ(open(second, "ITEMS_ALL").size(), 4);
    EXPECT_EQ(itemReads(), 3);
    second.Disconnect(false, false);

    // A copy that reads but cannot open (its index names a field it lacks)
    // leaves the cache as it was: the server load that follows works and
    // the copy is replaced.
    {
        TClientDataSet bad;
        bad.FieldDefs().Add("ITEMS_ID", ftInteger);
        bad.FieldDefs().Add("NAME", ftString, 30);
        bad.CreateDataSet();
        // The index is saved with the data and names NAME, which gives the edit below something to
        // break.
        bad.AddIndex("ix", "NAME", 0);
        bad.SaveToFile(dir.filePath("ITEMS_ALL.dat"));
        QFile b(dir.filePath("ITEMS_ALL.dat"));
        ASSERT_TRUE(b.open(QIODevice::ReadWrite));
        QByteArray bytes = b.readAll();
        // Field names are stored with two bytes a character, so the explicit length 8 is needed to
        // get past the zero bytes. The first occurrence alone is changed, from NAME to NAMX, and
        // the length stays the same, so nothing after it moves.
        bytes.replace(bytes.indexOf(QByteArray("N\0A\0M\0E\0", 8)), 8, QByteArray("N\0A\0M\0X\0", 8));
        // Reading left the position at the end of the file; without the seek the changed bytes
        // would be appended instead of replacing the old ones.
        b.seek(0);
        b.write(bytes);
    }
    EXPECT_EQ(open(*access, "ITEMS_ALL").size(), 4);
    EXPECT_EQ(itemReads(), 4);
    EXPECT_EQ(open(*access, "ITEMS_ALL").size(), 4);
    EXPECT_EQ(itemReads(), 4);
}

TEST_F(CachedRequestDb, AliasesStayInsideTheCacheFolderAndApart)
{
    open(*access, "../outside");
    open(*access, "A/B");
    open(*access, "A_B");
    // Three reads for three aliases: A/B and A_B do not share a copy, although the slash cannot
    // stay in a file name.
    EXPECT_EQ(itemReads(), 3);
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).absoluteFilePath("../outside.dat")));
    const QStringList files = QDir(dir.path()).entryList({"*.dat"}, QDir::Files);
    // Three copies plus cache.dat. A collision of two names would give three files.
    EXPECT_EQ(files.size(), 4) << files.join(',').toStdString();
    EXPECT_EQ(open(*access, "A/B").size(), 4);
    // Reading A/B again adds no server read, so its copy survived the later write of A_B.
    EXPECT_EQ(itemReads(), 3);
}

// A matching version number is not enough to serve a copy. The server's row is missing at the
// second open, so the rows are read again even though the new row gets the same number.
TEST_F(CachedRequestDb, ARecreatedCacheSysRowDoesNotServeAnOldCopy)
{
    open(*access, "ITEMS_ALL");
    // The database is made again: CACHESYS starts over at version 1, which
    // is the version of the old copy.
    access->ExecSQL("delete from CACHESYS");
    access->ExecSQL("delete from ITEMS where ITEMS_ID > 2");
    // The old copy holds four rows and the server two, so the size shows which one was served.
    EXPECT_EQ(open(*access, "ITEMS_ALL").size(), 2);
    EXPECT_EQ(itemReads(), 2);
    EXPECT_EQ(open(*access, "ITEMS_ALL").size(), 2);
    EXPECT_EQ(itemReads(), 2);
}

TEST_F(CachedRequestDb, MetadataIsReadFromItsCachedRequests)
{
    createMetadata();
    // Counts reads of METAFIELD as a sign that the metadata came from the server; the total runs
    // over the whole test.
    const auto metaReads = [this] { return kernel_db::JournalCount(*db, QStringLiteral("from METAFIELD")); };
    access->LoadMetadata();
    ASSERT_TRUE(access->FindTableProps("ITEMS"));
    EXPECT_EQ(metaReads(), 1);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("META_FIELDS.dat")));

    // Unchanged versions: the metadata comes from the local copies.
    access->LoadMetadata();
    EXPECT_EQ(metaReads(), 1);
    TTableProps *t = access->FindTableProps("ITEMS");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->KeyFields, QStringLiteral("ITEMS_ID"));
    ASSERT_TRUE(t->FindField("NAME"));
    EXPECT_EQ(t->GetFieldCount(), 2);

    // Invalidated: read again, with the change.
    access->ExecSQL("update METAFIELD set FIELD_NAME = 'TITLE' where FIELD_NAME = 'NAME'");
    // The update above is plain SQL and raises no cache version, so without this call the next
    // load would still take the field name NAME from the copy.
    access->InvalidateMetadataCache();
    access->LoadMetadata();
    EXPECT_EQ(metaReads(), 2);
    EXPECT_TRUE(access->FindTableProps("ITEMS")->FindField("TITLE"));
}

TEST_F(CachedRequestDb, ALoggedCacheGetsItsHiddenChangeLogColumnBackFromTheCopy)
{
    createMetadata();
    access->LoadMetadata();
    InsertRequestDebugInfoEnabled() = false;
    // Compiled reads of ITEMS (the text names the table in its own way).
    const auto reads = [this] {
        // Compiled text puts a line break after FROM, so itemReads() would miss it. This looks for
        // the table name anywhere and leaves out statements on CACHESYS and the metadata tables,
        // which can mention ITEMS as a value.
        int n = 0;
        for (const QString &s : kernel_db::JournalSelects(*db))
            n += s.contains(QLatin1String("ITEMS")) && !s.contains(QLatin1String("CACHESYS")) &&
                         !s.contains(QLatin1String("META")) && !s.contains(QLatin1String("TABLELINK"))
                     ? 1
                     : 0;
        return n;
    };
    // Run 0 reads the server and writes the copy, run 1 opens from that copy. The read count is
    // therefore 1 in both runs, and the checks on the log column have to hold either way.
    for (int run = 0; run < 2; ++run) {
        TComponent owner;
        auto *r = new TDBRequest(&owner);
        r->SetName("LR");
        r->SetDBAccess(access.get());
        r->IgnoreDataSubSets = true;
        r->Cached = true;
        r->CacheAlias = "ITEMS_LOGGED";
        r->ParentPacketRecords = false;
        r->PacketRecords = -1;
        TFromItem *f = r->From().Add();
        f->SetTableName("ITEMS");
        f->SetAlias("I");
        // Marks ITEMS as the table that takes the updates; the cache reports it as its table name
        // below.
        f->SetUpdates(true);
        TSelectItem *all = r->Select().Add();
        all->SetText("*");
        all->SetOrigin("I");
        auto *c = new TDBCache(&owner);
        c->SetName("Logged");
        c->SetRequest(r);
        c->Open();
        EXPECT_EQ(reads(), 1) << run;
        EXPECT_EQ(c->RecordCount(), 4);
        ASSERT_TRUE(c->HasLog());
        EXPECT_EQ(c->UpdateIdField, QStringLiteral("UPDATE_ID"));
        ASSERT_TRUE(c->FindField("UPDATE_ID"));
        EXPECT_FALSE(c->FieldByName("UPDATE_ID")->Visible());
        EXPECT_EQ(c->GetTableName(), QStringLiteral("ITEMS"));
    }
    InsertRequestDebugInfoEnabled() = true;
}


TEST_F(CachedRequestDb, ACacheServedFromItsCopyDispatchesItsEvents)
{
    open(*access, "ITEMS_ALL"); // writes the copy
    TComponent owner;
    // Built by hand instead of through open(), which destroys its cache before returning, while
    // here handlers have to be attached before the cache opens.
    auto *r = new TDBRequest(&owner);
    r->SetName("CR");
    r->SetDBAccess(access.get());
    r->SQL().SetText(QStringLiteral("select * from ITEMS order by ITEMS_ID"));
    r->Cached = true;
    r->CacheAlias = QStringLiteral("ITEMS_ALL");
    r->ParentPacketRecords = false;
    r->PacketRecords = -1;
    auto *c = new TDBCache(&owner);
    c->SetName("C");
    c->SetRequest(r);
    QStringList calls;
    c->BeforeEdit = [&](TDataSet *) { calls << "own"; };
    TDbEvents bound(&owner);
    bound.BeforeEdit = [&](TDataSet *) { calls << "bound"; };
    bound.SetDBCache(c);
    c->AddEventHook(&bound);
    c->Open();
    EXPECT_EQ(itemReads(), 1); // served from the copy
    c->Edit();
    // The cache's own handler runs first and the hooked one after it, once each.
    EXPECT_EQ(calls, (QStringList{"own", "bound"}));
    c->Cancel();
}

TEST_F(CachedRequestDb, WithoutAFolderOfItsOwnTheAccessUsesTheServerAndDatabaseFolder)
{
    QTemporaryDir root;
    const QString saved = KrnEnv().LocalCachePath;
    // Gives the root in Windows form, with backslashes and one at the end, so the checks below
    // show that the separators are converted.
    KrnEnv().LocalCachePath = QDir::toNativeSeparators(root.path()).replace(QLatin1Char('/'), QLatin1Char('\\')) +
                              QStringLiteral("\\");
    // An empty CacheFolder makes RequestCacheFolder work the path out from the environment and the
    // connection.
    access->CacheFolder.clear();
    const QString folder = RequestCacheFolder(access.get());
    // The setting is global, so it is put back as soon as the folder is known.
    KrnEnv().LocalCachePath = saved;
    // Real nested folders, not one name holding backslashes.
    EXPECT_TRUE(folder.startsWith(root.path() + QLatin1Char('/'))) << folder.toStdString();
    EXPECT_FALSE(folder.contains(QLatin1Char('\\')));
    // The test creates nothing below the root, so the folder exists because RequestCacheFolder
    // made it.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The first level comes from the server name: memory:cachedreq in upper case, with the colon
    // turned into an underscore.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"MEMORY_CACHEDREQ"});
}

} // namespace test_cachedrequest_cpp
