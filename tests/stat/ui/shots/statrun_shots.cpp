// A screenshot of a statistic report run end to end, for a look by eye on a
// display (for example under xvfb-run):
//   statrun_shots <folder>
// writes statrun_workbook.png: a report of visits (surname, date, amount)
// read from its definition file by a holder without window, registered
// with the open reports and run at once on the stand-in, its result shown
// in the workbook window; prints what the run left behind.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"
#include "orv_lib/server/servermodule.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/registry/reportslist.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "orv_lib/stat/ui/run/rpropform.h"
#include "orv_lib/stat/ui/statservices.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>

int main(int argc, char **argv)
{
    shotsupport::TShotProgram p(argc, argv, shotsupport::TShotProgram::ProgramFolder);
    shotsupport::TShotDatabase db(QStringLiteral("statrun_shots"));
    TDBAccess &access = db.Access();
    shotsupport::CreateMetaTables(access);
    shotsupport::DescribeTable(access, QStringLiteral("VISITS"),
                               {{QStringLiteral("VISITS_ID"), dtInteger},
                                {QStringLiteral("SURNAME"), dtString},
                                {QStringLiteral("VISIT_DATE"), dtDateTime},
                                {QStringLiteral("AMOUNT"), dtMoney}});
    access.ExecSQL("update METAFIELD set CUSTOM = 'DisplayFormat=dd/mm/yyyy hh:nn' "
                   "where TABLE_NAME = 'VISITS' and FIELD_NAME = 'VISIT_DATE'");
    access.LoadMetadata();
    access.ExecSQL("create table VISITS(VISITS_ID int not null primary key, SURNAME varchar(30) null, "
                   "VISIT_DATE datetime null, AMOUNT money null)");
    access.ExecSQL("insert VISITS values(1, 'Bernard', '20261201 09:30', 45) "
                   "insert VISITS values(2, 'Dubois', '20261201 10:15', 60) "
                   "insert VISITS values(3, 'Lefebvre', '20261202 14:00', 35.5) "
                   "insert VISITS values(4, 'Martin', '20261203 08:45', 120) "
                   "insert VISITS values(5, 'Moreau', '20261203 11:20', 45) "
                   "insert VISITS values(6, 'Petit', '20261204 16:10', 80)");
    const QString root = p.FormsRoot();
    KrnEnv().SharedTemplatesPath = root + QStringLiteral("Stat/");
    KrnEnv().PrivateTemplatesPath = root + QStringLiteral("Priv/");
    KrnEnv().SharedModelsPath = root + QStringLiteral("Models/");
    KrnEnv().PrivateModelsPath = root + QStringLiteral("PrivModels/");
    KrnEnv().SharedDocsPath = root + QStringLiteral("Docs/");
    KrnEnv().UserSettingsPath = root + QStringLiteral("Settings/");

    // The program's server module: its report server makes the workbooks.
    std::unique_ptr<TServer> module(CreateServerModule());
    ServerModule = module.get();
    TDBAccess *ownAccess = module->DBAccess1;
    module->DBAccess1 = &access;
    module->ReportServer->SetAccess(&access);
    module->ReportServer->SetTemplateDir(root);
    module->ReportServer->MarkPrintSettingsAsked();
    RegisterF1WorkbookHost();
    RegisterStatServices();

    // The report as the designer saves it.
    const QString file = root + QStringLiteral("Stat/VISITS.ini");
    {
        TfStatQuery design;
        design.SetDBAccess(&access);
        design.SetHeader(CreateStatReport(QStringLiteral("VISITS"), QStringLiteral("Visits of the week"), 0, false,
                                          true, 0));
        design.Header->Folder = root + QStringLiteral("Stat/");
        design.Header->RunOptions.ResultKind = 1;
        const int node = design.AddTable(QStringLiteral("VISITS"), 0, nullptr, false);
        design.SelectedNode = node;
        design.FillAvailableFields(node);
        const std::pair<const char *, const char *> columns[] = {
            {"SURNAME", "Surname"}, {"VISIT_DATE", "Visit date"}, {"AMOUNT", "Amount"}};
        for (const auto &[name, title] : columns)
            if (design.TFields->Locate(QStringLiteral("NAME"), QString::fromLatin1(name), {})) {
                design.MarkedFields = {design.TFields->FieldByName(QStringLiteral("ID"))->AsInteger()};
                design.AddSelectedFields();
                design.TSelect->SetFiltered(false);
                design.TSelect->Last();
                design.TSelect->Edit();
                design.TSelect->FieldByName(QStringLiteral("TITLE"))->SetAsString(QString::fromLatin1(title));
                design.TSelect->Post();
            }
        design.SaveDefinition(file);
    }

    // Opened without window and registered; the run form shows, the user
    // (here the program) prints on A4 and runs the report.
    QPointer<TfStatQuery> holder = new TfStatQuery;
    holder->SetDBAccess(&access);
    holder->Headless = true;
    holder->LoadDefinition(file);
    GetReportsList()->AddQuery(holder);
    holder->Run(0, nullptr);
    TCustomStatReportItem *entry = GetReportsList()->FindByForm(holder);
    auto *run = entry ? dynamic_cast<TRPropForm *>(entry->RunForm) : nullptr;
    if (!run) {
        p.Out << "no run form\n";
        return 1;
    }
    TReportPageInfo &page = run->CurrentSource()->PageInfo();
    page.SetPageHeight(29.7);
    page.SetPageWidth(21);
    page.SetTopMargin(1);
    page.SetBottomMargin(1);
    run->move(700, 520);
    run->RunReport(0, nullptr);

    TfF1Processor *book = F1Processor();
    if (!book) {
        p.Out << "no workbook window\n";
        return 1;
    }
    book->move(20, 20);
    book->resize(900, 420);
    book->show();
    (void)QTest::qWaitForWindowExposed(book);
    (void)QTest::qWaitFor([book] { return book->width() == 900; });
    QApplication::processEvents();
    const QString shot = p.File(QStringLiteral("statrun_workbook.png"));
    shotsupport::GrabFrame(book, shot);
    TCustomStatReportItem *item = GetReportsList()->FindByForm(holder);
    p.Out << shot << ": caption \"" << book->windowTitle() << "\", rows " << book->Book()->LastRow()
          << ", open reports " << GetReportsList()->Count() << ", run form "
          << (item && item->RunForm ? "registered" : "none") << "\n";
    for (int r = 1; r <= book->Book()->LastRow(); ++r) {
        QStringList cells;
        for (int c = 1; c <= book->Book()->LastColForRow(r); ++c)
            if (!book->Book()->Entry(r, c).trimmed().isEmpty())
                cells << book->Book()->Entry(r, c);
        if (!cells.isEmpty())
            p.Out << "  row " << r << ": " << cells.join(QStringLiteral(" | ")) << "\n";
    }
    p.Out.flush();

    delete book;
    UnregisterStatServices();
    module->DBAccess1 = ownAccess;
    ServerModule = nullptr;
    return 0;
}
