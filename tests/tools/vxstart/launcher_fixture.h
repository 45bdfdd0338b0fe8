/*
 * Gives each launcher test its own disk layout and swaps the launcher's contacts with the outside
 * for recording fakes. SetUp empties the temporary folder, writes the settings files and only then
 * hands the fakes and paths to the launcher's global setters; TearDown clears most of those
 * settings again. A test arranges files and fake results, calls launcher code, then reads what the
 * fakes recorded. Both steps can be repeated inside one test, which table-driven tests use to
 * start each case afresh.
 */
#pragma once
// A launcher installation in a temporary folder: work folder work/ with the
// launcher, database folder srv/ with UPGRADE/, machine-wide settings, and
// fakes for the identity, the program start and the command runner.
#include "tools/vxstart/launcherenv.h"

#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace launcherfixture {

// The three names differ from one another, so a test can tell which one the launcher used. The
// login also shows up in the log's file name, broker_anna.log.
struct TFakeIdentity : ILauncherIdentity {
    QString login = QStringLiteral("anna"), local = QStringLiteral("termsrv01"), client = QStringLiteral("ROOM12-PC");
    QString LoginName() override { return login; }
    QString LocalComputerName() override { return local; }
    QString ClientComputerName() override { return client; }
};

// Starts nothing: each request becomes one list, the program first and its arguments after it.
struct TFakeStarter : IProgramStarter {
    QList<QStringList> started;
    void Start(const QString &program, const QStringList &arguments) override
    {
        started << (QStringList{program} + arguments);
    }
};

struct TFakeRunner : ICommandRunner {
    struct TCall {
        QString program;
        QStringList arguments;
        QByteArray input;
        int timeoutMs;
    };
    QList<TCall> calls;
    // The result for a call whose program or arguments contain the key.
    QMap<QString, TRunResult> results;
    // Keys are matched like those of results, but if several match, the last one in key order
    // wins, whereas results returns its first match.
    QMap<QString, int> exitCodes;
    // Every call is recorded before its outcome is looked up, so failed and timed-out calls are in
    // the list too. Without a matching key a call finishes with exit code 0.
    TRunResult Run(const QString &program, const QStringList &arguments, const QByteArray &input,
                   const QString &, int timeoutMs, bool, int *exitCode) override
    {
        calls.append({program, arguments, input, timeoutMs});
        // The program keeps its full path here, so a key such as "/bin/true stop" can span program
        // and argument.
        const QString all = (QStringList{program} + arguments).join(QLatin1Char(' '));
        if (exitCode)
            *exitCode = 0;
        for (auto it = exitCodes.cbegin(); it != exitCodes.cend(); ++it)
            if (all.contains(it.key()) && exitCode)
                *exitCode = it.value();
        for (auto it = results.cbegin(); it != results.cend(); ++it)
            if (all.contains(it.key()))
                return it.value();
        return TRunResult::Finished;
    }
    // Only the program is cut to its file name; paths among the arguments stay whole.
    QStringList lines() const
    {
        QStringList r;
        for (const TCall &c : calls)
            r << (QStringList{QFileInfo(c.program).fileName()} + c.arguments).join(QLatin1Char(' '));
        return r;
    }
};

class LauncherTest : public ::testing::Test {
public:
    QTemporaryDir tmp;
    QString work, srv, upgrade;
    std::shared_ptr<TFakeIdentity> identity = std::make_shared<TFakeIdentity>();
    std::shared_ptr<TFakeStarter> starter = std::make_shared<TFakeStarter>();
    std::shared_ptr<TFakeRunner> runner = std::make_shared<TFakeRunner>();

    void SetUp() override
    {
        identity = std::make_shared<TFakeIdentity>();
        starter = std::make_shared<TFakeStarter>();
        runner = std::make_shared<TFakeRunner>();
        // A temporary folder that could not be made has an empty path, and
        // emptying it would empty the working folder.
        ASSERT_TRUE(tmp.isValid()) << qPrintable(tmp.errorString());
        // SetUp may run again within one test, so files left by an earlier case must go first.
        QDir(tmp.path()).removeRecursively();
        QDir().mkpath(tmp.path());
        work = tmp.filePath("work") + '/';
        srv = tmp.filePath("srv") + '/';
        upgrade = srv + "UPGRADE/";
        QDir().mkpath(work);
        QDir().mkpath(upgrade);
        orvwin::SetMachineSettingsFile(tmp.filePath("machine.ini"));
        // Maps drive C: to the temporary folder, so that the server folder C:\srv set below is the
        // srv folder made here.
        writeText(tmp.filePath("machine.ini"), "[Paths]\nC:=" + tmp.path() + "\n");
        SetLauncherIdentity(identity);
        SetProgramStarter(starter);
        SetCommandRunner(runner);
        SetLauncherExe(work + "vxstart");
        SetServerFolder("C:\\srv");
        TParamStrUtil::SetParams({"vxstart"});
    }
    void TearDown() override
    {
        SetLauncherIdentity(nullptr);
        SetProgramStarter(nullptr);
        SetCommandRunner(nullptr);
        TParamStrUtil::SetParams({});
        orvwin::SetMachineSettingsFile(QString());
    }

    // A failed assertion leaves only this function; the calling test goes on. Missing parent
    // folders are made and old content is replaced.
    static void writeText(const QString &path, const QString &text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    // A file that cannot be opened reads as empty, the same as an empty file.
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void clientIni(const QString &text)
    {
        writeText(work + "VARNODEX.INI", text);
        SetLauncherExe(work + "vxstart");
    }
};

} // namespace launcherfixture
