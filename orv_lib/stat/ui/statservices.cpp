#include "orv_lib/stat/ui/statservices.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/proto/ui/documents/docreports.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/drilldown/drilldownrunner.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/resources/resrefs.h"
#include "orv_lib/stat/storage/reportdatastorage.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "orv_lib/stat/ui/params/statprmbatch.h"
#include "orv_lib/stat/ui/batch/batcheditor.h"
#include "orv_lib/stat/batch/batchcontainers.h"
#include "orv_lib/stat/design/statquerydesigner.h"
#include "orv_lib/stat/registry/reportslist.h"
#include "orv_lib/stat/ui/dialogs/statrun.h"
#include "orv_lib/stat/ui/run/rpropform.h"
#include "orv_lib/stat/ui/run/statqueryrun.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/proto/ui/lists/userbuttons.h"
#include "orv_lib/proto/ui/lookup/lookupbutton.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"
#include "orv_lib/server/servermodule.h"
#include "orv_lib/stat/ui/list/statlist.h"
#include "orv_lib/stat/ui/list/statopen.h"
#include "orv_lib/stat/ui/options/optionsservices.h"
#include "orv_lib/stat/ui/descr/resdescr.h"
#include "orv_lib/stat/ui/viewer/statviewer.h"
#include "orv_lib/stat/ui/list/statimport.h"
#include "orv_lib/stat/ui/batch/batchdialogs.h"
#include "orv_lib/stat/ui/print/printdialogs.h"
#include "orv_lib/stat/ui/tools/stattools.h"
#include "orv_lib/stat/ui/props/statfield.h"

#include <QtWidgets/QToolBar>

namespace statservices_cpp {

TStatReportsService &service()
{
    static TStatReportsService s;
    return s;
}

// A document list's drill-down: the runner opens the target through the
// registered statistic reports; an error is shown, not passed into the
// list's event handling.
class TDocDrilldownRunner : public IDrilldownReportRunner
{
public:
    TDocDrilldownRunner()
        : runner_([](TDBAccess *Access, TStatReport *Report, bool ShowOnly, int Mode, int AccessLevel,
                     const TOpenReportExtParams *Params, const TStatDrilldownHook &Hook) {
              StatReports()->OpenStatReport(Access, Report, ShowOnly, Mode, AccessLevel, Params, Hook);
          })
    {
    }
    void Bind(const TStatDrilldown &Drilldown, TDataSet *DataSet, const TStatReport *Report) override
    {
        runner_.Bind(Drilldown, DataSet, Report);
    }
    void Run() override
    {
        try {
            runner_.Run();
        } catch (const Exception &e) {
            ShowErrorMessage(e.Message());
        }
    }

private:
    TDrilldownReportRunner runner_;
};

TStatQueryRunner &queryRunner()
{
    static TStatQueryRunner r;
    return r;
}

} // namespace statservices_cpp

QString TStatReportsService::GetStatReportFolder(bool Shared, TStatReportKind Kind)
{
    return ::GetStatReportFolder(Shared, Kind);
}

std::unique_ptr<TStatReport> TStatReportsService::LoadStatReportFile(TDBAccess *Access, const QString &FullFileName)
{
    return ::LoadStatReportFile(Access, FullFileName);
}

std::unique_ptr<IRPropForm> TStatReportsService::CreateRunForm()
{
    auto *form = CreateForm<TRPropForm>();
    form->FreeOnClose = false;
    return std::unique_ptr<IRPropForm>(form);
}

bool TStatReportsService::IsReportOpen(const QString &FullFileName)
{
    return ReportsListExists() && GetReportsList()->IsOpen(FullFileName);
}

void TStatReportsService::ActivateReport(const QString &FullFileName)
{
    if (ReportsListExists())
        GetReportsList()->Activate(FullFileName);
}

void TStatReportsService::ShowLinkList(const TStatListLinkRequest &Request)
{
    auto *list = CreateForm<TfStatList>();
    const std::unique_ptr<TfStatList> owner(list);
    list->FreeOnClose = false;
    list->Access = Request.Access;
    list->SettingsFile = Request.LinkFileName;
    list->SettingsSection = Request.LinkSection;
    list->ToolBar->setVisible(!Request.HideWindowToolBar);
    // A global link may name shared reports only.
    list->RefreshList(Request.Batch ? 1 : 0, Request.Global);
    list->ShowModal();
    list->WriteClosingState();
}

void TStatReportsService::OpenStatReport(TDBAccess *Access, TStatReport *Report, bool ShowOnly, int Mode,
                                         int AccessLevel, const TOpenReportExtParams *Params,
                                         const TStatDrilldownHook &Hook)
{
    if (!Report)
        throw Exception(QStringLiteral("no report to open"));
    ::OpenStatReport(Access, ServerModule ? ServerModule->ReportServer : nullptr, {}, Hook, Params,
                     quint8(AccessLevel), Mode, ShowOnly, *Report);
}

void TStatReportsService::OpenReport(TDBAccess *Access, const QString &FileName, bool Shared, int Flags)
{
    RunStatReportFile(Access, ServerModule ? ServerModule->ReportServer : nullptr, Flags, Shared, QString(),
                      FileName);
}

void RegisterStatServices()
{
    SetStatReports(&statservices_cpp::service());
    // List and editor windows get the report viewer with templates, groups
    // and linked reports; runs start from the report links' page settings.
    RegisterStatReportViewer();
    // The workbook window prints through the print dialog and asks the
    // print question before several reports print.
    RegisterPrintDialogs();
    // The registry answers the formula messages from the current run form.
    GetReportsList();
    RegisterStatQueryDesigner([]() -> std::unique_ptr<IStatQueryDesigner> {
        return std::make_unique<TStatQueryDesigner>();
    });
    TfStatQuery::Runner() = &statservices_cpp::queryRunner();
    TfStatQuery::RowLimitQuestion() = [](TStatRunOptions &Options) {
        const TfStatPrm::TRunOptionsDialog &dialog = TfStatPrm::RunOptionsDialog();
        return dialog ? dialog(Options) : ShowRunOptions(Options);
    };
    // A closed run form leaves the registry (with its parameter form, and
    // a run-only designer) and frees itself.
    TRPropForm::ReleaseRunFormHook() = [](TRPropForm *Form) {
        if (ReportsListExists())
            GetReportsList()->ReleaseRunForm(Form);
        if (Form->FreeOnClose)
            Form->deleteLater();
    };
    RegisterStatReportsDataStorage(&GetStatReportsData());
    LookupStatReportFileSelector() = [] { return SelectStatReportFile(0); };
    UserBtnServices().SelectStatReportFile = [](int Kind) { return SelectStatReportFile(Kind); };
    ProtoMainHostHooks().CreateReportList = [](bool Batches, TfProtoMain *) -> QWidget * {
        auto *list = CreateForm<TfStatList>();
        list->Access = TDBAccess::GetDefaultDBAccess();
        list->Server = ServerModule ? ServerModule->ReportServer : nullptr;
        list->LoadAllReports(Batches ? 1 : 0, false);
        return list;
    };
    DocListReportHooks().MakeDrilldownRunner = [](TDBListForm *) -> std::unique_ptr<IDrilldownReportRunner> {
        return std::make_unique<statservices_cpp::TDocDrilldownRunner>();
    };
    // A document list's parameter form is the statistic parameter form,
    // which also marks the required rows of the grid filter window.
    DocListReportHooks().MakeParamsForm = [](TDBListForm *) -> std::unique_ptr<IDocParamsForm> {
        return std::unique_ptr<IDocParamsForm>(CreateForm<TfStatPrm>());
    };
    PlaceRequiredParamControlsHook() = [](QWidget *Form, QScrollArea *Box, IStatParamsForm *Params) {
        PlaceRequiredParamControls(Form, Box, Params);
    };
    // The batch reports' parameter forms are statistic parameter forms.
    SetBatchParamFormMaker([]() -> std::unique_ptr<IBatchParamForm> { return std::make_unique<TStatPrmBatchForm>(); });
    // The batch containers read and run their batch in a batch editor they
    // do not show.
    BatchContainerParts().MakeEditor = []() -> QObject * { return new TfrmBatchReportEditor; };
    // Batch reports open in the batch editor.
    StatBatchOpen() = &StatBatchEditorOpen();
    // The catalogue's import opens the import dialog over its headers.
    StatListTools().Import = [](TfStatList &List) { return ImportStatReports(List.Reports(), &List); };
    // The description command of reports and batches opens the resource
    // description editor.
    SetStatDescriptionEditorMaker([] { return MakeStatResDescriptionEditor(); });
    SetResourceRefSubstitution([](const QString &Text) {
        QString text = Text;
        ReplaceResourceRefs(text);
        return text;
    });
    // The initialisation procedure shows the framework's wait window, as
    // the kernel's long work does, once the kernel's window maker is in.
    TStatFilterRows::WaitWindowMaker() = [](const QString &caption) -> std::shared_ptr<IProgressBarIndicator> {
        const TDBAccess::TWaitWindowMaker &maker = TdmKernel::WaitWindowMaker();
        return maker ? maker(caption) : nullptr;
    };
    // The designer's options and the reports' FastReport layouts.
    RegisterStatOptionsServices();
    // The batch run dialog and the batch's link and sort order dialogs.
    RegisterBatchDialogs();
    // The table setup, macro list, script window and view dialog.
    RegisterStatTools();
    // The designer's field and reference windows, its temporary-table
    // dialog and the drill-down binding window.
    RegisterStatPropertyDialogs();
}

void UnregisterStatServices()
{
    UnregisterStatReportViewer();
    UnregisterPrintDialogs();
    if (StatReportsAvailable() && StatReports() == &statservices_cpp::service())
        SetStatReports(nullptr);
    if (GetStatReportsDataStorage() == &GetStatReportsData())
        RegisterStatReportsDataStorage(nullptr);
    DocListReportHooks().MakeDrilldownRunner = nullptr;
    DocListReportHooks().MakeParamsForm = nullptr;
    PlaceRequiredParamControlsHook() = nullptr;
    SetBatchParamFormMaker(nullptr);
    BatchContainerParts().MakeEditor = nullptr;
    if (StatBatchOpen() == &StatBatchEditorOpen())
        StatBatchOpen() = nullptr;
    StatListTools().Import = nullptr;
    SetResourceRefSubstitution(nullptr);
    SetStatDescriptionEditorMaker({});
    TStatFilterRows::WaitWindowMaker() = nullptr;
    RegisterStatQueryDesigner({});
    TfStatQuery::Runner() = nullptr;
    TfStatQuery::RowLimitQuestion() = nullptr;
    TRPropForm::ReleaseRunFormHook() = nullptr;
    LookupStatReportFileSelector() = nullptr;
    UnregisterStatTools();
    UserBtnServices().SelectStatReportFile = nullptr;
    ProtoMainHostHooks().CreateReportList = nullptr;
    FreeReportsList();
    FreeStatSharedHolders();
    UnregisterStatOptionsServices();
    UnregisterBatchDialogs();
    UnregisterStatPropertyDialogs();
}

bool IsStatReportOpen(TDBAccess *Access, const QString &Name, TStatReportKind Kind, bool Shared)
{
    const std::unique_ptr<TStatReport> report =
        LoadStatReportFile(Access, GetStatReportFolder(Shared, Kind) + Name);
    return StatReports()->IsReportOpen(GetFullFileName(*report));
}
