// The grid's F3 search over a 1,000,000-row client data set (offscreen),
// side by side in one run with its anchor: a substring search whose only
// match is the last row, against a plain loop over the same display texts
// with the same case folding.
#include "bench/sidebyside.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace bench_gridsearch_cpp {

// Times the grid's FindValue for a text found only in the last of a million rows, so the search
// has to pass them all, against a Next loop that upper-cases and tests the same display texts.
// Both sides start from the first row of one shared data set and must end on the last; otherwise
// the run is reported as an error.
constexpr int Rows = 1000000;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

TClientDataSet &data()
{
    static std::unique_ptr<TClientDataSet> ds = [] {
        auto d = std::make_unique<TClientDataSet>();
        d->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        d->FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
        d->CreateDataSet();
        QList<QVariantList> rows;
        rows.reserve(Rows);
        // Only the last row contains the searched word; the others read "Пациент номер 0" and so
        // on.
        for (int r = 0; r < Rows; ++r)
            rows.append({r, r == Rows - 1 ? QStringLiteral("Пациент Последний-Искомый")
                                          : QStringLiteral("Пациент номер %1").arg(r)});
        d->AppendRows(rows);
        return d;
    }();
    return *ds;
}

void SubstringSearchToLastRow(benchmark::State &state)
{
    TClientDataSet &ds = data();
    TDataSource src;
    src.SetDataSet(&ds);
    TPowerDBGrid grid;
    grid.Columns()->Add()->SetFieldName(QStringLiteral("ID"));
    grid.Columns()->Add()->SetFieldName(QStringLiteral("NAME"));
    grid.SetDataSource(&src);
    grid.resize(600, 300);
    grid.show();
    // Handles the pending show and paint events now, so they do not fall into the first timed
    // search.
    QApplication::processEvents();
    // Index 1 is NAME, the second column added.
    grid.SelectColumnIndex(1);
    const QString needle = QStringLiteral("последний");
    std::vector<double> own, anchor;
    for (auto _ : state) {
        ds.First();
        QApplication::processEvents();
        // The row spells the word in mixed case and the search text is all capitals, so a match
        // needs sfIgnoreCase.
        grid.SetSearchText(needle.toUpper());
        grid.SetSearchFlags(TCustomPowerDBGrid::sfIgnoreCase | TCustomPowerDBGrid::sfSubString);
        auto t0 = std::chrono::steady_clock::now();
        grid.FindValue(QStringLiteral("NAME"), false);
        own.push_back(msSince(t0));
        // Record numbers count from 1, so the last row's number equals Rows.
        if (ds.RecNo() != Rows)
            state.SkipWithError("the search did not find the last row");

        // With controls off, the loop's cursor moves do not make the grid follow; they are turned
        // on again only after the time is taken.
        ds.DisableControls();
        ds.First();
        TField *name = ds.FieldByName(QStringLiteral("NAME"));
        const QString upper = needle.toUpper();
        t0 = std::chrono::steady_clock::now();
        // Stays 0, which is no record number, when nothing matches, so the check below fails.
        int at = 0;
        // Begins at row 2; row 1 does not hold the word.
        for (ds.Next(); !ds.Eof(); ds.Next())
            if (name->DisplayText().toUpper().contains(upper)) {
                at = ds.RecNo();
                break;
            }
        anchor.push_back(msSince(t0));
        ds.EnableControls();
        if (at != Rows)
            state.SkipWithError("the plain loop did not find the last row");
    }
    ReportSideBySide(state, own, anchor, "search_ms", "loop_ms");
    grid.SetDataSource(nullptr);
}

} // namespace bench_gridsearch_cpp

BENCHMARK(bench_gridsearch_cpp::SubstringSearchToLastRow)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
