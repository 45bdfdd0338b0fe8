// Screenshots of the list configuration dialog over a list of ten fields,
// for a look by eye on a display (for example under xvfb-run):
//   listconfig_shots <folder>
// writes listconfig_grid.png (fields shown, two sort fields) and
// listconfig_search.png (two search models, the packet limit, the barcode
// search field).  Prints what it checked.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/grid/prconfig.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/listconfig.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTabWidget>

namespace listconfig_shots_cpp {

// Each entry holds the column name, its SQL type and its label. The table, its description, the
// select list and the labels are all made from this array, so a new field needs only an entry
// here, one in Types and a new expected count in shots().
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
// Runs parallel to Fields: entry 7 is dtMoney for BALANCE, entry 9 dtBlob for PHOTO. Both arrays
// must keep the same length and order, because prepare() indexes this one by the position in
// Fields.
const int Types[] = {dtInteger, dtString, dtString, dtDateTime, dtString, dtString, dtString, dtMoney, dtMemo, dtBlob};

void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    for (const char *sql :
         {"insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values ('PATIENTS', 'PATIENTS_ID', '', "
          "'T')"})
        access.ExecSQL(QString::fromUtf8(sql));
    QStringList columns;
    int ord = 0;
    // ORD counts from 1 while Types counts from 0, so SURNAME is stored with ORD 2 and takes
    // Types[1]. The label goes into the CUSTOM text as "Label=Фамилия". Names and labels are
    // placed between SQL quotes as they are, so they must not contain an apostrophe.
    for (const auto &f : Fields) {
        access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, "
                                      "FSIZE, CUSTOM) values ('PATIENTS', '%1', %2, %3, 'F', 'T', 40, '%4')")
                           .arg(QLatin1String(f[0]), QString::number(ord + 1), QString::number(Types[ord]),
                                QStringLiteral("Label=") + QString::fromUtf8(f[2])));
        ++ord;
        columns << QLatin1String(f[0]) + QLatin1Char(' ') + QLatin1String(f[1]);
    }
    // The collected pieces are joined into one column list, beginning "PATIENTS_ID int not null
    // primary key, SURNAME varchar(40)".
    access.ExecSQL(QStringLiteral("create table PATIENTS(%1)").arg(columns.join(QStringLiteral(", "))));
    access.ExecSQL(QStringLiteral("insert into PATIENTS(PATIENTS_ID, SURNAME, FIRSTNAME, CARD_NO) "
                                  "values (1, 'Ivanova', 'Anna', 'A-17')"));
    access.LoadMetadata();
}

// Writes the two files the dialog later reads, the ini file and the columns file. Both paths come
// from r, so its Key and Name are set first.
void storeSettings()
{
    TGridPropReader r;
    r.Key = QStringLiteral("PATIENTS");
    r.Name = QStringLiteral("Patients");
    TIniFileFake ini(r.GetFolder(true, false) + QStringLiteral("Patients_PATIENTS.ini"));
    // Models 2 goes with Search_1 and Search_2, and shots() expects two model records for it.
    // DefaultModel 2 points to the model with CARD_NO alone.
    const QPair<const char *, const char *> keys[] = {
        {"Models", "2"},       {"DefaultModel", "2"},   {"Search_1", "SURNAME,FIRSTNAME,BIRTH"},
        {"Search_2", "CARD_NO"}, {"BarcodeSearch", "CARD_NO"}, {"PacketRecords", "100"}};
    for (const auto &k : keys)
        ini.WriteString(QStringLiteral("Patients"), QLatin1String(k.first), QLatin1String(k.second));
    // The keys must be on disk before the cached ini files are released, or the dialog would read
    // a file without them.
    ini.UpdateFile();
    FreeIniFileCash();
    // The user's own columns: all but the phone and the notes.
    TPowerDBGrid columns;
    for (const auto &f : Fields) {
        // Two of the ten fields are skipped, so eight columns are saved. shots() removes the same
        // two from its grid, and the lists should be changed together.
        if (qstrcmp(f[0], "PHONE") == 0 || qstrcmp(f[0], "NOTES") == 0)
            continue;
        TColumn *c = columns.Columns()->Add();
        c->SetFieldName(QLatin1String(f[0]));
        c->SetWidth(90);
    }
    WriteColumnsFile(columns.Columns(), r.GetColumnsFileForWrite(true));
}

void grab(QWidget *w, const QString &file)
{
    // Lets a page switch made just before be laid out and painted, so the picture shows the new
    // page and not the previous one.
    QApplication::processEvents();
    shotsupport::GrabFrame(w, file);
}

// Returns 1 if the dialog is not exposed, 2 if one of the three counts is wrong and 0 otherwise.
int shots(TDBAccess &access, const QString &folder, QTextStream &out)
{
    storeSettings();
    TDBRequest request;
    request.SetDBAccess(&access);
    request.From().Add()->SetTableName(QStringLiteral("PATIENTS"));
    // The fields are selected one by one instead of with an asterisk, so the request has a
    // separate item for each of the ten.
    for (const auto &f : Fields) {
        TSelectItem *s = request.Select().Add();
        s->SetText(QLatin1String(f[0]));
        s->SetOrigin(QStringLiteral("PATIENTS"));
    }
    TDBCache cache;
    cache.SetRequest(&request);
    LoadCachePropsFrom(&cache, QStringLiteral("Patients"));
    cache.Open();
    int i = 0;
    // Labels can be set only after Open, when the cache has its fields. The counter i moves along
    // with f, so each field gets the label of its own entry.
    for (const auto &f : Fields)
        cache.FieldByName(QLatin1String(f[0]))->SetDisplayLabel(QString::fromUtf8(Fields[i++][2]));
    // Sorts by two fields, separated by a semicolon. They are the two entries expected in
    // OrdIntList below.
    cache.ApplyIndexFieldNames(QStringLiteral("SURNAME;FIRSTNAME"));
    TDataSource source;
    source.SetDataSet(&cache);
    // This window is never shown. It only owns the grid that the dialog works on, and the pictures
    // are of the dialog.
    QWidget window;
    auto *grid = new TPowerDBGrid(&window);
    grid->SetDataSource(&source);
    // Makes the columns from the open dataset first, so that the two hidden ones can be found by
    // name and removed.
    grid->Columns()->RebuildColumns();
    // The phone and the notes are not shown.
    for (const char *hidden : {"PHONE", "NOTES"})
        grid->Columns()->Delete(grid->Columns()->IndexOf(grid->Columns()->FindColumnByFieldID(QLatin1String(hidden))));

    // Grid, cache and name hook must be in place before LoadSettings, which has nothing else here
    // to tell it which list to load. The hook returns the name used in storeSettings(). Being
    // declared last, the dialog is destroyed before the grid and cache it points to.
    TfListConfig dlg;
    dlg.Grid = grid;
    dlg.Cache = &cache;
    dlg.SettingsNameHook = [](QString &name) { name = QStringLiteral("Patients"); };
    dlg.LoadSettings();
    dlg.move(20, 20);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return 1;
    dlg.PC->setCurrentWidget(dlg.pgGrid);
    grab(&dlg, folder + QStringLiteral("/listconfig_grid.png"));
    // The count includes fields that are not shown: the grid has eight columns, yet ten records
    // are expected.
    out << "listconfig_grid.png: fields " << dlg.TFields->RecordCount() << ", sort " << dlg.OrdIntList.join(u',')
        << "\n";
    dlg.PC->setCurrentWidget(dlg.pgSearch);
    grab(&dlg, folder + QStringLiteral("/listconfig_search.png"));
    // Prints -1 when the packet limit is unchecked, so a switched-off limit cannot be taken for a
    // packet size.
    out << "listconfig_search.png: models " << dlg.TModels->RecordCount() << ", packet "
        << (dlg.fUsePR->isChecked() ? dlg.PacketSize() : -1) << ", barcode " << dlg.cbBarcodeSearch->currentText()
        << "\n";
    // Read before the dialog is closed. The numbers come from three places: ten entries in Fields,
    // two index fields, and Models in the stored settings.
    const bool ok = dlg.TFields->RecordCount() == 10 && dlg.OrdIntList.size() == 2 && dlg.TModels->RecordCount() == 2;
    // Closes the dialog as cancelled, before the grid and the cache it uses are detached.
    dlg.reject();
    grid->SetDataSource(nullptr);
    cache.SetRequest(nullptr);
    return ok ? 0 : 2;
}

} // namespace listconfig_shots_cpp

int main(int argc, char **argv)
{
    // Made first, so that the settings folder is already the temporary one when shots() writes its
    // files, and the application outlives the database.
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::TempForms);
    shotsupport::TShotDatabase db(QStringLiteral("listconfigshot"));
    listconfig_shots_cpp::prepare(db.Access());
    return listconfig_shots_cpp::shots(db.Access(), program.Folder, program.Out);
}
