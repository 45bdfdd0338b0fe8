// The data module of the folders beside a document chooser.
#include "orv_lib/proto/lists/folderstreedata.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"

namespace folderstreedata_cpp {

// A link whose two ends are the same table, that is, a hierarchy inside one table.
bool isSelfLink(const TLinkInfo *link)
{
    return link->Parent.compare(link->Child, Qt::CaseInsensitive) == 0;
}

// Every folder of a level in one go: a tree shows the rows its level has.
void loadWhole(TDBCache *cache)
{
    // The setting is made on the cache and on its request alike, so the two agree. A cache without
    // a request gets only its own half.
    cache->ParentPacketRecords = false;
    cache->PacketRecords = -1;
    if (TDBRequest *r = cache->Request()) {
        r->ParentPacketRecords = false;
        r->PacketRecords = -1;
    }
}

// The target must already have a request, since it is filled in place and not replaced. Packet
// settings are set again after Assign, because the source request may have been set up to load in
// portions.
void copyRequest(TDBCache *target, const TDBRequest &source, TDBAccess *fallback)
{
    target->Request()->Assign(source);
    target->Request()->SetDBAccess(source.DBAccess() ? source.DBAccess() : fallback);
    loadWhole(target);
}

} // namespace folderstreedata_cpp

IFoldersTreeChooser *&CurrentFoldersChooser()
{
    // The reference lets the code that makes the module set and later clear the chooser. A module
    // reads it once, in its constructor.
    static IFoldersTreeChooser *chooser = nullptr;
    return chooser;
}

QString &FoldersTreeTableName()
{
    static QString name;
    return name;
}

QString FoldersTreeParentField(TDBAccess *Access, const QString &TableName)
{
    TTableProps *t = Access ? Access->FindTableProps(TableName) : nullptr;
    if (!t)
        return QString();
    // Keeps the first self link's field as a fallback while the search goes on for a marked one.
    // With self links on A (unmarked) and B (marked) the result is B; with neither marked it is A.
    QString first;
    for (TLinkInfo *l : t->ParentLinks.Items()) {
        if (!folderstreedata_cpp::isSelfLink(l) || l->Child.compare(TableName, Qt::CaseInsensitive) != 0)
            continue;
        if (l->IsFoldersTree())
            return l->RefFields.trimmed();
        if (first.isEmpty())
            first = l->RefFields.trimmed();
    }
    return first;
}

// Takes the chooser and the table name from the two shared variables, so both must be set before
// the module is created. Later changes to them don't reach this module.
TDBFoldersTreeData::TDBFoldersTreeData(QObject *Owner)
    : TDBData(Owner), chooser_(CurrentFoldersChooser()), tableName_(FoldersTreeTableName())
{
    setObjectName(QStringLiteral("DBFoldersTreeData"));
}

TDBAccess *TDBFoldersTreeData::access() const
{
    // The document request's access comes first, so that folders are read through the same
    // connection as the documents.
    TDBRequest *r = chooser_ ? chooser_->DocumentRequest() : nullptr;
    return r && r->DBAccess() ? r->DBAccess() : TDBAccess::GetDefaultDBAccess();
}

void TDBFoldersTreeData::FormCreate()
{
    // Without an access or without properties for the table no level is made, and only the
    // inherited step runs.
    TDBAccess *a = access();
    if (TTableProps *t = a ? a->FindTableProps(tableName_) : nullptr)
        for (TLinkInfo *l : t->ParentLinks.Items())
            if (l->IsFoldersTree() && l->Child.compare(tableName_, Qt::CaseInsensitive) == 0)
                AddFolderLevel(l);
    // The titles and code fields of the levels from the metadata.
    TDBData::FormCreate();
}

// A level cache over one table: "from <Table> <Table>", its records under
// their master's record without a level node.
TDBCache *TDBFoldersTreeData::newLevel(const QString &Table)
{
    auto *cache = new TDBCache(this);
    cache->setObjectName(QStringLiteral("FoldersLevel%1").arg(GetCacheCount()));
    auto *r = new TDBRequest(cache);
    r->SetDBAccess(access());
    TFromItem *from = r->From().Add();
    from->SetTableName(Table);
    from->SetAlias(Table);
    from->SetUpdates(true);
    cache->SetRequest(r);
    // The cache is told that the request belongs to it, as the request was made for this level
    // alone.
    cache->OwnsRequest = true;
    cache->Options |= CacheOption(coSkipTreeNodesHeader);
    folderstreedata_cpp::loadWhole(cache);
    return cache;
}

// Makes the root for one link and, for a self link, the chain of details under it. The order of
// steps matters: the detail copies the root's request before the root gets its own conditions.
void TDBFoldersTreeData::AddFolderLevel(TLinkInfo *Link)
{
    if (!Link)
        return;
    TDBCache *root = newLevel(Link->Parent);
    // Registered before the early return, so that FindReferenceField knows the roots of both
    // kinds.
    roots_ << qMakePair(root, Link->RefFields.trimmed());
    if (!folderstreedata_cpp::isSelfLink(Link))
        return;
    // The documents' own hierarchy.
    TDBCache *detail = newLevel(Link->Parent);
    detail->SetMaster(root);
    // Without a parent field the levels keep their plain table requests and the detail gets no
    // MasterFields.
    const QString parent = FoldersTreeParentField(access(), tableName_);
    if (!parent.isEmpty()) {
        TDBRequest *rootRequest = root->Request();
        if (TDBRequest *documents = chooser_ ? chooser_->DocumentRequest() : nullptr)
            folderstreedata_cpp::copyRequest(root, *documents, access());
        rootRequest->ConvertParamsIntoVarsState = gfsOff;
        // Copied before the "is" condition is added below. Copied afterwards, the detail would
        // also be limited to top rows and would show no children.
        folderstreedata_cpp::copyRequest(detail, *rootRequest, access());
        // The top rows: the parameter stays null.
        TWhereItem *top = rootRequest->Where().Add();
        top->SetText(GetRequestFieldSQL(rootRequest, parent) + QStringLiteral(" is ") + SqlParamMarker(parent));
        if (chooser_)
            chooser_->CreateFoldersTreeRoot(rootRequest);
        // The dependent condition goes to the root only; the detail's request was copied earlier
        // and doesn't have it.
        const QString dependent = chooser_ ? chooser_->DependentCondition(rootRequest) : QString();
        if (!dependent.trimmed().isEmpty())
            rootRequest->Where().Add()->SetText(dependent);
        // Ties each detail row to its master through the parent field.
        detail->MasterFields = parent;
    }
    // Runs before AddLevels, so that what an override changes on the detail is there when the
    // copies are made.
    FolderLevelHook(detail);
    AddLevels(detail, RepeatedLevels);
}

// Climbs from the cache to its topmost master and looks that up among the registered roots, so a
// cache at any depth of a hierarchy gives the field of its root. FieldName is set only when a root
// matches; a null Cache ends in the error too.
void TDBFoldersTreeData::FindReferenceField(TDBCache *Cache, QString &FieldName) const
{
    TDBCache *top = Cache;
    while (top && top->Master())
        top = top->Master();
    for (const auto &[root, field] : roots_)
        if (root == top) {
            FieldName = field;
            return;
        }
    RaiseDBKernelError(QStringLiteral("FoldersTreeData error: ") +
                       QStringLiteral(" reference field for specified cache was not found."));
}

void InstallFoldersTreeData() { RegisterComponentClass<TDBFoldersTreeData>(); }
