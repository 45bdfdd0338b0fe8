#pragma once
// Choice of the client version per user, workplace or computer
// (VARNODEX_USERS.INI), the launcher's command line and the start of the
// client (or of UPGRADE.EXE).

#include <QtCore/QString>
#include <QtCore/QStringList>

QString GetLoginName();
QString GetLocalComputerName();
QString GetClientComputerName();

// The launcher's arguments (parameters 1 .. ParamCount).
QStringList LauncherArguments();

// The section of VARNODEX_USERS.INI that names the version; an empty login
// or computer is filled in.
QString GetVersionSectionName(QString login, QString computer);

// The client version chosen for the user: that of the section (empty
// when the section names none), else the default version of DEFAULT_VERSION.
// The start and the versioned mask both take it, so that the executable
// started is the one copied.
struct TClientVersion {
    QString Section, Version, Default;
};
TClientVersion GetClientVersion(const QString &login, const QString &computer);

struct TVersionedExe {
    QString ExeToStart;
    QString ExtraSwitch;
    bool LoadCacheService = true;
};
TVersionedExe GetFileNameWithVersion(const QString &exeName);

// Adds "ForBrocker\VARNODEX_<version>.*" when GetClientVersion gives one
// (the default version included).
void AddVersionedClientMask(QStringList &maskList);

// Starts exeName (or its versioned replacement) with the launcher's
// arguments, each one argument; with /SKIP_START writes start.sh in the
// current folder instead.
void StartProgram(const QString &exeName);

// A text quoted for the POSIX shell where it needs it.
QString ShellQuote(const QString &text);
