/*
 * Hosts a batch behind windows that are not shown and keeps a process-wide list of cached
 * containers. The window library fills BatchContainerParts first, because the container
 * constructor reads the makers from it just once. Code that loads a batch hands it over through
 * SetLoadedBatch, and until then GetBatchReport raises an error. Registered containers belong to
 * the registry, and saving a report file sends its name through InvalidateCachedBatches, which
 * drops the containers using that file or marks them stale.
 */
#include "orv_lib/stat/batch/batchcontainers.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"

#include <QtCore/QDir>

namespace batchcontainers_cpp {

// The registry: made on first use, owning its containers.
struct TRegistry {
    QList<TCachedBatchReportContainer *> Items;
    ~TRegistry()
    {
        for (TCachedBatchReportContainer *c : Items)
            delete c;
    }
};

// Held through a pointer so that "no registry" is a state of its own: lookups then return at once
// without making one, and FreeCachedBatches can drop it while a later registration starts a new
// one.
std::unique_ptr<TRegistry> &registry()
{
    static std::unique_ptr<TRegistry> r;
    return r;
}

QString normalized(const QString &fileName)
{
    return fileName.isEmpty() ? QString() : QDir::cleanPath(orvwin::LocalPath(fileName));
}

bool containsFile(TCustomBatchReportContainer *c, const QString &target)
{
    if (!c->Loaded())
        return false;
    TBatchReport *b = c->GetBatchReport();
    // An empty name never matches, so a node without a file cannot be hit by an empty target.
    const auto same = [&](const QString &name) {
        return !name.isEmpty() && normalized(name).compare(target, Qt::CaseInsensitive) == 0;
    };
    if (b->GetQuery()->Header && same(GetFullFileName(*b->GetStatReport())))
        return true;
    for (TBatchReportNode *n : b->Nodes())
        if (same(n->FullFileName()))
            return true;
    return false;
}

} // namespace batchcontainers_cpp

TBatchContainerParts &BatchContainerParts()
{
    static TBatchContainerParts parts;
    return parts;
}

TCustomBatchReportContainer::TCustomBatchReportContainer(QObject *Owner) : TComponent(Owner)
{
    const TBatchContainerParts &parts = BatchContainerParts();
    if (parts.MakeEditor) {
        editor_ = parts.MakeEditor();
        if (editor_) {
            // The editor may be destroyed by other code. The container then forgets the batch, so
            // Loaded() turns false, and is marked stale.
            connect(editor_, &QObject::destroyed, this, [this] {
                loaded_.clear();
                Stale = true;
            });
        }
    }
    paramForm_ = MakeBatchParamForm();
    if (paramForm_) {
        QPointer<TCustomBatchReportContainer> self(this);
        paramForm_->OnApplied = [self](TDBRequest *request, int value) {
            if (self && self->OnRequest)
                self->OnRequest(request, value);
        };
    }
    if (parts.MakeFilterWindow)
        filter_ = parts.MakeFilterWindow();
}

TCustomBatchReportContainer::~TCustomBatchReportContainer()
{
    loaded_.clear();
    delete filter_.data();
    paramForm_.reset();
    if (editor_) {
        // Disconnected before the delete, so the destroyed handler does not run on a container
        // that is itself being torn down.
        editor_->disconnect(this);
        delete editor_.data();
    }
}

void TCustomBatchReportContainer::SetLoadedBatch(TBatchReport *Batch) { loaded_ = Batch; }

TBatchReport *TCustomBatchReportContainer::GetBatchReport() const
{
    if (!loaded_)
        RaiseDBKernelError(QStringLiteral("Cannot access BatchReport - report was not loaded properlly."));
    return loaded_;
}

void TCachedBatchReportContainer::ConfigureCaches()
{
    if (!Loaded())
        return;
    for (TBatchReportNode *n : GetBatchReport()->Nodes()) {
        TDBCache *c = n->Cache();
        if (!c)
            continue;
        c->ParentPacketRecords = !KeepData;
        if (KeepData)
            c->PacketRecords = 0;
    }
}

void RegisterCachedBatch(TCachedBatchReportContainer *Container)
{
    auto &r = batchcontainers_cpp::registry();
    if (!r)
        r = std::make_unique<batchcontainers_cpp::TRegistry>();
    if (Container && !r->Items.contains(Container))
        r->Items << Container;
}

QList<TCachedBatchReportContainer *> CachedBatches()
{
    const auto &r = batchcontainers_cpp::registry();
    return r ? r->Items : QList<TCachedBatchReportContainer *>();
}

std::function<bool(TCustomBatchReportContainer *Container)> &BatchHeldByViewHook()
{
    static std::function<bool(TCustomBatchReportContainer *)> hook;
    return hook;
}

void InvalidateCachedBatches(const QString &FileName)
{
    using namespace batchcontainers_cpp;
    const auto &r = registry();
    if (!r)
        return;
    const QString target = normalized(FileName);
    // Walks backwards because removeAt shifts the later items down: removing index 1 of 3 moves
    // item 2 to index 1, and that one was already checked.
    for (qsizetype i = r->Items.size() - 1; i >= 0; --i) {
        TCachedBatchReportContainer *c = r->Items[i];
        if (!containsFile(c, target))
            continue;
        const auto &held = BatchHeldByViewHook();
        if (held && held(c)) {
            c->Stale = true;
            continue;
        }
        // Taken off the list before the delete, otherwise the registry's destructor would free it
        // a second time.
        r->Items.removeAt(i);
        delete c;
    }
}

void FreeCachedBatches() { batchcontainers_cpp::registry().reset(); }
