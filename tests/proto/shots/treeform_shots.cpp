// A screenshot of a tree list window over a stand-in hierarchy, for a look
// by eye on a display (for example under xvfb-run):
//   treeform_shots <folder>
// writes treeform.png: departments with their rooms and staff as detail
// levels; the first department expanded, its "Rooms" level expanded and a
// room selected, the grid showing that department's rooms with the
// selected one current, and the path in the status bar.  Prints what it
// checked.
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lists/treeform.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QTreeWidget>

namespace treeform_shots_cpp {

void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    for (const char *sql :
         {"create table DEPTS(DEPTS_ID int not null primary key, NAME varchar(30))",
          "create table ROOMS(ROOMS_ID int not null primary key, DEPTS_ID int, NAME varchar(30), BEDS int)",
          "create table STAFF(STAFF_ID int not null primary key, DEPTS_ID int, NAME varchar(30))"})
        access.ExecSQL(QString::fromUtf8(sql));
    using shotsupport::DescribeTable;
    // Every field that addCache orders by, links on or shows has to be described here, and before
    // LoadMetadata at the end.
    DescribeTable(access, QStringLiteral("DEPTS"), {{"DEPTS_ID", dtInteger}, {"NAME", dtString}});
    DescribeTable(access, QStringLiteral("ROOMS"),
                  {{"ROOMS_ID", dtInteger}, {"DEPTS_ID", dtInteger}, {"NAME", dtString}, {"BEDS", dtInteger}});
    DescribeTable(access, QStringLiteral("STAFF"), {{"STAFF_ID", dtInteger}, {"DEPTS_ID", dtInteger}, {"NAME", dtString}});
    const char *depts[] = {"Cardiology", "Maternity", "Radiology", "Surgery"};
    // Keys start at 1, so Maternity, the department the picture opens, is 2.
    for (int d = 0; d < 4; ++d)
        access.ExecSQL(QStringLiteral("insert into DEPTS values (%1, %2)").arg(d + 1).arg(SqlStr(QLatin1String(depts[d]))));
    // Rooms go round departments 1 to 3, six each, and Surgery gets none. Maternity gets those
    // with i % 3 = 1, that is 1, 4, 7, 10, 13 and 16. Room 104 is i = 4: department 1 + 1 = 2,
    // beds 1 + 0 = 1. The checks in shot rest on these numbers.
    for (int i = 1; i <= 18; ++i)
        access.ExecSQL(QStringLiteral("insert into ROOMS values (%1, %2, %3, %4)")
                           .arg(i)
                           .arg(1 + i % 3)
                           .arg(SqlStr(QStringLiteral("Room %1").arg(100 + i)))
                           .arg(1 + i % 4));
    // Odd numbers go to Maternity and even ones to Cardiology, three each.
    for (int i = 1; i <= 6; ++i)
        access.ExecSQL(QStringLiteral("insert into STAFF values (%1, %2, %3)")
                           .arg(i)
                           .arg(1 + i % 2)
                           .arg(SqlStr(QStringLiteral("Nurse %1").arg(i))));
    access.LoadMetadata();
}

// Builds one level of the tree: a request over the whole table ordered by its key, and a cache
// over that request. Without a master it is the top level; with one it is a detail level. Both
// objects are owned by m.
TDBCache *addCache(TDBData *m, TDBAccess *access, const QString &t, const QString &title, TDBCache *master)
{
    TDBRequest *r = shotsupport::SelectAll(new TDBRequest(m), *access, t);
    r->Order().Add()->SetText(t + QStringLiteral("_ID"));
    auto *c = new TDBCache(m);
    c->setObjectName(t + QStringLiteral("Cache"));
    c->SetRequest(r);
    c->Title = title;
    c->CodeFields = QStringLiteral("NAME");
    if (master) {
        // The link goes through DEPTS_ID, the key of DEPTS and a plain column in ROOMS and STAFF.
        // A detail table without that column can't be added through this function.
        c->SetMaster(master);
        c->MasterFields = QStringLiteral("DEPTS_ID");
    }
    return c;
}

// Looks only at direct children and compares the whole text of the first column. A null node skips
// the loop and gives null, so a failed lookup can be passed on to the next one.
QTreeWidgetItem *child(QTreeWidgetItem *n, const QString &text)
{
    for (int i = 0; n && i < n->childCount(); ++i)
        if (n->child(i)->text(0) == text)
            return n->child(i);
    return nullptr;
}

// Returns 0 when all is as expected, 1 when the window was not exposed, 2 when a node is missing
// and 3 when the counts or the current room are wrong.
int shot(TDBAccess &access, const QString &file, QTextStream &out)
{
    std::unique_ptr<TDBTreeForm> tree(TDBListForm::CreateListOf<TDBTreeForm>(
        nullptr,
        [&access](TDBListForm *owner) {
            // The departments are added first because the other two caches need them as their
            // master. The access is captured by reference; it outlives the window, which is
            // destroyed at the end of this function.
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
    // The departments hang below a single root item, so the search starts at its children and not
    // at the top level.
    QTreeWidgetItem *dept = child(root, QStringLiteral("Maternity"));
    if (!dept)
        return 2;
    // Each node is expanded before its children are looked up, so the search also works where
    // children are filled in only on expansion.
    dept->setExpanded(true);
    QTreeWidgetItem *rooms = child(dept, QStringLiteral("Rooms"));
    if (!rooms)
        return 2;
    rooms->setExpanded(true);
    // This selection is what should bring the grid to Maternity's rooms. If the room were missing,
    // a null item would be set and the check of the current name below would have to catch it.
    tree->TV->setCurrentItem(child(rooms, QStringLiteral("Room 104")));
    // The list has no stored settings: the grid's columns are set here.
    TPowerDBGrid *grid = tree->Grid;
    // The name column gets 170 and the other three 80.
    shotsupport::SetColumns(grid, {{"ROOMS_ID", "No."}, {"NAME", "Room"}, {"BEDS", "Beds"}, {"DEPTS_ID", "Department"}},
                            80, 170);
    tree->TV->setFocus();
    // Lets the window react to the selection and the new columns before the cache is read and the
    // picture taken.
    QApplication::processEvents();
    TDBCache *c = tree->Cache();
    // The window may have no cache; -1 can't equal the 6 rows expected, so that case ends with 3
    // and not with a crash.
    const int rows = c ? c->RecordCount() : -1;
    const QString current = c ? c->FieldByName(QStringLiteral("NAME"))->AsString() : QString();
    out << file << ": title " << tree->windowTitle() << ", nodes under Maternity " << dept->childCount()
        << ", rooms " << rooms->childCount() << ", grid rows " << rows << " current " << current << ", path ["
        << tree->PathText() << "]\n";
    shotsupport::GrabFrame(tree.get(), file);
    // Six children in the tree and six rows in the grid show that both are limited to one
    // department; all 18 rooms in the grid would mean that the master link is not applied.
    const bool ok = rooms->childCount() == 6 && rows == 6 && current == QStringLiteral("Room 104");
    tree.reset();
    return ok ? 0 : 3;
}

} // namespace treeform_shots_cpp

int main(int argc, char **argv)
{
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::ListWindows);
    // The hook answers yes for whatever editor name it is asked about, as this program registers
    // none of its own. It must be in place before the window is made.
    DBDataEditorHooks().IsEditorRegistered = [](const QString &) { return true; };
    int rc = 0;
    {
        // The inner block ends the database's life before the hooks are put back, and well before
        // program is destroyed.
        shotsupport::TShotDatabase db(QStringLiteral("treeformshot"));
        treeform_shots_cpp::prepare(db.Access());
        rc = treeform_shots_cpp::shot(db.Access(), program.File(QStringLiteral("treeform.png")), program.Out);
    }
    // The hooks are global, so the defaults are restored by assigning a fresh set.
    DBDataEditorHooks() = TDBDataEditorHooks();
    return rc;
}
