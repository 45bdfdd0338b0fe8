// Change log of a cached data set and the writing of its changes.
#include "dbcache.h"

TUpdateKind TDBCache::UpdateKindOf() const
{
    return ukModify;
}

void TDBCache::ApplyUpdates(bool inOuterTransaction)
{
    (void)inOuterTransaction;
}
