// The data-set layer: appending, key search, field lookup by name, ranges
// and the memory a row takes.
#include "orv_lib/common/data/orvclientdataset.h"
#include "bench/sidebyside.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// Measures a client data set at bulk append, key search, field lookup by name, ranges, index
// building and scanning, partly against SQLite or sorted vectors. makeFiveFields creates the empty
// layout and fill loads it; shared1M keeps one filled set alive for several benchmarks. Those that
// switch its index set ID order again at the end, because the range and key benchmarks search by
// ID. The side-by-side functions store one time per round for each side and pass both lists to
// ReportSideBySide.
constexpr int kRows = 1000000;

std::unique_ptr<TOrvClientDataSet> makeFiveFields()
{
    auto ds = std::make_unique<TOrvClientDataSet>();
    ds->SetName(QStringLiteral("BENCH"));
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    ds->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds->FieldDefs().Add(QStringLiteral("WHEN"), ftDateTime);
    ds->FieldDefs().Add(QStringLiteral("FLAG"), ftBoolean);
    ds->CreateDataSet();
    return ds;
}

// The 1,000 names are built on the first call and the vector does not change afterwards, so the
// returned references stay valid. Row 1234 gets "Name000234". i must not be negative.
const QString &nameOf(int i)
{
    static std::vector<QString> names;
    if (names.empty())
        for (int k = 0; k < 1000; ++k)
            names.push_back(QStringLiteral("Name%1").arg(k, 6, 10, QLatin1Char('0'))); // 10 characters
    return names[size_t(i % 1000)];
}

// Appends n rows the way the record fetcher does: through field objects
// found once.
void fill(TDataSet &ds, int n)
{
    // Fields are taken by position, so this order must match the one in makeFiveFields.
    TField *id = ds.Fields()[0], *name = ds.Fields()[1], *price = ds.Fields()[2], *when = ds.Fields()[3],
           *flag = ds.Fields()[4];
    // Keeps attached controls from being updated for every row; the matching EnableControls
    // follows the loop.
    ds.DisableControls();
    for (int i = 0; i < n; ++i) {
        ds.Append();
        id->SetAsInteger(i);
        name->SetAsString(nameOf(i));
        price->SetAsFloat(i * 0.5);
        // A thousand rows make one day: row 2500 gets 45002.5.
        when->SetAsDateTime(45000.0 + i / 1000.0);
        flag->SetAsBoolean(i & 1);
        ds.Post();
    }
    ds.EnableControls();
}

// Filled by whichever benchmark asks first and kept until the process ends. The ID index is set
// once, after the rows are in. A caller that changes the index or range has to undo it, or later
// benchmarks would search the wrong field or fewer rows.
TOrvClientDataSet &shared1M()
{
    static std::unique_ptr<TOrvClientDataSet> ds;
    if (!ds) {
        ds = makeFiveFields();
        fill(*ds, kRows);
        ds->SetIndexFieldNames(QStringLiteral("ID"));
    }
    return *ds;
}

void BM_Append1MFiveFields(benchmark::State &state)
{
    double bytesPerRow = 0;
    for (auto _ : state) {
        // Creating the empty set and freeing the full one are kept out of the time; only fill is
        // measured.
        state.PauseTiming();
        auto ds = makeFiveFields();
        state.ResumeTiming();
        fill(*ds, kRows);
        state.PauseTiming();
        // Read before the reset below, which destroys the set.
        bytesPerRow = double(ds->DataSize()) / kRows;
        ds.reset();
        state.ResumeTiming();
    }
    // Raw field bytes: 4 (integer) + 10 (text) + 8 (float) + 8 (date) + 1 (boolean).
    const double raw = 4 + 10 + 8 + 8 + 1;
    // Raw size is 31 bytes a row, so 62 stored bytes would show as a ratio of 2.
    state.counters["bytes_per_row"] = bytesPerRow;
    state.counters["raw_bytes_per_row"] = raw;
    state.counters["ratio"] = bytesPerRow / raw;
}
BENCHMARK(BM_Append1MFiveFields)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindKey(benchmark::State &state)
{
    const int n = int(state.range(0));
    auto ds = makeFiveFields();
    fill(*ds, n);
    ds->SetIndexFieldNames(QStringLiteral("ID"));
    // A fixed seed gives the same key sequence on each run.
    std::mt19937 rng(1);
    for (auto _ : state) {
        // Always within 0..n-1, which are exactly the IDs fill wrote, so each search looks for an
        // existing row.
        int key = int(rng() % unsigned(n));
        benchmark::DoNotOptimize(ds->FindKey({key}));
    }
    // Passes the row count to the library, which fits the times to the logarithmic curve asked for
    // at registration.
    state.SetComplexityN(n);
}
BENCHMARK(BM_FindKey)->RangeMultiplier(10)->Range(1000, kRows)->Complexity(benchmark::oLogN);

void BM_FieldByNameFast(benchmark::State &state)
{
    const int fields = int(state.range(0));
    TOrvClientDataSet ds;
    for (int i = 0; i < fields; ++i)
        ds.FieldDefs().Add(QStringLiteral("FIELD_%1").arg(i), ftInteger);
    ds.CreateDataSet();
    // Lower case on purpose of the lookup: the fields are defined as FIELD_n, so every call has to
    // match without regard to case.
    QStringList names;
    for (int i = 0; i < fields; ++i)
        names << QStringLiteral("field_%1").arg(i);
    int i = 0;
    for (auto _ : state) {
        // alternate names so that the last-lookup cache does not answer
        benchmark::DoNotOptimize(ds.FieldByNameFast(names[i]));
        // The field counts are powers of two and 7 is odd, so the walk reaches every name before
        // it repeats: with 8 fields it goes 0, 7, 6, 5 and so on.
        i = (i + 7) % fields;
    }
    state.SetComplexityN(fields);
}
BENCHMARK(BM_FieldByNameFast)->RangeMultiplier(4)->Range(8, 2048)->Complexity(benchmark::o1);

void BM_RangeOver1M(benchmark::State &state)
{
    TOrvClientDataSet &ds = shared1M();
    int count = 0;
    for (auto _ : state) {
        // Both bounds belong to the range, so it holds 800,000 rows. The values are IDs, so the ID
        // index must be active.
        ds.SetRange({100000}, {899999});
        count = ds.RecordCount();
        benchmark::DoNotOptimize(ds.FieldByNameFast(QStringLiteral("NAME"))->AsString());
        // Cancelled within the timed loop, so each iteration starts from the full set and its cost
        // is included.
        ds.CancelRange();
    }
    state.counters["rows_in_range"] = count;
}
BENCHMARK(BM_RangeOver1M)->Unit(benchmark::kMillisecond);

void BM_IndexBuild1M(benchmark::State &state)
{
    TOrvClientDataSet &ds = shared1M();
    int k = 0;
    for (auto _ : state) {
        // a new descending index each time
        ds.AddIndex(QStringLiteral("i%1").arg(k), QStringLiteral("PRICE;ID"), ixDescending);
        // k moves on only here, after AddIndex has used the same name. Adding and selecting the
        // index are timed together.
        ds.SetIndexName(QStringLiteral("i%1").arg(k++));
    }
    // Puts back the order that the other users of the shared set expect.
    ds.SetIndexFieldNames(QStringLiteral("ID"));
}
BENCHMARK(BM_IndexBuild1M)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Scan1M(benchmark::State &state)
{
    TOrvClientDataSet &ds = shared1M();
    // Found once outside the loop; the field object reads whichever row is current, so the scan
    // does no name lookups.
    TField *price = ds.FieldByNameFast(QStringLiteral("PRICE"));
    for (auto _ : state) {
        double sum = 0;
        ds.First();
        while (!ds.Eof()) {
            sum += price->AsFloat();
            ds.Next();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Scan1M)->Unit(benchmark::kMillisecond);

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Turns an SQLite error into an exception carrying the connection's message; nothing in this
// program catches it.
void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// Side by side: building an index over the 1,000,000 rows against SQLite's
// CREATE INDEX over the same rows in memory.  "ratio" is ours over SQLite's.
void BM_IndexBuild1MSideBySide(benchmark::State &state)
{
    TOrvClientDataSet &ds = shared1M();
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    exec(db, "create table T(ID integer, NAME text, PRICE real, WHEN_ real, FLAG integer)");
    // One transaction around all inserts avoids a commit for each row.
    exec(db, "begin");
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db, "insert into T values(?,?,?,?,?)", -1, &ins, nullptr);
    for (int i = 0; i < kRows; ++i) {
        const QByteArray name = nameOf(i).toUtf8();
        sqlite3_bind_int(ins, 1, i);
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because name is destroyed
        // at the end of each pass.
        sqlite3_bind_text(ins, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 3, i * 0.5);
        sqlite3_bind_double(ins, 4, 45000.0 + i / 1000.0);
        sqlite3_bind_int(ins, 5, i & 1);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec(db, "commit");
    std::vector<double> own, anchor;
    int k = 0;
    for (auto _ : state) {
        // Indexes of equal fields share their rows: each round a new second field.
        static const char *const second[] = {"ID", "WHEN", "FLAG"};
        // Both sides index the same pair of fields, descending. WHEN is a reserved word in SQL, so
        // the SQLite column is WHEN_: round 1 builds "PRICE;WHEN" here and "PRICE desc, WHEN_
        // desc" there.
        const QString fields = QStringLiteral("PRICE;") + QLatin1String(second[k % 3]);
        const QByteArray create = QByteArray("create index IX on T(PRICE desc, ")
            + (k % 3 == 1 ? "WHEN_" : second[k % 3]) + " desc)";
        auto t0 = std::chrono::steady_clock::now();
        ds.AddIndex(QStringLiteral("s%1").arg(k), fields, ixDescending);
        // k is advanced after both the field list and the SQL text were made from it, so the two
        // sides stay on the same round.
        ds.SetIndexName(QStringLiteral("s%1").arg(k++));
        own.push_back(msSince(t0));
        t0 = std::chrono::steady_clock::now();
        exec(db, create.constData());
        anchor.push_back(msSince(t0));
        // Dropped outside the timed part, so that the next round can use the name IX again.
        exec(db, "drop index IX");
    }
    sqlite3_close(db);
    ds.SetIndexFieldNames(QStringLiteral("ID"));
    // medians of the rounds (run without repetitions: the rows' indexes stay)
    ReportSideBySide(state, own, anchor, "own_ms", "anchor_ms");
}
BENCHMARK(BM_IndexBuild1MSideBySide)->Unit(benchmark::kMillisecond)->Iterations(3);

// Side by side: 100,000 random FindKey over the 1,000,000 rows indexed by ID
// against std::lower_bound on a sorted vector of the same keys, in rounds
// that alternate which side starts.
void BM_FindKeySideBySide(benchmark::State &state)
{
    TOrvClientDataSet &ds = shared1M();
    std::vector<int> keys(kRows);
    // The same values as the IDs of the shared set, already sorted.
    for (int i = 0; i < kRows; ++i)
        keys[size_t(i)] = i;
    std::vector<int> probes(100000);
    std::mt19937 rng(7);
    for (int &p : probes)
        p = int(rng() % unsigned(kRows));
    std::vector<double> own, anchor;
    int found = 0;
    const auto runOwn = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        for (int p : probes)
            found += ds.FindKey({p}) ? 1 : 0;
        // Milliseconds for the whole batch become microseconds per search: 250 ms over 100,000
        // probes is 2.5.
        own.push_back(msSince(t0) * 1000.0 / double(probes.size()));
    };
    const auto runAnchor = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        // The result can be dereferenced without an end check because every probe is below kRows
        // and all those keys are present.
        for (int p : probes)
            found += *std::lower_bound(keys.begin(), keys.end(), p) == p ? 1 : 0;
        anchor.push_back(msSince(t0) * 1000.0 / double(probes.size()));
    };
    int round = 0;
    for (auto _ : state) {
        // Swapping the starter each round keeps one side from always running on caches the other
        // has just filled. Of 15 rounds, this side starts 8.
        if (round++ % 2 == 0) {
            runOwn();
            runAnchor();
        } else {
            runAnchor();
            runOwn();
        }
        benchmark::DoNotOptimize(found);
    }
    ReportSideBySide(state, own, anchor, "own_us_each", "anchor_us_each");
}
BENCHMARK(BM_FindKeySideBySide)->Unit(benchmark::kMillisecond)->Iterations(15);

// Side by side, the callers' shape: the keys in another order than the rows
// (each find lands on a row elsewhere in memory) and a field read after each
// find.  The anchor keeps (key, row) pairs sorted by key beside the rows in
// their own order, and its next lookup waits for the row read, as a caller's
// does.
void BM_FindKeyReadSideBySide(benchmark::State &state)
{
    // Kept between calls, while rows is rebuilt each time; the fixed shuffle seed makes both hold
    // the same rows in the same order.
    static std::unique_ptr<TOrvClientDataSet> ds;
    std::vector<int> perm(kRows);
    for (int i = 0; i < kRows; ++i)
        perm[size_t(i)] = i;
    std::shuffle(perm.begin(), perm.end(), std::mt19937(11));
    struct Row {
        int id;
        double price;
    };
    std::vector<Row> rows(kRows);
    // The price is half the ID and so never negative, which the anchor's key calculation depends
    // on.
    for (int i = 0; i < kRows; ++i)
        rows[size_t(i)] = Row{perm[size_t(i)], perm[size_t(i)] * 0.5};
    if (!ds) {
        ds = makeFiveFields();
        TField *id = ds->Fields()[0], *price = ds->Fields()[2];
        ds->DisableControls();
        for (const Row &r : rows) {
            ds->Append();
            id->SetAsInteger(r.id);
            price->SetAsFloat(r.price);
            ds->Post();
        }
        ds->EnableControls();
        ds->SetIndexFieldNames(QStringLiteral("ID"));
    }
    std::vector<std::pair<int, int>> byKey(kRows);
    // Pairs each key with its position in rows, so that after sorting a match still leads to the
    // unsorted row.
    for (int i = 0; i < kRows; ++i)
        byKey[size_t(i)] = {rows[size_t(i)].id, i};
    std::sort(byKey.begin(), byKey.end());
    std::vector<int> probes(100000);
    std::mt19937 rng(13);
    for (int &p : probes)
        p = int(rng() % unsigned(kRows));
    TField *price = ds->FieldByNameFast(QStringLiteral("PRICE"));
    std::vector<double> own, anchor;
    double sum = 0;
    const auto runOwn = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        for (int p : probes)
            if (ds->FindKey({p}))
                sum += price->AsFloat();
        own.push_back(msSince(t0) * 1000.0 / double(probes.size()));
    };
    const auto runAnchor = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        double last = 0;
        for (int p : probes) {
            // A negative price never occurs: the key waits for the read.
            const int key = last < 0 ? p + 1 : p;
            // INT_MIN sorts before any row position, so the search lands on the first pair with
            // this key.
            const auto it = std::lower_bound(byKey.begin(), byKey.end(), std::make_pair(key, INT_MIN));
            if (it != byKey.end() && it->first == key) {
                last = rows[size_t(it->second)].price;
                sum += last;
            }
        }
        anchor.push_back(msSince(t0) * 1000.0 / double(probes.size()));
    };
    int round = 0;
    for (auto _ : state) {
        if (round++ % 2 == 0) {
            runOwn();
            runAnchor();
        } else {
            runAnchor();
            runOwn();
        }
        benchmark::DoNotOptimize(sum);
    }
    ReportSideBySide(state, own, anchor, "own_us_each", "anchor_us_each");
}
BENCHMARK(BM_FindKeyReadSideBySide)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
