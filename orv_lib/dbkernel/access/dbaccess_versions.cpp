// Module versions (VERSION), cache versions (CACHESYS), the version check of
// the connect, the start of the database upgrade program and the kernel's
// own upgrade steps.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/runcache.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QCoreApplication>

#include <climits>
#include <optional>

namespace dbaccess_versions_cpp {

TDBAccess::TStartProgramHook &startHook()
{
    static TDBAccess::TStartProgramHook h;
    return h;
}

QString textOr(const QString &text, const char *fallback)
{
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

struct TTempQuery
{
    TLightQuery q;
    explicit TTempQuery(TDBAccess *a)
    {
        q.SetAccess(a);
        q.MacroCheck = false;
    }
};

void incCacheVersion(TDBAccess *access, const QString &aliases, QStringList writes);

} // namespace dbaccess_versions_cpp

int &TDBAccess::KernelVersionCap()
{
    static int cap = INT_MAX;
    return cap;
}

void TDBAccess::SetStartProgramHook(const TStartProgramHook &hook) { dbaccess_versions_cpp::startHook() = hook; }

void TDBAccess::RegisterModuleVersion(const QString &name, int version)
{
    for (int i = 0; i < ModuleVersions.Count(); ++i)
        if (ModuleVersions.Names(i).compare(name, Qt::CaseInsensitive) == 0)
            RaiseDBKernelError(QStringLiteral("Module version '%1' already registered.").arg(name));
    ModuleVersions.Add(name + QLatin1Char('=') + QString::number(version));
}

bool TDBAccess::CheckModuleVersions(bool warnOnly)
{
    dbaccess_versions_cpp::TTempQuery t(this);
    TLightQuery &q = t.q;
    q.SetSQL(QStringLiteral("select * from VERSION"));
    q.Open();
    if (OnVersionCheck && !OnVersionCheck(this))
        return true;
    const auto requiredOf = [&](const QString &module, bool &registered) {
        for (int i = 0; i < ModuleVersions.Count(); ++i)
            if (ModuleVersions.Names(i).compare(module, Qt::CaseInsensitive) == 0) {
                registered = true;
                return ModuleVersions.ValueFromIndex(i).trimmed().toInt();
            }
        registered = false;
        return 0;
    };
    const auto refreshDatabaseVersion = [&]() {
        bool reg = false;
        DatabaseVersion = requiredOf(QStringLiteral("DATABASE"), reg);
    };

    // A database newer than the program.
    QString message;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString module = q.FieldByName(QStringLiteral("MODULE"))->AsString().trimmed();
        const int stored = q.FieldByName(QStringLiteral("VERSION"))->AsInteger();
        if (module.compare(QLatin1String("DBKERNEL"), Qt::CaseInsensitive) == 0 && stored >= KernelVersionCap())
            continue;
        bool registered = false;
        const int required = requiredOf(module, registered);
        if (!registered || stored <= required)
            continue;
        if (!message.isEmpty())
            message += QStringLiteral("\r\n");
        if (!lccDbVersionMismatchFmt.isEmpty())
            message += FormatArgs(lccDbVersionMismatchFmt, {stored, QStringLiteral("\r\n")});
        else
            message += FormatArgs(QStringLiteral("Версия ядра базы данных (%d) не соответствует версии программы."),
                                  {stored});
    }
    if (!message.isEmpty() && !warnOnly) {
        ShowErrorMessage(message);
        Disconnect(false, false);
        TerminateApplication();
        return false;
    }
    if (warnOnly && !message.isEmpty()) {
        ShowWarningMessage(message);
        refreshDatabaseVersion();
        return GetConnected();
    }

    // A database older than the program.
    message.clear();
    bool outdated = false;
    for (int i = 0; i < ModuleVersions.Count(); ++i) {
        const QString module = ModuleVersions.Names(i);
        const int required = ModuleVersions.ValueFromIndex(i).trimmed().toInt();
        bool needs = true;
        bool found = false;
        for (q.First(); !q.Eof(); q.Next())
            if (q.FieldByName(QStringLiteral("MODULE"))->AsString().trimmed().compare(module, Qt::CaseInsensitive) ==
                0) {
                found = true;
                break;
            }
        if (found) {
            const int stored = q.FieldByName(QStringLiteral("VERSION"))->AsInteger();
            needs = stored < required;
            if (needs && module.compare(QLatin1String("DBKERNEL"), Qt::CaseInsensitive) == 0 &&
                UpgradeKernel(stored, required)) {
                needs = false;
                q.Close();
                q.Open();
            }
        }
        if (!needs)
            continue;
        outdated = true;
        if (!message.isEmpty())
            message += QLatin1Char('\n');
        if (module.toUpper() == QLatin1String("DATABASE")) {
            message += dbaccess_versions_cpp::textOr(lccDbNeedsUpgrade, "База данных требует обновления.");
        } else {
            if (message.isEmpty())
                message = QStringLiteral("Following modules must be upgraded:\n");
            message = QStringLiteral("%1Module %2 up to version %3.").arg(message, module, QString::number(required));
        }
    }
    if (outdated) {
        if (warnOnly) {
            ShowWarningMessage(message);
        } else if (!UpgradeProgram.isEmpty() && QFileInfo::exists(UpgradeProgram)) {
            if (AskYesNo(message + QLatin1Char('\n') +
                         dbaccess_versions_cpp::textOr(lccRunDbUpgradeQuestion, "Запустить программу обновления Базы данных?")))
                LaunchUpgradeProgram();
            else
                Disconnect(false, false);
        } else {
            ShowErrorMessage(dbaccess_versions_cpp::textOr(lccStartImpossible, "Запуск не возможен!") + QLatin1Char('\n') +
                             message);
            Disconnect(false, false);
        }
    }
    refreshDatabaseVersion();
    return GetConnected();
}

void TDBAccess::LaunchUpgradeProgram()
{
    const QFileInfo program(UpgradeProgram);
    const QString iniName = program.path() + QLatin1Char('/') + program.completeBaseName() + QStringLiteral(".ini");
    {
        TIniFileFake ini(iniName);
        const int server = GetServerType();
        ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("Server"),
                        server == 1 ? QStringLiteral("MSSQL") : server == 2 ? QStringLiteral("ORACLE") : QString());
        ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("ServerName"), GetServerName());
        ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DatabaseName"), GetDatabaseName());
        ini.UpdateFile();
    }
    const QStringList args{QCoreApplication::applicationFilePath()};
    if (const TStartProgramHook &hook = dbaccess_versions_cpp::startHook())
        hook(UpgradeProgram, args, program.path());
    else
        QProcess::startDetached(UpgradeProgram, args, program.path());
    TerminateApplication();
}

void TDBAccess::SetModuleVersion(const QString &module, int version)
{
    TLightQuery *q = InternalQuery();
    q->Close();
    TRunCache *cache = RunCache();
    bool exists = false;
    if (cache) {
        exists = cache->ModuleVersion(this, module).Exists;
    } else {
        q->SetSQL(QStringLiteral("select VERSION from VERSION where UPPER(MODULE)=:MODULE"));
        q->ParamByName(QStringLiteral("MODULE"))->SetAsString(module.toUpper());
        q->Open();
        exists = !q->IsEmpty();
        q->Close();
    }
    QString alias;
    const auto aliasOf = [&] {
        if (OnGetCacheAlias)
            OnGetCacheAlias(module, version, alias);
        else
            alias = module.toUpper() + QLatin1Char('#') + QString::number(version);
    };
    if (cache) {
        // Within a run the row and the alias are written in one batch.
        const QString name = SqlStr(module.toUpper());
        const QString write =
            exists ? QStringLiteral("update VERSION set VERSION=%1\r\nwhere UPPER(MODULE) = %2").arg(QString::number(version), name)
                   : QStringLiteral("insert into VERSION(MODULE,VERSION)\r\nvalues(%1,%2)").arg(name, QString::number(version));
        cache->SetModuleVersion(module.toUpper(), version);
        aliasOf();
        dbaccess_versions_cpp::incCacheVersion(this, alias, {write});
        return;
    }
    if (!exists)
        q->SetSQL(QStringLiteral("insert into VERSION(MODULE,VERSION)\r\nvalues(:MODULE,:VERSION)"));
    else
        q->SetSQL(QStringLiteral("update VERSION set VERSION=:VERSION\r\nwhere UPPER(MODULE) = :MODULE"));
    q->ParamByName(QStringLiteral("MODULE"))->SetAsString(module.toUpper());
    q->ParamByName(QStringLiteral("VERSION"))->SetAsInteger(version);
    q->ExecSQL();
    q->SetSQL(QString());
    aliasOf();
    IncCacheVersion(alias);
}

namespace dbaccess_versions_cpp {

// IncCacheVersion; within a run the writes go as one batch after the
// statements of `writes` (a write the caller makes with them).
void incCacheVersion(TDBAccess *access, const QString &aliases, QStringList writes)
{
    TStringList list;
    list.SetCommaText(aliases);
    // Within a run the rows are read once and kept, the run's own
    // increments move what is kept along, and the writes of one call go as
    // one batch.
    TRunCache *cache = access->RunCache();
    QStringList written;
    for (int i = 0; i < list.Count(); ++i) {
        const QString alias = list.Get(i).trimmed();
        if (alias.isEmpty())
            continue;
        // A query only for what the run does not keep.
        std::optional<TRunCache::TOwnQuery> t;
        const auto query = [&]() -> TLightQuery & {
            if (!t)
                t.emplace(cache, access);
            return **t;
        };
        std::optional<TRunCache::TCacheRow> row = cache ? cache->CacheVersion(alias) : std::nullopt;
        if (!row) {
            TLightQuery &q = query();
            q.SetSQL(
                QStringLiteral("select VERSION from CACHESYS where Upper(ALIAS) = Upper(%1)").arg(SqlStr(alias)));
            q.Open();
            row = TRunCache::TCacheRow{!q.IsEmpty(), 0};
            if (row->Exists)
                row->Version = q.FieldByName(QStringLiteral("VERSION"))->AsInteger();
            q.Close();
        }
        // An existing row is incremented whatever its value (also 0), so the
        // version always moves on and no second row is made.
        const QString write =
            row->Exists ? QStringLiteral("update CACHESYS set VERSION=%1\r\nwhere Upper(ALIAS) = Upper(%2)")
                              .arg(QString::number(row->Version + 1), SqlStr(alias))
                        : QStringLiteral("insert into CACHESYS(ALIAS,VERSION)\r\nvalues(%1,1)").arg(SqlStr(alias));
        if (cache) {
            // The same alias twice in one list moves on twice.
            cache->SetCacheVersion(alias, true, row->Version + 1);
            written << alias;
            writes << write;
            continue;
        }
        query().SetSQL(write);
        query().ExecSQL();
        if (access->OnCacheVersionChanged)
            access->OnCacheVersionChanged(alias);
    }
    if (writes.isEmpty())
        return;
    {
        const TRunCache::TOwnWrite own(cache);
        const TRunCache::TOwnQuery q(cache, access);
        q->SetSQL(writes.join(QStringLiteral("\r\n")));
        q->ExecSQL();
    }
    if (access->OnCacheVersionChanged)
        for (const QString &alias : written)
            access->OnCacheVersionChanged(alias);
}

} // namespace dbaccess_versions_cpp

void TDBAccess::IncCacheVersion(const QString &aliases) { dbaccess_versions_cpp::incCacheVersion(this, aliases, {}); }

void TDBAccess::AddTableLinkKind()
{
    ExecSQL(QStringLiteral("if not exists(select * from syscolumns where id = object_id('TABLELINK') and name = "
                           "'KIND')\r\n  alter table TABLELINK add KIND varchar(1) null"));
    ExecSQL(QStringLiteral("update TABLELINK set KIND = 'R' where KIND is null"));
}

std::function<bool(TDBAccess *access, int step)> &TDBAccess::DefaultKernelSchemaStep()
{
    static std::function<bool(TDBAccess *access, int step)> hook;
    return hook;
}

bool TDBAccess::UpgradeKernel(int storedVersion, int requiredVersion)
{
    if (storedVersion >= KernelVersionCap())
        return true;
    if (!AllowKernelUpgrade)
        return false;
    if (OnKernelUpgrade)
        OnKernelUpgrade(storedVersion, requiredVersion);
    if (storedVersion < 25)
        AddTableLinkKind();
    bool result = true;
    for (int v = storedVersion + 1; v <= requiredVersion; ++v) {
        result = kernelStep(v);
        if (!result)
            return false;
        if (v == 8)
            InvalidateMetadataCache();
    }
    KernelVersion = requiredVersion;
    return result;
}

namespace dbaccess_versions_cpp {

QStringList columnsOf(TDBAccess *a, const QString &table)
{
    TTempQuery t(a);
    t.q.ParamCheck = false;
    t.q.SetSQL(QStringLiteral("select * from %1 where 0=1").arg(SqlName(table)));
    t.q.Open();
    QStringList out;
    for (int i = 0; i < t.q.GetFieldCount(); ++i)
        out << t.q.GetField(i)->FieldName();
    return out;
}

void setKernelVersion(TDBAccess *a, int step)
{
    a->ExecSQL(QStringLiteral("update VERSION set VERSION = %1 where UPPER(MODULE) = 'DBKERNEL'").arg(step));
}

void step2(TDBAccess *a)
{
    if (!columnsOf(a, QStringLiteral("METAFIELD")).contains(QLatin1String("ORD"), Qt::CaseInsensitive))
        a->ExecSQL(QStringLiteral("alter table METAFIELD add ORD integer"));
    TTempQuery tables(a);
    tables.q.SetSQL(QStringLiteral("select TABLE_NAME from METATABLE"));
    tables.q.Open();
    QStringList names;
    for (tables.q.First(); !tables.q.Eof(); tables.q.Next())
        names << tables.q.FieldByName(QStringLiteral("TABLE_NAME"))->AsString().trimmed();
    tables.q.Close();
    for (const QString &table : names) {
        QStringList cols;
        try {
            cols = columnsOf(a, table);
        } catch (const std::exception &) {
            continue; // described but not present
        }
        TTempQuery u(a);
        u.q.SetSQL(QStringLiteral("update METAFIELD set ORD = :ORD\r\nwhere TABLE_NAME = :TABLE_NAME\r\n"
                                  "  and FIELD_NAME = :FIELD_NAME"));
        for (int i = 0; i < cols.size(); ++i) {
            u.q.ParamByName(QStringLiteral("ORD"))->SetAsInteger(i + 1);
            u.q.ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(table);
            u.q.ParamByName(QStringLiteral("FIELD_NAME"))->SetAsString(cols.at(i));
            u.q.ExecSQL();
        }
    }
}

void step3(TDBAccess *a)
{
    const QStringList cols = columnsOf(a, QStringLiteral("METATABLE"));
    for (const char *c : {"INSERT_HEAD", "INSERT_BODY", "UPDATE_HEAD", "UPDATE_BODY", "DELETE_HEAD", "DELETE_BODY"})
        if (!cols.contains(QLatin1String(c), Qt::CaseInsensitive))
            a->ExecSQL(QStringLiteral("alter table METATABLE add %1 %2").arg(QLatin1String(c), QStringLiteral("TEXT NULL")));
}

void step4(TDBAccess *a)
{
    if (a->GetServerType() != 1)
        return;
    a->ExecSQL(QStringLiteral(
        "create table REC_VERSION(REC_VERSION_ID integer identity not null,TABLE_NAME varchar(30) not null, "
        "UNIREC_ID integer not null,REC_GUID uniqueidentifier,VERSION_GUID uniqueidentifier null,OLDVERSION_GUID "
        "uniqueidentifier null,ISDELETED bit not null, PATIENTS_ID integer null)"));
    a->ExecSQL(QStringLiteral(
        "alter table REC_VERSION add constraint PK_REC_VERSION primary key nonclustered (REC_VERSION_ID)"));
    a->ExecSQL(QStringLiteral("create clustered index idxTABLE_NAME on REC_VERSION (TABLE_NAME)"));
    a->ExecSQL(QStringLiteral("alter table METATABLE add REPL bit"));
}

void step5(TDBAccess *a)
{
    const bool oracle = a->GetServerType() == 2;
    const QString vc = oracle ? QStringLiteral("varchar2") : QStringLiteral("varchar");
    struct Col
    {
        const char *table, *column, *type;
    };
    const Col cols[] = {{"METATABLE", "BASE_TABLE", "%1(30) NULL"}, {"METATABLE", "OBJECT_KIND", "%1(1) NULL"},
                        {"METATABLE", "ISLOOKUP", nullptr},        {"METAFIELD", "ORIGIN", "%1(30) NULL"},
                        {"METAFIELD", "NATIVE_NAME", "%1(30) NULL"}};
    for (const Col &c : cols) {
        if (FieldExistsInDatabase(QLatin1String(c.table), QLatin1String(c.column), a))
            continue;
        const QString type = c.type ? QString::fromLatin1(c.type).arg(vc)
                                    : (oracle ? QStringLiteral("integer NULL") : QStringLiteral("int NULL"));
        a->ExecSQL(QStringLiteral("alter table %1 add %2 %3").arg(QLatin1String(c.table), QLatin1String(c.column), type));
    }
    if (!TableExistsInDatabase(QStringLiteral("_KRN_SYS_FLAGS"), a)) {
        if (oracle)
            a->ExecSQL(QStringLiteral(
                "create table \"_KRN_SYS_FLAGS\"(FLAG varchar2(30) not null,VALUE integer,primary key(FLAG))"));
        else
            a->ExecSQL(QStringLiteral("create table _KRN_SYS_FLAGS(FLAG varchar(30) not null,VALUE int,primary key(FLAG))"));
    }
    a->ExecSQL(QStringLiteral("update METATABLE set OBJECT_KIND = 'T' where OBJECT_KIND is null"));
}

void step5Grants(TDBAccess *a)
{
    if (a->GetServerType() != 1)
        return;
    for (const char *t : {"_KRN_SYS_FLAGS", "METATABLE", "METAFIELD", "TABLELINK", "VERSION"})
        a->ExecSQL(QStringLiteral("grant select on %1 to PUBLIC").arg(QLatin1String(t)));
    try {
        a->ExecSQL(QStringLiteral("grant select on METAMACRO to PUBLIC"));
    } catch (const std::exception &) {
    }
}

void step6(TDBAccess *a)
{
    if (!FieldExistsInDatabase(QStringLiteral("METATABLE"), QStringLiteral("TRACE_LOG"), a))
        a->ExecSQL(QStringLiteral("alter table METATABLE add TRACE_LOG varchar(1) NULL"));
    for (const char *name : {"KRN_SYS_TRACE", "KRN_SYS_TRACE_LOG"}) {
        const QString table = QString::fromLatin1(name);
        if (TableExistsInDatabase(table, a))
            continue;
        const bool log = table.endsWith(QLatin1String("_LOG"));
        a->ExecSQL(QStringLiteral("create table %1(TABLE_NAME varchar(30) NOT NULL, REC_ID int NOT NULL, USER_ID int "
                                  "NOT NULL DEFAULT (user_id()), DATE_CHANGE datetime NOT NULL DEFAULT (GetDate()), "
                                  "ACTION varchar(1) NOT NULL%2, primary key (TABLE_NAME, REC_ID, USER_ID, "
                                  "DATE_CHANGE))")
                       .arg(table, log ? QStringLiteral(", LOG text, LOG_DATA text") : QString()));
        a->ExecSQL(QStringLiteral("create trigger tUD_%1 on %1 for update, delete as\r\nbegin\r\n"
                                  "  raiserror('Table %1 is read only.', 16, 1)\r\n  rollback transaction\r\nend")
                       .arg(table));
        a->ExecSQL(QStringLiteral("grant insert on %1 to PUBLIC").arg(table));
    }
    a->ExecSQL(QStringLiteral("update METATABLE set TRACE_LOG = 'F'"));
}

} // namespace dbaccess_versions_cpp

bool TDBAccess::kernelStep(int step)
{
    using namespace dbaccess_versions_cpp;
    if (step == 11) {
        setKernelVersion(this, 11);
        return true;
    }
    if (step < 2 || step > 6) {
        const auto &hook = KernelSchemaStep ? KernelSchemaStep : DefaultKernelSchemaStep();
        if (!hook)
            RaiseDBKernelError(QStringLiteral("Kernel upgrade step %1 is not available.").arg(step));
        return hook(this, step);
    }
    InTransaction([&] {
        switch (step) {
        case 2:
            step2(this);
            break;
        case 3:
            step3(this);
            break;
        case 4:
            step4(this);
            break;
        case 5:
            step5(this);
            break;
        default:
            step6(this);
            break;
        }
        setKernelVersion(this, step);
    });
    InvalidateMetadataCache();
    if (step == 5)
        step5Grants(this);
    return true;
}
