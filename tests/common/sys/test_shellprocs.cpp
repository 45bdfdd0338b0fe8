/*
 * Exercises switch lookup, folder search and copying, file naming, child processes and path
 * resolution against real files and programs. Tests that need files build them in a QTemporaryDir,
 * which deletes its folder at scope end, so they do not rely on each other's leftovers. Output of
 * a child is gathered line by line in a sink object and compared as a whole list. The process
 * tests need a Unix-like system with /bin/sh and /bin/true.
 */
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The parent folders are made first because QFile does not create them when it opens a file for
// writing.
void touch(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

class Lines : public IOrvCommandLineSink
{
public:
    void Line(const QString &line) override { lines << line; }
    QStringList lines;
};

} // namespace

TEST(ParamStrUtil, SwitchesIgnoreCase)
{
    // Counting starts at the program name, so "Main" is parameter 3.
    TParamStrUtil::SetParams({QStringLiteral("prog"), QStringLiteral("-Silence"), QStringLiteral("/db"),
                              QStringLiteral("Main"), QStringLiteral("-last")});
    EXPECT_TRUE(TParamStrUtil::HasParam(QStringLiteral("-silence")));
    EXPECT_FALSE(TParamStrUtil::HasParam(QStringLiteral("prog"))); // parameter 0 is the program
    EXPECT_TRUE(TParamStrUtil::HasParamWithPrefix(QStringLiteral("-SIL")));
    // The switch is matched without regard to case, but the value comes back in its own case.
    EXPECT_EQ(TParamStrUtil::ParamAfter(QStringLiteral("/DB")), QStringLiteral("Main"));
    // A switch in last place gives the same empty result as an absent one; HasParam tells the two
    // apart.
    EXPECT_EQ(TParamStrUtil::ParamAfter(QStringLiteral("-last")), QString());
    EXPECT_EQ(TParamStrUtil::ParamAfter(QStringLiteral("-none")), QString());
    EXPECT_EQ(TParamStrUtil::IndexOfParam(QStringLiteral("main")), 3);
    // The list is static and outlives this test, so it is emptied here.
    TParamStrUtil::SetParams({});
    int i = 0;
    EXPECT_TRUE(TIfThen::Assign(i, 5, 5));
    EXPECT_EQ(i, 5);
}

TEST(FileRoutines, FindAndCopyFolders)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    touch(src + QStringLiteral("/a.ini"));
    touch(src + QStringLiteral("/b.txt"));
    touch(src + QStringLiteral("/.hidden.ini"));
    touch(src + QStringLiteral("/sub/c.ini"));
    TStringList found;
    FindFiles(src, QStringLiteral("*.ini"), &found);
    // Neither .hidden.ini nor sub/c.ini is expected: this search skips dot names and does not
    // descend.
    EXPECT_EQ(found.ToStringList(), (QStringList{src + QStringLiteral("/a.ini")}));
    found.Clear();
    FindFilesRecursive(src + QLatin1Char('/'), QStringLiteral("*"), &found);
    // The four are a.ini, b.txt, .hidden.ini and sub/c.ini; the folder sub is not an entry itself.
    EXPECT_EQ(found.Count(), 4); // dot names included here
    EXPECT_EQ(CountFilesRecursive(src + QLatin1Char('/'), QStringLiteral("*.ini")), 2);

    const QString dst = dir.filePath(QStringLiteral("dst/deep"));
    // Neither dst nor deep exists yet, so the copy has to create both levels.
    CopyFolder(src, dst);
    EXPECT_TRUE(QFileInfo::exists(dst + QStringLiteral("/a.ini")));
    EXPECT_TRUE(QFileInfo::exists(dst + QStringLiteral("/b.txt")));
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/sub"))); // the top folder only

    // Moving keeps what did not match in the source.
    const QString moved = dir.filePath(QStringLiteral("moved"));
    // The mask is a bare extension here. With sub not entered, the two files moved are a.ini and
    // .hidden.ini.
    EXPECT_EQ(ProcessFolderFiles(src, moved, QStringLiteral("ini"), true, faMove), 2); // "sub" does not match "*.ini"
    EXPECT_TRUE(QFileInfo::exists(moved + QStringLiteral("/a.ini")));
    EXPECT_TRUE(QFileInfo::exists(src + QStringLiteral("/b.txt")));

    EXPECT_THROW(CopyFileOrRaise(dir.filePath(QStringLiteral("none")), dst + QStringLiteral("/x")), EOSError);
    EXPECT_TRUE(DeleteFolderTreeEx(dst, true, true));
    EXPECT_FALSE(QFileInfo::exists(dst));
    // src still holds b.txt and sub, so this shows that a folder with content is removed.
    DeleteFileOrFolder(src);
    EXPECT_FALSE(QFileInfo::exists(src));
    EXPECT_NO_THROW(DeleteFolderOrRaise(src)); // gone already
}

TEST(FileRoutines, NamesAndTemporaryFiles)
{
    // Eight characters are replaced, and the backslash is kept.
    EXPECT_EQ(ReplaceCharsInSet(QStringLiteral("a\"b*c/d:e<f>g?h|i\\j"), QLatin1Char('_')),
              QStringLiteral("a_b_c_d_e_f_g_h_i\\j"));
    // A temporary file name stays in the temporary folder.
    EXPECT_EQ(GetTempFileNameFor(QStringLiteral("..\\..\\x")), GetTempDir() + QStringLiteral(".._.._x"));
    EXPECT_EQ(GetTempFileNameFor(QStringLiteral("../x")), GetTempDir() + QStringLiteral(".._x"));
    // A bare ".." has no separator to replace, yet it would name the parent folder, so it becomes
    // "_".
    EXPECT_EQ(GetTempFileNameFor(QStringLiteral("..")), GetTempDir() + QStringLiteral("_"));
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("log1.txt")));
    touch(dir.filePath(QStringLiteral("log2.txt")));
    // log1 and log2 are taken, which gives log3; the free name log0.txt is not offered.
    EXPECT_EQ(FirstFreeFileNameIn(dir.path(), QStringLiteral("log%d.txt")), dir.filePath(QStringLiteral("log3.txt")));
    const QString t = GetTempFileNameWithExt(QStringLiteral(".xml"));
    EXPECT_TRUE(t.endsWith(QStringLiteral(".xml")));
    // A successful removal proves that the call created the file and did not just make up a name.
    EXPECT_TRUE(QFile::remove(t));
    const QString guid = NewGuidHex32();
    EXPECT_EQ(guid.size(), 32);
    EXPECT_EQ(guid, guid.toUpper());
    EXPECT_NE(guid, NewGuidHex32());
}

TEST(RunCommandLine, ArgumentsAreNotShellTextAndLastLineArrives)
{
    QTemporaryDir dir;
    Lines sink;
    // The argument reaches the program as one text: no shell sees it.
    const int rc = RunCommandLine(QStringLiteral("/bin/sh"),
                                  {QStringLiteral("-c"), QStringLiteral("printf 'one\\r\\ntwo\\n%s' \"$0\"; pwd >&2; exit 3"),
                                   QStringLiteral("x; touch pwned")},
                                  &sink, dir.path());
    // A nonzero exit code is returned as a result; an exception is kept for a program that cannot
    // be started, as checked below.
    EXPECT_EQ(rc, 3);
    // Both CR LF and LF end a line, and the last text arrives without any line end. The folder
    // printed by pwd went to the error stream and is not among the lines.
    EXPECT_EQ(sink.lines, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("x; touch pwned")}));
    // The program ran in dir, so a shell that split the argument at ";" would have left the file
    // there.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("pwned"))));
    EXPECT_EQ(RunCommandLine(QStringLiteral("/bin/true"), {}), 0);
    EXPECT_THROW(RunCommandLine(dir.filePath(QStringLiteral("no-such-program")), {}), EOSError);
}

// Entries given are added to the caller's environment for the program
// only (a value may hold "="); the caller's own stay.
TEST(RunCommandLine, EnvironmentEntriesAreAddedForTheProgramOnly)
{
    Lines sink;
    qputenv("ORV_TEST_KEPT", "kept");
    const int rc = RunCommandLine(QStringLiteral("/bin/sh"),
                                  {QStringLiteral("-c"),
                                   QStringLiteral("printf '%s|%s|%s' \"$ORV_TEST_KEPT\" \"$ORV_TEST_NEW\" \"$ORV_TEST_EQ\"")},
                                  &sink, QString(), {QStringLiteral("ORV_TEST_NEW=new"), QStringLiteral("ORV_TEST_EQ=a=b")});
    qunsetenv("ORV_TEST_KEPT");
    EXPECT_EQ(rc, 0);
    // "ORV_TEST_EQ=a=b" is divided at its first "=", which leaves "a=b" as the value.
    EXPECT_EQ(sink.lines, QStringList{QStringLiteral("kept|new|a=b")});
    EXPECT_FALSE(qEnvironmentVariableIsSet("ORV_TEST_NEW"));
}

TEST(ShellProcsPaths, ResolvedPathFollowsLinksOfTheExistingPart)
{
    QTemporaryDir tmp;
    // The temporary folder may itself be reached through a link; without the canonical form the
    // expected paths below would differ from the resolved ones.
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    QDir().mkpath(root + "/w/real");
    QDir().mkpath(root + "/out");
    QFile::link(root + "/out", root + "/w/link");
    QFile::link(root + "/nowhere", root + "/w/dangling");
    EXPECT_EQ(ResolvedPath(root + "/w/real/new/file"), root + "/w/real/new/file");
    EXPECT_EQ(ResolvedPath(root + "/w/link/x"), root + "/out/x");
    // The link is followed before ".." is applied: w/link becomes out, its parent is root, then w.
    // Shortening the text first would give root/w/w.
    EXPECT_EQ(ResolvedPath(root + "/w/link/../w"), root + "/w");
    // ".." after a part that does not exist cannot be resolved and gives an empty result.
    EXPECT_EQ(ResolvedPath(root + "/w/new/../x"), QString());
    // A link without a target is refused, unlike a plain name that does not exist yet.
    EXPECT_EQ(ResolvedPath(root + "/w/dangling/x"), QString());
    EXPECT_EQ(ResolvedPath("relative/x"), QString());
    // System calls end a path at a NUL character, so a text that holds one is refused.
    EXPECT_EQ(ResolvedPath(root + "/w/real" + QChar(0) + "/../../out"), QString());
    EXPECT_EQ(ResolveInside(root + "/w/real//a", root + "/w/"), root + "/w/real/a");
    // The text lies under w, but the link leads to out/a, and the resolved place decides.
    EXPECT_EQ(ResolveInside(root + "/w/link/a", root + "/w/"), QString());
    EXPECT_EQ(ResolveInside(root + "/w", root + "/w/"), root + "/w");
    // "/wx" starts with the text "/w", so a plain prefix comparison would wrongly accept it.
    EXPECT_EQ(ResolveInside(root + "/wx", root + "/w"), QString());
    EXPECT_EQ(ResolveInside(root + "/w/a", root + "/missing"), QString());
}
