// A screenshot of a program's main form with two lists open and its window
// menu dropped down, for a look by eye on a display (for example under
// xvfb-run):
//   protomain_shots <folder>
// writes protomain.png: the main bar across the top of the screen, the
// lists of patients and doctors below it, and the combined menu (the two
// windows numbered, "Minimize" and the main menu).  Prints what it checked.
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/main/protomain.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

namespace protomain_shots_cpp {

void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    shotsupport::AddPatients(access, 18, {QStringLiteral("NAME"), QStringLiteral("CITY")}, QStringLiteral("Label=Patients"));
    access.ExecSQL(QStringLiteral("create table DOCTORS(DOCTORS_ID int not null primary key, CODE varchar(10), "
                                  "NAME varchar(30))"));
    const char *doctors[] = {"Dr Alm", "Dr Borg", "Dr Dahl", "Dr Falk", "Dr Hed"};
    for (int i = 1; i <= 5; ++i)
        access.ExecSQL(QStringLiteral("insert into DOCTORS values (%1, %2, %3)")
                           .arg(QString::number(i), SqlStr(QStringLiteral("D") + QString::number(i)),
                                SqlStr(QString::fromUtf8(doctors[i - 1]))));
    shotsupport::DescribeTable(access, QStringLiteral("DOCTORS"),
                               {{"DOCTORS_ID", dtInteger}, {"CODE", dtString}, {"NAME", dtString}},
                               QStringLiteral("Label=Doctors"));
    access.LoadMetadata();
}

int shot(const QString &file, QTextStream &out)
{
    std::unique_ptr<TfProtoMain> main(CreateForm<TfProtoMain>());
    main->setWindowTitle(QStringLiteral("Clinic"));
    main->resize(main->width(), 60);
    main->show();
    if (!QTest::qWaitForWindowExposed(main.get()))
        return 1;
    TDBListForm *patients = main->OpenTableList(QStringLiteral("PATIENTS"), nullptr, QStringLiteral("&Patients"), 0);
    TDBListForm *doctors = main->OpenTableList(QStringLiteral("DOCTORS"), nullptr, QStringLiteral("&Doctors"), 0);
    // The lists have no stored settings: their columns are set here.
    shotsupport::SetColumns(patients->Grid, {{"PATIENTS_ID", "No."}, {"NAME", "Patient"}, {"CITY", "City"}}, 90);
    shotsupport::SetColumns(doctors->Grid, {{"DOCTORS_ID", "No."}, {"CODE", "Code"}, {"NAME", "Doctor"}}, 90);
    patients->setGeometry(30, 120, 640, 420);
    doctors->setGeometry(420, 300, 600, 360);
    if (!QTest::qWaitForWindowExposed(patients) || !QTest::qWaitForWindowExposed(doctors))
        return 1;
    if (!QTest::qWaitFor([&] { return patients->Cache()->Active() && doctors->Cache()->Active(); }))
        return 1;
    // The menu drops from the main bar: the main form is the active window.
    ShowAndFocusForm(doctors);
    ShowAndFocusForm(main.get());
    if (!QTest::qWaitForWindowActive(main.get()))
        out << "the main form did not become active\n";
    QApplication::processEvents();
    main->RebuildCombinedMenu();
    main->mComb->popup(main->mapToGlobal(QPoint(8, 34)));
    if (!QTest::qWaitForWindowExposed(main->mComb))
        return 1;
    QApplication::processEvents();
    QStringList items;
    for (QAction *a : main->mComb->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    out << file << ": main form " << main->geometry().width() << "x" << main->geometry().height() << ", lists '"
        << patients->windowTitle() << "' (" << patients->Cache()->RecordCount() << " rows) and '"
        << doctors->windowTitle() << "' (" << doctors->Cache()->RecordCount() << " rows, "
        << doctors->Cache()->FieldCount() << " fields, " << doctors->Grid->Columns()->Count() << " columns), menu ["
        << items.join(QStringLiteral(" | ")) << "]\n";
    shotsupport::GrabArea(QRect(0, 0, 1100, 700), file);
    const bool ok = items.size() >= 8 && items.at(2) == QStringLiteral("-") &&
                    patients->Cache()->RecordCount() == 18 && doctors->Cache()->RecordCount() == 5;
    main->mComb->hide();
    delete patients;
    delete doctors;
    main.reset();
    return ok ? 0 : 2;
}

} // namespace protomain_shots_cpp

int main(int argc, char **argv)
{
    shotsupport::TShotProgram program(argc, argv,
                                      shotsupport::TShotProgram::ProgramFolder | shotsupport::TShotProgram::MaskDate |
                                          shotsupport::TShotProgram::GridOperator);
    InstallListForm();
    InstallProtoMain();
    shotsupport::TShotDatabase db(QStringLiteral("protomainshot"));
    TDBAccess::RegisterDefaultDBAccess(&db.Access());
    protomain_shots_cpp::prepare(db.Access());
    const int rc = protomain_shots_cpp::shot(program.File(QStringLiteral("protomain.png")), program.Out);
    TDBAccess::UnregisterDefaultDBAccess(&db.Access());
    return rc;
}
