// A screenshot of a program's main form with two lists open and its window
// menu dropped down, for a look by eye on a display (for example under
// xvfb-run):
//   protomain_shots <folder>
// writes protomain.png: the main bar across the top of the screen, the
// lists of patients and doctors below it, and the combined menu (the two
// windows numbered, "Minimize" and the main menu).  Prints what it checked.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/maskdate.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/main/protomain.h"
#include "tests/support/forms_folders.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

namespace protomain_shots_cpp {

void prepare(TDBAccess &access)
{
    for (const char *sql :
         {"create table METATABLE(TABLE_NAME varchar(30) not null primary key, KEY_FIELDS varchar(50), "
          "SYSTEM varchar(1), BASE_TABLE varchar(30), CUSTOM text, TRACE_LOG varchar(1), OBJECT_KIND varchar(1))",
          "create table METAFIELD(TABLE_NAME varchar(30) not null, FIELD_NAME varchar(30) not null, "
          "REQUIRED varchar(1), VISIBLE varchar(1), METATYPE varchar(30), DATATYPE int, FSIZE int, "
          "FPREC int, CUSTOM text, ORIGIN varchar(30), NATIVE_NAME varchar(30), ORD int)",
          "create table TABLELINK(PARENT varchar(30), CHILD varchar(30), KEY_FIELDS varchar(50), "
          "REF_FIELDS varchar(50), DEL_ACT varchar(1), CUSTOM text, KIND varchar(1))",
          "create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int)",
          "insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values ('PATIENTS', 'PATIENTS_ID', "
          "'Label=Patients', 'T')",
          "insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values ('DOCTORS', 'DOCTORS_ID', "
          "'Label=Doctors', 'T')",
          "create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), CITY varchar(30))",
          "create table DOCTORS(DOCTORS_ID int not null primary key, CODE varchar(10), NAME varchar(30))"})
        access.ExecSQL(QString::fromUtf8(sql));
    const char *names[] = {"Anna Berg", "Boris Lind", "Clara Holm", "David Ek", "Eva Strand", "Filip Nord"};
    const char *cities[] = {"Lund", "Visby", "Ystad", "Kiruna"};
    for (int i = 1; i <= 18; ++i)
        access.ExecSQL(QStringLiteral("insert into PATIENTS values (%1, %2, %3)")
                           .arg(QString::number(i),
                                SqlStr(QString::fromUtf8(names[i % 6]) + QLatin1Char(' ') + QString::number(i)),
                                SqlStr(QString::fromUtf8(cities[i % 4]))));
    const char *doctors[] = {"Dr Alm", "Dr Borg", "Dr Dahl", "Dr Falk", "Dr Hed"};
    for (int i = 1; i <= 5; ++i)
        access.ExecSQL(QStringLiteral("insert into DOCTORS values (%1, %2, %3)")
                           .arg(QString::number(i), SqlStr(QStringLiteral("D") + QString::number(i)),
                                SqlStr(QString::fromUtf8(doctors[i - 1]))));
    const struct {
        const char *table, *field;
        int type;
    } fields[] = {{"PATIENTS", "PATIENTS_ID", dtInteger}, {"PATIENTS", "NAME", dtString},
                  {"PATIENTS", "CITY", dtString},         {"DOCTORS", "DOCTORS_ID", dtInteger},
                  {"DOCTORS", "CODE", dtString},          {"DOCTORS", "NAME", dtString}};
    int ord = 0;
    for (const auto &f : fields)
        access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, "
                                      "FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', 30, '')")
                           .arg(SqlStr(QLatin1String(f.table)), SqlStr(QLatin1String(f.field)),
                                QString::number(++ord), QString::number(f.type)));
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
    const auto columns = [](TDBListForm *list, const QList<QPair<const char *, const char *>> &cols) {
        TPowerDBGrid *grid = list->Grid;
        grid->Columns()->Clear();
        for (const auto &c : cols) {
            TColumn *col = grid->Columns()->Add();
            col->SetFieldName(QLatin1String(c.first));
            col->Title()->SetCaption(QLatin1String(c.second));
            col->SetWidth(c.first == QLatin1String("NAME") ? 200 : 90);
        }
    };
    columns(patients, {{"PATIENTS_ID", "No."}, {"NAME", "Patient"}, {"CITY", "City"}});
    columns(doctors, {{"DOCTORS_ID", "No."}, {"CODE", "Code"}, {"NAME", "Doctor"}});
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
    QGuiApplication::primaryScreen()->grabWindow(0).copy(QRect(0, 0, 1100, 700)).save(file);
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
    QApplication app(argc, argv);
    test_support::FormsFolders forms;
    QDir().mkpath(forms.Root() + QStringLiteral("prog"));
    SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
    KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTextStream out(stdout);
    InitMaskDateUnit();
    RegisterGridOperatorModule();
    InstallListForm();
    InstallProtoMain();
    InsertRequestDebugInfoEnabled() = false;
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("protomainshot"), db);
    int rc = 0;
    {
        TDBAccess access;
        kernel_db::PointAtStandin(access, QStringLiteral("protomainshot"), db->DatabaseName());
        access.Connect(7);
        TDBAccess::RegisterDefaultDBAccess(&access);
        protomain_shots_cpp::prepare(access);
        rc = protomain_shots_cpp::shot(folder + QStringLiteral("/protomain.png"), out);
        TDBAccess::UnregisterDefaultDBAccess(&access);
        access.Disconnect(false, false);
    }
    UnregisterStandinDatabase(QStringLiteral("protomainshot"));
    return rc;
}
