/*
 * Gives print jobs their wait window and file dialog through two hooks, set at start-up and
 * cleared at the end.
 */
#include "orv_lib/rgen_lib/ui/preview/previewwindows.h"

#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/rgen_lib/preview/orvpreview.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

void InitPreviewWindows()
{
    SetPrintProgressHook([](const QString &caption, int max) -> IProgressPtr {
        std::shared_ptr<TfRun> run = TfRun::CreateShared();
        run->Start(caption, 0, max);
        run->SetCanStop(true);
        return run;
    });
    SetPrintFileHook([](const QString &title, QString &fileName) {
        fileName = QFileDialog::getSaveFileName(QApplication::activeWindow(), title);
        // A cancelled dialog returns an empty name, which overwrites fileName and makes the hook
        // report false.
        return !fileName.isEmpty();
    });
}

void FinalizePreviewWindows()
{
    SetPrintProgressHook(nullptr);
    SetPrintFileHook(nullptr);
}
