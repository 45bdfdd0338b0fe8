// Screenshots of the grid configuration dialog over a list of ten fields,
// for a look by eye on a display (for example under xvfb-run):
//   gridconfig_shots <folder>
// writes gridconfig_grid.png (titles in two levels, a summed field, a group
// header field), gridconfig_params.png (the display parameters, the files
// and the query button) and gridconfig_select.png (the groups to
// publish).  Prints what it checked.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/grid/prconfig.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/configassistant.h"
#include "orv_lib/proto/ui/gridoperator/gridconfig.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTabWidget>

namespace gridconfig_shots_cpp {

// One row per field: name, SQL column type, caption. The column order here is also the order of
// the METAFIELD rows, of the created table and of the select list. The final check in shots
// expects ten records, so adding or removing a row means changing that number too.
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
// Parallel to Fields by index: entry 7, dtMoney, belongs to BALANCE. Both arrays must keep the
// same length and order, because prepare indexes this one while looping over the other.
const int Types[] = {dtInteger, dtString, dtString, dtDateTime, dtString, dtString, dtString, dtMoney, dtMemo, dtBlob};

// Builds the database in dependency order: meta tables first, then the rows describing PATIENTS,
// then the table itself with one record, and the metadata load at the end, when all of it exists.
void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    for (const char *sql :
         {"insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values ('PATIENTS', 'PATIENTS_ID', '', "
          "'T')"})
        access.ExecSQL(QString::fromUtf8(sql));
    QStringList columns;
    int ord = 0;
    for (const auto &f : Fields) {
        // The four-argument arg call replaces the markers in one pass, so a percent sign inside a
        // caption would not be taken for a marker. ORD counts from 1 while Types counts from 0:
        // SURNAME is handled with ord 1, giving ORD 2 and Types[1], dtString.
        access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, "
                                      "FSIZE, CUSTOM) values ('PATIENTS', '%1', %2, %3, 'F', 'T', 40, '%4')")
                           .arg(QLatin1String(f[0]), QString::number(ord + 1), QString::number(Types[ord]),
                                QStringLiteral("Label=") + QString::fromUtf8(f[2])));
        ++ord;
        // Collects the column definitions in the same loop, for example "SURNAME varchar(40)", so
        // the table and its description cannot differ in names or order.
        columns << QLatin1String(f[0]) + QLatin1Char(' ') + QLatin1String(f[1]);
    }
    access.ExecSQL(QStringLiteral("create table PATIENTS(%1)").arg(columns.join(QStringLiteral(", "))));
    access.ExecSQL(QStringLiteral("insert into PATIENTS(PATIENTS_ID, SURNAME, FIRSTNAME, CARD_NO) "
                                  "values (1, 'Ivanova', 'Anna', 'A-17')"));
    access.LoadMetadata();
}

// Writes the settings that the dialog later reads. The grid must already have its columns, since
// they are written to a file of their own next to the properties.
void storeSettings(TPowerDBGrid *grid)
{
    TGridPropReader r;
    r.Key = QStringLiteral("PATIENTS");
    // Must equal the name that SettingsNameHook gives in shots; the dialog is pointed at these
    // settings by that name.
    r.Name = QStringLiteral("Patients");
    r.UseTitles = true;
    // The bar splits a title into its two levels, and SURNAME and FIRSTNAME share the same upper
    // part. The language marks hold one title per language; only SURNAME has a second one.
    r.Titles = QStringList{QStringLiteral("SURNAME=#rus#Пациент|Фамилия#fra#Patient|Nom"),
                           QStringLiteral("FIRSTNAME=#rus#Пациент|Имя"), QStringLiteral("BALANCE=#rus#Счёт|Баланс")};
    r.UseSums = true;
    r.SubSumFlags = QStringList{QStringLiteral("BALANCE")};
    // The text before the first equals sign is the field, the rest its condition, so this reads as
    // "BALANCE > 0" for BALANCE. The printed SumCondition line shows what came back.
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

// Runs the pending events first, so that layout and painting caused by the last tab or checkbox
// change are done before the picture is taken.
void grab(QWidget *w, const QString &file)
{
    QApplication::processEvents();
    shotsupport::GrabFrame(w, file);
}

// Returns 0 when the checks hold, 1 when the dialog was not exposed in time and 2 when a check
// failed. The objects are declared so that the window with its grid is destroyed before the
// source, the cache and the request they depend on.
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
    // The counter walks the same rows as the loop variable, so the label always belongs to the
    // field looked up by name.
    int i = 0;
    for (const auto &f : Fields)
        cache.FieldByName(QLatin1String(f[0]))->SetDisplayLabel(QString::fromUtf8(Fields[i++][2]));
    cache.ApplyIndexFieldNames(QStringLiteral("SURNAME;FIRSTNAME"));
    TDataSource source;
    source.SetDataSet(&cache);
    QWidget window;
    // Owned by the window through its parent, so it needs no delete here.
    auto *grid = new TPowerDBGrid(&window);
    grid->SetDataSource(&source);
    // Needs the data source set above, and must come before storeSettings, which saves these
    // columns.
    grid->Columns()->RebuildColumns();
    storeSettings(grid);
    // Both strings are filled for whatever grid is asked about; the result is true for this grid
    // alone, by comparing pointers.
    GridListDocumentHook() = [grid](QObject *g, QString &file, QString &cls) {
        file = QStringLiteral("Patients.ini");
        cls = QStringLiteral("TfPatientsList");
        return g == grid;
    };

    // The grid, the cache and the name hook are assigned before LoadSettings, which works from
    // them.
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
    // Queued before exec because exec blocks until the dialog closes. The timer fires inside the
    // modal event loop, finds the visible dialog, takes the picture and ends the loop with reject.
    // Capturing by reference is sound here since exec returns while these locals are still alive.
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
    // Ten is the number of rows in Fields, and the single header name is the DEPT stored by
    // storeSettings.
    const bool ok = dlg.TFields->RecordCount() == 10 && dlg.HeaderNames.size() == 1 && selectShown;
    dlg.reject();
    // Cuts the links while both ends still exist, before the locals go out of scope.
    grid->SetDataSource(nullptr);
    cache.SetRequest(nullptr);
    return ok ? 0 : 2;
}

} // namespace gridconfig_shots_cpp

// The database is declared after the program object, so it is destroyed first. The result of shots
// becomes the exit code.
int main(int argc, char **argv)
{
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::TempForms);
    shotsupport::TShotDatabase db(QStringLiteral("gridconfigshot"));
    db.Access().SetLanguage(2);
    gridconfig_shots_cpp::prepare(db.Access());
    return gridconfig_shots_cpp::shots(db.Access(), program.Folder, program.Out);
}
