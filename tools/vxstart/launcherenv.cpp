/*
 * Holds the launcher's process-wide state: its folders and three replaceable services for
 * identity, program start and command running. SetLauncherExe and SetServerFolder each fill their
 * own part of the folders and can be called in either order. Each service getter creates the
 * system default on first use unless a setter has put another object there before.
 * TProcessCommandRunner, the default runner, waits for its program with a time limit.
 */
#include "launcherenv.h"

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/identity.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

namespace launcherenv_cpp {

class TSystemIdentity : public ILauncherIdentity
{
public:
    QString LoginName() override { return orvwin::LoginName(); }
    QString LocalComputerName() override { return orvwin::LocalComputerName(); }
    QString ClientComputerName() override { return orvwin::ClientComputerName(); }
};

class TDetachedStarter : public IProgramStarter
{
public:
    // Arguments go over as a list, without a shell, so they need no quoting. Failure to start is
    // thrown; how the program ends later is not reported.
    void Start(const QString &program, const QStringList &arguments) override
    {
        if (program.isEmpty())
            throw EAssertionFailed(QStringLiteral("No program to start"));
        if (!QProcess::startDetached(program, arguments))
            throw EOSError(QStringLiteral("Cannot start %1").arg(program));
    }
};

struct TServices {
    std::shared_ptr<ILauncherIdentity> identity;
    std::shared_ptr<IProgramStarter> starter;
    std::shared_ptr<ICommandRunner> runner;
};

TServices &services()
{
    static TServices s;
    return s;
}

// An empty folder stays empty; adding the slash would turn it into the root folder.
QString withSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace launcherenv_cpp

TLauncherFolders &LauncherFolders()
{
    static TLauncherFolders f;
    return f;
}

void SetLauncherExe(const QString &exeFile)
{
    TLauncherFolders &f = LauncherFolders();
    const QFileInfo fi(exeFile);
    f.ExeFile = fi.absoluteFilePath();
    f.WorkFolder = launcherenv_cpp::withSlash(fi.absolutePath());
    f.ClientIni = FindNoCase(f.WorkFolder, QStringLiteral("VARNODEX.INI"));
}

void SetServerFolder(const QString &serverFolder)
{
    TLauncherFolders &f = LauncherFolders();
    f.ServerFolder = orvwin::LocalPath(serverFolder);
    // Without a server folder this stays empty instead of becoming a relative "UPGRADE/".
    // Otherwise the trailing slash lets callers append names directly.
    f.UpgradeFolder = f.ServerFolder.isEmpty()
        ? QString()
        : FindNoCase(launcherenv_cpp::withSlash(f.ServerFolder), QStringLiteral("UPGRADE")) + QLatin1Char('/');
}

QString FindNoCase(const QString &folder, const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return orvwin::ResolvePathCase(launcherenv_cpp::withSlash(folder) + n);
}

// The reference holds until SetLauncherIdentity replaces the object, so fetch it anew instead of
// keeping it.
ILauncherIdentity &LauncherIdentity()
{
    auto &s = launcherenv_cpp::services().identity;
    if (!s)
        s = std::make_shared<launcherenv_cpp::TSystemIdentity>();
    return *s;
}

IProgramStarter &ProgramStarter()
{
    auto &s = launcherenv_cpp::services().starter;
    if (!s)
        s = std::make_shared<launcherenv_cpp::TDetachedStarter>();
    return *s;
}

ICommandRunner &CommandRunner()
{
    auto &s = launcherenv_cpp::services().runner;
    if (!s)
        s = std::make_shared<TProcessCommandRunner>();
    return *s;
}

// A null pointer brings the system default back at the next LauncherIdentity call.
void SetLauncherIdentity(std::shared_ptr<ILauncherIdentity> identity)
{
    launcherenv_cpp::services().identity = std::move(identity);
}

void SetProgramStarter(std::shared_ptr<IProgramStarter> starter)
{
    launcherenv_cpp::services().starter = std::move(starter);
}

void SetCommandRunner(std::shared_ptr<ICommandRunner> runner)
{
    launcherenv_cpp::services().runner = std::move(runner);
}

TRunResult TProcessCommandRunner::Run(const QString &program, const QStringList &arguments, const QByteArray &input,
                                      const QString &folder, int timeoutMs, bool visible, int *exitCode)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    if (visible)
        p.setProcessChannelMode(QProcess::ForwardedChannels);
    else {
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
    }
    p.start();
    if (!p.waitForStarted(timeoutMs > 0 ? timeoutMs : 30000))
        return TRunResult::NotStarted;
    if (!input.isEmpty())
        p.write(input);
    // Signals end of input once the pending data is written; a program that reads to the end would
    // otherwise wait until the timeout.
    p.closeWriteChannel();
    int elapsed = 0;
    // Waits in slices of 100 ms so that the launcher's own events are still handled. A false
    // result can also mean that the process has already ended, hence the state test.
    while (!p.waitForFinished(100)) {
        if (p.state() == QProcess::NotRunning)
            break;
        QCoreApplication::processEvents();
        elapsed += 100;
        // Counts whole slices: with a timeout of 250 the process is killed after the third, at
        // 300. Time spent on starting is not included.
        if (elapsed > timeoutMs) {
            p.kill();
            p.waitForFinished(5000);
            return TRunResult::TimedOut;
        }
    }
    // Written only for a finished run, with -1 for a crash; the other results leave the caller's
    // variable untouched.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return TRunResult::Finished;
}
