// Calculated lookup fields of a cached data set.
#include "dbcache.h"

void TDBCache::AttachCalcLookups() {}

void TDBCache::RecomputeCalcLookups() {}
