// Display text of a lookup column: 1,000,000 rows over 1,000 distinct keys
// (the texts cached), beside a plain loop that looks the same keys up in a
// QHash<qint64, QString>: through the column's key → text cache alone, and
// side by side through the list engine's display-text question over a
// stand-in table linked to another one.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/grid/celltexts.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"

#include "bench/sidebyside.h"
#include "tests/support/standin_access.h"

#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtWidgets/QApplication>

namespace bench_celltexts {

constexpr int Rows = 1000000, Keys = 1000;

// The cache field's texts, as the grid reads them row by row.
const QStringList &RowKeys()
{
    // Built once, on the first call, and shared by every loop. Row 0 has key 1, row 1 key 920 and
    // row 2 key 839. As 7919 and 1000 have no common factor, each run of 1,000 rows visits every
    // key once. The product passes the 32-bit range near the end (999,999 * 7919 is about 7.9
    // billion), hence the qint64.
    static const QStringList keys = [] {
        QStringList list;
        list.reserve(Rows);
        for (int i = 0; i < Rows; ++i)
            list.append(QString::number((qint64(i) * 7919) % Keys + 1));
        return list;
    }();
    return keys;
}

// The one source of texts for the cache, the hash and the grid operator; if one of them used
// another format, the totals would no longer match.
QString CodeOf(qint64 key) { return QStringLiteral("C-") + QString::number(key); }

QHash<qint64, QString> PlainHash()
{
    QHash<qint64, QString> hash;
    for (qint64 k = 1; k <= Keys; ++k)
        hash.insert(k, CodeOf(k));
    return hash;
}

// Converts each key from text on every row, as the keys arrive as strings. A key not in the hash
// would add 0. The 1,000 texts hold 4,893 characters together, so the full loop returns 4,893,000.
qsizetype PlainLoop(const QHash<qint64, QString> &hash)
{
    qsizetype total = 0;
    for (const QString &k : RowKeys())
        total += hash.value(k.toLongLong()).size();
    return total;
}

void LookupColumnDisplayText(benchmark::State &state)
{
    const QStringList &rows = RowKeys();
    // The cache gets CodeOf as the function that supplies a text for a key.
    TLookupTextCache cache(&CodeOf);
    for (const QString &k : rows) // warm
        cache.Text(k);
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString &k : rows)
            total += cache.Text(k).size();
        benchmark::DoNotOptimize(total);
    }
    // Counts rows rather than passes, so the reported rate is texts per second.
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(LookupColumnDisplayText)->Unit(benchmark::kMillisecond);

void PlainHashLoop(benchmark::State &state)
{
    // Built outside the timed loop, so only the key conversion and lookup are measured.
    const QHash<qint64, QString> hash = PlainHash();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainLoop(hash));
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(PlainHashLoop)->Unit(benchmark::kMillisecond);

// VISITS.DOCTORS_ID → DOCTORS on a stand-in, shown in a grid whose
// operator shows lookup texts.
struct TLinkedList {
    std::shared_ptr<TSqlServerStandin> db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    QTemporaryDir cacheDir;
    TDBAccess access;
    TDBRequest request;
    TDBCache cache;
    TDataSource source;
    QWidget window;
    TPowerDBGrid *grid = nullptr;
    TGridOperator *op = nullptr;

    TLinkedList()
    {
        RegisterStandinDatabase(QStringLiteral("benchcelltexts"), db);
        kernel_db::PointAtStandin(access, QStringLiteral("benchcelltexts"), db->DatabaseName());
        access.CacheFolder = cacheDir.path(); // the local cache stays out of the working folder
        access.Connect(7);
        // The statements run in this order: tables before the rows that go into them. DOCTORS gets
        // no rows, so the doctor codes can come only from the OnGetLookupValue handler below.
        for (const char *sql :
             {"create table METATABLE(TABLE_NAME varchar(30) not null primary key, KEY_FIELDS varchar(50), "
              "SYSTEM varchar(1), BASE_TABLE varchar(30), CUSTOM text, TRACE_LOG varchar(1), OBJECT_KIND varchar(1))",
              "create table METAFIELD(TABLE_NAME varchar(30) not null, FIELD_NAME varchar(30) not null, "
              "REQUIRED varchar(1), VISIBLE varchar(1), METATYPE varchar(30), DATATYPE int, FSIZE int, "
              "FPREC int, CUSTOM text, ORIGIN varchar(30), NATIVE_NAME varchar(30), ORD int)",
              "create table TABLELINK(PARENT varchar(30), CHILD varchar(30), KEY_FIELDS varchar(50), "
              "REF_FIELDS varchar(50), DEL_ACT varchar(1), CUSTOM text, KIND varchar(1))",
              "create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int)",
              "insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values ('DOCTORS', 'DOCTORS_ID', '', 'T')",
              "insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values ('VISITS', 'VISITS_ID', '', 'T')",
              "insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, CUSTOM) "
              "values ('VISITS', 'VISITS_ID', 1, 1, 'F', 'T', 0, '')",
              "insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, CUSTOM) "
              "values ('VISITS', 'DOCTORS_ID', 2, 1, 'F', 'T', 0, '')",
              "insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, CUSTOM) "
              "values ('DOCTORS', 'DOCTORS_ID', 1, 1, 'F', 'T', 0, '')",
              "insert into TABLELINK values ('DOCTORS', 'VISITS', 'DOCTORS_ID', 'DOCTORS_ID', 'N', '', 'R')",
              "create table DOCTORS(DOCTORS_ID int not null primary key)",
              "create table VISITS(VISITS_ID int not null primary key, DOCTORS_ID int)",
              "insert into VISITS values (1, 1)"})
            access.ExecSQL(QString::fromUtf8(sql));
        // Has to follow the inserts above, which supply the tables, fields and the link between
        // VISITS and DOCTORS that it loads.
        access.LoadMetadata();
        request.SetDBAccess(&access);
        request.From().Add()->SetTableName(QStringLiteral("VISITS"));
        TSelectItem *all = request.Select().Add();
        all->SetText(QStringLiteral("*"));
        all->SetOrigin(QStringLiteral("VISITS"));
        cache.SetName(QStringLiteral("Visits"));
        cache.SetRequest(&request);
        // The cache is open before the data source, grid and operator are attached to it.
        cache.Open();
        source.SetDataSet(&cache);
        grid = new TPowerDBGrid(&window);
        grid->SetDataSource(&source);
        op = new TGridOperator(&window);
        // The owner knows every code (the texts are warmed through it).
        op->OnGetLookupValue = [](const QString &, const QString &, const QString &, int id, bool) {
            return CodeOf(id);
        };
        op->ShowLookup = true;
        op->SetPowerDbGrid(grid);
        op->SetCursor(&cache);
    }
    ~TLinkedList()
    {
        // Taken down from the outside in: the operator goes first because it refers to both grid
        // and cache, then the grid and request are detached. The lookup data is finalized while
        // the access is still connected, and the name is unregistered last.
        delete op;
        grid->SetDataSource(nullptr);
        cache.SetRequest(nullptr);
        FinalizeDBLookupData();
        access.Disconnect(false, false);
        UnregisterStandinDatabase(QStringLiteral("benchcelltexts"));
    }
    qsizetype DisplayLoop()
    {
        const QString field = QStringLiteral("DOCTORS_ID");
        qsizetype total = 0;
        for (const QString &k : RowKeys()) {
            // GetDisplayText takes the text by reference, so each row passes a copy and the shared
            // key list stays unchanged. Were the keys left untranslated, the total would be
            // 2,893,000 instead of 4,893,000.
            QString text = k;
            op->GetDisplayText(field, text);
            total += text.size();
        }
        return total;
    }
};

double MsSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

void LookupColumnSideBySide(benchmark::State &state)
{
    RegisterGridOperatorModule();
    // The function returns a reference to the flag; nothing here sets it back, so it stays off for
    // the rest of the process.
    InsertRequestDebugInfoEnabled() = false;
    TLinkedList list;
    const QHash<qint64, QString> hash = PlainHash();
    const qsizetype expected = PlainLoop(hash);
    // Also serves as the untimed first pass, so the timed rounds start with every key already
    // asked for.
    if (list.DisplayLoop() != expected) // warm, and the same texts
        state.SkipWithError("the list's texts differ from the plain loop's");
    std::vector<double> own, anchor;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(list.DisplayLoop());
        own.push_back(MsSince(t));
        // Restarting drops the time spent storing the first result, so each side is measured
        // alone.
        t.restart();
        benchmark::DoNotOptimize(PlainLoop(hash));
        anchor.push_back(MsSince(t));
    }
    ReportSideBySide(state, own, anchor, "own_ms", "plain_ms");
}
BENCHMARK(LookupColumnSideBySide)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace bench_celltexts

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, as that is when Qt picks its platform
    // plugin; with "offscreen" the widgets need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
