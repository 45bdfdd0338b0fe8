// ORVPack packing and unpacking a folder of 200 MB (1,000 text files and 20
// large binary files) with deflate, side by side with the zip -r -6 and
// unzip command-line tools on the same data.
#include "tools/orvpack/orvpack.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>

#include <unistd.h>

namespace bench_orvpack_cpp {

// Writes a folder of test files once, zips it with the command-line tool, and then times packing
// and unpacking through the library and through the tools. The four benchmarks share this one
// object through data(), which builds it on first use, ahead of the timed loop. Both packers read
// the same source folder and both unpackers read the same tool-made archive, so each pair does the
// same work. Every round first removes the output of the round before, and a failed call or
// command ends the program.
struct Data {
    QTemporaryDir dir;
    QString src, ours, theirs;
    Data()
    {
        src = dir.filePath(QStringLiteral("data"));
        ours = dir.filePath(QStringLiteral("ours.zip"));
        theirs = dir.filePath(QStringLiteral("theirs.zip"));
        // The fixed seed makes the files the same in every run, so sizes and times can be compared
        // between runs.
        QRandomGenerator rng(42);
        static const char *words[] = {"patient", "visit", "record", "doctor", "room", "2024-05-01", "dose",
                                      "mg", "ward", "note", "allergy", "none", "blood", "test", "result"};
        for (int i = 0; i < 1000; ++i) { // 1,000 text files of 20 KB
            QByteArray t;
            // Stops at the first word that reaches 20,480 bytes, so a file may run over by a few
            // bytes.
            while (t.size() < 20 * 1024) {
                t += words[rng.bounded(15)];
                t += rng.bounded(8) == 0 ? "\r\n" : " ";
            }
            write(QStringLiteral("%1/text%2/file%3.txt").arg(src).arg(i % 10).arg(i), t);
        }
        for (int i = 0; i < 20; ++i) { // 20 binary files of 9 MB, half noise, half repeats
            QByteArray b(9 * 1024 * 1024, Qt::Uninitialized);
            for (qsizetype at = 0; at < b.size(); at += 4096) {
                const qsizetype n = qMin<qsizetype>(4096, b.size() - at);
                // Even blocks get noise, which deflate can hardly shrink, and odd blocks one
                // repeated byte, which it shrinks to almost nothing. Block 257 is filled with the
                // value 1. fillRange counts 32-bit words, hence n / 4.
                if ((at / 4096) % 2 == 0)
                    rng.fillRange(reinterpret_cast<quint32 *>(b.data() + at), n / 4);
                else
                    std::memset(b.data() + at, int(at / 4096) & 0xff, size_t(n));
            }
            write(QStringLiteral("%1/bin/blob%2.bin").arg(src).arg(i), b);
        }
        // zip updates an archive that already exists instead of starting a new one.
        QFile::remove(theirs);
        // Changing into the folder first keeps the entry names relative to it.
        QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"),
                          QStringLiteral("cd '%1' && zip -q -r -6 '%2' .").arg(src, theirs)});
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
};

Data &data()
{
    static Data d;
    return d;
}

// Length byte first, then the UTF-8 bytes with no terminator: "ab" is stored as 2, 'a', 'b'. An
// empty string is a single 0 length.
struct Short {
    uint8_t b[256];
    explicit Short(const QString &s)
    {
        const QByteArray u = s.toUtf8();
        b[0] = uint8_t(u.size());
        std::memcpy(b + 1, u.constData(), size_t(u.size()));
    }
};

// Before each measured round: the previous round's files removed and every
// dirty page written out, so that no round pays for another's writes.
void settle(benchmark::State &state, const std::function<void()> &cleanUp)
{
    // The clock stands still while files are removed and flushed, so the clean-up is not counted.
    state.PauseTiming();
    cleanUp();
    ::sync();
    state.ResumeTiming();
}

void run(const QString &command)
{
    // A tool that cannot start, crashes or exits with an error would otherwise pass for a very
    // fast round.
    if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command}) != 0)
        std::abort();
}

void BM_Pack_OrvPack(benchmark::State &state)
{
    Data &d = data();
    const QString arc = d.dir.filePath(QStringLiteral("p.zip"));
    for (auto _ : state) {
        settle(state, [&] { QFile::remove(arc); });
        // The temporary Short objects live until the end of the full expression, so their buffers
        // stay valid throughout the call.
        if (!AddFileToArchive(Short(arc).b, Short(d.src).b, Short(QString()).b, 1, 0))
            std::abort();
    }
    // Counts the uncompressed size: 20 x 9 MB plus about 20 MB of text. All four benchmarks use
    // this figure, so their rates compare directly.
    state.SetBytesProcessed(state.iterations() * 200LL * 1024 * 1024);
}

void BM_Pack_ZipTool(benchmark::State &state)
{
    Data &d = data();
    const QString arc = d.dir.filePath(QStringLiteral("z.zip"));
    for (auto _ : state) {
        settle(state, [&] { QFile::remove(arc); });
        run(QStringLiteral("cd '%1' && zip -q -r -6 '%2' .").arg(d.src, arc));
    }
    state.SetBytesProcessed(state.iterations() * 200LL * 1024 * 1024);
}

void BM_Unpack_OrvPack(benchmark::State &state)
{
    Data &d = data();
    const QString out = d.dir.filePath(QStringLiteral("out1"));
    for (auto _ : state) {
        settle(state, [&] { QDir(out).removeRecursively(); });
        if (!ExtractArchive(Short(d.theirs).b, Short(out).b, Short(QString()).b))
            std::abort();
    }
    state.SetBytesProcessed(state.iterations() * 200LL * 1024 * 1024);
}

void BM_Unpack_UnzipTool(benchmark::State &state)
{
    Data &d = data();
    const QString out = d.dir.filePath(QStringLiteral("out2"));
    for (auto _ : state) {
        settle(state, [&] { QDir(out).removeRecursively(); });
        // With -o unzip never stops to ask about overwriting.
        run(QStringLiteral("unzip -q -o '%1' -d '%2'").arg(d.theirs, out));
    }
    state.SetBytesProcessed(state.iterations() * 200LL * 1024 * 1024);
}

} // namespace bench_orvpack_cpp

// Wall time is needed because the tools do their work in child processes, whose CPU time is not
// charged to the benchmark thread.
BENCHMARK(bench_orvpack_cpp::BM_Pack_OrvPack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(bench_orvpack_cpp::BM_Pack_ZipTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(bench_orvpack_cpp::BM_Unpack_OrvPack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(bench_orvpack_cpp::BM_Unpack_UnzipTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
