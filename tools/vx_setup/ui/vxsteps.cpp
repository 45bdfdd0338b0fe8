// The main form and the step data module joined.
#include "tools/vx_setup/ui/vxsteps.h"

#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "tools/vx_setup/finance/finmodules.h"
#include "tools/vx_setup/support/releasetasks.h"
#include "tools/vx_setup/support/setupvalues.h"
#include "tools/vx_setup/ui/vxver.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>

TDBAccess *TVxVerStepHost::StepAccess() { return form_->Access; }

TDBRequest *TVxVerStepHost::StepRequest() { return form_->RIns; }

int TVxVerStepHost::GetModuleVersion(const QString &Module) { return form_->GetModuleVersion(Module); }

void TVxVerStepHost::VersionStart(TDBVersion *Version) { form_->ProcessExecVersion(Version); }

void TVxVerStepHost::StepVersionBeforeExecute(TDBVersion *, bool &)
{
    for (const QString &line : form_->LogQueue)
        form_->LogLines()->Add(line);
    form_->LogQueue.clear();
}

void TVxVerStepHost::SetPendingVersionBefore(std::function<void(TDBVersion *)> Handler)
{
    form_->PendingVersionBefore = std::move(Handler);
}

void TVxVerStepHost::CloseVersionQuery() { form_->QVersion->Close(); }

bool TVxVerStepHost::CheckAlter(const QString &Module, const QString &Versions)
{
    return CheckAlterVersions(form_->QCheckAlter, form_->Access, Module, Versions);
}

QString TVxVerStepHost::DatabaseFolder()
{
    return EnsureTrailingBackslash(databaseFolder_.isEmpty() ? form_->DatabaseFolder() : databaseFolder_);
}

void TVxVerStepHost::SetDatabaseFolder(const QString &Folder) { databaseFolder_ = Folder.trimmed(); }

TDBRequest *TVxVerStepHost::DataRequest() { return form_->DBR; }

QString TVxVerStepHost::LangCode() { return langCode_.isEmpty() ? GetCurrentLangCode() : langCode_; }

QString TVxVerStepHost::FormText(int N) { return form_->LC2->GetConst(N); }

QString TVxVerStepHost::ConnectionText(int N) { return form_->KernConText(N); }

bool TVxVerStepHost::ConvertLegacyDatabase(int StoredVersion)
{
    TLegacyConvertHost host = LegacyConvertHostOf(form_);
    const bool converted = RunLegacyConversionFor45201(host, StoredVersion);
    form_->QVersion->Close();
    return converted;
}

TVxVerSteps::TVxVerSteps(TfVxVer *Form, TdmMedicine *Steps) : host_(Form), steps_(Steps)
{
    // The helpers log where the form logs (and the form hands its lines on
    // to the upgrade log).
    steps_->Log = [Form](const QString &Line) { Form->LogLines()->Add(Line); };
    steps_->SetHost(&host_);
    TVxDomainHooks &hooks = VxDomainHooks();
    hooks.ProgramVersion = [] {
        TVxProgramVersion v;
        v.DatabaseVersion = ProgramDatabaseVersion();
        v.ReleaseSteps = ProgramReleaseVersion();
        return v;
    };
    hooks.ReleaseVersion = [Steps] { return Steps->ReleaseVersion->Version > 0 ? Steps->ReleaseVersion : nullptr; };
    hooks.CurrentStepVersion = [] { return CurrentStepVersion; };
    hooks.RegisterReleaseTasks = [Form](TDBAccess *Access, const std::function<void(const QString &)> &AddTask) {
        RecordReleaseAfterRun(Access, AddTask, [Form](const QString &Line) { Form->LogLines()->Add(Line); });
    };
    // The finance module's version 50 converts a database below 439 first.
    TdmVer1::SetLegacyConversion([Form](TDBAccess *, int DatabaseVersion) {
        TLegacyConvertHost host = LegacyConvertHostOf(Form);
        const bool converted = RunLegacyConversionForFinance50(host, DatabaseVersion);
        // A refused conversion (no upgrade folder) must not let version 50
        // alter the tables of an unconverted database.
        if (!converted && !IsNewDatabase(host.Access))
            RaiseDBKernelError(QStringLiteral("The old database (DATABASE version %1) was not converted.")
                                   .arg(DatabaseVersion));
        Form->QVersion->Close();
        Form->QVersion->SetAccess(Form->Access);
        Form->QVersion->Open();
    });
}

TVxVerSteps::~TVxVerSteps()
{
    VxDomainHooks() = TVxDomainHooks();
    TdmVer1::SetLegacyConversion({});
    steps_->SetHost(nullptr);
}

TLegacyConvertHost LegacyConvertHostOf(TfVxVer *Form)
{
    TLegacyConvertHost host;
    // The form's own version declares on the form's connection.
    Form->DBV->SetAccess(Form->Access);
    host.DBV = Form->DBV;
    host.TS = Form->TS;
    host.Access = Form->Access;
    host.DatabaseFolder = Form->DatabaseFolder();
    host.ClientIniFile = QFileInfo::exists(Form->ClientIniFile) ? Form->ClientIniFile : QString();
    host.ProgName = Form->ProgName;
    host.CompletionText = Form->LCVer->GetConst(11);
    // The form's log reaches UpgradeLog.txt through its forwarding; the
    // migration writes its warnings to that file itself.
    host.AddLog = [Form](const QString &Line) { Form->LogLines()->Add(Line); };
    host.AddLogReachesUpgradeLog = true;
    host.BindVersionStart = [Form](bool Bind) {
        Form->OnVersionStart = Bind ? std::function<void(TDBVersion *)>([Form](TDBVersion *v) { Form->ProcessExecVersion(v); })
                                    : std::function<void(TDBVersion *)>();
    };
    host.SetBusy = [](bool Busy) {
        if (Busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    return host;
}

void InstallStepStopWindow()
{
    TStepProgress::SetStopWindowMaker([](const QString &Caption, int Maximum) -> std::shared_ptr<IProgress> {
        std::shared_ptr<TfRun> run = TfRun::CreateShared();
        run->Start(Caption, 0, Maximum);
        run->SetCanStop(true);
        return run;
    });
}
