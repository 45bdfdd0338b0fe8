#pragma once
// Pieces of the step context that the step data module hands its steps
// (TdmMedicine, stepengine.h): the progress window of a long data step
// and what a step's SQL run at once does on a server that is not SQL
// Server.

#include <QtCore/QString>

#include <functional>
#include <memory>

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
class TStepProgress
{
public:
    using TLogProc = std::function<void(const QString &Line)>;
    TStepProgress(const QString &Caption, int Maximum, TLogProc Log);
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

private:
    std::shared_ptr<IProgressBarIndicator> bar_;
    std::shared_ptr<IProgressBarIndicator> hidden_;
    TLogProc log_;
    int position_ = 0;
};
