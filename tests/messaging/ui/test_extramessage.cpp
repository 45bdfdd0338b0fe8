// The emergency alert: the total shown only from two messages on, the
// dialog's size, staying on top and centred, "Читать" closing it; the
// heavy font standing in for a missing "Arial Black".  Offscreen.
#include "orv_lib/messaging/ui/extramessage.h"

#include "orv_lib/dbkernel/base/environment.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace test_extramessage_cpp {

TEST(EmergencyAlert, ShowsTheTotalFromTwoMessagesOn)
{
    QTemporaryDir profile;
    // The profile path is expected with its closing slash, which QTemporaryDir::path does not
    // supply.
    KrnEnv().UserProfilePath = profile.path() + QLatin1Char('/');
    const struct {
        int count;
        bool shown;
        const char *text;
    } cases[] = {
        {0, false, ""}, {1, false, ""}, {2, true, "Всего сообщений:  2"}, {17, true, "Всего сообщений:  17"}};
    for (const auto &c : cases) {
        bool seen = false;
        // Queued before the alert is shown, since ShowEmergencyAlert returns after the alert
        // closes. The lambda runs in the event loop of that call, and the seen flag proves
        // afterwards that it did.
        QTimer::singleShot(0, [&] {
            TfrmExtraMessage *f = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *e = dynamic_cast<TfrmExtraMessage *>(w); e && e->isVisible())
                    f = e;
            ASSERT_TRUE(f) << c.count;
            seen = true;
            EXPECT_EQ(!f->lbTotalMessages->isHidden(), c.shown) << c.count;
            if (c.shown) {
                EXPECT_EQ(f->lbTotalMessages->text(), QString::fromUtf8(c.text));
            }
            EXPECT_EQ(f->size(), QSize(TfrmExtraMessage::ClientWidth, TfrmExtraMessage::ClientHeight));
            EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
            // The frame, title bar included, is centred on the available area, which leaves out
            // space reserved by the desktop such as a task bar.
            EXPECT_EQ(f->frameGeometry().center(), f->screen()->availableGeometry().center());
            EXPECT_TRUE(f->btRead->isDefault());
            // Comes last because it closes the alert and lets ShowEmergencyAlert return; the
            // checks above need the dialog on screen.
            f->btRead->click();
        });
        ShowEmergencyAlert(c.count);
        EXPECT_TRUE(seen) << c.count;
    }
    // The temporary directory is deleted at the end of this test, so its path must not stay in the
    // shared environment.
    ResetEnvironment();
}

TEST(EmergencyAlert, HeavyFontStandsInForAMissingArialBlack)
{
    const QFont f = EmergencyFont(36);
    EXPECT_EQ(f.pointSize(), 36);
    // Which branch runs depends on the fonts installed on the machine; the point size of 36 is
    // checked for both.
    if (QFontDatabase::families().contains(QStringLiteral("Arial Black"), Qt::CaseInsensitive)) {
        EXPECT_EQ(f.family(), QStringLiteral("Arial Black"));
    } else {
        // A real font of the system, drawn bold.
        EXPECT_TRUE(QFontDatabase::families().contains(QFontInfo(f).family()));
        // QFontInfo describes the font the system actually matched, not the one requested. The
        // bound is a minimum, so a face heavier than bold passes as well.
        EXPECT_GE(QFontInfo(f).weight(), int(QFont::Bold));
    }
}

} // namespace test_extramessage_cpp
