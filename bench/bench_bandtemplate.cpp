// Reading band template files: a 20 MB file (as the template writer makes
// them: rows of several cells with fields, sums, wrap units and page
// breaks) read into bands, side by side with reading the same file and
// splitting its lines at ";" with QByteArray::split.
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/rgen_lib/bands/bandtemplate.h"
#include "orv_lib/rgen_lib/bands/propertybag.h"
#include "bench/sidebyside.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Adds whole rows until the size is reached, so the result can run past it by part of a row; the
// extra 1024 bytes reserved leave room for that.
QByteArray templateFile(qsizetype bytes)
{
    QByteArray t;
    t.reserve(bytes + 1024);
    static const char *const cells[] = {
        "[DS.NAME]", "No [DS.A], [DS.B] pcs", "Total: SUM[DS.PRICE] EUR", "<!#ww[DS.NOTE]", "ww#!>",
        "CNTT[DS.ID]", "static text", "[DS.DATE] / [DS.TIME]",
    };
    int row = 0;
    while (t.size() < bytes) {
        ++row;
        // Whole-number division puts rows 1 to 6 in Band0, rows 7 to 13 in Band1, and so on in
        // sevens.
        const int band = row / 7;
        t += "\"\"RN : " + QByteArray::number(row) + ",00;RH : 12,75;TEXT : \\\"RPT.Band" + QByteArray::number(band) +
             "!DS!0,6\\\"";
        if (row % 5 == 0)
            t += ";PB : \\\"1\\\"";
        t += "\"";
        for (int c = 0; c < 6; ++c) {
            t += ";\"CW : 48,00;";
            if (c == 3)
                t += "WW : 1,00;";
            t += "FONTSIZE : 10,00;FONTNAME : \\\"Arial\\\";FONTSTYLE : [0 , 0 , 0];TEXT : \\\"";
            // Starts one text further on in each row and wraps round at eight: row 1 uses texts 1
            // to 6, row 5 uses 5, 6, 7, 0, 1, 2.
            t += cells[(row + c) % 8];
            t += "\\\"\"";
        }
        t += "\"\r\n";
    }
    return t;
}

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Read20MBSideBySide(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.rep"));
    {
        // The block closes the file, so its whole content is written before the first read.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(templateFile(20 * 1024 * 1024));
    }
    std::vector<double> own, anchor;
    size_t bands = 0, pieces = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        TBandTemplate t;
        t.LoadFromFolder(dir.path(), QStringLiteral("REPORT"));
        bands = t.Bands.size();
        // Taken before t is destroyed, so releasing the bands is not counted.
        own.push_back(msSince(t0));

        t0 = std::chrono::steady_clock::now();
        // The file is read again here because LoadFromFolder's time includes reading it as well.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray text = file.readAll();
        // Reset in each round, so the counter describes one reading of the file.
        pieces = 0;
        // Cuts at each semicolon, also at those inside a cell's quotes, so it counts properties
        // rather than cells. The empty piece after the last line break adds one.
        for (const QByteArray &line : text.split('\n'))
            pieces += size_t(line.split(';').size());
        benchmark::DoNotOptimize(pieces);
        anchor.push_back(msSince(t0));
    }
    state.counters["bands"] = double(bands);
    state.counters["pieces"] = double(pieces);
    ReportSideBySide(state, own, anchor, "own_ms", "anchor_ms");
}
BENCHMARK(BM_Read20MBSideBySide)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ParseProperties(benchmark::State &state)
{
    const QString text = QStringLiteral(
        "CW : 48,00;WW : 1,00;FONTSIZE : 10,00;FONTNAME : \"Arial\";FONTSTYLE : [65535 , 0 , 0];TEXT : \"[DS.A]\"");
    // One bag takes every Parse, so constructing it is not part of the figure.
    TPropertyBag bag;
    for (auto _ : state) {
        bag.Parse(text);
        benchmark::DoNotOptimize(bag.Count());
    }
}
BENCHMARK(BM_ParseProperties);

} // namespace

BENCHMARK_MAIN();
