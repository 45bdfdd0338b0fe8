// Screenshots of the statistic run form, for a look by eye on a display
// (for example under xvfb-run):
//   rpropform_shots <folder>
// writes rpropform_filters.png and rpropform_presentation.png (an ordinary
// report with a parameter form of three rows, on each page) and
// rpropform_locked.png (a locked shared report with its global model
// selected), and prints what each shows.
#include "orv_lib/common/data/orvclientdataset.h"
#include "tests/stat/ui/shots/shotrows.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/models/modellist.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "orv_lib/stat/ui/run/rpropform.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

namespace rpropform_shots_cpp {

using shotrows::addRow;

void put(const QString &path, const char *title)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray("[Model info]\r\nName=") + title + "\r\n");
}

QString tabs(const TRPropForm &f)
{
    QStringList out;
    for (QWidget *page : {f.tsFilters, f.tsPresentation})
        out << QStringLiteral("%1 page %2 tab %3")
                   .arg(page->objectName())
                   .arg(f.PageVisible(page) ? "shown" : "hidden")
                   .arg(f.TabVisible(page) ? "shown" : "hidden");
    return out.join(QStringLiteral(", "));
}

void shoot(shotsupport::TShotProgram &p, TRPropForm &f, QWidget *page, const QString &name)
{
    f.move(20, 20);
    f.show();
    (void)QTest::qWaitForWindowExposed(&f);
    f.resize(1000, 480);
    (void)QTest::qWaitFor([&f] { return f.width() == 1000; });
    // Showing makes "Filters" the active page; the user then picks a tab.
    f.PageTabs->tabBarClicked(f.PageControl->indexOf(page));
    QApplication::processEvents();
    const QString file = p.File(QStringLiteral("rpropform_%1.png").arg(name));
    shotsupport::GrabFrame(&f, file);
    const TModelList *models = f.DesignModels();
    const TModelInfo *current = models ? models->Default : nullptr;
    p.Out << file << ": caption \"" << f.windowTitle() << "\", " << tabs(f) << ", active "
          << f.ActivePage()->objectName() << ", kind " << f.ResultKind() << ", models " << (models ? models->Count() : 0)
          << ", current \"" << (current ? current->Title : QString()) << "\" " << (current && current->Global ? "global" : "local")
          << ", save as " << f.tbSaveAs->isEnabled() << ", rename " << f.tbRename->isEnabled() << ", delete "
          << f.tbDelMod->isEnabled() << ", print " << f.tbPrint->isEnabled() << "\n";
    p.Out.flush();
    f.hide();
}

} // namespace rpropform_shots_cpp

int main(int argc, char **argv)
{
    using namespace rpropform_shots_cpp;
    shotsupport::TShotProgram p(argc, argv, shotsupport::TShotProgram::ProgramFolder);
    shotsupport::TShotDatabase db(QStringLiteral("rpropform_shots"));
    TDBAccess &access = db.Access();
    shotsupport::CreateMetaTables(access);
    shotsupport::DescribeTable(access, QStringLiteral("VISITS"),
                               {{QStringLiteral("VISITS_ID"), dtInteger},
                                {QStringLiteral("SURNAME"), dtString},
                                {QStringLiteral("VISIT_DATE"), dtDateTime},
                                {QStringLiteral("PAID"), dtBoolean}});
    access.LoadMetadata();
    const QString root = p.FormsRoot();
    KrnEnv().SharedTemplatesPath = root + QStringLiteral("Stat/");
    KrnEnv().PrivateTemplatesPath = root + QStringLiteral("Priv/");
    KrnEnv().SharedModelsPath = root + QStringLiteral("Models/");
    KrnEnv().PrivateModelsPath = root + QStringLiteral("PrivModels/");
    put(root + QStringLiteral("PrivModels/VISITS1.RPT"), "By surname");
    put(root + QStringLiteral("Models/VISITS1.RPT"), "Clinic layout");

    // The report's result: the columns the presentation lists.
    TClientDataSet result;
    result.FieldDefs().Add(QStringLiteral("Surname"), ftString, 30);
    result.FieldDefs().Add(QStringLiteral("Visit date"), ftDateTime);
    result.FieldDefs().Add(QStringLiteral("Paid"), ftBoolean);
    result.FieldDefs().Add(QStringLiteral("Amount"), ftFloat);
    result.CreateDataSet();

    for (const bool locked : {false, true}) {
        TfStatQuery holder;
        holder.SetDBAccess(&access);
        holder.SetHeader(CreateStatReport(QStringLiteral("VISITS"), QStringLiteral("Visits"), 0, locked, true, 0));
        TStatReport *header = holder.GetStatReport();
        header->Folder = root + QStringLiteral("Stat/");
        header->RunContext = 1;
        header->RunOptions.ModelRights = 3;
        header->RunOptions.ResultKind = 1;
        holder.Request->SetDBAccess(&access);
        TOrvClientDataSet *f = holder.TFilters;
        f->SetIndexName(QString());
        addRow(f, 1, "F", {{"NAME", "SURNAME"}, {"TITLE", "Surname"}, {"FILTER_KIND", "V"}});
        addRow(f, 2, "F", {{"NAME", "VISIT_DATE"}, {"TITLE", "Visit date"}, {"FILTER_KIND", "I"}});
        addRow(f, 3, "F", {{"NAME", "PAID"}, {"TITLE", "Paid"}});
        FreeIniFileCash();

        TRPropForm *form = CreateForm<TRPropForm>();
        form->FreeOnClose = false;
        TfStatPrm *params = CreateForm<TfStatPrm>();
        params->Bind(&holder, form->sbUserParams);
        form->TakeDataSetColumns(&result);
        form->SetReport(params->GetStatReport(), params, nullptr);
        if (!locked) {
            form->SelectRunModel(QStringLiteral("By surname"));
            shoot(p, *form, form->tsFilters, QStringLiteral("filters"));
            shoot(p, *form, form->tsPresentation, QStringLiteral("presentation"));
        } else {
            form->SelectRunModel(QStringLiteral("Clinic layout"));
            shoot(p, *form, form->tsPresentation, QStringLiteral("locked"));
        }
        delete form;
        delete params;
    }
    return 0;
}
