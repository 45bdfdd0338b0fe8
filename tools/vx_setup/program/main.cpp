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
#include "tools/vx_setup/modules/lcform.h"
#include "tools/vx_setup/modules/replsetup.h"
#include "tools/vx_setup/support/setupsilence.h"
#include "tools/vx_setup/support/setupvalues.h"
#include "tools/vx_setup/steps/stepengine.h"
#include "tools/vx_setup/ui/setupeventgui.h"
#include "tools/vx_setup/ui/setupquestion.h"
#include "tools/vx_setup/ui/timedquery.h"
#include "tools/vx_setup/ui/vxsteps.h"
#include "tools/vx_setup/ui/vxver.h"
#include "tools/vx_setup/modules/webplan.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/sys/logfile.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/common/ui/forms/msgdlg.h"
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/common/ui/forms/startupui.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/dbstandin.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/krnstartup.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/dbkernel/ui/kerncon.h"
#include "orv_lib/dbkernel/ui/krnstartupui.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/directory/addirectory.h"
#include "orv_lib/server/servermodule.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>

#include <memory>

namespace vx_setup_main_cpp {

bool argumentEquals(int argc, char **argv, const char *text)
{
    for (int i = 1; i < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]).compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The run's progress goes to the console only, in 10 % steps.
void UseConsoleProgress(TfVxVer *Form)
{
    auto *indicator = new TProgressBarIndicator(Form);
    indicator->setObjectName(QStringLiteral("SilentProgress"));
    indicator->hide();
    indicator->Text = QStringLiteral("Upgrade");
    QObject::connect(indicator, &QProgressBar::valueChanged, indicator, [indicator](int value) {
        // Each version starts its bar again.
        if (value <= indicator->minimum())
            indicator->LastReported = 0;
        else
            indicator->SetProgress(value);
    });
    Form->RunProgress = indicator;
}

// A silent run creates a new stand-in database only in a folder that holds
// none: a version file naming a database that is not there, beside one that
// is, names the wrong database (or the other one is in the wrong place).
void CheckNoOtherDatabase(TfVxVer *Form, const QString &Folder, const QString &VerFile)
{
    if (!Form->fServName->text().trimmed().isEmpty())
        return;
    const QString file = StandinDatabaseFile(Folder, Form->fDBName->text());
    if (QFileInfo::exists(orvwin::LocalPath(file)))
        return;
    const QStringList others =
        QDir(orvwin::LocalPath(Folder)).entryList({QStringLiteral("*.standin")}, QDir::Files, QDir::Name);
    if (others.isEmpty())
        return;
    throw Exception(Format(QStringLiteral("The version file \"%s\" names the database \"%s\", which does not exist, "
                                          "while the folder holds the database \"%s\": no new database is created "
                                          "beside it (correct [DBKERNEL] DatabaseName in the version file, or move "
                                          "the other database away)"),
                           VerFile, file, IncludeTrailingPathDelimiter(Folder) + others.join(QStringLiteral("\", \""))));
}

// Why the silent run did not take place, when the connection or the run
// was refused without an error: the refusal's dialog says it.
QString RefusalText(const TAppDialogSilence &Dialog)
{
    QString text = QStringLiteral("The upgrade did not run");
    if (!Dialog.LastMessage.trimmed().isEmpty())
        text += QStringLiteral(": ") + Dialog.LastMessage.trimmed();
    return text;
}

// The silent run on the setup form; exceptions propagate.
void RunSilentUpgrade(TfVxVer *Form, TAppDialogSilence &Dialog)
{
    UseConsoleProgress(Form);
    const QString user = TParamStrUtil::ParamAfter(QStringLiteral("-user"));
    const QString password = TParamStrUtil::ParamAfter(QStringLiteral("-password"));
    const QString folder = TParamStrUtil::ParamAfter(QStringLiteral("-config"));
    const bool winNT = TParamStrUtil::HasParamWithPrefix(QStringLiteral("-usewinntauth"));
    Form->SetUseWinNTAuth(winNT);
    Form->fUserName->setText(user);
    Form->fPassw->setText(password);
    if (!(winNT || (!user.isEmpty() && !password.isEmpty())) || folder.isEmpty())
        throw Exception(Format(QStringLiteral("Bad options usewinntauth, user=<%s>, password=<%s>, file=<%s>"), user,
                               password.isEmpty() ? QString() : QStringLiteral("***"), folder));
    const QString local = orvwin::LocalPath(folder);
    if (!QFileInfo(local).isDir())
        throw Exception(Format(QStringLiteral("Directory not exists \"%s\""), folder));
    // The folder's log has what follows.
    SetupDatabaseFolder = EnsureTrailingBackslash(folder);
    // Without its version file the folder names no database.
    const QString verFile = IncludeTrailingPathDelimiter(folder) + QStringLiteral("VARNODEX.VER");
    if (!QFileInfo(orvwin::LocalPath(verFile)).isFile())
        throw Exception(Format(QStringLiteral("Version file not found \"%s\""), verFile));
    if (const QString unreadable = VersionFileError(verFile); !unreadable.isEmpty())
        throw Exception(unreadable);
    if (Form->VerMode) {
        Form->LoadDatabaseInfo(folder, false);
        // The folder's limit holds for the silent run too.
        const QString refused = Form->MaxVersionError();
        if (!refused.isEmpty())
            throw Exception(refused);
    } else {
        Form->fDBPath->setText(folder);
        Form->ReadVerFileServer();
        TKrnUpgrade::KrnUpgradeFolder() = folder;
    }
    if (Form->fServName->text().trimmed().isEmpty() && Form->fDBName->text().trimmed().isEmpty())
        Form->fDBName->setText(QStringLiteral("VARNODEX"));
    CheckNoOtherDatabase(Form, folder, verFile);
    Form->GroupBox2->setHidden(winNT);
    // A refusal without an error (a declined question, a database the
    // program may not run on) fails the silent run all the same.
    Dialog.LastMessage.clear();
    try {
        if (!Form->RunStart())
            throw Exception(RefusalText(Dialog));
    } catch (const EAbort &) {
        throw Exception(RefusalText(Dialog));
    }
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
            RunSilentUpgrade(Form, *dialog);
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
        InitDbKernelCore(true);
        InitCommonWindows();
        InitDbKernelWindows();
        // Of the lookup and grid library only the directory flag of the
        // users' table.
        InitDirectoryUsersUnit();
        InitSetupBuildTexts();
        InstallSetupHelperForms();
        InstallModuleSetupQuestion();
        InitReplicationSetup();
        InstallVxVerForm();

        TServer *server = CreateServerModule(&app);
        ServerModule = server;
        server->DBAccess1->SetUserTableName(QStringLiteral("MEDECINS"));
        // The web-planning statements live as long as the program.
        dmWebPlan();

        // The main form, then the connection form.
        std::unique_ptr<TfVxVer> form(CreateForm<TfVxVer>());
        form->Access->SetUserTableName(QStringLiteral("MEDECINS"));
        std::unique_ptr<TfKernCon> kernCon(CreateForm<TfKernCon>());
        // The step data module: its DATABASE and RELEASE_VERSION versions
        // run the domain steps on the form's connection.
        std::unique_ptr<TdmMedicine> steps(CreateDataModule<TdmMedicine>());
        auto binding = std::make_unique<TVxVerSteps>(form.get(), steps.get());

        code = vx_setup_main_cpp::RunSetup(app, form.get());
        binding.reset();
        steps.reset();
        kernCon.reset();
        form.reset();
        FinalizeDbKernelWindows();
        FreeLcForm();
        FreeWebPlan();
        ClearSetupFolders();
        FinalizeServerModuleUnit();
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
        code = 1;
    }
    return code;
}
