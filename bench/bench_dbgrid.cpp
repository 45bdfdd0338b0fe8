// The data grid over a 1,000,000-row client data set of 8 fields
// (offscreen), each side by side with its anchor in one run:
// - moving the view to row 900,000 by key (Locate, the current-row update
//   and the repaint of one page) against Locate alone;
// - painting one page of 40 rows after a jump against reading the same
//   cells' display texts through the fields, plain and dressed (marker
//   column with marked rows, a check-box column, an operator's cell colours
//   and OnGetCellParams);
// - opening the grid on the data set (the data set's opening, model reset
//   and layout) against opening the data set alone, from its file and as a
//   second cursor over rows in memory;
// - RefreshMarks of 100,000 marked keys against a plain walk over the same
//   key texts with a QSet look-up.
#include "bench/sidebyside.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace bench_dbgrid_cpp {

constexpr int Rows = 1000000;
constexpr int Page = 40;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

TClientDataSet &data()
{
    static std::unique_ptr<TClientDataSet> ds = [] {
        auto d = std::make_unique<TClientDataSet>();
        for (int f = 0; f < 4; ++f) {
            d->FieldDefs().Add(QStringLiteral("N%1").arg(f), ftInteger);
            d->FieldDefs().Add(QStringLiteral("S%1").arg(f), ftString, 20);
        }
        d->CreateDataSet();
        QList<QVariantList> rows;
        rows.reserve(Rows);
        for (int r = 0; r < Rows; ++r)
            rows.append({r, QStringLiteral("row %1").arg(r), r * 2, QStringLiteral("b%1").arg(r), r * 3,
                         QStringLiteral("c"), r % 7, QStringLiteral("d%1").arg(r % 100)});
        d->AppendRows(rows);
        return d;
    }();
    return *ds;
}

// A shown grid of 40 visible data rows over the data set.
struct GridOnData {
    TDataSource src;
    TPowerDBGrid grid;
    GridOnData(TDataSet &ds)
    {
        src.SetDataSet(&ds);
        grid.SetDataSource(&src);
        grid.SetResizeType(rtPropResize);
        grid.resize(900, 200);
        grid.show();
        const int h = Page * (grid.DefaultRowHeight() + 1) + grid.TitleRowHeight() + 1 + 2 * grid.frameWidth();
        grid.resize(900, h);
        QApplication::processEvents();
    }
    ~GridOnData() { grid.SetDataSource(nullptr); }
};

void LocateAndShow(benchmark::State &state)
{
    TClientDataSet &ds = data();
    GridOnData g(ds);
    std::vector<double> own, anchor;
    for (auto _ : state) {
        ds.DisableControls();
        ds.First();
        auto t0 = std::chrono::steady_clock::now();
        ds.Locate(QStringLiteral("N0"), 900000, {});
        anchor.push_back(msSince(t0));
        ds.First();
        ds.EnableControls();
        QApplication::processEvents();

        t0 = std::chrono::steady_clock::now();
        ds.Locate(QStringLiteral("N0"), 900000, {});
        g.grid.viewport()->repaint();
        own.push_back(msSince(t0));
        if (g.grid.currentIndex().row() != 900000)
            state.SkipWithError("the current row did not follow");
    }
    ReportSideBySide(state, own, anchor, "grid_ms", "locate_ms");
}

void PaintPage(benchmark::State &state)
{
    TClientDataSet &ds = data();
    GridOnData g(ds);
    std::vector<double> own, anchor;
    int k = 0;
    for (auto _ : state) {
        // A jump to another part of the data each round.
        const int target = 100000 + (k++ % 8) * 100000;
        ds.Locate(QStringLiteral("N0"), target, {});
        QApplication::processEvents();
        const int top = g.grid.rowAt(0);
        const int shown = g.grid.rowAt(g.grid.viewport()->height() - 1) - top + 1;
        state.counters["rows"] = shown;

        auto t0 = std::chrono::steady_clock::now();
        g.grid.viewport()->repaint();
        own.push_back(msSince(t0));

        ds.DisableControls();
        t0 = std::chrono::steady_clock::now();
        qsizetype n = 0;
        ds.SetRecNo(top + 1);
        for (int r = 0; r < shown && !ds.Eof(); ++r, ds.Next())
            for (int f = 0; f < ds.FieldCount(); ++f)
                n += ds.Fields()[f]->DisplayText().size();
        anchor.push_back(msSince(t0));
        benchmark::DoNotOptimize(n);
        ds.SetRecNo(target + 1);
        ds.EnableControls();
    }
    ReportSideBySide(state, own, anchor, "paint_ms", "read_ms");
}

// The operator's part of painting: a colour for every fifth row.
class ColourOperator : public TBaseGridOperator
{
public:
    TDataSet *ds = nullptr;
    TDataSet *GetCache() override { return ds; }
    void DataSetChanged(TDataSet *) override {}
    quint8 GetGroupingFlags() override { return 1; }
    TGridRowType GetRowType(int) override { return grt_Normal; }
    void ApplyRowColor(const QString &, bool, TColor &, TColor &) override {}
    void GetCellParams(const QString &, bool, bool &, QString &, TColor &color, TColor &) override
    {
        if (ds->Fields()[0]->AsInteger() % 5 == 0)
            color = 0x00E0F0F0;
    }
    void GetDisplayText(const QString &, QString &) override {}
    void GetMemoDisplayText(const QString &, QString &) override {}
    void AdjustCellText(const QString &, QString &) override {}
    void SetupLookupEdit(const QString &, QWidget *) override {}
    void SetupLookupControl(const QString &, QWidget *, QChar &) override {}
    void GridLayoutChanged() override {}
    void SaveGridState(bool) override {}
    bool IsLookupColumn(quint8 &) override { return false; }
    bool HandleLookupClick(quint8, const QString &) override { return false; }
    bool CanSortColumn(const QString &) override { return true; }
    bool IsGroupTree() override { return false; }
    void ToggleGroup() override {}
    bool IsGroupExpanded(int) override { return false; }
    bool GroupMarksEnabled() override { return false; }
    bool IsGroupMarked() override { return false; }
    bool ChangeGroupMarks(quint8, int) override { return false; }
};

void PaintPageDressed(benchmark::State &state)
{
    TClientDataSet &ds = data();
    GridOnData g(ds);
    ColourOperator op;
    op.ds = &ds;
    // Columns of their own (a marker column takes the place of the
    // fields' default columns), N3 as a check box.
    g.grid.Columns()->Clear();
    for (int f = 0; f < ds.FieldCount(); ++f) {
        TColumn *c = g.grid.Columns()->Add();
        c->SetFieldName(ds.Fields()[f]->FieldName());
        c->SetFieldID(ds.Fields()[f]->FieldName());
        c->SetWidth(100);
        if (c->FieldName() == QLatin1String("N3"))
            c->SetExtraType(ceCheckBox);
    }
    g.grid.EnsureMarkerColumn(QStringLiteral("N0"));
    g.grid.SetGridOperator(&op);
    for (int r = 0; r < Rows; r += 3)
        g.grid.SetKeyMarked(QString::number(r), true);
    g.grid.OnGetCellParams = [](TCustomPowerDBGrid *, const QString &id, TColor &font, TColor &, QString &, bool) {
        if (id == QLatin1String("S1"))
            font = 0x000000C0;
    };
    QApplication::processEvents();
    if (g.grid.Columns()->Count() != 9)
        state.SkipWithError("the columns were not made");
    std::vector<double> own, anchor;
    int k = 0;
    for (auto _ : state) {
        const int target = 100000 + (k++ % 8) * 100000;
        ds.Locate(QStringLiteral("N0"), target, {});
        QApplication::processEvents();
        const int top = g.grid.rowAt(0);
        const int shown = g.grid.rowAt(g.grid.viewport()->height() - 1) - top + 1;
        state.counters["rows"] = shown;

        auto t0 = std::chrono::steady_clock::now();
        g.grid.viewport()->repaint();
        own.push_back(msSince(t0));

        ds.DisableControls();
        t0 = std::chrono::steady_clock::now();
        qsizetype n = 0;
        ds.SetRecNo(top + 1);
        for (int r = 0; r < shown && !ds.Eof(); ++r, ds.Next())
            for (int f = 0; f < ds.FieldCount(); ++f)
                n += ds.Fields()[f]->DisplayText().size();
        anchor.push_back(msSince(t0));
        benchmark::DoNotOptimize(n);
        ds.SetRecNo(target + 1);
        ds.EnableControls();
    }
    g.grid.SetGridOperator(nullptr);
    ReportSideBySide(state, own, anchor, "paint_ms", "read_ms");
}

// Opening: the data set read from its file (the rows into memory) alone
// and with the grid on it.
void OpenGrid(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rows.cds"));
    data().SaveToFile(file);
    TClientDataSet view;
    TDataSource src;
    src.SetDataSet(&view);
    TPowerDBGrid grid;
    grid.resize(900, 600);
    grid.SetDataSource(&src);
    std::vector<double> own, anchor;
    for (auto _ : state) {
        src.SetEnabled(false);
        auto t0 = std::chrono::steady_clock::now();
        view.LoadFromFile(file);
        anchor.push_back(msSince(t0));
        view.Close();
        src.SetEnabled(true);

        t0 = std::chrono::steady_clock::now();
        view.LoadFromFile(file);
        own.push_back(msSince(t0));
        if (grid.model()->rowCount() != Rows || grid.Columns()->Count() != 8)
            state.SkipWithError("the grid did not open");
        view.Close();
    }
    grid.SetDataSource(nullptr);
    ReportSideBySide(state, own, anchor, "grid_open_ms", "open_ms");
}

// The same over a second cursor on rows already in memory (an opening that
// reads nothing): what the grid's own part costs.
void OpenGridOnClone(benchmark::State &state)
{
    TClientDataSet &base = data();
    TClientDataSet view;
    TDataSource src;
    src.SetDataSet(&view);
    TPowerDBGrid grid;
    grid.resize(900, 600);
    grid.SetDataSource(&src);
    std::vector<double> own, anchor;
    for (auto _ : state) {
        src.SetEnabled(false);
        auto t0 = std::chrono::steady_clock::now();
        view.CloneCursor(&base, true);
        anchor.push_back(msSince(t0));
        view.Close();
        src.SetEnabled(true);

        t0 = std::chrono::steady_clock::now();
        view.CloneCursor(&base, true);
        own.push_back(msSince(t0));
        if (grid.model()->rowCount() != Rows || grid.Columns()->Count() != 8)
            state.SkipWithError("the grid did not open");
        view.Close();
    }
    grid.SetDataSource(nullptr);
    ReportSideBySide(state, own, anchor, "grid_open_ms", "open_ms");
}

// RefreshMarks of 100,000 marked keys (every tenth row, half of them let
// go by OnSetMarker) against a plain walk that reads the same key texts and
// looks each up in a QSet.
void RefreshMarks(benchmark::State &state)
{
    TClientDataSet &ds = data();
    GridOnData g(ds);
    g.grid.EnsureMarkerColumn(QStringLiteral("N0"));
    TField *key = ds.FieldByName(QStringLiteral("N0"));
    int offered = 0;
    g.grid.OnSetMarker = [&](TCustomPowerDBGrid *, bool, bool &allow) { allow = (++offered & 1) == 0; };
    QStringList marks;
    for (int r = 0; r < Rows; r += 10)
        marks << QString::number(r);
    std::vector<double> own, anchor;
    for (auto _ : state) {
        g.grid.ClearMarks();
        for (const QString &k : marks)
            g.grid.SetKeyMarked(k, true);
        offered = 0;
        auto t0 = std::chrono::steady_clock::now();
        g.grid.RefreshMarks();
        own.push_back(msSince(t0));
        if (offered != int(marks.size()) || g.grid.GetMarkCount() != int(marks.size()) / 2)
            state.SkipWithError("the marks were not offered or kept");

        const QSet<QString> set(marks.begin(), marks.end());
        t0 = std::chrono::steady_clock::now();
        ds.DisableControls();
        qsizetype found = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            found += set.contains(key->DisplayText());
        ds.EnableControls();
        anchor.push_back(msSince(t0));
        if (found != marks.size())
            state.SkipWithError("the plain walk missed keys");
    }
    ReportSideBySide(state, own, anchor, "refresh_ms", "walk_ms");
}

} // namespace bench_dbgrid_cpp

BENCHMARK(bench_dbgrid_cpp::LocateAndShow)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(bench_dbgrid_cpp::PaintPage)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(bench_dbgrid_cpp::PaintPageDressed)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(bench_dbgrid_cpp::OpenGrid)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(bench_dbgrid_cpp::OpenGridOnClone)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(bench_dbgrid_cpp::RefreshMarks)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
