#pragma once
// What a query returns, as text for assertions: through a kernel access (a
// light query) or straight on a stand-in database (a session of its own).
// Header only; the test programs that include it link the kernel.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace test_support {

// Every row of the query, each cell as text, NULL as "NULL".
inline QList<QStringList> Rows(TDBAccess &access, const QString &sql)
{
    TLightQuery q;
    q.SetAccess(&access);
    q.SetSQL(sql);
    q.Open();
    QList<QStringList> out;
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList cells;
        for (int i = 0; i < q.GetFieldCount(); ++i)
            cells << (q.GetField(i)->IsNull() ? QStringLiteral("NULL") : q.GetField(i)->AsString());
        out << cells;
    }
    return out;
}

// The rows on one line: cells joined by "|", rows by ";".
inline QString RowsText(TDBAccess &access, const QString &sql)
{
    QStringList lines;
    for (const QStringList &cells : Rows(access, sql))
        lines << cells.join(QLatin1Char('|'));
    return lines.join(QLatin1Char(';'));
}

// The first cell of every row as text (NULL as an empty text).
inline QStringList Column(TDBAccess &access, const QString &sql)
{
    TLightQuery q;
    q.SetAccess(&access);
    q.SetSQL(sql);
    q.Open();
    QStringList out;
    for (q.First(); !q.Eof(); q.Next())
        out << q.GetField(0)->AsString();
    return out;
}

// The first cell of the first row; null when there is none.
inline QVariant Value(TDBAccess &access, const QString &sql) { return access.SelectValue(sql); }

inline QVariant Value(TSqlServerStandin &db, const QString &sql)
{
    auto session = db.Connect();
    const QList<TSqlResult> sets = session->Execute(sql).ResultSets();
    return sets.isEmpty() || sets.first().Rows.isEmpty() ? QVariant() : sets.first().Rows.first().first();
}

} // namespace test_support
