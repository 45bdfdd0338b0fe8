#pragma once
// Tables for the GUID filler: a database with the kernel (made as the
// connection form makes it) and application tables described in METATABLE
// and METAFIELD, each with the kernel's system columns and KRN_GUID.

#include "orv_lib/dbkernel/access/dbaccess.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

namespace keystamp_fixture {

// The columns of METATABLE that the kernel's later steps add and that the
// schema engine writes (a kernel made here is at its first version).
inline void CompleteKernel(TDBAccess &a)
{
    for (const char *column : {"OWNER_NAME varchar(30)", "INSERT_HEAD text", "INSERT_BODY text", "UPDATE_HEAD text",
                               "UPDATE_BODY text", "DELETE_HEAD text", "DELETE_BODY text", "REPL bit",
                               "MIRROR_KEY_FIELDS varchar(50)", "IS_AUX varchar(1)"}) {
        const QString name = QString::fromLatin1(column).section(QLatin1Char(' '), 0, 0);
        if (a.SelectValue(QStringLiteral("select col_length('METATABLE', '%1')").arg(name)).isNull())
            a.ExecSQL(QStringLiteral("alter table METATABLE add %1 null").arg(QLatin1String(column)));
    }
}

// A table with an integer key ID (or a text key CODE when textKey) and the
// system columns, listed in METATABLE with its key's METAFIELD row.
inline void AddTable(TDBAccess &a, const QString &name, bool textKey = false)
{
    const QString key = textKey ? QStringLiteral("CODE") : QStringLiteral("ID");
    a.ExecSQL(QStringLiteral("create table %1(%2 %3 not null primary key, NAME varchar(20) null, "
                             "KRN_CREATE_DATE datetime null, KRN_CREATE_USER_ID int null, KRN_MODIFY_DATE datetime "
                             "null, KRN_MODIFY_USER_ID int null, KRN_CREATE_DATABASE_ID int null, "
                             "KRN_MODIFY_DATABASE_ID int null, KRN_GUID varchar(36) null)")
                  .arg(name, key, textKey ? QStringLiteral("varchar(20)") : QStringLiteral("int")));
    a.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS, OBJECT_KIND) values('%1', '%2', 'T')")
                  .arg(name, key));
    a.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, DATATYPE, FSIZE) values('%1', '%2', %3, %4)")
                  .arg(name, key, textKey ? QStringLiteral("3") : QStringLiteral("1"),
                       textKey ? QStringLiteral("20") : QStringLiteral("0")));
}

// Rows with the keys from..to (step), KRN_GUID empty.
inline void AddRows(TDBAccess &a, const QString &table, int from, int to, int step = 1, bool textKey = false)
{
    const QString key = textKey ? QStringLiteral("'K' + right('000000' + cast(@i as varchar(10)), 6)")
                                : QStringLiteral("@i");
    a.ExecSQL(QStringLiteral("declare @i int set @i = %1 while @i <= %2 begin insert %3(%4, NAME) values(%5, 'r') "
                             "set @i = @i + %6 end")
                  .arg(QString::number(from), QString::number(to), table,
                       textKey ? QStringLiteral("CODE") : QStringLiteral("ID"), key, QString::number(step)));
}

inline int Count(TDBAccess &a, const QString &sql)
{
    return a.SelectValue(sql).toInt();
}

} // namespace keystamp_fixture
