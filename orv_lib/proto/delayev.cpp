#include "delayev.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"

TDelayEvent::TDelayEvent(QObject *owner) : TComponent(owner)
{
    timer_.setSingleShot(true);
    // A callback that raises on a timer tick is the application's to show:
    // nothing may leave an event handler.
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        try {
            Fire(this);
        } catch (const std::exception &e) {
            if (const IAppEventPtr ev = TOrvAppComponentFactory::Instance().GetAppEvent())
                ev->ShowError(e);
        }
    });
}

void TDelayEvent::SetEnabled(bool Value)
{
    if (Value)
        timer_.start();
    else
        timer_.stop();
}

bool TDelayEvent::Schedule(TObject *Data, int Interval, const TNotifyEvent &Callback)
{
    if (busy_)
        return false;
    timer_.stop();
    timer_.setInterval(Interval);
    onNotify_ = Callback;
    data_ = Data;
    timer_.start();
    return true;
}

bool TDelayEvent::ScheduleDataSet(TDataSet *DataSet, int Interval, const TDataSetCallback &Callback)
{
    if (busy_)
        return false;
    timer_.stop();
    timer_.setInterval(Interval);
    onDataSet_ = Callback;
    data_ = DataSet;
    timer_.start();
    return true;
}

void TDelayEvent::FireNow()
{
    if (timer_.isActive())
        Fire(this);
}

void TDelayEvent::Fire(TObject *)
{
    timer_.stop();
    busy_ = true;
    {
        const auto cleanUp = OnScopeExit([&] { busy_ = false; });
        if (onNotify_) {
            onNotify_(data_);
        } else if (onDataSet_) {
            auto *ds = dynamic_cast<TDataSet *>(data_);
            if (data_ && !ds)
                throw EInvalidCast(QStringLiteral("Invalid class typecast"));
            onDataSet_(ds);
        }
    }
}
