#pragma once
// The kernel's links to the system: the server time of an access, file,
// folder and process routines, and the key state.

#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TStrings;
class TDBAccess;

// ----------------------------------------------------------- server time

// The access object's server time, through the function the access layer
// registers; without an access object EDBKernelError
// "KrnGetServerDateTime: Not Assigned DBAccess.".
using TServerNowFunc = std::function<TDateTime(TDBAccess *access)>;
void SetServerNowFunc(const TServerNowFunc &fn);
TDateTime KrnGetServerDateTime(TDBAccess *access);
TDateTime KrnServerNow(TDBAccess *access);
TDateTime KrnServerToday(TDBAccess *access);

// ------------------------------------------------- files and processes

QString KrnIncludeTrailingBackslash(const QString &path);
void KrnCopyFile(const QString &source, const QString &target);
void KrnCopyFolder(const QString &source, const QString &target);
int DeleteFilesByBaseName(const QString &fileName);
int CopyFilesByBaseName(const QString &sourceFolder, const QString &targetFolder, const QString &baseName,
                        const QString &exceptExtension, const QString &newBaseName);
// Runs the command line (program and arguments, split as a shell would,
// never through a shell) in folder; its output lines go to output when
// given.  The exit code.
int KrnRunCommand(const QString &commandLine, TStrings *output, const QString &folder);
// The same with "NAME=value" entries added to the environment the process
// inherits.
int KrnRunCommand(const QString &commandLine, TStrings *output, const QString &folder,
                  const QStringList &environment);
// A UNC name, or a name whose drive's folder lies on a network file system.
bool IsNetworkPath(const QString &fileName);

// ------------------------------------------------------------- key state

// Whether a key (virtual-key code) is down now, as the window layer's key
// tracker tells; false until one is registered.
using TKeyDownQuery = std::function<bool(int virtualKey)>;
void SetKeyDownQuery(const TKeyDownQuery &fn);
bool IsKeyDown(int virtualKey);
constexpr int VK_SHIFT = 0x10;
constexpr int VK_ESCAPE = 0x1B;
