// The log-line writer: line format, rotation by size and its dated names.
#include "orv_lib/common/sys/logfile.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace test_logfile_cpp {

QByteArray readAll(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void writeBytes(const QString &name, qint64 size)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(size, 'x'));
}

const TDateTime At = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);

} // namespace test_logfile_cpp

TEST(LogFile, LineFormatFolderChainAndCodePage)
{
    QTemporaryDir dir;
    QString name = dir.path() + QStringLiteral("/a/b/UpgradeLog.txt");
    EXPECT_TRUE(WriteLogLine(name, QStringLiteral("Connected."), 0, test_logfile_cpp::At));
    EXPECT_TRUE(WriteLogLine(name, QStringLiteral("База"), 0, test_logfile_cpp::At));
    QByteArray expected = QByteArray("[05-03-2024 14:07:09] Connected.\r\n[05-03-2024 14:07:09] ") +
                          Cp1251::encode(QStringLiteral("База")) + QByteArray("\r\n");
    EXPECT_EQ(test_logfile_cpp::readAll(name), expected);
    // A blank text writes nothing.
    EXPECT_FALSE(WriteLogLine(name, QStringLiteral("  \t "), 0, test_logfile_cpp::At));
    EXPECT_EQ(test_logfile_cpp::readAll(name), expected);
}

TEST(LogFile, RotationBySize)
{
    QTemporaryDir dir;
    QString name = dir.path() + QStringLiteral("/UpgradeLog.txt");
    QString rotated = dir.path() + QStringLiteral("/UpgradeLog (05-03-2024 14-07).txt");
    EXPECT_EQ(RotatedLogFileName(name, test_logfile_cpp::At), rotated);

    // Exactly MaxSize: kept.
    test_logfile_cpp::writeBytes(name, 100);
    EXPECT_TRUE(WriteLogLine(name, QStringLiteral("one"), 100, test_logfile_cpp::At));
    EXPECT_FALSE(QFile::exists(rotated));
    // One byte more: moved aside, the new line starts a new file.
    test_logfile_cpp::writeBytes(name, 101);
    EXPECT_TRUE(WriteLogLine(name, QStringLiteral("two"), 100, test_logfile_cpp::At));
    EXPECT_EQ(QFileInfo(rotated).size(), 101);
    EXPECT_EQ(test_logfile_cpp::readAll(name), QByteArray("[05-03-2024 14:07:09] two\r\n"));
    // MaxSize 0 never rotates.
    test_logfile_cpp::writeBytes(name, 5000);
    EXPECT_TRUE(WriteLogLine(name, QStringLiteral("three"), 0, test_logfile_cpp::At));
    EXPECT_GT(QFileInfo(name).size(), 5000);
}

TEST(LogFile, SecondRotationInTheSameMinuteGetsACounter)
{
    QTemporaryDir dir;
    QString name = dir.path() + QStringLiteral("/UpgradeLog.txt");
    for (int i = 0; i < 3; ++i) {
        test_logfile_cpp::writeBytes(name, 200 + i);
        EXPECT_TRUE(WriteLogLine(name, QStringLiteral("line"), 100, test_logfile_cpp::At));
        EXPECT_LT(QFileInfo(name).size(), 100) << i; // the log does not keep growing
    }
    EXPECT_EQ(QFileInfo(dir.path() + QStringLiteral("/UpgradeLog (05-03-2024 14-07).txt")).size(), 200);
    EXPECT_EQ(QFileInfo(dir.path() + QStringLiteral("/UpgradeLog (05-03-2024 14-07) (2).txt")).size(), 201);
    EXPECT_EQ(QFileInfo(dir.path() + QStringLiteral("/UpgradeLog (05-03-2024 14-07) (3).txt")).size(), 202);
}

TEST(LogFile, ReadOnlyFileIsMadeWritableAndFailuresGiveFalse)
{
    QTemporaryDir dir;
    QString name = dir.path() + QStringLiteral("/ro.txt");
    test_logfile_cpp::writeBytes(name, 3);
    QFile::setPermissions(name, QFileDevice::ReadOwner);
    EXPECT_TRUE(WriteLogLine(name, QStringLiteral("appended"), 0, test_logfile_cpp::At));
    EXPECT_TRUE(test_logfile_cpp::readAll(name).endsWith("appended\r\n"));

    // A folder where the file should be: false, nothing raised.
    QDir(dir.path()).mkdir(QStringLiteral("isdir.txt"));
    EXPECT_FALSE(WriteLogLine(dir.path() + QStringLiteral("/isdir.txt"), QStringLiteral("x"), 10));
    // The current time is used without an explicit one.
    QString now = dir.path() + QStringLiteral("/now.log");
    EXPECT_TRUE(WriteLogLine(now, QStringLiteral("x"), 0));
    EXPECT_TRUE(test_logfile_cpp::readAll(now).startsWith("[" +
                                                          FormatDateTime(QStringLiteral("dd-mm-yyyy"), Now()).toLatin1()));
}

// An appender keeps its file open between lines; whatever happens to the
// file between them, each line lands where WriteLogLine puts it, and is in
// the file as soon as it is written.
TEST(LogFile, AnAppenderWritesWhatWriteLogLineWrites)
{
    using test_logfile_cpp::readAll;
    struct Case
    {
        const char *What;
        qint64 MaxSize;
        std::function<void(const QString &name)> Between;
    };
    const std::vector<Case> cases{
        {"nothing", 0, [](const QString &) {}},
        {"grown above the limit", 100, [](const QString &name) { test_logfile_cpp::writeBytes(name, 101); }},
        {"moved aside", 0, [](const QString &name) { QFile::rename(name, name + QStringLiteral(".old")); }},
        {"removed", 0, [](const QString &name) { QFile::remove(name); }},
        {"its folder removed", 0, [](const QString &name) { QDir(QFileInfo(name).absolutePath()).removeRecursively(); }},
        {"made read-only", 0, [](const QString &name) { QFile::setPermissions(name, QFileDevice::ReadOwner); }},
    };
    // The files of a folder with their contents.
    const auto files = [](const QString &folder) {
        QStringList out;
        for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
            out << fi.fileName() + QLatin1Char('=') + QString::fromLatin1(readAll(fi.filePath()));
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir one, other;
        const QString byLine = one.path() + QStringLiteral("/a/UpgradeLog.txt");
        const QString held = other.path() + QStringLiteral("/a/UpgradeLog.txt");
        TLogFileAppender appender;
        const QStringList texts{QStringLiteral("one"), QStringLiteral("  "), QStringLiteral("two"),
                                QStringLiteral("три")};
        for (const QString &text : texts) {
            EXPECT_EQ(appender.Write(held, text, c.MaxSize, test_logfile_cpp::At),
                      WriteLogLine(byLine, text, c.MaxSize, test_logfile_cpp::At));
            EXPECT_EQ(files(other.path() + QStringLiteral("/a")), files(one.path() + QStringLiteral("/a")));
            c.Between(held);
            c.Between(byLine);
        }
    }
    // A folder where the file should be: false, nothing raised; the next
    // name is written.
    QTemporaryDir dir;
    TLogFileAppender appender;
    QDir(dir.path()).mkdir(QStringLiteral("isdir.txt"));
    EXPECT_FALSE(appender.Write(dir.path() + QStringLiteral("/isdir.txt"), QStringLiteral("x"), 10));
    EXPECT_TRUE(appender.Write(dir.path() + QStringLiteral("/next.txt"), QStringLiteral("x"), 10, test_logfile_cpp::At));
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/next.txt")), QByteArray("[05-03-2024 14:07:09] x\r\n"));
}

// Each line of an appender carries its own time: a line of another time
// another stamp, a line without one the clock's local second.
TEST(LogFile, AnAppenderStampsEachLineWithItsTime)
{
    using test_logfile_cpp::readAll;
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/UpgradeLog.txt");
    TLogFileAppender appender;
    const TDateTime later = EncodeDateTime(2024, 3, 5, 14, 7, 10, 0);
    ASSERT_TRUE(appender.Write(name, QStringLiteral("one"), 0, test_logfile_cpp::At));
    ASSERT_TRUE(appender.Write(name, QStringLiteral("two"), 0, later));
    ASSERT_TRUE(appender.Write(name, QStringLiteral("three"), 0, test_logfile_cpp::At));
    const auto stamp = [](TDateTime t) {
        return QLatin1Char('[') + FormatDateTime(QStringLiteral("dd-mm-yyyy hh"), t) + QLatin1Char(':') +
               FormatDateTime(QStringLiteral("nn"), t) + QLatin1Char(':') + FormatDateTime(QStringLiteral("ss"), t) +
               QStringLiteral("] now");
    };
    const TDateTime before = Now();
    ASSERT_TRUE(appender.Write(name, QStringLiteral("now"), 0));
    const TDateTime after = Now();
    const QStringList lines = QString::fromLatin1(readAll(name)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("[05-03-2024 14:07:09] one"));
    EXPECT_EQ(lines[1], QStringLiteral("[05-03-2024 14:07:10] two"));
    EXPECT_EQ(lines[2], QStringLiteral("[05-03-2024 14:07:09] three"));
    // The clock may pass a second between the reads around the line.
    const QStringList seconds{stamp(before), stamp(after)};
    EXPECT_TRUE(seconds.contains(lines[3])) << lines[3].toStdString();
    EXPECT_EQ(lines[4], QString());
}

// Lines stamped by the clock look at the file's name once a second: the
// appender's own growth still moves the file aside at the line that finds
// it above the limit, and a file moved aside by another writer gives way to
// a new one by the next second.
TEST(LogFile, AClockStampedAppenderLooksAtTheNameOnceASecond)
{
    using test_logfile_cpp::readAll;
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/UpgradeLog.txt");
    TLogFileAppender appender;
    // "[dd-mm-yyyy hh:mm:ss] 0123456789\r\n" is 34 bytes: the third line
    // finds 68 above 40.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(appender.Write(name, QStringLiteral("0123456789"), 40));
    const QFileInfoList files = QDir(dir.path()).entryInfoList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(readAll(name).size(), 34);
    for (const QFileInfo &fi : files) {
        if (fi.filePath() != name) {
            EXPECT_EQ(fi.size(), 68) << fi.fileName().toStdString();
        }
    }

    ASSERT_TRUE(QFile::rename(name, dir.path() + QStringLiteral("/moved.txt")));
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    const QDeadlineTimer deadline(5000);
    while (QDateTime::currentSecsSinceEpoch() == second && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_TRUE(appender.Write(name, QStringLiteral("after"), 40));
    EXPECT_TRUE(readAll(name).endsWith("] after\r\n"));
    EXPECT_EQ(readAll(name).size(), 29);
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/moved.txt")).size(), 34);
}
