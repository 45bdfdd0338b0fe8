// The build's task list and the release rows of a database.
#include "tools/vx_setup/support/releasetasks.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "tools/vx_setup/support/dsutils.h"
#include "tools/vx_setup/support/setupvalues.h"

#include <QtCore/QFile>

#include <algorithm>

// The list lives in this static library: registered on first use, outside
// any namespace as the resource compiler asks.
static void initReleaseTaskResources()
{
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(releasetasks);
        done = true;
    }
}

namespace releasetasks_cpp {

TTaskListHolder *&instance()
{
    static TTaskListHolder *holder = nullptr;
    return holder;
}

// Counts METATABLE's rows of a table.
bool metatableLists(TDBAccess *Access, const QString &table)
{
    QVariant count;
    QuerySingleValueWithParams(QStringLiteral("select count(*) as cnt from METATABLE where TABLE_NAME = :TABLE_NAME"),
                               {QStringLiteral("TABLE_NAME"), table}, count, Access);
    return VariantToIntOrZero(count) == 1;
}

// Adds Items to the sorted List as one Add each would, in the order given
// (the first of equal texts stays): in the list's order first, so that each
// lands at the end instead of moving the rows behind it.
void addInOrder(TStringList &List, QStringList Items)
{
    const auto less = [&List](const QString &a, const QString &b) { return List.CompareStrings(a, b) < 0; };
    // The rows of MD_TASKLIST come in the order they went in, which is the
    // list's.
    if (!std::is_sorted(Items.cbegin(), Items.cend(), less))
        std::stable_sort(Items.begin(), Items.end(), less);
    for (const QString &item : std::as_const(Items))
        List.Add(item);
}

} // namespace releasetasks_cpp

TTaskListHolder::TTaskListHolder()
{
    if (releasetasks_cpp::instance())
        throw Exception(QStringLiteral("TaskListHolder already created"));
    TaskList.SetCaseSensitive(false);
    TaskList.SetDuplicates(dupIgnore);
    TaskList.SetSorted(true);
    releasetasks_cpp::instance() = this;
}

TTaskListHolder::~TTaskListHolder()
{
    if (releasetasks_cpp::instance() == this)
        releasetasks_cpp::instance() = nullptr;
}

void TTaskListHolder::Add(const QString &TaskNum)
{
    TaskList.Add(TaskNum);
}

void TTaskListHolder::FillTasks()
{
    initReleaseTaskResources();
    QFile f(QStringLiteral(":/vx_setup/release/tasklist.txt"));
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Resource tasklist.txt not found"));
    const QStringList lines = Cp1251::decode(f.readAll()).split(QLatin1Char('\n'));
    QStringList numbers;
    numbers.reserve(lines.size());
    for (const QString &line : lines) {
        const QString number = line.trimmed();
        if (!number.isEmpty())
            numbers << number;
    }
    TaskList.BeginUpdate();
    releasetasks_cpp::addInOrder(TaskList, numbers);
    TaskList.EndUpdate();
}

TTaskListHolder *GetTaskListHolder()
{
    static std::unique_ptr<TTaskListHolder> owned;
    if (!releasetasks_cpp::instance()) {
        owned = std::make_unique<TTaskListHolder>();
        owned->FillTasks();
    }
    return releasetasks_cpp::instance();
}

std::unique_ptr<TQStringList> ReadRegisteredTasks(TDBAccess *Access)
{
    auto list = std::make_unique<TQStringList>();
    list->SetSorted(true);
    QVariant count;
    QuerySingleValue(QStringLiteral("select count(*) as cnt from METATABLE where TABLE_NAME = 'MD_TASKLIST'"), Access,
                     count);
    if (VariantToIntOrZero(count) == 1) {
        QString text;
        QueryColumnAsCommaText(QStringLiteral("select TASKNUM from MD_TASKLIST"), QStringLiteral("TASKNUM"), {},
                               Access, text);
        TStringList read;
        read.SetCommaText(text);
        releasetasks_cpp::addInOrder(*list, read.ToStringList());
    }
    return list;
}

void RegisterReleaseTasks(TDBAccess *Access, const TTaskEvent &OnTask)
{
    const std::unique_ptr<TQStringList> registered = ReadRegisteredTasks(Access);
    const QString release = GetProgramRelease();
    const TQStringList &tasks = GetTaskListHolder()->TaskList;
    QStringList added;
    Access->InTransaction([&] {
        QVariant value;
        QuerySingleValueWithParams(QStringLiteral("select MD_RELEASE_LOG_ID from MD_RELEASE_LOG\r\n"
                                                  "where RELEASE_CODE = :RELEASE_CODE and DBVERSION = :DBVERSION"),
                                   {QStringLiteral("RELEASE_CODE"), release, QStringLiteral("DBVERSION"),
                                    ReleaseDatabaseVersion},
                                   value, Access);
        int logId = VariantToIntOrZero(value);
        if (logId == 0) {
            logId = Access->GetID(QStringLiteral("MD_RELEASE_LOG"));
            ExecSQLWithParams(QStringLiteral("insert into MD_RELEASE_LOG (MD_RELEASE_LOG_ID, RELEASE_CODE, DBVERSION, "
                                             "UPGRADE_DATE)\r\n"
                                             "values (:ID,              :RELEASE_CODE, :DBVERSION, getDate())"),
                              {QStringLiteral("ID"), logId, QStringLiteral("RELEASE_CODE"), release,
                               QStringLiteral("DBVERSION"), ReleaseDatabaseVersion},
                              Access);
        }
        // The new numbers go in as rows of a few statements, each row with
        // its own key from the pool, in the list's order.  Both lists are
        // sorted by the same comparison: one walk through both finds the
        // numbers the database does not list.
        int next = 0;
        QStringList rows;
        const auto flush = [&] {
            if (rows.isEmpty())
                return;
            Access->ExecSQL(QStringLiteral("insert into MD_TASKLIST (MD_TASKLIST_ID, MD_RELEASE_LOG_ID, TASKNUM)\r\n") +
                            rows.join(QStringLiteral(" union all\r\n")));
            rows.clear();
        };
        for (int i = 0; i < tasks.Count(); ++i) {
            const QString number = tasks.Strings(i);
            int order = -1;
            while (next < registered->Count() &&
                   (order = tasks.CompareStrings(registered->Strings(next), number)) < 0)
                ++next;
            if (next < registered->Count() && order == 0)
                continue;
            const int id = Access->GetID(QStringLiteral("MD_TASKLIST"));
            rows << QStringLiteral("select %1, %2, %3").arg(QString::number(id), QString::number(logId), SqlStr(number));
            added << number;
            if (rows.size() == 200)
                flush();
        }
        flush();
        ExecSQLWithParams(QStringLiteral("update MD_VERSION set VERSION = :VERSION where MODULE = 'Release'"),
                          {QStringLiteral("VERSION"), release}, Access);
    });
    // Told only what the database now holds.
    if (OnTask)
        for (const QString &number : added)
            OnTask(number);
}

bool RecordReleaseAfterRun(TDBAccess *Access, const TTaskEvent &OnTask,
                           const std::function<void(const QString &Line)> &Log)
{
    if (!releasetasks_cpp::metatableLists(Access, QStringLiteral("MD_RELEASE_LOG"))) {
        if (Log)
            Log(QStringLiteral("Release bookkeeping passed over: the database has no table MD_RELEASE_LOG yet."));
        return false;
    }
    RegisterReleaseTasks(Access, OnTask);
    return true;
}
