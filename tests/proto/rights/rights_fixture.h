/*
 * Builds the same rights setting around each test and takes it down again. Forms and editors are
 * registered once per suite; SetUp then lays out paths, dialog, tables, schema, role 1 and the
 * main form, in that order, as the later steps lean on the earlier ones. A test opens an editor,
 * changes values through its controls or its profile, and reads the result back from the tables.
 * Stored rights are compared as the bytes of a value's Data(), the same form in which the helpers
 * write them. Much of what SetUp registers outlives the fixture object, so TearDown has to give it
 * back.
 */
#pragma once
// The stand-in database of the rights forms' tests: the tables RT_ROLE,
// RT_USER and KRN_SYS_TRACE_LOG, a small rights schema (two root groups,
// a nested group, each kind of value), role 1 with one own value, a main
// form whose administrator flag a test sets, and helpers that write and
// read profiles.
#include "orv_lib/proto/ui/rights/rteditform.h"
#include "orv_lib/proto/ui/rights/rtsearch.h"
#include "orv_lib/proto/ui/rights/rtuserform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/main/protomain.h"
#include "orv_lib/rights/rttree.h"
#include "orv_lib/rights/ui/rtedit.h"

#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/meta_tables.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace rights_fixture {

inline QString u(const char *s)
{
    // Reads the bytes as UTF-8, so the Cyrillic captions in the tests must be stored in that
    // encoding.
    return QString::fromUtf8(s);
}

// A parameter store that holds nothing (the editors find no formulas).
class TNoParams : public TPrmDataLoader
{
public:
    int GetLevelId(const QString &) override { return 0; }
    // Drops the value and returns 0, the same answer GetLevelId gives for any name.
    int SaveValue(const QString &, const QString &, int, bool, const QVariant &, int, const QString &) override
    {
        return 0;
    }
    void SetExpressionText(int, const QString &) override {}
};

// A main form whose administrator flag the test sets.
class TRightsMain : public TfProtoMain
{
    ORV_COMPONENT_CLASS(TRightsMain, TfProtoMain)
public:
    explicit TRightsMain(QWidget *Owner = nullptr) : TfProtoMain(Owner) {}
    // Reads the flag at the moment of the call, so a test can change Admin between two openings
    // and get a different mode from the second one.
    bool IsAdministrator() override { return Admin; }
    bool Admin = true;
};

// The base of suites that need the rights forms. The name given to the constructor goes on to
// StandinAccessTest, which also supplies the access object used throughout.
class RightsFixture : public kernel_db::StandinAccessTest
{
protected:
    explicit RightsFixture(const QString &Name) : StandinAccessTest(Name) {}
    // Runs once, before the first test of the suite. A derived fixture that declares its own
    // SetUpTestSuite hides this one and has to call it, or the editors and the main form stay
    // unregistered.
    static void SetUpTestSuite()
    {
        InstallEditorRegistry();
        InstallProtoMain();
        InstallRightsEditors();
        RegisterFormClass<TRightsMain>();
    }
    void SetUp() override
    {
        // Comes first because the lines below already work with access.
        StandinAccessTest::SetUp();
        // Code that asks for the default access now gets this one. TearDown unregisters the same
        // address before the base is torn down, so no pointer to a finished test's access stays
        // behind.
        TDBAccess::RegisterDefaultDBAccess(&access);
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        RegisterGridOperatorModule();
        // The function hands out a reference to a setting that outlasts the test; TearDown puts it
        // back to true.
        InsertRequestDebugInfoEnabled() = false;
        // Shared between the fixture and the component factory, so a test can read in
        // dialogs->messages what the forms reported.
        dialogs = std::make_shared<test_support::RecordingDialog>();
        dialogs->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        // The editors' event formulas: none stored.
        SetRtParamLoader([] { return new TNoParams(); }, nullptr);

        kernel_db::DescribeTable(access, QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID"),
                                 {{QStringLiteral("RT_ROLE_ID"), dtInteger}, {QStringLiteral("CODE"), dtString},
                                  {QStringLiteral("DATA"), dtBlob}});
        kernel_db::DescribeTable(access, QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID"),
                                 {{QStringLiteral("RT_USER_ID"), dtInteger}, {QStringLiteral("RT_ROLE_ID"), dtInteger},
                                  {QStringLiteral("MEDECINS_ID"), dtInteger}, {QStringLiteral("DATA"), dtBlob}});
        // KRN_GUID has a default, so the inserts of the helpers and tests can leave it out.
        access.ExecSQL("create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), DATA image, "
                       "KRN_GUID varchar(36) default convert(varchar(36), newid()))");
        access.ExecSQL("create table RT_USER(RT_USER_ID int not null primary key, RT_ROLE_ID int, MEDECINS_ID int, "
                       "DATA image, KRN_GUID varchar(36) default convert(varchar(36), newid()))");
        access.ExecSQL("create table KRN_SYS_TRACE_LOG(TABLE_NAME varchar(30), REC_ID int, EXTERNAL_USER_ID int, "
                       "DATE_CHANGE datetime, ACTION varchar(10), LOG text, LOG_DATA text, KRN_GUID varchar(36))");
        access.ExecSQL("create table RT_GLOB(RT_GLOB_ID int not null primary key, DATA image)");
        access.ExecSQL("create table ID_VALUES(KEY_NAME varchar(30) not null primary key, LAST_VALUE int null)");
        // The last key given out for RT_ROLE is 100, so the first new role gets 101.
        access.ExecSQL("insert into ID_VALUES values ('RT_ROLE', 100)");
        // Called once the tables are described and created.
        access.LoadMetadata();

        // Ties a value's class to the control that edits it. Booleans and enumerations share the
        // combo box editor; a right whose class had no entry here would have no control to open in
        // its row.
        TRTEdit::RegisterEditor<TEnumEdit>(TRTBoolVal::ClassType());
        TRTEdit::RegisterEditor<TEnumEdit>(TRTEnumVal::ClassType());
        TRTEdit::RegisterEditor<TRTMaskEdit>(TRTIntVal::ClassType());
        TRTEdit::RegisterEditor<TRTDateEdit>(TRTDateTimeVal::ClassType());
        TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
        // Kept as a plain pointer that the fixture does not delete. The value passed to Create
        // with each right below is its default, which a role without a value of its own falls back
        // on: rCount is 10 there.
        schema = RegisterRightsSchema(QStringLiteral("RT_ROLE"));
        schema->AddRootGroup(QStringLiteral("gMain"), u("Основные"));
        schema->AddRight(QStringLiteral("rView"), QStringLiteral("gMain"), TRTBoolVal::Create(false),
                         u("Просмотр отчётов"));
        schema->AddRight(QStringLiteral("rLevel"), QStringLiteral("gMain"), TRTEnumVal::Create(1),
                         u("Доступ к пациентам"));
        schema->AddGroup(QStringLiteral("gSub"), QStringLiteral("gMain"), u("Вложенная группа"));
        schema->AddRight(QStringLiteral("rCount"), QStringLiteral("gSub"), TRTIntVal::Create(10), u("Число записей"));
        schema->AddRight(QStringLiteral("rDate"), QStringLiteral("gSub"), TRTDateTimeVal::Create(0), u("Дата начала"));
        schema->AddRight(QStringLiteral("rFlag"), QStringLiteral("gSub"), TRTBoolVal::Create(true),
                         u("Флаг подгруппы"));
        schema->AddRootGroup(QStringLiteral("gOther"), u("Прочее"));
        schema->AddRight(QStringLiteral("rLast"), QStringLiteral("gOther"), TRTBoolVal::Create(false),
                         u("Последнее право"));
        schema->AddRight(QStringLiteral("rNext"), QStringLiteral("gOther"), TRTBoolVal::Create(false),
                         u("Право отчёта"));

        // Role 1 keeps 5 records of its own.
        role(1, QStringLiteral("Admins"), {{"rCount", TRTIntVal::Create(5)}});
        // Made last, when the default access, the paths and the dialog are in place.
        main.reset(CreateForm<TRightsMain>());
    }
    void TearDown() override
    {
        // Deleting one window can delete another on the list that it owns. A QPointer then turns
        // null, and deleting null does nothing, where a plain pointer would be deleted twice. The
        // main form is left out because its unique_ptr owns it, and the search window is asked for
        // by its own class.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if ((dynamic_cast<TorvCustomForm *>(w) && w != main.get()) || dynamic_cast<TfrmRTSearch *>(w))
                windows << w;
        for (const auto &w : windows)
            delete w.data();
        // The main form goes after the other windows and before the registrations and the database
        // access they were working with.
        main.reset();
        // Clears a class that a test set as pending, so that it cannot decide which editor the
        // next test gets.
        SetPendingEditorClass(nullptr);
        TRTEdit::FinalizeEditors();
        FinalizeRightsUnit();
        TRTUserProfile::SetUserTableName(QString());
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        SetRtParamLoader({}, nullptr);
        InsertRequestDebugInfoEnabled() = true;
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        TDBAccess::UnregisterDefaultDBAccess(&access);
        StandinAccessTest::TearDown();
    }

    // Turns pairs of name and value into the stored form of a profile, keeping their order. Rights
    // that are not listed are not written, so a reader finds no own value for them.
    static QByteArray text(int id, const QList<QPair<const char *, IRTValuePtr>> &rights)
    {
        QList<TRTStoredRight> stored;
        for (const auto &r : rights)
            stored.append({QByteArray(r.first), r.second->Data()});
        return RTWriteProfileText(id, QString(), stored);
    }
    // Runs a statement with named parameters; the tests use it for updates as well as inserts.
    // Each name in the list must occur in the SQL as :NAME.
    void insertRow(const QString &sql, const QList<QPair<QString, QVariant>> &params)
    {
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(sql);
        for (const auto &p : params) {
            TParam *param = q.ParamByName(p.first);
            // Profile bytes are marked as a blob before the value is set. In role() that concerns
            // DATA alone; the integer ID and the string CODE go in without a set type.
            if (p.second.typeId() == QMetaType::QByteArray)
                param->DataType = ftBlob;
            param->SetValue(p.second);
        }
        q.ExecSQL();
    }
    // The id goes both into the key column and into the profile text, so the two agree when
    // storedRight reads the text back with the same id.
    void role(int id, const QString &code, const QList<QPair<const char *, IRTValuePtr>> &rights)
    {
        insertRow(QStringLiteral("insert into RT_ROLE(RT_ROLE_ID, CODE, DATA) values (:ID, :CODE, :DATA)"),
                  {{QStringLiteral("ID"), id}, {QStringLiteral("CODE"), code}, {QStringLiteral("DATA"), text(id, rights)}});
    }
    // A user row of RT_USER (role 0: none) with its own values.
    void user(int id, int roleId, int medecinsId, const QList<QPair<const char *, IRTValuePtr>> &rights)
    {
        insertRow(QStringLiteral("insert into RT_USER(RT_USER_ID, RT_ROLE_ID, MEDECINS_ID, DATA) values (:ID, :ROLE, "
                                 ":MED, :DATA)"),
                  {{QStringLiteral("ID"), id},
                   {QStringLiteral("ROLE"), roleId ? QVariant(roleId) : QVariant()},
                   {QStringLiteral("MED"), medecinsId},
                   {QStringLiteral("DATA"), text(id, rights)}});
    }
    // The users' query of the overridden-rights command: the user rows.
    static void FillUsersRequest(TDBRequest *r)
    {
        TFromItem *f = r->From().Add();
        f->SetTableName(QStringLiteral("RT_USER"));
        f->SetAlias(QStringLiteral("RT_USER"));
        for (const char *c : {"RT_USER_ID", "RT_ROLE_ID", "MEDECINS_ID", "DATA"}) {
            TSelectItem *s = r->Select().Add();
            s->SetText(QLatin1String(c));
            // The origin is the alias given to the table above; the two strings have to stay the
            // same.
            s->SetOrigin(QStringLiteral("RT_USER"));
        }
    }
    // The stored DATA of a row.
    QByteArray stored(const char *table, int id)
    {
        // The key column is the table name with _ID added, as RT_ROLE gives RT_ROLE_ID, so this
        // works for tables that follow that naming.
        return ReadRightsData(&access, QLatin1String(table), id, QLatin1String(table) + QStringLiteral("_ID"));
    }
    // The value of a right in a stored role text.
    QByteArray storedRight(int id, const char *right)
    {
        // Parses the stored text and returns the bytes of the first right with this name. A right
        // without a stored value gives an empty array.
        const TRTProfileText t = RTReadProfileText(stored("RT_ROLE", id), QStringLiteral("TRTProfile"), id);
        for (const TRTStoredRight &r : t.Rights)
            if (r.Name == right)
                return r.Data;
        return QByteArray();
    }
    // Collects the LOG texts and checks the other columns on the way: a row for another table or
    // action fails the calling test, though the loop still reads on.
    QStringList traceLogs()
    {
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(QStringLiteral("select LOG, TABLE_NAME, REC_ID, ACTION, KRN_GUID from KRN_SYS_TRACE_LOG"));
        q.Open();
        QStringList logs;
        for (; !q.Eof(); q.Next()) {
            logs << q.FieldByName(QStringLiteral("LOG"))->AsString();
            EXPECT_EQ(q.FieldByName(QStringLiteral("TABLE_NAME"))->AsString(), QStringLiteral("RT_ROLE"));
            EXPECT_EQ(q.FieldByName(QStringLiteral("ACTION"))->AsString(), QStringLiteral("UPDATE"));
            // Unlike RT_ROLE, the log table has no default for this column, so a filled guid must
            // have come from the code that wrote the row.
            EXPECT_FALSE(q.FieldByName(QStringLiteral("KRN_GUID"))->AsString().isEmpty());
        }
        return logs;
    }
    // Opens a role's editor and shows it at a fixed size, so that rows have real rectangles for
    // the menu tests. Returns null when no editor came or it is of another class; the caller
    // checks.
    TfrmRTEdit *open(int id)
    {
        auto *e = dynamic_cast<TfrmRTEdit *>(OpenRecordEditor(QStringLiteral("RT_ROLE"), id, false, nullptr, nullptr,
                                                              true));
        if (e) {
            e->resize(760, 420);
            e->show();
        }
        return e;
    }
    // The name must be one that SetUp added, because the item found is used at once.
    int pos(const char *name) const { return schema->FindItem(QLatin1String(name))->Position(); }
    // Gives the value held by the editor's profile, so a test that sets it changes the profile
    // without going through a control.
    IRTValuePtr value(TfrmRTEdit *e, const char *name) { return e->Profile()->GetValue(QLatin1String(name)); }
    // Moves to the right's row and returns its control as T. A failed check is recorded but does
    // not stop the test, and a control of another type gives null, so callers assert the result
    // before using it.
    template <class T>
    T *editorAt(TfrmRTEdit *e, const char *name)
    {
        EXPECT_TRUE(e->GotoRight(QLatin1String(name)));
        EXPECT_EQ(e->CurrentPosition(), pos(name));
        auto *ed = dynamic_cast<T *>(e->ActiveEditor());
        EXPECT_TRUE(ed && ed->GetEditControl()->isVisible()) << name;
        return ed;
    }

    // Root() has file names put straight after it, so it must end in a separator.
    test_support::FormsFolders forms;
    std::shared_ptr<test_support::RecordingDialog> dialogs;
    std::unique_ptr<TRightsMain> main;
    // Set anew by each SetUp, ahead of the first use in pos().
    TRTSchema *schema = nullptr;
};

} // namespace rights_fixture
