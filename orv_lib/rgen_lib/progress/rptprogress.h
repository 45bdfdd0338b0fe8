#pragma once
// The progress of long report work (generating, processing, exporting, a
// batch): the work calls Step once per unit done; every StepSize-th call
// moves the gauge, lets the windows handle pending events and raises
// EBreakException once the user cancelled.  The core runs with a progress
// without window; the window library installs the factories of the
// progress windows (the wait window with its cancel button and the small
// bar of report runs).

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class QObject;

// A run ended by the user's cancel; raised with an empty message.
class EBreakException : public Exception
{
public:
    EBreakException() : Exception(QString()) {}
    QString ClassName() const override { return QStringLiteral("EBreakException"); }
    [[noreturn]] void Raise() const override { throw *this; }
    Exception *Clone() const override { return new EBreakException(*this); }
};

// The progress that report work steps.
class IRptProgress
{
public:
    virtual ~IRptProgress() = default;
    // Gauge at 0 of Max.
    virtual void Reset(int Max) = 0;
    // The text line.
    virtual void SetMessage(const QString &Text) = 0;
    // One unit of work done; may raise EBreakException.
    virtual void Step() = 0;
    virtual bool IsCancelled() const = 0;
    // The user's cancel.
    virtual void Cancel() = 0;
    // Shows or hides the window (nothing without one).
    virtual void SetVisible(bool Visible) = 0;
    virtual int Position() const = 0;
    virtual int Maximum() const = 0;
};

// The counting of Step shared by every progress: when Counter has reached
// StepSize the gauge moves by StepSize, Counter starts again, pending
// events run, a cancel raises EBreakException and the window repaints;
// then Counter grows by one.  So the gauge moves at the 11th, 21st ... call
// and a cancel is noticed only at those calls; once cancelled every later
// checking call raises again.
class TRptStepProgress : public IRptProgress
{
public:
    int StepSize = 10;
    int Counter = 0;
    bool Cancelled = false;

    void Step() override;
    bool IsCancelled() const override { return Cancelled; }
    void Cancel() override { Cancelled = true; }

protected:
    // The gauge moves on by Delta.
    virtual void Advance(int Delta) = 0;
    virtual void ProcessMessages() {}
    virtual void RepaintNow() {}
};

// The progress of work without windows: it counts and keeps the text.
class TRptCountingProgress : public TRptStepProgress
{
public:
    void Reset(int Max) override;
    void SetMessage(const QString &Text) override { Message = Text; }
    void SetVisible(bool Visible) override { Shown = Visible; }
    int Position() const override { return position_; }
    int Maximum() const override { return max_; }

    QString Message;
    bool Shown = false;

protected:
    void Advance(int Delta) override;

private:
    int position_ = 0;
    int max_ = 100;
};

// The small bar of report runs: SetProgress puts the bar at position of
// max (see ScaledProgress).
class IRptBarProgress
{
public:
    virtual ~IRptBarProgress() = default;
    virtual void SetProgress(qint64 Position, qint64 Max) = 0;
    virtual void SetVisible(bool Visible) = 0;
    virtual int Position() const = 0;
    virtual int Maximum() const = 0;
};

// The bar's position for position of max on a bar as wide as width (whose
// maximum is its width): position x width / max, 0 when max <= 0, kept
// within 0 and width.
int ScaledProgress(qint64 Position, qint64 Max, int Width);

// The bar without window, 100 units wide.
class TRptCountingBar : public IRptBarProgress
{
public:
    void SetProgress(qint64 Position, qint64 Max) override;
    void SetVisible(bool Visible) override { Shown = Visible; }
    int Position() const override { return position_; }
    int Maximum() const override { return Width; }

    int Width = 100;
    bool Shown = false;

private:
    int position_ = 0;
};

using TRptProgressFactory = std::function<std::unique_ptr<IRptProgress>(QObject *Owner)>;
using TRptBarProgressFactory = std::function<std::unique_ptr<IRptBarProgress>()>;

// Installed by the window library; none resets to the progress without
// window.
void SetRptProgressFactory(TRptProgressFactory Factory);
void SetRptBarProgressFactory(TRptBarProgressFactory Factory);
// A new progress (owned by the caller, not shown): the installed window, or
// a counting progress without window.
std::unique_ptr<IRptProgress> CreateRptProgress(QObject *Owner = nullptr);
std::unique_ptr<IRptBarProgress> CreateRptBarProgress();
