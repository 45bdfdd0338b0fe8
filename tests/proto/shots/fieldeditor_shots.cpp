// Screenshots of the field layout editor for a look by eye on a display
// (for example under xvfb-run):
//   fieldeditor_shots <folder>
// writes fieldeditor_menu.png (a configuration for a role, the text menu
// open) and fieldeditor_list.png (the advanced field list beside it), and
// prints what it checked.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/ui/panels/fieldlayouteditor.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include "tests/support/kernel_db.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>

namespace fieldeditor_shots_cpp {

// Takes the whole screen, not one window: the open menu and the field list are windows of their
// own and would be missing from a grab of the editor. Pending events run first so that the last
// changes are painted.
void grab(const QString &file)
{
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

// The labels and layouts are Cyrillic literals in UTF-8, so they need this conversion; a Latin-1
// one would garble them.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace fieldeditor_shots_cpp

int main(int argc, char **argv)
{
    using namespace fieldeditor_shots_cpp;
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Creates the folder with its parents if needed, because saving a picture does not create
    // folders.
    QDir().mkpath(dir);
    QTextStream out(stdout);

    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    // The access finds the database by this name. The same name is used again to unregister it at
    // the end.
    RegisterStandinDatabase(u("fieldeditor"), db);
    TDBAccess access;
    kernel_db::PointAtStandin(access, u("fieldeditor"), db->DatabaseName());
    access.Connect(7);
    access.ExecSQL("create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), DATA image)");
    access.ExecSQL("insert into RT_ROLE values (5, 'DOCTOR', null)");
    access.ExecSQL("insert into RT_ROLE values (7, 'NURSE', null)");
    kernel_db::CreateMetadataTables(access);
    access.ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                   "values ('RT_ROLE', 'RT_ROLE_ID', '', 'T')");
    // A template for one METAFIELD row: %1 is the field name with its quotes already on, %2 its
    // position and %3 its data type.
    const QString field = QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                         "VISIBLE, FSIZE, CUSTOM) values ('RT_ROLE', %1, %2, %3, 'F', 'T', 30, '')");
    access.ExecSQL(field.arg(QStringLiteral("'RT_ROLE_ID'"), QStringLiteral("1"), QString::number(dtInteger)));
    access.ExecSQL(field.arg(QStringLiteral("'CODE'"), QStringLiteral("2"), QString::number(dtString)));
    // Runs after the METATABLE and METAFIELD rows are in, so that RT_ROLE is known when the role
    // lookup uses it.
    access.LoadMetadata();

    TClientDataSet ds;
    struct Def {
        const char *name, *label;
    };
    const Def defs[] = {{"SURNAME", "Фамилия"}, {"FIRSTNAME", "Имя"}, {"PHONE", "Телефон"}, {"WARD", "Палата"},
                        {"BED", "Койка"},       {"ORDERS", "Назначения"}};
    // The field definitions must be complete before CreateDataSet, which makes the field objects
    // from them. The display labels are set in a second loop because those objects do not exist
    // earlier.
    for (const Def &d : defs)
        ds.FieldDefs().Add(u(d.name), ftString, 40);
    ds.CreateDataSet();
    for (const Def &d : defs)
        ds.FieldByName(u(d.name))->SetDisplayLabel(u(d.label));
    TFormDsgnControl panel;
    panel.SetShownDataSet(&ds);

    // Stands for what a caller hands to the editor: the field items, the configurations and the
    // code of the one to show. A field item is the display label with a colon, for example Койка:,
    // the same form the layouts below use.
    TFieldLayoutEditorSetup setup;
    for (const Def &d : defs)
        setup.FieldItems << u(d.label) + u(":");
    setup.Configs.AddConfig(u("0"), u("Default configuration"));
    setup.Configs.GetRoles(0)->Layout.Assign(QStringList{u("Фамилия:Имя:"), u("Телефон:")});
    // AddConfig returns the new configuration's index, which GetRoles takes. The default one was
    // added first and is reached as 0.
    const int n = setup.Configs.AddConfig(u("WARD"), u("Палатная медсестра"));
    setup.Configs.GetRoles(n)->Add(u("NURSE"));
    setup.Configs.GetRoles(n)->Layout.Assign(
        QStringList{u("{LC}<DIV>Палата:"), u("{LL}{W10}Палата:{LL}Койка:"), u("{H4}Назначения:")});
    // Selects the configuration to open by its code, so the editor starts on the ward nurse's and
    // not on the default.
    setup.CurrentCode = u("WARD");

    TfmOutputFieldsEdit editor;
    // The role lookup gets its database before LoadFromPanel, which has a configuration with the
    // role NURSE to show.
    editor.dblRoles->SetAccess(&access);
    editor.LoadFromPanel(&panel, setup);
    editor.move(20, 20);
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        return 1;
    // textCursor returns a copy, so moving it changes nothing in the memo until it is set back.
    // The caret's rectangle is read after that, as the menu is to open at the new position.
    QTextCursor c = editor.Memo->textCursor();
    c.setPosition(22);
    editor.Memo->setTextCursor(c);
    editor.Memo->setFocus();
    const QRect caret = editor.Memo->cursorRect();
    // Must be started before the menu opens, since exec below does not return while the menu is
    // up. The timer fires inside the menu's own event loop, takes the picture and closes the menu,
    // and that lets exec return.
    QTimer::singleShot(300, [&] {
        grab(dir + u("/fieldeditor_menu.png"));
        out << "fieldeditor_menu.png: configuration " << editor.cbConfig->currentText() << ", roles "
            << editor.ChosenRoleKeys().join(u(",")) << ", menu items " << editor.PMItems.size() << "\n";
        editor.PM->close();
    });
    // The caret's rectangle is in the viewport's coordinates while a menu opens at a screen
    // position, hence the mapping.
    editor.PM->exec(editor.Memo->viewport()->mapToGlobal(caret.bottomRight()));

    editor.cbxUseAdvancedEditor->setChecked(true);
    // Setting the check box from code does not emit its clicked signal, so the handler is called
    // by hand to open the field list.
    editor.cbxUseAdvancedEditorClick();
    TOutputFieldsList *list = FieldsList();
    list->edW->setText(u("12"));
    list->cbxR->setChecked(true);
    // Moves to the second listed field, so the token is built for a row other than the first.
    list->cdsFields->First();
    list->cdsFields->Next();
    if (!QTest::qWaitForWindowExposed(list))
        return 1;
    // An exposed window may still have an empty list, so this waits up to two seconds for the
    // captions as well.
    if (!QTest::qWaitFor([&] { return list->isVisible() && !list->ListedCaptions().isEmpty(); }, 2000))
        return 1;
    grab(dir + u("/fieldeditor_list.png"));
    out << "fieldeditor_list.png: fields " << list->ListedCaptions().join(u("; ")) << ", token "
        << list->BuildToken() << "\n";
    // Taken down from the outside in: the list, the editor, the connection, and the registered
    // database last, when nothing uses it any more.
    CloseFieldsList();
    editor.close();
    access.Disconnect(false, false);
    UnregisterStandinDatabase(u("fieldeditor"));
    return 0;
}
