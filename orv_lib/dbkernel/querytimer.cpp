/*
 * Supplies one process-wide timer whose Start and Stop do nothing.
 */
#include "querytimer.h"

void TKrnTimer::Start(const QString &) {}
void TKrnTimer::Stop(const QString &) {}

TKrnTimer &GetTimer()
{
    static TKrnTimer timer;
    return timer;
}
