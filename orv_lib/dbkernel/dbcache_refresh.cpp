// Refresh of single records, propagation of saved changes between the
// open caches of an access, and the server checks.
#include "dbcache.h"

void TDBCache::PropagateChanges() {}
