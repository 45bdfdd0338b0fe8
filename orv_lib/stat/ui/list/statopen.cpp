/*
 * Brings a report to the front if it is already open, and otherwise creates its designer or batch
 * editor, loads it, and shows or runs it. Callers with only a name pass through the name check
 * first, then reach the file through the report folder. The registry of open reports is the shared
 * state: it decides whether a second opening merely activates, and it keeps editors and designers
 * after these functions return. Until an object is registered or its run has forms, the opening
 * function owns it and frees it on failure. Grid results can instead go to the host's handler, and
 * the hidden designer is then dropped.
 */
#include "orv_lib/stat/ui/list/statopen.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/rights/rtstatrights.h"
#include "orv_lib/rights/ui/rterrordlg.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/registry/reportslist.h"
#include "orv_lib/stat/ui/design/statquerywindow.h"
#include "orv_lib/stat/ui/dialogs/statresoptions.h"
#include "orv_lib/stat/ui/list/statlist.h"
#include "orv_lib/stat/ui/run/rpropform.h"

#include <QtCore/QPointer>

#include <memory>

namespace statopen_cpp {

void opened(const TStatReport &Report, const QString &Second)
{
    const TStatOpenHooks &h = StatOpenHooks();
    if (Report.Kind == srkReport && h.OnReportOpened)
        h.OnReportOpened(Report.Title, Second);
    else if (Report.Kind == srkBatch && h.OnBatchOpened)
        h.OnBatchOpened(Report.Title, Second);
}

// Whether the report's result goes to the host's run handler.
bool toHost(const TStatReport &Report)
{
    // A forced kind of 0 leaves the choice to the report's own result kind, while another value
    // overrides it. A grid report forced to a different kind therefore stays here, and without a
    // handler nothing goes to the host.
    const int forced = Report.RunOptions.ForcedResultKind;
    return HasDrilldownHandler() &&
           (forced == StatResultKind::Grid ||
            (forced == 0 && Report.RunOptions.ResultKind == StatResultKind::Grid));
}

void openBatch(TDBAccess *Access, TReportServer *Server, const TStatDrilldownHook &FillParams,
               const TOpenReportExtParams *Params, quint8 ModelRights, bool EditMode, const QString &File)
{
    IStatBatchOpen *opener = StatBatchOpen();
    if (!opener)
        throw Exception(QStringLiteral("batch report editor not available"));
    // Until the registry has the editor, owner frees it if one of the callbacks or the
    // registration throws.
    IStatBatchEditor *editor = opener->OpenBatch(Access, Server, File, ModelRights, !EditMode);
    std::unique_ptr<IStatBatchEditor> owner(editor);
    if (FillParams)
        FillParams(opener->BatchHeader(editor), Params);
    // The editor's batch is its own, open for change; the registry lends it
    // out read-only.
    if (Params && Params->BeforeBatchRun && editor->Batch())
        Params->BeforeBatchRun(const_cast<TBatchReport *>(editor->Batch()));
    // The owner lets go only after the registration has succeeded. Letting go earlier would leak
    // the editor on a failure, and keeping it would free an editor the registry still lists.
    GetReportsList()->AddBatchEditor(editor, !EditMode);
    // The registry owns it now.
    owner.release();
    try {
        if (EditMode)
            editor->ShowEditor();
        else
            opener->RunBatch(editor, Params);
    } catch (...) {
        // From here on a failure goes through the registry, which now holds the editor, so that no
        // entry for it remains. The existence test keeps this path from asking for a list that is
        // already gone.
        if (ReportsListExists())
            GetReportsList()->RemoveForm(editor->EditorObject());
        throw;
    }
}

// Frees a designer that stays hidden (its registry entry goes with it).
void dropHidden(QPointer<TfStatQuery> &Holder)
{
    // A designer opened for editing, or one whose window is showing, is left alone. The guarded
    // pointer may already be null, when something else has freed the designer, and nothing happens
    // then.
    if (Holder && Holder->Headless && !(Holder->Window && Holder->Window->IsShowing()))
        delete Holder.data();
}

bool hasRunForm(const TfStatQuery *Holder)
{
    // A run form in the registry entry is the sign that a run really started. With no registry or
    // no entry the answer is false.
    TCustomStatReportItem *item = ReportsListExists() ? GetReportsList()->FindByForm(Holder) : nullptr;
    return item && item->RunForm;
}

} // namespace statopen_cpp

TStatOpenHooks &StatOpenHooks()
{
    static TStatOpenHooks h;
    return h;
}

// Returns the pointer itself by reference, so that the batch editor can be installed by
// assignment. It is null until then, which openBatch tests.
IStatBatchOpen *&StatBatchOpen()
{
    static IStatBatchOpen *o = nullptr;
    return o;
}

// Has to run before the name is appended to a report folder, as a separator, a drive or ".." could
// lead out of it. The checks work on a trimmed copy, while the error quotes the name as it was
// given.
void CheckStatReportName(const QString &Name)
{
    const QString n = Name.trimmed();
    bool bad = n.isEmpty() || n.contains(QLatin1Char('\\')) || n.contains(QLatin1Char('/')) ||
               n.contains(QLatin1Char(':'));
    // A part of dots and blanks only reads as ".." on Windows.
    if (!bad) {
        // Blanks are taken out before the dots are counted. The name ". ." turns into "..", two
        // dots in two characters, and is refused, although it does not contain ".." as written.
        QString dots = n;
        dots.remove(QLatin1Char(' '));
        bad = dots.count(QLatin1Char('.')) == dots.size() && dots.size() >= 2;
    }
    if (bad || n.contains(QStringLiteral("..")))
        throw Exception(QStringLiteral("\"%1\" is not the name of a report of the report folder").arg(Name));
}

void OpenStatReport(TDBAccess *Access, TReportServer *Server, const TStatRunReadyProc &OnRunReady,
                    const TStatDrilldownHook &FillParams, const TOpenReportExtParams *Params, quint8 ModelRights,
                    int RequestedKind, bool EditMode, TStatReport &Report)
{
    using namespace statopen_cpp;
    // The hook is called before the registry is asked, so it also fires for a report that is
    // merely brought to the front.
    opened(Report, Report.Name);
    const QString file = GetFullFileName(Report);
    // For a report that is already open, the callbacks, the parameters and the edit mode of this
    // call have no effect.
    if (ReportsListExists() && GetReportsList()->IsOpen(file)) {
        GetReportsList()->Activate(file);
        return;
    }
    if (Report.Kind == srkBatch) {
        openBatch(Access, Server, FillParams, Params, ModelRights, EditMode, file);
        return;
    }

    // A guarded pointer is used because the designer may be freed while it runs or leaves the
    // registry. The pointer then reads null, and the later delete does nothing.
    QPointer<TfStatQuery> holder = new TfStatQuery();
    try {
        holder->OnRunReady = OnRunReady;
        holder->Headless = !EditMode;
        holder->SetDBAccess(Access);
        holder->LoadDefinition(file);
        TStatReport *header = holder->GetStatReport();
        if (FillParams) {
            FillParams(header, Params);
            // FillParams may change the flags in the header, so they are copied back to the
            // designer before the run.
            holder->RunFlags = header->RunFlags;
        }
        header->RunOptions.ModelRights = ModelRights;
        // Shifts the request by one, so that 0 can mean "as defined": -1 becomes 0, 0 becomes 1
        // and 1 becomes 2. The bounds keep the value within a byte. toHost reads this field, so it
        // has to be set before the next line.
        header->RunOptions.ForcedResultKind = quint8(qBound(0, RequestedKind + 1, 255));
        const bool host = toHost(*header);
        if (!(host && header->HasDrilldownParams()))
            GetReportsList()->AddQuery(holder);
        if (EditMode) {
            TfStatQueryWindow *window = CreateStatQueryWindow(holder, true);
            window->ShowWindow();
            return;
        }
        // A failed check skips the run. No run form exists then, and the designer is freed below.
        if (holder->ValidateTables() && holder->ValidateFields())
            holder->Run(Params ? Params->RunMode : 0, Params);
        if (host)
            RemoveFromReportsList(holder);
        // A run that never started, or one the host took over, leaves no
        // hidden designer behind; a started run's forms own it.
        if (host || !hasRunForm(holder))
            dropHidden(holder);
    } catch (...) {
        delete holder.data();
        throw;
    }
}

void RunStatReportFile(TDBAccess *Access, TReportServer *Server, int RunFlags, bool Shared,
                       const QString &ParamSetName, const QString &Name)
{
    using namespace statopen_cpp;
    (void)Server;
    CheckStatReportName(Name);
    const QString file = GetStatReportFolder(Shared, srkReport) + Name;

    QPointer<TfStatList> list = TfStatList::ReportSlot();
    std::unique_ptr<TfStatList> temporary;
    if (!list) {
        // Creating the list window may put it into the slot, so the old content is saved before
        // and written back after. FreeOnClose is switched off because temporary owns the window.
        QPointer<TfStatList> slot = TfStatList::ReportSlot();
        temporary.reset(CreateForm<TfStatList>());
        temporary->FreeOnClose = false;
        temporary->Access = Access;
        list = temporary.get();
        // The temporary window does not take the catalogue's place.
        TfStatList::ReportSlot() = slot;
    }
    // Without a rights object there is no check. A refusal returns before a designer exists, and a
    // temporary list window is freed on the way out.
    if (TStatRights *rights = list->Rights(); rights && !rights->CanUseReport(file)) {
        ShowRightsError(QString(), list->LC1->GetConst(16) + QStringLiteral("\n[") + file + QLatin1Char(']'));
        return;
    }
    if (ReportsListExists() && GetReportsList()->IsOpen(file)) {
        GetReportsList()->Activate(file);
        return;
    }

    QPointer<TfStatQuery> holder = new TfStatQuery();
    try {
        holder->SetDBAccess(Access);
        holder->ParamSetName = ParamSetName;
        holder->RunFlags = RunFlags;
        holder->Headless = true;
        holder->LoadDefinition(file);
        TStatReport *header = holder->GetStatReport();
        header->RunOptions.ModelRights = list->ModelRights(*header);
        // The list window was needed for the rights and the model rights. It is released before
        // the run, and list must not be used from here on, since it may have pointed to this
        // window.
        temporary.reset();
        opened(*header, file);
        const bool host = toHost(*header);
        if (!host)
            GetReportsList()->AddQuery(holder);
        if (holder->ValidateTables() && holder->ValidateFields())
            holder->Run((RunFlags & 8) ? 1 : 0, nullptr);
        if (host || !hasRunForm(holder))
            dropHidden(holder);
    } catch (...) {
        delete holder.data();
        throw;
    }
}

void OpenStatReportByName(TDBAccess *Access, TReportServer *Server, const QString &Name,
                          const TStatDrilldownHook &BeforeRun, int RequestedKind, bool Shared, TStatReportKind Kind,
                          const TStatDrilldownHook &AfterOpen, const TOpenReportExtParams *Params)
{
    CheckStatReportName(Name);
    const std::unique_ptr<TStatReport> header = LoadStatReportFile(Access, GetStatReportFolder(Shared, Kind) + Name);
    // The defaults live in this function, so both callbacks get a valid parameter object even if
    // the caller passed none.
    const TOpenReportExtParams defaults;
    const TOpenReportExtParams &params = Params ? *Params : defaults;
    OpenStatReport(Access, Server, {}, BeforeRun, &params, Shared ? 2 : 1, RequestedKind, false, *header);
    // AfterOpen gets the header loaded here, whereas BeforeRun was given the one of the opened
    // designer or batch. It is also called when the report was already open, but not after an
    // exception.
    if (AfterOpen)
        AfterOpen(header.get(), &params);
}
