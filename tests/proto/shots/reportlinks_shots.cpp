// A screenshot of a list window's print menu with linked reports, for a look
// by eye on a display (for example under xvfb-run):
//   reportlinks_shots <folder>
// writes reportlinks.png: a list of patients whose print button's menu shows
// the list's own entries, then the reports and the batch of the global link
// files and the report of the local link file.  Prints what it checked.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/documents/reportlinks.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringEncoder>
#include <QtCore/QTextStream>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

namespace reportlinks_shots_cpp {

// A link file as the other clients write it: Windows-1251, CR LF.
void writeIni(const QString &file, QString text)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return;
    QStringEncoder enc("windows-1251");
    f.write(enc.encode(text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
}

int shot(TDBAccess &access, const QString &file, QTextStream &out)
{
    std::unique_ptr<TDBListForm> list(TDBListForm::CreateList(
        nullptr,
        [&access](TDBListForm *owner) { return shotsupport::TableData(owner, access, QStringLiteral("PATIENTS")); },
        false, false, false, QStringLiteral("&Patients"), QStringLiteral("Patients")));
    TPowerDBGrid *grid = list->Grid;
    shotsupport::SetColumns(grid, {{"PATIENTS_ID", "No."}, {"NAME", "Patient"}, {"AGE", "Age"}}, 90);
    // The window's link section (the statistic viewer names it after its
    // window).
    list->ReportViewer->LinkSection = QStringLiteral("PatientsList");
    list->resize(640, 420);
    list->move(20, 20);
    list->show();
    if (!QTest::qWaitForWindowExposed(list.get()))
        return 1;
    QApplication::processEvents();
    QToolButton *button = nullptr;
    for (QToolButton *b : list->findChildren<QToolButton *>())
        if (b->defaultAction() == list->ReportViewer->ToolButton() && b->isVisible())
            button = b;
    QMenu *menu = list->ReportViewer->PopupMenu();
    if (!button)
        return 3;
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    if (!QTest::qWaitForWindowExposed(menu))
        return 4;
    QApplication::processEvents();
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    out << file << ": print menu [" << texts.join(QStringLiteral("] [")) << "], report entries "
        << list->ReportViewer->ReportEntries.size() << ", batch entries " << list->ReportViewer->BatchEntries.size()
        << "\n";
    const QRect area = list->frameGeometry().united(menu->geometry()).adjusted(-10, -10, 10, 10);
    shotsupport::GrabArea(area, file);
    const bool ok = texts.size() == 6 && texts.value(2) == QStringLiteral("Отчет по пациентам") &&
                    texts.value(5) == QStringLiteral("Local visits");
    menu->hide();
    list.reset();
    return ok ? 0 : 2;
}

} // namespace reportlinks_shots_cpp

int main(int argc, char **argv)
{
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::ListWindows, QStringLiteral("clinic"));
    SetSettingsFileName(program.FormsRoot() + QStringLiteral("settings/clinic.ini"));
    using reportlinks_shots_cpp::writeIni;
    QString global, globalBatch, local;
    GetLinkRepIniName(false, true, global);
    GetLinkRepIniName(true, true, globalBatch);
    GetLinkRepIniName(false, false, local);
    writeIni(global, QStringLiteral("[PatientsList]\n1=Отчет по пациентам;S;patients.vts\n2=Ages by city;S;ages.vts\n"));
    writeIni(globalBatch, QStringLiteral("[PatientsList]\n1=Monthly batch;S;monthly.bat\n"));
    writeIni(local, QStringLiteral("[PatientsList]\n1=Local visits;F;visits.vts\n"));
    shotsupport::TShotDatabase db(QStringLiteral("reportlinksshot"));
    shotsupport::CreateMetaTables(db.Access());
    shotsupport::AddPatients(db.Access(), 12, {QStringLiteral("NAME"), QStringLiteral("AGE")});
    db.Access().LoadMetadata();
    return reportlinks_shots_cpp::shot(db.Access(), program.File(QStringLiteral("reportlinks.png")), program.Out);
}
