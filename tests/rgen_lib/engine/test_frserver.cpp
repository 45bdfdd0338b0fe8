/*
 * Checks how a report server works through its queue of print tasks when it previews, prints and
 * exports them, with a fake engine in place of a real one. The fixture installs process-wide hooks
 * for the engine, the preview window and the report events; the last two write into fixture
 * members. The tests write small report files, queue tasks over them, run a server call and
 * compare the recorded tabs, engine calls, events and queue length. SetUp clears what an earlier
 * test may have left in the shared lists, and TearDown takes the hooks out again.
 */
#include "orv_lib/rgen_lib/engine/frserver.h"

#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/events/reportevents.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_frserver_cpp {

// Decodes a literal as UTF-8, which the Cyrillic messages below need; Latin-1 decoding would turn
// every byte into a character of its own.
QString u(const char *text) { return QString::fromUtf8(text); }

// A preview window that records its tabs.
struct TRecordedPreview
{
    bool modal = false;
    QStringList tabs;
    int shown = 0;
    int created = 0;
};

// The server gets the host through a unique_ptr, so the test keeps no handle on it. The host
// therefore writes into a record that belongs to the fixture and outlives it.
class TRecordingHost : public IReportPreviewHost
{
public:
    explicit TRecordingHost(TRecordedPreview &r) : r_(r) {}
    void AddReportTab(std::shared_ptr<IReportEngine> engine, const TReportContext &context) override
    {
        // The page count is read when the tab is added, so the entry describes the document as
        // prepared: caption A with two pages gives "A:2".
        r_.tabs << QStringLiteral("%1:%2").arg(context.Caption, QString::number(engine->PageCount()));
    }
    void ShowPreview() override { ++r_.shown; }

private:
    TRecordedPreview &r_;
};

class FastReportServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These lists belong to the fake's class, not to an instance, so entries of an earlier
        // test would otherwise turn up in this one's comparisons.
        TFakeReportEngine::Calls().clear();
        TFakeReportEngine::FailOn().clear();
        TFakeReportEngine::OnPrepare() = nullptr;
        // The factory builds a new fake on every call. Tests have no pointer to it and steer and
        // observe it through its static functions.
        RegisterReportEngine([] { return std::make_unique<TFakeReportEngine>(); });
        SetReportPreviewFactory([this](bool modal) {
            preview.modal = modal;
            ++preview.created;
            return std::make_unique<TRecordingHost>(preview);
        });
        SetReportEventHook([this](int kind, const QString &name, const QString &text) {
            events << QStringLiteral("%1 %2 %3").arg(QString::number(kind), name, text);
        });
        // Without a default connection, a task that brings none of its own fails with
        // EFRConnection, as the failure test shows.
        server.SetDefaultConnection(&connection);
        server.PrinterName = QStringLiteral("Office");
    }
    void TearDown() override
    {
        RegisterReportEngine(nullptr);
        // The preview and event hooks capture this fixture, so they must be gone before it is
        // destroyed, or a later call would go through a dangling pointer.
        SetReportPreviewFactory(nullptr);
        SetReportEventHook(nullptr);
        TFakeReportEngine::OnPrepare() = nullptr;
        EmptyReportResult() = false;
    }
    // Writes a report file whose single line sets the page count, so report("a.fr3", 2) leads to
    // the tab "A:2". The file closes when f goes out of scope, which flushes the text before the
    // server reads it.
    QString report(const QString &name, int pages)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("pages=%1\n").arg(pages).toUtf8());
        return path;
    }
    // Queues a task and returns it, so that a test can set more fields before the run. A run
    // empties the queue, so tests queue new tasks for the next one instead of reusing the pointer.
    TPrintTask *task(const QString &file, const QString &caption, const QString &reportName = {})
    {
        TPrintTask *t = server.Tasks.AddTask();
        t->Context.ReportFile = file;
        t->Context.Caption = caption;
        t->Context.ReportName = reportName;
        return t;
    }

    QTemporaryDir dir;
    // An empty object will do, since the tests only pass its address. It is declared before the
    // server and so destroyed after it, which keeps the server's pointer valid.
    TObject connection;
    TFastReportServer server;
    TRecordedPreview preview;
    QStringList events;
};

// Runs the same two files in four ways: without a file set, joined by a set, kept apart by a set,
// and taken over by a workflow.
TEST_F(FastReportServer, PreviewGivesOneTabPerTaskOrOneDocument)
{
    task(report(QStringLiteral("a.fr3"), 2), QStringLiteral("A"))->Context.Variables = {{"X", 1}, {"Y", 2}};
    task(report(QStringLiteral("b.fr3"), 3), QStringLiteral("B"));
    server.PreviewTasks(false);
    EXPECT_FALSE(preview.modal);
    EXPECT_EQ(preview.tabs, (QStringList{"A:2", "B:3"}));
    EXPECT_EQ(preview.shown, 1);
    EXPECT_EQ(server.Tasks.Count(), 0);
    // Only the first task's steps are compared. Its two variables appear as "variables 2" and must
    // be passed after loading and before preparing.
    EXPECT_EQ(TFakeReportEngine::Calls().mid(0, 4),
              (QStringList{"clear", "load a.fr3", "variables 2", "prepare"}));

    // A file set of two files: one document, the pages appended.
    task(dir.filePath(QStringLiteral("a.fr3")), QStringLiteral("A"));
    task(dir.filePath(QStringLiteral("b.fr3")), QStringLiteral("B"));
    // The set lists bare file names while the tasks hold full paths, so the two have to be matched
    // without the folder.
    TReportFileSet set{{QStringLiteral("a.fr3"), QStringLiteral("b.fr3")}, false};
    preview = {};
    TFakeReportEngine::Calls().clear();
    server.PreviewTasks(true, &set);
    EXPECT_TRUE(preview.modal);
    // The joined document keeps the caption of the first task and has 2 + 3 = 5 pages.
    EXPECT_EQ(preview.tabs, QStringList{"A:5"});
    EXPECT_TRUE(TFakeReportEngine::Calls().contains(QStringLiteral("prepare append")));

    // Asking for separate documents gives two tabs again.
    task(dir.filePath(QStringLiteral("a.fr3")), QStringLiteral("A"));
    task(dir.filePath(QStringLiteral("b.fr3")), QStringLiteral("B"));
    set.SeparateDocuments = true;
    preview = {};
    server.PreviewTasks(true, &set);
    EXPECT_EQ(preview.tabs, (QStringList{"A:2", "B:3"}));

    // A host workflow that takes the first prepared report over ends the
    // preview at once: nothing shown, the queue emptied.
    struct TTakeOver : TReportWorkflow
    {
        bool HandlePreparedReport(IReportEngine *) override { return true; }
    } takeOver;
    SetReportWorkflow(&takeOver);
    task(dir.filePath(QStringLiteral("a.fr3")), QStringLiteral("A"));
    task(dir.filePath(QStringLiteral("b.fr3")), QStringLiteral("B"));
    preview = {};
    server.PreviewTasks(false);
    // takeOver is a local object and TearDown does not reset the workflow, so it has to be
    // unregistered here.
    SetReportWorkflow(nullptr);
    EXPECT_TRUE(preview.tabs.isEmpty());
    EXPECT_EQ(preview.shown, 0);
    EXPECT_EQ(server.Tasks.Count(), 0);
}

TEST_F(FastReportServer, EmptyResultShowsAndPrintsNothing)
{
    // The callback runs inside prepare, so the flag is raised anew for each report that gets
    // prepared.
    TFakeReportEngine::OnPrepare() = [](TFakeReportEngine &) { EmptyReportResult() = true; };
    task(report(QStringLiteral("a.fr3"), 2), QStringLiteral("A"), QStringLiteral("rep"));
    server.PreviewTasks(false);
    EXPECT_TRUE(preview.tabs.isEmpty());
    EXPECT_EQ(preview.shown, 0);

    task(dir.filePath(QStringLiteral("a.fr3")), QStringLiteral("A"), QStringLiteral("rep"));
    task(dir.filePath(QStringLiteral("a.fr3")), QStringLiteral("A"), QStringLiteral("rep"));
    server.PrintTasks();
    // The calls are joined so that contains looks for a substring; on the list itself it would
    // match only a whole entry, and "print Office x3" would slip through.
    EXPECT_FALSE(TFakeReportEngine::Calls().join(QLatin1Char('|')).contains(QLatin1String("print")));
    // The tasks do have a report name, so the missing event comes from the empty result and not
    // from a missing name.
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(server.Tasks.Count(), 0);
}

TEST_F(FastReportServer, PrintNotifiesOncePerReportName)
{
    const QString a = report(QStringLiteral("a.fr3"), 1);
    for (const char *name : {"sales", "sales", "stock"})
        task(a, QStringLiteral("A"), QLatin1String(name))->Copies = 3;
    server.PrintTasks();
    // Sharing a name does not merge the print jobs: three tasks give three jobs of three copies,
    // and only the notification is made once per name.
    EXPECT_EQ(TFakeReportEngine::Calls().filter(QStringLiteral("print")),
              (QStringList{"print Office x3", "print Office x3", "print Office x3"}));
    EXPECT_EQ(events, (QStringList{"1 sales Office", "1 stock Office"}));
}

TEST_F(FastReportServer, FailuresCarryTheirTextsAndEmptyTheQueue)
{
    const QString a = report(QStringLiteral("a.fr3"), 1);
    // The tail holds the caption of the failing task and its file name without the folder, while
    // the load error itself quotes the full path.
    const QString tail = u("\r\nОтчет:Sales (a.fr3)");
    struct Case
    {
        const char *failOn;
        QString expected;
    };
    // The last case brings no error text of its own, so the general sentence fills the place of
    // the reason and appears twice.
    const Case cases[] = {
        {"load", u("Не удалось загрузить макет отчёта. Ошибка: Cannot read the report file ") + a + tail},
        {"setup", u("Произошла ошибка в момент применения контекста отчета. Ошибка: no parameter") + tail},
        {"prepare", u("Произошла ошибка при подготовке отчёта. Ошибка: Data set not found") + tail},
        {"prepare-false",
         u("Произошла ошибка при подготовке отчёта. Ошибка: Произошла ошибка при подготовке отчёта.") + tail},
    };
    for (const Case &c : cases) {
        TPrintTask *t = task(a, QStringLiteral("Sales"));
        // This second task makes the zero count below meaningful: tasks still waiting are dropped
        // too, not just the one that failed.
        task(a, QStringLiteral("Second"));
        // The setup failure is raised by the task's own callback, so it is planted in the task and
        // not in the fake's list.
        if (QLatin1String(c.failOn) == QLatin1String("setup"))
            t->Context.OnSetup = [](IReportEngine *) { throw Exception(QStringLiteral("no parameter")); };
        else
            TFakeReportEngine::FailOn() << QLatin1String(c.failOn);
        try {
            server.PreviewTasks(false);
            ADD_FAILURE() << c.failOn << ": no failure";
        } catch (const EFastReport &e) {
            EXPECT_EQ(e.Message(), c.expected) << c.failOn;
        }
        EXPECT_EQ(server.Tasks.Count(), 0) << c.failOn;
        EXPECT_TRUE(preview.tabs.isEmpty());
    }

    // An abort in the setup passes unchanged.
    task(a, QStringLiteral("Sales"))->Context.OnSetup = [](IReportEngine *) { Abort(); };
    EXPECT_THROW(server.PrintTasks(), EAbort);
    EXPECT_EQ(server.Tasks.Count(), 0);

    // No connection at all: only tasks that bring their own run.
    server.SetDefaultConnection(nullptr);
    task(a, QStringLiteral("Sales"));
    try {
        server.PrintTasks();
        ADD_FAILURE() << "no connection error";
    } catch (const EFRConnection &e) {
        EXPECT_EQ(e.Message(), u("Не удалось установить соединение. Не задана строка подключения."));
    }
    EXPECT_EQ(server.Tasks.Count(), 0);
    TObject own;
    task(a, QStringLiteral("Sales"), QStringLiteral("own"))->Connection = &own;
    EXPECT_NO_THROW(server.PrintTasks());
    // The event proves that the task was really printed; the absence of an exception alone would
    // not.
    EXPECT_EQ(events.last(), QStringLiteral("1 own Office"));

    // Without an engine every task fails naming its report file.
    RegisterReportEngine(nullptr);
    // The connection is put back so that the missing engine is the only cause left for a failure.
    server.SetDefaultConnection(&connection);
    task(a, QStringLiteral("Sales"));
    try {
        server.PrintTasks();
        ADD_FAILURE() << "no engine error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("report engine not available")));
        EXPECT_TRUE(e.Message().contains(a));
    }
    EXPECT_EQ(server.Tasks.Count(), 0);
}

TEST_F(FastReportServer, LanguageFileFallsBackToEnglish)
{
    // ASSERT_TRUE leaves the enclosing function on failure. Here that is only the lambda, so the
    // test itself would go on.
    const auto touch = [&](const char *name) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    EXPECT_TRUE(ReportLanguageFile(dir.path(), 2).isEmpty());
    touch("FR_English.frc");
    EXPECT_EQ(QFileInfo(ReportLanguageFile(dir.path(), 2)).fileName(), QStringLiteral("FR_English.frc"));
    EXPECT_EQ(QFileInfo(ReportLanguageFile(dir.path(), 0)).fileName(), QStringLiteral("FR_English.frc"));
    touch("FR_Russian.frc");
    // Language 2 takes the Russian file once it exists. Before that it falls back to English, and
    // with neither file the result is empty.
    EXPECT_EQ(QFileInfo(ReportLanguageFile(dir.path(), 2)).fileName(), QStringLiteral("FR_Russian.frc"));
    EXPECT_EQ(QFileInfo(ReportLanguageFile(dir.path(), 1)).fileName(), QStringLiteral("FR_English.frc"));
}

TEST_F(FastReportServer, ExcelExportIsFittedToOnePageWide)
{
    const QString a = report(QStringLiteral("a.fr3"), 3);
    const QString xls = dir.filePath(QStringLiteral("out.xls"));
    TPrintTask *t = task(a, QStringLiteral("A"), QStringLiteral("sales"));
    t->Context.ExportFileName = xls;
    t->Context.ApplyExcelPageSettings = true;
    server.ExportTasksToExcel();
    EXPECT_EQ(events, QStringList{QStringLiteral("2 sales ") + xls});
    EXPECT_EQ(server.Tasks.Count(), 0);

    TF1BookNew book;
    book.Read(xls);
    book.SetSheet(1);
    EXPECT_TRUE(book.PrintSetup().FitToPage);
    EXPECT_EQ(book.PrintSetup().FitWidth, 1);
    // One page wide with a height of 0 means that Excel limits the width only and lets the rows
    // run over as many pages as they need.
    EXPECT_EQ(book.PrintSetup().FitHeight, 0);
    EXPECT_EQ(book.TextAt(1, 1), QStringLiteral("a"));
    // Row 1 holds "a" and the pages follow, so page n is in row n + 1 and page 3 in row 4.
    EXPECT_EQ(book.TextAt(4, 1), QStringLiteral("page 3"));

    // An independent reader finds the cells unchanged.
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import xlrd")});
    // A missing interpreter, a timeout and a failed import all end in a skip. The checks above
    // have already run by then.
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3-xlrd is not installed";
    QProcess p;
    // With -c, sys.argv[0] is "-c" itself, so the workbook path arrives as sys.argv[1]. The script
    // prints the first column joined by bars.
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import sys, xlrd\n"
                                    "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                    "print('|'.join(str(s.cell_value(r, 0)) for r in range(s.nrows)))\n"),
                     xls});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("a|page 1|page 2|page 3"));
}

} // namespace test_frserver_cpp
