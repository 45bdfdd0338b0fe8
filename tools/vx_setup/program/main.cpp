// VX_setup: creates and upgrades a clinic database.
//
//   VX_setup -silence -config <folder> (-usewinntauth | -user <login> -password <password>)
//
// runs the upgrade of the database that <folder>/VARNODEX.VER names, without a
// window: log lines go to <folder>/UpgradeLog.txt and to the console,
// dialogs are answered with their default button, and the exit code is 1
// when the run failed.  Without -silence the main form opens: it shows the
// database folder that VARNODEX.INI beside the program names ([Database]
// Working) and runs the upgrade when Start is pressed.
#include "tools/vx_setup/support/setupsilence.h"
#include "tools/vx_setup/support/setupvalues.h"
#include "tools/vx_setup/ui/setupeventgui.h"
#include "tools/vx_setup/ui/vxstartup.h"
#include "tools/vx_setup/ui/vxver.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/common/sys/usage.h"
#include "orv_lib/dbkernel/access/dbaccess.h"

#include <QtWidgets/QApplication>

#include <memory>

namespace vx_setup_main_cpp {

const char *const Usage =
    "usage: VX_setup [-silence -config <folder> (-usewinntauth | -user <login> -password <password>)]\n"
    "  -silence              upgrade the database without a window; the log goes to <folder>/UpgradeLog.txt and the console\n"
    "  -config <folder>      the database folder, whose VARNODEX.VER names the database\n"
    "  -usewinntauth         connect with the user's own login (Windows authentication)\n"
    "  -user <login>         connect with this login\n"
    "  -password <password>  the login's password\n"
    "  -h, --help            show this text\n"
    "Without -silence the main window opens on the database folder named by [Database] Working of the\n"
    "VARNODEX.INI beside the program; Start runs the upgrade.  Exit code 1 after a failure or a refusal.\n"
    "Documentation: docs/setup.md in the source tree.\n";

bool argumentEquals(int argc, char **argv, const char *text)
{
    for (int i = 1; i < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]).compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Chooses the mode and runs it; answers the exit code.
int RunSetup(QApplication &App, TfVxVer *Form)
{
    auto &factory = TOrvAppComponentFactory::Instance();
    if (factory.GetMode() == AppModeSilent && Form) {
        factory.SetAppEvent(std::make_shared<TvxSetupEventSilence>([] { return UpgradeLogFolder(); }));
        // A database the program may not run on ends the run, not the
        // process: the run's refusal then says why, in the log too.
        TDBAccess::SetTerminateHook([] {});
        auto dialog = std::make_shared<TAppDialogSilence>();
        factory.SetDialog(dialog);
        int code = 0;
        try {
            TSilentRunOptions options;
            options.User = TParamStrUtil::ParamAfter(QStringLiteral("-user"));
            options.Password = TParamStrUtil::ParamAfter(QStringLiteral("-password"));
            options.Folder = TParamStrUtil::ParamAfter(QStringLiteral("-config"));
            options.UseWinNTAuth = TParamStrUtil::HasParamWithPrefix(QStringLiteral("-usewinntauth"));
            RunSilentUpgrade(Form, *dialog, options);
        } catch (const std::exception &e) {
            factory.GetAppEvent()->ShowError(e);
            code = 1;
        }
        // Before a database folder is known the log is elsewhere: say where.
        if (SetupDatabaseFolder.isEmpty())
            factory.GetAppEvent()->Notify(QStringLiteral("Log file: ") + UpgradeLogFileName(UpgradeLogFolder()));
        return code;
    }
    factory.SetAppEvent(std::make_shared<TvxSetupEventGUI>());
    Form->OnTerminate = [Form] {
        Form->close();
        QCoreApplication::quit();
    };
    Form->show();
    return App.exec();
}

} // namespace vx_setup_main_cpp

int main(int argc, char **argv)
{
    if (PrintUsageWhenAsked(argc, argv, vx_setup_main_cpp::Usage))
        return 0;
    // Silent mode is chosen before anything else exists; it needs no display.
    const bool silent = vx_setup_main_cpp::argumentEquals(argc, argv, "-silence");
    if (silent) {
        TOrvAppComponentFactory::Instance().SetMode(AppModeSilent);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VX_setup"));
    int code = 0;
    try {
        InitVxSetupProgram(true);
        // The main form, the connection form and the step data module.
        auto run = std::make_unique<TVxSetupRun>();
        code = vx_setup_main_cpp::RunSetup(app, run->Form());
        run.reset();
        FinalizeVxSetupProgram();
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
        code = 1;
    }
    return code;
}
