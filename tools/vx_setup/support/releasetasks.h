#pragma once
// The release bookkeeping: the numbers of the tasks whose changes this
// build contains, and the record in the database of which release upgraded
// it (MD_RELEASE_LOG), which tasks it has received (MD_TASKLIST) and the
// release text of the "Release" row of MD_VERSION.

#include "orv_lib/common/lists/lists.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class TDBAccess;

// The highest step number of the module DATABASE that this build carries;
// a release row stands for the pair (release text, this number).
inline constexpr int ReleaseDatabaseVersion = 751325;

// The build's task list: one per process, sorted, letter case ignored,
// every number once.
class TTaskListHolder
{
public:
    // Raises "TaskListHolder already created" when one exists.
    TTaskListHolder();
    ~TTaskListHolder();
    TTaskListHolder(const TTaskListHolder &) = delete;
    TTaskListHolder &operator=(const TTaskListHolder &) = delete;

    TQStringList TaskList;
    // A number already listed is ignored.
    void Add(const QString &TaskNum);
    // Adds the build's numbers (the program's resource "tasklist.txt", one
    // number a line, in the order they were added).
    void FillTasks();
};

// The holder, made and filled on the first call; freed at the end of the
// process.
TTaskListHolder *GetTaskListHolder();

// The TASKNUM values of MD_TASKLIST, sorted; empty when METATABLE does not
// list MD_TASKLIST.
std::unique_ptr<TQStringList> ReadRegisteredTasks(TDBAccess *Access);

using TTaskEvent = std::function<void(const QString &TaskNum)>;

// One run's bookkeeping, in one transaction: the release row (made once
// per release), a MD_TASKLIST row for every number of the build the
// database does not list yet, and the release text in the "Release" row of
// MD_VERSION (never inserted).  OnTask hears each added number after the
// commit.  A failure rolls everything back and passes on.
void RegisterReleaseTasks(TDBAccess *Access, const TTaskEvent &OnTask);

// What the setup form calls after every run: RegisterReleaseTasks when the
// database has the release tables (METATABLE lists MD_RELEASE_LOG), else
// one log line and nothing more.  True when the bookkeeping ran.
bool RecordReleaseAfterRun(TDBAccess *Access, const TTaskEvent &OnTask,
                           const std::function<void(const QString &Line)> &Log);
