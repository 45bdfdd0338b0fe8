// A list window's report viewer when the window opens: LoadLinks (both
// LinkVTS.ini files read) and BuildMenu, as the window calls them, for a
// viewer of 50 report items with 20 user templates among them and 200
// linked reports, beside reading the same sections and link sections
// through the INI engine alone.  The menu itself (the linked reports read
// from their link files) is built when it is first read or shown: that
// first popup is timed apart, and BM_BuildMenu times one build.  Each
// round starts from an empty INI cache.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/proto/ui/documents/reportlinks.h"
#include "orv_lib/stat/ui/viewer/statviewer.h"
#include "bench/sidebyside.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace bench_reportviewer_cpp {

void write(const QString &file, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(text);
}

struct World {
    QTemporaryDir dir;
    QString shared, user;
    QStringList sections;     // of the shared and the user file
    QStringList linkFiles;
    std::unique_ptr<TStatReportViewer> viewer;

    World()
    {
        const QString root = dir.path() + QLatin1Char('/');
        SetProgramFileName(root + QStringLiteral("apps/Clinic.exe"));
        SetSettingsFileName(root + QStringLiteral("settings/Clinic.ini"));
        KrnEnv().UserProfilePath = root + QStringLiteral("profile/");
        QDir().mkpath(root + QStringLiteral("profile"));
        FinalizeReportLinks();
        GetLinkVTSIniName(shared);
        GetUserLinkVTSIniName(user);
        QByteArray s = "[TfPatients]\r\nGroupCount=0\r\n", u = "[TfPatients]\r\nShowPreview=1\r\nHideReportFilter=1\r\n";
        sections << QStringLiteral("TfPatients");
        viewer = std::make_unique<TStatReportViewer>();
        viewer->Ident = QStringLiteral("TfPatients");
        viewer->LinksEnabled = true;
        viewer->AddLinkedReportItems = LinkedReportItemsCallback();
        for (int i = 0; i < 50; ++i) {
            const QByteArray name = "Report " + QByteArray::number(i);
            TReportItem *item = viewer->ReportItems().Add();
            item->SetDisplayName(QString::fromLatin1(name));
            item->DesignTemplate = QStringLiteral("rep%1.vts").arg(i);
            const QByteArray sec = "TfPatients_" + name;
            const int count = i < 20 ? 2 : 1;
            s += "[" + sec + "]\r\nDefaultVTS=rep" + QByteArray::number(i) + ".vts\r\nTemplateCount=" +
                 QByteArray::number(count) + "\r\n[" + sec + "_0]\r\nDefaultLandscape=0\r\n";
            u += "[" + sec + "_0]\r\nIsVisible=1\r\nLeft margin=1.5\r\nTop margin=1\r\nLandscape=0\r\n";
            sections << QString::fromLatin1(sec) << QString::fromLatin1(sec + "_0");
            if (count == 2) {
                s += "[" + sec + "_1]\r\nMenuCaption=Short " + name + "\r\nAFileName=short" + QByteArray::number(i) +
                     ".vts\r\nDefaultLandscape=1\r\n";
                u += "[" + sec + "_1]\r\nIsVisible=1\r\nLeft margin=2\r\n";
                sections << QString::fromLatin1(sec + "_1");
            }
        }
        write(shared, s);
        write(user, u);
        // 200 linked reports: statistic and batch, shared and local.
        for (bool batch : {false, true})
            for (bool global : {true, false}) {
                QString file;
                GetLinkRepIniName(batch, global, file);
                QByteArray t = "[TfPatients]\r\n";
                for (int i = 0; i < 50; ++i)
                    t += "REP_" + QByteArray::number(i + 1) + "=Linked " + QByteArray::number(i) + ";S;l" +
                         QByteArray::number(i) + ".rep\r\n";
                write(file, t);
                linkFiles << file;
            }
    }
};

void BM_LoadLinksSideBySide(benchmark::State &state)
{
    World w;
    using Clock = std::chrono::steady_clock;
    std::vector<double> own, anchor, popup;
    for (auto _ : state) {
        FreeIniFileCash();
        auto t0 = Clock::now();
        {
            TIniFileFake shared(w.shared, true), user(w.user);
            for (const QString &s : w.sections) {
                TStringList a, b;
                shared.ReadSectionValues(s, &a);
                user.ReadSectionValues(s, &b);
                benchmark::DoNotOptimize(a.Count() + b.Count());
            }
        }
        for (const QString &f : w.linkFiles) {
            QStringList entries;
            ReadLinkSection(f, QStringLiteral("TfPatients"), entries, true);
            benchmark::DoNotOptimize(entries.size());
        }
        anchor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        FreeIniFileCash();
        t0 = Clock::now();
        w.viewer->LoadLinks(true);
        w.viewer->BuildMenu();
        own.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        t0 = Clock::now();
        w.viewer->MenuPopup();
        benchmark::DoNotOptimize(w.viewer->PopupMenu()->actions().size());
        popup.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    if (w.viewer->ReportEntries.size() != 100 || w.viewer->BatchEntries.size() != 100 ||
        w.viewer->ReportItems().GetItem(0)->TemplateCount() != 2)
        state.SkipWithError("the viewer did not read every setting");
    ReportSideBySide(state, own, anchor, "load_links_ms", "ini_read_ms");
    state.counters["first_popup_ms"] = MedianOf(popup);
}
BENCHMARK(BM_LoadLinksSideBySide)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_BuildMenu(benchmark::State &state)
{
    World w;
    w.viewer->LoadLinks(false);
    for (auto _ : state) {
        w.viewer->BuildMenu();
        // The build itself runs at the menu's first read.
        benchmark::DoNotOptimize(w.viewer->PopupMenu()->actions().size());
    }
}
BENCHMARK(BM_BuildMenu)->Unit(benchmark::kMillisecond);

// The settings part of LoadLinks alone (files parsed anew each round).
void BM_LoadSettings(benchmark::State &state)
{
    World w;
    for (auto _ : state) {
        FreeIniFileCash();
        TIniFileFake shared(w.shared, true), user(w.user);
        w.viewer->Settings().Load(&shared, &user, QStringLiteral("TfPatients"));
        benchmark::DoNotOptimize(w.viewer->ReportItems().Count());
    }
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMillisecond);

} // namespace bench_reportviewer_cpp

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeIniFileCash();
    return 0;
}
