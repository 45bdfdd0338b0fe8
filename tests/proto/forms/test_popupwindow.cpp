// The popup window: fade-in and its timer, show delay, close protocol, not
// taking the focus, following the application's main window.  Offscreen.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/common/ui/forms/popupwindow.h"

#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace test_popupwindow {

// A clock the test moves by hand.
struct FakeClock {
    quint32 now = 1000;
    FakeClock()
    {
        SetPopupTickCountSource([this] { return now; });
    }
    ~FakeClock() { SetPopupTickCountSource(nullptr); }
};

// The application's main window with a line edit that has the focus.
struct MainWindow {
    QWidget window;
    QLineEdit *edit;
    MainWindow()
    {
        window.resize(400, 300);
        auto *l = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        l->addWidget(edit);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QApplication::processEvents();
    }
};

} // namespace test_popupwindow

TEST(PopupWindow, FadesInOverTheEffectDelay)
{
    test_popupwindow::FakeClock clock;
    test_popupwindow::MainWindow main;
    QPointer<TPopupWindow> popup = CreateForm<TPopupWindow>(&main.window);
    popup->SetShowEffect(seTransparency);
    popup->resize(200, 100);
    popup->Popup();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Alpha(), 0);
    EXPECT_TRUE(popup->EffectTimerActive());

    struct Step {
        quint32 elapsed;
        int alpha;
        bool timerRuns;
    };
    // 750 / 1500 * 255 = 127.5, rounded to 128; the timer stops at the
    // first tick after the delay has passed.
    const Step steps[] = {{55, 9, true}, {750, 128, true}, {1500, 255, true}, {1555, 255, false}};
    for (const Step &s : steps) {
        clock.now = 1000 + s.elapsed;
        popup->EffectTimerTick();
        EXPECT_EQ(popup->Alpha(), s.alpha) << s.elapsed;
        EXPECT_EQ(popup->EffectTimerActive(), s.timerRuns) << s.elapsed;
        EXPECT_DOUBLE_EQ(popup->windowOpacity(), s.alpha / 255.0);
    }
    // The tick count wraps at 32 bits.
    popup->hide();
    clock.now = 0xFFFFFF00u;
    popup->Popup();
    clock.now = 0xFFFFFF00u + 750;
    popup->EffectTimerTick();
    EXPECT_EQ(popup->Alpha(), 128);

    // Without the effect nothing fades.
    popup->hide();
    popup->SetShowEffect(seNone);
    popup->Popup();
    EXPECT_DOUBLE_EQ(popup->windowOpacity(), 1.0);
    popup->EffectTimerTick();
    EXPECT_EQ(popup->Alpha(), 128); // unchanged
    delete popup;
}

TEST(PopupWindow, ShowsAfterTheDelayWithoutTakingTheFocus)
{
    test_popupwindow::MainWindow main;
    auto *popup = CreateForm<TPopupWindow>(&main.window);
    int shown = 0;
    popup->OnShowWindow = [&shown](TObject *) { ++shown; };
    popup->ShowDelay = 300;
    popup->resize(200, 100);
    popup->PopupAt(50, 60);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(popup->Visible());
    EXPECT_TRUE(popup->DelayTimerActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 5000));
    EXPECT_FALSE(popup->DelayTimerActive());
    EXPECT_TRUE(popup->Visible());
    EXPECT_EQ(popup->pos(), QPoint(50, 60));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));
    QApplication::processEvents();
    // The offscreen platform activates every window it shows; the focus is
    // checked on a display (run under xvfb-run with QT_QPA_PLATFORM=xcb).
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        EXPECT_EQ(QApplication::activeWindow(), &main.window);
        EXPECT_EQ(QApplication::focusWidget(), main.edit);
    }

    // Hidden during the delay: it does not come up afterwards.
    popup->hide();
    popup->Popup();
    popup->hide();
    EXPECT_FALSE(popup->DelayTimerActive());
    delete popup;

    // Without a parent window it refuses to show.
    TPopupWindow lone;
    try {
        lone.Popup();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't show PopupWindow(TPopupWindow) while ParentWindow is not defined"));
    }
    EXPECT_FALSE(lone.isVisible());
}

TEST(PopupWindow, CloseProtocol)
{
    test_popupwindow::MainWindow main;
    QPointer<TPopupWindow> popup = CreateForm<TPopupWindow>(&main.window);
    TCloseAction answer = caNone;
    int asked = 0;
    popup->OnClose = [&](TObject *sender, TCloseAction &action) {
        EXPECT_EQ(sender, popup.data());
        EXPECT_EQ(action, caHide);
        action = answer;
        ++asked;
    };
    popup->Popup();
    popup->Close();
    EXPECT_TRUE(popup->isVisible());
    answer = caHide;
    popup->close(); // the window manager's close goes the same way
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(asked, 2);
    answer = caFree;
    popup->Popup();
    popup->Close();
    ASSERT_FALSE(popup.isNull()); // freed after the events in hand
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
}

TEST(PopupWindow, FollowsTheMinimisedApplication)
{
    test_popupwindow::MainWindow main;
    auto *owned = CreateForm<TPopupWindow>(&main.window);
    auto *free = CreateForm<TPopupWindow>(&main.window);
    free->SetStyleFlag(false);
    auto *hiddenOne = CreateForm<TPopupWindow>(&main.window);
    owned->Popup();
    free->Popup();
    main.window.showMinimized();
    QApplication::processEvents();
    EXPECT_FALSE(owned->isVisible());
    EXPECT_TRUE(owned->Visible());
    EXPECT_TRUE(free->isVisible());
    main.window.showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(owned->isVisible());
    EXPECT_FALSE(hiddenOne->isVisible()); // restored only when asked for

    // Hiding while another program is active.
    owned->SetHideWhenInactive(true);
    owned->AppDeactivate();
    EXPECT_FALSE(owned->isVisible());
    owned->AppActivate();
    EXPECT_TRUE(owned->isVisible());

    // Frame options recreate the flags and keep the window on screen.
    owned->SetShowCaption(true);
    owned->SetFormStyle(fsStayOnTop);
    owned->SetSizeBox(true);
    owned->SetDropShadow(true);
    EXPECT_TRUE(owned->isVisible());
    EXPECT_FALSE(owned->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(owned->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(owned->SizeBox());
    EXPECT_FALSE(owned->BorderBox());
    EXPECT_EQ(owned->contentsMargins().right(), TPopupWindow::ShadowWidth);
    delete owned;
    delete free;
    delete hiddenOne;
}
