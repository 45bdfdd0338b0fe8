// A screenshot of a list window with its grid menu open, for a look by eye
// on a display (for example under xvfb-run):
//   listmenu_shots <folder>
// writes listmenu.png: a list of 60 patients, two rows marked, its grid
// menu open at the grid's corner (the commands with their keys, the filter
// and print submenus).  Prints what it checked.
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

namespace listmenu_shots_cpp {

int shot(TDBAccess &access, const QString &file, QTextStream &out)
{
    std::unique_ptr<TDBListForm> list(TDBListForm::CreateList(
        nullptr,
        [&access](TDBListForm *owner) { return shotsupport::TableData(owner, access, QStringLiteral("PATIENTS")); },
        true, false, true, QStringLiteral("&Patients"), QStringLiteral("Patients")));
    TPowerDBGrid *grid = list->Grid;
    // The list has no stored settings: its columns are set here.
    shotsupport::SetColumns(grid, {{"PATIENTS_ID", "No."}, {"NAME", "Patient"}, {"AGE", "Age"}, {"CITY", "City"}}, 110);
    list->SetupMarkerColumn();
    grid->SetKeyMarked(QStringLiteral("3"), true);
    grid->SetKeyMarked(QStringLiteral("5"), true);
    list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 4, 0);
    list->resize(820, 560);
    list->move(20, 20);
    list->show();
    if (!QTest::qWaitForWindowExposed(list.get()))
        return 1;
    grid->setFocus();
    // Alt+F10 in the grid opens its menu at the grid's top-left corner.
    QTest::keyClick(grid, Qt::Key_F10, Qt::AltModifier);
    if (!QTest::qWaitFor([&] { return list->mGrid->isVisible(); }) || !QTest::qWaitForWindowExposed(list->mGrid))
        return 1;
    QApplication::processEvents();
    out << file << ": grid menu";
    for (QAction *a : list->mGrid->actions())
        if (a->isVisible())
            out << " [" << (a->isSeparator() ? QStringLiteral("-") : a->text().replace(u'\t', u' '))
                << (a->isEnabled() ? "" : " (off)") << "]";
    out << "; print menu";
    for (QAction *a : list->mgPrint->menu()->actions())
        if (a->isVisible())
            out << " [" << a->text() << "]";
    out << "\n";
    const QRect area = list->frameGeometry().united(list->mGrid->geometry()).adjusted(-10, -10, 10, 10);
    shotsupport::GrabArea(area, file);
    const bool ok = list->mgUnselAll->isVisible() && list->mgUnselAll->isEnabled() && list->mgDelete->isEnabled() &&
                    !list->mgPrint->menu()->actions().isEmpty();
    list->mGrid->hide();
    list.reset();
    return ok ? 0 : 2;
}

} // namespace listmenu_shots_cpp

int main(int argc, char **argv)
{
    // List settings go to a temporary folder.
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::ListWindows);
    shotsupport::TShotDatabase db(QStringLiteral("listmenushot"));
    shotsupport::CreateMetaTables(db.Access());
    shotsupport::AddPatients(db.Access(), 60, {QStringLiteral("NAME"), QStringLiteral("AGE"), QStringLiteral("CITY")});
    db.Access().LoadMetadata();
    return listmenu_shots_cpp::shot(db.Access(), program.File(QStringLiteral("listmenu.png")), program.Out);
}
