#pragma once
// The task tracker Crewdesk, a program outside the system, as the viewer
// reaches it: on the session bus, service "org.tessaron.Crewdesk", object
// "/Tracker", interface "org.tessaron.Crewdesk.Tracker":
//
//   UserFilesPath() -> s                 the logged-in user's files folder
//   QueryImportFileName(s) -> (s, i)     a proposed file name in; the name
//                                        to save to and 1 when to save
//   OpenTasks() -> a(ss)                 the user's open tasks: caption, folder
//
// Every call blocks the caller until the tracker answers; a failed call
// raises ECrewdeskError with the bus's message.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QString>

#include <functional>

class QDBusConnection;
#include <memory>

ORV_DECLARE_EXCEPTION(ECrewdeskError, Exception);

// One open task.
class ICrewdeskTask
{
public:
    virtual ~ICrewdeskTask() = default;
    virtual QString Caption() = 0;
    // The folder where the task's files belong.
    virtual QString Folder() = 0;
};

// The user's open tasks.
class ITaskList
{
public:
    virtual ~ITaskList() = default;
    virtual int Count() = 0;
    // The task at a 0-based index.
    virtual std::shared_ptr<ICrewdeskTask> Item(int Index) = 0;
};

class ICrewdesk
{
public:
    virtual ~ICrewdesk() = default;
    virtual QString UserFilesPath() = 0;
    // FileName in: the proposed name; out: the name to save to.  Result 1
    // means that the report is to be saved under it.
    virtual void QueryImportFileName(QString &FileName, qint32 &Result) = 0;
    virtual std::shared_ptr<ITaskList> OpenTasks() = 0;
};

// Reaches the tracker; raises ECrewdeskError when there is no session bus
// or the tracker is not running on it.
using TCrewdeskConnect = std::function<std::shared_ptr<ICrewdesk>()>;

// The tracker through the current connect routine (the session bus unless
// one was set).
std::shared_ptr<ICrewdesk> ConnectCrewdesk();
// Another way to reach the tracker (tests); an empty routine restores the
// session bus.
void SetCrewdeskConnect(const TCrewdeskConnect &Connect);

// The tracker on the session bus, or on another bus connection.
std::shared_ptr<ICrewdesk> ConnectCrewdeskOnSessionBus();
std::shared_ptr<ICrewdesk> ConnectCrewdeskOnBus(const QDBusConnection &Bus);

// The bus names.
QString CrewdeskService();
QString CrewdeskObjectPath();
QString CrewdeskInterface();

// A folder or file name the tracker gave may be used only when it is an
// absolute local path without ".." parts.
bool IsUsableTrackerPath(const QString &Path);
