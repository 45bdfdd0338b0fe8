#include "tsql_engine.h"

#include "tsql_parser.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSet>
#include <QtCore/QSysInfo>
#include <sqlite3.h>

namespace tsql_engine_cpp {

using namespace TSql;

bool sameName(const QString &a, const QString &b)
{
    return CollateCompare(a, b) == 0;
}

TypeSpec ty(const char *name, int length = 0, int precision = 0, int scale = 0)
{
    TypeSpec t;
    t.name = QString::fromLatin1(name);
    t.length = length;
    t.precision = precision;
    t.scale = scale;
    return t;
}

// Column list "name:type(len),..." of a system view.
std::vector<ColInfo> parseCols(const char *spec)
{
    std::vector<ColInfo> out;
    for (const QString &item : QString::fromLatin1(spec).split(u',')) {
        QStringList nt = item.split(u':');
        ColInfo c;
        c.name = nt[0].trimmed();
        QString t = nt[1].trimmed();
        int p = int(t.indexOf(u'('));
        if (p > 0) {
            c.type.name = t.left(p);
            c.type.length = t.mid(p + 1, t.size() - p - 2).toInt();
        } else {
            c.type.name = t;
        }
        out.push_back(c);
    }
    return out;
}

struct SysView
{
    const char *name;   // lower-case lookup name; "sys." prefix for catalog views
    const char *cols;
    const char *sql;
};

const char *const kTypeCase =
    "(SELECT xtype FROM temp.__orv_types T WHERE T.name = C.type)";

const SysView kSysViews[] = {
    {"sysobjects",
     "name:sysname,id:int,xtype:char(2),uid:smallint,info:smallint,status:int,base_schema_ver:int,replinfo:int,"
     "parent_obj:int,crdate:datetime,ftcatid:smallint,schema_ver:int,stats_schema_ver:int,type:char(2),"
     "userstat:smallint,sysstat:smallint,indexdel:smallint,refdate:datetime,version:int,deltrig:int,instrig:int,"
     "updtrig:int,seltrig:int,category:int,cache:smallint",
     "SELECT name, id, xtype, uid, 0, status, 0, 0, parent_obj, crdate, 0, 0, 0, "
     "CASE WHEN xtype = 'PK' THEN 'K ' ELSE xtype END, 0, "
     "CASE rtrim(xtype) WHEN 'U' THEN 3 WHEN 'V' THEN 2 WHEN 'P' THEN 4 WHEN 'TR' THEN 8 WHEN 'D' THEN 6 "
     "WHEN 'PK' THEN 9 WHEN 'FN' THEN 0 ELSE 0 END, 0, crdate, 0, 0, 0, 0, 0, 0, 0 FROM main.__orv_objects "
     "WHERE substr(name, 1, 1) <> '#'"},
    {"sysindexes",
     "id:int,status:int,first:binary(6),indid:smallint,root:binary(6),minlen:smallint,keycnt:smallint,"
     "groupid:smallint,dpages:int,reserved:int,used:int,rowcnt:bigint,rowmodctr:int,xmaxlen:smallint,"
     "maxirow:smallint,OrigFillFactor:tinyint,StatVersion:tinyint,impid:smallint,lockflags:smallint,"
     "pgmodctr:int,keys:varbinary(1088),name:sysname,statblob:image,maxlen:int,rows:int",
     "SELECT id, status, NULL, indid, NULL, 0, length(keys) - length(replace(keys, ',', '')) + 1, 1, 0, 0, 0, 0, 0, "
     "0, 0, 0, 0, 0, 0, 0, NULL, name, NULL, 8000, 0 FROM main.__orv_indexes"},
    {"syscomments",
     "id:int,number:smallint,colid:smallint,status:smallint,ctext:varbinary(8000),texttype:smallint,"
     "language:smallint,encrypted:bit,compressed:bit,text:nvarchar(4000)",
     "WITH RECURSIVE C(id, colid, part, rest) AS (SELECT id, 1, substr(text, 1, 4000), substr(text, 4001) "
     "FROM main.__orv_objects WHERE text IS NOT NULL UNION ALL SELECT id, colid + 1, substr(rest, 1, 4000), "
     "substr(rest, 4001) FROM C WHERE rest <> '') "
     "SELECT id, 0, colid, 0, NULL, 2, 0, 0, 0, part FROM C"},
    {"sys.indexes",
     "object_id:int,name:sysname,index_id:int,type:tinyint,type_desc:nvarchar(60),is_unique:bit,"
     "is_primary_key:bit,is_unique_constraint:bit",
     "SELECT id, name, indid, CASE WHEN status & 16 THEN 1 ELSE 2 END, "
     "CASE WHEN status & 16 THEN 'CLUSTERED' ELSE 'NONCLUSTERED' END, (status & 2) <> 0, (status & 2048) <> 0, "
     "(status & 4096) <> 0 FROM main.__orv_indexes"},
    {"sys.sql_modules",
     "object_id:int,definition:nvarchar(-1),uses_ansi_nulls:bit,uses_quoted_identifier:bit",
     "SELECT id, text, 1, coalesce(qi, 1) FROM main.__orv_objects WHERE text IS NOT NULL"},
    {"sys.dm_exec_connections",
     "session_id:int,most_recent_session_id:int,connect_time:datetime,net_transport:nvarchar(40),"
     "protocol_type:nvarchar(40),auth_scheme:nvarchar(40),client_net_address:varchar(48),client_tcp_port:int,"
     "local_net_address:varchar(48),local_tcp_port:int,connection_id:uniqueidentifier",
     "SELECT spid, spid, login_time, 'TCP', 'TSQL', 'SQL', net_address, NULL, '127.0.0.1', 1433, NULL "
     "FROM main.__orv_sessions"},
    {"sys.dm_exec_sessions",
     "session_id:smallint,login_time:datetime,host_name:nvarchar(128),program_name:nvarchar(128),"
     "host_process_id:int,login_name:nvarchar(128),status:nvarchar(30),is_user_process:bit",
     "SELECT spid, login_time, hostname, program_name, pid, login, 'sleeping', 1 FROM main.__orv_sessions"},
    {"sysprocesses",
     "spid:smallint,kpid:smallint,blocked:smallint,waittype:binary(2),waittime:bigint,lastwaittype:nchar(32),"
     "waitresource:nchar(256),dbid:smallint,uid:smallint,cpu:int,physical_io:bigint,memusage:int,"
     "login_time:datetime,last_batch:datetime,ecid:smallint,open_tran:smallint,status:nchar(30),sid:binary(86),"
     "hostname:nchar(128),program_name:nchar(128),hostprocess:nchar(10),cmd:nchar(16),nt_domain:nchar(128),"
     "nt_username:nchar(128),net_address:nchar(12),net_library:nchar(12),loginame:nchar(128)",
     "SELECT spid, 0, 0, NULL, 0, '', '', 5, 1, 0, 0, 0, login_time, login_time, 0, 0, 'sleeping', NULL, hostname, "
     "program_name, CAST(pid AS TEXT), 'AWAITING COMMAND', '', '', '', 'TCP/IP', login FROM main.__orv_sessions"},
    {"syscolumns",
     "name:sysname,id:int,xtype:tinyint,typestat:tinyint,xusertype:smallint,length:smallint,xprec:tinyint,"
     "xscale:tinyint,colid:smallint,colorder:smallint,status:tinyint,cdefault:int,type:tinyint,usertype:smallint,"
     "prec:smallint,scale:int,iscomputed:int,isoutparam:int,isnullable:int,collation:sysname",
     "SELECT C.name, C.id, (SELECT xtype FROM temp.__orv_types T WHERE T.name = C.type), 0, "
     "(SELECT xtype FROM temp.__orv_types T WHERE T.name = C.type), C.length, C.prec, C.scale, C.colid, C.colid, "
     "(CASE WHEN C.isidentity THEN 128 ELSE 0 END) | (CASE WHEN C.isnullable THEN 8 ELSE 0 END), C.cdefault, "
     "(SELECT xtype FROM temp.__orv_types T WHERE T.name = C.type), 0, C.prec, C.scale, 0, 0, C.isnullable, "
     "CASE WHEN C.type IN ('char','varchar','text','nchar','nvarchar','ntext') THEN 'Cyrillic_General_CI_AS' END "
     "FROM main.__orv_columns C"},
    {"systypes",
     "name:sysname,xtype:tinyint,status:tinyint,xusertype:smallint,length:smallint,xprec:tinyint,xscale:tinyint,"
     "usertype:smallint,variable:bit,allownulls:bit,type:tinyint,prec:smallint,scale:tinyint",
     "SELECT name, xtype, 0, xtype, length, prec, 0, xtype, variable, 1, xtype, prec, 0 FROM temp.__orv_types"},
    {"sys.objects",
     "name:sysname,object_id:int,principal_id:int,schema_id:int,parent_object_id:int,type:char(2),"
     "type_desc:nvarchar(60),create_date:datetime,modify_date:datetime,is_ms_shipped:bit,is_published:bit,"
     "is_schema_published:bit",
     "SELECT name, id, NULL, 1, parent_obj, xtype, "
     "CASE rtrim(xtype) WHEN 'U' THEN 'USER_TABLE' WHEN 'V' THEN 'VIEW' WHEN 'P' THEN 'SQL_STORED_PROCEDURE' "
     "WHEN 'TR' THEN 'SQL_TRIGGER' WHEN 'D' THEN 'DEFAULT_CONSTRAINT' WHEN 'PK' THEN 'PRIMARY_KEY_CONSTRAINT' "
     "WHEN 'FN' THEN 'SQL_SCALAR_FUNCTION' WHEN 'IF' THEN 'SQL_INLINE_TABLE_VALUED_FUNCTION' "
     "WHEN 'TF' THEN 'SQL_TABLE_VALUED_FUNCTION' WHEN 'UQ' THEN 'UNIQUE_CONSTRAINT' "
     "WHEN 'F' THEN 'FOREIGN_KEY_CONSTRAINT' WHEN 'C' THEN 'CHECK_CONSTRAINT' ELSE xtype END, crdate, crdate, "
     "0, 0, 0 FROM main.__orv_objects WHERE substr(name, 1, 1) <> '#'"},
    {"sys.tables",
     "name:sysname,object_id:int,schema_id:int,type:char(2),create_date:datetime",
     "SELECT name, id, 1, 'U ', crdate FROM main.__orv_objects WHERE xtype = 'U ' AND substr(name, 1, 1) <> '#'"},
    {"sys.columns",
     "object_id:int,name:sysname,column_id:int,system_type_id:tinyint,user_type_id:int,max_length:smallint,"
     "precision:tinyint,scale:tinyint,collation_name:sysname,is_nullable:bit,is_ansi_padded:bit,"
     "is_rowguidcol:bit,is_identity:bit,is_computed:bit,default_object_id:int",
     "SELECT C.id, C.name, C.colid, (SELECT xtype FROM temp.__orv_types T WHERE T.name = C.type), "
     "(SELECT xtype FROM temp.__orv_types T WHERE T.name = C.type), C.length, C.prec, C.scale, "
     "CASE WHEN C.type IN ('char','varchar','text','nchar','nvarchar','ntext') THEN 'Cyrillic_General_CI_AS' END, "
     "C.isnullable, 1, 0, C.isidentity, 0, C.cdefault FROM main.__orv_columns C"},
    {"sys.types",
     "name:sysname,system_type_id:tinyint,user_type_id:int,schema_id:int,principal_id:int,max_length:smallint,"
     "precision:tinyint,scale:tinyint,collation_name:sysname,is_nullable:bit,is_user_defined:bit",
     "SELECT name, xtype, xtype, 4, NULL, length, prec, 0, NULL, 1, 0 FROM temp.__orv_types"},
};

QString sysViewSqlName(const char *name)
{
    return QStringLiteral("__sv_") + QString::fromLatin1(name).replace(u'.', u'_');
}

// Errors that end the statement but let the batch go on.
bool statementLevelError(int n)
{
    static const QSet<int> s = {515, 544, 547, 2601, 2627, 8152, 8134, 3902, 3903, 2714, 3701, 50000, 220, 8115,
                                213, 109, 110, 4901};
    return s.contains(n) || n >= 50000;
}

QString messageFor(int number)
{
    switch (number) {
    case 1205:
        return QStringLiteral("Transaction (Process ID %1) was deadlocked on lock resources with another process "
                              "and has been chosen as the deadlock victim. Rerun the transaction.");
    case 2627:
        return QStringLiteral("Violation of PRIMARY KEY constraint. Cannot insert duplicate key.");
    case 515:
        return QStringLiteral("Cannot insert the value NULL into column; column does not allow nulls.");
    case 8152:
        return QStringLiteral("String or binary data would be truncated.");
    case 1222:
        return QStringLiteral("Lock request time out period exceeded.");
    default:
        return QStringLiteral("Injected error %1.").arg(number);
    }
}

// DELETE/UPDATE name FROM ... : the name may be an alias of a FROM item.
QStringList targetTableName(const Stmt &s)
{
    if (s.from.empty() || s.target.size() != 1)
        return s.target;
    std::vector<TableRefP> todo(s.from.begin(), s.from.end());
    while (!todo.empty()) {
        TableRefP t = todo.back();
        todo.pop_back();
        if (t->kind == TableRef::Join) {
            todo.push_back(t->left);
            todo.push_back(t->right);
        } else if (t->kind == TableRef::Table && !t->alias.isEmpty() && sameName(t->alias, s.target.last())) {
            return t->name;
        }
    }
    return s.target;
}

} // namespace tsql_engine_cpp

namespace TSql {

using namespace tsql_engine_cpp;

[[noreturn]] void RaiseError(int number, const QString &text, int severity, int state)
{
    TSqlMessage m;
    m.Number = number;
    m.Severity = severity;
    m.State = state;
    m.Text = text;
    throw ESqlServerError(m);
}

QString QuoteSqliteName(const QString &name)
{
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

QString QuoteSqliteString(const QString &text)
{
    QString n = text;
    n.replace(u'\'', QStringLiteral("''"));
    return u'\'' + n + u'\'';
}

QString ConvertSql(const QString &valueSql, const TypeSpec &to, int precision, int style, const QString &fromType,
                   bool assignment)
{
    return QStringLiteral("t_convert(%1, %2, %3, %4, %5, %6, %7, %8)")
        .arg(valueSql, QuoteSqliteString(to.name), QString::number(to.length), QString::number(precision),
             QString::number(to.scale), QString::number(style), QuoteSqliteString(fromType),
             assignment ? QStringLiteral("1") : QStringLiteral("0"));
}

int TableInfo::columnIndex(const QString &n) const
{
    for (size_t i = 0; i < cols.size(); ++i)
        if (sameName(cols[i].name, n))
            return int(i);
    return -1;
}


// ------------------------------------------------------------------ set-up

Engine::Engine(TSqlServerStandin *db, const QString &loginName) : login(loginName), owner_(db)
{
    QByteArray name = db->StorageName().toUtf8();
    int rc = sqlite3_open_v2(name.constData(), &this->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        QString msg = QString::fromUtf8(sqlite3_errmsg(this->db));
        sqlite3_close(this->db);
        this->db = nullptr;
        RaiseError(4060, QStringLiteral("Cannot open database \"%1\" requested by the login. The login failed. (%2)")
                             .arg(db->DatabaseName(), msg), 11);
    }
    sqlite3_busy_timeout(this->db, 10000);
    RegisterFunctions(this->db, this);
    registerProcedural();
    bootstrap();
}

Engine::~Engine()
{
    if (!db)
        return;
    if (tranCount > 0) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        tranCount = 0;
    }
    // ##tables live as long as the session that created them.
    for (const QString &name : std::as_const(globalTemps_)) {
        try {
            tableCache_.clear();
            if (const TableInfo *t = findTable({name})) {
                TableInfo copy = *t;
                dropTableObject(copy);
            }
        } catch (const ESqlServerError &) {
            // the file may be busy or gone: nothing more can be done at disconnect
        }
    }
    for (sqlite3_stmt *s : std::as_const(stmtCache_))
        sqlite3_finalize(s);
    stmtCache_.clear();
    for (sqlite3_stmt *s : std::as_const(retired_))
        sqlite3_finalize(s);
    retired_.clear();
    if (tranCount > 0)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (spid)
        sqlite3_exec(db, QStringLiteral("DELETE FROM __orv_sessions WHERE spid = %1").arg(spid).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

QString Engine::databaseName() const
{
    return owner_->DatabaseName();
}

void Engine::bootstrap()
{
    if (!owner_->FileName().isEmpty() && owner_->FileName() != QLatin1String(":memory:"))
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral(
        "BEGIN IMMEDIATE;"
        "CREATE TABLE IF NOT EXISTS __orv_objects(id INTEGER PRIMARY KEY, name TEXT COLLATE TSQL NOT NULL, "
        "  xtype TEXT NOT NULL, parent_obj INTEGER NOT NULL DEFAULT 0, crdate TEXT, uid INTEGER NOT NULL DEFAULT 1, "
        "  ident_last INTEGER, sqlname TEXT, text TEXT, status INTEGER NOT NULL DEFAULT 0, qi INTEGER);"
        "CREATE INDEX IF NOT EXISTS __orv_objects_name ON __orv_objects(name);"
        "CREATE TABLE IF NOT EXISTS __orv_columns(id INTEGER NOT NULL, colid INTEGER NOT NULL, "
        "  name TEXT COLLATE TSQL NOT NULL, type TEXT NOT NULL, length INTEGER, prec INTEGER, scale INTEGER, "
        "  isnullable INTEGER, isidentity INTEGER, seed INTEGER, incr INTEGER, cdefault INTEGER NOT NULL DEFAULT 0, "
        "  default_text TEXT, PRIMARY KEY(id, colid));"
        "CREATE TABLE IF NOT EXISTS __orv_indexes(id INTEGER NOT NULL, indid INTEGER NOT NULL, "
        "  name TEXT COLLATE TSQL, status INTEGER, keys TEXT, PRIMARY KEY(id, indid));"
        "CREATE TABLE IF NOT EXISTS __orv_sessions(spid INTEGER PRIMARY KEY AUTOINCREMENT, login TEXT, "
        "  login_time TEXT, pid INTEGER, hostname TEXT, program_name TEXT, net_address TEXT);"
        "CREATE TABLE IF NOT EXISTS __orv_permissions(action TEXT NOT NULL, permission TEXT COLLATE TSQL NOT NULL, "
        "  object_id INTEGER, object_name TEXT COLLATE TSQL, principal TEXT COLLATE TSQL NOT NULL, "
        "  database_name TEXT COLLATE TSQL, grantor TEXT);"
        "CREATE TABLE IF NOT EXISTS __orv_messages(msgnum INTEGER NOT NULL, language TEXT COLLATE TSQL NOT NULL, "
        "  severity INTEGER, text TEXT, with_log INTEGER, PRIMARY KEY(msgnum, language));"
        "CREATE INDEX IF NOT EXISTS __orv_objects_parent ON __orv_objects(parent_obj);"
        "CREATE TABLE IF NOT EXISTS __orv_constraints(id INTEGER PRIMARY KEY, table_id INTEGER NOT NULL, "
        "  kind TEXT NOT NULL, cols TEXT, ref_id INTEGER, ref_cols TEXT, expr TEXT, column_level INTEGER, "
        "  disabled INTEGER NOT NULL DEFAULT 0, not_trusted INTEGER NOT NULL DEFAULT 0, qi INTEGER);"
        "CREATE INDEX IF NOT EXISTS __orv_constraints_table ON __orv_constraints(table_id);"
        "INSERT INTO sqlite_sequence(name, seq) SELECT '__orv_sessions', 50 "
        "  WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = '__orv_sessions');"
        "COMMIT;"));
    // Files made before index keys could be descending get the column that says which are.
    if (!queryValue(QStringLiteral("SELECT 1 FROM pragma_table_info('__orv_indexes') WHERE name = 'descending'"), {})
             .isValid()) {
        char *err = nullptr;
        sqlite3_exec(db, "ALTER TABLE __orv_indexes ADD COLUMN descending TEXT", nullptr, nullptr, &err);
        sqlite3_free(err);   // another process may have added it first
    }
    {
        sqlite3_stmt *st = prepare(QStringLiteral("INSERT INTO __orv_sessions(login, login_time, pid, hostname, "
                                                  "program_name, net_address) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"));
        bindAll(st, {login, DateTimeToCanonical(QDateTime::currentDateTime()), QCoreApplication::applicationPid(),
                     QSysInfo::machineHostName(), QCoreApplication::applicationName(), QStringLiteral("127.0.0.1")});
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            raiseSqlite(rc, QStringLiteral("session"));
        spid = int(sqlite3_last_insert_rowid(db));
    }
    // The session's own catalog: #tables and table variables.
    exec(QStringLiteral(
        "CREATE TEMP TABLE __orv_tobjects(id INTEGER PRIMARY KEY, name TEXT COLLATE TSQL NOT NULL, "
        "  xtype TEXT NOT NULL, parent_obj INTEGER NOT NULL DEFAULT 0, crdate TEXT, uid INTEGER NOT NULL DEFAULT 1, "
        "  ident_last INTEGER, sqlname TEXT, text TEXT, status INTEGER NOT NULL DEFAULT 0, qi INTEGER);"
        "CREATE TEMP TABLE __orv_tcolumns(id INTEGER NOT NULL, colid INTEGER NOT NULL, "
        "  name TEXT COLLATE TSQL NOT NULL, type TEXT NOT NULL, length INTEGER, prec INTEGER, scale INTEGER, "
        "  isnullable INTEGER, isidentity INTEGER, seed INTEGER, incr INTEGER, cdefault INTEGER NOT NULL DEFAULT 0, "
        "  default_text TEXT, PRIMARY KEY(id, colid));"
        "CREATE TEMP TABLE __orv_tindexes(id INTEGER NOT NULL, indid INTEGER NOT NULL, "
        "  name TEXT COLLATE TSQL, status INTEGER, keys TEXT, descending TEXT, PRIMARY KEY(id, indid));"));
    exec(QStringLiteral("CREATE TEMP TABLE __orv_types(name TEXT COLLATE TSQL, xtype INTEGER, length INTEGER, "
                        "prec INTEGER, variable INTEGER)"));
    {
        sqlite3_stmt *st = prepare(QStringLiteral("INSERT INTO temp.__orv_types VALUES(?1, ?2, ?3, ?4, ?5)"));
        static const char *const names[] = {"bigint", "int", "smallint", "tinyint", "bit", "decimal", "numeric",
                                            "money", "smallmoney", "float", "real", "datetime", "smalldatetime",
                                            "char", "varchar", "nchar", "nvarchar", "sysname", "text", "ntext",
                                            "binary", "varbinary", "image", "timestamp", "uniqueidentifier",
                                            "sql_variant"};
        for (const char *n : names) {
            const TypeInfo *t = FindType(QString::fromLatin1(n));
            int len = t->fixedLength ? t->fixedLength : 8000;
            bool variable = t->cls == TypeClass::Char || t->cls == TypeClass::NChar || t->cls == TypeClass::Binary;
            bindAll(st, {QString::fromLatin1(n), t->typeId, len, t->precision, variable ? 1 : 0});
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    }
    for (const SysView &v : kSysViews) {
        QStringList names;
        for (const ColInfo &c : parseCols(v.cols))
            names << QuoteSqliteName(c.name);
        exec(QStringLiteral("CREATE TEMP VIEW %1(%2) AS %3")
                 .arg(QuoteSqliteName(sysViewSqlName(v.name)), names.join(QStringLiteral(", ")),
                      QString::fromLatin1(v.sql)));
    }
}

// ------------------------------------------------------------------ sqlite helpers

sqlite3_stmt *Engine::prepare(const QString &sql)
{
    auto it = stmtCache_.find(sql);
    if (it != stmtCache_.end()) {
        if (sqlite3_stmt_busy(*it)) {
            // Still running (a user function called from it runs the same text): the running
            // one is retired and a fresh one takes its place in the cache.
            retired_.append(*it);
            stmtCache_.erase(it);
        } else {
            sqlite3_reset(*it);
            sqlite3_clear_bindings(*it);
            return *it;
        }
    }
    if (stmtCache_.size() > 300)
        dropStatementCache();
    sqlite3_stmt *st = nullptr;
    QByteArray u = sql.toUtf8();
    int rc = sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st, nullptr);
    if (rc != SQLITE_OK) {
        checkPending();
        RaiseError(8180, QStringLiteral("Statement could not be prepared: %1 [%2]")
                             .arg(QString::fromUtf8(sqlite3_errmsg(db)), sql));
    }
    stmtCache_.insert(sql, st);
    return st;
}

void Engine::bindAll(sqlite3_stmt *st, const std::vector<QVariant> &binds)
{
    for (size_t i = 0; i < binds.size(); ++i) {
        const QVariant &v = binds[i];
        int idx = int(i) + 1;
        if (!v.isValid() || v.isNull()) {
            sqlite3_bind_null(st, idx);
            continue;
        }
        switch (v.metaType().id()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            sqlite3_bind_int64(st, idx, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(st, idx, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            QByteArray b = v.toByteArray();
            sqlite3_bind_blob(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            QByteArray b = DateTimeToCanonical(v.toDateTime()).toUtf8();
            sqlite3_bind_text(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate: {
            QByteArray b = DateTimeToCanonical(QDateTime(v.toDate(), QTime(0, 0))).toUtf8();
            sqlite3_bind_text(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            QByteArray b = v.toString().toUtf8();
            sqlite3_bind_text(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        }
    }
}

void Engine::exec(const QString &sql)
{
    char *err = nullptr;
    int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        QString m = err ? QString::fromUtf8(err) : QString();
        sqlite3_free(err);
        checkPending();
        raiseSqlite(rc, m);
    }
}

void Engine::dropStatementCache()
{
    for (sqlite3_stmt *s : std::as_const(stmtCache_)) {
        if (sqlite3_stmt_busy(s))
            retired_.append(s);
        else
            sqlite3_finalize(s);
    }
    stmtCache_.clear();
}

void Engine::checkPending()
{
    if (!pendingErrors.isEmpty()) {
        QList<TSqlMessage> errs = pendingErrors;
        pendingErrors.clear();
        pending.reset();
        throw ESqlServerError(errs);
    }
    if (pending) {
        ConversionError e = *pending;
        pending.reset();
        RaiseError(e.number, e.text);
    }
}

void Engine::raiseSqlite(int rc, const QString &context)
{
    checkPending();
    QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    int ext = sqlite3_extended_errcode(db);
    if (ext == SQLITE_CONSTRAINT_NOTNULL) {
        // "NOT NULL constraint failed: T.col"
        QString what = msg.section(u':', 1).trimmed();
        RaiseError(515, QStringLiteral("Cannot insert the value NULL into column '%1', table '%2.dbo.%3'; column "
                                       "does not allow nulls. UPDATE fails.")
                            .arg(what.section(u'.', 1), databaseName(), what.section(u'.', 0, 0)));
    }
    if (ext == SQLITE_CONSTRAINT_PRIMARYKEY || ext == SQLITE_CONSTRAINT_UNIQUE) {
        // "UNIQUE constraint failed: t123_T.A, t123_T.B": find the table and the index of these columns.
        const QStringList failed = msg.section(u':', 1).split(u',');
        const QString sqlName = failed.value(0).trimmed().section(u'.', 0, 0);
        QStringList cols;
        for (const QString &f : failed)
            cols << f.trimmed().section(u'.', 1);
        QString table = sqlName, index;
        int status = 2 | 2048;
        for (const Catalog *cat : {&MainCatalog(), &TempCatalog()}) {
            QVariant name = queryValue(QStringLiteral("SELECT name FROM %1 WHERE sqlname = ?1").arg(cat->objects), {sqlName});
            if (!name.isValid())
                continue;
            table = name.toString();
            tableCache_.clear();
            if (const TableInfo *t = findTable({table}))
                for (const IndexInfo &ix : indexesOf(*t))
                    if (ix.unique() && ix.keys.size() == cols.size()) {
                        bool same = true;
                        for (int i = 0; i < cols.size(); ++i)
                            same = same && CollateCompare(ix.keys[i], cols[i]) == 0;
                        if (same) {
                            index = ix.name;
                            status = ix.status;
                        }
                    }
            break;
        }
        if (!(status & (2048 | 4096)))
            RaiseError(2601, QStringLiteral("Cannot insert duplicate key row in object 'dbo.%1' with unique index "
                                            "'%2'.").arg(table, index), 14);
        RaiseError(2627, QStringLiteral("Violation of %1 constraint '%2'. Cannot insert duplicate key in object "
                                        "'dbo.%3'.")
                             .arg((status & 2048) ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE KEY"), index,
                                  table), 14);
    }
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        RaiseError(1222, QStringLiteral("Lock request time out period exceeded."));
    RaiseError(50998, QStringLiteral("Storage error: %1 %2").arg(msg, context));
}

// ------------------------------------------------------------------ catalog

void Engine::refreshSchemaVersion()
{
    sqlite3_stmt *st = prepare(QStringLiteral("PRAGMA schema_version"));
    int v = -1;
    if (sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int(st, 0);
    sqlite3_reset(st);
    if (v != schemaVersion_) {
        tableCache_.clear();
        schemaVersion_ = v;
    }
}

const TableInfo *Engine::findTable(const QStringList &nameIn)
{
    QString base = nameIn.isEmpty() ? QString() : nameIn.last();
    QString schema = nameIn.size() >= 2 ? nameIn[nameIn.size() - 2] : QString();
    QString key = (schema.compare(QLatin1String("sys"), Qt::CaseInsensitive) == 0 ? QStringLiteral("sys.") : QString()) +
                  Cp1251::upper(base);
    if (!triggers_.empty() && nameIn.size() == 1)
        if (const TableInfo *t = triggerTable(base))
            return t;
    auto it = tableCache_.find(key);
    if (it != tableCache_.end())
        return &it->second;
    // System views.
    for (const SysView &v : kSysViews) {
        QString vn = QString::fromLatin1(v.name);
        bool isSys = vn.startsWith(QLatin1String("sys."));
        if ((isSys && key.compare(vn, Qt::CaseInsensitive) == 0) ||
            (!isSys && key.compare(vn, Qt::CaseInsensitive) == 0)) {
            TableInfo t;
            t.name = vn;
            t.sqlName = sysViewSqlName(v.name);
            t.xtype = QStringLiteral("S");
            t.cols = parseCols(v.cols);
            for (ColInfo &c : t.cols)
                if (c.type.name == QLatin1String("sysname"))
                    c.type = ty("nvarchar", 128);
            return &(tableCache_[key] = t);
        }
    }
    if (base.startsWith(u'@') && !tableVars_.contains(base, Qt::CaseInsensitive))
        RaiseError(1087, QStringLiteral("Must declare the table variable \"%1\".").arg(base), 15);
    const Catalog &cat = CatalogOf(base);
    sqlite3_stmt *st = prepare(QStringLiteral(
        "SELECT id, name, xtype, sqlname, text, qi FROM %1 WHERE name = ?1 AND rtrim(xtype) IN ('U', 'V')")
                                   .arg(cat.objects));
    bindAll(st, {base});
    TableInfo t;
    t.temp = cat.temp;
    auto colText = [&](int i) {
        return sqlite3_column_type(st, i) == SQLITE_NULL
                   ? QString()
                   : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
    };
    if (sqlite3_step(st) == SQLITE_ROW) {
        t.id = sqlite3_column_int(st, 0);
        t.name = colText(1);
        t.xtype = colText(2).trimmed();
        t.sqlName = colText(3);
        t.viewText = colText(4);
        t.viewQi = sqlite3_column_type(st, 5) == SQLITE_NULL || sqlite3_column_int(st, 5) != 0;
    }
    sqlite3_reset(st);
    if (!t.id)
        return nullptr;
    st = prepare(QStringLiteral("SELECT name, type, length, prec, scale, isnullable, isidentity, seed, incr, "
                                "default_text, cdefault FROM %1 WHERE id = ?1 ORDER BY colid").arg(cat.columns));
    bindAll(st, {t.id});
    while (sqlite3_step(st) == SQLITE_ROW) {
        ColInfo c;
        c.name = colText(0);
        c.type.name = colText(1);
        int len = sqlite3_column_int(st, 2);
        if (ClassOf(c.type) == TypeClass::NChar && len > 0)
            len /= 2;
        c.type.length = len;
        c.type.precision = sqlite3_column_int(st, 3);
        c.type.scale = sqlite3_column_int(st, 4);
        c.nullable = sqlite3_column_int(st, 5) != 0;
        c.identity = sqlite3_column_int(st, 6) != 0;
        c.seed = sqlite3_column_int64(st, 7);
        c.increment = sqlite3_column_int64(st, 8);
        c.defaultText = colText(9);
        c.cdefault = sqlite3_column_int(st, 10);
        t.cols.push_back(c);
    }
    sqlite3_reset(st);
    st = prepare(QStringLiteral("SELECT keys FROM %1 WHERE id = ?1 AND (status & 2048) <> 0").arg(cat.indexes));
    bindAll(st, {t.id});
    if (sqlite3_step(st) == SQLITE_ROW)
        t.pk = colText(0).split(u',');
    sqlite3_reset(st);
    return &(tableCache_[key] = t);
}

const TableInfo &Engine::requireTable(const QStringList &name)
{
    const TableInfo *t = findTable(name);
    if (!t)
        RaiseError(208, QStringLiteral("Invalid object name '%1'.").arg(name.join(u'.')));
    return *t;
}

int Engine::nextObjectId(const Catalog &cat)
{
    sqlite3_stmt *st = prepare(
        cat.temp ? QStringLiteral("SELECT coalesce(min(id), -1000) - 1 - abs(random() % 1000) FROM temp.__orv_tobjects")
                 : QStringLiteral("SELECT coalesce(max(id), 1977000000) + 1 + abs(random() % 1000) FROM main.__orv_objects"));
    int id = 0;
    if (sqlite3_step(st) == SQLITE_ROW)
        id = sqlite3_column_int(st, 0);
    sqlite3_reset(st);
    return id;
}

// ------------------------------------------------------------------ translation

QString Engine::bind(const QVariant &v)
{
    binds_.push_back(v);
    return QStringLiteral("?%1").arg(binds_.size());
}

Var &Engine::variable(const QString &name)
{
    auto it = vars_.find(name.toLower());
    if (it == vars_.end())
        RaiseError(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(name), 15);
    return it->second;
}

void Engine::addSource(Scope &scope, const TableInfo &t, const QString &alias, bool explicitAlias)
{
    Source s;
    s.alias = alias.isEmpty() ? t.name : alias;
    s.explicitAlias = explicitAlias;
    s.tableName = t.name;
    s.sqlAlias = s.alias;
    for (const Source &o : scope.sources)
        if (sameName(o.alias, s.alias))
            RaiseError(1013, QStringLiteral("The objects \"%1\" and \"%2\" in the FROM clause have the same exposed "
                                            "names. Use correlation names to distinguish them.")
                                 .arg(o.alias, s.alias));
    s.sqlAlias = QStringLiteral("%1_%2").arg(s.alias, QString::number(scope.sources.size()));
    s.cols = t.cols;
    scope.sources.push_back(s);
}

QString Engine::txFrom(const TableRefP &t, Scope &scope)
{
    if (t->kind == TableRef::Join) {
        QString l = txFrom(t->left, scope);
        QString r = txFrom(t->right, scope);
        if (t->joinType == QLatin1String("CROSS"))
            return l + QStringLiteral(" CROSS JOIN ") + r;
        QString op = t->joinType == QLatin1String("INNER") ? QStringLiteral(" JOIN ")
                   : t->joinType == QLatin1String("LEFT")  ? QStringLiteral(" LEFT JOIN ")
                   : t->joinType == QLatin1String("RIGHT") ? QStringLiteral(" RIGHT JOIN ")
                                                           : QStringLiteral(" FULL JOIN ");
        return l + op + r + QStringLiteral(" ON ") + txCond(t->on, scope);
    }
    if (t->kind == TableRef::Derived) {
        if (t->alias.isEmpty())
            RaiseError(102, QStringLiteral("Incorrect syntax near ')'."), 15);
        Query q = txSelect(*t->derived, scope.outer);
        TableInfo ti;
        ti.name = t->alias;
        for (size_t i = 0; i < q.cols.size(); ++i) {
            if (q.cols[i].name.isEmpty())
                RaiseError(8155, QStringLiteral("No column name was specified for column %1 of '%2'.")
                                     .arg(QString::number(i + 1), t->alias));
            ColInfo c;
            c.name = q.cols[i].name;
            c.type = q.cols[i].type;
            c.nullable = q.cols[i].nullable;
            ti.cols.push_back(c);
        }
        addSource(scope, ti, t->alias, true);
        return u'(' + q.sql + QStringLiteral(") AS ") + QuoteSqliteName(scope.sources.back().sqlAlias);
    }
    if (t->kind == TableRef::Function)
        return functionSource(*t, scope);
    const TableInfo ti = requireTable(t->name);
    if (ti.xtype == QLatin1String("V")) {
        // A view is translated where it is used, from its stored text.
        Query q = viewQuery(ti, nullptr);
        addSource(scope, ti, t->alias, !t->alias.isEmpty());
        return u'(' + q.sql + QStringLiteral(") AS ") + QuoteSqliteName(scope.sources.back().sqlAlias);
    }
    addSource(scope, ti, t->alias, !t->alias.isEmpty());
    return (ti.temp ? QStringLiteral("temp.") : QString()) + QuoteSqliteName(ti.sqlName) + QStringLiteral(" AS ") +
           QuoteSqliteName(scope.sources.back().sqlAlias);
}

SqlExpr Engine::txColumn(const Expr &e, const Scope &scope)
{
    const QString col = e.parts.last();
    const QString qual = e.parts.size() > 1 ? e.parts[e.parts.size() - 2] : QString();
    for (const Scope *s = &scope; s; s = s->outer) {
        const Source *found = nullptr;
        const ColInfo *fc = nullptr;
        for (const Source &src : s->sources) {
            if (!qual.isEmpty() && !sameName(src.alias, qual) && !(!src.explicitAlias && sameName(src.tableName, qual)))
                continue;
            for (const ColInfo &c : src.cols) {
                if (sameName(c.name, col)) {
                    if (found)
                        RaiseError(209, QStringLiteral("Ambiguous column name '%1'.").arg(col));
                    found = &src;
                    fc = &c;
                }
            }
        }
        if (found) {
            SqlExpr r;
            r.sql = QuoteSqliteName(found->sqlAlias) + u'.' + QuoteSqliteName(fc->name);
            r.type = fc->type;
            r.columnName = fc->name;
            r.nullable = fc->nullable;
            r.identity = fc->identity;
            return r;
        }
        if (s->selectAliases && qual.isEmpty()) {
            for (const QString &a : *s->selectAliases)
                if (sameName(a, col)) {
                    SqlExpr r;
                    r.sql = QuoteSqliteName(a);
                    r.columnName = a;
                    return r;
                }
        }
    }
    if (qual.isEmpty()) {
        QString l = col.toLower();
        Expr f;
        f.kind = EK::Func;
        f.pos = e.pos;
        if (l == QLatin1String("current_timestamp")) {
            f.name = QStringLiteral("getdate");
            return txFunc(f, scope);
        }
        if (l == QLatin1String("current_user") || l == QLatin1String("session_user") || l == QLatin1String("user")) {
            f.name = QStringLiteral("user_name");
            return txFunc(f, scope);
        }
        if (l == QLatin1String("system_user")) {
            f.name = QStringLiteral("suser_sname");
            return txFunc(f, scope);
        }
        RaiseError(207, QStringLiteral("Invalid column name '%1'.").arg(col));
    }
    RaiseError(4104, QStringLiteral("The multi-part identifier \"%1\" could not be bound.").arg(e.parts.join(u'.')));
}

SqlExpr Engine::txCompare(const QString &op, const SqlExpr &l0, const SqlExpr &r0)
{
    SqlExpr l = l0, r = r0;
    TypeClass lc = ClassOf(l.type), rc = ClassOf(r.type);
    auto isChar = [](TypeClass c) { return c == TypeClass::Char || c == TypeClass::NChar || c == TypeClass::Text; };
    auto isNum = [](TypeClass c) {
        return c == TypeClass::Integer || c == TypeClass::Bit || c == TypeClass::Exact || c == TypeClass::Float ||
               c == TypeClass::Money;
    };
    // Implicit conversions: the character side takes the other side's type.
    auto conv = [&](SqlExpr &side, const TypeSpec &to, const TypeSpec &from) {
        side.sql = ConvertSql(side.sql, to, to.precision ? to.precision : 38, 0, from.name, false);
    };
    if (lc == TypeClass::DateTime && isChar(rc))
        conv(r, ty("datetime"), r.type);
    else if (rc == TypeClass::DateTime && isChar(lc))
        conv(l, ty("datetime"), l.type);
    else if (isNum(lc) && isChar(rc))
        conv(r, lc == TypeClass::Integer || lc == TypeClass::Bit ? ty("bigint") : ty("float"), r.type);
    else if (isNum(rc) && isChar(lc))
        conv(l, rc == TypeClass::Integer || rc == TypeClass::Bit ? ty("bigint") : ty("float"), l.type);
    SqlExpr out;
    out.type = ty("bit");
    QString sop = op;
    if (op == QLatin1String("!<"))
        sop = QStringLiteral(">=");
    else if (op == QLatin1String("!>"))
        sop = QStringLiteral("<=");
    if (!opts.AnsiNulls && (op == QLatin1String("=") || op == QLatin1String("<>")) && (l.isVariable || r.isVariable)) {
        // Comparisons with NULL literals, variables and parameters treat NULL = NULL as true.
        sop = op == QLatin1String("=") ? QStringLiteral("IS") : QStringLiteral("IS NOT");
    }
    out.sql = QStringLiteral("(%1 %2 %3 COLLATE TSQL)").arg(l.sql, sop, r.sql);
    return out;
}

SqlExpr Engine::txPlus(const SqlExpr &l, const SqlExpr &r)
{
    SqlExpr out;
    TypeClass lc = ClassOf(l.type), rc = ClassOf(r.type);
    auto isChar = [](TypeClass c) { return c == TypeClass::Char || c == TypeClass::NChar || c == TypeClass::Text; };
    bool lChar = isChar(lc) || (l.isNull && isChar(rc)), rChar = isChar(rc) || (r.isNull && isChar(lc));
    if ((lChar && rChar) || (isChar(lc) && r.isNull) || (isChar(rc) && l.isNull)) {
        out.sql = QStringLiteral("t_concat(%1, %2)").arg(l.sql, r.sql);
        out.type = lc == TypeClass::NChar || rc == TypeClass::NChar ? ty("nvarchar") : ty("varchar");
        int len = (l.type.length > 0 ? l.type.length : 0) + (r.type.length > 0 ? r.type.length : 0);
        out.type.length = len > 8000 ? 8000 : std::max(len, 1);
        return out;
    }
    if (lc == TypeClass::DateTime || rc == TypeClass::DateTime) {
        const SqlExpr &d = lc == TypeClass::DateTime ? l : r;
        const SqlExpr &n = lc == TypeClass::DateTime ? r : l;
        out.sql = QStringLiteral("t_dateadd('ms', CAST(round((%1) * 86400000) AS INTEGER), %2)").arg(n.sql, d.sql);
        out.type = ty("datetime");
        return out;
    }
    if (lc == TypeClass::Binary && rc == TypeClass::Binary) {
        out.sql = QStringLiteral("t_concat(%1, %2)").arg(l.sql, r.sql);
        out.type = ty("varbinary", 8000);
        return out;
    }
    out.sql = QStringLiteral("t_add(%1, %2)").arg(l.sql, r.sql);
    if (IsNumeric(l.type) && IsNumeric(r.type)) {
        out.sql = QStringLiteral("(%1 + %2)").arg(l.sql, r.sql);
        out.type = (lc == TypeClass::Float || rc == TypeClass::Float) ? ty("float")
                 : (lc == TypeClass::Exact || rc == TypeClass::Exact || lc == TypeClass::Money || rc == TypeClass::Money)
                     ? ty("numeric", 0, 38, std::max(l.type.scale, r.type.scale))
                 : (l.type.name == QLatin1String("bigint") || r.type.name == QLatin1String("bigint")) ? ty("bigint")
                                                                                                     : ty("int");
    } else if (IsNumeric(l.type)) {
        out.type = l.type;
    } else if (IsNumeric(r.type)) {
        out.type = r.type;
    }
    return out;
}

QString Engine::txCond(const ExprP &e, const Scope &scope)
{
    return tx(e, scope).sql;
}

SqlExpr Engine::tx(const ExprP &ep, const Scope &scope)
{
    const Expr &e = *ep;
    SqlExpr r;
    switch (e.kind) {
    case EK::Literal:
        r.type = e.type;
        if (e.value.metaType().id() == QMetaType::Int || e.value.metaType().id() == QMetaType::LongLong)
            r.sql = QString::number(e.value.toLongLong());
        else
            r.sql = bind(e.value);
        return r;
    case EK::Null:
        r.sql = QStringLiteral("NULL");
        r.isNull = true;
        r.isVariable = true;
        return r;
    case EK::Column:
        return txColumn(e, scope);
    case EK::Variable: {
        Var &v = variable(e.name);
        r.sql = bind(v.value);
        r.type = v.type;
        r.isVariable = true;
        return r;
    }
    case EK::Param: {
        int i = e.value.toInt();
        QVariant v = i < positional_.size() ? positional_[i] : QVariant();
        r.sql = bind(v);
        r.type = TypeOfValue(v);
        r.isVariable = true;
        return r;
    }
    case EK::SysVar: {
        QVariant v;
        r.type = ty("int");
        if (e.name == QLatin1String("@@spid"))
            v = spid;
        else if (e.name == QLatin1String("@@trancount"))
            v = tranCount;
        else if (e.name == QLatin1String("@@rowcount"))
            v = qlonglong(rowcount_);
        else if (e.name == QLatin1String("@@error"))
            v = lastError_;
        else if (e.name == QLatin1String("@@identity")) {
            v = identity_;
            r.type = ty("numeric", 0, 38, 0);
        } else if (e.name == QLatin1String("@@version")) {
            v = QStringLiteral("Microsoft SQL Server 2008 (SP3) - 10.0.5500.0 (stand-in)");
            r.type = ty("nvarchar", 300);
        } else if (e.name == QLatin1String("@@servername")) {
            v = QStringLiteral("STANDIN");
            r.type = ty("nvarchar", 128);
        } else if (e.name == QLatin1String("@@language")) {
            v = opts.Language;
            r.type = ty("nvarchar", 128);
        } else if (e.name == QLatin1String("@@datefirst"))
            v = opts.DateFirst;
        else if (e.name == QLatin1String("@@nestlevel"))
            v = nestLevel_;
        else if (e.name == QLatin1String("@@procid"))
            v = procId_;
        else if (e.name == QLatin1String("@@fetch_status"))
            v = fetchStatus_;
        else if (e.name == QLatin1String("@@max_precision"))
            v = 38;
        else
            RaiseError(kUnsupportedError, QStringLiteral("The SQL Server stand-in does not support '%1'.").arg(e.name));
        r.sql = bind(v);
        return r;
    }
    case EK::Unary: {
        SqlExpr a = tx(e.args[0], scope);
        r.type = a.type;
        r.sql = QStringLiteral("(%1%2)").arg(e.name, a.sql);
        return r;
    }
    case EK::Binary: {
        SqlExpr a = tx(e.args[0], scope), b = tx(e.args[1], scope);
        // Binary values in arithmetic with numbers are read as big-endian integers.
        auto binToInt = [](SqlExpr &x, const SqlExpr &other) {
            if (ClassOf(x.type) == TypeClass::Binary && IsNumeric(other.type)) {
                x.sql = QStringLiteral("t_convert(%1, 'bigint', 0, 0, 0, 0, 'varbinary', 0)").arg(x.sql);
                x.type = ty("bigint");
            }
        };
        binToInt(a, b);
        binToInt(b, a);
        if (e.name == QLatin1String("+"))
            return txPlus(a, b);
        if (e.name == QLatin1String("-") &&
            (ClassOf(a.type) == TypeClass::DateTime)) {
            r.sql = QStringLiteral("t_dateadd('ms', -CAST(round((%1) * 86400000) AS INTEGER), %2)").arg(b.sql, a.sql);
            r.type = ty("datetime");
            return r;
        }
        r.type = (ClassOf(a.type) == TypeClass::Float || ClassOf(b.type) == TypeClass::Float) ? ty("float")
               : (ClassOf(a.type) == TypeClass::Exact || ClassOf(b.type) == TypeClass::Exact) ? ty("numeric", 0, 38, 6)
               : (IsNumeric(a.type) || a.isNull) && (IsNumeric(b.type) || b.isNull) ? ty("int")
               : IsNumeric(a.type) ? a.type : b.type;
        if (e.name == QLatin1String("/"))
            r.sql = QStringLiteral("t_div(%1, %2)").arg(a.sql, b.sql);
        else if (e.name == QLatin1String("%"))
            r.sql = QStringLiteral("t_mod(%1, %2)").arg(a.sql, b.sql);
        else
            r.sql = QStringLiteral("(%1 %2 %3)").arg(a.sql, e.name, b.sql);
        return r;
    }
    case EK::Compare:
        return txCompare(e.name, tx(e.args[0], scope), tx(e.args[1], scope));
    case EK::And:
    case EK::Or:
        r.type = ty("bit");
        r.sql = QStringLiteral("(%1 %2 %3)").arg(tx(e.args[0], scope).sql,
                                                 e.kind == EK::And ? QStringLiteral("AND") : QStringLiteral("OR"),
                                                 tx(e.args[1], scope).sql);
        return r;
    case EK::Not:
        r.type = ty("bit");
        r.sql = QStringLiteral("(NOT %1)").arg(tx(e.args[0], scope).sql);
        return r;
    case EK::IsNull:
        r.type = ty("bit");
        r.sql = QStringLiteral("(%1 IS %2NULL)").arg(tx(e.args[0], scope).sql,
                                                    e.negated ? QStringLiteral("NOT ") : QString());
        return r;
    case EK::Like: {
        r.type = ty("bit");
        QString a = tx(e.args[0], scope).sql, p = tx(e.args[1], scope).sql;
        QString call = e.args.size() > 2 ? QStringLiteral("t_like(%1, %2, %3)").arg(a, p, tx(e.args[2], scope).sql)
                                         : QStringLiteral("t_like(%1, %2)").arg(a, p);
        r.sql = e.negated ? QStringLiteral("(NOT %1)").arg(call) : call;
        return r;
    }
    case EK::Between: {
        r.type = ty("bit");
        SqlExpr v = tx(e.args[0], scope);
        SqlExpr lo = txCompare(QStringLiteral(">="), v, tx(e.args[1], scope));
        SqlExpr hi = txCompare(QStringLiteral("<="), v, tx(e.args[2], scope));
        r.sql = QStringLiteral("(%1(%2 AND %3))").arg(e.negated ? QStringLiteral("NOT ") : QString(), lo.sql, hi.sql);
        return r;
    }
    case EK::InList: {
        r.type = ty("bit");
        SqlExpr v = tx(e.args[0], scope);
        QStringList parts;
        for (size_t i = 1; i < e.args.size(); ++i)
            parts << txCompare(QStringLiteral("="), v, tx(e.args[i], scope)).sql;
        r.sql = QStringLiteral("(%1(%2))").arg(e.negated ? QStringLiteral("NOT ") : QString(),
                                              parts.join(QStringLiteral(" OR ")));
        return r;
    }
    case EK::InSelect: {
        r.type = ty("bit");
        SqlExpr v = tx(e.args[0], scope);
        Query q = txSelect(*e.select, &scope);
        if (q.cols.size() != 1)
            RaiseError(116, QStringLiteral("Only one expression can be specified in the select list when the "
                                           "subquery is not introduced with EXISTS."));
        r.sql = QStringLiteral("(%1 COLLATE TSQL %2IN (%3))")
                    .arg(v.sql, e.negated ? QStringLiteral("NOT ") : QString(), q.sql);
        return r;
    }
    case EK::Exists: {
        r.type = ty("bit");
        Query q = txSelect(*e.select, &scope);
        r.sql = QStringLiteral("EXISTS (%1)").arg(q.sql);
        return r;
    }
    case EK::SubQuery: {
        Query q = txSelect(*e.select, &scope);
        if (q.cols.size() != 1)
            RaiseError(116, QStringLiteral("Only one expression can be specified in the select list when the "
                                           "subquery is not introduced with EXISTS."));
        r.type = q.cols[0].type;
        r.sql = QStringLiteral("(%1)").arg(q.sql);
        return r;
    }
    case EK::Case: {
        QString s = QStringLiteral("CASE");
        if (e.args[0])
            s += u' ' + tx(e.args[0], scope).sql + QStringLiteral(" COLLATE TSQL");
        size_t n = e.args.size();
        bool typed = false;
        for (size_t i = 1; i + 1 < n; i += 2) {
            s += QStringLiteral(" WHEN ") + tx(e.args[i], scope).sql;
            SqlExpr th = tx(e.args[i + 1], scope);
            if (!typed && !th.isNull) {
                r.type = th.type;
                typed = true;
            }
            s += QStringLiteral(" THEN ") + th.sql;
        }
        if (e.args[n - 1]) {
            SqlExpr el = tx(e.args[n - 1], scope);
            if (!typed)
                r.type = el.type;
            s += QStringLiteral(" ELSE ") + el.sql;
        }
        r.sql = s + QStringLiteral(" END");
        return r;
    }
    case EK::Cast: {
        SqlExpr a = tx(e.args[0], scope);
        int style = 0;
        if (e.args.size() > 1) {
            QVariant sv = evalScalar(e.args[1]);
            style = sv.toInt();
        }
        r.type = e.type;
        if (ClassOf(r.type) == TypeClass::Unknown)
            RaiseError(243, QStringLiteral("Type %1 is not a defined system type.").arg(e.type.name));
        if ((ClassOf(r.type) == TypeClass::Char || ClassOf(r.type) == TypeClass::NChar ||
             ClassOf(r.type) == TypeClass::Binary) && r.type.length == 0)
            r.type.length = 30;
        r.sql = ConvertSql(a.sql, r.type, r.type.precision, style, a.type.name, false);
        return r;
    }
    case EK::Func:
        return txFunc(e, scope);
    }
    RaiseError(102, QStringLiteral("Incorrect syntax."));
}

SqlExpr Engine::txFunc(const Expr &e, const Scope &scope)
{
    SqlExpr r;
    const QString f = e.name;
    if (e.parts.size() > 1 && !e.parts.first().isEmpty() &&
        e.parts.first().compare(QLatin1String("master"), Qt::CaseInsensitive) != 0)
        return txUserFunction(e, scope);
    if (std::optional<SqlExpr> p = txProceduralFunc(e, scope))
        return *p;
    std::vector<SqlExpr> a;
    for (const ExprP &x : e.args)
        a.push_back(tx(x, scope));
    auto need = [&](size_t lo, size_t hi) {
        if (a.size() < lo || a.size() > hi)
            RaiseError(174, QStringLiteral("The %1 function requires %2 argument(s).").arg(f, QString::number(lo)), 15);
    };
    auto call = [&](const char *sqlName) {
        QStringList s;
        for (const SqlExpr &x : a)
            s << x.sql;
        return QStringLiteral("%1(%2)").arg(QString::fromLatin1(sqlName), s.join(QStringLiteral(", ")));
    };
    // Functions that map straight onto a registered SQLite function with a
    // fixed result type.
    struct Plain {
        const char *name;
        size_t lo, hi;
        const char *type;
        int length;
        const char *sqlName;
    };
    static const Plain plain[] = {
        {"dateadd", 3, 3, "datetime", 0, "t_dateadd"},   {"datediff", 3, 3, "int", 0, "t_datediff"},
        {"datepart", 2, 2, "int", 0, "t_datepart"},      {"datename", 2, 2, "nvarchar", 30, "t_datename"},
        {"charindex", 2, 3, "int", 0, "t_charindex"},    {"patindex", 2, 2, "int", 0, "t_patindex"},
        {"len", 1, 1, "int", 0, "t_len"},                {"replace", 3, 3, "varchar", 8000, "t_replace"},
        {"stuff", 4, 4, "varchar", 8000, "t_stuff"},
    };
    for (const Plain &p : plain) {
        if (f == QLatin1String(p.name)) {
            need(p.lo, p.hi);
            r.type = ty(p.type, p.length);
            r.sql = call(p.sqlName);
            return r;
        }
    }
    // Aggregates
    if (f == QLatin1String("count") || f == QLatin1String("count_big")) {
        r.type = ty(f == QLatin1String("count") ? "int" : "bigint");
        r.isAggregate = true;
        r.sql = e.star ? QStringLiteral("count(*)")
                       : QStringLiteral("count(%1%2)").arg(e.distinct ? QStringLiteral("DISTINCT ") : QString(),
                                                          a.at(0).sql);
        return r;
    }
    if (f == QLatin1String("sum") || f == QLatin1String("avg") || f == QLatin1String("min") ||
        f == QLatin1String("max")) {
        need(1, 1);
        r.isAggregate = true;
        r.type = a[0].type;
        QString d = e.distinct ? QStringLiteral("DISTINCT ") : QString();
        if (f == QLatin1String("min") || f == QLatin1String("max"))
            r.sql = QStringLiteral("%1(%2%3 COLLATE TSQL)").arg(f, d, a[0].sql);
        else if (f == QLatin1String("avg") && ClassOf(a[0].type) == TypeClass::Integer)
            r.sql = QStringLiteral("CAST(avg(%1%2) AS INTEGER)").arg(d, a[0].sql);
        else
            r.sql = QStringLiteral("%1(%2%3)").arg(f == QLatin1String("sum") ? QStringLiteral("sum") : QStringLiteral("avg"), d, a[0].sql);
        if (f == QLatin1String("sum") && ClassOf(a[0].type) == TypeClass::Bit)
            RaiseError(8117, QStringLiteral("Operand data type bit is invalid for sum operator."));
        return r;
    }
    if (f == QLatin1String("getdate") || f == QLatin1String("current_timestamp") || f == QLatin1String("sysdatetime")) {
        r.type = ty("datetime");
        r.sql = QStringLiteral("t_getdate()");
        return r;
    }
    if (f == QLatin1String("getutcdate")) {
        r.type = ty("datetime");
        r.sql = QStringLiteral("t_getutcdate()");
        return r;
    }
    if (f == QLatin1String("isnull")) {
        need(2, 2);
        r.type = a[0].type;
        QString second = a[1].sql;
        if (a[0].type.known() && !a[1].isNull)
            second = ConvertSql(a[1].sql, a[0].type, a[0].type.precision, 0, a[1].type.name, false);
        r.sql = QStringLiteral("ifnull(%1, %2)").arg(a[0].sql, second);
        return r;
    }
    if (f == QLatin1String("coalesce")) {
        if (a.size() < 2)
            RaiseError(189, QStringLiteral("The coalesce function requires 2 to 254 arguments."), 15);
        for (const SqlExpr &x : a)
            if (!x.isNull) {
                r.type = x.type;
                break;
            }
        r.sql = call("coalesce");
        return r;
    }
    if (f == QLatin1String("nullif")) {
        need(2, 2);
        r.type = a[0].type;
        r.sql = QStringLiteral("nullif(%1, %2 COLLATE TSQL)").arg(a[0].sql, a[1].sql);
        return r;
    }
    if (f == QLatin1String("year") || f == QLatin1String("month") || f == QLatin1String("day")) {
        need(1, 1);
        r.type = ty("int");
        r.sql = QStringLiteral("t_datepart('%1', %2)").arg(f, a[0].sql);
        return r;
    }
    if (f == QLatin1String("substring")) {
        need(3, 3);
        r.type = a[0].type.known() ? a[0].type : ty("varchar", 8000);
        r.sql = call("t_substring");
        return r;
    }
    if (f == QLatin1String("left") || f == QLatin1String("right")) {
        need(2, 2);
        r.type = IsCharacter(a[0].type) ? a[0].type : ty("varchar", 8000);
        r.sql = call(f == QLatin1String("left") ? "t_left" : "t_right");
        return r;
    }
    if (f == QLatin1String("datalength")) {
        need(1, 1);
        r.type = ty("int");
        r.sql = QStringLiteral("t_datalength(%1, '%2')").arg(a[0].sql, a[0].type.name);
        return r;
    }
    if (f == QLatin1String("ltrim") || f == QLatin1String("rtrim") || f == QLatin1String("upper") ||
        f == QLatin1String("lower") || f == QLatin1String("reverse")) {
        need(1, 1);
        r.type = IsCharacter(a[0].type) ? a[0].type : ty("varchar", 8000);
        r.sql = QStringLiteral("t_%1(%2)").arg(f, a[0].sql);
        return r;
    }
    if (f == QLatin1String("space") || f == QLatin1String("replicate") || f == QLatin1String("str") ||
        f == QLatin1String("char")) {
        r.type = ty("varchar", 8000);
        r.sql = call(f == QLatin1String("space") ? "t_space" : f == QLatin1String("replicate") ? "t_replicate"
                     : f == QLatin1String("str") ? "t_str" : "t_char");
        return r;
    }
    if (f == QLatin1String("ascii") || f == QLatin1String("isnumeric") || f == QLatin1String("isdate") ||
        f == QLatin1String("sign")) {
        need(1, 1);
        r.type = ty("int");
        r.sql = QStringLiteral("t_%1(%2)").arg(f, a[0].sql);
        return r;
    }
    if (f == QLatin1String("abs")) {
        need(1, 1);
        r.type = a[0].type;
        r.sql = call("abs");
        return r;
    }
    if (f == QLatin1String("round") || f == QLatin1String("floor") || f == QLatin1String("ceiling") ||
        f == QLatin1String("power")) {
        r.type = a.empty() ? ty("float") : a[0].type;
        r.sql = call(f == QLatin1String("round") ? "t_round" : f == QLatin1String("floor") ? "t_floor"
                     : f == QLatin1String("ceiling") ? "t_ceiling" : "t_power");
        if (f == QLatin1String("power"))
            r.type = ty("float");
        return r;
    }
    if (f == QLatin1String("newid")) {
        r.type = ty("uniqueidentifier");
        r.sql = QStringLiteral("t_newid()");
        return r;
    }
    if (f == QLatin1String("user_id") || f == QLatin1String("suser_id")) {
        r.type = ty("int");
        r.sql = QStringLiteral("1");
        return r;
    }
    if (f == QLatin1String("user_name") || f == QLatin1String("current_user")) {
        r.type = ty("nvarchar", 128);
        r.sql = bind(QStringLiteral("dbo"));
        return r;
    }
    if (f == QLatin1String("suser_sname") || f == QLatin1String("suser_name") || f == QLatin1String("system_user")) {
        r.type = ty("nvarchar", 128);
        r.sql = bind(login);
        return r;
    }
    if (f == QLatin1String("host_name")) {
        r.type = ty("nvarchar", 128);
        r.sql = bind(QSysInfo::machineHostName());
        return r;
    }
    if (f == QLatin1String("app_name")) {
        r.type = ty("nvarchar", 128);
        r.sql = bind(QCoreApplication::applicationName());
        return r;
    }
    if (f == QLatin1String("db_name")) {
        need(0, 1);
        r.type = ty("nvarchar", 128);
        if (a.empty())
            r.sql = bind(currentDatabase());
        else
            r.sql = QStringLiteral("(CASE %1 WHEN 1 THEN 'master' WHEN 2 THEN 'tempdb' WHEN 3 THEN 'model' "
                                   "WHEN 4 THEN 'msdb' WHEN 5 THEN %2 END)").arg(a[0].sql, bind(databaseName()));
        return r;
    }
    if (f == QLatin1String("db_id")) {
        need(0, 1);
        r.type = ty("smallint");
        if (a.empty())
            r.sql = currentDatabase().compare(databaseName(), Qt::CaseInsensitive) == 0 ? QStringLiteral("5")
                                                                                     : QStringLiteral("1");
        else
            r.sql = QStringLiteral("(CASE WHEN %1 = 'master' COLLATE TSQL THEN 1 WHEN %1 = 'tempdb' COLLATE TSQL "
                                   "THEN 2 WHEN %1 = 'model' COLLATE TSQL THEN 3 WHEN %1 = 'msdb' COLLATE TSQL THEN 4 "
                                   "WHEN %1 = %2 COLLATE TSQL THEN 5 END)").arg(a[0].sql, bind(databaseName()));
        return r;
    }
    if (f == QLatin1String("object_id")) {
        need(1, 2);
        r.type = ty("int");
        QString typeFilter;
        if (a.size() > 1)
            typeFilter = QStringLiteral(" AND rtrim(xtype) = rtrim(%1)").arg(a[1].sql);
        r.sql = QStringLiteral("coalesce((SELECT id FROM main.__orv_objects WHERE name = t_objname(%1)%2 ORDER BY id "
                               "LIMIT 1), (SELECT id FROM temp.__orv_tobjects WHERE name = t_objname(%1)%2 AND "
                               "substr(t_objname(%1), 1, 1) = '#' LIMIT 1))")
                    .arg(a[0].sql, typeFilter);
        return r;
    }
    if (f == QLatin1String("objectproperty")) {
        need(2, 2);
        r.type = ty("int");
        r.sql = QStringLiteral("(SELECT t_objprop(O.xtype, O.parent_obj, O.status, %2) FROM main.__orv_objects O "
                               "WHERE O.id = %1)").arg(a[0].sql, a[1].sql);
        return r;
    }
    if (f == QLatin1String("index_col")) {
        need(3, 3);
        r.type = ty("nvarchar", 128);
        r.sql = QStringLiteral("(SELECT t_listitem(I.keys, %3) FROM main.__orv_indexes I JOIN main.__orv_objects O "
                               "ON O.id = I.id WHERE O.name = t_objname(%1) AND I.indid = %2)")
                    .arg(a[0].sql, a[1].sql, a[2].sql);
        return r;
    }
    if (f == QLatin1String("col_name")) {
        need(2, 2);
        r.type = ty("nvarchar", 128);
        r.sql = QStringLiteral("(SELECT name FROM main.__orv_columns WHERE id = %1 AND colid = %2)").arg(a[0].sql, a[1].sql);
        return r;
    }
    if (f == QLatin1String("object_name")) {
        need(1, 2);
        r.type = ty("nvarchar", 128);
        r.sql = QStringLiteral("(SELECT name FROM main.__orv_objects WHERE id = %1)").arg(a[0].sql);
        return r;
    }
    if (f == QLatin1String("scope_identity") || f == QLatin1String("ident_current")) {
        r.type = ty("numeric", 0, 38, 0);
        if (f == QLatin1String("ident_current"))
            r.sql = QStringLiteral("(SELECT ident_last FROM main.__orv_objects WHERE name = t_objname(%1))").arg(a.at(0).sql);
        else
            r.sql = bind(identity_);
        return r;
    }
    RaiseError(195, QStringLiteral("'%1' is not a recognized built-in function name.").arg(e.parts.join(u'.')), 15);
}

QString Engine::txOrderBy(const std::vector<OrderItem> &order, const Scope &scope, const std::vector<OutCol> &cols)
{
    QStringList items;
    for (const OrderItem &o : order) {
        QString sql;
        if (o.expr->kind == EK::Literal && o.expr->type.name == QLatin1String("int")) {
            int k = o.expr->value.toInt();
            if (k < 1 || k > int(cols.size()))
                RaiseError(108, QStringLiteral("The ORDER BY position number %1 is out of range of the number of "
                                               "items in the select list.").arg(k), 15);
            sql = QString::number(k);
        } else {
            sql = tx(o.expr, scope).sql;
        }
        items << sql + QStringLiteral(" COLLATE TSQL") + (o.desc ? QStringLiteral(" DESC") : QString());
    }
    return items.join(QStringLiteral(", "));
}

Query Engine::txSpec(const QuerySpec &q, const Scope *outer, const std::vector<OrderItem> *order, QString *orderSql)
{
    Scope scope;
    scope.outer = outer;
    QStringList fromParts;
    for (const TableRefP &t : q.from)
        fromParts << txFrom(t, scope);
    Query out;
    QStringList items;
    int n = 0;
    for (const SelectItem &it : q.items) {
        if (it.star) {
            bool any = false;
            for (const Source &s : scope.sources) {
                if (!it.starQualifier.isEmpty() && !sameName(s.alias, it.starQualifier) &&
                    !(!s.explicitAlias && sameName(s.tableName, it.starQualifier)))
                    continue;
                any = true;
                for (const ColInfo &c : s.cols) {
                    items << QuoteSqliteName(s.sqlAlias) + u'.' + QuoteSqliteName(c.name) + QStringLiteral(" AS ") +
                                 QuoteSqliteName(c.name);
                    out.cols.push_back({c.name, c.type, c.nullable, c.identity});
                    out.assignVars.push_back(QString());
                    out.assignOps.push_back(QString());
                    ++n;
                }
            }
            if (!any) {
                if (it.starQualifier.isEmpty())
                    RaiseError(263, QStringLiteral("Must specify table to select from."), 15);
                RaiseError(4104, QStringLiteral("The multi-part identifier \"%1\" could not be bound.").arg(it.starQualifier));
            }
            continue;
        }
        SqlExpr x = tx(it.expr, scope);
        QString name = !it.alias.isEmpty() ? it.alias : x.columnName;
        QString sqlName = name.isEmpty() ? QStringLiteral("_c%1").arg(n) : name;
        items << x.sql + QStringLiteral(" AS ") + QuoteSqliteName(sqlName);
        out.cols.push_back({name, x.type, x.nullable, x.identity});
        out.assignVars.push_back(it.assignVar);
        out.assignOps.push_back(it.assignOp);
        ++n;
    }
    QString sql = QStringLiteral("SELECT ");
    if (q.distinct)
        sql += QStringLiteral("DISTINCT ");
    sql += items.join(QStringLiteral(", "));
    if (!fromParts.isEmpty())
        sql += QStringLiteral(" FROM ") + fromParts.join(QStringLiteral(", "));
    if (q.where)
        sql += QStringLiteral(" WHERE ") + txCond(q.where, scope);
    if (!q.groupBy.empty()) {
        QStringList g;
        for (const ExprP &x : q.groupBy)
            g << tx(x, scope).sql + QStringLiteral(" COLLATE TSQL");
        sql += QStringLiteral(" GROUP BY ") + g.join(QStringLiteral(", "));
    }
    if (q.having)
        sql += QStringLiteral(" HAVING ") + txCond(q.having, scope);
    if (order && !order->empty()) {
        std::vector<QString> aliases;
        for (const OutCol &c : out.cols)
            aliases.push_back(c.name);
        Scope os = scope;
        os.selectAliases = &aliases;
        *orderSql = txOrderBy(*order, os, out.cols);
        sql += QStringLiteral(" ORDER BY ") + *orderSql;
    }
    if (q.top) {
        if (q.topPercent)
            RaiseError(kUnsupportedError, QStringLiteral("The SQL Server stand-in does not support 'TOP ... PERCENT'."));
        sql += QStringLiteral(" LIMIT ") + tx(q.top, scope).sql;
    }
    out.sql = sql;
    return out;
}

Query Engine::txSelect(const SelectStmt &s, const Scope *outer)
{
    if (s.specs.size() == 1) {
        QString orderSql;
        return txSpec(s.specs[0], outer, &s.orderBy, &orderSql);
    }
    Query first;
    QStringList parts;
    for (size_t i = 0; i < s.specs.size(); ++i) {
        QString dummy;
        Query q = txSpec(s.specs[i], outer, nullptr, &dummy);
        if (i == 0)
            first = q;
        else if (q.cols.size() != first.cols.size())
            RaiseError(205, QStringLiteral("All queries combined using a UNION, INTERSECT or EXCEPT operator must "
                                           "have an equal number of expressions in their target lists."));
        else
            for (size_t c = 0; c < q.cols.size(); ++c)
                if (!first.cols[c].type.known())
                    first.cols[c].type = q.cols[c].type;
        QString part = s.specs[i].top ? QStringLiteral("SELECT * FROM (%1)").arg(q.sql) : q.sql;
        if (i > 0)
            parts << s.setOps[i - 1];
        parts << part;
    }
    first.sql = parts.join(u' ');
    if (!s.orderBy.empty()) {
        // Compound ORDER BY names result columns by alias or position.
        QStringList items;
        for (const OrderItem &o : s.orderBy) {
            int pos = 0;
            if (o.expr->kind == EK::Literal && o.expr->type.name == QLatin1String("int"))
                pos = o.expr->value.toInt();
            else if (o.expr->kind == EK::Column)
                for (size_t c = 0; c < first.cols.size(); ++c)
                    if (sameName(first.cols[c].name, o.expr->parts.last())) {
                        pos = int(c) + 1;
                        break;
                    }
            if (pos < 1 || pos > int(first.cols.size()))
                RaiseError(104, QStringLiteral("ORDER BY items must appear in the select list if the statement "
                                               "contains a UNION, INTERSECT or EXCEPT operator."));
            items << QString::number(pos) + QStringLiteral(" COLLATE TSQL") + (o.desc ? QStringLiteral(" DESC") : QString());
        }
        first.sql += QStringLiteral(" ORDER BY ") + items.join(QStringLiteral(", "));
    }
    return first;
}

QString Engine::assignWrap(const QString &sql, const TypeSpec &to)
{
    return ConvertSql(sql, to, to.precision, 0, QString(), true);
}

// ------------------------------------------------------------------ values

QVariant Engine::readColumn(sqlite3_stmt *st, int i, const TypeSpec &type)
{
    int t = sqlite3_column_type(st, i);
    if (t == SQLITE_NULL)
        return QVariant();
    switch (ClassOf(type)) {
    case TypeClass::Integer:
        if (type.name == QLatin1String("bigint"))
            return qlonglong(sqlite3_column_int64(st, i));
        return int(sqlite3_column_int64(st, i));
    case TypeClass::Bit:
        return sqlite3_column_int64(st, i) != 0;
    case TypeClass::Exact:
    case TypeClass::Float:
    case TypeClass::Money:
        return sqlite3_column_double(st, i);
    case TypeClass::DateTime:
        return CanonicalToDateTime(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))));
    case TypeClass::Binary:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    case TypeClass::Char:
    case TypeClass::NChar:
    case TypeClass::Text:
    case TypeClass::Guid:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    default:
        break;
    }
    switch (t) {
    case SQLITE_INTEGER: {
        qint64 v = sqlite3_column_int64(st, i);
        if (v >= INT_MIN && v <= INT_MAX)
            return int(v);
        return qlonglong(v);
    }
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, i);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    }
}

QVariant Engine::evalScalar(const ExprP &e, TypeSpec *type)
{
    // Literals and variables need no round trip.
    if (e->kind == EK::Literal) {
        if (type)
            *type = e->type;
        return e->value;
    }
    if (e->kind == EK::Null) {
        if (type)
            *type = TypeSpec();
        return QVariant();
    }
    if (e->kind == EK::Variable) {
        Var &v = variable(e->name);
        if (type)
            *type = v.type;
        return v.value;
    }
    std::vector<QVariant> saved;
    saved.swap(binds_);
    Scope scope;
    SqlExpr x;
    try {
        x = tx(e, scope);
    } catch (...) {
        binds_.swap(saved);
        throw;
    }
    std::vector<QVariant> mine;
    mine.swap(binds_);
    binds_.swap(saved);
    sqlite3_stmt *st = prepare(QStringLiteral("SELECT ") + x.sql);
    bindAll(st, mine);
    int rc = sqlite3_step(st);
    QVariant v;
    if (rc == SQLITE_ROW)
        v = readColumn(st, 0, x.type);
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raiseSqlite(rc, QString());
    checkPending();
    if (type)
        *type = x.type;
    return v;
}

bool Engine::evalCondition(const ExprP &e)
{
    Scope scope;
    binds_.clear();
    SqlExpr x = tx(e, scope);
    std::vector<QVariant> mine;
    mine.swap(binds_);
    sqlite3_stmt *st = prepare(QStringLiteral("SELECT CASE WHEN %1 THEN 1 ELSE 0 END").arg(x.sql));
    bindAll(st, mine);
    int rc = sqlite3_step(st);
    bool r = rc == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raiseSqlite(rc, QString());
    checkPending();
    return r;
}

QVariant Engine::convertAssign(const QVariant &v, const TypeSpec &from, const TypeSpec &to, bool assignment)
{
    ConversionError err;
    QVariant r = ConvertValue(v, from, to, 0, opts, assignment, err);
    if (err.number)
        RaiseError(err.number, err.text);
    return r;
}

// ------------------------------------------------------------------ statements

void Engine::addRowCount(ExecState &st, qint64 n)
{
    rowcount_ = n;
    if (opts.NoCount)
        return;
    TSqlResult r;
    r.Kind = TSqlResult::RowCount;
    r.RowsAffected = n;
    st.result.Results.append(r);
}

void Engine::execSelect(const Stmt &s, ExecState &st)
{
    const SelectStmt &sel = *s.select;
    for (size_t i = 1; i < sel.specs.size(); ++i)
        if (!sel.specs[i].into.isEmpty())
            RaiseError(196, QStringLiteral("SELECT INTO must be the first query in a statement containing a UNION, "
                                           "INTERSECT or EXCEPT operator."), 15);
    binds_.clear();
    Query q = txSelect(sel, nullptr);
    bool assigning = false, plain = false;
    for (const QString &v : q.assignVars)
        (v.isEmpty() ? plain : assigning) = true;
    if (assigning && plain)
        RaiseError(141, QStringLiteral("A SELECT statement that assigns a value to a variable must not be combined "
                                       "with data-retrieval operations."), 15);
    std::vector<QVariant> mine;
    mine.swap(binds_);
    sqlite3_stmt *stm = prepare(q.sql);
    bindAll(stm, mine);
    TSqlResult res;
    res.Kind = TSqlResult::ResultSet;
    std::vector<Var *> targets;
    if (assigning)
        for (const QString &v : q.assignVars)
            targets.push_back(&variable(v));
    qint64 count = 0;
    const int ncol = int(q.cols.size());
    for (;;) {
        int rc = sqlite3_step(stm);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            sqlite3_reset(stm);
            raiseSqlite(rc, QString());
        }
        ++count;
        if (assigning) {
            for (int i = 0; i < ncol; ++i) {
                QVariant v = readColumn(stm, i, q.cols[i].type);
                Var &t = *targets[i];
                if (q.assignOps[i] == QLatin1String("+=")) {
                    if (IsCharacter(t.type))
                        v = t.value.isValid() && v.isValid() ? QVariant(t.value.toString() + v.toString()) : QVariant();
                    else
                        v = t.value.isValid() && v.isValid() ? QVariant(t.value.toDouble() + v.toDouble()) : QVariant();
                }
                t.value = convertAssign(v, q.cols[i].type, t.type, false);
            }
        } else {
            QVariantList row;
            row.reserve(ncol);
            for (int i = 0; i < ncol; ++i)
                row.append(readColumn(stm, i, q.cols[i].type));
            res.Rows.append(row);
        }
    }
    sqlite3_reset(stm);
    checkPending();
    if (!assigning) {
        for (int i = 0; i < ncol; ++i) {
            TSqlColumn c;
            c.Name = q.cols[i].name;
            TypeSpec t = q.cols[i].type;
            if (!t.known()) {
                // Type from the values when the expression has none.
                for (const QVariantList &row : std::as_const(res.Rows))
                    if (row[i].isValid()) {
                        t = TypeOfValue(row[i]);
                        break;
                    }
                if (!t.known())
                    t = ty("int");
                if (IsCharacter(t)) {
                    int len = 1;
                    for (const QVariantList &row : std::as_const(res.Rows))
                        len = std::max(len, int(row[i].toString().size()));
                    t.length = len;
                }
            }
            c.TypeName = t.name;
            c.Length = StorageLength(t);
            c.Precision = t.precision;
            c.Scale = t.scale;
            c.Nullable = q.cols[i].nullable;
            c.Identity = q.cols[i].identity;
            res.Columns.append(c);
        }
        st.result.Results.append(res);
        rowcount_ = count;
    } else {
        addRowCount(st, count);
    }
}

void Engine::execInsert(const Stmt &s, ExecState &st)
{
    const TableInfo ti = requireTable(s.target);
    if (ti.xtype != QLatin1String("U"))
        RaiseError(4406, QStringLiteral("Update or insert of view or function '%1' failed because it contains a "
                                        "derived or constant field.").arg(ti.name));
    std::vector<int> colIdx;
    if (s.columns.isEmpty()) {
        for (size_t i = 0; i < ti.cols.size(); ++i)
            if (!ti.cols[i].identity)
                colIdx.push_back(int(i));
    } else {
        for (const QString &c : s.columns) {
            int k = ti.columnIndex(c);
            if (k < 0)
                RaiseError(207, QStringLiteral("Invalid column name '%1'.").arg(c));
            if (ti.cols[k].identity)
                RaiseError(544, QStringLiteral("Cannot insert explicit value for identity column in table '%1' when "
                                               "IDENTITY_INSERT is set to OFF.").arg(ti.name));
            colIdx.push_back(k);
        }
    }
    // Source rows with their types.
    std::vector<QVariantList> rows;
    std::vector<TypeSpec> srcTypes(colIdx.size());
    std::vector<std::vector<bool>> isDefault;
    if (s.defaultValues) {
        rows.emplace_back();
        colIdx.clear();
    } else if (s.select) {
        binds_.clear();
        Query q = txSelect(*s.select, nullptr);
        if (q.cols.size() != colIdx.size())
            RaiseError(213, QStringLiteral("Column name or number of supplied values does not match table definition."));
        for (size_t i = 0; i < q.cols.size(); ++i)
            srcTypes[i] = q.cols[i].type;
        std::vector<QVariant> mine;
        mine.swap(binds_);
        sqlite3_stmt *stm = prepare(q.sql);
        bindAll(stm, mine);
        for (;;) {
            int rc = sqlite3_step(stm);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                sqlite3_reset(stm);
                raiseSqlite(rc, QString());
            }
            QVariantList row;
            for (size_t i = 0; i < q.cols.size(); ++i)
                row.append(readColumn(stm, int(i), q.cols[i].type));
            rows.push_back(row);
        }
        sqlite3_reset(stm);
        checkPending();
    } else {
        for (const auto &vals : s.values) {
            if (vals.size() != colIdx.size()) {
                if (vals.size() > colIdx.size())
                    RaiseError(110, QStringLiteral("There are fewer columns in the INSERT statement than values "
                                                   "specified in the VALUES clause. The number of values in the VALUES "
                                                   "clause must match the number of columns specified in the INSERT "
                                                   "statement."), 15);
                RaiseError(109, QStringLiteral("There are more columns in the INSERT statement than values specified "
                                               "in the VALUES clause. The number of values in the VALUES clause must "
                                               "match the number of columns specified in the INSERT statement."), 15);
            }
            QVariantList row;
            std::vector<bool> defs;
            for (size_t i = 0; i < vals.size(); ++i) {
                if (vals[i]->kind == EK::Func && vals[i]->name == QLatin1String("$default")) {
                    row.append(QVariant());
                    defs.push_back(true);
                    continue;
                }
                TypeSpec t;
                QVariant v;
                if (vals[i]->kind == EK::Param) {
                    int k = vals[i]->value.toInt();
                    v = k < positional_.size() ? positional_[k] : QVariant();
                    t = TypeOfValue(v);
                } else {
                    v = evalScalar(vals[i], &t);
                }
                if (v.metaType().id() == QMetaType::QString && ClassOf(t) == TypeClass::DateTime)
                    v = CanonicalToDateTime(v.toString());
                row.append(v);
                if (rows.empty() || !srcTypes[i].known())
                    srcTypes[i] = t;
                defs.push_back(false);
            }
            rows.push_back(row);
            isDefault.push_back(defs);
        }
    }
    // Build full rows: defaults, identity, conversion, NOT NULL.
    std::vector<int> provided(ti.cols.size(), -1);
    for (size_t i = 0; i < colIdx.size(); ++i)
        provided[colIdx[i]] = int(i);
    QStringList names, marks;
    for (size_t i = 0; i < ti.cols.size(); ++i) {
        names << QuoteSqliteName(ti.cols[i].name);
        marks << QStringLiteral("?%1").arg(i + 1);
    }
    QString sql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                      .arg(QuoteSqliteName(ti.sqlName), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    int identCol = -1;
    for (size_t i = 0; i < ti.cols.size(); ++i)
        if (ti.cols[i].identity)
            identCol = int(i);
    qint64 ident = 0;
    bool identLoaded = false;
    std::vector<QVariant> defaults(ti.cols.size());
    std::vector<bool> defaultsReady(ti.cols.size(), false);
    qint64 count = 0;
    DmlCapture cap = beginCapture(ti, 'I');
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<QVariant> full(ti.cols.size());
        for (size_t c = 0; c < ti.cols.size(); ++c) {
            const ColInfo &col = ti.cols[c];
            int p = provided[c];
            bool useDefault = p < 0 || (!isDefault.empty() && isDefault[r][p]);
            if (!useDefault) {
                full[c] = convertAssign(rows[r][p], srcTypes[p], col.type, true);
            } else if (col.identity) {
                if (!identLoaded) {
                    sqlite3_stmt *q = prepare(QStringLiteral("SELECT ident_last FROM %1 WHERE id = ?1").arg(ti.catalog().objects));
                    bindAll(q, {ti.id});
                    if (sqlite3_step(q) == SQLITE_ROW && sqlite3_column_type(q, 0) != SQLITE_NULL)
                        ident = sqlite3_column_int64(q, 0) + col.increment;
                    else
                        ident = col.seed;
                    sqlite3_reset(q);
                    identLoaded = true;
                } else {
                    ident += col.increment;
                }
                full[c] = qlonglong(ident);
            } else if (!col.defaultText.isEmpty()) {
                if (!defaultsReady[c] || col.defaultText.contains(QLatin1String("newid"), Qt::CaseInsensitive)) {
                    Batch b = ParseBatch(QStringLiteral("select ") + col.defaultText, opts.QuotedIdentifier);
                    const SelectItem &it = b.statements.at(0)->select->specs.at(0).items.at(0);
                    TypeSpec t;
                    QVariant v = evalScalar(it.expr, &t);
                    if (v.metaType().id() == QMetaType::QString && ClassOf(t) == TypeClass::DateTime)
                        v = CanonicalToDateTime(v.toString());
                    defaults[c] = convertAssign(v, t, col.type, true);
                    defaultsReady[c] = true;
                }
                full[c] = defaults[c];
            }
            if (!full[c].isValid() && !col.nullable)
                RaiseError(515, QStringLiteral("Cannot insert the value NULL into column '%1', table '%2.dbo.%3'; "
                                               "column does not allow nulls. INSERT fails.")
                                    .arg(col.name, databaseName(), ti.name));
        }
        sqlite3_stmt *ins = prepare(sql);
        bindAll(ins, full);
        int rc = sqlite3_step(ins);
        sqlite3_reset(ins);
        if (rc != SQLITE_DONE) {
            raiseSqlite(rc, QString());
        }
        if (cap.active)
            captureRows(cap, ti, true, QString::number(sqlite3_last_insert_rowid(db)), {});
        ++count;
    }
    if (identCol >= 0 && identLoaded) {
        sqlite3_stmt *q = prepare(QStringLiteral("UPDATE %1 SET ident_last = ?1 WHERE id = ?2").arg(ti.catalog().objects));
        bindAll(q, {qlonglong(ident), ti.id});
        sqlite3_step(q);
        sqlite3_reset(q);
        identity_ = qlonglong(ident);
    }
    cap.rows = count;
    finishCapture(cap, ti, 'I', st);
    addRowCount(st, count);
}

void Engine::execUpdate(const Stmt &s, ExecState &st)
{
    const TableInfo ti = requireTable(targetTableName(s));
    if (ti.xtype != QLatin1String("U"))
        RaiseError(4406, QStringLiteral("Update or insert of view or function '%1' failed.").arg(ti.name));
    binds_.clear();
    Scope scope;
    QString targetAlias;
    QString fromSql;
    if (!s.from.empty()) {
        QStringList parts;
        for (const TableRefP &t : s.from)
            parts << txFrom(t, scope);
        fromSql = parts.join(QStringLiteral(", "));
        // The target is the FROM item whose alias (or table name) is the target's name.
        QString base = s.target.last();
        for (const Source &src : scope.sources)
            if (sameName(src.alias, base) && sameName(src.tableName, ti.name) == sameName(src.tableName, ti.name)) {
                targetAlias = src.sqlAlias;
                if (!sameName(src.tableName, ti.name) && src.explicitAlias) {
                    // alias of another table: the target named by alias must be that table
                    const TableInfo *aliased = findTable({src.tableName});
                    if (!aliased)
                        RaiseError(208, QStringLiteral("Invalid object name '%1'.").arg(base));
                }
                break;
            }
        if (targetAlias.isEmpty()) {
            Scope tmp;
            addSource(scope, ti, QString(), false);
            targetAlias = scope.sources.back().sqlAlias;
            fromSql = QuoteSqliteName(ti.sqlName) + QStringLiteral(" AS ") + QuoteSqliteName(targetAlias) +
                      QStringLiteral(", ") + fromSql;
        }
    } else {
        addSource(scope, ti, QString(), false);
        targetAlias = scope.sources.back().sqlAlias;
    }
    // Resolve the real target table behind the alias.
    const Source *tsrc = nullptr;
    for (const Source &src : scope.sources)
        if (src.sqlAlias == targetAlias)
            tsrc = &src;
    const TableInfo &target = tsrc && !sameName(tsrc->tableName, ti.name) ? requireTable({tsrc->tableName}) : ti;
    QStringList sets, inner;
    std::vector<std::pair<QString, SqlExpr>> varSets;
    int k = 0;
    for (const Assignment &a : s.sets) {
        if (!a.variable.isEmpty())
            RaiseError(kUnsupportedError, QStringLiteral("The SQL Server stand-in does not support '%1'.")
                                              .arg(QStringLiteral("UPDATE ... SET ") + a.variable));
        int ci = target.columnIndex(a.column.last());
        if (ci < 0)
            RaiseError(207, QStringLiteral("Invalid column name '%1'.").arg(a.column.last()));
        const ColInfo &col = target.cols[ci];
        if (col.identity)
            RaiseError(8102, QStringLiteral("Cannot update identity column '%1'.").arg(col.name));
        SqlExpr v;
        if (a.value->kind == EK::Func && a.value->name == QLatin1String("$default")) {
            if (col.defaultText.isEmpty()) {
                v.sql = QStringLiteral("NULL");
            } else {
                Batch b = ParseBatch(QStringLiteral("select ") + col.defaultText, opts.QuotedIdentifier);
                v = tx(b.statements.at(0)->select->specs.at(0).items.at(0).expr, scope);
            }
        } else {
            v = tx(a.value, scope);
        }
        if (a.op != QLatin1String("=")) {
            SqlExpr cur;
            cur.sql = QuoteSqliteName(targetAlias) + u'.' + QuoteSqliteName(col.name);
            cur.type = col.type;
            if (a.op == QLatin1String("+="))
                v = txPlus(cur, v);
            else
                v.sql = QStringLiteral("(%1 %2 %3)").arg(cur.sql, a.op.left(1), v.sql);
        }
        QString conv = ConvertSql(s.from.empty() ? v.sql : QStringLiteral("__v.\"_s%1\"").arg(k), col.type,
                                  col.type.precision, 0, v.type.name, true);
        sets << QuoteSqliteName(col.name) + QStringLiteral(" = ") + conv;
        inner << v.sql + QStringLiteral(" AS \"_s%1\"").arg(k);
        ++k;
    }
    QString sql, rowidSql;
    if (s.from.empty()) {
        sql = QStringLiteral("UPDATE %1 AS %2 SET %3").arg(QuoteSqliteName(ti.sqlName), QuoteSqliteName(targetAlias),
                                                           sets.join(QStringLiteral(", ")));
        QString where = s.where ? txCond(s.where, scope) : QString();
        rowidSql = QStringLiteral("SELECT %2.rowid FROM %1 AS %2%3")
                       .arg(QuoteSqliteName(ti.sqlName), QuoteSqliteName(targetAlias),
                            where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        if (s.top) {
            QString lim = tx(s.top, scope).sql;
            rowidSql += QStringLiteral(" LIMIT ") + lim;
            sql += QStringLiteral(" WHERE rowid IN (SELECT rowid FROM %1 AS %2%3 LIMIT %4)")
                       .arg(QuoteSqliteName(ti.sqlName), QuoteSqliteName(targetAlias),
                            where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where, lim);
        } else if (!where.isEmpty()) {
            sql += QStringLiteral(" WHERE ") + where;
        }
    } else {
        QString innerSql = QStringLiteral("SELECT %1.rowid AS \"_rid\", %2 FROM %3")
                               .arg(QuoteSqliteName(targetAlias), inner.join(QStringLiteral(", ")), fromSql);
        if (s.where)
            innerSql += QStringLiteral(" WHERE ") + txCond(s.where, scope);
        if (s.top)
            innerSql += QStringLiteral(" LIMIT ") + tx(s.top, scope).sql;
        sql = QStringLiteral("UPDATE %1 SET %2 FROM (%3) AS __v WHERE %1.rowid = __v.\"_rid\"")
                  .arg(QuoteSqliteName(target.sqlName), sets.join(QStringLiteral(", ")), innerSql);
        rowidSql = QStringLiteral("SELECT \"_rid\" FROM (%1)").arg(innerSql);
    }
    std::vector<QVariant> mine;
    mine.swap(binds_);
    DmlCapture cap = beginCapture(target, 'U');
    if (cap.active) {
        for (const Assignment &a : s.sets)
            cap.updatedColumns << a.column.last();
        captureRows(cap, target, false, rowidSql, mine);
    }
    sqlite3_stmt *stm = prepare(sql);
    bindAll(stm, mine);
    int rc = sqlite3_step(stm);
    sqlite3_reset(stm);
    if (rc != SQLITE_DONE)
        raiseSqlite(rc, QString());
    checkPending();
    const qint64 changed = sqlite3_changes(db);
    if (cap.active) {
        captureRows(cap, target, true, QStringLiteral("SELECT __rid FROM temp.%1").arg(QuoteSqliteName(cap.del)), {});
        cap.rows = changed;
        finishCapture(cap, target, 'U', st);
    }
    addRowCount(st, changed);
}

void Engine::execDelete(const Stmt &s, ExecState &st)
{
    const TableInfo ti = requireTable(targetTableName(s));
    if (ti.xtype != QLatin1String("U"))
        RaiseError(4405, QStringLiteral("View or function '%1' is not updatable.").arg(ti.name));
    binds_.clear();
    Scope scope;
    QString sql, rowidSql;
    const TableInfo *tgt = &ti;
    if (s.from.empty()) {
        addSource(scope, ti, s.targetAlias, !s.targetAlias.isEmpty());
        QString alias = scope.sources.back().sqlAlias;
        QString where = s.where ? txCond(s.where, scope) : QString();
        QString sub = QStringLiteral("SELECT %1.rowid FROM %2 AS %1").arg(QuoteSqliteName(alias), QuoteSqliteName(ti.sqlName));
        if (!where.isEmpty())
            sub += QStringLiteral(" WHERE ") + where;
        if (s.top)
            sub += QStringLiteral(" LIMIT ") + tx(s.top, scope).sql;
        sql = QStringLiteral("DELETE FROM %1 WHERE rowid IN (%2)").arg(QuoteSqliteName(ti.sqlName), sub);
        rowidSql = sub;
        if (!s.where && !s.top)
            sql = QStringLiteral("DELETE FROM %1").arg(QuoteSqliteName(ti.sqlName));
    } else {
        QStringList parts;
        for (const TableRefP &t : s.from)
            parts << txFrom(t, scope);
        QString fromSql = parts.join(QStringLiteral(", "));
        QString targetAlias;
        for (const Source &src : scope.sources)
            if (sameName(src.alias, s.target.last())) {
                targetAlias = src.sqlAlias;
                break;
            }
        const TableInfo *target = &ti;
        if (targetAlias.isEmpty()) {
            addSource(scope, ti, QString(), false);
            targetAlias = scope.sources.back().sqlAlias;
            fromSql = QuoteSqliteName(ti.sqlName) + QStringLiteral(" AS ") + QuoteSqliteName(targetAlias) +
                      QStringLiteral(", ") + fromSql;
        } else {
            for (const Source &src : scope.sources)
                if (src.sqlAlias == targetAlias)
                    target = &requireTable({src.tableName});
        }
        QString sub = QStringLiteral("SELECT %1.rowid FROM %2").arg(QuoteSqliteName(targetAlias), fromSql);
        if (s.where)
            sub += QStringLiteral(" WHERE ") + txCond(s.where, scope);
        if (s.top)
            sub += QStringLiteral(" LIMIT ") + tx(s.top, scope).sql;
        sql = QStringLiteral("DELETE FROM %1 WHERE rowid IN (%2)").arg(QuoteSqliteName(target->sqlName), sub);
        rowidSql = sub;
        tgt = target;
    }
    std::vector<QVariant> mine;
    mine.swap(binds_);
    const TableInfo targetInfo = *tgt;
    DmlCapture cap = beginCapture(targetInfo, 'D');
    if (cap.active)
        captureRows(cap, targetInfo, false, rowidSql, mine);
    sqlite3_stmt *stm = prepare(sql);
    bindAll(stm, mine);
    int rc = sqlite3_step(stm);
    sqlite3_reset(stm);
    if (rc != SQLITE_DONE)
        raiseSqlite(rc, QString());
    checkPending();
    const qint64 changed = sqlite3_changes(db);
    if (cap.active) {
        cap.rows = changed;
        finishCapture(cap, targetInfo, 'D', st);
    }
    addRowCount(st, changed);
}

void Engine::execCreateTable(const Stmt &s, ExecState &)
{
    createTableObject(s.target.last(), s.columnDefs, s.pkColumns, s.pkName, s.pkClustered, s.constraints);
}

void Engine::execDropTable(const Stmt &s, ExecState &)
{
    for (const QStringList &n : s.dropNames) {
        const TableInfo *t = findTable(n);
        if (!t || t->xtype != QLatin1String("U"))
            RaiseError(3701, QStringLiteral("Cannot drop the table '%1', because it does not exist or you do not "
                                            "have permission.").arg(n.join(u'.')));
        if (queryValue(QStringLiteral("SELECT 1 FROM main.__orv_constraints WHERE kind = 'F' AND ref_id = ?1 AND "
                                      "table_id <> ?1"), {t->id}).isValid())
            RaiseError(3726, QStringLiteral("Could not drop object '%1' because it is referenced by a FOREIGN KEY "
                                            "constraint.").arg(n.join(u'.')));
        TableInfo copy = *t;
        dropTableObject(copy);
        globalTemps_.removeAll(copy.name);
    }
}

void Engine::execSetOption(const Stmt &s)
{
    QString v = s.optionValue.toLower();
    bool on = v == QLatin1String("on");
    bool off = v == QLatin1String("off");
    for (const QString &n : s.optionNames) {
        auto flag = [&](bool &target) {
            if (!on && !off)
                RaiseError(102, QStringLiteral("Incorrect syntax near '%1'.").arg(s.optionValue), 15);
            target = on;
        };
        if (n == QLatin1String("ansi_nulls"))
            flag(opts.AnsiNulls);
        else if (n == QLatin1String("concat_null_yields_null"))
            flag(opts.ConcatNullYieldsNull);
        else if (n == QLatin1String("quoted_identifier"))
            flag(opts.QuotedIdentifier);
        else if (n == QLatin1String("ansi_warnings"))
            flag(opts.AnsiWarnings);
        else if (n == QLatin1String("ansi_padding"))
            flag(opts.AnsiPadding);
        else if (n == QLatin1String("nocount"))
            flag(opts.NoCount);
        else if (n == QLatin1String("xact_abort"))
            flag(opts.XactAbort);
        else if (n == QLatin1String("arithabort"))
            flag(opts.ArithAbort);
        else if (n == QLatin1String("language"))
            opts.Language = s.optionValue;
        else if (n == QLatin1String("dateformat"))
            opts.DateFormat = v;
        else if (n == QLatin1String("datefirst"))
            opts.DateFirst = v.toInt();
        else if (n == QLatin1String("ansi_null_dflt_on") || n == QLatin1String("ansi_defaults") ||
                 n == QLatin1String("cursor_close_on_commit") || n == QLatin1String("implicit_transactions") ||
                 n == QLatin1String("numeric_roundabort") || n == QLatin1String("arithignore") ||
                 n == QLatin1String("fmtonly") || n == QLatin1String("textsize") || n == QLatin1String("lock_timeout") ||
                 n == QLatin1String("deadlock_priority") || n == QLatin1String("transaction isolation level") ||
                 n == QLatin1String("concat_null_yields_null") || n == QLatin1String("statistics") ||
                 n == QLatin1String("showplan_text") || n == QLatin1String("noexec") ||
                 n == QLatin1String("context_info")) {
            if ((n == QLatin1String("implicit_transactions") || n == QLatin1String("fmtonly") ||
                 n == QLatin1String("noexec")) && on)
                RaiseError(kUnsupportedError, QStringLiteral("The SQL Server stand-in does not support 'SET %1 ON'.").arg(n));
        } else if (n == QLatin1String("rowcount")) {
            if (v != QLatin1String("0"))
                RaiseError(kUnsupportedError, QStringLiteral("The SQL Server stand-in does not support 'SET ROWCOUNT %1'.").arg(v));
        } else
            RaiseError(kUnsupportedError, QStringLiteral("The SQL Server stand-in does not support 'SET %1'.").arg(n));
    }
    rowcount_ = 0;
}

void Engine::execDeclare(const Stmt &s)
{
    for (const VarDecl &d : s.decls) {
        QString key = d.name.toLower();
        if (d.isTable) {
            if (vars_.count(key) || tableVars_.contains(d.name, Qt::CaseInsensitive))
                RaiseError(134, QStringLiteral("The variable name '%1' has already been declared. Variable names must "
                                               "be unique within a query batch or stored procedure.").arg(d.name), 15);
            declareTable(d);
            continue;
        }
        if (vars_.count(key) || tableVars_.contains(d.name, Qt::CaseInsensitive))
            RaiseError(134, QStringLiteral("The variable name '%1' has already been declared. Variable names must be "
                                           "unique within a query batch or stored procedure.").arg(d.name), 15);
        if (!FindType(d.type.name))
            RaiseError(2715, QStringLiteral("Column, parameter, or variable #1: Cannot find data type %1.").arg(d.type.name));
        Var v;
        v.type = d.type;
        vars_[key] = v;
        if (d.init) {
            TypeSpec t;
            QVariant val = evalScalar(d.init, &t);
            vars_[key].value = convertAssign(val, t, d.type, false);
        }
    }
}

void Engine::execSetVar(const Stmt &s)
{
    const Assignment &a = s.sets.at(0);
    Var &v = variable(a.variable);
    TypeSpec t;
    QVariant val = evalScalar(a.value, &t);
    if (a.op != QLatin1String("=")) {
        if (a.op == QLatin1String("+=") && IsCharacter(v.type)) {
            if (!v.value.isValid() || !val.isValid())
                val = opts.ConcatNullYieldsNull ? QVariant() : QVariant(v.value.toString() + val.toString());
            else
                val = v.value.toString() + val.toString();
        } else if (!v.value.isValid() || !val.isValid()) {
            val = QVariant();
        } else {
            double x = v.value.toDouble(), y = val.toDouble();
            double r = a.op == QLatin1String("+=") ? x + y : a.op == QLatin1String("-=") ? x - y
                     : a.op == QLatin1String("*=") ? x * y : (y == 0 ? (RaiseError(8134, QStringLiteral("Divide by zero error encountered.")), 0.0) : x / y);
            val = r;
        }
        t = ty("float");
    }
    v.value = convertAssign(val, t, v.type, false);
    rowcount_ = 1;
}

void Engine::execTran(const Stmt &s)
{
    switch (s.kind) {
    case SK::BeginTran:
        if (tranCount == 0)
            exec(QStringLiteral("BEGIN IMMEDIATE"));
        ++tranCount;
        break;
    case SK::CommitTran:
        if (tranCount == 0)
            RaiseError(3902, QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."));
        if (--tranCount == 0) {
            exec(QStringLiteral("COMMIT"));
            savepoints_.clear();
        }
        break;
    case SK::RollbackTran: {
        if (!triggers_.empty() && s.name.isEmpty()) {
            // ROLLBACK in a trigger undoes the whole transaction, the triggering statement
            // included; the trigger runs on and the batch ends after it.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            tranCount = 0;
            savepoints_.clear();
            tableCache_.clear();
            triggerRolledBack_ = true;
            break;
        }
        if (tranCount == 0)
            RaiseError(3903, QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."));
        QString name = s.name;
        if (!name.isEmpty() && savepoints_.contains(name, Qt::CaseInsensitive)) {
            exec(QStringLiteral("ROLLBACK TO %1").arg(QuoteSqliteName(QStringLiteral("u_") + name.toLower())));
            break;
        }
        exec(QStringLiteral("ROLLBACK"));
        tranCount = 0;
        savepoints_.clear();
        tableCache_.clear();
        break;
    }
    case SK::SaveTran:
        if (tranCount == 0)
            RaiseError(628, QStringLiteral("Cannot issue SAVE TRANSACTION when there is no active transaction."));
        exec(QStringLiteral("SAVEPOINT %1").arg(QuoteSqliteName(QStringLiteral("u_") + s.name.toLower())));
        savepoints_ << s.name;
        break;
    default:
        break;
    }
    rowcount_ = 0;
}

void Engine::runLeaf(const Stmt &s, ExecState &st)
{
    const QString text = batchText_.mid(s.pos, s.end - s.pos);
    TSqlJournalEntry j;
    j.Spid = spid;
    j.Statement = text;
    int injected = 0;
    try {
        if (owner_->TakeInjectedError(text, injected)) {
            QString message = messageFor(injected);
            if (message.contains(QLatin1String("%1")))
                message = message.arg(spid);
            RaiseError(injected, message);
        }
        const bool selectInto = s.kind == SK::Select && !s.select->specs.empty() && !s.select->specs[0].into.isEmpty();
        bool writes = s.kind == SK::Insert || s.kind == SK::Update || s.kind == SK::Delete ||
                      s.kind == SK::CreateTable || s.kind == SK::DropTable || s.kind == SK::AlterTable ||
                      s.kind == SK::CreateIndex || s.kind == SK::DropIndex || s.kind == SK::CreateView ||
                      s.kind == SK::CreateModule || s.kind == SK::DropObject ||
                      (s.kind == SK::Exec && isCppRoutine(s.target.last())) || s.kind == SK::Permission ||
                      selectInto;
        if (writes) {
            // Every writing statement is atomic: a failure undoes its part only.
            // Outside a transaction the statement takes the write lock first, so that
            // it never reads a snapshot another process has moved past.
            const bool own = tranCount == 0 && sqlite3_get_autocommit(db);
            QString sp = QStringLiteral("s%1").arg(++savepointSeq_);
            if (own)
                exec(QStringLiteral("BEGIN IMMEDIATE"));
            exec(QStringLiteral("SAVEPOINT ") + sp);
            try {
                switch (s.kind) {
                case SK::Insert: execInsert(s, st); break;
                case SK::Update: execUpdate(s, st); break;
                case SK::Delete: execDelete(s, st); break;
                case SK::CreateTable: execCreateTable(s, st); break;
                case SK::DropTable: execDropTable(s, st); break;
                case SK::AlterTable: execAlterTable(s); break;
                case SK::CreateIndex: execCreateIndex(s); break;
                case SK::DropIndex: execDropIndex(s); break;
                case SK::CreateView: execCreateView(s); break;
                case SK::CreateModule: execCreateModule(s); break;
                case SK::DropObject: execDropObject(s); break;
                case SK::Exec: execExec(s, st); break;
                case SK::Permission: execPermission(s); break;
                default: execSelectInto(s, st); break;
                }
            } catch (...) {
                pending.reset();
                sqlite3_exec(db, QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(sp).toUtf8().constData(), nullptr,
                             nullptr, nullptr);
                if (own && !sqlite3_get_autocommit(db))
                    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                tableCache_.clear();
                throw;
            }
            exec(QStringLiteral("RELEASE ") + sp);
            if (own && !sqlite3_get_autocommit(db))
                exec(QStringLiteral("COMMIT"));
            if (s.kind != SK::Insert && s.kind != SK::Update && s.kind != SK::Delete && s.kind != SK::Exec &&
                !selectInto)
                rowcount_ = 0;
        } else {
            switch (s.kind) {
            case SK::Select: execSelect(s, st); break;
            case SK::SetOption: execSetOption(s); break;
            case SK::Declare: execDeclare(s); break;
            case SK::SetVar: execSetVar(s); break;
            case SK::BeginTran:
            case SK::CommitTran:
            case SK::RollbackTran:
            case SK::SaveTran: execTran(s); break;
            case SK::Use: execUse(s); break;
            case SK::ExecString: execString(s, st); break;
            case SK::Exec: execExec(s, st); break;
            case SK::RaiseError: execRaiseError(s, st); break;
            case SK::Throw: execThrow(s); break;
            case SK::DeclareCursor:
            case SK::OpenCursor:
            case SK::FetchCursor:
            case SK::CloseCursor:
            case SK::DeallocateCursor: execCursor(s, st); break;
            case SK::Print: {
                QVariant v = evalScalar(s.expr);
                TSqlMessage m;
                m.Number = 0;
                m.Severity = 0;
                m.Text = v.toString();
                m.Line = s.line;
                st.result.Messages.append(m);
                rowcount_ = 0;
                break;
            }
            default:
                RaiseError(kUnsupportedError, QStringLiteral("The SQL Server stand-in does not support '%1'.").arg(text));
            }
        }
        lastError_ = 0;
        j.Rows = rowcount_;
    } catch (ESqlServerError &e) {
        pending.reset();
        j.Error = e.Number();
        lastError_ = e.Number();
        rowcount_ = 0;
        owner_->AddJournal(j);
        throw;
    }
    owner_->AddJournal(j);
}

Engine::Flow Engine::runOne(const Stmt &s, ExecState &st)
{
    switch (s.kind) {
    case SK::Block:
        return run(s.body, st);
    case SK::If: {
        TSqlJournalEntry j;
        j.Spid = spid;
        j.Statement = batchText_.mid(s.pos, s.cond->end - s.pos);
        owner_->AddJournal(j);
        if (evalCondition(s.cond))
            return run(s.body, st);
        if (!s.elseBody.empty())
            return run(s.elseBody, st);
        return Flow::Normal;
    }
    case SK::While: {
        for (int guard = 0;; ++guard) {
            if (!evalCondition(s.cond))
                break;
            Flow f = run(s.body, st);
            if (f == Flow::Break)
                break;
            if (f == Flow::Return || f == Flow::Goto)
                return f;
        }
        return Flow::Normal;
    }
    case SK::Break:
        return Flow::Break;
    case SK::Continue:
        return Flow::Continue;
    case SK::Return:
        if (s.expr) {
            TypeSpec t;
            returnValue_ = evalScalar(s.expr, &t);
            if (returnValue_.metaType().id() == QMetaType::QString && ClassOf(t) == TypeClass::DateTime)
                returnValue_ = CanonicalToDateTime(returnValue_.toString());
        }
        return Flow::Return;
    case SK::Goto:
        gotoLabel_ = s.name;
        return Flow::Goto;
    case SK::Label:
        return Flow::Normal;
    case SK::TryCatch:
        return execTryCatch(s, st);
    default:
        runLeaf(s, st);
        return Flow::Normal;
    }
}

Engine::Flow Engine::run(const std::vector<StmtP> &list, ExecState &st)
{
    for (size_t i = 0; i < list.size(); ++i) {
        const StmtP &s = list[i];
        Flow f = Flow::Normal;
        try {
            f = runOne(*s, st);
        } catch (ESqlServerError &e) {
            if (tryDepth_ > 0)
                throw;   // the TRY block's CATCH handles it
            for (TSqlMessage m : e.Errors()) {
                if (m.Line <= 1)
                    m.Line = s->line;
                st.errors.append(m);
                st.result.Messages.append(m);
            }
            if (opts.XactAbort && tranCount > 0) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                tranCount = 0;
                tableCache_.clear();
            }
            bool abort = opts.XactAbort || abortBatch_;
            for (const TSqlMessage &m : e.Errors())
                abort = abort || (m.IsError() && !statementLevelError(m.Number));
            if (abort)
                throw;   // ends the batch
            continue;
        }
        if (f == Flow::Goto) {
            // The label may be in this statement list; otherwise an enclosing one has it.
            bool found = false;
            for (size_t k = 0; k < list.size(); ++k)
                if (list[k]->kind == SK::Label && list[k]->name.compare(gotoLabel_, Qt::CaseInsensitive) == 0) {
                    i = k;
                    found = true;
                    break;
                }
            if (found) {
                gotoLabel_.clear();
                continue;
            }
            return f;
        }
        if (f != Flow::Normal)
            return f;
    }
    return Flow::Normal;
}

TSqlBatchResult Engine::Execute(const QString &batch, const QList<TSqlParam> &params)
{
    ExecState st;
    batchText_ = batch;
    vars_.clear();
    positional_.clear();
    abortBatch_ = false;
    triggerRolledBack_ = false;
    tryDepth_ = 0;
    nestLevel_ = 0;
    caught_.clear();
    triggers_.clear();
    gotoLabel_.clear();
    scope_ = ++scopeSeq_;
    for (const TSqlParam &p : params) {
        positional_.append(p.Value);
        if (p.Name.isEmpty())
            continue;
        Var v;
        v.value = p.Value;
        v.type = TypeOfValue(p.Value);
        if (v.value.metaType().id() == QMetaType::QDate)
            v.value = QDateTime(p.Value.toDate(), QTime(0, 0));
        QString n = p.Name.startsWith(u'@') ? p.Name : u'@' + p.Name;
        vars_[n.toLower()] = v;
    }
    refreshSchemaVersion();
    Batch b;
    try {
        b = ParseBatch(batch, opts.QuotedIdentifier);
    } catch (ESqlServerError &e) {
        TSqlJournalEntry j;
        j.Spid = spid;
        j.Statement = batch;
        j.Error = e.Number();
        owner_->AddJournal(j);
        throw ESqlServerError(e.Errors(), st.result);
    }
    try {
        run(b.statements, st);
    } catch (ESqlServerError &) {
        // batch ended; errors already collected
    }
    closeScopeCursors(scope_);
    scope_ = 0;
    dropBatchTables();
    vars_.clear();
    for (sqlite3_stmt *x : std::as_const(retired_))
        sqlite3_finalize(x);
    retired_.clear();
    owner_->BatchEnded();
    if (!st.errors.isEmpty())
        throw ESqlServerError(st.errors, st.result);
    return st.result;
}

} // namespace TSql
