// A screenshot of a tree list window over a stand-in hierarchy, for a look
// by eye on a display (for example under xvfb-run):
//   treeform_shots <folder>
// writes treeform.png: departments with their rooms and staff as detail
// levels; the first department expanded, its "Rooms" level expanded and a
// room selected, the grid showing that department's rooms with the
// selected one current, and the path in the status bar.  Prints what it
// checked.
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
#include "orv_lib/proto/ui/lists/treeform.h"
#include "tests/support/forms_folders.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeWidget>

namespace treeform_shots_cpp {

class MainForm : public IListMainForm
{
public:
    TDBData *PendingDataModule() override { return nullptr; }
    QMenu *MainMenu() override { return nullptr; }
    void WindowButtonClick(TDBListForm *) override {}
    bool CheckTableRight(TDBCache *, int, TDBListForm *) override { return true; }
    bool IsVisible() const override { return true; }
};

void table(TDBAccess &access, const char *name, const QList<QPair<const char *, int>> &fields)
{
    const QString t = QLatin1String(name);
    access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                  "values (%1, %2, '', 'T')")
                       .arg(SqlStr(t), SqlStr(t + QStringLiteral("_ID"))));
    int ord = 0;
    for (const auto &f : fields)
        access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                      "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', 30, '')")
                           .arg(SqlStr(t), SqlStr(QLatin1String(f.first)), QString::number(++ord),
                                QString::number(f.second)));
}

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
          "create table DEPTS(DEPTS_ID int not null primary key, NAME varchar(30))",
          "create table ROOMS(ROOMS_ID int not null primary key, DEPTS_ID int, NAME varchar(30), BEDS int)",
          "create table STAFF(STAFF_ID int not null primary key, DEPTS_ID int, NAME varchar(30))"})
        access.ExecSQL(QString::fromUtf8(sql));
    table(access, "DEPTS", {{"DEPTS_ID", dtInteger}, {"NAME", dtString}});
    table(access, "ROOMS", {{"ROOMS_ID", dtInteger}, {"DEPTS_ID", dtInteger}, {"NAME", dtString}, {"BEDS", dtInteger}});
    table(access, "STAFF", {{"STAFF_ID", dtInteger}, {"DEPTS_ID", dtInteger}, {"NAME", dtString}});
    const char *depts[] = {"Cardiology", "Maternity", "Radiology", "Surgery"};
    for (int d = 0; d < 4; ++d)
        access.ExecSQL(QStringLiteral("insert into DEPTS values (%1, %2)").arg(d + 1).arg(SqlStr(QLatin1String(depts[d]))));
    for (int i = 1; i <= 18; ++i)
        access.ExecSQL(QStringLiteral("insert into ROOMS values (%1, %2, %3, %4)")
                           .arg(i)
                           .arg(1 + i % 3)
                           .arg(SqlStr(QStringLiteral("Room %1").arg(100 + i)))
                           .arg(1 + i % 4));
    for (int i = 1; i <= 6; ++i)
        access.ExecSQL(QStringLiteral("insert into STAFF values (%1, %2, %3)")
                           .arg(i)
                           .arg(1 + i % 2)
                           .arg(SqlStr(QStringLiteral("Nurse %1").arg(i))));
    access.LoadMetadata();
}

TDBCache *addCache(TDBData *m, TDBAccess *access, const QString &t, const QString &title, TDBCache *master)
{
    auto *r = new TDBRequest(m);
    r->SetDBAccess(access);
    r->From().Add()->SetTableName(t);
    TSelectItem *all = r->Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(t);
    r->Order().Add()->SetText(t + QStringLiteral("_ID"));
    auto *c = new TDBCache(m);
    c->setObjectName(t + QStringLiteral("Cache"));
    c->SetRequest(r);
    c->Title = title;
    c->CodeFields = QStringLiteral("NAME");
    if (master) {
        c->SetMaster(master);
        c->MasterFields = QStringLiteral("DEPTS_ID");
    }
    return c;
}

QTreeWidgetItem *child(QTreeWidgetItem *n, const QString &text)
{
    for (int i = 0; n && i < n->childCount(); ++i)
        if (n->child(i)->text(0) == text)
            return n->child(i);
    return nullptr;
}

int shot(TDBAccess &access, const QString &file, QTextStream &out)
{
    std::unique_ptr<TDBTreeForm> tree(TDBListForm::CreateListOf<TDBTreeForm>(
        nullptr,
        [&access](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            TDBCache *depts = addCache(m, &access, QStringLiteral("DEPTS"), QStringLiteral("Departments"), nullptr);
            addCache(m, &access, QStringLiteral("ROOMS"), QStringLiteral("Rooms"), depts);
            addCache(m, &access, QStringLiteral("STAFF"), QStringLiteral("Staff"), depts);
            return m;
        },
        false, false, true, QStringLiteral("&Departments"), QStringLiteral("Departments")));
    tree->resize(900, 520);
    tree->move(20, 20);
    tree->show();
    if (!QTest::qWaitForWindowExposed(tree.get()))
        return 1;
    QTreeWidgetItem *root = tree->TV->topLevelItem(0);
    QTreeWidgetItem *dept = child(root, QStringLiteral("Maternity"));
    if (!dept)
        return 2;
    dept->setExpanded(true);
    QTreeWidgetItem *rooms = child(dept, QStringLiteral("Rooms"));
    if (!rooms)
        return 2;
    rooms->setExpanded(true);
    tree->TV->setCurrentItem(child(rooms, QStringLiteral("Room 104")));
    // The list has no stored settings: the grid's columns are set here.
    TPowerDBGrid *grid = tree->Grid;
    const QPair<const char *, const char *> cols[] = {
        {"ROOMS_ID", "No."}, {"NAME", "Room"}, {"BEDS", "Beds"}, {"DEPTS_ID", "Department"}};
    grid->Columns()->Clear();
    for (const auto &c : cols) {
        TColumn *col = grid->Columns()->Add();
        col->SetFieldName(QLatin1String(c.first));
        col->Title()->SetCaption(QLatin1String(c.second));
        col->SetWidth(c.first == QLatin1String("NAME") ? 170 : 80);
    }
    tree->TV->setFocus();
    QApplication::processEvents();
    TDBCache *c = tree->Cache();
    const int rows = c ? c->RecordCount() : -1;
    const QString current = c ? c->FieldByName(QStringLiteral("NAME"))->AsString() : QString();
    out << file << ": title " << tree->windowTitle() << ", nodes under Maternity " << dept->childCount()
        << ", rooms " << rooms->childCount() << ", grid rows " << rows << " current " << current << ", path ["
        << tree->PathText() << "]\n";
    QGuiApplication::primaryScreen()->grabWindow(0).copy(tree->frameGeometry().adjusted(-10, -10, 10, 10)).save(file);
    const bool ok = rooms->childCount() == 6 && rows == 6 && current == QStringLiteral("Room 104");
    tree.reset();
    return ok ? 0 : 3;
}

} // namespace treeform_shots_cpp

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
    InsertRequestDebugInfoEnabled() = false;
    treeform_shots_cpp::MainForm main;
    SetListMainForm(&main);
    DBDataEditorHooks().IsEditorRegistered = [](const QString &) { return true; };
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("treeformshot"), db);
    int rc = 0;
    {
        TDBAccess access;
        kernel_db::PointAtStandin(access, QStringLiteral("treeformshot"), db->DatabaseName());
        access.Connect(7);
        treeform_shots_cpp::prepare(access);
        rc = treeform_shots_cpp::shot(access, folder + QStringLiteral("/treeform.png"), out);
        access.Disconnect(false, false);
    }
    DBDataEditorHooks() = TDBDataEditorHooks();
    SetListMainForm(nullptr);
    UnregisterStandinDatabase(QStringLiteral("treeformshot"));
    return rc;
}
