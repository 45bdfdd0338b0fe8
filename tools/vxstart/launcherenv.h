#pragma once
// What every part of the launcher shares: its folders and the platform
// services it calls (identity, program start, command runner), each an
// interface with the real implementation installed by default and a fake
// for tests.
//
// Folders are local paths ending with "/"; names read from the launcher's
// files are Windows paths and go through orvwin::LocalPath, and files are
// found ignoring letter case.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

struct TLauncherFolders {
    QString ExeFile;       // the launcher's own executable
    QString WorkFolder;    // its folder
    QString ClientIni;     // WorkFolder + VARNODEX.INI
    QString ServerFolder;  // the database folder as read from the client INI
    QString UpgradeFolder; // ServerFolder + UPGRADE/
    QString WindowsFolder;
};

TLauncherFolders &LauncherFolders();
// Sets ExeFile, WorkFolder and ClientIni from the launcher's executable.
void SetLauncherExe(const QString &exeFile);
// Sets ServerFolder (a Windows path from the client INI) and UpgradeFolder.
void SetServerFolder(const QString &serverFolder);

// folder + name, with every part of name found ignoring letter case (the
// name as given where nothing matches).  name may hold "\" or "/".
QString FindNoCase(const QString &folder, const QString &name);

class ILauncherIdentity
{
public:
    virtual ~ILauncherIdentity() = default;
    virtual QString LoginName() = 0;
    virtual QString LocalComputerName() = 0;
    virtual QString ClientComputerName() = 0;
};

class IProgramStarter
{
public:
    virtual ~IProgramStarter() = default;
    // Starts the program and does not wait; each argument stays one
    // argument.  Raises EOSError when it cannot be started.
    virtual void Start(const QString &program, const QStringList &arguments) = 0;
};

enum class TRunResult { Finished, NotStarted, TimedOut };

class ICommandRunner
{
public:
    virtual ~ICommandRunner() = default;
    // Runs the program with its arguments (no shell) in folder (the current
    // folder when empty), writes input to its standard input and waits,
    // processing events, up to timeoutMs; a program still running then is
    // killed.  exitCode, when given, receives the exit code of a program
    // that finished.
    virtual TRunResult Run(const QString &program, const QStringList &arguments, const QByteArray &input,
                           const QString &folder, int timeoutMs, bool visible, int *exitCode = nullptr) = 0;
};

ILauncherIdentity &LauncherIdentity();
IProgramStarter &ProgramStarter();
ICommandRunner &CommandRunner();
// Installs a service (null: the real one again).
void SetLauncherIdentity(std::shared_ptr<ILauncherIdentity> identity);
void SetProgramStarter(std::shared_ptr<IProgramStarter> starter);
void SetCommandRunner(std::shared_ptr<ICommandRunner> runner);

// The real runner, for use and tests.
class TProcessCommandRunner : public ICommandRunner
{
public:
    TRunResult Run(const QString &program, const QStringList &arguments, const QByteArray &input,
                   const QString &folder, int timeoutMs, bool visible, int *exitCode = nullptr) override;
};
