/*
 * Serves single ids from per-generator blocks and sizes the next block by how quickly requests
 * follow each other. GetID first updates the pool's call count and block size, then takes an id
 * from the current block or fetches a new one. Time comes from Tick, which an injected clock can
 * replace.
 */
#include "orv_lib/common/data/idpool.h"

#include <QtCore/QDeadlineTimer>

#include <cstdlib>

TIDPoolList::TIDPoolList(TIDPoolFetchEvent fetch, TIDPoolTickSource tickSource)
    : Fetch(std::move(fetch)), tickSource_(std::move(tickSource))
{
}

TIDPoolList::~TIDPoolList() = default;

qint64 TIDPoolList::Tick() const
{
    if (tickSource_)
        return tickSource_();
    return QDeadlineTimer::current().deadline(); // monotonic milliseconds
}

const TIDPoolInfo *TIDPoolList::Pool(const QString &name) const
{
    const int i = Pools.IndexOf(name);
    return i < 0 ? nullptr : static_cast<TIDPoolInfo *>(Pools.Objects(i));
}

int TIDPoolList::GetID(const QString &name, int shift)
{
    if (shift < 0)
        throw Exception(QStringLiteral("GetID: Shift cannot be less than 0"));
    if (!Fetch)
        throw Exception(QStringLiteral("TIDPoolList.GetID : Fetch is not assigned"));
    if (shift != 1)
        return Fetch(name, QString(), shift);

    const qint64 now = Tick();
    auto *pool = const_cast<TIDPoolInfo *>(Pool(name));
    if (!pool) {
        pool = new TIDPoolInfo;
        pool->Name = name;
        pool->CallCount = 1;
        pool->BlockSize = 1;
        Pools.AddObject(name, pool);
    } else if (std::llabs(now - pool->LastTick) < BurstWindow) {
        // The size set here applies to the next fetch, not to the block in use. In an unbroken
        // burst, calls 1, 2, 7, 17 and 67 fetch 1, 5, 10, 50 and 100 ids.
        ++pool->CallCount;
        switch (pool->CallCount) {
        case 2:
            pool->BlockSize = 5;
            break;
        case 6:
            pool->BlockSize = 10;
            break;
        case 11:
            pool->BlockSize = 50;
            break;
        case 51:
            pool->BlockSize = 100;
            break;
        default:
            break;
        }
    } else {
        pool->CallCount = 1;
        pool->BlockSize = 1;
    }

    // A new pool has Current and Last both 0, so it goes straight to the fetch. If Fetch returns
    // 101 for a block of 5, Last becomes 105 and the next four calls need no fetch.
    if (pool->Current < pool->Last) {
        ++pool->Current;
    } else {
        const int first = Fetch(name, QString(), pool->BlockSize);
        pool->Current = first;
        pool->Last = first + pool->BlockSize - 1;
    }
    // Not reached when Fetch raises, so a failed call does not extend the burst.
    pool->LastTick = now;
    return pool->Current;
}

void TIDPoolList::ResetPool(const QString &name)
{
    if (name.isEmpty()) {
        Pools.Clear();
        return;
    }
    const int i = Pools.IndexOf(name);
    if (i >= 0)
        Pools.Delete(i);
}
