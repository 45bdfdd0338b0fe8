/*
 * Keeps one wait cursor for the process, with a nesting depth in Count and a flag for whether this
 * object pushed the hourglass. Instance creates the object and registers its clean-up at exit; the
 * destructor, Stop and Reset all give the cursor back through Restore.
 */
#include "orv_lib/common/ui/sys/orvwincursor.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include <cstdlib>

namespace orvwincursor_cpp {
const void *instance = nullptr; // nullptr, a TOrvWinCursor or the destroyed marker
bool exitHookSet = false;

void finalizeAtExit() { TOrvWinCursor::FinalizeInstance(); }
} // namespace orvwincursor_cpp

IOrvWinCursor *TOrvWinCursor::Instance()
{
    namespace local = orvwincursor_cpp;
    CheckNotDestroyed(local::instance, QStringLiteral("TOrvWinCursor.Instance was destroyed"));
    if (!local::instance) {
        local::instance = new TOrvWinCursor;
        if (!local::exitHookSet) {
            local::exitHookSet = true;
            std::atexit(local::finalizeAtExit);
        }
    }
    return static_cast<TOrvWinCursor *>(const_cast<void *>(local::instance));
}

void TOrvWinCursor::FinalizeInstance()
{
    namespace local = orvwincursor_cpp;
    // The marker is not an object and must not be deleted, so a second call does nothing more.
    if (local::instance && local::instance != OrvDestroyedMarker())
        delete static_cast<TOrvWinCursor *>(const_cast<void *>(local::instance));
    local::instance = OrvDestroyedMarker();
}

TOrvWinCursor::TOrvWinCursor() = default;

TOrvWinCursor::~TOrvWinCursor()
{
    if (pushed_)
        Restore();
}

bool TOrvWinCursor::Supports(const TIID &iid) const
{
    return iid == IOrvWinCursor::IID || TOrvInterfacedWithoutRefCountObject::Supports(iid);
}

void TOrvWinCursor::Start()
{
    // Start, Start, Stop, Stop takes Count through 1, 2, 1, 0: only the first call pushes and only
    // the last one pops.
    if (Count == 0 && !pushed_ && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QCursor *current = QGuiApplication::overrideCursor();
        SavedCursor = current ? int(current->shape()) : -1;
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        pushed_ = true;
    }
    ++Count;
}

void TOrvWinCursor::Stop()
{
    // A surplus Stop is ignored. A negative Count would keep the next Start from setting the
    // hourglass.
    if (Count <= 0)
        return;
    if (--Count == 0)
        Restore();
}

void TOrvWinCursor::Reset()
{
    // This ends all nested levels at once; Stop calls still due from them then fall under the
    // check in Stop.
    Count = 0;
    Restore();
}

void TOrvWinCursor::Restore()
{
    // Only our own hourglass is taken off the stack, so a cursor set by
    // someone else is never popped.
    if (!pushed_)
        return;
    pushed_ = false;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}
