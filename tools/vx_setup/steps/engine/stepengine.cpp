// The step engine: the declaration buffer, the run of one module's steps
// with their handlers bound by name, the GUID guard and the release
// aliases.
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/steps/engine/stepkit.h"
#include "tools/vx_setup/steps/database/s06/formversions.h"
#include "tools/vx_setup/steps/database/s06/steps_65001.h"
#include "tools/vx_setup/steps/database/s19/steps_67001.h"
#include "tools/vx_setup/steps/database/s19/steps_71081.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "tools/vx_setup/support/dsutils.h"
#include "tools/vx_setup/support/resloader.h"
#include "tools/vx_setup/modules/tablebuilder.h"

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace stepengine_cpp {

TdmMedicine *Instance = nullptr;

const char *const VerGuidMarkerAlias = "GUID_TASK_30379_750";
const char *const VerGuidMarkerGuid = "76B47276CE7C4A65B53765C0B9D9E76F";

QString messageOf(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// Takes over an alias hook of the access for the length of the caller's
// scope; the clean-up returned gives the former one back.
template <class Hook> auto swapHook(Hook &hook, std::type_identity_t<Hook> value)
{
    Hook saved = std::exchange(hook, std::move(value));
    return OnScopeExit([&hook, saved = std::move(saved)] { hook = saved; });
}

} // namespace stepengine_cpp

// The builder of a step declares into the data module's running buffer.
TTableBuilder::TTableBuilder(TdmMedicine &dm) : TTableBuilder(dm.DbStruct.get()) {}

// ---------------------------------------------------------------- TDbStruct

TDbStruct::TDbStruct(TdmMedicine *Owner, IStepHost *Host, const QString &ModuleName)
    : owner_(Owner), host_(Host), module_(ModuleName)
{
    StepVersion = new TDBVersion(Owner);
    StepVersion->SetAccess(Host->StepAccess());
    StepVersion->ModuleName = ModuleName;
    // Steps declare tables whose links the later steps complete.
    StepVersion->SkipLinkRules = true;
    StepVersion->BeforeExecute = [this](TObject *, bool &Continue) {
        host_->StepVersionBeforeExecute(StepVersion, Continue);
    };
    Table = newTable();
    Table->OwnAccess = Host->StepAccess();
    SavedVersion = Host->GetModuleVersion(ModuleName);
    CurrentStepVersion = SavedVersion;
}

TDbStruct::~TDbStruct()
{
    ClearTables();
    delete Table;
    delete StepVersion;
}

TTableStruct *TDbStruct::newTable()
{
    auto *ts = new TTableStruct(owner_);
    ts->SetDBVersion(StepVersion);
    return ts;
}

void TDbStruct::NextTable()
{
    Tables.append(Table);
    Table = newTable();
}

void TDbStruct::ResetTable()
{
    TTableStruct *old = Table;
    Table = newTable();
    delete old;
}

void TDbStruct::StartStep(bool CarryFill)
{
    ClearTables();
    ResetTable();
    Table->FillNewBooleans = !CarryFill || CarriedFill;
}

TFieldItem *TDbStruct::AddField(const QString &FieldName, const QString &NewName, TDataType DataType, int Size,
                                int Precision, TFieldOptions Options, TUpgradeAction UpgradeAction,
                                const QString &Caption, TStrings *CustomList)
{
    TFieldItem *f = Table->Fields->Add();
    f->FieldName = FieldName;
    if (!NewName.isEmpty())
        f->NewName = NewName;
    f->UpgradeAction = UpgradeAction;
    if (DataType == dtMoney) {
        f->DataType = dtNumeric;
        f->Size = 19;
        f->Precision = 4;
    } else {
        f->DataType = DataType;
        f->Size = Size;
        f->Precision = Precision;
    }
    f->Options = Options;
    if (CustomList) {
        f->Custom->Assign(*CustomList);
        CustomList->Clear();
    }
    if (Caption.isEmpty() || UpgradeAction == uaDrop)
        return f;
    if (UpgradeAction == uaAlter && f->Custom->Count() == 0 && !Table->TableName.isEmpty()) {
        // The field's other custom lines survive the new caption.
        TDBAccess *access = StepVersion->Access();
        TTableProps *props = access->FindTableProps(Table->TableName);
        if (!props) {
            access->ReloadTableMetadata(Table->TableName, false);
            props = access->FindTableProps(Table->TableName);
        }
        if (props)
            if (TFieldProps *fp = props->Fields->FindField(FieldName))
                f->Custom->Assign(*fp->Custom);
    }
    f->Custom->SetValue(QStringLiteral("Label"), Caption);
    return f;
}

TIndexItem *TDbStruct::AddIndex(const QString &Name, const QString &NewName, const QString &IndexFields,
                                TIndexStructOptions Options, TUpgradeAction UpgradeAction, bool Primary)
{
    return tablebuilder::AddIndexItem(*Table, Name, NewName, IndexFields, Options, UpgradeAction, Primary);
}

TLinkItem *TDbStruct::AddLink(const QString &MasterTable, const QString &MasterFields, const QString &NewMasterFields,
                              TDeleteAction DeleteAction, TUpgradeAction UpgradeAction, const QString &Caption,
                              TStrings *CustomList)
{
    return tablebuilder::AddLinkItem(*Table, MasterTable, MasterFields, NewMasterFields, DeleteAction, UpgradeAction,
                                     Caption, CustomList);
}

void TDbStruct::SetLabel(const QString &Caption) { Table->Custom->Insert(0, QStringLiteral("Label=") + Caption); }

void TDbStruct::ClearTables()
{
    qDeleteAll(Tables);
    Tables.clear();
}

void TDbStruct::DropUnnamedTables()
{
    for (int i = Tables.size() - 1; i >= 0; --i)
        if (Tables[i]->GetTableName().isEmpty())
            delete Tables.takeAt(i);
}

bool TDbStruct::ExecuteVersion(int Number)
{
    // The value before this step: a failure leaves CurrentStepVersion at
    // the version the database still has.
    SavedVersion = CurrentStepVersion;
    CarriedFill = Table->FillNewBooleans;
    try {
        if (host_->GetModuleVersion(module_) < Number) {
            StepVersion->Version = Number;
            host_->VersionStart(StepVersion);
            DropUnnamedTables();
            StepVersion->Execute();
            ClearTables();
            if (StepVersion->Version != CurrentStepVersion)
                CurrentStepVersion = Number;
        }
        ResetTable();
        return true;
    } catch (const EAbort &) {
        CurrentStepVersion = SavedVersion;
        throw;
    } catch (const EDBKernelUserAbort &) {
        CurrentStepVersion = SavedVersion;
        throw;
    } catch (const std::exception &e) {
        CurrentStepVersion = SavedVersion;
        RaiseDBKernelError(stepengine_cpp::messageOf(e));
    }
}

// -------------------------------------------------------------- TdmMedicine

TdmMedicine::TdmMedicine(QObject *owner) : TdmMedicine710(owner), catalog_(&ProgramStepCatalog())
{
    MainVersion = new TDBVersion(this);
    MainVersion->SetName(QStringLiteral("MainVersion"));
    MainVersion->ModuleName = QStringLiteral("DATABASE");
    MainVersion->BeforeExecute = [this](TObject *, bool &Continue) { MainVersionBeforeExecute(Continue); };
    ReleaseVersion = new TDBVersion(this);
    ReleaseVersion->SetName(QStringLiteral("ReleaseVersion"));
    ReleaseVersion->ModuleName = QStringLiteral("RELEASE_VERSION");
    ReleaseVersion->BeforeExecute = [this](TObject *, bool &Continue) { ReleaseVersionBeforeExecute(Continue); };
    FormVersions = formversions::Declare(this);
    auto request = [this](const char *name) {
        auto *r = new TDBRequest(this);
        r->SetName(QLatin1String(name));
        return r;
    };
    RInvPayDetail = request("RInvPayDetail");
    RMeddpep_view = request("RMeddpep_view");
    RTranPayments_view = request("RTranPayments_view");
    RequestCreateCPM = request("RequestCreateCPM");
    steps_65001_cpp::DeclareRequestCreateCPM(*RequestCreateCPM);
    RequestCreateTPVIEW = request("RequestCreateTPVIEW");
    steps_67001_cpp::DeclareRequestCreateTPVIEW(*RequestCreateTPVIEW);
    RGrpPrmView = request("RGrpPrmView");
    steps_71081_cpp::DeclareRGrpPrmView(*RGrpPrmView);
    rMed2 = request("rMed2");
    // Every row of MEDECINS, the table its cached data set writes back to.
    rMed2->From().Add()->SetTableName(QStringLiteral("MEDECINS"));
    rMed2->From().GetItem(0)->SetUpdates(true);
    rMed2->Select().Add()->SetText(QStringLiteral("*"));
    rMed2->PacketRecords = -1;
    rMed2->ParentPacketRecords = false;
    rMed2->Cached = false;
    cMed2 = new TDBCache(this);
    cMed2->SetName(QStringLiteral("cMed2"));
    cMed2->SetRequest(rMed2);
    cMed2->SetIndexFieldNames(QStringLiteral("MEDECINS_ID"));
    cMed2->CachedUpdates = true;
    cMed2->Options = CacheOption(coForwardID);
}

TDBVersion *TdmMedicine::FormVersion(const QString &Name) const
{
    for (TDBVersion *v : FormVersions)
        if (v->Name() == Name)
            return v;
    return nullptr;
}

TdmMedicine::~TdmMedicine()
{
    DbStruct.reset();
    if (stepengine_cpp::Instance == this)
        stepengine_cpp::Instance = nullptr;
    // A version that is no component of the module is freed here.
    for (TDBVersion *v : {MainVersion, ReleaseVersion})
        if (v->Owner() != this)
            delete v;
}

void TdmMedicine::FormCreate()
{
    stepengine_cpp::Instance = this;
    applyProgramVersions();
}

void TdmMedicine::SetCatalog(const TStepCatalog *Catalog)
{
    catalog_ = Catalog ? Catalog : &ProgramStepCatalog();
    applyProgramVersions();
}

void TdmMedicine::applyProgramVersions()
{
    MainVersion->Version = catalog_->HighestNumber(QStringLiteral("SetVersion"));
    ReleaseVersion->Version = catalog_->HighestNumber(QStringLiteral("SetReleaseVersion"));
    for (TDBVersion *v : {MainVersion, ReleaseVersion}) {
        if (v->Version > 0)
            InsertComponent(v);
        else
            RemoveComponent(v);
    }
}

void TdmMedicine::SetHost(IStepHost *Host)
{
    host_ = Host;
    Access = Host ? Host->StepAccess() : nullptr;
    RIns = Host ? Host->StepRequest() : nullptr;
    if (!Log)
        Log = [](const QString &Line) {
            if (IAppEventPtr sink = TOrvAppComponentFactory::Instance().GetAppEvent())
                sink->WriteLog(Line);
        };
}

TTableStruct *TdmMedicine::UpgraderNewTable(TDBVersion *Version)
{
    if (!DbStruct)
        RaiseDBKernelError(QStringLiteral("No step declarations are running."));
    DbStruct->NextTable();
    if (Version)
        DbStruct->Table->OwnAccess = Version->Access();
    return DbStruct->Table;
}

void TdmMedicine::UpgraderAddField(TTableStruct *, const QString &FieldName, const QString &NewName,
                                   TDataType DataType, int Size, int Precision, TFieldOptions Options,
                                   TUpgradeAction UpgradeAction, const QString &Caption, TStrings *CustomLines)
{
    if (!DbStruct)
        RaiseDBKernelError(QStringLiteral("No step declarations are running."));
    DbStruct->AddField(FieldName, NewName, DataType, Size, Precision, Options, UpgradeAction, Caption, CustomLines);
}

void TdmMedicine::UpgraderAddIndex(TTableStruct *, const QString &Name, const QString &NewName,
                                   const QString &IndexFields, TIndexStructOptions Options,
                                   TUpgradeAction UpgradeAction, bool Primary)
{
    if (!DbStruct)
        RaiseDBKernelError(QStringLiteral("No step declarations are running."));
    DbStruct->AddIndex(Name, NewName, IndexFields, Options, UpgradeAction, Primary);
}

// The master's key field that upgraders pass is not needed: the link takes
// the master's key from its metadata.
void TdmMedicine::UpgraderAddLink(TTableStruct *, const QString &MasterTable, const QString &MasterFields,
                                  const QString &NewMasterFields, const QString &, TDeleteAction DeleteAction,
                                  TUpgradeAction UpgradeAction, const QString &Caption, TStrings *CustomLines)
{
    if (!DbStruct)
        RaiseDBKernelError(QStringLiteral("No step declarations are running."));
    DbStruct->AddLink(MasterTable, MasterFields, NewMasterFields, DeleteAction, UpgradeAction, Caption, CustomLines);
}

TDBAccess *TdmMedicine::StepAccess() const
{
    if (!host_ || !host_->StepAccess())
        RaiseDBKernelError(QStringLiteral("TdmMedicine: the setup form's access is not bound."));
    return host_->StepAccess();
}

void TdmMedicine::RunVersionSteps(const QString &ModuleName, const QString &MethodPrefix, const TStepDone &StepDone,
                                  int TargetVersion, const QString &BeforePrefix, const QString &AfterPrefix)
{
    Access = StepAccess();
    RIns = host_->StepRequest();
    PendingStepGuid.clear();
    DbStruct.reset();
    DbStruct = std::make_unique<TDbStruct>(this, host_, ModuleName);
    MainVersion->ModuleName = ModuleName;
    StepCustom = std::make_unique<TStringList>();
    // MainVersion names the running module only while it runs: left at
    // RELEASE_VERSION, a later upgrade run in the same process would find
    // it pending against the release number forever.
    const auto finish = OnScopeExit([this] {
        DbStruct.reset();
        StepCustom.reset();
        RunningStep.clear();
        host_->SetPendingVersionBefore({});
        MainVersion->ModuleName = QStringLiteral("DATABASE");
    });
    if (TargetVersion < CurrentStepVersion)
        RaiseDBKernelError(Format(QStringLiteral("Can't upgrade module \"%s\" (current version in database (%d) > "
                                                 "current program version (%d)"),
                                  ModuleName, CurrentStepVersion, TargetVersion));
    // Every number is visited; the module's steps, sorted once, are met on
    // the way (a number without a step is passed over).
    const QList<QPair<int, const TStepEntry *>> steps = catalog_->NumberedSteps(MethodPrefix);
    auto next = steps.cbegin();
    for (int n = CurrentStepVersion + 1; n <= TargetVersion; ++n) {
        while (next != steps.cend() && next->first < n)
            ++next;
        if (next == steps.cend() || next->first != n)
            continue;
        const TStepEntry *step = next->second;
        TDbStruct &db = *DbStruct;
        db.StartStep(catalog_->CarriesBooleanFill(step));
        db.StepVersion->AfterExecute = nullptr;
        const QString number = QString::number(n);
        RunningStep = MethodPrefix + number;

        // The guard as data: a step whose change another series made is
        // passed over and recorded like a step that declares nothing.
        if (step->HeldByCount <= 0 || !CacheHolds(step->HeldBy, step->HeldByCount))
            step->Step(*this);

        if (db.StepVersion->AfterExecute)
            RaiseDBKernelError(QStringLiteral("Do not set event handlers manualy for TDBVersion"));
        if (TStepEventProc after = catalog_->FindEvent(AfterPrefix + number))
            db.StepVersion->AfterExecute = [this, after](TObject *, bool &Continue) { after(*this, Continue); };
        if (TStepVersionProc before = catalog_->FindVersionEvent(BeforePrefix + number))
            host_->SetPendingVersionBefore([this, before](TDBVersion *v) { before(*this, v); });
        else
            host_->SetPendingVersionBefore({});
        for (int i = 0; i < db.Tables.size(); ++i)
            BindStructEvents(db.Tables[i], n, i + 1);
        BindStructEvents(db.Table, n, int(db.Tables.size()) + 1);
        host_->StepRequest()->SQL().Clear();

        if (!db.ExecuteVersion(n))
            break;
        if (StepDone)
            StepDone();
        if (CurrentStepVersion != n)
            throw Exception(Format(QStringLiteral("It Must be set version %d in method %s."), n,
                                   QString::fromLatin1(step->Name)));
    }
}

void TdmMedicine::BindStructEvents(TTableStruct *Table, int Number, int Position)
{
    if (Table->BeforeExecute || Table->AfterExecute)
        RaiseDBKernelError(QStringLiteral("Do not set event handlers manualy for TTableStruct"));
    const QString suffix = QString::number(Number) + QLatin1Char('_') + QString::number(Position);
    if (TStepEventProc before = catalog_->FindEvent(QStringLiteral("StructBeforeExecute") + suffix))
        Table->BeforeExecute = [this, before](TObject *, bool &Continue) { before(*this, Continue); };
    if (TStepEventProc after = catalog_->FindEvent(QStringLiteral("StructAfterExecute") + suffix))
        Table->AfterExecute = [this, after](TObject *, bool &Continue) { after(*this, Continue); };
}

void TdmMedicine::MainVersionBeforeExecute(bool &Continue)
{
    Continue = false;
    TDBAccess *access = StepAccess();
    const auto written = stepengine_cpp::swapHook(
        access->OnCacheVersionChanged, [this](const QString &alias) { WriteStepGuid(alias); });
    FillMissingGUIDs();
    RunVersionSteps(QStringLiteral("DATABASE"), QStringLiteral("SetVersion"), [this] { ResetReleaseVersion(); },
                    MainVersion->Version, QStringLiteral("VersionBeforeExecute"),
                    QStringLiteral("VersionAfterExecute"));
}

void TdmMedicine::ReleaseVersionBeforeExecute(bool &Continue)
{
    Continue = false;
    TDBAccess *access = StepAccess();
    const int remembered = CurrentStepVersion;
    const auto restore = OnScopeExit([remembered] { CurrentStepVersion = remembered; });
    const auto written = stepengine_cpp::swapHook(
        access->OnCacheVersionChanged, [this](const QString &alias) { WriteStepGuid(alias); });
    FillMissingGUIDs();
    const auto aliases = stepengine_cpp::swapHook(
        access->OnGetCacheAlias,
        [this](const QString &module, int number, QString &alias) { FormatReleaseAlias(module, number, alias); });
    host_->CloseVersionQuery();
    RunVersionSteps(QStringLiteral("RELEASE_VERSION"), QStringLiteral("SetReleaseVersion"), {},
                    ReleaseVersion->Version, QStringLiteral("ReleaseVersionBeforeExecute"),
                    QStringLiteral("ReleaseVersionAfterExecute"));
}

void TdmMedicine::FormatReleaseAlias(const QString &ModuleName, int Number, QString &Alias)
{
    Alias = Format(QStringLiteral("%s#%d.%d"), ModuleName, MainVersion->Version, Number);
}

void TdmMedicine::ResetReleaseVersion()
{
    if (ReleaseResetDone)
        return;
    StepAccess()->ExecSQL(QStringLiteral("update VERSION set VERSION = 0 where MODULE = 'RELEASE_VERSION'"));
    ReleaseResetDone = true;
}

QString TdmMedicine::NormalizeStepGuid(const QString &Guid)
{
    static const QString hex = QStringLiteral("0123456789ABCDEF");
    QString out;
    for (QChar c : Guid.toUpper())
        if (hex.contains(c))
            out += c;
    return out;
}

bool TdmMedicine::CheckAndRegisterVersion(const QString &Guid, bool Single)
{
    if (Single && !PendingStepGuid.isEmpty())
        throw Exception(Format(QStringLiteral("Duplicated call of \"CheckAndRegisterVersion\" (Prev. GUID: \"%s\"; "
                                              "Curr. GUID: \"%s\")."),
                               PendingStepGuid, Guid));
    StepAccess();
    // A text that is no GUID would match the empty VER_GUID of no row and
    // pass the step over for good.
    const QString normalized = NormalizeStepGuid(Guid);
    if (normalized.size() != 32)
        RaiseDBKernelError(Format(QStringLiteral("CheckAndRegisterVersion: \"%s\" is not a GUID."), Guid));
    EnsureVerGuidColumn();
    PendingStepGuid = normalized;
    QVariant found;
    QuerySingleValueWithParams(QStringLiteral("select VER_GUID from CACHESYS where VER_GUID = :VER_GUID"),
                               {QStringLiteral("VER_GUID"), PendingStepGuid}, found, host_->StepRequest()->DBAccess());
    const QString stored = found.isValid() && !found.isNull() ? found.toString() : QString();
    return stored.compare(PendingStepGuid, Qt::CaseInsensitive) != 0;
}

void TdmMedicine::WriteStepGuid(const QString &Alias)
{
    if (PendingStepGuid.isEmpty() || !Alias.startsWith(MainVersion->ModuleName, Qt::CaseInsensitive))
        return;
    // Only VER_GUID changes: the versions the run keeps stay.
    const TRunCache::TOwnWrite own(StepAccess()->RunCache());
    ExecSQLWithParams(QStringLiteral("update CACHESYS set VER_GUID = :VER_GUID where ALIAS = :ALIAS"),
                      {QStringLiteral("VER_GUID"), PendingStepGuid, QStringLiteral("ALIAS"), Alias}, StepAccess());
    PendingStepGuid.clear();
}

void TdmMedicine::EnsureVerGuidColumn()
{
    // Once per process, whatever the module's version: a database whose
    // column or index went missing gets them back (the statements test
    // for them first).
    if (VerGuidColumnChecked)
        return;
    TDBRequest *request = host_->StepRequest();
    RunThroughRequest(
        request, QStringLiteral("if not exists(select name from dbo.syscolumns where name = 'VER_GUID' and id =\r\n"
                                "          (select id from dbo.sysobjects where name = 'CACHESYS' and type ='U'))\r\n"
                                "  alter table CACHESYS add VER_GUID varchar(36)"));
    RunThroughRequest(
        request, QStringLiteral("if not exists (select * from dbo.sysindexes where id = object_id('CACHESYS') and "
                                "NAME = 'idxGUID')\r\n"
                                "  create index idxGUID on CACHESYS (VER_GUID)"));
    RunThroughRequest(
        request, QStringLiteral("if not exists(select * from VERSION where MODULE = 'RELEASE_VERSION')\r\n"
                                "  insert into VERSION (MODULE, VERSION) values ('RELEASE_VERSION', 0)"));
    VerGuidColumnChecked = true;
}

void TdmMedicine::FillMissingGUIDs()
{
    TDBAccess *access = StepAccess();
    access->InTransaction([&] {
        QVariant v;
        QuerySingleValue(QStringLiteral("select count(*) from sys.columns where object_id = object_id('cachesys') "
                                        "and name = 'ver_guid'"),
                         access, v);
        if (v.toInt() > 0) {
            QuerySingleValueWithParams(
                QStringLiteral("select count(*) from CACHESYS where ALIAS = :ALIAS and VER_GUID = :VER_GUID"),
                {QStringLiteral("ALIAS"), QLatin1String(stepengine_cpp::VerGuidMarkerAlias), QStringLiteral("VER_GUID"),
                 QLatin1String(stepengine_cpp::VerGuidMarkerGuid)},
                v, access);
            if (v.toInt() == 0) {
                TStringList script;
                LoadResourceText(&script, QStringLiteral("ver_GUID_30379"));
                TDBVersion runner;
                runner.SetAccess(access);
                runner.ExecuteScript(script, QString());
                ExecSQLWithParams(QStringLiteral("insert into CACHESYS (ALIAS, VERSION, VER_GUID) "
                                                 "values (:ALIAS, 1, :VER_GUID)"),
                                  {QStringLiteral("ALIAS"), QLatin1String(stepengine_cpp::VerGuidMarkerAlias),
                                   QStringLiteral("VER_GUID"), QLatin1String(stepengine_cpp::VerGuidMarkerGuid)},
                                  access);
            }
        }
    });
}

// ------------------------------------------------------------------ helpers

TdmMedicine *StepDataModule() { return stepengine_cpp::Instance; }

int ProgramDatabaseVersion()
{
    return std::max(ProgramStepCatalog().HighestNumber(QStringLiteral("SetVersion")), formversions::HighestVersion());
}

int ProgramReleaseVersion() { return ProgramStepCatalog().HighestNumber(QStringLiteral("SetReleaseVersion")); }

void AdjustStepVersionList(TStringList &PendingVersions, TdmMedicine *Steps)
{
    if (!Steps || Steps->ReleaseVersion->Version == 0)
        return;
    const auto has = [&](const QString &module) {
        for (int i = 0; i < PendingVersions.Count(); ++i)
            if (PendingVersions.Get(i).compare(module, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (has(QStringLiteral("DATABASE")) && !has(QStringLiteral("RELEASE_VERSION")))
        PendingVersions.AddObject(QStringLiteral("RELEASE_VERSION"), Steps->ReleaseVersion);
}

void RunDomainSteps(TdmMedicine *Steps)
{
    IStepHost *host = Steps->Host();
    bool cont = true;
    if (Steps->MainVersion->Version > 0 &&
        host->GetModuleVersion(QStringLiteral("DATABASE")) < Steps->MainVersion->Version)
        Steps->MainVersionBeforeExecute(cont);
    if (Steps->ReleaseVersion->Version > 0 &&
        host->GetModuleVersion(QStringLiteral("RELEASE_VERSION")) < Steps->ReleaseVersion->Version)
        Steps->ReleaseVersionBeforeExecute(cont);
}
