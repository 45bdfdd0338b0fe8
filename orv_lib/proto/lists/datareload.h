#pragma once
// The deferred reload of list windows: one process-wide timer (5 seconds)
// counts down the reload interval of every list that asked for periodic
// reloads and reloads it when its time has run out, but only when the list
// can be reloaded then (shown in the active window, not busy); a list that
// cannot is tried again at the next tick.  Typing into a list's search
// panel restarts its wait.  The timer runs only while lists are registered
// and belongs to the user-interface thread.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QString>

class QTimer;
class TIdxStringList;

// What a list window answers to the reload timer.
class IReloadableList
{
public:
    virtual ~IReloadableList() = default;
    // A key unique to this list, the same for its whole life.
    virtual QString GetReloadKey() = 0;
    // The list wants periodic reloads now.
    virtual bool GetReloadEnabled() = 0;
    // The reload interval in seconds.
    virtual int GetReloadInterval() = 0;
    // Reloads when the list can be reloaded now; true when it did.
    virtual bool ReloadNow() = 0;
    // True when the search text changed since the last call; the call
    // clears the mark.
    virtual bool TakeSearchChanged() = 0;
};

// One registered list: the seconds left until its next reload.
class TReloadInfo : public TObject
{
public:
    explicit TReloadInfo(IReloadableList *List) : List(List) {}
    quint32 Countdown = 0;
    // Not owned: the list unregisters itself before it goes.
    IReloadableList *List;
};

class TReloadDataList : public TComponent
{
    Q_OBJECT
public:
    TReloadDataList();
    ~TReloadDataList() override;

    // After a list has loaded its search settings: adds it (reload on) with
    // its full interval, or drops it (reload off).
    void RegisterList(IReloadableList *List);
    // When a list that made its reload key goes.
    void UnregisterList(IReloadableList *List);
    // One tick of the timer; the timer calls it, and so may anyone who
    // wants a tick now.  An exception of a list's reload ends the tick (the
    // later lists wait for the next one) and leaves it, the timer running
    // again.
    void Tick();

    int Count() const;
    // The entry of a reload key; nullptr when it is not registered.
    TReloadInfo *Find(const QString &Key) const;
    QTimer *Timer() const { return timer_; }
    // The timer's interval in whole seconds (5).
    int TickSeconds() const { return tickSeconds_; }

private:
    void updateTimer();
    TIdxStringList *items_;
    QTimer *timer_;
    int tickSeconds_;
};

// The process-wide reload list, made on first use.
TReloadDataList *GetReloadDataList();
// Frees it at the end of the program (a later call makes a new one).
void FreeReloadDataList();
