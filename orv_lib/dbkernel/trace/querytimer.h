#pragma once
// The process-wide timing counters the hooked queries call around every
// open and execution (class name + "_open" / "_exec").  Start and Stop
// record nothing for now: the counters stay empty unless code fills them.
//
// Time values are integers in units of 10 microseconds (hundredths of a
// millisecond).

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>
#include <QtCore/QVariant>

#include <functional>

class TKrnTimer;

// One named counter: the sum of the measured intervals, their number and
// the longest one.
class TKrnCounter : public TObject
{
public:
    explicit TKrnCounter(TKrnTimer *owner) : owner_(owner) {}
    qint64 Total = 0;
    int Count = 0;
    qint64 Max = 0;
    TKrnTimer *Owner() const { return owner_; }
    // Total / Count, 0 when nothing was measured.
    double Average() const { return Count == 0 ? 0.0 : double(Total) / Count; }

private:
    TKrnTimer *owner_;
};

class TKrnTimer : public TObject
{
public:
    TKrnTimer();
    ~TKrnTimer() override;

    void Start(const QString &name);
    void Stop(const QString &name);

    // The counter of that name (case ignored), created when missing.
    TKrnCounter *Counters(const QString &name);
    // The counter at that position of the list sorted by name
    // (EListError when out of range).
    TKrnCounter *Counters(int index);
    // A string or an integer index as above; any other kind raises
    // "__TTimer.Counters[vIndex]: Invalid index type".
    TKrnCounter *Counters(const QVariant &index);
    QString CounterName(int index) const { return counters_.Strings(index); }
    int Count() const { return counters_.Count(); }
    // Frees every counter and empties the stack of started counters.
    void Clear();
    // The sum of Total over all counters.
    qint64 TotalTime() const;
    // Counters started and not yet stopped.
    const QList<TKrnCounter *> &Stack() const { return stack_; }
    // Ticks of the performance counter per millisecond.
    qint64 FrequencyPerMs() const { return frequencyPerMs_; }

private:
    TStringList counters_;
    QList<TKrnCounter *> stack_;
    qint64 frequencyPerMs_;
};

// The process's timer, created on first use.  The first call after a spy
// window hook is installed runs that hook once (the window is made with the
// timer, hidden).
TKrnTimer &GetTimer();
// Installed by the kernel's window library (InstallSpyWindowHook), since
// this library has no windows; nullptr removes it.
using TSpyWindowHook = std::function<void()>;
void SetSpyWindowHook(const TSpyWindowHook &hook);
