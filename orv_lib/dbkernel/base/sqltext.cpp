/*
 * Turns values and names into pieces of SQL text. Literals and bracketed names are made by
 * doubling the one character that could end them, while a parameter marker has no quoting and is
 * refused instead. A name passes bare when its characters and the reserved-word set allow it,
 * otherwise it goes on to the bracketed form; qualified names repeat that choice for each part.
 */
#include "orv_lib/dbkernel/base/sqltext.h"

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QSet>

namespace sqltext_cpp {

// isLetter accepts letters of any script, so a name in Cyrillic can be plain too.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('#') || c == QLatin1Char('@');
}

bool isNamePart(QChar c) { return isNameStart(c) || c.isDigit() || c == QLatin1Char('$'); }

// Words the server reserves; a name spelled so must be bracketed.
const QSet<QString> &reservedWords()
{
    // Filled once, on the first call. The entries are upper case, so a lookup must upper-case its
    // word first.
    static const QSet<QString> words = [] {
        QSet<QString> s;
        const char *list[] = {
            "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUTHORIZATION", "BACKUP", "BEGIN", "BETWEEN", "BREAK",
            "BROWSE", "BULK", "BY", "CASCADE", "CASE", "CHECK", "CHECKPOINT", "CLOSE", "CLUSTERED", "COALESCE",
            "COLLATE", "COLUMN", "COMMIT", "COMPUTE", "CONSTRAINT", "CONTAINS", "CONTINUE", "CONVERT", "CREATE",
            "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR",
            "DATABASE", "DBCC", "DEALLOCATE", "DECLARE", "DEFAULT", "DELETE", "DENY", "DESC", "DISK", "DISTINCT",
            "DISTRIBUTED", "DOUBLE", "DROP", "DUMP", "ELSE", "END", "ERRLVL", "ESCAPE", "EXCEPT", "EXEC", "EXECUTE",
            "EXISTS", "EXIT", "EXTERNAL", "FETCH", "FILE", "FILLFACTOR", "FOR", "FOREIGN", "FREETEXT", "FROM",
            "FULL", "FUNCTION", "GOTO", "GRANT", "GROUP", "HAVING", "HOLDLOCK", "IDENTITY", "IDENTITY_INSERT",
            "IDENTITYCOL", "IF", "IN", "INDEX", "INNER", "INSERT", "INTERSECT", "INTO", "IS", "JOIN", "KEY", "KILL",
            "LEFT", "LIKE", "LINENO", "LOAD", "MERGE", "NATIONAL", "NOCHECK", "NONCLUSTERED", "NOT", "NULL",
            "NULLIF", "OF", "OFF", "OFFSETS", "ON", "OPEN", "OPTION", "OR", "ORDER", "OUTER", "OVER", "PERCENT",
            "PIVOT", "PLAN", "PRIMARY", "PRINT", "PROC", "PROCEDURE", "PUBLIC", "RAISERROR", "READ", "READTEXT",
            "RECONFIGURE", "REFERENCES", "REPLICATION", "RESTORE", "RESTRICT", "RETURN", "REVERT", "REVOKE",
            "RIGHT", "ROLLBACK", "ROWCOUNT", "ROWGUIDCOL", "RULE", "SAVE", "SCHEMA", "SELECT", "SESSION_USER",
            "SET", "SETUSER", "SHUTDOWN", "SOME", "STATISTICS", "SYSTEM_USER", "TABLE", "TEXTSIZE", "THEN", "TO",
            "TOP", "TRAN", "TRANSACTION", "TRIGGER", "TRUNCATE", "UNION", "UNIQUE", "UNPIVOT", "UPDATE",
            "UPDATETEXT", "USE", "USER", "VALUES", "VARYING", "VIEW", "WAITFOR", "WHEN", "WHERE", "WHILE", "WITH",
            "WRITETEXT"};
        for (const char *w : list)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// The length is tested before at(0) is read. "orders" passes, while "order" has valid characters
// but is found as ORDER among the reserved words and so is not plain.
bool isPlainName(const QString &name)
{
    if (name.isEmpty() || !isNameStart(name.at(0)))
        return false;
    for (QChar c : name)
        if (!isNamePart(c))
            return false;
    return !reservedWords().contains(name.toUpper());
}

} // namespace sqltext_cpp

QString SqlStr(const QString &value)
{
    QString s = value;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString SqlNStr(const QString &value) { return QLatin1Char('N') + SqlStr(value); }

// Expects the bare name: one that already has brackets is taken literally and wrapped again, "[a]"
// giving "[[a]]]".
QString SqlName(const QString &name)
{
    if (name.isEmpty())
        throw EInvalidArgument(QStringLiteral("SqlName: empty name"));
    if (sqltext_cpp::isPlainName(name))
        return name;
    return SqlBracketedName(name);
}

QString SqlBracketedName(const QString &name)
{
    if (name.isEmpty())
        throw EInvalidArgument(QStringLiteral("SqlName: empty name"));
    QString s = name;
    // Just the closing bracket can end the name early; an opening one inside is an ordinary
    // character.
    s.replace(QLatin1Char(']'), QStringLiteral("]]"));
    return QLatin1Char('[') + s + QLatin1Char(']');
}

// Every dot separates, so a name that itself contains a dot cannot be passed here. "dbo.my table"
// gives dbo.[my table]; "dbo..T" has an empty middle part, for which SqlName raises
// EInvalidArgument.
QString SqlQualifiedName(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char('.'));
    QStringList out;
    for (const QString &p : parts)
        out << SqlName(p);
    return out.join(QLatin1Char('.'));
}

QString SqlParamMarker(const QString &name)
{
    // Starting from the emptiness test makes an empty name fail as well, as the loop would not run
    // for it.
    bool plain = !name.isEmpty();
    for (QChar c : name)
        plain = plain && (c.isLetterOrNumber() || c == QLatin1Char('_'));
    if (!plain)
        throw EInvalidArgument(QStringLiteral("The name \"%1\" cannot be a parameter of a statement.").arg(name));
    return QLatin1Char(':') + name;
}
