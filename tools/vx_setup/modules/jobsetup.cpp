// The module "JOBS".
#include "tools/vx_setup/modules/jobsetup.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "tools/vx_setup/modules/tablebuilder.h"

#include <QtCore/QRegularExpression>

// Declares the history of the jobs tables, one block per version number, through a builder bound
// to this setup; no SQL runs here. A schema change gets a new, higher version block, because a
// database that has already passed a number does not come back to it.
TdmJobSetup::TdmJobSetup(QObject *owner) : TModuleSetup(owner)
{
    TTableBuilder b(this);
    b.Version(1, "1");
    // The tables stand in link order: JOBS names JOB_CATEGORIES as its master, and JOB_SHEDULE
    // names JOBS.
    b.CreateTable("JOB_CATEGORIES", "Категории заданий")
        .AddField("JOB_CATEGORIES_ID", st::Autoinc, "R")
        .AddField("CAPTION", st::String(100))
        .Idx("PrimaryKey", "JOB_CATEGORIES_ID", "P");
    b.CreateTable("JOBS", "Задания")
        .AddField("JOBS_ID", st::Autoinc, "R")
        .AddField("CATEGORY", st::Integer)
        .AddField("SQL_BODY", st::Memo)
        .Idx("PrimaryKey", "JOBS_ID", "P")
        .Link("CATEGORY", "JOB_CATEGORIES", daRestrict);
    // The cascade lets a deleted job take its schedule rows with it, while the restricting link
    // above holds a category that still has jobs.
    b.CreateTable("JOB_SHEDULE", "Расписание заданий")
        .AddField("JOB_SHEDULE_ID", st::Autoinc, "R")
        .AddField("JOB", st::Integer)
        .AddField("KIND", st::Integer)
        .AddField("INTERVAL", st::Integer)
        .Idx("PrimaryKey", "JOB_SHEDULE_ID", "P")
        .Link("JOB", "JOBS", daCascade, "R");

    b.Version(2);
    b.AlterTable("JOB_SHEDULE")
        .AddField("PROCESSED_AT", st::DateTime);

    // Here JOB of JOB_SHEDULE becomes JOBS_ID, the name that the delete and insert in RegisterJob
    // use.
    b.Version(3);
    b.AlterTable("JOB_CATEGORIES")
        .AlterField("JOB_CATEGORIES_ID", st::Autoinc, "R")
        .AlterField("CAPTION", st::String(100))
        .AlterIdx("PrimaryKey", "JOB_CATEGORIES_ID", "P");
    b.AlterTable("JOBS")
        .AlterField("JOBS_ID", st::Autoinc, "R")
        .RenameField("CATEGORY", "JOB_CATEGORIES_ID", st::Integer)
        .AlterField("SQL_BODY", st::Memo)
        .AlterIdx("PrimaryKey", "JOBS_ID", "P");
    b.AlterTable("JOB_SHEDULE")
        .AlterField("JOB_SHEDULE_ID", st::Autoinc, "R")
        .RenameField("JOB", "JOBS_ID", st::Integer)
        .AlterField("KIND", st::Integer)
        .AlterField("INTERVAL", st::Integer)
        .AlterField("PROCESSED_AT", st::DateTime)
        .AddField("LAST_ERROR_DATE", st::DateTime)
        .AddField("SUCCESS", st::Logical)
        .AddField("LAST_ERROR_MESSAGE", st::Memo)
        .AlterIdx("PrimaryKey", "JOB_SHEDULE_ID", "P");

    // RegisterJob writes CODE, JOB_NAME, ACTIVE and IS_SYSTEM, so it needs a database at this
    // version or later.
    b.Version(4);
    b.AlterTable("JOB_CATEGORIES")
        .AlterField("JOB_CATEGORIES_ID", st::Autoinc, "R")
        .AlterField("CAPTION", st::String(100));
    b.AlterTable("JOBS")
        .AlterField("JOBS_ID", st::Autoinc, "R")
        .RenameField("CATEGORY", "JOB_CATEGORIES_ID", st::Integer)
        .AlterField("SQL_BODY", st::Memo)
        .AddField("PROCESSED_AT", st::DateTime)
        .AddField("LAST_ERROR_DATE", st::DateTime)
        .AddField("SUCCESS", st::Logical)
        .AddField("LAST_ERROR_MESSAGE", st::Memo)
        .AddField("IS_SYSTEM", st::Logical)
        .AddField("CODE", st::String(60), "R")
        .AddField("JOB_NAME", st::String(100))
        .AddField("ACTIVE", st::Logical)
        .Idx("IdxCode", "CODE", "U")
        .AlterLink("CATEGORY", "JOB_CATEGORIES", daRestrict);
    b.AlterTable("JOB_SHEDULE")
        .AlterField("JOB_SHEDULE_ID", st::Autoinc, "R")
        .RenameField("JOB", "JOBS_ID", st::Integer)
        .AlterField("KIND", st::Integer)
        .AlterField("INTERVAL", st::Integer)
        .AlterField("PROCESSED_AT", st::DateTime)
        .AlterField("LAST_ERROR_DATE", st::DateTime)
        .AlterField("SUCCESS", st::Logical)
        .AlterField("LAST_ERROR_MESSAGE", st::Memo);

    // The messaging module brings this module only to version 4 before it registers its jobs, so
    // RegisterJob cannot count on TIMEOUT or STARTED_AT being there.
    b.Version(5);
    b.AlterTable("JOBS")
        .AddField("TIMEOUT", st::Integer);

    b.Version(6);
    b.AlterTable("JOBS")
        .AddField("STARTED_AT", st::DateTime);
}

void TdmJobSetup::ExecuteVersion(int version)
{
    // The delete has to run before the base call: rows from earlier versions carry no code that
    // could satisfy the unique index which the base call then builds.
    if (version == 4)
        ExecSqlOrCount(Access, QStringLiteral("Delete from JOBS"));
    TModuleSetup::ExecuteVersion(version);
}

void UpgradeJobSetup(TDBAccess *access, int n)
{
    TModuleSetup::UpgradeModule<TdmJobSetup>(access, n);
}

void RegisterJob(TDBAccess *access, const QString &code, const QString &jobName, int interval, int kind,
                 const QString &sqlBody)
{
    // The lookup goes by code, so registering a job again updates the same row and keeps its
    // JOBS_ID. The value -1 is taken as "no such row"; then a bare row with key and code is
    // inserted, and the update below fills new and old rows alike.
    int id = SelectSingleId(access, QStringLiteral("JOBS"), QStringLiteral("[CODE]=") + SqlStr(code));
    if (id == -1) {
        id = access->GetID(QStringLiteral("JOBS"));
        ExecSqlOrCount(access, QStringLiteral("insert into [JOBS] ([JOBS_ID], [CODE]) values (%1, %2)")
                                   .arg(QString::number(id), SqlStr(code)));
    }
    // One arg call with three texts replaces the markers in a single pass, so a "%2" inside
    // sqlBody or jobName stays plain text; chained calls would replace it.
    ExecSqlOrCount(access, QStringLiteral("update [JOBS] set [SQL_BODY]=%1, [JOB_NAME]=%2, [ACTIVE]=1, "
                                          "[IS_SYSTEM]=1 where [JOBS_ID]=%3")
                               .arg(SqlStr(sqlBody), SqlStr(jobName), QString::number(id)));
    // The old schedule rows go first; otherwise a second registration with another interval would
    // leave two rows for one job.
    ExecSqlOrCount(access, QStringLiteral("delete from [JOB_SHEDULE] where [JOBS_ID]=%1").arg(id));
    const int scheduleId = access->GetID(QStringLiteral("JOB_SHEDULE"));
    ExecSqlOrCount(access, QStringLiteral("insert into [JOB_SHEDULE] ([JOB_SHEDULE_ID], [JOBS_ID], [KIND], "
                                          "[INTERVAL]) values (%1, %2, %3, %4)")
                               .arg(QString::number(scheduleId), QString::number(id), QString::number(kind),
                                    QString::number(interval)));
}

QString AgentJobScript(const QString &Text, const QString &DatabaseName)
{
    static const QRegularExpression marker(QStringLiteral("<DATABASENAME>"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString literal = SqlStr(DatabaseName);
    // The literal goes in as it stands (no back-references).
    QString out;
    qsizetype at = 0;
    // Copies the text between the matches and puts the literal in place of each marker. For "EXEC
    // <DatabaseName> x" the match runs from 5 to 19, so out gets "EXEC " and the literal, and the
    // return adds " x". Matches are sought in Text, not in out, so a marker inside the name is not
    // replaced again.
    for (auto it = marker.globalMatch(Text); it.hasNext();) {
        const auto m = it.next();
        out += Text.mid(at, m.capturedStart() - at) + literal;
        at = m.capturedEnd();
    }
    return out + Text.mid(at);
}

void DeleteAgentJob(TDBAccess *access, const QString &jobName, bool ignoreErrors)
{
    // Called through its three-part name, the access's database stays the
    // current one.
    try {
        ExecSqlOrCount(access, QStringLiteral("exec msdb.dbo.sp_delete_job @job_name = %1").arg(SqlStr(jobName)));
    } catch (...) {
        // A bare throw passes on the original exception with its own type and message.
        if (!ignoreErrors)
            throw;
    }
}
