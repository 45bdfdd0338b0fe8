// The server objects beside tables and modules: the catalog tables of
// sequences, SQL-CLR assemblies and the Agent's jobs, and the statements
// that make and drop sequences and assemblies.
#include "tsql_engine.h"

#include <sqlite3.h>

namespace TSql {

void Engine::bootstrapServerObjects()
{
    exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS __orv_sequences(id INTEGER PRIMARY KEY, type TEXT NOT NULL, prec INTEGER, "
        "  scale INTEGER, start_value INTEGER, increment INTEGER, minimum_value INTEGER, maximum_value INTEGER, "
        "  is_cycling INTEGER, is_cached INTEGER, cache_size INTEGER, current_value INTEGER, "
        "  used INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS __orv_assemblies(assembly_id INTEGER PRIMARY KEY, name TEXT COLLATE TSQL NOT NULL "
        "  UNIQUE, permission_set INTEGER, file_name TEXT, content BLOB, hash BLOB, create_date TEXT);"
        "CREATE TABLE IF NOT EXISTS __orv_jobs(job_id TEXT PRIMARY KEY, name TEXT COLLATE TSQL NOT NULL UNIQUE, "
        "  enabled INTEGER, description TEXT, start_step_id INTEGER, category_id INTEGER, owner TEXT, "
        "  notify_level_eventlog INTEGER, delete_level INTEGER, date_created TEXT, date_modified TEXT, "
        "  version_number INTEGER, server TEXT);"
        "CREATE TABLE IF NOT EXISTS __orv_jobsteps(job_id TEXT NOT NULL, step_id INTEGER NOT NULL, step_name TEXT "
        "  COLLATE TSQL NOT NULL, subsystem TEXT, command TEXT, database_name TEXT, database_user_name TEXT, "
        "  on_success_action INTEGER, on_success_step_id INTEGER, on_fail_action INTEGER, on_fail_step_id INTEGER, "
        "  retry_attempts INTEGER, retry_interval INTEGER, output_file_name TEXT, flags INTEGER, "
        "  PRIMARY KEY(job_id, step_id));"
        "CREATE TABLE IF NOT EXISTS __orv_jobschedules(schedule_id INTEGER PRIMARY KEY, job_id TEXT NOT NULL, "
        "  name TEXT COLLATE TSQL NOT NULL, enabled INTEGER, freq_type INTEGER, freq_interval INTEGER, "
        "  freq_subday_type INTEGER, freq_subday_interval INTEGER, freq_relative_interval INTEGER, "
        "  freq_recurrence_factor INTEGER, active_start_date INTEGER, active_end_date INTEGER, "
        "  active_start_time INTEGER, active_end_time INTEGER, date_created TEXT);"));
}

void Engine::registerServerObjects()
{
    sqlite3_create_function_v2(db, "t_nextval", 1, SQLITE_UTF8, this, SequenceNextValue, nullptr, nullptr, nullptr);
}

void Engine::execServerObject(const Stmt &s, ExecState &)
{
    if (s.objKind == QLatin1String("assembly"))
        execAssembly(s);
    else
        execSequence(s);
}

} // namespace TSql
