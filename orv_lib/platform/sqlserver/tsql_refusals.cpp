// What the stand-in refuses by name (error 50999) rather than with an error
// that reads as the caller's mistake: functions of later server versions,
// built-in functions, catalog views and system procedures of the server it
// does not have.
#include "tsql_engine.h"

#include "tsql_parser.h"

#include <QtCore/QSet>

namespace TSql {

bool IsLaterFunction(const QString &name)
{
    static const QSet<QString> names = {
        QStringLiteral("try_cast"),        QStringLiteral("try_convert"),   QStringLiteral("try_parse"),
        QStringLiteral("parse"),           QStringLiteral("iif"),           QStringLiteral("choose"),
        QStringLiteral("concat"),          QStringLiteral("concat_ws"),     QStringLiteral("format"),
        QStringLiteral("eomonth"),         QStringLiteral("datefromparts"), QStringLiteral("datetimefromparts"),
        QStringLiteral("datetime2fromparts"), QStringLiteral("smalldatetimefromparts"),
        QStringLiteral("timefromparts"),   QStringLiteral("datetimeoffsetfromparts"),
        QStringLiteral("string_agg"),      QStringLiteral("string_split"),  QStringLiteral("string_escape"),
        QStringLiteral("translate"),       QStringLiteral("trim"),          QStringLiteral("json_value"),
        QStringLiteral("json_query"),      QStringLiteral("json_modify"),   QStringLiteral("isjson"),
        QStringLiteral("openjson"),        QStringLiteral("lag"),           QStringLiteral("lead"),
        QStringLiteral("first_value"),     QStringLiteral("last_value"),    QStringLiteral("percent_rank"),
        QStringLiteral("cume_dist"),       QStringLiteral("percentile_cont"), QStringLiteral("percentile_disc"),
        QStringLiteral("compress"),        QStringLiteral("decompress"),    QStringLiteral("session_context"),
        QStringLiteral("greatest"),        QStringLiteral("least"),         QStringLiteral("datediff_big"),
        QStringLiteral("approx_count_distinct"), QStringLiteral("datetrunc"), QStringLiteral("date_bucket"),
        QStringLiteral("generate_series"), QStringLiteral("logical_value"),
    };
    return names.contains(Lowered(name));
}

bool IsServerBuiltin(const QString &name)
{
    static const QSet<QString> names = [] {
        QSet<QString> s;
        for (const char *n :
             {"abs", "acos", "app_name", "ascii", "asin", "atan", "atn2", "avg", "binary_checksum", "ceiling", "char",
              "charindex", "checksum", "checksum_agg", "coalesce", "col_length", "col_name", "collationproperty",
              "columnproperty", "connectionproperty", "context_info", "cos", "cot", "count", "count_big",
              "current_request_id", "current_timestamp", "current_user", "cursor_status", "databaseproperty",
              "databasepropertyex", "datalength", "dateadd", "datediff", "datename", "datepart", "day", "db_id",
              "db_name", "decryptbyasymkey", "decryptbycert", "decryptbykey", "decryptbypassphrase", "degrees",
              "dense_rank", "difference", "encryptbyasymkey", "encryptbycert", "encryptbykey", "encryptbypassphrase",
              "error_line", "error_message", "error_number", "error_procedure", "error_severity", "error_state",
              "eventdata", "exp", "file_id", "file_idex", "file_name", "filegroup_id", "filegroup_name",
              "filegroupproperty", "fileproperty", "floor", "fn_listextendedproperty", "fn_my_permissions",
              "fn_virtualfilestats", "formatmessage", "fulltextcatalogproperty", "fulltextserviceproperty",
              "getansinull", "getdate", "getutcdate", "grouping", "grouping_id", "has_dbaccess", "has_perms_by_name",
              "hashbytes", "host_id", "host_name", "ident_current", "ident_incr", "ident_seed", "identity",
              "index_col", "indexkey_property", "indexproperty", "is_member", "is_srvrolemember", "isdate", "isnull",
              "isnumeric", "key_guid", "key_id", "left", "len", "log", "log10", "lower", "ltrim", "max", "min",
              "month", "nchar", "newid", "newsequentialid", "ntile", "nullif", "object_definition", "object_id",
              "object_name", "object_schema_name", "objectproperty", "objectpropertyex", "original_login",
              "parsename", "patindex", "permissions", "pi", "power", "pwdcompare", "pwdencrypt", "quotename",
              "radians", "rand", "rank", "replace", "replicate", "reverse", "right", "round", "row_number",
              "rowcount_big", "rtrim", "schema_id", "schema_name", "scope_identity", "serverproperty",
              "sessionproperty", "session_user", "sign", "signbyasymkey", "signbycert", "sin", "soundex", "space",
              "sqrt", "square", "sql_variant_property", "stats_date", "stdev", "stdevp", "str", "stuff",
              "substring", "sum", "suser_id", "suser_name", "suser_sid", "suser_sname", "switchoffset",
              "sysdatetime", "sysdatetimeoffset", "sysutcdatetime", "system_user", "tan", "textptr", "textvalid",
              "todatetimeoffset", "type_id", "type_name", "typeproperty", "unicode", "upper", "user_id",
              "user_name", "var", "varp", "verifysignedbyasymkey", "verifysignedbycert", "xact_state", "year",
              "fn_helpcollations", "fn_servershareddrives", "fn_trace_getinfo", "fn_get_sql", "fn_varbintohexstr"})
            s.insert(QString::fromLatin1(n));
        return s;
    }();
    return names.contains(Lowered(name));
}

bool IsServerCatalogName(const QStringList &name)
{
    if (name.isEmpty())
        return false;
    if (name.size() >= 2) {
        const QString schema = Lowered(name[name.size() - 2]);
        if (schema == QLatin1String("sys") || schema == QLatin1String("information_schema"))
            return true;
    }
    static const QSet<QString> tables = [] {
        QSet<QString> s;
        for (const char *n :
             {"sysaltfiles", "syscacheobjects", "syscharsets", "syscolumns", "syscomments", "sysconfigures",
              "sysconstraints", "syscurconfigs", "sysdatabases", "sysdepends", "sysdevices", "sysfilegroups",
              "sysfiles", "sysforeignkeys", "sysfulltextcatalogs", "sysindexes", "sysindexkeys", "syslanguages",
              "syslockinfo", "syslogins", "sysmembers", "sysmessages", "sysobjects", "sysoledbusers",
              "sysopentapes", "sysperfinfo", "syspermissions", "sysprocesses", "sysprotects", "sysreferences",
              "sysremotelogins", "sysservers", "systypes", "sysusers", "sysxlogins"})
            s.insert(QString::fromLatin1(n));
        return s;
    }();
    return tables.contains(Lowered(name.last()));
}

} // namespace TSql
