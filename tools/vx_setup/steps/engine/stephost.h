#pragma once
// The setup form's side of the step engine for a run without the setup
// main form: the connection, a statement runner and a data request of its
// own, the module versions read from VERSION, the log and progress bar of
// the run, and the step context's database folder, language and texts.

#include "tools/vx_setup/steps/engine/stepengine.h"

#include <memory>

class TLC;
class TLightQuery;

class TStepRunHost : public IStepHost
{
public:
    // Log and Progress (an object with the properties "value" and
    // "maximum") may be null.
    TStepRunHost(TDBAccess *Access, TStrings *Log = nullptr, QObject *Progress = nullptr);
    ~TStepRunHost() override;

    TDBAccess *StepAccess() override { return access_; }
    TDBRequest *StepRequest() override { return request_.get(); }
    int GetModuleVersion(const QString &Module) override;
    // The header of a number above the last logged one: a separator line,
    // "Module: <module>, DBVersion: <N>", a separator; the pending
    // before-handler with it.  The version's outputs are the run's.
    void VersionStart(TDBVersion *Version) override;
    void StepVersionBeforeExecute(TDBVersion *Version, bool &Continue) override;
    void SetPendingVersionBefore(std::function<void(TDBVersion *)> Handler) override { pending_ = std::move(Handler); }
    void CloseVersionQuery() override;
    // CheckAlterVersions through a query of its own on the access.
    bool CheckAlter(const QString &Module, const QString &Versions) override;
    QString DatabaseFolder() override { return databaseFolder_; }
    TDBRequest *DataRequest() override { return dataRequest_.get(); }
    // The code set by SetLangCode, else the process's (GetCurrentLangCode).
    QString LangCode() override;
    // The run form's texts (TMainVerRunner::DefaultTexts, StepFormTexts).
    QString FormText(int N) override;
    // The setup form's LC1 texts (TKernConnector::DefaultTexts,
    // StepConnectionTexts).
    QString ConnectionText(int N) override;
    // LegacyConversion when set, else false.
    bool ConvertLegacyDatabase(int StoredVersion) override
    {
        return LegacyConversion ? LegacyConversion(StoredVersion) : false;
    }
    // The conversion of old databases this host hands over to (none by
    // default).
    std::function<bool(int StoredVersion)> LegacyConversion;

    // The database folder as it is given (a trailing "\" is added; empty:
    // none).
    void SetDatabaseFolder(const QString &Folder);
    // As the setup form loads it: the folder when it holds the version file
    // VARNODEX.VER, else none.  True when the folder was taken.
    bool LoadDatabaseInfo(const QString &Folder);
    // The interface language code the steps see (empty: the process's).
    void SetLangCode(const QString &Code) { langCode_ = Code; }

    void SetOutputs(TStrings *Log, QObject *Progress)
    {
        log_ = Log;
        progress_ = Progress;
    }
    // The highest number whose header was logged (only grows).
    int LastLoggedVersion = 0;

private:
    TDBAccess *access_;
    TStrings *log_;
    QObject *progress_;
    std::unique_ptr<TDBRequest> request_;
    std::unique_ptr<TDBRequest> dataRequest_;
    std::unique_ptr<TLightQuery> versions_;
    std::unique_ptr<TLightQuery> checkAlter_;
    std::unique_ptr<TLC> texts_;
    std::unique_ptr<TLC> connectionTexts_;
    QString databaseFolder_;
    QString langCode_;
    std::function<void(TDBVersion *)> pending_;
};
