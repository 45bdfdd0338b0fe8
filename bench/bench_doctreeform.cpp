// The document chooser with folders (offscreen): two folders of 10,000
// documents each, 20 documents of each folder chosen.  Side by side in one
// run:
// - selecting a folder's node: the folder condition set, the document cache
//   refreshed, the chosen records marked again in the grid and the window
//   painted (the other folder was selected last, so every selection reads
//   its rows);
// - refreshing a cache over the same request with the same condition alone.
#include "bench/sidebyside.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/documents/doctreeform.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace bench_doctreeform_cpp {

// Rows per folder. DOCS_ID runs without gaps over both folders: 1 to 10000 lie in folder 1 and
// 10001 to 20000 in folder 2. The key arithmetic and the row count checks of the benchmark rest on
// this.
constexpr int Documents = 10000;
// Must divide Documents: the distance between chosen keys is Documents / Chosen, here 500.
constexpr int Chosen = 20;

// Fractional milliseconds from t0 to now, on the steady clock, which adjustments of the system
// time do not move.
double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The least a list form needs of its main window: no menu, no pending data module, and every table
// right granted, so no rights have to be set up in the database.
class MainForm : public IListMainForm
{
public:
    TDBData *PendingDataModule() override { return nullptr; }
    QMenu *MainMenu() override { return nullptr; }
    void WindowButtonClick(TDBListForm *) override {}
    bool CheckTableRight(TDBCache *, int, TDBListForm *) override { return true; }
    bool IsVisible() const override { return true; }
};

// FOLDERS(FOLDERS_ID, NAME) with two rows; DOCS(DOCS_ID, FOLDERS_ID, NAME),
// 10,000 per folder; the link from DOCS to FOLDERS is the folders tree.
struct World {
    std::shared_ptr<TSqlServerStandin> db;
    // Declared before access, so it is destroyed after it: the directory that serves as the cache
    // folder is removed only once access is gone.
    QTemporaryDir folder;
    TDBAccess access;
    MainForm main;
    QWidget window;

    World()
    {
        KrnEnv().UserFormsPath = folder.filePath(QStringLiteral("forms/"));
        QDir().mkpath(folder.filePath(QStringLiteral("prog")));
        SetProgramFileName(folder.filePath(QStringLiteral("prog/varnodex")));
        KrnEnv().UserProfilePath = folder.filePath(QStringLiteral("profile/"));
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        // The name is the link between the two sides: the server name set below is this one after
        // "memory:", and the destructor unregisters the same one.
        RegisterStandinDatabase(QStringLiteral("bench_doctreeform"), db);
        {
            // This session lives only in the inner block, so it is released before access
            // connects.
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
                "insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                "values ('FOLDERS', 'FOLDERS_ID', 'ItemDisplayFields=NAME', 'T')\n"
                "insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                "values ('DOCS', 'DOCS_ID', 'ItemDisplayFields=NAME', 'T')\n"
                "insert into TABLELINK values ('FOLDERS', 'DOCS', 'FOLDERS_ID', 'FOLDERS_ID', 'N', "
                "'IsFoldersTree=1', 'R')\n"
                "create table FOLDERS(FOLDERS_ID int not null primary key, NAME varchar(40))\n"
                "create table DOCS(DOCS_ID int not null primary key, FOLDERS_ID int, NAME varchar(40))\n"
                "create index DOCS_FOLDER on DOCS(FOLDERS_ID)\n"
                "insert into FOLDERS values (1, 'Folder 1')\n"
                "insert into FOLDERS values (2, 'Folder 2')"));
            // The order number runs on over both tables: FOLDERS gets 1 and 2, DOCS gets 3 to 5.
            // Within a table it still rises in field order.
            int ord = 0;
            // The table and field names decay to const char * and the types are cast to int, so
            // all the tuples have one type, as a braced list in a range for requires.
            for (const auto &[table, name, type] :
                 {std::tuple{"FOLDERS", "FOLDERS_ID", int(dtInteger)}, std::tuple{"FOLDERS", "NAME", int(dtString)},
                  std::tuple{"DOCS", "DOCS_ID", int(dtInteger)}, std::tuple{"DOCS", "FOLDERS_ID", int(dtInteger)},
                  std::tuple{"DOCS", "NAME", int(dtString)}})
                s->Execute(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values ('%1', '%2', %3, %4, 'F', 'T', 40, '')")
                               .arg(QLatin1String(table), QLatin1String(name))
                               .arg(++ord)
                               .arg(type));
            // One transaction around all the inserts, so that the 20,000 rows are not committed
            // one by one.
            s->Execute(QStringLiteral("begin transaction"));
            for (int b = 0; b < 2 * Documents; b += 1000) {
                QString batch;
                // Row i becomes key i + 1 in folder 1 + i / Documents: i = 9999 gives key 10000 in
                // folder 1, i = 10000 gives key 10001 in folder 2. The upper bound matters only if
                // the total stops being a multiple of 1000.
                for (int i = b; i < std::min(2 * Documents, b + 1000); ++i)
                    batch += QStringLiteral("insert into DOCS values (%1, %2, 'Document %3')\n")
                                 .arg(i + 1)
                                 .arg(1 + i / Documents)
                                 .arg(i, 5, 10, QLatin1Char('0'));
                s->Execute(batch);
            }
            s->Execute(QStringLiteral("commit"));
        }
        // A reference: the settings go straight into access and must all be in place before
        // Connect.
        TDBConnectionParams &p = access.GetConnectionParams();
        p.SetParam(QStringLiteral("DbProvider"), QStringLiteral("ADO"));
        p.SetParam(QStringLiteral("DRIVER"), QStringLiteral("Standin"));
        p.SetServerName(QStringLiteral("memory:bench_doctreeform"));
        p.SetDatabaseName(db->DatabaseName());
        access.Login = QStringLiteral("sa");
        access.CacheFolder = folder.path();
        access.Connect(TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        TDBAccess::RegisterDefaultDBAccess(&access);
        RegisterGridOperatorModule();
        InsertRequestDebugInfoEnabled() = false;
        SetListMainForm(&main);
        // Answers yes for every table, so no editor has to be registered for DOCS or FOLDERS.
        DBDataEditorHooks().IsEditorRegistered = [](const QString &) { return true; };
        InstallDocForm();
        InstallDocTreeForm();
    }
    ~World()
    {
        // The globals set by the constructor hold pointers to members of this object (access,
        // main). They are cleared here, in the destructor's body, because the members are
        // destroyed right after it.
        FoldersTreeChooserClass() = nullptr;
        DBDataEditorHooks() = TDBDataEditorHooks();
        SetListMainForm(nullptr);
        TDBAccess::UnregisterDefaultDBAccess(&access);
        access.Disconnect(false, false);
        UnregisterStandinDatabase(QStringLiteral("bench_doctreeform"));
        SetProgramFileName(QString());
    }

    // The chooser of a multiple-choice lookup on DOCS over a document of
    // every row, loaded in one go.
    std::unique_ptr<TDBLookDocTreeForm> openChooser(TDBLookup *lookup)
    {
        // Set only while the form is being created, and cleared again after CreateListOf returns,
        // so that a form made later does not pick up this lookup.
        TDBDocForm::CurrentLookup() = lookup;
        std::unique_ptr<TDBListForm> list(TDBListForm::CreateListOf<TDBLookDocTreeForm>(
            nullptr,
            [this](TDBListForm *owner) {
                auto *m = new TDBData(owner);
                auto *r = new TDBRequest(m);
                r->SetDBAccess(&access);
                TFromItem *from = r->From().Add();
                from->SetTableName(QStringLiteral("DOCS"));
                from->SetUpdates(true);
                TSelectItem *all = r->Select().Add();
                all->SetText(QStringLiteral("*"));
                all->SetOrigin(QStringLiteral("DOCS"));
                r->Order().Add()->SetText(QStringLiteral("DOCS_ID"));
                // The request and the cache each carry their own packet size; both stop following
                // their parent's and take -1, so that neither limits the rows read.
                r->ParentPacketRecords = false;
                r->PacketRecords = -1;
                auto *c = new TDBCache(m);
                c->setObjectName(QStringLiteral("DocsCache"));
                c->SetRequest(r);
                c->ParentPacketRecords = false;
                c->PacketRecords = -1;
                m->TemplateRequest = r;
                return m;
            },
            true, false, true, QStringLiteral("Documents"), QString()));
        TDBDocForm::CurrentLookup() = nullptr;
        // The cast holds because CreateListOf was asked for this very class; release hands the
        // form over, leaving a single owner.
        std::unique_ptr<TDBLookDocTreeForm> chooser(static_cast<TDBLookDocTreeForm *>(list.release()));
        chooser->resize(1000, 700);
        chooser->show();
        // Lets the first layout and painting happen here, before any timing starts.
        QApplication::processEvents();
        return chooser;
    }
};

std::unique_ptr<World> &worldPtr()
{
    // Created on first use, when the QApplication already exists, and held by pointer so that main
    // can destroy it while the application still lives: World contains a widget.
    static std::unique_ptr<World> w;
    return w;
}

World &world()
{
    if (!worldPtr())
        worldPtr() = std::make_unique<World>();
    return *worldPtr();
}

} // namespace bench_doctreeform_cpp

static void BM_SelectFolder(benchmark::State &state)
{
    using namespace bench_doctreeform_cpp;
    World &w = world();
    auto *lookup = new TDBLookup(&w.window);
    lookup->setObjectName(QStringLiteral("lkDocs"));
    lookup->SetAccess(&w.access);
    lookup->SetSearchTable(QStringLiteral("DOCS"));
    lookup->SetStyle(lsMultiSelect);
    std::unique_ptr<TDBLookDocTreeForm> chooser = w.openChooser(lookup);
    QTreeWidget *tree = chooser->FoldersList()->TV;
    QTreeWidgetItem *root = tree->topLevelItem(0);
    TDBCache *documents = chooser->Cache();
    // The tree must show one root with exactly the two folders. From here on, complete gathers
    // every check, and the first failure turns the run into an error.
    bool complete = root && root->childCount() == 2 && documents && chooser->CSelRecs->Active();
    // The chosen documents: the first of each folder's every 500.
    for (int f = 0; complete && f < 2; ++f) {
        // The folder is selected first because the cache then holds the rows of that folder alone,
        // and Locate below must find the key among them.
        tree->setCurrentItem(root->child(f));
        for (int i = 0; i < Chosen; ++i) {
            // Folder 0 gives 1, 501, up to 9501; folder 1 gives 10001, 10501, up to 19501.
            const int key = f * Documents + i * (Documents / Chosen) + 1;
            complete = complete && documents->Locate(QStringLiteral("DOCS_ID"), key, 0);
            chooser->Grid->ToggleMark(QString::number(key));
        }
    }
    // 40 records: the choice made in the first folder has to survive the move to the second.
    complete = complete && chooser->CSelRecs->RecordCount() == 2 * Chosen;
    // The anchor: a cache over a copy of the list's request, its folder
    // condition set the same way.
    TDBRequest r;
    if (complete) {
        r.SetDBAccess(&w.access);
        r.Assign(*documents->Request());
    }
    // Because r is a copy, the chooser's index finds the same condition in it. The pointer stays
    // null when the set-up failed, and the loop then breaks before using it.
    TWhereItem *where = complete ? r.Where().GetItem(chooser->FolderWhereIndex()) : nullptr;
    TDBCache anchorCache;
    // Every row in one go, as the list loads them.
    r.ParentPacketRecords = false;
    r.PacketRecords = -1;
    anchorCache.ParentPacketRecords = false;
    anchorCache.PacketRecords = -1;
    anchorCache.SetRequest(&r);
    std::vector<double> own, anchor;
    int round = 0;
    for (auto _ : state) {
        if (!complete)
            break;
        // The set-up left the second folder current, so round 0 takes the first and the rounds
        // alternate. Selecting the node that is already current would signal no change and time
        // nothing.
        QTreeWidgetItem *node = root->child(round % 2);
        auto t0 = std::chrono::steady_clock::now();
        tree->setCurrentItem(node);
        // Inside the timed part, so that queued work and the painting count.
        QApplication::processEvents();
        own.push_back(msSince(t0));
        // Checked after the time is taken. The marked keys number 40, not 20, since they cover
        // both folders while the rows are those of one.
        complete = complete && documents->RecordCount() == Documents &&
                   chooser->Grid->MarkedKeys().size() == 2 * Chosen;
        // The text is built before the clock restarts: the anchor pays for setting the condition
        // and reading, not for composing it.
        const QString condition = chooser->FolderCondition(node);
        t0 = std::chrono::steady_clock::now();
        where->SetText(condition);
        where->SetEnabled(true);
        // Closed first, so that Open has to read the rows again under the new condition.
        anchorCache.CloseCache();
        anchorCache.Open();
        anchor.push_back(msSince(t0));
        complete = complete && anchorCache.RecordCount() == Documents;
        ++round;
    }
    // The request is a local of this function, so the cache is detached from it before either goes
    // out of scope.
    anchorCache.SetRequest(nullptr);
    // The form goes before the lookup it was opened for.
    chooser.reset();
    delete lookup;
    if (!complete)
        state.SkipWithError("wrong rows");
    ReportSideBySide(state, own, anchor, "select_ms", "refresh_ms");
}
// An even, fixed number of rounds gives each folder eight selections.
BENCHMARK(BM_SelectFolder)->Unit(benchmark::kMillisecond)->Iterations(16);

int main(int argc, char **argv)
{
    // Has to precede the QApplication, which chooses its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Destroys the World before app leaves scope; does nothing if a filter kept the benchmark from
    // running.
    bench_doctreeform_cpp::worldPtr().reset();
    return 0;
}
