#pragma once
// The module "JOBS": the server-side jobs the service runs on a schedule
// (JOB_CATEGORIES, JOBS, JOB_SHEDULE), the registration of one job, and the
// removal of an Agent job.

#include "orv_lib/dbkernel/schema/run/modulesetup.h"

class TdmJobSetup : public TModuleSetup
{
    ORV_COMPONENT_CLASS(TdmJobSetup, TModuleSetup)
public:
    explicit TdmJobSetup(QObject *owner = nullptr);
    QString GetModuleName() const override { return QStringLiteral("JOBS"); }
    // Version 4 first empties JOBS (the table gets a unique CODE).
    void ExecuteVersion(int version) override;
    static constexpr int LastVersion = 6;
};

// UpgradeModule(TdmJobSetup, access, n).
void UpgradeJobSetup(TDBAccess *access, int n);

// Keeps one JOBS row for code (made with a new key when missing), active and
// system, with its name and body, and exactly one JOB_SHEDULE row of kind
// (the ordinal 0 to 3 of the period kind) and interval.
void RegisterJob(TDBAccess *access, const QString &code, const QString &jobName, int interval, int kind,
                 const QString &sqlBody);

// An Agent job script for a database: every "<DATABASENAME>" of Text (any
// letter case) becomes the database name as a quoted literal (SqlStr), so
// that no name can change what the script does.
QString AgentJobScript(const QString &Text, const QString &DatabaseName);

// Deletes the Agent job of that name (msdb.dbo.sp_delete_job); the access's
// database stays current; with ignoreErrors a failure is swallowed.
void DeleteAgentJob(TDBAccess *access, const QString &jobName, bool ignoreErrors);
