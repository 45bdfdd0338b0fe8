/*
 * Answers whether a name is reserved on a given server by looking it up in one of two fixed word
 * lists. Each list is split from its text on first use and kept for the life of the program, once
 * as written and once as an upper-cased set. Plain ASCII names go to the set, others are compared
 * with the list word by word. The last known server type is remembered between calls, so the
 * answer for an unknown type depends on the calls before it.
 */
#include "orv_lib/dbkernel/schema/table/reservedwords.h"

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace reservedwords_cpp {

// The words as the server lists have always been kept: some neighbouring
// words were joined (FORPROCESSEXIT, TSEQUALDELETE); each joined text is one
// entry and its parts are not reserved on their own account.
const char *const msSqlWords =
    "ADD, EXIT, PRIMARY, ALL, FETCH, PRINT, ALTER, FILE, PRIVILEGES, AND, FILLFACTOR, PROC, ANY, FLOPPY, "
    "PROCEDURE, AS, FORPROCESSEXIT, ASC, FOREIGN, PUBLIC, AUTHORIZATION, FREETEXT, RAISERROR, AVG, "
    "FREETEXTTABLE, READ, BACKUP, FROM, READTEXTBEGIN, FULL, RECONFIGURE, BETWEEN, GOTO, REFERENCES, "
    "BREAK, GRANT, REPEATABLE, BROWSE, GROUP, REPLICATION, BULK, HAVINGRESTORE, BY, HOLDLOCK, RESTRICT, "
    "CASCADE, IDENTITY, RETURN, CASE, IDENTITY_INSERT, REVOKE, CHECK, IDENTITYCOL, RIGHTCHECKPOINT, IF, "
    "ROLLBACK, CLOSE, IN, ROWCOUNT, CLUSTERED, INDEX, ROWGUIDCOL, COALESCE, INNER, RULE, COLUMN, INSERT, "
    "SAVECOMMIT, INTERSECT, SCHEMA, COMMITTED, INTO, SELECT, COMPUTE, IS, SERIALIZABLECONFIRM, "
    "ISOLATION, SESSION_USER, CONSTRAINTJOIN, SET, CONTAINS, KEY, SETUSER, CONTAINSTABLE, KILL, "
    "SHUTDOWN, CONTINUE, LEFT, SOME, CONTROLROW, LEVEL, STATISTICS, CONVERTLIKE, SUM, COUNT, LINENO, "
    "SYSTEM_USER, CREATE, LOAD, TABLE, CROSS, MAX, TAPE, CURRENT, MIN, TEMP, CURRENT_DATE, "
    "MIRROREXITTEMPORARY, CURRENT_TIME, NATIONAL, TEXTSIZE, CURRENT_TIMESTAMP, NOCHECK, THEN, "
    "CURRENT_USER, NONCLUSTERED, TO, CURSOR, NOTTOP, DATABASE, NULL, TRAN, DBCC, NULLIF, TRANSACTION, "
    "DEALLOCATE, OF, TRIGGER, DECLARE, OFF, TRUNCATE, DEFAULT, OFFSETS, TSEQUALDELETE, ON, UNCOMMITTED, "
    "DENY, ONCE, UNION, DESC, ONLY, UNIQUE, DISK, OPEN, UPDATE, DISTINCT, OPENDATASOURCE, "
    "UPDATETEXTDISTRIBUTED, OPENQUERY, USE, DOUBLE, OPENROWSET, USER, DROP, OPTION, VALUES, DUMMY, OR, "
    "VARYING, DUMP, ORDER, VIEW, ELSE, OUTERWAITFOR, END, OVER, WHEN, ERRLVL, PERCENT, WHERE, ERROREXIT, "
    "PERM, WHILE, ESCAPE, PERMANENT, WITH, EXCEPT, PIPE, WORK, EXECPLAN, WRITETEXT, EXECUTE, PRECISION, "
    "EXISTS, PREPARE";

// The lists differ, so a name can pass on one server and not on the other: DATE is only here, FILE
// only in the list above. Each piece of the literal has to end with a separator, or its last word
// would run into the first of the next piece.
const char *const oracleWords =
    "ALL, ALTER, AND, ANY, ARRAYAS, ASC, BETWEEN, BY, CHAR, CHECK, CLUSTER, COMMENT, COMPRESS, CONNECT, "
    "CREATECURRENT, DATE, DECIMAL, DEFAULT, DELETE, DESC, DISTINCT, DODROP, ELSE, EXCLUSIVE, EXISTS, "
    "FLOAT, FOR, FROMGROUP, HAVING, IMMEDIATE, IN, INDEX, INSERT, INTEGER, INTERSECT, INTO, IS, LEVEL, "
    "LIKE, LOCK, LONG, MINUS, MLSLABELMODE, NOT, NOWAIT, NULL, NUMBER, OF, ON, OPTION, OR, ORDER, "
    "PCTFREE, PRIOR, PUBLIC, RAW, ROW, ROWID, ROWNUM, SELECTSET, SHARE, SMALLINT, START, SUCCESSFUL, "
    "SYNONYM, SYSDATE, TABLE, THEN, TOTRIGGER, UID, UNION, UNIQUE, UPDATEUSER, VALIDATE, VALUES, "
    "VARCHAR, VARCHAR2, VIEW, WHENEVER, WHERE, WITH";

QStringList split(const char *text)
{
    // A run of commas, blanks and tabs is one separator, so a comma with a space yields no empty
    // word.
    static const QRegularExpression separators(QStringLiteral("[ \\t,]+"));
    return QString::fromLatin1(text).split(separators, Qt::SkipEmptyParts);
}

const QStringList &words(int serverType)
{
    static const QStringList lists[2] = {split(msSqlWords), split(oracleWords)};
    static const QStringList none;
    // Type 1 is at index 0 and type 2 at index 1. The range test guards the index, and the
    // reference returned stays valid because the lists are static.
    return serverType == 1 || serverType == 2 ? lists[serverType - 1] : none;
}

// The words of a list upper-cased, for lookups.
const QSet<QString> &upperWords(int serverType)
{
    static const auto upper = [](const QStringList &list) {
        QSet<QString> out;
        for (const QString &w : list)
            out.insert(w.toUpper());
        return out;
    };
    // Built from words(), so both forms of a list always hold the same entries.
    static const QSet<QString> sets[2] = {upper(words(1)), upper(words(2))};
    static const QSet<QString> none;
    return serverType == 1 || serverType == 2 ? sets[serverType - 1] : none;
}

// The list of the last call that named a known server type.
int &lastType()
{
    // One value for the whole process, shared by all callers whatever database they work on. It
    // starts at 0, which selects the empty list.
    static int type = 0;
    return type;
}

} // namespace reservedwords_cpp

bool IsReservedWord(const QString &name, int serverType)
{
    // Only 1 and 2 replace the remembered type. After a call with 2, DATE asked with type 0 is
    // reserved; after a call with 1, it is not.
    if (serverType == 1 || serverType == 2)
        reservedwords_cpp::lastType() = serverType;
    const int type = reservedwords_cpp::lastType();
    // A plain ASCII name is looked up upper-cased (the lists are ASCII);
    // any other is compared as the list compares its words.
    QString upper;
    // AsciiCased both tests the name and fills upper, which is to be used only when it returned
    // true.
    if (!AsciiCased(name, true, upper))
        return reservedwords_cpp::words(type).contains(name, Qt::CaseInsensitive);
    return reservedwords_cpp::upperWords(type).contains(upper);
}

// Goes by the type passed in and neither reads nor changes the remembered one.
int ReservedWordCount(int serverType) { return int(reservedwords_cpp::words(serverType).size()); }
