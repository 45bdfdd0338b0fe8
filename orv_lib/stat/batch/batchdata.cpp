// A batch node's data: its requests built from its report's definition,
// its cache, the keys that tie a child row to its parent row, the loading
// of the rows in both modes, and the node's parameter form and dialogs.
//
// Keys: every row a node's cache reads gets its keys once, right after the
// read that appended it (never in the calculated-fields handler, which runs
// again on every recalculation and scroll): RECORD_KEY__ID__SYS__INT from
// the node's counter and, for a child, MASTER_KEY__ID__SYS__INT from the
// parent's current row.
#include "orv_lib/stat/batch/batchreport.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/grid/searchcond.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/storage/reportdatastorage.h"

#include <QtCore/QSet>

namespace batchdata_cpp {

QString str(const char *text) { return QString::fromLatin1(text); }

bool isKeyColumn(const QString &name)
{
    return name.compare(str(BatchRecordKey), Qt::CaseInsensitive) == 0 ||
           name.compare(str(BatchMasterKey), Qt::CaseInsensitive) == 0;
}

// Adds a hidden integer column that reserves room for a key in every row. giveKeys treats a row
// whose key reads 0 as not yet keyed and fills it in after the read.
void addKeyItem(TDBRequest *request, TDBAccess *access, const char *alias)
{
    TSelectItem *s = request->Select().Add();
    s->SetText(access ? access->BuildCastExpr(QString(), ftInteger, 0) : QStringLiteral("convert(int,null)"));
    s->SetAlias(str(alias));
    s->IsExpr = true;
    s->DataType = dtInteger;
    s->DisplayMode = dmHide;
}

// The wait window while the requests are built, when the windows library
// set one.
std::shared_ptr<IProgressBarIndicator> waitWindow()
{
    const TStatWaitWindowMaker &maker = TStatFilterRows::WaitWindowMaker();
    return maker ? maker(QStringLiteral("Loading data...")) : nullptr;
}

// Positions on a row (1-based) with the end-of-data flag of an earlier
// walk cleared.
void moveTo(TDataSet *ds, int row)
{
    ds->First();
    ds->SetRecNo(row);
}

} // namespace batchdata_cpp

TDBCache *TBatchReportNode::parentCache() const { return parent_ ? parent_->cache_.get() : nullptr; }

// Builds the node's two requests from its report file: design_ is the one the order dialog edits,
// run_ the copy the cache reads through. A set run_ means the work is done, so repeated calls cost
// nothing. On failure CloseData drops everything built so far, so that a half-made run_ is not
// taken for a finished one by the next call.
void TBatchReportNode::BuildRequests()
{
    using namespace batchdata_cpp;
    if (run_)
        return;
    try {
        TDBAccess *access = batch_->DBAccess;
        design_ = std::make_unique<TDBRequest>();
        design_->setObjectName(QStringLiteral("DesignRequest"));
        run_ = std::make_unique<TDBRequest>();
        run_->setObjectName(QStringLiteral("RunRequest"));
        filters_ = std::make_unique<TOrvClientDataSet>();
        design_->SetDBAccess(access);
        run_->SetDBAccess(access);
        TfStatQuery *holder = GetBatchNodeHolder();
        holder->SetDBAccess(access);
        holder->Headless = true;
        // Cleared before loading, so nothing of a definition the holder may still carry mixes with
        // this node's.
        holder->ClearDefinition();
        holder->LoadDefinition(FullFileName());
        if (const TStatReport *definition = holder->Report()) {
            header_->InitProc = definition->InitProc;
            header_->RunOptions.UseLookupMasterFilters = definition->RunOptions.UseLookupMasterFilters;
        }
        holder->BuildRequest(design_.get(), holder->TFilters, false);
        // The key columns go in before run_ is copied from design_, so both requests have them. A
        // root node has no parent row and gets no master key.
        addKeyItem(design_.get(), access, BatchRecordKey);
        if (parent_)
            addKeyItem(design_.get(), access, BatchMasterKey);
        // The order of the definition gives way to the node's own ResultOrder. "Name=A,Date=D"
        // sorts by Name ascending, then Date descending: for the second pair eq is 4, the field is
        // "Date" and the rest is "D". Anything other than "D", or no "=", sorts ascending, and a
        // field the select list lacks is skipped.
        design_->Order().Clear();
        if (!ResultOrder.isEmpty()) {
            for (const QString &pair : CommaTextToList(ResultOrder)) {
                const qsizetype eq = pair.indexOf(QLatin1Char('='));
                const QString field = eq < 0 ? pair : pair.left(eq);
                if (field.isEmpty() || !design_->FindSelectItem(field))
                    continue;
                TOrderItem *item = design_->Order().Add();
                item->SetText(field);
                item->Desc = eq >= 0 && pair.mid(eq + 1) == QLatin1String("D");
            }
        }
        run_->Assign(*design_);
        // Set after Assign, so the copy cannot overwrite them.
        run_->ParentPacketRecords = false;
        run_->PacketRecords = -1;
        RecreateClientDataSet(holder->TFilters, filters_.get());
        filters_->SetFilterOptions(foCaseInsensitive);
        filters_->SetFiltered(true);
    } catch (...) {
        CloseData();
        throw;
    }
}

// Makes the cache on first use, then opens it as EmptyMode asks: below 0 leaves it as it is, 0
// opens it with the empty-result option, and anything else with a packet size of 1. An open cache
// is closed first, so rows it held are lost.
void TBatchReportNode::makeCache(int EmptyMode)
{
    if (!cache_) {
        BuildRequests();
        try {
            cache_ = std::make_unique<TDBCache>();
            cache_->setObjectName(QStringLiteral("BatchNodeCache"));
            cache_->SetRequest(run_.get());
            cache_->Options = CacheOption(coAutoFields) | CacheOption(coAutoFormats) | CacheOption(coAutoDisplay);
        } catch (...) {
            cache_.reset();
            throw;
        }
    }
    if (EmptyMode < 0)
        return;
    if (cache_->Active())
        cache_->CloseCache();
    const bool empty = run_->EmptyResult;
    const int packet = run_->PacketRecords;
    // run_ is shared with the real load, so both options are put back even when Open raises;
    // otherwise a later run would read with the settings of this probe.
    const auto restore = OnScopeExit([&] {
        run_->EmptyResult = empty;
        run_->PacketRecords = packet;
    });
    if (EmptyMode == 0)
        run_->EmptyResult = true;
    else
        run_->PacketRecords = 1;
    cache_->Open();
}

void TBatchReportNode::OpenEmpty() { makeCache(0); }

void TBatchReportNode::OpenFirstRow() { makeCache(1); }

// Empties the node and its descendants before a run. Keep spares this node's rows and counter
// only; the children are emptied in either case, since their rows are tied to keys of a former
// load. Resetting RowCounter makes the keys start at 1 again.
void TBatchReportNode::Prepare(bool Keep)
{
    if (!Keep) {
        OpenEmpty();
        RowCounter = 0;
        cache_->SetFiltered(false);
        cache_->CloseCache();
    }
    for (const auto &c : children_)
        c->Prepare(false);
}

void TBatchReportNode::CloseData()
{
    // Users go before what they use: the parameter form was bound to the dialog's host, and the
    // cache holds a plain pointer to run_.
    paramForm_.reset();
    linkDialog_.reset();
    cache_.reset();
    filters_.reset();
    run_.reset();
    design_.reset();
}

// Keys the rows appended from row From on and returns their row numbers. With 3 keyed rows and 2
// just read, From is 4 and count 5; the counter goes from 3 to 5, rows 4 and 5 get keys 4 and 5,
// and the result is {4, 5}. If the read brought nothing, From is past count and the list is empty.
QList<int> TBatchReportNode::giveKeys(int From)
{
    using namespace batchdata_cpp;
    TField *record = cache_->FindField(str(BatchRecordKey));
    TField *master = parent_ ? cache_->FindField(str(BatchMasterKey)) : nullptr;
    const int count = cache_->RecordCount();
    if (!record || From > count)
        return {};
    // The parent's current row decides the master key, so the parent must stand on the right row
    // when this is called. The key is 0 when the parent's cache is not open.
    qint32 masterKey = 0;
    if (master) {
        TDBCache *pc = parentCache();
        TField *pk = pc && pc->Active() ? pc->FindField(str(BatchRecordKey)) : nullptr;
        masterKey = pk ? pk->AsInteger() : 0;
    }
    // The rows a read appended are the last ones; a row found with a key
    // means they are not (an order of the cache's own), and every row
    // without a key is looked for instead.  No handler, hook or control
    // sees the keys written (a bulk update would do that too, but returns
    // to its starting row by bookmark, which rebuilds the cache's view for
    // every parent row).
    const bool dispatchers = cache_->DispatchersInstalled();
    cache_->InstallDispatchers(false);
    cache_->DisableControls();
    const auto restore = OnScopeExit([&] {
        cache_->EnableControls();
        cache_->InstallDispatchers(dispatchers);
    });
    moveTo(cache_.get(), From);
    int first = From;
    for (int i = From; i <= count; ++i, cache_->Next()) {
        if (record->AsInteger() != 0) {
            first = 0;
            break;
        }
    }
    // The row numbers are collected before anything is written, so the search does not depend on
    // where Edit and Post leave the cursor.
    QList<int> rows;
    for (moveTo(cache_.get(), first > 0 ? first : 1); !cache_->Eof(); cache_->Next())
        if (record->AsInteger() == 0)
            rows << cache_->RecNo();
    for (int row : rows) {
        moveTo(cache_.get(), row);
        cache_->Edit();
        record->SetAsInteger(++RowCounter);
        if (master)
            master->SetAsInteger(masterKey);
        cache_->Post();
    }
    return rows;
}

void TBatchReportNode::LoadChildren()
{
    for (const auto &c : children_)
        c->LoadData();
}

// Loads this node's rows and then its descendants'. In independent mode a child is read once for
// all parent rows; otherwise it is read again for each parent row, its rows piling up in one
// cache. A root reads nothing itself: its cache must already be open, else the call does nothing.
void TBatchReportNode::LoadData()
{
    const bool independent = batch_->IndependedNodes;
    if (!parent_) {
        if (!cache_ || !cache_->Active())
            return;
        // A filter left from viewing would hide rows from the walk below, and their children would
        // not be loaded.
        cache_->SetFiltered(false);
        if (independent) {
            cache_->First();
            LoadChildren();
        } else {
            // The rows the run read carry no keys yet.
            giveKeys(1);
            if (!children_.empty())
                for (cache_->First(); !cache_->Eof(); cache_->Next())
                    LoadChildren();
        }
    } else {
        // On first use this also makes the cache, which the code below relies on without a check.
        PrepareParamForm(true);
        paramForm_->ApplyFilters(run_.get(), true);
        run_->PacketRecords = -1;
        // Called after the filters are applied, so the hook sees the request as it is about to
        // run.
        if (batch_->OnBeforeOpenRequest)
            batch_->OnBeforeOpenRequest(run_.get(), ReportFileName());
        if (independent) {
            if (cache_->Active())
                cache_->CloseCache();
            cache_->Open();
            cache_->First();
            LoadChildren();
        } else {
            // The rows of this parent row go after those of the earlier ones.
            cache_->SetFiltered(false);
            const int before = cache_->Active() ? cache_->RecordCount() : 0;
            cache_->ReloadWithFilter(nullptr);
            const QList<int> fresh = giveKeys(before + 1);
            if (!children_.empty()) {
                // Only the rows just read are walked. The earlier ones had their children loaded
                // under a former parent row, and visiting them again would append those children
                // twice.
                for (int row : fresh) {
                    batchdata_cpp::moveTo(cache_.get(), row);
                    LoadChildren();
                }
            }
        }
    }
    ExportResult();
}

// Shows only the rows that belong to the parent's current row: with parent key 7 the filter reads
// MASTER_KEY__ID__SYS__INT=7. It has to be called again whenever the parent moves.
void TBatchReportNode::FilterByParentRow(TDataSet *Parent)
{
    using namespace batchdata_cpp;
    if (!cache_ || !Parent)
        return;
    TField *key = Parent->FindField(str(BatchRecordKey));
    cache_->SetFilter(QStringLiteral("%1=%2").arg(str(BatchMasterKey), QString::number(key ? key->AsInteger() : 0)));
    cache_->SetFiltered(true);
}

void TBatchReportNode::FilterChildren()
{
    for (const auto &c : children_)
        c->FilterByParentRow(cache_.get());
}

void TBatchReportNode::offerOwnFields(const TActiveFilterAdd &Add)
{
    using namespace batchdata_cpp;
    // The fields exist only on an open cache, so a closed one is opened empty, just for its
    // columns.
    if (!cache_ || !cache_->Active())
        OpenEmpty();
    for (int i = 0; i < cache_->FieldCount(); ++i) {
        TField *f = cache_->Fields()[i];
        if (isKeyColumn(f->FieldName()))
            continue;
        TActiveFilterOffer offer;
        offer.Field = f;
        offer.Name = header_->Name + QLatin1Char('.') + f->FieldName();
        offer.Title = Caption() + QLatin1Char('.') + f->DisplayLabel();
        if (TSelectItem *s = run_->FindSelectItem(f->FieldName())) {
            offer.Expression = s->GetText();
            offer.ParentTable = s->LookupTable;
            // The lookup table comes first, then the table of the from item the column originates
            // in, and last the table name stored with the column itself.
            if (offer.ParentTable.isEmpty()) {
                const TFromItem *from = s->Origin().isEmpty() ? nullptr : run_->FindFromItem(s->Origin());
                offer.ParentTable = from ? from->TableName() : s->TableName;
            }
        }
        Add(offer);
    }
}

void TBatchReportNode::OfferFields(const TActiveFilterAdd &Add)
{
    for (TBatchReportNode *a = parent_; a; a = a->parent_)
        a->offerOwnFields(Add);
    offerOwnFields(Add);
}

// Ties a child to its parent by a list of values, for independent mode. Parent rows with 12, 15,
// 12 in the chosen field give the List "12,15" and take 12, 15 and 12 as record keys where they
// had none. The child's master key item then selects Column, so its rows arrive carrying the same
// values and FilterByParentRow can match them. False means no link was made, and the child's
// request is left unchanged.
bool TBatchReportNode::GetParentKeyValues(const QString &FilterValue, const QString &Column, QString &List)
{
    using namespace batchdata_cpp;
    TDBCache *pc = parentCache();
    if (!batch_->IndependedNodes || !pc || !pc->Active())
        return false;
    const QString parentName = parent_->header_ ? parent_->header_->Name : QString();
    TField *field = nullptr;
    // The first pass compares report and field names, the second captions, so a name match on any
    // field wins over a caption match. Only integer fields qualify, because the value is stored in
    // an integer key.
    for (int pass = 0; pass < 2 && !field; ++pass) {
        for (int i = 0; i < pc->FieldCount() && !field; ++i) {
            TField *f = pc->Fields()[i];
            if (!IsIntegerKeyType(f->DataType()) || isKeyColumn(f->FieldName()))
                continue;
            const QString name = pass == 0 ? parentName + QLatin1Char('.') + f->FieldName()
                                           : parent_->Caption() + QLatin1Char('.') + f->DisplayLabel();
            if (name.compare(FilterValue, Qt::CaseInsensitive) == 0)
                field = f;
        }
    }
    TField *record = pc->FindField(str(BatchRecordKey));
    if (!field || !record)
        return false;
    // Every parent row counts, also one that a sibling's link keyed before.
    TStringList values;
    QSet<QString> seen;
    {
        TCacheBulkUpdate bulk(pc);
        for (pc->First(); !pc->Eof(); pc->Next()) {
            const QString text = field->AsString();
            if (!text.isEmpty() && !seen.contains(text)) {
                seen.insert(text);
                values.Add(text);
            }
            if (record->AsInteger() == 0) {
                pc->Edit();
                record->SetAsInteger(field->AsInteger());
                pc->Post();
            }
        }
        bulk.Finish();
    }
    if (values.Count() == 0)
        return false;
    List = values.CommaText();
    if (TSelectItem *master = run_ ? run_->FindSelectItem(str(BatchMasterKey)) : nullptr)
        master->SetText(Column);
    return true;
}

// ------------------------------------------------ parameter form, dialogs

void TBatchReportNode::PrepareParamForm(bool Run)
{
    // The dialog comes before the form, since the form is bound to the dialog's host when it is
    // made.
    if (!linkDialog_ && BatchDialogs().MakeLinkDialog)
        linkDialog_ = BatchDialogs().MakeLinkDialog();
    if (!paramForm_) {
        // Builds the requests and the cache without opening it, so rows already loaded stay.
        makeCache(-1);
        paramForm_ = batch_->CreateBatchParamForm(this);
        paramForm_->BindNode(this, linkDialog_ ? linkDialog_->ParamsHost() : nullptr);
    }
    paramForm_->RefreshActiveFilters();
    paramForm_->SetSkipLookupRefresh(Run);
    paramForm_->SetParamState(ParamState);
}

void TBatchReportNode::EditParentLink()
{
    {
        // The wait window lives only in this block, so it is gone before the dialog opens, and it
        // appears only when the requests still have to be built.
        std::shared_ptr<IProgressBarIndicator> wait = run_ ? nullptr : batchdata_cpp::waitWindow();
        // A parent that already has a cache is left alone, as opening it empty would throw away
        // its rows.
        if (parent_ && !parent_->cache_)
            parent_->OpenEmpty();
        OpenEmpty();
        paramForm_.reset();
        linkDialog_.reset();
        PrepareParamForm(false);
    }
    if (!linkDialog_)
        throw EStatBatchError(QStringLiteral("The batch link dialog is not available."));
    // ParamState is taken over only when the dialog is accepted; a cancel keeps the former link.
    if (linkDialog_->Execute(Caption()))
        paramForm_->GetParamState(ParamState);
}

void TBatchReportNode::EditResultOrder()
{
    {
        std::shared_ptr<IProgressBarIndicator> wait = design_ ? nullptr : batchdata_cpp::waitWindow();
        BuildRequests();
    }
    const TBatchDialogs &dialogs = BatchDialogs();
    if (!dialogs.EditOrder)
        throw EStatBatchError(QStringLiteral("The sort order dialog is not available."));
    if (!dialogs.EditOrder(design_.get(), Caption()))
        return;
    // The accepted order goes to run_ for the next read and to ResultOrder as text such as
    // "Name=A,Date=D", the form BuildRequests parses when the requests are built anew.
    run_->Order().Assign(design_->Order());
    QStringList items;
    for (int i = 0; i < design_->Order().Count(); ++i) {
        const TOrderItem *item = design_->Order().GetItem(i);
        items << item->FieldName() + QLatin1Char('=') + (item->Desc ? QLatin1Char('D') : QLatin1Char('A'));
    }
    ResultOrder = items.join(QLatin1Char(','));
}
