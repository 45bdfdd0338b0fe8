#pragma once
// The setup form's side of the step engine for a run without the setup
// main form: the connection and a statement runner of its own, the module
// versions read from VERSION, and the log and progress bar of the run.

#include "tools/vx_setup/steps/stepengine.h"

#include <memory>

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
    std::unique_ptr<TLightQuery> versions_;
    std::function<void(TDBVersion *)> pending_;
};
