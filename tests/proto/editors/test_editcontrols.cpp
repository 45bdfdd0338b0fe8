// The record editor's keys, controls and window settings over a stand-in
// table: the key table with real key presses (mode and focused control),
// the keypad's decimal key in a float edit, the read-only walk over every
// kind of control with its colours, lookup combo lists and their heights,
// and the additional-fields panel (docked on each side, its title, its
// layout per editor class, its setup item).
#include "orv_lib/proto/ui/editors/editform.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/controls/dbcheck.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/dblookupcombo.h"
#include "orv_lib/proto/ui/controls/extedit.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "orv_lib/proto/ui/dock/dockforms.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/editors/dbeditsticker.h"
#include "orv_lib/proto/ui/editors/editcontrols.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/common/ui/controls/gradientlabel.h"

#include "tests/dbkernel/meta_fixture.h"
#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace test_editcontrols_cpp {

// Stands for an editor of PATIENTS. Its class name is part of the tests: settings are switched on
// per class and the panel layout is expected in TPatientEditor.fields, so a rename has to be
// carried into StickerLayoutIsKeptPerEditorClass.
class TPatientEditor : public TDBEditForm
{
    ORV_COMPONENT_CLASS(TPatientEditor, TDBEditForm)
public:
    explicit TPatientEditor(QWidget *Owner = nullptr) : TDBEditForm(Owner) {}
    // The empty body replaces the base class's loading, so these editors open without any formulas
    // of their own.
    void LoadFormulas() override {}
};

// A second editor class that differs from TPatientEditor only in its name, which is what the
// per-class layout test needs to tell two classes apart.
class TVisitEditor : public TDBEditForm
{
    ORV_COMPONENT_CLASS(TVisitEditor, TDBEditForm)
public:
    explicit TVisitEditor(QWidget *Owner = nullptr) : TDBEditForm(Owner) {}
    void LoadFormulas() override {}
};

// Counts the presses of one key that reach a control.
class KeyCounter : public QObject
{
public:
    explicit KeyCounter(int Key) : key_(Key) {}
    // Returning false lets the event go on to the control, so counting does not change what the
    // key does. Qt runs the filter installed last first, so a counter added after the editor is
    // set up sees the key ahead of the filters already on the control; a count of 0 means the key
    // was stopped before it got that far.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == key_)
            ++Keys;
        return false;
    }
    int Keys = 0;

private:
    int key_;
};

// The Base role of the palette is the background of entry fields; the colour checks compare it
// with ReadOnlyControlColor and EditableControlColor.
QColor base(QWidget *w) { return w->palette().color(QPalette::Base); }

} // namespace test_editcontrols_cpp

using test_editcontrols_cpp::TPatientEditor;
using test_editcontrols_cpp::TVisitEditor;

class EditControls : public kernel_db::StandinAccessTest
{
protected:
    EditControls() : StandinAccessTest(QStringLiteral("editcontrols")) {}
    void SetUp() override
    {
        // Has to come first: the table calls below already insert into METATABLE and METAFIELD
        // through access.
        StandinAccessTest::SetUp();
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        // The program path and the profile path are both moved under the test's folder before the
        // configuration is reset, so that what is loaded afterwards is looked up there.
        SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        FinalizeAllConfig();
        ResetLightFormFileChecks();
        // A process-wide switch, like the paths above. TearDown sets it back to true, and
        // googletest runs TearDown even after a fatal failure in the test body.
        InsertRequestDebugInfoEnabled() = false;
        // Each triple is a field name, its data type and its CUSTOM text. KIND has three listed
        // values and BLOOD twelve, one list below and one above the ten-row limit of the
        // drop-down; TITLE is the only multi-language field, so it alone should get a translation
        // button.
        table("PATIENTS", "PATIENTS_ID",
              {{"PATIENTS_ID", dtInteger, ""},
               {"NAME", dtString, ""},
               {"WEIGHT", dtNumeric, ""},
               {"KIND", dtInteger, "LookupKeys=1,2,3\r\nLookupValues=Adult,Child,Newborn"},
               {"BLOOD", dtInteger, "LookupKeys=1,2,3,4,5,6,7,8,9,10,11,12\r\nLookupValues=a,b,c,d,e,f,g,h,i,j,k,l"},
               {"NOTE", dtString, ""},
               {"TITLE", dtLangString, ""}});
        // The insert further down names no columns, so the column order here must match its
        // values: key, NAME, WEIGHT, KIND, BLOOD, NOTE, TITLE.
        access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), WEIGHT float, "
                       "KIND int, BLOOD int, NOTE varchar(30), TITLE varchar(140))");
        access.ExecSQL("create table VISITS(VISITS_ID int not null primary key, NOTE varchar(30))");
        table("VISITS", "VISITS_ID", {{"VISITS_ID", dtInteger, ""}, {"NOTE", dtString, ""}});
        // The marker %1 stands twice in the text and one arg call fills both. For i = 1 the row is
        // 1, 'Patient 1', 70.5, KIND 1, BLOOD 2 and two nulls; later tests rely on these values
        // and on there being three rows.
        for (int i = 1; i <= 3; ++i)
            access.ExecSQL(
                QStringLiteral("insert into PATIENTS values (%1, 'Patient %1', 70.5, 1, 2, null, null)").arg(i));
        access.ExecSQL("insert into VISITS values (1, 'first')");
        // Read only after the metadata rows are in. A test that adds tables or fields later has to
        // call it again, as the linked table test does.
        access.LoadMetadata();
    }
    void TearDown() override
    {
        // The editors go first, while the settings nodes and the database access they refer to
        // still exist; the base class's TearDown comes last for the same reason.
        editors.clear();
        FinalizeAllConfig();
        ResetLightFormFileChecks();
        // Cleared for every test, so that one which called InstallDocking does not hand docking on
        // to the next.
        SetDockFactoryMaker(nullptr);
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        InsertRequestDebugInfoEnabled() = true;
        StandinAccessTest::TearDown();
    }
    // Writes the metadata rows only; the caller creates the real table and calls LoadMetadata.
    // Fields are numbered from 1 in list order, so NAME in PATIENTS gets ORD 2. Each field is
    // optional, visible and of size 30, the length that MultiLanguageEditsGetTheirButton expects.
    void table(const QString &name, const QString &keys, const QList<std::tuple<QString, int, QString>> &fields)
    {
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                      "values (%1, %2, '', 'T')")
                           .arg(SqlStr(name), SqlStr(keys)));
        int ord = 0;
        // All five values go into one arg call, which fills the markers in a single pass, so a
        // percent sign inside a CUSTOM text would not be taken for a marker.
        for (const auto &[field, type, custom] : fields)
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', 30, %5)")
                               .arg(SqlStr(name), SqlStr(field), QString::number(++ord), QString::number(type),
                                    SqlStr(custom)));
    }
    // An editor of Table made by the form factory (settings and docking as
    // a program makes them).
    template <class T>
    T *make(const QString &Table = QStringLiteral("PATIENTS"))
    {
        // The editor is handed to the editors list at once. The returned pointer is only borrowed
        // and is dead after editors.clear(), which some tests call halfway through.
        auto *e = CreateForm<T>();
        editors.emplace_back(e);
        TDBRequest *r = e->EditRequest;
        r->SetDBAccess(&access);
        // Builds a request for all columns of the table under the alias T, with that table marked
        // for updates. Nothing is opened here; the test calls OpenRecord once its controls are
        // bound.
        metafixture::AddFrom(r, Table, QStringLiteral("T"))->SetUpdates(true);
        metafixture::AddColumn(r, QStringLiteral("*"), QStringLiteral("T"));
        return e;
    }
    // Makes a control of class C on the editor's data source. Without a Parent it lands on the
    // record panel; the parent widget owns it in either case.
    template <class C>
    C *bound(TDBEditForm *e, const QString &Field, QWidget *Parent = nullptr)
    {
        auto *c = new C(Parent ? Parent : e->RecordPanel);
        c->SetDataSource(e->DS);
        c->SetDataField(Field);
        return c;
    }
    // A widget gets real keyboard focus only in an active window, so the key tests go through
    // here. The ASSERT leaves just this helper; the test that called it runs on with the failure
    // recorded.
    void showActive(QWidget *w)
    {
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // Docking switched on in the settings of editor class T.
    template <class T>
    void enableDocking()
    {
        // Called before make. The docking support is installed first, then a throwaway form of
        // class T is created only to reach that class's settings node and store the switch.
        InstallDocking();
        {
            std::unique_ptr<T> f(CreateForm<T>());
            f->SettingsNode->GetNodeByPath(QStringLiteral("Docking/Enable"))->SetAsBoolean(true);
            f->SettingsNode->Apply(false);
        }
        // The throwaway form is already destroyed by the inner block. Dropping the loaded
        // configuration afterwards makes the next editor start from the stored setting.
        FinalizeAllConfig();
        ResetLightFormFileChecks();
    }

    // Declared before editors, so it is destroyed after them and the folder outlives any editor
    // still in the list.
    test_support::FormsFolders forms;
    std::vector<std::unique_ptr<QWidget>> editors;
};

// Each row: a key in a mode with a kind of control focused, the button the
// editor clicks (or "close", or "" for none) and whether the control gets
// the key.
TEST_F(EditControls, KeyTable)
{
    struct Row {
        const char *name;
        // Key and modifiers are sent as one key click; the same key appears in several rows
        // because its effect depends on mode and focus, as with F4 in view mode, in edit mode and
        // with Alt.
        int key;
        Qt::KeyboardModifiers mods;
        TDataSetState mode;
        // "text", "check", "grid", "edited grid" (its row in edit) or
        // "editable grid" (not read-only, its row in edit)
        const char *focus;
        // Besides a button name this can be "close" (the editor is hidden), "post" (the grid's row
        // leaves the edit state) or "" (no watched button is clicked).
        const char *action;
        // Independent of action: Enter in a read-only grid both posts the row and reaches the
        // grid, while Ctrl+Insert outside a text does nothing and still does not reach the
        // control.
        bool delivered;
    };
    const Row rows[] = {
        {"F4 in view mode edits", Qt::Key_F4, Qt::NoModifier, dsBrowse, "check", "tbEdit", false},
        {"F4 in edit mode does nothing", Qt::Key_F4, Qt::NoModifier, dsEdit, "check", "", true},
        {"Ctrl+Enter saves in edit mode", Qt::Key_Return, Qt::ControlModifier, dsEdit, "text", "tbEdit", false},
        {"Ctrl+Enter saves a new record", Qt::Key_Return, Qt::ControlModifier, dsInsert, "text", "tbNewOK", false},
        {"Esc in view mode closes", Qt::Key_Escape, Qt::NoModifier, dsBrowse, "text", "close", false},
        {"Esc in edit mode cancels later", Qt::Key_Escape, Qt::NoModifier, dsEdit, "text", "tbCancel", false},
        {"Esc in insert mode cancels", Qt::Key_Escape, Qt::NoModifier, dsInsert, "check", "tbNewCancel", false},
        {"Esc reaches a grid editing its row", Qt::Key_Escape, Qt::NoModifier, dsEdit, "edited grid", "", true},
        {"Enter in a grid posts its row", Qt::Key_Return, Qt::NoModifier, dsEdit, "editable grid", "post", false},
        {"Enter in a read-only grid posts and goes on", Qt::Key_Return, Qt::NoModifier, dsEdit, "edited grid", "post",
         true},
        {"Ctrl+Insert in a text saves and starts anew", Qt::Key_Insert, Qt::ControlModifier, dsInsert, "text",
         "tbNew", false},
        {"Ctrl+Insert outside a text is swallowed", Qt::Key_Insert, Qt::ControlModifier, dsInsert, "check", "", false},
        {"Ctrl+Insert in a text in edit mode copies", Qt::Key_Insert, Qt::ControlModifier, dsEdit, "text", "", true},
        {"Shift+Insert outside a text is swallowed", Qt::Key_Insert, Qt::ShiftModifier, dsEdit, "check", "", false},
        {"Insert in a grid that cannot insert", Qt::Key_Insert, Qt::NoModifier, dsEdit, "grid", "", false},
        {"Ctrl+Right steps outside texts", Qt::Key_Right, Qt::ControlModifier, dsBrowse, "check", "tbNext", false},
        {"Ctrl+Right in a text moves the cursor", Qt::Key_Right, Qt::ControlModifier, dsEdit, "text", "", true},
        {"Alt+F4 closes through tbClose", Qt::Key_F4, Qt::AltModifier, dsBrowse, "check", "tbClose", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Every row gets a fresh editor, so a mode, a change or a closed window left by one key
        // cannot influence the next.
        auto *e = make<TPatientEditor>();
        auto *edit = bound<TDBEdit>(e, QStringLiteral("NAME"));
        edit->setGeometry(10, 10, 200, 24);
        auto *check = new QCheckBox(QStringLiteral("Plain"), e->RecordPanel);
        check->setGeometry(10, 40, 200, 24);
        // A grid over a detail of visits: read-only (no inserts); for one
        // row editing its row.
        auto *visits = new TDBCache(e);
        auto *vr = new TDBRequest(visits);
        vr->SetDBAccess(&access);
        metafixture::AddFrom(vr, QStringLiteral("VISITS"), QStringLiteral("V"))->SetUpdates(true);
        metafixture::AddColumn(vr, QStringLiteral("*"), QStringLiteral("V"));
        visits->SetRequest(vr);
        visits->CachedUpdates = true;
        visits->Open();
        auto *vs = new TDataSource(e);
        vs->SetDataSet(visits);
        auto *grid = new TPowerDBGrid(e->RecordPanel);
        grid->SetDataSource(vs);
        grid->setGeometry(10, 70, 300, 100);
        // A new record is opened with key 0, the others with record 2. Edit mode is not opened
        // directly: the record starts in view mode and is switched below.
        e->OpenRecord(row.mode == dsInsert ? dsInsert : dsBrowse, row.mode == dsInsert ? 0 : 2);
        // Edit mode is entered through the button's own handler, then NOTE is changed so that
        // saving and cancelling have a real pending change to work on.
        if (row.mode == dsEdit) {
            e->tbEditClick();
            e->CurrentCache()->Edit();
            e->FieldByName("NOTE")->SetAsString(QStringLiteral("changed"));
        }
        ASSERT_EQ(e->Mode(), row.mode);
        const QLatin1String focusKind(row.focus);
        grid->SetReadOnly(focusKind != QLatin1String("editable grid")); // after the mode, which sets it too
        // The row is put into edit through its dataset and not through the grid, because in the
        // "edited grid" case the grid itself is read-only.
        if (focusKind == QLatin1String("edited grid") || focusKind == QLatin1String("editable grid"))
            visits->Edit();
        // A disabled QAction does not emit triggered. Enabling both steps by hand keeps the
        // Ctrl+Right row independent of where record 2 stands among the records.
        e->tbPrior->setEnabled(true);
        e->tbNext->setEnabled(true);
        QStringList clicked;
        // tbEdit is left out on purpose of the list: its rows are judged by the change of mode
        // below. The buttons listed report their object names in the order they are clicked.
        for (TToolButton *b : {e->tbNew, e->tbNewOK, e->tbNewCancel, e->tbCancel, e->tbClose, e->tbNext})
            QObject::connect(b, &QAction::triggered, e, [&clicked, b] { clicked << b->objectName(); });
        showActive(e);
        QWidget *focus = QLatin1String(row.focus) == QLatin1String("text")    ? static_cast<QWidget *>(edit)
                         : QLatin1String(row.focus) == QLatin1String("check") ? static_cast<QWidget *>(check)
                                                                              : static_cast<QWidget *>(grid);
        focus->setFocus();
        // Waits for the focus to arrive, since a key sent earlier would be judged against the
        // wrong control.
        ASSERT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }));
        test_editcontrols_cpp::KeyCounter counter(row.key);
        focus->installEventFilter(&counter);
        const TDataSetState before = e->Mode();
        QTest::keyClick(focus, Qt::Key(row.key), row.mods);
        EXPECT_EQ(counter.Keys > 0, row.delivered);
        const QString action = QString::fromLatin1(row.action);
        // keyClick returns with the list still empty, and only the event loop run by qWaitFor
        // brings the click. Checking at once would miss it; checking only later would not show
        // that it is deferred.
        if (action == QLatin1String("tbCancel")) {
            EXPECT_TRUE(clicked.isEmpty()) << "Esc in edit mode clicks only after the key";
            EXPECT_TRUE(QTest::qWaitFor([&] { return !clicked.isEmpty(); }));
        }
        // Each kind of result has its own evidence: the detail's state for "post", the mode for
        // "tbEdit", visibility for "close", the list of clicks for the rest. For F4 the mode was
        // dsBrowse before the key and must differ after it; for Ctrl+Enter it was dsEdit.
        if (action == QLatin1String("post"))
            EXPECT_EQ(visits->State(), dsBrowse);
        else if (action == QLatin1String("tbEdit"))
            EXPECT_NE(e->Mode(), before);
        else if (action == QLatin1String("close"))
            EXPECT_FALSE(e->isVisible());
        else if (action.isEmpty())
            EXPECT_TRUE(clicked.isEmpty()) << clicked.join(u',').toStdString();
        else
            EXPECT_EQ(clicked.value(0), action);
        focus->removeEventFilter(&counter);
        e->tbCancel->setEnabled(false);
        e->tbNewCancel->setEnabled(false);
        e->hide();
        // The connections hold a reference to this row's clicked list, so the editor has to be
        // destroyed before the loop body ends and the list with it.
        editors.clear();
    }
}

TEST_F(EditControls, KeypadDecimalKeyTypesTheLocaleSeparator)
{
    // The separator is a process-wide setting, saved here and put back in the last line. A comma
    // is chosen because it differs from the point the key itself types, so a translated key can be
    // told from an untouched one.
    const QChar saved = FormatSettings().DecimalSeparator;
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    auto *e = make<TPatientEditor>();
    auto *weight = bound<TDBEdit>(e, QStringLiteral("WEIGHT"));
    weight->setGeometry(10, 10, 120, 24);
    auto *name = bound<TDBEdit>(e, QStringLiteral("NAME"));
    name->setGeometry(10, 40, 120, 24);
    // What the edits are given to type (watched behind the editor's hook,
    // which is installed when the record is bound).
    struct Typed : QObject {
        QString Text;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress)
                Text += static_cast<QKeyEvent *>(e)->text();
            return false;
        }
    } typedWeight, typedName;
    // The order matters: Qt calls the newest filter first. Installed before OpenRecord, the
    // watchers run after the editor's hook and see what it lets through; installed later, they
    // would see the keypad key before the hook had dealt with it.
    weight->installEventFilter(&typedWeight);
    name->installEventFilter(&typedName);
    e->OpenRecord(dsBrowse, 1);
    e->tbEditClick();
    showActive(e);
    // Both edits get the same four keys: 1, keypad point, 5, main point. The float edit is given 1
    // , 5 . and the string edit 1 . 5 . in turn. The watchers collect the text of the key events,
    // not the contents of the edits.
    for (QLineEdit *edit : {static_cast<QLineEdit *>(weight), static_cast<QLineEdit *>(name)}) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_1);
        QTest::keyClick(edit, Qt::Key_Period, Qt::KeypadModifier);
        QTest::keyClick(edit, Qt::Key_5);
        QTest::keyClick(edit, Qt::Key_Period);
    }
    EXPECT_EQ(typedWeight.Text, QStringLiteral("1,5.")) << "the main keyboard's point stays a point";
    EXPECT_EQ(typedName.Text, QStringLiteral("1.5.")) << "only float edits are hooked";
    FormatSettings().DecimalSeparator = saved;
}

// The walk over a form with each kind of control, in a group box, on a
// second tab page, in a scroll area and on a tool bar.
TEST_F(EditControls, ReadOnlyWalkOverEachControlKind)
{
    auto *e = make<TPatientEditor>();
    // The controls sit on a window of their own and take only the data source from the editor, so
    // the walk is tested by direct calls. As a local, the window is destroyed with its controls
    // before TearDown destroys the editor.
    QWidget form;
    auto *group = new QGroupBox(&form);
    auto *tabs = new QTabWidget(&form);
    tabs->addTab(new QWidget, QStringLiteral("One"));
    auto *page2 = new QWidget;
    // The first page added stays the current one, so the controls on this page are not showing;
    // the walk has to reach them all the same.
    tabs->addTab(page2, QStringLiteral("Two"));
    auto *edit = bound<TDBEdit>(e, QStringLiteral("NAME"), group);
    auto *memo = bound<TOrvDBMemo>(e, QStringLiteral("NOTE"), page2);
    auto *check = bound<TDBCheckBox>(e, QStringLiteral("KIND"), page2);
    auto *values = bound<TDBValuesComboBox>(e, QStringLiteral("KIND"), group);
    auto *combo = bound<TDBLookupComboBox>(e, QStringLiteral("KIND"), group);
    auto *ext = bound<TorvExtDBEdit>(e, QStringLiteral("NAME"), page2);
    auto *lookup = new TDBLookup(group);
    lookup->SetOptions(loOnlyNewRec);
    auto *plain = new QLineEdit(group);
    auto *plainCheck = new QCheckBox(page2);
    auto *bar = new QToolBar(&form);
    QAction *action = bar->addAction(QStringLiteral("Act"));
    e->OpenRecord(dsBrowse, 1);

    // The two flags that are false here and true in the next two calls bring in plain Qt controls
    // and tool bars. With both off only the data controls and the lookup are locked.
    ApplyReadOnly(&form, true, nullptr, false, {}, false);
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_TRUE(memo->ReadOnly());
    EXPECT_TRUE(check->ReadOnly());
    EXPECT_TRUE(ext->ReadOnly());
    // The two combo boxes are locked by being disabled, while the edits, the memo and the check
    // box stay enabled and become read-only.
    EXPECT_FALSE(values->isEnabled());
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_TRUE(lookup->Locked());
    EXPECT_EQ(test_editcontrols_cpp::base(edit), ReadOnlyControlColor());
    EXPECT_EQ(test_editcontrols_cpp::base(combo), ReadOnlyControlColor());
    EXPECT_EQ(test_editcontrols_cpp::base(ext->Edit()), ReadOnlyControlColor());
    EXPECT_FALSE(plain->isReadOnly()) << "plain controls only when asked";
    EXPECT_TRUE(action->isEnabled()) << "tool bars only when asked";

    // The list in braces names containers to leave out together with what they hold. The plain
    // edit is inside the group and stays writable although plain controls are now asked for; the
    // plain check box on the second page is disabled.
    ApplyReadOnly(&form, true, nullptr, true, {group}, true);
    EXPECT_TRUE(plainCheck->isEnabled() == false);
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(plain->isReadOnly()) << "an excluded group box is not walked";

    // The same walk undoes the lock, now with nothing excluded, so the group's controls are
    // released too and the plain edit takes the editable colour.
    ApplyReadOnly(&form, false, nullptr, true, {}, true);
    for (QObject *c : std::initializer_list<QObject *>{edit, memo, check, ext})
        EXPECT_FALSE(c->property("ReadOnly").toBool()) << c->metaObject()->className();
    EXPECT_TRUE(values->isEnabled() && combo->isEnabled() && plainCheck->isEnabled() && action->isEnabled());
    EXPECT_TRUE(lookup->Locked()) << "for new records only, and the last editor is in view mode";
    EXPECT_EQ(test_editcontrols_cpp::base(edit), EditableControlColor());
    EXPECT_EQ(test_editcontrols_cpp::base(plain), EditableControlColor());
}

// In view mode the data controls outside pTool take the read-only colour;
// a lookup for new records only is locked in edit mode and free in insert.
TEST_F(EditControls, ModesColourTheControlsAndLockNewRecordLookups)
{
    auto *e = make<TPatientEditor>();
    auto *edit = bound<TDBEdit>(e, QStringLiteral("NAME"));
    auto *outside = bound<TDBEdit>(e, QStringLiteral("NOTE"), e->pBody);
    auto *onTool = bound<TDBEdit>(e, QStringLiteral("NOTE"), e->pTool);
    auto *lookup = new TDBLookup(e->RecordPanel);
    lookup->SetOptions(loOnlyNewRec);
    // Read before the record is opened, while no mode has coloured anything yet; it is the
    // reference for showing that the control on pTool keeps its own colour.
    const QColor toolColour = test_editcontrols_cpp::base(onTool);
    e->OpenRecord(dsBrowse, 1);
    EXPECT_EQ(test_editcontrols_cpp::base(edit), ReadOnlyControlColor());
    EXPECT_EQ(test_editcontrols_cpp::base(outside), ReadOnlyControlColor());
    EXPECT_EQ(test_editcontrols_cpp::base(onTool), toolColour);
    EXPECT_TRUE(lookup->Locked());
    e->tbEditClick();
    EXPECT_EQ(test_editcontrols_cpp::base(edit), EditableControlColor());
    EXPECT_EQ(test_editcontrols_cpp::base(outside), EditableControlColor());
    EXPECT_TRUE(lookup->Locked()) << "new records only";
    // The edit is cancelled and the editor goes back to view mode first, so that insert mode is
    // entered from a clean state and only the mode can have unlocked the lookup.
    e->CancelChanges();
    e->SetMode(dsBrowse);
    e->SetMode(dsInsert);
    EXPECT_FALSE(lookup->Locked());
}

TEST_F(EditControls, LookupCombosDropDownOneRowMoreThanTheirListAtMostTen)
{
    // The height is the list's count plus one, capped at ten: 0 gives 1, 3 gives 4, 9 gives
    // exactly 10, and 12 would give 13 but stays at 10.
    for (const auto &[count, rows] : {std::pair{0, 1}, {3, 4}, {9, 10}, {12, 10}})
        EXPECT_EQ(LookupDropDownRows(count), rows) << count;
    auto *e = make<TPatientEditor>();
    auto *kind = bound<TDBLookupComboBox>(e, QStringLiteral("KIND"));
    auto *blood = bound<TDBLookupComboBox>(e, QStringLiteral("BLOOD"));
    auto *name = bound<TDBLookupComboBox>(e, QStringLiteral("NAME"));
    e->OpenRecord(dsBrowse, 1);
    ASSERT_TRUE(kind->ListSource());
    EXPECT_EQ(kind->count(), 3);
    EXPECT_EQ(kind->DropDownRows(), 4);
    // Row 1 has KIND 1, the first of the LookupKeys, which pairs with the first of the
    // LookupValues.
    EXPECT_EQ(kind->currentText(), QStringLiteral("Adult"));
    EXPECT_EQ(blood->count(), 12);
    EXPECT_EQ(blood->DropDownRows(), 10);
    EXPECT_EQ(name->ListSource(), nullptr) << "no value list and no link";

    // Choosing a value writes the key; Delete clears it in edit mode.
    e->tbEditClick();
    showActive(e);
    kind->setFocus();
    kind->setCurrentIndex(2);
    // QComboBox emits activated for a user's choice, not for setCurrentIndex, so the signal is
    // sent by hand. Index 2 is the third entry, whose key is 3, and that key is what must reach
    // the field.
    Q_EMIT kind->activated(2);
    EXPECT_EQ(e->FieldByName("KIND")->AsInteger(), 3);
    QTest::keyClick(kind, Qt::Key_Delete);
    EXPECT_TRUE(e->FieldByName("KIND")->IsNull());
    EXPECT_TRUE(e->tbCancel->isEnabled());
    // A combo with its own key handler gets Delete instead.
    int own = 0;
    // The handler is taken off the combo while it runs, so a key handled inside it could not call
    // it again, and is put back afterwards. It runs once, and BLOOD keeps the 2 it got in SetUp
    // because the combo's own clearing is skipped.
    blood->OnKeyDown = [&own, blood](QObject *, int &, Qt::KeyboardModifiers) {
        ++own;
        EXPECT_FALSE(blood->OnKeyDown) << "detached while it runs";
    };
    blood->setFocus();
    QTest::keyClick(blood, Qt::Key_Delete);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(e->FieldByName("BLOOD")->AsInteger(), 2);
    EXPECT_TRUE(blood->OnKeyDown);
}

TEST_F(EditControls, DockingAddsTenPixelsAndTheStickerDocksOnEverySide)
{
    enableDocking<TPatientEditor>();
    auto *e = make<TPatientEditor>();
    // 513 is the height without docking and 10 is what docking adds, so the editor is 523 high
    // straight after being made.
    EXPECT_EQ(e->height(), 513 + 10);
    TFormDockFactory *f = DockFactoryOf(e);
    ASSERT_TRUE(f && f->ClassesRegistered);
    ASSERT_TRUE(f->FindWrapper(e->pRecord)) << "the record panel is dockable";
    // A dockable window is looked up by class name and identifier together. The editor has
    // registered this one itself; the panel does not exist until GetOrCreateForm is called.
    TDockClassInfo *info = f->FindClassInfo(QStringLiteral("TDBEditStickerForm"), QStringLiteral("Default"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Caption, QStringLiteral("Additional fields"));
    EXPECT_EQ(info->ImageIndex, 0);
    e->OpenRecord(dsBrowse, 1);
    showActive(e);

    auto *sticker = dynamic_cast<TDBEditStickerForm *>(info->GetOrCreateForm(false));
    ASSERT_TRUE(sticker);
    EXPECT_EQ(e->Stickers(), QList<TDBEditStickerForm *>{sticker});
    // The panel goes straight from one side to the next without being undocked, with the pending
    // events handled before each check. It ends at the bottom, so the right side found after the
    // restart cannot be a leftover of this loop.
    for (TDockAlign side : {alLeft, alTop, alRight, alBottom}) {
        sticker->ManualDock(f->SideHost(side), side);
        QApplication::processEvents();
        EXPECT_TRUE(f->Sticky(side)->isAncestorOf(sticker)) << AlignName(side).toStdString();
        EXPECT_TRUE(sticker->isVisibleTo(e));
    }
    // The title follows the setting; empty hides the bar.
    EXPECT_TRUE(sticker->TitleLabel->isVisibleTo(sticker));
    EXPECT_EQ(sticker->TitleLabel->text(), QStringLiteral("Title of panel of additional fields"));
    // The title is changed through the editor's own settings node, and the open panel has to
    // follow each Apply without being made again.
    TCfgNode *title = e->SettingsNode->GetNodeByPath(QStringLiteral("Docking/StickerTitle"));
    title->SetAsString(QString());
    title->Apply(false);
    EXPECT_FALSE(sticker->TitleLabel->isVisibleTo(sticker));
    title->SetAsString(QStringLiteral("Allergies"));
    title->Apply(false);
    EXPECT_EQ(sticker->TitleLabel->text(), QStringLiteral("Allergies"));
    EXPECT_TRUE(sticker->TitleLabel->isVisibleTo(sticker));

    // Hidden with the record title check box; the panel follows the mode.
    e->cbShowTitle->setChecked(false);
    EXPECT_FALSE(f->FindWrapper(e->pRecord)->isVisibleTo(e));
    e->cbShowTitle->setChecked(true);
    EXPECT_TRUE(f->FindWrapper(e->pRecord)->isVisibleTo(e));
    EXPECT_TRUE(sticker->Designer->ReadOnly());
    e->tbEditClick();
    EXPECT_FALSE(sticker->Designer->ReadOnly());
    EXPECT_EQ(sticker->Designer->Cache(), e->CurrentCache());

    // Closed and made again, the editor finds its panel where it was.
    sticker->ManualDock(f->SideHost(alRight), alRight);
    e->CancelChanges();
    e->SetMode(dsBrowse);
    e->hide();
    editors.clear();
    FinalizeAllConfig();
    ResetLightFormFileChecks();
    auto *again = make<TPatientEditor>();
    // The panel is already there before any record is opened, so making the editor restores it.
    // Its cache is checked only after OpenRecord, which gives the panel the new editor's data.
    const QList<TDBEditStickerForm *> restored = again->Stickers();
    ASSERT_EQ(restored.size(), 1);
    EXPECT_TRUE(DockFactoryOf(again)->Sticky(alRight)->isAncestorOf(restored[0]));
    again->OpenRecord(dsBrowse, 2);
    EXPECT_EQ(restored[0]->Designer->Cache(), again->CurrentCache());
    EXPECT_EQ(restored[0]->TitleLabel->text(), QStringLiteral("Allergies"));
}

TEST_F(EditControls, StickerLayoutIsKeptPerEditorClass)
{
    enableDocking<TPatientEditor>();
    enableDocking<TVisitEditor>();
    // Opens record 1, which SetUp inserts in both tables, and makes the panel on demand. The
    // result is null if the form made is of another class.
    auto open = [this](TDBEditForm *e) {
        e->OpenRecord(dsBrowse, 1);
        TDockClassInfo *info =
            DockFactoryOf(e)->FindClassInfo(QStringLiteral("TDBEditStickerForm"), QStringLiteral("Default"));
        return dynamic_cast<TDBEditStickerForm *>(info->GetOrCreateForm(false));
    };
    TDBEditStickerForm *first = open(make<TPatientEditor>());
    ASSERT_TRUE(first);
    const QString file = TDBEditStickerForm::LayoutFolder() + QStringLiteral("TPatientEditor.fields");
    // Both sides are turned into absolute paths, so a different spelling of the same path does not
    // fail the check.
    EXPECT_EQ(QFileInfo(first->Designer->ConfigFile()).absoluteFilePath(), QFileInfo(file).absoluteFilePath());
    // Stops the test if there is no configuration, since entry 0 is used in the next step.
    ASSERT_GT(first->Designer->Configs().Count(), 0);
    // WEIGHT exists in PATIENTS and not in VISITS, so its presence in the shown fields tells whose
    // layout was read. The layout has to be saved before the second editor opens its panel.
    first->Designer->Configs().GetRoles(0)->Layout.Assign(QStringList{QStringLiteral("WEIGHT:")});
    first->Designer->SaveConfigurations();

    TDBEditStickerForm *second = open(make<TPatientEditor>());
    EXPECT_TRUE(second->Designer->ShownFields().join(u',').contains(QStringLiteral("WEIGHT")))
        << "the same class reads the same file";
    TDBEditStickerForm *other = open(make<TVisitEditor>(QStringLiteral("VISITS")));
    EXPECT_FALSE(other->Designer->ShownFields().join(u',').contains(QStringLiteral("WEIGHT")));
    // The test saves nothing for TVisitEditor, so this file must come from opening its panel.
    EXPECT_TRUE(QFileInfo(TDBEditStickerForm::LayoutFolder() + QStringLiteral("TVisitEditor.fields")).isFile());
}

TEST_F(EditControls, StickerSetupItemAndOwnerCheck)
{
    enableDocking<TPatientEditor>();
    auto *e = make<TPatientEditor>();
    e->OpenRecord(dsBrowse, 1);
    // A copy of the process-wide check, put back once the menu has been tested, so that later
    // tests do not run with one of the lambdas below.
    const auto saved = StickerSetupCheck();
    // The item is brought up to date when the menu is about to show. Sending that signal does this
    // without opening a popup, so each expectation has to go through this lambda to see the
    // current state.
    auto setupItem = [e] {
        Q_EMIT e->CaptionButtonMenu->aboutToShow();
        return e->SetupStickerMenuItem;
    };
    // The item needs both a panel and a check that agrees. The three steps are: agreed without a
    // panel, disabled; agreed with a panel, enabled; refused with a panel, disabled.
    StickerSetupCheck() = [] { return true; };
    EXPECT_FALSE(setupItem()->isEnabled()) << "no panel yet";
    DockFactoryOf(e)
        ->FindClassInfo(QStringLiteral("TDBEditStickerForm"), QStringLiteral("Default"))
        ->GetOrCreateForm(false);
    EXPECT_TRUE(setupItem()->isEnabled());
    EXPECT_EQ(setupItem()->text(), QStringLiteral("Setup additional fields..."));
    StickerSetupCheck() = [] { return false; };
    EXPECT_FALSE(setupItem()->isEnabled()) << "refused by the check";
    StickerSetupCheck() = saved;
    // The menu has been prepared four times by now, and the item must not have been added again
    // each time.
    EXPECT_EQ(e->CaptionButtonMenu->actions().count(e->EditExprsMenuItem), 1);

    // Outside a record editor no panel is made.
    InstallDocking();
    std::unique_ptr<TOrvLightForm> plain(CreateForm<TOrvLightForm>());
    TFormDockFactory *f = DockFactoryOf(plain.get());
    ASSERT_TRUE(f);
    // Registered by hand, because this form is no record editor; that lets the test reach the
    // refusal when the panel is created.
    TDockClassInfo *info = TDBEditStickerForm::Register(f, QStringLiteral("Default"), QStringLiteral("Sticker"));
    try {
        info->GetOrCreateForm(false);
        FAIL() << "made outside an editor";
    } catch (const EOrvException &ex) {
        EXPECT_EQ(ex.Message(),
                  QStringLiteral("DBEditStickerForm can't be created in the DockFactory with no a TDBEditForm owner"));
    }
    // The refused creation must leave no half-made window behind in the factory.
    EXPECT_EQ(f->GetWindowCount(), 0);
}

// Without a value list, a combo of the record's own data source lists the
// rows of the table its field links to.
TEST_F(EditControls, LookupCombosOfALinkListTheLinkedTable)
{
    access.ExecSQL("create table CITIES(CITIES_ID int not null primary key, NAME varchar(30))");
    // These tables are added after SetUp has loaded the metadata, hence the second LoadMetadata
    // below, before the editor is made.
    table("CITIES", "CITIES_ID", {{"CITIES_ID", dtInteger, ""}, {"NAME", dtString, ""}});
    access.ExecSQL("insert into CITIES values (1, 'Lund'), (2, 'Visby')");
    access.ExecSQL("alter table PATIENTS add CITIES_ID int");
    // Written directly because the table helper would add a second METATABLE row for PATIENTS and
    // number the field from 1 again.
    access.ExecSQL("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, CUSTOM) "
                   "values ('PATIENTS', 'CITIES_ID', 9, 1, 'F', 'T', 4, '')");
    // The link runs from the parent CITIES to the child PATIENTS over a column of the same name on
    // both sides; it is what gives the combo its list in place of LookupValues.
    access.ExecSQL("insert into TABLELINK(PARENT, CHILD, KEY_FIELDS, REF_FIELDS, DEL_ACT, CUSTOM, KIND) "
                   "values ('CITIES', 'PATIENTS', 'CITIES_ID', 'CITIES_ID', 'N', '', 'L')");
    access.ExecSQL("update PATIENTS set CITIES_ID = 2 where PATIENTS_ID = 1");
    access.LoadMetadata();
    auto *e = make<TPatientEditor>();
    auto *city = bound<TDBLookupComboBox>(e, QStringLiteral("CITIES_ID"));
    // Makes the combo show city names while the field holds the key. Record 1 was set to city 2,
    // so the text is Visby, and two cities give a drop-down of three rows.
    city->SetListField(QStringLiteral("NAME"));
    e->OpenRecord(dsBrowse, 1);
    ASSERT_TRUE(city->ListSource());
    EXPECT_EQ(city->KeyField(), QStringLiteral("CITIES_ID"));
    EXPECT_EQ(city->count(), 2);
    EXPECT_EQ(city->DropDownRows(), 3);
    EXPECT_EQ(city->currentText(), QStringLiteral("Visby"));
}

// Printing a new record asks first and saves it; No keeps it unsaved.
TEST_F(EditControls, PrintingANewRecordAsksAndSavesFirst)
{
    auto dialog = std::make_shared<test_support::RecordingDialog>();
    TOrvAppComponentFactory::Instance().SetDialog(dialog);
    // Puts the real components back however the test ends. The guard needs a name to live until
    // the end of the test.
    const auto restore = OnScopeExit([] { TOrvAppComponentFactory::Instance().Reset(); });
    auto *e = make<TPatientEditor>();
    e->OpenRecord(dsBrowse, 1);
    EXPECT_TRUE(e->ConfirmPrintSave());
    EXPECT_TRUE(dialog->messages.isEmpty()) << "only a new record asks";
    e->SetMode(dsInsert);
    e->FieldByName("PATIENTS_ID")->SetAsInteger(50);
    e->FieldByName("NAME")->SetAsString(QStringLiteral("New patient"));
    dialog->yes = false;
    bool handled = false;
    // Calls the viewer's run handler as a print would. With the answer No, handled comes back
    // true, which stops the print, and the count stays at the three rows from SetUp.
    e->DBEditReportViewer->OnRun(e->DBEditReportViewer, 0, handled);
    EXPECT_TRUE(handled) << "the print does not run";
    EXPECT_EQ(dialog->messages.value(0), QStringLiteral("Перед печатью изменения будут сохранены. Продолжить?"));
    EXPECT_EQ(access.SelectValue("select count(*) from PATIENTS").toInt(), 3);
    // With the answer Yes the same question returns true, and the record must by then be in the
    // database, where it is looked for by its name.
    dialog->yes = true;
    EXPECT_TRUE(e->ConfirmPrintSave());
    EXPECT_EQ(access.SelectValue("select count(*) from PATIENTS where NAME = 'New patient'").toInt(), 1);
}

// A hidden or disabled editor hands RestoreAndShow to its newest shown
// child editor (searched through the children's children).
TEST_F(EditControls, RestoreAndShowGoesToTheNewestActiveChildEditor)
{
    auto *parent = make<TPatientEditor>();
    auto *older = make<TPatientEditor>();
    auto *newer = make<TPatientEditor>();
    auto *grandchild = make<TPatientEditor>();
    // The order of the list is the order of age: the last one added is the newest. The grandchild
    // is known only to newer, so it can be found only by descending.
    parent->ChildEditors << older << newer;
    newer->ChildEditors << grandchild;
    older->show();
    newer->show();
    EXPECT_EQ(TDBEditForm::FindActiveEditor(parent->ChildEditors), newer);
    // Once shown, the grandchild is preferred to newer, though both are visible: the deeper editor
    // wins.
    grandchild->show();
    EXPECT_EQ(TDBEditForm::FindActiveEditor(parent->ChildEditors), grandchild);
    // A disabled editor is passed over just as a hidden one is, so with the grandchild disabled
    // and newer hidden the search falls back to older.
    grandchild->setEnabled(false);
    newer->hide();
    EXPECT_EQ(TDBEditForm::FindActiveEditor(parent->ChildEditors), older);
    // With older hidden too, no candidate is left. The parent is disabled, which would send the
    // call to a child, so this is the case where it has to show itself.
    older->hide();
    parent->setEnabled(false);
    parent->RestoreAndShow();
    EXPECT_FALSE(older->isVisible());
    EXPECT_TRUE(parent->isVisible()) << "no child to go to: the editor itself";
}

// Edits of multi-language fields get the field's length and the
// translation button once, when the record is first opened.
TEST_F(EditControls, MultiLanguageEditsGetTheirButton)
{
    auto *e = make<TPatientEditor>();
    auto *title = bound<TDBEdit>(e, QStringLiteral("TITLE"));
    auto *name = bound<TDBEdit>(e, QStringLiteral("NAME"));
    e->OpenRecord(dsBrowse, 1);
    e->tbEditClick();
    const QList<TRunLangEditButton *> buttons = e->findChildren<TRunLangEditButton *>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->Edit(), title);
    // 30 is the FSIZE written by the table helper; the database column is 140 wide, so the limit
    // does not come from there.
    EXPECT_EQ(title->maxLength(), 30) << "the field's size in the metadata";
    // Calling the set-up again must find the button already in place and add no second one.
    e->SetupLangEdits();
    EXPECT_EQ(e->findChildren<TRunLangEditButton *>().size(), 1) << "one button an edit";
    // The edit of an ordinary string field carries no LangButton property.
    EXPECT_FALSE(name->property("LangButton").isValid());
}
