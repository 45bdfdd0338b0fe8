// The batch tree, its nodes' reports, renaming and the batch's sections
// of its definition file.
#include "orv_lib/stat/batch/batchreport.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/stat/batch/batchgen.h"
#include "orv_lib/stat/batch/batchtree.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/drilldown/drilldownprocessor.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/models/modelwalkers.h"
#include "orv_lib/stat/params/filterrows.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QPointer>

#include <algorithm>

namespace batchreport_cpp {

// The function-local static is built on first use, so registering a maker does not depend on the
// order in which other statics are initialized.
TBatchParamFormMaker &formMaker()
{
    static TBatchParamFormMaker maker;
    return maker;
}

QString str(const char *text) { return QString::fromLatin1(text); }

// The prefix of a node's link-filter sections.
QString paramPrefix(const QString &key) { return key + QLatin1Char(' '); }

// A batch item's file must be a plain name in the batch item folder, with
// a name before its extension (the node's report is that name).
bool isPlainFileName(const QString &name)
{
    // Stripping the extension first refuses a name such as ".ini", which would leave the report
    // nameless. The test for ".." looks anywhere in the name, so "a..b.ini" is refused too.
    if (ChangeFileExt(name, QString()).trimmed().isEmpty() || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char(':')) || name.contains(QStringLiteral("..")))
        return false;
    return !QDir::isAbsolutePath(name);
}

// The section of the batch's model files that keys result models by node
// caption.
const char *const modelSection = "Batch Report Models";

class TModelWalker : public TReportModelFilesWalker
{
protected:
    // Empty because the work is done by the handler that moveModelEntry passes to WalkWithHandler.
    void FileFound() override {}
};

void moveModelEntry(const TStatReport &batch, const QString &from, const QString &to)
{
    // A shared batch has its models looked up in both scopes; removing duplicates keeps a folder
    // that serves both from being walked twice.
    QStringList folders;
    if (batch.Shared)
        folders << GetModelFolderFor(batch, true);
    folders << GetModelFolderFor(batch, false);
    folders.removeDuplicates();
    const QString section = str(modelSection);
    for (const QString &folder : folders) {
        TModelWalker walker;
        walker.WalkWithHandler(folder, GetFileName(batch), [&](const QString &file) {
            TIniFileFake ini(file);
            if (!ini.ValueExists(section, from))
                return;
            // The value is read before its key goes. Deleting before writing also matters if the
            // file treats both captions as one key, as the new entry would otherwise be removed
            // again.
            const QString value = ini.ReadString(section, from, QString());
            ini.DeleteKey(section, from);
            ini.WriteString(section, to, value);
        }, 0);
    }
}

} // namespace batchreport_cpp

void SetBatchParamFormMaker(const TBatchParamFormMaker &Maker) { batchreport_cpp::formMaker() = Maker; }

std::unique_ptr<IBatchParamForm> MakeBatchParamForm()
{
    const TBatchParamFormMaker &maker = batchreport_cpp::formMaker();
    // Calling an empty std::function would throw, so a missing maker is turned into nullptr here.
    return maker ? maker() : nullptr;
}

TBatchDialogs &BatchDialogs()
{
    static TBatchDialogs dialogs;
    return dialogs;
}

TfStatQuery *GetBatchNodeHolder()
{
    static QPointer<TfStatQuery> holder;
    // The application object owns the holder and may delete it; the QPointer then reads as null
    // instead of dangling.
    if (!holder) {
        holder = new TfStatQuery(QCoreApplication::instance());
        holder->setObjectName(QStringLiteral("fStatQueryBatchNode"));
    }
    return holder;
}

// ============================================================== the node

TBatchReportNode::TBatchReportNode(TBatchReport *Batch) : batch_(Batch) {}

TBatchReportNode::~TBatchReportNode()
{
    // The children go first, while the data of this node, which they can reach through parent_,
    // still exists.
    children_.clear();
    CloseData();
}

TBatchReportNode *TBatchReportNode::GetChild(int Index) const
{
    return Index >= 0 && Index < GetChildCount() ? children_[size_t(Index)].get() : nullptr;
}

int TBatchReportNode::SiblingIndex() const
{
    const auto &list = parent_ ? parent_->children_ : batch_->roots_;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this)
            return int(i);
    // Reached by a detached node: its parent_ is null, so it is searched for among the roots and
    // not found.
    return -1;
}

TBatchReportNode *TBatchReportNode::GetNextSibling() const
{
    const auto &list = parent_ ? parent_->children_ : batch_->roots_;
    const size_t next = size_t(SiblingIndex() + 1);
    return next < list.size() ? list[next].get() : nullptr;
}

int TBatchReportNode::GetLevel() const
{
    int level = 0;
    for (const TBatchReportNode *n = parent_; n; n = n->parent_)
        ++level;
    return level;
}

// Builds the full node list on each call, so the cost grows with the tree, and the result holds
// only until the tree changes.
int TBatchReportNode::GetAbsoluteIndex() const { return int(batch_->Nodes().indexOf(const_cast<TBatchReportNode *>(this))); }

QString TBatchReportNode::TreeKey() const
{
    // Computed from the current positions up to the root, so a key kept across a move or a
    // deletion may name another node.
    return parent_ ? BatchChildKey(parent_->TreeKey(), SiblingIndex()) : BatchRootKey(SiblingIndex());
}

void TBatchReportNode::LoadReportHeader(const QString &BatchName, const QString &ReportName, int Kind, bool Locked,
                                        bool Shared, qint32 Group, const QString &Caption)
{
    header_ = CreateStatReport(ReportName, Caption, Kind, Locked, Shared, Group);
    header_->ItemFolder = BatchName;
}

QString TBatchReportNode::Caption() const { return header_ ? header_->Title : QString(); }

QString TBatchReportNode::ReportFileName() const { return header_ ? GetFileName(*header_) : QString(); }

QString TBatchReportNode::FullFileName() const { return header_ ? GetFullFileName(*header_) : QString(); }

QList<IExportBatchNode *> TBatchReportNode::ChildNodes()
{
    QList<IExportBatchNode *> out;
    for (const auto &c : children_)
        out << c.get();
    return out;
}

void TBatchReportNode::Rename(const QString &NewCaption)
{
    const QString old = Caption();
    if (old == NewCaption || !header_)
        return;
    // Descendants level by level: children first, then their children.
    QList<TBatchReportNode *> level;
    for (const auto &c : children_)
        level << c.get();
    // The trailing dot limits the match to whole captions: renaming "Sales" changes "Sales.ID" but
    // not "SalesTotal".
    const QString prefix = old + QLatin1Char('.');
    while (!level.isEmpty()) {
        QList<TBatchReportNode *> next;
        for (TBatchReportNode *n : level) {
            // Find gives a pointer into the node's own state, so the lines are edited in place.
            if (QStringList *params = n->ParamState.Find(QStringLiteral("PARAMS"))) {
                for (QString &line : *params) {
                    const qsizetype eq = line.indexOf(QLatin1Char('='));
                    if (eq < 0)
                        continue;
                    const QString value = line.mid(eq + 1);
                    // For "Sales" renamed to "Orders", "P1=Sales.ID" keeps "P1=", takes "Orders"
                    // and appends ".ID", the rest of the value after the old caption. The
                    // comparison is case-sensitive.
                    if (value == old || value.startsWith(prefix))
                        line = line.left(eq + 1) + NewCaption + value.mid(old.size());
                }
            }
            for (const auto &c : n->children_)
                next << c.get();
        }
        level = next;
    }
    header_->Title = NewCaption;
    // Keeps the caption the model files still use. Renaming A to B to C leaves A here, and going
    // back to A clears it, so the next save has no entry to move.
    if (SavedCaption.isEmpty())
        SavedCaption = old;
    else if (NewCaption == SavedCaption)
        SavedCaption.clear();
}

void TBatchReportNode::DataSetExported(TCustomExporter *, TDataSet *DataSet)
{
    if (DataSet)
        DataSet->Close();
}

TDataSet *TBatchReportNode::NodeDataSet() { return cache_.get(); }

// ============================================================= the batch

TBatchReport::TBatchReport(QObject *Owner)
    : TComponent(Owner), pageSetup_(std::make_unique<TBatchReportPageInfo>())
{
}

TBatchReport::~TBatchReport()
{
    // A dialog the open-reports list holds no longer reaches the batch.
    if (runDialog_)
        runDialog_->OnGone = nullptr;
    // Left to the compiler, the form would be destroyed after the nodes, as it is declared before
    // roots_. Here it goes first, and the nodes go while the other members of the batch they point
    // to are still alive.
    ParamForm.reset();
    roots_.clear();
}

int TBatchReport::GetNodeCount() { return NodeCount(); }

int TBatchReport::NodeCount() const { return int(Nodes().size()); }

QList<TBatchReportNode *> TBatchReport::Nodes() const
{
    QList<TBatchReportNode *> out;
    // A std::function because the lambda calls itself. Adding the node before its children gives
    // the top-down order on which absolute indexes rest.
    std::function<void(TBatchReportNode *)> walk = [&](TBatchReportNode *n) {
        out << n;
        for (const auto &c : n->children_)
            walk(c.get());
    };
    for (const auto &r : roots_)
        walk(r.get());
    return out;
}

TBatchReportNode *TBatchReport::GetNode(int Index) const
{
    const QList<TBatchReportNode *> nodes = Nodes();
    return Index >= 0 && Index < nodes.size() ? nodes[Index] : nullptr;
}

TBatchReportNode *TBatchReport::GetRoot(int Index) const
{
    return Index >= 0 && Index < RootCount() ? roots_[size_t(Index)].get() : nullptr;
}

TBatchReportNode *TBatchReport::AddNode(TBatchReportNode *Parent)
{
    auto node = std::make_unique<TBatchReportNode>(this);
    node->parent_ = Parent;
    // Taken before the move, which leaves the unique_ptr empty.
    TBatchReportNode *n = node.get();
    (Parent ? Parent->children_ : roots_).push_back(std::move(node));
    return n;
}

void TBatchReport::DeleteNode(TBatchReportNode *Node)
{
    if (!Node || Node->batch_ != this)
        return;
    auto &list = Node->parent_ ? Node->parent_->children_ : roots_;
    const auto it = std::find_if(list.begin(), list.end(), [Node](const auto &p) { return p.get() == Node; });
    // Erasing the owning pointer destroys the node and everything below it, so pointers to them
    // must not be used afterwards.
    if (it != list.end())
        list.erase(it);
}

void TBatchReport::ClearTree() { roots_.clear(); }

TfStatQuery *TBatchReport::GetQuery()
{
    if (!query_) {
        // The batch owns the holder as its Qt parent. DBAccess is passed on only at this moment,
        // so it has to be set before the first call that comes here, including one through
        // GetStatReport.
        query_ = new TfStatQuery(this);
        query_->setObjectName(QStringLiteral("BatchQuery"));
        if (DBAccess)
            query_->SetDBAccess(DBAccess);
    }
    return query_;
}

TStatReport *TBatchReport::GetStatReport() { return GetQuery()->GetStatReport(); }

// Tests that the first root has a cache object, not that the cache holds rows.
bool TBatchReport::HasData() const { return !roots_.empty() && roots_.front()->Cache(); }

void TBatchReport::PrepareNodes(bool KeepRoots)
{
    for (const auto &r : roots_)
        r->Prepare(KeepRoots);
}

void TBatchReport::LoadData()
{
    if (!HasData())
        return;
    std::shared_ptr<IProgressBarIndicator> wait;
    // The maker may be empty, and then no window is shown. The shared pointer holds the indicator
    // until the function is left, also by an exception.
    if (const TStatWaitWindowMaker &maker = TStatFilterRows::WaitWindowMaker())
        wait = maker(QStringLiteral("Loading data..."));
    PrepareNodes(true);
    for (const auto &r : roots_) {
        // Export settings are read for the whole subtree first, because the root's LoadData below
        // also loads the nodes under it.
        std::function<void(TBatchReportNode *)> settings = [&](TBatchReportNode *n) {
            n->ReadExportSettings();
            for (const auto &c : n->children_)
                settings(c.get());
        };
        settings(r.get());
        r->LoadData();
    }
}

void TBatchReport::RenameNodeModels()
{
    for (TBatchReportNode *n : Nodes()) {
        if (!n->SavedCaption.isEmpty() && n->SavedCaption != n->Caption())
            batchreport_cpp::moveModelEntry(*GetStatReport(), n->SavedCaption, n->Caption());
        // Cleared for unchanged nodes as well, so renames after this save are measured from the
        // caption just saved.
        n->SavedCaption.clear();
    }
}

QString TBatchReport::GetReportTitle(bool DoNotActivate)
{
    return DoNotActivate ? QString() : GetFileName(*GetStatReport()) + QStringLiteral(" [B]");
}

std::unique_ptr<IBatchParamForm> TBatchReport::CreateBatchParamForm(TBatchReportNode *Node)
{
    std::unique_ptr<IBatchParamForm> form = MakeBatchParamForm();
    if (!form)
        throw EStatBatchError(QStringLiteral("The statistic parameter form is not available."));
    // The form may outlive the batch; the QPointer then turns both hooks into no-ops. Node is
    // captured as a bare pointer, so it must live as long as the form can open.
    QPointer<TBatchReport> self(this);
    form->OnApplied = [self](TDBRequest *request, int value) {
        if (self && self->OnPrepareRequest)
            self->OnPrepareRequest(request, value);
    };
    // A node's form opens with its own report file; the batch's with node 0's.
    form->OnBeforeOpen = [self, Node](TDBRequest *request) {
        if (!self || !self->OnBeforeOpenRequest)
            return;
        // Node 0 is looked up when the form opens, not when it is made, so the batch's form
        // follows a change of the first root.
        const TBatchReportNode *n = Node ? Node : self->GetNode(0);
        self->OnBeforeOpenRequest(request, n ? n->ReportFileName() : QString());
    };
    return form;
}

// ------------------------------------------------------------ file steps

void TBatchReport::loadNode(TIniFileFake &Ini, const TBatchTreeStorage &Tree, const QString &Key,
                            TBatchReportNode *Parent)
{
    using namespace batchreport_cpp;
    // An unknown or invalid key is skipped along with its children, and loading goes on with the
    // next sibling.
    const TBatchTreeItemDescr d = Tree.FindItem(Key);
    if (!d.Valid)
        return;
    if (!isPlainFileName(d.ReportFile))
        throw EStatBatchError(QStringLiteral("The batch item \"%1\" names the report file \"%2\", which is not a file "
                                             "of the batch item folder.")
                                  .arg(Key, d.ReportFile));
    TBatchReportNode *node = AddNode(Parent);
    // The report takes the file name without its extension, so "Sales.ini" loads as "Sales"; the
    // batch's name becomes its item folder.
    node->LoadReportHeader(GetStatReport()->Name, ChangeFileExt(d.ReportFile, QString()), 2, false, d.Shared, 0,
                           d.Caption);
    ReadParamStateSections(Ini, paramPrefix(Key), node->ParamState);
    node->ResultOrder = Ini.ReadString(str(batch_sections::Order), Key, QString());
    // The node is already in the tree and nodes are added top down, so without a stored id the
    // third node loaded gets 3.
    node->ItemId = d.ItemId > 0 ? d.ItemId : node->GetAbsoluteIndex() + 1;
    // Raises the counter when the file's stored value is lower than an id in use.
    LastItemID = std::max(LastItemID, node->ItemId);
    // A node cannot have more children than the section has lines.
    const int children = std::min(d.ChildCount, qint32(Tree.GetCount()));
    for (int n = 0; n < children; ++n)
        loadNode(Ini, Tree, BatchChildKey(Key, n), node);
}

void TBatchReport::LoadFromIni(TIniFileFake &Ini)
{
    using namespace batchreport_cpp;
    const QString report = str(batch_sections::Report);
    // Read before the nodes, as loadNode raises LastItemID and a later read would undo that.
    LastItemID = Ini.ReadInteger(report, str(batch_sections::LastItemID), 0);
    IndependedNodes = Ini.ReadInteger(report, str(batch_sections::IndependedNodes), 0) == 1;
    ClearTree();
    TBatchTreeStorage tree;
    tree.LoadFromIni(Ini);
    try {
        // Limits a root count larger than the number of items the section holds.
        const int roots = std::min(tree.Roots, qint32(tree.GetCount()));
        for (int i = 0; i < roots; ++i)
            loadNode(Ini, tree, BatchRootKey(i), nullptr);
    } catch (...) {
        // Prevents a half-loaded tree from staying behind. The earlier tree is already gone by
        // now, so the batch ends up empty and the error passes on.
        ClearTree();
        throw;
    }
}

void TBatchReport::SaveToIni(TIniFileFake &Ini)
{
    using namespace batchreport_cpp;
    // When the caller has already opened a transaction, committing or rolling back is left to it.
    const bool own = !Ini.InTransaction();
    if (own)
        Ini.StartTransaction();
    try {
        const QList<TBatchReportNode *> nodes = Nodes();
        // With no nodes the batch values are not written, but the tree section is still saved with
        // zero roots.
        if (!nodes.isEmpty()) {
            const QString report = str(batch_sections::Report);
            Ini.WriteInteger(report, str(batch_sections::LastItemID), LastItemID);
            Ini.WriteInteger(report, str(batch_sections::IndependedNodes), IndependedNodes ? 1 : 0);
        }
        TBatchTreeStorage tree;
        tree.Roots = RootCount();
        QStringList keys;
        for (TBatchReportNode *n : nodes) {
            TBatchTreeItemDescr d;
            d.Valid = true;
            d.Name = n->TreeKey();
            d.ReportFile = n->ReportFileName();
            d.Caption = n->Caption();
            d.Shared = n->Header() && n->Header()->Shared;
            d.ChildCount = n->GetChildCount();
            d.ItemId = n->ItemId;
            tree.SetItem(d);
            // Kept in the same order as nodes, so that keys[i] and nodes[i] belong together in the
            // loop below.
            keys << d.Name;
        }
        tree.SaveToIni(Ini);
        const QString order = str(batch_sections::Order);
        // Keys follow positions, so an order left from the former shape could be read for a
        // different node; the whole section is rebuilt.
        Ini.EraseSection(order);
        for (int i = 0; i < nodes.size(); ++i) {
            // Erasing first keeps link filters formerly stored under this key from mixing with
            // those of the node that now has it.
            EraseParamStateSections(Ini, paramPrefix(keys[i]));
            WriteParamStateSections(Ini, paramPrefix(keys[i]), nodes[i]->ParamState);
            if (!nodes[i]->ResultOrder.isEmpty())
                Ini.WriteString(order, keys[i], nodes[i]->ResultOrder);
        }
        if (own)
            Ini.Commit();
    } catch (...) {
        if (own)
            Ini.Rollback();
        throw;
    }
    // Runs only after the writes succeeded. Saving a copy leaves the model entries and each
    // SavedCaption alone, so the next ordinary save can still move them.
    if (!query_ || !query_->SavingCopy)
        RenameNodeModels();
}

// ------------------------------------------------------ the export tree

QString TBatchReport::BatchName()
{
    const TStatReport *header = GetStatReport();
    // An untitled batch is exported under its report name.
    return header->Title.isEmpty() ? header->Name : header->Title;
}

void TBatchReport::PrepareExport()
{
    // Nodes without a cache are passed over, and a filter is switched off only where one is on.
    for (TBatchReportNode *n : Nodes())
        if (n->Cache() && n->Cache()->Filtered())
            n->Cache()->SetFiltered(false);
}

QList<IExportBatchNode *> TBatchReport::RootNodes()
{
    QList<IExportBatchNode *> out;
    for (const auto &r : roots_)
        out << r.get();
    return out;
}
