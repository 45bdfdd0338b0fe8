// Vxstart: brings the client's work folder up to date from the upgrade
// folder, then starts the client.  It has no main window: modal windows and
// message boxes, then it ends.
#include "tools/vxstart/brokerlog.h"
#include "tools/vxstart/launcherenv.h"
#include "tools/vxstart/launchertexts.h"
#include "tools/vxstart/ui/upgrade.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/sys/usage.h"
#include "orv_lib/common/ui/forms/msgdlg.h"

#include <QtWidgets/QApplication>

namespace vxstart_main_cpp {

const char *const Usage =
    "usage: vxstart [/SKIP_START] [/GET_VERSION=COMPUTER_NAME | /GET_VERSION=USER_NAME | /GET_VERSION=KEY <section>] [client arguments]\n"
    "  /SKIP_START                  update the work folder, then write start.sh instead of starting the client\n"
    "  /GET_VERSION=COMPUTER_NAME   choose the client version by this computer's name\n"
    "  /GET_VERSION=USER_NAME       choose the client version by the user's login\n"
    "  /GET_VERSION=KEY <section>   choose the client version by the section <section>\n"
    "  -h, --help                   show this text\n"
    "Every other argument is handed on to the client.  With VXSTART_SILENT set message boxes take\n"
    "their default button.\n"
    "Documentation: docs/programs.md in the source tree.\n";

} // namespace vxstart_main_cpp

int main(int argc, char **argv)
{
    // Answered before QApplication exists, so the help text needs no display.
    if (PrintUsageWhenAsked(argc, argv, vxstart_main_cpp::Usage))
        return 0;
    QApplication app(argc, argv);
    InitOrvMessageDialogs();
    // The variable counts by its presence; an empty value switches the message boxes off too.
    if (qEnvironmentVariableIsSet("VXSTART_SILENT"))
        InstallLauncherSilentDialog();
    // Has to follow the creation of app, which applicationFilePath relies on. The work folder and
    // the path of the client INI derive from this file name.
    SetLauncherExe(QCoreApplication::applicationFilePath());
    int code = 0;
    try {
        WriteBrokerLog(QStringLiteral("VXSTART started"));
        // A refused start folder is not an error here: the user has been told, and the program
        // ends with code 0. Code 1 is for an exception that reaches the handler below.
        if (CheckStartFolder())
            RunUpgradeAndStart();
    } catch (const std::exception &e) {
        WriteBrokerLog(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
        code = 1;
    }
    // Reached after a caught error as well, and while the application object still exists.
    FreeLauncherTexts();
    return code;
}
