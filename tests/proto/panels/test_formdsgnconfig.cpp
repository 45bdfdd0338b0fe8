// The record panel's configurations over a stand-in database: loading by
// role, the older INI file converted through RT_ROLE, editing refused to a
// clerk, a damaged file, and the extension-table mode.  Offscreen.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/ui/panels/fieldlayouteditor.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"
#include "orv_lib/rights/ui/rterrordlg.h"
#include "orv_lib/server/servermodule.h"

#include "tests/rights/rights_fixture.h"
#include "tests/support/query_rows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtGui/QAction>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace test_formdsgnconfig_cpp {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Creates the missing folders and replaces what the file held. The bytes are on disk on return, as
// f closes when it goes out of scope. ASSERT_TRUE leaves this helper only, so a failed open is
// recorded but the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// VISIT (two rows) with its extension table VISIT_EXT (a row for visit 1
// only), the roles DOCTOR (5) and NURSE (7), user 100 a nurse.  (Not
// PATIENT_ID: the kernel reads that field name as PATIENTS_ID.)
class PanelConfigDb : public rights_fixture_h::RightsDb
{
protected:
    // The order matters: the metadata tables must exist before table() inserts into them, and
    // LoadMetadata comes after every METATABLE and METAFIELD row. The panel is created last and
    // gets no cache here, since a test may have to set the file name or the extension table before
    // it calls SetCache.
    void SetUp() override
    {
        RightsDb::SetUp();
        kernel_db::CreateMetadataTables(access);
        SetSettingsFileName(dir.filePath(u("settings.ini")));
        FinalizeAllConfig();
        // table() writes metadata rows only. The SQL tables are created separately below, so a
        // field added in one place has to be added in the other as well.
        table("VISIT", "VISIT_ID", {{"VISIT_ID", dtInteger}, {"NAME", dtString}, {"PHONE", dtString}});
        table("VISIT_EXT", "VISIT_EXT_ID",
              {{"VISIT_EXT_ID", dtInteger}, {"VISIT_ID", dtInteger}, {"NOTE", dtString}, {"CODE", dtString}});
        access.ExecSQL("create table VISIT(VISIT_ID int not null primary key, NAME varchar(30), "
                       "PHONE varchar(30))");
        access.ExecSQL("create table VISIT_EXT(VISIT_EXT_ID int not null primary key, VISIT_ID int, "
                       "NOTE varchar(30), CODE varchar(30))");
        // Starts empty, though VISIT_EXT already holds key 40; the extension test expects the next
        // key to be above 40.
        access.ExecSQL("create table ID_VALUES(KEY_NAME varchar(60), LAST_VALUE int)");
        access.ExecSQL("insert into VISIT values (1, 'Ivanov', '111')");
        access.ExecSQL("insert into VISIT values (2, 'Petrov', '222')");
        // Visit 2 is left without a row on purpose: the extension test inserts one for it and
        // deletes this one.
        access.ExecSQL("insert into VISIT_EXT values (40, 1, 'allergy', 'A1')");
        role(5, u("DOCTOR"), QByteArray());
        role(7, u("NURSE"), QByteArray());
        user(9, 100, 7, QByteArray());
        access.LoadMetadata();
        request.SetDBAccess(&access);
        TFromItem *from = request.From().Add();
        from->SetTableName(u("VISIT"));
        from->SetUpdates(true);
        TSelectItem *all = request.Select().Add();
        all->SetText(u("*"));
        all->SetOrigin(u("VISIT"));
        // The order makes visit 1 the first record and visit 2 the next, which the First and Next
        // calls of the extension test rely on.
        request.Order().Add()->SetText(u("VISIT_ID"));
        cache.SetName(u("Visits"));
        cache.SetRequest(&request);
        cache.Open();
        panel = std::make_unique<TFormDsgnControl>();
        panel->setObjectName(u("Panel"));
        panel->resize(500, 300);
        panel->ConfigFilePath = dir.path();
        // Only the last part of this path counts once ConfigFilePath is set: the file is expected
        // at TfrmPatient.fields in the temporary folder, see fieldsFile().
        panel->ConfigFileName = u("C:\\cfg\\TfrmPatient");
    }
    // Takes things down from the outside in: the hook, the panel, then the cache and its tie to
    // the request, and the base fixture's database last.
    void TearDown() override
    {
        // The hook is global and may hold a lambda that refers to locals of the finished test, so
        // it goes before anything else.
        FieldLayoutEditorHook() = nullptr;
        panel.reset();
        cache.Close();
        cache.SetRequest(nullptr);
        if (server) {
            // The module gets back the access it was created with before it is destroyed, so that
            // it does not go down holding the fixture's access. Tests that never called
            // serverModule() skip this block.
            server->DBAccess1 = ownAccess;
            ServerModule = nullptr;
            server.reset();
        }
        FinalizeAllConfig();
        SetSettingsFileName(QString());
        RightsDb::TearDown();
    }
    // Describes a table to the kernel: one METATABLE row and one METAFIELD row per field. Every
    // field becomes optional, visible and of size 30, whatever its type. Several key fields would
    // have to fit into the single keys string.
    void table(const char *name, const char *keys, const QList<QPair<const char *, int>> &fields)
    {
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                      "values (%1, %2, '', 'T')")
                           .arg(SqlStr(QLatin1String(name)), SqlStr(QLatin1String(keys))));
        // Raised before use, so the fields are numbered from 1 in the order of the list.
        int ord = 0;
        for (const auto &f : fields)
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', 30, '')")
                               .arg(SqlStr(QLatin1String(name)), SqlStr(QLatin1String(f.first)),
                                    QString::number(++ord), QString::number(f.second)));
    }
    // The server data module whose main access is the fixture's.
    void serverModule()
    {
        // ownAccess must be read before DBAccess1 is replaced, as TearDown puts it back from
        // there. ServerModule is a global pointer that does not own the module; the unique_ptr
        // does.
        server.reset(CreateServerModule());
        ServerModule = server.get();
        ownAccess = server->DBAccess1;
        server->DBAccess1 = &access;
    }
    // The two places a configuration can end up: this one for the name set in SetUp, the XML below
    // for a ConfigFileName that ends in .ini.
    QString fieldsFile() const { return dir.filePath(u("TfrmPatient.fields")); }
    QString xmlFile() const { return dir.filePath(u("Config/UserExtFields/TfrmPatient.xml")); }
    // Labels of the controls the panel shows, row by row.
    QStringList shown() const { return panel->ShownFields(); }

    // Declared first and so destroyed last: the folder is removed after the panel and the cache
    // that work with it. In the same way the cache goes before the request it was given.
    QTemporaryDir dir;
    TDBRequest request;
    TDBCache cache;
    std::unique_ptr<TFormDsgnControl> panel;
    std::unique_ptr<TServer> server;
    TDBAccess *ownAccess = nullptr;
};

// NURSE is named twice, the second time in lower case and behind another role, so one file tests
// the search without case and the rule that the later match wins. The line ends and the
// hexadecimal &#xD;&#xA; differ from what the panel writes (plain line feeds and &#13;&#10;), so
// comparing bytes with RoleFile reveals any save.
const QByteArray RoleFile = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                            "<Configurations>\r\n"
                            "  <DefaultLinkContextCode>\r\n"
                            "    <Config Code=\"0\" Caption=\"Default configuration\" RoleType=\"0\" Roles=\"\" "
                            "Text=\"NAME:&#xD;&#xA;\"/>\r\n"
                            "    <Config Code=\"N1\" Caption=\"Nurses\" RoleType=\"0\" Roles=\"NURSE\" "
                            "Text=\"PHONE:&#xD;&#xA;\"/>\r\n"
                            "    <Config Code=\"N2\" Caption=\"Nurses again\" RoleType=\"0\" Roles=\"DOCTOR,nurse\" "
                            "Text=\"NAME:PHONE:&#xD;&#xA;\"/>\r\n"
                            "  </DefaultLinkContextCode>\r\n"
                            "</Configurations>\r\n";

// Loads the same file for three users and follows a layout both ways: field names on disk become
// labels in memory, and saving turns them back into field names.
TEST_F(PanelConfigDb, TheRoleChoosesTheConfigurationAndSavingWritesFieldNames)
{
    writeFile(fieldsFile(), RoleFile);
    // No profile: the default configuration.
    panel->SetCache(&cache);
    panel->LoadConfigurations({});
    EXPECT_EQ(panel->ConfigFile(), fieldsFile());
    EXPECT_EQ(panel->CurrentConfigCode(), u("0"));
    // Each entry is the field name, "=" and the label. No label has been set yet, so both sides
    // are equal.
    EXPECT_EQ(shown(), QStringList{u("NAME=NAME")});

    // A nurse: the later of the two configurations naming the role.
    LoadCurrentUserRights(100, &access);
    // The label is changed before the load, because it is the load that translates NAME in the
    // file to the label. With the old label the checks below could not tell the two apart.
    cache.FieldByName(u("NAME"))->SetDisplayLabel(u("Full name"));
    panel->LoadConfigurations({});
    // Role 7 is NURSE: N1 matches, N2 matches through "nurse", and N2 stands later in the file.
    EXPECT_EQ(panel->CurrentConfigCode(), u("N2"));
    EXPECT_EQ(shown(), (QStringList{u("NAME=Full name"), u("PHONE=PHONE")}));
    // In memory labels, on disk field names.
    EXPECT_EQ(panel->Configs().GetRoles(2)->Layout.ToStringList(), QStringList{u("Full name:PHONE:")});
    panel->SaveConfigurations();
    const QByteArray saved = readFile(fieldsFile());
    EXPECT_TRUE(saved.contains("Text=\"NAME:PHONE:&#13;&#10;\"")) << saved.constData();
    EXPECT_FALSE(saved.contains("Full name"));
    // Saving must not leave its field names behind in memory, where the layout goes on using
    // labels.
    EXPECT_EQ(panel->Configs().GetRoles(2)->Layout.ToStringList(), QStringList{u("Full name:PHONE:")});

    // A role in no configuration: "0".
    access.ExecSQL("update RT_USER set RT_ROLE_ID = 5");
    // Moving the user to role 5 is not enough: DOCTOR is named by N2, which would be chosen again.
    // With the code CLERK no configuration matches.
    access.ExecSQL("update RT_ROLE set CODE = 'CLERK' where RT_ROLE_ID = 5");
    LoadCurrentUserRights(100, &access);
    panel->LoadConfigurations({});
    EXPECT_EQ(panel->CurrentConfigCode(), u("0"));
}

// Runs the conversion twice, first with nothing to convert and then with a real INI, and
// afterwards changes the INI to show that the XML has taken its place.
TEST_F(PanelConfigDb, WithoutAFileTheIniIsConvertedOnceThroughTheRoles)
{
    serverModule();
    // Neither XML nor INI: a new file with the default configuration only.
    panel->ConfigFileName = dir.filePath(u("none.ini"));
    panel->SetCache(&cache);
    panel->LoadConfigurations({});
    const QString none = dir.filePath(u("Config/UserExtFields/none.xml"));
    EXPECT_EQ(panel->ConfigFile(), none);
    TPanelConfigDocument doc;
    doc.LoadFromFile(none);
    // The document is loaded and written again, so the comparison covers its content and shows
    // that the new file can be parsed.
    EXPECT_EQ(doc.SaveToXml(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                          "<Configurations>\n  <DefaultLinkContextCode>\n"
                                          "    <Config Code=\"0\" Caption=\"Default configuration\" RoleType=\"0\" "
                                          "Roles=\"\" Text=\"\"/>\n  </DefaultLinkContextCode>\n</Configurations>\n"));

    // The INI: r0 the default, r7 the nurses (through RT_ROLE), r8 no role.
    const QString ini = dir.filePath(u("TfrmPatient.ini"));
    // The section name is "r" and the role's key: r7 leads to role 7 and thus to the code NURSE,
    // while SetUp creates no role 8.
    writeFile(ini, Cp1251::encode(u("[Convert]\r\nConfigConverted=1\r\n[r0]\r\nNAME:\r\n[r7]\r\nPHONE:NAME:\r\n"
                                    "[r8]\r\nPHONE:\r\n")));
    panel->ConfigFileName = ini;
    // Set before the load to show that the conversion ignores it when saving and yet leaves it in
    // the panel.
    panel->LinkContextCode = u("WARD");
    LoadCurrentUserRights(100, &access);
    panel->LoadConfigurations({});
    EXPECT_EQ(panel->ConfigFile(), xmlFile());
    EXPECT_EQ(panel->CurrentConfigCode(), u("NURSE"));
    // PHONE comes before NAME as in section r7; the default r0 would have shown NAME alone.
    EXPECT_EQ(shown(), (QStringList{u("PHONE=PHONE"), u("NAME=NAME")}));
    EXPECT_EQ(panel->LinkContextCode, u("WARD"));
    // Saved under the default context; read once: the INI no longer counts.
    const QByteArray saved = readFile(xmlFile());
    EXPECT_TRUE(saved.contains("<DefaultLinkContextCode>\n    <Config Code=\"0\"")) << saved.constData();
    EXPECT_TRUE(saved.contains("<Config Code=\"NURSE\" Caption=\"NURSE\" RoleType=\"0\" Roles=\"NURSE\""));
    // r8 finds no role, so code and caption stay empty, and the role list holds a quoted empty
    // name instead of being empty, as it is for the default.
    EXPECT_TRUE(saved.contains("<Config Code=\"\" Caption=\"\" RoleType=\"0\" Roles=\"&quot;&quot;\""));
    EXPECT_FALSE(saved.contains("WARD"));
    // Read again, this INI would offer NAME without any section for a role. NURSE still being
    // chosen means the XML was used.
    writeFile(ini, "NAME:\r\n");
    // The XML has configurations under the default context only, so the panel goes back to that
    // context for the second load.
    panel->LinkContextCode.clear();
    panel->LoadConfigurations({});
    EXPECT_EQ(panel->CurrentConfigCode(), u("NURSE"));
}

// Goes through one panel in turn: refused as a clerk, edited as an administrator, changed through
// the editor's Apply, then loaded from damaged files. Each step starts from the configurations the
// last one left.
TEST_F(PanelConfigDb, EditingIsForAdministratorsAndADamagedFileChangesNothing)
{
    writeFile(fieldsFile(), RoleFile);
    panel->SetCache(&cache);
    panel->LoadConfigurations({});
    int shownEditor = 0;
    // Stands in for the dialog. It changes setup in place and returns true, which the panel takes
    // as OK; shownEditor counts the calls, so a refusal can be told from an editor that did
    // nothing.
    FieldLayoutEditorHook() = [&shownEditor](TFormDsgnControl *, TFieldLayoutEditorSetup &setup) {
        ++shownEditor;
        EXPECT_EQ(setup.RoleSearchTable, u("RT_ROLE"));
        EXPECT_EQ(setup.FieldItems, (QStringList{u("NAME:"), u("PHONE:")}));
        EXPECT_EQ(setup.Configs.Count(), 3);
        // Removes N2, the last of three, and gives the default a new layout, so both a deletion
        // and a change must reach the file.
        setup.Configs.Delete(2);
        setup.Configs.GetRoles(0)->Layout.Assign(QStringList{u("PHONE:")});
        return true;
    };
    // A clerk is refused before the editor shows.
    kernel_db::ConnectAsClerk(access);
    // The access now works under another login, so the metadata is loaded and the cache opened
    // again, as after the administrator's login below.
    access.LoadMetadata();
    cache.Open();
    // Makes sure the clerk can read the record, so that the exception below comes from the editing
    // right and not from a panel without fields.
    ASSERT_GT(panel->ShownDataSet()->FieldCount(), 0);
    EXPECT_THROW(panel->EditConfigurations(), rtadmin::ERTError);
    EXPECT_EQ(shownEditor, 0);
    EXPECT_EQ(panel->Configs().Count(), 3);
    // Byte for byte the original: even a save with unchanged content would have altered the line
    // ends.
    EXPECT_EQ(readFile(fieldsFile()), RoleFile);

    // An administrator: the editor's configurations are saved and shown.
    access.Disconnect(false, false);
    access.Login = u("sa");
    access.Password = u("secret");
    access.Connect(7);
    access.LoadMetadata();
    cache.Open();
    panel->EditConfigurations();
    EXPECT_EQ(shownEditor, 1);
    EXPECT_EQ(panel->Configs().Count(), 2);
    EXPECT_EQ(shown(), QStringList{u("PHONE=PHONE")});
    const QByteArray edited = readFile(fieldsFile());
    EXPECT_FALSE(edited.contains("N2"));

    // The editor's Apply: its configurations and memo taken over, saved,
    // the panel read-only.
    TConfigList applied;
    // A copy, so the change to the nurses' layout reaches the panel only through
    // ApplyEditorConfigurations. Two configurations are left, index 0 the default and index 1 the
    // nurses.
    applied.AssignConfigs(panel->Configs());
    applied.GetRoles(1)->Layout.Assign(QStringList{u("NAME:PHONE:")});
    panel->ApplyEditorConfigurations(applied, {u("NAME:")});
    // The default's own layout was PHONE; the panel shows NAME because the memo text passed as
    // second argument replaces it.
    EXPECT_EQ(shown(), QStringList{u("NAME=NAME")});
    EXPECT_TRUE(panel->ReadOnly());
    EXPECT_TRUE(readFile(fieldsFile()).contains("Text=\"NAME:PHONE:&#13;&#10;\""));

    // A damaged file: the error names it, the configurations stay, nothing
    // is written.
    for (const QByteArray &bad : {QByteArray("<Configurations><Config>"), QByteArray("<Other/>")}) {
        // The first text is not well-formed XML, the second is but has the wrong root element.
        // Both must fail in the same way.
        writeFile(fieldsFile(), bad);
        try {
            panel->LoadConfigurations({});
            // Reached only if the load did not throw. It records the failure and lets the loop go
            // on to the next text.
            ADD_FAILURE() << bad.constData();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(fieldsFile())) << e.Message().toStdString();
        }
        EXPECT_EQ(panel->Configs().Count(), 2);
        EXPECT_EQ(shown(), QStringList{u("NAME=NAME")});
        EXPECT_EQ(readFile(fieldsFile()), bad);
    }
}

// Drives the real dialog from a queued lambda. What the lambda reads is gathered in seen and
// checked after the dialog has closed.
TEST_F(PanelConfigDb, TheLayoutEditorShowsTheRolesAndItsOkIsSaved)
{
    // Adds the metadata only; RT_ROLE itself already exists, as SetUp has put the roles into it.
    // The editor needs the table described to look up the roles.
    table("RT_ROLE", "RT_ROLE_ID", {{"RT_ROLE_ID", dtInteger}, {"CODE", dtString}});
    // VISIT.PHONE refers to PHONEBOOK.
    table("PHONEBOOK", "PHONE", {{"PHONE", dtString}});
    access.ExecSQL("create table PHONEBOOK(PHONE varchar(30) not null primary key)");
    access.ExecSQL("insert into TABLELINK values ('PHONEBOOK', 'VISIT', 'PHONE', 'PHONE', 'N', '', 'R')");
    writeFile(fieldsFile(), RoleFile);
    access.Disconnect(false, false);
    access.Login = u("sa");
    access.Password = u("secret");
    access.Connect(7);
    // Must follow the inserts above, or the kernel would know neither RT_ROLE nor the link from
    // VISIT to PHONEBOOK.
    access.LoadMetadata();
    cache.Open();
    LoadCurrentUserRights(100, &access);
    panel->SetCache(&cache);
    panel->LoadConfigurations({});
    ASSERT_EQ(panel->CurrentConfigCode(), u("N2"));
    InstallFieldLayoutEditor();
    QStringList seen;
    // EditConfigurations does not return until the dialog closes, so the work is queued beforehand
    // and runs in the dialog's own event loop.
    QTimer::singleShot(0, [&seen] {
        auto *e = qobject_cast<TfmOutputFieldsEdit *>(QApplication::activeModalWidget());
        ASSERT_TRUE(e);
        // The panel's configuration, its roles found in RT_ROLE (codes
        // without case); then the first role configuration edited.
        seen << e->cbConfig->currentText() << e->ChosenRoleKeys().join(u(","));
        e->cbConfig->setCurrentIndex(1);
        seen << e->ChosenRoleKeys().join(u(","));
        e->SetChosenRoleKeys({u("5")});
        // Called by hand after the keys are set, as no user picks them in the list; the nurses'
        // configuration then names DOCTOR.
        e->dblRoles->OnSetMaster(nullptr);
        e->Memo->setPlainText(u("PHONE:NAME:"));
        // The request-file item only over a link field.
        seen << QString::number(e->IsLinkField(u("phone"))) + QString::number(e->IsLinkField(u("NAME")));
        // In "PHONE:NAME:" position 2 lies in PHONE, a link field, and position 8 in NAME, which
        // is none. PMPopup is called after each move, so the item's state is read for the new
        // caret: 1, then 0.
        for (int caret : {2, 8}) {
            QTextCursor c = e->Memo->textCursor();
            c.setPosition(caret);
            e->Memo->setTextCursor(c);
            e->PMPopup();
            seen << QString::number(e->PMItems.at(4)->isEnabled());
        }
        // Closes the dialog, which lets EditConfigurations go on and save.
        QTest::mouseClick(e->btOK, Qt::LeftButton);
    });
    panel->EditConfigurations();
    // N2 names DOCTOR and nurse, hence keys 5 and 7; N1 only NURSE, hence 7. "10" is two answers
    // side by side: PHONE is a link field, found in lower case too, and NAME is not.
    EXPECT_EQ(seen, (QStringList{u("Nurses again"), u("5,7"), u("7"), u("10"), u("1"), u("0")}));
    const TRolesList *nurses = panel->Configs().GetRoles(1);
    EXPECT_EQ(nurses->ToStringList(), QStringList{u("DOCTOR")});
    EXPECT_EQ(nurses->Layout.ToStringList(), QStringList{u("PHONE:NAME:")});
    const QByteArray saved = readFile(fieldsFile());
    EXPECT_TRUE(saved.contains("Roles=\"DOCTOR\" Text=\"PHONE:NAME:&#13;&#10;\"")) << saved.constData();
}

// Posts only the main cache and expects the extension row to follow: inserted, deleted or dropped,
// depending on whether its fields hold anything.
TEST_F(PanelConfigDb, TheExtensionRowIsInsertedAndDeletedWithTheRecord)
{
    // Set before SetCache, so that the panel has an extension cache once it gets the main one.
    panel->SetTableName(u("VISIT_EXT"));
    panel->SetCache(&cache);
    ASSERT_TRUE(panel->ExtCache());
    panel->SetLayout({u("NOTE:CODE:")});
    EXPECT_EQ(shown(), (QStringList{u("NOTE=NOTE"), u("CODE=CODE")}));
    EXPECT_EQ(panel->ExtCache()->FieldByName(u("NOTE"))->AsString(), u("allergy"));

    // Visit 2 has no row: one field filled inserts it with a new key.
    cache.Next();
    EXPECT_EQ(cache.FieldByName(u("VISIT_ID"))->AsInteger(), 2);
    EXPECT_TRUE(panel->ExtCache()->IsEmpty());
    cache.Edit();
    panel->ExtCache()->Edit();
    panel->ExtCache()->FieldByName(u("CODE"))->SetAsString(u("B2"));
    // Neither main field was changed. Posting the record is still what stores the extension row
    // and fills in its key and link.
    cache.Post();
    EXPECT_EQ(panel->ExtCache()->State(), dsBrowse);
    EXPECT_GT(panel->ExtCache()->FieldByName(u("VISIT_EXT_ID"))->AsInteger(), 40);
    EXPECT_EQ(panel->ExtCache()->FieldByName(u("VISIT_ID"))->AsInteger(), 2);
    // Asks the database itself, as the cache would show the values even if nothing had been
    // stored.
    EXPECT_EQ(test_support::Value(access, u("select count(*) from VISIT_EXT where VISIT_ID = 2 and CODE = 'B2' "
                                            "and VISIT_EXT_ID > 40"))
                  .toInt(),
              1);
    // Back on the record, the row is read again by the link.
    cache.First();
    cache.Next();
    EXPECT_EQ(panel->ExtCache()->FieldByName(u("CODE"))->AsString(), u("B2"));

    // Visit 1's row emptied: deleted.
    cache.First();
    EXPECT_EQ(panel->ExtCache()->FieldByName(u("NOTE"))->AsString(), u("allergy"));
    cache.Edit();
    panel->ExtCache()->Edit();
    // Both fields have to be empty. The row's key and its link to the visit still hold values and
    // do not count.
    panel->ExtCache()->FieldByName(u("NOTE"))->Clear();
    panel->ExtCache()->FieldByName(u("CODE"))->Clear();
    cache.Post();
    EXPECT_EQ(test_support::Value(access, u("select count(*) from VISIT_EXT where VISIT_ID = 1")).toInt(), 0);
    // A new row left empty is dropped.
    cache.Edit();
    panel->ExtCache()->Edit();
    cache.Post();
    // The one row left is that of visit 2; visit 1 lost its row above, and the empty edit added
    // none.
    EXPECT_EQ(test_support::Value(access, u("select count(*) from VISIT_EXT")).toInt(), 1);

    // The editor's field list leaves out the link and the key.
    TClientDataSet fields;
    fields.FieldDefs().Add(u("FieldCaption"), ftString, 80);
    fields.FieldDefs().Add(u("FieldName"), ftString, 80);
    fields.CreateDataSet();
    panel->FillFieldsDataSet(&fields);
    QStringList captions;
    for (fields.First(); !fields.Eof(); fields.Next())
        captions << fields.FieldByName(u("FieldCaption"))->AsString() + fields.FieldByName(u("FieldName"))->AsString();
    // Captions carry the colon of the layout text, so "NOTE:" and "NOTE" join to "NOTE:NOTE".
    // VISIT_EXT_ID and VISIT_ID are the two of its four fields left out.
    EXPECT_EQ(captions, (QStringList{u("NOTE:NOTE"), u("CODE:CODE")}));
}

} // namespace test_formdsgnconfig_cpp
