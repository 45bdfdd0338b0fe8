/*
 * Window and process helpers: dispatching pending events without losing a quit request, fitting
 * rectangles to monitors, starting programs and opening files or URLs. The rectangle functions are
 * pure arithmetic on their arguments. Opening goes through one process-wide replaceable function;
 * while it is empty, both the direct and the threaded entry fall back to ShellExecuteDefault.
 * Failures are reported in two ways: RunProcessAndWait throws EOSError, while the opening
 * functions return a number.
 */
#include "orv_lib/common/app/windowhelpers.h"

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QThread>

namespace windowhelpers_cpp {

TShellExecuteFunc &shellExecuteFunc()
{
    static TShellExecuteFunc func;
    return func;
}

// Catches a quit request delivered while pending events are dispatched.
class QuitWatcher : public QObject
{
public:
    // Set when a quit event for the application object was swallowed; ProcessPendingMessages reads
    // it after dispatching.
    bool quitSeen = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
            quitSeen = true;
            // Returning true stops delivery, so the application does not act on the quit inside
            // this nested dispatch.
            return true;
        }
        return false;
    }
};

} // namespace windowhelpers_cpp

// Returns true when a quit request arrived during the dispatch, so that a caller's loop can stop.
// Without an application object it returns false.
bool ProcessPendingMessages(QObject *Window)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    windowhelpers_cpp::QuitWatcher watcher;
    app->installEventFilter(&watcher);
    if (Window)
        QCoreApplication::sendPostedEvents(Window, 0);
    else
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    app->removeEventFilter(&watcher);
    if (watcher.quitSeen) {
        // Posted again so that the main loop still ends.
        QCoreApplication::postEvent(app, new QEvent(QEvent::Quit));
        return true;
    }
    return false;
}

// Picks the monitor sharing the largest area with Rect, or -1 for an empty list. With monitors
// 1920 wide side by side, a rectangle at x 1800 and width 400 covers 120 columns of the first and
// 280 of the second, giving 1.
int GetMonitorIndexForRect(const QList<QRect> &Monitors, const QRect &Rect)
{
    if (Monitors.isEmpty())
        return -1;
    if (Monitors.size() == 1)
        return 0;
    int best = 0;
    qint64 bestArea = 0;
    for (int i = 0; i < Monitors.size(); ++i) {
        QRect r = Monitors[i].intersected(Rect);
        qint64 area = r.isEmpty() ? 0 : qint64(r.width()) * r.height();
        // The strict comparison keeps the earlier monitor on a tie, and index 0 when nothing
        // overlaps.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

// Only shrinks, keeping the top left corner; position is left to MoveRectInside, which can fit the
// rectangle fully only once it is no larger than the bounds.
void FitRectSize(const QRect &WorkArea, QRect &Rect)
{
    if (Rect.width() > WorkArea.width())
        Rect.setWidth(WorkArea.width());
    if (Rect.height() > WorkArea.height())
        Rect.setHeight(WorkArea.height());
}

void MoveRectInside(const QRect &Bounds, QRect &Rect)
{
    // Edges as the platform counts them: right = left + width.
    const int bRight = Bounds.x() + Bounds.width();
    // QRect::right() and bottom() are one less than these sums, so they would shift the result by
    // a pixel. For bounds 0 to 1920, a rectangle at 1800 of width 400 moves to 1520.
    const int bBottom = Bounds.y() + Bounds.height();
    if (Rect.x() < Bounds.x())
        Rect.moveLeft(Bounds.x());
    else if (Rect.x() + Rect.width() > bRight)
        Rect.moveLeft(bRight - Rect.width());
    if (Rect.y() < Bounds.y())
        Rect.moveTop(Bounds.y());
    else if (Rect.y() + Rect.height() > bBottom)
        Rect.moveTop(bBottom - Rect.height());
}

void RunProcessAndWait(const QString &CommandLine, bool Wait, int TimeoutMs)
{
    QStringList args = QProcess::splitCommand(CommandLine);
    if (args.isEmpty())
        throw EOSError(QStringLiteral("The system cannot find the file specified"), 2);
    QString program = args.takeFirst();
    if (!Wait) {
        if (!QProcess::startDetached(program, args))
            throw EOSError(QStringLiteral("Cannot start the process \"%1\"").arg(program), 2);
        return;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(program, args);
    if (!process.waitForStarted(-1))
        throw EOSError(QStringLiteral("Cannot start the process \"%1\": %2").arg(program, process.errorString()), 2);
    // Any negative timeout means waiting without limit. On expiry the process is killed, then
    // waited for so that it has ended before the QProcess object is destroyed.
    if (!process.waitForFinished(TimeoutMs < 0 ? -1 : TimeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
    }
}

// Follows the ShellExecute convention that values above 32 mean success: 33 for started, 31 for a
// failed start, 2 for a missing file.
quint32 ShellExecuteDefault(const QString &FileName, const QString &Parameters, const QString &Directory, int)
{
    QFileInfo fi(Directory.isEmpty() || QFileInfo(FileName).isAbsolute() ? FileName
                                                                          : Directory + QLatin1Char('/') + FileName);
    const bool isUrl = FileName.contains(QStringLiteral("://"));
    if (!isUrl && !fi.exists())
        return 2;
    bool started;
    // Parameters reach only an executable file; documents, folders and URLs are handed to xdg-open
    // without them.
    if (!isUrl && fi.isFile() && fi.isExecutable())
        started = QProcess::startDetached(fi.absoluteFilePath(), QProcess::splitCommand(Parameters), Directory);
    else
        started = QProcess::startDetached(QStringLiteral("xdg-open"),
                                          QStringList{isUrl ? FileName : fi.absoluteFilePath()}, Directory);
    return started ? 33 : 31;
}

void SetShellExecuteFunc(const TShellExecuteFunc &Func)
{
    windowhelpers_cpp::shellExecuteFunc() = Func;
}

quint32 ShellExecuteFile(const QString &FileName, const QString &Parameters, const QString &Directory, int ShowCommand)
{
    const TShellExecuteFunc &func = windowhelpers_cpp::shellExecuteFunc();
    return func ? func(FileName, Parameters, Directory, ShowCommand)
                : ShellExecuteDefault(FileName, Parameters, Directory, ShowCommand);
}

quint32 ShellExecuteInThread(const QString &FileName, const QString &Parameters, const QString &Directory,
                             int ShowCommand)
{
    TShellExecuteFunc func = windowhelpers_cpp::shellExecuteFunc();
    if (!func)
        func = ShellExecuteDefault;
    quint32 result = 0;
    // Capturing by reference is sound because the caller blocks in wait() until the thread ends,
    // which also makes result ready to read.
    QThread *thread = QThread::create([&] { result = func(FileName, Parameters, Directory, ShowCommand); });
    thread->start();
    thread->wait();
    delete thread;
    return result;
}

QString GetHtmlHelpExe()
{
    return QStringLiteral("hh.exe");
}
