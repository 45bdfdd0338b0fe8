// Enabling controls by kind: widgets and actions, the handlers of higher
// libraries tried first, and the error for anything else.
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/ui/enablecontrols.h"

#include <QtGui/QAction>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace test_enablecontrols_cpp {

TEST(EnableControls, WidgetsActionsHandlersAndTheRest)
{
    QWidget form;
    auto *edit = new QLineEdit(&form);
    auto *special = new QLineEdit(&form);
    special->setObjectName(QStringLiteral("Special"));
    auto *action = new QAction(&form);
    SetEnabledControls(false, {edit, action});
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(action->isEnabled());

    // A handler of a higher library takes its kind before the widget rule.
    QList<bool> handled;
    SetEnableControlHandler(TEnableControlKind::DataEdit, [&](bool enabled, QObject *component) {
        if (component->objectName() != QLatin1String("Special"))
            return false;
        handled << enabled;
        return true;
    });
    SetEnabledControls(false, {special, edit});
    SetEnabledControl(true, special);
    SetEnabledControl(true, edit);
    SetEnableControlHandler(TEnableControlKind::DataEdit, {});
    EXPECT_EQ(handled, (QList<bool>{false, true}));
    EXPECT_TRUE(special->isEnabled());
    EXPECT_TRUE(edit->isEnabled());

    // Anything else stops the list there, named with its class.
    QObject other;
    other.setObjectName(QStringLiteral("Thing"));
    try {
        SetEnabledControls(true, {action, &other, edit});
        FAIL() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SetEnabledControls: Invalid control Thing QObject"));
    }
    EXPECT_TRUE(action->isEnabled());
}

} // namespace test_enablecontrols_cpp
