// A screenshot of the document chooser with folders, for a look by eye on
// a display (for example under xvfb-run):
//   doctreeform_shots <folder>
// writes doctreechooser.png: a multiple-choice lookup on patients kept in
// wards; the wards' tree on the left with "Ward 2" selected, its patients in
// the grid with one of them marked, and the chosen records below: one
// patient chosen in "Ward 1" before, and the one of "Ward 2".  Prints what
// it checked.
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/documents/doctreeform.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTreeWidget>

namespace doctreeform_shots_cpp {

// Creates wards and patients, describes both tables and links them, then loads the metadata. The
// loading comes last, so that it finds the descriptions and the link.
void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    const QString display = QStringLiteral("ItemDisplayFields=NAME\r\nMultiLabel=Отделения");
    access.ExecSQL("create table WARDS(WARDS_ID int not null primary key, NAME varchar(30))");
    access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key, WARDS_ID int, NAME varchar(30), "
                   "CITY varchar(30))");
    shotsupport::DescribeTable(access, QStringLiteral("WARDS"), {{"WARDS_ID", dtInteger}, {"NAME", dtString}},
                               display);
    shotsupport::DescribeTable(access, QStringLiteral("PATIENTS"),
                               {{"PATIENTS_ID", dtInteger}, {"WARDS_ID", dtInteger}, {"NAME", dtString},
                                {"CITY", dtString}},
                               QStringLiteral("ItemDisplayFields=NAME"));
    // Links PATIENTS to WARDS through WARDS_ID and marks the link as a tree of folders. This is
    // what makes the wards appear as folders beside the patients.
    access.ExecSQL("insert into TABLELINK values ('WARDS', 'PATIENTS', 'WARDS_ID', 'WARDS_ID', 'N', "
                   "'IsFoldersTree=1', 'R')");
    const char *wards[] = {"Ward 1", "Ward 2", "Ward 3", "Maternity"};
    for (int w = 0; w < 4; ++w)
        access.ExecSQL(QStringLiteral("insert into WARDS values (%1, %2)").arg(w + 1).arg(SqlStr(QLatin1String(wards[w]))));
    const char *names[] = {"Anna Berg", "Boris Lenk", "Clara Holm", "Daniel Roth", "Eva Sand", "Felix Marr",
                           "Greta Voss", "Hugo Brandt", "Ines Kohl", "Jonas Weil", "Karla Stein", "Lukas Frey"};
    const char *cities[] = {"Lyon", "Kazan", "Tours", "Omsk"};
    // Patients get numbers 1 to 12 and go to wards 1, 2 and 3 in turn: number 4 (i = 3) is in ward
    // 1, numbers 5 and 8 (i = 4 and 7) in ward 2. "Maternity" gets none. chooserShot uses these
    // numbers, so a change here has to be followed there.
    for (int i = 0; i < 12; ++i)
        access.ExecSQL(QStringLiteral("insert into PATIENTS values (%1, %2, %3, %4)")
                           .arg(i + 1)
                           .arg(1 + i % 3)
                           .arg(SqlStr(QLatin1String(names[i])), SqlStr(QLatin1String(cities[i % 4]))));
    access.LoadMetadata();
}

// Looks only at the direct children of the first top-level item. Returns null if the tree is empty
// or no child has that name.
QTreeWidgetItem *ward(QTreeWidget *tree, const QString &name)
{
    QTreeWidgetItem *root = tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->text(0) == name)
            return root->child(i);
    return nullptr;
}

// Opens the chooser through the lookup; the timer then picks a patient in each of two wards,
// photographs the window and closes it with Escape. Returns 0 only if the window was shown and
// exposed and the chosen keys are 4 and 5 in that order.
int chooserShot(TDBAccess &access, const QString &file, QTextStream &out)
{
    QWidget host;
    auto *lookup = new TDBLookup(&host);
    lookup->setObjectName(QStringLiteral("lkPatient"));
    lookup->SetAccess(&access);
    lookup->SetSearchTable(QStringLiteral("PATIENTS"));
    lookup->SetStyle(lsMultiSelect);
    QStringList chosen, marked;
    QString className, condition;
    bool shown = false, exposed = false;
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        // The cast accepts only the chooser with folders. Another modal window, or none yet,
        // leaves the timer running for a new look 10 ms later.
        auto *chooser = qobject_cast<TDBLookDocTreeForm *>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isVisible())
            return;
        // Stopped first, because the wait for exposure below handles events and would let the
        // timer fire again inside this function.
        timer->stop();
        timer->deleteLater();
        className = chooser->ClassName();
        // The columns a user's settings would give, in both grids.
        shotsupport::SetColumns(chooser->Grid, {{"NAME", "Patient"}, {"CITY", "City"}}, 120, 220);
        chooser->EnsureMarkerColumn();
        // Copied after the upper grid has all its columns, so both grids show the same ones.
        chooser->SelRecsGrid->Columns()->Assign(*chooser->Grid->Columns());
        chooser->resize(900, 520);
        chooser->move(20, 20);
        chooser->FoldersSplitter->setSizes({200, 700});
        chooser->SelRecsSplitter->setSizes({330, 130});
        exposed = QTest::qWaitForWindowExposed(chooser);
        QTreeWidget *tree = chooser->FoldersList()->TV;
        TDBCache *c = chooser->Cache();
        // One patient of "Ward 1", then one of "Ward 2", where the list stays.
        tree->setCurrentItem(ward(tree, QStringLiteral("Ward 1")));
        // Patient 4 belongs to "Ward 1", so that ward has to be the selected one for the row to be
        // found.
        c->Locate(QStringLiteral("PATIENTS_ID"), 4, 0);
        chooser->Grid->ToggleMark(QStringLiteral("4"));
        // A change of ward changes the folder condition and so the rows of the grid. That 4 is
        // still among the chosen keys afterwards is the main point of this check.
        tree->setCurrentItem(ward(tree, QStringLiteral("Ward 2")));
        c->Locate(QStringLiteral("PATIENTS_ID"), 5, 0);
        chooser->Grid->ToggleMark(QStringLiteral("5"));
        // Moves the cursor to another patient of the same ward, so that the mark on 5 is not
        // covered by the highlight of the current row.
        c->Locate(QStringLiteral("PATIENTS_ID"), 8, 0);
        condition = c->Request()->Where().GetItem(chooser->FolderWhereIndex())->GetText();
        // ChosenKeys is read only after this call, which gathers the choice made in both wards.
        chooser->CollectChosenKeys();
        chosen = chooser->ChosenKeys;
        // Printed for comparison only; the result depends on the chosen keys, not on the marks.
        marked = chooser->Grid->MarkedKeys();
        shown = true;
        chooser->repaint();
        QApplication::processEvents();
        shotsupport::GrabFrame(chooser, file);
        // Closes the chooser, which lets ChooseByLookup return. The key goes straight to the
        // window, whatever has the focus inside it.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(chooser, &esc);
    });
    timer->start();
    ChooseByLookup(lookup, QString());
    out << file << ": " << className << " shown " << shown << ", folder condition \"" << condition
        << "\", chosen " << chosen.join(u',') << ", marked " << marked.join(u',') << "\n";
    return shown && exposed && chosen == QStringList{QStringLiteral("4"), QStringLiteral("5")} ? 0 : 2;
}

} // namespace doctreeform_shots_cpp

// Installs the plain and the folder form, prepares the database and takes the picture, then undoes
// the shared settings in the end. The exit code is that of the shot.
int main(int argc, char **argv)
{
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::ListWindows);
    InstallDocForm();
    InstallDocTreeForm();
    // Answers yes for every table, so no real editor has to be registered for this run. The
    // default hooks are put back before the program ends.
    DBDataEditorHooks().IsEditorRegistered = [](const QString &) { return true; };
    shotsupport::TShotDatabase db(QStringLiteral("doctreeshot"));
    TDBAccess &access = db.Access();
    TDBAccess::RegisterDefaultDBAccess(&access);
    doctreeform_shots_cpp::prepare(access);
    const int rc =
        doctreeform_shots_cpp::chooserShot(access, program.File(QStringLiteral("doctreechooser.png")), program.Out);
    // Freed while the access is still registered, as the data modules were made for lookups that
    // use it.
    FreeLookupDataModules();
    DBDataEditorHooks() = TDBDataEditorHooks();
    TDBAccess::UnregisterDefaultDBAccess(&access);
    return rc;
}
