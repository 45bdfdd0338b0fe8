// A screenshot of a list window with its grid menu open, for a look by eye
// on a display (for example under xvfb-run):
//   listmenu_shots <folder>
// writes listmenu.png: a list of 60 patients, two rows marked, its grid
// menu open at the grid's corner (the commands with their keys, the filter
// and print submenus).  Prints what it checked.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/maskdate.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lists/gridoperator.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "tests/support/forms_folders.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

namespace listmenu_shots_cpp {

class MainForm : public IListMainForm
{
public:
    TDBData *PendingDataModule() override { return nullptr; }
    QMenu *MainMenu() override { return nullptr; }
    void WindowButtonClick(TDBListForm *) override {}
    bool CheckTableRight(TDBCache *, int, TDBListForm *) override { return true; }
    bool IsVisible() const override { return true; }
};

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
          "insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values ('PATIENTS', 'PATIENTS_ID', '', 'T')",
          "create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), AGE int, CITY varchar(30))"})
        access.ExecSQL(QString::fromUtf8(sql));
    const char *names[] = {"Anna Berg", "Boris Lind", "Clara Holm", "David Ek", "Eva Strand", "Filip Nord"};
    const char *cities[] = {"Lund", "Visby", "Ystad", "Kiruna"};
    for (int i = 1; i <= 60; ++i)
        access.ExecSQL(QStringLiteral("insert into PATIENTS values (%1, %2, %3, %4)")
                           .arg(i)
                           .arg(SqlStr(QString::fromUtf8(names[i % 6]) + QStringLiteral(" %1").arg(i)))
                           .arg(20 + (i * 7) % 60)
                           .arg(SqlStr(QString::fromUtf8(cities[i % 4]))));
    int ord = 0;
    const QPair<const char *, int> fields[] = {
        {"PATIENTS_ID", dtInteger}, {"NAME", dtString}, {"AGE", dtInteger}, {"CITY", dtString}};
    for (const auto &f : fields)
        access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, "
                                      "FSIZE, CUSTOM) values ('PATIENTS', %1, %2, %3, 'F', 'T', 30, '')")
                           .arg(SqlStr(QLatin1String(f.first)), QString::number(++ord), QString::number(f.second)));
    access.LoadMetadata();
}

int shot(TDBAccess &access, const QString &file, QTextStream &out)
{
    std::unique_ptr<TDBListForm> list(TDBListForm::CreateList(
        nullptr,
        [&access](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            auto *r = new TDBRequest(m);
            r->SetDBAccess(&access);
            r->From().Add()->SetTableName(QStringLiteral("PATIENTS"));
            TSelectItem *all = r->Select().Add();
            all->SetText(QStringLiteral("*"));
            all->SetOrigin(QStringLiteral("PATIENTS"));
            r->Order().Add()->SetText(QStringLiteral("PATIENTS_ID"));
            auto *c = new TDBCache(m);
            c->SetRequest(r);
            return m;
        },
        true, false, true, QStringLiteral("&Patients"), QStringLiteral("Patients")));
    TPowerDBGrid *grid = list->Grid;
    // The list has no stored settings: its columns are set here.
    const QPair<const char *, const char *> cols[] = {
        {"PATIENTS_ID", "No."}, {"NAME", "Patient"}, {"AGE", "Age"}, {"CITY", "City"}};
    grid->Columns()->Clear();
    for (const auto &c : cols) {
        TColumn *col = grid->Columns()->Add();
        col->SetFieldName(QLatin1String(c.first));
        col->Title()->SetCaption(QLatin1String(c.second));
        col->SetWidth(c.first == QLatin1String("NAME") ? 200 : 110);
    }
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
    QGuiApplication::primaryScreen()->grabWindow(0).copy(area).save(file);
    const bool ok = list->mgUnselAll->isVisible() && list->mgUnselAll->isEnabled() && list->mgDelete->isEnabled() &&
                    !list->mgPrint->menu()->actions().isEmpty();
    list->mGrid->hide();
    list.reset();
    return ok ? 0 : 2;
}

} // namespace listmenu_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // List settings go to a temporary folder.
    test_support::FormsFolders forms;
    QDir().mkpath(forms.Root() + QStringLiteral("prog"));
    SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
    KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTextStream out(stdout);
    InitMaskDateUnit();
    RegisterGridOperatorModule();
    InsertRequestDebugInfoEnabled() = false;
    listmenu_shots_cpp::MainForm main;
    SetListMainForm(&main);
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("listmenushot"), db);
    int rc = 0;
    {
        TDBAccess access;
        kernel_db::PointAtStandin(access, QStringLiteral("listmenushot"), db->DatabaseName());
        access.Connect(7);
        listmenu_shots_cpp::prepare(access);
        rc = listmenu_shots_cpp::shot(access, folder + QStringLiteral("/listmenu.png"), out);
        access.Disconnect(false, false);
    }
    SetListMainForm(nullptr);
    UnregisterStandinDatabase(QStringLiteral("listmenushot"));
    return rc;
}
