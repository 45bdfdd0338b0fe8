/*
 * Timing counters live as objects attached to the names in one sorted, owning list, so lookup by
 * name, by position and the totals all work on the same storage. Asking for an unknown name adds a
 * counter, while asking by position only reads. GetTimer hands out the single timer and is also
 * the place where a waiting spy window hook runs.
 */
#include "orv_lib/dbkernel/trace/querytimer.h"

TKrnTimer::TKrnTimer() : counters_(true)
{
    counters_.SetSorted(true);
    // The monotonic clock counts nanoseconds.
    frequencyPerMs_ = 1000000;
}

TKrnTimer::~TKrnTimer() = default;

void TKrnTimer::Start(const QString &) {}
void TKrnTimer::Stop(const QString &) {}

TKrnCounter *TKrnTimer::Counters(const QString &name)
{
    int i = 0;
    if (counters_.Find(name, i))
        return static_cast<TKrnCounter *>(counters_.Objects(i));
    auto *c = new TKrnCounter(this);
    counters_.AddObject(name, c);
    return c;
}

TKrnCounter *TKrnTimer::Counters(int index) { return static_cast<TKrnCounter *>(counters_.Objects(index)); }

TKrnCounter *TKrnTimer::Counters(const QVariant &index)
{
    switch (index.typeId()) {
    case QMetaType::QString:
        return Counters(index.toString());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Counters(index.toInt());
    default:
        throw Exception(QStringLiteral("__TTimer.Counters[vIndex]: Invalid index type"));
    }
}

void TKrnTimer::Clear()
{
    // The stack holds bare pointers to counters the list owns, so it is emptied before they are
    // freed.
    stack_.clear();
    counters_.Clear();
}

qint64 TKrnTimer::TotalTime() const
{
    qint64 sum = 0;
    for (int i = 0; i < counters_.Count(); ++i)
        sum += static_cast<const TKrnCounter *>(counters_.Objects(i))->Total;
    return sum;
}

namespace querytimer_cpp {

struct SpyHook {
    TSpyWindowHook hook;
    bool ran = false;
};

SpyHook &spyHook()
{
    static SpyHook h;
    return h;
}

} // namespace querytimer_cpp

TKrnTimer &GetTimer()
{
    static TKrnTimer timer;
    querytimer_cpp::SpyHook &h = querytimer_cpp::spyHook();
    if (h.hook && !h.ran) {
        // Set before the call, so a hook that itself calls GetTimer does not run again.
        h.ran = true;
        h.hook();
    }
    return timer;
}

void SetSpyWindowHook(const TSpyWindowHook &hook)
{
    querytimer_cpp::spyHook().hook = hook;
    querytimer_cpp::spyHook().ran = false;
}
