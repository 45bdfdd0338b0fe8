// Enabling or locking controls by kind.
#include "orv_lib/dbkernel/ui/enablecontrols.h"

#include "orv_lib/dbkernel/base/krnerrors.h"

#include <QtGui/QAction>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <array>

namespace enablecontrols_cpp {

// One slot per TEnableControlKind, indexed by the enum's value, so a new kind needs a larger
// array. An empty slot is skipped.
std::array<TEnableControlHandler, 3> &handlers()
{
    static std::array<TEnableControlHandler, 3> list;
    return list;
}

} // namespace enablecontrols_cpp

void SetEnableControlHandler(TEnableControlKind kind, const TEnableControlHandler &handler)
{
    enablecontrols_cpp::handlers()[size_t(kind)] = handler;
}

void SetEnabledControl(bool enabled, QObject *component)
{
    if (component) {
        // Handlers go first because a control they know may also be a QWidget, which the general
        // branch below would merely disable.
        for (const TEnableControlHandler &handler : enablecontrols_cpp::handlers())
            if (handler && handler(enabled, component))
                return;
        if (auto *widget = qobject_cast<QWidget *>(component)) {
            widget->setEnabled(enabled);
            return;
        }
        // Actions and menu items alike.
        if (auto *action = qobject_cast<QAction *>(component)) {
            action->setEnabled(enabled);
            return;
        }
    }
    // A null component also ends here, with an empty name and class in the message.
    RaiseDBKernelError(QStringLiteral("SetEnabledControls: Invalid control ") +
                       (component ? component->objectName() : QString()) + QLatin1Char(' ') +
                       (component ? QString::fromLatin1(component->metaObject()->className()) : QString()));
}

void SetEnabledControls(bool enabled, std::initializer_list<QObject *> components)
{
    // An invalid component raises at once: those before it keep their new state, those after it
    // are not touched.
    for (QObject *component : components)
        SetEnabledControl(enabled, component);
}

void SetReadOnlyLook(QWidget *widget, bool readOnly)
{
    QPalette palette = widget->palette();
    // The normal colours come from the application, not from the widget, whose own palette may
    // already carry the read-only colour. That is what makes switching back work.
    const QPalette normal = QApplication::palette(widget);
    palette.setColor(QPalette::Base, readOnly ? normal.color(QPalette::Window) : normal.color(QPalette::Base));
    widget->setPalette(palette);
}
