// Server and database settings in the stand-in: sp_configure and RECONFIGURE
// over sys.configurations, sp_dboption and ALTER DATABASE ... SET for the
// recursive triggers and the compatibility level.
#include "tsql_engine.h"

#include <sqlite3.h>

namespace tsql_settings_cpp {

TSqlColumn column(const char *name, const char *type, int length = 0)
{
    TSqlColumn c;
    c.Name = QString::fromLatin1(name);
    c.TypeName = QString::fromLatin1(type);
    c.Length = length;
    return c;
}

} // namespace tsql_settings_cpp

namespace TSql {

int Engine::configValue(const char *name)
{
    return queryValue(QStringLiteral("SELECT value_in_use FROM main.__orv_configurations WHERE name = ?1"),
                      {QString::fromLatin1(name)})
        .toInt();
}

int Engine::databaseOption(const char *name)
{
    return queryValue(QStringLiteral("SELECT value FROM main.__orv_dboptions WHERE name = ?1"),
                      {QString::fromLatin1(name)})
        .toInt();
}

// sp_configure: without a name the options (advanced ones once 'show advanced
// options' is 1), with a name its row, with a value the new value, installed by RECONFIGURE.
void Engine::routineConfigure(std::vector<QVariant> &a, ExecState &st)
{
    const bool advanced = configValue("show advanced options") != 0;
    const QString name = a[0].toString().trimmed();
    int id = 0, minimum = 0, maximum = 0, value = 0;
    QString fullName;
    if (!name.isEmpty()) {
        eachRow(QStringLiteral("SELECT configuration_id, minimum, maximum, value, name FROM "
                               "main.__orv_configurations WHERE name = ?1 AND (is_advanced = 0 OR ?2)"),
                {name, advanced ? 1 : 0}, [&](sqlite3_stmt *q) {
            id = sqlite3_column_int(q, 0);
            minimum = sqlite3_column_int(q, 1);
            maximum = sqlite3_column_int(q, 2);
            value = sqlite3_column_int(q, 3);
            fullName = ColumnText(q, 4);
        });
        if (!id)
            RaiseError(15123, QStringLiteral("The configuration option '%1' does not exist, or it may be an advanced "
                                             "option.").arg(name));
    }
    if (a[1].isValid()) {
        bool ok = false;
        const qlonglong v = a[1].toLongLong(&ok);
        if (name.isEmpty() || !ok || v < minimum || v > maximum)
            RaiseError(15129, QStringLiteral("'%1' is not a valid value for configuration option '%2'.")
                                  .arg(a[1].toString(), name));
        stepOnce(QStringLiteral("UPDATE main.__orv_configurations SET value = ?1 WHERE configuration_id = ?2"),
                 {v, id});
        TSqlMessage m;
        m.Number = 15457;
        m.Severity = 0;
        m.Text = QStringLiteral("Configuration option '%1' changed from %2 to %3. Run the RECONFIGURE statement to "
                                "install.").arg(fullName, QString::number(value), QString::number(v));
        st.result.Messages.append(m);
        return;
    }
    TSqlResult r;
    r.Kind = TSqlResult::ResultSet;
    r.Columns = {tsql_settings_cpp::column("name", "nvarchar", 35), tsql_settings_cpp::column("minimum", "int"),
                 tsql_settings_cpp::column("maximum", "int"), tsql_settings_cpp::column("config_value", "int"),
                 tsql_settings_cpp::column("run_value", "int")};
    eachRow(QStringLiteral("SELECT name, minimum, maximum, value, value_in_use FROM main.__orv_configurations "
                           "WHERE (is_advanced = 0 OR ?1) AND (?2 = 0 OR configuration_id = ?2) ORDER BY name"),
            {advanced ? 1 : 0, id}, [&](sqlite3_stmt *q) {
        r.Rows.append(QVariantList{ColumnText(q, 0), sqlite3_column_int(q, 1), sqlite3_column_int(q, 2),
                                   sqlite3_column_int(q, 3), sqlite3_column_int(q, 4)});
    });
    rowcount_ = r.Rows.size();
    st.result.Results.append(r);
}

// sp_dboption 'database', 'recursive triggers', 'true' | 'false'
void Engine::routineDbOption(std::vector<QVariant> &a)
{
    const QString db = a[0].toString().trimmed(), option = a[1].toString().simplified().toLower();
    const QString value = a[2].toString().trimmed().toLower();
    if (!db.isEmpty() && !SameName(db, databaseName()) && !SameName(db, currentDatabase()))
        RaiseError(15010, QStringLiteral("The database '%1' does not exist. Supply a valid database name. To see "
                                         "available databases, use sys.databases.").arg(db));
    if (option != QLatin1String("recursive triggers") && option != QLatin1String("single user"))
        RaiseError(15011, QStringLiteral("Database option '%1' does not exist. Specify a valid database option.")
                              .arg(a[1].toString()));
    int on = -1;
    if (value == QLatin1String("true") || value == QLatin1String("on"))
        on = 1;
    else if (value == QLatin1String("false") || value == QLatin1String("off"))
        on = 0;
    if (on < 0)
        RaiseError(15241, QStringLiteral("Usage: sp_dboption [dbname [,optname [,'true' | 'false']]]"));
    stepOnce(QStringLiteral("INSERT OR REPLACE INTO main.__orv_dboptions(name, value) VALUES(?1, ?2)"), {option, on});
}

void Engine::execSetting(const Stmt &s)
{
    if (s.objKind == QLatin1String("reconfigure")) {
        stepOnce(QStringLiteral("UPDATE main.__orv_configurations SET value_in_use = value"), {});
        return;
    }
    const QString db = s.target.last();
    if (!SameName(db, databaseName()) && !SameName(db, currentDatabase()))
        RaiseError(5011, QStringLiteral("User does not have permission to alter database '%1', the database does not "
                                        "exist, or the database is not in a state that allows access checks.")
                             .arg(db));
    if (s.optionNames.value(0) == QLatin1String("recursive_triggers")) {
        stepOnce(QStringLiteral("UPDATE main.__orv_dboptions SET value = ?1 WHERE name = 'recursive triggers'"),
                 {s.optionValue == QLatin1String("on") ? 1 : 0});
        return;
    }
    const int level = s.optionValue.toInt();
    if (level != 80 && level != 90 && level != 100)
        RaiseError(15048, QStringLiteral("Valid values of the database compatibility level are 80, 90, or 100."));
    stepOnce(QStringLiteral("UPDATE main.__orv_dboptions SET value = ?1 WHERE name = 'compatibility level'"),
             {level});
}

} // namespace TSql
