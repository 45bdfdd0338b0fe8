// Screenshots of a batch's run dialog and its small dialogs, for a look by
// eye on a display (for example under xvfb-run):
//   batchrun_shots <folder>
// writes batchrun_models.png (the run dialog of a three-node batch on its
// presentation page, the second node selected with its model),
// batchrun_template.png (the root with its custom template on the
// template page), batchrun_nodeprops.png, batchrun_pageprops.png, batchrun_names.png and
// batchrun_order.png, and prints what each shows.
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/batch/batchgen.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/models/modellist.h"
#include "orv_lib/stat/ui/batch/batchdialogs.h"
#include "orv_lib/stat/ui/batch/batchnodeprops.h"
#include "orv_lib/stat/ui/batch/batchrundialog.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

namespace batchrun_shots_cpp {

class TOnePrinter : public IPrinterSource
{
public:
    QStringList PrinterNames() override { return {QStringLiteral("Laser")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Laser"); }
    bool DefaultLandscape() override { return false; }
    TPrinterPapers Papers(const QString &) override
    {
        TPrinterPapers out;
        out.Opened = true;
        out.CurrentPaperId = 9;
        out.Papers = {{9, QStringLiteral("A4")}, {11, QStringLiteral("A5")}};
        return out;
    }
    bool MeasurePaper(const QString &, int id, TPaperMetrics &m) override
    {
        m.PhysicalWidth = m.HorzRes = id == 9 ? 21000 : 14800;
        m.PhysicalHeight = m.VertRes = id == 9 ? 29700 : 21000;
        m.PixelsPerInchX = m.PixelsPerInchY = 2541;
        return true;
    }
    bool WithPaperDevice(const QString &, int, const std::function<void(QPagedPaintDevice &)> &) override
    {
        return false;
    }
};

void shoot(shotsupport::TShotProgram &p, QWidget &w, const QString &name, const QString &what)
{
    w.move(20, 20);
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    if (auto *form = qobject_cast<TBatchRunDialog *>(&w)) {
        form->resize(1000, 480);
        (void)QTest::qWaitFor([form] { return form->width() == 1000; });
    }
    QApplication::processEvents();
    const QString file = p.File(QStringLiteral("batchrun_%1.png").arg(name));
    shotsupport::GrabFrame(&w, file);
    p.Out << file << ": " << what << "\n";
    p.Out.flush();
    w.hide();
}

} // namespace batchrun_shots_cpp

int main(int argc, char **argv)
{
    using namespace batchrun_shots_cpp;
    shotsupport::TShotProgram p(argc, argv, shotsupport::TShotProgram::ProgramFolder);
    shotsupport::TShotDatabase db(QStringLiteral("batchrun_shots"));
    TDBAccess &access = db.Access();
    shotsupport::CreateMetaTables(access);
    access.LoadMetadata();
    const QString root = p.FormsRoot();
    KrnEnv().SharedTemplatesPath = root + QStringLiteral("Stat/");
    KrnEnv().PrivateTemplatesPath = root + QStringLiteral("Priv/");
    KrnEnv().SharedModelsPath = root + QStringLiteral("Models/");
    KrnEnv().PrivateModelsPath = root + QStringLiteral("PrivModels/");
    SetPrinterSource(std::make_unique<TOnePrinter>());

    TBatchReport batch;
    batch.DBAccess = &access;
    batch.GetQuery()->SetHeader(CreateStatReport(QStringLiteral("Daily"), QStringLiteral("Daily visits"), 1, false, true, 0));
    batch.GetStatReport()->RunOptions.ModelRights = 3;
    batch.GetStatReport()->RunOptions.ResultKind = 1;
    const auto add = [&](TBatchReportNode *parent, const QString &name) {
        TBatchReportNode *n = batch.AddNode(parent);
        n->LoadReportHeader(QStringLiteral("Daily"), name, 2, false, true, 0, name);
        n->ItemId = ++batch.LastItemID;
        return n;
    };
    TBatchReportNode *clients = add(nullptr, QStringLiteral("Clients"));
    TBatchReportNode *visits = add(clients, QStringLiteral("Visits"));
    add(visits, QStringLiteral("Items"));
    add(nullptr, QStringLiteral("Payments"));

    auto *run = CreateForm<TBatchRunDialog>();
    run->SetBatch(batch.GetStatReport(), nullptr, &batch);
    TModelList *models = run->NodeModels(visits);
    TModelInfo *model = models->AddNewModel(false);
    model->SetTitle(QStringLiteral("By date"));
    models->SetDefaultModel(model);
    run->RefreshTreeTexts();
    run->resize(1000, 480);
    run->BatchTree->setCurrentItem(run->BatchTree->topLevelItem(0)->child(0));
    run->PageTabs->tabBarClicked(run->PageControl->indexOf(run->tsPresentation));
    QStringList tree;
    for (QTreeWidgetItemIterator it(run->BatchTree); *it; ++it)
        tree << (*it)->text(0);
    shoot(p, *run, QStringLiteral("models"),
          QStringLiteral("tree \"%1\", active page %2").arg(tree.join(QStringLiteral("\", \"")), run->ActivePage()->objectName()));

    // The root's custom template on the template page.
    auto book = std::make_unique<TF1BookNew>();
    book->SetMaxRow(8);
    book->SetMaxCol(4);
    book->SetEntry(1, 1, QStringLiteral("Clients of the day"));
    book->SetEntry(3, 1, QStringLiteral("[DET.NAME]"));
    book->SetEntry(3, 2, QStringLiteral("[DET.CODE]"));
    book->SetEntry(4, 2, QStringLiteral("[Visits.VISIT_DATE]"));
    clients->Source().SetCustomBook(std::move(book));
    run->BatchTree->setCurrentItem(run->BatchTree->topLevelItem(1));
    run->BatchTree->setCurrentItem(run->BatchTree->topLevelItem(0));
    shoot(p, *run, QStringLiteral("template"),
          QStringLiteral("Clients selected, template view %1, page %2, template shown %3, delete %4, regenerate %5")
              .arg(run->tbViewCustomModel->isChecked())
              .arg(run->pcPresentation->currentWidget()->objectName())
              .arg(run->TemplateShown())
              .arg(run->tbDeleteCustomModel->isEnabled())
              .arg(run->tbRegenerateDefaultModel->isEnabled()));

    TBatchReportGenerationInfo &settings = clients->Source().BatchInfo();
    settings.PrintTableHeader = false;
    TfmBatchNodeProps node(settings);
    shoot(p, node, QStringLiteral("nodeprops"), QStringLiteral("node settings, table header off"));

    TfmBatchRepPageProps2 page;
    batch.PageSetup().UsePageFooterBand = true;
    page.Init(batch.PageSetup());
    shoot(p, page, QStringLiteral("pageprops"), QStringLiteral("page setup, page footer band on"));

    TSaveBatchDBFDialog names;
    names.SetNames(QStringLiteral("C:\\Results\\Daily visits\\"),
                   {QStringLiteral("Clients=Clients"), QStringLiteral("Visits=visits_day"), QStringLiteral("Items=Items"),
                    QStringLiteral("Payments=Payments")});
    names.FitToLines(700);
    shoot(p, names, QStringLiteral("names"), QStringLiteral("export names of four nodes"));

    TDBRequest request;
    for (const auto &[name, title] : {std::pair{"SURNAME", "Surname"}, std::pair{"VISIT_DATE", "Visit date"},
                                      std::pair{"AMOUNT", ""}, std::pair{"RECORD_KEY__ID__SYS__INT", ""}}) {
        TSelectItem *s = request.Select().Add();
        s->SetText(QString::fromLatin1(name));
        s->Title = QString::fromLatin1(title);
    }
    TOrderItem *o = request.Order().Add();
    o->SetText(QStringLiteral("VISIT_DATE"));
    o->Desc = true;
    request.Order().Add()->SetText(QStringLiteral("SURNAME"));
    TDbRequestOrderEditDialog order;
    order.SetRequest(request, QStringLiteral("Visits"));
    shoot(p, order, QStringLiteral("order"), QStringLiteral("three fields, order visit date descending then surname"));
    delete run;
    SetPrinterSource(nullptr);
    return 0;
}
