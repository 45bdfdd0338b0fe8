// The Agent's job procedures of msdb in the stand-in: jobs, their steps,
// schedules and target servers are recorded (msdb.dbo.sysjobs, sysjobsteps,
// sysjobschedules, sysschedules, sysjobservers) and never run.
#include "tsql_engine.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QUuid>
#include <sqlite3.h>

namespace tsql_agent_cpp {

using namespace TSql;

// The argument named `name` of a call (invalid when not given).
QVariant arg(const RoutineDef &r, const std::vector<QVariant> &a, const char *name)
{
    for (size_t i = 0; i < r.params.size(); ++i)
        if (qstrcmp(r.params[i].name, name) == 0)
            return a[i];
    return QVariant();
}

void setArg(const RoutineDef &r, std::vector<QVariant> &a, const char *name, const QVariant &v)
{
    for (size_t i = 0; i < r.params.size(); ++i)
        if (qstrcmp(r.params[i].name, name) == 0)
            a[i] = v;
}

QVariant orDefault(const QVariant &v, const QVariant &def)
{
    return v.isValid() && !v.isNull() ? v : def;
}

QString now()
{
    return DateTimeToCanonical(QDateTime::currentDateTime());
}

} // namespace tsql_agent_cpp

namespace TSql {

const std::vector<RoutineDef> &AgentRoutines()
{
    static const std::vector<RoutineDef> list = {
        {"sp_add_job",
         {{"@job_name", false, true},
          {"@enabled", false, false},
          {"@description", false, false},
          {"@start_step_id", false, false},
          {"@category_name", false, false},
          {"@category_id", false, false},
          {"@owner_login_name", false, false},
          {"@notify_level_eventlog", false, false},
          {"@notify_level_email", false, false},
          {"@notify_level_netsend", false, false},
          {"@notify_level_page", false, false},
          {"@notify_email_operator_name", false, false},
          {"@notify_netsend_operator_name", false, false},
          {"@notify_page_operator_name", false, false},
          {"@delete_level", false, false},
          {"@job_id", true, false}}},
        {"sp_add_jobstep",
         {{"@job_id", false, false},
          {"@job_name", false, false},
          {"@step_id", false, false},
          {"@step_name", false, true},
          {"@subsystem", false, false},
          {"@command", false, false},
          {"@additional_parameters", false, false},
          {"@cmdexec_success_code", false, false},
          {"@on_success_action", false, false},
          {"@on_success_step_id", false, false},
          {"@on_fail_action", false, false},
          {"@on_fail_step_id", false, false},
          {"@server", false, false},
          {"@database_name", false, false},
          {"@database_user_name", false, false},
          {"@retry_attempts", false, false},
          {"@retry_interval", false, false},
          {"@os_run_priority", false, false},
          {"@output_file_name", false, false},
          {"@flags", false, false},
          {"@proxy_id", false, false},
          {"@proxy_name", false, false},
          {"@step_uid", true, false}}},
        {"sp_add_jobschedule",
         {{"@job_id", false, false},
          {"@job_name", false, false},
          {"@name", false, true},
          {"@enabled", false, false},
          {"@freq_type", false, false},
          {"@freq_interval", false, false},
          {"@freq_subday_type", false, false},
          {"@freq_subday_interval", false, false},
          {"@freq_relative_interval", false, false},
          {"@freq_recurrence_factor", false, false},
          {"@active_start_date", false, false},
          {"@active_end_date", false, false},
          {"@active_start_time", false, false},
          {"@active_end_time", false, false},
          {"@schedule_id", true, false},
          {"@automatic_post", false, false},
          {"@schedule_uid", true, false}}},
        {"sp_add_jobserver", {{"@job_id", false, false}, {"@job_name", false, false}, {"@server_name", false, false}}},
        {"sp_update_job",
         {{"@job_id", false, false},
          {"@job_name", false, false},
          {"@new_name", false, false},
          {"@enabled", false, false},
          {"@description", false, false},
          {"@start_step_id", false, false},
          {"@category_name", false, false},
          {"@owner_login_name", false, false},
          {"@notify_level_eventlog", false, false},
          {"@notify_level_email", false, false},
          {"@notify_level_netsend", false, false},
          {"@notify_level_page", false, false},
          {"@notify_email_operator_name", false, false},
          {"@notify_netsend_operator_name", false, false},
          {"@notify_page_operator_name", false, false},
          {"@delete_level", false, false},
          {"@automatic_post", false, false}}},
        {"sp_delete_job",
         {{"@job_id", false, false},
          {"@job_name", false, false},
          {"@originating_server", false, false},
          {"@delete_history", false, false},
          {"@delete_unused_schedule", false, false}}},
    };
    return list;
}

void Engine::runAgentRoutine(const RoutineDef &r, std::vector<QVariant> &a, const std::vector<bool> &given)
{
    Q_UNUSED(given);
    const QString routine = QString::fromLatin1(r.name);
    auto arg = [&](const char *name) { return tsql_agent_cpp::arg(r, a, name); };
    auto setArg = [&](const char *name, const QVariant &v) { tsql_agent_cpp::setArg(r, a, name, v); };
    auto def = [&](const char *name, const QVariant &v) { return tsql_agent_cpp::orDefault(arg(name), v); };
    const QString now = tsql_agent_cpp::now();
    // msdb grants its procedures to the Agent's roles; a database user of this database has none of them.
    if (permissionChecked())
        RaiseError(229, QStringLiteral("The EXECUTE permission was denied on the object '%1', database 'msdb', schema "
                                       "'dbo'.").arg(routine));
    if (routine == QLatin1String("sp_add_job")) {
        const QString name = arg("@job_name").toString();
        if (queryValue(QStringLiteral("SELECT 1 FROM main.__orv_jobs WHERE name = ?1"), {name}).isValid())
            RaiseError(14261, QStringLiteral("The specified @job_name ('%1') already exists.").arg(name));
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        stepOnce(QStringLiteral("INSERT INTO main.__orv_jobs(job_id, name, enabled, description, start_step_id, "
                                "category_id, owner, notify_level_eventlog, delete_level, date_created, date_modified, "
                                "version_number) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, 1)"),
                 {id, name, def("@enabled", 1),
                  def("@description", QStringLiteral("No description available.")),
                  def("@start_step_id", 1), def("@category_id", 0),
                  def("@owner_login_name", login), def("@notify_level_eventlog", 2),
                  def("@delete_level", 0), now});
        setArg("@job_id", id);
        return;
    }
    // Every other procedure names its job by @job_id or @job_name.
    const QVariant byId = arg("@job_id"), byName = arg("@job_name");
    const bool hasId = byId.isValid() && !byId.isNull(), hasName = byName.isValid() && !byName.isNull();
    if (hasId == hasName)
        RaiseError(14294, QStringLiteral("Supply either @job_id or @job_name to identify the job."));
    QString jobId, jobName;
    eachRow(hasId ? QStringLiteral("SELECT job_id, name FROM main.__orv_jobs WHERE job_id = upper(?1)")
                  : QStringLiteral("SELECT job_id, name FROM main.__orv_jobs WHERE name = ?1"),
            {hasId ? QVariant(byId.toString().remove(u'{').remove(u'}')) : byName}, [&](sqlite3_stmt *st) {
        jobId = ColumnText(st, 0);
        jobName = ColumnText(st, 1);
    });
    if (jobId.isEmpty())
        RaiseError(14262, QStringLiteral("The specified %1 ('%2') does not exist.")
                              .arg(hasId ? QStringLiteral("@job_id") : QStringLiteral("@job_name"),
                                   hasId ? byId.toString() : byName.toString()));
    auto touch = [&] {
        stepOnce(QStringLiteral("UPDATE main.__orv_jobs SET date_modified = ?1, version_number = version_number + 1 "
                                "WHERE job_id = ?2"), {now, jobId});
    };
    if (routine == QLatin1String("sp_add_jobstep")) {
        const QString step = arg("@step_name").toString();
        if (queryValue(QStringLiteral("SELECT 1 FROM main.__orv_jobsteps WHERE job_id = ?1 AND step_name = ?2"),
                       {jobId, step}).isValid())
            RaiseError(14261, QStringLiteral("The specified @step_name ('%1') already exists.").arg(step));
        const int count =
            queryValue(QStringLiteral("SELECT count(*) FROM main.__orv_jobsteps WHERE job_id = ?1"), {jobId}).toInt();
        const int stepId = def("@step_id", count + 1).toInt();
        if (stepId < 1 || stepId > count + 1)
            RaiseError(14266, QStringLiteral("The specified '@step_id' is invalid (valid values are: %1).")
                                  .arg(count ? QStringLiteral("1..%1").arg(count + 1) : QStringLiteral("1")));
        // A step put before others moves them down.
        stepOnce(QStringLiteral("UPDATE main.__orv_jobsteps SET step_id = -step_id - 1 WHERE job_id = ?1 AND "
                                "step_id >= ?2"), {jobId, stepId});
        stepOnce(QStringLiteral("UPDATE main.__orv_jobsteps SET step_id = -step_id WHERE job_id = ?1 AND step_id < 0"),
                 {jobId});
        stepOnce(QStringLiteral("INSERT INTO main.__orv_jobsteps(job_id, step_id, step_name, subsystem, command, "
                                "database_name, database_user_name, on_success_action, on_success_step_id, "
                                "on_fail_action, on_fail_step_id, retry_attempts, retry_interval, output_file_name, "
                                "flags) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"),
                 {jobId, stepId, step, def("@subsystem", QStringLiteral("TSQL")).toString().toUpper(),
                  arg("@command"), def("@database_name", QStringLiteral("master")),
                  arg("@database_user_name"), def("@on_success_action", 1),
                  def("@on_success_step_id", 0), def("@on_fail_action", 2),
                  def("@on_fail_step_id", 0), def("@retry_attempts", 0),
                  def("@retry_interval", 0), arg("@output_file_name"),
                  def("@flags", 0)});
        setArg("@step_uid", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        touch();
        return;
    }
    if (routine == QLatin1String("sp_add_jobschedule")) {
        const QString name = arg("@name").toString();
        if (queryValue(QStringLiteral("SELECT 1 FROM main.__orv_jobschedules WHERE job_id = ?1 AND name = ?2"),
                       {jobId, name}).isValid())
            RaiseError(14261, QStringLiteral("The specified @name ('%1') already exists.").arg(name));
        const QVariant id = queryValue(
            QStringLiteral("SELECT coalesce(max(schedule_id), 0) + 1 FROM main.__orv_jobschedules"), {});
        stepOnce(QStringLiteral("INSERT INTO main.__orv_jobschedules(schedule_id, job_id, name, enabled, freq_type, "
                                "freq_interval, freq_subday_type, freq_subday_interval, freq_relative_interval, "
                                "freq_recurrence_factor, active_start_date, active_end_date, active_start_time, "
                                "active_end_time, date_created) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                                "?12, ?13, ?14, ?15)"),
                 {id, jobId, name, def("@enabled", 1), def("@freq_type", 1),
                  def("@freq_interval", 0), def("@freq_subday_type", 0),
                  def("@freq_subday_interval", 0), def("@freq_relative_interval", 0),
                  def("@freq_recurrence_factor", 0),
                  def("@active_start_date", QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toInt()),
                  def("@active_end_date", 99991231), def("@active_start_time", 0),
                  def("@active_end_time", 235959), now});
        setArg("@schedule_id", id);
        setArg("@schedule_uid", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        touch();
        return;
    }
    if (routine == QLatin1String("sp_add_jobserver")) {
        const QString server = def("@server_name", QStringLiteral("(local)")).toString();
        if (queryValue(QStringLiteral("SELECT 1 FROM main.__orv_jobs WHERE job_id = ?1 AND server IS NOT NULL"),
                       {jobId}).isValid())
            RaiseError(14269, QStringLiteral("Job '%1' is already targeted at server '%2'.").arg(jobName, server));
        stepOnce(QStringLiteral("UPDATE main.__orv_jobs SET server = ?1 WHERE job_id = ?2"), {server, jobId});
        return;
    }
    if (routine == QLatin1String("sp_update_job")) {
        const QVariant newName = arg("@new_name");
        if (newName.isValid() && !newName.isNull() && !SameName(newName.toString(), jobName) &&
            queryValue(QStringLiteral("SELECT 1 FROM main.__orv_jobs WHERE name = ?1"), {newName}).isValid())
            RaiseError(14261, QStringLiteral("The specified @new_name ('%1') already exists.").arg(newName.toString()));
        static const char *const columns[][2] = {{"@new_name", "name"},
                                                 {"@enabled", "enabled"},
                                                 {"@description", "description"},
                                                 {"@start_step_id", "start_step_id"},
                                                 {"@owner_login_name", "owner"},
                                                 {"@notify_level_eventlog", "notify_level_eventlog"},
                                                 {"@delete_level", "delete_level"}};
        for (const auto &c : columns) {
            const QVariant v = arg(c[0]);
            if (v.isValid() && !v.isNull())
                stepOnce(QStringLiteral("UPDATE main.__orv_jobs SET %1 = ?1 WHERE job_id = ?2")
                             .arg(QString::fromLatin1(c[1])),
                         {v, jobId});
        }
        touch();
        return;
    }
    // sp_delete_job
    for (const char *table : {"__orv_jobsteps", "__orv_jobschedules", "__orv_jobs"})
        stepOnce(QStringLiteral("DELETE FROM main.%1 WHERE job_id = ?1").arg(QString::fromLatin1(table)), {jobId});
}

} // namespace TSql
