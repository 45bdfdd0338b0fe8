// Caption buttons: the position arithmetic, identifiers, placement on a
// form, hit codes and clicks.  Offscreen.
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/ui/forms/captionbutton.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

TEST(CaptionButton, PositionArithmetic)
{
    struct Case {
        const char *name;
        TCaptionArea area;
        int spacing;
        std::vector<int> before;
        QRect rect;
    };
    const int w = 20, h = 18;
    const int sys = CaptionSystemButtonsRoom(w, true, true, false);
    EXPECT_EQ(sys, 64);
    EXPECT_EQ(CaptionSystemButtonsRoom(w, true, false, true), 44);
    EXPECT_EQ(CaptionSystemButtonsRoom(w, true, false, false), 22);
    EXPECT_EQ(CaptionSystemButtonsRoom(w, false, true, true), 0);
    const Case cases[] = {
        // Client area: 300 - 2 = 298 is the right edge.
        {"one", {300, 0, 0}, 0, {}, QRect(278, 2, w, h)},
        {"one with spacing", {300, 0, 0}, 5, {}, QRect(273, 2, w, h)},
        // The second stands left of the first: its width plus the first's
        // spacing (3), then its own spacing (5).
        {"second", {300, 0, 0}, 5, {3}, QRect(300 - 2 - (w + 3) - 5 - w, 2, w, h)},
        {"third", {300, 0, 0}, 0, {0, 0}, QRect(238, 2, w, h)},
        // A window frame of 4 with minimise and maximise boxes.
        {"framed", {400, 4, sys}, 0, {}, QRect(400 - 4 - 2 - 64 - w, 6, w, h)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CaptionButtonRect(c.area, w, h, c.spacing, c.before), c.rect) << c.name;
}

TEST(CaptionButton, TwoButtonsOnAForm)
{
    QWidget form;
    form.resize(300, 200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto *first = new TCaptionButton(&form);
    auto *second = new TCaptionButton;
    // Identifiers are counted per process from 666 (earlier tests of the
    // same run may have taken some).
    EXPECT_GE(first->Identifier(), TCaptionButton::FirstIdentifier);
    EXPECT_EQ(second->Identifier(), first->Identifier() + 1);
    second->SetParentForm(&form);
    second->SetSpacing(6);
    second->SetImages(GetCfgResources()->Images);
    second->SetImageIndex(0);
    second->SetThemedImageIndex(1);
    second->SetDisabledImageIndex(13);
    EXPECT_EQ(second->CurrentImageIndex(), 1);
    second->SetEnabled(false);
    EXPECT_EQ(second->CurrentImageIndex(), 13);
    second->SetEnabled(true);
    second->SetHint(QStringLiteral("Settings"));
    EXPECT_EQ(second->toolTip(), QStringLiteral("Settings"));

    const QSize s = TCaptionButton::ButtonSize(&form);
    EXPECT_EQ(first->geometry(), QRect(300 - 2 - s.width(), 2, s.width(), s.height()));
    EXPECT_EQ(second->geometry().right() + 1, first->geometry().left() - 6);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(CaptionButtonHitTest(&form, first->geometry().center()), first->Identifier());
    EXPECT_EQ(CaptionButtonHitTest(&form, second->geometry().center()), second->Identifier());
    EXPECT_EQ(CaptionButtonHitTest(&form, QPoint(5, 100)), 0);

    // The buttons follow the form's width; a hidden first one leaves its
    // room to the second.
    form.resize(400, 200);
    EXPECT_EQ(first->geometry().left(), 400 - 2 - s.width());
    first->setVisible(false);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(first->toolTip(), QString());
    EXPECT_EQ(second->geometry().left(), 400 - 2 - 6 - s.width());
    first->setVisible(true);

    // A click needs the release on the button.
    int clicks = 0;
    second->OnClick = [&](TObject *sender) {
        EXPECT_EQ(sender, second);
        ++clicks;
    };
    const QPoint inside = second->rect().center();
    QTest::mousePress(second, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(-40, 80));
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(second, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicks, 1);

    // A form without a caption shows none.
    form.setWindowFlags(form.windowFlags() | Qt::FramelessWindowHint);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(first->Visible());
    EXPECT_EQ(CaptionButtonHitTest(&form, first->geometry().center()), 0);

    TCaptionButton loose;
    EXPECT_THROW(loose.ButtonRect(), Exception);
    delete second;
    FreeCfgResources();
}
