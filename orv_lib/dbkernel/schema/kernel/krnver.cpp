// Creating the kernel module in a new database and the trace index rebuild.
#include "orv_lib/dbkernel/schema/kernel/krnver.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <memory>

// The scripts live in this static library: registered on first use, outside
// any namespace as the resource compiler asks.
static void initKernelSqlResources()
{
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(krnsql);
        done = true;
    }
}

namespace krnver_cpp {

TDBAccess::TWaitWindowMaker &waitWindowMaker()
{
    static TDBAccess::TWaitWindowMaker maker;
    return maker;
}

const char *const kWaitCaption = "Création des données systèmes... ";

// The VERSION table exists (whatever its columns).
bool versionTableExists(TDBAccess *access, TLightQuery *q)
{
    q->SetAccess(access);
    q->Close();
    if (access->GetServerType() == 2) {
        q->SetSQL(QStringLiteral("select OBJECT_ID from USER_OBJECTS where OBJECT_NAME = 'VERSION'"));
        q->Open();
        const bool found = !q->IsEmpty();
        q->Close();
        return found;
    }
    q->SetSQL(QStringLiteral("select OBJECT_ID('VERSION') id"));
    q->Open();
    const bool found = !q->IsEmpty() && !q->FieldByName(QStringLiteral("id"))->IsNull();
    q->Close();
    return found;
}

} // namespace krnver_cpp

TdmKernel::TdmKernel(QObject *owner) : TDataModule(owner)
{
    setObjectName(QStringLiteral("dmKernel"));
    KrnlVer = new TDBVersion(this);
    KrnlVer->setObjectName(QStringLiteral("KrnlVer"));
    KrnlVer->ModuleName = QStringLiteral("DBKERNEL");
    KrnlVer->Version = 6;
    KrnlVer->AfterExecute = [this](TObject *sender, bool &cont) { KrnlVerAfterExecute(sender, cont); };
    const auto query = [this](const char *name, const QString &script) {
        auto *q = new TLightQuery(this);
        q->setObjectName(QLatin1String(name));
        q->ParamCheck = false;
        q->MacroCheck = false;
        q->SetSQL(script);
        return q;
    };
    QMSKrn = query("QMSKrn", ScriptText(QStringLiteral("krn_mssql.sql")));
    QOraKrn = query("QOraKrn", ScriptText(QStringLiteral("krn_oracle.sql")));
    Q = query("Q", QString());
}

void TdmKernel::FormCreate() { KrnlVer->Version = 7; }

QString TdmKernel::ScriptText(const QString &name)
{
    initKernelSqlResources();
    const QDir dir(QStringLiteral(":/dbkernel/sql"));
    for (const QString &entry : dir.entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            QFile f(dir.filePath(entry));
            if (f.open(QIODevice::ReadOnly))
                return QString::fromUtf8(f.readAll());
        }
    return QString();
}

void TdmKernel::SetWaitWindowMaker(const TDBAccess::TWaitWindowMaker &maker) { krnver_cpp::waitWindowMaker() = maker; }
const TDBAccess::TWaitWindowMaker &TdmKernel::WaitWindowMaker() { return krnver_cpp::waitWindowMaker(); }

void TdmKernel::KrnlVerAfterExecute(TObject *sender, bool &cont)
{
    Q_UNUSED(sender);
    Q_UNUSED(cont);
    TLightQuery *script = nullptr;
    switch (KrnlVer->GetServerType()) {
    case 1:
        script = QMSKrn;
        break;
    case 2:
        script = QOraKrn;
        break;
    default:
        return;
    }
    TStringList lines;
    lines.SetText(script->GetSQLText());
    KrnlVer->ExecuteScript(lines, QStringLiteral("Executing script..."));
}

bool TdmKernel::IsKernelInstalled(TDBAccess *access)
{
    if (!FieldExistsInDatabase(QStringLiteral("VERSION"), QStringLiteral("MODULE"), access) ||
        !FieldExistsInDatabase(QStringLiteral("VERSION"), QStringLiteral("VERSION"), access))
        return false;
    std::unique_ptr<TdmKernel> dm(CreateDataModule<TdmKernel>());
    TLightQuery *q = dm->Q;
    q->SetAccess(access);
    q->SetSQL(QStringLiteral("select VERSION from VERSION where Upper(MODULE) = 'DBKERNEL'"));
    q->Open();
    const int version = q->IsEmpty() ? 0 : q->FieldByName(QStringLiteral("VERSION"))->AsInteger();
    q->Close();
    return version > 6;
}

bool TdmKernel::CreateKernelIfMissing(TDBAccess *access, const QString &question)
{
    if (IsKernelInstalled(access))
        return true;
    std::unique_ptr<TdmKernel> dm(CreateDataModule<TdmKernel>());
    if (krnver_cpp::versionTableExists(access, dm->Q))
        return true;
    if (!question.isEmpty() && !AskYesNo(question))
        return false;

    const QString caption = QString::fromUtf8(krnver_cpp::kWaitCaption);
    std::shared_ptr<IProgressBarIndicator> wait;
    if (const TDBAccess::TWaitWindowMaker &maker = krnver_cpp::waitWindowMaker())
        wait = maker(caption);
    else if (IAppIndicatorPtr source = GetAppIndicator())
        source->CreateIndicator(0, dm.get(), 0, caption, wait);
    if (wait)
        wait->SetText(caption);
    dm->KrnlVer->SetAccess(access);
    dm->KrnlVer->SetOutputs(dynamic_cast<QObject *>(wait.get()), nullptr, nullptr);
    dm->KrnlVer->Execute();
    access->Reconnect(false);
    return true;
}

void TdmKernel::RebuildTraceIndex(TDBAccess *access)
{
    if (access->GetServerType() != 1)
        return;
    std::unique_ptr<TdmKernel> dm(CreateDataModule<TdmKernel>());
    TLightQuery *q = dm->Q;
    q->SetAccess(access);
    q->SetSQL(QStringLiteral("select name from sysindexes\r\n"
                             "where id = object_id('KRN_SYS_TRACE') and indid > 0 and indid < 255 "
                             "and status & 2048 = 2048"));
    q->Open();
    const QString name = q->IsEmpty() ? QString() : q->FieldByName(QStringLiteral("name"))->AsString().trimmed();
    q->Close();
    // Without a primary key the clustered index is already there.
    if (name.isEmpty())
        return;
    q->SetSQL(QStringLiteral("alter table KRN_SYS_TRACE drop constraint %1").arg(SqlName(name)));
    q->ExecSQL();
    q->SetSQL(QStringLiteral("create clustered index idxKRN_SYS_TRACE1 on KRN_SYS_TRACE\r\n"
                             "(TABLE_NAME, REC_ID, USER_ID, DATE_CHANGE)"));
    q->ExecSQL();
}
