#include "orv_lib/dbkernel/request/cachedrequest.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QVariant>

namespace cachedrequest_cpp {

const char *const kSysName = "LocalCacheSys";
const char *const kSysFolder = "orvCacheFolder";

// The alias as a file name (upper-cased): the name itself when it is plain; otherwise
// the unsafe characters become "_" and a digest of the alias keeps two
// aliases apart.
QString dataFileName(const QString &alias)
{
    QString safe;
    // Aliases compare ignoring case, so their files do too.
    bool changed = false;
    for (QChar c : alias.toUpper()) {
        const bool ok = (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_' || c == u'-' || c == u'#' || c == u' ';
        safe += ok ? c : QChar(u'_');
        changed = changed || !ok;
    }
    if (changed)
        safe += QLatin1Char('_') + QString::fromLatin1(
                                       QCryptographicHash::hash(alias.toUpper().toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    return safe + QStringLiteral(".dat");
}

int findAlias(TClientDataSet *sys, const QString &alias)
{
    TField *name = sys->FieldByName(QStringLiteral("ALIAS"));
    for (sys->First(); !sys->Eof(); sys->Next())
        if (name->AsString().compare(alias, Qt::CaseInsensitive) == 0)
            return sys->FieldByName(QStringLiteral("VERSION"))->AsInteger();
    return -1;
}

void setVersion(TClientDataSet *sys, const QString &alias, int version)
{
    if (findAlias(sys, alias) < 0) {
        sys->Append();
        sys->FieldByName(QStringLiteral("ALIAS"))->SetAsString(alias);
    } else {
        sys->Edit();
    }
    sys->FieldByName(QStringLiteral("VERSION"))->SetAsInteger(version);
    sys->Post();
}

void createEmptySys(TClientDataSet *sys)
{
    sys->Close();
    sys->FieldDefs().Clear();
    // Wider than the names in use, so that no alias is cut and mistaken
    // for another.
    sys->FieldDefs().Add(QStringLiteral("ALIAS"), ftString, 100);
    sys->FieldDefs().Add(QStringLiteral("VERSION"), ftInteger);
    sys->CreateDataSet();
    sys->SetLogChanges(false);
}

} // namespace cachedrequest_cpp

QString RequestCacheFolder(const TDBAccess *access)
{
    QString folder = access->CacheFolder;
    if (folder.isEmpty())
        folder = orvwin::LocalPath(GetLocalCachePathFor(access->GetServerName(), access->GetDatabaseName()));
    QDir().mkpath(folder);
    folder = QDir(folder).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

int ServerCacheVersion(TDBAccess *access, const QString &alias, bool *created)
{
    if (created)
        *created = false;
    TLightQuery q;
    q.SetAccess(access);
    q.ParamCheck = false;
    q.MacroCheck = false;
    TRunCache *cache = access->RunCache();
    std::optional<TRunCache::TCacheRow> row = cache ? cache->CacheVersion(alias) : std::nullopt;
    if (!row) {
        q.SetSQL(QStringLiteral("select VERSION from CACHESYS where Upper(ALIAS) = Upper(%1)").arg(SqlStr(alias)));
        q.Open();
        row = TRunCache::TCacheRow{!q.IsEmpty(), 0};
        if (row->Exists)
            row->Version = q.FieldByName(QStringLiteral("VERSION"))->AsInteger();
        q.Close();
        if (cache)
            cache->SetCacheVersion(alias, row->Exists, row->Version);
    }
    const bool exists = row->Exists;
    const int version = row->Version;
    if (version != 0)
        return version;
    // No row: the alias starts at 1.  A row at 0 (never matched by a local
    // copy) is set to 1 rather than doubled.
    if (!exists)
        q.SetSQL(QStringLiteral("insert into CACHESYS(ALIAS,VERSION)\r\nvalues(%1,1)").arg(SqlStr(alias)));
    else
        q.SetSQL(QStringLiteral("update CACHESYS set VERSION=1\r\nwhere Upper(ALIAS) = Upper(%1)").arg(SqlStr(alias)));
    {
        const TRunCache::TOwnWrite own(cache);
        q.ExecSQL();
    }
    if (cache)
        cache->SetCacheVersion(alias, true, 1);
    if (created)
        *created = true;
    return 1;
}

TClientDataSet *LocalCacheSys(TDBAccess *access)
{
    using namespace cachedrequest_cpp;
    const QString folder = RequestCacheFolder(access);
    auto *sys = access->findChild<TClientDataSet *>(QString::fromLatin1(kSysName), Qt::FindDirectChildrenOnly);
    if (sys && sys->property(kSysFolder).toString() == folder && sys->Active())
        return sys;
    if (!sys) {
        sys = new TClientDataSet(access);
        sys->setObjectName(QString::fromLatin1(kSysName));
    }
    sys->setProperty(kSysFolder, folder);
    const QString file = folder + QStringLiteral("cache.dat");
    bool loaded = false;
    if (QFileInfo::exists(file)) {
        try {
            sys->Close();
            sys->LoadFromFile(file);
            sys->SetLogChanges(false);
            loaded = sys->FindField(QStringLiteral("ALIAS")) && sys->FindField(QStringLiteral("VERSION"));
        } catch (const std::exception &) {
            loaded = false;
        }
    }
    if (!loaded)
        createEmptySys(sys);
    return sys;
}

TCachedRequestStats &CachedRequestStats()
{
    static TCachedRequestStats stats;
    return stats;
}

bool LoadCachedData(TDBAccess *access, const QString &alias, TClientDataSet *target,
                    const std::function<void()> &loadFromServer)
{
    using namespace cachedrequest_cpp;
    const QString folder = RequestCacheFolder(access);
    const QString sysFile = folder + QStringLiteral("cache.dat");
    const QString dataFile = folder + dataFileName(alias);
    bool created = false;
    const int serverVersion = ServerCacheVersion(access, alias, &created);
    TClientDataSet *sys = LocalCacheSys(access);
    int localVersion = findAlias(sys, alias);
    if (localVersion < 0) {
        // 0 never matches a server version: an old file left without its
        // row in cache.dat is not trusted.
        setVersion(sys, alias, 0);
        localVersion = 0;
    }
    // A version the server only now started belongs to another history of
    // the database (made again, restored): no local copy is trusted then.
    if (!created && localVersion != 0 && localVersion == serverVersion && QFileInfo::exists(dataFile)) {
        try {
            target->LoadFromFile(dataFile);
            target->SetLogChanges(false);
            ++CachedRequestStats().LocalLoads;
            return true;
        } catch (const std::exception &) {
            // An unreadable copy is discarded and read again from the server.
            QFile::remove(dataFile);
        }
    }
    loadFromServer();
    ++CachedRequestStats().ServerLoads;
    bool saved = false;
    try {
        target->SaveToFile(dataFile);
        saved = true;
    } catch (const std::exception &) {
        QFile::remove(dataFile);
    }
    // The version is recorded only for a copy that was written, so that a
    // stale file is never taken for the new one.
    setVersion(sys, alias, saved ? serverVersion : 0);
    try {
        sys->SaveToFile(sysFile);
    } catch (const std::exception &) {
    }
    return false;
}

bool LoadCachedRequest(TDBRequest *request, TDBCache *cache, const std::function<void()> &loadFromServer)
{
    cache->CloseCache();
    const bool local = LoadCachedData(request->DBAccess(), request->CacheAlias, cache, loadFromServer);
    if (!local)
        return false;
    cache->UpdateIdField.clear();
    const int n = cache->FieldDefs().Count();
    if (n > 0 && cache->FieldDefs().Items(n - 1).Name.startsWith(QLatin1String("UPDATE_ID"), Qt::CaseInsensitive)) {
        cache->UpdateIdField = cache->FieldDefs().Items(n - 1).Name;
        if (TField *f = cache->FindField(cache->UpdateIdField))
            f->SetVisible(false);
    }
    cache->RegisterInAccess();
    cache->First();
    cache->InstallDispatchers(true);
    cache->DoAfterLoad();
    return true;
}
