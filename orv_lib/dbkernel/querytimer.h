#pragma once
// The process-wide timing counters the hooked queries call around every
// open and execution (class name + "_open" / "_exec").  Start and Stop
// record nothing for now: the counters stay empty.

#include "orv_lib/platform/rtl/sysutils.h"

class TKrnTimer : public TObject
{
public:
    void Start(const QString &name);
    void Stop(const QString &name);
};

// The process's timer, created on first use.
TKrnTimer &GetTimer();
