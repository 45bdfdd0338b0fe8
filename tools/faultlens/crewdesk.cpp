/*
 * Talks to the task tracker over D-Bus and turns its replies into ordinary objects.
 * ConnectCrewdesk() uses a replacement routine if one was set and the session bus otherwise; both
 * bus routes end in ConnectCrewdeskOnBus(), which checks that the tracker is present before it
 * hands out a client. The client's requests go through one blocking call() that turns bus errors
 * into ECrewdeskError, and a reply's types are checked before its values are used. Paths from the
 * tracker are not checked on the way, so callers pass them to IsUsableTrackerPath() themselves.
 */
#include "crewdesk.h"

#include <QtCore/QDir>
#include <QtCore/QList>
#include <QtCore/QRegularExpression>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>

namespace crewdesk_cpp {

// The routine lives in a local static, built on first use. It is returned by reference so that
// SetCrewdeskConnect() can assign to it.
TCrewdeskConnect &connectRoutine()
{
    static TCrewdeskConnect routine;
    return routine;
}

// Holds the values as they were when OpenTasks() read them; asking for them makes no bus call.
class TBusTask : public ICrewdeskTask
{
public:
    TBusTask(const QString &Caption, const QString &Folder) : caption_(Caption), folder_(Folder) {}
    QString Caption() override { return caption_; }
    QString Folder() override { return folder_; }

private:
    QString caption_, folder_;
};

class TBusTaskList : public ITaskList
{
public:
    QList<std::shared_ptr<ICrewdeskTask>> Tasks;
    int Count() override { return int(Tasks.size()); }
    // The shared pointer keeps a task alive after the list itself is gone.
    std::shared_ptr<ICrewdeskTask> Item(int Index) override
    {
        if (Index < 0 || Index >= Tasks.size())
            throw ECrewdeskError(QStringLiteral("Task index out of bounds (%1)").arg(Index));
        return Tasks.at(Index);
    }
};

class TBusCrewdesk : public ICrewdesk
{
public:
    explicit TBusCrewdesk(const QDBusConnection &Bus) : bus_(Bus) {}

    QString UserFilesPath() override
    {
        const QDBusMessage reply = call(QStringLiteral("UserFilesPath"), {});
        if (reply.arguments().size() != 1 || reply.arguments().at(0).userType() != QMetaType::QString)
            badReply(QStringLiteral("UserFilesPath"));
        return reply.arguments().at(0).toString();
    }

    void QueryImportFileName(QString &FileName, qint32 &Result) override
    {
        const QDBusMessage reply = call(QStringLiteral("QueryImportFileName"), {FileName});
        const QList<QVariant> a = reply.arguments();
        // The name goes in as the sole argument and comes back as the first of two. The check
        // precedes the assignments, so the caller's variables stay untouched when the reply is
        // rejected.
        if (a.size() != 2 || a.at(0).userType() != QMetaType::QString || a.at(1).userType() != QMetaType::Int)
            badReply(QStringLiteral("QueryImportFileName"));
        FileName = a.at(0).toString();
        Result = a.at(1).toInt();
    }

    std::shared_ptr<ITaskList> OpenTasks() override
    {
        const QDBusMessage reply = call(QStringLiteral("OpenTasks"), {});
        // Qt has no ready type for an array of structures and delivers it still packed as a
        // QDBusArgument.
        if (reply.arguments().size() != 1 || !reply.arguments().at(0).canConvert<QDBusArgument>())
            badReply(QStringLiteral("OpenTasks"));
        const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
        // The signature is compared before unpacking, because the loop below relies on exactly two
        // strings per structure. An empty array has the same signature and gives an empty list.
        if (arg.currentSignature() != QLatin1String("a(ss)"))
            badReply(QStringLiteral("OpenTasks"));
        auto list = std::make_shared<TBusTaskList>();
        arg.beginArray();
        while (!arg.atEnd()) {
            QString caption, folder;
            arg.beginStructure();
            arg >> caption >> folder;
            arg.endStructure();
            list->Tasks.append(std::make_shared<TBusTask>(caption, folder));
        }
        arg.endArray();
        return list;
    }

private:
    QDBusMessage call(const QString &Method, const QList<QVariant> &Args)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(CrewdeskService(), CrewdeskObjectPath(), CrewdeskInterface(),
                                                        Method);
        m.setArguments(Args);
        // QDBus::Block waits without running the event loop, so the calling thread handles no
        // events until the answer or a timeout.
        const QDBusMessage reply = bus_.call(m, QDBus::Block);
        if (reply.type() != QDBusMessage::ReplyMessage)
            throw ECrewdeskError(QStringLiteral("Crewdesk.%1: %2").arg(Method, reply.errorMessage()));
        return reply;
    }
    [[noreturn]] static void badReply(const QString &Method)
    {
        throw ECrewdeskError(QStringLiteral("Crewdesk.%1: unexpected reply").arg(Method));
    }

    QDBusConnection bus_;
};

} // namespace crewdesk_cpp

QString CrewdeskService() { return QStringLiteral("org.tessaron.Crewdesk"); }
QString CrewdeskObjectPath() { return QStringLiteral("/Tracker"); }
QString CrewdeskInterface() { return QStringLiteral("org.tessaron.Crewdesk.Tracker"); }

std::shared_ptr<ICrewdesk> ConnectCrewdeskOnSessionBus()
{
    // sessionBus() returns an object even when there is no bus; the check for that is in
    // ConnectCrewdeskOnBus().
    return ConnectCrewdeskOnBus(QDBusConnection::sessionBus());
}

std::shared_ptr<ICrewdesk> ConnectCrewdeskOnBus(const QDBusConnection &Bus)
{
    const QDBusConnection &bus = Bus;
    if (!bus.isConnected())
        throw ECrewdeskError(QStringLiteral("Crewdesk cannot be reached: no session bus (%1)")
                                 .arg(bus.lastError().message()));
    const QDBusConnectionInterface *iface = bus.interface();
    // Asks whether the name has an owner now, which does not start the tracker. If the query
    // itself fails, value() is false and the tracker counts as not running.
    if (!iface || !iface->isServiceRegistered(CrewdeskService()).value())
        throw ECrewdeskError(QStringLiteral("Crewdesk cannot be reached: %1 is not running on the session bus")
                                 .arg(CrewdeskService()));
    return std::make_shared<crewdesk_cpp::TBusCrewdesk>(bus);
}

std::shared_ptr<ICrewdesk> ConnectCrewdesk()
{
    const TCrewdeskConnect &routine = crewdesk_cpp::connectRoutine();
    // An empty std::function tests false, which is how setting an empty routine brings the session
    // bus back.
    return routine ? routine() : ConnectCrewdeskOnSessionBus();
}

void SetCrewdeskConnect(const TCrewdeskConnect &Connect) { crewdesk_cpp::connectRoutine() = Connect; }

bool IsUsableTrackerPath(const QString &Path)
{
    // A zero character would end the path early in system calls, so the path opened would not be
    // the one checked.
    if (Path.isEmpty() || !QDir::isAbsolutePath(Path) || Path.contains(QChar(0)))
        return false;
    // Splits at both kinds of slash on every platform, so "/a\..\b" is refused on Linux too. Whole
    // parts are compared: "/a/..b" passes.
    const QStringList parts = Path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    return !parts.contains(QStringLiteral(".."));
}
