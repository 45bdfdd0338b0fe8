// A screenshot of a list grid with its search panel, for a look by eye on a
// display (for example under xvfb-run):
//   gridoper_shots <folder>
// writes gridoper.png: the panel over a stand-in table with a text, a
// number, a date and a lookup condition (the text one filled, the number
// one on "Пусто"), and the grid below it; gridoper_brief.png: the same
// panel with the short picture combos.  Prints what it checked.
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/maskdate.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace gridoper_shots_cpp {

// Builds the data in a fixed order. The TABLELINK insert needs the meta tables to exist already,
// and LoadMetadata comes last so that it reads the finished descriptions.
void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    // The ages and names are picked for the applied search in shot(). Anna Berg (65) and Annika
    // Strand (71) both begin with "Ann", but only Strand is over 66, so exactly one row must
    // remain. Changing either age breaks the RecordCount() == 1 check.
    for (const char *sql :
         {"insert into TABLELINK values ('DOCTORS', 'PATIENTS', 'DOCTORS_ID', 'DOCTORS_ID', 'N', '', 'R')",
          "create table DOCTORS(DOCTORS_ID int not null primary key, NAME varchar(30))",
          "create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), AGE int, BORN datetime, "
          "DOCTORS_ID int)",
          "insert into DOCTORS values (3, 'Ivanov')", "insert into DOCTORS values (5, 'Petrova')",
          "insert into PATIENTS values (1, 'Anna Berg', 65, '1961-04-12', 3)",
          "insert into PATIENTS values (2, 'Boris Lind', 48, '1978-11-02', 5)",
          "insert into PATIENTS values (3, 'Clara Holm', 36, '1990-01-30', null)",
          "insert into PATIENTS values (4, 'Annika Strand', 71, '1955-07-19', 3)"})
        access.ExecSQL(QString::fromUtf8(sql));
    shotsupport::DescribeTable(access, QStringLiteral("DOCTORS"), {{"DOCTORS_ID", dtInteger}});
    shotsupport::DescribeTable(access, QStringLiteral("PATIENTS"),
                               {{"PATIENTS_ID", dtInteger},
                                {"NAME", dtString},
                                {"AGE", dtInteger},
                                {"BORN", dtDateTime},
                                {"DOCTORS_ID", dtInteger}});
    access.LoadMetadata();
}

// Opens the list anew for each picture, so no condition or combo style carries over between runs.
// Returns 0 when the checks hold, 1 when the window never reaches the display and 2 when a check
// fails.
int shot(TDBAccess &access, bool brief, const QString &file, QTextStream &out, bool applied = false)
{
    // Declaration order matters for these locals. They are destroyed in reverse, so op goes before
    // the window that owns grid and panel, the window before the source, and the cache before its
    // request.
    TDBRequest request;
    request.SetDBAccess(&access);
    request.From().Add()->SetTableName(QStringLiteral("PATIENTS"));
    TSelectItem *all = request.Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(QStringLiteral("PATIENTS"));
    TDBCache cache;
    cache.SetName(QStringLiteral("Patients"));
    cache.SetRequest(&request);
    cache.PacketRecords = 50;
    cache.Open();
    TDataSource source;
    source.SetDataSet(&cache);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Patients"));
    auto *layout = new QVBoxLayout(&window);
    auto *panel = new QWidget(&window);
    panel->setFixedHeight(46);
    layout->addWidget(panel);
    auto *grid = new TPowerDBGrid(&window);
    grid->setObjectName(QStringLiteral("grdPatients"));
    layout->addWidget(grid);
    const QPair<const char *, const char *> cols[] = {
        {"NAME", "Patient"}, {"AGE", "Age"}, {"BORN", "Born"}, {"DOCTORS_ID", "Doctor"}};
    grid->SetDataSource(&source);
    TGridOperator op(&window);
    op.SetPowerDbGrid(grid);
    op.SetSearchPanel(panel);
    op.SetCursor(&cache);
    // The list has no stored settings: its columns and combos are set here.
    op.BriefCombo = brief;
    // Empties the column list first, so that the grid ends up with just the four columns added
    // below, in the order of cols.
    grid->Columns()->Clear();
    for (const auto &c : cols) {
        TColumn *col = grid->Columns()->Add();
        col->SetFieldName(QLatin1String(c.first));
        col->Title()->SetCaption(QLatin1String(c.second));
        col->SetWidth(120);
    }
    // The order of names here fixes the indexes used below: 0 is NAME, 1 AGE, 2 BORN and 3
    // DOCTORS_ID. Moving a name means changing the SetSearchCondition and GetSearchItem calls and
    // the expected count of 4.
    op.BuildSearchPanel(QStringLiteral("NAME,AGE,BORN,DOCTORS_ID"));
    op.SetSearchCondition(0, {0, QStringLiteral("Ann")});
    // Only this branch runs the search against the data. The other pictures merely show filled-in
    // conditions, so their grid keeps all the loaded patients.
    if (applied) {
        // "Ann" at the start of the name and older than 66: the server's rows.
        op.SetSearchCondition(1, {2, QStringLiteral("66")});
        // The text has to be built after both conditions are set and stored in SearchCondition
        // before ApplySearch runs, since the steps hand the condition on through that member.
        QString condition, values;
        op.BuildSearchCondition(false, condition, values);
        op.SearchCondition = condition;
        op.ApplySearch(true);
        out << file << ": condition " << condition << ", rows " << cache.RecordCount() << "\n";
    } else {
        // Operator 3 takes no operand, hence the empty string. The age editor is expected to turn
        // read-only under it, and the last return checks that.
        op.SetSearchCondition(1, {3, QString()});
    }
    window.resize(brief ? 720 : 960, 260);
    window.move(20, 20);
    window.show();
    // Visibility, positions and widths are printed below. Before the window is exposed and its
    // events are handled, isVisible() would be false and the layout sizes not yet final.
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QApplication::processEvents();
    // Item 1 is AGE and its editor must be a QLineEdit, because the pointer is used at once
    // without a null test.
    auto *age = qobject_cast<QLineEdit *>(op.GetSearchItem(1).Edit);
    out << file << ": fields " << op.SearchFields().join(u',') << ", age read-only " << age->isReadOnly()
        << ", combo width " << qobject_cast<QComboBox *>(op.GetSearchItem(0).Combo)->width();
    // The button is looked up by object name at any depth under the panel. If there is none, this
    // part of the report is left out and the run does not fail for it.
    if (auto *clear = panel->findChild<QWidget *>(QStringLiteral("ClearSearchButton")))
        out << ", clear button at " << clear->x() << " visible " << clear->isVisible() << " in " << panel->width();
    out << ", date text '" << qobject_cast<QLineEdit *>(op.GetSearchItem(2).Edit)->text() << "'\n";
    shotsupport::GrabFrame(&window, file);
    grid->SetDataSource(nullptr);
    cache.SetRequest(nullptr);
    // The applied run is judged by its single remaining row. That count is read after the request
    // was detached, so it relies on the cache keeping its rows. The age editor is not tested here,
    // since operator 2 has an operand to type.
    if (applied)
        return op.GetSearchFieldCount() == 4 && cache.RecordCount() == 1 ? 0 : 2;
    return op.GetSearchFieldCount() == 4 && age->isReadOnly() ? 0 : 2;
}

} // namespace gridoper_shots_cpp

int main(int argc, char **argv)
{
    // List settings go to a temporary folder.
    shotsupport::TShotProgram program(argc, argv,
                                      shotsupport::TShotProgram::TempForms | shotsupport::TShotProgram::DottedDates |
                                          shotsupport::TShotProgram::GridOperator);
    // Declared after program, so the database is closed while the application object still exists.
    shotsupport::TShotDatabase db(QStringLiteral("gridopershot"));
    TDBAccess &access = db.Access();
    gridoper_shots_cpp::prepare(access);
    // Each picture is taken only if the one before it passed, so the exit code is that of the
    // first failure and later files are then not written. The third, gridoper_search.png, shows
    // the list after an applied search.
    int rc = gridoper_shots_cpp::shot(access, false, program.File(QStringLiteral("gridoper.png")), program.Out);
    if (rc == 0)
        rc = gridoper_shots_cpp::shot(access, true, program.File(QStringLiteral("gridoper_brief.png")), program.Out);
    if (rc == 0)
        rc = gridoper_shots_cpp::shot(access, false, program.File(QStringLiteral("gridoper_search.png")), program.Out,
                                      true);
    return rc;
}
