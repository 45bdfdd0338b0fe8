// The replicated entity editor over RM_ tables on the stand-in: the field
// mapping rules, the save checks, links and sub-tables (with a missing
// entity opened in a nested editor), search keys, filter parameters and
// scripts.
#include "orv_lib/proto/ui/repl/rtable.h"
#include "orv_lib/proto/ui/repl/repleditors.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/core/classreg.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/controls/dbcheck.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/dblookupcombo.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"

#include "tests/proto/lists/quiet_main_form.h"
#include "tests/proto/lists/rtable_fixture.h"
#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace test_rtable_cpp {

// Decodes the literal as UTF-8, so the Cyrillic messages and captions below compare equal to the
// strings the editor produces.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Gives the test direct control of the database access through the constructor and turns formula
// loading into a no-op, so opening a record needs no formula source. The test that goes through
// OpenRecordEditor gets the registered TfRTable instead and relies on TNoParams.
class TTestEntity : public TfRTable
{
public:
    TTestEntity(QWidget *Owner, TDBAccess *Access) : TfRTable(Owner, Access) {}
    void LoadFormulas() override {}
};

// The editors the registry makes read their event formulas from the
// run-time parameters: none here.
class TNoParams : public TPrmDataLoader
{
public:
    // Returns 0 for each name, and the two other overrides drop what they are given, so nothing is
    // kept between calls.
    int GetLevelId(const QString &) override { return 0; }
    int SaveValue(const QString &, const QString &, int, bool, const QVariant &, int, const QString &) override
    {
        return 0;
    }
    void SetExpressionText(int, const QString &) override {}
};

// Prepares a database, program folders, recorded dialogs and an editor registry for each test. A
// test inserts saved entities with entity(), opens one with open(), queues its answers in the
// lists below, calls the editor's handlers and then compares rows() with savedRows() to tell what
// is on screen from what reached the database.
class REntity : public kernel_db::StandinAccessTest
{
protected:
    REntity() : StandinAccessTest(QStringLiteral("rtable")) {}
    // The base set-up runs first because rtable_fixture::Prepare works on its access. What is
    // installed globally here (dialog, parameter loader, main form, program name) is taken back in
    // TearDown.
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // The folder is created before the program file name is pointed into it.
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        RegisterGridOperatorModule();
        SetListMainForm(&main);
        // A process-wide switch reached through a returned reference; TearDown puts it back to
        // true so later tests do not inherit the setting.
        InsertRequestDebugInfoEnabled() = false;
        // Every dialog is recorded; a question with buttons gets the
        // answer at the front of answers (else Yes).
        dialogs = std::make_shared<test_support::RecordingDialog>();
        dialogs->recordAll = true;
        // Runs while a dialog is being asked, when the request is already the last one recorded.
        // Requests without buttons get 0. For the others one answer is taken per question, so the
        // order of answers must match the order of the questions; surplus answers stay in the list
        // unused.
        dialogs->answer = [this](int) {
            const TAppDialogRequest &r = dialogs->requests.back();
            if (r.Kind != TAppDialogRequest::dkButtons)
                return 0;
            const TMsgDlgBtn b = answers.isEmpty() ? mbYes : answers.takeFirst();
            return MsgDlgBtnModalResult(b);
        };
        // The factory and the fixture share this object, which is why a test can still read
        // dialogs->messages after the editor has asked.
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        rtable_fixture::Prepare(access);
        SetRtParamLoader([] { return new TNoParams(); }, nullptr);
        // As the main form does: the entity editor by its class name.
        InstallReplicationEditors();
        InstallEditorRegistry();
        // The check keeps a second SetUp in the same process from registering the editor for
        // RM_TABLES again.
        if (!IsTableEditorRegistered(QStringLiteral("RM_TABLES")))
            RegisterTableEditor(GetTranslator()->FindClass(QStringLiteral("TfRTable")), QStringLiteral("RM_TABLES"));
    }
    // The editor goes first: it works on access, and its hooks capture this fixture, so both must
    // still be alive while it is destroyed. The base tear-down comes last for the same reason.
    void TearDown() override
    {
        editor.reset();
        SetRtParamLoader({}, nullptr);
        FinalizeDBLookupData();
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        SetListMainForm(nullptr);
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        InsertRequestDebugInfoEnabled() = true;
        StandinAccessTest::TearDown();
    }
    // The pickers answer from picks (table picks: "NAME|TITLE"); the check
    // lists keep what keep says (nullptr: all).
    TfRTable *open(TDataSetState mode, int id)
    {
        // The fixture owns the editor. A second call to open() destroys the previous one, so
        // pointers returned earlier become invalid.
        auto *e = new TTestEntity(nullptr, &access);
        editor.reset(e);
        // The hooks are set before the record is opened, so a picker or list asked for at any
        // point of the opening would already be answered by the test.
        hook(e);
        e->OpenRecord(mode, id);
        return e;
    }
    // Replaces the editor's three interactive choices with answers from the fixture's lists. The
    // lambdas read those lists when called, so a test may change picks, keep or cancelList after
    // the editor is open.
    void hook(TfRTable *e)
    {
        e->PickTable = [this](const QString &Table, const QString &Locate, bool ByTitle, QString &Name,
                              QString &Title) {
            // The request is noted even when it is then cancelled. An entry such as
            // "/PATIENTS/name" means no table given, positioned on PATIENTS, searched by name;
            // "IN_PATIENTS//name" means the fields of IN_PATIENTS with no starting position.
            pickAsked << QStringLiteral("%1/%2/%3").arg(Table, Locate, ByTitle ? "title" : "name");
            // An empty list plays a cancelled picker, so a test must queue a pick before the click
            // that needs it.
            if (picks.isEmpty())
                return false;
            const QString p = picks.takeFirst();
            // "PATIENTS|Пациенты" gives the name PATIENTS and the title Пациенты. The title takes
            // everything after the first bar, so it may contain bars itself.
            Name = p.section('|', 0, 0);
            Title = p.section('|', 1);
            return true;
        };
        e->SelectItems = [this](QList<std::pair<QString, QVariant>> &Items) {
            offered.clear();
            // The captions are recorded before the cancel check, so a test can examine what was
            // offered even when it cancels the list.
            for (const auto &i : Items)
                offered << i.first;
            if (cancelList)
                return false;
            if (!keep.isEmpty()) {
                QList<std::pair<QString, QVariant>> kept;
                // An item is kept when its first word is in keep: "DOCTORS_ID      (Врач)" is
                // compared as "DOCTORS_ID". The result follows the order of the offer, not the
                // order of keep.
                for (const auto &i : Items)
                    if (keep.contains(i.first.section(' ', 0, 0)))
                        kept << i;
                Items = kept;
            }
            return true;
        };
        e->SelectStrings = [this](QStringList &Names, const QString &Checked) {
            // Both the offer and the names checked beforehand are saved for the test to compare.
            offered = Names;
            preChecked = Checked;
            if (cancelList)
                return false;
            // Unlike SelectItems, an empty keep here means that nothing was checked, not that
            // everything was. The order of keep is passed on unchanged and ends up in the stored
            // list.
            Names = keep;
            return true;
        };
    }
    // A saved entity of PATIENTS -> IN_PATIENTS with the given field rows
    // ("NAME>IN_NAME", ">IN_NAME" for an input-only row).
    int entity(const QStringList &rows, const QString &table = QStringLiteral("PATIENTS"), int id = 1)
    {
        // The entity belongs to scheme 10 and its key is the table name plus _ID, so PATIENTS gets
        // PATIENTS_ID. Key synchronisation and adding are off, which keeps their save checks
        // silent until a test updates the row. The incoming side is IN_PATIENTS whatever the
        // outgoing table is.
        access.ExecSQL(QStringLiteral("insert into RM_TABLES(RM_TABLES_ID, RM_SCHEMES_ID, TABLE_NAME, TITLE, "
                                      "KEY_FIELDS, IN_TABLE_NAME, IN_TITLE, IN_KEY_FIELDS, IS_KEY_SYNCHRO, "
                                      "IN_ALLOW_ADD, USE_LOGICAL_NAMES) values (%1, 10, %2, %3, %4, 'IN_PATIENTS', "
                                      "'In', 'IN_ID', 0, 0, 0)")
                           .arg(QString::number(id), SqlStr(table), SqlStr(table + QStringLiteral(" entity")),
                                SqlStr(table + QStringLiteral("_ID"))));
        int ord = 0;
        for (const QString &r : rows) {
            // "NAME>FIO" splits into NAME and FIO, "BIRTH>" leaves the incoming name empty and
            // ">CODE" the outgoing one. An empty side is written as NULL together with its title.
            const QString name = r.section('>', 0, 0), in = r.section('>', 1);
            // Row ids are the entity id times 100 plus the order, so entity 3 gets 300, 301 and so
            // on. They stay unique across entities as long as one has no more than 100 rows. The
            // arguments are passed in one arg() call, so a percent sign in a value is not taken
            // for a placeholder.
            access.ExecSQL(QStringLiteral("insert into RM_FIELDS(RM_FIELDS_ID, RM_TABLES_ID, NAME, TITLE, IN_NAME, "
                                          "IN_TITLE, ORD, USE_FIELD, USE_CONST_ADD, USE_CONST_UPDATE, "
                                          "USE_CONST_SEARCH) values (%1, %2, %3, %4, %5, %6, %7, 0, 0, 0, 0)")
                               .arg(QString::number(id * 100 + ord), QString::number(id),
                                    name.isEmpty() ? QStringLiteral("NULL") : SqlStr(name),
                                    name.isEmpty() ? QStringLiteral("NULL") : SqlStr(name.toLower()),
                                    in.isEmpty() ? QStringLiteral("NULL") : SqlStr(in),
                                    in.isEmpty() ? QStringLiteral("NULL") : SqlStr(in.toLower()),
                                    QString::number(ord)));
            // Orders start at 0 and follow the list, which is the order rows() is later expected
            // to show.
            ++ord;
        }
        return id;
    }
    // The field rows in order: "NAME>IN_NAME".
    QStringList rows(TfRTable *e)
    {
        QStringList out;
        TDBCache *c = e->CFields;
        // Reading the rows moves the cache's cursor. The bookmark puts it back, because tests call
        // rows() and then go on checking or editing the current row.
        const TBookmark mark = c->GetBookmark();
        for (c->First(); !c->Eof(); c->Next())
            out << c->FieldByName("NAME")->AsString() + '>' + c->FieldByName("IN_NAME")->AsString();
        c->GotoBookmark(mark);
        return out;
    }
    QStringList savedRows(int id)
    {
        // Reads RM_FIELDS with a query of its own instead of the editor's cache, so the result
        // shows what was actually written.
        QStringList out;
        TLightQuery q;
        q.SetAccess(&access);
        // Sorting by ORD makes the saved order part of the comparison, not just the set of rows.
        q.SetSQL(QStringLiteral("select NAME, IN_NAME, ORD from RM_FIELDS where RM_TABLES_ID = %1 order by ORD")
                     .arg(id));
        q.Open();
        for (; !q.Eof(); q.Next())
            out << q.FieldByName("NAME")->AsString() + '>' + q.FieldByName("IN_NAME")->AsString();
        return out;
    }
    // Moves the cache to the first matching row with no locate options and reports whether one was
    // found; tests assert the result before acting on the current row.
    bool locate(TDBCache *c, const char *field, const QString &value)
    {
        return c->Locate(QLatin1String(field), value, 0);
    }
    void selectColumn(TPowerDBGrid *g, const char *field)
    {
        // The column is found by its field, so the tests do not depend on column positions. If no
        // column shows the field, the current column stays as it was.
        for (int i = 0; i < g->Columns()->Count(); ++i)
            if (g->Columns()->Items(i)->FieldID() == QLatin1String(field))
                g->MoveCol(i);
    }
    QVariant value(const QString &sql) { return access.SelectValue(sql); }

    test_support::FormsFolders forms;
    list_fixture::TQuietMainForm main;
    std::shared_ptr<test_support::RecordingDialog> dialogs;
    // Taken from the front, one for each question with buttons. Once the list is empty, further
    // questions are answered Yes.
    QList<TMsgDlgBtn> answers;
    // picks and keep are set by the test as input, while pickAsked and offered are filled by the
    // hooks as output. pickAsked grows over the whole test; offered is replaced by each list.
    QStringList picks, pickAsked, offered, keep;
    // The names the editor passed as already checked in the last string list.
    QString preChecked;
    // While true, both selection lists report that the user cancelled; the table picker does not
    // look at it.
    bool cancelList = false;
    std::unique_ptr<TDBEditForm> editor;
};

// Follows a new entity from an empty record to the saved rows: the outgoing table brings its
// fields, the incoming table enables the mapping, and saving adds the replication fields the user
// agrees to.
TEST_F(REntity, ChoosingTheOutgoingTableAddsItsFieldsWithTheKeyFirst)
{
    // A new record, so the values checked next are the editor's own defaults and not something
    // read from the database.
    auto *e = open(dsInsert, 0);
    EXPECT_TRUE(e->FieldByName("IS_KEY_SYNCHRO")->AsBoolean());
    EXPECT_TRUE(e->FieldByName("IN_ALLOW_DELETE")->AsBoolean());
    EXPECT_EQ(e->FieldByName("LOG_RECORDS")->AsInteger(), 0);
    // There is no outgoing table yet, hence no fields to add and no title to edit.
    EXPECT_FALSE(e->bAddFields->isEnabled());
    EXPECT_TRUE(e->fTableName->ReadOnly());
    EXPECT_TRUE(e->fTitle->ReadOnly());
    // The scheme is set by hand here, and the last check of the test verifies that it is saved
    // with the entity.
    e->FieldByName("RM_SCHEMES_ID")->SetAsInteger(10);
    picks << u("PATIENTS|Пациенты");
    QTest::mouseClick(e->bFindTableDlg, Qt::LeftButton);
    EXPECT_EQ(e->FieldByName("TABLE_NAME")->AsString(), QStringLiteral("PATIENTS"));
    EXPECT_EQ(e->FieldByName("KEY_FIELDS")->AsString(), QStringLiteral("PATIENTS_ID"));
    EXPECT_FALSE(e->fTitle->ReadOnly());
    // Each field arrives with an empty incoming side because no incoming table is known yet.
    EXPECT_EQ(rows(e), (QStringList{"PATIENTS_ID>", "NAME>", "BIRTH>", "DOCTORS_ID>", "CIM10_ID>", "PARENT_ID>"}));
    EXPECT_TRUE(e->CFields->Locate("NAME", "NAME", 0));
    EXPECT_EQ(e->CFields->FieldByName("TITLE")->AsString(), u("Имя"));
    EXPECT_TRUE(e->CFields->FieldByName("IS_REQUIRED")->AsBoolean());
    EXPECT_EQ(e->CFields->FieldByName("DATATYPE")->AsInteger(), int(dtString));
    // With fields the outgoing table stays; the incoming one is chosen now.
    EXPECT_FALSE(e->bFindTableDlg->isEnabled());
    ASSERT_TRUE(e->bFindInTableDlg->isEnabled());
    picks << u("IN_PATIENTS|Пациенты (вход)");
    QTest::mouseClick(e->bFindInTableDlg, Qt::LeftButton);
    // The picker for the incoming table starts at the name of the outgoing one.
    EXPECT_EQ(pickAsked.last(), QStringLiteral("/PATIENTS/name"));
    EXPECT_EQ(e->FieldByName("IN_KEY_FIELDS")->AsString(), QStringLiteral("IN_ID"));
    EXPECT_TRUE(e->bAutoAddFields->isEnabled());
    // The incoming fields of the same names (BIRTH) are mapped automatically.
    e->bAutoAddFieldsClick();
    // BIRTH is the one name both tables share. The keys differ, PATIENTS_ID against IN_ID, so the
    // key row stays unmapped too.
    EXPECT_EQ(rows(e), (QStringList{"PATIENTS_ID>", "NAME>", "BIRTH>BIRTH", "DOCTORS_ID>", "CIM10_ID>", "PARENT_ID>"}));

    // Saving: KRN_GUID and KRN_MODIFY_DATE are asked for (No, Yes), the
    // unmapped fields asked about (Yes).  (Adding is off: the required
    // incoming fields are the subject of their own test.)
    e->FieldByName("IN_ALLOW_ADD")->SetAsBoolean(false);
    // One answer per question in the order asked: no KRN_GUID, yes to KRN_MODIFY_DATE, yes to
    // saving with unmapped fields. Swapping two of them would change the saved rows.
    answers << mbNo << mbYes << mbYes;
    e->tbNewOKClick();
    EXPECT_EQ(dialogs->messages,
              (QStringList{u("В схеме отсутствует поле KRN_GUID. Добавить?"),
                           u("В схеме отсутствует поле KRN_MODIFY_DATE. Добавить?"),
                           u("Внимание! Не для всех полей таблицы на выходе сопоставлены поля таблицы на входе. "
                             "Продолжить сохранение сущности?")}));
    // A result of 1 is the accepted state of the dialog, set once the save went through.
    EXPECT_EQ(e->ModalResult, 1);
    const int id = value("select RM_TABLES_ID from RM_TABLES where TABLE_NAME = 'PATIENTS'").toInt();
    ASSERT_GT(id, 0);
    // The accepted field is appended last and mapped to its own name on the incoming side; the
    // refused KRN_GUID leaves no row.
    EXPECT_EQ(savedRows(id), (QStringList{"PATIENTS_ID>", "NAME>", "BIRTH>BIRTH", "DOCTORS_ID>", "CIM10_ID>",
                                          "PARENT_ID>", "KRN_MODIFY_DATE>KRN_MODIFY_DATE"}));
    EXPECT_EQ(value(QStringLiteral("select RM_SCHEMES_ID from RM_TABLES where RM_TABLES_ID = %1").arg(id)).toInt(), 10);
}

// Covers the order of the rows: where added fields go, how the rows are renumbered, and which
// moves are allowed around the key row.
TEST_F(REntity, AddedFieldsPutTheKeyRowFirstWhereverItWasChosen)
{
    entity({"NAME>FIO", "BIRTH>BIRTH"});
    auto *e = open(dsEdit, 1);
    ASSERT_EQ(rows(e), (QStringList{"NAME>FIO", "BIRTH>BIRTH"}));
    keep << "DOCTORS_ID" << "PATIENTS_ID";
    QTest::mouseClick(e->bAddFields, Qt::LeftButton);
    // Offered: the fields not yet mapped, name padded to 30, and the label.
    EXPECT_EQ(offered, (QStringList{u("PATIENTS_ID                      (Код)"), u("DOCTORS_ID                       (Врач)"),
                                    u("CIM10_ID                         (Диагноз)"),
                                    u("PARENT_ID                        (Родитель)")}));
    // The key is put before the two rows that already existed, while DOCTORS_ID goes to the end.
    EXPECT_EQ(rows(e), (QStringList{"PATIENTS_ID>", "NAME>FIO", "BIRTH>BIRTH", "DOCTORS_ID>"}));
    // The orders run from 0 without gaps.
    QList<int> ords;
    for (e->CFields->First(); !e->CFields->Eof(); e->CFields->Next())
        ords << e->CFields->FieldByName("ORD")->AsInteger();
    EXPECT_EQ(ords, (QList<int>{0, 1, 2, 3}));
    // The key row does not move down; the others move within the bounds.
    e->CFields->First();
    // Moving the key down is refused with an error, whereas moving it up from the first place
    // simply changes nothing.
    EXPECT_THROW(e->bMoveDownClick(), EDBKernelError);
    e->bMoveUpClick();
    EXPECT_EQ(rows(e).first(), "PATIENTS_ID>");
    ASSERT_TRUE(locate(e->CFields, "NAME", "DOCTORS_ID"));
    // DOCTORS_ID is the last row already, so this move has no effect and raises no error.
    e->bMoveDownClick();
    EXPECT_EQ(rows(e).last(), "DOCTORS_ID>");
    // Swaps DOCTORS_ID with BIRTH. The cursor stays with the moved row, as the check on the
    // current NAME shows, so repeated clicks keep moving the same field.
    e->bMoveUpClick();
    EXPECT_EQ(rows(e), (QStringList{"PATIENTS_ID>", "NAME>FIO", "DOCTORS_ID>", "BIRTH>BIRTH"}));
    EXPECT_EQ(e->CFields->FieldByName("NAME")->AsString(), "DOCTORS_ID");
    answers << mbYes;
    // The same handler starts and ends editing: from dsEdit it checks and saves, from dsBrowse it
    // switches to dsEdit. The queued Yes is for the question about the unmapped rows PATIENTS_ID
    // and DOCTORS_ID.
    e->tbEditClick();
    EXPECT_EQ(e->Mode(), dsBrowse);
    EXPECT_EQ(savedRows(1), (QStringList{"PATIENTS_ID>", "NAME>FIO", "DOCTORS_ID>", "BIRTH>BIRTH"}));
}

// Checks the cycle first as a plain function and then through the grid, where the mode and the
// selected column decide whether a double click counts.
TEST_F(REntity, UseFlagsCycleByDoubleClick)
{
    struct Case {
        const char *column;
        bool inputOnly;
        QList<int> values; // from 0, one per double click
    };
    // USE_FIELD runs through four states for both kinds of row. The constant flags have three, but
    // an input-only row skips 1 for update and search, and its USE_CONST_ADD stays at 0 when it
    // starts from 0.
    const Case cases[] = {
        {"USE_FIELD", false, {1, 2, 3, 0}},
        {"USE_FIELD", true, {1, 2, 3, 0}},
        {"USE_CONST_ADD", false, {1, 2, 0}},
        {"USE_CONST_UPDATE", false, {1, 2, 0}},
        {"USE_CONST_SEARCH", false, {1, 2, 0}},
        {"USE_CONST_UPDATE", true, {2, 0}},
        {"USE_CONST_SEARCH", true, {2, 0}},
        {"USE_CONST_ADD", true, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.column) + (c.inputOnly ? " input only" : ""));
        int v = 0;
        QList<int> seen;
        // Each result is fed back as the next start value: USE_CONST_UPDATE on a mapped row goes
        // 0, 1, 2, 0, and on an input-only row 0, 2, 0.
        for (int i = 0; i < c.values.size(); ++i)
            seen << (v = NextUseFlag(QLatin1String(c.column), v, c.inputOnly));
        EXPECT_EQ(seen, c.values);
    }
    EXPECT_EQ(ReplUseFieldText(0), "IU");
    EXPECT_EQ(ReplUseFieldText(3), "x");
    EXPECT_EQ(ReplDataTypeName(15), "String international");
    // A type number without a name gives an empty text instead of an error.
    EXPECT_EQ(ReplDataTypeName(20), "");

    // On the grid: USE_FIELD always, a constant flag only while the
    // incoming table is known (the grid's editing on).
    entity({"PATIENTS_ID>IN_ID", "NAME>FIO"});
    auto *e = open(dsBrowse, 1);
    e->show();
    ASSERT_TRUE(locate(e->CFields, "NAME", "NAME"));
    // The double click acts on the selected column of the current row, so both have to be set
    // before the handler is called.
    selectColumn(e->gFields, "USE_FIELD");
    e->gFieldsDblClick();
    EXPECT_EQ(e->CFields->FieldByName("USE_FIELD")->AsInteger(), 0) << "nothing in view mode";
    e->tbEditClick();
    // Four clicks make one full turn, 0 to 1, 2, 3 and back to 0.
    for (int i = 0; i < 4; ++i)
        e->gFieldsDblClick();
    EXPECT_EQ(e->CFields->FieldByName("USE_FIELD")->AsInteger(), 0);
    selectColumn(e->gFields, "USE_CONST_UPDATE");
    // Selecting a column is enough to switch the grid's options: editing is on for a constant
    // flag, off for NAME, and TITLE keeps its editor open.
    EXPECT_TRUE(e->gFields->HasOption(dgEditing));
    e->gFieldsDblClick();
    EXPECT_EQ(e->CFields->FieldByName("USE_CONST_UPDATE")->AsInteger(), 1);
    selectColumn(e->gFields, "NAME");
    EXPECT_FALSE(e->gFields->HasOption(dgEditing));
    selectColumn(e->gFields, "TITLE");
    EXPECT_TRUE(e->gFields->HasOption(dgAlwaysShowEditor));
}

// Covers rows that exist on the input side alone, then the editors for constant values, and
// finally what happens to a constant when its incoming field is removed.
TEST_F(REntity, InputOnlyRowsAndConstants)
{
    entity({"PATIENTS_ID>IN_ID", "NAME>FIO"});
    auto *e = open(dsEdit, 1);
    e->show();
    // A field used only on input: no NAME, its constant used on adding.
    picks << u("CODE|Код пациента");
    QTest::mouseClick(e->bAddInField, Qt::LeftButton);
    // The picker lists the fields of the incoming table and has no field to start from.
    EXPECT_EQ(pickAsked.last(), "IN_PATIENTS//name");
    EXPECT_EQ(rows(e).last(), ">CODE");
    // A new input-only row starts with USE_CONST_ADD at 2, since no outgoing field could supply a
    // value when a record is added.
    EXPECT_EQ(e->CFields->FieldByName("USE_CONST_ADD")->AsInteger(), 2);
    EXPECT_EQ(e->CFields->FieldByName("ORD")->AsInteger(), 2);
    // An incoming field mapped already is refused.
    picks << u("FIO|Имя");
    // The exception is caught by hand because its text matters as well as its type. ADD_FAILURE
    // reports the case where nothing was thrown, and does not end the test by itself.
    try {
        e->bAddInFieldClick();
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &x) {
        EXPECT_EQ(x.Message(), u("Ссылка на поле \"FIO\" уже имеется среди полей таблицы на входе."));
    }
    // The refused pick must not leave a half-made row behind.
    EXPECT_EQ(rows(e).size(), 3);

    // A constant flag without a value reads NULL; a constant typed into
    // the in-place editor of the field's type is stored as text.
    ASSERT_TRUE(locate(e->CFields, "IN_NAME", "CODE"));
    QString text;
    TColor font = 0, back = 0;
    // The grid's cell handler is called directly, which gives the displayed text without painting
    // the grid.
    e->gFields->OnGetCellParams(e->gFields, "CONST_VALUE", font, back, text, false);
    EXPECT_EQ(text, "NULL");
    // CODE is required in the incoming table.
    e->gFields->OnGetCellParams(e->gFields, "IN_IS_REQUIRED", font, back, text, false);
    EXPECT_EQ(text, u("✓"));
    // One incoming field per case, chosen so that its type brings up a different in-place editor.
    // A null stored means that CONST_VALUE must be NULL afterwards.
    struct Case {
        const char *inName;
        const char *editor;
        const char *typed; // nullptr: the check box clicked
        const char *stored;
    };
    // DOCTOR is left untouched and BIRTH gets an empty text; both end as NULL. As the cases share
    // one row, DOCTOR's NULL also shows that the 1 stored for ACTIVE does not carry over.
    const Case cases[] = {
        {"CODE", "fEdit", "A-17", "A-17"},
        {"SEX", "fDBLookupComboBox", nullptr, "2"},
        {"NOTE", "fMemo", "long text", "long text"},
        {"ACTIVE", "fCheckBox", nullptr, "1"},
        {"DOCTOR", "fLookup", nullptr, nullptr},
        {"BIRTH", "fEdit", "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inName);
        e->CFields->Edit();
        // The row's incoming field is replaced on each pass, so the editor has to choose its
        // control again from the new field. The change is posted before the double click opens
        // that control.
        e->CFields->FieldByName("IN_NAME")->SetAsString(QLatin1String(c.inName));
        e->CFields->Post();
        selectColumn(e->gFields, "CONST_VALUE");
        e->gFieldsDblClick();
        QWidget *w = e->InPlaceEditor();
        // Stops the test here when no editor came up, because the lines below use the pointer.
        ASSERT_TRUE(w);
        EXPECT_EQ(w->objectName(), QLatin1String(c.editor));
        EXPECT_TRUE(w->isVisible());
        if (c.typed && QLatin1String(c.editor) == QLatin1String("fEdit")) {
            e->fEdit->setText(QString::fromUtf8(c.typed));
        } else if (c.typed) {
            e->fMemo->setPlainText(QString::fromUtf8(c.typed));
        } else if (w == e->fCheckBox) {
            e->fCheckBox->setChecked(true);
        } else if (w == e->fDBLookupComboBox) {
            // The list is filled before an item is chosen, and the assertion on the count guards
            // the index used next. The second item has the key 2, which is what gets stored, not
            // the caption.
            e->fDBLookupComboBox->RefillList();
            ASSERT_EQ(e->fDBLookupComboBox->count(), 2);
            e->fDBLookupComboBox->setCurrentIndex(1);
            // Qt does not emit activated when the index is set from code, so the signal is sent by
            // hand to act as the user's choice.
            Q_EMIT e->fDBLookupComboBox->activated(1);
        }
        // Writes the control's value to CONST_VALUE, hides the control and forgets it, so
        // InPlaceEditor() returns null until the next double click.
        e->StoreInPlaceValue();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(e->InPlaceEditor(), nullptr);
        TField *v = e->CFields->FieldByName("CONST_VALUE");
        if (c.stored) {
            EXPECT_EQ(v->AsString(), QString::fromUtf8(c.stored));
        } else {
            EXPECT_TRUE(v->IsNull());
        }
    }
    // Clearing the incoming field clears the constant and its flags.
    e->CFields->Edit();
    // The constant is set within the same edit in which the field is cleared, so a NULL afterwards
    // can come from the clearing alone.
    e->CFields->FieldByName("CONST_VALUE")->SetAsString("X");
    // An empty text in IN_NAME ends up as NULL, and the constant and its add flag go with it.
    e->CFields->FieldByName("IN_NAME")->SetAsString("");
    e->CFields->Post();
    EXPECT_TRUE(e->CFields->FieldByName("IN_NAME")->IsNull());
    EXPECT_TRUE(e->CFields->FieldByName("CONST_VALUE")->IsNull());
    EXPECT_EQ(e->CFields->FieldByName("USE_CONST_ADD")->AsInteger(), 0);
}

// Covers the IN_NAME column: choosing a field with the button, refusing one that is taken, and
// deleting one unless a search key contains it.
TEST_F(REntity, TheIncomingFieldOfARowIsChosenAndClearedUnlessASearchKeyHoldsIt)
{
    entity({"PATIENTS_ID>IN_ID", "NAME>FIO", "BIRTH>"});
    // The key is written as "IN_ID, fio", with a blank after the comma and in lower case. The
    // refusal for FIO further down shows that the names are compared without regard to either.
    access.ExecSQL("insert into RM_SEARCH_KEYS values (1, 1, 0, 'IN_ID, fio')");
    auto *e = open(dsEdit, 1);
    e->show();
    ASSERT_TRUE(locate(e->CFields, "NAME", "BIRTH"));
    selectColumn(e->gFields, "IN_NAME");
    // Starts as true so that the check proves the handler itself made the button visible.
    bool hide = true;
    e->gFields->OnDrawViewButton(e->gFields->GetSelectedColumn(), nullptr, hide);
    EXPECT_FALSE(hide);
    picks << u("BIRTH|Дата рождения");
    e->gFieldsViewButtonClick();
    // The row has no incoming field yet, so the picker is positioned by the outgoing name BIRTH.
    EXPECT_EQ(pickAsked.last(), "IN_PATIENTS/BIRTH/name");
    EXPECT_EQ(rows(e).last(), "BIRTH>BIRTH");
    EXPECT_EQ(e->CFields->FieldByName("IN_TITLE")->AsString(), u("Дата рождения"));
    // Taken by another row: refused.
    picks << u("FIO|Имя");
    try {
        e->gFieldsViewButtonClick();
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &x) {
        EXPECT_EQ(x.Message(), u("Ссылка на поле \"FIO\" уже имеется среди полей таблицы на входе."));
    }
    // Delete clears a free incoming field, not one a search key holds.
    int key = Qt::Key_Delete;
    // The key is passed by reference, and a value of 0 afterwards means that the editor consumed
    // it and the grid will not process it again.
    e->gFieldsKeyDown(key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(rows(e).last(), "BIRTH>");
    ASSERT_TRUE(locate(e->CFields, "NAME", "NAME"));
    // Set anew because the previous call zeroed the variable.
    key = Qt::Key_Delete;
    try {
        e->gFieldsKeyDown(key);
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &x) {
        EXPECT_EQ(x.Message(), u("Нельзя изменить или удалить ссылку на поле \"FIO\", т.к. оно содержится в ключе "
                                 "поиска \"IN_ID, fio\". Удалите сначала ключ поиска."));
    }
    // The refusal came before any change, so the mapping is still there.
    EXPECT_EQ(rows(e)[1], "NAME>FIO");
}

// Runs the save checks case by case. Each entity is prepared in the database, opened, changed and
// saved, and the test compares the messages, the mode and the stored title.
TEST_F(REntity, SaveChecksRefuseWithTheirTexts)
{
    const QString key = u("Первичный ключ сущности на выходе должен быть среди полей.");
    // Holds the field name as %1, which the cases fill in with CODE or FIO.
    const QString required = u("Поле \"%1\" является обязательным для таблицы \"IN_PATIENTS\", поэтому должно "
                               "присутствовать среди полей таблицы на входе. (Если поле присутвтвует только на "
                               "входе то должна быть задана константа, не равная NULL)");
    const QString unmapped = u("Внимание! Не для всех полей таблицы на выходе сопоставлены поля таблицы на входе. "
                               "Продолжить сохранение сущности?");
    // One entity with its settings, the answers given while saving, the messages expected and
    // whether the record should be stored.
    struct Case {
        const char *what;
        QStringList rows;
        QString constant;   // CONST_VALUE of the ">CODE" row
        int useField;       // USE_FIELD of the "NAME>FIO" row
        bool allowAdd;
        QList<TMsgDlgBtn> answers;
        QStringList messages;
        bool saved;
    };
    // A refusing check ends the save, so each case shows one message at most. With adding on, FIO
    // passes with USE_FIELD 1 but not with 2, and CODE needs both a row and a constant. With
    // adding off, the same missing CODE is no obstacle.
    const Case cases[] = {
        {"no key row", {"NAME>FIO", ">CODE"}, "1", 0, true, {}, {key}, false},
        {"a required field unmapped", {"PATIENTS_ID>IN_ID", "NAME>FIO"}, {}, 0, true, {}, {required.arg("CODE")}, false},
        {"an input-only row without its constant", {"PATIENTS_ID>IN_ID", "NAME>FIO", ">CODE"}, {}, 0, true, {},
         {required.arg("CODE")}, false},
        {"a required field used for updates only", {"PATIENTS_ID>IN_ID", "NAME>FIO", ">CODE"}, "1", 2, true, {},
         {required.arg("FIO")}, false},
        {"all mapped", {"PATIENTS_ID>IN_ID", "NAME>FIO", ">CODE"}, "1", 1, true, {}, {}, true},
        {"adding off", {"PATIENTS_ID>IN_ID", "NAME>FIO"}, {}, 0, false, {}, {}, true},
        {"an unmapped row, No", {"PATIENTS_ID>IN_ID", "NAME>FIO", "BIRTH>"}, {}, 0, false, {mbNo}, {unmapped}, false},
        {"an unmapped row, Yes", {"PATIENTS_ID>IN_ID", "NAME>FIO", "BIRTH>"}, {}, 0, false, {mbYes}, {unmapped}, true},
    };
    // The cases share one database, so each gets an entity id of its own.
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        entity(c.rows, QStringLiteral("PATIENTS"), ++id);
        // The settings are written before the editor opens, since it works on what it has loaded.
        access.ExecSQL(QStringLiteral("update RM_TABLES set IN_ALLOW_ADD = %1 where RM_TABLES_ID = %2")
                           .arg(c.allowAdd ? 1 : 0)
                           .arg(id));
        // A default QString is null and is written as NULL, which is how a case says that the row
        // has no constant. The input-only row is found by its empty NAME.
        access.ExecSQL(QStringLiteral("update RM_FIELDS set CONST_VALUE = %1 where RM_TABLES_ID = %2 and NAME is null")
                           .arg(c.constant.isNull() ? QStringLiteral("NULL") : SqlStr(c.constant))
                           .arg(id));
        access.ExecSQL(QStringLiteral("update RM_FIELDS set USE_FIELD = %1 where RM_TABLES_ID = %2 and NAME = 'NAME'")
                           .arg(c.useField)
                           .arg(id));
        auto *e = open(dsEdit, id);
        // Drops the messages of the previous case; the recorder itself lives for the whole test.
        dialogs->messages.clear();
        answers = c.answers;
        e->CurrentCache()->Edit();
        // The new title gives the save something to write and later shows whether it reached the
        // database.
        e->FieldByName("TITLE")->SetAsString("changed");
        // Emptied on purpose: a successful save must turn the NULL into 0, which is checked below.
        e->FieldByName("LOG_RECORDS")->Clear();
        e->tbEditClick();
        EXPECT_EQ(dialogs->messages, c.messages);
        // A refused save leaves the editor in edit mode with the user's changes, so they can be
        // corrected.
        EXPECT_EQ(e->Mode(), c.saved ? dsBrowse : dsEdit);
        EXPECT_EQ(value(QStringLiteral("select TITLE from RM_TABLES where RM_TABLES_ID = %1").arg(id)).toString() ==
                      "changed",
                  c.saved);
        if (c.saved) {
            EXPECT_EQ(value(QStringLiteral("select LOG_RECORDS from RM_TABLES where RM_TABLES_ID = %1").arg(id)).toInt(),
                      0);
        }
        // A refused case still holds unsaved changes, so its editor is dropped before the next
        // entity is created.
        editor.reset();
    }
}

// With key synchronisation on, saving offers the two replication fields separately. A No leaves
// out that field but does not stop the save.
TEST_F(REntity, KeySynchronisationAsksForItsFieldsAndGoesOnAfterNo)
{
    entity({"PATIENTS_ID>IN_ID", "NAME>FIO"});
    // The helper creates entities with synchronisation off, so it is switched on before the editor
    // opens.
    access.ExecSQL("update RM_TABLES set IS_KEY_SYNCHRO = 1 where RM_TABLES_ID = 1");
    auto *e = open(dsEdit, 1);
    e->CurrentCache()->Edit();
    e->FieldByName("TITLE")->SetAsString("changed");
    answers << mbYes << mbNo << mbYes; // KRN_GUID yes, KRN_MODIFY_DATE no, unmapped? none asked
    e->tbEditClick();
    EXPECT_EQ(dialogs->messages, (QStringList{u("В схеме отсутствует поле KRN_GUID. Добавить?"),
                                              u("В схеме отсутствует поле KRN_MODIFY_DATE. Добавить?")}));
    EXPECT_EQ(e->Mode(), dsBrowse);
    // KRN_GUID is appended with the same name on both sides, so it does not count as unmapped and
    // no third question follows.
    EXPECT_EQ(savedRows(1), (QStringList{"PATIENTS_ID>IN_ID", "NAME>FIO", "KRN_GUID>KRN_GUID"}));
    // Present now: not asked again.
    dialogs->messages.clear();
    answers.clear();
    // Back into edit mode; the second call further down saves again.
    e->tbEditClick();
    e->CurrentCache()->Edit();
    e->FieldByName("TITLE")->SetAsString("again");
    answers << mbNo;
    e->tbEditClick();
    // KRN_GUID is found among the fields now, while the refused date field is offered again at the
    // next save.
    EXPECT_EQ(dialogs->messages, QStringList{u("В схеме отсутствует поле KRN_MODIFY_DATE. Добавить?")});
}

// Links protect what they depend on: a field used by a link cannot be deleted, and a table with
// sub-tables cannot be exchanged.
TEST_F(REntity, RefusalsOfFieldsUsedByLinksAndOfTheTableWithSubTables)
{
    entity({"PATIENTS_ID>IN_ID", "NAME>FIO", "DOCTORS_ID>DOCTOR"});
    entity({"DOCTORS_ID>"}, QStringLiteral("DOCTORS"), 2);
    entity({"VISITS_ID>"}, QStringLiteral("VISITS"), 3);
    // Entity 1 refers to DOCTORS through DOCTORS_ID. The next row makes VISITS a master-detail
    // child of entity 1, so entity 1 has one link and one sub-table.
    access.ExecSQL("insert into RM_LINKS values (1, 1, 2, 'DOCTORS_ID', 0)");
    access.ExecSQL("insert into RM_LINKS values (2, 3, 1, 'PATIENTS_ID', 1)");
    auto *e = open(dsEdit, 1);
    ASSERT_TRUE(locate(e->CFields, "NAME", "DOCTORS_ID"));
    try {
        e->bDeleteFieldClick();
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &x) {
        EXPECT_EQ(x.Message(), u("Нельзя изменить или удалить ссылку на поле \"DOCTORS_ID\", т.к. она используется "
                                 "для связи с сущностью \"DOCTORS\"."));
    }
    EXPECT_EQ(rows(e).size(), 3);
    ASSERT_TRUE(locate(e->CFields, "NAME", "NAME"));
    // NAME is used by no link, so the same handler removes it without an error.
    e->bDeleteFieldClick();
    EXPECT_EQ(rows(e), (QStringList{"PATIENTS_ID>IN_ID", "DOCTORS_ID>DOCTOR"}));
    // With sub-tables the outgoing table cannot change.
    EXPECT_EQ(e->CChilds->RecordCount(), 1);
    // The handler is called directly although its button is disabled, which shows that the refusal
    // does not depend on the button's state.
    EXPECT_THROW(e->bFindTableDlgClick(), EDBKernelError);
    EXPECT_FALSE(e->bFindTableDlg->isEnabled());
    EXPECT_FALSE(e->bFindInTableDlg->isEnabled());
}

// The editor a missing entity opens: what it shows, then accepted or
// cancelled (the dialog closes with its own buttons).
struct TNested {
    QString table, title, key;
    QStringList rows;
    // Stays false when no modal editor was found, so a test can tell an editor that never opened
    // from one with empty fields.
    bool modal = false;
};

// Takes links through their three outcomes: a referenced table without an entity opens a nested
// editor, one that now has an entity is not offered again, and a reference to the own table is
// linked directly.
TEST_F(REntity, LinksToExistingMissingAndOwnEntitiesNeverToCim10)
{
    entity({"PATIENTS_ID>IN_ID", "NAME>FIO", "DOCTORS_ID>DOCTOR", "CIM10_ID>", "PARENT_ID>"});
    auto *e = open(dsBrowse, 1);
    // Links can be added in edit mode only, not while viewing.
    EXPECT_FALSE(e->bAddLinks->isEnabled());
    e->tbEditClick();
    ASSERT_TRUE(e->bAddLinks->isEnabled());
    // DOCTORS has no entity: cancelling its new editor adds no link.
    TNested nested;
    // Must be called before the click that opens the nested editor. That click blocks in the modal
    // dialog, and the zero timer fires from the dialog's own event loop, where the lambda reads
    // the fields and then presses OK or Cancel.
    auto answerNested = [&](bool accept) {
        QTimer::singleShot(0, [&, accept] {
            auto *n = qobject_cast<TfRTable *>(QApplication::activeModalWidget());
            // Without a nested entity editor the timer does nothing, and the check on nested.modal
            // fails in the test body.
            if (!n)
                return;
            nested.modal = true;
            nested.table = n->FieldByName("TABLE_NAME")->AsString();
            nested.title = n->FieldByName("TITLE")->AsString();
            nested.key = n->FieldByName("KEY_FIELDS")->AsString();
            nested.rows = rows(n);
            if (accept)
                n->tbNewOKClick();
            else
                n->tbNewCancelClick();
        });
    };
    keep << "DOCTORS";
    answerNested(false);
    e->bAddLinksClick();
    // The offer shows the referenced table and the referring field. CIM10_ID is among the entity's
    // rows but does not appear.
    EXPECT_EQ(offered, (QStringList{"DOCTORS                          (DOCTORS_ID)",
                                    "PATIENTS                         (PARENT_ID)"}));
    EXPECT_TRUE(nested.modal);
    EXPECT_EQ(nested.table, "DOCTORS");
    EXPECT_EQ(nested.key, "DOCTORS_ID");
    // The new entity comes with the table's fields already filled in, key first, as if the table
    // had been picked by hand.
    EXPECT_EQ(nested.rows, (QStringList{"DOCTORS_ID>", "NAME>"}));
    EXPECT_EQ(e->CLinks->RecordCount(), 0);
    // The count is still 1, the entity under test, so cancelling left nothing behind in the
    // database either.
    EXPECT_EQ(value("select count(*) from RM_TABLES").toInt(), 1);

    // Accepted: the new entity is saved in the scheme and linked.
    nested = {};
    // A single-shot timer serves one dialog, so it is set again for the second attempt.
    answerNested(true);
    e->bAddLinksClick();
    EXPECT_TRUE(nested.modal);
    // Looking for scheme 10 as well verifies that the new entity took over the scheme of the one
    // being edited.
    const int doctors = value("select RM_TABLES_ID from RM_TABLES where TABLE_NAME = 'DOCTORS' and RM_SCHEMES_ID = 10").toInt();
    ASSERT_GT(doctors, 0);
    ASSERT_EQ(e->CLinks->RecordCount(), 1);
    EXPECT_EQ(e->CLinks->FieldByName("MASTER_TABLE_ID")->AsInteger(), doctors);
    EXPECT_EQ(e->CLinks->FieldByName("KEY_FIELDS")->AsString(), "DOCTORS_ID");
    EXPECT_FALSE(e->CLinks->FieldByName("IS_MASTER_DETAIL")->AsBoolean());

    // The self reference is appended at once; DOCTORS_ID is linked now.
    keep = QStringList{"PATIENTS"};
    e->bAddLinksClick();
    EXPECT_EQ(offered, QStringList{"PATIENTS                         (PARENT_ID)"});
    ASSERT_EQ(e->CLinks->RecordCount(), 2);
    // The link points to the entity's own id, and no nested editor is needed because that entity
    // exists.
    EXPECT_EQ(e->CLinks->FieldByName("MASTER_TABLE_ID")->AsInteger(), 1);
    EXPECT_EQ(e->CLinks->FieldByName("TABLE_NAME")->AsString(), "PATIENTS");
    // A double click on the M column makes it a master-detail link (image 2).
    selectColumn(e->gLinks, "IS_MASTER_DETAIL");
    e->gLinksDblClick();
    EXPECT_TRUE(e->CLinks->FieldByName("IS_MASTER_DETAIL")->AsBoolean());
    // Starts at a value different from the expected 2, so the check proves that the handler set
    // it. The "?" below serves the same purpose.
    int image = 1;
    e->gLinks->OnGetImageIndex(e->gLinks, "IS_MASTER_DETAIL", image);
    EXPECT_EQ(image, 2);
    // PARENT_ID is not required: its R column is empty.
    QString mark = "?";
    TColor font = 0, back = 0;
    e->gLinks->OnGetCellParams(e->gLinks, "IS_REQUIRED", font, back, mark, false);
    EXPECT_EQ(mark, "");
    // For the question about CIM10_ID and PARENT_ID, which have no incoming field.
    answers << mbYes;
    e->tbEditClick();
    EXPECT_EQ(e->Mode(), dsBrowse);
    EXPECT_EQ(value("select count(*) from RM_LINKS where RM_TABLES_ID = 1").toInt(), 2);
    EXPECT_EQ(value("select IS_MASTER_DETAIL from RM_LINKS where RM_TABLES_ID = 1 and MASTER_TABLE_ID = 1").toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("select KEY_FIELDS from RM_LINKS where MASTER_TABLE_ID = %1").arg(doctors)).toString(),
              "DOCTORS_ID");
}

// Sub-tables are the same links seen from the master: tables that refer to this entity are
// offered, including the entity's own table through PARENT_ID.
TEST_F(REntity, SubTablesOfExistingAndOwnEntities)
{
    entity({"PATIENTS_ID>IN_ID", "NAME>FIO", "PARENT_ID>"});
    entity({"VISITS_ID>", "PATIENTS_ID>"}, QStringLiteral("VISITS"), 3);
    auto *e = open(dsEdit, 1);
    keep << "VISITS" << "PATIENTS";
    e->bAddChildsClick();
    EXPECT_EQ(offered, (QStringList{"PATIENTS                         (PARENT_ID)",
                                    "VISITS                           (PATIENTS_ID)"}));
    ASSERT_EQ(e->CChilds->RecordCount(), 2);
    answers << mbYes;
    e->tbEditClick();
    EXPECT_EQ(e->Mode(), dsBrowse);
    // The master is entity 1 in both rows, and links added from this side are master-detail from
    // the start.
    EXPECT_EQ(value("select count(*) from RM_LINKS where MASTER_TABLE_ID = 1 and IS_MASTER_DETAIL = 1").toInt(), 2);
    // The row belongs to the child, so VISITS is found under its id 3 and the self reference under
    // id 1.
    EXPECT_EQ(value("select KEY_FIELDS from RM_LINKS where RM_TABLES_ID = 3").toString(), "PATIENTS_ID");
    EXPECT_EQ(value("select RM_TABLES_ID from RM_LINKS where KEY_FIELDS = 'PARENT_ID'").toInt(), 1);
    // Both are sub-tables now: nothing more is offered.
    e->tbEditClick();
    // Cleared so that an empty list afterwards cannot be left over from the first call, whether
    // the editor offers nothing or does not ask at all.
    offered.clear();
    e->bAddChildsClick();
    EXPECT_TRUE(offered.isEmpty());
    ASSERT_TRUE(e->bDeleteChild->isEnabled());
    e->bDeleteChildClick();
    EXPECT_EQ(e->CChilds->RecordCount(), 1);
}

// Both lists are built from the incoming names of mapped rows. BIRTH has no incoming field here
// and is therefore not offered.
TEST_F(REntity, SearchKeysAndLogFieldsChooseAmongTheMappedIncomingFields)
{
    entity({"PATIENTS_ID>IN_ID", "NAME>FIO", "BIRTH>"});
    auto *e = open(dsEdit, 1);
    // Nothing checked: a key with an empty list is still appended.
    e->bAddSKeyClick();
    EXPECT_EQ(offered, (QStringList{"IN_ID", "FIO"}));
    ASSERT_EQ(e->CSKeys->RecordCount(), 1);
    EXPECT_EQ(e->CSKeys->FieldByName("SEARCH_KEYS")->AsString(), "");
    EXPECT_EQ(e->CSKeys->FieldByName("RANG")->AsInteger(), 0);
    keep = QStringList{"IN_ID", "FIO"};
    e->bAddSKeyClick();
    // The names are joined by a comma without a blank, in the order the list returned them, and
    // the rank continues from the previous key.
    EXPECT_EQ(e->CSKeys->FieldByName("SEARCH_KEYS")->AsString(), "IN_ID,FIO");
    EXPECT_EQ(e->CSKeys->FieldByName("RANG")->AsInteger(), 1);
    cancelList = true;
    // Cancelling adds no row, in contrast to confirming with nothing checked.
    e->bAddSKeyClick();
    EXPECT_EQ(e->CSKeys->RecordCount(), 2);
    cancelList = false;
    // Ranks move within their bounds.
    e->bMoveRangUpClick();
    e->CSKeys->First();
    EXPECT_EQ(e->CSKeys->FieldByName("SEARCH_KEYS")->AsString(), "IN_ID,FIO");
    // It is at the top already, so the rank stays 0.
    e->bMoveRangUpClick();
    EXPECT_EQ(e->CSKeys->FieldByName("RANG")->AsInteger(), 0);
    // Removes "IN_ID,FIO" and leaves the key with the empty list, which is what the query after
    // saving finds.
    e->bDeleteSKeyClick();
    EXPECT_EQ(e->CSKeys->RecordCount(), 1);
    // Log fields: pre-checked from LOG_FIELDS.
    e->FieldByName("LOG_FIELDS")->SetAsString("FIO");
    // The order differs from the offer and is kept in LOG_FIELDS, giving "FIO,IN_ID".
    keep = QStringList{"FIO", "IN_ID"};
    e->bLogFieldsClick();
    EXPECT_EQ(preChecked, "FIO");
    EXPECT_EQ(e->FieldByName("LOG_FIELDS")->AsString(), "FIO,IN_ID");
    answers << mbYes;
    e->tbEditClick();
    EXPECT_EQ(e->Mode(), dsBrowse);
    EXPECT_EQ(value("select SEARCH_KEYS from RM_SEARCH_KEYS where RM_TABLES_ID = 1").toString(), "");
    EXPECT_EQ(value("select LOG_FIELDS from RM_TABLES where RM_TABLES_ID = 1").toString(), "FIO,IN_ID");
}

// Uses the registry instead of the fixture's open(): the table name RM_TABLES leads to the
// registered class, and the setup callback hands over the test's access.
TEST_F(REntity, OpenRecordEditorOpensTheEntityEditorWithoutAMainForm)
{
    entity({"PATIENTS_ID>IN_ID"});
    TDBAccess *a = &access;
    // The caller owns the returned editor here, so it is destroyed at the end of the test, before
    // the fixture takes down the database.
    std::unique_ptr<TDBEditForm> e(OpenRecordEditor(QStringLiteral("RM_TABLES"), -1, false, nullptr, nullptr, true,
                                                    nullptr, false, [a](TDBEditForm *Editor) {
                                                        // The callback receives the base class, and the cast
                                                        // leaves an editor of another class alone.
                                                        if (auto *t = qobject_cast<TfRTable *>(Editor))
                                                            t->SetAccess(a);
                                                    }));
    auto *t = qobject_cast<TfRTable *>(e.get());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Mode(), dsBrowse);
    EXPECT_EQ(t->FieldByName("TABLE_NAME")->AsString(), "PATIENTS");
    EXPECT_EQ(rows(t), QStringList{"PATIENTS_ID>IN_ID"});
}

// Covers both ways of putting a parameter into a filter, choosing it in the selection window and
// dropping it on the text. Each adds a blank, a colon and the name, and leaves the insertion
// selected.
TEST_F(REntity, AFilterParameterIsInsertedAsAColonNameAndLeftSelected)
{
    entity({"PATIENTS_ID>IN_ID"});
    access.ExecSQL("update RM_TABLES set FILTER = 'A = 1 and B = 2' where RM_TABLES_ID = 1");
    auto *e = open(dsBrowse, 1);
    e->show();
    EXPECT_FALSE(e->btnFilterParam->isEnabled());
    EXPECT_TRUE(e->fFilter->ReadOnly());
    e->tbEditClick();
    ASSERT_TRUE(e->btnFilterParam->isEnabled());
    EXPECT_TRUE(e->lRplStatus->toolTip().startsWith(u("_RPL_STATUS - Имя поля, содержащего вычисленный статус записи\r\n"
                                                       "Статусы обработки:\r\n0 - Запись еще не обработана")));
    // "1" selected in the filter.
    QTextCursor c = e->fFilter->textCursor();
    // In "A = 1 and B = 2" the digit 1 stands at position 4, so the range from 4 to 5 selects it.
    // textCursor() returns a copy, so the change takes effect with setTextCursor.
    c.setPosition(4);
    c.setPosition(5, QTextCursor::KeepAnchor);
    e->fFilter->setTextCursor(c);
    QTest::mouseClick(e->btnFilterParam, Qt::LeftButton);
    // The window is not modal: the click returns while it is open, and the button stays checked
    // for as long as it is shown.
    TfmTreeSelectDlg *dlg = e->SelectParamDlg();
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(e->btnFilterParam->isChecked());
    // The scheme's parameters and the common ones.
    QStringList names;
    for (int i = 0; i < dlg->TreeView->topLevelItemCount(); ++i)
        names << dlg->TreeView->topLevelItem(i)->text(0);
    EXPECT_EQ(names, (QStringList{"DATE_FROM", "ORG"}));
    dlg->TreeView->setCurrentItem(dlg->TreeView->topLevelItem(1));
    dlg->btnSelect->click();
    // The selected 1 is replaced by " :ORG ", blanks included, which gives two blanks on either
    // side of the name.
    EXPECT_EQ(e->FieldByName("FILTER")->AsString(), "A =  :ORG  and B = 2");
    EXPECT_EQ(e->fFilter->textCursor().selectedText(), " :ORG ");
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(e->btnFilterParam->isChecked());

    // Dropped on the filter while a parameter is selected.
    QTest::mouseClick(e->btnAutoFilterParam, Qt::LeftButton);
    QMimeData data;
    data.setText("DATE_FROM");
    // In a Qt scroll area the drag and drop events go to the viewport, so they are sent there and
    // not to the text control itself.
    QWidget *target = e->fFilter->viewport();
    // Clears the selection and then the current item, so that no parameter counts as chosen.
    dlg->TreeView->clearSelection();
    dlg->TreeView->setCurrentItem(nullptr);
    QDragEnterEvent refused(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &refused);
    EXPECT_FALSE(refused.isAccepted());
    dlg->TreeView->setCurrentItem(dlg->TreeView->topLevelItem(0));
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    c = e->fFilter->textCursor();
    // The caret is put at the start and the drop point lies in the upper left corner, so the
    // parameter is expected before the A.
    c.setPosition(0);
    e->fFilter->setTextCursor(c);
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(e->FieldByName("FILTER")->AsString(), " :DATE_FROM A =  :ORG  and B = 2");
    EXPECT_EQ(e->fFilter->textCursor().selectedText(), " :DATE_FROM ");
    EXPECT_TRUE(e->FieldByName("AUTO_FILTER")->AsString().isEmpty());
    answers << mbYes;
    e->tbEditClick();
    EXPECT_EQ(value("select FILTER from RM_TABLES where RM_TABLES_ID = 1").toString(),
              " :DATE_FROM A =  :ORG  and B = 2");
}

// Covers typing into the two script pages, inserting table and field names there, and the separate
// dialog for a field's script.
TEST_F(REntity, ScriptsTakeTableAndFieldNamesAndAreStoredAsTyped)
{
    entity({"PATIENTS_ID>IN_ID"});
    auto *e = open(dsEdit, 1);
    e->show();
    // The page is chosen first because the insert buttons write into the script of the page that
    // is shown.
    e->pcDetails->setCurrentWidget(e->tsSQL);
    // Contains braces, doubled quotes and an underscore name, which must come back from the
    // database exactly as they were typed.
    const QString typed = "update {IN_PATIENTS} set FIO = 'O''Brien' where _RPL_STATUS = 3 and ";
    e->fSQLScript->setFocus();
    QTest::keyClicks(e->fSQLScript, typed);
    picks << u("PATIENTS|Пациенты");
    e->bInsertTableClick();
    EXPECT_EQ(pickAsked.last(), "//name");
    picks << u("NAME|Имя");
    e->bInsertFieldClick();
    // The field picker is asked for the fields of PATIENTS, the table name inserted just before.
    EXPECT_EQ(pickAsked.last(), "PATIENTS//name");
    // Names are inserted without separators, so two insertions in a row run together.
    EXPECT_EQ(e->FieldByName("SQL_SCRIPT")->AsString(), typed + "PATIENTSNAME");
    // On the delete script's page the names go into that script.
    e->pcDetails->setCurrentWidget(e->tsDeleteSQL);
    e->fSQLDeleteScript->setFocus();
    QTest::keyClicks(e->fSQLDeleteScript, "delete from ");
    picks << u("VISITS|Визиты");
    QTest::mouseClick(e->bInsertTable2, Qt::LeftButton);
    EXPECT_EQ(e->FieldByName("SQL_SCRIPT_DELETE")->AsString(), "delete from VISITS");
    answers << mbYes;
    e->tbEditClick();
    EXPECT_EQ(e->Mode(), dsBrowse);
    EXPECT_EQ(value("select SQL_SCRIPT from RM_TABLES where RM_TABLES_ID = 1").toString(), typed + "PATIENTSNAME");
    EXPECT_EQ(value("select SQL_SCRIPT_DELETE from RM_TABLES where RM_TABLES_ID = 1").toString(), "delete from VISITS");
    // Back in view mode after the save, the scripts can be read but not changed.
    EXPECT_TRUE(e->fSQLScript->ReadOnly());

    // The field script dialog inserts names at its caret.
    TRplFieldSQL sql(&access, QStringLiteral("IN_PATIENTS"));
    EXPECT_EQ(sql.windowTitle(), u("SQL скрипт для поля"));
    EXPECT_EQ(sql.Label->text(),
              u("Временная таблица на входе - {Имя таблицы} ;     Значение поля на входе -  :P_Имя поля"));
    QStringList asked;
    // Serves both buttons: an empty table asks for a table name and gets T, a given one asks for
    // one of its fields and gets F.
    sql.PickName = [&](const QString &table, QString &name) {
        asked << table;
        name = table.isEmpty() ? "T" : "F";
        return true;
    };
    sql.Memo->setPlainText("select ");
    QTextCursor c = sql.Memo->textCursor();
    // setPlainText leaves the caret at the start, so it is moved to the end and the cursor set
    // back; otherwise the names would go before "select ".
    c.movePosition(QTextCursor::End);
    sql.Memo->setTextCursor(c);
    sql.bAddTable->click();
    sql.bAddField->click();
    EXPECT_EQ(asked, (QStringList{"", "IN_PATIENTS"}));
    EXPECT_EQ(sql.Memo->toPlainText(), "select TF");
}

// The dialog edits a new row directly in the editor's link cache: it starts the insert when it is
// created, OK posts the row and Cancel drops it.
TEST_F(REntity, ALinkAddedByHandNeedsAnEntityAndAField)
{
    entity({"PATIENTS_ID>IN_ID", "DOCTORS_ID>DOCTOR"});
    entity({"DOCTORS_ID>"}, QStringLiteral("DOCTORS"), 2);
    auto *e = open(dsEdit, 1);
    // The dialog gets the link cache, the fields to choose from, the entity id 1 and the scheme 10
    // in which the chosen table must have an entity.
    TRplAddLinkDlg dlg(e->CLinks, {"PATIENTS_ID", "DOCTORS_ID"}, 1, 10, &access, e);
    EXPECT_EQ(dlg.windowTitle(), u("Добавление ссылки"));
    EXPECT_EQ(dlg.cbSignM->text(), u("Признак \"M\""));
    dlg.show();
    ASSERT_EQ(e->CLinks->State(), dsInsert);
    EXPECT_EQ(e->CLinks->FieldByName("RM_TABLES_ID")->AsInteger(), 1);
    QString pick = "CIM10";
    // Reads pick by reference, so changing the variable later changes the next answer.
    dlg.PickTable = [&](QString &table) {
        table = pick;
        return true;
    };
    try {
        // CIM10 has no entity in the scheme, so the choice is refused and the entity name stays
        // unfilled, as the refused OK below shows.
        dlg.bEntityNameClick();
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelUserAbort &x) {
        EXPECT_EQ(x.Message(), u("Выбранная сущность не добавлена в репликационные таблицы."));
    }
    try {
        // The refusal leaves the dialog and the inserted row in place, and the test goes on to
        // complete them.
        dlg.tbOKClick();
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelUserAbort &x) {
        EXPECT_EQ(x.Message(), u("Не заполнены обязательные поля."));
    }
    pick = "DOCTORS";
    dlg.bEntityNameClick();
    EXPECT_EQ(dlg.edEntityName->text(), "DOCTORS");
    // Index 1 is DOCTORS_ID, the second name in the list passed to the constructor.
    dlg.cbLinkField->setCurrentIndex(1);
    dlg.cbSignM->setChecked(true);
    dlg.tbOKClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(e->CLinks->RecordCount(), 1);
    EXPECT_EQ(e->CLinks->FieldByName("MASTER_TABLE_ID")->AsInteger(), 2);
    EXPECT_EQ(e->CLinks->FieldByName("KEY_FIELDS")->AsString(), "DOCTORS_ID");
    EXPECT_TRUE(e->CLinks->FieldByName("IS_MASTER_DETAIL")->AsBoolean());

    // Cancelled: the new row goes.
    TRplAddLinkDlg other(e->CLinks, {"PATIENTS_ID"}, 1, 10, &access, e);
    other.show();
    EXPECT_EQ(e->CLinks->State(), dsInsert);
    // Cancelling ends the insert, so the cache is back in dsBrowse with just the link accepted
    // before.
    other.tbCancel->click();
    EXPECT_EQ(e->CLinks->State(), dsBrowse);
    EXPECT_EQ(e->CLinks->RecordCount(), 1);
}

} // namespace test_rtable_cpp
