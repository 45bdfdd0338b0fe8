// Definition files of 30 select fields: loading 1,000 of them into a
// headless holder beside parsing the same files with the INI engine alone,
// and saving them beside writing the same lines through the INI engine.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "bench/sidebyside.h"
#include "tests/support/meta_tables.h"
#include "tests/support/standin_access.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace bench_statdefinition_cpp {

// Number of definition files per round; the names of both benchmarks repeat it.
constexpr int kFiles = 1000;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The fixture both benchmarks share: a described 30-field table, a holder that selects its fields,
// and the list of definition files. The holder is declared after the access object it points to,
// so it is destroyed before it.
struct Setup {
    std::shared_ptr<TSqlServerStandin> db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    QTemporaryDir dir;
    QTemporaryDir cache;
    TDBAccess access;
    TfStatQuery holder;
    QStringList files;

    Setup()
    {
        RegisterStandinDatabase(QStringLiteral("bench_statdefinition"), db);
        kernel_db::PointAtStandin(access, QStringLiteral("bench_statdefinition"), db->DatabaseName());
        access.CacheFolder = cache.path();
        // Metadata is left out of the connect because its tables are created only in the next
        // step; LoadMetadata() follows once T30 is described.
        access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        kernel_db::CreateMetadataTables(access);
        QList<QPair<QString, int>> fields{{QStringLiteral("T30_ID"), dtInteger}};
        const TDataType types[] = {dtString, dtInteger, dtDateTime, dtMoney, dtNumeric};
        // The key plus COLUMN_01 to COLUMN_29 make 30 fields, with the types taken in turn: column
        // 1 is dtInteger and column 5 is dtString.
        for (int i = 1; i < 30; ++i)
            fields.append({QStringLiteral("COLUMN_%1").arg(i, 2, 10, QLatin1Char('0')), types[i % 5]});
        kernel_db::DescribeTable(access, QStringLiteral("T30"), QStringLiteral("T30_ID"), fields,
                                 QStringLiteral("Label=Thirty"));
        access.LoadMetadata();
        KrnEnv().SharedTemplatesPath = dir.path() + QStringLiteral("/Stat/");
        KrnEnv().PrivateTemplatesPath = dir.path() + QStringLiteral("/Priv/");

        holder.SetDBAccess(&access);
        holder.SetHeader(CreateStatReport(QStringLiteral("B"), QStringLiteral("Bench"), 0, false, true, 0));
        const int node = holder.AddTable(QStringLiteral("T30"), 0, nullptr, false);
        holder.SelectedNode = node;
        holder.FillAvailableFields(node);
        // No filter by name here: the key is marked as well, which brings the definition to 30
        // select fields.
        for (holder.TFields->First(); !holder.TFields->Eof(); holder.TFields->Next())
            holder.MarkedFields << holder.TFields->FieldByName(QStringLiteral("ID"))->AsInteger();
        holder.AddSelectedFields();
        for (int i = 0; i < kFiles; ++i)
            files << dir.path() + QStringLiteral("/Stat/R%1.ini").arg(i);
        // Only the first file is written by the holder. The others are copies of it, so each load
        // in a round reads the same content under a different name.
        holder.SaveDefinition(files.first());
        FreeIniFileCash();
        QFile::copy(files.first(), dir.path() + QStringLiteral("/template.ini"));
        // Starts at 1 because file 0 is the source. QFile::copy does not overwrite, which is no
        // obstacle in a fresh temporary folder.
        for (int i = 1; i < kFiles; ++i)
            QFile::copy(files.first(), files.at(i));
    }
    ~Setup()
    {
        // The INI cache is emptied while the folder still exists; the temporary folders are
        // removed afterwards, when the members are destroyed.
        FreeIniFileCash();
        access.Disconnect(false, false);
        UnregisterStandinDatabase(QStringLiteral("bench_statdefinition"));
    }
};

// Built on the first call, by whichever benchmark runs first and before its timed loop. Later
// calls return the same object, so changes to the files carry over between benchmarks.
Setup &setup()
{
    static Setup s;
    return s;
}

// Every value of every section, as the INI engine alone reads them.
int parseAll(const QString &file)
{
    // Returns the number of values summed over the sections, which gives the caller a result to
    // keep the parsing from being optimised away.
    TIniFileFake ini(file);
    TStringList sections, values;
    ini.ReadSections(&sections);
    int n = 0;
    for (int s = 0; s < sections.Count(); ++s) {
        ini.ReadSectionValues(sections[s], &values);
        n += values.Count();
    }
    return n;
}

} // namespace bench_statdefinition_cpp

static void BM_Load1000Definitions(benchmark::State &state)
{
    using namespace bench_statdefinition_cpp;
    Setup &s = setup();
    // One reader takes in the files one after another, so the record count read later is that of
    // the last definition loaded and not a total.
    TfStatQuery reader;
    reader.SetDBAccess(&s.access);
    reader.Headless = true;
    std::vector<double> own, anchor;
    for (auto _ : state) {
        // The cache is emptied before each half, so neither side profits from files the other has
        // just parsed.
        FreeIniFileCash();
        auto t0 = Clock::now();
        for (const QString &f : s.files)
            reader.LoadDefinition(f);
        own.push_back(since(t0));
        benchmark::DoNotOptimize(reader.TSelect->RecordCount());
        FreeIniFileCash();
        t0 = Clock::now();
        int values = 0;
        for (const QString &f : s.files)
            values += parseAll(f);
        anchor.push_back(since(t0));
        benchmark::DoNotOptimize(values);
    }
    state.counters["fields"] = reader.TSelect->RecordCount();
    ReportSideBySide(state, own, anchor, "holder_ms", "ini_ms");
}
BENCHMARK(BM_Load1000Definitions)->Iterations(5)->Unit(benchmark::kMillisecond);

static void BM_Save1000Definitions(benchmark::State &state)
{
    using namespace bench_statdefinition_cpp;
    Setup &s = setup();
    // The lines of one saved file, written again through the engine alone.
    QList<std::tuple<QString, QString, QString>> lines;
    {
        // The inner block ends the life of this INI object before the timed loop starts to delete
        // and rewrite the file it was opened on.
        TIniFileFake ini(s.files.first());
        TStringList sections, keys;
        ini.ReadSections(&sections);
        for (int i = 0; i < sections.Count(); ++i) {
            ini.ReadSection(sections[i], &keys);
            for (int k = 0; k < keys.Count(); ++k)
                lines.append({sections[i], keys[k], ini.ReadString(sections[i], keys[k], QString())});
        }
    }
    std::vector<double> own, anchor;
    for (auto _ : state) {
        FreeIniFileCash();
        // Deleting is kept outside the clock. Both halves start with no files present, so each is
        // timed creating them and not updating old ones.
        for (const QString &f : s.files)
            QFile::remove(f);
        auto t0 = Clock::now();
        for (const QString &f : s.files)
            s.holder.SaveDefinition(f);
        own.push_back(since(t0));
        FreeIniFileCash();
        for (const QString &f : s.files)
            QFile::remove(f);
        t0 = Clock::now();
        for (const QString &f : s.files) {
            TIniFileFake ini(f);
            // The lines of one file are written as a single transaction, and its commit counts
            // towards the measured time.
            ini.StartTransaction();
            for (const auto &[section, key, value] : lines)
                ini.WriteString(section, key, value);
            ini.Commit();
        }
        anchor.push_back(since(t0));
    }
    // Lines in one file; a round writes this many for each of the 1,000 files.
    state.counters["lines"] = lines.size();
    ReportSideBySide(state, own, anchor, "holder_ms", "ini_ms");
}
BENCHMARK(BM_Save1000Definitions)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
