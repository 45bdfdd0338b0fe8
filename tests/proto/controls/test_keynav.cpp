// Key navigation between the controls of a custom form: the keypad Enter
// and Up/Down under the two user settings, the main Enter key left alone,
// the modifiers that count, the exact-class rule of the handler registry.
// Offscreen.
#include "orv_lib/common/app/userdialogs.h"
#include "orv_lib/common/core/singletons.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/ui/controls/keynav.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/forms/customform.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace test_keynav_cpp {

class TfmNavDemo : public TorvCustomForm
{
    ORV_COMPONENT_CLASS(TfmNavDemo, TorvCustomForm)
public:
    explicit TfmNavDemo(QWidget *Owner = nullptr) : TorvCustomForm(Owner)
    {
        auto *l = new QVBoxLayout(this);
        auto name = [](QWidget *w, const char *n) {
            w->setObjectName(QLatin1String(n));
            return w;
        };
        l->addWidget(name(new TorvExtEdit(this), "e1"));
        l->addWidget(name(new TorvExtEdit(this), "e2"));
        l->addWidget(name(new TorvExtDBEdit(this), "e3"));
        l->addWidget(name(new TorvMultiLangEdit(this), "e4"));
        l->addWidget(name(new QLineEdit(this), "e5"));
    }
};

// The name of the control that holds the focus (its block for a
// side-button edit).
QString focusedName()
{
    QWidget *w = KeyNavigationControl(QApplication::focusWidget());
    return w ? w->objectName() : QString();
}

class KeyNavigation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetEnvironment();
        QDir().mkpath(dir.filePath("prog"));
        SetProgramFileName(dir.filePath("prog/varnodex"));
        KrnEnv().UserProfilePath = dir.filePath("profile") + QLatin1Char('/');
        InitControlKeyNavigation();
        SetConfigBoolReader([this](const QString &path) { return settings.value(path); });
        form.reset(CreateForm<TfmNavDemo>());
        form->EnterAsTab = true;
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override
    {
        form.reset();
        SetConfigBoolReader({});
        FinalizeControlKeyNavigation();
        FinalizeAllConfig();
        SetProgramFileName(QString());
        ResetEnvironment();
    }
    void focus(const QString &name)
    {
        form->findChild<QWidget *>(name)->setFocus();
        QApplication::processEvents();
    }
    QTemporaryDir dir;
    QMap<QString, bool> settings;
    std::unique_ptr<TfmNavDemo> form;
};

} // namespace test_keynav_cpp

using test_keynav_cpp::KeyNavigation;
using test_keynav_cpp::focusedName;

TEST_F(KeyNavigation, KeysUnderTheSettings)
{
    struct TCase {
        bool Enter, Arrow;
        const char *Start;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        const char *Focused;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, pad = Qt::KeypadModifier;
    const QList<TCase> cases{
        {true, false, "e1", Qt::Key_Enter, pad, "e2"},                          // keypad Enter moves on
        {true, false, "e1", Qt::Key_Return, none, "e1"},                        // the main Enter does not
        {true, false, "e1", Qt::Key_Enter, pad | Qt::ControlModifier, "e2"},    // Ctrl+keypad Enter moves
        {true, false, "e1", Qt::Key_Enter, pad | Qt::ShiftModifier, "e1"},      // Shift+keypad Enter does not
        {true, false, "e2", Qt::Key_Enter, pad | Qt::AltModifier, "e2"},        // nor Alt
        {false, true, "e1", Qt::Key_Enter, pad, "e1"},                          // setting off
        {true, false, "e1", Qt::Key_Down, none, "e1"},                          // arrows off
        {false, true, "e1", Qt::Key_Down, none, "e2"},                          // arrows on
        {false, true, "e2", Qt::Key_Up, none, "e1"},
        {false, true, "e2", Qt::Key_Down, Qt::ControlModifier, "e3"},           // Ctrl alone counts as none
        {false, true, "e3", Qt::Key_Down, none, "e4"},                          // the data-aware edit too
        {false, true, "e1", Qt::Key_Up, none, "e5"},                            // Up on the first wraps to the last
        {true, true, "e4", Qt::Key_Enter, pad, "e4"},                           // a descendant class is not registered
        {true, true, "e4", Qt::Key_Down, none, "e4"},
        {true, true, "e5", Qt::Key_Enter, pad, "e5"},                           // nor is a plain line edit
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 key %2 mods %3 enter %4 arrow %5")
                         .arg(QLatin1String(c.Start))
                         .arg(int(c.Key), 0, 16)
                         .arg(int(c.Modifiers.toInt()), 0, 16)
                         .arg(c.Enter)
                         .arg(c.Arrow)
                         .toStdString());
        settings[UseEnterForTabSetting] = c.Enter;
        settings[UseArrowForTabSetting] = c.Arrow;
        focus(QLatin1String(c.Start));
        ASSERT_EQ(focusedName(), QLatin1String(c.Start));
        QTest::keyClick(QApplication::focusWidget(), c.Key, c.Modifiers);
        EXPECT_EQ(focusedName(), QLatin1String(c.Focused));
    }
}

TEST_F(KeyNavigation, OnlyFormsThatAskForItAndExactClasses)
{
    settings[UseEnterForTabSetting] = true;
    settings[UseArrowForTabSetting] = true;
    form->EnterAsTab = false;
    focus(QStringLiteral("e1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(focusedName(), QStringLiteral("e1"));
    form->EnterAsTab = true;

    // A handler registered for the base of the side-button edits does not
    // reach them; one for the descendant's own class does.
    int baseCalls = 0;
    static int *counter = nullptr;
    counter = &baseCalls;
    RegisterControlKeyHandler<TorvExtControl>([](QWidget *, int &, Qt::KeyboardModifiers &) {
        ++*counter;
        return false;
    });
    RegisterControlKeyHandler<TorvMultiLangEdit>(&EnterArrowKeyHandler);
    focus(QStringLiteral("e4"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(focusedName(), QStringLiteral("e5"));
    EXPECT_EQ(baseCalls, 0);

    // The dispatcher reports the handler's key back: 0 when it moved.
    QWidget *e1 = form->findChild<QWidget *>(QStringLiteral("e1"));
    int key = Qt::Key_Down;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    focus(QStringLiteral("e1"));
    EXPECT_TRUE(DispatchControlKey(e1, key, mods));
    EXPECT_EQ(key, 0);
    key = Qt::Key_Return;
    EXPECT_FALSE(DispatchControlKey(e1, key, mods));
    EXPECT_EQ(key, int(Qt::Key_Return));
    counter = nullptr;
}
