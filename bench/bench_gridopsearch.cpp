// The list engine over a cache of 1,000,000 rows read from the server
// stand-in (offscreen), each side by side with its anchor in one run:
// - the local filter of a "contains" text condition (the operator's
//   filter-record event over every row) against a plain loop testing the
//   same values with the same matcher;
// - a client sort on one integer and one text field (the loaded rows
//   ordered through the cache's index) against std::stable_sort of the same
//   (integer, text) keys with the same collation.
#include "bench/sidebyside.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/grid/searchcond.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace bench_gridopsearch_cpp {

constexpr int Seed = 15625; // doubled six times: 1,000,000 rows
constexpr int Rows = Seed * 64;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Makes SortRequest callable from the benchmark and takes over the base constructors.
class TSortingOperator : public TGridOperator
{
public:
    using TGridOperator::SortRequest;
    using TGridOperator::TGridOperator;
};

// BIG(BIG_ID, KIND, NAME): KIND 0..996, NAME "Row <n>" with a letter that
// varies in case.
struct World {
    std::shared_ptr<TSqlServerStandin> db;
    QTemporaryDir folder;
    TDBAccess access;
    TDBRequest request;
    TDBCache cache;
    TDataSource source;
    // Parent of the grid and the search panel. Declared after the source and the cache, so it is
    // destroyed before them.
    QWidget window;
    TPowerDBGrid *grid = nullptr;
    TSortingOperator *op = nullptr;

    World()
    {
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(QStringLiteral("bench_gridopsearch"), db);
        {
            // The filling session ends with this block, before the access object connects to the
            // same database.
            auto s = db->Connect();
            s->Execute(QStringLiteral("create table CACHESYS(ALIAS varchar(60), VERSION int)\n"
                                      "create table BIG(BIG_ID int not null primary key, KIND int, NAME varchar(40))"));
            s->Execute(QStringLiteral("begin transaction"));
            // Inserts go in batches of 1000: fifteen full ones and a last one of 625.
            for (int b = 0; b < Seed; b += 1000) {
                QString batch;
                // Row 1 is (1, 1, 'Row 7919') and row 2 is (2, 2, 'row 15838'). The largest
                // product, 15624 * 7919, is about 124 million and fits an int.
                for (int i = b; i < std::min(Seed, b + 1000); ++i)
                    batch += QStringLiteral("insert into BIG values (%1, %2, '%3ow %4')\n")
                                 .arg(i)
                                 .arg(i % 997)
                                 .arg(i % 2 ? QStringLiteral("R") : QStringLiteral("r"))
                                 .arg(i * 7919 % 1000003);
                s->Execute(batch);
            }
            // Each pass copies the table onto itself with the keys shifted by the current row
            // count, so they stay unique: passes at 15625, 31250 and so on up to 500000 end at
            // 1,000,000 rows. KIND is remapped within 0 to 996, and a copied name gains one x per
            // pass, six at most, well within the 40 characters.
            for (int n = Seed; n < Rows; n *= 2)
                s->Execute(QStringLiteral("insert into BIG select BIG_ID + %1, (KIND * 31 + 7) % 997, "
                                          "NAME + 'x' from BIG")
                               .arg(n));
            s->Execute(QStringLiteral("commit"));
        }
        TDBConnectionParams &p = access.GetConnectionParams();
        p.SetParam(QStringLiteral("DbProvider"), QStringLiteral("ADO"));
        p.SetParam(QStringLiteral("DRIVER"), QStringLiteral("Standin"));
        // The part after the colon is the name the database was registered under above; the two
        // must change together.
        p.SetServerName(QStringLiteral("memory:bench_gridopsearch"));
        p.SetDatabaseName(db->DatabaseName());
        access.Login = QStringLiteral("sa");
        access.CacheFolder = folder.path();
        access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        RegisterGridOperatorModule();
        request.SetDBAccess(&access);
        request.SQL().SetText(QStringLiteral("select * from BIG"));
        request.KeyFields = QStringLiteral("BIG_ID");
        request.ParentPacketRecords = false;
        request.PacketRecords = -1;
        cache.SetName(QStringLiteral("Big"));
        cache.SetRequest(&request);
        cache.ParentPacketRecords = false;
        cache.PacketRecords = -1;
        cache.Open();
        source.SetDataSet(&cache);
        grid = new TPowerDBGrid(&window);
        grid->SetDataSource(&source);
        auto *panel = new QWidget(&window);
        op = new TSortingOperator(&window);
        op->SetPowerDbGrid(grid);
        op->SetSearchPanel(panel);
        op->SetCursor(&cache);
        op->BuildSearchPanel(QStringLiteral("NAME"));
    }
    // Takes the chain apart from its user end: the operator while the grid and the cache still
    // exist, then the grid's source, the cache, its request and the connection, and the database's
    // registration last.
    ~World()
    {
        delete op;
        grid->SetDataSource(nullptr);
        cache.Close();
        cache.SetRequest(nullptr);
        access.Disconnect(false, false);
        UnregisterStandinDatabase(QStringLiteral("bench_gridopsearch"));
    }
};

// Freed before the application object goes.
std::unique_ptr<World> &worldPtr()
{
    static std::unique_ptr<World> w;
    return w;
}

// Creates widgets on first use, so the application object must already exist. Both benchmarks call
// it before their timing loop, which keeps the loading out of the measured times.
World &world()
{
    if (!worldPtr())
        worldPtr() = std::make_unique<World>();
    return *worldPtr();
}

} // namespace bench_gridopsearch_cpp

static void BM_LocalFilterContains(benchmark::State &state)
{
    using namespace bench_gridopsearch_cpp;
    World &w = world();
    if (w.cache.RecordCount() != Rows) {
        state.SkipWithError("the cache does not hold every row");
        return;
    }
    // Copied out beforehand, so the anchor loop times the matcher alone and not the walk or the
    // field access.
    std::vector<QString> values;
    values.reserve(Rows);
    TField *name = w.cache.FieldByName(QStringLiteral("NAME"));
    for (w.cache.First(); !w.cache.Eof(); w.cache.Next())
        values.push_back(name->AsString());
    // "Содержит" 77.
    w.op->SetSearchCondition(0, {1, QStringLiteral("77")});
    // The anchor's condition repeats the one just set on the operator, code 1 and the text 77; a
    // change to one needs the same change to the other, or the counts differ.
    TSearchFieldState s;
    s.Type = ftString;
    s.Code = 1;
    s.Text = QStringLiteral("77");
    const TLocalSearchTest matcher(s, true);
    std::vector<double> own, anchor;
    int shown = 0, counted = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        counted = 0;
        for (const QString &v : values)
            counted += matcher.AcceptsText(v) ? 1 : 0;
        anchor.push_back(msSince(t0));

        // Dropped before the clock starts, so every round filters the full rows and not the result
        // of the round before.
        w.cache.SetFiltered(false);
        t0 = std::chrono::steady_clock::now();
        w.op->ApplySearch(false);
        // Read inside the timed span, so any work the count sets off is part of the filter's time.
        shown = w.cache.RecordCount();
        own.push_back(msSince(t0));
    }
    // Leaves the shared cache unfiltered for whichever benchmark runs next.
    w.cache.SetFiltered(false);
    if (shown != counted)
        state.SkipWithError("the filter and the loop disagree");
    state.counters["rows_shown"] = shown;
    ReportSideBySide(state, own, anchor, "filter_ms", "loop_ms");
}
BENCHMARK(BM_LocalFilterContains)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_ClientSortIntegerAndText(benchmark::State &state)
{
    using namespace bench_gridopsearch_cpp;
    World &w = world();
    w.cache.SetSortMode(2);
    std::vector<std::pair<int, QString>> keys;
    keys.reserve(Rows);
    std::vector<double> own, anchor;
    bool sameOrder = true;
    for (auto _ : state) {
        keys.clear();
        // Rows read again: no order of an earlier round is left.
        w.cache.SetIndexFieldNames(QStringLiteral("BIG_ID"));
        w.cache.CloseCache();
        w.cache.Open();
        // Looked up anew after each reopening, so no field pointer is carried across a close.
        TField *kind = w.cache.FieldByName(QStringLiteral("KIND"));
        TField *name = w.cache.FieldByName(QStringLiteral("NAME"));
        // The keys are taken before the operator sorts, so both sides start from the same row
        // order.
        for (w.cache.First(); !w.cache.Eof(); w.cache.Next())
            keys.emplace_back(kind->AsInteger(), name->AsString());
        auto t0 = std::chrono::steady_clock::now();
        // KIND decides first and the text only on a tie: (3, "b") comes before (5, "a"). Equal
        // keys return false, as std::stable_sort requires, and keep their loading order.
        std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
            if (a.first != b.first)
                return a.first < b.first;
            return Cp1251::compare(a.second, b.second, true) < 0;
        });
        anchor.push_back(msSince(t0));

        QString result;
        t0 = std::chrono::steady_clock::now();
        w.op->SortRequest(w.grid, QStringLiteral("KIND,NAME"), result, true);
        own.push_back(msSince(t0));
        w.cache.First();
        // Samples 101 rows, 0 to 997300. The cursor moves by the same 9973 as i, so row and key
        // stay in step. Only key values are compared, so the order among equal keys is not
        // checked.
        for (size_t i = 0; i < keys.size(); i += 9973) {
            w.cache.MoveBy(i == 0 ? 0 : 9973);
            if (kind->AsInteger() != keys[i].first ||
                Cp1251::compare(name->AsString(), keys[i].second, true) != 0)
                sameOrder = false;
        }
        // Emptied so that the next round's request does not meet the fields of this one.
        w.op->SortFields.clear();
    }
    if (!sameOrder)
        state.SkipWithError("the cache's order differs from the anchor's");
    ReportSideBySide(state, own, anchor, "sort_ms", "stable_sort_ms");
}
BENCHMARK(BM_ClientSortIntegerAndText)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_gridopsearch_cpp::worldPtr().reset();
    return 0;
}
