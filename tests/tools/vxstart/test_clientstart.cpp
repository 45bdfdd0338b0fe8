// Version choice, the launcher's command line, the client start and the
// launcher log.
#include "launcher_fixture.h"

#include "tools/vxstart/brokerlog.h"
#include "tools/vxstart/clientstart.h"

#include <QtCore/QRegularExpression>

namespace test_clientstart_cpp {

using launcherfixture::LauncherTest;

// One choice of client version: the settings that lead to it, and the program and arguments
// expected at the start.
struct TVersionCase {
    const char *name;
    const char *clientIni;  // work folder's VARNODEX.INI
    const char *usersIni;   // upgrade folder's VARNODEX_USERS.INI (null: none)
    // The launcher's own name is left out here; the test puts it in front.
    QStringList args;
    const char *exe;        // relative to the work folder
    // These are the launcher's arguments in their order, with /NO_CHECK_VERSION added at the end
    // when the version comes from a section other than the default one.
    QStringList passed;     // arguments the client receives
};

class VersionChoice : public LauncherTest, public ::testing::WithParamInterface<TVersionCase> {};

TEST_P(VersionChoice, StartsTheChosenExecutableWithTheLauncherArguments)
{
    const TVersionCase &c = GetParam();
    clientIni(QString::fromUtf8(c.clientIni));
    // The name is in lower case here and in capitals in other tests, so the lookup has to ignore
    // case. Without a file the plain program name is used.
    if (c.usersIni)
        writeText(upgrade + "varnodex_users.ini", QString::fromUtf8(c.usersIni));
    TParamStrUtil::SetParams(QStringList{"vxstart"} + c.args);
    // No client program exists in the work folder in these cases; the expected path is built from
    // the chosen version alone.
    StartProgram(work + "VARNODEX.EXE");
    ASSERT_EQ(starter->started.size(), 1);
    EXPECT_EQ(starter->started[0], QStringList{work + c.exe} + c.passed);
}

// A section can be picked by workplace and key together, by workplace alone or by key alone. For
// example, workplace WP1 with key K1 finds [WP1_K1], whose version 7.49 gives VARNODEX_7.49.EXE. A
// section without a version falls back to the default and adds no switch. The /GET_VERSION
// argument picks the section by the following word, the computer or the login instead, and is
// still passed on. The [termsrv01] section is a decoy: the computer name must be that of the
// remote client.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionChoice,
    ::testing::Values(
        TVersionCase{"NoUsersFile", "", nullptr, {"/x"}, "VARNODEX.EXE", {"/x"}},
        TVersionCase{"DefaultOnly", "", "[DEFAULT_VERSION]\nVERSION=7.50\n", {}, "VARNODEX_7.50.EXE", {}},
        TVersionCase{"WorkplaceAndKey", "[anna]\nKEY=K1\nworkplace_id=WP1\n",
                     "[DEFAULT_VERSION]\nVERSION=7.50\n[WP1_K1]\nVERSION=7.49\n", {}, "VARNODEX_7.49.EXE",
                     {"/NO_CHECK_VERSION"}},
        TVersionCase{"WorkplaceOnly", "[anna]\nKEY=K1\nworkplace_id=WP1\n",
                     "[DEFAULT_VERSION]\nVERSION=7.50\n[WP1]\nVERSION=7.48\n", {}, "VARNODEX_7.48.EXE",
                     {"/NO_CHECK_VERSION"}},
        TVersionCase{"KeyOnly", "[anna]\nKEY=K1\nworkplace_id=WP9\n", "[DEFAULT_VERSION]\nVERSION=7.50\n[K1]\nVERSION=7.47\n",
                     {}, "VARNODEX_7.47.EXE", {"/NO_CHECK_VERSION"}},
        TVersionCase{"SectionWithoutVersionTakesDefault", "[anna]\nKEY=K1\nworkplace_id=WP9\n",
                     "[DEFAULT_VERSION]\nVERSION=7.50\n[K1]\nIsLoadCacheService=0\n", {}, "VARNODEX_7.50.EXE", {}},
        TVersionCase{"KeyArgument", "", "[DEFAULT_VERSION]\nVERSION=7.50\n[ROOM12]\nVERSION=7.46\n",
                     {"/get_version=key", "ROOM12", "/x"}, "VARNODEX_7.46.EXE",
                     {"/get_version=key", "ROOM12", "/x", "/NO_CHECK_VERSION"}},
        TVersionCase{"KeyArgumentLastFallsBack", "", "[DEFAULT_VERSION]\nVERSION=7.50\n", {"/GET_VERSION=KEY"},
                     "VARNODEX_7.50.EXE", {"/GET_VERSION=KEY"}},
        TVersionCase{"ClientComputerOfTheRemoteSession", "",
                     "[ROOM12-PC]\nVERSION=7.45\n[termsrv01]\nVERSION=1\n", {"/GET_VERSION=COMPUTER_NAME"},
                     "VARNODEX_7.45.EXE", {"/GET_VERSION=COMPUTER_NAME", "/NO_CHECK_VERSION"}},
        TVersionCase{"UserName", "", "[anna]\nVERSION=7.44\n", {"/GET_VERSION=USER_NAME", "a b"},
                     "VARNODEX_7.44.EXE", {"/GET_VERSION=USER_NAME", "a b", "/NO_CHECK_VERSION"}}),
    [](const ::testing::TestParamInfo<TVersionCase> &i) { return std::string(i.param.name); });

TEST_F(LauncherTest, VersionedExecutableIsFoundIgnoringCaseAndItsMaskAdded)
{
    clientIni("[Start]\nIsLogBroker=1\n[anna]\nKEY=K1\nworkplace_id=WP1\n");
    writeText(upgrade + "VARNODEX_USERS.INI", "[DEFAULT_VERSION]\nVERSION=7.50\n[WP1_K1]\nVERSION=7.49\nIsLoadCacheService=0\n");
    // The file's name on disk differs in case from both the name asked for and the name built from
    // the version; the result must use the spelling on disk.
    writeText(work + "varnodex_7.49.exe", "client");
    const TVersionedExe exe = GetFileNameWithVersion(work + "Varnodex.exe");
    EXPECT_EQ(exe.ExeToStart, work + "varnodex_7.49.exe");
    EXPECT_EQ(exe.ExtraSwitch, "/NO_CHECK_VERSION");
    // This comes from the same [WP1_K1] section as the version.
    EXPECT_FALSE(exe.LoadCacheService);
    // Another program in the same folder is returned unchanged, although a version applies to this
    // user.
    EXPECT_EQ(GetFileNameWithVersion(work + "UPGRADE.EXE").ExeToStart, work + "UPGRADE.EXE");

    // The mask is appended to those already in the list. It keeps the built spelling in capitals,
    // not the one found on disk.
    QStringList masks{"varnodex.*="};
    AddVersionedClientMask(masks);
    EXPECT_EQ(masks, (QStringList{"varnodex.*=", "ForBrocker\\VARNODEX_7.49.*"}));

    const QString log = QString::fromLatin1(readAll(work + "broker_anna.log"));
    // Log entries end with a carriage return alone, so matching it shows that nothing follows the
    // text.
    EXPECT_TRUE(log.contains("SectionName: WorkplaceID+KeyID\r")) << log.toStdString();
    EXPECT_TRUE(log.contains("GetFileNameWithVersion: uSectionName: WP1_K1; uLoginName: anna; uComputerName: ROOM12-PC; "
                             "result: " + work + "varnodex_7.49.exe \r"))
        << log.toStdString();
}

TEST_F(LauncherTest, VersionedMaskTakesTheSameVersionAsTheStart)
{
    struct TCase {
        const char *clientIni, *usersIni, *mask;
    };
    // The cases are the default version, a matching section without a version, a matching section
    // with one, and a file in which nothing applies to this user. In the last, no mask is added
    // and the plain program is started.
    for (const TCase c : {TCase{"", "[DEFAULT_VERSION]\nVERSION=7.50\n", "ForBrocker\\VARNODEX_7.50.*"},
                          TCase{"[anna]\nKEY=K1\nworkplace_id=WP9\n", "[DEFAULT_VERSION]\nVERSION=7.50\n[K1]\nIsLoadCacheService=0\n",
                                "ForBrocker\\VARNODEX_7.50.*"},
                          TCase{"[anna]\nKEY=K1\nworkplace_id=WP9\n", "[DEFAULT_VERSION]\nVERSION=7.50\n[K1]\nVERSION=7.47\n",
                                "ForBrocker\\VARNODEX_7.47.*"},
                          TCase{"", "[K1]\nVERSION=7.47\n", nullptr}}) {
        SCOPED_TRACE(c.usersIni);
        clientIni(c.clientIni);
        writeText(upgrade + "VARNODEX_USERS.INI", c.usersIni);
        QStringList masks;
        AddVersionedClientMask(masks);
        EXPECT_EQ(masks, c.mask ? QStringList{c.mask} : QStringList{});
        const QString exe = GetFileNameWithVersion(work + "VARNODEX.EXE").ExeToStart;
        // The first 11 characters are the folder "ForBrocker\". Without them and with the star
        // replaced, "VARNODEX_7.50.*" becomes VARNODEX_7.50.EXE, the program the start must
        // choose.
        EXPECT_EQ(exe, c.mask ? work + QString(c.mask).mid(11).replace("*", "EXE") : work + "VARNODEX.EXE");
    }
}

TEST_F(LauncherTest, SkipStartWritesAShellLineInsteadOfStarting)
{
    writeText(upgrade + "VARNODEX_USERS.INI", "[DEFAULT_VERSION]\nVERSION=7.50\n");
    // The last two arguments hold characters that a shell would act on: a quote, spaces and a
    // dollar sign.
    TParamStrUtil::SetParams({"vxstart", "/x", "/SKIP_START", "it's a b", "$HOME"});
    const QString saved = QDir::currentPath();
    // The script is expected in the current folder, so that is moved to the temporary one for the
    // call and set back afterwards.
    QDir::setCurrent(tmp.path());
    StartProgram(work + "VARNODEX.EXE");
    QDir::setCurrent(saved);
    EXPECT_TRUE(starter->started.isEmpty());
    // The switch itself is not passed on. A quote inside an argument is written by closing the
    // quoted text, adding an escaped quote and opening it again; the quoted $HOME reaches the
    // client as plain text. No version switch is added, since the version is the default one.
    EXPECT_EQ(readAll(tmp.filePath("start.sh")),
              (work + "VARNODEX_7.50.EXE /x 'it'\\''s a b' '$HOME'\n").toUtf8());
}

TEST_F(LauncherTest, LogWritesEntriesOnlyWhileSwitchedOn)
{
    clientIni("[Start]\nIsLogBroker=0\n");
    WriteBrokerLog("not written");
    // The pattern covers both broker_anna.log and the fallback broker.log.
    EXPECT_TRUE(QDir(work).entryList({"broker*"}).isEmpty());

    clientIni("[Start]\nIsLogBroker=1\n");
    WriteBrokerLog("VXSTART started");
    WriteBrokerLog(QString::fromUtf8("копия"));
    const QByteArray log = readAll(work + "broker_anna.log");
    // The log is in the Windows-1251 encoding, one byte for each Cyrillic letter. Reading it as
    // Latin-1 keeps every byte as one character, so the pattern can name the bytes directly.
    const QRegularExpression entry(QString::fromLatin1("^\\d{8} \\d\\d:\\d\\d:\\d\\d VXSTART started\r\\d{8} \\d\\d:\\d\\d:\\d\\d "
                                                       "\xea\xee\xef\xe8\xff\r$"));
    EXPECT_TRUE(entry.match(QString::fromLatin1(log)).hasMatch()) << log.toStdString();
    EXPECT_FALSE(log.contains('\n'));

    // A log that cannot be opened under the login's name goes to broker.log.
    QFile::remove(work + "broker_anna.log");
    // A folder under the log's name cannot be opened as a file, whatever rights the user running
    // the test has.
    QDir().mkpath(work + "broker_anna.log");
    WriteBrokerLog("fallback");
    EXPECT_TRUE(readAll(work + "broker.log").contains("fallback\r"));
}

} // namespace test_clientstart_cpp
