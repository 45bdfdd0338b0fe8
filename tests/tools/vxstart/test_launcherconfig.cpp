// The launcher's configuration files and what they may touch: the delete
// list's masks, links in the work folder met by a delete or a copy, and the
// group and configuration readers.
#include "launcher_fixture.h"

#include "tools/vxstart/cacheservice.h"
#include "tools/vxstart/launcherfiles.h"
#include "tools/vxstart/ui/copywindow.h"
#include "tools/vxstart/ui/upgrade.h"

#include "orv_lib/platform/rtl/inifile.h"

#include <QtCore/QDirIterator>

namespace test_launcherconfig_cpp {

using launcherfixture::LauncherTest;

// Adds to the launcher fixture a seeded work folder, a sibling folder "outside" and a link
// "linked" from the first to the second. Masks and copy targets that leave the work folder then
// have something real to hit, so a refusal can be told from a mask that finds nothing.
class LauncherConfig : public LauncherTest {
public:
    QString outside;
    void SetUp() override
    {
        LauncherTest::SetUp();
        outside = tmp.filePath("outside") + '/';
        // The names are bait for particular masks: "a" would fall to "?", ".hidden" to ".*", and
        // VARNODEX.EXE is found by a lower-case mask only if case is ignored.
        for (const char *name : {"keep.dat", "VARNODEX.EXE", "vxstart", "a", "x.tmp", ".hidden", "Temp/a.tmp", "Temp/b.txt"})
            writeText(work + name, "w");
        writeText(outside + "o.txt", "o");
        // An assertion, because without the link the cases through "linked" would pass for want of
        // anything to match.
        ASSERT_TRUE(QFile::link(outside, work + "linked"));
    }
    void TearDown() override
    {
        FreeCopyWindow();
        LauncherTest::TearDown();
    }
    // Every file under the temporary folder, relative to it (links not
    // followed).
    QStringList files() const
    {
        QStringList r;
        // QDir::Hidden is needed for ".hidden" to be listed. As links are not followed, o.txt
        // appears once, as outside/o.txt, and not again below work/linked.
        QDirIterator it(tmp.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            // The upgrade folder is left out because the test rewrites its delete list between
            // listings.
            if (!f.startsWith(upgrade) && !f.endsWith("machine.ini"))
                r << QDir(tmp.path()).relativeFilePath(f);
        }
        // Directory order is not defined, so the lists are sorted before they are compared with
        // ==.
        r.sort();
        return r;
    }
};

TEST_F(LauncherConfig, DeleteListMasks)
{
    const QStringList all = files();
    // Gives the expected listing after a deletion. A name absent from the first listing fails the
    // test here, so a misspelt entry in the table cannot pass unnoticed.
    auto without = [&](const QStringList &gone) {
        QStringList r = all;
        for (const QString &g : gone)
            EXPECT_TRUE(r.removeOne(g)) << g.toStdString();
        return r;
    };
    struct TCase {
        const char *line;
        QStringList gone; // files deleted; empty: the mask is refused or matches nothing
    };
    // What counts is the folder a mask resolves to. "Temp\..\**" ends in the work folder itself
    // and is refused, while "Temp\*" stays in the subfolder and deletes a.tmp and b.txt.
    // "nothere\..\*" is refused too, although no such folder is seeded.
    const QList<TCase> cases = {
        // Wildcard-only masks in the work folder itself, whatever their spelling.
        {"*", {}}, {"*.*", {}}, {"**", {}}, {"?*", {}}, {"*.**", {}}, {" *.* ", {}}, {"*?*", {}}, {"* *", {}},
        {"?", {}}, {".*", {}}, {"\\*", {}}, {".\\*.*", {}}, {"Temp\\..\\**", {}}, {"nothere\\..\\*", {}},
        // Masks that name something, and subfolders.
        {"*.tmp", {"work/x.tmp"}},
        {"keep.*", {"work/keep.dat"}},
        {"varnodex.exe", {"work/VARNODEX.EXE"}},
        {".h*", {"work/.hidden"}},
        {"Temp\\*", {"work/Temp/a.tmp", "work/Temp/b.txt"}},
        {"temp\\*.*", {"work/Temp/a.tmp", "work/Temp/b.txt"}},
        {"Temp\\*.tmp", {"work/Temp/a.tmp"}},
        // Out of the work folder, also through a link.
        {"..\\outside\\*.txt", {}},
        {"linked\\*", {}},
        {"linked\\*.txt", {}},
        {"linked\\..\\outside\\*", {}},
        {"Temp\\..\\linked\\*", {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.line);
        // The list is overwritten with a single mask, so the change in the tree belongs to this
        // case alone.
        writeText(upgrade + "DeleteFileList.cfg", QString::fromUtf8(c.line) + "\r\n");
        DeleteByDeleteFileListCfg();
        // The whole tree is compared, which also catches a file deleted beyond those named, o.txt
        // outside included.
        EXPECT_EQ(files(), without(c.gone));
        // Puts the deleted files back, since the next case is measured against the same first
        // listing.
        for (const QString &g : c.gone)
            writeText(tmp.filePath(g), "w");
    }
}

TEST(LauncherMasks, WhatAMaskMatches)
{
    struct TCase {
        const char *mask, *name;
        bool match;
    };
    // "*.*" takes even a name without a dot, but "*.**" wants a real one, so "vxstart" fails it.
    // The dot, brackets and plus stand for themselves: "a.b" does not match "aXb". A "*" also runs
    // across a line break.
    for (const TCase c : {TCase{"*.*", "vxstart", true}, TCase{"*.*", "a.b.c", true}, TCase{"*.**", "vxstart", false},
                          TCase{"*.tmp", "A.TMP", true}, TCase{"?.t", "ab.t", false}, TCase{"a*", "a\nb", true},
                          TCase{"a.b", "aXb", false}, TCase{"[a]", "[a]", true}, TCase{"x+", "xx", false}}) {
        SCOPED_TRACE(std::string(c.mask) + " / " + c.name);
        EXPECT_EQ(MaskMatches(c.mask, c.name), c.match);
    }
    // Spaces around a mask do not count, and an empty mask or bare dots are wildcard-only as well.
    // One other character, such as the "~" of "~*", makes the mask name something.
    for (const char *m : {"*", "**", "?*", "*.**", "*.*", "?", " * ", "", "..."})
        EXPECT_TRUE(IsWildcardOnlyMask(m)) << m;
    for (const char *m : {"*.tmp", "a*", "*a", "~*"})
        EXPECT_FALSE(IsWildcardOnlyMask(m)) << m;
}

TEST_F(LauncherConfig, CopiesDoNotFollowALinkOutOfTheWorkFolder)
{
    writeText(upgrade + "new.dll", "new");
    // Through a linked subfolder, and out of it again.
    EXPECT_EQ(TryCopy(1, "new.dll", "linked\\"), 2);
    // The missing folder "sub" must not be created behind the link either; the check on outside +
    // "sub" below covers that.
    EXPECT_EQ(TryCopy(1, "new.dll", "linked\\sub\\"), 2);
    EXPECT_EQ(TryCopy(1, "new.dll", "Temp\\..\\linked\\"), 2);
    // No link is involved here: the path climbs out of the work folder by its ".." parts alone.
    EXPECT_EQ(TryCopy(1, "new.dll", "nothere\\..\\..\\"), 2);
    EXPECT_FALSE(QFileInfo::exists(outside + "new.dll"));
    EXPECT_FALSE(QFileInfo::exists(outside + "sub"));

    // A link that stays in the work folder is followed.
    ASSERT_TRUE(QFile::link(work + "Temp", work + "alias"));
    // Nothing in this fixture creates "deeper", so the copy has to make it, and it appears in
    // Temp, where the link leads.
    EXPECT_EQ(TryCopy(1, "new.dll", "alias\\deeper\\"), 1);
    EXPECT_EQ(readAll(work + "Temp/deeper/new.dll"), "new");

    // A link at the target's own name is replaced, not written through.
    ASSERT_TRUE(QFile::link(outside + "o.txt", work + "new.dll"));
    EXPECT_EQ(TryCopy(1, "new.dll", ""), 1);
    EXPECT_FALSE(QFileInfo(work + "new.dll").isSymLink());
    // Had the copy been written through the link, o.txt would now hold "new".
    EXPECT_EQ(readAll(outside + "o.txt"), "o");

    // An item of a configuration with sections, the same.
    writeText(upgrade + "cfg.cfg", "[Items]\r\nLib=new.dll\r\n[Lib]\r\nDestPath=linked\r\n1=copy\r\n");
    // The lists are shared state that outlives a call, so they are emptied first; the comparison
    // of Failed below expects a single entry.
    UpgradeLists() = TUpgradeLists();
    ProcessUpgradeConfig(upgrade + "cfg.cfg");
    EXPECT_EQ(UpgradeLists().Failed, QStringList{"Lib: linked"});
    EXPECT_FALSE(QFileInfo::exists(outside + "new.dll"));
}

TEST_F(LauncherConfig, CacheServiceFolderLinkedOutOfTheWorkFolderIsRefused)
{
    writeText(upgrade + "TessaronCacheSrv/TessaronCacheSrv.exe", "new build");
    ASSERT_TRUE(QFile::link(outside, work + "TessaronCacheSrv"));
    CacheService_UpdateAndReInstall();
    // No command at all was run, so the refusal comes before the service is stopped or installed.
    EXPECT_TRUE(runner->calls.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(outside + "TessaronCacheSrv.exe"));
    EXPECT_TRUE(TIniFile(FindNoCase(srv, "varnodex.ver")).ReadString("Start", "CacheServiceUpdateStatus", "").endsWith("_03_08"));
}

TEST_F(LauncherTest, GroupsAndConfigurationAreRead)
{
    // PC2 is listed under two groups, and the first one wins. Headers and names carry blanks and a
    // different case, yet the result is the trimmed "Two.cfg".
    writeText(upgrade + "groups.ini", "[One.cfg]\r\nPC1\r\n[ Two.cfg ]\r\n  pc2  \r\n[Three.cfg]\r\npc2\r\n");
    EXPECT_EQ(FindUpgradeGroup(upgrade + "groups.ini", "PC2"), "Two.cfg");
    EXPECT_EQ(FindUpgradeGroup(upgrade + "groups.ini", "PC9"), "");
    EXPECT_EQ(FindUpgradeGroup(upgrade + "missing.ini", "PC1"), "");

    // Without a section header the lines are kept whole, "=Reports" included. In b.cfg below, the
    // mask under [SimpleUpgrades] loses its "=x".
    writeText(upgrade + "a.cfg", "Reports\\*.fr3=Reports\r\n*.dll\r\n");
    TUpgradeConfig c = ReadUpgradeConfig(upgrade + "a.cfg");
    EXPECT_FALSE(c.Sections);
    EXPECT_EQ(c.Masks, (QStringList{"Reports\\*.fr3=Reports", "*.dll"}));

    writeText(upgrade + "b.cfg", "[SimpleUpgrades]\r\n*.fr3=x\r\n[Items]\r\nA=a.dll\r\nNoSection=b.dll\r\n"
                                 "[a]\r\nDestPath= Lib \r\n1=copy\r\n2=prog;%A%\r\n4=never\r\n");
    c = ReadUpgradeConfig(upgrade + "b.cfg");
    EXPECT_TRUE(c.Sections);
    EXPECT_EQ(c.Masks, QStringList{"*.fr3"});
    ASSERT_EQ(c.Items.size(), 1);
    EXPECT_EQ(c.Items[0].Key, "A");
    EXPECT_EQ(c.Items[0].File, "a.dll");
    EXPECT_EQ(c.Items[0].DestPath, "Lib");
    EXPECT_EQ(c.Items[0].Actions, (QStringList{"copy", "prog;%A%"}));
}

} // namespace test_launcherconfig_cpp
