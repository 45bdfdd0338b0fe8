// The error report viewer on a large report: a 4000x3000 screenshot (a
// desktop of flat windows, text and a photo-like noisy area), 20,000
// call-stack lines and 100,000 variables.  Opening and saving the file,
// level-9 deflate of the same bitmap alone, and showing the report in the
// view.
#include "tools/faultlens/errrepdata.h"
#include "tools/faultlens/ui/errrepview.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>
#include <zlib.h>

namespace bench_faultlens {

// A synthetic report is assembled once, saved to a temporary folder and then opened, saved and
// shown by the benchmarks. This function paints its screenshot; Large adds the exceptions,
// variables and drawn marks and keeps the path of the saved file together with the screenshot as
// BMP bytes. Everything goes through large(), whose first call does the expensive construction, so
// the benchmarks call it before their timed loops. The painter draws text, so the application
// object has to exist before that first call.
QImage desktop()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    image.fill(QColor(0, 96, 128));
    QPainter p(&image);
    // The fixed seed gives the same windows, numbers and noise in each run, which keeps file sizes
    // and times comparable.
    QRandomGenerator rng(7);
    for (int w = 0; w < 12; ++w) {
        const QRect r(int(rng.bounded(3000)), int(rng.bounded(2200)), 900, 700);
        p.fillRect(r, QColor(236, 233, 216));
        p.fillRect(r.left(), r.top(), r.width(), 24, QColor(0, 84, 227));
        p.setPen(Qt::black);
        for (int line = 0; line < 25; ++line)
            p.drawText(r.left() + 8, r.top() + 44 + line * 26,
                       QStringLiteral("Record %1: patient card saved, value %2").arg(line).arg(rng.bounded(100000)));
    }
    p.end();
    // A photo on the desktop: 1200x900 pixels of noise.
    for (int y = 1800; y < 2700; ++y) {
        // Noise hardly compresses, so these 1,080,000 pixels weigh on the deflate time and the
        // file size, unlike the flat areas. The OR with 0xFF000000 keeps the top byte of each
        // pixel full.
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 200; x < 1400; ++x)
            row[x] = 0xFF000000u | (rng.generate() & 0xFFFFFFu);
    }
    return image;
}

// The temporary folder is removed together with this object, so the saved report exists only as
// long as the object does.
struct Large {
    QTemporaryDir dir;
    QString file;
    QByteArray bitmap;
    qint64 fileSize = 0;
    Large()
    {
        TErrorReportData r;
        r.SetScreenshot(desktop());
        QBuffer buf(&bitmap);
        buf.open(QIODevice::WriteOnly);
        // BMP bytes are the input for the deflate-only benchmark; the buffer writes straight into
        // the bitmap member.
        QImageWriter(&buf, "BMP").write(r.Screenshot());
        r.SetComments({"The program stopped while saving", "Second line"});
        for (int e = 0; e < 20; ++e) {
            // Add() returns an index, which Items() turns into the new entry.
            TExceptionItem *item = r.Exceptions()->Items(r.Exceptions()->Add());
            item->Message = "Access violation at address 0040A1B2 in module Varnodex.exe, exception " + QByteArray::number(e);
            item->Title = "EAccessViolation " + QByteArray::number(e);
            for (int i = 0; i < 1000; ++i)
                item->CallStack << "0040A1B2 Varnodex.exe uMain.SaveRecord (line " + QByteArray::number(i) +
                                       ") TfMain.ButtonClick";
        }
        for (int g = 0; g < 5; ++g) {
            // Sections are filled before they join their group, and the group is complete before
            // it joins the report.
            TVarsInfoGroup group;
            group.SetKind(quint8(g));
            for (int s = 0; s < 20; ++s) {
                TVarsInfoSection section;
                section.Name = "Section " + QByteArray::number(s);
                for (int v = 0; v < 1000; ++v)
                    section.Vars.Add("Variable" + QByteArray::number(v) + "=value of variable " + QByteArray::number(v));
                group.AddSection(section);
            }
            r.VarGroups()->AddGroup(group);
        }
        TDrawObjItem *mark = r.DrawObjects()->Add();
        mark->Color = 0xFF;
        // Draws a sawtooth: x grows by 1 per point while y starts again after 50 points, so point
        // 75 lies at (175, 125).
        for (int i = 0; i < 2000; ++i)
            mark->AddPoint(100 + i, 100 + (i % 50));
        file = dir.filePath(QStringLiteral("large.erf"));
        r.SaveToFile(file);
        fileSize = QFileInfo(file).size();
    }
};

// A local static, built on the first call and destroyed when the process exits.
Large &large()
{
    static Large l;
    return l;
}

} // namespace bench_faultlens

static void BM_ErfOpen(benchmark::State &state)
{
    auto &l = bench_faultlens::large();
    for (auto _ : state) {
        // A new report object per iteration, so nothing loaded earlier is reused; its destruction
        // counts towards the time.
        TErrorReportData r;
        r.LoadFromFile(l.file);
        benchmark::DoNotOptimize(r.Screenshot().width());
    }
    state.counters["file_MB"] = double(l.fileSize) / 1e6;
    state.counters["bitmap_MB"] = double(l.bitmap.size()) / 1e6;
}
BENCHMARK(BM_ErfOpen)->Unit(benchmark::kMillisecond);

static void BM_ErfSave(benchmark::State &state)
{
    auto &l = bench_faultlens::large();
    TErrorReportData r;
    r.LoadFromFile(l.file);
    // Saving goes to a second file, so the report that the other benchmarks open stays as it was
    // built.
    const QString target = l.dir.filePath(QStringLiteral("saved.erf"));
    for (auto _ : state)
        r.SaveToFile(target);
}
BENCHMARK(BM_ErfSave)->Unit(benchmark::kMillisecond)->Iterations(3);

// Level-9 deflate of the same bitmap alone (what gzip -9 does to it).
static void BM_Deflate9Bitmap(benchmark::State &state)
{
    const QByteArray &bmp = bench_faultlens::large().bitmap;
    // compressBound gives the largest size the result can have, so compress2 can't run out of
    // room. The buffer is allocated once, outside the timed loop.
    QByteArray out(qsizetype(compressBound(uLong(bmp.size()))), Qt::Uninitialized);
    for (auto _ : state) {
        // compress2 takes the room available in n and leaves the compressed size there, so n has
        // to be set again for each pass.
        uLongf n = uLongf(out.size());
        compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(bmp.constData()),
                  uLong(bmp.size()), 9);
        state.counters["deflated_MB"] = double(n) / 1e6;
    }
}
BENCHMARK(BM_Deflate9Bitmap)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_ErfViewShow(benchmark::State &state)
{
    auto &l = bench_faultlens::large();
    TErrorReportView *view = CreateForm<TErrorReportView>();
    view->resize(1200, 800);
    view->show();
    for (auto _ : state) {
        view->OpenFile(l.file);
        // Delivers the events that opening the file has queued, repaints among them, so that they
        // fall within the measured time.
        QApplication::processEvents();
    }
    delete view;
}
BENCHMARK(BM_ErfViewShow)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // A platform already chosen in the environment wins; otherwise no display is needed. This has
    // to happen before QApplication is constructed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The bitmap alone, for gzip -9 beside the figures.
    if (qEnvironmentVariableIsSet("ORV_BENCH_BITMAP_OUT")) {
        // The variable holds the path of the file to write. With it set, the large report is built
        // here, ahead of the benchmarks.
        QFile f(qEnvironmentVariable("ORV_BENCH_BITMAP_OUT"));
        if (f.open(QIODevice::WriteOnly))
            f.write(bench_faultlens::large().bitmap);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
