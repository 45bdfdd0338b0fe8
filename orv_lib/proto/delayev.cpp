/*
 * Runs one callback after a delay, waited out by a clock that is either a Qt timer or handed in by
 * the owner. Both schedule calls store interval, callback and data and then start the clock; when
 * it runs out, due passes control to the virtual Fire, which calls back with the busy flag raised.
 */
#include "delayev.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"

TTimerDelayClock::TTimerDelayClock()
{
    timer_.setSingleShot(true);
    // With the timer as context object the connection ends with it, so the lambda cannot run on a
    // destroyed clock.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
        if (due_)
            due_();
    });
}

void TTimerDelayClock::Start(int Interval, std::function<void()> Due)
{
    due_ = std::move(Due);
    timer_.start(Interval);
}

TDelayEvent::TDelayEvent(QObject *owner, std::unique_ptr<IDelayClock> clock)
    : TComponent(owner), clock_(clock ? std::move(clock) : std::make_unique<TTimerDelayClock>())
{
}

void TDelayEvent::start()
{
    clock_->Start(interval_, [this] { due(); });
}

void TDelayEvent::due()
{
    // A callback that raises on a timer tick is the application's to show:
    // nothing may leave an event handler.
    try {
        Fire(this);
    } catch (const std::exception &e) {
        ShowAppError(e);
    }
}

void TDelayEvent::SetEnabled(bool Value)
{
    if (Value)
        start();
    else
        clock_->Stop();
}

void TDelayEvent::SetInterval(int Value)
{
    interval_ = Value;
    if (clock_->Active())
        start();
}

bool TDelayEvent::Schedule(TObject *Data, int Interval, const TNotifyEvent &Callback)
{
    if (busy_)
        return false;
    clock_->Stop();
    interval_ = Interval;
    onNotify_ = Callback;
    data_ = Data;
    start();
    return true;
}

bool TDelayEvent::ScheduleDataSet(TDataSet *DataSet, int Interval, const TDataSetCallback &Callback)
{
    if (busy_)
        return false;
    clock_->Stop();
    interval_ = Interval;
    onDataSet_ = Callback;
    data_ = DataSet;
    start();
    return true;
}

// Calls Fire directly and not through due, so an exception from the callback reaches the caller.
void TDelayEvent::FireNow()
{
    if (clock_->Active())
        Fire(this);
}

void TDelayEvent::Fire(TObject *)
{
    clock_->Stop();
    busy_ = true;
    {
        const auto cleanUp = OnScopeExit([&] { busy_ = false; });
        if (onNotify_) {
            onNotify_(data_);
        } else if (onDataSet_) {
            // The cast gives nullptr both for no data and for another type; only the second case
            // raises.
            auto *ds = dynamic_cast<TDataSet *>(data_);
            if (data_ && !ds)
                throw EInvalidCast(QStringLiteral("Invalid class typecast"));
            onDataSet_(ds);
        }
    }
}
