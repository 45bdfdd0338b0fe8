// The roots of the configuration tree: the files and folders of Local,
// StartUp and Versions, shared copies published and adopted, visual
// styles, the common configuration with one right per sub-node, and the
// Boolean reader of user settings.
#include "orv_lib/common/app/userdialogs.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/config/cfgxml.h"
#include "orv_lib/rights/rttree.h"

#include "tests/rights/rights_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_cfgroots {

// A file that cannot be opened gives a marker text, so a failed comparison tells it from an empty
// file. The file is not opened in text mode, so CR LF line ends are compared as they are.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The folder is made first because QFile does not create missing folders. A failed ASSERT leaves
// this helper but not the test that called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A program folder, a database folder with the settings file and a user
// profile folder under one temporary folder.
class Roots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetEnvironment();
        QDir().mkpath(path("prog"));
        QDir().mkpath(path("db"));
        // The two file names decide where the shared files are looked for: StartUp.XML beside the
        // program, the Config folder beside the settings file.
        SetProgramFileName(path("prog/varnodex"));
        SetSettingsFileName(path("db/VARNODEX.VER"));
        user(QStringLiteral("alice"));
    }
    void TearDown() override
    {
        // The tree goes first, while the paths it was built on are still set.
        FinalizeAllConfig();
        SetProgramFileName(QString());
        ResetEnvironment();
    }
    QString path(const char *rel) const { return dir.filePath(QLatin1String(rel)); }
    // Another user of the same installation, as a new process sees it.
    void user(const QString &name)
    {
        // The old tree is dropped before the profile path changes, since its files belong to the
        // previous user.
        FinalizeAllConfig();
        KrnEnv().UserProfilePath = dir.filePath(QStringLiteral("profiles/") + name) + QLatin1Char('/');
    }
    // A per-user file with shared copies, as the base form keeps one.
    std::unique_ptr<TCfgNode> formTree()
    {
        // The storer's file name is fixed here from the current profile path, so user() has to be
        // called before formTree().
        auto root = std::make_unique<TCfgNode>(QStringLiteral("TfmDemo"));
        root->DefineGroup(QString());
        root->SetStorer(std::make_unique<TCfgLocalXmlStorer>(GetUserXmlSettingsFolder() +
                                                             QStringLiteral("Forms/TfmDemo.xml")));
        // 100 is the default, so a test that reads another width knows it came from a file or an
        // edit.
        root->GetNode(QStringLiteral("Width"))->DefineInteger(QString(), 100);
        return root;
    }
    QTemporaryDir dir;
};

TEST_F(Roots, TreeFoldersAndFiles)
{
    // SetUp has finalized the tree, so nothing exists until InitAllConfig is called.
    EXPECT_FALSE(IsAllConfigCreated());
    InitAllConfig();
    TCfgNode *all = AllConfigRoot();
    EXPECT_TRUE(IsAllConfigCreated());
    EXPECT_EQ(all->EditProps()->Caption(), QStringLiteral("Settings"));
    EXPECT_EQ(UserConfig()->EditProps()->Caption(), QStringLiteral("Private"));
    EXPECT_EQ(CommonConfig()->EditProps()->Caption(), QStringLiteral("Common"));
    EXPECT_EQ(CommonConfig()->ClassName(), QStringLiteral("TCommonConfig"));
    EXPECT_EQ(all->Children().size(), 4u);

    EXPECT_EQ(GetUserXmlSettingsFolder(), path("profiles/alice/XML_Settings/"));
    EXPECT_EQ(LocalXmlFileName(), path("profiles/alice/XML_Settings/local.XML"));
    EXPECT_EQ(GetConfigFolder(), path("db/Config"));
    // SetUp makes db but not db/Config, so the folder must have been made by the configuration
    // code.
    EXPECT_TRUE(QFileInfo(path("db/Config")).isDir());
    EXPECT_EQ(static_cast<TCfgFileStorer *>(StartUpConfig()->Storer())->GetFileName(), path("prog/StartUp.XML"));
    EXPECT_EQ(static_cast<TCfgFileStorer *>(VersionsConfig()->Storer())->GetFileName(), path("db/Config/Versions.xml"));

    // local.XML is bound on first use and reads only the nodes defined.
    writeFile(LocalXmlFileName(), "<Local>\r\n\t<Zoom Value=\"150\"/>\r\n\t<Stray Value=\"1\"/>\r\n</Local>\r\n");
    // The file has to be written before this first call, which binds it to the node.
    TCfgNode *local = LocalConfig();
    ASSERT_NE(local->Storer(), nullptr);
    // The 150 in the file wins over the default of 100. Stray is in the file as well, but without
    // a definition it does not become a node.
    EXPECT_EQ(local->GetNode(QStringLiteral("Zoom"))->DefineInteger(QString(), 100)->GetAsInteger(), 150);
    EXPECT_FALSE(local->HasChild(QStringLiteral("Stray")));

    // StartUp.XML and Versions.xml make nodes of the leaves they hold.
    writeFile(path("prog/StartUp.XML"), "<StartUp>\r\n\t<Server Value=\"db1\"/>\r\n</StartUp>\r\n");
    writeFile(path("db/Config/Versions.xml"), "<Versions>\r\n\t<local.XML Value=\"3\"/>\r\n</Versions>\r\n");
    // Here the load itself creates the nodes, so FindChild can look for Server although no code
    // has defined it.
    StartUpConfig()->Load(false);
    EXPECT_EQ(StartUpConfig()->FindChild(QStringLiteral("Server"))->ValueText(), QStringLiteral("db1"));
    VersionsConfig()->Load(false);
    // The dot belongs to the name: a file name serves as one node name and is not split into a
    // path.
    TCfgNode *v = VersionsConfig()->FindChild(QStringLiteral("local.XML"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetAsInteger(), 3);
    // The 3 was read from the file; the default of -1 keeps a stored version apart from one that
    // was never given.
    EXPECT_EQ(v->DefaultText(), QStringLiteral("-1"));

    FinalizeAllConfig();
    EXPECT_FALSE(IsAllConfigCreated());
    KrnEnv().UserProfilePath.clear();
    // Without a profile path there is no user folder, and the call throws instead of returning a
    // path made from nothing.
    EXPECT_THROW(GetUserXmlSettingsFolder(), Exception);
}

// The version number stands in three places: the user's own file, the shared copy and
// Versions.xml. Publishing raises it in all three, and other users compare their own number with
// it to decide whether to take the shared copy.
TEST_F(Roots, PublishingBumpsTheVersionEverywhere)
{
    InitAllConfig();
    // Publishing starts from version 3, so the result must be 4. The entry is named by the bare
    // file name, without the Forms folder.
    writeFile(path("db/Config/Versions.xml"), "<Versions>\r\n\t<TfmDemo.xml Value=\"3\"/>\r\n</Versions>\r\n");
    auto admin = formTree();
    auto *storer = static_cast<TCfgLocalXmlStorer *>(admin->Storer());
    // The part of the path below the user's settings folder, Forms/TfmDemo.xml, is repeated below
    // LocalUpdates.
    EXPECT_EQ(storer->GetServerFileName(), path("db/Config/LocalUpdates/Forms/TfmDemo.xml"));
    admin->GetNode(QStringLiteral("Width"))->SetAsInteger(640);
    // The new width is applied to Alice's own file before that file is published.
    admin->Apply(false);
    storer->PublishToServer();
    // Her own file and the shared copy must be equal byte for byte. As her file also takes version
    // 4, she is not behind the copy she has just published.
    const QByteArray published = "<TfmDemo>\r\n\t<Width Value=\"640\"/>\r\n\t<ServerFileVersion Value=\"4\"/>\r\n</TfmDemo>\r\n";
    EXPECT_EQ(readFile(path("profiles/alice/XML_Settings/Forms/TfmDemo.xml")), published);
    EXPECT_EQ(readFile(path("db/Config/LocalUpdates/Forms/TfmDemo.xml")), published);
    EXPECT_EQ(readFile(path("db/Config/Versions.xml")), QByteArray("<Versions>\r\n\t<TfmDemo.xml Value=\"4\"/>\r\n</Versions>\r\n"));
    admin.reset();

    // Bob's own file carries version 3: the shared copy is read over it at
    // his next load and his file takes version 4 with his next Apply.
    user(QStringLiteral("bob"));
    writeFile(path("profiles/bob/XML_Settings/Forms/TfmDemo.xml"),
              "<TfmDemo>\r\n\t<Width Value=\"200\"/>\r\n\t<ServerFileVersion Value=\"3\"/>\r\n</TfmDemo>\r\n");
    auto bob = formTree();
    // Reading the value triggers the load. Bob's 3 is below the published 4, so he gets 640 and
    // not his own 200.
    EXPECT_EQ(bob->GetNode(QStringLiteral("Width"))->GetAsInteger(), 640);
    // The adopted values are pending, since his file still holds the old ones. Apply then writes
    // both the width and the new version number.
    EXPECT_TRUE(bob->IsModified());
    bob->Apply(false);
    EXPECT_EQ(readFile(path("profiles/bob/XML_Settings/Forms/TfmDemo.xml")), published);

    // Carol's file is already at 4: her own values stay.
    user(QStringLiteral("carol"));
    writeFile(path("profiles/carol/XML_Settings/Forms/TfmDemo.xml"),
              "<TfmDemo>\r\n\t<Width Value=\"300\"/>\r\n\t<ServerFileVersion Value=\"4\"/>\r\n</TfmDemo>\r\n");
    auto carol = formTree();
    // Version 4 is not below 4, so the shared copy is not read and nothing is pending.
    EXPECT_EQ(carol->GetNode(QStringLiteral("Width"))->GetAsInteger(), 300);
    EXPECT_FALSE(carol->IsModified());

    // A newer copy published while Carol works reaches her through
    // CheckServerUpdate; LoadServerCopy(true) writes her file at once.
    writeFile(path("db/Config/LocalUpdates/Forms/TfmDemo.xml"),
              "<TfmDemo>\r\n\t<Width Value=\"800\"/>\r\n\t<ServerFileVersion Value=\"5\"/>\r\n</TfmDemo>\r\n");
    writeFile(path("db/Config/Versions.xml"), "<Versions>\r\n\t<TfmDemo.xml Value=\"5\"/>\r\n</Versions>\r\n");
    auto *cs = static_cast<TCfgLocalXmlStorer *>(carol->Storer());
    // Carol's load compared her file with version 4, so this call has to see the 5 that was
    // written to Versions.xml since then.
    EXPECT_EQ(cs->GetServerVersion(true), 5);
    // With 5 against her 4 the shared copy is taken into the living tree: the width goes from 300
    // to 800 and the node still counts as loaded.
    cs->CheckServerUpdate();
    EXPECT_EQ(carol->GetNode(QStringLiteral("Width"))->GetAsInteger(), 800);
    EXPECT_TRUE(carol->Loaded);
    cs->LoadServerCopy(true);
    // Nothing may be left pending, because the values and version 5 have already gone to her file.
    EXPECT_FALSE(carol->IsModified());
    EXPECT_TRUE(readFile(path("profiles/carol/XML_Settings/Forms/TfmDemo.xml")).contains("ServerFileVersion Value=\"5\""))
        << readFile(path("profiles/carol/XML_Settings/Forms/TfmDemo.xml")).constData();

    // A file outside the user's folder has no shared copy.
    TCfgLocalXmlStorer outside(path("elsewhere/x.xml"));
    try {
        outside.GetServerFileName();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot get the ServerFileName for storer with FileName placed not in ") +
                                   GetUserXmlSettingsFolder() + QStringLiteral("\r\n\r\nFileName: ") +
                                   path("elsewhere/x.xml"));
    }
}

TEST_F(Roots, VisualStyles)
{
    // InitAllConfig is not called here: asking for the default style must be enough to build what
    // it needs.
    TCfgNode *def = GetDefaultVisualStyle();
    EXPECT_EQ(def->Name(), QStringLiteral("DefaultStyle"));
    EXPECT_EQ(def->EditProps()->Caption(), QStringLiteral("DefaultStyle"));
    EXPECT_EQ(def->GetNode(QStringLiteral("HeaderHeight"))->EditProps()->Caption(),
              QString::fromUtf8("Высота заголовка резюме"));
    // No choice has been made yet, so the active style is the default one, and the getters below
    // return the defaults of that style.
    EXPECT_EQ(GetActiveVisualStyle(), def);
    EXPECT_EQ(GetStyleTreeRowHeight(), 16);
    EXPECT_EQ(GetStyleTreeFontSize(), 8);
    EXPECT_EQ(GetStyleGridRowHeight(), 1);
    EXPECT_EQ(GetStyleGridFontSize(), 8);
    EXPECT_FALSE(GetStyleTreesClickArea());

    TCfgNode *active = UserConfig()->GetNode(QStringLiteral("ActiveStyle"));
    auto *chooser = dynamic_cast<TNodeChooserEditProps *>(active->EditProps());
    // The chooser is used again further down, so a wrong kind has to end the test here.
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->Caption(), QString::fromUtf8("Активный стиль"));
    EXPECT_EQ(active->GetValue(), QStringLiteral("DefaultStyle"));

    TCfgNode *styles = UserConfig()->GetNode(QStringLiteral("VisualStyles"));
    // Asking for an unknown name under VisualStyles makes a new style.
    TCfgNode *big = styles->GetNode(QStringLiteral("Big"));
    // The node is spelled "TreeRowHight", and GetStyleTreeRowHeight reads its value from there.
    // Tests and settings files have to use the same spelling.
    big->GetNode(QStringLiteral("TreeRowHight"))->SetAsInteger(24);
    active->SetAsString(QStringLiteral("Big"));
    // One Apply on the User branch takes both the new style and the choice of it.
    UserConfig()->Apply(false);
    EXPECT_EQ(GetActiveVisualStyle(), big);
    // ChosenNode has to follow the name, so that it points at the style now in use.
    EXPECT_EQ(chooser->ChosenNode, big);
    EXPECT_EQ(GetStyleTreeRowHeight(), 24);

    // A name that names no style falls back to the default one.
    active->SetAsString(QStringLiteral("Gone"));
    active->Apply(false);
    EXPECT_EQ(GetActiveVisualStyle(), def);
    // The fallback also corrects the value: "Gone" was applied, but once the active style has been
    // asked for, the node holds DefaultStyle.
    EXPECT_EQ(active->ValueText(), QStringLiteral("DefaultStyle"));
}

TEST_F(Roots, ReadUserConfigBool)
{
    InitCommonConfigUnit();
    // User has no storer: nothing is read from it.
    UserConfig()->GetNode(QStringLiteral("EmergencyExit"))->DefineBoolean(QString(), true);
    // The default is true, so a false result shows that the reader does not fall back on the
    // default of a node without a storer.
    EXPECT_FALSE(ReadUserConfigBool(QStringLiteral("User\\EmergencyExit")));
    EXPECT_FALSE(ReadConfigBool(QStringLiteral("User\\EmergencyExit")));

    // The file must be there before LocalConfig() is first called, because that call binds it.
    writeFile(LocalXmlFileName(), "<Local>\r\n\t<Exit Value=\"1\"/>\r\n\t<Bad Value=\"yes\"/>\r\n</Local>\r\n");
    TCfgNode *local = LocalConfig();
    local->GetNode(QStringLiteral("Exit"))->DefineBoolean(QString(), false);
    local->GetNode(QStringLiteral("Off"))->DefineBoolean(QString(), false);
    local->GetNode(QStringLiteral("Bad"))->DefineBoolean(QString(), false);
    local->GetNode(QStringLiteral("NoDefault"));
    // Exit has the default false, so true can only come from the file. Path parts are separated by
    // a backslash and, as the next check shows, compared without regard to case.
    EXPECT_TRUE(ReadConfigBool(QStringLiteral("Local\\Exit")));
    EXPECT_TRUE(ReadUserConfigBool(QStringLiteral("local\\exit")));
    // Each path ends in false and must not throw: a node that is off, a missing node, one below a
    // leaf, one without a definition, a text that is no Boolean, a root alone, an empty path and
    // an unknown root.
    for (const char *p : {"Local\\Off", "Local\\Missing", "Local\\Exit\\Deeper", "Local\\NoDefault", "Local\\Bad",
                          "Local", "", "1x\\y"})
        EXPECT_FALSE(ReadUserConfigBool(QLatin1String(p))) << p;
}

// The common configuration on a rights database: its handlers run when
// the schema "RT_ROLE" is registered, each sub-node gets a right.
class CommonConfigRights : public rights_fixture_h::RightsDb
{
protected:
    void SetUp() override
    {
        ResetEnvironment();
        // The order matters: the handler list gets its method before RightsDb::SetUp registers the
        // schema, since registering is what runs the handlers. A method added later would miss its
        // moment.
        InitCommonConfigUnit();
        CommonConfigInitializes().AddMethod([this](TObject *sender) {
            senders << sender;
            // Mail gets edit properties and Hidden gets none, which shows that a right depends on
            // the properties and not on the node alone.
            CommonConfig()->GetNode(QStringLiteral("Mail"))->DefineBoolean(QStringLiteral("Mail"), true);
            CommonConfig()->GetNode(QStringLiteral("Hidden"));
        });
        RightsDb::SetUp(); // registers "RT_ROLE"
        schema->AddRootGroup("dsk", "Desktop");
        // This right starts as false, so a user may save globally only if his own profile grants
        // it.
        schema->AddRight("dskGlobalSave", "dsk", TRTBoolVal::Create(false), "Save global");
    }
    void TearDown() override
    {
        FinalizeAllConfig();
        RightsDb::TearDown();
        ResetEnvironment();
    }
    // Builds the stored rights text of one user. The id has to be the 9 under which the tests add
    // the user, and the right for Mail is named by "settings" followed by the node's name.
    QByteArray userText(bool mail, bool globalSave)
    {
        TRTUserProfile p("RT_ROLE");
        p.SetId(9);
        p.LoadFromText(QByteArray(), QByteArray());
        p.GetValue("settingsMail")->SetAsBoolean(mail);
        p.GetValue("dskGlobalSave")->SetAsBoolean(globalSave);
        return p.SaveToText();
    }
    QList<TObject *> senders;
};

TEST_F(CommonConfigRights, OneRightPerSubNodeAndLateNodesRefused)
{
    // Exactly one call is expected: registering the schema once runs the handler once, with the
    // Common node as sender.
    ASSERT_EQ(senders.size(), 1);
    EXPECT_EQ(senders[0], CommonConfig());
    int pos = -1;
    // FindNode reports the position through pos, which is usable only after it returned true. A
    // failed search therefore ends the test before ItemAt is called.
    ASSERT_TRUE(schema->FindNode(QStringLiteral("settingsMail"), pos));
    // The right's caption is "Edit " plus the caption of the node, and its parent is the group
    // named "settings".
    EXPECT_EQ(schema->ItemAt(pos)->Caption(), QStringLiteral("Edit Mail"));
    EXPECT_EQ(schema->ItemAt(pos)->ParentName(), QStringLiteral("settings"));
    ASSERT_TRUE(schema->FindNode(QStringLiteral("settings"), pos));
    EXPECT_EQ(schema->ItemAt(pos)->Caption(), QStringLiteral("Settings"));
    EXPECT_FALSE(schema->FindNode(QStringLiteral("settingsHidden"), pos)); // no edit properties, no right

    try {
        // GetNode makes missing nodes elsewhere, but Common refuses once its handlers have run: a
        // node made now would come too late to get a right.
        CommonConfig()->GetNode(QStringLiteral("Late"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot create Late at this time\r\n"
                                              "Common config subnodes can be created BUT in CommonConfigInitializes "
                                              "events.\r\n\r\n"
                                              "Realize follow sequence in your code:\r\n"
                                              "1. In module initialization add your method to "
                                              "CommonConfigInitializes list:\r\n"
                                              "  CommonConfigInitializes().Add(MyInitConfigMethod)\r\n"
                                              "2. In your method body initialize your subnodes in CommonConfig"));
    }
    // The refusal must come before the node is added, so that no half-made child stays behind.
    EXPECT_FALSE(CommonConfig()->HasChild(QStringLiteral("Late")));
    try {
        // The rights for Common are defined once, so registering a second schema is refused even
        // under another name.
        RegisterRightsSchema(QStringLiteral("RT_OTHER"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("defineRights is calling twice"));
    }
}

TEST_F(CommonConfigRights, EditingNeedsTheRight)
{
    TCfgNode *mail = CommonConfig()->GetNode(QStringLiteral("Mail"));
    // Before the rights of a user are loaded the two questions differ: saving globally is allowed,
    // while CanEdit throws because it has no right to look at.
    EXPECT_TRUE(CanSaveGlobalSettings()); // no rights loaded yet
    EXPECT_THROW(mail->CanEdit(0), Exception);

    user(9, 100, 0, userText(false, false));
    LoadCurrentUserRights(100, &access);
    EXPECT_FALSE(CanSaveGlobalSettings());
    EXPECT_FALSE(mail->CanEdit(0));
    // Setting the value is accepted even without the right; the check comes with Apply, so the
    // edit stays pending.
    mail->SetAsBoolean(false);
    try {
        mail->Apply(false);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot Aply cause User dont has permissions to edit AllConfig > Common > Mail"));
    }
    // The refused Apply left the value at its default, "1".
    EXPECT_TRUE(mail->ValueText() == QStringLiteral("1"));
    // The pending false survived the refusal. A forced Apply skips the check of the right and
    // stores it, so the text becomes "0".
    mail->Apply(true); // forced
    EXPECT_EQ(mail->ValueText(), QStringLiteral("0"));

    // The old row is removed so that user 9 can be added again with both rights. The new rights
    // take effect when they are loaded once more.
    access.ExecSQL("delete from RT_USER");
    user(9, 100, 0, userText(true, true));
    LoadCurrentUserRights(100, &access);
    EXPECT_TRUE(mail->CanEdit(0));
    EXPECT_TRUE(CanSaveGlobalSettings());
}

} // namespace test_cfgroots
