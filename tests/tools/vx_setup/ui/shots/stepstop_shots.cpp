// The wait window of the drug migration as a user sees it, with its Stop
// button, for a look by eye on a display (for example under xvfb-run):
//   stepstop_shots <folder>
// writes stepstop.png (the window a third of the way through the cache).
#include "orv_lib/common/ui/forms/runform.h"
#include "tools/vx_setup/migrations/migratedrugs.h"
#include "tools/vx_setup/steps/engine/stepcontext.h"
#include "tools/vx_setup/ui/vxsteps.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    InstallStepStopWindow();
    TLC *texts = dmMigrateDrugs()->LC;
    TStepProgress progress(texts->GetConst(3), 120, {}, true);
    for (int i = 0; i < 40; ++i)
        progress.Step();
    progress.SetText(Format(QStringLiteral("%s ; %s"), Format(texts->GetConst(4), 41),
                            Format(texts->GetConst(5), QStringLiteral("A-041"))));
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    QTextStream out(stdout);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *run = dynamic_cast<TfRun *>(w); run && run->isVisible()) {
            const QString file = QDir(dir).filePath(QStringLiteral("stepstop.png"));
            run->grab().save(file);
            out << file << ": " << run->width() << "x" << run->height() << "\n";
        }
    FreeMigrateDrugs();
    return 0;
}
