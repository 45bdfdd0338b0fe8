// A screenshot of a record editor over a stand-in record in edit mode, for
// a look by eye on a display (for example under xvfb-run):
//   editform_shots <folder>
// writes editform.png: the editor of patient 2 of a list of four, in edit
// mode with a changed name (Prior, Next, the pressed edit button, Cancel
// enabled), labels and data-aware edits on the record panel.  Prints what
// it checked.
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolBar>

namespace editform_shots_cpp {

// The stand-in has no settings tables: the editor runs without formulas.
class TShotEditor : public TDBEditForm
{
    // Registers the class with its parent for the component system; the class and parent names
    // here must match the declaration above.
    ORV_COMPONENT_CLASS(TShotEditor, TDBEditForm)
public:
    explicit TShotEditor(QWidget *Owner = nullptr) : TDBEditForm(Owner) {}
    void LoadFormulas() override {}
};

void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    for (const char *sql :
         {"create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), CITY varchar(30), "
          "PHONE varchar(20))",
          "insert into PATIENTS values (1, 'Anna Berg', 'Lund', '046-12 34 56')",
          "insert into PATIENTS values (2, 'Boris Lind', 'Visby', '0498-21 43 65')",
          "insert into PATIENTS values (3, 'Clara Holm', 'Ystad', '0411-55 66 77')",
          "insert into PATIENTS values (4, 'David Ek', 'Kiruna', '0980-10 20 30')"})
        access.ExecSQL(QString::fromUtf8(sql));
    shotsupport::DescribeTable(access, QStringLiteral("PATIENTS"),
                               {{"PATIENTS_ID", dtInteger}, {"NAME", dtString}, {"CITY", dtString}, {"PHONE", dtString}});
    access.LoadMetadata();
}

// Returns the program's exit code: 0 when the checks hold, 1 when the window never shows, 2 when
// the editor or the list is in the wrong state.
int shot(TDBAccess &access, const QString &file, QTextStream &out)
{
    // The list form is built without a parent, so this pointer owns it. The callback makes its
    // data and holds access by reference, so access has to outlive the list.
    std::unique_ptr<TDBListForm> list(TDBListForm::CreateList(
        nullptr,
        [&access](TDBListForm *owner) {
            return shotsupport::TableData(owner, access, QStringLiteral("PATIENTS"), [](TDBRequest *r) {
                r->FindFromItem(QStringLiteral("PATIENTS"))->SetUpdates(true);
                r->ParentPacketRecords = false;
                r->PacketRecords = -1;
            });
        },
        false, false, false, QStringLiteral("Patients"), QStringLiteral("Patients")));
    // Key 2 is the second of four rows, so the list has a neighbour on both sides and Prior and
    // Next both have somewhere to go.
    list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 2, 0);

    auto editor = std::make_unique<TShotEditor>();
    // The editor's own request has to be set up before OpenRecord, which reads the record through
    // it.
    shotsupport::SelectAll(editor->EditRequest, access, QStringLiteral("PATIENTS"), true);
    editor->SetRecordCaption(QStringLiteral("Patient"));
    auto *form = new QFormLayout(editor->RecordPanel);
    const QPair<const char *, const char *> rows[] = {
        {"PATIENTS_ID", "No."}, {"NAME", "Name"}, {"CITY", "City"}, {"PHONE", "Phone"}};
    for (const auto &r : rows) {
        // Each edit is a child of the record panel and goes away with the editor; nothing here
        // deletes it.
        auto *edit = new TDBEdit(editor->RecordPanel);
        edit->SetDataSource(editor->DS);
        edit->SetDataField(QLatin1String(r.first));
        edit->setMinimumWidth(300);
        form->addRow(QLatin1String(r.second), edit);
    }
    // Opens key 2 in browse mode and hands over the list as a raw pointer. The editor works with
    // the list from here on: the check below expects the list to be disabled while editing.
    editor->OpenRecord(dsBrowse, 2, list.get());
    editor->resize(560, 260);
    editor->move(40, 40);
    editor->show();
    if (!QTest::qWaitForWindowExposed(editor.get()))
        return 1;
    // Calls the button's handler directly instead of sending a mouse click. Only after it is the
    // cache put into edit state, which a field needs before it takes a new value.
    editor->tbEditClick();
    editor->CurrentCache()->Edit();
    editor->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Boris Lindqvist"));
    QApplication::processEvents();
    out << file << ": title " << editor->windowTitle() << ", browse bar " << editor->ToolBarBrowse->isVisible()
        << ", insert bar " << editor->ToolBarInsert->isVisible() << ", edit down " << editor->tbEdit->isChecked()
        << ", cancel " << editor->tbCancel->isEnabled() << ", prior " << editor->tbPrior->isEnabled() << ", next "
        << editor->tbNext->isEnabled() << ", list enabled " << list->isEnabled() << "\n";
    shotsupport::GrabFrame(editor.get(), file);
    // Taken before Cancel below, which ends the edit mode that all three conditions depend on. The
    // tool bars, Prior and Next are printed but do not affect the result.
    const bool ok = editor->Mode() == dsEdit && editor->tbCancel->isEnabled() && !list->isEnabled();
    editor->tbCancelClick();
    // The editor goes before the list because it was given a plain pointer to it. On the early
    // return above the locals are destroyed in the same order, being declared list first.
    editor.reset();
    list.reset();
    return ok ? 0 : 2;
}

} // namespace editform_shots_cpp

int main(int argc, char **argv)
{
    // Declared before the database, so it is destroyed after it and the program's set-up is there
    // for as long as the data is in use.
    shotsupport::TShotProgram program(argc, argv,
                                      shotsupport::TShotProgram::ProgramFolder | shotsupport::TShotProgram::GridOperator |
                                          shotsupport::TShotProgram::ListMainForm);
    shotsupport::TShotDatabase db(QStringLiteral("editformshot"));
    editform_shots_cpp::prepare(db.Access());
    return editform_shots_cpp::shot(db.Access(), program.File(QStringLiteral("editform.png")), program.Out);
}
