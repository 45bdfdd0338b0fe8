/*
 * Runs a batch of report nodes into one spreadsheet output and looks after the run dialog and
 * parameter form that start it. Each node's template goes into the shared pool and the templates
 * are merged; then the root nodes are generated, and a detail row runs the child nodes under it
 * before the next row is written. Bands pass through a hook that asks TBatchNodeRows what may be
 * printed. The nodes write through the pool's band adder, so the pool is cleared before a run and
 * must be freed only after the last processor has finished with it.
 */
#include "orv_lib/stat/batch/batchrun.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/dbconnection.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/rgen_lib/export/exportpaths.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/documents/statreports.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"
#include "orv_lib/rgen_lib/progress/rptprogress.h"
#include "orv_lib/rgen_lib/source/rptconfigure.h"
#include "orv_lib/rgen_lib/templates/templatesheets.h"
#include "orv_lib/server/servermodule.h"
#include "orv_lib/stat/registry/reportslist.h"

#include <QtCore/QPointer>

namespace batchrun_cpp {

// A settings folder as a local folder with a trailing separator.
QString localFolder(QString folder)
{
    // The trailing separator lets a file name be appended as it is: C:\rep becomes C:/rep/. An
    // empty folder stays empty, as a lone slash would mean the root.
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool empty(TDataSet *ds) { return !ds || !ds->Active() || ds->IsEmpty(); }

// The cache moved to the row of key: the rows are generated in the cache's
// order, so the next row is tried before a search.
void moveTo(TDataSet *cache, TField *key)
{
    // Leaves the cache where it is when it has no key column. Otherwise it tries the current row,
    // then the next, then a search: with the cache on key 7, a wanted 7 moves nothing, an 8 in the
    // next row takes one step, and a key further off or behind goes to Locate.
    const QString name = QString::fromLatin1(BatchRecordKey);
    TField *own = cache->FindField(name);
    if (!own)
        return;
    const qint64 wanted = key->AsLargeInt();
    if (!cache->Eof() && own->AsLargeInt() == wanted)
        return;
    cache->Next();
    if (!cache->Eof() && own->AsLargeInt() == wanted)
        return;
    cache->Locate(name, key->AsVariant(), 0);
}

// What the open-reports list's item holds for the batch's parameter form:
// freeing it frees the form, unless the batch has made another meanwhile.
class TParamFormTicket : public QObject
{
public:
    TParamFormTicket(TBatchReport *Batch, IBatchParamForm *Form) : batch_(Batch), form_(Form) {}
    ~TParamFormTicket() override
    {
        if (batch_ && batch_->ParamForm.get() == form_)
            batch_->ParamForm.reset();
    }

private:
    QPointer<TBatchReport> batch_;
    // Only compared, never dereferenced, so it may outlive the form.
    IBatchParamForm *form_;
};

} // namespace batchrun_cpp

// What a node keeps between its generations in one run, so that a child repeated under many parent
// rows is configured once, unless ReadsRows asks for it each time.
struct TBatchGeneration::TNodeSetup {
    TBatchRptGen Gen;
    TExtendedParam Params;
    bool ReadsRows = false;
    // The linked-record keys of the node's generations so far.
    std::unique_ptr<TFieldMap> Map;
};

namespace batchrun_cpp {

// What hands a run's linked-record keys to the window's viewer: the owner
// of the processor that writes the output.
class TFieldMapHolder : public QObject, public IF1FieldMapOwner
{
public:
    explicit TFieldMapHolder(std::vector<std::unique_ptr<TFieldMap>> maps) : maps_(std::move(maps)) {}
    // Moves the maps out; a second call finds none.
    std::vector<std::unique_ptr<TFieldMap>> TakeFieldMaps() override { return std::move(maps_); }

private:
    std::vector<std::unique_ptr<TFieldMap>> maps_;
};

} // namespace batchrun_cpp

TBatchGeneration::TBatchGeneration(TBatchReport &batch, TReportServer *server, const QString &templateFolder)
    : batch_(batch), server_(server), templateFolder_(templateFolder), builder_(batch, templateFolder)
{
}

// Defined here because deleting the setups needs the complete TNodeSetup, which is only declared
// inside the class.
TBatchGeneration::~TBatchGeneration() = default;

TBandAdder &TBatchGeneration::Adder() { return GetF1Pool().BandAdder(); }

QString TBatchGeneration::excelBlockFile(TBatchReportNode &node)
{
    // An empty result means the row gets no spreadsheet block. The name comes from the first field
    // of the query's first row, and the query is prepared through the parameter form, so without
    // that form there is no file.
    if (node.ResultKind != 5 || node.FileNameQuery.trimmed().isEmpty())
        return QString();
    IBatchParamForm *form = batch_.ParamForm.get();
    if (!form)
        return QString();
    QString text;
    {
        TLightQuery query;
        query.SetAccess(batch_.DBAccess);
        if (!form->PrepareParamQuery(query, node.FileNameQuery))
            return QString();
        if (query.GetFieldCount() > 0 && !query.Eof())
            text = query.GetField(0)->AsString();
        query.Close();
    }
    if (text.isEmpty())
        return QString();
    QString folder, file;
    ResolveExportFolder(text, folder, file);
    return folder + file;
}

void TBatchGeneration::GenerateRoots()
{
    for (int i = 0; i < batch_.RootCount(); ++i) {
        TBatchReportNode *root = batch_.GetRoot(i);
        // A skipped root takes its whole subtree with it, since children are reached only from
        // their parent's rows.
        if (!builder_.Source(*root).BatchInfo().DontPrint)
            GenerateNode(*root, nullptr);
    }
}

void TBatchGeneration::GenerateNode(TBatchReportNode &node, TBatchReportProcessor *parent)
{
    TBatchRptSource &source = builder_.Source(node);
    const TBatchReportGenerationInfo &settings = source.BatchInfo();
    if (TDBRequest *r = node.RunRequest())
        r->PacketRecords = -1;
    TDBCache *cache = node.Cache();
    // Leaving before the setup is made keeps a node that prints nothing in the whole run out of
    // generated_, and so out of the field maps.
    if (batchrun_cpp::empty(cache) && !settings.PrintEmptyResult)
        return;

    // The node's generator stands in for the source's own during the run.
    // It is made and configured on the node's first generation of the run;
    // a child's later generations (one per parent row) only read their rows
    // again into the row buffers of the last, unless the configuration
    // itself reads the rows.
    std::unique_ptr<TNodeSetup> &kept = setups_[&node];
    // Worked out before the setup is created: on the first generation kept is still null, and that
    // is what forces the configuration.
    const bool configure = !kept || kept->ReadsRows;
    if (!kept) {
        generated_.push_back(&node);
        kept = std::make_unique<TNodeSetup>();
        kept->Gen.SetServer(server_);
        kept->Gen.SetNode(&node, templateFolder_);
        // The row buffers must carry the record key, because the band hook reads it from them to
        // find the same row in the cache.
        kept->Gen.ExtraBufferColumns = QStringList{QString::fromLatin1(BatchRecordKey)};
        kept->ReadsRows = source.ConfigurationReadsRows();
    }
    TBatchRptGen &gen = kept->Gen;
    const TBatchGeneratorSwap swap(source, gen);
    if (configure) {
        // A copy for each node, so that what is configured here stays with this node for its later
        // generations.
        kept->Params = Params;
        source.ConfigureGenerator(QStringLiteral("RPTGEN"), kept->Params);
    } else if (kept->Params.EnumInfo) {
        // The row numbering starts again with each generation.
        kept->Params.EnumInfo->Reset();
    }
    const TExtendedParam &params = kept->Params;

    // Ownership goes to GenerateInto below; p stays behind for the callbacks, which are meant to
    // run only during that call.
    auto owned = std::make_unique<TBatchReportProcessor>(&node, parent, Adder());
    TBatchReportProcessor *p = owned.get();
    p->SetNoPageBreak(batch_.PageSetup().NonPageBreak());
    p->SetParam(QStringLiteral("IS_STAT_REPORT"), true);
    p->MergedFile = QStringLiteral("RPTGEN.vts");
    p->SetServer(server_);
    p->SetReportName(QStringLiteral("RPTGEN"));
    for (int i = 0; i < node.GetChildCount(); ++i)
        if (TBatchReportNode *child = node.GetChild(i); child->Cache())
            p->AddDataSet(child->Cache(), child->Caption().toUpper());

    // Made anew for each generation, so its State starts clear and a child's title can be printed
    // again under the next parent row.
    TBatchNodeRows rows(settings, batch_.GetNode(0) == &node);
    rows.Emit = [p](const QString &band) { p->ProcessBand(band); };
    rows.BreakPage = [p] { p->WritePageFooters(); };
    rows.WriteTitle = [&gen] { gen.WriteNodeTitle(); };
    rows.WriteHeadBand = [&gen] { gen.WriteNodeHead(); };
    // Looks at the children's caches as filtered for the current row, so FilterChildren has to run
    // before the print check. A node without children answers true.
    rows.DetailsEmpty = [&node] {
        for (int i = 0; i < node.GetChildCount(); ++i)
            if (!batchrun_cpp::empty(node.GetChild(i)->Cache()))
                return false;
        return true;
    };
    const auto afterPageBreak = [&rows](TReportProcessor *) { rows.AfterPageBreak(); };
    p->OnAfterPageBreak = afterPageBreak;

    // The row's spreadsheet block, when the node's result is a spreadsheet
    // file of its own.
    QString blockFile;
    const auto excelBlock = [&](bool begin) {
        // The name is looked up only at the start of the row and kept, so the end mark matches it
        // even though the children have been generated in between. Without a name neither mark is
        // written.
        if (begin)
            blockFile = excelBlockFile(node);
        if (blockFile.isEmpty())
            return;
        p->AddExcelBlockMark(TExcelBlockMark{begin, blockFile, node.ExcelNumbers});
    };
    const bool root = node.GetLevel() == 0;
    // The hook refers to this generation's state.
    const auto unhook = OnScopeExit([&gen] { gen.BandHook = nullptr; });
    // The hook captures locals of this call by reference while gen lives on in setups_, so the
    // scope guard above has to clear it on exceptions too. Kinds 0, 4, 5 and 6 are the detail row,
    // title, table header and group header. Before a band, go says whether it is written; after
    // it, the row state is updated.
    gen.BandHook = [&](TDataSet *ds, int kind, bool &go, bool beforeBand) {
        switch (kind) {
        case 0:
            // The order matters: the cache moves to the row being written, the children are
            // filtered for it, and only then can BeforeDetailRow tell whether they are empty.
            if (beforeBand) {
                if (TField *key = ds ? ds->FindField(QString::fromLatin1(BatchRecordKey)) : nullptr; key && cache)
                    batchrun_cpp::moveTo(cache, key);
                node.FilterChildren();
                go = rows.BeforeDetailRow();
                if (go) {
                    excelBlock(true);
                    p->OnAfterPageBreak = afterPageBreak;
                }
            } else {
                // The children come after the row's block has ended and before its spreadsheet end
                // mark. Parent rows A and B with child rows a1, a2 and b1 are written as A, a1,
                // a2, B, b1.
                rows.AfterDetailRow([&] {
                    for (int i = 0; i < node.GetChildCount(); ++i) {
                        TBatchReportNode *child = node.GetChild(i);
                        if (builder_.Source(*child).BatchInfo().DontPrint)
                            continue;
                        GenerateNode(*child, p);
                        // The filter belongs to the parent row just finished; it is lifted here
                        // and set again by the next FilterChildren.
                        if (TDBCache *c = child->Cache()) {
                            c->SetFiltered(false);
                            c->SetFilter(QString());
                        }
                    }
                });
                excelBlock(false);
            }
            break;
        case 4:
            if (beforeBand)
                go = rows.BeforeTitle();
            else
                rows.AfterTitle();
            break;
        case 5:
            if (beforeBand)
                go = rows.BeforeTableHeader();
            else
                rows.AfterTableHeader();
            break;
        case 6:
            // A group header is not refused here: go is left as it came, and only the page break,
            // title and head may be put before it.
            if (beforeBand)
                rows.BeforeGroupHeader();
            break;
        default:
            break;
        }
        // Only level 0 nodes move the progress. Step throws when the run has been cancelled, so
        // cancelling takes effect at a root's band, not at a child's.
        if (root && Step)
            Step();
    };

    const bool noRows = batchrun_cpp::empty(cache);
    gen.GenerateInto(std::move(owned), params, [&](TReportProcessor &processor) {
        if (!noRows) {
            processor.Execute();
            return;
        }
        // An empty result that is to be printed: its title and head.
        processor.EnsureTemplate();
        bool go = true;
        // Poses as the moment before a detail row, which writes the head if the print check
        // passes. The null dataset skips the cache move, and go is not read because no row
        // follows.
        gen.BandHook(nullptr, 0, go, true);
    }, !configure);
    // A child run under three parent rows yields its keys in three parts, gathered here into one
    // map. kept is still used after child generations may have added entries to setups_, so that
    // container must keep references valid on insertion.
    for (std::unique_ptr<TFieldMap> &map : gen.TakeFieldMaps()) {
        if (kept->Map)
            kept->Map->TakeRows(*map);
        else
            kept->Map = std::move(map);
    }
}

std::vector<std::unique_ptr<TFieldMap>> TBatchGeneration::TakeFieldMaps()
{
    std::vector<std::unique_ptr<TFieldMap>> maps;
    // The maps come in the order of the nodes' first generations. They are moved out, so this is
    // to be called once, after GenerateRoots.
    for (TBatchReportNode *node : generated_)
        if (std::unique_ptr<TFieldMap> &map = setups_[node]->Map)
            maps.push_back(std::move(map));
    return maps;
}

// ------------------------------------------------------------ the node

TBatchRptSource &TBatchReportNode::Source()
{
    if (!source_)
        source_ = std::make_unique<TBatchRptSource>(this);
    // The source is given a raw pointer to the cache, so it is compared on each call in case the
    // cache has been replaced since.
    if (source_->DataSet() != cache_.get())
        source_->SetDataSet(cache_.get());
    return *source_;
}

void TBatchReportNode::EditNodeSettings()
{
    const auto &edit = BatchDialogs().EditNodeSettings;
    if (!edit)
        throw EStatBatchError(QStringLiteral("The print settings dialog is not available."));
    // Source() has to come first because it creates source_, which the copy below is built on. The
    // dialog edits that copy, so the node's own settings change only when the dialog returns true.
    TBatchReportGenerationInfo &own = Source().BatchInfo();
    // The whole settings: the cell styles, the detail switch and the row
    // height limit are edited too.
    TBatchReportGenerationInfo edited(source_.get());
    edited.Assign(own);
    if (edit(edited, Caption()))
        own.Assign(edited);
}

void TBatchReportNode::RegenerateTemplate(bool DetailsOnly)
{
    TReportServer *server = batch_->reportServer();
    const QString folder = batchrun_cpp::localFolder(server ? server->TemplateDir() : QString());
    // The two guards run in reverse order: the cache opened for the build is closed first, then
    // the pool is freed, on the early return as well.
    GetF1Pool().Clear();
    const auto freePool = OnScopeExit([] { FreeF1Pool(); });
    OpenFirstRow();
    const auto closeCache = OnScopeExit([this] {
        if (cache_)
            cache_->CloseCache();
    });
    TBatchTemplateBuilder builder(*batch_, folder);
    TReportNames names;
    // When no template is prepared, the node keeps the custom book it had.
    if (!builder.PrepareTemplate(*this, true, DetailsOnly, names))
        return;
    if (TF1BookNew *book = GetF1Pool().FindBook(BatchTemplateFileName(folder, *this)))
        RenumberTemplateNames(*book, ItemId);
    TTemplateSheets sheets;
    sheets.GeneratorIdle = false;
    sheets.BuildMergedReport(names, GetUserSettingsPath() + QStringLiteral("RPTGEN.vts"), folder);
    // The merged book belongs to sheets, which ends with this call, so the source is given a copy
    // of its own.
    auto book = std::make_unique<TF1BookNew>();
    book->CopyBook(sheets.TemplateBook().BookHandle());
    Source().SetCustomBook(std::move(book));
}

// ------------------------------------------------------------ the batch

TReportServer *TBatchReport::reportServer() const
{
    // The batch's own server goes before the module's. The result can be null: Generate throws on
    // that, while RegenerateTemplate goes on with an empty folder.
    if (ReportServer)
        return ReportServer;
    return ServerModule ? ServerModule->ReportServer : nullptr;
}

TBatchOpenParams BatchOpenParamsOf(const TOpenReportExtParams &Params)
{
    TBatchOpenParams open;
    open.RunAndClose = Params.RunAndClose();
    open.RunMode = Params.RunMode;
    open.Receiver = Params.Params;
    open.ParamSet = Params.ParamSetName();
    open.Model = Params.ModelName();
    return open;
}

void TBatchReport::Run(const TBatchOpenParams *Open)
{
    ShowRunDialog(Open, [this](const TBatchOpenParams *o) { RunOrShow(o); });
}

void TBatchReport::ShowRunDialog(const TBatchOpenParams *Open,
                                 const std::function<void(const TBatchOpenParams *)> &Continuation)
{
    // The parameter form is made before the dialog but bound only after attachForms, when the
    // owner of each is settled. From there on the dialog is used through runDialog_, since
    // ownDialog_ may have been emptied.
    PrepareNodes(false);
    ParamForm = CreateBatchParamForm();
    const auto &make = BatchDialogs().MakeRunDialog;
    if (!make)
        throw EStatBatchError(QStringLiteral("The batch run dialog is not available."));
    ownDialog_ = make();
    IBatchRunDialog *made = ownDialog_.get();
    runDialog_ = made;
    // The comparison keeps an older dialog that goes late from clearing the pointer to a newer
    // one.
    made->OnGone = [this, made] {
        if (runDialog_ == made)
            runDialog_ = nullptr;
    };
    attachForms();
    if (Open && Open->Receiver)
        runDialog_->SetResultReceiver(Open->Receiver);
    if (TStatReport *header = GetStatReport())
        header->SetRunContext(1);
    ParamForm->BindBatch(this, runDialog_->ParamsHost());
    // A drill-down run: the active filters from the row drilled from, and
    // the runner's parameter state.
    if (const auto drilldown = GetStatReport() ? GetStatReport()->DrilldownRun.Get() : nullptr) {
        // Set before RefreshActiveFilters so that the refresh can draw on it.
        if (drilldown->OnFillParams)
            ParamForm->SetDrilldownFill(drilldown->OnFillParams);
        ParamForm->RefreshActiveFilters();
        ParamForm->SetParamState(drilldown->Params);
    }
    runDialog_->SetupForBatch(this);
    ParamForm->RefreshSavedParamSets();
    // Has to stay last: RunOrShow can close the dialog, and the batch may be gone when it returns.
    if (Continuation)
        Continuation(Open);
}

void TBatchReport::attachForms()
{
    if (!ReportsListExists())
        return;
    TReportsList *list = GetReportsList();
    bool listed = false;
    for (int i = 0; i < list->Count() && !listed; ++i)
        listed = list->Item(i)->IsForBatch(this);
    // Without an item the batch keeps its forms.
    if (!listed)
        return;
    // The list gets only a ticket. The form stays owned by ParamForm, which the ticket resets when
    // it is deleted.
    if (ParamForm)
        list->SetBatchParamForm(new batchrun_cpp::TParamFormTicket(this, ParamForm.get()), this);
    if (IStatRunForm *form = ownDialog_ ? ownDialog_->TakeAsRunForm() : nullptr) {
        // The form just taken is the dialog itself under another type, so ownership is given up
        // without deleting it. A dialog that offers no run form stays with the batch.
        ownDialog_.release();
        // The editor is hidden while the dialog is up.
        list->SetBatchRunForm(form, this);
    }
}

void TBatchReport::CloseRunDialog()
{
    // The member pointer and the OnGone handler are cleared before anything is destroyed, so the
    // dialog's end does not call back into the batch. The local pointer is what remains usable
    // once the batch may be gone.
    IBatchRunDialog *dialog = runDialog_;
    runDialog_ = nullptr;
    if (!dialog)
        return;
    dialog->OnGone = nullptr;
    if (ownDialog_) {
        ownDialog_.reset();
        return;
    }
    // The list's: its item lets go of it, then it goes.  The batch may be
    // freed by the first step; nothing of it is used after.
    if (ReportsListExists())
        GetReportsList()->ReleaseRunForm(dialog->TakeAsRunForm());
    delete dialog;
}

void TBatchReport::RunOrShow(const TBatchOpenParams *Open)
{
    IBatchRunDialog *dialog = runDialog_;
    if (!dialog)
        return;
    if (!Open) {
        dialog->ShowForm();
        return;
    }
    bool loaded = false;
    if (!Open->ParamSet.isEmpty() && ParamForm)
        loaded = ParamForm->LoadSavedParamSet(Open->ParamSet);
    if (!Open->Model.isEmpty())
        dialog->SelectRunModel(Open->Model);
    if (!Open->RunAndClose) {
        dialog->ShowForm();
        return;
    }
    dialog->HidePresentation();
    const bool drilldown = GetStatReport() && GetStatReport()->HasDrilldownParams();
    // Runs at once when there is nothing left to ask: no filters, a saved parameter set loaded, or
    // drill-down values given. With filters and a set that did not load, the dialog is shown
    // instead, even though RunAndClose was asked for.
    if (!(ParamForm && ParamForm->HasFilters()) || loaded || drilldown) {
        dialog->RunReport(Open->RunMode);
        // This batch may be gone after this (a run-only editor's).
        CloseRunDialog();
        return;
    }
    dialog->ShowForm();
}

void TBatchReport::Generate(int Mode, const TBatchResultParams &Result, const QString &ModelName)
{
    // This path returns before the workbook host, the pool and the progress are touched, so the
    // server check below does not apply to it.
    if (GetStatReport() && GetStatReport()->RunOptions.UseFastReport) {
        TBatchFastReportRun run;
        run.ModelFile = ModelName;
        run.OutputFile = Result.Extended.ExportFile;
        run.Title = GetReportTitle(Result.DoNotActivate);
        run.FitPageWide = GetStatReport()->RunOptions.ExcelFitPageWide;
        // The program's connection, or its read-only secondary node, as a
        // report's run takes it.
        if (ServerModule && ServerModule->DBAccess1 && ServerModule->DBAccess1->Connection())
            run.Connection =
                ServerModule->DBAccess1->Connection()->GetADOConnection(GetStatReport()->RunOptions.RunOnSecondRO);
        if (IReportParams *receiver = runDialog_ ? runDialog_->ResultReceiver() : nullptr) {
            run.ReceiverNames = receiver->ItemNames();
            run.NumberOutputs = receiver->NumberOutputFiles();
        }
        RunBatchFastReport(*this, Mode, run);
        return;
    }
    TReportServer *server = reportServer();
    if (!server)
        throw EStatBatchError(QStringLiteral("No report server for the batch run."));
    IReportWorkbookHost *host = server->Host();
    // The palette counter runs through the whole batch.
    PaletteFirstFreeEntry() = 2;
    TF1Pool &pool = GetF1Pool();
    pool.Clear();
    host->EnsureWindow();
    host->SetGeneratorIdle(false);
    // Runs on every exit from here on, exceptions included. run and out are declared later and so
    // are destroyed earlier, while the pool whose band adder they use still exists.
    const auto finish = OnScopeExit([host] {
        F1FooterCodes().clear();
        host->SetGeneratorIdle(true);
        FreeF1Pool();
    });
    std::unique_ptr<IRptProgress> progress = CreateRptProgress(this);
    batchProcessor_ = std::make_unique<TReportProcessor>();
    batchProcessor_->SetReportName(QStringLiteral("RPTGEN"));
    batchProcessor_->MergedFile = QStringLiteral("RPTGEN.vts");
    batchProcessor_->SetServer(server);
    if (OnBeforeGenerate)
        OnBeforeGenerate(this);

    const QString folder = batchrun_cpp::localFolder(server->TemplateDir());
    TBatchGeneration run(*this, server, folder);
    // The templates: each node's into the pool, then merged.
    const QList<TBatchReportNode *> nodes = Nodes();
    progress->SetMessage(LCText(QStringLiteral("batch_rep"), 3));
    progress->Reset(int(nodes.size()));
    progress->SetVisible(true);
    TReportNames names;
    for (TBatchReportNode *node : nodes) {
        run.Builder().PrepareTemplate(*node, false, false, names);
        // The names are renumbered with the node's ItemId while each book is still separate, so
        // that names from different nodes stay apart after the merge.
        if (TF1BookNew *book = pool.FindBook(BatchTemplateFileName(folder, *node)))
            RenumberTemplateNames(*book, node->ItemId);
        progress->Step();
    }
    if (!nodes.isEmpty()) {
        for (const TReportName &n : names)
            batchProcessor_->AddReportName(n.SheetName, n.FileName, n.Name);
        host->ResetPageSetup(&PageSetup());
        host->PrepareResult(batchProcessor_.get());
        host->BuildSheets(batchProcessor_.get(), folder, false);
        host->ExtractBandTemplates(GetUserSettingsPath(), batchProcessor_->MergedFile);
        host->ApplyPageSetup(batchProcessor_.get());
    }
    // The roots, their children under their rows.
    if (TBatchReportNode *first = GetNode(0); first && first->Cache()) {
        progress->SetMessage(LCText(QStringLiteral("batch_rep"), 2));
        progress->Reset(first->Cache()->RecordCount());
    }
    // Has to be set before GenerateRoots, as each node copies Params when it is first configured.
    run.Params = Result.Extended;
    run.Step = [&progress] {
        progress->Step();
        if (progress->IsCancelled())
            throw EBreakException();
    };
    // A cancelled run arrives here as EBreakException and is treated like a failure: the result
    // sheet is closed and the caller gets the exception.
    try {
        run.GenerateRoots();
    } catch (...) {
        host->CloseResultSheet();
        throw;
    }
    // The batch's page footer on every sheet of the output (each node's
    // configuration set its own).
    F1FooterCodes() = PageSetup().BuildFooterCodes();
    // One processor writes the output of all nodes; the rows' linked-record
    // keys go with it to the window's viewer.
    batchrun_cpp::TFieldMapHolder maps(run.TakeFieldMaps());
    // It has no node or parent and shares the band adder the nodes wrote to. maps is declared
    // first so that it outlives out, which is given a pointer to it.
    TBatchReportProcessor out(nullptr, nullptr, run.Adder(), &maps);
    out.SetReportName(QStringLiteral("RPTGEN"));
    out.MergedFile = batchProcessor_->MergedFile;
    // The caller's text goes first, then the report's title; without either the caption is empty.
    out.Caption = Result.Text.isEmpty() ? (GetStatReport() ? GetStatReport()->Title : QString()) : Result.Text;
    out.SetServer(server);
    out.SetParam(QStringLiteral("EXPORT_FILE"), Result.Extended.ExportFile);
    out.SetParam(QStringLiteral("CAN_FORCE_EXPORT_FILE_NAME"), int(Result.Extended.CanForceExportFileName));
    if (Mode == taExport) {
        out.SetParam(QStringLiteral("EXPORT_TYPE"), Result.Extended.ExportType);
        out.SetParam(QStringLiteral("EXPORT_NUMBERS"), Result.Extended.ExportNumbers);
    }
    host->Output(&out, TReportAction(Mode), 1, 1);
    // The handler is called after the output is made and before the result is shown, so it can
    // still work on out.
    if (OnAfterGenerate)
        OnAfterGenerate(this, &out);
    progress->SetVisible(false);
    if (!Result.DoNotActivate)
        host->ShowResult();
}
