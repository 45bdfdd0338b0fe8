// Screenshots of a grouped list and of the sum filter dialog, for a look by
// eye on a display (for example under xvfb-run):
//   gridgroups_shots <folder>
// writes gridgroups.png: a list grouped by department as a group tree, one
// group open and one collapsed, with subtotals and the total of the price
// and quantity; sumfilter.png: the sum filter dialog of the price with a
// condition shown by the fields' labels.  Prints what it checked.
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/gridoperator/sumfilterdlg.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace gridgroups_shots_cpp {

// Creates three Cardiology and two Radiology rows. The ids run on without mixing departments, so
// sorting by SERVICES_ID keeps each group together. The field list given to DescribeTable has to
// match the columns of the create statement, and the metadata is loaded after both.
void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    for (const char *sql :
         {"create table SERVICES(SERVICES_ID int not null primary key, DEPT varchar(30), NAME varchar(40), "
          "PRICE money, QTY int)",
          "insert into SERVICES values (1, 'Cardiology', 'ECG', 1200, 3)",
          "insert into SERVICES values (2, 'Cardiology', 'Echocardiography', 3500, 1)",
          "insert into SERVICES values (3, 'Cardiology', 'Holter monitoring', 2800, 2)",
          "insert into SERVICES values (4, 'Radiology', 'Chest X-ray', 900, 5)",
          "insert into SERVICES values (5, 'Radiology', 'MRI of the knee', 6400, 1)"})
        access.ExecSQL(QString::fromUtf8(sql));
    shotsupport::DescribeTable(
        access, QStringLiteral("SERVICES"),
        {{"SERVICES_ID", dtInteger}, {"DEPT", dtString}, {"NAME", dtString}, {"PRICE", dtMoney}, {"QTY", dtInteger}},
        QString(), 40);
    access.LoadMetadata();
}

// Returns 0 on success, 1 if a window was not exposed in time and 2 if the grouped list had an
// unexpected number of rows.
int shots(TDBAccess &access, const QString &folder, QTextStream &out)
{
    TDBRequest request;
    request.SetDBAccess(&access);
    request.From().Add()->SetTableName(QStringLiteral("SERVICES"));
    TSelectItem *all = request.Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(QStringLiteral("SERVICES"));
    TDBCache cache;
    cache.SetName(QStringLiteral("Services"));
    cache.SetRequest(&request);
    cache.Open();
    // These labels matter for the second picture too: the filter dialog is built on this cache and
    // shows its condition with them.
    cache.FieldByName(QStringLiteral("DEPT"))->SetDisplayLabel(QStringLiteral("Отделение"));
    cache.FieldByName(QStringLiteral("NAME"))->SetDisplayLabel(QStringLiteral("Услуга"));
    cache.FieldByName(QStringLiteral("PRICE"))->SetDisplayLabel(QStringLiteral("Цена"));
    cache.FieldByName(QStringLiteral("QTY"))->SetDisplayLabel(QStringLiteral("Количество"));
    TDataSource source;
    source.SetDataSet(&cache);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Services"));
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new TPowerDBGrid(&window);
    layout->addWidget(grid);
    // SERVICES_ID has no column here, though the cache selects it and the sort below uses it.
    const QPair<const char *, const char *> cols[] = {
        {"DEPT", "Отделение"}, {"NAME", "Услуга"}, {"PRICE", "Цена"}, {"QTY", "Количество"}};
    grid->SetDataSource(&source);
    // Declared after the window, so it is destroyed before the window and the grid it works on.
    TGridOperator op(&window);
    op.SetPowerDbGrid(grid);
    op.SetCursor(&cache);
    // The list's columns, stored: the grouped view loads them.
    grid->Columns()->Clear();
    for (const auto &c : cols) {
        TColumn *col = grid->Columns()->Add();
        col->SetFieldName(QLatin1String(c.first));
        col->Title()->SetCaption(QString::fromUtf8(c.second));
        col->SetWidth(150);
    }
    // Must run before RebuildGroups and under the operator's own SaveKey, otherwise the grouped
    // view would not find these columns.
    SaveGridPropsTo(grid, &cache, op.SaveKey, false, false);
    TGridOperatorGroupOptions options;
    options.HeaderFields = {QStringLiteral("DEPT")};
    options.SumFields = {QStringLiteral("PRICE"), QStringLiteral("QTY")};
    // Header and sum fields, flags, sort and tree mode are all set first; RebuildGroups then
    // builds the view from them in one go.
    op.SetGroupOptions(options);
    op.UseGroup = true;
    op.UseSums = true;
    op.SortFields = QStringLiteral("SERVICES_ID");
    op.SetGroupTree(true);
    op.RebuildGroups();
    // Open Cardiology; Radiology stays collapsed.
    TDataSet *shown = grid->DataSource()->DataSet();
    // ToggleGroup acts on the current row, so the cursor is first moved to the top, where
    // Cardiology stands.
    shown->First();
    op.ToggleGroup();
    window.resize(660, 300);
    window.move(20, 20);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QApplication::processEvents();
    out << "gridgroups.png: rows " << shown->RecordCount() << ", captions " << op.HeaderCaptions().join(u'/')
        << ", grouped " << op.ShowsGroupedView() << "\n";
    shotsupport::GrabFrame(&window, folder + QStringLiteral("/gridgroups.png"));
    // Kept for the return value instead of leaving at once, so the filter dialog is still pictured
    // when the count is wrong.
    const bool rowsOk = shown->RecordCount() == 8;

    // The dialog gets the plain cache, not the grouped view. Of the sample rows the condition
    // holds for 2, 3 and 5: ECG costs 1200 but has quantity 3, which is not below 3, and the chest
    // X-ray costs only 900.
    TfSumFlt dialog(&cache, QStringLiteral("PRICE"), QStringLiteral("(PRICE > 1000) AND QTY < 3"));
    dialog.move(40, 40);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return 1;
    QApplication::processEvents();
    out << "sumfilter.png: title " << dialog.windowTitle() << ", text " << dialog.eFlt->text() << "\n";
    shotsupport::GrabFrame(&dialog, folder + QStringLiteral("/sumfilter.png"));
    // Detaches the grid and then the request while the objects are still alive, ahead of their
    // destruction in reverse order of declaration.
    grid->SetDataSource(nullptr);
    cache.SetRequest(nullptr);
    return rowsOk ? 0 : 2;
}

} // namespace gridgroups_shots_cpp

// The two options are combined as bit flags. The database is opened after the program object and
// so is closed before it.
int main(int argc, char **argv)
{
    // List settings go to a temporary folder.
    shotsupport::TShotProgram program(argc, argv,
                                      shotsupport::TShotProgram::TempForms | shotsupport::TShotProgram::GridOperator);
    shotsupport::TShotDatabase db(QStringLiteral("gridgroupsshot"));
    gridgroups_shots_cpp::prepare(db.Access());
    return gridgroups_shots_cpp::shots(db.Access(), program.Folder, program.Out);
}
