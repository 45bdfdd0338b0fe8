// The module setup base: the versions of one module executed from the
// stored version up to a target, and the helpers of the setups.
#include "orv_lib/dbkernel/schema/run/modulesetup.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include <memory>

namespace modulesetup_cpp {

// A light query of its own on the access, sending its text unchanged (no
// macros), with or without parameters.
std::unique_ptr<TLightQuery> query(TDBAccess *access, bool params)
{
    auto q = std::make_unique<TLightQuery>();
    q->SetAccess(access);
    q->MacroCheck = false;
    q->ParamCheck = params;
    return q;
}

QList<TDBVersion *> versionsOf(const QObject *module)
{
    QList<TDBVersion *> out;
    for (TComponent *c : OwnedComponents(module))
        if (auto *v = qobject_cast<TDBVersion *>(c))
            out << v;
    return out;
}

} // namespace modulesetup_cpp

TModuleSetup::TModuleSetup(QObject *owner) : TDataModule(owner) {}

void TModuleSetup::CheckCreation(TDBAccess *access)
{
    if (!access || access->GetDatabaseName().trimmed().isEmpty())
        RaiseDBKernelError(QStringLiteral("Access.DatabaseName is not defined"));
}

void TModuleSetup::bindAccess(TDBAccess *access)
{
    Access = access;
    for (TDBVersion *v : modulesetup_cpp::versionsOf(this))
        InitVersion(v);
    CreatedWithAccess();
}

void TModuleSetup::InitVersion(TDBVersion *version)
{
    version->ModuleName = GetModuleName();
    version->SetAccess(Access);
}

int TModuleSetup::GetDBVersion()
{
    // The module's row is found whatever letter case it was stored in:
    // SetModuleVersion writes the name upper-cased.
    auto q = modulesetup_cpp::query(Access, true);
    q->SetSQL(QStringLiteral("select [VERSION] from [VERSION] where UPPER([MODULE])=:Module"));
    q->ParamByName(QStringLiteral("Module"))->SetAsString(GetModuleName().toUpper());
    q->Open();
    const int version = q->IsEmpty() ? 0 : q->FieldByName(QStringLiteral("VERSION"))->AsInteger();
    q->Close();
    return version;
}

void TModuleSetup::ExecuteVersions(int target)
{
    for (int n = GetDBVersion() + 1; n <= target; ++n)
        ExecuteVersion(n);
}

void TModuleSetup::ExecuteVersion(int version)
{
    const QList<TDBVersion *> versions = modulesetup_cpp::versionsOf(this);
    if (versions.isEmpty()) {
        std::unique_ptr<TDBVersion> bare(new TDBVersion(this));
        InitVersion(bare.get());
        bare->Version = version;
        bare->Execute();
        return;
    }
    for (TDBVersion *v : versions)
        if (v->Version == version)
            v->Execute();
}

void TModuleSetup::UpgradeModule(TModuleSetupClass setupClass, TDBAccess *access, int target)
{
    std::unique_ptr<TModuleSetup> setup(setupClass(nullptr, access));
    setup->ExecuteVersions(target);
}

// ------------------------------------------------------------------ helpers

void RecreateProcedure(TDBAccess *access, const QString &name, const QString &text)
{
    auto q = modulesetup_cpp::query(access, false);
    q->SetSQL(QStringLiteral("select * from sysobjects where name=%1 and xtype='P'").arg(SqlStr(name)));
    q->Open();
    const bool exists = !q->IsEmpty();
    q->Close();
    if (exists) {
        q->SetSQL(QStringLiteral("drop procedure %1;").arg(SqlName(name)));
        q->ExecSQL();
    }
    q->SetSQL(text);
    q->ExecSQL();
}

int ExecSqlOrCount(TDBAccess *access, const QString &text)
{
    auto q = modulesetup_cpp::query(access, false);
    q->SetSQL(text);
    if (text.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive)) {
        q->Open();
        return q->GetRecordCount();
    }
    q->ExecSQL();
    return 0;
}

int SelectSingleId(TDBAccess *access, const QString &table, const QString &condition)
{
    auto q = modulesetup_cpp::query(access, false);
    q->SetSQL(QStringLiteral("select %1 from %2 where %3")
                  .arg(SqlName(table + QStringLiteral("_ID")), SqlName(table), condition));
    q->Open();
    const int rows = q->GetRecordCount();
    if (rows > 1)
        RaiseDBKernelError(QStringLiteral("The some records given when only one expected"));
    if (rows == 0)
        return -1;
    q->First();
    return q->GetField(0)->AsInteger();
}
