// Screenshots of the grid configuration dialog over a list of ten fields,
// for a look by eye on a display (for example under xvfb-run):
//   gridconfig_shots <folder>
// writes gridconfig_grid.png (titles in two levels, a summed field, a group
// header field), gridconfig_params.png (the display parameters, the files
// and the query button) and gridconfig_select.png (the groups to
// publish).  Prints what it checked.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/grid/prconfig.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lists/configassistant.h"
#include "orv_lib/proto/ui/lists/gridconfig.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTabWidget>

namespace gridconfig_shots_cpp {

const char *const Fields[][3] = {{"PATIENTS_ID", "int not null primary key", "Код"},
                                 {"SURNAME", "varchar(40)", "Фамилия"},
                                 {"FIRSTNAME", "varchar(40)", "Имя"},
                                 {"BIRTH", "datetime", "Дата рождения"},
                                 {"PHONE", "varchar(20)", "Телефон"},
                                 {"CARD_NO", "varchar(20)", "Номер карты"},
                                 {"DEPT", "varchar(30)", "Отделение"},
                                 {"BALANCE", "money", "Баланс"},
                                 {"NOTES", "text", "Заметки"},
                                 {"PHOTO", "image", "Фото"}};
const int Types[] = {dtInteger, dtString, dtString, dtDateTime, dtString, dtString, dtString, dtMoney, dtMemo, dtBlob};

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
          "insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values ('PATIENTS', 'PATIENTS_ID', '', "
          "'T')"})
        access.ExecSQL(QString::fromUtf8(sql));
    QStringList columns;
    int ord = 0;
    for (const auto &f : Fields) {
        access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, "
                                      "FSIZE, CUSTOM) values ('PATIENTS', '%1', %2, %3, 'F', 'T', 40, '%4')")
                           .arg(QLatin1String(f[0]), QString::number(ord + 1), QString::number(Types[ord]),
                                QStringLiteral("Label=") + QString::fromUtf8(f[2])));
        ++ord;
        columns << QLatin1String(f[0]) + QLatin1Char(' ') + QLatin1String(f[1]);
    }
    access.ExecSQL(QStringLiteral("create table PATIENTS(%1)").arg(columns.join(QStringLiteral(", "))));
    access.ExecSQL(QStringLiteral("insert into PATIENTS(PATIENTS_ID, SURNAME, FIRSTNAME, CARD_NO) "
                                  "values (1, 'Ivanova', 'Anna', 'A-17')"));
    access.LoadMetadata();
}

void storeSettings(TPowerDBGrid *grid)
{
    TGridPropReader r;
    r.Key = QStringLiteral("PATIENTS");
    r.Name = QStringLiteral("Patients");
    r.UseTitles = true;
    r.Titles = QStringList{QStringLiteral("SURNAME=#rus#Пациент|Фамилия#fra#Patient|Nom"),
                           QStringLiteral("FIRSTNAME=#rus#Пациент|Имя"), QStringLiteral("BALANCE=#rus#Счёт|Баланс")};
    r.UseSums = true;
    r.SubSumFlags = QStringList{QStringLiteral("BALANCE")};
    r.SumConditions = QStringList{QStringLiteral("BALANCE=BALANCE > 0")};
    r.UseGroup = true;
    r.GroupTree = true;
    r.HeaderFields = QStringLiteral("DEPT");
    r.ShowLookup = true;
    r.UseReloadData = true;
    r.ReloadDataInterval = 30;
    r.SaveAll();
    WriteColumnsFile(grid->Columns(), r.GetColumnsFileForWrite(true));
    FreeIniFileCash();
}

void grab(QWidget *w, const QString &file)
{
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).copy(w->frameGeometry().adjusted(-10, -10, 10, 10)).save(file);
}

int shots(TDBAccess &access, const QString &folder, QTextStream &out)
{
    TDBRequest request;
    request.SetDBAccess(&access);
    request.From().Add()->SetTableName(QStringLiteral("PATIENTS"));
    for (const auto &f : Fields) {
        TSelectItem *s = request.Select().Add();
        s->SetText(QLatin1String(f[0]));
        s->SetOrigin(QStringLiteral("PATIENTS"));
    }
    TDBCache cache;
    cache.SetRequest(&request);
    cache.Open();
    int i = 0;
    for (const auto &f : Fields)
        cache.FieldByName(QLatin1String(f[0]))->SetDisplayLabel(QString::fromUtf8(Fields[i++][2]));
    cache.ApplyIndexFieldNames(QStringLiteral("SURNAME;FIRSTNAME"));
    TDataSource source;
    source.SetDataSet(&cache);
    QWidget window;
    auto *grid = new TPowerDBGrid(&window);
    grid->SetDataSource(&source);
    grid->Columns()->RebuildColumns();
    storeSettings(grid);
    GridListDocumentHook() = [grid](QObject *g, QString &file, QString &cls) {
        file = QStringLiteral("Patients.ini");
        cls = QStringLiteral("TfPatientsList");
        return g == grid;
    };

    TfGridConfig dlg;
    dlg.Grid = grid;
    dlg.Cache = &cache;
    dlg.SettingsNameHook = [](QString &name) { name = QStringLiteral("Patients"); };
    dlg.LoadSettings();
    dlg.move(20, 20);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return 1;
    dlg.PC->setCurrentWidget(dlg.pgGrid);
    dlg.TFields->Locate(QStringLiteral("NAME"), QStringLiteral("BALANCE"), {});
    grab(&dlg, folder + QStringLiteral("/gridconfig_grid.png"));
    out << "gridconfig_grid.png: fields " << dlg.TFields->RecordCount() << ", headers " << dlg.HeaderNames.join(u',')
        << ", sum condition " << dlg.SumCondition(QStringLiteral("BALANCE")) << "\n";
    dlg.PC->setCurrentWidget(dlg.pgSearch);
    grab(&dlg, folder + QStringLiteral("/gridconfig_params.png"));
    out << "gridconfig_params.png: reload " << dlg.edReloadData->text() << ", lookups "
        << dlg.cbShowLookup->isChecked() << ", query " << dlg.DocFileNameEdit->text() << "\n";
    bool selectShown = false;
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *s = qobject_cast<TfGridConfigSelect *>(w); s && s->isVisible()) {
                (void)QTest::qWaitForWindowExposed(s);
                s->cbSort->setChecked(true);
                s->cbParams->setChecked(true);
                grab(s, folder + QStringLiteral("/gridconfig_select.png"));
                selectShown = true;
                s->reject();
            }
    });
    TfGridConfigSelect select(&dlg);
    select.exec();
    out << "gridconfig_select.png: " << (selectShown ? "shown" : "missing") << "\n";
    const bool ok = dlg.TFields->RecordCount() == 10 && dlg.HeaderNames.size() == 1 && selectShown;
    dlg.reject();
    grid->SetDataSource(nullptr);
    cache.SetRequest(nullptr);
    return ok ? 0 : 2;
}

} // namespace gridconfig_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTextStream out(stdout);
    InsertRequestDebugInfoEnabled() = false;
    InitXmlConfigEngine();
    QTemporaryDir forms;
    TKrnEnvironment &env = KrnEnv();
    env.UserFormsPath = forms.path() + QStringLiteral("/user/");
    env.SharedFormsPath = forms.path() + QStringLiteral("/prog/");
    env.DatabaseFormsPath = forms.path() + QStringLiteral("/work/");
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("gridconfigshot"), db);
    int rc = 0;
    {
        TDBAccess access;
        kernel_db::PointAtStandin(access, QStringLiteral("gridconfigshot"), db->DatabaseName());
        access.Connect(7);
        access.SetLanguage(2);
        gridconfig_shots_cpp::prepare(access);
        rc = gridconfig_shots_cpp::shots(access, folder, out);
        access.Disconnect(false, false);
    }
    UnregisterStandinDatabase(QStringLiteral("gridconfigshot"));
    return rc;
}
