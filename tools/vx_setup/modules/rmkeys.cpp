// Replication key tables and tree levels.
#include "tools/vx_setup/modules/rmkeys.h"

#include "tools/vx_setup/support/dsutils.h"
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <array>
#include <functional>
#include <memory>

namespace rmkeys_cpp {

const QString CrLf = QStringLiteral("\r\n");

// The cast to Exception keeps the message as a QString; other exceptions offer only what(), which
// is read in the local 8-bit encoding.
QString messageOf(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// Without an application event sink the text is dropped silently.
void writeLog(const QString &text)
{
    if (IAppEventPtr sink = TOrvAppComponentFactory::Instance().GetAppEvent())
        sink->WriteLog(text);
}

using TPath = std::array<int, 9>; // 1-based: the ancestors from the top

} // namespace rmkeys_cpp

// The primary key lets one external record of a table map to one local record, while idxRec_ID is
// not unique, so several external numbers may share a REC_ID.
QString GetRmKeysCreateSQL(const QString &tableName, bool withKeys)
{
    const QString t = SqlName(tableName);
    QString sql = QStringLiteral("create table %1 (\r\n"
                                 "  TABLE_NAME varchar(30) NOT NULL,\r\n"
                                 "  EXT_REC_ID int NOT NULL,\r\n"
                                 "  REC_ID int NOT NULL,\r\n"
                                 "  DATE_MODIFY datetime NULL,\r\n"
                                 "  NEED_SYNC bit NULL,\r\n"
                                 "  EXT_KRN_GUID varchar(36) NULL,\r\n"
                                 "  KRN_GUID varchar(36) NULL\r\n"
                                 ")")
                      .arg(t);
    // The table statement ends without a line break, so one is added before the key statements
    // join the same batch.
    if (withKeys)
        sql += rmkeys_cpp::CrLf +
               QStringLiteral("alter table %1 add primary key clustered (TABLE_NAME, EXT_REC_ID) on [primary]\r\n"
                              "create index idxRec_ID on %1 (TABLE_NAME, REC_ID) on [primary]\r\n"
                              "create index idxGUID on %1 (TABLE_NAME, KRN_GUID) on [primary]\r\n"
                              "create index idxExtGUID on %1 (TABLE_NAME, EXT_KRN_GUID) on [primary]")
                   .arg(t);
    return sql;
}

// RM_KEYS_<id> must already exist. The GUID columns are not in the list, so they stay NULL in the
// copied rows.
QString GetRmKeysCopySQL(int replicaId)
{
    return QStringLiteral("insert into RM_KEYS_%1 (TABLE_NAME, EXT_REC_ID, REC_ID, DATE_MODIFY, NEED_SYNC)\r\n"
                          "select TABLE_NAME, EXT_REC_ID, REC_ID, DATE_MODIFY, NEED_SYNC from RM_KEYS "
                          "where RM_DATABASES_ID=%1")
        .arg(replicaId);
}

// Selects the same rows as GetRmKeysCopySQL, so it has to run after the copy or there is nothing
// left to copy.
QString GetRmKeysDeleteSQL(int replicaId)
{
    return QStringLiteral("delete from RM_KEYS where RM_DATABASES_ID=%1").arg(replicaId);
}

QString GetRmKeysRenameSQL(int replicaId, const QString &replicaName)
{
    // sp_rename takes the new name as a plain name, not a quoted one.
    return QStringLiteral("exec sp_rename %1, %2")
        .arg(SqlStr(QStringLiteral("RM_KEYS_%1").arg(replicaId)), SqlStr(QStringLiteral("RM_KEYS_") + replicaName));
}

// The names are compared as strings with the system tables, so they are passed plain, without
// brackets.
QString GetColumnExistsSQL(const QString &tableName, const QString &columnName)
{
    return QStringLiteral("select c.name from syscolumns c join sysobjects o on o.id = c.id\r\n"
                          "where o.name = %1 and o.xtype = 'U' and c.name = %2")
        .arg(SqlStr(tableName), SqlStr(columnName));
}

QString GetAddGuidColumnSQL(const QString &tableName, const QString &columnName)
{
    return QStringLiteral("alter table %1 add %2 VARCHAR(36) NULL").arg(SqlName(tableName), SqlName(columnName));
}

// "8.00.2039" gives 8 and "15.0.2000.5" gives 15; "15" has no dot and ".5" has nothing before it,
// so both give 7.
int ServerMajorVersion(const QString &productVersion)
{
    const qsizetype dot = productVersion.indexOf(QLatin1Char('.'));
    bool ok = false;
    const int major = dot < 0 ? 0 : productVersion.left(dot).trimmed().toInt(&ok);
    return ok ? major : 7;
}

// Version 8 is SQL Server 2000, which has no ALTER permission to grant on a table; naming it there
// would fail the whole grant.
QString RmKeysGrantRights(int serverMajorVersion)
{
    QString rights = QStringLiteral("select,insert,update,delete");
    if (serverMajorVersion > 8)
        rights += QStringLiteral(",alter");
    return rights;
}

bool EnsureRmKeysTable(TDBAccess *access, const QString &suffix, bool create)
{
    if (!access)
        return false;
    const QString table = QStringLiteral("RM_KEYS_") + suffix;
    // The name goes to object_id quoted, so that a suffix holding a dot or
    // a bracket stays part of one name.
    const bool exists = !access->SelectValue(QStringLiteral("select object_id(%1)").arg(SqlStr(SqlName(table)))).isNull();
    // object_id answers NULL for an unknown name, so a value means the table is there. Each GUID
    // column is checked separately, and a table that has only one of them gets just the other.
    if (exists) {
        for (const char *column : {"EXT_KRN_GUID", "KRN_GUID"}) {
            TLightQuery q;
            q.SetAccess(access);
            q.SetSQL(GetColumnExistsSQL(table, QLatin1String(column)));
            q.Open();
            if (q.IsEmpty())
                access->ExecSQL(GetAddGuidColumnSQL(table, QLatin1String(column)));
        }
        return true;
    }
    if (!create)
        return false;
    // Stays 7 when xp_msver returns no row, so the grant then leaves alter out. The query runs
    // ahead of the try block, and its errors reach the caller.
    int major = 7;
    {
        TLightQuery q;
        q.SetAccess(access);
        q.SetSQL(QStringLiteral("exec master..xp_msver ProductVersion"));
        q.Open();
        if (!q.IsEmpty())
            major = ServerMajorVersion(q.FieldByName(QStringLiteral("Character_Value"))->AsString());
    }
    try {
        // Table and grant share one transaction, so a failed grant does not leave behind a table
        // that public cannot use; the next call would take such a table as finished.
        access->InTransaction([&] {
            access->ExecSQL(GetRmKeysCreateSQL(table, true));
            access->ExecSQL(QStringLiteral("grant %1 on %2 to public").arg(RmKeysGrantRights(major), SqlName(table)));
        });
        return true;
    } catch (const std::exception &e) {
        rmkeys_cpp::writeLog(QStringLiteral("Cannot create the table %1: %2").arg(table, rmkeys_cpp::messageOf(e)));
        return false;
    }
}

// Reads the table once, then walks the tree from the top by filtering that one result, and writes
// through a second query. With 5 at the top, 7 under 5 and 9 under 7, row 9 gets LEVEL1=5,
// LEVEL2=7 and NULL in the rest, while row 5 gets NULL in all eight. A table unknown to the
// metadata is left without an error.
void UpdateTreeLevels(TDBAccess *access, const QString &tableName, const QString &caption)
{
    using rmkeys_cpp::TPath;
    access->ReloadTableMetadata(tableName, true);
    TTableProps *props = access->FindTableProps(tableName);
    if (!props)
        return;
    const QString key = props->KeyFields;
    TLightQuery rows;
    rows.SetAccess(access);
    rows.SetSQL(QStringLiteral("select * from %1").arg(SqlName(tableName)));
    rows.Open();
    if (rows.IsEmpty())
        return;
    // Going to the last row first makes the count cover the whole result even if rows are fetched
    // as they are read. The total sizes the wait window and ends the walk.
    rows.Last();
    const int total = rows.GetRecordCount();
    std::shared_ptr<IProgressBarIndicator> wait;
    // Hides the window on every way out, an exception included; wait stays empty when there is no
    // caption.
    const auto closeWait = OnScopeExit([&wait] {
        if (wait)
            wait->SetHidden(true);
    });
    if (!caption.isEmpty())
        wait = StartSetupWait(caption, total);
    TLightQuery update;
    update.SetAccess(access);
    update.ParamCheck = false;
    update.MacroCheck = false;
    int counted = 0;

    // The path is passed by value, so one branch cannot leave its ancestors in the path of a
    // sibling. depth is the number of ancestors of the rows being visited.
    std::function<void(TPath, int, int)> visit = [&](TPath path, int depth, int parent) {
        // At depth 8 the parent goes into path[8], the last element of TPath; a ninth level would
        // write past its end.
        if (depth > 8)
            return;
        QString filter = QStringLiteral("PARENT = %1").arg(parent);
        if (parent == 0)
            filter += QStringLiteral(" OR PARENT IS NULL");
        rows.SetFilter(filter);
        rows.SetFiltered(true);
        rows.First();
        if (rows.IsEmpty())
            return;
        if (depth > 0)
            path[depth] = parent;
        // The children are visited only after this loop, from the collected keys, because each
        // visit sets a new filter on the shared rows and loses the current position.
        QList<int> keys;
        for (; !rows.Eof(); rows.Next()) {
            const int id = rows.FieldByName(key)->AsInteger();
            keys << id;
            QString sets;
            for (int k = 1; k <= 8; ++k) {
                TField *level = rows.FieldByName(QStringLiteral("LEVEL%1").arg(k));
                QString value;
                // An empty value means that the column is already right. A level beyond the row's
                // depth is cleared to NULL, even if it holds 0.
                if (path[k] > 0 && (level->IsNull() || level->AsInteger() != path[k]))
                    value = QString::number(path[k]);
                else if (path[k] == 0 && !level->IsNull())
                    value = QStringLiteral("NULL");
                if (!value.isEmpty())
                    sets += QStringLiteral(",\r\nLEVEL%1=%2").arg(QString::number(k), value);
            }
            if (!sets.isEmpty()) {
                // Each piece in sets starts with a comma, and mid(1) drops the first one.
                update.SetSQL(QStringLiteral("update %1 set %2\r\nwhere %3=%4")
                                  .arg(SqlName(tableName), sets.mid(1), SqlName(key), QString::number(id)));
                update.ExecSQL();
            }
            ++counted;
            if (wait)
                wait->StepBy(1);
        }
        // Once all rows are counted no children can remain, which saves a filter pass for each
        // remaining key.
        if (counted < total)
            for (int id : keys)
                visit(path, depth + 1, id);
    };
    visit(TPath{}, 0, 0);
}
