// A screenshot of a record editor with docking switched on and its
// additional-fields panel docked on the right, for a look by eye on a
// display (for example under xvfb-run):
//   editsticker_shots <folder>
// writes editsticker.png: the editor of a patient in edit mode, a lookup
// combo with a value list on the record panel, and the panel with its
// title bar and a layout of three further fields of the record.  Prints
// what it checked.
#include "orv_lib/common/ui/controls/gradientlabel.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/dblookupcombo.h"
#include "orv_lib/proto/ui/dock/dockforms.h"
#include "orv_lib/proto/ui/editors/dbeditsticker.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QFormLayout>

namespace editsticker_shots_cpp {

// The stand-in has no settings tables: the editor runs without formulas.
class TPatientCard : public TDBEditForm
{
    ORV_COMPONENT_CLASS(TPatientCard, TDBEditForm)
public:
    explicit TPatientCard(QWidget *Owner = nullptr) : TDBEditForm(Owner) {}
    void LoadFormulas() override {}
};

// Writes METATABLE and METAFIELD by hand, because the CUSTOM text of each field carries the label
// and, for KIND, the lookup list.
void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values "
                                  "('PATIENTS', 'PATIENTS_ID', '', 'T')"));
    for (const char *sql :
         {"create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), CITY varchar(30), "
          "KIND int, ALLERGIES varchar(60), BLOOD varchar(10), NOTE varchar(60))",
          "insert into PATIENTS values (2, 'Boris Lind', 'Visby', 2, 'Penicillin, pollen', 'A Rh+', "
          "'Prefers morning visits')"})
        access.ExecSQL(QString::fromUtf8(sql));
    // Raised before use, so PATIENTS_ID gets position 1 and NOTE position 7; the order of the
    // array below is the order of the fields.
    int ord = 0;
    // The custom text holds one Name=Value entry a line, split by CR LF. The lookup keys and
    // values pair up by position: the patient's KIND of 2 is the second key and so reads Child.
    const struct {
        const char *name;
        int type;
        const char *custom;
    } fields[] = {{"PATIENTS_ID", dtInteger, "Label=No."},
                  {"NAME", dtString, "Label=Name"},
                  {"CITY", dtString, "Label=City"},
                  {"KIND", dtInteger, "Label=Kind\r\nLookupKeys=1,2,3\r\nLookupValues=Adult,Child,Newborn"},
                  {"ALLERGIES", dtString, "Label=Allergies"},
                  {"BLOOD", dtString, "Label=Blood group"},
                  {"NOTE", dtString, "Label=Note"}};
    // All four texts go to a single arg call, which fills the places in one pass, so a percent
    // sign with a digit inside a label would not be taken for a further place. SqlStr makes the
    // SQL literals of the name and the custom text.
    for (const auto &f : fields)
        access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, "
                                      "FSIZE, CUSTOM) values ('PATIENTS', %1, %2, %3, 'F', 'T', 60, %4)")
                           .arg(SqlStr(QLatin1String(f.name)), QString::number(++ord), QString::number(f.type),
                                SqlStr(QString::fromUtf8(f.custom))));
    access.LoadMetadata();
}

// The caller owns the editor returned and has to destroy it before the database goes.
TPatientCard *makeEditor(TDBAccess &access)
{
    auto *editor = CreateForm<TPatientCard>();
    shotsupport::SelectAll(editor->EditRequest, access, QStringLiteral("PATIENTS"), true);
    return editor;
}

// Works in two rounds: a first editor only stores the docking settings, and a second one, made
// after them, is filled, docked and photographed. Returns 0 when the checks hold, 1 when the panel
// or the window is missing, 2 when a check fails.
int shot(TDBAccess &access, const QString &file, QTextStream &out)
{
    // Comes before any form is made, since both editors below count on docking being installed.
    InstallDocking();
    {
        // This editor is never shown. It gives access to the settings node of its class, and its
        // block ends before the configuration is finalized, so no form still holds the node by
        // then.
        std::unique_ptr<TPatientCard> first(CreateForm<TPatientCard>());
        first->SettingsNode->GetNodeByPath(QStringLiteral("Docking/Enable"))->SetAsBoolean(true);
        first->SettingsNode->GetNodeByPath(QStringLiteral("Docking/StickerTitle"))
            ->SetAsString(QStringLiteral("Medical notes"));
        // Applied while the editor is alive, because the node is reached through it.
        first->SettingsNode->Apply(false);
    }
    // Ends the first round: the configuration is closed and the form file checks are reset, so the
    // editor made next starts from the stored settings and not from what the first one had loaded.
    FinalizeAllConfig();
    ResetLightFormFileChecks();

    std::unique_ptr<TPatientCard> editor(makeEditor(access));
    editor->SetRecordCaption(QStringLiteral("Patient"));
    auto *form = new QFormLayout(editor->RecordPanel);
    const QPair<const char *, const char *> rows[] = {{"PATIENTS_ID", "No."}, {"NAME", "Name"}, {"CITY", "City"}};
    for (const auto &r : rows) {
        auto *edit = new TDBEdit(editor->RecordPanel);
        edit->SetDataSource(editor->DS);
        edit->SetDataField(QLatin1String(r.first));
        edit->setMinimumWidth(260);
        form->addRow(QLatin1String(r.second), edit);
    }
    // KIND gets a combo box instead of a plain edit. Its list is not filled here but comes from
    // the lookup keys and values in the field's metadata.
    auto *kind = new TDBLookupComboBox(editor->RecordPanel);
    kind->SetDataSource(editor->DS);
    kind->SetDataField(QStringLiteral("KIND"));
    form->addRow(QStringLiteral("Kind"), kind);
    // No list is passed this time; the record is opened by its key alone, and it is the table's
    // only row.
    editor->OpenRecord(dsBrowse, 2);

    // A missing factory, a missing class entry, a form that is not created and a form of another
    // type all end as a null sticker, so the one test below covers them. Past that test f is known
    // to be set as well.
    TFormDockFactory *f = DockFactoryOf(editor.get());
    TDockClassInfo *info = f ? f->FindClassInfo(QStringLiteral("TDBEditStickerForm"), QStringLiteral("Default")) : nullptr;
    auto *sticker = info ? dynamic_cast<TDBEditStickerForm *>(info->GetOrCreateForm(false)) : nullptr;
    if (!sticker) {
        out << "no additional-fields panel\n";
        return 1;
    }
    // The panel's layout of the class, as the field setup would store it.
    sticker->Designer->Configs().GetRoles(0)->Layout.Assign(
        QStringList{QStringLiteral("ALLERGIES:"), QStringLiteral("BLOOD:"), QStringLiteral("NOTE:")});
    // The layout is assigned first, then saved, and Rebind comes last so that the panel is built
    // from the new layout.
    sticker->Designer->SaveConfigurations();
    sticker->Rebind();
    // Docked while the editor is still hidden, so the first exposed window already has the panel.
    // With 300 pixels for the panel, the editor's width of 820 leaves about 520 for the record.
    sticker->ManualDock(f->SideHost(alRight), alRight);
    f->Sticky(alRight)->SetPanelSize(300);
    editor->resize(820, 300);
    editor->move(40, 40);
    editor->show();
    if (!QTest::qWaitForWindowExposed(editor.get()))
        return 1;
    // Edit mode is needed for the check that the panel is not read-only.
    editor->tbEditClick();
    QApplication::processEvents();
    out << file << ": title " << editor->windowTitle() << ", height " << editor->height() << ", sticker title '"
        << sticker->TitleLabel->text() << "' shown " << sticker->TitleLabel->isVisible() << ", fields "
        << sticker->Designer->ShownFields().join(QStringLiteral(", ")) << ", panel read-only "
        << sticker->Designer->ReadOnly() << ", kind '" << kind->currentText() << "' rows " << kind->DropDownRows()
        << ", layout file " << QFileInfo(sticker->Designer->ConfigFile()).fileName() << "\n";
    shotsupport::GrabFrame(editor.get(), file);
    // KIND has three lookup values and the drop-down is expected to show four rows, one more than
    // the values.
    const bool ok = sticker->isVisible() && !sticker->Designer->ReadOnly() && kind->DropDownRows() == 4;
    // Pending changes are dropped and the editor is put back to browse before it is destroyed, so
    // nothing is left open on the database that main closes next.
    editor->CancelChanges();
    editor->SetMode(dsBrowse);
    editor.reset();
    return ok ? 0 : 2;
}

} // namespace editsticker_shots_cpp

int main(int argc, char **argv)
{
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::ProgramFolder);
    // Declared outside the block so that the result outlives the database. The block closes the
    // database before the configuration is finalized for the last time.
    int rc = 0;
    {
        shotsupport::TShotDatabase db(QStringLiteral("editstickershot"));
        editsticker_shots_cpp::prepare(db.Access());
        rc = editsticker_shots_cpp::shot(db.Access(), program.File(QStringLiteral("editsticker.png")), program.Out);
    }
    FinalizeAllConfig();
    return rc;
}
