// Screenshots of the report layer's progress windows, for a look by eye on
// a display (for example under xvfb-run):
//   rgen_shots <folder>
// writes prgrform.png (the progress window with a text line and the gauge
// at 40 of 100) and reportprogress.png (the small bar at two thirds), each
// the whole screen with the window on it, and prints what it checked.
#include "orv_lib/rgen_lib/ui/progress/prgrform.h"
#include "orv_lib/rgen_lib/ui/progress/reportprogress.h"
#include "orv_lib/rgen_lib/ui/rgenstartupui.h"

#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

#include <cstdio>
#include <memory>

namespace rgen_shots_cpp {

void grab(const QString &file)
{
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

} // namespace rgen_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: rgen_shots <folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    InitRgenLibWindows();

    std::unique_ptr<TPrgrForm> form(TPrgrForm::Create());
    form->SetMessage(QStringLiteral("Construction du rapport..."));
    form->show();
    form->Reset(100);
    for (int i = 0; i < 41; ++i)
        form->Step();
    (void)QTest::qWaitForWindowExposed(form.get());
    (void)QTest::qWaitFor([&] { return form->Gauge1->isVisible(); }, 1000);
    rgen_shots_cpp::grab(dir + QStringLiteral("/prgrform.png"));
    std::printf("prgrform: %dx%d at %d,%d, gauge %d of %d, text \"%s\"\n", form->width(), form->height(), form->x(),
                form->y(), form->Gauge1->value(), form->Gauge1->maximum(), qPrintable(form->Label1->text()));
    form.reset();

    std::unique_ptr<TReportProgress> bar(TReportProgress::Create());
    bar->show();
    SetProgress(bar.get(), 2, 3);
    (void)QTest::qWaitForWindowExposed(bar.get());
    (void)QTest::qWaitFor([&] { return bar->State->isVisible(); }, 1000);
    rgen_shots_cpp::grab(dir + QStringLiteral("/reportprogress.png"));
    std::printf("reportprogress: %dx%d at %d,%d, bar %d of %d\n", bar->width(), bar->height(), bar->x(), bar->y(),
                bar->State->value(), bar->State->maximum());
    FinalizeRgenLibWindows();
    return 0;
}
