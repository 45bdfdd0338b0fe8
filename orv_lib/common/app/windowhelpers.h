#pragma once
// Small helpers the windows of the framework share: dispatching pending
// events while long work runs, keeping a rectangle inside a work area,
// choosing the monitor of a rectangle, starting a process and waiting for
// it, and running a shell open on a worker thread.  The helpers that touch
// widgets live in the ui library (ui/windowredraw.h).

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <functional>

// Dispatches the pending events (of Window and its children when given,
// else of the whole thread) until none is left.  A quit request met on the
// way is left pending for the main loop, so it still ends.  Returns true
// when a quit is pending.
bool ProcessPendingMessages(QObject *Window = nullptr);

// Index of the monitor whose bounds have the largest intersection with
// Rect (the first wins a tie; 0 when none intersects or there is only one);
// -1 for an empty list.
int GetMonitorIndexForRect(const QList<QRect> &Monitors, const QRect &Rect);

// A rectangle wider (taller) than WorkArea gets its right (bottom) edge
// pulled in to the work area's width (height).
void FitRectSize(const QRect &WorkArea, QRect &Rect);
// Moves Rect (keeping its size) so that its left edge is not left of
// Bounds' left, else its right edge not right of Bounds' right; then the
// same vertically (top first, else bottom).
void MoveRectInside(const QRect &Bounds, QRect &Rect);

// Starts CommandLine (program and arguments, quoted as a shell would) as a
// new process inheriting no console.  With Wait, waits up to TimeoutMs
// (negative: no limit) and ends the process when the time runs out.  A
// process that cannot be started raises EOSError.
void RunProcessAndWait(const QString &CommandLine, bool Wait, int TimeoutMs);

// Opens FileName (a program is started with Parameters in Directory;
// another file or a URL goes to the desktop's opener).  Returns a value
// above 32 on success, else an error code (2 file not found, 31 no
// association), as the shell's execute does.
using TShellExecuteFunc =
    std::function<quint32(const QString &FileName, const QString &Parameters, const QString &Directory,
                          int ShowCommand)>;
// Replaces the shell-execute operation (the platform layer may register
// its own); an empty function brings the built-in one back.
void SetShellExecuteFunc(const TShellExecuteFunc &Func);
quint32 ShellExecuteDefault(const QString &FileName, const QString &Parameters, const QString &Directory,
                            int ShowCommand);
// Runs the shell-execute operation (the replaced one when set).
quint32 ShellExecuteFile(const QString &FileName, const QString &Parameters, const QString &Directory,
                         int ShowCommand);
// Runs the shell-execute operation on a worker thread and waits for it, so
// that a slow start does not run inside the caller's own event handling.
quint32 ShellExecuteInThread(const QString &FileName, const QString &Parameters, const QString &Directory,
                             int ShowCommand);

// The context-help viewer program.
QString GetHtmlHelpExe();
