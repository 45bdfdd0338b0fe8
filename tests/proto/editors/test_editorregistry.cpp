// Opening records by table name: the registry and its one-shot override,
// the main form's class and rights answers, the modes an id stands for,
// editors opened from a list or standalone (shown modally, and a window
// freed during its modal loop), and when an editor may show the list's own
// cache.
#include "orv_lib/proto/ui/editors/editorregistry.h"

#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/blocks.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/lookup/lookupeditorhooks.h"

#include "tests/dbkernel/meta_fixture.h"
#include "tests/proto/lists/quiet_main_form.h"
#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace test_editorregistry_cpp {

// Where the editor constructors find the database. OpenRecordEditor creates the editors itself and
// is given no access, so SetUp stores the fixture's access here before a test opens anything, and
// TearDown sets it back to null. The reference return lets both assign through the call.
TDBAccess *&testAccess()
{
    static TDBAccess *a = nullptr;
    return a;
}

// Number of patient editors alive now. TPatientEditor's constructor raises it and its destructor
// lowers it, and TOtherPatientEditor counts through its base; TVisitEditor is not counted. Tests
// compare the value before and after a failed opening to prove that the half-opened editor was
// freed.
int &liveEditors()
{
    static int n = 0;
    return n;
}

// An editor of patients as a program registers it.
class TPatientEditor : public TDBEditForm
{
    ORV_COMPONENT_CLASS(TPatientEditor, TDBEditForm)
public:
    // The one control is bound to NAME through the editor's own data source. That binding decides
    // whether the editor can work in a list's cache: a list that does not load NAME cannot feed
    // this control.
    explicit TPatientEditor(QWidget *Owner = nullptr) : TDBEditForm(Owner)
    {
        ++liveEditors();
        EditRequest->SetDBAccess(testAccess());
        Name = new TDBEdit(RecordPanel);
        Name->SetDataSource(DS);
        Name->SetDataField(QStringLiteral("NAME"));
    }
    ~TPatientEditor() override { --liveEditors(); }
    void LoadFormulas() override {}
    TDBEdit *Name;
};

// Another class for the same table, chosen by the override or the main
// form.
class TOtherPatientEditor : public TPatientEditor
{
    ORV_COMPONENT_CLASS(TOtherPatientEditor, TPatientEditor)
public:
    // Adds no behaviour. Tests tell it from its base by class info or by dynamic_cast, and a
    // TPatientEditor pointer alone does not show which of the two was created.
    explicit TOtherPatientEditor(QWidget *Owner = nullptr) : TPatientEditor(Owner) {}
};

// A visit's editor: no controls of its own.
class TVisitEditor : public TDBEditForm
{
    ORV_COMPONENT_CLASS(TVisitEditor, TDBEditForm)
public:
    // Both lookups are bound to reference fields of the visit, and each searches the table its
    // field points to. Tests read Locked() on them to see whether a value taken from the master
    // record was fixed.
    explicit TVisitEditor(QWidget *Owner = nullptr) : TDBEditForm(Owner)
    {
        EditRequest->SetDBAccess(testAccess());
        Patient = new TDBLookup(RecordPanel);
        Patient->SetAccess(testAccess());
        Patient->SetSearchTable(QStringLiteral("PATIENTS"));
        Patient->SetDataSource(DS);
        Patient->SetDataField(QStringLiteral("PATIENTS_ID"));
        Doctor = new TDBLookup(RecordPanel);
        Doctor->SetAccess(testAccess());
        Doctor->SetSearchTable(QStringLiteral("DOCTORS"));
        Doctor->SetDataSource(DS);
        Doctor->SetDataField(QStringLiteral("DOCTORS_ID"));
    }
    void LoadFormulas() override {}
    TDBLookup *Patient;
    TDBLookup *Doctor;
};

// A document list a lookup control opened to pick records.
class TChooserList : public TDBListForm
{
    ORV_COMPONENT_CLASS(TChooserList, TDBListForm)
public:
    explicit TChooserList(QWidget *Owner = nullptr) : TDBListForm(Owner) {}
    // The single difference from a plain list form. Passing this class to openList shows how an
    // opening changes when the calling list is itself a chooser.
    bool IsLookupChooser() const override { return true; }
};

// Gives each test four patients, their metadata and a main form that answers for lists. Much of
// what SetUp touches is process-wide state, so whatever a test or SetUp installs there has to be
// undone in TearDown or it reaches the next test.
class EditorRegistry : public kernel_db::StandinAccessTest
{
protected:
    EditorRegistry() : StandinAccessTest(QStringLiteral("editorregistry")) {}
    static void SetUpTestSuite()
    {
        // Runs once for the suite, while the registry lives as long as the process. A second
        // registration of a table throws, so the checks below keep a repeated run of the suite in
        // one process working. DOCTORS gets no editor on purpose: tests use it as the unregistered
        // table.
        RegisterFormClass<TPatientEditor>();
        RegisterFormClass<TOtherPatientEditor>();
        RegisterFormClass<TVisitEditor>();
        InstallEditorRegistry();
        if (!IsTableEditorRegistered(QStringLiteral("PATIENTS")))
            RegisterTableEditor(TPatientEditor::ClassInfo(), QStringLiteral("PATIENTS"));
        if (!IsTableEditorRegistered(QStringLiteral("VISITS")))
            RegisterTableEditor(TVisitEditor::ClassInfo(), QStringLiteral("VISITS"));
    }
    void SetUp() override
    {
        // The base set-up comes first because everything below works on the access it provides.
        StandinAccessTest::SetUp();
        testAccess() = &access;
        // The program file name and the user profile are pointed into the fixture's own folder.
        // Both settings are process-wide, and TearDown empties them again.
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        RegisterGridOperatorModule();
        SetListMainForm(&main);
        InsertRequestDebugInfoEnabled() = false;
        // Metadata is written as plain rows and takes effect with the LoadMetadata call further
        // down. A test that adds rows later, such as table links, has to load the metadata again.
        access.ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                       "values ('PATIENTS', 'PATIENTS_ID', '', 'T')");
        access.ExecSQL("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, CUSTOM) "
                       "values ('PATIENTS', 'PATIENTS_ID', 1, " + QString::number(dtInteger) + ", 'F', 'T', 30, '')");
        access.ExecSQL("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, CUSTOM) "
                       "values ('PATIENTS', 'NAME', 2, " + QString::number(dtString) + ", 'F', 'T', 30, '')");
        access.ExecSQL("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, CUSTOM) "
                       "values ('PATIENTS', 'DOCTORS_ID', 3, " + QString::number(dtInteger) + ", 'F', 'T', 30, '')");
        access.ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                       "values ('DOCTORS', 'DOCTORS_ID', '', 'T')");
        access.ExecSQL("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, CUSTOM) "
                       "values ('DOCTORS', 'DOCTORS_ID', 1, " + QString::number(dtInteger) + ", 'F', 'T', 30, '')");
        access.ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                       "values ('VISITS', 'VISITS_ID', '', 'T')");
        int ord = 0;
        // The counter is raised before use, so the three fields get ORD 1, 2 and 3. All of them
        // are integers.
        for (const char *f : {"VISITS_ID", "PATIENTS_ID", "DOCTORS_ID"})
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values ('VISITS', '%1', %2, %3, 'F', 'T', 30, '')")
                               .arg(QLatin1String(f), QString::number(++ord), QString::number(dtInteger)));
        access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), DOCTORS_ID int)");
        access.ExecSQL("create table VISITS(VISITS_ID int not null primary key, PATIENTS_ID int, DOCTORS_ID int)");
        // DOCTORS stays without rows. The tests need its metadata and its key as a reference
        // target, not a doctor's record.
        access.ExecSQL("create table DOCTORS(DOCTORS_ID int not null primary key)");
        // One arg call fills both %1 markers, so key 3 goes with the name 'Patient 3'. DOCTORS_ID
        // is left out and is therefore null until a test sets it.
        for (int i = 1; i <= 4; ++i)
            access.ExecSQL(
                QStringLiteral("insert into PATIENTS(PATIENTS_ID, NAME) values (%1, 'Patient %1')").arg(i));
        access.LoadMetadata();
        DMBlocks()->Access = &access;
        LockableTables().clear();
    }
    void TearDown() override
    {
        // Standalone editors the tests left open.
        QList<QPointer<QWidget>> left;
        // Only editors without a parent are collected, since those opened from a list are freed
        // with it below. They are gathered first and deleted afterwards through QPointer: if
        // deleting one window destroys another, its pointer turns null and the delete does
        // nothing.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (dynamic_cast<TDBEditForm *>(w) && !w->parent())
                left << w;
        for (const QPointer<QWidget> &w : left)
            delete w.data();
        // The list goes while the access and the main form are still set, because its request
        // holds a pointer to the access.
        list.reset();
        // Tests install lambdas that capture their local variables by reference, so the hooks must
        // not stay set once the test is over.
        RecordEditorMainHooks() = TRecordEditorMainHooks();
        SetPendingEditorClass(nullptr);
        SetListMainForm(nullptr);
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        DMBlocks()->Access = nullptr;
        InsertRequestDebugInfoEnabled() = true;
        testAccess() = nullptr;
        // The base tear-down is last, after the objects and globals that refer to its access have
        // been dealt with.
        StandinAccessTest::TearDown();
    }
    // A list of the patients loading Columns.
    template <class TList = TDBListForm>
    TDBListForm *openList(const QString &columns = QStringLiteral("*"))
    {
        // The columns are captured by value, so the factory does not depend on the caller's
        // argument staying alive. The request and the cache are given the data module as owner,
        // and the module is given the list form.
        auto factory = [this, columns](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            auto *r = new TDBRequest(m);
            r->SetDBAccess(&access);
            metafixture::AddFrom(r, QStringLiteral("PATIENTS"), QStringLiteral("T"))->SetUpdates(true);
            // With the default "*" this adds a single column entry for all fields; with
            // "PATIENTS_ID" the list loads the key alone, which is how a test makes NAME
            // unavailable in the list's cache.
            for (const QString &c : columns.split(QLatin1Char(',')))
                metafixture::AddColumn(r, c, QStringLiteral("T"));
            r->Order().Add()->SetText(QStringLiteral("PATIENTS_ID"));
            r->ParentPacketRecords = false;
            r->PacketRecords = -1;
            auto *c = new TDBCache(m);
            c->SetRequest(r);
            return m;
        };
        // The new list is built before reset frees the one held so far. The fixture keeps
        // ownership, and the returned pointer must not be deleted.
        list.reset(TDBListForm::CreateListOf<TList>(nullptr, factory, false, false, false, QStringLiteral("Patients"),
                                                    QStringLiteral("Patients")));
        return list.get();
    }

    // A cache of one table's rows in key order.
    TDBCache *cacheOf(QObject *owner, const QString &table)
    {
        // The order field is derived from the table name, so VISITS is sorted by VISITS_ID. This
        // works only for tables whose key follows that pattern. The cache is returned without
        // being opened here, so a caller can still set its master first.
        auto *r = new TDBRequest(owner);
        r->SetDBAccess(&access);
        metafixture::AddFrom(r, table, QStringLiteral("T"))->SetUpdates(true);
        metafixture::AddColumn(r, QStringLiteral("*"), QStringLiteral("T"));
        r->Order().Add()->SetText(table + QStringLiteral("_ID"));
        r->ParentPacketRecords = false;
        r->PacketRecords = -1;
        auto *c = new TDBCache(owner);
        c->SetRequest(r);
        return c;
    }

    test_support::FormsFolders forms;
    list_fixture::TQuietMainForm main;
    // Held by the fixture rather than by the test, so that a test leaving early on a failed ASSERT
    // still has its list freed in TearDown, together with the editors the list owns.
    std::unique_ptr<TDBListForm> list;
};

TEST_F(EditorRegistry, ATableIsRegisteredOnceAndFoundWithoutRegardToCase)
{
    // A registry of its own, so that the duplicate registration tried here cannot disturb the
    // process-wide one the other tests rely on.
    TTableRegItems registry;
    registry.Register(QStringLiteral("RM_SERVERS"), TPatientEditor::ClassInfo());
    EXPECT_EQ(registry.FindClass(QStringLiteral("rm_servers")), TPatientEditor::ClassInfo());
    // An empty name and an unknown name both give null. Neither is an error at this level;
    // FindTableEditorClass is the one that throws.
    EXPECT_EQ(registry.FindClass(QString()), nullptr);
    EXPECT_EQ(registry.FindClass(QStringLiteral("RM_OTHER")), nullptr);
    // A second registration names the table and keeps the first class.
    try {
        registry.Register(QStringLiteral("Rm_Servers"), TOtherPatientEditor::ClassInfo());
        FAIL() << "registered twice";
    } catch (const Exception &e) {
        // The message carries the spelling of the second call, 'Rm_Servers', not the one stored
        // first. The match that caused the error ignores case.
        EXPECT_EQ(e.Message(), QStringLiteral("Error: attemp to registry table 'Rm_Servers' twice."));
    }
    EXPECT_EQ(registry.Count(), 1);
    EXPECT_EQ(registry.FindClass(QStringLiteral("RM_SERVERS")), TPatientEditor::ClassInfo());

    // The process-wide registry answers the document data modules and the
    // lookups of the report parameter forms.
    EXPECT_TRUE(DBDataEditorHooks().IsEditorRegistered(QStringLiteral("patients")));
    // DOCTORS has metadata and a table in the database, so this shows that only a registration
    // counts as having an editor.
    EXPECT_FALSE(DBDataEditorHooks().IsEditorRegistered(QStringLiteral("DOCTORS")));
    EXPECT_TRUE(LookupTableHasEditor(QStringLiteral("patients")));
    EXPECT_FALSE(LookupTableHasEditor(QStringLiteral("DOCTORS")));
}

TEST_F(EditorRegistry, TheOverrideIsUsedOnceThenTheMainFormThenTheRegistry)
{
    SetPendingEditorClass(TOtherPatientEditor::ClassInfo());
    // This call and the next are identical but give different classes: finding the class also
    // clears the override, so the second call falls through to the registry.
    EXPECT_EQ(FindTableEditorClass(QStringLiteral("PATIENTS")), TOtherPatientEditor::ClassInfo());
    EXPECT_EQ(FindTableEditorClass(QStringLiteral("PATIENTS")), TPatientEditor::ClassInfo());

    QObject context;
    QObject *asked = nullptr;
    // Returning null means the main form has no answer for the table, and the registry is asked
    // next. The context object is passed on unchanged, which lets a program choose the class by
    // where the record is opened from.
    RecordEditorMainHooks().GetEditorClassFor = [&](const QString &table, QObject *ctx) -> TOrvClass {
        asked = ctx;
        return table == QStringLiteral("PATIENTS") ? TOtherPatientEditor::ClassInfo() : nullptr;
    };
    EXPECT_EQ(FindTableEditorClass(QStringLiteral("PATIENTS"), &context), TOtherPatientEditor::ClassInfo());
    EXPECT_EQ(asked, &context);
    EXPECT_EQ(DBDataEditorHooks().EditorClassFor(QStringLiteral("PATIENTS")), TOtherPatientEditor::ClassInfo());
    try {
        // The main form's hook answers null for DOCTORS and the registry has no entry either, so
        // no source is left and the search throws instead of returning null.
        FindTableEditorClass(QStringLiteral("DOCTORS"));
        FAIL() << "found an editor for an unregistered table";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot open record: editor for table 'DOCTORS' was not registered."));
    }
    // The opened editor is of the chosen class.
    SetPendingEditorClass(nullptr);
    // The hook has to go before the openings below. It names the same class as the override, so
    // with it still set the second opening could not show that the override had been used up.
    RecordEditorMainHooks().GetEditorClassFor = nullptr;
    SetPendingEditorClass(TOtherPatientEditor::ClassInfo());
    // With the sixth argument true the call returns without a modal loop, even for a new record.
    // There is no list to own the editor, so the test deletes it.
    TDBEditForm *e = OpenRecordEditor(QStringLiteral("PATIENTS"), 1, false, nullptr, nullptr, true);
    EXPECT_NE(dynamic_cast<TOtherPatientEditor *>(e), nullptr);
    delete e;
    e = OpenRecordEditor(QStringLiteral("PATIENTS"), 1, false, nullptr, nullptr, true);
    EXPECT_EQ(dynamic_cast<TOtherPatientEditor *>(e), nullptr);
    delete e;
}

TEST_F(EditorRegistry, TheIdChoosesTheModeAndTheMainFormTheRights)
{
    struct Case {
        int id;
        bool readOnly;
        bool editRight;
        TDataSetState mode;
        QString name;
        bool canEdit;
    };
    // A positive id opens for editing, 0 inserts, and a negative id views the record with that
    // number: -3 shows 'Patient 3' and may still be switched to editing. A read-only request or a
    // refused edit right turns id 2 from editing into viewing, and then editing stays closed.
    const Case cases[] = {
        {2, false, true, dsEdit, QStringLiteral("Patient 2"), true},
        {0, false, true, dsInsert, QString(), true},
        {-3, false, true, dsBrowse, QStringLiteral("Patient 3"), true},
        {2, true, true, dsBrowse, QStringLiteral("Patient 2"), false},
        {2, false, false, dsBrowse, QStringLiteral("Patient 2"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " read-only " << c.readOnly << " edit right "
                                        << c.editRight);
        QList<QPair<int, int>> asked;
        // Operation 0 asks for the view right and the other value for the edit right. The editor
        // is handed over already built, so the main form can look at it before it answers.
        RecordEditorMainHooks().CanOpenRecord = [&](const QString &, int op, int id, QObject *form) {
            EXPECT_NE(dynamic_cast<TDBEditForm *>(form), nullptr);
            asked << qMakePair(op, id);
            return op == 0 || c.editRight;
        };
        std::unique_ptr<TDBEditForm> e(
            OpenRecordEditor(QStringLiteral("PATIENTS"), c.id, c.readOnly, nullptr, nullptr, true));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Mode(), c.mode);
        EXPECT_EQ(e->ReadOnlyRecord, !c.canEdit);
        EXPECT_EQ(e->FieldByName("NAME")->AsString(), c.name);
        if (c.mode == dsBrowse) {
            // Viewing has two forms, which the mode alone does not tell apart. The edit button is
            // enabled for id -3 and disabled where the request or the rights forbid editing.
            EXPECT_EQ(e->tbEdit->isEnabled(), c.canEdit);
        }
        // The view right is asked first, the edit right only when not read-only.
        ASSERT_FALSE(asked.isEmpty());
        // The hook receives the id with its sign, so in the third case the first question is the
        // pair (0, -3), not (0, 3).
        EXPECT_EQ(asked.first(), qMakePair(0, c.id));
        EXPECT_EQ(asked.size(), c.readOnly ? 1 : 2);
    }

    // Without the view right nothing stays open.
    RecordEditorMainHooks().CanOpenRecord = [](const QString &, int, int, QObject *) { return false; };
    const int before = liveEditors();
    try {
        OpenRecordEditor(QStringLiteral("PATIENTS"), 2, false, nullptr, nullptr, true);
        FAIL() << "opened without the view right";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), LCText(QStringLiteral("db_edit"), 20));
    }
    // The right is asked with the editor already constructed, so a refusal has to destroy it. An
    // equal count shows that the exception left no hidden window behind.
    EXPECT_EQ(liveEditors(), before);
}

TEST_F(EditorRegistry, FromAListTheEditorIsOwnedByItAndShownWithoutAModalLoop)
{
    openList();
    ASSERT_TRUE(list->Cache()->Locate("PATIENTS_ID", 3, 0));
    // Unlike a new record without a list, this call does not block. The list becomes the parent,
    // so the editor is freed with it in TearDown and the test deletes nothing.
    TDBEditForm *e = OpenRecordEditor(QStringLiteral("PATIENTS"), 0, false, list.get());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->parent(), list.get());
    // The editor has a parent yet must stay a window of its own; a plain child widget would be
    // drawn inside the list.
    EXPECT_TRUE(e->isWindow());
    EXPECT_TRUE(e->isVisible());
    EXPECT_FALSE(e->isModal());
    EXPECT_EQ(e->Mode(), dsInsert);
    EXPECT_EQ(e->CallerList(), list.get());
    EXPECT_TRUE(list->OpenEditors.contains(QPointer<QWidget>(e)));
    // Every control names a field the list loads: the editor steps through
    // the list's rows in its cache.
    EXPECT_TRUE(e->SharesListCache);
    EXPECT_EQ(e->ListCache(), list->Cache());
    // The list's main menu is on the editor's menu button.
    EXPECT_TRUE(e->pLeft->isVisibleTo(e));
    // Both buttons hold the same menu object, not a copy.
    EXPECT_EQ(e->tbWindows->menu(), list->tbWindows->menu());
}

TEST_F(EditorRegistry, AChoosersEditorIsADialogWithoutTheListMenu)
{
    openList<TChooserList>();
    bool wasModal = false, menuShown = true;
    // The timer is queued before the opening because that call blocks in its modal loop, where the
    // timer then fires. Hiding the window ends the loop. The two flags start with the values that
    // fail the test, so a timer that finds no editor cannot pass unnoticed.
    QTimer::singleShot(0, [&] {
        auto *modal = dynamic_cast<TDBEditForm *>(QApplication::activeModalWidget());
        wasModal = modal != nullptr;
        if (modal) {
            menuShown = modal->pLeft->isVisibleTo(modal);
            modal->hide();
        }
    });
    // A new record from a chooser runs modally.
    std::unique_ptr<TDBEditForm> e(OpenRecordEditor(QStringLiteral("PATIENTS"), 0, false, list.get()));
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(menuShown);
    ASSERT_TRUE(e);
    // An existing record is shown as from any list, still without the menu.
    std::unique_ptr<TDBEditForm> edit(OpenRecordEditor(QStringLiteral("PATIENTS"), 1, false, list.get()));
    ASSERT_TRUE(edit);
    EXPECT_FALSE(edit->isModal());
    EXPECT_FALSE(edit->pLeft->isVisibleTo(edit.get()));
}

TEST_F(EditorRegistry, AControlOfAFieldTheListDoesNotLoadKeepsTheEditorsOwnCache)
{
    // The list loads only the key, while the editor's control needs NAME. Sharing the list's cache
    // would leave that control without its field.
    openList(QStringLiteral("PATIENTS_ID"));
    std::unique_ptr<TDBEditForm> e(OpenRecordEditor(QStringLiteral("PATIENTS"), 2, false, list.get(), nullptr, true));
    EXPECT_FALSE(e->SharesListCache);
    EXPECT_FALSE(CanShareListCache(e.get(), list->Cache()));
    // With no list cache there is nothing a control could miss, so the answer is true.
    EXPECT_TRUE(CanShareListCache(e.get(), nullptr));
    EXPECT_EQ(e->CurrentCache(), e->EditCache);
    // The name comes from the editor's own cache, as the list has no such column.
    EXPECT_EQ(e->FieldByName("NAME")->AsString(), QStringLiteral("Patient 2"));
    // A control bound to another data source does not count.
    static_cast<TPatientEditor *>(e.get())->Name->SetDataSource(nullptr);
    EXPECT_TRUE(CanShareListCache(e.get(), list->Cache()));

    // A failure while the editor reads its record frees it and takes it off
    // the list's editors.
    const int before = liveEditors();
    // Dropping the table makes the read fail after the editor has been created, which is the state
    // the clean-up has to handle.
    access.ExecSQL("drop table PATIENTS");
    EXPECT_ANY_THROW(OpenRecordEditor(QStringLiteral("PATIENTS"), -3, false, list.get(), nullptr, true));
    EXPECT_EQ(liveEditors(), before);
    // The one editor left is the one opened at the start of the test and still held by e; the
    // failed one must not be counted.
    EXPECT_EQ(list->OpenEditors.size(), 1);
    e.reset();
    access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), DOCTORS_ID int)");
    EXPECT_ANY_THROW(OpenRecordEditor(QStringLiteral("PATIENTS"), 3, false, list.get(), nullptr, true,
                                      nullptr, false, [](TDBEditForm *) { throw EDBKernelError("refused"); }));
    // The first editor left the list's collection when it was freed above, and the failed opening
    // added nothing. The list must also be enabled again, or the user could not go on working in
    // it.
    EXPECT_TRUE(list->OpenEditors.isEmpty());
    EXPECT_TRUE(list->isEnabled());
}

TEST_F(EditorRegistry, ANewRecordOfADetailListTakesItsMastersKey)
{
    TDBData owner(nullptr);
    TDBCache *patients = cacheOf(&owner, QStringLiteral("PATIENTS"));
    TDBCache *visits = cacheOf(&owner, QStringLiteral("VISITS"));
    // The detail cache takes its rows and new values from the master's current record through
    // MasterFields. The master therefore has to be open and placed on patient 3 before the editor
    // is created.
    visits->SetMaster(patients);
    visits->MasterFields = QStringLiteral("PATIENTS_ID");
    patients->Open();
    ASSERT_TRUE(patients->Locate("PATIENTS_ID", 3, 0));
    // No list is given here. The fifth argument is the data set the editor navigates, and the
    // master is found through it.
    std::unique_ptr<TDBEditForm> e(OpenRecordEditor(QStringLiteral("VISITS"), 0, false, nullptr, visits, true));
    EXPECT_EQ(e->Mode(), dsInsert);
    EXPECT_EQ(e->NavigationDataSet(), visits);
    EXPECT_EQ(e->FieldByName("PATIENTS_ID")->AsInteger(), 3);
    // The master fixes the patient: its lookup is locked.
    EXPECT_TRUE(static_cast<TVisitEditor *>(e.get())->Patient->Locked());
    // Without a master nothing is inherited or locked.
    visits->SetMaster(nullptr);
    // The second editor is opened before reset frees the first, so both exist for a moment on the
    // same visits cache.
    e.reset(OpenRecordEditor(QStringLiteral("VISITS"), 0, false, nullptr, visits, true));
    EXPECT_TRUE(e->FieldByName("PATIENTS_ID")->IsNull());
    EXPECT_FALSE(static_cast<TVisitEditor *>(e.get())->Patient->Locked());
}

TEST_F(EditorRegistry, ALookupOpensItsRecordInViewReadOnlyWithoutTheEditRight)
{
    QWidget form;
    auto *lookup = new TDBLookup(&form);
    lookup->SetAccess(&access);
    lookup->SetSearchTable(QStringLiteral("PATIENTS"));
    QList<QPair<int, int>> asked;
    bool editRight = false;
    RecordEditorMainHooks().CanOpenRecord = [&](const QString &, int op, int id, QObject *) {
        asked << qMakePair(op, id);
        return op == 0 || editRight;
    };
    int lookupClassAsked = 0;
    // Asked with the key, so the class can depend on the record and not just on the table: key 4
    // gets the other class and any other key leaves the choice to the usual search.
    RecordEditorMainHooks().GetLookupEditorClass = [&](const QString &, qint64 key) -> TOrvClass {
        ++lookupClassAsked;
        return key == 4 ? TOtherPatientEditor::ClassInfo() : nullptr;
    };
    // An empty lookup opens nothing.
    OpenLookupRecord(lookup);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(lookupClassAsked, 0);

    struct Case {
        qint64 key;
        bool editRight;
        bool otherClass;
    };
    // Key 3 without the edit right opens read-only in the registered class. Key 4 with the right
    // opens in the other class and may be edited, yet it also starts in view mode.
    for (const Case &c : {Case{3, false, false}, Case{4, true, true}}) {
        SCOPED_TRACE(c.key);
        editRight = c.editRight;
        lookup->SelectedKeys() = QStringList{QString::number(c.key)};
        const int before = liveEditors();
        // As a report parameter form's lookup opens it.
        OpenLookupRecordThroughHook(lookup);
        ASSERT_EQ(liveEditors(), before + 1);
        TDBEditForm *e = nullptr;
        // The opening returns no pointer here, so the editor is looked up among the visible
        // windows without a parent. Each pass deletes its editor, so the next one finds only its
        // own.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *ed = dynamic_cast<TDBEditForm *>(w); ed && ed->isVisible() && !ed->parent())
                e = ed;
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Mode(), dsBrowse);
        EXPECT_FALSE(e->isModal());
        EXPECT_EQ(e->ReadOnlyRecord, !c.editRight);
        EXPECT_EQ(e->FieldByName("PATIENTS_ID")->AsInteger(), c.key);
        EXPECT_EQ(dynamic_cast<TOtherPatientEditor *>(e) != nullptr, c.otherClass);
        delete e;
    }
    // The lookup's class was used for its one opening only.
    EXPECT_EQ(FindTableEditorClass(QStringLiteral("PATIENTS")), TPatientEditor::ClassInfo());
}

TEST_F(EditorRegistry, AStandaloneNewRecordRunsModallyAndAFreedEditorIsNotReturned)
{
    // Closed by the user: the editor comes back after its modal loop.
    bool wasModal = false;
    // Queued first, because the opening below does not return until its window is hidden.
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        wasModal = dynamic_cast<TDBEditForm *>(modal) != nullptr;
        if (modal)
            modal->hide();
    });
    TDBEditForm *e = OpenRecordEditor(QStringLiteral("PATIENTS"), 0);
    EXPECT_TRUE(wasModal);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Mode(), dsInsert);
    delete e;

    // Freed while its modal loop runs: nothing is returned.
    const int before = liveEditors();
    // Deleting the editor inside its own loop leaves the opener with a dead object. It has to
    // notice this and return null, since the caller would otherwise use or delete a freed window.
    QTimer::singleShot(0, [] { delete QApplication::activeModalWidget(); });
    EXPECT_EQ(OpenRecordEditor(QStringLiteral("PATIENTS"), 0), nullptr);
    EXPECT_EQ(liveEditors(), before);

    // With HideListMenu even a list's editor of an existing record is modal.
    openList();
    QTimer::singleShot(0, [&] {
        wasModal = QApplication::activeModalWidget() != nullptr;
        if (QWidget *m = QApplication::activeModalWidget())
            m->hide();
    });
    // The flag is still true from the first part. Clearing it after queuing the timer is early
    // enough, because the timer fires only once the modal loop runs.
    wasModal = false;
    // The eighth argument is what makes this modal: the same record opened from a list without it
    // is not. The editor belongs to the list and is freed with it.
    e = OpenRecordEditor(QStringLiteral("PATIENTS"), 1, false, list.get(), nullptr, false, nullptr, true);
    EXPECT_TRUE(wasModal);
}

TEST_F(EditorRegistry, ANewRecordTakesAReferenceItSharesWithItsMasterWhereTheFieldRightsAllow)
{
    // A visit belongs to a patient; both name a doctor.
    for (const char *link : {"('PATIENTS', 'VISITS', 'PATIENTS_ID', 'PATIENTS_ID')",
                             "('DOCTORS', 'PATIENTS', 'DOCTORS_ID', 'DOCTORS_ID')",
                             "('DOCTORS', 'VISITS', 'DOCTORS_ID', 'DOCTORS_ID')"})
        access.ExecSQL(QStringLiteral("insert into TABLELINK(PARENT, CHILD, KEY_FIELDS, REF_FIELDS) values ") +
                       QLatin1String(link));
    // Done before the patients cache is opened, so the master record it reads already holds doctor
    // 7.
    access.ExecSQL("update PATIENTS set DOCTORS_ID = 7 where PATIENTS_ID = 3");
    // The links were inserted after SetUp had loaded the metadata, so without this second load the
    // shared reference would stay unknown.
    access.LoadMetadata();
    // TearDown does not reset this hook, and the lambda stored in it refers to variables of one
    // loop pass. The guard clears it even when an ASSERT leaves the test early.
    const auto restore = OnScopeExit([] { DBEditFormHooks().FieldRight = nullptr; });
    TDBData owner(nullptr);
    TDBCache *patients = cacheOf(&owner, QStringLiteral("PATIENTS"));
    TDBCache *visits = cacheOf(&owner, QStringLiteral("VISITS"));
    visits->SetMaster(patients);
    visits->MasterFields = QStringLiteral("PATIENTS_ID");
    patients->Open();
    ASSERT_TRUE(patients->Locate("PATIENTS_ID", 3, 0));
    struct Case {
        bool callback;
        bool allow;
        int doctor;
    };
    // Without a callback the doctor is not taken, just as when the callback refuses; only an
    // explicit yes copies 7. In the first two cases the field stays unfilled and is expected to
    // read as 0.
    for (const Case &c : {Case{false, false, 0}, Case{true, false, 0}, Case{true, true, 7}}) {
        SCOPED_TRACE(testing::Message() << "callback " << c.callback << " allows " << c.allow);
        QStringList asked;
        if (c.callback)
            DBEditFormHooks().FieldRight = [&](const QString &master, const QString &detail, TDataSet *, TDataSet *) {
                asked << master + QStringLiteral(" > ") + detail;
                return c.allow;
            };
        else
            DBEditFormHooks().FieldRight = nullptr;
        std::unique_ptr<TDBEditForm> e(OpenRecordEditor(QStringLiteral("VISITS"), 0, false, nullptr, visits, true));
        auto *visit = static_cast<TVisitEditor *>(e.get());
        // The master's key is inherited and locked in all three cases; the field right governs
        // only the extra reference.
        EXPECT_EQ(e->FieldByName("PATIENTS_ID")->AsInteger(), 3);
        EXPECT_TRUE(visit->Patient->Locked());
        EXPECT_EQ(e->FieldByName("DOCTORS_ID")->AsInteger(), c.doctor);
        // The doctor the master gave is fixed too.
        EXPECT_EQ(visit->Doctor->Locked(), c.allow);
        if (c.callback) {
            // Tests for the pair being among the questions, not for it being the only one: other
            // field pairs may be asked too. The master's field is named first.
            EXPECT_TRUE(asked.contains(QStringLiteral("PATIENTS.DOCTORS_ID > VISITS.DOCTORS_ID")));
        }
    }
}

} // namespace test_editorregistry_cpp
