#pragma once
// The key pool: hands out new key values one at a time while reserving them
// in the database in blocks.  A lone request reserves one id; requests in
// quick succession (less than BurstWindow apart) reserve growing blocks of
// 5, 10, 50 and then 100 ids.  Ids left in a block after a pause are still
// handed out before the next reservation.

#include "orv_lib/platform/rtl/classes.h"

#include <functional>

// Reserves Count consecutive new ids for a generator and returns the first
// (the database access object supplies it).  SecondName is always empty.
using TIDPoolFetchEvent = std::function<int(const QString &keyName, const QString &secondName, int count)>;
// A monotonic millisecond clock.
using TIDPoolTickSource = std::function<qint64()>;

class TIDPoolInfo : public TObject
{
public:
    QString Name;
    int CallCount = 0;
    int BlockSize = 0;
    int Current = 0; // the last id handed out
    int Last = 0;    // the last id of the reserved block
    qint64 LastTick = 0;
};

class TIDPoolList : public TObject
{
public:
    static constexpr int BurstWindow = 1000; // ms

    // tickSource defaults to the system's monotonic clock.
    explicit TIDPoolList(TIDPoolFetchEvent fetch, TIDPoolTickSource tickSource = {});
    ~TIDPoolList() override;

    // Shift 1: the next id of the generator's pool.  Any other Shift >= 0:
    // Fetch(Name, "", Shift), outside the pools.  Shift < 0 raises
    // "GetID: Shift cannot be less than 0".  A failing Fetch raises through
    // and leaves the pool's ids as they were.
    int GetID(const QString &name, int shift = 1);
    // Forgets the named pool (its unused ids are lost); an empty name drops
    // every pool.
    void ResetPool(const QString &name);

    // The pool of a generator (letter case ignored), or nullptr.
    const TIDPoolInfo *Pool(const QString &name) const;
    int PoolCount() const { return Pools.Count(); }

    TIDPoolFetchEvent Fetch;

private:
    qint64 Tick() const;

    TStringList Pools{true}; // generator names with their owned TIDPoolInfo
    TIDPoolTickSource tickSource_;
};
