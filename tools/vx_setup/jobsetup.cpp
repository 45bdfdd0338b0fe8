// The module "JOBS".
#include "tools/vx_setup/jobsetup.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "tools/vx_setup/setupdecl.h"

// The constructor holds declarations only. The variable v is rebound for each version and t for
// each table, so a Field, Index or Link line belongs to the nearest Table call above it, and
// moving a line across such a call changes another table or version. Databases may already stand
// at any of these versions, so a schema change is appended as a new version, as versions 5 and 6
// do, rather than edited into an old one.
TdmJobSetup::TdmJobSetup(QObject *owner) : TModuleSetup(owner)
{
    using namespace setupdecl;
    TTableStruct *t;
    TDBVersion *v = Version(this, 1, QStringLiteral("1"));
    t = Table(this, v, QStringLiteral("JOB_CATEGORIES"), uaCreate, QStringLiteral("Категории заданий"));
    Field(t, QStringLiteral("JOB_CATEGORIES_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("CAPTION"), dtString, 100);
    Index(t, QStringLiteral("PrimaryKey"), QStringLiteral("JOB_CATEGORIES_ID"), "p");
    t = Table(this, v, QStringLiteral("JOBS"), uaCreate, QStringLiteral("Задания"));
    Field(t, QStringLiteral("JOBS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("CATEGORY"), dtInteger);
    Field(t, QStringLiteral("SQL_BODY"), dtMemo);
    Index(t, QStringLiteral("PrimaryKey"), QStringLiteral("JOBS_ID"), "p");
    Link(t, QStringLiteral("CATEGORY"), QStringLiteral("JOB_CATEGORIES"), daRestrict);
    t = Table(this, v, QStringLiteral("JOB_SHEDULE"), uaCreate, QStringLiteral("Расписание заданий"));
    Field(t, QStringLiteral("JOB_SHEDULE_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("JOB"), dtInteger);
    Field(t, QStringLiteral("KIND"), dtInteger);
    Field(t, QStringLiteral("INTERVAL"), dtInteger);
    Index(t, QStringLiteral("PrimaryKey"), QStringLiteral("JOB_SHEDULE_ID"), "p");
    // A schedule row depends on its job, so this link cascades, while the link from JOBS to its
    // category restricts.
    Link(t, QStringLiteral("JOB"), QStringLiteral("JOBS"), daCascade, true);

    v = Version(this, 2);
    t = Table(this, v, QStringLiteral("JOB_SHEDULE"), uaAlter);
    Field(t, QStringLiteral("PROCESSED_AT"), dtDateTime);

    // Versions 3 and 4 list existing columns again with uaAlter; a Field line without that
    // argument, such as LAST_ERROR_DATE, adds a new column.
    v = Version(this, 3);
    t = Table(this, v, QStringLiteral("JOB_CATEGORIES"), uaAlter);
    Field(t, QStringLiteral("JOB_CATEGORIES_ID"), dtAutoinc, 0, "r", uaAlter);
    Field(t, QStringLiteral("CAPTION"), dtString, 100, "", uaAlter);
    Index(t, QStringLiteral("PrimaryKey"), QStringLiteral("JOB_CATEGORIES_ID"), "p", uaAlter);
    t = Table(this, v, QStringLiteral("JOBS"), uaAlter);
    Field(t, QStringLiteral("JOBS_ID"), dtAutoinc, 0, "r", uaAlter);
    Field(t, QStringLiteral("CATEGORY"), dtInteger, 0, "", uaAlter, QStringLiteral("JOB_CATEGORIES_ID"));
    Field(t, QStringLiteral("SQL_BODY"), dtMemo, 0, "", uaAlter);
    Index(t, QStringLiteral("PrimaryKey"), QStringLiteral("JOBS_ID"), "p", uaAlter);
    t = Table(this, v, QStringLiteral("JOB_SHEDULE"), uaAlter);
    Field(t, QStringLiteral("JOB_SHEDULE_ID"), dtAutoinc, 0, "r", uaAlter);
    // The last argument is the column's new name: JOB becomes JOBS_ID here, as CATEGORY becomes
    // JOB_CATEGORIES_ID in JOBS. RegisterJob writes its schedule rows under the new name.
    Field(t, QStringLiteral("JOB"), dtInteger, 0, "", uaAlter, QStringLiteral("JOBS_ID"));
    Field(t, QStringLiteral("KIND"), dtInteger, 0, "", uaAlter);
    Field(t, QStringLiteral("INTERVAL"), dtInteger, 0, "", uaAlter);
    Field(t, QStringLiteral("PROCESSED_AT"), dtDateTime, 0, "", uaAlter);
    Field(t, QStringLiteral("LAST_ERROR_DATE"), dtDateTime);
    Field(t, QStringLiteral("SUCCESS"), dtBoolean);
    Field(t, QStringLiteral("LAST_ERROR_MESSAGE"), dtMemo);
    Index(t, QStringLiteral("PrimaryKey"), QStringLiteral("JOB_SHEDULE_ID"), "p", uaAlter);

    v = Version(this, 4);
    t = Table(this, v, QStringLiteral("JOB_CATEGORIES"), uaAlter);
    Field(t, QStringLiteral("JOB_CATEGORIES_ID"), dtAutoinc, 0, "r", uaAlter);
    Field(t, QStringLiteral("CAPTION"), dtString, 100, "", uaAlter);
    t = Table(this, v, QStringLiteral("JOBS"), uaAlter);
    Field(t, QStringLiteral("JOBS_ID"), dtAutoinc, 0, "r", uaAlter);
    Field(t, QStringLiteral("CATEGORY"), dtInteger, 0, "", uaAlter, QStringLiteral("JOB_CATEGORIES_ID"));
    Field(t, QStringLiteral("SQL_BODY"), dtMemo, 0, "", uaAlter);
    Field(t, QStringLiteral("PROCESSED_AT"), dtDateTime);
    Field(t, QStringLiteral("LAST_ERROR_DATE"), dtDateTime);
    Field(t, QStringLiteral("SUCCESS"), dtBoolean);
    Field(t, QStringLiteral("LAST_ERROR_MESSAGE"), dtMemo);
    Field(t, QStringLiteral("IS_SYSTEM"), dtBoolean);
    // CODE is a required column with a unique index below it, which rows from before this version
    // could not satisfy. ExecuteVersion therefore empties JOBS before this version is applied.
    // RegisterJob finds its row by this code.
    Field(t, QStringLiteral("CODE"), dtString, 60, "r");
    Field(t, QStringLiteral("JOB_NAME"), dtString, 100);
    Field(t, QStringLiteral("ACTIVE"), dtBoolean);
    Index(t, QStringLiteral("IdxCode"), QStringLiteral("CODE"), "u");
    Link(t, QStringLiteral("CATEGORY"), QStringLiteral("JOB_CATEGORIES"), daRestrict, false, uaAlter);
    t = Table(this, v, QStringLiteral("JOB_SHEDULE"), uaAlter);
    Field(t, QStringLiteral("JOB_SHEDULE_ID"), dtAutoinc, 0, "r", uaAlter);
    Field(t, QStringLiteral("JOB"), dtInteger, 0, "", uaAlter, QStringLiteral("JOBS_ID"));
    Field(t, QStringLiteral("KIND"), dtInteger, 0, "", uaAlter);
    Field(t, QStringLiteral("INTERVAL"), dtInteger, 0, "", uaAlter);
    Field(t, QStringLiteral("PROCESSED_AT"), dtDateTime, 0, "", uaAlter);
    Field(t, QStringLiteral("LAST_ERROR_DATE"), dtDateTime, 0, "", uaAlter);
    Field(t, QStringLiteral("SUCCESS"), dtBoolean, 0, "", uaAlter);
    Field(t, QStringLiteral("LAST_ERROR_MESSAGE"), dtMemo, 0, "", uaAlter);

    v = Version(this, 5);
    t = Table(this, v, QStringLiteral("JOBS"), uaAlter);
    Field(t, QStringLiteral("TIMEOUT"), dtInteger);

    v = Version(this, 6);
    t = Table(this, v, QStringLiteral("JOBS"), uaAlter);
    Field(t, QStringLiteral("STARTED_AT"), dtDateTime);
}

void TdmJobSetup::ExecuteVersion(int version)
{
    // The delete must come before the inherited call, which applies the declarations of version 4:
    // rows still present would have no value for the new CODE column. Jobs registered before
    // version 4 are lost here and have to be registered again.
    if (version == 4)
        ExecSqlOrCount(Access, QStringLiteral("Delete from JOBS"));
    TModuleSetup::ExecuteVersion(version);
}

void UpgradeJobSetup(TDBAccess *access, int n)
{
    TModuleSetup::UpgradeModule<TdmJobSetup>(access, n);
}

// Registers a job under its code, and may be repeated: the first call inserts the row, later ones
// reuse its id and overwrite the body, name and schedule. Each call also sets ACTIVE back to 1, so
// a job that was switched off is on again afterwards. The function opens no transaction itself; a
// caller that needs all statements to succeed or fail together has to provide one.
void RegisterJob(TDBAccess *access, const QString &code, const QString &jobName, int interval, int kind,
                 const QString &sqlBody)
{
    // An answer of -1 means that no row has this code.
    int id = SelectSingleId(access, QStringLiteral("JOBS"), QStringLiteral("[CODE]=") + SqlStr(code));
    if (id == -1) {
        id = access->GetID(QStringLiteral("JOBS"));
        // Only the key and the code go in here; the update below fills the rest, so new and
        // existing jobs share one path.
        ExecSqlOrCount(access, QStringLiteral("insert into [JOBS] ([JOBS_ID], [CODE]) values (%1, %2)")
                                   .arg(QString::number(id), SqlStr(code)));
    }
    // The arguments go through one call of arg with several strings, which replaces all markers in
    // a single pass. A body that itself contains "%2" is therefore stored as written; chained arg
    // calls would replace that marker inside the body.
    ExecSqlOrCount(access, QStringLiteral("update [JOBS] set [SQL_BODY]=%1, [JOB_NAME]=%2, [ACTIVE]=1, "
                                          "[IS_SYSTEM]=1 where [JOBS_ID]=%3")
                               .arg(SqlStr(sqlBody), SqlStr(jobName), QString::number(id)));
    // Old schedule rows are removed rather than updated, so a job ends up with exactly the one
    // inserted below, whatever it had before. The new row has a new id and no PROCESSED_AT value.
    ExecSqlOrCount(access, QStringLiteral("delete from [JOB_SHEDULE] where [JOBS_ID]=%1").arg(id));
    const int scheduleId = access->GetID(QStringLiteral("JOB_SHEDULE"));
    ExecSqlOrCount(access, QStringLiteral("insert into [JOB_SHEDULE] ([JOB_SHEDULE_ID], [JOBS_ID], [KIND], "
                                          "[INTERVAL]) values (%1, %2, %3, %4)")
                               .arg(QString::number(scheduleId), QString::number(id), QString::number(kind),
                                    QString::number(interval)));
}

void DeleteAgentJob(TDBAccess *access, const QString &jobName, bool ignoreErrors)
{
    // Called through its three-part name, the access's database stays the
    // current one.
    try {
        // sp_delete_job raises an error when no job has that name, so a caller that merely wants
        // the job gone passes ignoreErrors.
        ExecSqlOrCount(access, QStringLiteral("exec msdb.dbo.sp_delete_job @job_name = %1").arg(SqlStr(jobName)));
    } catch (...) {
        // With ignoreErrors set, every exception ends here, whatever its cause; otherwise the
        // original exception goes on unchanged.
        if (!ignoreErrors)
            throw;
    }
}
