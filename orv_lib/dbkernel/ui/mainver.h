#pragma once
// The upgrade run form: connects through the connection dialog it derives
// from, then runs every pending version of the application's data modules
// (TMainVerRunner) with the log and the progress bar of its log panel.  The
// setup program's main form derives from it and overrides the version-check
// hook, the log panel, the run and the list hook.

#include "orv_lib/dbkernel/schema/run/mainverrun.h"
#include "orv_lib/dbkernel/ui/kerncon.h"

#include <QtCore/QSize>

#include <memory>

class QPlainTextEdit;
class QProgressBar;
class TStringList;

class TfMainVer : public TfKernCon
{
    ORV_COMPONENT_CLASS(TfMainVer, TfKernCon)
public:
    explicit TfMainVer(QWidget *parent = nullptr);
    ~TfMainVer() override;

    QFrame *pLog;
    QPlainTextEdit *LogMemo;
    QProgressBar *PB1;
    QFrame *Panel1;
    QPushButton *bBack, *bClose;
    TLC *LC2;
    TLightQuery *QUser, *QVersion, *QCheckAlter, *QDump;

    // The run without the window: BoundAccess, SingleUser, PendingVersions.
    TMainVerRunner &Runner() const { return *runner_; }
    // The lines of LogMemo (what is added shows at once, or when the memo
    // shows).
    TStrings *LogLines() const;

    // The version-check hook of the connect: false ends the check at once.
    virtual bool BeforeConnect() { return true; }
    virtual void ShowLogPanel();
    virtual bool RunUpgrade(TDBAccess *Access, TStrings *Log, QProgressBar *Progress);
    // Called once the pending list is ordered, before anything runs.
    virtual void AdjustVersionList() {}

    void BindAccess(TDBAccess *Access) { runner_->BindAccess(Access); }
    bool CheckAlter(const QString &Module, const QString &Versions) { return runner_->CheckAlter(Module, Versions); }
    void StartProgramFromCommandLine() { runner_->StartProgramFromCommandLine(); }
    bool SetSingleUser(bool On) { return runner_->SetSingleUser(On); }

    // Event handlers.
    void FormActivate();
    // Start: connect and run (the setup program's main form runs its own).
    virtual void bStartClick();
    void bBackClick();
    void bCloseClick();

protected:
    void FormCreate() override;
    bool event(QEvent *e) override;
    // After each change of the log's lines, shown or not.
    virtual void LogLinesChanged() {}

private:
    class TRunBridge;
    class TMemoLines;
    std::unique_ptr<TMainVerRunner> runner_;
    std::unique_ptr<TMemoLines> lines_;
    bool activated_ = false;
    QSize dialogSize_;
};

// Registers the run form's class with the translator (start-up).
void InstallMainVerForm();
