// The replication record editors over RM_ tables on the stand-in: the one
// central database, the scheme's folder checks, each transport kind's
// panels and the PARAMS text it writes, the start-up time ranges, the
// filter parameter names, the query templates and parameters; and the
// custom server error message editor over the same fixture.
#include "orv_lib/proto/ui/repl/repleditors.h"

#include "orv_lib/proto/ui/controls/dblookupcombo.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "orv_lib/proto/ui/editors/custerrmsg.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/server/servermodule.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/dbkernel/base/krnerrors.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/lookup/dblookup.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/controls/dbcheck.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include "tests/dbkernel/meta_fixture.h"
#include "tests/proto/lists/quiet_main_form.h"
#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace test_repleditors_cpp {

// Opens record editors on tables built for each test, works them through their buttons, fields and
// hooks, and then checks the editor's mode, the recorded messages and the row stored in the table.
// SetUp replaces the application's dialogs by a recorder, so a question is answered from the
// answer member. openList() supplies a list whose cache name and current row can give a new record
// its start values, and open() creates the editor and keeps it. tbEditClick() has two roles: in
// browse mode it starts editing, in edit mode it saves.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// The formulas come from the test, not from the settings database.
template <class T>
class TTestEditor : public T
{
public:
    TTestEditor(QWidget *Owner, TDBAccess *Access) : T(Owner, Access) {}
    void LoadFormulas() override {}
};

// The words autoinc and langstring in columns belong to this fixture and not to the server; SetUp
// replaces them before it creates the table. Columns are divided at each comma followed by a
// blank, so a type may not contain that pair.
struct TTableDef {
    const char *name;
    const char *columns; // "NAME type, ..." (the first is the key)
    const char *custom;  // METAFIELD.CUSTOM by field: "FIELD:text;..."
};

// The key of each table is the table's name with _ID added, because openList() sorts by that name.
// Several tests insert rows without a column list, so a new or moved column changes the meaning of
// their values.
const TTableDef Tables[] = {
    {"RM_DATABASES", "RM_DATABASES_ID int, DBNAME varchar(50), IS_CENTRAL bit, IS_LOCAL bit, LOCAL_NOTEBOOK bit, "
                     "WEB_SERVICE varchar(100), FM_ORG_ID int, CONNECTION_PARAMS text", ""},
    {"RM_SCHEMES", "RM_SCHEMES_ID int, SCHEME_NAME varchar(50), ENABLED bit, RM_MIRROR_SCHEMES_ID int, "
                   "MIRROR_TRANSPORT bit, MIRROR_FOLDERS bit, OUT_DATABASE_ID int, OUT_DIR varchar(200), "
                   "OUT_PROCESSED_DIR varchar(200), OUT_ERROR_DIR varchar(200), IN_DATABASE_ID int, "
                   "IN_DIR varchar(200), IN_PROCESSED_DIR varchar(200), IN_ERROR_DIR varchar(200), "
                   "BACK_SCHEME_NAME varchar(50), CHECK_DBVER bit, WRONG_DBVER_MSG varchar(100), "
                   "USE_BROADCAST_QUERY bit, RPL_IMPL_VERSION int", ""},
    {"RM_TRANSPORTS", "RM_TRANSPORTS_ID int, RM_SCHEMES_ID int, LABEL varchar(50), TRANSPORT_TYPE int, "
                      "DAEMON_TYPE int, PARAMS text",
     "TRANSPORT_TYPE"},
    {"RM_CMD_STARTUP", "RM_CMD_STARTUP_ID int, RM_SCHEMES_ID int, START_TIME_HH int, START_TIME_MM int, "
                       "COMMAND_PARAMS varchar(100)", ""},
    {"FM_ORG", "FM_ORG_ID int, CODE varchar(20), ORG_TYPE varchar(1)", ""},
    {"RM_FILTER_PARAMS", "RM_FILTER_PARAMS_ID autoinc, PARAM_NAME varchar(50), LABEL varchar(100), EDITABLE bit, "
                         "PARAM_VALUE text", ""},
    {"RM_QUERIES_TEMPLATES", "RM_QUERIES_TEMPLATES_ID autoinc, ENTITY_NAME varchar(50), ALL_RECORDS bit, PRIORITY int, "
                             "TEMPLATE_NAME varchar(100), TEMPLATE_CODE varchar(50), SQL_TEXT text", ""},
    {"RM_QUERIES_PARAMS", "RM_QUERIES_PARAMS_ID autoinc, RM_QUERIES_TEMPLATES_ID int, PARAM_TYPE int, "
                          "PARAM_NAME varchar(50), PARAM_REQUIRED bit, LABEL varchar(100), EMPTY_VALUE varchar(100)",
     ""},
    {"KRN_CUSTOM_ERROR_MESSAGE", "KRN_CUSTOM_ERROR_MESSAGE_ID autoinc, CODE varchar(50), MSG langstring", ""},
};

// A database without run-time parameters (so without event formulas).
class TNoParamsLoader : public TPrmDataLoader
{
public:
    // Null means that there is no such value, so an event formula is never found through this
    // loader.
    TCustomRtVal *LoadValue(const QString &, const QString &) override { return nullptr; }
    int GetLevelId(const QString &) override { return 0; }
    // Nothing is stored: the value is dropped and 0 returned.
    int SaveValue(const QString &, const QString &, int, bool, const QVariant &, int, const QString &) override
    {
        return 0;
    }
    void SetExpressionText(int, const QString &) override {}
};

// Each test gets its own tables, folders, dialog recorder and, through openList() and open(), at
// most one list and one editor at a time.
class ReplEditors : public kernel_db::StandinAccessTest
{
protected:
    ReplEditors() : StandinAccessTest(QStringLiteral("repleditors")) {}
    void SetUp() override
    {
        // The base set-up comes first, as the statements below run through access.
        StandinAccessTest::SetUp();
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        // The program name, the profile path, the main form, the debug flag and the dialog are
        // global. TearDown puts each of them back, and a new setting here needs a line there too.
        SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        RegisterGridOperatorModule();
        SetListMainForm(&main);
        InsertRequestDebugInfoEnabled() = false;
        // Every dialog is recorded; a question gets answer (a caption's
        // position), a message box its first button.
        dialogs = std::make_shared<test_support::RecordingDialog>();
        dialogs->recordAll = true;
        // Called for each dialog with the request already recorded, so the last entry of requests
        // is the one to answer.
        dialogs->answer = [this](int) {
            const TAppDialogRequest &r = dialogs->requests.back();
            // A message box needs a modal result, so position 0 is translated through the box's
            // own buttons. A question takes the position of the caption itself, for example 2 for
            // the third one.
            return r.Kind == TAppDialogRequest::dkButtons ? MsgDlgBtnToModalResult(r.Buttons, 0) : answer;
        };
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        for (const TTableDef &t : Tables) {
            const QString name = QLatin1String(t.name);
            const QStringList cols = QString::fromLatin1(t.columns).split(QStringLiteral(", "));
            // A multi-language text is a long string on the server.
            const QString serverCols =
                cols.mid(1).join(QStringLiteral(", ")).replace(QStringLiteral(" langstring"), QStringLiteral(" varchar(1100)"));
            // An autoinc key is a plain int on the server: 'RM_FILTER_PARAMS_ID autoinc' becomes
            // 'RM_FILTER_PARAMS_ID int not null primary key'. The server therefore numbers
            // nothing, and rows inserted by SQL have to bring their key.
            access.ExecSQL(QStringLiteral("create table %1(%2 not null primary key, %3)")
                               .arg(SqlName(name), QString(cols.first()).replace(QStringLiteral(" autoinc"), QStringLiteral(" int")),
                                    serverCols));
            // KEY_FIELDS holds the key's name alone, the text before the first blank.
            access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                          "values (%1, %2, '', 'T')")
                               .arg(SqlStr(name), SqlStr(cols.first().section(QLatin1Char(' '), 0, 0))));
            // Raised before use, so the fields of each table are numbered from 1.
            int ord = 0;
            for (const QString &c : cols) {
                const QString field = c.section(QLatin1Char(' '), 0, 0), type = c.section(QLatin1Char(' '), 1);
                // Decided by the word in the array and not by the server's type. A langstring
                // field is dtLangString in the metadata although its column is varchar(1100).
                const int dt = type == QLatin1String("int") ? dtInteger
                               : type == QLatin1String("autoinc") ? dtAutoinc
                               : type == QLatin1String("bit") ? dtBoolean
                               : type == QLatin1String("text") ? dtMemo
                               : type == QLatin1String("langstring") ? dtLangString
                                                                : dtString;
                // Keys and captions pair by position, so 2 in TRANSPORT_TYPE stands for the third
                // caption and 1 in DAEMON_TYPE for the second. The fields are recognised by name
                // alone, in whichever table they occur.
                QString custom;
                if (field == QLatin1String("TRANSPORT_TYPE"))
                    custom = u("LookupKeys=0,1,2\r\nLookupValues=Почта,FTP,Папка");
                else if (field == QLatin1String("DAEMON_TYPE"))
                    custom = u("LookupKeys=0,1\r\nLookupValues=Отправка,Прием");
                else if (field == QLatin1String("PARAM_TYPE"))
                    custom = u("LookupKeys=1,2,3\r\nLookupValues=Строка,Число,Дата");
                // SqlStr() makes the value list a literal, so the line break between keys and
                // captions reaches CUSTOM unchanged. No field is marked as required.
                access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                              "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', 200, %5)")
                                   .arg(SqlStr(name), SqlStr(field), QString::number(++ord), QString::number(dt),
                                        SqlStr(custom)));
            }
        }
        // The key counters new records draw from (the stand-in's up_get_id).
        access.ExecSQL("create table ID_VALUES(KEY_NAME varchar(30) not null primary key, LAST_VALUE int null)");
        // Has to come after the loop, which writes the metadata rows that are read here.
        access.LoadMetadata();
    }
    void TearDown() override
    {
        // The editor goes before the list it may have been opened from, and both go before the
        // base class takes down the access they use.
        editor.reset();
        list.reset();
        // The lookups' shared search sources belong to this test's access.
        FinalizeDBLookupData();
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        SetListMainForm(nullptr);
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        InsertRequestDebugInfoEnabled() = true;
        // The test of new schemes sets this to 7; without the reset the value would reach later
        // tests.
        LocalDatabaseId() = -1;
        StandinAccessTest::TearDown();
    }
    // A list of all rows of Table in key order.
    TDBListForm *openList(const QString &Table, const QString &CacheName = QStringLiteral("ListCache"))
    {
        // Table and CacheName are captured by value, so the function depends on no parameter of
        // this call.
        auto factory = [this, Table, CacheName](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            auto *r = new TDBRequest(m);
            r->SetDBAccess(&access);
            metafixture::AddFrom(r, Table, QStringLiteral("T"))->SetUpdates(true);
            metafixture::AddColumn(r, QStringLiteral("*"), QStringLiteral("T"));
            // This is the reason for the naming rule of the keys: RM_SCHEMES is sorted by
            // RM_SCHEMES_ID.
            r->Order().Add()->SetText(Table + QStringLiteral("_ID"));
            r->ParentPacketRecords = false;
            r->PacketRecords = -1;
            auto *c = new TDBCache(m);
            // The name is more than a label: for a new scheme the editor chooses the start values
            // by it, so the tests pass names such as COutScheme.
            c->setObjectName(CacheName);
            c->SetRequest(r);
            return m;
        };
        // The new form is complete before reset() destroys the previous one. Pointers to the old
        // list or its cache are invalid from here on.
        list.reset(TDBListForm::CreateListOf<TDBListForm>(nullptr, factory, false, false, false, Table, Table));
        return list.get();
    }
    template <class T>
    T *open(TDataSetState mode, int id, TDBListForm *from = nullptr)
    {
        // T is one of the real editor classes; the derived class changes nothing but the loading
        // of formulas.
        T *e = new TTestEditor<T>(nullptr, &access);
        // Stored before the record is opened, so the editor is released even if OpenRecord()
        // throws. An editor from an earlier call is destroyed here, and pointers to it must not be
        // used again.
        editor.reset(e);
        e->OpenRecord(mode, id, from);
        return e;
    }
    // Reads the table itself and not the editor's cache, so it shows what was really saved.
    QVariant value(const QString &sql) { return access.SelectValue(sql); }

    test_support::FormsFolders forms;
    list_fixture::TQuietMainForm main;
    std::shared_ptr<test_support::RecordingDialog> dialogs;
    // Position of the caption that answers a question; 0 is the first one. A test sets it before
    // the click that brings up the question.
    int answer = 0;
    // Members are destroyed in reverse order, so the editor goes before the list even without
    // TearDown.
    std::unique_ptr<TDBListForm> list;
    std::unique_ptr<TDBEditForm> editor;
};

// The three rows cover the cases: 1 is central and remote, 2 is local, 3 has neither flag set.
TEST_F(ReplEditors, OnlyOneDatabaseIsCentralAndSavedDatabasesAreLocalUnlessSaid)
{
    access.ExecSQL("insert into RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_CENTRAL, IS_LOCAL) values (1, 'Centre', 1, 0)");
    access.ExecSQL("insert into RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_CENTRAL, IS_LOCAL) values (2, 'Clinic', 0, 1)");
    access.ExecSQL("insert into RM_DATABASES(RM_DATABASES_ID, DBNAME) values (3, 'Branch')");
    TDBListForm *l = openList(QStringLiteral("RM_DATABASES"));
    // The list is placed on the record that the editor opens next.
    ASSERT_TRUE(l->Cache()->Locate("RM_DATABASES_ID", 2, 0));
    auto *e = open<TfDBEditor>(dsBrowse, 2, l);
    // isHidden() reads the widget's own flag. isVisible() would depend on the window being on the
    // screen.
    EXPECT_FALSE(e->lLocal->isHidden());
    e->tbEditClick();
    // A click on the box, as the user does it.
    QTest::mouseClick(e->cbIsCentral, Qt::LeftButton, {}, QPoint(5, e->cbIsCentral->height() / 2));
    EXPECT_TRUE(e->FieldByName("IS_CENTRAL")->AsBoolean());
    e->tbEditClick();
    EXPECT_EQ(dialogs->messages, QStringList{u("Центральная база может быть только одна.")});
    EXPECT_EQ(e->Mode(), dsEdit);
    // The refused save left the table as it was: the mark is in the editor only.
    EXPECT_EQ(value("select IS_CENTRAL from RM_DATABASES where RM_DATABASES_ID = 2").toInt(), 0);
    // Drops the refused change before the editor is destroyed.
    e->tbCancelClick();
    editor.reset();

    // The central database itself saves again.
    dialogs->messages.clear();
    // Database 1 is the central one, so the check must not count the record being saved as a
    // second central database.
    ASSERT_TRUE(l->Cache()->Locate("RM_DATABASES_ID", 1, 0));
    e = open<TfDBEditor>(dsEdit, 1, l);
    EXPECT_TRUE(e->lLocal->isHidden());
    // The field is set by code and not through a control, so the cache has to be put into edit
    // state first.
    e->CurrentCache()->Edit();
    e->FieldByName("DBNAME")->SetAsString(QStringLiteral("Centre 2"));
    e->tbEditClick();
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join('\n').toStdString();
    EXPECT_EQ(e->Mode(), dsBrowse);
    EXPECT_EQ(value("select DBNAME from RM_DATABASES where RM_DATABASES_ID = 1").toString(), QStringLiteral("Centre 2"));
    // An IS_LOCAL of 0 was given and stays; only a missing value is filled, as the next part
    // shows.
    EXPECT_EQ(value("select IS_LOCAL from RM_DATABASES where RM_DATABASES_ID = 1").toInt(), 0);
    editor.reset();

    // A database without IS_LOCAL becomes local when saved.
    ASSERT_TRUE(l->Cache()->Locate("RM_DATABASES_ID", 3, 0));
    e = open<TfDBEditor>(dsEdit, 3, l);
    e->CurrentCache()->Edit();
    e->FieldByName("DBNAME")->SetAsString(QStringLiteral("Branch 2"));
    e->tbEditClick();
    // The row was inserted without the flag, so the 1 comes from the save.
    EXPECT_EQ(value("select IS_LOCAL from RM_DATABASES where RM_DATABASES_ID = 3").toInt(), 1);
}

TEST_F(ReplEditors, ANewDatabaseStartsWithTheConnectionLines)
{
    auto *e = open<TfDBEditor>(dsInsert, 0);
    // Two names with nothing after the equals sign, divided by a carriage return and line feed.
    EXPECT_EQ(e->FieldByName("CONNECTION_PARAMS")->AsString(), QStringLiteral("DATABASE NAME=\r\nSERVER NAME="));
}

TEST_F(ReplEditors, OutgoingFoldersAreCheckedAndCreatedOnlyWhenAsked)
{
    QTemporaryDir tmp;
    const QString existing = tmp.path() + QStringLiteral("/out");
    QDir().mkpath(existing);
    // An ordinary file takes the place of a folder. No folder can be created below it, whatever
    // rights the test runs with, so the last case fails for certain.
    QFile blocker(tmp.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    access.ExecSQL("insert into RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL) values (1, 'Clinic', 1)");
    access.ExecSQL("insert into RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL) values (2, 'Centre', 0)");
    access.ExecSQL("insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, IN_DATABASE_ID, "
                   "RPL_IMPL_VERSION) values (10, 'ToCentre', 1, 2, 0)");
    // One way through the folder check: the picked folder, the answer to the question and what
    // must follow from them.
    struct Case {
        const char *name;
        QString folder;
        int answer;     // 0 Да, 1 Нет, 2 Отмена
        // created tells whether the folder exists at the end, so it is also true for the folder
        // that was there before.
        bool asked, saved, created;
        const char *error; // the message after the question
    };
    const QString missing = tmp.path() + QStringLiteral("/new/sub");
    const QString uncreatable = tmp.path() + QStringLiteral("/file/sub");
    // The second answer saves the scheme and leaves the folder missing. The third stops the save,
    // and so does a folder that cannot be created although the first answer asked for it.
    const Case cases[] = {
        {"existing", existing, 0, false, true, true, nullptr},
        {"missing, yes", missing, 0, true, true, true, nullptr},
        {"missing, no", tmp.path() + QStringLiteral("/declined"), 1, true, true, false, nullptr},
        {"missing, cancel", tmp.path() + QStringLiteral("/cancelled"), 2, true, false, false, nullptr},
        {"uncreatable", uncreatable, 0, true, false, false, "Невозможно создать директорию \"%1\"."},
    };
    // The cases share row 10, so each one starts with the folder that the last successful save
    // stored.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the messages of this case may be compared below.
        dialogs->messages.clear();
        answer = c.answer;
        auto *e = open<TfScheme>(dsBrowse, 10);
        // The scheme runs from the local database 1 to the remote 2, which gives kind 0.
        EXPECT_EQ(e->SchemeKind, 0);
        EXPECT_TRUE(e->pMirrorScheme->isHidden());
        EXPECT_FALSE(e->pMainScheme->isHidden());
        // In browse mode the folder cannot be picked; the same button has to be enabled after
        // tbEditClick().
        EXPECT_FALSE(e->bOutDir->isEnabled());
        // The folder comes from the picker through the "..." button.
        e->PickFolder = [&](QString &path) {
            // Replaces the folder dialog: path carries the choice back and true means that one was
            // made.
            path = c.folder;
            return true;
        };
        e->tbEditClick();
        // A click on a disabled button does nothing, so the test stops here instead of reporting a
        // wrong folder.
        ASSERT_TRUE(e->bOutDir->isEnabled());
        QTest::mouseClick(e->bOutDir, Qt::LeftButton);
        EXPECT_EQ(e->fOutDir->text(), c.folder);
        // This click checks the folder first, and saves only if that lets it.
        e->tbEditClick();
        // The order matters: first the question, then the error if the folder could not be
        // created. Both name the full folder.
        QStringList expected;
        if (c.asked)
            expected << u("Директория \"%1\" не существует. Создать?").arg(c.folder);
        if (c.error)
            expected << u(c.error).arg(c.folder);
        EXPECT_EQ(dialogs->messages, expected);
        // A stopped save leaves the editor in edit mode, so the user can correct the folder.
        EXPECT_EQ(e->Mode(), c.saved ? dsBrowse : dsEdit);
        EXPECT_EQ(QDir(c.folder).exists(), c.created);
        // Holds in both directions. After the cancelled case the row still has '/declined' from
        // the case before, which differs from '/cancelled', as saved = false demands.
        EXPECT_EQ(value("select OUT_DIR from RM_SCHEMES where RM_SCHEMES_ID = 10").toString() == c.folder, c.saved);
        // The row started with version 0, so the first successful save must have written the 1.
        if (c.saved)
            EXPECT_EQ(value("select RPL_IMPL_VERSION from RM_SCHEMES where RM_SCHEMES_ID = 10").toInt(), 1);
        else
            e->tbCancelClick();
        editor.reset();
    }
}

TEST_F(ReplEditors, IncomingSchemesCheckOnlyTheirIncomingFolders)
{
    QTemporaryDir tmp;
    access.ExecSQL("insert into RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL) values (1, 'Clinic', 1)");
    access.ExecSQL("insert into RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL) values (2, 'Centre', 0)");
    // None of the three folders exists, the outgoing one included, so a question about it would
    // show in the messages.
    access.ExecSQL(QStringLiteral("insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, IN_DATABASE_ID, "
                                  "OUT_DIR, IN_DIR, IN_ERROR_DIR) values (20, 'FromCentre', 2, 1, %1, %2, %3)")
                       .arg(SqlStr(tmp.path() + "/out"), SqlStr(tmp.path() + "/in"), SqlStr(tmp.path() + "/err")));
    // Declining lets the save go on without creating anything.
    answer = 1; // "Нет"
    auto *e = open<TfScheme>(dsEdit, 20);
    // From the remote 2 to the local 1, the reverse of the test before, gives kind 1.
    EXPECT_EQ(e->SchemeKind, 1);
    e->CurrentCache()->Edit();
    e->FieldByName("SCHEME_NAME")->SetAsString(QStringLiteral("From centre"));
    e->tbEditClick();
    // Two questions, in the order incoming and then error folder; '/out' is not mentioned.
    EXPECT_EQ(dialogs->messages, (QStringList{u("Директория \"%1\" не существует. Создать?").arg(tmp.path() + "/in"),
                                              u("Директория \"%1\" не существует. Создать?").arg(tmp.path() + "/err")}));
    EXPECT_EQ(e->Mode(), dsBrowse);
    EXPECT_FALSE(QDir(tmp.path() + "/in").exists());
}

// The name of the list's cache decides which side of a new scheme gets the local database.
TEST_F(ReplEditors, NewSchemesTakeTheLocalDatabaseByTheirList)
{
    // Set before an editor is opened, as the new record takes its databases at that moment.
    LocalDatabaseId() = 7;
    struct Case {
        const char *list;
        // An impossible id that lets a null be written in an int column of the table.
        int out, in; // -2: NULL
    };
    // With the local database 7, an outgoing scheme starts at 7, an import scheme has 7 on both
    // sides and an incoming one gets neither side.
    const Case cases[] = {{"COutScheme", 7, -2}, {"CImpScheme", 7, 7}, {"CInScheme", -2, -2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        TDBListForm *l = openList(QStringLiteral("RM_SCHEMES"), QLatin1String(c.list));
        auto *e = open<TfScheme>(dsInsert, 0, l);
        // Translates a null field into the -2 used in the table above.
        auto id = [e](const char *f) { return e->FieldByName(f)->IsNull() ? -2 : e->FieldByName(f)->AsInteger(); };
        EXPECT_EQ(id("OUT_DATABASE_ID"), c.out);
        EXPECT_EQ(id("IN_DATABASE_ID"), c.in);
        // A new record can be edited at once, without tbEditClick().
        EXPECT_TRUE(e->bOutDir->isEnabled());
        // Gives up the new record, so nothing is stored and the next case starts from an empty
        // table.
        e->tbNewCancelClick();
        editor.reset();
        list.reset();
    }
}

// A list of mirror schemes or transports under the main scheme 10: the new
// record takes the main scheme's databases and name.
TEST_F(ReplEditors, NewRecordsUnderAMainSchemeTakeItsValues)
{
    access.ExecSQL("insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, IN_DATABASE_ID, "
                   "RPL_IMPL_VERSION) values (10, 'ToCentre', 1, 2, 1)");
    // The versions differ, 3 here and 1 in the main scheme, so the result shows which of the two
    // the new record agrees with.
    access.ExecSQL("insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, IN_DATABASE_ID, "
                   "RM_MIRROR_SCHEMES_ID, RPL_IMPL_VERSION) values (40, 'Mirror', 1, 2, 10, 3)");
    access.ExecSQL("insert into RM_TRANSPORTS values (1, 10, 'Mail', 0, 0, '')");
    // Set by the factory while the list is being created. It belongs to that list's module, so
    // after list.reset() it must not be used until listUnder() has run again.
    TDBCache *master = nullptr;
    auto request = [this](QObject *owner, const QString &table) {
        auto *r = new TDBRequest(owner);
        r->SetDBAccess(&access);
        metafixture::AddFrom(r, table, QStringLiteral("T"))->SetUpdates(true);
        metafixture::AddColumn(r, QStringLiteral("*"), QStringLiteral("T"));
        // Descending order puts scheme 40 before 10. The main scheme is therefore not the first
        // row, and it is current only because listUnder() looks it up.
        r->Order().Add()->SetText(table + QStringLiteral("_ID desc"));
        r->ParentPacketRecords = false;
        r->PacketRecords = -1;
        return r;
    };
    // Builds a list with two caches, the listed table and its master scheme, and leaves the master
    // on scheme 10.
    auto listUnder = [&](const QString &table, const QString &name) {
        auto factory = [&, table, name](TDBListForm *owner) {
            // The list's cache is the module's first.
            auto *m = new TDBData(owner);
            auto *c = new TDBCache(m);
            c->setObjectName(name);
            c->SetRequest(request(m, table));
            master = new TDBCache(m);
            // The name tells the editor what kind of list the master is, in the same way as for
            // new schemes.
            master->setObjectName(QStringLiteral("COutScheme"));
            master->SetRequest(request(m, QStringLiteral("RM_SCHEMES")));
            c->SetMaster(master);
            return m;
        };
        list.reset(TDBListForm::CreateListOf<TDBListForm>(nullptr, factory, false, false, false, table, table));
        // The factory gave master its value, so this can only come after CreateListOf.
        master->Open();
        EXPECT_TRUE(master->Locate("RM_SCHEMES_ID", 10, 0));
        return list.get();
    };

    TDBListForm *l = listUnder(QStringLiteral("RM_SCHEMES"), QStringLiteral("CMirrorOutScheme"));
    // The mirror 40 is made current so that its version can be told from that of the main scheme.
    ASSERT_TRUE(l->Cache()->Locate("RM_SCHEMES_ID", 40, 0));
    ASSERT_EQ(l->Cache()->objectName(), QStringLiteral("CMirrorOutScheme"));
    auto *s = open<TfScheme>(dsInsert, 0, l);
    EXPECT_EQ(s->FieldByName("OUT_DATABASE_ID")->AsInteger(), 1);
    EXPECT_EQ(s->FieldByName("IN_DATABASE_ID")->AsInteger(), 2);
    // The databases agree with the main scheme, but the version is the 3 of scheme 40 and not the
    // 1 of scheme 10.
    EXPECT_EQ(s->FieldByName("RPL_IMPL_VERSION")->AsInteger(), 3);
    s->tbNewCancelClick();
    editor.reset();
    list.reset();

    l = listUnder(QStringLiteral("RM_TRANSPORTS"), QStringLiteral("COutTransports"));
    auto *t = open<TfRTransport>(dsInsert, 0, l);
    // The label is the name of scheme 10 and not 'Mail', the label of the transport already in the
    // list.
    EXPECT_EQ(t->FieldByName("LABEL")->AsString(), QStringLiteral("ToCentre"));
    t->tbNewCancelClick();
}

TEST_F(ReplEditors, AMirrorSchemeShowsItsMainSchemePanelOnly)
{
    access.ExecSQL("insert into RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL) values (1, 'Clinic', 1)");
    // The mirrored scheme 10 has no row here; its id in RM_MIRROR_SCHEMES_ID is enough to change
    // the panels.
    access.ExecSQL("insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, IN_DATABASE_ID, "
                   "RM_MIRROR_SCHEMES_ID) values (40, 'Mirror', 1, 1, 10)");
    auto *e = open<TfScheme>(dsBrowse, 40);
    // Both ends are the local database 1, and the kind expected for that is 2.
    EXPECT_EQ(e->SchemeKind, 2);
    EXPECT_FALSE(e->pMirrorScheme->isHidden());
    EXPECT_TRUE(e->pMainScheme->isHidden());
    // Called in browse mode: it has to start editing by itself before it can write the field,
    // which the new mode shows.
    e->SetBackSchemeName(QStringLiteral("Back"));
    EXPECT_EQ(e->Mode(), dsEdit);
    EXPECT_EQ(e->FieldByName("BACK_SCHEME_NAME")->AsString(), QStringLiteral("Back"));
}

TEST_F(ReplEditors, EachTransportKindShowsItsPanelsAndWritesItsParams)
{
    // Every key set, with the legacy password and trailing separators.
    const QString stored = QStringLiteral(
        "DaemonType=x\r\nSrcName=C:\\in\\\r\nInterval=1000\r\nMask=*.zip\r\nFrom=a@b\r\nPort=25\r\n"
        "HostName=mail/\r\nDestName=c@d\r\nUserName=user\r\nPassword=secret\r\nMoveFiles=1\r\n"
        "MoveDirectory=D:\\sent\\\r\nExtra=1");
    // The row to open and what must come of it. In params a bar stands for a line break and
    // PassCode=* for the scrambled password, which is worked out at run time.
    struct Case {
        int transport, daemon;
        const char *shown; // panels shown, in order
        const char *params;
    };
    // A hidden panel writes its key with no value, with two exceptions: SrcName and DestName keep
    // theirs, and the MoveFiles line is left out. For 0,0 the user name is hidden and comes out
    // blank, while C:\in stays although SrcName is hidden. DaemonType is taken from the field and
    // not from the stored 'x', the unknown key Extra is dropped, and trailing separators go, so
    // 'mail/' becomes 'mail'.
    const Case cases[] = {
        {0, 0, "Interval Mask From Port HostName DestName MoveFiles MoveDirectory",
         "DaemonType=0|TransportTyp=0|DaemonName=T|SrcName=C:\\in|Interval=1000|Mask=*.zip|From=a@b|Port=25|"
         "HostName=mail|DestName=c@d|UserName=|PassCode=|MoveFiles=1|MoveDirectory=D:\\sent"},
        {0, 1, "SrcName Interval Port HostName UserName Password",
         "DaemonType=1|TransportTyp=0|DaemonName=T|SrcName=C:\\in|Interval=1000|Mask=|From=|Port=25|"
         "HostName=mail|DestName=c@d|UserName=user|PassCode=*|MoveDirectory="},
        {2, 0, "Interval Mask DestName MoveFiles MoveDirectory",
         "DaemonType=0|TransportTyp=2|DaemonName=T|SrcName=C:\\in|Interval=1000|Mask=*.zip|From=|Port=|"
         "HostName=|DestName=c@d|UserName=|PassCode=|MoveFiles=1|MoveDirectory=D:\\sent"},
        {2, 1, "SrcName Interval",
         "DaemonType=1|TransportTyp=2|DaemonName=T|SrcName=C:\\in|Interval=1000|Mask=|From=|Port=|HostName=|"
         "DestName=c@d|UserName=|PassCode=|MoveDirectory="},
        {1, 0, "Interval Mask Port HostName DestName UserName Password MoveFiles MoveDirectory",
         "DaemonType=0|TransportTyp=1|DaemonName=T|SrcName=C:\\in|Interval=1000|Mask=*.zip|From=|Port=25|"
         "HostName=mail|DestName=c@d|UserName=user|PassCode=*|MoveFiles=1|MoveDirectory=D:\\sent"},
        {1, 1, "SrcName Interval Mask Port HostName UserName Password",
         "DaemonType=1|TransportTyp=1|DaemonName=T|SrcName=C:\\in|Interval=1000|Mask=*.zip|From=|Port=25|"
         "HostName=mail|DestName=c@d|UserName=user|PassCode=*|MoveDirectory="},
        {3, 0, "SrcName Interval Mask From Port HostName DestName UserName Password MoveFiles MoveDirectory",
         "DaemonType=0|TransportTyp=3|DaemonName=T|SrcName=C:\\in|Interval=1000|Mask=*.zip|From=a@b|Port=25|"
         "HostName=mail|DestName=c@d|UserName=user|PassCode=*|MoveFiles=1|MoveDirectory=D:\\sent"},
    };
    // keys[i] names Panels[i], so the order has to be that of the panel indexes, with one entry
    // for each of the tpCount panels.
    const QString keys[] = {"SrcName", "Interval", "Mask", "From", "Port", "HostName",
                            "DestName", "UserName", "Password", "MoveFiles", "MoveDirectory"};
    int id = 0;
    // Each case has a row and an editor of its own, as saving rewrites the stored text.
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(QString::number(c.transport), QString::number(c.daemon)).toStdString());
        ++id;
        // The label T is what appears as DaemonName in the expected text.
        access.ExecSQL(QStringLiteral("insert into RM_TRANSPORTS values (%1, 10, 'T', %2, %3, %4)")
                           .arg(QString::number(id), QString::number(c.transport), QString::number(c.daemon),
                                SqlStr(stored)));
        auto *e = open<TfRTransport>(dsBrowse, id);
        QStringList shown;
        for (int i = 0; i < tpCount; ++i)
            if (!e->Panels[i]->isHidden())
                shown << keys[i];
        // The names are joined in index order, so the comparison covers which panels are shown and
        // not where they stand on the form.
        EXPECT_EQ(shown.join(' '), QLatin1String(c.shown));
        // In browse mode the parameter controls are locked like the bound fields, although their
        // values come out of one text field.
        EXPECT_TRUE(e->eSrcName->isReadOnly());
        EXPECT_FALSE(e->fTransportType->isEnabled());
        e->tbEditClick();
        ASSERT_EQ(e->Mode(), dsEdit);
        EXPECT_FALSE(e->eSrcName->isReadOnly());
        // Saving the parameters alone is a change of the record.
        e->tbEditClick();
        // No control was touched, yet the save must rewrite PARAMS; otherwise the old keys would
        // still be there in the comparison below.
        ASSERT_EQ(e->Mode(), dsBrowse);
        // The bars are replaced before the password is put in, so the scrambled text is not
        // touched by this step.
        QString expected = QString::fromUtf8(c.params).replace('|', QStringLiteral("\r\n"));
        // The search includes the key, so the star in 'Mask=*.zip' stays. Cases with a hidden
        // password have no star after PassCode= and are left alone.
        expected.replace(QStringLiteral("PassCode=*"), QStringLiteral("PassCode=") + ScrambleToHex(QStringLiteral("secret")));
        EXPECT_EQ(value(QStringLiteral("select PARAMS from RM_TRANSPORTS where RM_TRANSPORTS_ID = %1").arg(id)).toString(),
                  expected);
        editor.reset();
    }
}

TEST_F(ReplEditors, TheTransportPasswordIsStoredScrambledAndReadBack)
{
    // An older text with the plain Password key, which is still read but no longer written.
    access.ExecSQL("insert into RM_TRANSPORTS values (1, 10, 'FTP', 1, 0, 'Password=old')");
    auto *e = open<TfRTransport>(dsBrowse, 1);
    EXPECT_EQ(e->ePassword->text(), QStringLiteral("old"));
    EXPECT_EQ(e->ePassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(e->Panels[tpMask]->toolTip().startsWith(u("Маска")));
    e->tbEditClick();
    // The old password has to be cleared first, or the typed characters would be added to it.
    e->ePassword->clear();
    QTest::keyClicks(e->ePassword, QStringLiteral("n3w"));
    e->eSrcName->setFocus();
    // Typed with a trailing slash, which the stored value must not have.
    QTest::keyClicks(e->eSrcName, QStringLiteral("/var/in/"));
    e->tbEditClick();
    const QString params = value("select PARAMS from RM_TRANSPORTS where RM_TRANSPORTS_ID = 1").toString();
    // The line breaks on both sides make sure that the whole line is compared; 'SrcName=/var/in/'
    // would not match.
    EXPECT_TRUE(params.contains(QStringLiteral("\r\nSrcName=/var/in\r\n"))) << params.toStdString();
    EXPECT_TRUE(params.contains(QStringLiteral("PassCode=") + ScrambleToHex(QStringLiteral("n3w"))));
    // The old key is gone together with its value, and the next check makes sure that the new
    // password is not stored in plain form either.
    EXPECT_FALSE(params.contains(QStringLiteral("Password")));
    EXPECT_FALSE(params.contains(QStringLiteral("n3w")));
    // A fresh editor has only the stored row to read from, so the password it shows has been
    // turned back from PassCode.
    editor.reset();
    e = open<TfRTransport>(dsBrowse, 1);
    EXPECT_EQ(e->ePassword->text(), QStringLiteral("n3w"));
}

TEST_F(ReplEditors, ANewTransportChoosesItsKindFromTheFieldsValueList)
{
    auto *e = open<TfRTransport>(dsInsert, 0);
    // Three entries, from the keys 0, 1 and 2 that SetUp gives this field.
    ASSERT_EQ(e->fTransportType->count(), 3);
    EXPECT_EQ(e->fTransportType->itemText(1), QStringLiteral("FTP"));
    ASSERT_TRUE(e->fTransportType->isEnabled());
    e->fTransportType->setCurrentIndex(2);
    // Qt sends activated only when a user makes the choice, not for setCurrentIndex(), so the test
    // sends it to make the editor take the value.
    Q_EMIT e->fTransportType->activated(2);
    e->fDaemonType->setCurrentIndex(1);
    Q_EMIT e->fDaemonType->activated(1);
    // Index 2 and key 2 agree here because the keys of this field start at 0.
    EXPECT_EQ(e->FieldByName("TRANSPORT_TYPE")->AsInteger(), 2);
    // Folder receiving: source and interval and the destination's hint.
    EXPECT_TRUE(e->Panels[tpHostName]->isHidden());
    EXPECT_FALSE(e->Panels[tpSrcName]->isHidden());
    // The hint depends on both choices, so it can be checked only after the two signals.
    EXPECT_TRUE(e->Panels[tpDestName]->toolTip().startsWith(u("Папка приемник (папка")));
    // The two-line hint keeps its line break.
    EXPECT_EQ(e->Panels[tpDestName]->toolTip().count(QStringLiteral("\r\n")), 1);
}

// Each limit is tried from both sides: 24 and -1 against 23 and 0 for the hours, 60 against 59 for
// the minutes.
TEST_F(ReplEditors, StartTimesOutsideTheDayAreRefused)
{
    access.ExecSQL("insert into RM_CMD_STARTUP values (1, 10, 7, 5, '')");
    struct Case {
        int h, m;
        const char *message; // nullptr: saved
    };
    // The order matters at the end: 0:00 is saved last and is what the final checks find.
    const Case cases[] = {
        {24, 0, "Часы. Допустимый интервал значений: 0 - 23."},
        {-1, 0, "Часы. Допустимый интервал значений: 0 - 23."},
        {23, 60, "Минуты. Допустимый интервал значений: 0 - 59."},
        {23, 59, nullptr},
        {0, 0, nullptr},
    };
    // One editor serves all the cases, so a refused value must not keep the next case from being
    // entered.
    auto *e = open<TfCmdStartup>(dsBrowse, 1);
    auto *t = e->findChild<QLabel *>(QStringLiteral("lTime"));
    EXPECT_EQ(t->text(), QStringLiteral("07:05"));
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1:%2").arg(QString::number(c.h), QString::number(c.m)).toStdString());
        dialogs->messages.clear();
        // After a refused case the editor is still in edit mode, where another click would try to
        // save instead of starting to edit.
        if (e->Mode() == dsBrowse)
            e->tbEditClick();
        // Setting fields by code needs the cache in edit state, whether or not the editor is in
        // edit mode already.
        e->CurrentCache()->Edit();
        e->FieldByName("START_TIME_HH")->SetAsInteger(c.h);
        e->FieldByName("START_TIME_MM")->SetAsInteger(c.m);
        e->tbEditClick();
        // One message at most: each refused case has only one value out of range.
        EXPECT_EQ(dialogs->messages, c.message ? QStringList{u(c.message)} : QStringList());
        EXPECT_EQ(e->Mode(), c.message ? dsEdit : dsBrowse);
    }
    // The label follows the saved record, from 07:05 at the start to the last case.
    EXPECT_EQ(t->text(), QStringLiteral("00:00"));
    // Hours and minutes in one number: 23:59 would be 2359, so 0 proves that both fields were
    // replaced.
    EXPECT_EQ(value("select START_TIME_HH * 100 + START_TIME_MM from RM_CMD_STARTUP").toInt(), 0);
}

TEST_F(ReplEditors, FilterParameterNamesTakeOnlyLatinLettersDigitsAndUnderscores)
{
    access.ExecSQL("insert into RM_FILTER_PARAMS values (1, 'OLD', '', 0, '')");
    // An empty name is accepted. The refused names have a hyphen, letters outside the Latin
    // alphabet or a blank.
    const struct {
        const char *name;
        bool saved;
    } cases[] = {
        {"Branch_2", true}, {"", true}, {"_x9", true}, {"my-param", false}, {"Парам", false}, {"A B", false},
    };
    auto *e = open<TfFilterParamsEditor>(dsEdit, 1);
    // The window cannot be made narrower than it opens.
    EXPECT_GE(e->minimumWidth(), e->width());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->messages.clear();
        // A click is needed only after a save; after a refusal it would save again and throw here.
        if (e->Mode() == dsBrowse)
            e->tbEditClick();
        e->CurrentCache()->Edit();
        e->FieldByName("PARAM_NAME")->SetAsString(u(c.name));
        if (c.saved) {
            e->tbEditClick();
        } else {
            // This editor refuses by throwing an abort with the text, unlike the start times,
            // which leave a message in the recorder.
            try {
                e->tbEditClick();
                // Reached only if the save went through. Without it a missing exception would go
                // unnoticed here.
                ADD_FAILURE() << "saved";
            } catch (const EDBKernelUserAbort &x) {
                EXPECT_EQ(x.Message(), u("В названии параметра присутствуют недопустимые символы."));
            }
        }
        // The exception leaves the editor in edit mode, which the next case relies on.
        EXPECT_EQ(e->Mode(), c.saved ? dsBrowse : dsEdit);
        if (c.saved) {
            EXPECT_EQ(value("select PARAM_NAME from RM_FILTER_PARAMS where RM_FILTER_PARAMS_ID = 1").toString(), u(c.name));
        }
    }
    // The three refused names come after '_x9', so the row must still hold that one.
    EXPECT_EQ(value("select PARAM_NAME from RM_FILTER_PARAMS where RM_FILTER_PARAMS_ID = 1").toString(), u("_x9"));
}

TEST_F(ReplEditors, AQueryTemplateStartsAtPriorityOneAndTakesItsSystemNameAsEntity)
{
    auto *e = open<TfQueriesTemplatesEditor>(dsInsert, 0);
    EXPECT_EQ(e->FieldByName("PRIORITY")->AsInteger(), 1);
    // On a new record the table picker can be used at once; for a stored one it waits for edit
    // mode, as shown below.
    EXPECT_TRUE(e->bEntityName->isEnabled());
    EXPECT_TRUE(e->gpHidden->isHidden());
    e->FieldByName("TEMPLATE_NAME")->SetAsString(u("Последние изменения"));
    // The first entry is empty, so a template can also have no system name.
    EXPECT_EQ(e->edTemplateCode->Items(),
              (QStringList{QString(), QStringLiteral("SYSTEM_PATIENT_QUERY"), QStringLiteral("LAST_CHANGES")}));
    // ENTITY_NAME is left empty on purpose, as the save fills it from the code only in that case.
    e->FieldByName("TEMPLATE_CODE")->SetAsString(QStringLiteral("LAST_CHANGES"));
    e->tbNewOKClick();
    // The three values are joined into one text so that a single comparison covers them: entity,
    // code and the priority set at the start.
    EXPECT_EQ(value("select ENTITY_NAME + '/' + TEMPLATE_CODE + '/' + cast(PRIORITY as varchar) "
                    "from RM_QUERIES_TEMPLATES").toString(),
              QStringLiteral("LAST_CHANGES/LAST_CHANGES/1"));
    editor.reset();

    // An entity of its own stays; the picker's table goes in from view mode.
    access.ExecSQL("insert into RM_QUERIES_TEMPLATES values (7, 'PATIENTS', 0, 3, 'P', 'SYSTEM_PATIENT_QUERY', '')");
    // Record 7 has both an entity and a system name, and the two differ.
    e = open<TfQueriesTemplatesEditor>(dsBrowse, 7);
    EXPECT_FALSE(e->bEntityName->isEnabled());
    e->tbEditClick();
    ASSERT_TRUE(e->bEntityName->isEnabled());
    QStringList offered;
    // Replaces the table picker. Table brings in the current entity, which the test keeps, and
    // carries the choice back.
    e->PickTable = [&](QString &Table) {
        offered << Table;
        Table = QStringLiteral("MOTCONSU");
        return true;
    };
    e->bEntityName->click();
    // Exactly one call, started with the entity of the record.
    EXPECT_EQ(offered, QStringList{QStringLiteral("PATIENTS")});
    e->tbEditClick();
    // The system name did not replace the picked table, since the entity was not empty.
    EXPECT_EQ(value("select ENTITY_NAME + '/' + TEMPLATE_CODE from RM_QUERIES_TEMPLATES where RM_QUERIES_TEMPLATES_ID = 7")
                  .toString(),
              QStringLiteral("MOTCONSU/SYSTEM_PATIENT_QUERY"));
    // A cancelled pick changes nothing.
    e->tbEditClick();
    // False means that no table was chosen. The test presses the button in edit mode again, after
    // the save above.
    e->PickTable = [](QString &) { return false; };
    e->bEntityName->click();
    EXPECT_EQ(e->FieldByName("ENTITY_NAME")->AsString(), QStringLiteral("MOTCONSU"));
}

TEST_F(ReplEditors, TheQueryParameterTypeOffersTheFieldsValueList)
{
    // Type 2 is stored, which the value list pairs with the second caption.
    access.ExecSQL("insert into RM_QUERIES_PARAMS values (4, 7, 2, 'DATE_FROM', 1, '', '')");
    auto *e = open<TfQueriesParamsEditor>(dsEdit, 4);
    QStringList items;
    for (int i = 0; i < e->edParamType->count(); ++i)
        items << e->edParamType->itemText(i);
    EXPECT_EQ(items, (QStringList{u("Строка"), u("Число"), u("Дата")}));
    EXPECT_EQ(e->edParamType->currentText(), u("Число"));
    // Index and key differ here because the keys start at 1: index 2 is the third caption and is
    // stored as 3.
    e->edParamType->setCurrentIndex(2);
    Q_EMIT e->edParamType->activated(2);
    e->tbEditClick();
    EXPECT_EQ(value("select PARAM_TYPE from RM_QUERIES_PARAMS").toInt(), 3);
}

TEST_F(ReplEditors, TheParameterAndTemplateEditorsOpenByTableWithoutAMainForm)
{
    // Makes the editors known by table name; OpenRecordEditor() below is given nothing but that
    // name to find the class.
    InstallReplicationEditors();
    // Takes away the main form that SetUp installed, so the editors have to open without one.
    SetListMainForm(nullptr);
    // No event formulas in this database.
    SetRtParamLoader([] { return new TNoParamsLoader(); }, nullptr);
    std::unique_ptr<TServer> server(CreateServerModule());
    ServerModule = server.get();
    // Kept so that the server can have its own access back at the end.
    TDBAccess *own = server->DBAccess1;
    // Editors opened by table name get no access from the test. Through the server module they
    // reach the tables of this fixture.
    server->DBAccess1 = &access;
    // Declared after the server, so it runs before the server is destroyed: the server ends with
    // its own access, and the global pointer does not outlive it. It also runs when an ASSERT
    // leaves the test early.
    const auto restore = OnScopeExit([&] {
        SetRtParamLoader({}, nullptr);
        server->DBAccess1 = own;
        ServerModule = nullptr;
    });
    access.ExecSQL("insert into RM_FILTER_PARAMS values (1, 'P1', '', 0, '')");
    access.ExecSQL("insert into RM_QUERIES_TEMPLATES values (1, 'PATIENTS', 0, 3, 'P', '', '')");
    access.ExecSQL("insert into RM_QUERIES_PARAMS values (1, 1, 2, 'D', 1, '', '')");
    access.ExecSQL("insert into KRN_CUSTOM_ERROR_MESSAGE values (1, '547', '#rus#Ссылка')");
    // Each table has exactly one row, inserted above, which the record count at the end of the
    // loop relies on.
    const struct {
        const char *table;
        const char *cls;
    } cases[] = {
        {"RM_FILTER_PARAMS", "TfFilterParamsEditor"},
        {"RM_QUERIES_TEMPLATES", "TfQueriesTemplatesEditor"},
        {"RM_QUERIES_PARAMS", "TfQueriesParamsEditor"},
        {"KRN_CUSTOM_ERROR_MESSAGE", "TfrmKrnCustomErrMsgEditor"},
    };
    // The error message editor is installed separately and has to be known before the loop comes
    // to its table.
    InstallCustomErrorMessageEditor();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        // Held for one pass only, so each editor is gone before the next opens and before the
        // access is put back.
        std::unique_ptr<TDBEditForm> e(OpenRecordEditor(QLatin1String(c.table), -1, false, nullptr, nullptr, true));
        ASSERT_TRUE(e);
        // The class name comes from the object itself, so it proves which editor was chosen and
        // not only that one was opened.
        EXPECT_EQ(QLatin1String(e->metaObject()->className()), QLatin1String(c.cls));
        EXPECT_EQ(e->CurrentCache()->RecordCount(), 1);
    }
}

// ------------------------------------------------------------ custom server error messages

TEST_F(ReplEditors, ACustomErrorMessageProposesItsKeyAndKeepsEveryLanguage)
{
    auto *e = open<TfrmKrnCustomErrMsgEditor>(dsInsert, 0);
    // The key is known before anything is saved, which is what lets the editor propose it as the
    // code.
    const QString key = e->FieldByName("KRN_CUSTOM_ERROR_MESSAGE_ID")->AsString();
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(e->FieldByName("CODE")->AsString(), key);
    // The two controls are locked and released together; the text control has to follow the state
    // of the bound one.
    EXPECT_EQ(e->fMsg->ReadOnly(), e->fCode->ReadOnly());
    e->FieldByName("CODE")->SetAsString(QStringLiteral("2627"));
    // One string carries all the languages, each text after its own mark such as #rus# or #fra#.
    e->fMsg->SetMultiLangValue(u("#rus#Такая запись уже есть#fra#Doublon"));
    e->tbNewOKClick();
    // Both marks must reach the table; a save of the shown language alone would lose the other
    // text.
    EXPECT_EQ(value("select CODE + '|' + MSG from KRN_CUSTOM_ERROR_MESSAGE").toString(),
              u("2627|#rus#Такая запись уже есть#fra#Doublon"));
    // Read back from the table, as the editor that knew the key is closed next.
    const int id = value("select KRN_CUSTOM_ERROR_MESSAGE_ID from KRN_CUSTOM_ERROR_MESSAGE").toInt();
    editor.reset();

    // Only another language changed: the record counts as changed and saves.
    e = open<TfrmKrnCustomErrMsgEditor>(dsBrowse, id);
    EXPECT_TRUE(e->fMsg->ReadOnly());
    EXPECT_EQ(e->fMsg->Value(), u("#rus#Такая запись уже есть#fra#Doublon"));
    // The mode belongs to the editor and the state to its cache. The cache is still unchanged at
    // this point, which gives the later check its meaning.
    EXPECT_EQ(e->CurrentCache()->State(), dsBrowse);
    e->tbEditClick();
    EXPECT_FALSE(e->fMsg->ReadOnly());
    // The first language is the same as before. A comparison of the shown text alone would find no
    // change and skip the save.
    e->fMsg->SetLangValue(u("#rus#Такая запись уже есть#fra#Doublon interdit"));
    // The change has moved the cache into edit state, so the next click has something to save.
    EXPECT_EQ(e->CurrentCache()->State(), dsEdit);
    e->tbEditClick();
    EXPECT_EQ(e->Mode(), dsBrowse);
    EXPECT_EQ(value("select MSG from KRN_CUSTOM_ERROR_MESSAGE").toString(),
              u("#rus#Такая запись уже есть#fra#Doublon interdit"));
    editor.reset();

    // Deleted through its list.
    TDBListForm *l = openList(QStringLiteral("KRN_CUSTOM_ERROR_MESSAGE"));
    // Any question about the deletion gets its first caption.
    answer = 0;
    l->Cache()->Delete();
    // Delete() takes the row out of the cache; ApplyUpdates() sends the deletion to the table,
    // which the count then confirms.
    l->Cache()->ApplyUpdates(0);
    EXPECT_EQ(value("select count(*) from KRN_CUSTOM_ERROR_MESSAGE").toInt(), 0);
}

// The lookups' record chooser: the rows it offers (names of the search
// source after the lookup's filter) and the key it picks.
struct TChooserCall {
    QString filter;
    QStringList offered;
};

TEST_F(ReplEditors, TheBackSchemeButtonTakesTheChosenSchemesName)
{
    QTemporaryDir lookups;
    // The folder is global and given with its trailing slash; it is temporary here, so the test
    // uses no lookup files of the machine.
    SetLookupsFolder(lookups.path() + QLatin1Char('/'));
    // The chooser below refers to locals of this test, so it must not stay installed after the
    // test.
    const auto restore = OnScopeExit([] {
        SetLookupsFolder(QString());
        LookupTableChooser() = nullptr;
    });
    access.ExecSQL("insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, IN_DATABASE_ID) "
                   "values (10, 'ToCentre', 1, 2)");
    access.ExecSQL("insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, IN_DATABASE_ID) "
                   "values (20, 'FromCentre', 2, 1)");
    TChooserCall call;
    // The key to choose; an empty text makes the chooser act as cancelled.
    QString pick = QStringLiteral("20");
    // Stands in for the chooser window: it notes the filter and the rows on offer and then selects
    // a key without showing anything.
    LookupTableChooser() = [&](TDBLookup *l, const QString &filter, int) {
        call.filter = filter;
        TDataSet *rows = l->Core()->SearchSource();
        for (rows->First(); !rows->Eof(); rows->Next())
            call.offered << rows->FieldByName("SCHEME_NAME")->AsString();
        l->SelectedKeys() = QStringList{pick};
        // False tells the lookup that nothing was chosen, even though SelectedKeys was assigned.
        return !pick.isEmpty();
    };
    auto *e = open<TfScheme>(dsBrowse, 10);
    EXPECT_FALSE(e->bBackSchemeName->isEnabled());
    e->tbEditClick();
    ASSERT_TRUE(e->bBackSchemeName->isEnabled());
    QTest::mouseClick(e->bBackSchemeName, Qt::LeftButton);
    // Both schemes are offered, the edited one included.
    EXPECT_EQ(call.offered, (QStringList{"ToCentre", "FromCentre"}));
    // The key 20 was chosen, but the field receives the name of that scheme.
    EXPECT_EQ(e->FieldByName("BACK_SCHEME_NAME")->AsString(), QStringLiteral("FromCentre"));
    EXPECT_EQ(e->fBackSchemeName->text(), QStringLiteral("FromCentre"));
    // Cancelled: the name stays.
    pick.clear();
    // The chooser holds pick by reference, so the cleared value applies to this second click.
    QTest::mouseClick(e->bBackSchemeName, Qt::LeftButton);
    EXPECT_EQ(e->FieldByName("BACK_SCHEME_NAME")->AsString(), QStringLiteral("FromCentre"));
    e->tbEditClick();
    // The name chosen first is what the save stores; the cancelled second choice left no trace.
    EXPECT_EQ(value("select BACK_SCHEME_NAME from RM_SCHEMES where RM_SCHEMES_ID = 10").toString(),
              QStringLiteral("FromCentre"));
}

TEST_F(ReplEditors, AMirrorSchemesMainSchemeIsChosenAmongMainSchemesOfItsDatabases)
{
    QTemporaryDir lookups;
    SetLookupsFolder(lookups.path() + QLatin1Char('/'));
    const auto restore = OnScopeExit([] {
        SetLookupsFolder(QString());
        LookupTableChooser() = nullptr;
    });
    access.ExecSQL("insert into RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL) values (1, 'Clinic', 1)");
    access.ExecSQL("insert into RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL) values (2, 'Centre', 0)");
    // Schemes 10 and 12 are main schemes from 1 to 2. Scheme 11 runs the other way, and 13 and 40
    // are mirrors. Main schemes have 0 in the last column here, the value the filter compares
    // with.
    for (const char *row : {"(10, 'Main', 1, 2, 0)", "(11, 'Other databases', 2, 1, 0)", "(12, 'Main 2', 1, 2, 0)",
                            "(13, 'A mirror', 1, 2, 10)", "(40, 'Mirror', 1, 2, 10)"})
        access.ExecSQL(QStringLiteral("insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, OUT_DATABASE_ID, "
                                      "IN_DATABASE_ID, RM_MIRROR_SCHEMES_ID) values ") +
                       QLatin1String(row));
    TChooserCall call;
    LookupTableChooser() = [&](TDBLookup *l, const QString &filter, int) {
        call.filter = filter;
        TDataSet *rows = l->Core()->SearchSource();
        for (rows->First(); !rows->Eof(); rows->Next())
            call.offered << rows->FieldByName("SCHEME_NAME")->AsString();
        // Scheme 12 and not 10, which is already stored in the record, so the last check can see
        // the change.
        l->SelectedKeys() = QStringList{QStringLiteral("12")};
        return true;
    };
    // Record 40 runs from database 1 to 2, and these two ids have to appear in the filter.
    auto *e = open<TfScheme>(dsEdit, 40);
    EXPECT_FALSE(e->pMirrorScheme->isHidden());
    e->CurrentCache()->Edit();
    e->fMirrorScheme->bRun->click();
    // Three conditions: a main scheme, the same source and the same target as the edited record.
    EXPECT_EQ(call.filter, QStringLiteral("RM_MIRROR_SCHEMES_ID = 0 AND OUT_DATABASE_ID = 1 AND IN_DATABASE_ID = 2"));
    // The rows the chooser starts from pass the filter.
    EXPECT_TRUE(call.offered.contains("Main"));
    // Scheme 11 fails on its databases and scheme 13 on being a mirror, so each part of the filter
    // has a row that it keeps out.
    EXPECT_FALSE(call.offered.contains("Other databases"));
    EXPECT_FALSE(call.offered.contains("A mirror"));
    EXPECT_EQ(e->FieldByName("RM_MIRROR_SCHEMES_ID")->AsInteger(), 12);
}

} // namespace test_repleditors_cpp
