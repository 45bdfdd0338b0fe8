#pragma once
// Pieces of the step context that the step data module hands its steps
// (TdmMedicine, stepengine.h): the progress window of a long data step
// and what a step's SQL run at once does on a server that is not SQL
// Server.

#include <QtCore/QString>

#include <functional>
#include <memory>

class IProgress;
class IProgressBarIndicator;

// What RunMssqlInTransaction does on an Oracle server (on a server of
// another type it runs nothing and raises nothing).
enum class TOnOracle {
    RunNothing,   // runs nothing, raises nothing
    NotSupported, // EDBKernelError "<step> for Oracle not supported."
    MssqlOnly     // EDBKernelError "<step> is supported only for Microsoft SQL Server."
};

// The progress window of a long data step, made through the application
// component factory's progress interface (the kernel's wait window when
// one is installed).  In silent mode there is no window: the caption and
// each text go to the log as lines.  The window closes when the object
// goes, also on an error.
//
// A window with a Stop button (CanStop) is made by the stop-window maker
// that the setup program's windows install (the wait window with its Stop
// shown); the step asks StopRequested before each row it works on.  There
// is no Stop in silent mode, nor without a maker (the plain window then).
class TStepProgress
{
public:
    using TLogProc = std::function<void(const QString &Line)>;
    TStepProgress(const QString &Caption, int Maximum, TLogProc Log, bool CanStop = false);
    ~TStepProgress();
    TStepProgress(const TStepProgress &) = delete;
    TStepProgress &operator=(const TStepProgress &) = delete;

    // The text under the caption ("Update Table: X").
    void SetText(const QString &Text);
    // One step further.
    void Step();
    int Position() const { return position_; }
    // Hides the window (a nested long operation shows its own); Show
    // brings it back.
    void Hide();
    void Show();
    // Whether the user pressed Stop (false without a Stop button).
    bool StopRequested();

    // The maker of a window with a Stop button, shown with the caption at
    // 0 of Maximum; an empty maker removes it.
    using TStopWindowMaker = std::function<std::shared_ptr<IProgress>(const QString &Caption, int Maximum)>;
    static void SetStopWindowMaker(const TStopWindowMaker &Maker);
    static const TStopWindowMaker &StopWindowMaker();

private:
    std::shared_ptr<IProgressBarIndicator> bar_;
    std::shared_ptr<IProgressBarIndicator> hidden_;
    std::shared_ptr<IProgress> stop_;
    std::shared_ptr<IProgress> hiddenStop_;
    QString caption_;
    int maximum_ = 0;
    TLogProc log_;
    int position_ = 0;
};
