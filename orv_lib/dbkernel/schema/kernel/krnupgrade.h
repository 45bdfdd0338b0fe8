#pragma once
// The kernel's own upgrade from DBKERNEL 7 to 26, the class routines that
// rebuild triggers or repair the kernel tables of every table at once (the
// domain steps call several of them), the SQL helpers of the steps, and
// the reference of the GUID text that dbo.orv_guid() makes.
//
// The access's kernel self-upgrade reaches the steps through
// InstallKernelUpgrade (InitSchemaEngine calls it): step N runs
// TKrnUpgrade::UpgradeKernelToN.  The texts of the steps are resources of
// the library (sql/krnupg_*.sql and the key routines' scripts), the SQL-CLR
// assembly clr_orv.dll among them (see the README on that file).

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/dbkernel/access/sqlroutines.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

#include <functional>

class TDBAccess;
class TDBVersion;
class TLightQuery;
class TLC;
class TObject;
class TTableStruct;
class IProgressBarIndicator;

class TKrnUpgrade : public TDataModule
{
    ORV_COMPONENT_CLASS(TKrnUpgrade, TDataModule)
public:
    explicit TKrnUpgrade(QObject *owner = nullptr);
    ~TKrnUpgrade() override;

    // The numbered versions of module "DBKERNEL" (index = version; 7 is
    // KrnVer7Fake, 11 is the kernel's own and stays empty).
    TDBVersion *KrnVer7Fake, *KrnDBVer[27] = {};
    // Version-0 carriers: they record nothing.
    TDBVersion *DBV, *VRebuildTrigg, *VDropUserLink, *VDeleteUserTrigger, *DBVCreateDeleteLog;
    TTableStruct *TS, *TSRebuildTrigg, *TSDropUserLink, *TSDeleteUserTrigger;
    // REASSIGN_QUERIES of versions 23 and 25 (upgrade action create).
    TTableStruct *REASSIGN_QUERIES, *REASSIGN_QUERIES_VER25;
    TLightQuery *QCreateKrnSysSessionsTable, *QDropLinks, *QKrnVersion, *QGUIDInd, *QExtPerm, *QGrantAlter,
        *QCheckTraceKey, *QSqlServer2012RaiseErrorPatch, *QRemapSysErrorsMessages, *QRebindDefaults;
    TLC *LC1;
    // Triggers RebuildAllTriggers rebuilds: 1 insert, 2 update, 4 delete.
    quint8 TriggerKinds = 0;

    // The step routines of the kernel self-upgrade: each makes a module,
    // executes the step's version (recording it) and frees the module;
    // true when done, failures pass on.
    static bool UpgradeKernelTo7(TDBAccess *access);
    static bool UpgradeKernelTo8(TDBAccess *access);
    static bool UpgradeKernelTo9(TDBAccess *access);
    static bool UpgradeKernelTo10(TDBAccess *access);
    static bool UpgradeKernelTo12(TDBAccess *access);
    static bool UpgradeKernelTo13(TDBAccess *access);
    static bool UpgradeKernelTo14(TDBAccess *access);
    static bool UpgradeKernelTo15(TDBAccess *access);
    static bool UpgradeKernelTo16(TDBAccess *access);
    static bool UpgradeKernelTo17(TDBAccess *access);
    static bool UpgradeKernelTo18(TDBAccess *access);
    static bool UpgradeKernelTo19(TDBAccess *access);
    static bool UpgradeKernelTo20(TDBAccess *access);
    static bool UpgradeKernelTo21(TDBAccess *access);
    static bool UpgradeKernelTo22(TDBAccess *access);
    static bool UpgradeKernelTo23(TDBAccess *access);
    static bool UpgradeKernelTo24(TDBAccess *access);
    static bool UpgradeKernelTo25(TDBAccess *access);
    static bool UpgradeKernelTo26(TDBAccess *access);

    // The step table: version number and routine, ascending (7 to 10, 12
    // to 26).
    struct TStep
    {
        int Version;
        bool (*Run)(TDBAccess *access);
    };
    static const QList<TStep> &Steps();
    // Runs step N of the table; an unknown N raises.
    static bool RunStep(TDBAccess *access, int version);

    // Repairs and rebuilds (the domain steps call them too).
    static void RepairKernelTables(TDBAccess *access);
    static void CreateDeleteTrace(TDBAccess *access);
    static void AddTraceColumns(TDBAccess *access);
    // Mode 0 every table of kind 'T'; 1 the traced ones; 2 the traced ones
    // whose key is not an integer (their trace is switched off).  In modes
    // 1 and 2 the kinds become update and delete.
    static void RebuildAllTriggers(TDBAccess *access, quint8 kinds, int mode);
    static void RebuildTriggers(TDBAccess *access, quint8 kinds) { RebuildAllTriggers(access, kinds, 0); }
    static void RebuildTracedTriggers(TDBAccess *access) { RebuildAllTriggers(access, 1, 0); }
    static void RebuildTracedTriggersCheckKeys(TDBAccess *access) { RebuildAllTriggers(access, 0, 2); }
    static void RemapErrorMessagesAndRebuild(TDBAccess *access);
    static void GrantMetaPermissions(TDBAccess *access);
    // The callback may add items to the description of the table.
    using TAlterCallback = std::function<void(TKrnUpgrade *module, const QString &table)>;
    static void AlterAllTables(TDBAccess *access, const QString &caption, const TAlterCallback &callback);
    static void AddDatabaseLinksToAllTables(TDBAccess *access);
    static void CreateMissingGuidDefaults(TDBAccess *access);
    static void PatchRaiseErrorSyntax(TDBAccess *access);
    static void DropAuditUserLinks(TDBAccess *access);
    static void RunKrnSysPatch(TDBAccess *access, int version);
    static void AddRmQueriesUserLink(TDBAccess *access);
    static void RunDBVer1(TDBAccess *access);
    static void RunDBVer2(TDBAccess *access);
    static void RunDBVer3(TDBAccess *access);
    static void RunDBVer4(TDBAccess *access);
    static void RunDBVer5(TDBAccess *access);
    static void RunDBVer6(TDBAccess *access);

    // The folder of the database (a Windows path) whose "upgrade" subfolder
    // receives clr_orv.dll; the setup program's main form sets it.
    static QString &KrnUpgradeFolder();
    // Called with version 17 before the replication module is set up on a
    // database without RM_DATABASES; nothing installs it by default.
    static std::function<void(TDBVersion *version)> &KrnBeforeReplicationSetup();
    // Sets up the replication module up to a version (the replication
    // setups install it).  Without it, step 17 on a database that has the
    // user table and no RM_DATABASES stops with an error.
    static std::function<void(TDBAccess *access, int version)> &ReplicationSetupHook();
    // The bytes of clr_orv.dll that the program carries.
    static QByteArray CarriedAssembly();
    // The texts of LC1 by number.
    QString Text(int number) const;

    // The handlers (found by name in the original form; bound in code).
    void KrnDBVer9BeforeExecute(TObject *sender, bool &cont);
    void KrnDBVer10BeforeExecute(TObject *sender, bool &cont);
    void KrnDBVer12BeforeExecute(TObject *sender, bool &cont);
    void KrnDBVer13BeforeExecute(TObject *sender, bool &cont);
    void KrnDBVer14BeforeExecute(TObject *sender, bool &cont);
    void KrnDBVer16BeforeExecute(TObject *sender, bool &cont);
    void KrnDBVer17BeforeExecute(TObject *sender, bool &cont);
    void KrnDBVer18BeforeExecute(TObject *sender, bool &cont);
    void KrnDBVer19BeforeExecute(TObject *sender, bool &cont);
    void KrnDBVer20BeforeExecute(TObject *sender, bool &cont);
    void KrnDBVer21BeforeExecute(TObject *sender, bool &cont);
    void KrnDBVer22BeforeExecute(TObject *sender, bool &cont);
    void KrnDBVer23BeforeExecute(TObject *sender, bool &cont);
    void KrnDBVer24BeforeExecute(TObject *sender, bool &cont);
    void KrnDBVer25BeforeExecute(TObject *sender, bool &cont);
    void KrnDBVer26AfterExecute(TObject *sender, bool &cont);
    void DBVCreateDeleteLogAfterExecute(TObject *sender, bool &cont);
    void TSRebuildTriggAfterExecute(TObject *sender, bool &cont);
    void TSDropUserLinkBeforeExecute(TObject *sender, bool &cont);
    void TSDeleteUserTriggerBeforeExecute(TObject *sender, bool &cont);
    void AddGuidIndexIfUnique(const QString &table);

    // Binds every version, description and query to the access.
    void Bind(TDBAccess *access);
    TDBAccess *Access() const { return access_; }

private:
    TDBAccess *access_ = nullptr;
    TLightQuery *query(const char *name, const QString &sql);
    TDBVersion *version(const char *name, int number, const char *module = "DBKERNEL");
    TTableStruct *reassignQueries(const char *name, TDBVersion *v);
    // The tables of kind 'T' (with the mode's condition), in stored order.
    QStringList tableList(int mode);
    void dropReassignQueries();
    static bool reassignQueriesVersion(TDBAccess *access, int number);
    void executeVersion(int number);
};

// Makes the access's kernel self-upgrade run the steps above (process-wide
// default of TDBAccess::KernelSchemaStep).
void InstallKernelUpgrade();

// ---- SQL resources of the kernel

// The text of an SQL resource of the kernel: the name as given or with
// ".sql", letter case ignored; empty when there is none.  The kernel's
// folders are registered with the SQL resources (sqlroutines.h) on the way,
// so ExecSql and its kin find them by name too.
QString KernelSqlResource(const QString &name);
// Runs a script as written, batch by batch at lines "go", nothing formatted
// in (for texts that hold "%" of their own).
void RunKernelScript(const QString &script, TDBAccess *access);

// ---- the GUID text of dbo.orv_guid()

// The time value: 100-ns units of the local time since 0001-01-01 minus
// those of 2015-09-18 11:43:20, divided by 2000.
qint64 OrvGuidTimeValue(const QDateTime &localTime);
// The text of a GUID made of the time value's low 48 bits and 10 random
// bytes: 8-4-4-4-12 upper-case hexadecimal digits, the first one "Z".
QString OrvGuidText(qint64 timeValue, const QByteArray &random10);
// A new value: now, and 10 bytes of the system's cryptographic generator.
QString OrvGuid();
// Lets the stand-in run dbo.orv_guid() (assembly clr_orv, class clr_orv,
// method orv_guid) on OrvGuid.
void InstallOrvGuidClr();
