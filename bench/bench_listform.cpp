// The list window over a stand-in table of 100,000 rows (offscreen), each
// side by side with its anchor in one run:
// - opening a list (the window made, its cache bound and opened in packets
//   of 500, the rows counted on the server, the window shown with its first
//   packet painted) against opening the same request through a TDBCache
//   alone;
// - reloading it keeping the current row (the refresh of the list: reopen,
//   locate, count, status) against TDBCache::Reopen keeping the position.
// - the floor under any list window: a plain window with a tool bar and a
//   table view over the same rows, made, shown and painted, against the
//   cache alone.
#include "bench/sidebyside.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/lists/listform.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace bench_listform_cpp {

// At 500 rows a packet the table makes 200 packets, so a list that has just opened holds only a
// small part of it.
constexpr int Rows = 100000;
constexpr int Packet = 500;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The least a list window needs from its main form: no waiting data module, no menu, and a yes to
// each question about rights, so no time goes into real checks.
class MainForm : public IListMainForm
{
public:
    TDBData *PendingDataModule() override { return nullptr; }
    QMenu *MainMenu() override { return nullptr; }
    void WindowButtonClick(TDBListForm *) override {}
    bool CheckTableRight(TDBCache *, int, TDBListForm *) override { return true; }
    bool IsVisible() const override { return true; }
};

// The request of the list: every column of BIG by its key, in packets.
void fillRequest(TDBRequest *r, TDBAccess *access)
{
    // The list, the caches measured beside it and the bare window all fill their requests here, so
    // they ask the server for the same rows in the same order. A change here moves both sides of
    // each comparison.
    r->SetDBAccess(access);
    r->From().Add()->SetTableName(QStringLiteral("BIG"));
    TSelectItem *all = r->Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(QStringLiteral("BIG"));
    r->Order().Add()->SetText(QStringLiteral("BIG_ID"));
    r->ParentPacketRecords = false;
    r->PacketRecords = Packet;
}

// BIG(BIG_ID, KIND, NAME, BORN) with its metadata.
struct World {
    // Members are destroyed from the bottom up: the access goes before the folder it caches in and
    // before the database object. Keep this order when adding members.
    std::shared_ptr<TSqlServerStandin> db;
    QTemporaryDir folder;
    TDBAccess access;
    MainForm main;

    World()
    {
        // Forms, profile and program paths all lead into the temporary folder, so files written
        // there vanish with the World. They are set before the access connects.
        KrnEnv().UserFormsPath = folder.filePath(QStringLiteral("forms/"));
        QDir().mkpath(folder.filePath(QStringLiteral("prog")));
        SetProgramFileName(folder.filePath(QStringLiteral("prog/varnodex")));
        KrnEnv().UserProfilePath = folder.filePath(QStringLiteral("profile/"));
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(QStringLiteral("bench_listform"), db);
        {
            // The inner block ends the loading session before the access opens its own connection.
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
                "insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values ('BIG', 'BIG_ID', '', 'T')\n"
                "create table BIG(BIG_ID int not null primary key, KIND int, NAME varchar(40))"));
            // ORD counts from 1 in the order of the list: BIG_ID 1, KIND 2, NAME 3. The names and
            // order must match the columns of BIG created above.
            int ord = 0;
            for (const auto &[name, type] : {std::pair{"BIG_ID", int(dtInteger)}, std::pair{"KIND", int(dtInteger)},
                                             std::pair{"NAME", int(dtString)}})
                s->Execute(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values ('BIG', '%1', %2, %3, 'F', 'T', 40, '')")
                               .arg(QLatin1String(name))
                               .arg(++ord)
                               .arg(type));
            // One transaction around all 100 batches spares a commit for each insert, which would
            // make the setup much slower.
            s->Execute(QStringLiteral("begin transaction"));
            for (int b = 0; b < Rows; b += 1000) {
                QString batch;
                // IDs run from 0 to 99,999 and KIND from 0 to 996; row 1000, for example, gets
                // KIND 3. The min keeps the last batch inside Rows should the total stop being a
                // multiple of 1000.
                for (int i = b; i < std::min(Rows, b + 1000); ++i)
                    batch += QStringLiteral("insert into BIG values (%1, %2, 'Row %3')\n").arg(i).arg(i % 997).arg(i);
                s->Execute(batch);
            }
            s->Execute(QStringLiteral("commit"));
        }
        TDBConnectionParams &p = access.GetConnectionParams();
        p.SetParam(QStringLiteral("DbProvider"), QStringLiteral("ADO"));
        p.SetParam(QStringLiteral("DRIVER"), QStringLiteral("Standin"));
        // The part after the colon is the name registered above, so registration has to come
        // before Connect.
        p.SetServerName(QStringLiteral("memory:bench_listform"));
        p.SetDatabaseName(db->DatabaseName());
        access.Login = QStringLiteral("sa");
        access.CacheFolder = folder.path();
        // Unlike macros and the version check, metadata is not skipped, so METATABLE and METAFIELD
        // must be filled by now.
        access.Connect(TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        RegisterGridOperatorModule();
        InsertRequestDebugInfoEnabled() = false;
        // Hands out the address of a member, so the destructor takes it back before the member
        // goes.
        SetListMainForm(&main);
    }
    ~World()
    {
        SetListMainForm(nullptr);
        access.Disconnect(false, false);
        UnregisterStandinDatabase(QStringLiteral("bench_listform"));
        SetProgramFileName(QString());
    }

    std::unique_ptr<TDBListForm> openList()
    {
        // The callback builds the data module for the list: the list owns the module, and the
        // module owns the request and the cache. It captures this to reach the access, so the
        // World must outlive the call.
        std::unique_ptr<TDBListForm> list(TDBListForm::CreateList(
            nullptr,
            [this](TDBListForm *owner) {
                auto *m = new TDBData(owner);
                auto *r = new TDBRequest(m);
                fillRequest(r, &access);
                auto *c = new TDBCache(m);
                c->SetRequest(r);
                return m;
            },
            false, false, false, QStringLiteral("Big"), QStringLiteral("Big")));
        list->resize(900, 600);
        list->show();
        // show() only queues the painting; handling the events here brings the first paint into
        // the caller's time.
        QApplication::processEvents();
        return list;
    }
};

// Freed before the application object goes.
std::unique_ptr<World> &worldPtr()
{
    // A static inside a function is made on first use, and returning a reference lets main empty
    // it at a chosen moment.
    static std::unique_ptr<World> w;
    return w;
}

World &world()
{
    // The first benchmark to run pays for the 100,000 inserts and the later ones share the result.
    // The callers fetch the World before their loops, so that cost stays out of the figures.
    if (!worldPtr())
        worldPtr() = std::make_unique<World>();
    return *worldPtr();
}

} // namespace bench_listform_cpp

static void BM_OpenList(benchmark::State &state)
{
    using namespace bench_listform_cpp;
    World &w = world();
    std::vector<double> own, anchor;
    bool counted = true;
    for (auto _ : state) {
        // Each side has its own stopwatch and both run in the same iteration, so a slow spell of
        // the machine tends to touch both.
        auto t0 = std::chrono::steady_clock::now();
        {
            std::unique_ptr<TDBListForm> list = w.openList();
            // The time is taken while the window is still open, so closing and freeing it is not
            // counted.
            own.push_back(msSince(t0));
            // Proves that the list did the expected work: 100,000 rows counted on the server but
            // only one packet of 500 loaded. The result is gathered in a flag and reported after
            // the loop.
            counted = counted && list->Cache()->TotalRecs() == Rows && list->Cache()->RecordCount() == Packet;
        }
        t0 = std::chrono::steady_clock::now();
        {
            TDBRequest r;
            fillRequest(&r, &w.access);
            TDBCache c;
            c.SetRequest(&r);
            c.Open();
            anchor.push_back(msSince(t0));
            counted = counted && c.RecordCount() == Packet;
            // Detaches the request while both objects are alive; the cache, declared later, is
            // then destroyed first.
            c.SetRequest(nullptr);
        }
    }
    if (!counted)
        state.SkipWithError("wrong rows or count");
    ReportSideBySide(state, own, anchor, "list_ms", "cache_ms");
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond)->Iterations(7);

static void BM_ReloadList(benchmark::State &state)
{
    using namespace bench_listform_cpp;
    World &w = world();
    std::unique_ptr<TDBListForm> list = w.openList();
    // IDs start at 0, so 321 is the 322nd row and lies within the first packet of 500. The plain
    // cache is put on the same row, so both sides have the same position to restore.
    list->Cache()->Locate(QStringLiteral("BIG_ID"), 321, 0);
    TDBRequest r;
    fillRequest(&r, &w.access);
    TDBCache c;
    c.SetRequest(&r);
    c.Open();
    c.Locate(QStringLiteral("BIG_ID"), 321, 0);
    std::vector<double> own, anchor;
    bool kept = true;
    // The list and the cache stay open across the iterations; only the reload is timed, never the
    // first opening.
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        list->RefreshData();
        // Lets the repainting that the refresh queued finish inside the measured time.
        QApplication::processEvents();
        own.push_back(msSince(t0));
        // Checked after the clock is read. Losing the row in any iteration keeps the flag false,
        // and the benchmark then reports an error instead of a figure.
        kept = kept && list->Cache()->FieldByName(QStringLiteral("BIG_ID"))->AsInteger() == 321;
        t0 = std::chrono::steady_clock::now();
        c.Reopen(true);
        anchor.push_back(msSince(t0));
        kept = kept && c.FieldByName(QStringLiteral("BIG_ID"))->AsInteger() == 321;
    }
    c.SetRequest(nullptr);
    if (!kept)
        state.SkipWithError("the current row was lost");
    ReportSideBySide(state, own, anchor, "list_ms", "cache_ms");
}
BENCHMARK(BM_ReloadList)->Unit(benchmark::kMillisecond)->Iterations(7);

namespace bench_listform_cpp {

// The rows of an open cache as a bare table model: no fonts, colours or
// titles of its own.
class BareModel : public QAbstractTableModel
{
public:
    // The cache is borrowed, not owned, and must stay open as long as a view uses the model.
    explicit BareModel(TDBCache *Cache) : cache_(Cache) {}
    // Counts the rows loaded so far, 500 after opening, not the 100,000 in the table.
    int rowCount(const QModelIndex &) const override { return cache_->RecordCount(); }
    int columnCount(const QModelIndex &) const override { return cache_->FieldCount(); }
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        // An empty answer for the other roles makes the view use its default font, colours and
        // alignment.
        if (Role != Qt::DisplayRole)
            return QVariant();
        // Model rows start at 0 and record numbers at 1, so row 0 reads record 1. Each cell read
        // moves the cache's current record, so no other code may count on its position while the
        // view paints.
        cache_->SetRecNo(Index.row() + 1);
        return cache_->Fields().Fields(Index.column())->AsString();
    }

private:
    TDBCache *cache_;
};

} // namespace bench_listform_cpp

// The floor of any list window: the same request read by a cache alone,
// then a plain window with one tool bar of four buttons and a table view
// over the cache's rows, as large as the list, shown and painted; against
// the cache alone.
static void BM_OpenBareWindow(benchmark::State &state)
{
    using namespace bench_listform_cpp;
    World &w = world();
    std::vector<double> own, anchor;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        {
            TDBRequest r;
            fillRequest(&r, &w.access);
            TDBCache c;
            c.SetRequest(&r);
            c.Open();
            {
                // The inner scope ends the window and the model before the cache they read from.
                // The layout, tool bar and view are children of the window and are freed with it.
                QWidget window;
                auto *layout = new QVBoxLayout(&window);
                layout->setContentsMargins(0, 0, 0, 0);
                auto *bar = new QToolBar(&window);
                for (const char *icon : {"document-new", "document-open", "edit-delete", "view-refresh"})
                    bar->addAction(QIcon::fromTheme(QString::fromLatin1(icon)), QString::fromLatin1(icon));
                auto *view = new QTableView(&window);
                BareModel model(&c);
                view->verticalHeader()->hide();
                // setModel does not take ownership; the model stays a local object of this block.
                view->setModel(&model);
                layout->addWidget(bar);
                layout->addWidget(view, 1);
                // The same size as the window in openList, so both paint a similar area.
                window.resize(900, 600);
                window.show();
                QApplication::processEvents();
                // Covers reading the cache as well as making and painting the window, so the
                // difference from the anchor is the cost of the window alone.
                own.push_back(msSince(t0));
            }
            c.SetRequest(nullptr);
        }
        t0 = std::chrono::steady_clock::now();
        {
            TDBRequest r;
            fillRequest(&r, &w.access);
            TDBCache c;
            c.SetRequest(&r);
            c.Open();
            anchor.push_back(msSince(t0));
            c.SetRequest(nullptr);
        }
    }
    ReportSideBySide(state, own, anchor, "window_ms", "cache_ms");
}
BENCHMARK(BM_OpenBareWindow)->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Must run while app still exists; left to static destruction, the World would go only after
    // main had returned and app was gone.
    bench_listform_cpp::worldPtr().reset();
    return 0;
}
