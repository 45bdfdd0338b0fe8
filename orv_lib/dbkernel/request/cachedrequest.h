#pragma once
// Cached requests: the result of a request with Cached and CacheAlias set is
// kept in a local copy file in the cache folder of its server and database,
// and served from there as long as the server's CACHESYS version of the
// alias is the version the copy was made at.
//
// Files in the folder: "cache.dat" (ALIAS, VERSION: the version of every
// local copy, held open for the process in a data set owned by the access)
// and <alias>.dat (the copy itself).  Both use the client data set's own
// binary format.  A copy is served only while the alias's CACHESYS row
// holds the version it was made at; an alias whose row had to be created
// is read from the server whatever the local files say.

#include <QtCore/QString>

#include <functional>

class TClientDataSet;
class TDBAccess;
class TDBCache;
class TDBRequest;

// The folder of the local copies, with a trailing separator: the access's
// CacheFolder when set, else the program environment's folder of the
// access's server and database.  Created when missing.
QString RequestCacheFolder(const TDBAccess *access);

// The CACHESYS version of an alias; an alias without a row gets one with
// version 1 (created tells so).
int ServerCacheVersion(TDBAccess *access, const QString &alias, bool *created = nullptr);

// The access's local copy of the cache-system table (ALIAS, VERSION), read
// from "cache.dat" of the folder on first use (created empty when the file
// is missing or unreadable) and kept for the process.
TClientDataSet *LocalCacheSys(TDBAccess *access);

// Counters of the process, for measurements and checks: loads served from
// a local copy and loads that read the server.
struct TCachedRequestStats {
    int LocalLoads = 0;
    int ServerLoads = 0;
};
TCachedRequestStats &CachedRequestStats();

// Fills `target` for the alias: from its local copy when that copy's
// version equals the server's, else through loadFromServer (which fills
// target), after which the copy and "cache.dat" are written (a failure to
// write is ignored).  An unreadable copy counts as absent.  Returns true
// when the local copy served.
bool LoadCachedData(TDBAccess *access, const QString &alias, TClientDataSet *target,
                    const std::function<void()> &loadFromServer);

// The cache side of a cached request: loads the cache through
// LoadCachedData and, when the copy served, restores the hidden change-log
// column and runs the cache's after-load steps.
bool LoadCachedRequest(TDBRequest *request, TDBCache *cache, const std::function<void()> &loadFromServer);
