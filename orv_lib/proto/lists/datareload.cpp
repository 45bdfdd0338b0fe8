/*
 * Counts down the reload intervals of the registered lists and asks each list to reload when its
 * time has run out. Registering and unregistering change a string list of keys with one entry
 * object per key, and the timer is started or stopped to match. Each tick works through a copy of
 * the keys, because a reload can change the registrations while the tick is running.
 */
#include "orv_lib/proto/lists/datareload.h"

#include "orv_lib/common/lists/lists.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QTimer>

#include <utility>

namespace datareload_cpp {
constexpr int TimerInterval = 5000;
TReloadDataList *instance = nullptr;

// A negative interval counts as 0; converted directly to unsigned it would become a wait of many
// years.
quint32 seconds(int interval) { return quint32(qMax(0, interval)); }
} // namespace datareload_cpp

TReloadDataList::TReloadDataList()
    : items_(TIdxStringList::CreateOwning(true)), timer_(new QTimer), tickSeconds_(datareload_cpp::TimerInterval / 1000)
{
    timer_->setInterval(datareload_cpp::TimerInterval);
    connect(timer_, &QTimer::timeout, this, &TReloadDataList::Tick);
}

TReloadDataList::~TReloadDataList()
{
    delete timer_;
    delete items_;
}

int TReloadDataList::Count() const { return items_->Count(); }

TReloadInfo *TReloadDataList::Find(const QString &Key) const
{
    const int i = items_->IndexOf(Key);
    return i < 0 ? nullptr : static_cast<TReloadInfo *>(items_->GetObjectAt(i));
}

void TReloadDataList::RegisterList(IReloadableList *List)
{
    if (!List)
        return;
    const QString key = List->GetReloadKey();
    const int i = items_->IndexOf(key);
    if (List->GetReloadEnabled()) {
        TReloadInfo *info = i < 0 ? nullptr : static_cast<TReloadInfo *>(items_->GetObjectAt(i));
        if (!info) {
            info = new TReloadInfo(List);
            items_->AddEntry(key, info);
        }
        // Registering a key again keeps its entry and starts the full wait anew.
        info->Countdown = datareload_cpp::seconds(List->GetReloadInterval());
    } else if (i >= 0)
        items_->Delete(i);
    updateTimer();
}

void TReloadDataList::UnregisterList(IReloadableList *List)
{
    if (!List)
        return;
    const int i = items_->IndexOf(List->GetReloadKey());
    if (i >= 0)
        items_->Delete(i);
    updateTimer();
}

void TReloadDataList::Tick()
{
    timer_->stop();
    // Runs on every way out, an exception from a reload included, and starts the timer again
    // unless no list is left.
    auto restart = OnScopeExit([this] { updateTimer(); });
    const quint32 tick = quint32(tickSeconds_);
    // A reload may register or unregister lists (its own among them): the
    // lists of the tick are those registered when it began, each found
    // again by its key.
    QStringList keys;
    for (int i = 0; i < items_->Count(); ++i)
        keys << items_->Strings(i);
    for (const QString &key : std::as_const(keys)) {
        TReloadInfo *info = Find(key);
        if (!info)
            continue;
        IReloadableList *list = info->List;
        const quint32 interval = datareload_cpp::seconds(list->GetReloadInterval());
        if (list->TakeSearchChanged()) {
            info->Countdown = interval;
            continue;
        }
        // An interval shortened since the last tick takes effect at once, but this tick is not yet
        // subtracted from it.
        if (interval < info->Countdown) {
            info->Countdown = interval;
            continue;
        }
        // The comparison keeps the unsigned value from wrapping below 0. An interval of 12 goes
        // 12, 7, 2, 0, so the reload comes at the third tick. A list that could not reload stays
        // at 0 and is asked again at the next tick.
        info->Countdown = info->Countdown < tick ? 0 : info->Countdown - tick;
        if (info->Countdown != 0 || !list->GetReloadEnabled())
            continue;
        // The reload may have removed the entry, so info is not used after it and the key is
        // looked up again.
        if (list->ReloadNow())
            if (TReloadInfo *still = Find(key))
                still->Countdown = interval;
    }
}

void TReloadDataList::updateTimer()
{
    // A running timer is left alone, since starting it again would push the next tick back with
    // each registration.
    if (items_->Count() == 0)
        timer_->stop();
    else if (!timer_->isActive())
        timer_->start();
}

TReloadDataList *GetReloadDataList()
{
    if (!datareload_cpp::instance)
        datareload_cpp::instance = new TReloadDataList;
    return datareload_cpp::instance;
}

void FreeReloadDataList() { delete std::exchange(datareload_cpp::instance, nullptr); }
