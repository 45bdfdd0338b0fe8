// Screenshots of the replicated entity editor over a stand-in entity, for
// a look by eye on a display (for example under xvfb-run):
//   rtable_shots <folder>
// writes rtable_fields.png (the field mapping page, a constant's check box
// open over its cell) and rtable_links.png (the links page), the editor in
// edit mode.  Prints what it checked.
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/repl/rtable.h"
#include "tests/proto/lists/rtable_fixture.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabWidget>

#include <memory>

namespace rtable_shots_cpp {

// The entity editor with LoadFormulas emptied, so that opening a record over the test database
// skips that step. It has no owner; main keeps it in a unique_ptr.
class TShot : public TfRTable
{
public:
    explicit TShot(TDBAccess *Access) : TfRTable(nullptr, Access) {}
    void LoadFormulas() override {}
};

// Fills the tables with one entity to open and a second one to link to. The inserts rely on tables
// that the two calls at the top have to provide, so those come first.
void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    rtable_fixture::Prepare(access);
    // Entity 1 has seven RM_FIELDS rows and two RM_LINKS rows, the numbers main checks, so a row
    // added here must be counted there too. Field rows 6 and 7 have no source name: CODE takes the
    // constant A-17 and ACTIVE starts with an empty one. One link leads to entity 2, the other
    // back to entity 1 itself.
    for (const char *sql :
         {"insert into RM_TABLES(RM_TABLES_ID, RM_SCHEMES_ID, TABLE_NAME, TITLE, KEY_FIELDS, IN_TABLE_NAME, IN_TITLE, "
          "IN_KEY_FIELDS, IS_MAIN, USE_LOGICAL_NAMES, IS_KEY_SYNCHRO, IN_ALLOW_ADD, IN_ALLOW_MODIFY, IN_ALLOW_DELETE, "
          "LOG_FIELDS, LOG_RECORDS) values (1, 10, 'PATIENTS', 'Пациенты', 'PATIENTS_ID', 'IN_PATIENTS', "
          "'Пациенты (вход)', 'IN_ID', 1, 0, 1, 1, 1, 0, 'FIO,CODE', 1)",
          "insert into RM_TABLES(RM_TABLES_ID, RM_SCHEMES_ID, TABLE_NAME, TITLE, KEY_FIELDS) values "
          "(2, 10, 'DOCTORS', 'Врачи', 'DOCTORS_ID')",
          "insert into RM_FIELDS values (1, 1, 'PATIENTS_ID', 'Код', 'IN_ID', 'IN_ID', 0, 1, 0, null, 0, 0, 0, 0, null)",
          "insert into RM_FIELDS values (2, 1, 'NAME', 'Имя', 'FIO', 'Имя', 1, 3, 1, null, 0, 0, 1, 0, null)",
          "insert into RM_FIELDS values (3, 1, 'BIRTH', 'Дата рождения', 'BIRTH', 'Дата рождения', 2, 4, 0, null, 0, 1, "
          "0, 1, null)",
          "insert into RM_FIELDS values (4, 1, 'DOCTORS_ID', 'Врач', 'DOCTOR', 'Врач', 3, 1, 0, null, 0, 0, 0, 2, null)",
          "insert into RM_FIELDS values (5, 1, 'PARENT_ID', 'Родитель', null, null, 4, 1, 0, null, 0, 0, 0, 3, null)",
          "insert into RM_FIELDS values (6, 1, null, null, 'CODE', 'Код пациента', 5, null, 0, 'A-17', 2, 0, 0, 0, null)",
          "insert into RM_FIELDS values (7, 1, null, null, 'ACTIVE', 'Активен', 6, null, 0, null, 2, 2, 0, 0, null)",
          "insert into RM_LINKS values (1, 1, 2, 'DOCTORS_ID', 0)",
          "insert into RM_LINKS values (2, 1, 1, 'PARENT_ID', 1)",
          "insert into RM_SEARCH_KEYS values (1, 1, 0, 'FIO,CODE')"})
        access.ExecSQL(QString::fromUtf8(sql));
}

} // namespace rtable_shots_cpp

int main(int argc, char **argv)
{
    using namespace rtable_shots_cpp;
    shotsupport::TShotProgram program(argc, argv,
                                      shotsupport::TShotProgram::ProgramFolder | shotsupport::TShotProgram::GridOperator);
    shotsupport::TShotDatabase db(QStringLiteral("rtableshot"));
    TDBAccess &access = db.Access();
    QTextStream &out = program.Out;
    prepare(access);
    bool ok = true;
    {
        // The inner block destroys the editor before FinalizeDBLookupData runs below.
        auto editor = std::make_unique<TShot>(&access);
        editor->OpenRecord(dsBrowse, 1, nullptr);
        editor->resize(1120, 640);
        editor->move(40, 40);
        editor->show();
        // A failure is only noted here and the run goes on, so both pictures are still attempted.
        ok &= QTest::qWaitForWindowExposed(editor.get());
        editor->tbEditClick();
        // The constant of ACTIVE in its check box over the cell.
        editor->CFields->Locate(QStringLiteral("IN_NAME"), QStringLiteral("ACTIVE"), 0);
        // The column is looked up by its field, so the picture does not depend on the order of the
        // columns. If there is no such column, the current one stays and the double click lands
        // there.
        for (int i = 0; i < editor->gFields->Columns()->Count(); ++i)
            if (editor->gFields->Columns()->Items(i)->FieldID() == QLatin1String("CONST_VALUE"))
                editor->gFields->MoveCol(i);
        // The handler is called directly and works on the current cell, which is why row and
        // column were chosen first.
        editor->gFieldsDblClick();
        QApplication::processEvents();
        out << "fields: " << editor->CFields->RecordCount() << " rows, mode " << int(editor->Mode()) << ", editor "
            << (editor->InPlaceEditor() ? editor->InPlaceEditor()->objectName() : QStringLiteral("none")) << "\n";
        // An open in-place editor is part of the check, because the first picture is meant to show
        // it.
        ok &= editor->CFields->RecordCount() == 7 && editor->InPlaceEditor();
        shotsupport::GrabFrame(editor.get(), program.File(QStringLiteral("rtable_fields.png")));
        // The cell's value is stored and its editor finished with before the page changes.
        editor->StoreInPlaceValue();
        // Pages count from 0, so 1 is the second page, the one with the links.
        editor->pcDetails->setCurrentIndex(1);
        editor->gLinks->setFocus();
        QApplication::processEvents();
        out << "links: " << editor->CLinks->RecordCount() << " rows\n";
        ok &= editor->CLinks->RecordCount() == 2;
        shotsupport::GrabFrame(editor.get(), program.File(QStringLiteral("rtable_links.png")));
        // Ends the edit, including the value stored from the cell, before the editor is destroyed.
        editor->tbCancelClick();
    }
    FinalizeDBLookupData();
    // Any failed check above turns the exit code into 2, though the pictures may have been written
    // all the same.
    return ok ? 0 : 2;
}
