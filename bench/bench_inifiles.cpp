// Costs of the INI engine: a facade around one read of a cached file (the
// common pattern), parsing a large file, and the change test of a flush.
#include "orv_lib/common/ini/inifiles.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
