/*
 * Suspends and resumes painting of widgets, and finds the screen for a rectangle. The locks are
 * plain on/off flags and do not nest, so one unlock ends several locks. LockControlRedraw can also
 * lock the direct children, and its unlock needs the same WithChildren value.
 */
#include "orv_lib/common/ui/sys/windowredraw.h"

#include "orv_lib/common/app/windowhelpers.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

namespace windowredraw_cpp {

QList<QWidget *> immediateChildren(QWidget *control)
{
    return control->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
}

void unlockOne(QWidget *w)
{
    w->setUpdatesEnabled(true);
    if (w->isVisible())
        w->update();
}

} // namespace windowredraw_cpp

QScreen *GetMonitorForRect(const QRect &Rect)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRect> bounds;
    for (QScreen *s : screens)
        bounds << s->geometry();
    // The index is valid for both lists because bounds was filled in the order of screens.
    int i = GetMonitorIndexForRect(bounds, Rect);
    return i < 0 ? nullptr : screens[i];
}

void LockRedraw(QWidget *Window)
{
    if (Window)
        Window->setUpdatesEnabled(false);
}

void UnlockRedraw(QWidget *Window)
{
    if (!Window)
        return;
    Window->setUpdatesEnabled(true);
    Window->update();
    // This search covers descendants at every depth, unlike immediateChildren.
    for (QWidget *child : Window->findChildren<QWidget *>())
        child->update();
}

void LockControlRedraw(QWidget *Control, bool WithChildren)
{
    if (!Control)
        return;
    if (WithChildren)
        for (QWidget *child : windowredraw_cpp::immediateChildren(Control))
            child->setUpdatesEnabled(false);
    Control->setUpdatesEnabled(false);
}

void UnlockControlRedraw(QWidget *Control, bool WithChildren)
{
    if (!Control)
        return;
    // A child that was locked itself stays locked when only its parent is enabled, so its own flag
    // must be lifted. Control comes last and releases the whole group.
    if (WithChildren)
        for (QWidget *child : windowredraw_cpp::immediateChildren(Control))
            windowredraw_cpp::unlockOne(child);
    windowredraw_cpp::unlockOne(Control);
}
