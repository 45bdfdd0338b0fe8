// The dock site widget offscreen: docking widgets, dragging a splitter with
// the mouse, the close button, hiding and showing a client, floating.
#include "orv_lib/proto/ui/dock/docksite.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRubberBand>

#include <gtest/gtest.h>

namespace test_docksite {
struct Site {
    TOrvDockSite site;
    QLabel *a = new QLabel(QStringLiteral("a"));
    QLabel *b = new QLabel(QStringLiteral("b"));
    Site()
    {
        site.resize(400, 300);
        a->setWindowTitle(QStringLiteral("Patients"));
        b->setWindowTitle(QStringLiteral("Schedule"));
        site.DockClient(a, alLeft);
        site.DockClient(b, alRight, a);
        site.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&site));
    }
};
} // namespace test_docksite

TEST(DockSite, DragsASplitterWithTheMouse)
{
    test_docksite::Site s;
    EXPECT_EQ(s.a->geometry(), QRect(0, 12, 196, 288));
    EXPECT_EQ(s.b->geometry(), QRect(200, 12, 200, 288));
    EXPECT_EQ(s.b->parentWidget(), &s.site);

    // (On a display the move arrives through the window system.)
    QTest::mouseMove(&s.site, QPoint(198, 150));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.site.cursor().shape() == Qt::SplitHCursor; }, 2000));
    QTest::mousePress(&s.site, Qt::LeftButton, {}, QPoint(198, 150));
    QRubberBand *band = s.site.DockManager()->SplitterBand();
    EXPECT_TRUE(band->isVisible());
    QTest::mouseMove(&s.site, QPoint(300, 150));
    EXPECT_TRUE(QTest::qWaitFor([&] { return band->geometry() == QRect(298, 0, 4, 300); }, 2000));
    EXPECT_EQ(s.a->width(), 196); // nothing moves until the release
    QTest::mouseRelease(&s.site, Qt::LeftButton, {}, QPoint(300, 150));
    EXPECT_FALSE(band->isVisible());
    EXPECT_EQ(s.a->geometry(), QRect(0, 12, 298, 288));
    EXPECT_EQ(s.b->geometry(), QRect(302, 12, 98, 288));

    // Beyond the clamp: 12 pixels before the site's edge.
    QTest::mousePress(&s.site, Qt::LeftButton, {}, QPoint(300, 150));
    QTest::mouseMove(&s.site, QPoint(399, 150));
    EXPECT_TRUE(QTest::qWaitFor([&] { return band->geometry().left() == 386; }, 2000));
    QTest::mouseRelease(&s.site, Qt::LeftButton, {}, QPoint(399, 150));
    EXPECT_EQ(s.a->geometry(), QRect(0, 12, 386, 288));

    // The site grows: the last zone stretches.
    s.site.resize(500, 300);
    EXPECT_EQ(s.b->geometry(), QRect(390, 12, 110, 288));
}

TEST(DockSite, CloseButtonHidesAndShowingRestores)
{
    test_docksite::Site s;
    // Press and release on B's close button (x 386-399, y 0-11).
    QTest::mouseClick(&s.site, Qt::LeftButton, {}, QPoint(390, 5));
    EXPECT_TRUE(s.b->isHidden());
    EXPECT_EQ(s.a->geometry(), QRect(0, 12, 400, 288));
    s.b->show();
    EXPECT_EQ(s.a->geometry(), QRect(0, 12, 196, 288));
    EXPECT_EQ(s.b->geometry(), QRect(200, 12, 200, 288));

    // A press on the caption does not close.
    QTest::mouseClick(&s.site, Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_FALSE(s.a->isHidden());

    // A client that goes away leaves its room.
    delete s.b;
    EXPECT_EQ(s.a->geometry(), QRect(0, 12, 400, 288));

    // A double click on the caption floats the client.
    QTest::mouseDClick(&s.site, Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_TRUE(s.a->isWindow());
    EXPECT_EQ(s.site.DockManager()->ZoneOf(s.site.DockManager()->ControlOf(s.a)), nullptr);
    delete s.a;
}

TEST(DockSite, TopAlignedSiteHasItsGrabbersOnTheLeft)
{
    TOrvDockSite site(nullptr, alTop);
    site.resize(400, 120);
    auto *a = new QLabel(QStringLiteral("a"));
    auto *b = new QLabel(QStringLiteral("b"));
    site.DockClient(a, alLeft);
    site.DockClient(b, alRight, a);
    EXPECT_EQ(a->geometry(), QRect(12, 0, 184, 120));
    EXPECT_EQ(b->geometry(), QRect(212, 0, 188, 120));
    site.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&site));
    QTest::mouseClick(&site, Qt::LeftButton, {}, QPoint(5, 8)); // A's close button
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(b->geometry(), QRect(12, 0, 388, 120));
}
