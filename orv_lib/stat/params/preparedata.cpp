// Preparing a report run from the filter rows: the report source bound,
// the run-parameter frame applied, the report query with its row-limit
// question and the result opened.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/rgen_lib/generator/rptgen.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/stat/params/filterrows.h"

#include <QtGui/QFont>

// One switch for the whole process, off at first. It is returned by reference so that callers can
// assign it, and runReportQuery reads it just before each open.
bool &TStatFilterRows::ServerCursor()
{
    static bool on = false;
    return on;
}

// Answers report functions other than PARAMETER; while it is empty they evaluate to 0.
std::function<double(const QString &, const QString &)> &TStatFilterRows::FunctionValueHook()
{
    static std::function<double(const QString &, const QString &)> hook;
    return hook;
}

std::function<void(const QString &, QString &)> &TStatFilterRows::MacroValueHook()
{
    static std::function<void(const QString &, QString &)> hook;
    return hook;
}

// The rate is checked before the frame is applied. Closing the result makes PrepareData find an
// inactive cache and run the query again; otherwise the open result would be reused.
void TStatFilterRows::ApplyRunParameterFrame()
{
    if (!Frame)
        return;
    if (Frame->RateChanged() && CloseResult)
        CloseResult();
    Frame->ApplyToForm(*this);
}

// Puts the cache back to the filter state in ResultFiltered and ends the init run.
void TStatFilterRows::RestoreCacheFilter()
{
    if (ResultCache)
        ResultCache->SetFiltered(ResultFiltered);
    RunInit = false;
}

// The order matters: lookup codes are resolved to keys before the query reads them, the source
// supplies the cache, and the frame may close an old result before the test that decides on a new
// query. The record filter comes last, as it works on the open result.
void TStatFilterRows::PrepareData(TRptSource *source, bool initOnly)
{
    if (filters_ && Controls)
        for (filters_->First(); !filters_->Eof(); filters_->Next())
            if (IsLookupFilterRow())
                Controls->LookupCodesExit(filters_->FieldByName(QStringLiteral("FILTER_ID"))->AsInteger());
    // Without a source the cache bound by an earlier call stays in use. The callbacks set below
    // hold a pointer to this object, which must therefore outlive their use by the generator.
    if (source) {
        ResultCache = source->DataSet();
        if (auto *generator = dynamic_cast<TRptGen *>(source->Generator())) {
            // The generator's parameters are the rows' values.
            generator->OnGetFunctionValue = [this](TDataSet *, const QString &function, const QString &argument,
                                                   double &value) {
                // Zero stands for a parameter that is unknown or null. PARAMETER is matched in any
                // case and is not passed on to the hook, even when it cannot be resolved.
                value = 0;
                if (function.toUpper() == QLatin1String("PARAMETER")) {
                    TParam param;
                    param.Name = argument.trimmed();
                    if (ResolveParam(param, true) && !param.IsNull())
                        value = param.AsFloat();
                } else if (FunctionValueHook()) {
                    value = FunctionValueHook()(function, argument);
                }
            };
            generator->OnGetMacroValue = [](const QString &name, QString &value) {
                if (MacroValueHook())
                    MacroValueHook()(name, value);
            };
            generator->TitleLinesHook = [this](const TRptFont &font, QString &text,
                                               const std::function<double()> &width) {
                QFont f(font.Name);
                // QFont accepts only point sizes above zero, so a smaller size is raised to 1.
                f.setPointSize(std::max(1, font.Size));
                f.setBold(font.Style & fsBold);
                f.setItalic(font.Style & fsItalic);
                text = BuildFilterHeaderText(f, 0, width);
            };
        }
    }
    ApplyRunParameterFrame();
    // A result that is still open is reused; an init run goes through the query code regardless.
    if (initOnly || !ResultCache || !ResultCache->Active())
        runReportQuery(initOnly);
    if (values_ && (values_->State() == dsEdit || values_->State() == dsInsert))
        values_->Post();
    if (!ResultCache)
        return;
    if (Frame && Frame->NeedsRecordFilter(ResultCache)) {
        IStatRunParameterFrame *frame = Frame;
        ResultCache->SetOnFilterRecord([frame](TDataSet *ds, bool &accept) { frame->FilterRecord(ds, accept); });
        // Switched off and on again so that the filter is set anew with the new handler even if it
        // was already on.
        ResultCache->SetFiltered(false);
        ResultCache->SetFiltered(true);
    } else {
        ResultCache->SetOnFilterRecord(nullptr);
        ResultCache->SetFiltered(ResultFiltered);
    }
}

// Does nothing unless the result is a cache with a request of its own. The request is filled from
// the definition first and the bindings and conditions are put on it afterwards, since they belong
// to this run and not to the definition.
void TStatFilterRows::runReportQuery(bool initOnly)
{
    auto *cache = dynamic_cast<TDBCache *>(ResultCache);
    TDBRequest *target = cache ? cache->Request() : nullptr;
    if (!target)
        return;
    DescriptionTitles.clear();
    DescriptionRests.clear();
    DescriptionLines.clear();
    if (Definition)
        target->Assign(*Definition);
    BindRequestParams(target);
    if (!initOnly) {
        TStatRunOptions options;
        const bool manualOffered = header_ && header_->RunOptions.CustomWhere;
        // With no filter rows and no manual filter on offer there is nothing the user could fill
        // in, so the run counts as filtered and no warning is shown.
        bool filtered = (!filters_ || filters_->IsEmpty()) && !manualOffered;
        if (!filtered) {
            filtered = BuildFilterConditions(target);
            // The manual filter is applied even when the rows already gave a condition; the call
            // does work on the request and is not just a test.
            if (manualOffered && ApplyManualFilter(target))
                filtered = true;
        }
        // Failing a condition, a parameter row with a value counts.
        for (filters_->First(); !filtered && !filters_->Eof(); filters_->Next()) {
            if (filters_->FieldByName(QStringLiteral("TYPE"))->AsString() != QLatin1String("P"))
                continue;
            const TPlaced *row = placedOfCurrent();
            if (!row)
                continue;
            TField *low = valueField(*row, false);
            // A lookup row counts by its keys, another row by its low value alone.
            filtered = IsLookupFilterRow() ? !row->State.LookupKeys.isEmpty() : low && !low->IsNull();
        }
        options.ShowNoFilterWarning = !filtered;
        int packet = -1;
        // The user is asked when the report works with a row limit or when nothing filters it. A
        // refusal aborts before the init procedure runs and before anything is opened. With
        // TopRows chosen and a count of 100 the packet is 100, otherwise it stays -1.
        if ((header_ && header_->RunOptions.UseTopRowsReport) || options.ShowNoFilterWarning) {
            if (header_)
                options.RowCount = header_->RunOptions.TopRowsReport;
            if (AskRunOptions && !AskRunOptions(options))
                Abort();
            packet = options.TopRows ? options.RowCount : -1;
        }
        target->EmptyOnVoidFilter = header_ && header_->RunOptions.EmptyOnVoidFilter;
        // The run's own packet, not the connection's default one: a result
        // of all rows reads them all.
        target->ParentPacketRecords = false;
        target->PacketRecords = packet;
    }
    // Runs after the parameters are bound. An init run gets here without conditions or a row limit
    // and stops right after it.
    RunInitProcedure(target);
    if (initOnly)
        return;
    // Held until the method returns, so the wait indicator is released even when opening fails
    // with an exception.
    std::shared_ptr<IProgressBarIndicator> wait = WaitWindowMaker() ? WaitWindowMaker()(QString()) : nullptr;
    if (OnBeforeOpen)
        OnBeforeOpen(target, header_ ? header_->FileName : QString());
    cache->IsServerCursor = ServerCursor();
    cache->Open();
}

// Copies the lines in their order into the list type ExecuteScript takes and runs them as one
// script; an exception from it passes on to the caller.
void RunSqlScriptLines(TDBAccess *access, const QStringList &lines)
{
    // The version object goes however the script ends.
    TDBVersion version;
    version.SetAccess(access);
    TStringList script;
    for (const QString &line : lines)
        script.Add(line);
    version.ExecuteScript(script, QString());
}
