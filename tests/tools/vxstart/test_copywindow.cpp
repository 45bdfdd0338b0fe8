// The copy window: block copy with time kept and the mode from the umask, the labels, locked
// and unwritable targets, the launcher texts.
#include "launcher_fixture.h"

#include "tools/vxstart/launcherfiles.h"
#include "tools/vxstart/launchertexts.h"
#include "tools/vxstart/ui/copywindow.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/win/sharemode.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

#include <sys/stat.h>
#include <unistd.h>

namespace test_copywindow_cpp {

using launcherfixture::LauncherTest;

// Adds source files with known content and age, and releases the copy window after each test.
class CopyWindowTest : public LauncherTest {
protected:
    void TearDown() override
    {
        // The window is shared by the whole process and outlives a single copy, so it is released
        // before the base class takes the installation apart.
        FreeCopyWindow();
        LauncherTest::TearDown();
    }
    QString makeSource(const QString &name, qint64 size)
    {
        const QString path = upgrade + name;
        QByteArray bytes(size, Qt::Uninitialized);
        // The pattern repeats every 251 bytes, which does not divide the block size of 65536.
        // Blocks that are swapped or written twice therefore change the content.
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char(i * 7 % 251);
        writeText(path, QString());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        // A time three days back cannot be mistaken for the moment of copying.
        f.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime);
        return path;
    }
};

TEST_F(CopyWindowTest, CopiesInBlocksKeepingTimeAndMode)
{
    struct TCase {
        qint64 size;
        int blocks;
    };
    // Blocks hold 65536 bytes: 100000 bytes make one full block and a rest of 34464, so two.
    // Exactly 65536 bytes make one block with no empty one after it, and an empty file makes none.
    for (const TCase c : {TCase{100000, 2}, TCase{70000, 2}, TCase{0, 0}, TCase{65536, 1}}) {
        SCOPED_TRACE(c.size);
        const QString src = makeSource("VARNODEX.EXE", c.size);
        QFile::setPermissions(src, QFile::permissions(src) | QFile::ExeOwner | QFile::ExeGroup);
        const QString dst = work + "sub/VARNODEX.EXE";
        // The earlier case's copy is removed, so that each size is copied to a place with no
        // target.
        QFile::remove(dst);
        int blocks = 0;
        int maximum = -1;
        // Made ahead of the copy so that the callback can be set; ShowCopyWindow then uses this
        // window instead of a new one. FreeCopyWindow releases it, so the test must not delete it.
        TfStatus *w = new TfStatus();
        w->OnBlock = [&] {
            ++blocks;
            maximum = w->gaStatus->maximum();
        };
        ASSERT_TRUE(ShowCopyWindow(2, 5, src, dst));
        EXPECT_EQ(blocks, c.blocks);
        if (c.blocks) {
            EXPECT_EQ(maximum, c.blocks);
        }
        EXPECT_EQ(readAll(dst), readAll(src));
        EXPECT_EQ(QFileInfo(dst).lastModified(), QFileInfo(src).lastModified());
        EXPECT_TRUE(QFile::permissions(dst) & QFile::ExeOwner);
        EXPECT_FALSE(FilesDiffer(src, dst));
        // The two numbers passed above are the position and the total: file 2 of 5.
        EXPECT_EQ(w->gaProgress->maximum(), 5);
        EXPECT_EQ(w->gaProgress->value(), 2);
        // Hidden files are listed too, so a temporary file left beside the copy would show.
        EXPECT_EQ(QDir(work + "sub").entryList(QDir::Files | QDir::Hidden), QStringList{"VARNODEX.EXE"});
        FreeCopyWindow();
    }
}

TEST_F(CopyWindowTest, CopyModeComesFromTheUmaskAndNeverLetsOthersWrite)
{
    const QString src = makeSource("prog", 10);
    const QString dst = work + "prog";
    struct TCase {
        mode_t source, mask, copy;
    };
    // An executable source starts from 0755 and any other from 0644, and the umask then takes bits
    // away. So 0775 with umask 027 gives 0750, and 0700 with 022 gives 0755: the source's other
    // bits do not count.
    for (const TCase c : {TCase{0777, 0, 0755}, TCase{0777, 022, 0755}, TCase{0666, 0, 0644}, TCase{0644, 077, 0600},
                          TCase{0700, 022, 0755}, TCase{0604, 002, 0644}, TCase{0775, 027, 0750}, TCase{0444, 022, 0644}}) {
        SCOPED_TRACE(QString::asprintf("source %o, umask %o", unsigned(c.source), unsigned(c.mask)).toStdString());
        ASSERT_EQ(chmod(QFile::encodeName(src).constData(), c.source), 0);
        // The umask belongs to the whole process. The check inside this stretch does not end the
        // test on failure, so the old value is put back even if the copy throws.
        const mode_t saved = umask(c.mask);
        EXPECT_NO_THROW(CopyFileBlocks(src, dst, "%s"));
        umask(saved);
        struct stat st;
        ASSERT_EQ(stat(QFile::encodeName(dst).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.copy);
    }
    // The last case left the source read-only.
    chmod(QFile::encodeName(src).constData(), 0644);
}

TEST_F(CopyWindowTest, LabelsCompareSourceAndTarget)
{
    const QString src = makeSource("a.dll", 1234);
    ASSERT_TRUE(ShowCopyWindow(1, 1, src, work + "a.dll"));
    EXPECT_EQ(CopyWindow()->lName->text(), "a.dll");
    // The target did not exist before the copy, and its side of the label says so even after the
    // file has arrived.
    EXPECT_EQ(CopyWindow()->lSize->text(), QString::fromUtf8("1234байт / нет данных"));
    EXPECT_TRUE(CopyWindow()->lDate->text().endsWith(QString::fromUtf8(" / нет данных")));
    EXPECT_EQ(CopyWindow()->windowTitle(), QString::fromUtf8("Копирование файлов"));
    EXPECT_EQ(CopyWindow()->size(), QSize(389, 144));

    writeText(work + "a.dll", "12345");
    ASSERT_TRUE(ShowCopyWindow(1, 1, src, work + "a.dll"));
    // Again the label shows the target as it was before copying: 5 bytes, not the 1234 it has now.
    EXPECT_TRUE(CopyWindow()->lSize->text().endsWith(QString::fromUtf8(" / 5байт")));
    EXPECT_EQ(LauncherTexts()->GetConst(9), QString::fromUtf8("Приложение запрещено запускать из каталога UPGRADE"));
    EXPECT_EQ(LauncherTexts()->FormatConst(7, 3), QString::fromUtf8("Корректировка файлов завершена. Обновлено 3 файлов."));
}

TEST_F(CopyWindowTest, LockedOrUnwritableTargetFailsAndKeepsTheOldFile)
{
    const QString src = makeSource("b.dll", 100000);
    writeText(work + "b.dll", "old");
    {
        // The lock lasts until the end of this block, after which the same copy must succeed.
        orvwin::TShareFile holder;
        ASSERT_EQ(holder.OpenReadDenyWrite(work + "b.dll"), orvwin::TOpenResult::Ok);
        EXPECT_FALSE(ShowCopyWindow(1, 3, src, work + "b.dll"));
        EXPECT_EQ(readAll(work + "b.dll"), "old");
    }
    EXPECT_TRUE(ShowCopyWindow(2, 3, src, work + "b.dll"));

    if (geteuid() != 0) { // root writes anywhere
        writeText(work + "ro/c.dll", "old");
        // In a folder without write permission neither the target can be replaced nor a temporary
        // file made.
        chmod(QFile::encodeName(work + "ro").constData(), 0555);
        EXPECT_FALSE(ShowCopyWindow(3, 3, src, work + "ro/c.dll"));
        EXPECT_EQ(readAll(work + "ro/c.dll"), "old");
        // Write permission is given back so that the temporary folder can be removed.
        chmod(QFile::encodeName(work + "ro").constData(), 0755);
    }
    // A source that vanished fails without leaving a temporary file.
    EXPECT_FALSE(ShowCopyWindow(3, 3, upgrade + "missing.dll", work + "b.dll"));
    // The pattern also finds hidden files whose names go on after "b.dll".
    EXPECT_EQ(QDir(work).entryList({"b.dll*"}, QDir::Files | QDir::Hidden), QStringList{"b.dll"});
}

TEST_F(CopyWindowTest, ScreenshotInTheMiddleOfACopy)
{
    const QByteArray shotDir = qgetenv("ORV_SCREENSHOT_DIR");
    if (shotDir.isEmpty())
        GTEST_SKIP() << "set ORV_SCREENSHOT_DIR to take the screenshot";
    // Ten full blocks, so the picture taken at the sixth shows a copy just past the middle.
    const QString src = makeSource("VARNODEX.EXE", 10 * 65536);
    writeText(work + "VARNODEX.EXE", "old version");
    TfStatus *w = new TfStatus();
    int blocks = 0;
    w->OnBlock = [&] {
        if (++blocks == 6)
            w->grab().save(QString::fromLocal8Bit(shotDir) + "/copywindow.png");
    };
    ASSERT_TRUE(ShowCopyWindow(3, 7, src, work + "VARNODEX.EXE"));
}

} // namespace test_copywindow_cpp
