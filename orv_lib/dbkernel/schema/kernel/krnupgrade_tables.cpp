// The kernel upgrade's work over tables: repairing the kernel tables,
// the delete trace, the trace columns, rebuilding the triggers or altering
// every described table, the GUID defaults, the audit user links and the
// replication tables of older databases.
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/access/runcache.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/dbkernel/schema/table/triggergen.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <memory>

namespace krnupgrade_tables_cpp {

// The program's own wait window maker comes first and the application's indicator second. The
// result can be null when neither yields a window, so callers test it before each step. The
// maximum is the number of listed tables, which makes one table one step.
std::shared_ptr<IProgressBarIndicator> startWait(TObject *owner, const QString &caption, int maximum)
{
    std::shared_ptr<IProgressBarIndicator> wait;
    // The application's indicator is asked only when no maker is set; a maker that returns null
    // does not fall through to it.
    if (const TDBAccess::TWaitWindowMaker &maker = TdmKernel::WaitWindowMaker())
        wait = maker(caption);
    else if (IAppIndicatorPtr source = GetAppIndicator())
        source->CreateIndicator(0, owner, 0, caption, wait);
    if (wait) {
        wait->SetText(caption);
        wait->SetMax(maximum);
        wait->SetPosition(0);
    }
    return wait;
}

// Accepts a null pointer, because the scope guards of the table loops call it even when the list
// was empty and no window was started. It takes the pointer by reference, so the caller's copy is
// empty afterwards.
void closeWait(std::shared_ptr<IProgressBarIndicator> &wait)
{
    if (wait)
        wait->SetHidden(true);
    wait.reset();
}

// The library's own exceptions carry their text as a QString, which is preferred; the others give
// only the bytes of what(), read in the local 8-bit encoding.
QString messageOf(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// The casts work on pointers, so an exception of another class gives null here instead of throwing
// std::bad_cast.
bool isAbort(const std::exception &e)
{
    return dynamic_cast<const EAbort *>(&e) || dynamic_cast<const EDBKernelUserAbort *>(&e);
}

// Shows "Table: <table>. <message>" and ends with a silent abort carrying
// the same text (the version run may have named the table already).
[[noreturn]] void tableFailed(const QString &table, const std::exception &e)
{
    // The bare throw passes on the exception being handled with its original type. So this
    // function may be called only from inside a catch block; outside one, the throw would end the
    // program.
    if (isAbort(e))
        throw;
    const QString prefix = QStringLiteral("Table: ") + table + QStringLiteral(". ");
    QString message = messageOf(e);
    // The comparison keeps the prefix from appearing twice: for RM_KEYS the message "x" becomes
    // "Table: RM_KEYS. x", while a text that starts that way already stays as it is.
    if (!message.startsWith(prefix, Qt::CaseInsensitive))
        message = prefix + message;
    ShowErrorMessage(message);
    // The user has seen the message by now. Should an outer table loop catch this EAbort, isAbort
    // lets it through there without a second message.
    throw EAbort(message);
}

// Needs a bound module. A database without a version row counts as version 0, which makes
// RepairKernelTables take all of its branches. The query is closed before opening, so that a
// repeated call reads anew.
int storedKernelVersion(TKrnUpgrade *m)
{
    TLightQuery *q = m->QKrnVersion;
    q->Close();
    q->Open();
    const int v = q->IsEmpty() ? 0 : q->GetField(0)->AsInteger();
    q->Close();
    return v;
}

// The check beforehand makes the repairs repeatable. For example METATABLE, IS_AUX and "varchar(1)
// NULL" give "alter table METATABLE add IS_AUX varchar(1) NULL", and a second call sends nothing.
void addColumnIfMissing(TDBAccess *access, const char *table, const char *column, const char *definition)
{
    if (!FieldExistsInDatabase(QLatin1String(table), QLatin1String(column), access))
        access->ExecSQL(QStringLiteral("alter table %1 add %2 %3")
                            .arg(QLatin1String(table), QLatin1String(column), QLatin1String(definition)));
}

} // namespace krnupgrade_tables_cpp

// ------------------------------------------------------------ repairs

void TKrnUpgrade::RepairKernelTables(TDBAccess *access)
{
    // Adds only what the stored version can lack. Version 14 goes through all three branches, 15
    // skips the trace columns, 16 and 17 get only the METATABLE columns and the GUID default, and
    // from 18 on nothing is changed.
    std::unique_ptr<TKrnUpgrade> m(CreateDataModule<TKrnUpgrade>());
    m->Bind(access);
    const int stored = krnupgrade_tables_cpp::storedKernelVersion(m.get());
    // Must come before AddTraceColumns, which adds a column to KRN_SYS_DELETE_TRACE and would fail
    // if that table were not there yet. A version below 15 is also below 16, so the order holds
    // whenever both run.
    if (stored < 16)
        CreateDeleteTrace(access);
    if (stored < 15)
        AddTraceColumns(access);
    if (stored < 18) {
        krnupgrade_tables_cpp::addColumnIfMissing(access, "METATABLE", "MIRROR_KEY_FIELDS", "varchar(255) NULL");
        krnupgrade_tables_cpp::addColumnIfMissing(access, "METATABLE", "IS_AUX", "varchar(1) NULL");
        const QVariant found = access->SelectValue(
            QStringLiteral("select name from sysobjects where name = 'KRN_SYS_NEW_GUID' and xtype = 'D' and uid = 1"));
        // Null and invalid both mean that no such default belongs to dbo (uid 1). SQL Server wants
        // "create default" alone in its batch, hence the separate call.
        if (found.isNull() || !found.isValid())
            access->ExecSQL(QStringLiteral("create default dbo.%1 as newid()").arg(QStringLiteral("KRN_SYS_NEW_GUID")));
    }
}

void TKrnUpgrade::CreateDeleteTrace(TDBAccess *access)
{
    // Server type 2 gets the Oracle texts, and any other type those of SQL Server. The table is
    // created only when missing, but on SQL Server the columns at the end are checked in either
    // case.
    const bool oracle = access->GetServerType() == 2;
    if (!TableExistsInDatabase(QStringLiteral("KRN_SYS_DELETE_TRACE"), access)) {
        if (oracle) {
            // The primary key over TABLE_NAME and REC_ID leaves room for one trace row per deleted
            // record; a second insert for the same pair is refused.
            access->ExecSQL(QStringLiteral(
                "create table KRN_SYS_DELETE_TRACE(TABLE_NAME varchar2(30) NOT NULL, REC_ID integer NOT NULL, "
                "USER_ID integer DEFAULT UID NOT NULL, EXTERNAL_USER_ID integer NULL, DATE_DELETE date DEFAULT "
                "SYSDATE NOT NULL, constraint PK_KRN_SYS_DELETE_TRACE primary key (TABLE_NAME, REC_ID))"));
            // A "before" trigger that raises stops the statement before any row changes, so no
            // rollback is needed. Oracle reserves -20000 to -20999 for such errors, and this
            // number is the last of them.
            access->ExecSQL(QStringLiteral(
                "create or replace trigger tUD_KRN_SYS_DELETE_TRACE before delete or update on KRN_SYS_DELETE_TRACE\r\n"
                "begin\r\n  raise_application_error(-20999, 'Table KRN_SYS_DELETE_TRACE is read only.');\r\nend;"));
            access->ExecSQL(QStringLiteral("grant insert,select on KRN_SYS_DELETE_TRACE to \"DEFAULT\""));
        } else {
            access->ExecSQL(QStringLiteral(
                "create table KRN_SYS_DELETE_TRACE(TABLE_NAME varchar(30) NOT NULL, REC_ID int NOT NULL, "
                "DBUSER_ID int NOT NULL DEFAULT (user_id()), EXTERNAL_USER_ID int NULL, DATE_DELETE datetime NOT "
                "NULL DEFAULT (GetDate()), constraint PK_KRN_SYS_DELETE_TRACE primary key (TABLE_NAME, REC_ID))"));
            // On SQL Server the trigger fires after the rows have changed, so raising the error
            // alone would leave the change in place. The rollback undoes it, along with the rest
            // of the caller's open transaction.
            access->ExecSQL(QStringLiteral(
                "create trigger tUD_KRN_SYS_DELETE_TRACE on KRN_SYS_DELETE_TRACE for update, delete as\r\nbegin\r\n"
                "  raiserror ('Table KRN_SYS_DELETE_TRACE is read only.', 16, 1)\r\n  rollback transaction\r\nend"));
            access->ExecSQL(QStringLiteral("grant insert,select on KRN_SYS_DELETE_TRACE to PUBLIC"));
        }
    }
    // What follows is for SQL Server only: HOST_NAME() and the bare "int" and "varchar"
    // definitions are its own form.
    if (oracle)
        return;
    // Rows that exist already keep NULL in the new column: SQL Server applies the default of an
    // added nullable column only to later inserts.
    for (const char *table : {"KRN_SYS_TRACE", "KRN_SYS_TRACE_LOG", "KRN_SYS_DELETE_TRACE"})
        krnupgrade_tables_cpp::addColumnIfMissing(access, table, "HOST_NAME", "varchar(100) NULL default HOST_NAME()");
    krnupgrade_tables_cpp::addColumnIfMissing(access, "KRN_SYS_DELETE_TRACE", "KRN_CREATE_DATABASE_ID", "int NULL");
}

void TKrnUpgrade::AddTraceColumns(TDBAccess *access)
{
    krnupgrade_tables_cpp::addColumnIfMissing(access, "KRN_SYS_TRACE", "EXTERNAL_USER_ID", "int NULL");
    // The missing column is also the sign that the copy has not been made. Once it exists the
    // whole block is skipped, so a later run does not overwrite EXTERNAL_USER_ID with USER_ID
    // again.
    if (!FieldExistsInDatabase(QStringLiteral("KRN_SYS_TRACE_LOG"), QStringLiteral("EXTERNAL_USER_ID"), access)) {
        access->ExecSQL(QStringLiteral("alter table KRN_SYS_TRACE_LOG add EXTERNAL_USER_ID int NULL"));
        // The table is read-only through its trigger: switched off around
        // the copy, and on again whatever the copy did.
        access->ExecSQL(QStringLiteral("alter table KRN_SYS_TRACE_LOG disable trigger all"));
        const auto enable = OnScopeExit([access] {
            access->ExecSQL(QStringLiteral("alter table KRN_SYS_TRACE_LOG enable trigger all"));
        });
        // Sent apart from the "alter table" that adds the column: SQL Server would reject a single
        // batch that adds a column and also names it, since the column is unknown when the batch
        // is compiled.
        access->ExecSQL(QStringLiteral("update KRN_SYS_TRACE_LOG set EXTERNAL_USER_ID = USER_ID"));
    }
    // 36 characters hold exactly the text form of a GUID: 32 hexadecimal digits and 4 hyphens.
    for (const char *table : {"KRN_SYS_TRACE", "KRN_SYS_TRACE_LOG", "KRN_SYS_DELETE_TRACE"})
        krnupgrade_tables_cpp::addColumnIfMissing(access, table, "KRN_GUID", "varchar(36) NULL");
}

// ------------------------------------------------------------ triggers

void TKrnUpgrade::RebuildAllTriggers(TDBAccess *access, quint8 kinds, int mode)
{
    // The repair comes before the table list is read and any trigger is generated, so that this
    // work finds the kernel tables complete. It uses a module of its own, which is gone again when
    // the call returns.
    RepairKernelTables(access);
    std::unique_ptr<TKrnUpgrade> m(CreateDataModule<TKrnUpgrade>());
    m->Bind(access);
    // Outside mode 0 the argument is ignored: RebuildTracedTriggersCheckKeys passes 0 and still
    // gets 2 | 4 = 6, update and delete. The value is stored in the module because
    // TSRebuildTriggAfterExecute reads it there.
    m->TriggerKinds = mode == 0 ? kinds : quint8(2 | 4);
    m->VRebuildTrigg->KeepMetadataCache = true;
    // The names are read in full before the loop, so the changes mode 2 makes to METATABLE cannot
    // affect the list being walked.
    const QStringList tables = m->tableList(mode);
    std::shared_ptr<IProgressBarIndicator> wait;
    if (!tables.isEmpty())
        wait = krnupgrade_tables_cpp::startWait(m.get(), m->Text(3), int(tables.size()));
    m->VRebuildTrigg->SkipLinkRules = true;
    // Declared after the module and the window, so it runs before either is destroyed, and also
    // when a table fails. Moving it above them would leave it with dead references.
    const auto done = OnScopeExit([&] {
        m->VRebuildTrigg->SkipLinkRules = false;
        krnupgrade_tables_cpp::closeWait(wait);
    });
    for (const QString &table : tables) {
        // A table that is described but absent from the database is skipped, yet the window still
        // moves a step. With 40 names, two of them absent, the window ends at 40.
        if (TableExistsInDatabase(table, access)) {
            try {
                m->TSRebuildTrigg->TableName = table;
                m->VRebuildTrigg->Execute();
                // Reached only when the rebuild did not throw, so a table that fails keeps its
                // TRACE_LOG value.
                if (mode == 2)
                    access->ExecSQL(QStringLiteral("update METATABLE set TRACE_LOG = 'F' where TABLE_NAME = %1")
                                        .arg(SqlStr(table)));
            } catch (const std::exception &e) {
                // Does not return, so the first failing table ends the whole run; the loop does
                // nothing to undo the tables before it.
                krnupgrade_tables_cpp::tableFailed(table, e);
            }
        }
        if (wait)
            wait->StepBy(1);
    }
}

// Each bit is tested by itself, so kinds combine freely: 5 rebuilds the insert and delete triggers
// and does not touch the update trigger, and 0 rebuilds nothing.
void TKrnUpgrade::TSRebuildTriggAfterExecute(TObject *, bool &)
{
    TTriggerGenerator generator(*TSRebuildTrigg);
    if (TriggerKinds & 1)
        generator.RebuildInsertTrigger();
    if (TriggerKinds & 2)
        generator.RebuildUpdateTrigger();
    if (TriggerKinds & 4)
        generator.RebuildDeleteTrigger();
}

void TKrnUpgrade::RemapErrorMessagesAndRebuild(TDBAccess *access)
{
    // The messages hold "%s" of their own: the script runs as written.
    RunKernelScript(KernelSqlResource(QStringLiteral("krnupg_remap_messages")), access);
    // 7 is 1 + 2 + 4, all three kinds, and mode 0 takes every table of kind 'T'. If the script
    // fails, its exception keeps the rebuild from starting.
    RebuildAllTriggers(access, 7, 0);
}

void TKrnUpgrade::PatchRaiseErrorSyntax(TDBAccess *access)
{
    // Here the script goes by its resource name through ExecSql, not through RunKernelScript as in
    // the remapping above. The rebuild follows only when it succeeds.
    ExecSql(QStringLiteral("krnupg_raiseerror_patch"), {}, access);
    RebuildAllTriggers(access, 7, 0);
}

void TKrnUpgrade::GrantMetaPermissions(TDBAccess *access)
{
    std::unique_ptr<TKrnUpgrade> m(CreateDataModule<TKrnUpgrade>());
    m->Bind(access);
    m->QExtPerm->ExecSQL();
    // Servers before 2005 get only the first statement.
    if (access->IsServer2005OrLater())
        m->QGrantAlter->ExecSQL();
}

// ------------------------------------------------------------ per table

void TKrnUpgrade::AlterAllTables(TDBAccess *access, const QString &caption, const TAlterCallback &callback)
{
    std::unique_ptr<TKrnUpgrade> m(CreateDataModule<TKrnUpgrade>());
    m->Bind(access);
    // The callback of step 17 reads the index name of QGUIDInd.
    m->QGUIDInd->ParamByName(QStringLiteral("IND_NAME"))->SetAsString(QStringLiteral("idxSYS_AUTOGENERATED_KRN_GUID"));
    // Two passes with opposite conditions move RM_DATABASES to the front and keep the order of the
    // rest, losing and doubling no name: A, RM_DATABASES, B becomes RM_DATABASES, A, B.
    QStringList tables;
    const QStringList listed = m->tableList(0);
    for (const QString &t : listed)
        if (t.compare(QLatin1String("RM_DATABASES"), Qt::CaseInsensitive) == 0)
            tables << t;
    for (const QString &t : listed)
        if (t.compare(QLatin1String("RM_DATABASES"), Qt::CaseInsensitive) != 0)
            tables << t;
    std::shared_ptr<IProgressBarIndicator> wait;
    if (!tables.isEmpty())
        wait = krnupgrade_tables_cpp::startWait(m.get(), caption, int(tables.size()));
    const auto done = OnScopeExit([&] { krnupgrade_tables_cpp::closeWait(wait); });
    for (const QString &table : tables) {
        if (TableExistsInDatabase(table, access)) {
            try {
                // One description serves all tables in turn. Without clearing it, the items a
                // callback added for one table would also be applied to the next. The name and
                // action are therefore set after the clearing, and the callback comes last.
                m->TS->Clear();
                m->TS->TableName = table;
                m->TS->UpgradeAction = uaAlter;
                // An empty callback is allowed; the table then runs with a description that holds
                // only its name and the alter action. A failure inside the callback is reported
                // with the table's name, like one of the version.
                if (callback)
                    callback(m.get(), table);
                m->DBV->Execute();
            } catch (const std::exception &e) {
                krnupgrade_tables_cpp::tableFailed(table, e);
            }
        }
        if (wait)
            wait->StepBy(1);
    }
}

void TKrnUpgrade::AddDatabaseLinksToAllTables(TDBAccess *access)
{
    // Serves only to supply the caption, so it is not bound to the access; AlterAllTables makes
    // and binds its own module.
    std::unique_ptr<TKrnUpgrade> m(CreateDataModule<TKrnUpgrade>());
    AlterAllTables(access, m->Text(5), TAlterCallback());
}

void TKrnUpgrade::CreateMissingGuidDefaults(TDBAccess *access)
{
    TLightQuery q;
    q.SetAccess(access);
    q.ParamCheck = false;
    q.MacroCheck = false;
    // Picks tables that are described with a KRN_GUID field and exist as user tables, but have no
    // object of the expected name, for RM_QUERIES "DF_RM_QUERIES_KRN_GUID". A default under
    // another name does not count as present.
    q.SetSQL(QStringLiteral(
        "select m.TABLE_NAME from METATABLE m\r\n"
        "where m.OBJECT_KIND = 'T'\r\n"
        "  and exists(select * from METAFIELD f where f.TABLE_NAME = m.TABLE_NAME and f.FIELD_NAME = 'KRN_GUID')\r\n"
        "  and exists(select * from sysobjects o where o.name = m.TABLE_NAME and o.xtype = 'U')\r\n"
        "  and not exists(select * from sysobjects d where d.name = 'DF_' + m.TABLE_NAME + '_KRN_GUID')"));
    q.Open();
    // The names are collected and the query closed before the first default is made, so no result
    // set over the system tables is open while they change.
    QStringList tables;
    for (q.First(); !q.Eof(); q.Next())
        tables << q.GetField(0)->AsString().trimmed();
    q.Close();
    for (const QString &table : tables) {
        TTableStruct ts;
        // No version is attached to this description, so it is given the access directly.
        ts.OwnAccess = access;
        ts.TableName = table;
        ts.AddGuidDefault();
    }
}

// ------------------------------------------------------------ audit links

void TKrnUpgrade::DropAuditUserLinks(TDBAccess *access)
{
    std::unique_ptr<TKrnUpgrade> m(CreateDataModule<TKrnUpgrade>());
    m->Bind(access);
    const QString users = GetUserTableName();
    // These three parameters stay the same for the whole run; only CHILD changes from table to
    // table.
    m->QDropLinks->ParamByName(QStringLiteral("PARENT"))->SetAsString(users);
    m->QDropLinks->ParamByName(QStringLiteral("REF1"))->SetAsString(GetAuditFieldName(2));
    m->QDropLinks->ParamByName(QStringLiteral("REF2"))->SetAsString(GetAuditFieldName(4));
    const QStringList tables = m->tableList(0);
    std::shared_ptr<IProgressBarIndicator> wait;
    if (!tables.isEmpty())
        wait = krnupgrade_tables_cpp::startWait(m.get(), m->Text(3), int(tables.size()));
    const auto done = OnScopeExit([&] { krnupgrade_tables_cpp::closeWait(wait); });
    for (const QString &table : tables) {
        if (TableExistsInDatabase(table, access)) {
            try {
                m->TSDropUserLink->TableName = table;
                // Must be set before the version runs, because TSDropUserLinkBeforeExecute
                // executes this query and then reads CHILD and PARENT back from it for the run
                // cache.
                m->QDropLinks->ParamByName(QStringLiteral("CHILD"))->SetAsString(table);
                m->VDropUserLink->Execute();
            } catch (const std::exception &e) {
                krnupgrade_tables_cpp::tableFailed(table, e);
            }
        }
        if (wait)
            wait->StepBy(1);
    }
    // Without a user table there is no delete trigger to rebuild.
    if (users.isEmpty())
        return;
    // Comes after the loop on purpose: the delete trigger of the user table is generated when the
    // links of the listed tables are already gone.
    m->TSDeleteUserTrigger->TableName = users;
    m->VDeleteUserTrigger->Execute();
}

// Removes the links first and only then generates the child's insert and update triggers, so that
// they are made from the links that remain. The other order would build them from links about to
// vanish.
void TKrnUpgrade::TSDropUserLinkBeforeExecute(TObject *, bool &cont)
{
    // Within a run only what is kept of the links between the two goes.
    TRunCache *cache = access_ ? access_->RunCache() : nullptr;
    {
        // The inner block confines this object to the one statement; it is destroyed before the
        // cache is told which pair of tables was written. Without an access the cache is null.
        const TRunCache::TOwnWrite own(cache);
        QDropLinks->ExecSQL();
    }
    if (cache)
        cache->ChildLinksWritten(QDropLinks->ParamByName(QStringLiteral("CHILD"))->AsString(),
                                 QDropLinks->ParamByName(QStringLiteral("PARENT"))->AsString());
    TSDropUserLink->BindWorkQueries(access_);
    TTriggerGenerator generator(*TSDropUserLink);
    generator.RebuildInsertTrigger();
    generator.RebuildUpdateTrigger();
    // The handler has done the whole work itself, so it tells the caller not to carry on with the
    // table.
    cont = false;
}

// The counterpart for the parent side: DropAuditUserLinks has removed the links by then, so only
// the delete trigger is generated here.
void TKrnUpgrade::TSDeleteUserTriggerBeforeExecute(TObject *, bool &cont)
{
    TSDeleteUserTrigger->BindWorkQueries(access_);
    TTriggerGenerator generator(*TSDeleteUserTrigger);
    generator.RebuildDeleteTrigger();
    cont = false;
}

// ------------------------------------------------------------ small versions

void TKrnUpgrade::RunKrnSysPatch(TDBAccess *access, int version)
{
    // The owner on the stack frees the version when the method ends, also when Execute throws;
    // that is why no delete follows the new. The version carries a module name and a number but no
    // table description.
    TComponent owner;
    auto *v = new TDBVersion(&owner);
    v->ModuleName = QStringLiteral("KRN_SYS_PATCH");
    v->Version = version;
    v->SetAccess(access);
    v->Execute();
}

void TKrnUpgrade::AddRmQueriesUserLink(TDBAccess *access)
{
    const QString users = access->UserTableName;
    if (users.isEmpty())
        return;
    const int links = access->SelectValue(QStringLiteral("select count(*) from TABLELINK where CHILD = 'RM_QUERIES' "
                                                         "and REF_FIELDS = 'USER_ID'")).toInt();
    const int described = access->SelectValue(QStringLiteral("select count(*) from METATABLE where TABLE_NAME = %1")
                                                  .arg(SqlStr(users))).toInt();
    // Makes the method repeatable: an existing link on USER_ID ends it, and so does a user table
    // that METATABLE does not describe, since the link would have no described master.
    if (links != 0 || described == 0)
        return;
    TComponent owner;
    auto *v = new TDBVersion(&owner);
    v->SetAccess(access);
    auto *ts = new TTableStruct(&owner);
    ts->TableName = QStringLiteral("RM_QUERIES");
    ts->UpgradeAction = uaAlter;
    ts->SetDBVersion(v);
    TLinkItem *link = ts->Links->Add();
    link->MasterTable = users;
    link->MasterFields = QStringLiteral("USER_ID");
    // Deleting a user empties USER_ID and keeps the query row. This needs a column that accepts
    // NULL, as RunDBVer1 describes it, and goes with the link not being required.
    link->DeleteAction = daSetNull;
    link->Required = false;
    link->Custom->SetText(QStringLiteral("Label=#fra#Utilisateur#rus#Пользователь#eng#User"));
    v->Execute();
}

namespace krnupgrade_tables_cpp {

// One column of a replication table: name, type, size, required.
struct Col
{
    const char *name;
    TDataType type;
    // Counts only for types with a length, such as dtString; the column lists here give 0 for the
    // others.
    int size;
    bool required;
};

// The owner frees the description, so callers never delete it. Attaching it to the version makes
// it part of the later Execute; the returned pointer is needed only for adding indexes and links
// before that.
TTableStruct *table(TComponent *owner, TDBVersion *v, const char *name, TUpgradeAction action,
                    std::initializer_list<Col> cols)
{
    auto *ts = new TTableStruct(owner);
    ts->TableName = QLatin1String(name);
    ts->UpgradeAction = action;
    ts->SetDBVersion(v);
    for (const Col &c : cols) {
        TFieldItem *f = ts->Fields->Add();
        f->FieldName = QLatin1String(c.name);
        f->DataType = c.type;
        f->Size = c.size;
        if (c.required)
            f->Options = {foRequired};
    }
    return ts;
}

// The fields are one comma-separated text in key order; empty options describe a plain index that
// allows duplicates.
void index(TTableStruct *ts, const char *name, const char *fields, TIndexStructOptions options)
{
    TIndexItem *i = ts->Indexes->Add();
    i->Name = QLatin1String(name);
    i->IndexFields = QLatin1String(fields);
    i->Options = options;
}

// The field belongs to the table described by ts, and master names the table it refers to. The
// action says what happens to these rows when the master row is deleted.
void link(TTableStruct *ts, const char *field, const char *master, TDeleteAction action)
{
    TLinkItem *l = ts->Links->Add();
    l->MasterFields = QLatin1String(field);
    l->MasterTable = QLatin1String(master);
    l->DeleteAction = action;
}

// Runs a version 0 of module "DBKernel" (nothing recorded) with the
// descriptions that fill makes.
void runDBVer(TDBAccess *access, const std::function<void(TComponent *, TDBVersion *)> &fill)
{
    // Owns the version and the descriptions that fill makes, and must outlive Execute. So fill has
    // to create its objects with this owner and attach them to v; all are freed on return or on an
    // exception.
    TComponent owner;
    auto *v = new TDBVersion(&owner);
    v->ModuleName = QStringLiteral("DBKernel");
    v->Version = 0;
    v->SetAccess(access);
    fill(&owner, v);
    v->Execute();
}

} // namespace krnupgrade_tables_cpp

void TKrnUpgrade::RunDBVer1(TDBAccess *access)
{
    using namespace krnupgrade_tables_cpp;
    runDBVer(access, [](TComponent *o, TDBVersion *v) {
        // Held in a local because both descriptions of RM_QUERIES use it: a column changed here
        // changes in both. Passing the list on copies only a view of the array, which lives as
        // long as this local.
        const std::initializer_list<Col> queries = {
            {"RM_QUERIES_ID", dtAutoinc, 0, true},   {"EXT_RM_QUERIES_ID", dtInteger, 0, false},
            {"SCHEME_NAME", dtString, 30, true},     {"ENTITY_NAME", dtString, 30, true},
            {"DATE_CREATE", dtDateTime, 0, true},    {"DATE_PROCESS", dtDateTime, 0, false},
            {"DATE_NET", dtDateTime, 0, false},      {"USER_ID", dtInteger, 0, false},
            {"INCOMING", dtBoolean, 0, true},        {"COMPILED_CONDITION", dtMemo, 0, false},
            {"ALL_RECORDS", dtBoolean, 0, true},     {"STATUS", dtInteger, 0, true},
            {"RESULT", dtInteger, 0, true},          {"PRIORITY", dtInteger, 0, true},
            {"ERR_MESSAGE", dtMemo, 0, false}};
        TTableStruct *q1 = table(o, v, "RM_QUERIES", uaCreate, queries);
        index(q1, "idxEXT_ID", "SCHEME_NAME,EXT_RM_QUERIES_ID", {});
        index(q1, "PK_RM_QUERIES", "RM_QUERIES_ID", {idxPrimary, idxUnique, idxClastered});
        // Repeats the columns and the two indexes of the first description and adds two more, both
        // led by SCHEME_NAME.
        TTableStruct *q2 = table(o, v, "RM_QUERIES", uaCreate, queries);
        index(q2, "idxEXT_ID", "SCHEME_NAME,EXT_RM_QUERIES_ID", {});
        index(q2, "PK_RM_QUERIES", "RM_QUERIES_ID", {idxPrimary, idxUnique, idxClastered});
        index(q2, "idxEntity", "SCHEME_NAME,ENTITY_NAME,STATUS", {});
        index(q2, "idxPriority", "SCHEME_NAME,STATUS,PRIORITY", {});
        // Unlike RM_QUERIES_ID, this key is a plain integer, so whoever inserts a row must supply
        // the value.
        TTableStruct *c = table(o, v, "RM_COMMANDS", uaCreate,
                                {{"RM_COMMANDS_ID", dtInteger, 0, true},
                                 {"SCHEMA_NAME", dtString, 30, true},
                                 {"DATE_CREATION", dtDateTime, 0, true},
                                 {"DATE_START", dtDateTime, 0, false},
                                 {"DATE_FINISH", dtDateTime, 0, false},
                                 {"STATUS", dtInteger, 0, true},
                                 {"PARAMS", dtInteger, 0, true},
                                 {"COMMAND_TYPE", dtInteger, 0, true},
                                 {"PACKET_NAME", dtString, 50, false},
                                 {"USER_ID", dtInteger, 0, false},
                                 {"ERR_MESSAGE", dtString, 255, false}});
        index(c, "PK_RM_COMMANDS", "RM_COMMANDS_ID", {idxPrimary, idxUnique});
        // Setting NULL on deletion works because USER_ID is not required in the list above.
        link(c, "USER_ID", "MEDECINS", daSetNull);
        TTableStruct *k = table(o, v, "RM_KEYS", uaCreate,
                                {{"RM_DATABASES_ID", dtInteger, 0, true},
                                 {"TABLE_NAME", dtString, 30, true},
                                 {"EXT_REC_ID", dtInteger, 0, true},
                                 {"REC_ID", dtInteger, 0, true}});
        // The key begins with the database, so two databases can both use record 17 of the same
        // table and each map it to a REC_ID of its own. A second mapping for the same triple is
        // refused.
        index(k, "PK_RM_KEYS", "RM_DATABASES_ID,TABLE_NAME,EXT_REC_ID", {idxPrimary, idxUnique});
        // These tables are altered, not created, so they must exist already. The new columns are
        // optional because rows already stored have no value for them.
        table(o, v, "RM_FIELDS", uaAlter, {{"USE_FIELD", dtInteger, 0, false}});
        table(o, v, "RM_TABLES", uaAlter, {{"AUTO_FILTER", dtMemo, 0, false}});
    });
}

void TKrnUpgrade::RunDBVer2(TDBAccess *access)
{
    using namespace krnupgrade_tables_cpp;
    runDBVer(access, [](TComponent *o, TDBVersion *v) {
        // Not required, so existing schemes have no value here until one is set, and readers must
        // expect NULL.
        table(o, v, "RM_SCHEMES", uaAlter, {{"ENABLED", dtBoolean, 0, false}});
    });
}

void TKrnUpgrade::RunDBVer3(TDBAccess *access)
{
    using namespace krnupgrade_tables_cpp;
    runDBVer(access, [](TComponent *o, TDBVersion *v) {
        // 30 characters, the same length as SCHEME_NAME in RM_QUERIES.
        table(o, v, "RM_SCHEMES", uaAlter, {{"BACK_SCHEME_NAME", dtString, 30, false}});
    });
}

void TKrnUpgrade::RunDBVer4(TDBAccess *access)
{
    using namespace krnupgrade_tables_cpp;
    runDBVer(access, [](TComponent *o, TDBVersion *v) {
        table(o, v, "RM_TABLES", uaAlter, {{"PARENT_CHANGE_FILTER", dtBoolean, 0, false}});
    });
}

void TKrnUpgrade::RunDBVer5(TDBAccess *access)
{
    using namespace krnupgrade_tables_cpp;
    runDBVer(access, [](TComponent *o, TDBVersion *v) {
        TTableStruct *t = table(o, v, "RM_TRANSPORTS", uaCreate,
                                {{"RM_TRANSPORTS_ID", dtInteger, 0, true},
                                 {"RM_SCHEMES_ID", dtInteger, 0, true},
                                 {"DAEMON_TYPE", dtString, 1, true},
                                 {"TRANSPORT_TYPE", dtString, 1, true},
                                 {"LABEL", dtString, 100, true},
                                 {"PARAMS", dtMemo, 0, false}});
        index(t, "PK_RM_TRANSPORTS", "RM_TRANSPORTS_ID", {idxPrimary, idxUnique});
        // RM_SCHEMES_ID is required, so it could not be set to NULL; deleting a scheme removes its
        // transports instead. RM_SCHEMES is not created here and has to exist.
        link(t, "RM_SCHEMES_ID", "RM_SCHEMES", daCascade);
    });
}

void TKrnUpgrade::RunDBVer6(TDBAccess *access)
{
    using namespace krnupgrade_tables_cpp;
    runDBVer(access, [](TComponent *o, TDBVersion *v) {
        TTableStruct *t = table(o, v, "RM_CMD_STARTUP", uaCreate,
                                {{"RM_CMD_STARTUP_ID", dtAutoinc, 0, true},
                                 {"RM_SCHEMES_ID", dtInteger, 0, true},
                                 {"START_TIME_HH", dtInteger, 0, true},
                                 {"START_TIME_MM", dtInteger, 0, true},
                                 {"COMMAND_PARAMS", dtInteger, 0, true}});
        index(t, "PK_RM_CMD_STARTUP", "RM_CMD_STARTUP_ID", {idxPrimary, idxUnique});
        // As with the transports, the startup rows go together with their scheme, whose id they
        // must carry.
        link(t, "RM_SCHEMES_ID", "RM_SCHEMES", daCascade);
    });
}
