// Costs of the INI engine: a facade around one read of a cached file (the
// common pattern), parsing a large file, and the change test of a flush.
#include "orv_lib/common/ini/inifiles.h"
#include "bench/sidebyside.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

namespace {

QByteArray bigFile(int sections, int keys)
{
    QByteArray t;
    for (int s = 0; s < sections; ++s) {
        t += "[Section" + QByteArray::number(s) + "]\r\n";
        for (int k = 0; k < keys; ++k)
            t += "Key" + QByteArray::number(k) + "=Value number " + QByteArray::number(k) + "\r\n";
    }
    return t;
}

struct Fixture {
    QTemporaryDir dir;
    QString file;
    explicit Fixture(int sections, int keys)
    {
        file = dir.filePath(QStringLiteral("bench.ini"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bigFile(sections, keys));
    }
};

void BM_FacadeRead(benchmark::State &state)
{
    Fixture fx(50, 40);
    for (int i = 0; i < 20; ++i) { // other cached files
        TIniFileFake other(fx.dir.filePath(QStringLiteral("o%1.ini").arg(i)));
        other.GetIFile();
    }
    for (auto _ : state) {
        TIniFileFake ini(fx.file);
        benchmark::DoNotOptimize(ini.ReadString(QStringLiteral("Section33"), QStringLiteral("Key17"), QString()));
    }
    FreeIniFileCash();
}
BENCHMARK(BM_FacadeRead);

void BM_LoadFile(benchmark::State &state)
{
    Fixture fx(int(state.range(0)), 50);
    TIniFileFake ini(fx.file);
    TIFile *f = ini.GetIFile();
    for (auto _ : state)
        f->Load();
    state.SetBytesProcessed(state.iterations() * QFileInfo(fx.file).size());
    FreeIniFileCash();
}
BENCHMARK(BM_LoadFile)->Arg(10)->Arg(200);

void BM_UnchangedFlush(benchmark::State &state)
{
    Fixture fx(200, 50);
    TIniFileFake ini(fx.file);
    for (auto _ : state) {
        ini.WriteString(QStringLiteral("Section5"), QStringLiteral("Key5"), QStringLiteral("Value number 5"));
        ini.UpdateFile(); // hash of the canonical text, no write
    }
    FreeIniFileCash();
}
BENCHMARK(BM_UnchangedFlush);

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Side by side: loading a 10 MB file into the engine's image against reading
// the file and splitting it into sections, keys and values (the least any
// reader does).  "ratio" is the engine's time over the anchor's.
void BM_Parse10MBSideBySide(benchmark::State &state)
{
    Fixture fx(2000, 200);
    TIniFileFake ini(fx.file);
    TIFile *f = ini.GetIFile();
    std::vector<double> own, anchor;
    // The anchor's pairs keep their memory from round to round: a fresh
    // 20 MB vector costs more in page faults than the splitting itself, and
    // whether the allocator hands back touched memory varies from round to
    // round.
    std::vector<std::pair<QByteArrayView, QByteArrayView>> pairs;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        f->Load();
        own.push_back(msSince(t0));
        t0 = std::chrono::steady_clock::now();
        QFile file(fx.file);
        file.open(QIODevice::ReadOnly);
        const QByteArray text = file.readAll();
        pairs.clear();
        pairs.reserve(size_t(text.size() / 16));
        const char *p = text.constData(), *end = p + text.size();
        while (p < end) {
            const char *nl = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
            const QByteArrayView line = QByteArrayView(p, nl ? nl : end).trimmed();
            p = nl ? nl + 1 : end;
            if (line.isEmpty() || line.front() == '[')
                continue;
            const char *eq = static_cast<const char *>(memchr(line.data(), '=', size_t(line.size())));
            if (eq && eq != line.data())
                pairs.emplace_back(QByteArrayView(line.data(), eq).trimmed(),
                                   QByteArrayView(eq + 1, line.data() + line.size()).trimmed());
        }
        benchmark::DoNotOptimize(pairs.data());
        anchor.push_back(msSince(t0));
    }
    ReportSideBySide(state, own, anchor, "own_ms", "anchor_ms");
    state.counters["mb"] = double(QFileInfo(fx.file).size()) / 1e6;
    FreeIniFileCash();
}
BENCHMARK(BM_Parse10MBSideBySide)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

BENCHMARK_MAIN();
