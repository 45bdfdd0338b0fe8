#pragma once
// A one-shot timer that runs a callback once, a given time after the last
// request, with an object handed along: it collapses bursts of events
// (typing, a moving record pointer) into one reaction.  A request made
// while an earlier one waits replaces it and starts the delay again; a
// request made while the callback runs is refused.  Main thread only.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QTimer>

#include <functional>
#include <memory>

class TDataSet;

// A data object that is not a data set, handed to a data-set callback.
ORV_DECLARE_EXCEPTION(EInvalidCast, Exception);

// The time a delayed event waits by: one pending call of Due, Interval
// milliseconds after Start; a new Start replaces the waiting one.  The
// real clock is a single-shot timer of the event loop; a clock of one's own
// (a test's, moved on by hand) may stand in for it.
class IDelayClock
{
public:
    virtual ~IDelayClock() = default;
    virtual void Start(int Interval, std::function<void()> Due) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
};

class TTimerDelayClock : public IDelayClock
{
public:
    TTimerDelayClock();
    void Start(int Interval, std::function<void()> Due) override;
    void Stop() override { timer_.stop(); }
    bool Active() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> due_;
};

class TDelayEvent : public TComponent
{
    Q_OBJECT
public:
    using TDataSetCallback = std::function<void(TDataSet *DataSet)>;

    // Created idle (not Enabled), on the real clock unless given another.
    explicit TDelayEvent(QObject *owner = nullptr, std::unique_ptr<IDelayClock> clock = nullptr);
    QString ClassName() const override { return QStringLiteral("TDelayEvent"); }

    // False, and nothing changed, while the callback runs.  Otherwise the
    // waiting request (if any) is replaced: the delay (milliseconds) starts
    // again with this callback and data object.  The data object is not
    // owned.
    bool Schedule(TObject *Data, int Interval, const TNotifyEvent &Callback);
    // The same with a data-set callback (the data object must then be a
    // TDataSet or nullptr; another object raises EInvalidCast when the
    // callback is due).
    bool ScheduleDataSet(TDataSet *DataSet, int Interval, const TDataSetCallback &Callback);
    // Runs a waiting request at once; nothing when none waits.
    void FireNow();
    // Runs the waiting request: the timer stops, the busy flag is set, the
    // notify callback (or else the data-set callback) runs, and the busy
    // flag is cleared also when the callback raises (the exception goes
    // on; on a timer tick to the event sink's ShowError of the application
    // factory).  A descendant may override it; the timer calls the
    // override.
    virtual void Fire(TObject *Sender);

    // A request waits.
    bool Enabled() const { return clock_->Active(); }
    void SetEnabled(bool Value);
    int Interval() const { return interval_; }
    // A waiting request starts its delay again with the new interval.
    void SetInterval(int Value);
    // The callback runs.
    bool Busy() const { return busy_; }
    TObject *Data() const { return data_; }

private:
    void start();
    void due();
    std::unique_ptr<IDelayClock> clock_;
    int interval_ = 0;
    TObject *data_ = nullptr;
    bool busy_ = false;
    TNotifyEvent onNotify_;
    TDataSetCallback onDataSet_;
};
