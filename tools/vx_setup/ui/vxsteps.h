#pragma once
// The main form and the step data module joined: the domain steps run on
// the form's connection and statement runner and log through the form,
// and the form learns the program's version, the release module, the
// version the steps reached, and records the release after every run.

#include "tools/vx_setup/migrations/legacyconvert.h"
#include "tools/vx_setup/steps/engine/stepengine.h"

class TfVxVer;

// What the step engine needs of the form.
class TVxVerStepHost : public IStepHost
{
public:
    explicit TVxVerStepHost(TfVxVer *Form) : form_(Form) {}

    TDBAccess *StepAccess() override;
    TDBRequest *StepRequest() override;
    int GetModuleVersion(const QString &Module) override;
    // The form logs the version's header (once per number) and binds the
    // version's outputs to its progress and log.
    void VersionStart(TDBVersion *Version) override;
    // The lines the form queued for the next version go to its log.
    void StepVersionBeforeExecute(TDBVersion *Version, bool &Continue) override;
    void SetPendingVersionBefore(std::function<void(TDBVersion *)> Handler) override;
    void CloseVersionQuery() override;
    // The form's CheckAlter query on the form's connection.
    bool CheckAlter(const QString &Module, const QString &Versions) override;
    // The folder set here, else the one the form loaded (LoadDatabaseInfo).
    QString DatabaseFolder() override;
    TDBRequest *DataRequest() override;
    // The code set here, else the process's (GetCurrentLangCode).
    QString LangCode() override;
    // The form's LC2.
    QString FormText(int N) override;
    // The form's LC1 (KernConText).
    QString ConnectionText(int N) override;
    // The form's conversion of old databases (RunLegacyConversionFor45201);
    // the form reads its versions afresh afterwards.
    bool ConvertLegacyDatabase(int StoredVersion) override;

    // A database folder in place of the form's (empty: the form's).
    void SetDatabaseFolder(const QString &Folder);
    void SetLangCode(const QString &Code) { langCode_ = Code; }

private:
    TfVxVer *form_;
    QString databaseFolder_;
    QString langCode_;
};

// Binds the steps to the form and fills the form's domain hooks; the hooks
// are emptied again when the binding goes.
class TVxVerSteps
{
public:
    TVxVerSteps(TfVxVer *Form, TdmMedicine *Steps);
    ~TVxVerSteps();
    TVxVerSteps(const TVxVerSteps &) = delete;
    TVxVerSteps &operator=(const TVxVerSteps &) = delete;
    TVxVerStepHost &Host() { return host_; }

private:
    TVxVerStepHost host_;
    TdmMedicine *steps_;
};

// What the migration of the oldest databases borrows of the form: its
// version and description, connection, folders, log and completion text.
TLegacyConvertHost LegacyConvertHostOf(TfVxVer *Form);

// Gives the steps' progress windows their Stop button: a step that asks for
// one (TdmMedicine::StartProgress with CanStop) gets the wait window with
// its Stop shown.
void InstallStepStopWindow();
