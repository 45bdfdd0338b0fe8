// The pivot view of a report's result on a display (for example under
// xvfb-run): the visits of the pivot tests by department and doctor over
// the months, with two saved views listed, then with a department folded
// and the field list open: olapview_shots <folder> writes one picture each
// there and lists what each shows.
#include "tests/platform/olap/olap_fixture.h"
#include "tests/proto/shots/shotsupport.h"

#include "orv_lib/platform/olap/olapslicefile.h"
#include "orv_lib/platform/olap/ui/olapeditors.h"
#include "orv_lib/platform/olap/ui/olapgrid.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/stat/ui/olap/olapresultview.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QToolButton>

int main(int argc, char **argv)
{
    shotsupport::TShotProgram p(argc, argv, shotsupport::TShotProgram::ProgramFolder);
    const QString folder = p.FormsRoot() + QStringLiteral("Models/VISITS/");
    QDir().mkpath(folder);
    TOlapArrangement byMonth = olap_fixture::VisitsSlice();
    SaveOlapViewFile(folder + QStringLiteral("Model1.mds"), byMonth);
    TOlapArrangement visits;
    visits.Rows = {QStringLiteral("Doctor")};
    visits.Measures = {{QStringLiteral("Visits"), TOlapAggregate::Sum, QString::fromUtf8("Визиты")}};
    SaveOlapViewFile(folder + QStringLiteral("Model2.mds"), visits);
    {
        QFile index(folder + QStringLiteral("Models.lst"));
        if (index.open(QIODevice::WriteOnly))
            index.write(Cp1251::encode(QString::fromUtf8("Model1.mds=Суммы по месяцам\r\nModel2.mds=Визиты врачей\r\n")));
    }
    auto data = olap_fixture::Visits();
    bool ok = true;

    auto *view = TfmFastCubeStatReportResultView::ShowFastCubeResult(QString::fromUtf8("Посещения"), folder, data.get());
    view->move(40, 40);
    (void)QTest::qWaitForWindowExposed(view);
    QApplication::processEvents();
    const QString viewShot = p.File(QStringLiteral("olapview.png"));
    shotsupport::GrabFrame(view, viewShot);
    ok = ok && QFileInfo::exists(viewShot);
    const TOlapTable &t = view->fcSlice1->Table();
    p.Out << viewShot << ": " << view->windowTitle() << ", views " << view->lbModels->count() << " (loaded "
          << view->LoadedTitle() << "), table " << t.RowCount << "x" << t.ColCount << ", last row "
          << t.RowTexts(t.RowCount - 1).join(QStringLiteral(" | ")) << ", delete enabled "
          << view->tbDeleteModel->isEnabled() << Qt::endl;

    view->fcGrid1->CellClicked(2, 0); // fold the first department
    view->tbFieldList->click();
    QApplication::processEvents();
    TOlapFieldList *list = view->FieldList;
    ok = ok && list;
    if (list) {
        // The field list above the grid's lower right, both in the picture.
        list->move(view->x() + 440, view->y() + 220);
        (void)QTest::qWaitForWindowExposed(list);
        QApplication::processEvents();
        const QString listShot = p.File(QStringLiteral("olapview_fieldlist.png"));
        const QString foldedShot = p.File(QStringLiteral("olapview_folded.png"));
        shotsupport::GrabArea(view->frameGeometry().united(list->frameGeometry()).adjusted(-10, -10, 10, 10), listShot);
        list->hide();
        QApplication::processEvents();
        shotsupport::GrabFrame(view, foldedShot);
        ok = ok && QFileInfo::exists(listShot) && QFileInfo::exists(foldedShot);
        p.Out << listShot << ": the view with " << list->windowTitle() << ", fields " << list->lbFields->count() << ", rows "
              << list->lbRows->count() << ", columns " << list->lbColumns->count() << ", measures "
              << list->lbMeasures->count() << Qt::endl;
        p.Out << foldedShot << ": rows " << view->fcSlice1->Table().RowCount << " with the first department folded"
              << Qt::endl;
    }
    view->close();
    QApplication::processEvents();
    return ok ? 0 : 1;
}
