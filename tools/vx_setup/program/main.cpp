// VX_setup: creates and upgrades a clinic database.
//
//   VX_setup -silence -config <folder> (-usewinntauth | -user <login> -password <password>)
//
// runs the upgrade of the database that <folder>/VARNODEX.VER names, without a
// window: log lines go to <folder>/UpgradeLog.txt and to the console,
// dialogs are answered with their default button, and the exit code is 1
// when the run failed.  Without -silence the upgrade run form opens.
#include "tools/vx_setup/lcform.h"
#include "tools/vx_setup/replsetup.h"
#include "tools/vx_setup/setupsilence.h"
#include "tools/vx_setup/setupvalues.h"
#include "tools/vx_setup/steps/stephost.h"
#include "tools/vx_setup/ui/setupquestion.h"
#include "tools/vx_setup/ui/timedquery.h"
#include "tools/vx_setup/webplan.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/sys/logfile.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/common/ui/forms/msgdlg.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/krnupgrade.h"
#include "orv_lib/dbkernel/schema/schemaengine.h"
#include "orv_lib/dbkernel/ui/frmspy.h"
#include "orv_lib/dbkernel/ui/kerncon.h"
#include "orv_lib/dbkernel/ui/mainver.h"
#include "orv_lib/dbkernel/ui/metawait.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/server/servermodule.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>

#include <memory>

namespace vx_setup_main_cpp {

// The database folder of the run (empty until one is known).
QString DatabaseFolder;

// Where the log goes: the database folder, before one is known the user's
// data folder.
QString LogFolder()
{
    if (!DatabaseFolder.isEmpty())
        return DatabaseFolder;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(data);
    return data;
}

QString messageOf(const std::exception &e)
{
    if (auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromLocal8Bit(e.what());
}

// The window mode's sink: errors in a message box, log lines in the log file.
class TvxSetupEventGUI : public IAppEvent
{
public:
    void ShowError(const std::exception &E) override
    {
        ShowErrorMessage(messageOf(E));
        WriteLog(messageOf(E));
    }
    void WriteLog(const QString &Text) override
    {
        WriteLogLine(UpgradeLogFileName(LogFolder()), Text, UpgradeLogMaxSize);
    }
    void Notify(const QString &Text) override { Q_UNUSED(Text); }
};

bool argumentEquals(int argc, char **argv, const char *text)
{
    for (int i = 1; i < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]).compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Every new line of the form's log memo goes to the event sink.
void ForwardLogLines(TfMainVer *Form, int &Forwarded)
{
    TStrings *lines = Form->LogLines();
    for (int i = Forwarded + 1; i < lines->Count(); ++i)
        TOrvAppComponentFactory::Instance().GetAppEvent()->WriteLog(lines->Get(i));
    Forwarded = lines->Count() - 1;
}

// The silent run on the setup form; exceptions propagate.
void RunSilentUpgrade(TfMainVer *Form)
{
    const QString user = TParamStrUtil::ParamAfter(QStringLiteral("-user"));
    const QString password = TParamStrUtil::ParamAfter(QStringLiteral("-password"));
    const QString folder = TParamStrUtil::ParamAfter(QStringLiteral("-config"));
    const bool winNT = TParamStrUtil::HasParamWithPrefix(QStringLiteral("-usewinntauth"));
    Form->SetUseWinNTAuth(winNT);
    if (!(winNT || (!user.isEmpty() && !password.isEmpty())) || folder.isEmpty())
        throw Exception(Format(QStringLiteral("Bad options usewinntauth, user=<%s>, password=<%s>, file=<%s>"), user,
                               password.isEmpty() ? QString() : QStringLiteral("***"), folder));
    const QString local = orvwin::LocalPath(folder);
    if (!QFileInfo(local).isDir())
        throw Exception(Format(QStringLiteral("Directory not exists \"%s\""), folder));
    DatabaseFolder = local;
    // The kernel upgrade writes its server assembly into the folder's
    // "upgrade" subfolder, which a fresh folder does not have yet.
    TKrnUpgrade::KrnUpgradeFolder() = folder;
    QDir(local).mkpath(QStringLiteral("upgrade"));
    // Without its version file the folder names no database.
    Form->fDBPath->setText(folder);
    if (!Form->ReadVerFileServer())
        throw Exception(Format(QStringLiteral("Version file not found \"%s\""),
                               IncludeTrailingPathDelimiter(folder) + QStringLiteral("VARNODEX.VER")));
    if (Form->fServName->text().trimmed().isEmpty() && Form->fDBName->text().trimmed().isEmpty())
        Form->fDBName->setText(QStringLiteral("VARNODEX"));
    Form->fUserName->setText(user);
    Form->fPassw->setText(password);
    Form->GroupBox2->setHidden(winNT);

    int forwarded = -1;
    QObject::connect(Form->LogMemo, &QPlainTextEdit::textChanged, Form, [Form, &forwarded] {
        ForwardLogLines(Form, forwarded);
    });
    Form->Access->SetVersionCheckHandler([Form](TDBAccess *) { return Form->BeforeConnect(); });
    if (!Form->Connect(true))
        throw Exception(QStringLiteral("No connection to the database"));
    Form->ShowLogPanel();
    try {
        Form->RunUpgrade(Form->Access, Form->LogLines(), Form->PB1);
    } catch (...) {
        ForwardLogLines(Form, forwarded);
        QObject::disconnect(Form->LogMemo, nullptr, Form, nullptr);
        throw;
    }
    ForwardLogLines(Form, forwarded);
    QObject::disconnect(Form->LogMemo, nullptr, Form, nullptr);
}

// Chooses the mode and runs it; answers the exit code.
int RunSetup(QApplication &App, TfMainVer *Form)
{
    auto &factory = TOrvAppComponentFactory::Instance();
    if (factory.GetMode() == AppModeSilent && Form) {
        factory.SetAppEvent(std::make_shared<TvxSetupEventSilence>([] { return LogFolder(); }));
        factory.SetDialog(std::make_shared<TAppDialogSilence>());
        try {
            RunSilentUpgrade(Form);
        } catch (const std::exception &e) {
            factory.GetAppEvent()->ShowError(e);
            return 1;
        }
        return 0;
    }
    factory.SetAppEvent(std::make_shared<TvxSetupEventGUI>());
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
        InitEnvironment(true);
        InitCurrentLanguage();
        InitOrvMessageDialogs();
        InstallFormTranslation();
        InitSchemaEngine();
        InstallMetadataWaitWindow();
        InstallKernelWaitWindow();
        InstallSpyWindowHook();
        InitSetupBuildTexts();
        InstallSetupHelperForms();
        InstallModuleSetupQuestion();
        InitReplicationSetup();
        InstallKernConForm();
        InstallMainVerForm();
        InstallOrvGuidClr();

        TServer *server = CreateServerModule(&app);
        ServerModule = server;
        server->DBAccess1->SetUserTableName(QStringLiteral("MEDECINS"));
        // The web-planning statements live as long as the program.
        dmWebPlan();

        // The main form, then the connection form.
        std::unique_ptr<TfMainVer> form(CreateForm<TfMainVer>());
        form->Access->SetUserTableName(QStringLiteral("MEDECINS"));
        std::unique_ptr<TfKernCon> kernCon(CreateForm<TfKernCon>());
        // The step data module: its DATABASE and RELEASE_VERSION versions
        // run the domain steps on the form's connection.
        TStepRunHost stepHost(form->Access, form->LogLines(), form->PB1);
        std::unique_ptr<TdmMedicine> steps(CreateDataModule<TdmMedicine>());
        steps->SetHost(&stepHost);

        code = vx_setup_main_cpp::RunSetup(app, form.get());
        steps.reset();
        kernCon.reset();
        form.reset();
        FreeSpyWindow();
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
