// The set-up check: nothing shown while the check holds; otherwise the
// dialog, whose button opens the configuration dialog and closes with OK
// once the check holds, the node's after-apply handler given back.
#include "tests/messaging/messaging_fixture.h"

#include "orv_lib/messaging/ui/cfgcheckdlg.h"
#include "orv_lib/proto/ui/config/cfgdialog.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace test_cfgcheckdlg {

// Returns the first top-level widget on screen whose dynamic type is T, or null when none is. The
// tests call it from timers because the dialogs are shown inside calls that block until they
// close.
template <class T>
T *visible()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = dynamic_cast<T *>(w); f && f->isVisible())
            return f;
    return nullptr;
}

class CfgCheck : public messaging_fixture_h::MessagingConfig
{
};

TEST_F(CfgCheck, HoldingCheckShowsNothingAndLeavesChangedAlone)
{
    TCfgNode *node = TStylesCenter::CommonStyles();
    // Runs with both starting values, so a call that wrote either true or false into the flag
    // would be caught in one of the passes.
    for (bool changed : {false, true}) {
        bool flag = changed;
        QVariant seen;
        int shown = 0;
        QTimer probe;
        // Timers fire while an event loop is running. A dialog shown by mistake would therefore be
        // counted and rejected here, and the test would fail on the count instead of waiting for a
        // user.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (auto *f = visible<TCfgCheckDlgForm>()) {
                ++shown;
                f->reject();
            }
        });
        probe.start(5);
        // The trailing 7 must reach the check wrapped in a QVariant. Comparing it with the seen
        // value also shows that the check was really asked.
        EXPECT_TRUE(EnsureConfigured(QStringLiteral("msg"), node, flag,
                                     [&](TCfgNode *, const QVariant &d) {
                                         seen = d;
                                         return true;
                                     },
                                     7));
        EXPECT_EQ(flag, changed);
        EXPECT_EQ(seen, QVariant(7));
        EXPECT_EQ(shown, 0);
    }
}

TEST_F(CfgCheck, CheckThatHoldsAfterTheConfigurationDialog)
{
    LinkCenter();
    TCfgNode *node = TLinkCenter::LastLinkTypeNode();
    // The caption expected further down is built from EditProps, so a node without it must stop
    // the test here.
    ASSERT_TRUE(node->EditProps());
    int previousCalls = 0;
    node->OnApplied = [&](TCfgNode *) { ++previousCalls; };
    bool configured = false;
    QString message, caption, title;
    bool enabled = false;
    int corrections = 0;
    QTimer driver;
    // One timer plays the user for both dialogs. The configuration dialog is looked for first, as
    // it opens from the check dialog's button while that one is still waiting.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (auto *cfg = visible<TConfigForm>()) {
            // The user sets things up and confirms.
            configured = corrections == 2;
            // Calls whatever handler the node holds while the dialog is up, as applying the
            // settings would. With corrections at 1 the check still fails, so the check dialog
            // must go on; at 2 it holds.
            node->OnApplied(node);
            cfg->btOk->click();
        } else if (auto *f = visible<TCfgCheckDlgForm>(); f && !f->property("busy").toBool()) {
            message = f->lbMsg->text();
            caption = f->btCorrect->text();
            title = f->windowTitle();
            enabled = f->btCorrect->isEnabled();
            ++corrections;
            f->setProperty("busy", true);
            // The click blocks while the configuration dialog is open. Run from its own zero
            // timer, it lets the driver's handler return so that the driver can fire again and
            // serve that dialog. The busy property keeps later ticks from clicking a second time
            // meanwhile.
            QTimer::singleShot(0, f, [f] {
                f->btCorrect->click();
                f->setProperty("busy", false);
            });
        }
    });
    driver.start(5);
    bool changed = false;
    EXPECT_TRUE(EnsureConfigured(QStringLiteral("A link style is needed."), node, changed,
                                 [&](TCfgNode *, const QVariant &) { return configured; }));
    driver.stop();
    EXPECT_EQ(corrections, 2) << "the first setup did not satisfy the check: the dialog stayed open";
    EXPECT_TRUE(changed);
    EXPECT_EQ(message, QStringLiteral("A link style is needed."));
    EXPECT_EQ(title, QStringLiteral("It is need to setup the programm"));
    EXPECT_EQ(caption, QStringLiteral("Setup ") + node->EditProps()->Caption());
    EXPECT_TRUE(enabled);
    EXPECT_EQ(previousCalls, 2) << "the remembered handler runs after the dialog's";
    // Two calls came from the two visits to the configuration dialog. One direct call must now
    // raise the count from 2 to 3.
    node->OnApplied(node);
    EXPECT_EQ(previousCalls, 3) << "and is given back";
    // The handler refers to a local counter, so it is cleared before that counter goes out of
    // scope.
    node->OnApplied = nullptr;
}

} // namespace test_cfgcheckdlg
