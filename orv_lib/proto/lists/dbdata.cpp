// The data module of a document.
#include "orv_lib/proto/lists/dbdata.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/lists/reassignqueries.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/lookup/lookupdata.h"

#include <algorithm>

namespace dbdata_cpp {

TDBAccess *sharedAccess() { return TDBAccess::GetDefaultDBAccess(); }

// The where items of a request that carry parameters.
QList<TWhereItem *> paramWhereItems(TDBRequest *request)
{
    // The list holds the request's own items, not copies, so a flag set through it changes the
    // request. Disabled items are included.
    QList<TWhereItem *> out;
    for (int i = 0; i < request->Where().Count(); ++i) {
        TWhereItem *w = request->Where().GetItem(i);
        if (w->Params.Count() > 0)
            out << w;
    }
    return out;
}

// The file name without folder (either separator) and extension.
QString baseName(const QString &fileName)
{
    // Without a separator lastIndexOf gives -1, and the + 1 then keeps the whole name.
    QString name = fileName.mid(std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\'))) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension is cut, so "docs/sales.rep.ini" gives "sales.rep". A name whose only
    // dot comes first, such as ".ini", stays whole.
    return dot > 0 ? name.left(dot) : name;
}

QString fileNamePart(const QString &fileName)
{
    return fileName.mid(std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\'))) + 1);
}

} // namespace dbdata_cpp

TDBDataEditorHooks &DBDataEditorHooks()
{
    // The hooks are shared by the whole process and handed out by reference, so a caller fills
    // them in by assignment. The editor methods below test each hook before using it.
    static TDBDataEditorHooks hooks;
    return hooks;
}

std::function<QString(const TDBLookupCore *)> &DBDataLookupSettingsName()
{
    // Names the settings of a document opened from a lookup, and can be replaced through the
    // returned reference. By default a lookup in document mode uses its own module name if it has
    // one; otherwise search table GOODS gives "VLOOK_DOC_GOODS".
    static std::function<QString(const TDBLookupCore *)> hook = [](const TDBLookupCore *lookup) {
        return lookup->DocumentMode && !lookup->DocumentModuleName.isEmpty()
                   ? lookup->DocumentModuleName
                   : QStringLiteral("VLOOK_DOC_") + lookup->SearchTable();
    };
    return hook;
}

// Replaces the fields and rows of target with those of source. A closed source hands over only its
// field definitions, and target then stays closed.
void CopyClientDataSet(TClientDataSet *source, TClientDataSet *target)
{
    target->Close();
    target->FieldDefs().Clear();
    if (!source->Active()) {
        target->FieldDefs().Assign(source->FieldDefs());
        return;
    }
    // The definitions come from the live fields in their order, which is also the order in which
    // the row values are collected below.
    for (int i = 0; i < source->FieldCount(); ++i) {
        TField *f = source->Fields()[i];
        target->FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
    }
    target->CreateDataSet();
    // The walk moves the cursor of source, so its position is remembered first and restored before
    // the controls are enabled again; attached controls do not follow the walk.
    const TBookmark position = source->GetBookmark();
    QList<QVariantList> rows;
    source->DisableControls();
    for (source->First(); !source->Eof(); source->Next()) {
        QVariantList row;
        for (int i = 0; i < source->FieldCount(); ++i)
            row << source->Fields()[i]->Value();
        rows << row;
    }
    if (!position.isEmpty() && source->BookmarkValid(position))
        source->GotoBookmark(position);
    source->EnableControls();
    if (!rows.isEmpty())
        target->AppendRows(rows);
}

// ------------------------------------------------------------------ TDBData

TDBData::TDBData(QObject *owner) : TDataModule(owner)
{
    setObjectName(QStringLiteral("DBData"));
    TFilters = new TClientDataSet(this);
    TFilters->setObjectName(QStringLiteral("TFilters"));
    TMemFilters = new TClientDataSet(this);
    TMemFilters->setObjectName(QStringLiteral("TMemFilters"));
}

TDBData::~TDBData() = default;

void TDBData::FormCreate()
{
    // Starts with an empty report; loading a definition replaces it with a clone when the
    // definition has one.
    Report = std::make_unique<TStatReport>();
    SetDefaultTitles();
}

QList<TDBCache *> TDBData::Caches() const
{
    // Only direct children count, in the order QObject keeps them. Caches made by CopyCache have
    // the module as owner and therefore appear here too.
    QList<TDBCache *> out;
    for (QObject *child : children())
        if (auto *cache = qobject_cast<TDBCache *>(child))
            out << cache;
    return out;
}

TDBCache *TDBData::GetMainCache() const { return GetCache(0); }

// Takes the first that is there: the given name, the loaded file's name without folder and
// extension, or the class name.
QString TDBData::GetDocumentName(const QString &name) const
{
    if (!name.isEmpty())
        return name;
    if (!FileName.isEmpty())
        return dbdata_cpp::baseName(FileName);
    return ClassName();
}

// Gives 1 when an editor is registered for the table of the cache, and 0 when none is, when the
// data set is not a cache or when the hook is not set.
int TDBData::GetTableEditorKind(TDataSet *dataSet) const
{
    auto *cache = qobject_cast<TDBCache *>(dataSet);
    const TDBDataEditorHooks &hooks = DBDataEditorHooks();
    if (!cache || !hooks.IsEditorRegistered)
        return 0;
    return hooks.IsEditorRegistered(TDBCache::GetDataSetTableName(cache)) ? 1 : 0;
}

TOrvClass TDBData::GetEditorClass(TDataSet *dataSet) const
{
    auto *cache = qobject_cast<TDBCache *>(dataSet);
    const TDBDataEditorHooks &hooks = DBDataEditorHooks();
    if (!cache || !hooks.EditorClassFor)
        return nullptr;
    return hooks.EditorClassFor(TDBCache::GetDataSetTableName(cache));
}

// Fills titles from the table properties, taken from the cache itself or else looked up by table
// name through its request's access. A cache that already has a title is skipped entirely, so its
// code fields are not filled either.
void TDBData::SetDefaultTitles()
{
    for (TDBCache *cache : Caches()) {
        if (!cache->Title.isEmpty())
            continue;
        TTableProps *props = cache->GetTableProps();
        if (!props && cache->Request() && cache->Request()->DBAccess())
            props = cache->Request()->DBAccess()->FindTableProps(TDBCache::GetDataSetTableName(cache));
        if (!props)
            continue;
        cache->Title = props->GetMultiLabel();
        if (cache->CodeFields.isEmpty())
            cache->CodeFields = props->GetItemDisplayFields();
    }
}

// Makes the main cache and the two requests, all owned by the module. Both LoadDocumentFrom and
// Duplicate call it before they fill the requests; AllCache comes later, in prepareCaches.
void TDBData::createWorkObjects()
{
    TDBAccess *access = dbdata_cpp::sharedAccess();
    MainCache = new TDBCache(this);
    MainCache->setObjectName(QStringLiteral("MainCache"));
    MainCache->Options |= CacheOption(coAutoFormats);
    Request = new TDBRequest(this);
    Request->setObjectName(QStringLiteral("Request"));
    Request->SetDBAccess(access);
    TemplateRequest = new TDBRequest(this);
    TemplateRequest->setObjectName(QStringLiteral("TemplateRequest"));
    TemplateRequest->SetDBAccess(access);
}

void TDBData::LoadDocumentFrom(const QString &name, TDBLookupCore *lookup)
{
    // A filled FileName marks the module as loaded, so a second call does nothing, even with
    // another name.
    if (!FileName.isEmpty())
        return;
    ApplyListSettings = true;
    QString fileName;
    bool fromPrivate = false;
    if (lookup) {
        fileName = DBDataLookupSettingsName()(lookup);
    } else {
        if (name.trimmed().isEmpty())
            RaiseDBKernelError(QStringLiteral("Document name is empty"));
        CheckDocumentName(name);
        const QString shared = KrnEnv().SharedDocsPath + name;
        const QString personal = KrnEnv().PrivateTemplatesPath + name;
        // The shared folder wins when both folders hold a document of this name. A folder whose
        // path is not set is skipped.
        if (!KrnEnv().SharedDocsPath.isEmpty() && IniFileExists(shared)) {
            fileName = shared;
        } else if (!KrnEnv().PrivateTemplatesPath.isEmpty() && IniFileExists(personal)) {
            fileName = personal;
            fromPrivate = true;
        } else {
            RaiseDBKernelError(QStringLiteral("Document does not exist. Files: \r\n") + shared +
                               QStringLiteral("\r\n") + personal);
        }
    }
    // A load that fails leaves the module unloaded (a later call tries
    // again) and frees what it made.
    try {
        // Set before the load because loadFromDefinition and GetDocumentName read it.
        FileName = fileName;
        FromPrivateFolder = fromPrivate;
        if (lookup)
            LookupTable = lookup->SearchTable();
        createWorkObjects();
        if (lookup)
            loadFromLookup(lookup);
        else
            loadFromDefinition(name);
        prepareCaches(name, lookup);
    } catch (...) {
        FileName.clear();
        LookupTable.clear();
        FromPrivateFolder = false;
        // The caches go before the requests they work with. The pointers are then cleared so that
        // nothing refers to the deleted objects when the caller tries again.
        for (QObject *o : {static_cast<QObject *>(AllCache), static_cast<QObject *>(MainCache),
                           static_cast<QObject *>(Request), static_cast<QObject *>(TemplateRequest)})
            delete o;
        AllCache = MainCache = nullptr;
        Request = TemplateRequest = nullptr;
        throw;
    }
}

// Fills the template request from the lookup's search request, or builds a plain one when there is
// none. The table must have metadata in either case.
void TDBData::loadFromLookup(TDBLookupCore *lookup)
{
    TDBAccess *access = dbdata_cpp::sharedAccess();
    if (!access || !access->FindTableProps(LookupTable))
        RaiseDBKernelError(QStringLiteral("Cannot load doc: metadata for table %1 was not found").arg(LookupTable));
    // The lookup's own search source is tried first, then the shared one; either is used only if
    // it has a request.
    TDBCache *source = lookup->SearchSource();
    if (!source || !source->Request())
        source = lookup->FindSharedSearchSource();
    if (source && source->Request()) {
        TemplateRequest->Assign(*source->Request());
        TemplateRequest->SetDBAccess(access);
        return;
    }
    // Without a search request the template selects everything from the table. For GOODS that is
    // "*" with origin GOODS, from GOODS under the alias GOODS, marked as the item that takes the
    // updates.
    ApplyListSettings = false;
    TFromItem *from = TemplateRequest->From().Add();
    from->SetTableName(LookupTable);
    from->SetAlias(LookupTable);
    from->SetUpdates(true);
    TSelectItem *all = TemplateRequest->Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(LookupTable);
}

// Takes the request, report and filters from the storage when it knows the file, and otherwise has
// the query designer load and build them. Reports are cloned and filters copied, so the module
// does not share them with either source.
void TDBData::loadFromDefinition(const QString &name)
{
    IStatReportsDataStorage *storage = GetStatReportsDataStorage();
    if (const TStatReportData *data = storage ? storage->FindData(FileName) : nullptr) {
        if (data->Request)
            TemplateRequest->Assign(*data->Request);
        if (data->Report)
            Report = data->Report->Clone();
        if (data->Filters)
            CopyClientDataSet(data->Filters, TFilters);
    } else {
        IStatQueryDesigner *designer = GetStatQueryDesigner();
        if (!designer)
            RaiseDBKernelError(QStringLiteral("Cannot load document ") + name +
                               QStringLiteral(": statistic query designer not available"));
        // The access is set first and the old definition cleared before the new one is loaded,
        // since validating and building the request work on what the designer holds.
        designer->SetDBAccess(dbdata_cpp::sharedAccess());
        designer->ClearDefinition();
        designer->LoadDefinition(FileName);
        // Each validation shows its own error; the request then stays empty.
        if (designer->ValidateTables() && designer->ValidateFields())
            designer->BuildRequest(TemplateRequest, designer->Filters(), false);
        if (designer->Report())
            Report = designer->Report()->Clone();
        if (designer->Filters())
            CopyClientDataSet(designer->Filters(), TFilters);
    }
    TemplateRequest->SetDBAccess(dbdata_cpp::sharedAccess());
    // When no FROM item is marked for updates, the first one is.
    if (!TemplateRequest->FindUpdatesFromItem() && TemplateRequest->From().Count() > 0)
        TemplateRequest->From().GetItem(0)->SetUpdates(true);
}

// Turns the filled template into working caches: AllCache gets its own copy of the request, and
// MainCache ends up on Request. TemplateRequest must be complete before this is called.
void TDBData::prepareCaches(const QString &name, TDBLookupCore *lookup)
{
    // MainCache works on the template while its properties are prepared, and is moved to Request
    // only afterwards.
    MainCache->SetRequest(TemplateRequest);
    TemplateRequest->AssignTemplate(name);

    AllCache = new TDBCache(this);
    AllCache->setObjectName(QStringLiteral("AllCache"));
    auto *all = new TDBRequest(AllCache);
    all->SetDBAccess(TemplateRequest->DBAccess());
    all->Assign(*TemplateRequest);
    // For a document, the conditions with parameters are switched off in this copy, so AllCache is
    // not limited by them. For a lookup they stay as they are. The template itself is not touched.
    if (!lookup)
        for (TWhereItem *w : dbdata_cpp::paramWhereItems(all))
            w->SetEnabled(false);
    all->ParentPacketRecords = false;
    AllCache->ParentPacketRecords = false;
    AllCache->PacketRecords = 50;
    AllCache->SetRequest(all);
    AllCache->OwnsRequest = true;

    // A module that is wanted only for its request gets the cache options without loading the
    // properties saved under the document name.
    if (RequestOnly)
        PrepareCacheOptions(MainCache);
    else
        LoadCachePropsFrom(MainCache, GetDocumentName());

    // The working request starts as a copy of the template.
    Request->Assign(*TemplateRequest);
    // The copy is made after the properties step, so Request also receives whatever that step
    // changed in the template.
    Request->SetDBAccess(TemplateRequest->DBAccess());
    MainCache->SetRequest(Request);
    if (!MainCache->HasOption(coNoCount))
        takeRowCount();
}

// Counts the rows by compiling the template in count mode and running the text in a separate
// query. MainCache gets the result as its total, and is not opened for it.
void TDBData::takeRowCount()
{
    const QList<TWhereItem *> flagged = dbdata_cpp::paramWhereItems(TemplateRequest);
    QString text;
    {
        for (TWhereItem *w : flagged)
            w->UserFlag = true;
        TemplateRequest->CountOnly = true;
        // Undoes the count mode when the block ends, before the query runs and also if compiling
        // throws. Marking the template as not compiled keeps the count text from being used again
        // as its normal text.
        const auto restore = OnScopeExit([&] {
            TemplateRequest->CountOnly = false;
            TemplateRequest->SetCompiled(false);
            for (TWhereItem *w : flagged)
                w->UserFlag = false;
        });
        text = TemplateRequest->GetCompiledText();
    }
    TLightQuery q;
    q.SetAccess(dbdata_cpp::sharedAccess());
    q.SetSQL(text);
    q.Params().AssignValues(TemplateRequest->Params());
    q.Open();
    // An empty result counts as 0 rows.
    MainCache->SetTotalRecs(q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("CNT"))->AsInteger());
    q.Close();
}

// Makes a second module with the same parent from the request, report and filters of this one,
// without reading the document again. Data rows of the caches are not copied.
TDBData *TDBData::Duplicate()
{
    auto *module = CreateDataModule<TDBData>(parent());
    try {
        module->RequestOnly = true;
        // With the file name set, a later LoadDocumentFrom on the copy returns at once.
        module->FileName = FileName;
        module->createWorkObjects();
        // The saved request is preferred, so the copy starts from the saved state and not from
        // later changes to the template.
        const TDBRequest &source = SavedRequest ? *SavedRequest : *TemplateRequest;
        module->TemplateRequest->Assign(source);
        module->Request->Assign(source);
        if (Report)
            module->Report = Report->Clone();
        CopyClientDataSet(TFilters, module->TFilters);
        module->prepareCaches(QString(), nullptr);
        module->ApplyListSettings = ApplyListSettings;
    } catch (...) {
        delete module;
        throw;
    }
    return module;
}

// The first call saves the template request; every later call puts that saved state back. Only
// TemplateRequest is restored, while Request and the caches keep what they have.
void TDBData::RestoreOrSaveRequest()
{
    if (SavedRequest) {
        TemplateRequest->Assign(*SavedRequest);
        return;
    }
    SavedRequest = std::make_unique<TDBRequest>();
    SavedRequest->SetDBAccess(TemplateRequest->DBAccess());
    SavedRequest->Assign(*TemplateRequest);
}

void TDBData::SyncMemFilters() { CopyClientDataSet(TFilters, TMemFilters); }

// Makes a cache with its own copy of the request and the settings of source. The master is not
// taken over; the caller sets it, as AddLevels does.
TDBCache *TDBData::CopyCache(TDBCache *source)
{
    auto *cache = new TDBCache(this);
    try {
        auto *request = new TDBRequest(cache);
        if (TDBRequest *r = source->Request()) {
            request->SetDBAccess(r->DBAccess());
            request->Assign(*r);
        }
        cache->SetRequest(request);
        cache->OwnsRequest = true;
        cache->MasterFields = source->MasterFields;
        cache->CodeFields = source->CodeFields;
        cache->SetIndexFieldNames(source->IndexFieldNames());
        cache->Title = source->Title;
        cache->Options = source->Options;
        cache->OnGetRecordCode = source->OnGetRecordCode;
        cache->OnOpenLink = source->OnOpenLink;
        cache->OnCreateChildNode = source->OnCreateChildNode;
    } catch (...) {
        delete cache;
        throw;
    }
    return cache;
}

// Repeats a cache and its siblings under itself, count levels deep. With B and C under master A
// and a count of 2, B gets copies B1 and C1, and B1 gets B2 and C2. A count of 0 adds nothing, but
// a master is still required.
void TDBData::AddLevels(TDBCache *cache, int count)
{
    TDBCache *master = cache->Master();
    if (!master)
        RaiseDBKernelError(QStringLiteral("Cannot add levels to ") + cache->Name() + QStringLiteral(": master is nil"));
    // Collected once before any copy is made, so each level copies the original siblings and not
    // the new caches. The cache must belong to this module to be among them, as its copy becomes
    // the next level's master.
    QList<TDBCache *> siblings;
    for (TDBCache *c : Caches())
        if (c->Master() == master)
            siblings << c;
    TDBCache *levelMaster = cache;
    for (int level = 0; level < count; ++level) {
        TDBCache *next = nullptr;
        for (TDBCache *c : siblings) {
            TDBCache *copy = CopyCache(c);
            copy->SetMaster(levelMaster);
            if (c == cache)
                next = copy;
        }
        levelMaster = next;
    }
}

// Creates a document module from its class at run time. The class must be registered with a
// creator and descend from TDBData; a null class is reported as "nil".
TDBData *CreateDataModuleOfClass(TOrvClass Class, QObject *Owner)
{
    const TClassProperties *props = Class ? GetTranslator()->FindProperties(Class->Name()) : nullptr;
    if (!props || !props->Creator || !Class->InheritsFrom(TDBData::ClassInfo()))
        throw Exception(QStringLiteral("'%1' is not a document data module class.")
                            .arg(Class ? Class->Name() : QStringLiteral("nil")));
    QObject *made = props->Creator(Owner);
    // The creator returns a plain QObject, so the real type is checked again, and an object of
    // another type is deleted before the error is raised.
    auto *module = dynamic_cast<TDBData *>(made);
    if (!module) {
        delete made;
        throw Exception(QStringLiteral("'%1' is not a document data module class.").arg(Class->Name()));
    }
    try {
        RunFactoryPhases(module);
    } catch (...) {
        delete module;
        throw;
    }
    return module;
}

void LoadDocumentFor(TDBData *module, TDBLookupCore *lookup, const QString &name)
{
    // A given name wins over the lookup, which is used only when the name is empty.
    module->LoadDocumentFrom(name, name.isEmpty() ? lookup : nullptr);
}

// Loads a document into a temporary module and copies its template into request. The module is
// freed on return, also when loading fails.
void LoadRequestFromDocument(TDBRequest *request, const QString &fileName)
{
    if (fileName.isEmpty())
        RaiseDBKernelError(QStringLiteral("Empty .INI File!"));
    if (!request)
        RaiseDBKernelError(QStringLiteral("Request is Nil!"));
    if (!request->DBAccess())
        request->SetDBAccess(TDBAccess::GetDefaultDBAccess());
    TDBAccess *access = request->DBAccess();
    std::unique_ptr<TDBData> module(CreateDataModule<TDBData>());
    // Must be set before loading, because prepareCaches reads it then.
    module->RequestOnly = true;
    // Only the file name is passed on, so "docs/sales.ini" is looked up as "sales.ini" and the
    // folder given by the caller has no effect.
    module->LoadDocument(dbdata_cpp::fileNamePart(fileName));
    if (!module->Request)
        return;
    request->Assign(*module->TemplateRequest);
    const int lockMode = module->Report ? module->Report->LockMode : 0;
    // Lock mode 1 sets NoLock, 0 sets NoLockUnset, and any other value clears both. A document
    // without a report counts as 0.
    request->NoLock = lockMode == 1;
    request->NoLockUnset = lockMode == 0;
    // The request ends with the access it had before the copy, or with the default one if it had
    // none.
    request->SetDBAccess(access);
}
