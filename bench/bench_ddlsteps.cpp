// Schema steps through the step engine on a stand-in database file, as a new
// database meets them: N create steps (a table of 8 fields with its key, an
// index, a link to the table before and the generated triggers), then N
// add-a-field steps on those tables once they hold 20 rows each, each step
// committed on its own; then a rerun that finds nothing to do.
// Side by side in the same run:
//   plain  the same logical schema written straight into a SQLite file (the
//          tables, indexes, and the catalog and metadata rows as plain
//          inserts), one transaction per step;
//   replay the SQLite statements the stand-in ran, replayed on a fresh file
//          (each on a connection of its own as its session's was).
// Figures: the median step, the last 200 steps against the first 200 (flat
// as the schema grows), the last quarter of each kind's steps against its
// first quarter, the median create and add step against the plain anchor's
// (clock and CPU time), the whole run against the plain SQLite anchor, and
// the rerun's commits and time.  Targets: a median step of at most 5 ms, a
// create step within 4x of the plain one and an add step within 1.2x, the
// last 200 within 1.2x of the first 200 and the last quarter within 1.2x of
// the first, the whole run within 4x of the plain anchor, no commit for the
// rerun.
// The steps run inside the run cache's scope, as the setup program runs them
// (BENCH_DDL_RUN_CACHE=0 runs them without it).
// N is 2000, or the environment's BENCH_DDL_STEPS; BENCH_DDL_ANCHORS=0 leaves the
// anchors out, BENCH_DDL_BATCHES names a file for the CPU time of each batch
// text over the first and last 20 steps of each kind (where a step grows),
// BENCH_DDL_STEP_TIMES one for the time and the CPU time of every step.
// Under callgrind started with --instr-atstart=no, BENCH_DDL_CALLGRIND=1
// counts only the first and the last 200 steps of each kind, one dump for
// each window, so that the growth shows apart from the machine's noise.
#include "bench/sidebyside.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/runcache.h"
#include "orv_lib/dbkernel/schema/run/mainverrun.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/standin_access.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"
#include "tools/vx_setup/modules/tablebuilder.h"
#include "tools/vx_setup/steps/engine/stephost.h"
#include "tools/vx_setup/steps/engine/steps.h"

#include <limits>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_DDL_HAVE_CALLGRIND 1
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace bench_ddlsteps_cpp {

int Steps = 2000;
constexpr int kRows = 20;

QString tableName(int t) { return QStringLiteral("BD%1").arg(t, 5, 10, QLatin1Char('0')); }

// Step n: a create step for n <= Steps, else the add-a-field step of table n - Steps.
void benchStep(TdmMedicine &dm)
{
    const int n = CurrentStepVersion + 1;
    TTableBuilder b(dm);
    if (n <= Steps) {
        const QString t = tableName(n);
        b.CreateTable(t, QStringLiteral("Bench table"))
            .AddField(t + QStringLiteral("_ID"), st::Integer, "R")
            .AddField(QStringLiteral("NAME"), st::String(60), "", QStringLiteral("Name"))
            .AddField(QStringLiteral("CODE"), st::String(20), "", QStringLiteral("Code"))
            .AddField(QStringLiteral("AMOUNT"), st::Money, "", QStringLiteral("Amount"))
            .AddField(QStringLiteral("QTY"), st::Integer, "", QStringLiteral("Quantity"))
            .AddField(QStringLiteral("WHEN_DONE"), st::DateTime, "", QStringLiteral("Done"))
            .AddField(QStringLiteral("NOTE"), st::Memo, "", QStringLiteral("Note"))
            .AddField(QStringLiteral("PARENT_ID"), st::Integer, "", QStringLiteral("Parent"))
            .Pk(t + QStringLiteral("_ID"))
            .Idx(QStringLiteral("idx") + t + QStringLiteral("_CODE"), QStringLiteral("CODE"))
            .Link(QStringLiteral("PARENT_ID"), n == 1 ? QStringLiteral("MEDECINS") : tableName(n - 1), daCascade, "",
                  QStringLiteral("Parent"));
    } else {
        b.AlterTable(tableName(n - Steps)).AddField(QStringLiteral("ADDED"), st::Integer, "", QStringLiteral("Added"));
    }
}

std::vector<std::string> Names;
std::vector<TStepEntry> Entries;
std::unique_ptr<TStepTable> Table;

const TStepTable *stepTable()
{
    Names.clear();
    Entries.clear();
    Names.reserve(2 * Steps);
    for (int n = 1; n <= 2 * Steps; ++n)
        Names.push_back("SetVersion" + std::to_string(n));
    for (const std::string &name : Names)
        Entries.emplace_back(name.c_str(), &benchStep);
    Table = std::make_unique<TStepTable>(TStepTable{"bench_ddlsteps.cpp", Entries.data(), int(Entries.size())});
    return Table.get();
}

// The run form's run with the setup form's list adjustment.
class TStepRunner : public TMainVerRunner
{
public:
    TdmMedicine *StepModule = nullptr;

protected:
    void AdjustVersionList() override { AdjustStepVersionList(PendingVersions, StepModule); }
};

double ms(qint64 ns) { return double(ns) / 1e6; }

// The CPU time of this thread (the stand-in runs in it), so that a step's
// own work shows apart from the waits for the disk and for a busy machine.
qint64 threadCpuNs() { return qint64(ThreadCpuSeconds() * 1e9); }

double sum(const std::vector<double> &v, size_t from, size_t count)
{
    return std::accumulate(v.begin() + qsizetype(from), v.begin() + qsizetype(from + count), 0.0);
}

// ---- the plain SQLite anchor

void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void run(sqlite3 *db, const QString &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string m = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(m + " in " + sql.toStdString());
    }
}

// Per step: the create (or the added column), its indexes, and the rows
// of the catalog (object, columns, indexes, trigger texts) and of the
// kernel's metadata (table, fields, link), one transaction each.
struct TPlainRun
{
    std::vector<double> times, cpuTimes;
};

TPlainRun plainRun(const QString &file)
{
    sqlite3 *db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    run(db, QStringLiteral(
                "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                "CREATE TABLE objects(id INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE, xtype TEXT, parent_obj INTEGER, "
                "  text TEXT);"
                "CREATE INDEX objects_name ON objects(name); CREATE INDEX objects_parent ON objects(parent_obj);"
                "CREATE TABLE columns(id INTEGER, colid INTEGER, name TEXT COLLATE NOCASE, type TEXT, length INTEGER, "
                "  isnullable INTEGER, default_text TEXT, PRIMARY KEY(id, colid));"
                "CREATE TABLE indexes(id INTEGER, indid INTEGER, name TEXT COLLATE NOCASE, keys TEXT, "
                "  PRIMARY KEY(id, indid));"
                "CREATE TABLE METATABLE(TABLE_NAME TEXT COLLATE NOCASE PRIMARY KEY, KEY_FIELDS TEXT, CUSTOM TEXT);"
                "CREATE TABLE METAFIELD(TABLE_NAME TEXT COLLATE NOCASE, FIELD_NAME TEXT COLLATE NOCASE, DATATYPE INTEGER, "
                "  FSIZE INTEGER, ORD INTEGER, CUSTOM TEXT, PRIMARY KEY(TABLE_NAME, FIELD_NAME));"
                "CREATE TABLE TABLELINK(PARENT TEXT COLLATE NOCASE, CHILD TEXT COLLATE NOCASE, REF_FIELDS TEXT, "
                "  DEL_ACT TEXT);"
                "CREATE INDEX TABLELINK_PARENT ON TABLELINK(PARENT); CREATE INDEX TABLELINK_CHILD ON TABLELINK(CHILD);"
                "CREATE TABLE CACHESYS(ALIAS TEXT COLLATE NOCASE PRIMARY KEY, VERSION INTEGER);"
                "CREATE TABLE VERSION(MODULE TEXT COLLATE NOCASE PRIMARY KEY, VERSION INTEGER);"
                "INSERT INTO VERSION VALUES('DATABASE', 0);"));
    static const char *const fields[] = {"NAME TEXT", "CODE TEXT", "AMOUNT NUMERIC", "QTY INTEGER",
                                         "WHEN_DONE TEXT", "NOTE TEXT", "PARENT_ID INTEGER", "KRN_GUID TEXT"};
    TPlainRun out;
    std::vector<double> &times = out.times;
    QElapsedTimer clock;
    int objectId = 1000;
    std::vector<int> tableIds(size_t(Steps) + 1);
    for (int n = 1; n <= 2 * Steps; ++n) {
        clock.start();
        const qint64 cpuAt = threadCpuNs();
        QString sql = QStringLiteral("BEGIN IMMEDIATE;");
        const int t = n <= Steps ? n : n - Steps;
        const QString name = tableName(t);
        if (n <= Steps) {
            const int id = tableIds[size_t(t)] = ++objectId;
            QStringList cols{name + QStringLiteral("_ID INTEGER PRIMARY KEY")};
            for (const char *f : fields)
                cols << QLatin1String(f);
            sql += QStringLiteral("CREATE TABLE %1(%2);").arg(name, cols.join(u','));
            sql += QStringLiteral("CREATE INDEX idx%1_CODE ON %1(CODE);").arg(name);
            sql += QStringLiteral("INSERT INTO objects VALUES(%1, '%2', 'U', 0, NULL);").arg(id).arg(name);
            for (int c = 0; c < 9; ++c) {
                const QString col = c == 0 ? name + QStringLiteral("_ID")
                                           : QString::fromLatin1(fields[c - 1]).section(u' ', 0, 0);
                sql += QStringLiteral("INSERT INTO columns VALUES(%1, %2, '%3', 'int', 4, 1, NULL);")
                           .arg(id).arg(c + 1).arg(col);
                sql += QStringLiteral("INSERT INTO METAFIELD VALUES('%1', '%2', 1, 4, %3, NULL);")
                           .arg(name, col).arg(c + 1);
            }
            sql += QStringLiteral("INSERT INTO indexes VALUES(%1, 1, 'PK_%2', '%2_ID');").arg(id).arg(name);
            sql += QStringLiteral("INSERT INTO indexes VALUES(%1, 2, 'idx%2_CODE', 'CODE');").arg(id).arg(name);
            for (const char *kind : {"I", "U", "D"})
                sql += QStringLiteral("INSERT INTO objects VALUES(%1, '%2_%3', 'TR', %4, 'create trigger ...');")
                           .arg(++objectId).arg(name, QLatin1String(kind)).arg(id);
            sql += QStringLiteral("INSERT INTO METATABLE VALUES('%1', '%1_ID', 'Label=Bench table');").arg(name);
            sql += QStringLiteral("INSERT INTO TABLELINK VALUES('%1', '%2', 'PARENT_ID', 'C');")
                       .arg(t == 1 ? QStringLiteral("MEDECINS") : tableName(t - 1), name);
        } else {
            sql += QStringLiteral("ALTER TABLE %1 ADD COLUMN ADDED INTEGER;").arg(name);
            sql += QStringLiteral("INSERT INTO columns VALUES(%1, 10, 'ADDED', 'int', 4, 1, NULL);")
                       .arg(tableIds[size_t(t)]);
            sql += QStringLiteral("INSERT INTO METAFIELD VALUES('%1', 'ADDED', 1, 4, 10, NULL);").arg(name);
        }
        sql += QStringLiteral("INSERT OR REPLACE INTO CACHESYS VALUES('DATABASE#%1', 1);"
                              "UPDATE VERSION SET VERSION = %1 WHERE MODULE = 'DATABASE';COMMIT;")
                   .arg(n);
        run(db, sql);
        times.push_back(ms(clock.nsecsElapsed()));
        out.cpuTimes.push_back(ms(threadCpuNs() - cpuAt));
        if (n == Steps) {
            QString rows = QStringLiteral("BEGIN;");
            for (int r = 1; r <= Steps; ++r)
                for (int k = 0; k < kRows; ++k)
                    rows += QStringLiteral("INSERT INTO %1(%1_ID, NAME, QTY) VALUES(%2, 'row', %2);").arg(tableName(r)).arg(k + 1);
            run(db, rows + QStringLiteral("COMMIT;"));
        }
    }
    sqlite3_close(db);
    return out;
}

// ---- the replay of the stand-in's SQLite statements

// The stand-in's SQL functions and collations are not there: each one a
// statement names is given a stand-in of its own (the first argument back;
// text compared ignoring case), so that the statements run as SQLite runs
// them.
void stubFunction(sqlite3 *db, const QByteArray &name)
{
    sqlite3_create_function_v2(
        db, name.constData(), -1, SQLITE_UTF8, nullptr,
        [](sqlite3_context *c, int argc, sqlite3_value **argv) {
            if (argc > 0)
                sqlite3_result_value(c, argv[0]);
            else
                sqlite3_result_null(c);
        },
        nullptr, nullptr, nullptr);
}

void stubCollation(sqlite3 *db, const QByteArray &name)
{
    sqlite3_create_collation(db, name.constData(), SQLITE_UTF8, nullptr,
                             [](void *, int la, const void *a, int lb, const void *b) {
                                 const int r = sqlite3_strnicmp(static_cast<const char *>(a),
                                                                static_cast<const char *>(b), std::min(la, lb));
                                 return r != 0 ? r : la - lb;
                             });
}

struct TReplay
{
    double seconds = 0;
    int errors = 0;
};

// A SQLite statement the stand-in ran, and the number of its connection.
struct TTraced
{
    int connection;
    QByteArray sql;
};

// Replays statements [0, end), each on the connection of its number (the
// sessions' temporary tables and views are their own, as in the run); the
// time of those in the timed ranges counts.
TReplay replay(const QString &file, const std::vector<TTraced> &trace,
               const std::vector<std::pair<size_t, size_t>> &timed)
{
    std::map<int, sqlite3 *> connections;
    const auto connection = [&](int number) {
        sqlite3 *&db = connections[number];
        if (!db) {
            sqlite3_open(file.toUtf8().constData(), &db);
            sqlite3_busy_timeout(db, 1000);
        }
        return db;
    };
    static const QRegularExpression function(QStringLiteral("no such function: (\\w+)"));
    static const QRegularExpression collation(QStringLiteral("no such collation sequence: (\\w+)"));
    TReplay out;
    QElapsedTimer clock;
    qint64 ns = 0;
    size_t range = 0;
    const size_t end = timed.empty() ? 0 : timed.back().second;
    for (size_t i = 0; i < end; ++i) {
        while (range < timed.size() && i >= timed[range].second)
            ++range;
        const bool counted = range < timed.size() && i >= timed[range].first;
        sqlite3 *db = connection(trace[i].connection);
        clock.start();
        for (int attempt = 0; attempt < 20; ++attempt) {
            char *err = nullptr;
            const int rc = sqlite3_exec(db, trace[i].sql.constData(), nullptr, nullptr, &err);
            const QString message = QString::fromUtf8(err ? err : "");
            sqlite3_free(err);
            if (rc == SQLITE_OK)
                break;
            if (auto m = function.match(message); m.hasMatch())
                stubFunction(db, m.captured(1).toUtf8());
            else if (auto c = collation.match(message); c.hasMatch())
                stubCollation(db, c.captured(1).toUtf8());
            else {
                // BENCH_DDL_REPLAY_ERRORS=1 names the statements that failed.
                if (qEnvironmentVariableIntValue("BENCH_DDL_REPLAY_ERRORS"))
                    qWarning("replay: %s: %s", qPrintable(message), trace[i].sql.left(160).constData());
                ++out.errors;
                break;
            }
        }
        if (counted)
            ns += clock.nsecsElapsed();
    }
    for (const auto &[number, db] : connections)
        sqlite3_close(db);
    out.seconds = double(ns) / 1e9;
    return out;
}

// One run of the steps on a new stand-in file.  The SQLite statements are
// recorded only when asked (a pass of its own, whose time does not count).
// The counted windows (BENCH_DDL_CALLGRIND): called with the number of
// steps done before a step starts and after it ends.
struct TCountWindows
{
    bool on = false;
    int window = 0;
    bool counting = false;

    void before(int done)
    {
        if (!on || counting)
            return;
        if (done == 0 || done == Steps - window || done == Steps || done == 2 * Steps - window) {
#ifdef BENCH_DDL_HAVE_CALLGRIND
            CALLGRIND_ZERO_STATS;
            CALLGRIND_START_INSTRUMENTATION;
#endif
            counting = true;
        }
    }
    void after(int done)
    {
        if (!on || !counting)
            return;
        const char *name = done == window                ? "create-first"
                           : done == Steps               ? "create-last"
                           : done == Steps + window      ? "add-first"
                           : done == 2 * Steps           ? "add-last"
                                                         : nullptr;
        if (!name)
            return;
#ifdef BENCH_DDL_HAVE_CALLGRIND
        CALLGRIND_STOP_INSTRUMENTATION;
        CALLGRIND_DUMP_STATS_AT(name);
#endif
        counting = false;
    }
};

struct TStandinRun
{
    std::vector<double> times, cpuTimes;
    std::vector<std::pair<size_t, size_t>> timed;   // the steps' statements in the trace
    qint64 wholeNs = 0;
    double rerunMs = 0;
    qint64 rerunCommits = 0;
    QString error;
};

TStandinRun standinRun(const QString &file, std::vector<TTraced> *trace, const QString &batchFileName)
{
    TStandinRun out;
    std::vector<double> &times = out.times, &cpuTimes = out.cpuTimes;
    std::vector<std::pair<size_t, size_t>> &timed = out.timed;
    qint64 &wholeNs = out.wholeNs;
    const auto traced = [trace] { return trace ? trace->size() : size_t(0); };
    const QString name = QStringLiteral("bench_ddlsteps");
    auto db = TSqlServerStandin::Open(file);
    if (trace)
        db->SetStorageTrace([trace](int connection, const QByteArray &sql) { trace->push_back({connection, sql}); });
    // BENCH_DDL_BATCHES names a file for the batches the steps send, by
    // their text with the table names taken out: the CPU time of each,
    // counted since the batch before it ended, summed over the first 20
    // and the last 20 steps of each kind (where the time grows).
    std::map<QString, std::array<double, 4>> batchCpu;
    std::vector<QString> batchOrder;
    qint64 batchCpuAt = threadCpuNs();
    // BENCH_DDL_BATCHES_FROM=K: the first window is steps K+1 to K+20 (past the cold start).
    const int firstBatches = qEnvironmentVariableIntValue("BENCH_DDL_BATCHES_FROM");
    if (!batchFileName.isEmpty())
        db->SetBatchTrace([&](int, const QString &batch, const QList<TSqlParam> &, bool) {
            const qint64 cpu = threadCpuNs();
            const double spent = ms(cpu - batchCpuAt);
            batchCpuAt = cpu;
            const int n = CurrentStepVersion + 1;
            const int kind = n <= Steps ? 0 : 2;
            const int inKind = n <= Steps ? n : n - Steps;
            const int slot = inKind > firstBatches && inKind <= firstBatches + 20 ? kind
                             : inKind > Steps - 20                                ? kind + 1
                                                                                  : -1;
            if (slot < 0)
                return;
            static const QRegularExpression table(QStringLiteral("BD\\d+"));
            const QString key = QString(batch).replace(table, QStringLiteral("BDx")).simplified().left(140) +
                                (kind ? QStringLiteral(" [add]") : QStringLiteral(" [create]"));
            auto [it, added] = batchCpu.try_emplace(key, std::array<double, 4>{});
            if (added)
                batchOrder.push_back(key);
            it->second[size_t(slot)] += spent;
        });
    RegisterStandinDatabase(name, db);
    auto access = std::make_unique<TDBAccess>();
    kernel_db::PointAtStandin(*access, name, db->DatabaseName());
    access->Connect(7);
    access->CacheFolder = QFileInfo(file).path();
    setupmods_fixture::PrepareSetupModsDb(*access);
    access->ExecSQL(QStringLiteral("create table BENCH_ROWS(N int not null)"));
    for (int k = 0; k < kRows; ++k)
        access->ExecSQL(QStringLiteral("insert BENCH_ROWS values(%1)").arg(k));
    CurrentStepVersion = 0;
    auto host = std::make_unique<TStepRunHost>(access.get());
    std::unique_ptr<TdmMedicine> dm(CreateDataModule<TdmMedicine>());
    dm->SetHost(host.get());
    const TStepCatalog catalog({stepTable()});
    dm->SetCatalog(&catalog);
    // Only the fixture steps: the data module's form versions (which
    // need the clinical tables) get a number below any stored one.
    for (TDBVersion *v : dm->FormVersions)
        v->Version = std::numeric_limits<int>::min();

    // What the run reads and does not write is read once, as in the setup program's run.
    std::optional<TRunCacheScope> kept;
    if (qEnvironmentVariable("BENCH_DDL_RUN_CACHE") != QLatin1String("0"))
        kept.emplace(access.get());
    TCountWindows counted;
    counted.on = !trace && qEnvironmentVariableIntValue("BENCH_DDL_CALLGRIND");
    counted.window = std::min(200, Steps / 5);
    QElapsedTimer clock, whole;
    qint64 cpuAt = 0;
    const auto stepDone = [&] {
        counted.after(int(times.size()) + 1);
        times.push_back(ms(clock.nsecsElapsed()));
        const qint64 cpu = threadCpuNs();
        cpuTimes.push_back(ms(cpu - cpuAt));
        cpuAt = cpu;
        if (int(times.size()) != Steps)   // the add phase starts after the rows are in
            counted.before(int(times.size()));
        clock.start();
    };
    // The create steps.
    timed.push_back({traced(), 0});
    counted.before(0);
    whole.start();
    clock.start();
    cpuAt = threadCpuNs();
    dm->RunVersionSteps(QStringLiteral("DATABASE"), QStringLiteral("SetVersion"), stepDone, Steps,
                        QStringLiteral("VersionBeforeExecute"), QStringLiteral("VersionAfterExecute"));
    wholeNs += whole.nsecsElapsed();
    timed.back().second = traced();
    // 20 rows in every table.
    for (int t = 1; t <= Steps; ++t)
        access->ExecSQL(QStringLiteral("insert %1(%1_ID, NAME, QTY) select N + 1, 'row', N from BENCH_ROWS")
                            .arg(tableName(t)));
    // The add-a-field steps.
    timed.push_back({traced(), 0});
    counted.before(Steps);
    whole.start();
    clock.start();
    cpuAt = threadCpuNs();
    dm->RunVersionSteps(QStringLiteral("DATABASE"), QStringLiteral("SetVersion"), stepDone, 2 * Steps,
                        QStringLiteral("VersionBeforeExecute"), QStringLiteral("VersionAfterExecute"));
    wholeNs += whole.nsecsElapsed();
    timed.back().second = traced();
    if (int(times.size()) != 2 * Steps ||
        access->SelectValue(QStringLiteral("select count(*) from %1 where ADDED is null").arg(tableName(Steps)))
                .toInt() != kRows)
        out.error = QStringLiteral("the steps did not all run");

    // The rerun: the run form finds nothing pending (in a scope of its own,
    // as the setup program's next run).
    const bool rerunKept = kept.has_value();
    kept.reset();
    const qint64 commitsBefore = db->WriteCommits();
    whole.start();
    if (rerunKept)
        kept.emplace(access.get());
    TStepRunner rerun;
    rerun.StepModule = dm.get();
    TStringList log;
    rerun.RunUpgrade(access.get(), &log, nullptr);
    kept.reset();
    out.rerunMs = ms(whole.nsecsElapsed());
    if (!log.Text().contains(QStringLiteral("Database no need restructure.")))
        out.error = QStringLiteral("the rerun found work: ") + log.Text();
    out.rerunCommits = db->WriteCommits() - commitsBefore;

    if (!batchFileName.isEmpty()) {
        QFile f(batchFileName);
        if (f.open(QIODevice::WriteOnly))
            for (const QString &key : batchOrder) {
                const auto &v = batchCpu[key];
                f.write(QStringLiteral("%1 %2 %3 %4 %5\n")
                            .arg(v[0] / 20, 7, 'f', 3).arg(v[1] / 20, 7, 'f', 3).arg(v[2] / 20, 7, 'f', 3)
                            .arg(v[3] / 20, 7, 'f', 3).arg(key).toUtf8());
            }
    }
    dm.reset();
    host.reset();
    access->Disconnect(false, false);
    access.reset();
    UnregisterStandinDatabase(name);
    db.reset();

    return out;
}

} // namespace bench_ddlsteps_cpp

static void BM_SchemaStepsOnAStandinFile(benchmark::State &state)
{
    using namespace bench_ddlsteps_cpp;
    if (const int n = qEnvironmentVariableIntValue("BENCH_DDL_STEPS"); n > 0)
        Steps = n;
    const size_t window = size_t(std::min(200, Steps / 5));
    for (auto _ : state) {
        QTemporaryDir dir;
        // BENCH_DDL_ANCHORS=0 leaves the anchors out (profiling the stand-in's run).
        const bool anchors = qEnvironmentVariable("BENCH_DDL_ANCHORS") != QLatin1String("0");
        const QString traceFile = qEnvironmentVariable("BENCH_DDL_TRACE");
        const TStandinRun run = standinRun(dir.filePath(QStringLiteral("standin.db")), nullptr,
                                           qEnvironmentVariable("BENCH_DDL_BATCHES"));
        if (!run.error.isEmpty())
            state.SkipWithError(qPrintable(run.error));
        const std::vector<double> &times = run.times, &cpuTimes = run.cpuTimes;
        const qint64 wholeNs = run.wholeNs;
        // The stand-in's SQLite statements, recorded in a second run on a
        // file of its own.
        std::vector<TTraced> trace;
        TStandinRun traced;
        if (anchors || !traceFile.isEmpty())
            traced = standinRun(dir.filePath(QStringLiteral("traced.db")), &trace, QString());
        const std::vector<std::pair<size_t, size_t>> &timed = traced.timed;
        // BENCH_DDL_TRACE names a file for the SQLite statements of the run.
        if (!traceFile.isEmpty()) {
            QFile f(traceFile);
            if (f.open(QIODevice::WriteOnly))
                for (const TTraced &statement : trace)
                    f.write(statement.sql + "\n;;\n");
        }
        const TPlainRun plainSteps = anchors ? plainRun(dir.filePath(QStringLiteral("plain.db")))
                                             : TPlainRun{std::vector<double>(times.size(), 1.0),
                                                         std::vector<double>(times.size(), 1.0)};
        const std::vector<double> &plain = plainSteps.times, &plainCpu = plainSteps.cpuTimes;
        const TReplay replayed = anchors ? replay(dir.filePath(QStringLiteral("replay.db")), trace, timed) : TReplay{};

        const std::vector<double> creates(times.begin(), times.begin() + Steps);
        const std::vector<double> adds(times.begin() + Steps, times.end());
        const double whole_s = double(wholeNs) / 1e9;
        const double plain_s = std::accumulate(plain.begin(), plain.end(), 0.0) / 1e3;
        state.counters["create_cpu_ms"] = MedianOf(std::vector<double>(cpuTimes.begin(), cpuTimes.begin() + Steps));
        state.counters["add_cpu_ms"] = MedianOf(std::vector<double>(cpuTimes.begin() + Steps, cpuTimes.end()));
        state.counters["cpu_s"] = std::accumulate(cpuTimes.begin(), cpuTimes.end(), 0.0) / 1e3;
        state.counters["create_ms"] = MedianOf(creates);
        state.counters["add_ms"] = MedianOf(adds);
        state.counters["plain_create_ms"] = MedianOf(std::vector<double>(plain.begin(), plain.begin() + Steps));
        state.counters["plain_add_ms"] = MedianOf(std::vector<double>(plain.begin() + Steps, plain.end()));
        state.counters["create_last/first"] = sum(creates, creates.size() - window, window) / sum(creates, 0, window);
        state.counters["add_last/first"] = sum(adds, adds.size() - window, window) / sum(adds, 0, window);
        state.counters["create_cpu_last/first"] =
            sum(cpuTimes, Steps - window, window) / sum(cpuTimes, 0, window);
        state.counters["add_cpu_last/first"] =
            sum(cpuTimes, cpuTimes.size() - window, window) / sum(cpuTimes, Steps, window);
        // Each step against the plain anchor's, and the last quarter of each
        // kind against its first (clock and CPU time, the anchor's beside).
        const auto median = [](const std::vector<double> &v, size_t from) {
            return MedianOf(std::vector<double>(v.begin() + qsizetype(from), v.begin() + qsizetype(from + Steps)));
        };
        const auto quarters = [](const std::vector<double> &v, size_t from) {
            const size_t quarter = size_t(Steps) / 4;
            return sum(v, from + size_t(Steps) - quarter, quarter) / sum(v, from, quarter);
        };
        state.counters["plain_create_cpu_ms"] = median(plainCpu, 0);
        state.counters["plain_add_cpu_ms"] = median(plainCpu, Steps);
        state.counters["create/plain_create"] = median(times, 0) / median(plain, 0);
        state.counters["add/plain_add"] = median(times, Steps) / median(plain, Steps);
        state.counters["create_cpu/plain_create_cpu"] = median(cpuTimes, 0) / median(plainCpu, 0);
        state.counters["add_cpu/plain_add_cpu"] = median(cpuTimes, Steps) / median(plainCpu, Steps);
        state.counters["create_q4/q1"] = quarters(times, 0);
        state.counters["add_q4/q1"] = quarters(times, Steps);
        state.counters["create_cpu_q4/q1"] = quarters(cpuTimes, 0);
        state.counters["add_cpu_q4/q1"] = quarters(cpuTimes, Steps);
        state.counters["plain_create_q4/q1"] = quarters(plain, 0);
        state.counters["plain_add_q4/q1"] = quarters(plain, Steps);
        if (double load[1] = {0}; getloadavg(load, 1) == 1)
            state.counters["load1"] = load[0];
        // BENCH_DDL_STEP_TIMES names a file for each step's time and CPU time.
        if (const QString stepFile = qEnvironmentVariable("BENCH_DDL_STEP_TIMES"); !stepFile.isEmpty()) {
            QFile f(stepFile);
            if (f.open(QIODevice::WriteOnly))
                for (size_t k = 0; k < times.size(); ++k)
                    f.write(QStringLiteral("%1 %2 %3\n").arg(k + 1).arg(times[k], 0, 'f', 3).arg(cpuTimes[k], 0, 'f', 3).toUtf8());
        }
        state.counters["whole_s"] = whole_s;
        state.counters["plain_s"] = plain_s;
        state.counters["replay_s"] = replayed.seconds;
        state.counters["replay_errors"] = replayed.errors;
        state.counters["whole/plain"] = whole_s / plain_s;
        state.counters["rerun_ms"] = run.rerunMs;
        state.counters["rerun_commits"] = double(run.rerunCommits);
        state.counters["steps"] = 2 * Steps;
    }
}
BENCHMARK(BM_SchemaStepsOnAStandinFile)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
