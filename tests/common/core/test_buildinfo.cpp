// Build information and the window, rectangle and process helpers that
// need no widgets.
#include "orv_lib/common/app/windowhelpers.h"
#include "orv_lib/common/core/buildinfo.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

TEST(BuildInfo, VersionAndBuildTexts)
{
    TBuildInfo info;
    // The version text holds major and minor only, with the minor padded to two digits: 7 and 50
    // give 7.50, while 1 and 5 give 1.05. The release number 22 does not show in it.
    SetBuildVersion(info, 7, 50, 22, 123);
    EXPECT_EQ(info.Version, QStringLiteral("7.50"));
    // The build number is padded to four digits but a longer one is not cut.
    EXPECT_EQ(FormatBuildText(123), QStringLiteral("B0123"));
    EXPECT_EQ(FormatBuildText(45678), QStringLiteral("B45678"));
    SetBuildVersion(info, 1, 5, 0, 0);
    EXPECT_EQ(info.Version, QStringLiteral("1.05"));
}

TEST(BuildInfo, FileInfoTakesCompiledVersionAndTheFileDate)
{
    QTemporaryDir dir;
    QString name = dir.path() + QStringLiteral("/prog");
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Half an hour before midnight UTC, so a conversion to a local time zone further east would
    // give the 6th and fail the date check below.
    QDateTime when(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC);
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    TBuildInfo info;
    GetFileBuildInfo(name, info);
    quint32 ma, mi, re, bu;
    GetCompiledVersion(ma, mi, re, bu);
    // The file holds a single x, so the version numbers can only come from the running program.
    // Just the date is taken from the file itself.
    EXPECT_EQ(info.Major, ma);
    EXPECT_EQ(info.Build, bu);
    EXPECT_EQ(info.BuildText, FormatBuildText(bu));
    EXPECT_EQ(info.FileDate, QStringLiteral("05/03/24")); // UTC, as stored
    EXPECT_EQ(info.ProductName, CompiledProductName());

    EXPECT_THROW(GetFileBuildInfo(dir.path() + QStringLiteral("/missing"), info), EOSError);
    // info was filled by the call above. Emptying it before the failure means a caller who catches
    // the error sees no data of the previous file.
    EXPECT_TRUE(info.Version.isEmpty()); // cleared first

    GetBuildInfo(info);
    EXPECT_FALSE(info.FileDate.isEmpty());
}

TEST(WindowHelpers, MonitorForRect)
{
    const QList<QRect> two = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    // Overlap decides. At x 1800 the rectangle has 120 pixels of its width on the first screen and
    // 280 on the second; at 1700 it is 220 against 180; at 1820 it is 100 each.
    EXPECT_EQ(GetMonitorIndexForRect(two, QRect(1800, 100, 400, 300)), 1); // larger part on the second
    EXPECT_EQ(GetMonitorIndexForRect(two, QRect(1700, 100, 400, 300)), 0);
    EXPECT_EQ(GetMonitorIndexForRect(two, QRect(1820, 100, 200, 300)), 0); // a tie: the first
    EXPECT_EQ(GetMonitorIndexForRect(two, QRect(5000, 5000, 10, 10)), 0);  // none intersects
    EXPECT_EQ(GetMonitorIndexForRect({QRect(0, 0, 10, 10)}, QRect(50, 50, 5, 5)), 0);
    // Only an empty screen list gives -1, so a caller must check for it before using the result as
    // an index.
    EXPECT_EQ(GetMonitorIndexForRect({}, QRect(0, 0, 5, 5)), -1);
}

TEST(WindowHelpers, FitAndMoveRect)
{
    QRect r(100, 100, 3000, 500);
    FitRectSize(QRect(0, 0, 1920, 1040), r);
    // Only the size is cut. The left edge stays at 100, so the right edge still lies beyond the
    // bounds; moving is left to MoveRectInside.
    EXPECT_EQ(r, QRect(100, 100, 1920, 500));
    r = QRect(10, 20, 100, 2000);
    FitRectSize(QRect(0, 0, 1920, 1040), r);
    EXPECT_EQ(r, QRect(10, 20, 100, 1040));

    const QRect bounds(0, 0, 1000, 800);
    struct Case {
        // The first case is pushed to the near edges. The second ends at 1100 by 850, which is 100
        // and 50 too far, so it moves from 900, 750 to 800, 700. The wide one ends at 1300 and
        // moves left by 300. Sizes stay as they are.
        QRect in, out;
    } cases[] = {
        {QRect(-50, -20, 200, 100), QRect(0, 0, 200, 100)},
        {QRect(900, 750, 200, 100), QRect(800, 700, 200, 100)},
        {QRect(100, 100, 200, 100), QRect(100, 100, 200, 100)},
        // Wider than the bounds with its left edge inside: moved left until
        // its right edge meets the bounds' right edge.
        {QRect(100, 0, 1200, 100), QRect(-200, 0, 1200, 100)},
    };
    for (const auto &c : cases) {
        QRect rr = c.in;
        MoveRectInside(bounds, rr);
        EXPECT_EQ(rr, c.out);
    }
}

TEST(WindowHelpers, PendingEventsAndQuit)
{
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    QElapsedTimer t;
    t.start();
    // The zero timer fires only while events are processed. The time limit turns a helper that
    // handles no events into a failure instead of an endless loop.
    while (!fired && t.elapsed() < 2000)
        ProcessPendingMessages();
    EXPECT_TRUE(fired);

    // A quit request met on the way stays pending for the main loop.
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    EXPECT_TRUE(ProcessPendingMessages());
    EXPECT_TRUE(ProcessPendingMessages()); // still there for the next look
    // The Quit event is still queued, so it is removed here before later event processing in the
    // same program can meet it.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
}

TEST(WindowHelpers, RunProcessAndWait)
{
    QTemporaryDir dir;
    QString marker = dir.path() + QStringLiteral("/done");
    // The quotes keep the path together as one argument. The marker is checked right after the
    // call, so the call must have waited for touch to finish.
    RunProcessAndWait(QStringLiteral("touch \"%1\"").arg(marker), true, 10000);
    EXPECT_TRUE(QFile::exists(marker));
    // Ended when the time runs out.
    QElapsedTimer t;
    t.start();
    RunProcessAndWait(QStringLiteral("sleep 30"), true, 200);
    // The limit given is 200 ms. The loose bound of 10 seconds allows for a slow machine and is
    // still far below the 30 seconds the program would run.
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_THROW(RunProcessAndWait(QStringLiteral("/nonexistent/program"), true, 1000), EOSError);
    EXPECT_EQ(GetHtmlHelpExe(), QStringLiteral("hh.exe"));
}

TEST(WindowHelpers, ShellExecuteRunsOnAWorkerThread)
{
    Qt::HANDLE caller = QThread::currentThreadId();
    Qt::HANDLE worker = nullptr;
    QString seen;
    // The function runs on another thread but writes to locals of this test. They can be read
    // below because ShellExecuteInThread returns only with the function's result, 42. The function
    // must be reset before these locals go away.
    SetShellExecuteFunc([&](const QString &file, const QString &params, const QString &dir, int show) {
        worker = QThread::currentThreadId();
        seen = file + QLatin1Char('|') + params + QLatin1Char('|') + dir + QLatin1Char('|') + QString::number(show);
        return quint32(42);
    });
    EXPECT_EQ(ShellExecuteInThread(QStringLiteral("help.chm"), QStringLiteral("-x"), QStringLiteral("/tmp"), 1),
              42u);
    EXPECT_EQ(seen, QStringLiteral("help.chm|-x|/tmp|1"));
    EXPECT_NE(worker, caller);
    SetShellExecuteFunc(nullptr);
    // With no function set, the built-in one answers 2 for a missing file, the code that
    // ShellExecuteErrorMessage turns into its not-found text.
    EXPECT_EQ(ShellExecuteInThread(QStringLiteral("/nonexistent/file.chm"), QString(), QString(), 1), 2u);
}
