// The tree list window over a stand-in hierarchy (offscreen): two folders
// of 10,000 items each, the items shown right under their folder.  Side by
// side in one run:
// - expanding a folder's node: the item level opened on the server for the
//   folder (the other folder was expanded last, so every expansion reads
//   its rows), one node per item with its code, sorted;
// - loading the same rows through a TDBCache alone (the same request and
//   condition, opened for the same folder).
#include "bench/sidebyside.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/lists/treeform.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace bench_treeform_cpp {

// This is the number of items for each folder, so ITEMS gets twice as many rows.
constexpr int Children = 10000;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The list window works with a main form, and this one has no window of its own. It offers no
// pending module and no menu, grants each table right and reports itself as visible.
class MainForm : public IListMainForm
{
public:
    TDBData *PendingDataModule() override { return nullptr; }
    QMenu *MainMenu() override { return nullptr; }
    void WindowButtonClick(TDBListForm *) override {}
    bool CheckTableRight(TDBCache *, int, TDBListForm *) override { return true; }
    bool IsVisible() const override { return true; }
};

// Every column of a table by its key, all rows.
TDBRequest *fillRequest(TDBRequest *r, TDBAccess *access, const QString &table)
{
    // The request is filled in and handed back, so a call can be nested in SetRequest. The tree's
    // caches and the anchor both go through here, which keeps their requests alike.
    r->SetDBAccess(access);
    r->From().Add()->SetTableName(table);
    TSelectItem *all = r->Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(table);
    // The key field is expected to be the table name plus _ID, as it is for FOLDERS and ITEMS.
    r->Order().Add()->SetText(table + QStringLiteral("_ID"));
    r->ParentPacketRecords = false;
    r->PacketRecords = -1;
    return r;
}

// FOLDERS(FOLDERS_ID, NAME) with two rows; ITEMS(ITEMS_ID, FOLDERS_ID,
// NAME), 10,000 per folder.
struct World {
    // Members are destroyed in reverse order, so the access goes before the folder that holds its
    // cache, and the database object goes last.
    std::shared_ptr<TSqlServerStandin> db;
    QTemporaryDir folder;
    TDBAccess access;
    MainForm main;

    World()
    {
        // These paths lead into the temporary folder and are set before any window opens, so forms
        // and profile files stay out of the user's own folders.
        KrnEnv().UserFormsPath = folder.filePath(QStringLiteral("forms/"));
        QDir().mkpath(folder.filePath(QStringLiteral("prog")));
        SetProgramFileName(folder.filePath(QStringLiteral("prog/varnodex")));
        KrnEnv().UserProfilePath = folder.filePath(QStringLiteral("profile/"));
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(QStringLiteral("bench_treeform"), db);
        {
            // The block ends the filling session before the access connects.
            auto s = db->Connect();
            s->Execute(QStringLiteral(
                "create table CACHESYS(ALIAS varchar(60), VERSION int)\n"
                "create table METATABLE(TABLE_NAME varchar(30) not null primary key, KEY_FIELDS varchar(50), "
                "SYSTEM varchar(1), BASE_TABLE varchar(30), CUSTOM text, TRACE_LOG varchar(1), OBJECT_KIND varchar(1))\n"
                "create table METAFIELD(TABLE_NAME varchar(30) not null, FIELD_NAME varchar(30) not null, "
                "REQUIRED varchar(1), VISIBLE varchar(1), METATYPE varchar(30), DATATYPE int, FSIZE int, "
                "FPREC int, CUSTOM text, ORIGIN varchar(30), NATIVE_NAME varchar(30), ORD int)\n"
                "create table TABLELINK(PARENT varchar(30), CHILD varchar(30), KEY_FIELDS varchar(50), "
                "REF_FIELDS varchar(50), DEL_ACT varchar(1), CUSTOM text, KIND varchar(1))\n"
                "create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int)\n"
                "insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values ('FOLDERS', 'FOLDERS_ID', '', 'T')\n"
                "insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values ('ITEMS', 'ITEMS_ID', '', 'T')\n"
                "create table FOLDERS(FOLDERS_ID int not null primary key, NAME varchar(40))\n"
                "create table ITEMS(ITEMS_ID int not null primary key, FOLDERS_ID int, NAME varchar(40))\n"
                "create index ITEMS_FOLDER on ITEMS(FOLDERS_ID)\n"
                "insert into FOLDERS values (1, 'Folder 1')\n"
                "insert into FOLDERS values (2, 'Folder 2')"));
            // The order number runs on across both tables, so the fields of ITEMS get 3 to 5.
            // Within each table the order is still ascending.
            int ord = 0;
            for (const auto &[table, name, type] :
                 {std::tuple{"FOLDERS", "FOLDERS_ID", int(dtInteger)}, std::tuple{"FOLDERS", "NAME", int(dtString)},
                  std::tuple{"ITEMS", "ITEMS_ID", int(dtInteger)}, std::tuple{"ITEMS", "FOLDERS_ID", int(dtInteger)},
                  std::tuple{"ITEMS", "NAME", int(dtString)}})
                s->Execute(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values ('%1', '%2', %3, %4, 'F', 'T', 40, '')")
                               .arg(QLatin1String(table), QLatin1String(name))
                               .arg(++ord)
                               .arg(type));
            s->Execute(QStringLiteral("begin transaction"));
            // The 20,000 rows go in as 20 batches of 1,000. For i = 0 the row is key 1, folder 1,
            // 'Item 00000'; for i = 10000 it is key 10001, folder 2, 'Item 10000'. The padding
            // makes the order by text equal the order by number, so the first child of a sorted
            // folder is known beforehand.
            for (int b = 0; b < 2 * Children; b += 1000) {
                QString batch;
                for (int i = b; i < std::min(2 * Children, b + 1000); ++i)
                    batch += QStringLiteral("insert into ITEMS values (%1, %2, 'Item %3')\n")
                                 .arg(i + 1)
                                 .arg(1 + i / Children)
                                 .arg(i, 5, 10, QLatin1Char('0'));
                s->Execute(batch);
            }
            s->Execute(QStringLiteral("commit"));
        }
        TDBConnectionParams &p = access.GetConnectionParams();
        p.SetParam(QStringLiteral("DbProvider"), QStringLiteral("ADO"));
        p.SetParam(QStringLiteral("DRIVER"), QStringLiteral("Standin"));
        // The part after "memory:" is the name under which the database was registered above.
        p.SetServerName(QStringLiteral("memory:bench_treeform"));
        p.SetDatabaseName(db->DatabaseName());
        access.Login = QStringLiteral("sa");
        access.CacheFolder = folder.path();
        // Metadata is not skipped here, which is why METATABLE and METAFIELD were filled with the
        // two tables and their fields.
        access.Connect(TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        RegisterGridOperatorModule();
        InsertRequestDebugInfoEnabled() = false;
        // The global pointer refers to a member of this object, so the destructor has to clear it.
        SetListMainForm(&main);
        DBDataEditorHooks().IsEditorRegistered = [](const QString &) { return true; };
    }
    ~World()
    {
        // The global settings are undone first, so that nothing still points to this object. The
        // disconnect comes before the database name is released.
        DBDataEditorHooks() = TDBDataEditorHooks();
        SetListMainForm(nullptr);
        access.Disconnect(false, false);
        UnregisterStandinDatabase(QStringLiteral("bench_treeform"));
        SetProgramFileName(QString());
    }

    // Each call builds a new window with its own data module and caches. The caller owns the
    // window, and it must be gone before this object, whose access its requests use.
    std::unique_ptr<TDBTreeForm> openTree()
    {
        std::unique_ptr<TDBTreeForm> tree(TDBListForm::CreateListOf<TDBTreeForm>(
            nullptr,
            [this](TDBListForm *owner) {
                // The window is passed to the module as owner, and the module in turn to the
                // requests and caches, so none of them is deleted here.
                auto *m = new TDBData(owner);
                auto *folders = new TDBCache(m);
                folders->setObjectName(QStringLiteral("FoldersCache"));
                folders->SetRequest(fillRequest(new TDBRequest(m), &access, QStringLiteral("FOLDERS")));
                folders->Title = QStringLiteral("Folders");
                folders->CodeFields = QStringLiteral("NAME");
                auto *items = new TDBCache(m);
                items->setObjectName(QStringLiteral("ItemsCache"));
                items->SetRequest(fillRequest(new TDBRequest(m), &access, QStringLiteral("ITEMS")));
                items->Title = QStringLiteral("Items");
                items->CodeFields = QStringLiteral("NAME");
                // The master link over FOLDERS_ID ties the items to their folder and makes them
                // the level below it in the tree.
                items->SetMaster(folders);
                items->MasterFields = QStringLiteral("FOLDERS_ID");
                // The items have to sit right under the folder, because the benchmark compares the
                // folder's child count with Children.
                items->Options |= CacheOption(coSkipTreeNodesHeader);
                return m;
            },
            false, false, true, QStringLiteral("Folders"), QStringLiteral("Folders")));
        tree->resize(900, 600);
        tree->show();
        // The events raised by showing the window are handled here, so they do not fall into the
        // first measurement.
        QApplication::processEvents();
        return tree;
    }
};

std::unique_ptr<World> &worldPtr()
{
    static std::unique_ptr<World> w;
    return w;
}

World &world()
{
    if (!worldPtr())
        worldPtr() = std::make_unique<World>();
    return *worldPtr();
}

} // namespace bench_treeform_cpp

static void BM_ExpandNode(benchmark::State &state)
{
    using namespace bench_treeform_cpp;
    World &w = world();
    std::unique_ptr<TDBTreeForm> tree = w.openTree();
    // The top node stands for the folder list, and its two children are the folders in key order.
    QTreeWidgetItem *root = tree->TV->topLevelItem(0);
    // The anchor: the same request with the same condition, on its own.
    TDBRequest r;
    fillRequest(&r, &w.access, QStringLiteral("ITEMS"));
    // The condition compares FOLDERS_ID with a parameter named ITEMS_ID. In spite of its name, the
    // parameter carries the number of a folder.
    TWhereItem *where = r.Where().Add();
    where->SetText(GetRequestFieldSQL(&r, QStringLiteral("FOLDERS_ID")) + QStringLiteral(" = ") +
                   SqlParamMarker(QStringLiteral("ITEMS_ID")));
    // The parameter can be looked up only after the text with its marker is set. If it is not
    // found, the run ends as incomplete.
    TParam *param = where->Params.FindParam(QStringLiteral("ITEMS_ID"));
    TDBCache anchorCache;
    anchorCache.SetRequest(&r);
    std::vector<double> own, anchor;
    // One flag collects the checks before and during the loop. Once false it stays false, and the
    // next round stops.
    bool complete = root && root->childCount() == 2 && param;
    int round = 0;
    for (auto _ : state) {
        if (!complete)
            break;
        // The rounds alternate between the folders: round 0 expands the first and clears the
        // second, round 1 does the reverse.
        QTreeWidgetItem *node = root->child(round % 2);
        QTreeWidgetItem *other = root->child(1 - round % 2);
        // The other folder's items go first (not measured).
        other->setExpanded(false);
        // This drops the nodes that the previous round put under the other folder. Handling the
        // events before the clock starts keeps leftover work out of the measured time.
        tree->ReloadChildren(other);
        QApplication::processEvents();
        auto t0 = std::chrono::steady_clock::now();
        node->setExpanded(true);
        // The event handling belongs to the measured time, so work that the expansion puts off is
        // counted too.
        QApplication::processEvents();
        own.push_back(msSince(t0));
        // The count is tested first, so the first child is read only when there is one. In round 1
        // its text must be "Item 10000". The check lies outside both measurements.
        complete = complete && node->childCount() == Children && node->child(0)->text(0) ==
                                                                     QStringLiteral("Item %1").arg(round % 2 * Children, 5, 10, QLatin1Char('0'));
        t0 = std::chrono::steady_clock::now();
        // The cache is closed before the parameter changes, so that Open reads the rows again for
        // the new folder. The value 1 + round % 2 is the folder just expanded in the tree, which
        // makes both sides read the same rows.
        anchorCache.CloseCache();
        param->SetAsInteger(1 + round % 2);
        anchorCache.Open();
        anchor.push_back(msSince(t0));
        complete = complete && anchorCache.RecordCount() == Children;
        ++round;
    }
    // The request is detached from the cache before the two local objects are destroyed.
    anchorCache.SetRequest(nullptr);
    if (!complete)
        state.SkipWithError("wrong children");
    ReportSideBySide(state, own, anchor, "expand_ms", "cache_ms");
}
// Sixteen rounds expand each of the two folders eight times.
BENCHMARK(BM_ExpandNode)->Unit(benchmark::kMillisecond)->Iterations(16);

int main(int argc, char **argv)
{
    // Qt picks its platform when the application object is created, so the variable must be set
    // before that. No display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The world is freed while the application object still exists. Each window was already
    // destroyed at the end of its benchmark function.
    bench_treeform_cpp::worldPtr().reset();
    return 0;
}
