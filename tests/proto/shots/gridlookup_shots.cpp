// A screenshot of a list whose cache holds keys of two other tables, for a
// look by eye on a display (for example under xvfb-run):
//   gridlookup_shots <folder>
// writes gridlookup.png: visits with the doctor shown by code and name, the
// department by its name, a rich-text note as plain text and rows coloured
// by their colour field (the current one darker); gridlookup_edit.png: the
// same list with the doctor cell's editor open (its lookup button at the
// right, the doctor's code in the editor).  Prints what it checked.
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/lookup/dblookup.h"
#include "orv_lib/proto/lookup/lookupconfig.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace gridlookup_shots_cpp {

void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    for (const char *sql :
         {"insert into TABLELINK values ('DOCTORS', 'VISITS', 'DOCTORS_ID', 'DOCTORS_ID', 'N', '', 'R')",
          "insert into TABLELINK values ('DEPTS', 'VISITS', 'DEPTS_ID', 'DEPTS_ID', 'N', '', 'R')",
          "create table DEPTS(DEPTS_ID int not null primary key, CODE varchar(10), NAME varchar(30))",
          "create table DOCTORS(DOCTORS_ID int not null primary key, CODE varchar(10), NAME varchar(30))",
          "create table VISITS(VISITS_ID int not null primary key, VISIT_DATE datetime, DOCTORS_ID int, "
          "DEPTS_ID int, NOTE text, CLR_ROW_STATE int)",
          "insert into DEPTS values (3, 'CAR', 'Cardiology')", "insert into DEPTS values (7, 'SUR', 'Surgery')",
          "insert into DEPTS values (9, 'XR', 'X-ray')", "insert into DOCTORS values (12, 'D12', 'Ivanov')",
          "insert into DOCTORS values (15, 'D15', 'Petrova')", "insert into DOCTORS values (21, 'D21', 'Lindqvist')"})
        access.ExecSQL(QString::fromUtf8(sql));
    using shotsupport::DescribeTable;
    DescribeTable(access, QStringLiteral("DEPTS"), {{"DEPTS_ID", dtInteger}, {"CODE", dtString}, {"NAME", dtString}});
    DescribeTable(access, QStringLiteral("DOCTORS"), {{"DOCTORS_ID", dtInteger}, {"CODE", dtString}, {"NAME", dtString}});
    DescribeTable(access, QStringLiteral("VISITS"),
                  {{"VISITS_ID", dtInteger}, {"VISIT_DATE", dtDateTime}, {"DOCTORS_ID", dtInteger},
                   {"DEPTS_ID", dtInteger}, {"NOTE", dtMemo}, {"CLR_ROW_STATE", dtInteger}});
    // Colours are $00BBGGRR: pale green, pale yellow, none, dark red, none.
    const struct {
        int id;
        const char *date;
        const char *doctor, *dept, *note, *colour;
    } rows[] = {
        {1, "2026-12-14", "12", "3", "{\\rtf1\\ansi Control \\b ECG\\b0  in two weeks\\par}", "14745568"},
        {2, "2026-12-15", "15", "7", "Stitches removed", "13434879"},
        {3, "2026-12-15", "21", "9", "{\\rtf1\\ansi Chest X-ray: \\i no findings\\i0}", "0"},
        {4, "2026-12-16", "12", "7", "Referred to surgery\r\nurgent", "128"},
        {5, "2026-12-17", "77", "3", "Doctor no longer listed", "null"},
    };
    for (const auto &r : rows)
        access.ExecSQL(QStringLiteral("insert into VISITS values (%1, '%2', %3, %4, %5, %6)")
                           .arg(QString::number(r.id), QLatin1String(r.date), QLatin1String(r.doctor),
                                QLatin1String(r.dept), SqlStr(QString::fromUtf8(r.note)), QLatin1String(r.colour)));
    access.LoadMetadata();
}

int shot(TDBAccess &access, const QString &folder, QTextStream &out)
{
    TDBRequest request;
    request.SetDBAccess(&access);
    request.From().Add()->SetTableName(QStringLiteral("VISITS"));
    TSelectItem *all = request.Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(QStringLiteral("VISITS"));
    TDBCache cache;
    cache.SetName(QStringLiteral("Visits"));
    cache.SetRequest(&request);
    cache.PacketRecords = 50;
    cache.Open();
    TDataSource source;
    source.SetDataSet(&cache);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Visits"));
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new TPowerDBGrid(&window);
    grid->setObjectName(QStringLiteral("grdVisits"));
    layout->addWidget(grid);
    const struct {
        const char *field, *caption;
        int width;
    } cols[] = {{"VISIT_DATE", "Date", 90}, {"DOCTORS_ID", "Doctor", 140}, {"DEPTS_ID", "Department", 110},
                {"NOTE", "Note", 260}};
    grid->SetDataSource(&source);
    TGridOperator op(&window);
    op.SetPowerDbGrid(grid);
    op.SetCursor(&cache);
    // The list has no stored settings: its columns and lookups are set here.
    op.ShowLookup = true;
    grid->Columns()->Clear();
    for (const auto &c : cols) {
        TColumn *col = grid->Columns()->Add();
        col->SetFieldName(QLatin1String(c.field));
        col->Title()->SetCaption(QLatin1String(c.caption));
        col->SetWidth(c.width);
    }
    cache.Locate(QStringLiteral("VISITS_ID"), 2, 0);
    window.resize(680, 230);
    window.move(20, 20);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QApplication::processEvents();
    const auto grab = [&window](const QString &file) {
        QApplication::processEvents();
        shotsupport::GrabFrame(&window, file);
    };
    grab(folder + QStringLiteral("/gridlookup.png"));
    out << "lookup fields " << op.LookupList().Names().join(u',') << "\n";
    int rc = op.LookupList().Count() == 2 ? 0 : 2;
    for (cache.First(); !cache.Eof(); cache.Next()) {
        QString doctor = cache.FieldByName(QStringLiteral("DOCTORS_ID"))->AsString();
        QString dept = cache.FieldByName(QStringLiteral("DEPTS_ID"))->AsString();
        QString note = cache.FieldByName(QStringLiteral("NOTE"))->AsString();
        op.GetDisplayText(QStringLiteral("DOCTORS_ID"), doctor);
        op.GetDisplayText(QStringLiteral("DEPTS_ID"), dept);
        op.GetDisplayText(QStringLiteral("NOTE"), note);
        TColor back = 0xFFFFFFu, font = 0;
        op.ApplyRowColor(QStringLiteral("CLR_ROW_STATE"), false, back, font);
        out << "row " << cache.FieldByName(QStringLiteral("VISITS_ID"))->AsString() << ": '" << doctor << "' '"
            << dept << "' '" << note.simplified() << "' back " << Qt::hex << back << " font " << font << Qt::dec
            << "\n";
    }
    // The doctor cell of the second row in the editor.
    cache.Locate(QStringLiteral("VISITS_ID"), 2, 0);
    grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row(), 1));
    quint8 style = 0;
    out << "doctor column is a lookup column " << op.IsLookupColumn(style) << " style " << int(style) << "\n";
    grid->setFocus();
    grid->ShowEditor();
    QApplication::processEvents();
    if (auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex())))
        out << "editor text '" << editor->text() << "'\n";
    else
        rc = 3;
    grab(folder + QStringLiteral("/gridlookup_edit.png"));
    grid->HideEditor();
    grid->SetDataSource(nullptr);
    cache.SetRequest(nullptr);
    return rc;
}

} // namespace gridlookup_shots_cpp

int main(int argc, char **argv)
{
    // List settings go to a temporary folder.
    shotsupport::TShotProgram program(argc, argv,
                                      shotsupport::TShotProgram::TempForms | shotsupport::TShotProgram::GridOperator);
    // Doctors are shown by code and name, departments by name.
    LookupDefaultSearchCodes() = [](TDBLookupCore *lookup) {
        lookup->SearchCodes =
            lookup->SearchTable() == QLatin1String("DOCTORS") ? QStringLiteral("CODE,NAME") : QStringLiteral("NAME");
    };
    // The local cache stays out of the working folder.
    QTemporaryDir cacheDir;
    shotsupport::TShotDatabase db(QStringLiteral("gridlookupshot"),
                                  [&cacheDir](TDBAccess &access) { access.CacheFolder = cacheDir.path(); });
    gridlookup_shots_cpp::prepare(db.Access());
    const int rc = gridlookup_shots_cpp::shot(db.Access(), program.Folder, program.Out);
    FinalizeDBLookupData();
    return rc;
}
