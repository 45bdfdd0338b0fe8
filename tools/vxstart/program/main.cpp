// Vxstart: brings the client's work folder up to date from the upgrade
// folder, then starts the client.  It has no main window: modal windows and
// message boxes, then it ends.
#include "tools/vxstart/brokerlog.h"
#include "tools/vxstart/launcherenv.h"
#include "tools/vxstart/launchertexts.h"
#include "tools/vxstart/ui/upgrade.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ui/forms/msgdlg.h"

#include <QtWidgets/QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    InitOrvMessageDialogs();
    if (qEnvironmentVariableIsSet("VXSTART_SILENT"))
        InstallLauncherSilentDialog();
    SetLauncherExe(QCoreApplication::applicationFilePath());
    int code = 0;
    try {
        WriteBrokerLog(QStringLiteral("VXSTART started"));
        if (CheckStartFolder())
            RunUpgradeAndStart();
    } catch (const std::exception &e) {
        WriteBrokerLog(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
        code = 1;
    }
    FreeLauncherTexts();
    return code;
}
