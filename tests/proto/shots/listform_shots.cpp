// A screenshot of a list window over a stand-in table, for a look by eye on
// a display (for example under xvfb-run):
//   listform_shots <folder>
// writes listform.png: the list of 60 patients loaded in packets of 25 with
// its search panel open on a name and an age condition, the status bar with
// its counts and the "load more" part; listform_panel.png: the same list
// with its record panel on the right showing the current patient.  Prints
// what it checked.
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QToolButton>

namespace listform_shots_cpp {

int shot(TDBAccess &access, const QString &file, QTextStream &out, int panelPosition = 0)
{
    std::unique_ptr<TDBListForm> list(TDBListForm::CreateList(
        nullptr,
        [&access](TDBListForm *owner) {
            return shotsupport::TableData(owner, access, QStringLiteral("PATIENTS"), [](TDBRequest *r) {
                r->ParentPacketRecords = false;
                r->PacketRecords = 25;
                r->PacketIncrement = 25;
            });
        },
        false, false, false, QStringLiteral("&Patients"), QStringLiteral("Patients")));
    TPowerDBGrid *grid = list->Grid;
    // The list has no stored settings: its columns are set here.
    shotsupport::SetColumns(grid, {{"PATIENTS_ID", "No."}, {"NAME", "Patient"}, {"AGE", "Age"}, {"CITY", "City"}}, 110);
    list->go->BuildSearchPanel(QStringLiteral("NAME,AGE"));
    list->go->SetSearchCondition(0, {1, QStringLiteral("a")});
    list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 4, 0);
    list->go->ExtFldsW = 260;
    list->SetRecordPanelPosition(panelPosition);
    // No stored panel configuration: the fields are laid out here, one a row.
    if (TFormDsgnControl *panel = list->RecordPanel())
        panel->SetLayout({QStringLiteral("PATIENTS_ID:"), QStringLiteral("NAME:"), QStringLiteral("AGE:"),
                          QStringLiteral("CITY:")});
    list->resize(panelPosition ? 1000 : 820, 520);
    list->move(20, 20);
    list->show();
    if (!QTest::qWaitForWindowExposed(list.get()))
        return 1;
    QApplication::processEvents();
    out << file << ": title " << list->windowTitle() << ", panels";
    for (int i = 0; i < TListStatusBar::PanelCount; ++i)
        out << " [" << list->SB->PanelText(i) << "]";
    out << ", search fields " << list->go->SearchFields().join(u',') << " shown " << list->pSearch->isVisible()
        << ", load more '" << list->tbLoadAll->text() << "' shown " << list->pNotFull->isVisible();
    if (panelPosition)
        out << ", record panel " << panelPosition << " size " << list->GetRecordPanelSize() << " fields "
            << (list->RecordPanel() ? list->RecordPanel()->ShownFields().join(u',') : QString());
    out << "\n";
    shotsupport::GrabFrame(list.get(), file);
    const bool panelOk = !panelPosition || (list->RecordPanel() && list->RecordPanel()->isVisible() &&
                                            list->RecordPanel()->Cache() == list->Cache());
    const bool ok = panelOk && list->SB->PanelText(1) == QStringLiteral("60") &&
                    list->SB->PanelText(3) == QStringLiteral("25") &&
                    list->pSearch->isVisible() && list->pNotFull->isVisible();
    list.reset();
    return ok ? 0 : 2;
}

} // namespace listform_shots_cpp

int main(int argc, char **argv)
{
    // List settings go to a temporary folder.
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::ListWindows);
    shotsupport::TShotDatabase db(QStringLiteral("listformshot"));
    shotsupport::CreateMetaTables(db.Access());
    shotsupport::AddPatients(db.Access(), 60, {QStringLiteral("NAME"), QStringLiteral("AGE"), QStringLiteral("CITY")});
    db.Access().LoadMetadata();
    int rc = listform_shots_cpp::shot(db.Access(), program.File(QStringLiteral("listform.png")), program.Out);
    if (rc == 0)
        rc = listform_shots_cpp::shot(db.Access(), program.File(QStringLiteral("listform_panel.png")), program.Out, 4);
    return rc;
}
