// A screenshot of a list opened from its stored settings, for a look by eye
// on a display (for example under xvfb-run):
//   gridsettings_shots <folder>
// writes gridsettings.png: a list of services whose user settings give
// two-level titles, a descending sort by price, a search model of the name
// and the quantity (the name operator "Равно" restored, then a name typed),
// grouping by department with sums of price and quantity.  Prints what it
// checked.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/grid/prconfig.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace gridsettings_shots_cpp {

// The names let the typed "ECG" narrow the list. Services 1 and 5 are exactly "ECG", service 3
// only begins with it, and the other three do not match at all.
void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    for (const char *sql :
         {"create table SERVICES(SERVICES_ID int not null primary key, DEPT varchar(30), NAME varchar(40), "
          "PRICE money, QTY int)",
          "insert into SERVICES values (1, 'Cardiology', 'ECG', 1200, 3)",
          "insert into SERVICES values (2, 'Cardiology', 'Echocardiography', 3500, 1)",
          "insert into SERVICES values (3, 'Cardiology', 'ECG at rest', 2800, 2)",
          "insert into SERVICES values (4, 'Radiology', 'Chest X-ray', 900, 5)",
          "insert into SERVICES values (5, 'Radiology', 'ECG', 6400, 1)",
          "insert into SERVICES values (6, 'Therapy', 'Consultation', 1500, 7)"})
        access.ExecSQL(QString::fromUtf8(sql));
    shotsupport::DescribeTable(
        access, QStringLiteral("SERVICES"),
        {{"SERVICES_ID", dtInteger}, {"DEPT", dtString}, {"NAME", dtString}, {"PRICE", dtMoney}, {"QTY", dtInteger}},
        QString(), 40);
    access.LoadMetadata();
}

// The user's stored set of the list "Services" and its columns.
void storeSettings()
{
    // Key and Name must be set before any path is asked for. The same reader gives the folder of
    // the settings file, named Name_Key, and later the path of the columns file.
    TGridPropReader r;
    r.Key = QStringLiteral("SERVICES");
    r.Name = QStringLiteral("Services");
    {
        // The file object lives in its own block, so it is gone before the cached ini files are
        // released below.
        TIniFileFake ini(r.GetFolder(true, false) + QStringLiteral("Services_SERVICES.ini"));
        // The keys work in groups. DefaultModel 1 selects Search_1, whose two fields give the
        // count checked at the end of shots(), and SortOrderCondition holds as many numbers as
        // that model has fields. UseGroup goes with HeaderFields, and UseSums with SubSumFlags.
        const QPair<const char *, const char *> keys[] = {
            {"Models", "1"},        {"DefaultModel", "1"},       {"Search_1", "NAME,QTY"},
            {"SortOrderFields", "PRICE"}, {"SortOrderCondition", "3,0"}, {"DescendingSort", "1"},
            {"UseTitles", "1"},     {"UseGroup", "1"},           {"HeaderFields", "DEPT"},
            {"UseSums", "1"},       {"SubSumFlags", "PRICE,QTY"}, {"LinesInRow", "1"}};
        for (const auto &k : keys)
            ini.WriteString(QStringLiteral("Services"), QLatin1String(k.first), QLatin1String(k.second));
        // A bar separates title levels. NAME and PRICE share the upper part "Услуга", so they can
        // stand under one heading, while DEPT and QTY have a single level. The column list below
        // keeps NAME and PRICE side by side.
        const QPair<const char *, const char *> titles[] = {{"DEPT", "Отделение"},
                                                            {"NAME", "Услуга|Название"},
                                                            {"PRICE", "Услуга|Цена"},
                                                            {"QTY", "Количество"}};
        // The titles are Cyrillic and need fromUtf8; the field names are plain ASCII, so Latin-1
        // is enough for them.
        for (const auto &t : titles)
            ini.WriteString(QStringLiteral("TITLES"), QLatin1String(t.first), QString::fromUtf8(t.second));
        ini.UpdateFile();
    }
    // Comes after the write and before the list opens, so that the settings are read afresh and
    // not from contents cached earlier.
    FreeIniFileCash();
    // This grid is never shown. It only holds the column objects that WriteColumnsFile saves, but
    // as a widget it still needs the application object made in main().
    TPowerDBGrid columns;
    const QPair<const char *, int> cols[] = {{"DEPT", 130}, {"NAME", 190}, {"PRICE", 110}, {"QTY", 110}};
    for (const auto &c : cols) {
        TColumn *col = columns.Columns()->Add();
        col->SetFieldName(QLatin1String(c.first));
        col->SetWidth(c.second);
    }
    WriteColumnsFile(columns.Columns(), r.GetColumnsFileForWrite(true));
}

// Returns 1 if the window is not exposed, 3 if the panel has no line edit, 4 if typing does not
// reduce the rows within five seconds, 2 if the final check fails and 0 otherwise.
int shots(TDBAccess &access, const QString &folder, QTextStream &out)
{
    // Must run before LoadCachePropsFrom and before the grid operator gets its cursor, as both
    // depend on the stored files.
    storeSettings();
    TDBRequest request;
    request.SetDBAccess(&access);
    request.From().Add()->SetTableName(QStringLiteral("SERVICES"));
    TSelectItem *all = request.Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(QStringLiteral("SERVICES"));
    TDBCache cache;
    cache.SetName(QStringLiteral("Services"));
    cache.SetRequest(&request);
    // Loaded before Open, so that the stored properties already hold when the first rows are
    // fetched.
    LoadCachePropsFrom(&cache, QStringLiteral("Services"));
    cache.Open();
    TDataSource source;
    source.SetDataSet(&cache);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Services"));
    auto *layout = new QVBoxLayout(&window);
    auto *panel = new QWidget(&window);
    panel->setMinimumHeight(52);
    layout->addWidget(panel);
    auto *grid = new TPowerDBGrid(&window);
    layout->addWidget(grid);
    grid->SetDataSource(&source);
    TGridOperator op(&window);
    // The key has to match the name used in storeSettings(). It is set before op gets its panel,
    // grid and cursor, so it is there whenever op asks. No columns or search fields are set by
    // hand here, because they are to come from the stored files.
    op.OnGetSaveKey = [](QObject *, QString &key) { key = QStringLiteral("Services"); };
    op.SetSearchPanel(panel);
    op.SetPowerDbGrid(grid);
    op.SetCursor(&cache);
    window.resize(620, 330);
    window.move(20, 20);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QApplication::processEvents();
    shotsupport::GrabFrame(&window, folder + QStringLiteral("/gridsettings_opened.png"));
    // The rows are counted through the grid's data source and not through cache, so the number
    // fits what the grid displays even if op has put another dataset there.
    out << "gridsettings_opened.png: rows " << grid->DataSource()->DataSet()->RecordCount() << "\n";
    // value(0) gives null for an empty list, which leads to return code 3. The first line edit is
    // taken to be that of NAME, the first field of the search model.
    auto *name = panel->findChildren<QLineEdit *>().value(0);
    if (!name)
        return 3;
    // Taken before the first key, since the filter may start to act while the text is still being
    // typed.
    const int before = grid->DataSource()->DataSet()->RecordCount();
    QTest::keyClicks(name, QStringLiteral("ECG"));
    // The typed name narrows the loaded rows: the search filters them here.
    if (!QTest::qWaitFor([&] { return grid->DataSource()->DataSet()->RecordCount() < before; }, 5000))
        return 4;
    QApplication::processEvents();
    // Asked for again after the filtering, so a dataset replaced in the meantime is not read
    // through an old pointer.
    TDataSet *shown = grid->DataSource()->DataSet();
    QString operators;
    // findChildren also returns hidden combos, so only those on display are listed. Each text is
    // followed by a slash, the last one too.
    for (QComboBox *c : panel->findChildren<QComboBox *>())
        if (c->isVisible())
            operators += c->currentText() + QLatin1Char('/');
    out << "gridsettings.png: fields " << op.SearchFields().join(u',') << ", operators " << operators << ", sort "
        << op.GetSortText() << (op.DescendingSort ? " desc" : " asc") << ", title levels "
        << (grid->TitleTree() ? grid->TitleTree()->MaxLevel() : 0) << ", grouped " << op.ShowsGroupedView()
        << ", rows " << shown->RecordCount() << "\n";
    shotsupport::GrabFrame(&window, folder + QStringLiteral("/gridsettings.png"));
    // Judged before the grid is detached, while the grouped view is still in place. Sort,
    // operators, title levels and row count are only printed, so a wrong value there does not
    // change the exit code.
    const bool ok = op.ShowsGroupedView() && op.GetSearchFieldCount() == 2;
    grid->SetDataSource(nullptr);
    cache.SetRequest(nullptr);
    return ok ? 0 : 2;
}

} // namespace gridsettings_shots_cpp

int main(int argc, char **argv)
{
    // TempForms is needed here in particular: storeSettings() writes real files, and they must
    // land in the temporary folder and not among the user's own settings.
    shotsupport::TShotProgram program(argc, argv,
                                      shotsupport::TShotProgram::TempForms | shotsupport::TShotProgram::GridOperator);
    shotsupport::TShotDatabase db(QStringLiteral("gridsettingsshot"));
    gridsettings_shots_cpp::prepare(db.Access());
    return gridsettings_shots_cpp::shots(db.Access(), program.Folder, program.Out);
}
