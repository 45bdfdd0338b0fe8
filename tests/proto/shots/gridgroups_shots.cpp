// Screenshots of a grouped list and of the sum filter dialog, for a look by
// eye on a display (for example under xvfb-run):
//   gridgroups_shots <folder>
// writes gridgroups.png: a list grouped by department as a group tree, one
// group open and one collapsed, with subtotals and the total of the price
// and quantity; sumfilter.png: the sum filter dialog of the price with a
// condition shown by the fields' labels.  Prints what it checked.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/proto/ui/lists/gridoperator.h"
#include "orv_lib/proto/ui/lists/sumfilterdlg.h"
#include "tests/support/forms_folders.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace gridgroups_shots_cpp {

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
          "insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values ('SERVICES', 'SERVICES_ID', '', 'T')",
          "create table SERVICES(SERVICES_ID int not null primary key, DEPT varchar(30), NAME varchar(40), "
          "PRICE money, QTY int)",
          "insert into SERVICES values (1, 'Cardiology', 'ECG', 1200, 3)",
          "insert into SERVICES values (2, 'Cardiology', 'Echocardiography', 3500, 1)",
          "insert into SERVICES values (3, 'Cardiology', 'Holter monitoring', 2800, 2)",
          "insert into SERVICES values (4, 'Radiology', 'Chest X-ray', 900, 5)",
          "insert into SERVICES values (5, 'Radiology', 'MRI of the knee', 6400, 1)"})
        access.ExecSQL(QString::fromUtf8(sql));
    int ord = 0;
    const QPair<const char *, int> fields[] = {
        {"SERVICES_ID", dtInteger}, {"DEPT", dtString}, {"NAME", dtString}, {"PRICE", dtMoney}, {"QTY", dtInteger}};
    for (const auto &f : fields)
        access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, "
                                      "FSIZE, CUSTOM) values ('SERVICES', '%1', %2, %3, 'F', 'T', 40, '')")
                           .arg(QLatin1String(f.first), QString::number(++ord), QString::number(f.second)));
    access.LoadMetadata();
}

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
    const QPair<const char *, const char *> cols[] = {
        {"DEPT", "Отделение"}, {"NAME", "Услуга"}, {"PRICE", "Цена"}, {"QTY", "Количество"}};
    grid->SetDataSource(&source);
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
    SaveGridPropsTo(grid, &cache, op.SaveKey, false, false);
    TGridOperatorGroupOptions options;
    options.HeaderFields = {QStringLiteral("DEPT")};
    options.SumFields = {QStringLiteral("PRICE"), QStringLiteral("QTY")};
    op.SetGroupOptions(options);
    op.UseGroup = true;
    op.UseSums = true;
    op.SortFields = QStringLiteral("SERVICES_ID");
    op.SetGroupTree(true);
    op.RebuildGroups();
    // Open Cardiology; Radiology stays collapsed.
    TDataSet *shown = grid->DataSource()->DataSet();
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
    QGuiApplication::primaryScreen()->grabWindow(0).copy(window.frameGeometry().adjusted(-10, -10, 10, 10)).save(
        folder + QStringLiteral("/gridgroups.png"));
    const bool rowsOk = shown->RecordCount() == 8;

    TfSumFlt dialog(&cache, QStringLiteral("PRICE"), QStringLiteral("(PRICE > 1000) AND QTY < 3"));
    dialog.move(40, 40);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return 1;
    QApplication::processEvents();
    out << "sumfilter.png: title " << dialog.windowTitle() << ", text " << dialog.eFlt->text() << "\n";
    QGuiApplication::primaryScreen()->grabWindow(0).copy(dialog.frameGeometry().adjusted(-10, -10, 10, 10)).save(
        folder + QStringLiteral("/sumfilter.png"));
    grid->SetDataSource(nullptr);
    cache.SetRequest(nullptr);
    return rowsOk ? 0 : 2;
}

} // namespace gridgroups_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // List settings go to a temporary folder.
    test_support::FormsFolders forms;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTextStream out(stdout);
    RegisterGridOperatorModule();
    InsertRequestDebugInfoEnabled() = false;
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("gridgroupsshot"), db);
    int rc = 0;
    {
        TDBAccess access;
        kernel_db::PointAtStandin(access, QStringLiteral("gridgroupsshot"), db->DatabaseName());
        access.Connect(7);
        gridgroups_shots_cpp::prepare(access);
        rc = gridgroups_shots_cpp::shots(access, folder, out);
        access.Disconnect(false, false);
    }
    UnregisterStandinDatabase(QStringLiteral("gridgroupsshot"));
    return rc;
}
