// The program environment: settings-file naming, the version file, the
// command line and the stored password, folders and the cache folder.
#include "orv_lib/common/data/queryfake.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/compstream.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace test_environment_cpp {

// The environment, the settings-file cache, the program name and the parameters are shared by the
// process, so the fixture clears them around each test. Tests write their files into a temporary
// folder and then call start, as the environment reads them during start-up.
class Environment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetEnvironment();
        FreeIniFileCash();
        dir = std::make_unique<QTemporaryDir>();
    }
    void TearDown() override
    {
        // The parameters and the program name are set back too, because resetting the environment
        // alone would leave the values given by start for the next test.
        TParamStrUtil::SetParams({});
        SetProgramFileName(QString());
        ResetEnvironment();
        FreeIniFileCash();
    }
    QString path(const QString &name) const { return dir->path() + QLatin1Char('/') + name; }
    void write(const QString &name, const QByteArray &text)
    {
        // Creates the folders above the file first, so a name may contain subfolders.
        QDir().mkpath(QFileInfo(path(name)).path());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void start(const QString &exe, const QStringList &args = {})
    {
        // The name and parameters must be in place before InitEnvironment, which derives the
        // settings from them. As on a real command line, the first parameter is the program's own
        // path; no such program file has to exist.
        SetProgramFileName(path(exe));
        TParamStrUtil::SetParams(QStringList{path(exe)} + args);
        InitEnvironment(true);
    }
    std::unique_ptr<QTemporaryDir> dir;
};

} // namespace test_environment_cpp

using test_environment_cpp::Environment;

TEST_F(Environment, SettingsFilesAreNamedAfterTheProgram)
{
    // The file names lack the "_tool" part and differ in case from the program name, so an exact
    // match on the name would not find them.
    write(QStringLiteral("VARNODEX.INI"), "[PATHS]\r\n");
    write(QStringLiteral("VARNODEX.VER"), "[APPLICATION]\r\nTitle=Clinic\r\n");
    start(QStringLiteral("varnodex_tool"));
    EXPECT_EQ(KrnEnv().ProgramIniFileName, IncludeTrailingPathDelimiter(dir->path()) + QStringLiteral("VARNODEX.INI"));
    EXPECT_EQ(KrnEnv().VerFileName, QStringLiteral("VARNODEX.VER"));
    // No working folder: the version file beside the program is used.
    EXPECT_TRUE(KrnEnv().SettingsFileName.endsWith(QStringLiteral("VARNODEX.VER")));
    EXPECT_EQ(KrnEnv().ApplicationTitle, QStringLiteral("Clinic"));

    // Both calls are needed before another start in the same test: one drops the environment's
    // values, the other the settings files already read, which could otherwise hide new contents.
    ResetEnvironment();
    FreeIniFileCash();
    // The working folder named here is never created, so the version file cannot be found in it.
    // VARNODEX.VER still lies beside the program from the first part, yet it is not used once a
    // working folder is given.
    write(QStringLiteral("Harrowdale_x.ini"), "[Database]\r\nWorking=" + path(QStringLiteral("nowhere")).toUtf8() +
                                                  "\r\n");
    start(QStringLiteral("Harrowdale_x"));
    EXPECT_TRUE(KrnEnv().ProgramIniFileName.endsWith(QStringLiteral("Harrowdale_x.ini")));
    EXPECT_EQ(KrnEnv().VerFileName, QStringLiteral("VARNODEX.VER"));
    // A working folder without the version file: the program's own file.
    EXPECT_TRUE(KrnEnv().SettingsFileName.endsWith(QStringLiteral("Harrowdale_x.ini")));
    // The database path remains the program's folder even though the settings name another working
    // folder.
    EXPECT_EQ(KrnEnv().DatabasePath, IncludeTrailingPathDelimiter(dir->path()));

    ResetEnvironment();
    FreeIniFileCash();
    start(QStringLiteral("other"));
    // The version file's name is formed even if no such file exists; the settings name below is
    // empty because neither other.ini nor other.ver was written.
    EXPECT_EQ(KrnEnv().VerFileName, QStringLiteral("other.ver"));
    EXPECT_TRUE(KrnEnv().SettingsFileName.isEmpty());
}

TEST_F(Environment, CommandLineAndStoredPassword)
{
    // The password is stored in scrambled form, so the plain "Stored" expected further down also
    // shows that it was turned back on reading.
    write(QStringLiteral("prog.ini"), "[DBKERNEL]\r\nSAPW=" + ScrambleToHex(QStringLiteral("Stored")).toUtf8() + "\r\n");
    // The first argument has an opening quote with no closing one. Both kinds of quoting are
    // removed, and names and values are lower-cased in the parameter list.
    start(QStringLiteral("prog"), {QStringLiteral("LANG=\"rus"), QStringLiteral("Name=\"Two Words\"")});
    EXPECT_EQ(KrnEnv().CommandLineParams.ToStringList(), QStringList({"lang=rus", "name=two words"}));
    // Without autodedect_mode a stored password is dropped.
    EXPECT_TRUE(KrnEnv().SAPassword.isEmpty());

    ResetEnvironment();
    FreeIniFileCash();
    start(QStringLiteral("prog"), {QStringLiteral("autodedect_mode")});
    // The settings file is the one written at the top; only the switch differs from the first
    // start.
    EXPECT_EQ(KrnEnv().SAPassword, QStringLiteral("Stored"));

    ResetEnvironment();
    FreeIniFileCash();
    start(QStringLiteral("prog"), {QStringLiteral("PASSWORD=MixedCase")});
    // The password keeps its case although the parameter list is lower-cased, so it cannot be
    // taken from that list. It also needs no autodedect_mode, unlike the stored one.
    EXPECT_EQ(KrnEnv().SAPassword, QStringLiteral("MixedCase"));

    ResetEnvironment();
    FreeIniFileCash();
    // On the command line sapw takes the scrambled form, and lower-case hex digits must decode to
    // the same text.
    start(QStringLiteral("prog"), {QStringLiteral("sapw=") + ScrambleToHex(QStringLiteral("Secret")).toLower()});
    EXPECT_EQ(KrnEnv().SAPassword, QStringLiteral("Secret"));
}

TEST_F(Environment, FoldersMacrosAndCache)
{
    // The cache folder is given through macros, so the start-up has to expand them before the path
    // can be used.
    write(QStringLiteral("prog.ini"), "[DBKERNEL]\r\nCache=[LocalDir]\\CACHE\\[Lang]\\\r\n");
    start(QStringLiteral("prog"));
    const QString root = IncludeTrailingPathDelimiter(dir->path());
    // The environment's paths are written with backslashes, while the check below looks for the
    // same folder with forward slashes. That check also shows that the folder was created during
    // start-up.
    EXPECT_EQ(KrnEnv().ReportsPath, root + QStringLiteral("REPORTS\\EXCEL\\"));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("REPORTS/EXCEL"))).isDir());
    // Only the part up to CACHE is compared, which leaves the folder put in for the language open.
    EXPECT_TRUE(KrnEnv().LocalCachePath.startsWith(dir->path() + QStringLiteral("\\CACHE\\")));
    EXPECT_EQ(GetLookupsFolder(), KrnEnv().LookupsPath);
    // One folder per server and database.
    const QString a = GetLocalCachePathFor(QStringLiteral("srv\\inst"), QStringLiteral("CLINIC"));
    const QString b = GetLocalCachePathFor(QStringLiteral("srv\\inst"), QStringLiteral("OTHER"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(KrnEnv().LocalCachePath));
    // The backslash between server and instance becomes an underscore, so "srv\inst" makes one
    // folder level and not two. Both names are upper-cased.
    EXPECT_TRUE(a.endsWith(QStringLiteral("SRV_INST\\CLINIC\\")));
    // base_dir gives one folder with or without a backslash after it.
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("%base_dir%\\X")), ExpandPathMacros(QStringLiteral("%base_dir%X")));
    // In this set-up the call throws instead of returning an empty path.
    EXPECT_THROW(GetUserProfilePath(), Exception);
    // A new grid name that would leave the grids folder is refused.
    for (const char *bad : {"..\\..\\x", "../x", "..", "", "a:b"})
        EXPECT_THROW(CopyGridSettings(QStringLiteral("GRID"), QString::fromLatin1(bad), false, false), EInvalidArgument)
            << bad;
    // The grid highlight asked for at start-up.
    bool on = false;
    // Both variables start with values other than the expected ones, so the checks pass only if
    // the call fills them in.
    TColor color = 0;
    GetRowHighlightRequest(on, color);
    EXPECT_TRUE(on);
    EXPECT_EQ(color, 0xF0C0B0u);
}

// A program started the documented way loads stored components holding the
// placeholder query of the older engine.
TEST_F(Environment, StartUpRegistersThePlaceholderQueryWithTheComponentStream)
{
    // Nothing in the test registers the class itself, so finding it below shows that the start-up
    // did.
    start(QStringLiteral("tool"));
    const TStreamClassInfo *info = TStreamClassRegistry::Find(QStringLiteral("TQueryFake"));
    ASSERT_NE(info, nullptr);
    // The component is created without an owner, so the unique_ptr is the one to delete it.
    std::unique_ptr<TComponent> q(info->Create(nullptr));
    EXPECT_NE(dynamic_cast<TQueryFake *>(q.get()), nullptr);
}
