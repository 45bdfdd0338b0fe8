/*
 * Starts a report's run from its holder window. Run first offers the report to the host's
 * drill-down handler and stops there if it was taken. Otherwise it enters the holder in the list
 * of open reports, attaches a parameter form and a run form to that entry, and binds the two so
 * that the run form reads the parameter form's result. Parameters are filled in before the choice
 * between running at once and showing the form.
 */
#include "orv_lib/stat/ui/run/statqueryrun.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/server/servermodule.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/registry/reportslist.h"
#include "orv_lib/stat/ui/dialogs/statresoptions.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "orv_lib/stat/ui/run/rpropform.h"

#include <QtCore/QPointer>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>

bool RunStatQueryThroughHost(TfStatQuery &Holder)
{
    TStatReport *report = Holder.GetStatReport();
    const int forced = report->RunOptions.ForcedResultKind;
    // A non-zero forced kind overrides the report's own: with ForcedResultKind 0 and ResultKind
    // Grid this is true, while another forced kind makes it false even if ResultKind is Grid.
    const bool grid = forced == StatResultKind::Grid || (forced == 0 && report->RunOptions.ResultKind == StatResultKind::Grid);
    if (!HasDrilldownHandler() || !grid)
        return false;
    const QString file = GetFullFileName(*report);
    // The handler is passed the report's name and parameters, not the holder with its edits, so a
    // changed definition is written to its file first. A failed save is reported, but the handler
    // still runs.
    if (Holder.Window && Holder.Window->IsShowing() && Holder.IsModified()) {
        bool saved = false;
        try {
            saved = Holder.SaveDefinition(file);
        } catch (const Exception &) {
            saved = false;
        }
        if (!saved)
            ShowErrorMessage(Holder.LC1->GetConst(53) + QLatin1Char(' ') + file);
    }
    IStatReportsDataStorage *storage = GetStatReportsDataStorage();
    if (!storage || !storage->FindData(file))
        Holder.BuildRequest(Holder.Request, Holder.TFilters, true);
    const std::shared_ptr<const TDrilldownReportRunParams> params = report->DrilldownRun.Get();
    RunDrilldownHandler(report->Name, report->BaseTable, report->Title, report->Shared, params.get());
    return true;
}

void TStatQueryRunner::Run(TfStatQuery &Holder, int Mode, const TOpenReportExtParams *OpenParams)
{
    TStatReport *report = Holder.GetStatReport();
    if (RunStatQueryThroughHost(Holder))
        return;
    Holder.OpenEmptyResult();

    TReportsList *list = GetReportsList();
    if (!list->FindByForm(&Holder))
        list->AddQuery(&Holder);
    TfStatPrm *params = CreateForm<TfStatPrm>();
    // The hook below stays with the parameter form after Run returns, so it holds a guarded
    // pointer that turns null if the holder is destroyed.
    QPointer<TfStatQuery> holder = &Holder;
    try {
        params->Hooks.BeforeOpen = [holder](TDBRequest *Request, const QString &File) {
            if (holder && holder->OnRunReady)
                holder->OnRunReady(Request, File);
        };
        // Until this call succeeds the parameter form has no other owner, hence the delete on
        // failure.
        list->SetParamForm(params, &Holder);
    } catch (...) {
        delete params;
        throw;
    }
    Holder.InsertTarget = params->fManFlt;
    report->SetRunContext(1);

    TRPropForm *run = CreateForm<TRPropForm>();
    list->SetRunForm(run, &Holder);
    if (OpenParams)
        run->Receiver = OpenParams->Params;
    // The run may destroy its own form; the guarded pointer lets the handler below notice that.
    const QPointer<TRPropForm> form = run;
    try {
        params->Bind(&Holder, run->sbUserParams);
        // The run's data: the parameter form's result cache is the run
        // form's source.
        run->SetSourceDataSet(params->DataSet());
        // The columns of the result's structure (the grid of a designer
        // window shows the same fields).
        run->TakeDataSetColumns(Holder.Cache);
        run->SetReport(report, params, nullptr);
        params->BuildFieldMenu(GetFullFileName(*report));
        params->ParamSets().RefreshSavedParamSets(false);

        const std::shared_ptr<const TDrilldownReportRunParams> drilldown = report->DrilldownRun.Get();
        if (drilldown) {
            params->SetDrilldownFill(drilldown->OnFillParams);
            params->RefreshActiveFilters();
            params->Rows().SetParamState(drilldown->Params);
            Holder.RunFlags |= 4;
        }

        // Read after the drill-down branch so that its added 4 counts: holder flags 0 become 4,
        // and the form runs and closes. A drill-down also short-circuits the test below, so no
        // saved set replaces its parameters.
        const int flags = Holder.RunFlags;
        // The saved set is loaded whether or not it starts the run.
        const bool now = drilldown ||
                         (params->ParamSets().LoadSavedParamSet(Holder.ParamSetName) && (flags & 3) != 0) ||
                         (flags & 16) != 0;
        if (!now) {
            run->ShowForm();
            return;
        }
        // The run form leaves itself hidden after a run of bit 2 as after
        // one of bit 8, which hands it every flag.
        if (flags & 8)
            params->GetStatReport()->RunFlags = flags;
        else
            params->GetStatReport()->RunFlags |= flags & 2;
        run->RunReport(Mode, nullptr);
        // Bit 4 is tested before bit 2, so flags 6 still close the form.
        if (flags & 4) {
            if (ServerModule && ServerModule->ReportServer)
                ServerModule->ReportServer->RPDialogHandle = quintptr(run->winId());
            // Closing releases the forms, and a run-only holder with them.
            run->close();
        } else if (!(flags & 2)) {
            run->ShowForm();
        }
    } catch (...) {
        if (form && !form->isVisible()) {
            // The holder stays: only its forms go.
            const bool headless = holder && holder->Headless;
            // Releasing the run form would take a Headless holder with it, so the mark is lifted
            // for the release and then restored.
            if (holder)
                holder->Headless = false;
            if (ReportsListExists())
                GetReportsList()->ReleaseRunForm(form);
            if (holder)
                holder->Headless = headless;
            delete form.data();
        }
        throw;
    }
}
