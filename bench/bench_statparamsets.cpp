// Writing and reading back a saved parameter set of 200 filter rows with
// values (texts, numbers, dates, flags) beside writing and reading the same
// keys through the INI files alone.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/drilldown/drilldownprocessor.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/params/paramsets.h"
#include "bench/sidebyside.h"
#include "tests/stat/params/plainrows.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace bench_statparamsets_cpp {

constexpr int kRows = 200;

// 200 expression rows of four kinds, every one with a value.
struct TWorld {
    // Members are destroyed in reverse order: the sets go before the rows they point to, the rows
    // before their filters, and the folder with the saved files last.
    QTemporaryDir dir;
    TOrvClientDataSet filters;
    TStatFilterRows rows;
    TStatParamSets sets;
    TWorld()
    {
        QStringList types;
        for (int id = 1; id <= kRows; ++id)
            types << QString::fromLatin1("SNDL").mid((id - 1) % 4, 1);
        plain_rows::MakeExpressionRows(filters, rows, types);
        TDateTime day = 0;
        TryEncodeDate(2024, 3, 10, day);
        // All 200 values are columns of one record, so a single Edit before the loop and a single
        // Post after it cover them all.
        rows.Values()->Edit();
        for (int id = 1; id <= kRows; ++id) {
            // The filter row has to be found first, because its F1 field holds the name of the
            // column in Values() that keeps this row's value.
            filters.Locate(QStringLiteral("FILTER_ID"), id, {});
            TField *f1 = rows.Values()->FieldByName(filters.FieldByName(QStringLiteral("F1"))->AsString());
            switch ((id - 1) % 4) {
            case 0: f1->SetAsString(QStringLiteral("O'Brien %1").arg(id)); break;
            case 1: f1->SetAsFloat(id); break;
            // Adding to a TDateTime adds days, so each date row gets its own date: id 3 gives 13
            // March 2024 and id 7 gives 17 March.
            case 2: f1->SetAsDateTime(day + id); break;
            default: f1->SetAsBoolean(true); break;
            }
            // Remainder 1 stands for the number rows, ids 2, 6, 10 and so on; only these have
            // their operator set here.
            if ((id - 1) % 4 == 1)
                rows.SetOperator(id, 0);
        }
        rows.Values()->Post();
        // The sets keep a plain pointer to a member of this same object, so a TWorld must stay
        // where it was built and not be copied.
        sets.Rows = &rows;
        sets.Folder = dir.path() + QLatin1Char('/');
        sets.ReportName = QStringLiteral("BENCH");
        sets.SettingsFile = dir.filePath(QStringLiteral("BENCH.cfg"));
        sets.IndexFile = dir.filePath(QStringLiteral("INDEX.INI"));
    }
};

} // namespace bench_statparamsets_cpp

// Each round saves a set through TStatParamSets, forgets the file and loads it again, then does
// the same with the bare INI calls. Two further loops after the rounds time the collecting and the
// applying of the state by themselves.
static void BM_SaveAndLoadSetOf200Rows(benchmark::State &state)
{
    using namespace bench_statparamsets_cpp;
    TWorld w;
    using Clock = std::chrono::steady_clock;
    std::vector<double> own, anchor;
    const QString setFile = w.dir.filePath(QStringLiteral("BENCH_1.SAV"));
    const QString plainFile = w.dir.filePath(QStringLiteral("PLAIN.SAV"));
    TParamStateSections keys;
    // The state for the anchor is collected once, before any clock starts. The anchor therefore
    // pays only for INI work, while SaveParamSetFile has to collect the state anew each time.
    w.rows.GetParamState(keys);
    int lines = 0;
    for (const TParamStateSection &s : keys.Sections)
        lines += s.Lines.size();
    for (auto _ : state) {
        auto t0 = Clock::now();
        w.sets.SaveParamSetFile(setFile, QStringLiteral("set"));
        // Forgetting the file between writing and reading keeps the load from being served by what
        // the save left in memory. The anchor does the same below, so both sides read under the
        // same conditions.
        IniFileForget(setFile);
        w.sets.LoadParamSetFile(setFile);
        own.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());

        t0 = Clock::now();
        {
            // The writer has its own block so that it is destroyed before the file is forgotten
            // and opened again.
            TIniFileFake ini(plainFile);
            // All writes run inside one transaction; Commit and then UpdateFile end it while the
            // writer is still alive.
            ini.StartTransaction();
            ini.WriteString(QStringLiteral("GENERAL"), QStringLiteral("NAME"), QStringLiteral("set"));
            ini.WriteInteger(QStringLiteral("GENERAL"), QStringLiteral("OwnerID"), 0);
            WriteParamStateSections(ini, QString(), keys);
            ini.Commit();
            ini.UpdateFile();
        }
        IniFileForget(plainFile);
        {
            TIniFileFake ini(plainFile);
            TParamStateSections back;
            ini.ReadInteger(QStringLiteral("GENERAL"), QStringLiteral("OwnerID"), 0);
            ReadParamStateSections(ini, QString(), back);
            benchmark::DoNotOptimize(back.Sections.size());
        }
        // Samples are in microseconds, as the counter names say, although the library's own time
        // column is set to milliseconds.
        anchor.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    // The parts of ours: collecting and applying the state alone.
    std::vector<double> collect, apply;
    for (int i = 0; i < 20; ++i) {
        TParamStateSections st;
        auto t0 = Clock::now();
        w.rows.GetParamState(st);
        collect.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        t0 = Clock::now();
        // The state applied is the one just collected from the same rows, so every pass starts
        // with the same values.
        w.rows.SetParamState(st);
        apply.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    state.counters["collect_us"] = MedianOf(collect);
    state.counters["apply_us"] = MedianOf(apply);
    // The number of lines in all sections tells how many keys one set writes, which gives the
    // times above a scale.
    state.counters["keys"] = lines;
    ReportSideBySide(state, own, anchor, "set_us", "ini_us");
}
BENCHMARK(BM_SaveAndLoadSetOf200Rows)->Iterations(50)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // No widget is created in this program, so the core application object is enough and no
    // platform has to be chosen.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
