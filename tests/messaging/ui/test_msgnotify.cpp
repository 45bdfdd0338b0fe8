// The tray icon's pictures, blink timer and hint; the poll's windows side:
// the icon placed in the task panel's tray, the beeper, an interface that
// forgets a destroyed icon.  Offscreen.
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/ui/msgnotify.h"
#include "orv_lib/proto/ui/forms/taskpanel.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace test_msgnotify_cpp {

TEST(MsgTrayIcon, PicturesAndTimerFollowBlinkingAndError)
{
    TMsgTrayIcon icon;
    ASSERT_FALSE(icon.NormalImage.isNull());
    EXPECT_NE(icon.NormalImage.toImage(), icon.BlinkingImage.toImage());
    EXPECT_NE(icon.NormalImage.toImage(), icon.ErrorImage.toImage());
    const struct
    {
        bool blinking, error, timer;
        const QPixmap *image;
    } cases[] = {{false, false, false, &icon.NormalImage},
                 {true, false, true, &icon.BlinkingImage},
                 {true, true, false, &icon.ErrorImage},
                 {false, true, false, &icon.ErrorImage}};
    for (const auto &c : cases) {
        icon.SetBlinking(c.blinking);
        icon.SetError(c.error);
        EXPECT_EQ(icon.BlinkTimer()->isActive(), c.timer) << c.blinking << c.error;
        EXPECT_EQ(icon.CurrentImage().toImage(), c.image->toImage()) << c.blinking << c.error;
        EXPECT_EQ(icon.pixmap().toImage(), c.image->toImage()) << c.blinking << c.error;
    }
    // Blinking alternates the two pictures; the end of the error resumes it.
    icon.SetError(false);
    icon.SetBlinking(true);
    icon.BlinkTimer()->setInterval(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return icon.CurrentImage().toImage() == icon.NormalImage.toImage(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return icon.CurrentImage().toImage() == icon.BlinkingImage.toImage(); }));
    icon.SetHint(QStringLiteral("two\r\nlines"));
    EXPECT_EQ(icon.toolTip(), QStringLiteral("two\r\nlines"));
    EXPECT_EQ(icon.Hint, QStringLiteral("two\r\nlines"));
}

class TRecordingBeeper : public IMsgBeeper
{
public:
    explicit TRecordingBeeper(int &Calls) : calls_(Calls) {}
    void Beep() override { ++calls_; }

private:
    int &calls_;
};

TEST(MsgPollWindows, IconGoesToTheTrayAndTheBeeperIsReached)
{
    InstallMsgPollWindows();
    int beeps = 0;
    SetMsgBeeper(std::make_unique<TRecordingBeeper>(beeps));
    auto intf = std::make_unique<TMsgInterface>();
    TMsgInterface *i = intf.get();
    SetMsgInterface(std::move(intf));
    auto *icon = new TMsgTrayIcon;
    i->TrayIndicator = icon;
    i->PollMessages(); // no folder: placed, default hint
    EXPECT_EQ(icon->parentWidget(), GetTaskPanel()->Tray);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Список сообщений"));
    EXPECT_FALSE(icon->IsError());
    MsgPollWindows().Beep();
    EXPECT_EQ(beeps, 1);
    // The tray frees the icon: the interface no longer points at it.
    delete icon;
    EXPECT_EQ(i->TrayIndicator, nullptr);
    MsgDone();
    SetMsgBeeper(nullptr);
    SetMsgPollWindows({});
}

} // namespace test_msgnotify_cpp
