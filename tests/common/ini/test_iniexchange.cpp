/*
 * Drives the ini file client against a fake cache service that runs on a thread of the same
 * process and is reached through named shared memory and events. Loading a shared file that has no
 * image sends command 1 and reads the disk; once an image is published, the load takes that
 * instead. Saving changed content writes the disk and sends command 5. The fixture gives each test
 * its own object namespace and temporary directory, so objects left by one test cannot be met by
 * the next. The service is created before the ini object, because its constructor sets up the
 * channel.
 */
#include "orv_lib/common/ini/iniexchange.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/win/namedobjects.h"
#include "orv_lib/platform/win/sharemode.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// Used for the objects that belong to one file: its image, block event and exec event. The channel
// names are passed as their constants stand.
QString g(const QString &name) { return QStringLiteral("Global\\") + name; }

// A stand-in for the cache service: owns the command block and the channel
// events, records each command block, sets the exec event named for the
// source image after a command 5, and serves images it was given.
class FakeService
{
public:
    explicit FakeService(const QString &execObjectName) : execName_(execObjectName)
    {
        // The block and both events must exist before the thread starts, since run() maps the
        // block at once. The write event starts signalled, meaning the block is free; the read
        // event does not, as no command is waiting.
        block_.Create(QString::fromLatin1(IniExchange::CmdMemoryName), 1024);
        evWrite_.CreateOrOpen(QString::fromLatin1(IniExchange::EvWriteCmdName), false, true);
        evRead_.CreateOrOpen(QString::fromLatin1(IniExchange::EvReadCmdName), false, false);
        thread_ = std::thread([this] { run(); });
    }
    ~FakeService()
    {
        // The thread has to be joined before the names are removed and the members destroyed,
        // because run() uses them up to its last pass. It notices the flag within about 20 ms.
        stop_ = true;
        thread_.join();
        orvwin::TSharedMemory::Unlink(QString::fromLatin1(IniExchange::CmdMemoryName));
        orvwin::TNamedEvent::Unlink(QString::fromLatin1(IniExchange::EvWriteCmdName));
        orvwin::TNamedEvent::Unlink(QString::fromLatin1(IniExchange::EvReadCmdName));
        for (const QString &o : served_) {
            orvwin::TSharedMemory::Unlink(g(o));
            orvwin::TNamedEvent::Unlink(g(o + QStringLiteral("_evFileBlock")));
        }
        orvwin::TNamedEvent::Unlink(g(execName_ + QStringLiteral("_evFileExec")));
    }

    // Publishes an image of a file under its object name.
    void Serve(const QString &objectName, const QByteArray &text, quint32 date)
    {
        orvwin::TSharedMemory m;
        // An image is a 4-byte text length, a 4-byte date and the text. The length leaves out the
        // header: "[a]\r\nx=1\r\n" has 10 bytes, so the block takes 18 and stores 10.
        ASSERT_TRUE(m.Create(g(objectName), 8 + text.size()));
        unsigned char *p = m.Map();
        ASSERT_NE(p, nullptr);
        const quint32 len = quint32(text.size());
        std::memcpy(p, &len, 4);
        std::memcpy(p + 4, &date, 4);
        std::memcpy(p + 8, text.constData(), size_t(text.size()));
        orvwin::TNamedEvent block;
        block.CreateOrOpen(g(objectName + QStringLiteral("_evFileBlock")), false, true);
        // The local handles close on return but the named objects stay reachable, so the name is
        // kept for the destructor to unlink.
        served_ << objectName;
    }

    // The commands once n have arrived (or after ten seconds).
    QList<QByteArray> WaitCommands(int n)
    {
        // On timeout the commands received so far are returned, so callers must check the size
        // themselves.
        for (int i = 0; i < 1000 && Commands().size() < n; ++i)
            usleep(10000);
        return Commands();
    }
    QList<QByteArray> Commands()
    {
        // run() appends from its own thread; the lock covers the copy handed to the caller.
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }
    bool ExecEventSeen() const { return execSeen_; }

private:
    void run()
    {
        unsigned char *p = block_.Map();
        while (!stop_) {
            // The short timeout lets the loop look at stop_ even when no command comes.
            if (!evRead_.Wait(20))
                continue;
            // Byte 0 is the code, bytes 1 to 4 the name length, and the name follows from byte 5.
            // The length sits at an odd offset, hence memcpy instead of a cast.
            qint32 n = 0;
            std::memcpy(&n, p + 1, 4);
            const QByteArray cmd(reinterpret_cast<const char *>(p), 5 + n);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                commands_ << cmd;
            }
            if (p[0] == IniExchange::CmdFileWritten) {
                orvwin::TNamedEvent exec;
                // The event is named for the source image, not for the file in the command; the
                // two differ for SaveAs. Open fails if nobody has created the event, and execSeen_
                // then stays false.
                if (exec.Open(g(execName_ + QStringLiteral("_evFileExec")), true)) {
                    // Set before the event is signalled, and after the command was recorded, so a
                    // client woken by the event finds both in place.
                    execSeen_ = true;
                    exec.Set();
                }
            }
            // Gives the block back to the next writer. The command was copied above, so
            // overwriting the block does no harm.
            evWrite_.Set();
        }
    }

    QString execName_;
    orvwin::TSharedMemory block_;
    orvwin::TNamedEvent evWrite_;
    orvwin::TNamedEvent evRead_;
    // Started in the constructor body rather than the initialiser list, so the members declared
    // after it already exist when run() begins.
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> execSeen_{false};
    std::mutex mutex_;
    QList<QByteArray> commands_;
    QStringList served_;
};

// Builds the expected bytes of a command. The length counts encoded bytes: command(5, "AB") is 5,
// then 2 as a 4-byte integer, then the two letters.
QByteArray command(quint8 code, const QString &name)
{
    const QByteArray b = Cp1251::encode(name);
    QByteArray r;
    r += char(code);
    const qint32 n = qint32(b.size());
    r += QByteArray(reinterpret_cast<const char *>(&n), 4);
    return r + b;
}

} // namespace

class IniExchangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int run = 0;
        // The process id separates parallel runs and the counter separates tests within one run.
        orvwin::SetObjectNamespace(QStringLiteral("orvtest%1_%2_").arg(getpid()).arg(++run));
        DoneIniExchange();
        FreeIniFileCash();
        ASSERT_TRUE(dir.isValid());
        // The temporary directory becomes the shared prefix, which is what makes Net.ini take part
        // in the exchange.
        SetSharedFilesPrefix(dir.path());
        file = dir.filePath(QStringLiteral("Net.ini"));
        imageName = Cp1251::upper(file);
        objectName = IniObjectName(imageName);
    }
    void TearDown() override
    {
        FreeIniFileCash();
        DoneIniExchange();
        orvwin::TNamedEvent::Unlink(QString::fromLatin1(IniExchange::EvWriteCmdName));
        orvwin::TNamedEvent::Unlink(QString::fromLatin1(IniExchange::EvReadCmdName));
        orvwin::TNamedEvent::Unlink(g(objectName + QStringLiteral("_evFileExec")));
        SetSharedFilesPrefix(QStringLiteral("\\\\"));
        // Comes last, because the Unlink calls above need the namespace under which the objects
        // were made.
        orvwin::SetObjectNamespace(QString());
    }
    void put(const QByteArray &bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray get()
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString file;
    QString imageName;
    QString objectName;
};

TEST(IniExchangeNames, TakingPartAndObjectNames)
{
    SetSharedFilesPrefix(QStringLiteral("\\\\srv\\db"));
    EXPECT_TRUE(IniFileTakesPart(QStringLiteral("\\\\SRV\\DB\\FORMS.INI")));
    // Lies under the prefix and is still left out, because of its file name.
    EXPECT_FALSE(IniFileTakesPart(QStringLiteral("\\\\SRV\\DB\\VARNODEX.VER")));
    EXPECT_FALSE(IniFileTakesPart(QStringLiteral("C:\\LOCAL.INI")));
    SetIniCacheServiceOff(true);
    EXPECT_FALSE(IniFileTakesPart(QStringLiteral("\\\\SRV\\DB\\FORMS.INI")));
    SetIniCacheServiceOff(false);
    // Letters are raised to upper case and each backslash becomes an underscore, so the two
    // leading ones give "__". The POSIX form below also converts the one after Global, which makes
    // three in a row.
    EXPECT_EQ(IniObjectName(QStringLiteral("\\\\srv\\db\\Forms.ini")), QStringLiteral("__SRV_DB_FORMS.INI"));
    EXPECT_EQ(orvwin::PosixObjectName(QStringLiteral("Global\\__SRV_DB_FORMS.INI")),
              QByteArray("/Global___SRV_DB_FORMS.INI"));
    SetSharedFilesPrefix(QStringLiteral("\\\\"));
}

TEST_F(IniExchangeTest, WithoutServiceEverythingIsOnDisk)
{
    put("[a]\r\nx=1\r\n");
    {
        // The scope matters: the changed value is expected on disk once the ini object has been
        // destroyed.
        TIniFileFake ini(file);
        EXPECT_FALSE(ini.GetIFile()->IsLocal());
        EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString()), QStringLiteral("1"));
        ini.WriteString(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("2"));
    }
    EXPECT_EQ(get(), QByteArray("[a]\r\nx=2\r\n"));
    // Nothing to talk to, so the channel was never opened; once opened, the
    // program has made the events itself, the write event signalled.
    InitIniExchange();
    orvwin::TNamedEvent w;
    ASSERT_TRUE(w.Open(QString::fromLatin1(IniExchange::EvWriteCmdName), false));
    EXPECT_TRUE(w.IsSignalled());
    orvwin::TNamedEvent r;
    ASSERT_TRUE(r.Open(QString::fromLatin1(IniExchange::EvReadCmdName), false));
    EXPECT_FALSE(r.IsSignalled());
}

TEST_F(IniExchangeTest, FirstLoadAsksTheServiceThenTakesItsImage)
{
    put("[a]\r\nx=disk\r\n");
    FakeService service(objectName);
    {
        TIniFileFake ini(file);
        EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString()), QStringLiteral("disk"));
    }
    // The load does not wait for the service to handle command 1, so the test has to poll for it.
    const QList<QByteArray> cmds = service.WaitCommands(1);
    ASSERT_EQ(cmds.size(), 1);
    EXPECT_EQ(cmds[0], command(1, imageName));

    // The service has built its image: the next load takes it and its date.
    const quint32 date = orvwin::StatStamp(file).DosDate;
    // The image text differs from the disk on purpose, to show which of the two was read. Its date
    // equals the file's stamp, so the file does not count as changed.
    service.Serve(objectName, "[a]\r\nx=image\r\n", date);
    TIniFileFake ini(file);
    ini.Reload();
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString()), QStringLiteral("image"));
    EXPECT_EQ(ini.GetIFile()->FileDate(), date);
    EXPECT_FALSE(ini.GetIFile()->IsChangedOnDisk());
    // The same text with a date one lower: the date alone decides that the file has changed.
    service.Serve(objectName, "[a]\r\nx=image\r\n", date - 1);
    ini.Reload();
    EXPECT_TRUE(ini.GetIFile()->IsChangedOnDisk());
    // Neither reload sent another command, because an image was there both times.
    EXPECT_EQ(service.Commands().size(), 1);
}

TEST_F(IniExchangeTest, WritesAreAnnouncedOnlyWhenTheContentChanged)
{
    put("[a]\r\nx=1\r\n");
    FakeService service(objectName);
    // With an image in place the load sends no command 1, so the commands counted below come from
    // writes alone.
    service.Serve(objectName, "[a]\r\nx=1\r\n", 1);
    TIniFileFake ini(file);
    ini.WriteString(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("1"));
    ini.UpdateFile();
    EXPECT_TRUE(service.Commands().isEmpty());

    ini.WriteString(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("2"));
    ini.UpdateFile();
    // No polling is needed here: UpdateFile waits for the exec event, which the service sets after
    // recording the command.
    ASSERT_EQ(service.Commands().size(), 1);
    EXPECT_EQ(service.Commands()[0], command(5, imageName));
    EXPECT_TRUE(service.ExecEventSeen());
    EXPECT_EQ(get(), QByteArray("[a]\r\nx=2\r\n"));

    // SaveAs: the target as the caller spelled it, with its own length; the
    // exec event is the source's.
    const QString target = dir.filePath(QString::fromUtf8("Копия.ini"));
    ini.SaveAs(target);
    // (the exec event is still set from the first answer: poll)
    ASSERT_EQ(service.WaitCommands(2).size(), 2);
    const QByteArray cmd = service.Commands()[1];
    // The name keeps the caller's letter case, unlike the upper-cased one sent by UpdateFile. Its
    // length is in CP1251 bytes: the file name part counts 9, where UTF-8 would take 14.
    EXPECT_EQ(cmd, command(5, target));
    EXPECT_EQ(cmd.size(), 5 + Cp1251::encode(target).size());
}

TEST_F(IniExchangeTest, ExcludedFileNeverTalksToTheService)
{
    const QString ver = dir.filePath(QStringLiteral("varnodex.VER"));
    FakeService service(IniObjectName(Cp1251::upper(ver)));
    {
        TIniFileFake ini(ver);
        ini.WriteString(QStringLiteral("v"), QStringLiteral("n"), QStringLiteral("1"));
    }
    // A missing command cannot be waited for, so the service thread gets 50 ms to record a stray
    // one.
    usleep(50000);
    EXPECT_TRUE(service.Commands().isEmpty());
}

TEST_F(IniExchangeTest, TruncatedImageRaises)
{
    put("[a]\r\nx=1\r\n");
    FakeService service(objectName);
    {
        orvwin::TSharedMemory m;
        // Room for the header alone, while the length claims 100 bytes of text. It is made without
        // Serve, so the service does not know of it and the test unlinks both objects itself.
        ASSERT_TRUE(m.Create(g(objectName), 8));
        unsigned char *p = m.Map();
        const quint32 len = 100; // more than the block holds
        std::memcpy(p, &len, 4);
        orvwin::TNamedEvent block;
        block.CreateOrOpen(g(objectName + QStringLiteral("_evFileBlock")), false, true);
    }
    try {
        TIniFileFake ini(file);
        ini.ReadString(QStringLiteral("a"), QStringLiteral("x"), QString());
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error reading file %1").arg(imageName));
    }
    // The block event was given back.
    orvwin::TNamedEvent block;
    // The reader takes this event before it looks at the image. If the error path did not signal
    // it again, the next reader would find the image still held.
    ASSERT_TRUE(block.Open(g(objectName + QStringLiteral("_evFileBlock")), false));
    EXPECT_TRUE(block.IsSignalled());
    orvwin::TSharedMemory::Unlink(g(objectName));
    orvwin::TNamedEvent::Unlink(g(objectName + QStringLiteral("_evFileBlock")));
}
