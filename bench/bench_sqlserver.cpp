// Stand-in engine: parameterised inserts in one transaction and reading rows
// back through its own API (the ADO layer adds its own cost on top).
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "bench/sidebyside.h"
#include "tests/support/standin_access.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

// The database, session and table are rebuilt for each iteration with the timer paused, so the key
// values 0 to 9999 never meet rows left by an earlier pass. The measured part runs from begin tran
// on.
static void BM_Insert10000InOneTransaction(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        db->SetJournalLimit(1000);
        auto s = db->Connect();
        s->Execute(QStringLiteral("create table T(ID int not null primary key, NAME varchar(50) null, "
                                  "D datetime null, AMOUNT money null)"));
        const QString sql = QStringLiteral("insert into T(ID, NAME, D, AMOUNT) values(@ID, @NAME, @D, @AMOUNT)");
        const QDateTime now = QDateTime::currentDateTime();
        state.ResumeTiming();
        s->Execute(QStringLiteral("begin tran"));
        // The parameter list is built anew for each row, so its construction and the formatting of
        // the name count in the measured time. BM_Insert10000SideBySide prepares its names
        // beforehand instead.
        for (int i = 0; i < 10000; ++i)
            s->Execute(sql, QList<TSqlParam>{{QStringLiteral("ID"), i},
                             {QStringLiteral("NAME"), QStringLiteral("Name %1").arg(i)},
                             {QStringLiteral("D"), now},
                             {QStringLiteral("AMOUNT"), i * 1.5}});
        s->Execute(QStringLiteral("commit"));
    }
}
BENCHMARK(BM_Insert10000InOneTransaction)->Unit(benchmark::kMillisecond);

// The table is filled before the state loop, so the 100,000 inserts stay outside the measured
// time. The library may call this function more than once while it looks for an iteration count,
// and each call then starts from its own new database.
static void BM_Read100000Rows(benchmark::State &state)
{
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    auto s = db->Connect();
    s->Execute(QStringLiteral("create table T(ID int not null primary key, NAME varchar(50) null, "
                              "D datetime null, AMOUNT money null)"));
    s->Execute(QStringLiteral("begin tran"));
    for (int i = 0; i < 100000; ++i)
        s->Execute(QStringLiteral("insert T values(@ID, 'Name', GetDate(), 1.5)"), QList<TSqlParam>{{QStringLiteral("ID"), i}});
    s->Execute(QStringLiteral("commit"));
    for (auto _ : state) {
        TSqlBatchResult r = s->Execute(QStringLiteral("select * from T"));
        // Takes the first result set for granted: the batch holds a single select. Handing the
        // size to DoNotOptimize keeps the result in use.
        benchmark::DoNotOptimize(r.Results[0].Rows.size());
    }
}
BENCHMARK(BM_Read100000Rows)->Unit(benchmark::kMillisecond);

// SUM over 100,000 money values, summed exactly (target: under 100 ms).
static void BM_Sum100000Money(benchmark::State &state)
{
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    auto s = db->Connect();
    s->Execute(QStringLiteral("create table T(ID int not null primary key, AMOUNT money null)"));
    s->Execute(QStringLiteral("begin tran"));
    // The amounts use four decimal places and vary in the last one: i = 1 gives 1.25 + 0.0001 =
    // 1.2501, i = 6 gives 7.5 + 0.0006 = 7.5006, and i = 7 gives 8.75 with nothing added, since 7
    // % 7 is 0.
    for (int i = 0; i < 100000; ++i)
        s->Execute(QStringLiteral("insert T values(@ID, @AMOUNT)"),
                   QList<TSqlParam>{{QStringLiteral("ID"), i}, {QStringLiteral("AMOUNT"), i * 1.25 + (i % 7) * 0.0001}});
    s->Execute(QStringLiteral("commit"));
    for (auto _ : state) {
        TSqlBatchResult r = s->Execute(QStringLiteral("select sum(AMOUNT) from T"));
        benchmark::DoNotOptimize(r.Results[0].Rows[0][0]);
    }
}
BENCHMARK(BM_Sum100000Money)->Unit(benchmark::kMillisecond);

namespace bench_sqlserver_cpp {

// Milliseconds with their fraction, from the steady clock, so a change of the system time during a
// run cannot distort the result.
double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Turns an SQLite failure into an exception carrying the connection's last message. The exception
// copies the text, so it stays valid after the connection is gone. Rows are not delivered, as no
// callback is passed.
void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

} // namespace bench_sqlserver_cpp

namespace bench_sqlserver_cpp {

// Serves as the loop count of every insert side, as the divisor in usPerRow and as the row count
// that the side-by-side run checks against. A side that looped a different number of times would
// report a wrong time per row.
constexpr int kInsertRows = 10000;

// The values of the rows, made before any timing, for every side alike.
struct TInsertValues {
    // Parallel to namesUtf8: index i holds the same name in both, as UTF-16 for the Qt sides and
    // as UTF-8 for sqlite3, so no side pays for the conversion while it is timed.
    std::vector<QString> names;
    std::vector<QByteArray> namesUtf8;
    QDateTime when; // wall-clock, as the stand-in keeps dates
    TDateTime whenValue = 0;
    QByteArray whenText;

    TInsertValues()
    {
        for (int i = 0; i < kInsertRows; ++i) {
            names.push_back(QStringLiteral("Name %1").arg(i));
            namesUtf8.push_back(names.back().toUtf8());
        }
        // One moment in three forms: whenValue for the kernel's queries, when for the session and
        // the driver, and whenText for sqlite3. The text is written by hand, so a change to the
        // encoded date has to be repeated there.
        whenValue = EncodeDateTime(2024, 3, 31, 2, 30, 15, 997);
        when = DateTimeToWallClock(whenValue);
        whenText = QByteArrayLiteral("2024-03-31 02:30:15.997");
    }
};

// Used both for the databases being measured and for the sample file that physicalTable reads,
// which keeps the sqlite3 table in step with them when a column changes.
const QString kCreate = QStringLiteral(
    "create table T(ID int not null primary key, NAME varchar(50) null, D datetime null, AMOUNT money null)");
// The same insert with two parameter styles: at-signs for the session API, colons for the ADO
// command and the light queries. The order of the parameters matters, because insertDriver reaches
// them by index: 0 is ID, 1 NAME, 2 D and 3 AMOUNT.
const QString kInsertAt = QStringLiteral("insert into T(ID, NAME, D, AMOUNT) values(@ID, @NAME, @D, @AMOUNT)");
const QString kInsertColon = QStringLiteral("insert into T(ID, NAME, D, AMOUNT) values(:ID, :NAME, :D, :AMOUNT)");

// The SQLite table that the stand-in makes of kCreate, read from a file it
// wrote: the anchor's table is laid out as the stand-in's (its name, column
// types, collations and key).
struct TPhysicalTable {
    QByteArray name;
    QByteArray create;
};

TPhysicalTable physicalTable()
{
    QTemporaryDir dir;
    // The file lives in a temporary folder that is removed when the function returns, so what is
    // needed from it is copied into t.
    const QString file = dir.filePath(QStringLiteral("layout.db"));
    {
        // A table gets its SQLite table when a statement first writes it.
        auto db = TSqlServerStandin::Open(file);
        auto s = db->Connect();
        s->Execute(kCreate);
        // Writes a row and takes it out again in one batch, which satisfies the condition above
        // and leaves the table empty.
        s->Execute(QStringLiteral("insert T(ID) values(0) delete T"));
    }
    sqlite3 *lite = nullptr;
    TPhysicalTable t;
    if (sqlite3_open_v2(file.toUtf8().constData(), &lite, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *q = nullptr;
        // In LIKE a bare underscore matches any single character, hence the escape. The first
        // pattern wants a name ending in a real underscore and T: x_T fits, while xyT does not.
        // The second drops names that start with two underscores, such as __x_T. The backslashes
        // are doubled for the C++ literal.
        if (sqlite3_prepare_v2(lite,
                               "select name, sql from sqlite_master where type = 'table' and name like '%\\_T' "
                               "escape '\\' and name not like '\\_\\_%' escape '\\'",
                               -1, &q, nullptr) == SQLITE_OK
            && sqlite3_step(q) == SQLITE_ROW) {
            // The column pointers are valid only until the statement is stepped again or
            // finalized, so both texts are copied into byte arrays first.
            t.name = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
            t.create = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(q, 1)));
        }
        // Also reached when the prepare failed: q is then null, and finalizing a null statement
        // does nothing.
        sqlite3_finalize(q);
    }
    sqlite3_close(lite);
    // A single check covers the failures above: if the open, the prepare or the step did not
    // succeed, t.create is still empty here.
    if (t.create.isEmpty())
        throw std::runtime_error("the stand-in's table was not found in its file");
    return t;
}

// The stand-in's text collation, for the anchor's table to be created; no
// insert compares text here (the key is the integer), so it never runs.
int anchorCollation(void *, int n1, const void *a, int n2, const void *b)
{
    // Compares the bytes of the common length, then lets the shorter text come first: "ab" against
    // "abc" is equal over two bytes, so the result is 2 - 3 = -1.
    const int c = std::memcmp(a, b, size_t(std::min(n1, n2)));
    return c ? c : n1 - n2;
}

// One stand-in database per side and round, reached by name.
struct TFreshDb {
    // Doubles as the registration key, which the destructor uses to take the database out again.
    // Functions that connect by name declare their TFreshDb first, so it is destroyed last, after
    // the connection or access that depends on it.
    QString name;
    std::shared_ptr<TSqlServerStandin> db;
    explicit TFreshDb(const QString &n) : name(n), db(TSqlServerStandin::Open(QStringLiteral(":memory:")))
    {
        db->SetJournalLimit(1000);
        RegisterStandinDatabase(name, db);
        db->Connect()->Execute(kCreate);
    }
    ~TFreshDb() { UnregisterStandinDatabase(name); }
    int rows() const
    {
        // Counts through a new session after the timed part. A reply without a result set or row
        // gives -1, which can never equal the expected count, so the caller treats it as a
        // failure.
        const TSqlBatchResult r = db->Connect()->Execute(QStringLiteral("select count(*) from T"));
        return r.Results.isEmpty() || r.Results[0].Rows.isEmpty() ? -1 : r.Results[0].Rows[0][0].toInt();
    }
};

// Sets TZ (nullptr: unset) until destroyed.
struct TZoneScope {
    // Needed beside the saved text because qgetenv returns an empty array both for an unset
    // variable and for an empty one. The destructor has to tell the two apart to restore the
    // former state.
    bool had = false;
    QByteArray saved;
    explicit TZoneScope(const char *zone)
    {
        had = qEnvironmentVariableIsSet("TZ");
        saved = qgetenv("TZ");
        if (zone)
            qputenv("TZ", zone);
        else
            qunsetenv("TZ");
        // The C library keeps its own copy of the zone rules; tzset makes it read the changed
        // variable. The environment belongs to the whole process, so two scopes must not overlap
        // in different threads.
        tzset();
    }
    ~TZoneScope()
    {
        if (had)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        tzset();
    }
};

// Rows per microsecond of each side: µs per row.
double usPerRow(std::chrono::steady_clock::time_point t0) { return msSince(t0) * 1000.0 / kInsertRows; }

// The anchor: plain sqlite3 with one prepared statement. Opening, creating the table and preparing
// happen before the clock starts; begin, the inserts and commit are measured, as on the other
// sides.
double insertRaw(const TInsertValues &v, const TPhysicalTable &table)
{
    sqlite3 *lite = nullptr;
    sqlite3_open(":memory:", &lite);
    sqlite3_create_collation(lite, "TSQL", SQLITE_UTF8, nullptr, anchorCollation);
    exec(lite, table.create.constData());
    sqlite3_stmt *ins = nullptr;
    const QByteArray insert = "insert into \"" + table.name + "\"(ID, NAME, D, AMOUNT) values(?, ?, ?, ?)";
    if (sqlite3_prepare_v2(lite, insert.constData(), -1, &ins, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(lite));
    const auto t0 = std::chrono::steady_clock::now();
    // Without an explicit transaction SQLite would commit after each insert, and the figure would
    // mostly show the cost of the commits.
    exec(lite, "begin");
    for (int i = 0; i < kInsertRows; ++i) {
        const QByteArray &name = v.namesUtf8[size_t(i)];
        sqlite3_bind_int(ins, 1, i);
        // SQLITE_STATIC makes SQLite keep the pointer without copying. That holds here because the
        // arrays belong to v, which outlives the statement and is not changed.
        sqlite3_bind_text(ins, 2, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 3, v.whenText.constData(), int(v.whenText.size()), SQLITE_STATIC);
        sqlite3_bind_double(ins, 4, i * 1.5);
        if (sqlite3_step(ins) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(lite));
        // A stepped statement must be reset before new values can be bound to it. The reset keeps
        // the old bindings, and the next pass overwrites all four.
        sqlite3_reset(ins);
    }
    exec(lite, "commit");
    const double us = usPerRow(t0);
    // The statement goes before the connection: sqlite3_close refuses to close while a prepared
    // statement is still open.
    sqlite3_finalize(ins);
    sqlite3_close(lite);
    return us;
}

// The session side. It sends the same text with parameters for every row, and reports the count
// through rows so that the caller can check the work after the clock has stopped.
double insertSession(const TInsertValues &v, int &rows)
{
    TFreshDb fresh(QStringLiteral("bench_ins_session"));
    auto s = fresh.db->Connect();
    // The list is made once with its names in place; the loop replaces just the values, so
    // building the names is not part of the measured time.
    QList<TSqlParam> params{{QStringLiteral("ID"), 0}, {QStringLiteral("NAME"), QString()},
                            {QStringLiteral("D"), v.when}, {QStringLiteral("AMOUNT"), 0.0}};
    const auto t0 = std::chrono::steady_clock::now();
    s->Execute(QStringLiteral("begin tran"));
    for (int i = 0; i < kInsertRows; ++i) {
        params[0].Value = i;
        params[1].Value = v.names[size_t(i)];
        params[2].Value = v.when;
        params[3].Value = i * 1.5;
        s->Execute(kInsertAt, params);
    }
    s->Execute(QStringLiteral("commit"));
    const double us = usPerRow(t0);
    rows = fresh.rows();
    return us;
}

// The driver side: an ADO connection finds the database by its registered name, and one command is
// executed again and again with new values.
double insertDriver(const TInsertValues &v, int &rows)
{
    TFreshDb fresh(QStringLiteral("bench_ins_driver"));
    TADOConnection c;
    // The part after "memory:" must be the name given to TFreshDb above; change both together.
    c.SetConnectionString(QStringLiteral("Provider=Standin;Data Source=memory:bench_ins_driver"));
    c.Open();
    TADOCommand cmd;
    cmd.SetConnection(&c);
    cmd.SetCommandText(kInsertColon);
    TParameters &ps = cmd.Parameters();
    // Types and the size are set once before the clock starts, and the loop then touches values
    // alone. The indexes rely on the parameter list that came from the command text set just
    // before.
    ps[0].DataType = TDbType::Integer;
    ps[1].DataType = TDbType::VarChar;
    ps[1].Size = 50;
    ps[2].DataType = TDbType::DateTime;
    ps[3].DataType = TDbType::Currency;
    const auto t0 = std::chrono::steady_clock::now();
    c.Execute(QStringLiteral("begin tran"));
    for (int i = 0; i < kInsertRows; ++i) {
        ps[0].Value = i;
        ps[1].Value = v.names[size_t(i)];
        ps[2].Value = v.when;
        ps[3].Value = i * 1.5;
        cmd.Execute();
    }
    c.Execute(QStringLiteral("commit"));
    const double us = usPerRow(t0);
    c.Close();
    rows = fresh.rows();
    return us;
}

// The kernel's ways: a connected access, and either its work query (text set
// again for every row, values as parameters) or a new light query per row
// with the values written into its text.
double insertKernel(const TInsertValues &v, bool queryPerRow, int &rows)
{
    // Both kernel sides share this function, one run after the other. Each run registers the name
    // anew, and the destructor frees it for the next.
    TFreshDb fresh(QStringLiteral("bench_ins_kernel"));
    QTemporaryDir dir;
    TDBAccess access;
    kernel_db::PointAtStandin(access, fresh.name, fresh.db->DatabaseName());
    // Points the cache at a temporary folder of this run, so one run does not find files left
    // there by another.
    access.CacheFolder = dir.path();
    access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
    TLightQuery work;
    work.SetAccess(&access);
    work.MacroCheck = false;
    // Set for the work query alone, which therefore passes its values as parameters. The query
    // made per row keeps the default.
    work.BindADOParamsToQueryText = false;
    // Takes the common base class so that one body serves both kinds of query. The parameters are
    // looked up by name, so the SQL text has to be set before this is called.
    const auto fill = [&](TCustomLightQuery &q, int i) {
        q.ParamByName(QStringLiteral("ID"))->SetAsInteger(i);
        q.ParamByName(QStringLiteral("NAME"))->SetAsString(v.names[size_t(i)]);
        q.ParamByName(QStringLiteral("D"))->SetAsDateTime(v.whenValue);
        q.ParamByName(QStringLiteral("AMOUNT"))->SetAsFloat(i * 1.5);
    };
    const auto t0 = std::chrono::steady_clock::now();
    access.ExecSQL(QStringLiteral("begin tran"));
    for (int i = 0; i < kInsertRows; ++i) {
        if (queryPerRow) {
            // Construction, setup and destruction of the query all fall inside the loop, so they
            // are part of the time per row that this side reports.
            TLightQuery q;
            q.SetAccess(&access);
            q.MacroCheck = false;
            q.SetSQL(kInsertColon);
            fill(q, i);
            q.ExecSQL();
        } else {
            // The query is closed before its text is replaced, and the text is set again although
            // it is the same for each row: that repeated work is what this side measures.
            work.Close();
            work.SQL()->Clear();
            work.SQL()->SetText(kInsertColon);
            fill(work, i);
            work.ExecSQL();
        }
    }
    access.ExecSQL(QStringLiteral("commit tran"));
    const double us = usPerRow(t0);
    // The access lets go of the database before the rows are counted and before fresh removes the
    // registration.
    access.Disconnect(false, false);
    rows = fresh.rows();
    return us;
}

} // namespace bench_sqlserver_cpp

// Side by side: 10,000 inserts of one row each in one transaction, against
// sqlite3 prepared once on ":memory:" with the stand-in's own table layout
// and the values bound in place.  The names and the date are made before
// the timing on every side.  The stand-in is reached through its session
// API, through the driver (a command prepared once), through the kernel's
// work query (text set for every row, values as parameters, one of them a
// date) with TZ unset and with TZ=UTC, and through a new light query per
// row.  Rounds interleave the sides, each round starting with the next one.
// "ratio" is the driver's over the anchor; the others' ratios are counters.
static void BM_Insert10000SideBySide(benchmark::State &state)
{
    using namespace bench_sqlserver_cpp;
    const TInsertValues values;
    const TPhysicalTable table = physicalTable();
    // SideCount is no side: it sizes the array of times and is the modulus of the rotation, so a
    // new side belongs before it and needs its own case below.
    enum Side { Raw, Session, Driver, Work, WorkUtc, PerRow, SideCount };
    std::vector<double> times[SideCount];
    int round = 0;
    bool wrong = false;
    for (auto _ : state) {
        for (int k = 0; k < SideCount; ++k) {
            // Rotates the starting side: round 0 runs Raw, Session, Driver, Work, WorkUtc, PerRow;
            // round 1 starts with Session and ends with Raw, since (1 + 5) % 6 is 0. Slow drift of
            // the machine is thus spread over the sides.
            const int side = (round + k) % SideCount;
            // Starts at the expected count because insertRaw reports none: it throws when a step
            // fails. The other sides overwrite the value.
            int rows = kInsertRows;
            switch (side) {
            case Raw: times[Raw].push_back(insertRaw(values, table)); break;
            case Session: times[Session].push_back(insertSession(values, rows)); break;
            case Driver: times[Driver].push_back(insertDriver(values, rows)); break;
            case Work: {
                // Lives until the end of this case, so the former TZ is back before the next side
                // runs.
                TZoneScope zone(nullptr);
                times[Work].push_back(insertKernel(values, false, rows));
                break;
            }
            case WorkUtc: {
                TZoneScope zone("UTC");
                times[WorkUtc].push_back(insertKernel(values, false, rows));
                break;
            }
            case PerRow: times[PerRow].push_back(insertKernel(values, true, rows)); break;
            }
            // Remembers a failure from any round; the error is raised once, after the loop.
            wrong = wrong || rows != kInsertRows;
        }
        ++round;
    }
    if (wrong)
        state.SkipWithError("a side did not insert every row");
    ReportSideBySide(state, times[Driver], times[Raw], "driver_us_row", "anchor_us_row");
    const double raw = MedianOf(times[Raw]), driver = MedianOf(times[Driver]);
    state.counters["session_us_row"] = MedianOf(times[Session]);
    state.counters["session_ratio"] = MedianOf(times[Session]) / raw;
    state.counters["work_us_row"] = MedianOf(times[Work]);
    state.counters["work_utc_us_row"] = MedianOf(times[WorkUtc]);
    // Measured against the driver rather than sqlite3, so it shows what the kernel's layer adds: 6
    // µs per row over a driver at 4 µs gives 1.5.
    state.counters["work_over_driver"] = MedianOf(times[Work]) / driver;
    state.counters["work_utc_over_driver"] = MedianOf(times[WorkUtc]) / driver;
    state.counters["per_row_query_us_row"] = MedianOf(times[PerRow]);
    state.counters["per_row_query_ratio"] = MedianOf(times[PerRow]) / raw;
    // Spread of the session's and the work query's round ratios.
    const auto spread = [&](Side side, const char *lo, const char *hi, const std::vector<double> &base) {
        // Zero in l means that no ratio has been seen yet, which works because a ratio of two
        // elapsed times is positive. For ratios 1.4, 1.2 and 1.6 the result is l = 1.2 and h =
        // 1.6.
        double l = 0, h = 0;
        for (size_t i = 0; i < std::min(times[side].size(), base.size()); ++i) {
            // Both vectors get one entry per round, so equal indexes compare times from the same
            // round.
            const double r = times[side][i] / base[i];
            l = l == 0 ? r : std::min(l, r);
            h = std::max(h, r);
        }
        state.counters[lo] = l;
        state.counters[hi] = h;
    };
    spread(Session, "session_ratio_lo", "session_ratio_hi", times[Raw]);
    spread(Work, "work_over_driver_lo", "work_over_driver_hi", times[Driver]);
    spread(WorkUtc, "work_utc_over_driver_lo", "work_utc_over_driver_hi", times[Driver]);
}
// Seven rounds for six sides give each side the first place at least once. The library's own time
// column covers whole rounds with their setup, so the counters are the figures to read.
BENCHMARK(BM_Insert10000SideBySide)->Unit(benchmark::kMillisecond)->Iterations(7);

// Side by side: a 100,000-row select through the stand-in into a client data
// set (a query on a stand-in connection) against stepping the same rows on
// sqlite3 directly and reading every column.
static void BM_Select100000SideBySide(benchmark::State &state)
{
    using namespace bench_sqlserver_cpp;
    constexpr int kN = 100000;
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("bench_select"), db);
    {
        // The inner block ends the filling session before the query's connection is opened.
        auto s = db->Connect();
        s->Execute(QStringLiteral("create table T(ID int not null primary key, NAME varchar(50) null, "
                                  "D datetime null, AMOUNT money null)"));
        s->Execute(QStringLiteral("begin tran"));
        for (int i = 0; i < kN; ++i)
            s->Execute(QStringLiteral("insert T values(@ID, @NAME, GetDate(), 1.5)"),
                       QList<TSqlParam>{{QStringLiteral("ID"), i}, {QStringLiteral("NAME"), QStringLiteral("Name %1").arg(i)}});
        s->Execute(QStringLiteral("commit"));
    }
    db->ClearJournal();
    sqlite3 *lite = nullptr;
    sqlite3_open(":memory:", &lite);
    exec(lite, "create table T(ID integer not null primary key, NAME text, D text, AMOUNT real)");
    exec(lite, "begin");
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(lite, "insert into T values(?, ?, '2024-01-02 10:00:00.000', 1.5)", -1, &ins, nullptr);
    for (int i = 0; i < kN; ++i) {
        const QByteArray name = QStringLiteral("Name %1").arg(i).toUtf8();
        sqlite3_bind_int(ins, 1, i);
        // SQLITE_TRANSIENT makes SQLite copy the text, because name is destroyed at the end of
        // each pass, unlike the lasting arrays used in insertRaw.
        sqlite3_bind_text(ins, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec(lite, "commit");
    TADOConnection c;
    c.SetConnectionString(QStringLiteral("Provider=Standin;Data Source=memory:bench_select"));
    c.Open();
    TADOQuery q;
    q.SetConnection(&c);
    q.SetSQLText(QStringLiteral("select * from T"));
    std::vector<double> own, anchor;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // Opening, asking for the row count and closing are timed together, so releasing the data
        // set's rows is part of the own side's figure.
        q.Open();
        benchmark::DoNotOptimize(q.RecordCount());
        q.Close();
        own.push_back(msSince(t0));
        t0 = std::chrono::steady_clock::now();
        sqlite3_stmt *sel = nullptr;
        // Prepared inside the timed part on each pass, so the anchor also pays for preparing its
        // statement.
        sqlite3_prepare_v2(lite, "select * from T", -1, &sel, nullptr);
        qint64 sum = 0;
        while (sqlite3_step(sel) == SQLITE_ROW) {
            // Adds up something from each of the four columns, so that every value is really
            // fetched and the reads cannot be dropped as unused.
            sum += sqlite3_column_int(sel, 0);
            sum += sqlite3_column_bytes(sel, 1) + sqlite3_column_bytes(sel, 2);
            sum += qint64(sqlite3_column_double(sel, 3));
        }
        sqlite3_finalize(sel);
        benchmark::DoNotOptimize(sum);
        anchor.push_back(msSince(t0));
    }
    // The connection is closed before the name it was opened under is unregistered.
    c.Close();
    sqlite3_close(lite);
    UnregisterStandinDatabase(QStringLiteral("bench_select"));
    ReportSideBySide(state, own, anchor, "own_ms", "anchor_ms");
}
BENCHMARK(BM_Select100000SideBySide)->Unit(benchmark::kMillisecond)->Iterations(15);

// Written out instead of using BENCHMARK_MAIN, so that a QCoreApplication exists before the first
// benchmark runs and lives until the last has finished.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
