// A list window's report menu on a display (for example under xvfb-run):
// the patient list with the report viewer of the statistic reports, its
// window entries, a report item with two templates (its sub-menu open), a
// report item with one, a print group, linked statistic and batch reports
// from the link files, and the option entries: reportviewer_shots <folder>
// writes reportviewer.png there and lists the menu's entries.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/ui/documents/reportlinks.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/stat/ui/viewer/statviewer.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>

namespace reportviewer_shots_cpp {

void links(bool Batch, bool Global, const QStringList &Entries)
{
    QString file;
    GetLinkRepIniName(Batch, Global, file);
    QDir().mkpath(QFileInfo(file).absolutePath());
    TIniFileFake ini(file);
    for (int i = 0; i < Entries.size(); ++i)
        ini.WriteString(QStringLiteral("Patients"), QStringLiteral("REP_%1").arg(i + 1), Entries[i]);
    ini.UpdateFile();
}

QString describe(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            out << QStringLiteral("-");
        else if (a->isVisible())
            out << a->text() + (a->menu() ? QStringLiteral(" >") : QString()) +
                       (a->isChecked() ? QStringLiteral(" [x]") : QString()) +
                       (a->font().bold() ? QStringLiteral(" (bold)") : QString());
    }
    return out.join(QStringLiteral(" | "));
}

} // namespace reportviewer_shots_cpp

int main(int argc, char **argv)
{
    using namespace reportviewer_shots_cpp;
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::ListWindows);
    shotsupport::TShotDatabase db(QStringLiteral("reportviewershot"));
    shotsupport::CreateMetaTables(db.Access());
    shotsupport::AddPatients(db.Access(), 12, {QStringLiteral("NAME"), QStringLiteral("AGE"), QStringLiteral("CITY")});
    // The shared link files lie beside a settings file of the program's
    // temporary folder.
    SetSettingsFileName(program.FormsRoot() + QStringLiteral("settings/varnodex.ini"));
    RegisterStatReportViewer();
    FinalizeReportLinks();
    links(false, true, {QString::fromUtf8("Пациенты по городам;S;towns.ini"),
                        QString::fromUtf8("Посещения по месяцам;S;cons.ini")});
    links(true, false, {QString::fromUtf8("Полная карта;S;dossier.bat")});

    TDBAccess &access = db.Access();
    std::unique_ptr<TDBListForm> list(TDBListForm::CreateList(
        nullptr,
        [&access](TDBListForm *owner) {
            TDBData *m = shotsupport::TableData(owner, access, QStringLiteral("PATIENTS"));
            m->FileName = QStringLiteral("Patients.dcl");
            return m;
        },
        false, false, false, QStringLiteral("&Patients"), QStringLiteral("Patients")));
    auto *viewer = qobject_cast<TStatReportViewer *>(list->ReportViewer);
    if (!viewer) {
        program.Out << "the list has no statistic report viewer\n";
        return 1;
    }
    viewer->AllowCustomizeTemplates = true;
    TReportItem *invoice = viewer->ReportItems().Add();
    invoice->SetDisplayName(QString::fromUtf8("Счёт"));
    invoice->DesignTemplate = QStringLiteral("schet.vts");
    TReportItem *receipt = viewer->ReportItems().Add();
    receipt->SetDisplayName(QString::fromUtf8("Квитанция"));
    {
        QString shared;
        GetLinkVTSIniName(shared);
        QDir().mkpath(QFileInfo(shared).absolutePath());
        TIniFileFake ini(shared);
        ini.WriteInteger(QString::fromUtf8("Patients_Счёт"), QStringLiteral("TemplateCount"), 2);
        ini.WriteString(QString::fromUtf8("Patients_Счёт_1"), QStringLiteral("MenuCaption"),
                        QString::fromUtf8("Счёт подробный"));
        ini.WriteString(QString::fromUtf8("Patients_Счёт_1"), QStringLiteral("AFileName"), QStringLiteral("detail.vts"));
        ini.WriteInteger(QStringLiteral("Patients"), QStringLiteral("GroupCount"), 1);
        ini.WriteString(QStringLiteral("Patients_Group_Printing_0"), QStringLiteral("GroupName"),
                        QString::fromUtf8("Вечерний комплект"));
        ini.UpdateFile();
    }
    list->resize(720, 420);
    list->move(20, 20);
    list->show();
    if (!QTest::qWaitForWindowExposed(list.get()))
        return 1;
    viewer->SetDefaultMenuPath(QString::fromUtf8("Квитанция"));
    viewer->LoadLinks();
    viewer->SetDefaultMenuPath(QString::fromUtf8("Квитанция"));
    QMenu *menu = viewer->PopupMenu();
    QWidget *button = list->tbSetting->widgetForAction(list->tbPrint);
    menu->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : list->mapToGlobal(QPoint(200, 80)));
    if (!QTest::qWaitFor([&] { return menu->isVisible(); }))
        return 2;
    QAction *entry = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == QString::fromUtf8("Счёт"))
            entry = a;
    if (entry && entry->menu()) {
        menu->setActiveAction(entry);
        QTest::keyClick(menu, Qt::Key_Right);
        (void)QTest::qWaitFor([&] { return entry->menu()->isVisible(); });
    }
    QApplication::processEvents();
    const QString file = program.File(QStringLiteral("reportviewer.png"));
    shotsupport::GrabScreen(file);
    program.Out << file << ": key " << viewer->GetIdent() << "; menu: " << describe(menu) << "; sub-menu "
                << (entry && entry->menu() ? describe(entry->menu()) : QStringLiteral("none")) << " shown "
                << (entry && entry->menu() && entry->menu()->isVisible()) << "\n";
    menu->close();
    list.reset();
    UnregisterStatReportViewer();
    return entry ? 0 : 3;
}
