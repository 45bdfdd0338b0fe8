// The cache-service reinstallation with a fake runner, the real runner's
// time-out, and the stored account.
#include "launcher_fixture.h"

#include "tools/vxstart/cacheservice.h"

#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/platform/rtl/inifile.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>

namespace test_cacheservice_cpp {

using launcherfixture::LauncherTest;

// Starts from a state that needs an update: the program in UPGRADE differs from the installed one,
// and all service commands are configured. Single tests then change the settings, the files or the
// fake runner's answers.
class CacheService : public LauncherTest {
public:
    QString source, target;
    void SetUp() override
    {
        LauncherTest::SetUp();
        // This replaces the whole file, so the drive mapping has to be written again. All four
        // commands share one program and differ by their first argument, which is how the recorded
        // lines are told apart.
        writeText(tmp.filePath("machine.ini"), "[Paths]\nC:=" + tmp.path() +
                                                   "\n[CacheService]\nStop=/bin/true stop\nStart=/bin/true start\n"
                                                   "SetAccount=/bin/true account\nRunAs=/bin/true as\n");
        source = upgrade + "TessaronCacheSrv/TessaronCacheSrv.exe";
        target = work + "TessaronCacheSrv/TessaronCacheSrv.exe";
        writeText(source, "new build");
        // writeText makes plain files, so the execute bit is added by hand.
        QFile::setPermissions(source, QFile::permissions(source) | QFile::ExeOwner);
        writeText(target, "old");
        QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner);
        // Switches the launcher log on, since several tests look for messages in it.
        clientIni("[Start]\nIsLogBroker=1\n");
    }
    // The lookup ignores case because the file may be written as VARNODEX.VER. A missing file or
    // entry gives an empty status, which here stands for no recorded failure.
    QString status() { return TIniFile(FindNoCase(srv, "varnodex.ver")).ReadString("Start", "CacheServiceUpdateStatus", ""); }
    void ver(const QString &text) { writeText(srv + "VARNODEX.VER", text); }
};

TEST_F(CacheService, EqualProgramsDoNothing)
{
    writeText(target, "new build");
    // With the same content, a target that is two seconds newer must still count as equal.
    QFile(target).setFileTime(QFileInfo(source).lastModified().addSecs(2), QFileDevice::FileModificationTime);
    CacheService_UpdateAndReInstall();
    EXPECT_TRUE(runner->calls.isEmpty());
    EXPECT_EQ(status(), "");
}

TEST_F(CacheService, ReinstallsUnderTheOwnAccount)
{
    ver("[Start]\nLogonUserCacheService=0\n");
    CacheService_UpdateAndReInstall();
    // Without a stored account the commands run directly, with no RunAs in front. The service is
    // stopped and uninstalled before the new program is installed and started.
    EXPECT_EQ(runner->lines(), (QStringList{"true stop", "TessaronCacheSrv.exe /uninstall /silent",
                                            "TessaronCacheSrv.exe /install /silent", "true start"}));
    EXPECT_EQ(readAll(target), "new build");
    EXPECT_TRUE(QFile::permissions(target) & QFile::ExeOwner);
    EXPECT_EQ(status(), "");
    for (const auto &c : runner->calls)
        EXPECT_EQ(c.timeoutMs, 15000);
}

// Each case breaks one step and checks two things: the end of the status stamp and whether the
// program file was already replaced. In these cases 01 goes with stopping, uninstalling or logging
// on, 02 with starting and 03 with copying; the second number tells the kind of failure, such as
// 06 for a time-out and 04 for a program that did not start.
TEST_F(CacheService, FailuresAreStampedAndStopTheStep)
{
    struct TCase {
        const char *name;
        std::function<void(CacheService &)> arrange;
        const char *stampEnd;
        bool replaced;
    };
    const QList<TCase> cases = {
        {"HangingStop", [](CacheService &t) { t.runner->results.insert("/bin/true stop", TRunResult::TimedOut); }, "_01_06", false},
        {"UninstallNotStarted", [](CacheService &t) { t.runner->results.insert("/uninstall", TRunResult::NotStarted); },
         "_01_04", false},
        {"StartFails", [](CacheService &t) { t.runner->results.insert("/bin/true start", TRunResult::NotStarted); }, "_02_04", true},
        {"FolderCannotBeCreated",
         [](CacheService &t) {
             // A plain file under the folder's name keeps the folder from being made.
             QDir(t.work + "TessaronCacheSrv").removeRecursively();
             writeText(t.work + "TessaronCacheSrv", "a file");
         },
         "_03_08", false},
        {"CopyFails",
         [](CacheService &t) {
             // The target becomes a folder that is not empty, so no file can be put in its place.
             QFile::remove(t.target);
             QDir().mkpath(t.target + "/inner");
         },
         "_03_07", false},
        {"BadCredentials",
         [](CacheService &t) {
             t.ver("[Start]\nLogonUserCacheService=1\nLogonDataCacheService=" + EncryptStrToHex("DOM\\svc\\pw") + "\n");
             // The key matches only the trial run "/bin/true as svc true". The real commands have
             // a full path after "svc", so they would still succeed and the failure is surely that
             // of the logon check.
             t.runner->exitCodes.insert("svc true", 1);
         },
         "_01_02", false},
        {"NoRunAsCommand",
         [](CacheService &t) {
             t.ver("[Start]\nLogonUserCacheService=1\nLogonDataCacheService=" + EncryptStrToHex("DOM\\svc\\pw") + "\n");
             // The rewritten file has no RunAs entry, which must give the same stamp as a refused
             // logon.
             writeText(t.tmp.filePath("machine.ini"), "[CacheService]\nStop=/bin/true stop\n");
         },
         "_01_02", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once and will run TearDown after the last case, so
        // this order keeps the calls paired.
        TearDown();
        SetUp();
        c.arrange(*this);
        CacheService_UpdateAndReInstall();
        // The closing anchor also rules out a third part after the two numbers.
        EXPECT_TRUE(QRegularExpression("^\\d{12}" + QString::fromLatin1(c.stampEnd) + "$").match(status()).hasMatch())
            << status().toStdString();
        // In the two copy failures the target is missing or is a folder, so there is no content to
        // compare.
        if (QFileInfo(target).isFile()) {
            EXPECT_EQ(readAll(target), c.replaced ? "new build" : "old");
        }
    }
}

TEST_F(CacheService, CommandsAreSplitByQuotesAndNeverRunFromARelativePath)
{
    writeText(tmp.filePath("my tools/stop"), "#!/bin/sh\n");
    QFile::setPermissions(tmp.filePath("my tools/stop"), QFile::permissions(tmp.filePath("my tools/stop")) | QFile::ExeOwner);
    // The quotes keep the space inside the program path, so the command splits into that path and
    // the single argument "now". The start command has no leading slash and must be left out,
    // leaving three calls: stop, uninstall and install.
    writeText(tmp.filePath("machine.ini"), "[CacheService]\nStop=\"" + tmp.filePath("my tools/stop") + "\" now\nStart=bin/true start\n");
    CacheService_UpdateAndReInstall();
    ASSERT_EQ(runner->calls.size(), 3);
    EXPECT_EQ(runner->calls[0].program, tmp.filePath("my tools/stop"));
    EXPECT_EQ(runner->calls[0].arguments, QStringList{"now"});
    EXPECT_EQ(runner->lines().last(), "TessaronCacheSrv.exe /install /silent"); // the relative start is passed over
}

TEST_F(CacheService, StatusThatCannotBeWrittenIsOnlyLogged)
{
    // The time-out is needed to produce a failure status; a successful run would leave nothing to
    // write.
    runner->results.insert("/bin/true stop", TRunResult::TimedOut);
    QDir().mkpath(srv + "varnodex.ver"); // a folder in the way of the file
    EXPECT_NO_THROW(CacheService_UpdateAndReInstall());
    EXPECT_TRUE(readAll(work + "broker_anna.log").contains("Unable to write to"));
}

TEST_F(CacheService, WithoutLoadingTheServiceItIsOnlyReplaced)
{
    // The setting drops install and start, but the old service is still stopped and uninstalled
    // and its program replaced.
    writeText(upgrade + "VARNODEX_USERS.INI", "[DEFAULT_VERSION]\nIsLoadCacheService=0\n");
    CacheService_UpdateAndReInstall();
    EXPECT_EQ(runner->lines(), (QStringList{"true stop", "TessaronCacheSrv.exe /uninstall /silent"}));
    EXPECT_EQ(readAll(target), "new build");
    EXPECT_EQ(status(), "");
}

TEST_F(CacheService, StoredAccountRunsThroughRunAsWithThePasswordOnStandardInputOnly)
{
    // The space and the dollar signs would expose a password that was split or expanded on its
    // way.
    const QString password = "Pa$$ w0rd";
    ver("[Start]\nLogonUserCacheService=1\nLogonDataCacheService=" + EncryptStrToHex("CLINIC\\svc\\" + password) + "\n");
    CacheService_UpdateAndReInstall();
    // A trial run of "true" under the account comes before each of the two groups of commands:
    // stop and uninstall, then install, account and start. The account command sits between
    // install and start, since it needs an installed service and should take effect before the
    // service runs.
    EXPECT_EQ(runner->lines(),
              (QStringList{"true as svc true", "true as svc /bin/true stop",
                           "true as svc " + target + " /uninstall /silent", "true as svc true",
                           "true as svc " + target + " /install /silent",
                           "true as svc /bin/true account ORVCacheSrv CLINIC\\svc", "true as svc /bin/true start"}));
    for (const auto &c : runner->calls) {
        EXPECT_FALSE(c.arguments.join(' ').contains(password));
        EXPECT_TRUE(c.input.startsWith(password.toLatin1() + '\n'));
    }
    // Call 5 is the account command. Its input is the password on two lines, where the check above
    // asks only for one leading line in each call.
    EXPECT_EQ(runner->calls[5].input, password.toLatin1() + '\n' + password.toLatin1() + '\n');
    EXPECT_FALSE(readAll(work + "broker_anna.log").contains(password.toLatin1()));
    EXPECT_EQ(status(), "");
}

TEST_F(CacheService, StoredAccountStartingWithADashIsRefused)
{
    // Such a name would be read as an option of the RunAs or SetAccount command.
    for (const char *account : {"CLINIC\\-oProxyCommand=x\\pw", "-c\\svc\\pw", "CLINIC\\--\\pw"}) {
        SCOPED_TRACE(account);
        TearDown();
        SetUp();
        // The three accounts put the dash at the start of the user name, at the start of the
        // domain, and as a user name made of dashes alone.
        ver("[Start]\nLogonUserCacheService=1\nLogonDataCacheService=" + EncryptStrToHex(account) + "\n");
        CacheService_UpdateAndReInstall();
        // Not even the trial run may take place, so the refusal has to come before the first
        // command.
        EXPECT_TRUE(runner->calls.isEmpty()) << runner->lines().join(" | ").toStdString();
        EXPECT_TRUE(status().endsWith("_01_02")) << status().toStdString();
        EXPECT_EQ(readAll(target), "old");
        const QByteArray log = readAll(work + "broker_anna.log");
        EXPECT_TRUE(log.contains("The account of [Start] LogonDataCacheService in " + FindNoCase(srv, "varnodex.ver").toUtf8()
                                 + " is refused: its domain or user name starts with \"-\""))
            << log.toStdString();
    }
    int code = 0;
    // The same refusal must hold when the function is called directly. The code starts at 0, so
    // rcLogonFailed can only come from the call.
    EXPECT_FALSE(RunCommandsAs("CLINIC", "-x", "pw", true, {{{"/bin/true"}, {}}}, 1000, code, false));
    EXPECT_EQ(code, rcLogonFailed);
    EXPECT_TRUE(runner->calls.isEmpty());
}

TEST(CacheServiceHelpers, HexDecodingAndStatusStamp)
{
    // With an odd number of digits the last one becomes the high half of a final byte: "4a6" gives
    // 4a and 60.
    EXPECT_EQ(HexToBytes("4a6"), QByteArray("\x4a\x60", 2));
    // The length is given explicitly because the expected bytes end in a zero byte, which must be
    // kept.
    EXPECT_EQ(HexToBytes("FFff00"), QByteArray("\xff\xff\x00", 3));
    EXPECT_THROW(HexToBytes("4g"), EConvertError);

    QString d, u, p;
    // Only the first two backslashes separate; whatever follows belongs to the password, so "p\w"
    // stays whole.
    EXPECT_TRUE(DecodeLogonData(EncryptStrToHex("DOM\\user\\p\\w"), d, u, p));
    EXPECT_EQ(QStringList({d, u, p}), QStringList({"DOM", "user", "p\\w"}));
    // With one separator the decoding fails, yet the domain is filled in. User and password must
    // come back empty instead of keeping the values from the call before.
    EXPECT_FALSE(DecodeLogonData(EncryptStrToHex("DOM\\user"), d, u, p));
    EXPECT_EQ(QStringList({d, u, p}), QStringList({"DOM", "", ""}));
    EXPECT_FALSE(DecodeLogonData("", d, u, p));

    // The third number is written in hexadecimal with capital letters: 31 becomes 1F.
    EXPECT_TRUE(QRegularExpression("^20\\d{10}_01_06_1F$").match(FormatUpdateStatus({1, 6, 31})).hasMatch());
}

TEST(CommandRunner, ACommandPastItsTimeOutIsKilled)
{
    TProcessCommandRunner runner;
    QElapsedTimer timer;
    timer.start();
    // The command would run for 30 seconds. The bound of 5 seconds is generous for a slow machine
    // but still proves that the runner did not wait for the end.
    EXPECT_EQ(runner.Run("/bin/sleep", {"30"}, {}, {}, 300, false), TRunResult::TimedOut);
    EXPECT_LT(timer.elapsed(), 5000);
    int code = -1;
    // The shell exits with 0 only if it read the expected line from its standard input. The code
    // starts at -1, so the runner must have set it.
    EXPECT_EQ(runner.Run("/bin/sh", {"-c", "read x; test \"$x\" = secret"}, "secret\n", {}, 5000, false, &code),
              TRunResult::Finished);
    EXPECT_EQ(code, 0);
    // A program that does not exist is reported as not started, which differs from a time-out.
    EXPECT_EQ(runner.Run("/no/such/program", {}, {}, {}, 1000, false), TRunResult::NotStarted);
}

} // namespace test_cacheservice_cpp
