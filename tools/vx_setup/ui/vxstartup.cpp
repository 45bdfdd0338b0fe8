// The setup program's start-up and silent run.
#include "tools/vx_setup/ui/vxstartup.h"

#include "tools/vx_setup/finance/finmodules.h"
#include "tools/vx_setup/modules/lcform.h"
#include "tools/vx_setup/modules/replsetup.h"
#include "tools/vx_setup/modules/webplan.h"
#include "tools/vx_setup/support/setupsilence.h"
#include "tools/vx_setup/support/setupvalues.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/ui/setupquestion.h"
#include "tools/vx_setup/ui/timedquery.h"
#include "tools/vx_setup/ui/vxsteps.h"
#include "tools/vx_setup/ui/vxver.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/common/ui/forms/startupui.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/dbstandin.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnstartup.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/dbkernel/ui/kerncon.h"
#include "orv_lib/dbkernel/ui/krnstartupui.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/directory/addirectory.h"
#include "orv_lib/server/servermodule.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>

namespace vxstartup_cpp {

// The run's progress goes to the console only, in 10 % steps.
void UseConsoleProgress(TfVxVer *Form)
{
    auto *indicator = new TProgressBarIndicator(Form);
    indicator->setObjectName(QStringLiteral("SilentProgress"));
    indicator->hide();
    // The bar is never painted.  One whose text shows its value repaints at
    // every move (a hidden one at no cost); any other first asks the style
    // whether the move shows, a few microseconds a move.
    indicator->setTextVisible(true);
    indicator->setFormat(QStringLiteral("%v"));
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

TServer *Server = nullptr;

} // namespace vxstartup_cpp

void InitVxSetupProgram(bool ReadSettings)
{
    InitDbKernelCore(ReadSettings);
    InitCommonWindows();
    InitDbKernelWindows();
    // Of the lookup and grid library only the directory flag of the users'
    // table.
    InitDirectoryUsersUnit();
    InitSetupBuildTexts();
    InstallSetupHelperForms();
    InstallModuleSetupQuestion();
    InitReplicationSetup();
    InstallVxVerForm();
    InstallStepStopWindow();

    TServer *server = CreateServerModule(QCoreApplication::instance());
    vxstartup_cpp::Server = server;
    ServerModule = server;
    server->DBAccess1->SetUserTableName(QStringLiteral("MEDECINS"));
    // The web-planning statements live as long as the program.
    dmWebPlan();
}

void FinalizeVxSetupProgram()
{
    TStepProgress::SetStopWindowMaker(nullptr);
    FinalizeDbKernelWindows();
    FreeLcForm();
    FreeWebPlan();
    ClearSetupFolders();
    FinalizeServerModuleUnit();
}

TVxSetupRun::TVxSetupRun(const TStepCatalog *Catalog)
{
    form_.reset(CreateForm<TfVxVer>());
    form_->Access->SetUserTableName(QStringLiteral("MEDECINS"));
    // The finance module TESSAFIN in its two data modules, around the
    // connection form.
    finance1_.reset(CreateDataModule<TdmVer1>());
    kernCon_.reset(CreateForm<TfKernCon>());
    finance2_.reset(CreateDataModule<TDataModule1>());
    // The step data module: its DATABASE and RELEASE_VERSION versions run
    // the domain steps on the form's connection.
    steps_.reset(CreateDataModule<TdmMedicine>());
    if (Catalog)
        steps_->SetCatalog(Catalog);
    binding_ = std::make_unique<TVxVerSteps>(form_.get(), steps_.get());
}

TVxSetupRun::~TVxSetupRun()
{
    binding_.reset();
    steps_.reset();
    finance2_.reset();
    kernCon_.reset();
    finance1_.reset();
    form_.reset();
}

void RunSilentUpgrade(TfVxVer *Form, TAppDialogSilence &Dialog, const TSilentRunOptions &Options)
{
    vxstartup_cpp::UseConsoleProgress(Form);
    const QString &folder = Options.Folder;
    Form->SetUseWinNTAuth(Options.UseWinNTAuth);
    Form->fUserName->setText(Options.User);
    Form->fPassw->setText(Options.Password);
    if (!(Options.UseWinNTAuth || (!Options.User.isEmpty() && !Options.Password.isEmpty())) || folder.isEmpty())
        throw Exception(Format(QStringLiteral("Bad options usewinntauth, user=<%s>, password=<%s>, file=<%s>"),
                               Options.User, Options.Password.isEmpty() ? QString() : QStringLiteral("***"), folder));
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
    vxstartup_cpp::CheckNoOtherDatabase(Form, folder, verFile);
    Form->GroupBox2->setHidden(Options.UseWinNTAuth);
    // A refusal without an error (a declined question, a database the
    // program may not run on) fails the silent run all the same.
    Dialog.LastMessage.clear();
    try {
        if (!Form->RunStart())
            throw Exception(vxstartup_cpp::RefusalText(Dialog));
    } catch (const EAbort &) {
        throw Exception(vxstartup_cpp::RefusalText(Dialog));
    }
}
