#pragma once
// The kernel module DBKERNEL in a new database: the upgrade, metadata, key,
// role and trace tables with their triggers, grants and seed rows, created
// by one script per server type as version 7 of the module.  The scripts are
// resources of the library (sql/krn_mssql.sql, sql/krn_oracle.sql; the
// Oracle one is carried as text, no Oracle server has run it).

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/dbkernel/access/dbaccess.h"

#include <QtCore/QString>

class TDBVersion;
class TLightQuery;
class TObject;

class TdmKernel : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmKernel, TDataModule)
public:
    explicit TdmKernel(QObject *owner = nullptr);

    // Module "DBKERNEL", version 7 (set at creation), its after-handler
    // runs the script of the access's server type.
    TDBVersion *KrnlVer;
    // The creation scripts (batches at lines "go") and the work query.
    TLightQuery *QMSKrn, *QOraKrn, *Q;

    // True when VERSION has the columns MODULE and VERSION and the stored
    // DBKERNEL version is above 6.
    static bool IsKernelInstalled(TDBAccess *access);
    // True when the kernel is there, or a VERSION table exists (an older
    // kernel that the self-upgrade brings up; nothing is made).  Else the
    // question, when not empty, is asked (Yes/No; silent mode answers with
    // the dialog's default): No answers false and changes nothing.  Then the
    // kernel is created under a wait window in the version's transaction
    // (DBKERNEL 7 recorded; a failing statement rolls everything back and
    // raises), the access connects again, and the answer is true.
    static bool CreateKernelIfMissing(TDBAccess *access, const QString &question);
    // SQL Server: a primary key of KRN_SYS_TRACE is dropped and the
    // clustered index idxKRN_SYS_TRACE1 made in its place; a table without
    // one is left as it is.
    static void RebuildTraceIndex(TDBAccess *access);

    // The wait window of the creation (its caption given); without one the
    // application's indicator source is asked.  The kernel's window library
    // sets it (InstallKernelWaitWindow).
    static void SetWaitWindowMaker(const TDBAccess::TWaitWindowMaker &maker);
    static const TDBAccess::TWaitWindowMaker &WaitWindowMaker();

    // The text of a script resource of the kernel (file name, letter case
    // ignored); empty when there is none.
    static QString ScriptText(const QString &name);

    void KrnlVerAfterExecute(TObject *sender, bool &cont);

protected:
    void FormCreate() override;
};
