/*
 * Keeps the resources, aliases and links met so far in memory and asks a storage only for what is
 * not there yet. A search by code or alias goes from TResources to the list for its class name,
 * then through the last answer, the index for the type and finally askStorage, whose loadRow fills
 * the index that is then read again. Type lists own their resources and resources own their
 * aliases, while the alias lists only index them. The storage class, the access check and the
 * lists themselves are shared by the whole process. Clearing a list frees its resources, so
 * pointers from earlier searches end there.
 */
#include "orv_lib/stat/resources/resources.h"

#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/stat/resources/resrefs.h"
#include "orv_lib/stat/resources/restypes.h"

#include <map>

namespace resources_cpp {

// A static inside a function is made on first use, so code that registers a storage class during
// static initialization finds it ready whatever the order of the source files. accessCheck and
// lists work the same way.
TResourceStorageClass &storageClass()
{
    static TResourceStorageClass c;
    return c;
}

TResourceAccessCheck &accessCheck()
{
    static TResourceAccessCheck c;
    return c;
}

// One list per class name, with the list used last remembered beside it. Last points at an object
// held by Lists and must be reset before that object goes.
struct TLists {
    std::map<QString, std::unique_ptr<TResourceList>> Lists;
    QString LastName;
    TResourceList *Last = nullptr;
};

TLists &lists()
{
    static TLists l;
    return l;
}

// The form in which codes and aliases are indexed: " ab1 " becomes "AB1". Insertions and lookups
// both have to use it, or an entry would not be found again.
QString key(const QString &code) { return code.trimmed().toUpper(); }

bool fieldBool(TDataSet *data, const char *name, bool def = false)
{
    // A missing column and a null value both give the default, so a storage may leave out flags it
    // does not have.
    TField *f = data->FindField(QLatin1String(name));
    return f && !f->IsNull() ? f->AsBoolean() : def;
}

// Unlinks and frees one link held in both directions.
void dropLink(TResourceLinkInfo *link)
{
    // HasExtension is asked first because Extension would create an empty one just to remove
    // nothing from it.
    if (link->Resource && link->Resource->HasExtension())
        link->Resource->Extension().LinksTo.removeAll(link);
    if (link->Other && link->Other->HasExtension())
        link->Other->Extension().LinksFrom.removeAll(link);
    delete link;
}

void removeAliases(TResourceInfo *r)
{
    // A resource without an owner list was never indexed, so only its own aliases are freed.
    TResourceAliasInfoList *aliases = r->OwnerList ? r->OwnerList->List->AliasList(r->Type) : nullptr;
    for (TResourceAliasInfo *a : r->Aliases) {
        // Removes the pair of code and alias, so another resource's alias with the same code stays
        // in the index.
        if (aliases)
            aliases->Items.remove(key(a->Code), a);
        delete a;
    }
    r->Aliases.clear();
}

// The one resource row of data into the registry, with its aliases.
void loadRow(TResourceList &list, TDataSet *data, const QString &code)
{
    // The type comes from the row and not from the search. A row of another type goes into that
    // type's list, and the search that asked for it still finds nothing.
    const int type = GetResType(data->FieldByName(QStringLiteral("RESOURCE_TYPE"))->AsString());
    const QString rowCode = key(data->FieldByName(QStringLiteral("RESOURCE_CODE"))->AsString());
    TResourceInfoList *typeList = list.TypeList(type);
    // A row without a code is entered under the code that was asked for.
    const QString name = rowCode.isEmpty() ? key(code) : rowCode;
    // A resource already in the list is updated in place, so pointers to it stay valid and no
    // second object takes its code.
    TResourceInfo *r = typeList->Find(name);
    if (!r)
        r = new TResourceInfo(typeList, name);
    r->Id = data->FieldByName(QStringLiteral("RESOURCE_ID"))->Value();
    r->Stored = fieldBool(data, "STORED");
    r->System = fieldBool(data, "SYSTEM");
    r->Deleted = fieldBool(data, "DELETED_RESOURCE");
    r->HereDeleted = fieldBool(data, "HERE_DELETED");
    // Without this column an existing StopList value is kept, whereas the flags above fall back to
    // false.
    if (data->FindField(QStringLiteral("STOP_LIST")))
        r->StopList = fieldBool(data, "STOP_LIST");
    // The old aliases go before the new ones are read; otherwise loading a resource again would
    // list them twice.
    removeAliases(r);
    IResourceStorage *storage = list.Storage();
    TDataSet *rows = storage->GetAliases(r);
    if (!rows)
        return;
    // The rows go back to the storage on each way out, also when reading a field throws.
    const auto release = OnScopeExit([&] { storage->ReleaseData(rows); });
    TResourceAliasInfoList *aliases = list.AliasList(type);
    for (rows->First(); !rows->Eof(); rows->Next()) {
        auto *a = new TResourceAliasInfo;
        a->Id = rows->FieldByName(QStringLiteral("RES_ALIAS_ID"))->Value();
        a->Code = key(rows->FieldByName(QStringLiteral("ALIAS_CODE"))->AsString());
        a->MainAlias = fieldBool(rows, "MAIN_ALIAS");
        a->Resource = r;
        r->Aliases.append(a);
        aliases->Items.insert(a->Code, a);
    }
}

// Asks the storage for a key once: the rows found go into the registry.
void askStorage(TResourceList &list, QList<QString> &tried, const QString &code,
                const std::function<TDataSet *(IResourceStorage *)> &find)
{
    const QString k = key(code);
    // Codes that brought no row are remembered, so the storage is not asked for them again until
    // the list is cleared.
    if (tried.contains(k))
        return;
    IResourceStorage *storage = list.Storage();
    // Without a storage the code counts as not found and is remembered in the same way.
    TDataSet *rows = storage ? find(storage) : nullptr;
    if (!rows) {
        tried.append(k);
        return;
    }
    const auto release = OnScopeExit([&] { storage->ReleaseData(rows); });
    rows->First();
    if (rows->Eof()) {
        tried.append(k);
        return;
    }
    // One step past the first row shows whether there is a second. If there is, nothing is loaded
    // and the error is thrown; if not, the data set goes back to its only row.
    rows->Next();
    if (!rows->Eof())
        throw TResourcesError(Format(QStringLiteral("Resource (%s) is not unique"), code));
    rows->First();
    loadRow(list, rows, code);
}

} // namespace resources_cpp

void SetResourceStorageClass(const TResourceStorageClass &StorageClass)
{
    resources_cpp::storageClass() = StorageClass;
}

TResourceStorageClass GetResourceStorageClass() { return resources_cpp::storageClass(); }

void SetResourceAccessCheck(const TResourceAccessCheck &Check) { resources_cpp::accessCheck() = Check; }

// ------------------------------------------------------------- TResourceInfo

TResourceInfo::TResourceInfo(TResourceInfoList *Owner, const QString &Code)
    : Type(Owner ? Owner->Type : 0), Code(resources_cpp::key(Code)), OwnerList(Owner)
{
    // The new resource enters itself under its normalized code, so whoever creates one must not
    // insert it again.
    if (OwnerList)
        OwnerList->Items.insert(this->Code, this);
}

TResourceInfo::~TResourceInfo()
{
    if (ext_) {
        // The loop runs over a copy, since dropLink removes the link from the very list being
        // walked.
        for (TResourceLinkInfo *link : TResourceLinkList(ext_->LinksFrom))
            resources_cpp::dropLink(link);
        for (TResourceLinkInfo *link : TResourceLinkList(ext_->LinksTo))
            resources_cpp::dropLink(link);
        qDeleteAll(ext_->ModuleLinks);
    }
    resources_cpp::removeAliases(this);
    // While the whole list is being cleared, the index and the remembered answers are dealt with
    // in one go by the owner, so the single resource leaves them alone.
    if (OwnerList && !OwnerList->Clearing) {
        OwnerList->Items.remove(Code);
        OwnerList->List->Forget(this);
    }
}

TResourceExtInfo &TResourceInfo::Extension()
{
    // Made only when first needed. Code that just wants to look tests HasExtension first.
    if (!ext_)
        ext_ = std::make_unique<TResourceExtInfo>();
    return *ext_;
}

TResourceInfoList::~TResourceInfoList()
{
    // With Clearing set, the resources do not touch Items or call Forget from their destructors
    // while they are being deleted.
    Clearing = true;
    const QList<TResourceInfo *> items = Items.values();
    Items.clear();
    qDeleteAll(items);
}

TResourceInfo *TResourceInfoList::Find(const QString &Code) const
{
    return Items.value(resources_cpp::key(Code));
}

// ------------------------------------------------------------- TResourceList

TResourceList::TResourceList(const TResourceStorageClass &StorageClass)
{
    // Without a storage class the list has no storage, and searches find only what is already in
    // memory.
    if (StorageClass)
        storage_ = StorageClass();
}

TResourceList::~TResourceList() { Clear(); }

TResourceInfoList *TResourceList::TypeList(int Type)
{
    // The reference to the map entry lets the new list be stored where it was looked up, so the
    // result is never null.
    TResourceInfoList *&l = types_[Type];
    if (!l)
        l = new TResourceInfoList(this, Type);
    return l;
}

TResourceAliasInfoList *TResourceList::AliasList(int Type)
{
    TResourceAliasInfoList *&l = aliases_[Type];
    if (!l)
        l = new TResourceAliasInfoList(Type);
    return l;
}

// Frees everything held, in an order that matters: indexes emptied, type lists marked, links
// freed, resources deleted, and alias lists last.
void TResourceList::Clear()
{
    if (storage_)
        storage_->Reset();
    // The aliases go with their resources; the alias lists only index them.
    for (TResourceAliasInfoList *l : std::as_const(aliases_))
        l->Items.clear();
    for (TResourceInfoList *l : std::as_const(types_))
        l->Clearing = true;
    for (TResourceInfoList *l : std::as_const(types_))
        for (TResourceInfo *r : std::as_const(l->Items))
            if (r->HasExtension()) {
                // A link stands in the LinksTo of one resource and the LinksFrom of another.
                // Deleting it only through LinksTo frees it once, and emptying both lists leaves
                // nothing for the resource destructors to drop.
                qDeleteAll(r->Extension().LinksTo);
                r->Extension().LinksTo.clear();
                r->Extension().LinksFrom.clear();
            }
    // The resources go before the alias lists, because the destructor of each resource still looks
    // up the alias list of its type.
    qDeleteAll(types_);
    types_.clear();
    qDeleteAll(aliases_);
    aliases_.clear();
    // The remembered answers hold plain pointers to resources that have just been freed.
    ResByCode = ResByAlias = AliasByCode = TCacheEntry();
    LinksLoaded = false;
}

// Called as a single resource is destroyed, so that no remembered answer still points at it.
void TResourceList::Forget(TResourceInfo *Resource)
{
    for (TCacheEntry *e : {&ResByCode, &ResByAlias, &AliasByCode})
        if (e->Resource == Resource)
            *e = TCacheEntry();
}

// ---------------------------------------------------------------- TResources

TResourceList &TResources::List() const
{
    // Objects with the same ClassName share one list. The storage class is asked for only when the
    // list is made, so a later change does not reach a list that already exists.
    resources_cpp::TLists &all = resources_cpp::lists();
    const QString name = ClassName();
    if (all.Last && all.LastName == name)
        return *all.Last;
    std::unique_ptr<TResourceList> &l = all.Lists[name];
    if (!l)
        l = std::make_unique<TResourceList>(GetStorageClass());
    all.Last = l.get();
    all.LastName = name;
    return *l;
}

void TResources::GetResourceOwnerPrefix(int Kind, QString &Prefix) const
{
    IResourceStorage *storage = GetResourceStorage();
    if (!storage)
        throw TResourcesError(QStringLiteral("No resource storage is registered."));
    storage->GetCodePrefix(Kind, Prefix);
}

TResourceInfo *TResources::FindResourceByCode(int Type, const QString &Code) const
{
    const QString code = Code.trimmed();
    if (code.isEmpty())
        return nullptr;
    TResourceList &list = List();
    // The last answer is compared with the trimmed text as typed. Searching for ab1 and then AB1
    // misses here but still meets the same entry in the index. A null answer is remembered as
    // well.
    if (list.ResByCode.Type == Type && list.ResByCode.Key == code)
        return list.ResByCode.Resource;
    TResourceInfoList *typeList = list.TypeList(Type);
    TResourceInfo *r = typeList->Find(code);
    if (!r) {
        resources_cpp::askStorage(list, typeList->Tried, code,
                                  [&](IResourceStorage *s) { return s->FindByCode(Type, code); });
        // askStorage returns nothing itself: it only fills the index, so the index is read a
        // second time.
        r = typeList->Find(code);
    }
    list.ResByCode = {Type, code, r};
    return r;
}

TResourceInfo *TResources::FindResourceByAlias(int Type, const QString &Alias) const
{
    const QString alias = Alias.trimmed();
    if (alias.isEmpty())
        return nullptr;
    TResourceList &list = List();
    if (list.ResByAlias.Type == Type && list.ResByAlias.Key == alias)
        return list.ResByAlias.Resource;
    TResourceAliasInfoList *aliases = list.AliasList(Type);
    // If several loaded resources share the alias, value gives the one entered last.
    TResourceAliasInfo *a = aliases->Items.value(resources_cpp::key(alias));
    if (!a) {
        resources_cpp::askStorage(list, aliases->Tried, alias,
                                  [&](IResourceStorage *s) { return s->FindByAlias(Type, alias); });
        a = aliases->Items.value(resources_cpp::key(alias));
    }
    TResourceInfo *r = a ? a->Resource : nullptr;
    list.ResByAlias = {Type, alias, r};
    return r;
}

void TResources::ResolveResourceRef(int, const QString &Text, QString &Result) const
{
    int type = 0;
    QString name;
    // The type found in the reference is not passed on. Text that is blank or does not parse is
    // returned unchanged.
    if (!Text.trimmed().isEmpty() && ParseResourceRef(Text, type, name))
        Result = name;
    else
        Result = Text;
}

void TResources::ResolveLinkedCode(const IParentResourceLinkPtr &, int, const QString &Name, QString &Result) const
{
    Result = Name;
}

IParentResourceLinkPtr TResources::CreateParentResourceLink(int Type, const QString &Code, int LinkKind,
                                                            const QString &Argument) const
{
    return std::make_shared<TParentResourceLink>(Type, Code, LinkKind, Argument, false);
}

// Differs from CreateParentResourceLink only in the last argument, which marks the link as one to
// an owner.
IParentResourceLinkPtr TResources::CreateOwnerResourceLink(int Type, const QString &Code, int LinkKind,
                                                           const QString &Argument) const
{
    return std::make_shared<TParentResourceLink>(Type, Code, LinkKind, Argument, true);
}

// Does nothing unless the resource is found, has an Id that is neither invalid nor null, and a
// storage exists. The links pointing at the resource are dropped from memory, while the object
// stays in its list, so pointers to it keep working.
void TResources::DeleteResource(int Type, const QString &Code) const
{
    TResourceInfo *r = FindResourceByCode(Type, Code);
    IResourceStorage *storage = GetResourceStorage();
    if (!r || !r->Id.isValid() || r->Id.isNull() || !storage)
        return;
    storage->DeleteResource(r->Id);
    if (r->HasExtension())
        for (TResourceLinkInfo *link : TResourceLinkList(r->Extension().LinksFrom))
            resources_cpp::dropLink(link);
}

// The link runs from the resource to its master, so it is looked for in the LinksTo of the
// resource. Both need a stored Id, since the storage knows the link by that pair.
void TResources::DeleteResourceLink(int MasterType, const QString &MasterCode, int Type, const QString &Code) const
{
    TResourceInfo *master = FindResourceByCode(MasterType, MasterCode);
    TResourceInfo *r = FindResourceByCode(Type, Code);
    IResourceStorage *storage = GetResourceStorage();
    if (!master || !r || !storage || master->Id.isNull() || r->Id.isNull() || !master->Id.isValid()
        || !r->Id.isValid())
        return;
    storage->DeleteLink(r->Id, master->Id);
    if (r->HasExtension())
        for (TResourceLinkInfo *link : TResourceLinkList(r->Extension().LinksTo))
            if (link->Other == master)
                resources_cpp::dropLink(link);
}

bool TResources::CheckResourceAccess(TResourceInfo *Resource, QString &Message) const
{
    // Emptied first, so the caller does not read the message of an earlier check. Without a
    // registered check, or without a resource, access is granted.
    Message.clear();
    const TResourceAccessCheck &check = resources_cpp::accessCheck();
    return check && Resource ? check(Resource, Message) : true;
}

TResourceInfo *TResources::RegisterResourceLink(const IParentResourceLinkPtr &, int, const QString &, bool) const
{
    return nullptr;
}

void TResources::MarkResourceStored(int, const QString &) const {}
void TResources::RenameResource(int, const QString &, const QString &) const {}
void TResources::DeleteResourceByCode(int, const QString &, bool) const {}
void TResources::LoadResourceLinks(TResourceInfo *) const {}
void TResources::NotifyResourceChanged(TResourceInfo *) const {}

const TResources &Resources()
{
    static const TResources owner;
    return owner;
}

void FreeResourceLists()
{
    resources_cpp::TLists &all = resources_cpp::lists();
    // Reset before the lists are freed; otherwise the next List call for the same class name would
    // return a freed list. After this call that name gets a new list with newly made storage.
    all.Last = nullptr;
    all.LastName.clear();
    all.Lists.clear();
}
