#pragma once
// Stand-ins for the task tracker in the viewer's tests: an in-process fake
// of its interface, and an object that answers as the tracker on a bus.

#include "tools/faultlens/crewdesk.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QStringList>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMetaType>

#include <memory>

namespace fakecrewdesk_h {

class TFakeTask : public ICrewdeskTask
{
public:
    TFakeTask(const QString &Caption, const QString &Folder) : caption_(Caption), folder_(Folder) {}
    QString Caption() override { return caption_; }
    QString Folder() override { return folder_; }

private:
    QString caption_, folder_;
};

class TFakeTaskList : public ITaskList
{
public:
    QList<std::shared_ptr<ICrewdeskTask>> Tasks;
    int Count() override { return int(Tasks.size()); }
    std::shared_ptr<ICrewdeskTask> Item(int Index) override { return Tasks.at(Index); }
};

} // namespace fakecrewdesk_h

// The tracker as the tests want it; records what it was asked.
class TFakeCrewdesk : public ICrewdesk
{
public:
    QString FilesPath;
    QString ImportName;
    qint32 ImportResult = 1;
    QList<QPair<QString, QString>> Tasks; // caption, folder
    QStringList Proposed;                 // names passed to QueryImportFileName

    QString UserFilesPath() override { return FilesPath; }
    void QueryImportFileName(QString &FileName, qint32 &Result) override
    {
        Proposed.append(FileName);
        FileName = ImportName;
        Result = ImportResult;
    }
    std::shared_ptr<ITaskList> OpenTasks() override
    {
        auto list = std::make_shared<fakecrewdesk_h::TFakeTaskList>();
        for (const auto &t : Tasks)
            list->Tasks.append(std::make_shared<fakecrewdesk_h::TFakeTask>(t.first, t.second));
        return list;
    }
};

// One task as it travels on the bus: (ss).
struct TBusTaskItem {
    QString Caption;
    QString Folder;
};
Q_DECLARE_METATYPE(TBusTaskItem)

inline QDBusArgument &operator<<(QDBusArgument &Arg, const TBusTaskItem &Item)
{
    Arg.beginStructure();
    Arg << Item.Caption << Item.Folder;
    Arg.endStructure();
    return Arg;
}

inline const QDBusArgument &operator>>(const QDBusArgument &Arg, TBusTaskItem &Item)
{
    Arg.beginStructure();
    Arg >> Item.Caption >> Item.Folder;
    Arg.endStructure();
    return Arg;
}

// The tracker's object on a bus (registered at "/Tracker").
class TBusTrackerObject : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tessaron.Crewdesk.Tracker")
public:
    explicit TBusTrackerObject(QObject *Parent = nullptr) : QObject(Parent)
    {
        qDBusRegisterMetaType<TBusTaskItem>();
        qDBusRegisterMetaType<QList<TBusTaskItem>>();
    }

public Q_SLOTS:
    QString UserFilesPath() { return QStringLiteral("/home/user/Files"); }
    QString QueryImportFileName(const QString &FileName, int &Result)
    {
        Result = 1;
        return QStringLiteral("/srv/import/") + FileName.section(QLatin1Char('/'), -1);
    }
    QList<TBusTaskItem> OpenTasks()
    {
        return {{QString::fromUtf8("Задача 1"), QStringLiteral("/srv/tasks/1")},
                {QStringLiteral("Second"), QStringLiteral("/srv/tasks/2")}};
    }
};
