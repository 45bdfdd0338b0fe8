// The program Vxstart run as a user runs it, over work and upgrade folders
// built here, with a stub client that records its arguments; message boxes
// are answered with their default buttons (VXSTART_SILENT).
#include "orv_lib/platform/win/sharemode.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSysInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

namespace test_program_cpp {

// Builds a work folder with the real launcher and a server folder with an upgrade share, all below
// one temporary folder. A test fills the share, calls run(), then judges the files, the log, the
// text on standard error and the arguments the stub client wrote down.
class Vxstart : public ::testing::Test {
public:
    QTemporaryDir tmp;
    QString work, srv, upgrade;

    void SetUp() override
    {
        work = tmp.filePath("work") + '/';
        srv = tmp.filePath("srv") + '/';
        upgrade = srv + "Upgrade/";
        QDir().mkpath(work);
        QDir().mkpath(upgrade);
        // The launcher is copied because it works on the folder it lies in; run() starts this
        // copy.
        ASSERT_TRUE(QFile::copy(VXSTART_PROGRAM, work + "vxstart"));
        write(work + "Varnodex.ini", "[Database]\r\nServer=C:\\srv\r\n[Start]\r\nIsLogBroker=1\r\n");
        // Maps drive C: to the temporary folder, so Server=C:\srv in the configuration above leads
        // to the srv folder built here. The service commands are replaced by /bin/true, which does
        // nothing and succeeds.
        write(tmp.filePath("machine.ini"), "[Paths]\nC:=" + tmp.path().toUtf8() +
                                               "\n[CacheService]\nStop=/bin/true stop\nStart=/bin/true start\n");
        client(upgrade + "VARNODEX.EXE");
    }

    // Creates missing parent folders and replaces old contents. A failed open ends this helper but
    // not the calling test, which goes on with the failure recorded.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A missing file and an empty one both give an empty result, so tests that care about the
    // difference ask QFileInfo::exists.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A stub client: writes its arguments, one a line, beside itself.
    void client(const QString &path, const QByteArray &tag = "client")
    {
        // The redirection surrounds the whole loop, so the file is created even when there are no
        // arguments. That is how clientArgs() tells a start without arguments from no start. The
        // tag line makes one stub's contents differ from another's.
        write(path, "#!/bin/sh\n# " + tag + "\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args-$(basename \"$0\").txt\"\n");
        // A file written by write() is not executable, so the execute bits are added for the
        // script to be started.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    }
    // Runs the launcher in folder (default: the work folder); its log.
    QString run(const QStringList &args = {}, const QString &folder = QString())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With this setting the texts of the message boxes are found on standard error, where the
        // tests look for them through lastStderr.
        env.insert("VXSTART_SILENT", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORV_MACHINE_SETTINGS", tmp.filePath("machine.ini"));
        p.setProcessEnvironment(env);
        // The working directory is deliberately not the launcher's folder, so the launcher has to
        // find its files by its own location.
        p.setWorkingDirectory(tmp.path());
        p.start((folder.isEmpty() ? work : folder) + "vxstart", args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        lastStderr = QString::fromLocal8Bit(p.readAllStandardError());
        return logText(folder.isEmpty() ? work : folder);
    }
    // The launcher's log in folder.
    static QString logText(const QString &folder)
    {
        // Joins every matching log in the folder, whichever run wrote it. A test that judges one
        // run among several calls removeLogs() first.
        QString text;
        for (const QString &n : QDir(folder).entryList({"broker*.log"}, QDir::Files))
            text += QString::fromLatin1(read(folder + n));
        return text;
    }
    static void removeLogs(const QString &folder)
    {
        for (const QString &n : QDir(folder).entryList({"broker*.log"}, QDir::Files))
            QFile::remove(folder + n);
    }
    // The arguments the stub client received (waits for the detached start).
    QStringList clientArgs(const QString &exe = "VARNODEX.EXE")
    {
        const QString file = work + "args-" + exe + ".txt";
        QElapsedTimer t;
        t.start();
        // The client is started detached and may outlive the launcher, so its file is polled for
        // up to five seconds.
        while (!QFileInfo::exists(file) && t.elapsed() < 5000)
            QThread::msleep(20);
        // The shell creates the file before the loop has written to it; the short pause lets the
        // lines arrive.
        QThread::msleep(50);
        if (!QFileInfo::exists(file))
            return {"<not started>"};
        const QString text = QString::fromUtf8(read(file));
        // Splitting an empty text would give a list with one empty string, so a start without
        // arguments is returned as an empty list explicitly.
        return text.isEmpty() ? QStringList() : text.trimmed().split('\n');
    }
    QString lastStderr;
};

TEST_F(Vxstart, PlainConfigurationCopiesChangedFilesAndStartsTheClient)
{
    // The part before "=" selects files on the share and the part after it names the target
    // folder. The share has "reports" in lower case, so the match must ignore case.
    write(upgrade + "UpgradeFileList.cfg", "Reports\\*.fr3=Reports\r\n");
    write(upgrade + "reports/A.fr3", "report");
    write(upgrade + "ru.lng", "lang");
    write(upgrade + "other.txt", "not copied");
    QFile::setPermissions(upgrade + "VARNODEX.EXE", QFileDevice::Permissions(0x7777)); // world-writable on the share
    run({"/x", "a b"});
    EXPECT_EQ(clientArgs(), (QStringList{"/x", "a b"}));
    EXPECT_EQ(read(work + "Reports/A.fr3"), "report");
    // The list does not name ru.lng, yet it is copied; other.txt is not named either and stays
    // behind.
    EXPECT_EQ(read(work + "ru.lng"), "lang");
    EXPECT_FALSE(QFileInfo::exists(work + "other.txt"));
    EXPECT_TRUE(QFileInfo(work + "VARNODEX.EXE").isExecutable());
    // The copy must drop the write permission for group and others that the source was given
    // above.
    EXPECT_FALSE(QFile::permissions(work + "VARNODEX.EXE") & (QFile::WriteGroup | QFile::WriteOther));
    // The three files are A.fr3, ru.lng and VARNODEX.EXE.
    EXPECT_TRUE(lastStderr.contains(QString::fromUtf8("Корректировка файлов завершена. Обновлено 3 файлов.")))
        << lastStderr.toStdString();

    // Nothing changed: nothing is copied, no message, the client starts.
    QFile::remove(work + "args-VARNODEX.EXE.txt");
    // The first run's message would otherwise still be in the log and spoil the check for
    // "MessageDlg".
    removeLogs(work);
    const QString log = run();
    EXPECT_TRUE(log.contains("tryCopy=0: Reports\\A.fr3=Reports\\\r")) << log.toStdString();
    EXPECT_FALSE(log.contains("MessageDlg"));
    // An empty list means started without arguments; a client that did not start would give "<not
    // started>".
    EXPECT_EQ(clientArgs(), QStringList{});
}

TEST_F(Vxstart, SectionedConfigurationWithItemsLockedTargetAndFailingCommand)
{
    // Tool copies onto a file that is locked, Cmd fails in its first action, and Out aims above
    // the work folder. One run thus shows that a failed item does not hold up the others.
    write(upgrade + "UpgradeFileList.cfg",
          "[SimpleUpgrades]\r\nReports\\*.fr3\r\n[Items]\r\nTool=tools\\tool.dll\r\nCmd=tools\\x.dat\r\nOut=tools\\tool.dll\r\n"
          "[Tool]\r\nDestPath=Lib\r\n1=copy\r\n[Cmd]\r\n1=/bin/sh;-c \"exit 3\" %Cmd%\r\n2=copy\r\n[Out]\r\nDestPath=..\\..\r\n1=copy\r\n");
    write(upgrade + "Reports/a.fr3", "report");
    write(upgrade + "tools/tool.dll", "new tool build");
    write(upgrade + "tools/x.dat", "data");
    write(work + "Lib/tool.dll", "old tool");
    orvwin::TShareFile lock;
    // Held open against writing during the run, so the launcher cannot simply overwrite the old
    // file.
    ASSERT_EQ(lock.OpenReadDenyWrite(work + "Lib/tool.dll"), orvwin::TOpenResult::Ok);
    const QString log = run();
    lock.Close();
    // The mask has no "=", so the report lands in the work folder itself and not in a Reports
    // subfolder.
    EXPECT_EQ(read(work + "a.fr3"), "report");
    EXPECT_EQ(read(work + "Lib/tool.dll"), "new tool build");
    // The locked file was moved aside under a new name, which left its own name free for the new
    // build.
    EXPECT_EQ(read(work + "Lib/tool_old1.dll"), "old tool");
    // Exit code 3 from action 1 ends the item, so its copy in action 2 is not reached.
    EXPECT_FALSE(QFileInfo::exists(work + "x.dat"));
    // %Cmd% stands for the item's full target path. Cmd has no DestPath, so that is x.dat directly
    // in the work folder, named although the file was not copied yet.
    EXPECT_TRUE(lastStderr.contains("Cmd: /bin/sh;-c \"exit 3\" " + work + "x.dat\r\n")) << lastStderr.toStdString();
    EXPECT_TRUE(lastStderr.contains("Out: ..\\..\r\n")) << lastStderr.toStdString();
    EXPECT_TRUE(log.contains("MessageDlg Yes/No ")) << log.toStdString();
    EXPECT_EQ(clientArgs(), QStringList{}); // Yes is the default answer

    // The next run removes the old copy.
    run();
    EXPECT_FALSE(QFileInfo::exists(work + "Lib/tool_old1.dll"));
}

TEST_F(Vxstart, GroupFileChosenByHostName)
{
    // The host name is upper-cased and padded with blanks, and the file on the share is "lab.CFG"
    // for the section "Lab.cfg", so neither case nor blanks may matter.
    write(upgrade + "UpgradeGroups.ini", "[Other.cfg]\r\nnobody\r\n[Lab.cfg]\r\n  " + QSysInfo::machineHostName().toUpper().toUtf8() + "  \r\n");
    write(upgrade + "lab.CFG", "special.txt=\r\n");
    write(upgrade + "UpgradeFileList.cfg", "plain.txt=\r\n");
    write(upgrade + "special.txt", "s");
    write(upgrade + "plain.txt", "p");
    run();
    EXPECT_TRUE(QFileInfo::exists(work + "special.txt"));
    // Once a group applies, its file takes the place of UpgradeFileList.cfg; the two are not
    // merged.
    EXPECT_FALSE(QFileInfo::exists(work + "plain.txt"));
}

TEST_F(Vxstart, DeleteListRefusesWholeFolderAndOutsideMasks)
{
    // Of these masks only "Temp\*.tmp" may delete anything. It comes after the refused ones, so a
    // refusal must not end the reading of the list.
    write(upgrade + "DeleteFileList.cfg", "*.*\r\n * \r\n**\r\n?*\r\n*.**\r\nsub\\..\\*.*\r\nTemp\\*.tmp\r\n"
                                          "..\\outside\\*.txt\r\nlinked\\*.txt\r\n");
    // The target does not exist yet. The link dangles until outside/o.txt is written below, before
    // the launcher runs.
    QFile::link(tmp.filePath("outside"), work + "linked");
    write(work + "keep.dat", "k");
    write(work + "Temp/a.tmp", "t");
    write(work + "Temp/b.txt", "t");
    write(tmp.filePath("outside/o.txt"), "o");
    run();
    EXPECT_TRUE(QFileInfo::exists(work + "keep.dat"));
    EXPECT_TRUE(QFileInfo::exists(work + "vxstart"));
    EXPECT_FALSE(QFileInfo::exists(work + "Temp/a.tmp"));
    EXPECT_TRUE(QFileInfo::exists(work + "Temp/b.txt"));
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("outside/o.txt")));
}

TEST_F(Vxstart, DefaultVersionAloneIsCopiedAndStarted)
{
    write(upgrade + "VARNODEX_USERS.INI", "[DEFAULT_VERSION]\r\nVERSION=7.50\r\n");
    // Version 7.50 gives the name VARNODEX_7.50.EXE, taken from the ForBrocker folder of the
    // share.
    client(upgrade + "ForBrocker/VARNODEX_7.50.EXE", "7.50");
    // The section chosen (ROOM12) names no version: the default holds.
    run({"/GET_VERSION=KEY", "ROOM12"});
    // The tag proves that this is the versioned client, since the stub made in SetUp() is tagged
    // "client".
    EXPECT_TRUE(read(work + "VARNODEX_7.50.EXE").contains("# 7.50"));
    EXPECT_EQ(clientArgs("VARNODEX_7.50.EXE"), (QStringList{"/GET_VERSION=KEY", "ROOM12"}));
}

TEST_F(Vxstart, NewLauncherIsCopiedAfterTheRunningOneIsRenamed)
{
    // Bytes appended to the program make it differ from the running launcher and still leave it
    // able to run, which the second run below depends on.
    QByteArray newer = read(work + "vxstart");
    newer += "new";
    write(upgrade + "VXSTART", newer);
    QFile::setPermissions(upgrade + "VXSTART", QFile::permissions(work + "vxstart"));
    const QString log = run();
    EXPECT_TRUE(log.contains("SelfRename")) << log.toStdString();
    // A running program's file is renamed first, so the new one can take its name. The old copy
    // stays until the next start removes it.
    EXPECT_TRUE(QFileInfo::exists(work + "old_vxstart"));
    EXPECT_EQ(read(work + "vxstart"), newer);
    EXPECT_TRUE(QFileInfo(work + "vxstart").isExecutable());
    run();
    EXPECT_FALSE(QFileInfo::exists(work + "old_vxstart"));
}

TEST_F(Vxstart, StartFromAnUpgradeFolderIsRefused)
{
    const QString inUpgrade = tmp.filePath("x/upgrade/");
    QDir().mkpath(inUpgrade);
    QFile::copy(work + "vxstart", inUpgrade + "vxstart");
    run({}, inUpgrade);
    EXPECT_TRUE(lastStderr.contains(QString::fromUtf8("Приложение запрещено запускать из каталога UPGRADE")));
    // The refusal comes before any configuration file is created in the folder.
    EXPECT_FALSE(QFileInfo::exists(inUpgrade + "VARNODEX.INI"));

    // Deeper below an UPGRADE folder the launcher runs.
    const QString deeper = inUpgrade + "y/";
    QDir().mkpath(deeper);
    QFile::copy(work + "vxstart", deeper + "vxstart");
    write(deeper + "VARNODEX.INI", "[Database]\r\nServer=C:\\srv\r\n");
    run({"/deep"}, deeper);
    // Only the launcher's own folder is judged, here "y". The client arriving beside it shows that
    // the run went through.
    EXPECT_TRUE(QFileInfo::exists(deeper + "VARNODEX.EXE"));
}

TEST_F(Vxstart, MissingClientAsksAgainAtMostThreeTimes)
{
    QFile::remove(upgrade + "VARNODEX.EXE");
    const QString log = run();
    // The default answer Yes means another try, so without the limit the silent run would not end.
    // Three questions are asked, then the launcher gives up.
    EXPECT_EQ(log.count("MessageDlg Yes/No\r\n"), 3) << log.toStdString();
    EXPECT_TRUE(lastStderr.contains(QString::fromUtf8("В процессе копирования VARNODEX.EXE произошла ошибка.")));
    EXPECT_TRUE(log.contains("VARNODEX.EXE is still missing after three runs"));
}

TEST_F(Vxstart, FailedCopiesAreReportedEvenWhenNothingWasUpdated)
{
    client(work + "VARNODEX.EXE");
    // The client in the work folder gets the same contents and time as the one on the share, so it
    // is not due for an update and the locked library is the one copy tried.
    QFile(work + "VARNODEX.EXE").setFileTime(QFileInfo(upgrade + "VARNODEX.EXE").lastModified(), QFileDevice::FileModificationTime);
    write(upgrade + "varnodex.dll", "new build");
    write(work + "varnodex.dll", "old");
    orvwin::TShareFile lock;
    ASSERT_EQ(lock.OpenReadDenyWrite(work + "varnodex.dll"), orvwin::TOpenResult::Ok);
    const QString log = run();
    EXPECT_TRUE(lastStderr.contains(QString::fromUtf8("Невозможно обновить следующие файлы:\r\nvarnodex.dll\r\n")))
        << lastStderr.toStdString() << log.toStdString();
    // The library keeps its old contents when the copy fails and is reported by name.
    EXPECT_EQ(read(work + "varnodex.dll"), "old");
}

} // namespace test_program_cpp
