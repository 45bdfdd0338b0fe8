// The preview window of the report engine for a look by eye on a display
// (for example under xvfb-run), with the fake engine's pages:
//   engine_shots <folder>
// writes preview.png (two tabs, the second of three pages on page 2) and
// prints what it checked.
#include "orv_lib/rgen_lib/ui/engine/frpreview.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir files;
    RegisterReportEngine([] { return std::make_unique<TFakeReportEngine>(); });
    InitReportPreviewWindows();
    TObject connection;
    TFastReportServer server;
    server.SetDefaultConnection(&connection);
    const QList<QPair<QString, int>> reports{{QStringLiteral("Visits"), 1}, {QStringLiteral("Invoices"), 3}};
    for (const auto &[name, pages] : reports) {
        const QString path = files.filePath(name + QStringLiteral(".fr3"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("pages=%1\n").arg(pages).toUtf8());
        TPrintTask *t = server.Tasks.AddTask();
        t->Context.ReportFile = path;
        t->Context.Caption = name;
    }
    server.PreviewTasks(false);
    TFRPreview *w = GetFRPreview();
    w->showNormal();
    w->setGeometry(10, 10, 1000, 720);
    (void)QTest::qWaitForWindowExposed(w);
    QTest::mouseClick(w->tbNext, Qt::LeftButton);
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/preview.png"));
    std::printf("preview: %d tabs (%s, %s), status \"%s\"\n", w->Tabs->count(), qPrintable(w->Tabs->tabText(0)),
                qPrintable(w->Tabs->tabText(1)), qPrintable(w->Status->text()));
    FinalizeReportPreviewWindows();
    return 0;
}
