/*
 * Drives a report from a source data set to output bands. Execute compiles the layout's
 * expressions, builds the cascade of buffers, writes the template, loads the data and then lets
 * the report processor call back for headers, rows, footers and cell values. GenerateInto takes
 * the same path with a processor from its caller, writes no template and can keep the buffers for
 * the next call. The steps share the layout, the accumulator and the list of used fields, so
 * expressions are compiled before the cascade is built, and the cascade is loaded before the
 * processor's callbacks are set.
 */
#include "orv_lib/rgen_lib/generator/rptgen.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/expr/exprparser.h"
#include "orv_lib/expr/rptexpr.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/rgen_lib/cascade/cascade.h"
#include "orv_lib/rgen_lib/data/datacharger.h"
#include "orv_lib/rgen_lib/data/fieldmap.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"
#include "orv_lib/rgen_lib/progress/rptprogress.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <cmath>

namespace rptgen_cpp {

// The page number footers print: set to 0 when a generator is made.
int &pageCounter()
{
    // One counter for the process: it runs on from report to report and is shared by generators,
    // and constructing a generator puts it back to 0.
    static int counter = 0;
    return counter;
}

// The progress of a batch, shared by its steps until the batch ends.
struct TBatchProgress {
    std::unique_ptr<IRptProgress> Window;
    std::unique_ptr<IRptBarProgress> Bar;
};
TBatchProgress &batchProgress()
{
    static TBatchProgress progress;
    return progress;
}
void closeBatchProgress()
{
    // Either member may be null, so calling this twice does no harm. With Window released, the
    // next batch step makes both windows anew.
    TBatchProgress &b = batchProgress();
    if (b.Window)
        b.Window->SetVisible(false);
    if (b.Bar)
        b.Bar->SetVisible(false);
    b.Window.reset();
    b.Bar.reset();
}

// Columns whose picture is a display format.
bool takesPicture(TFieldType t)
{
    // For a type not listed here PrepareData leaves the display format alone, even if the layout
    // item has a picture.
    switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency:
    case ftDate: case ftTime: case ftDateTime:
        return true;
    default:
        return false;
    }
}

// The name after the data set alias of a processor field ("DET.NAME").
QString bareName(const QString &name)
{
    // The first dot splits, so "DET.A.B" gives "A.B"; a name without a dot comes back unchanged.
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.mid(dot + 1);
}

} // namespace rptgen_cpp

// ------------------------------------------------------------ helpers

QString RptMergedFileName(const QString &reportName)
{
    // Each of these characters becomes '%' and its two-digit hex code: "A/B" gives "A%2FB.vts".
    // '%' is in the set itself, so a report really called "A%2FB" gets "A%252FB.vts" and the two
    // names cannot collide.
    static const QString special = QStringLiteral("\"%*/:<>?\\|");
    QString out;
    out.reserve(reportName.size() + 4);
    for (const QChar c : reportName) {
        if (special.contains(c))
            out += u'%' + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out + QStringLiteral(".vts");
}

int RptProgramCellHandler(const QString &programFile)
{
    // Backslashes are turned round first because QFileInfo splits on them only on Windows;
    // "C:\Dir\Name.exe" is then compared as "Name". The result selects the case in
    // chooseCellHandler, 0 meaning no built-in handler.
    const QString base = QFileInfo(QString(programFile).replace(u'\\', u'/')).completeBaseName();
    if (base.compare(QLatin1String("Quillon4"), Qt::CaseInsensitive) == 0)
        return 1;
    if (base.compare(QLatin1String("Crewdesk"), Qt::CaseInsensitive) == 0)
        return 2;
    return 0;
}

int RptBatchBarPosition(int step, int count)
{
    // Steps count from 0, so with 5 steps, step 0 gives 0, step 2 gives 50 and step 4 gives 100.
    // The early return also keeps a single step from dividing by zero.
    if (count <= 1)
        return 100;
    return int(std::lround(double(step) * 100.0 / double(count - 1)));
}

// ------------------------------------------------------------ TRptGen

TRptGen::TRptGen(QObject *owner) : TComponent(owner)
{
    layout_.Owner = this;
    layout_.DataFooter.Border = 0;
    layout_.VirtualFields.Clear();
    UserFunction2List.SetCaseSensitive(false);
    rptgen_cpp::pageCounter() = 0;
}

TRptGen::~TRptGen()
{
    // The run's objects read the accumulator and items: they go first.
    root_.reset();
    run_.reset();
    processor_.reset();
}

std::vector<std::unique_ptr<TFieldMap>> TRptGen::TakeFieldMaps()
{
    // Ownership of an active map passes to the caller and fieldMap_ is left null, so a second call
    // straight after returns an empty vector. An inactive map stays here.
    std::vector<std::unique_ptr<TFieldMap>> maps;
    if (fieldMap_ && fieldMap_->Active())
        maps.push_back(std::move(fieldMap_));
    return maps;
}

void TRptGen::SetDetailBandName(const QString &name)
{
    layout_.DetailBandName = name.isEmpty() ? QStringLiteral("DET") : name;
}

void TRptGen::SetOnGetCellParams(TOnGetCellParams handler)
{
    onGetCellParams_ = std::move(handler);
    // An empty handler has to clear the layout's callback too, or the adapter below would call an
    // empty std::function, which throws.
    if (!onGetCellParams_) {
        layout_.OnGetCellParams = nullptr;
        return;
    }
    // The layout's callback knows neither level nor data set, so the handler gets level 0 and a
    // null data set here and must cope with both. Text and colours go in with their present values
    // and are copied back, so whatever the handler leaves alone stays as it was.
    layout_.OnGetCellParams = [this](const QString &fieldName, TRowType rowType, QString &text, TRptColor &fontColor,
                                     TRptColor &color) {
        TGetCellParamsData data;
        data.FillColor = color;
        data.FontColor = fontColor;
        data.Text = text;
        onGetCellParams_(fieldName, rowType, 0, nullptr, data);
        text = data.Text;
        fontColor = data.FontColor;
        color = data.FillColor;
    };
}

const QStringList &TRptGen::BlankedColumns() const
{
    // The function returns a reference, so there must be a lasting empty list for the time when no
    // run exists.
    static const QStringList none;
    return run_ ? run_->BlankedColumns : none;
}

// Execute calls this itself but GenerateInto does not, so a caller of GenerateInto who wants the
// palette's first free entry set back must call it beforehand.
void TRptGen::BeginRun() { PaletteFirstFreeEntry() = 2; }

void TRptGen::CopyFunctionHandlers(const TRptGen &other)
{
    // Only the function handlers, the translation hook, the function lists and the detail band
    // name are taken over. The macro, field value, field text and band hooks of the other
    // generator are not copied.
    OnGetFunctionNode = other.OnGetFunctionNode;
    OnGetFunctionValue = other.OnGetFunctionValue;
    ValueTranslationHook = other.ValueTranslationHook;
    UserFunctionList.Assign(other.UserFunctionList);
    UserFunction2List.Assign(other.UserFunction2List);
    layout_.DetailBandName = other.layout_.DetailBandName;
}

TDataSourcer *TRptGen::CreateDataSourcer(const QString &name)
{
    // A source field wins over a virtual field of the same name. The cascade gets its columns
    // through this method by way of run_->CreateSourcer, so a name that is neither ends the run
    // with an exception.
    if (TDataSet *src = source_) {
        if (TField *field = src->FindField(name)) {
            // The column keeps the field's type (totals and conditions read
            // numbers); the item's picture becomes its display format.
            return new TDataSourcer(nullptr, field->FieldName(), field, true, this);
        }
    }
    if (TVirtualField *v = layout_.VirtualFields.FindByName(name)) {
        TRptExpr *expr = v->Compiled(&accumulator_, &usedFields_);
        return new TDataSourcer(expr, v->DisplayName(), nullptr, false, this);
    }
    throw Exception(FormatExprMessage(10, {name}));
}

// ------------------------------------------------------------ IRptGenerator

bool TRptGen::GetFieldValue(TDataSet *dataSet, TField *field, QVariant &value)
{
    if (!OnGetFieldValue)
        return false;
    // The handler sees the value passed in or, when that is invalid, the field's own. Without a
    // handler the method returns false and value stays untouched.
    QVariant v = value;
    if (!v.isValid() && field)
        v = field->Value();
    OnGetFieldValue(dataSet, field, v);
    value = v;
    return true;
}

int TRptGen::GetAncestorGroupId(int groupId, int level)
{
    // A negative level is the number of parents to climb: -2 makes two GroupParent steps, while 0
    // or more returns groupId itself. Having no run, or a negative id with steps still to go,
    // gives -1.
    int id = groupId;
    for (int i = level; i < 0; ++i) {
        if (!run_ || id < 0)
            return -1;
        id = run_->GroupParent(id);
    }
    return id;
}

TField *TRptGen::FindSourceField(const QString &name)
{
    return FindFieldByDisplayName(GetDataSetByName(name), TranslateCaption(name));
}

bool TRptGen::FindVirtualField(const QString &name, TVirtualFieldInfo &info)
{
    return layout_.VirtualFields.FindVirtualField(name, info, &accumulator_, &usedFields_);
}

bool TRptGen::GetFunctionValue(TDataSet *dataSet, const QString &name, double &result, const QString &argText)
{
    if (!OnGetFunctionValue)
        return false;
    OnGetFunctionValue(dataSet, name, argText, result);
    return true;
}

TExprNode *TRptGen::GetFunctionNode(TExprParser *parser, const QString &name, const QString &argText,
                                    const TExprNodeList &args)
{
    // The node stays null when no handler is set or when the handler does not fill it in.
    TExprNode *node = nullptr;
    if (OnGetFunctionNode)
        OnGetFunctionNode(name, argText, args, parser, node);
    return node;
}

bool TRptGen::GetMacroValue(const QString &name, QString &text)
{
    if (!OnGetMacroValue)
        return false;
    // The answer depends on the text alone: a macro that the handler sets to an empty text counts
    // as not found.
    OnGetMacroValue(name, text);
    return !text.isEmpty();
}

QList<QPair<QString, QString>> TRptGen::SourceVirtualFields() const
{
    QList<QPair<QString, QString>> out;
    for (const auto &v : layout_.VirtualFields)
        out.append({v->DisplayName(), v->Expression()});
    return out;
}

void TRptGen::FillExpressionFieldNames(QStringList &names)
{
    // Display labels go in, not field names, and in upper case. Without a source the list ends up
    // empty.
    names.clear();
    if (TDataSet *src = source_)
        for (int i = 0; i < src->FieldCount(); ++i)
            names << src->Fields()[i]->DisplayLabel().toUpper();
}

// ------------------------------------------------------------ the run

void TRptGen::Execute(const QString &reportName, TReportAction action, const TExtendedParam &params)
{
    BeginRun();
    TReportServer *server = server_;
    if (!server)
        return;
    // The global field-text hook comes back however the run ends.
    const auto textHook = OnScopeExit([saved = GeneratorFieldTextHook()] { GeneratorFieldTextHook() = saved; });
    if (FieldTextHook)
        GeneratorFieldTextHook() = FieldTextHook;
    server->PrepareRun();
    // The new provider points into this generator, so the old one is kept for TRestore to put
    // back; otherwise the server would go on using a pointer to pageSetup_ after the run.
    const auto savedProvider = server->PageSetupProvider;
    server->PageSetupProvider = [this] { return static_cast<const TObject *>(&pageSetup_); };
    IReportWorkbookHost *host = server->Host();
    host->SetGeneratorIdle(false);
    // The destructor runs on a normal end, on a stopped run and while an exception passes through.
    // It cleans up before the host is marked idle again, so the host does not count as idle while
    // the run's objects still exist.
    struct TRestore {
        TRptGen *gen;
        TReportServer *server;
        IReportWorkbookHost *host;
        std::function<const TObject *()> provider;
        ~TRestore()
        {
            gen->cleanUp();
            server->PageSetupProvider = provider;
            host->SetGeneratorIdle(true);
        }
    } restore{this, server, host, savedProvider};
    try {
        // This has to come before buildCascade, which picks the detail buffer's columns from the
        // usedFields_ filled here.
        compileRun();
        processor_ = std::make_unique<TReportProcessor>(this);
        processor_->SetNoPageBreak(params.NonPageBreak);
        processor_->EnumInfo = params.EnumInfo;
        processor_->SetParam(QStringLiteral("EXPORT_FILE"), params.ExportFile);
        processor_->SetParam(QStringLiteral("CAN_FORCE_EXPORT_FILE_NAME"), int(params.CanForceExportFileName));
        processor_->SetParam(QStringLiteral("IS_STAT_REPORT"), true);
        if (action == taExport) {
            processor_->SetParam(QStringLiteral("EXPORT_TYPE"), params.ExportType);
            processor_->SetParam(QStringLiteral("EXPORT_NUMBERS"), params.ExportNumbers);
        }
        const QString file = server->TemplateDir() + QStringLiteral("RPTGEN.VTS");
        // templateFile_ keeps its path after a run, so further runs with the same template
        // directory go on without NewBook.
        if (file != templateFile_) {
            templateFile_ = file;
            iterator_.NewBook();
        }
        buildCascade(params);
        // A StepOnBatch of -1 means that the run is not part of a batch.
        if (server->StepOnBatch == -1)
            singleRun(reportName, action, params);
        else
            batchStep(reportName, action, params);
    } catch (const EBreakException &) {
        // The user stopped the run.
    }
}

// Everything is reset before anything is compiled, so no virtual field or total keeps an
// expression bound to an earlier source. Virtual fields are compiled in any case, totals only with
// a source, since they are compiled over it.
void TRptGen::compileRun()
{
    // The calculated fields and the totals are compiled over the source,
    // recording the fields they read (the detail buffer carries them).
    usedFields_.Clear();
    for (const auto &v : layout_.VirtualFields)
        v->ResetCompiled();
    // Visits the report's totals first and then those of each group, so that resetting and
    // compiling cover the same set.
    auto totals = [this](const std::function<void(TTotalDef *)> &f) {
        for (const auto &t : layout_.ReportTotals)
            f(t.get());
        for (const auto &g : layout_.Groups)
            for (const auto &t : g->Totals)
                f(t.get());
    };
    totals([](TTotalDef *t) { t->ResetCompiled(); });
    for (const auto &v : layout_.VirtualFields)
        v->Compiled(&accumulator_, &usedFields_);
    if (source_)
        totals([this](TTotalDef *t) { t->Compiled(&accumulator_, source_, &usedFields_); });
}

// The processor's ownership passes to this generator and ends with the call, so the caller may use
// it only inside run. Unlike Execute, this needs no server, shows no progress and lets exceptions,
// a stopped run included, through to the caller.
void TRptGen::GenerateInto(std::unique_ptr<TReportProcessor> processor, const TExtendedParam &params,
                           const std::function<void(TReportProcessor &)> &run, bool sameConfiguration)
{
    const auto textHook = OnScopeExit([saved = GeneratorFieldTextHook()] { GeneratorFieldTextHook() = saved; });
    if (FieldTextHook)
        GeneratorFieldTextHook() = FieldTextHook;
    // The buffers stay for the next run unless this one fails.
    bool done = false;
    // done is captured by reference and set as the very last step, so an exception at any point
    // before leaves it false. Dropping root_ and run_ then makes the reuse test of the next call
    // fail, and half-filled buffers are not used again.
    const auto clean = OnScopeExit([this, &done] {
        if (!done) {
            root_.reset();
            run_.reset();
            bufferFields_.clear();
        }
        processor_.reset();
    });
    std::vector<TField *> fields;
    if (TDataSet *src = source_)
        fields = src->Fields().list();
    // The field lists are compared pointer by pointer and in order, so a source whose field
    // objects were replaced gets new buffers. Changes to the layout are not noticed here: the
    // caller vouches for them with sameConfiguration.
    const bool reuse = sameConfiguration && root_ && run_ && run_->Source() == source_ && fields == bufferFields_;
    if (!reuse) {
        // The compiled expressions go with the buffers that read them.
        root_.reset();
        run_.reset();
        bufferFields_.clear();
        compileRun();
    }
    processor_ = std::move(processor);
    processor_->EnumInfo = params.EnumInfo;
    // Without EnumInfo the name is emptied, so that the numbered column of an earlier call does
    // not linger in the layout.
    layout_.Details.NumberedField = params.EnumInfo ? params.EnumInfo->FieldName : QString();
    if (reuse) {
        // The kept run still holds the EnumInfo of the call before, so it is replaced before
        // PrepareData loads the buffers again. In the other branch buildCascade sets it.
        run_->EnumInfo = params.EnumInfo;
        ClearCascade(run_.get(), root_.get());
    } else {
        buildCascade(params);
        if (root_)
            bufferFields_ = std::move(fields);
    }
    PrepareData();
    SetupProcessorCallbacks();
    // PrepareData has finished loading by now; accumulating is switched off before any band is
    // written.
    accumulator_.SetAccumulating(false);
    if (run)
        run(*processor_);
    else
        processor_->Execute();
    done = true;
}

void TRptGen::WriteTitle(bool firstPage)
{
    // The hook is asked once for the title as a whole, so a refusal drops the titles and the EMPTY
    // band together and also skips the closing call. First-page titles come before those of all
    // pages.
    TDataSet *rootBuffer = root_ ? root_->Buffer() : nullptr;
    if (!bandHook(rootBuffer, 4, true))
        return;
    if (firstPage)
        for (const QString &band : layout_.Titles.TitleBands(tpFirstPage, BandPrefix))
            emit(band);
    for (const QString &band : layout_.Titles.TitleBands(tpAllPages, BandPrefix))
        emit(band);
    emit(QStringLiteral("RepDETAIL.") + BandPrefix + QStringLiteral("EMPTY"));
    bandHook(rootBuffer, 4, false);
}

void TRptGen::WriteHeadBand(bool force)
{
    // The hook is asked last, so it hears nothing of a head that would be left out anyway. force
    // only overrides the end-of-data test; without a buffer there is no head at all.
    TDataSet *rootBuffer = root_ ? root_->Buffer() : nullptr;
    if (!rootBuffer || (!force && rootBuffer->Eof()) || !bandHook(rootBuffer, 5, true))
        return;
    emit(QStringLiteral("RepHEAD.") + BandPrefix + QStringLiteral("H1"));
    bandHook(rootBuffer, 5, false);
}

void TRptGen::buildCascade(const TExtendedParam &params)
{
    // Without a source no cascade is made, which is why later steps test root_ and run_ before
    // using them.
    if (!source_)
        return;
    run_ = std::make_unique<TCascadeRun>(source_, &accumulator_);
    run_->Prefix = BandPrefix;
    run_->EnumInfo = params.EnumInfo;
    run_->CreateSourcer = [this](const QString &name) { return CreateDataSourcer(name); };
    for (const auto &d : layout_.Details)
        if (d->RightMarginOffset != 0)
            run_->RightMargins.insert(d->FieldName.toUpper(), d->RightMarginOffset);
    // The wrapper looks at BandHook on each call, so a hook set or changed after the cascade was
    // built still takes effect.
    run_->BandHook = [this](TDataSet *ds, int kind, bool &go, bool before) {
        if (BandHook)
            BandHook(ds, kind, go, before);
    };
    std::vector<TReportGroupItem *> groups;
    for (const auto &g : layout_.Groups)
        groups.push_back(g.get());
    // "NAME; DATE;" gives NAME and DATE: the empty part after the last semicolon is dropped and
    // the blanks are trimmed.
    QStringList sort;
    for (const QString &s : SortOrder.split(u';', Qt::SkipEmptyParts))
        sort << s.trimmed();
    root_ = BuildCascade(run_.get(), groups, detailColumns(), sort, &layout_.ReportTotals);
}

QStringList TRptGen::detailColumns() const
{
    // The order is the layout's columns, the fields read by expressions, the extra columns and
    // then the linked-record keys. The later groups skip names already present, without regard to
    // case; the layout's own names are taken as they come.
    QStringList names;
    for (const auto &d : layout_.Details)
        if (!d->FieldName.isEmpty())
            names << d->FieldName;
    TDataSet *src = source_;
    bool topGroups = false;
    for (const auto &g : layout_.Groups)
        topGroups = topGroups || g->SelectionNumber > 0;
    // The fields the run's expressions read directly (any of them when top
    // groups re-read the detail rows).
    for (int i = 0; i < usedFields_.Count(); ++i) {
        // A field with flags other than fuDirect is carried only if some group has a
        // SelectionNumber above 0. A field with no flags at all is left out in either case.
        const int flags = usedFields_.GetFlags(i);
        if (!(flags & fuDirect) && !(topGroups && flags != 0))
            continue;
        if (TField *f = FindFieldByDisplayName(src, usedFields_.Get(i)))
            if (!names.contains(f->FieldName(), Qt::CaseInsensitive))
                names << f->FieldName();
    }
    for (const QString &extra : ExtraBufferColumns)
        if (TField *f = src ? src->FindField(extra) : nullptr)
            if (!names.contains(f->FieldName(), Qt::CaseInsensitive))
                names << f->FieldName();
    // The linked-record keys the source has (none when it lacks the first).
    QString key;
    // src must not be null here; buildCascade returns before calling this method when there is no
    // source. A missing key at index 0 ends the search, while a later missing key is just passed
    // over.
    for (int i = 0; GetFieldMapKeyName(i, key); ++i) {
        if (key.isEmpty())
            continue;
        if (!src->FindField(key)) {
            if (i == 0)
                break;
            continue;
        }
        if (!names.contains(key, Qt::CaseInsensitive))
            names << key;
    }
    return names;
}

void TRptGen::singleRun(const QString &reportName, TReportAction action, const TExtendedParam &params)
{
    std::unique_ptr<IRptProgress> progress = BatchNode ? nullptr : CreateRptProgress(this);
    if (progress) {
        progress->SetMessage(GetExprMessage(30));
        progress->SetVisible(true);
    }
    // progress_ only borrows the window for the record hook in PrepareData. The guard is declared
    // after the owner, so it clears the pointer before the window is destroyed.
    progress_ = progress.get();
    const auto clear = OnScopeExit([this] { progress_ = nullptr; });
    runSteps(reportName, action, params, progress.get(), false);
}

void TRptGen::batchStep(const QString &reportName, TReportAction action, const TExtendedParam &params)
{
    namespace rg = rptgen_cpp;
    TReportServer *server = server_;
    // The windows live in a static, not in the generator, so they stay open between steps even if
    // each step has a generator of its own.
    rg::TBatchProgress &shared = rg::batchProgress();
    if (!shared.Window) {
        shared.Window = CreateRptProgress(nullptr);
        shared.Bar = CreateRptBarProgress();
    }
    bool lastStep = false;
    try {
        // Waiting events are handled first, so that a cancel clicked during the previous step has
        // reached the window before it is asked.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        if (shared.Window->IsCancelled()) {
            TAppDialogRequest r;
            r.Kind = TAppDialogRequest::dkCaptions;
            r.Msg = GetExprMessage(64);
            r.Caption = GetExprMessage(65);
            r.DlgType = mtConfirmation;
            r.Captions = {GetExprMessage(66), GetExprMessage(67)};
            // An answer of 0 goes on with the batch. Any other cancels the server, closes the
            // windows and returns before runSteps, so this step produces no report.
            if (TOrvAppComponentFactory::Instance().GetDialog()->Show(r) != 0) {
                server->Cancel();
                OrvShowMessage(GetExprMessage(68), mtInformation);
                rg::closeBatchProgress();
                return;
            }
            // Go on: the cancel is forgotten (a window of another kind
            // is made anew).
            if (auto *stepped = dynamic_cast<TRptStepProgress *>(shared.Window.get()))
                stepped->Cancelled = false;
            else
                shared.Window = CreateRptProgress(nullptr);
        }
        shared.Window->SetMessage(GetExprMessage(30));
        shared.Window->SetVisible(true);
        shared.Bar->SetProgress(RptBatchBarPosition(server->StepOnBatch, server->StepBatchCount), 100);
        shared.Bar->SetVisible(true);
        // StepOnBatch counts from 0: in a batch of 4 the last step has 3.
        lastStep = server->StepBatchCount == server->StepOnBatch + 1;
        // The shared window shows the texts only: its cancel is asked about
        // between the steps.
        runSteps(reportName, action, params, shared.Window.get(), true);
    } catch (...) {
        // The windows would otherwise stay open, as there may be no further step to close them. A
        // stopped run passes here as well before Execute swallows its exception.
        rg::closeBatchProgress();
        throw;
    }
    if (lastStep || server->Cancelled())
        rg::closeBatchProgress();
}

void TRptGen::WriteTemplateOnly(bool detailsOnly, const QString &fileName, TReportNames &names)
{
    // These four settings repeat those made in runSteps before its template is written, so a
    // change there belongs here too. NumberedField is not set here and keeps the value of the last
    // run.
    layout_.HasPageFooter = HasPageFooter();
    layout_.HasLastPageFooter = HasLastPageFooter();
    layout_.PageInfo = &pageSetup_;
    layout_.OnTitleLines = TitleLinesHook;
    layout_.WriteTemplate(iterator_, detailsOnly, fileName, &names);
}

void TRptGen::runSteps(const QString &reportName, TReportAction action, const TExtendedParam &params,
                       IRptProgress *progress, bool batch)
{
    // 2. The numbered column.
    layout_.Details.NumberedField = params.EnumInfo ? params.EnumInfo->FieldName : QString();
    // 3. The template, its sheets the processor's report names.
    layout_.HasPageFooter = HasPageFooter();
    layout_.HasLastPageFooter = HasLastPageFooter();
    layout_.PageInfo = &pageSetup_;
    layout_.OnTitleLines = TitleLinesHook;
    TReportNames names;
    layout_.WriteTemplate(iterator_, false, templateFile_, &names);
    for (const TReportName &n : names)
        processor_->AddReportName(n.SheetName, n.FileName, n.Name);
    // 4. Names of the run.
    processor_->MergedFile = RptMergedFileName(reportName);
    processor_->SetReportName(reportName);
    processor_->Caption = reportName;
    processor_->SetServer(server_);
    // 5. Collecting: the accumulator's table is built anew when the rows
    // are read (its items stay: the compiled totals refer to them).
    if (progress) {
        // In a single run the bar first covers the source's records, which the record hook in
        // PrepareData steps through. It is reset to another total for the output below.
        progress->SetMessage(GetExprMessage(31));
        if (!batch)
            progress->Reset(source_ ? source_->RecordCount() : 0);
    }
    // 6. The buffers.
    PrepareData();
    // 7. The callbacks.
    SetupProcessorCallbacks();
    accumulator_.SetAccumulating(false);
    if (progress) {
        progress->SetMessage(GetExprMessage(32));
        if (!batch) {
            // The rows can only be counted after PrepareData has filled the buffers. Sets whose
            // names start with "TOT" are left out: 3 group rows, 200 detail rows and a totals set
            // give 203.
            int rows = 0;
            if (root_) {
                std::vector<std::pair<QString, TDataSet *>> sets;
                root_->CollectDataSets(sets);
                for (const auto &[name, ds] : sets)
                    if (!name.startsWith(QLatin1String("TOT")))
                        rows += ds->RecordCount();
            }
            progress->Reset(rows);
            processor_->Progress = progress;
        }
    }
    // 8. The run.
    int copies = 1;
    processor_->Run(copies, action);
    // The window is hidden before ShowResult, so that it does not stand over the result.
    if (progress && !batch)
        progress->SetVisible(false);
    processor_->ShowResult();
}

// Loads the buffers and then sets up what needs the loaded detail buffer: field map, display
// formats and compiled conditions. processor_ must already be set, because data sets are
// registered with it whether or not there is a cascade.
void TRptGen::PrepareData()
{
    if (root_) {
        // The hook is there for the loading only and is removed right after it, because it uses
        // the progress window of this run.
        if (progress_ && !BatchNode)
            run_->RecordHook = [this] { progress_->Step(); };
        LoadCascade(run_.get(), root_.get());
        run_->RecordHook = nullptr;
        // The detail buffer is the last of the chain.
        TCascadIterator *detail = root_.get();
        while (detail->Next())
            detail = detail->Next();
        CreateFieldMap(fieldMap_, detail->Buffer());
        // Pictures of numeric and date-time columns print through their
        // display format.
        TClientDataSet *det = detail->Buffer();
        for (int i = 0; i < det->FieldCount(); ++i) {
            TField *f = det->Fields()[i];
            QString picture;
            // A virtual field of that name decides even if its picture is empty; the detail item's
            // picture is not tried then.
            if (TVirtualField *v = layout_.VirtualFields.FindByName(f->FieldName()))
                picture = v->Picture;
            else if (const int item = layout_.Details.IndexOfField(f->FieldName()); item >= 0)
                picture = layout_.Details.Item(item)->Picture;
            if (!picture.isEmpty() && rptgen_cpp::takesPicture(f->DataType()))
                f->SetDisplayFormat(picture);
        }
        root_->RegisterDataSets(processor_.get());
        // Conditions of the detail columns read the detail buffer's row.
        for (const auto &d : layout_.Details) {
            // A detail column that shows a virtual field can have conditions in both places, and
            // both are compiled. ConditionalCellParams later uses the virtual field's list.
            if (TVirtualField *v = layout_.VirtualFields.FindByName(d->FieldName))
                v->ConditionFormats.CompileAll(detail->Buffer());
            d->ConditionFormats.CompileAll(detail->Buffer());
        }
        // Conditions of totals read the accumulator's current record.
        auto compileTotals = [this](TTotalDefs &totals) {
            for (const auto &t : totals)
                t->ConditionFormats.CompileAll(source_, &accumulator_);
        };
        compileTotals(layout_.ReportTotals);
        for (const auto &g : layout_.Groups)
            compileTotals(g->Totals);
    } else {
        // Otherwise TakeFieldMaps could hand out the map of an earlier run.
        fieldMap_.reset();
    }
    processor_->AddDataSet(source_, QStringLiteral("DataFooter"));
}

// go starts as true, so a band passes when there is no hook or the hook leaves go alone. Only the
// answer to a call with before set counts; callers ignore the one after the band. The kinds asked
// here are 3 for the page footer, 4 for the title, 5 for the head and 7 for the data footer.
bool TRptGen::bandHook(TDataSet *dataSet, int kind, bool before)
{
    bool go = true;
    if (BandHook)
        BandHook(dataSet, kind, go, before);
    return go;
}

// Without a processor this does nothing, so WriteTitle and WriteHeadBand can be called outside a
// run.
void TRptGen::emit(const QString &band)
{
    if (processor_)
        processor_->ProcessBand(band);
}

// Connects the cascade and the processor to this generator. The callbacks look at root_, fieldMap_
// and the hooks when they are called, not now, and capture this, so the generator must outlive the
// processor's run.
void TRptGen::SetupProcessorCallbacks()
{
    TReportProcessor *p = processor_.get();
    if (run_) {
        run_->Emit = [this](const QString &band) {
            const bool emitted = processor_->ProcessBand(band);
            // Rows of detail records carry their linked-record keys.
            if (emitted && fieldMap_ && fieldMap_->Active() &&
                band.startsWith(QStringLiteral("RepDETAIL.") + BandPrefix + QStringLiteral("DET"))) {
                TCascadIterator *detail = root_.get();
                while (detail->Next())
                    detail = detail->Next();
                // The band just written is the last one in the output list: with 12 bands its row
                // number is 11. A band that was not emitted gets no entry, so keys and rows stay
                // in step.
                fieldMap_->AddRow(int(processor_->GetOutputBands().size()) - 1, detail->GetKeyText());
            }
            return emitted;
        };
    }
    p->OnRunReport = [this](TReportProcessor *, TReportGroup *) { onRunReport(); };
    p->OnFirstHeaderBand = [this](TReportProcessor *, bool &) {
        if (SkipStartBands())
            return;
        // Only the first-page titles are written here; the titles of all pages follow from
        // onAddHeaderBand and would be doubled if they were added here.
        for (const QString &band : layout_.Titles.TitleBands(tpFirstPage, BandPrefix))
            emit(band);
    };
    p->OnAddHeaderBand = [this](TReportProcessor *) { onAddHeaderBand(); };
    p->OnAddFooterBand = [this](TReportProcessor *) {
        if (HasPageFooter() && bandHook(root_ ? root_->Buffer() : nullptr, 3, true))
            emit(QStringLiteral("RepFOOTER.") + BandPrefix + QStringLiteral("FOOT"));
    };
    p->OnLastFooterBand = [this](TReportProcessor *, bool &) {
        if (HasLastPageFooter())
            emit(QStringLiteral("RepFOOTER.") + BandPrefix + QStringLiteral("LASTFOOT"));
    };
    p->OnGetValue = [this](TReportProcessor *, TDataSet *ds, const QString &fieldName, QString &text,
                           QVariant &value) {
        for (const auto &f : layout_.Footers) {
            if (f->DisplayName().compare(fieldName, Qt::CaseInsensitive) != 0)
                continue;
            // A page number item advances the counter, other footer items only look ahead. With
            // the counter at 2, a date item read first gets page 3 and changes nothing; the page
            // number item then raises the counter to 3 and gets 3 too.
            const int page = f->Kind == fkPagenum ? ++rptgen_cpp::pageCounter() : rptgen_cpp::pageCounter() + 1;
            text = f->Value(Now(), page, FormatSettings());
            value = text;
            return;
        }
        // Reached only for names that are not footer items, since a match above returns first.
        if (ValueTranslationHook)
            ValueTranslationHook(ds, fieldName, text, value);
    };
    p->OnCalcField = [this](TReportProcessor *, const QString &alias, const QString &fieldName, QString &text,
                            QVariant &value) {
        if (alias.compare(QLatin1String("TITLES"), Qt::CaseInsensitive) != 0)
            return;
        static const QString prefix = QStringLiteral("TITLE_ITEM");
        if (!fieldName.startsWith(prefix, Qt::CaseInsensitive))
            return;
        bool ok = false;
        // The number after the prefix is a zero-based index: TITLE_ITEM2 is the third title. With
        // no number or one out of range, text and value stay as they are.
        const int n = fieldName.mid(prefix.size()).toInt(&ok);
        if (!ok || n < 0 || n >= layout_.Titles.Count())
            return;
        text = layout_.Titles.Item(n)->CellDefinition()->Text;
        value = text;
    };
    p->OnGetCellParams = [this](const QString &fieldName, TRowType rowType, int level, TDataSet *ds,
                                TGetCellParamsData &data) {
        // The layout's items are looked up by plain field name, so the alias is cut off first.
        GetCellParams(rptgen_cpp::bareName(fieldName), rowType, level, ds, data);
    };
    p->AliasResolver = [this](const QString &alias, TRowType &rowType, int &level) {
        return ResolveAlias(alias, rowType, level);
    };
    p->FieldTextHook = [this](const QString &name, QString &text) {
        if (!processor_)
            return;
        const qsizetype dot = name.indexOf(u'.');
        // "DET.SUM" looks for the field SUM in the data set DET. The field's display format is
        // applied first, unless the value is null; the user's FieldTextHook comes second and wins
        // if it returns true with a text that is not empty.
        TDataSet *ds = dot > 0 ? processor_->FindDataSet(name.left(dot)) : nullptr;
        TField *field = ds ? ds->FindField(name.mid(dot + 1)) : nullptr;
        if (field && !field->DisplayFormat().isEmpty() && !field->IsNull())
            text = field->DisplayText();
        if (!FieldTextHook)
            return;
        QString out;
        if (field && FieldTextHook(ds, field, out) && !out.isEmpty())
            text = out;
    };
    chooseCellHandler();
}

// Condition formats take precedence over the handler tied to the program's name. Either one
// replaces a handler set earlier through SetOnGetCellParams; if neither applies, the earlier one
// stays.
void TRptGen::chooseCellHandler()
{
    if (HasConditionFormats()) {
        SetOnGetCellParams([this](const QString &f, TRowType t, int l, TDataSet *ds, TGetCellParamsData &d) {
            ConditionalCellParams(f, t, l, ds, d);
        });
        return;
    }
    switch (RptProgramCellHandler(QCoreApplication::applicationFilePath())) {
    case 1:
        SetOnGetCellParams([this](const QString &f, TRowType t, int l, TDataSet *ds, TGetCellParamsData &d) {
            DurationBarCellParams(f, t, l, ds, d);
        });
        break;
    case 2:
        SetOnGetCellParams([this](const QString &f, TRowType t, int l, TDataSet *ds, TGetCellParamsData &d) {
            TextMarkerCellParams(f, t, l, ds, d);
        });
        break;
    default:
        break;
    }
}

void TRptGen::onRunReport()
{
    if (root_)
        root_->Output();
    // The data footer follows all rows of the cascade, with an EMPTY band in front. Without a text
    // the hook is not even asked.
    if (!layout_.DataFooter.Text.isEmpty() && bandHook(source_, 7, true)) {
        emit(QStringLiteral("RepDETAIL.") + BandPrefix + QStringLiteral("EMPTY"));
        emit(QStringLiteral("RepDataFooter.") + BandPrefix + QStringLiteral("DataFooter"));
    }
}

void TRptGen::onAddHeaderBand()
{
    if (SkipStartBands())
        return;
    // false, because the first-page titles have their own callback. The head band is not forced
    // either, so a page begun after the last record gets none.
    WriteTitle(false);
    WriteHeadBand(false);
}

// Anything that is not the titles, the details or a group counts as a total, and the result is
// true in every case. level is set only for totals: it is the position in the cascade of the
// iterator with that totals set, 0 being the root, or -1 when none matches. TITLES and DET must
// match in case, the other names need not.
bool TRptGen::ResolveAlias(const QString &alias, TRowType &rowType, int &level) const
{
    if (alias == QLatin1String("TITLES")) {
        rowType = rtTitle;
        return true;
    }
    if (alias == QLatin1String("DET")) {
        rowType = rtDetail;
        return true;
    }
    for (const auto &g : layout_.Groups)
        if (g->DisplayName().compare(alias, Qt::CaseInsensitive) == 0) {
            rowType = rtGroupHeader;
            return true;
        }
    rowType = rtTotal;
    level = -1;
    int n = 0;
    for (TCascadIterator *it = root_.get(); it; it = it->Next(), ++n)
        if (it->Totals() && it->Totals()->DataSetName().compare(alias, Qt::CaseInsensitive) == 0) {
            level = n;
            break;
        }
    return true;
}

bool TRptGen::HasConditionFormats() const
{
    for (const auto &d : layout_.Details)
        if (d->ConditionFormats.Count() > 0)
            return true;
    for (const auto &t : layout_.ReportTotals)
        if (t->ConditionFormats.Count() > 0)
            return true;
    for (const auto &g : layout_.Groups)
        for (const auto &t : g->Totals)
            if (t->ConditionFormats.Count() > 0)
                return true;
    return false;
}

void TRptGen::GetCellParams(const QString &fieldName, TRowType rowType, int subTotalLevel, TDataSet *dataSet,
                            TGetCellParamsData &data)
{
    // The text is blanked before the handler runs, so a blanked column can still be coloured, and
    // a handler that sets a text has the last word.
    for (const QString &blank : BlankedColumns())
        if (blank.compare(fieldName, Qt::CaseInsensitive) == 0) {
            data.Text.clear();
            break;
        }
    if (rowType == rtDetail) {
        const int item = layout_.Details.IndexOfField(fieldName);
        if (item >= 0)
            data.Indent = layout_.Details.Item(item)->RightMarginOffset;
    }
    if (!onGetCellParams_)
        return;
    onGetCellParams_(fieldName, rowType, subTotalLevel, dataSet, data);
    // Negative colours become 0 before they are registered, so the palette that cleanUp commits
    // gets no negative entries.
    data.FillColor = std::max(data.FillColor, 0);
    data.FontColor = std::max(data.FontColor, 0);
    iterator_.RegisterColor(data.FillColor);
    iterator_.RegisterColor(data.FontColor);
}

void TRptGen::ConditionalCellParams(const QString &fieldName, TRowType rowType, int subTotalLevel, TDataSet *,
                                    TGetCellParamsData &data)
{
    TConditionFormatList *list = nullptr;
    if (rowType == rtDetail) {
        // The virtual field's list is used even if it is empty; the detail item's list is tried
        // only when no virtual field has that name.
        if (TVirtualField *v = layout_.VirtualFields.FindByName(fieldName))
            list = &v->ConditionFormats;
        else if (const int item = layout_.Details.IndexOfField(fieldName); item >= 0)
            list = &layout_.Details.Item(item)->ConditionFormats;
    } else if (rowType == rtTotal) {
        TTotalDefs *totals = nullptr;
        // Level 0 is the report's totals and level n those of group n - 1, so level 2 reads
        // Groups.Item(1). Other levels, -1 from ResolveAlias among them, find no list and leave
        // the colours alone.
        if (subTotalLevel == 0)
            totals = &layout_.ReportTotals;
        else if (subTotalLevel >= 1 && subTotalLevel <= layout_.Groups.Count())
            totals = &layout_.Groups.Item(subTotalLevel - 1)->Totals;
        if (totals)
            for (const auto &t : *totals)
                if (t->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0 ||
                    t->DisplayName().compare(fieldName, Qt::CaseInsensitive) == 0) {
                    list = &t->ConditionFormats;
                    break;
                }
    }
    if (!list || list->Count() == 0)
        return;
    TRptColor cell = data.FillColor, font = data.FontColor;
    list->GetColors(cell, font);
    data.FillColor = cell;
    data.FontColor = font;
}

// Holds how many cells of the current bar are still to be filled. It must survive from one cell's
// call to the next, hence the static.
int &TRptGen::DurationBarCounter()
{
    static int counter = 0;
    return counter;
}

void TRptGen::DurationBarCellParams(const QString &fieldName, TRowType, int subTotalLevel, TDataSet *dataSet,
                                    TGetCellParamsData &data)
{
    static const QString duree = QStringLiteral("DUREE");
    // The column's own text is cleared at every level; the number used below comes from the data
    // set's field instead.
    if (fieldName.compare(duree, Qt::CaseInsensitive) == 0)
        data.Text.clear();
    int d = 0;
    if (dataSet)
        if (TField *f = dataSet->FindField(duree))
            d = int(std::lround(f->AsFloat()));
    // A null data set or a missing field leaves d at 0 and ends here. The column name test minds
    // case.
    if (subTotalLevel != 3 || d <= 0 || !fieldName.contains(QStringLiteral("КОЛ-ВО|")))
        return;
    int &counter = DurationBarCounter();
    // A cell with text starts a bar of d / 7 cells, rounded up: 7 gives 1, 8 gives 2. A d of 30
    // gives 4, where the formula would give 5. Empty cells after it go on with the same bar: for d
    // = 10 the first cell takes the counter from 2 to 1, the next to 0, and the third stays plain.
    if (!data.Text.isEmpty())
        counter = d == 30 ? 4 : (d + 6) / 7;
    if (counter <= 0)
        return;
    data.FillColor = 14408631;
    --counter;
}

void TRptGen::TextMarkerCellParams(const QString &, TRowType, int, TDataSet *, TGetCellParamsData &data)
{
    // The markers are tested once each in the order B, G, C, every test on what the one before
    // left. "&B&&C&Sum" therefore gets fill and font colour and prints "Sum", while "&C&&B&Sum"
    // loses only its first marker and prints "&B&Sum".
    if (data.Text.startsWith(QLatin1String("&B&"))) {
        data.FillColor = 14408631;
        data.Text.remove(0, 3);
    }
    if (data.Text.startsWith(QLatin1String("&G&"))) {
        data.FillColor = 12639424;
        data.Text.remove(0, 3);
    }
    if (data.Text.startsWith(QLatin1String("&C&"))) {
        data.FontColor = 8388608;
        data.Text.remove(0, 3);
    }
}

// Ends an Execute run, also after a failure, so each part may still be missing. root_ goes before
// run_, over which it was built, and the palette is committed last, after the cells have
// registered their colours.
void TRptGen::cleanUp()
{
    root_.reset();
    run_.reset();
    bufferFields_.clear();
    if (!templateFile_.isEmpty())
        TIFileCash::DeleteFile(templateFile_);
    processor_.reset();
    iterator_.CommitPalette();
}
