/*
 * Ties the parameters of a drill-down target to the result fields of the source report.
 * EditStatDrilldownBinding rebuilds the source request, loads the target as a batch or as a single
 * query and binds its parameter form into the window's scroll box. The form's collecting hook
 * offers the source's cache fields as active filters. The saved state goes into the rows after the
 * filters are refreshed, and the binding is written only when the window is accepted.
 */
#include "orv_lib/stat/ui/props/statdrilldownlink.h"

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/server/servermodule.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/drilldown/drilldownrunner.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/stat/ui/batch/batcheditor.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "orv_lib/stat/ui/params/statprmbatch.h"

#include <QtCore/QPointer>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace statdrilldownlink_cpp {

// The select expression of a result field of the source's request.
QString selectExpression(TDBRequest *request, const QString &fieldName)
{
    TSelectItem *item = request ? request->FindSelectItem(fieldName) : nullptr;
    if (!item)
        return QString();
    // An expression, or an item without an origin, is given by its text alone. Otherwise the two
    // are joined: origin T1 and text NAME give T1.NAME.
    if (item->IsExpr || item->Origin().isEmpty())
        return item->GetText();
    return item->Origin() + QLatin1Char('.') + item->GetText();
}

// The source's result fields as active filters of the target's form: the
// result structure opened when the cache is closed (without rows), each
// field named "<report>.<field>" and titled "<report title>.<label>".
void offerSourceFields(TfStatQuery &source, TStatFilterRows &rows)
{
    TDBCache *cache = source.Cache;
    if (!cache->Active())
        source.OpenEmptyResult();
    const TStatReport *report = source.GetStatReport();
    for (int i = 0; i < cache->FieldCount(); ++i) {
        TField *field = cache->Fields()[i];
        // The cache's update id column is left out of the offers; an empty UpdateIdField excludes
        // nothing.
        if (!cache->UpdateIdField.isEmpty() && field->FieldName() == cache->UpdateIdField)
            continue;
        TActiveFilterOffer offer{field, report->Name + QLatin1Char('.') + field->FieldName(),
                                 report->Title + QLatin1Char('.') + field->DisplayLabel(), QString(),
                                 selectExpression(source.Request, field->FieldName())};
        QString buffer;
        // The text left in buffer is not used. The call is made for its callback, which stores
        // Text as the offer's ParentTable before the offer is added below.
        GetActiveFilterDisplayText(
            cache, field->FieldName(), buffer,
            [&offer](void *, TField *, QString &, const QString &Text, const QString &) { offer.ParentTable = Text; },
            nullptr, QString(), offer.Expression);
        rows.AddActiveFilter(offer.Field, offer.Name, offer.ParentTable, offer.Title, field->DataType());
    }
}

bool run(TfStatDrillDownLink &window)
{
    // A runner that is set takes the place of the modal loop, and its result decides in the same
    // way whether the binding is written.
    if (const TDrillDownLinkRunner &runner = DrillDownLinkRunner())
        return runner(window);
    return window.exec() == QDialog::Accepted;
}

} // namespace statdrilldownlink_cpp

TfStatDrillDownLink::TfStatDrillDownLink(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fStatDrillDownLink"));
    resize(640, 420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    sbParams = statdialogs::Named<QScrollArea>(this, "sbParams");
    sbParams->setWidgetResizable(true);
    layout->addWidget(sbParams, 1);
    bOk = statdialogs::Button(this, "bOk", QStringLiteral("Применить"));
    bOk->setDefault(true);
    bCancel = statdialogs::Button(this, "bCancel", QStringLiteral("Отмена"));
    layout->addWidget(statdialogs::ButtonPanel(this, "pButtons", {bOk, bCancel}));
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TDrillDownLinkRunner &DrillDownLinkRunner()
{
    static TDrillDownLinkRunner runner;
    return runner;
}

void EditStatDrilldownBinding(TfStatQuery &Source, TStatDrilldown &Binding)
{
    using namespace statdrilldownlink_cpp;
    // Comes first, so that a target name it refuses raises before the source request is rebuilt or
    // a window is made.
    const QString file = TDrilldownReportRunner::TargetFileName(Binding);
    Source.BuildRequest(Source.Request, Source.TFilters, true);

    TfStatDrillDownLink window;
    // Whatever the target is, the window's parts go with the window.
    std::unique_ptr<TfStatQuery> target;
    // Locals are destroyed in reverse order: ownForm, batchForm, editor, target and then the
    // window. A form is therefore gone while the query or batch it is bound to, and the scroll box
    // it sits in, still exist.
    std::unique_ptr<TfrmBatchReportEditor> editor;
    std::unique_ptr<IBatchParamForm> batchForm;
    std::unique_ptr<TfStatPrm> ownForm;
    TfStatPrm *form = nullptr;
    QString title;
    // Holding Source by reference is enough, because the form that keeps this hook is destroyed
    // before the function returns.
    const auto collect = [&Source](TStatFilterRows &rows) {
        offerSourceFields(Source, rows);
        return true;
    };
    if (Binding.TargetIsBatch) {
        editor.reset(CreateForm<TfrmBatchReportEditor>());
        editor->OpenBatch(file, Source.DBAccess(), 0, true, ServerModule ? ServerModule->ReportServer : nullptr);
        // The batch's filters are those of its first node.
        TBatchReport *batch = editor->GetBatch();
        batch->PrepareNodes(false);
        TBatchReportNode *first = batch->GetNode(0);
        // A batch without nodes has no parameters to bind. Raising here leaves Binding untouched,
        // as it is written only in the last line.
        if (!first)
            RaiseDBKernelError(QStringLiteral("The batch \"%1\" has no report.").arg(Binding.ReportName));
        batchForm = batch->CreateBatchParamForm(first);
        auto *statForm = dynamic_cast<TStatPrmBatchForm *>(batchForm.get());
        if (!statForm)
            RaiseDBKernelError(QStringLiteral("The batch's parameter form is not a statistic parameter form."));
        form = statForm->Form();
        form->Rows().DrillDown = true;
        batchForm->BindNode(first, window.sbParams);
        form->Hooks.CollectActiveFilters = collect;
        title = batch->GetStatReport() ? batch->GetStatReport()->Title : QString();
    } else {
        target = std::make_unique<TfStatQuery>();
        target->SetDBAccess(Source.DBAccess());
        target->Headless = true;
        // The definition is loaded and its tables and fields validated before the request is built
        // from it. An error in these steps leaves the function before the window is shown.
        target->LoadDefinition(file);
        target->ValidateTables();
        target->ValidateFields();
        target->BuildRequest(target->Request, target->TFilters, false);
        ownForm.reset(CreateForm<TfStatPrm>());
        form = ownForm.get();
        form->Rows().DrillDown = true;
        form->Hooks.CollectActiveFilters = collect;
        form->Bind(target.get(), window.sbParams);
        title = target->GetStatReport()->Title;
    }
    window.Params = form;
    // Both branches have set their hook by now; the batch branch does so only after BindNode. The
    // saved state follows the refresh, so that it meets rows which already have the source's
    // fields on offer.
    form->RefreshActiveFilters();
    form->Rows().SetParamState(Binding.Params);
    window.setWindowTitle(QStringLiteral("Setup DrillDown Binding - ") + title);
    if (!run(window))
        return;
    // The state is collected in a local and assigned last, so an error while reading the form does
    // not leave a half-written binding.
    TParamStateSections state;
    form->Rows().GetParamState(state);
    Binding.Params = state;
}
