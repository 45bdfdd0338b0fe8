/*
 * Exercises the Windows-style platform layer on a POSIX system: share-mode file opens, DOS
 * timestamps, named events and shared memory, machine settings with path mapping, and computer
 * names. The tests use real files, objects under /dev/shm and environment variables, so the
 * results can be checked from outside as well. Namespace, settings file and environment belong to
 * the whole process, so a test that changes one puts it back before it ends.
 */
#include "orv_lib/platform/win/identity.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/platform/win/namedobjects.h"
#include "orv_lib/platform/win/sharemode.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST(ShareMode, ReadersAndWritersExcludeEachOther)
{
    // The path lies in a new folder, so the first open must answer Missing. It has to run before
    // CreateExclusive makes the file.
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("x.ini"));
    orvwin::TShareFile missing;
    EXPECT_EQ(missing.OpenReadDenyWrite(f), orvwin::TOpenResult::Missing);

    orvwin::TShareFile w;
    ASSERT_EQ(w.CreateExclusive(f), orvwin::TOpenResult::Ok);
    ASSERT_TRUE(w.WriteAll("abc"));
    orvwin::TShareFile r1;
    EXPECT_EQ(r1.OpenReadDenyWrite(f), orvwin::TOpenResult::Locked);
    // Closing the writer is what lets r1 in; its previous attempt was refused while w held the
    // file.
    w.Close();

    ASSERT_EQ(r1.OpenReadDenyWrite(f), orvwin::TOpenResult::Ok);
    orvwin::TShareFile r2;
    EXPECT_EQ(r2.OpenReadDenyWrite(f), orvwin::TOpenResult::Ok); // readers share
    // r1 and r2 both hold the file now. A writer that truncated before it had the lock would empty
    // the file, which the read below would show.
    EXPECT_EQ(w.CreateExclusive(f), orvwin::TOpenResult::Locked);
    EXPECT_EQ(r1.Read(r1.Size()), QByteArray("abc")); // not truncated by the refused writer
}

TEST(ShareMode, DosDate)
{
    // 2024-02-29 13:45:58 local time.
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0, so 124 and 1 mean February 2024.
    t.tm_year = 124;
    t.tm_mon = 1;
    t.tm_mday = 29;
    t.tm_hour = 13;
    t.tm_min = 45;
    t.tm_sec = 58;
    // With -1 mktime works out daylight saving itself, so 13:45 stays 13:45 in whatever time zone
    // the test runs.
    t.tm_isdst = -1;
    const quint32 d = orvwin::DosDateTimeFromUnix(mktime(&t));
    // DOS years count from 1980: 2024 - 1980 = 44.
    EXPECT_EQ(d >> 25, 44u);
    EXPECT_EQ((d >> 21) & 15, 2u);
    EXPECT_EQ((d >> 16) & 31, 29u);
    EXPECT_EQ((d >> 11) & 31, 13u);
    EXPECT_EQ((d >> 5) & 63, 45u);
    // Five bits can't hold 0 to 59, so seconds are stored in steps of two: 58 / 2 = 29.
    EXPECT_EQ(d & 31, 29u);
}

TEST(NamedObjects, EventsAndMemoryAreOwnerOnly)
{
    // The process id gives test processes running at once different namespaces.
    orvwin::SetObjectNamespace(QStringLiteral("orvwintest%1_").arg(getpid()));
    const QString ev = QStringLiteral("Global\\Ev");
    const QString mem = QStringLiteral("Global\\Mem");
    {
        orvwin::TNamedEvent a;
        bool created = false;
        ASSERT_TRUE(a.CreateOrOpen(ev, false, true, &created));
        EXPECT_TRUE(created);
        orvwin::TNamedEvent b;
        // b asks for an unsignalled start, yet its first wait succeeds: opening an existing event
        // leaves the state its creator gave it.
        ASSERT_TRUE(b.CreateOrOpen(ev, false, false, &created));
        EXPECT_FALSE(created);
        EXPECT_TRUE(b.Wait(10));  // auto-reset: the wait takes the signal
        EXPECT_FALSE(a.Wait(10));
        a.Set();
        a.Set(); // stays one signal
        EXPECT_TRUE(b.Wait(10));
        EXPECT_FALSE(b.Wait(10));

        orvwin::TNamedEvent manual;
        ASSERT_TRUE(manual.CreateOrOpen(ev + QStringLiteral("M"), true, true));
        EXPECT_TRUE(manual.Wait(10));
        EXPECT_TRUE(manual.Wait(10)); // manual: stays signalled
        manual.Reset();
        EXPECT_FALSE(manual.Wait(10));

        orvwin::TSharedMemory m;
        ASSERT_TRUE(m.Create(mem, 16));
        m.Map()[3] = 42;
        orvwin::TSharedMemory r;
        ASSERT_TRUE(r.Open(mem, false));
        EXPECT_EQ(r.Size(), 16);
        EXPECT_EQ(r.Map()[3], 42);

        struct stat st;
        // Linux keeps shared memory and named semaphores as files in /dev/shm. A semaphore's file
        // has the prefix "sem." in place of the leading slash, hence mid(1).
        ASSERT_EQ(stat(("/dev/shm" + orvwin::PosixObjectName(mem)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(stat(("/dev/shm/sem." + orvwin::PosixObjectName(ev).mid(1)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // POSIX names outlive the handles closed above and must be unlinked; the failing Open below
    // shows that the memory's name is gone.
    orvwin::TNamedEvent::Unlink(ev);
    orvwin::TNamedEvent::Unlink(ev + QStringLiteral("M"));
    orvwin::TSharedMemory::Unlink(mem);
    orvwin::TSharedMemory none;
    EXPECT_FALSE(none.Open(mem, false));
    // Long names are cut and keep apart by a hash.
    const QString longA = QStringLiteral("Global\\") + QString(300, QLatin1Char('a'));
    // Both names have 307 characters and differ in the last one, which the cut removes, so the
    // hash alone tells them apart.
    const QString longB = QStringLiteral("Global\\") + QString(299, QLatin1Char('a')) + QLatin1Char('b');
    EXPECT_LE(orvwin::PosixObjectName(longA).size(), 201);
    EXPECT_NE(orvwin::PosixObjectName(longA), orvwin::PosixObjectName(longB));
    orvwin::SetObjectNamespace(QString());
}

TEST(MachineSettings, ReadWriteAndPaths)
{
    QTemporaryDir dir;
    orvwin::SetMachineSettingsFile(dir.filePath(QStringLiteral("etc/machine.ini")));
    // No settings file exists yet, so the default comes back.
    EXPECT_EQ(orvwin::ReadMachineSetting(QStringLiteral("Paths"), QStringLiteral("UNC"), QStringLiteral("d")),
              QStringLiteral("d"));
    const QString mnt = dir.filePath(QStringLiteral("mnt"));
    ASSERT_TRUE(orvwin::WriteMachineSetting(QStringLiteral("Paths"), QStringLiteral("UNC"), mnt));
    // Section and key ignore case: "paths" joins the section written as "Paths", and "PATHS"/"unc"
    // finds the value again.
    ASSERT_TRUE(orvwin::WriteMachineSetting(QStringLiteral("paths"), QStringLiteral("D:"), dir.filePath(QStringLiteral("d"))));
    EXPECT_EQ(orvwin::ReadMachineSetting(QStringLiteral("PATHS"), QStringLiteral("unc")), mnt);

    QDir().mkpath(mnt + QStringLiteral("/Server/Share/Base"));
    QFile(mnt + QStringLiteral("/Server/Share/Base/Varnodex.ini")).open(QIODevice::WriteOnly);
    // The UNC setting replaces the leading backslashes, and each part takes the spelling found on
    // disk.
    EXPECT_EQ(orvwin::LocalPath(QStringLiteral("\\\\SERVER\\share\\BASE\\VARNODEX.INI")),
              mnt + QStringLiteral("/Server/Share/Base/Varnodex.ini"));
    // Parts that do not exist keep their spelling.
    EXPECT_EQ(orvwin::LocalPath(QStringLiteral("\\\\server\\share\\base\\New\\a.ini")),
              mnt + QStringLiteral("/Server/Share/Base/New/a.ini"));
    EXPECT_EQ(orvwin::LocalPath(QStringLiteral("D:\\x\\y.ini")), dir.filePath(QStringLiteral("d/x/y.ini")));
    EXPECT_EQ(orvwin::LocalPath(QStringLiteral("rel\\a.ini")), QStringLiteral("rel/a.ini"));
    orvwin::SetMachineSettingsFile(QString());
}

namespace test_win_identity {

TEST(Identity, ClientComputerComesFromTheRemoteSession)
{
    // A variable that was not set reads as a null array. qputenv would turn that into a set but
    // empty variable, hence the unsetting at the end.
    const QByteArray remote = qgetenv("REMOTEHOST"), ssh = qgetenv("SSH_CLIENT");
    qunsetenv("REMOTEHOST");
    qunsetenv("SSH_CLIENT");
    EXPECT_EQ(orvwin::ClientComputerName(), orvwin::LocalComputerName());
    qputenv("SSH_CLIENT", "10.0.0.7 50122 22");
    // SSH_CLIENT holds address, client port and server port; the first field is the name.
    EXPECT_EQ(orvwin::ClientComputerName(), "10.0.0.7");
    // SSH_CLIENT is still set, so this also shows that REMOTEHOST takes precedence. Its value
    // comes back in upper case.
    qputenv("REMOTEHOST", "room12-pc");
    EXPECT_EQ(orvwin::ClientComputerName(), "ROOM12-PC");
    EXPECT_FALSE(orvwin::LoginName().isEmpty());
    qputenv("REMOTEHOST", remote);
    qputenv("SSH_CLIENT", ssh);
    if (remote.isNull())
        qunsetenv("REMOTEHOST");
    if (ssh.isNull())
        qunsetenv("SSH_CLIENT");
}

} // namespace test_win_identity
