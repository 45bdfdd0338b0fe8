// The task panel: its layout arithmetic and caption fitting, buttons that
// come and go with their windows, clicks ignored while a modal window is
// open, dragging over a button, the paging arrows, and a screenshot on
// request (ORV_SCREENSHOT_DIR, under a display server).  Offscreen.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/proto/ui/forms/taskpanel.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_taskpanel {

// A window fit for these tests. It asks for a task panel button in its constructor, before it can
// be shown, so a test that wants none has to switch ShowInTaskPanel off again before show().
class TfmTpWindow : public TorvCustomForm
{
    ORV_COMPONENT_CLASS(TfmTpWindow, TorvCustomForm)
public:
    explicit TfmTpWindow(QWidget *Owner = nullptr) : TorvCustomForm(Owner)
    {
        ShowInTaskPanel = true;
        AutoSettings = false;
        resize(300, 200);
    }
};

// Each test gets a fresh environment, a temporary program directory and a panel 486 pixels wide.
// The margins of 2 * 4 and the 15 beside them leave 463 pixels, room for three buttons at the full
// width of 150.
class TaskPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetEnvironment();
        QDir().mkpath(dir.filePath("prog"));
        SetProgramFileName(dir.filePath("prog/varnodex"));
        // The profile path is set before the panel is installed, so what is read or written from
        // then on belongs to the temporary directory.
        KrnEnv().UserProfilePath = dir.filePath("profile") + QLatin1Char('/');
        InstallTaskPanel();
        panel = GetTaskPanel();
        panel->resize(486, TTaskPanelForm::PanelHeight);
    }
    // The order matters: the windows go while the panel still exists, since freeing a window takes
    // its button away. The panel goes next, then the configuration, and the environment is reset
    // last.
    void TearDown() override
    {
        windows.clear();
        SetOrvTaskPanel(nullptr);
        FinalizeAllConfig();
        SetProgramFileName(QString());
        ResetEnvironment();
    }
    // The vector owns the window and the caller gets a plain pointer. That pointer survives later
    // calls, because a growing vector moves the owners and not the windows, but it dies when its
    // entry is erased or cut off by resize().
    TfmTpWindow *open(const QString &caption)
    {
        windows.emplace_back(CreateForm<TfmTpWindow>());
        TfmTpWindow *w = windows.back().get();
        w->setWindowTitle(caption);
        w->show();
        return w;
    }
    // The captions in button order, in full as the windows have them; the fitted text of a button
    // is its text().
    QStringList captions() const
    {
        QStringList l;
        for (TTaskFormButton *b : panel->Buttons())
            l << b->Caption();
        return l;
    }
    QTemporaryDir dir;
    TTaskPanelForm *panel = nullptr;
    std::vector<std::unique_ptr<TfmTpWindow>> windows;
};

} // namespace test_taskpanel

using test_taskpanel::TaskPanel;
using test_taskpanel::TfmTpWindow;

// The arithmetic without widgets. The width is shared out evenly, at most 150 a button, and paging
// starts when a share would fall below 25: 300 / 12 = 25 still fits on one page, while 300 / 20 =
// 15 does not.
TEST(TaskPanelLayout, WidthsAndPagesForWindowCounts)
{
    struct Case {
        int width;
        bool arrowsShown;
        int count, position;
        int buttonWidth;
        bool paging;
        int perPage, maxPage, first, last;
    } cases[] = {
        {300, false, 0, 3, 0, false, 0, 0, 0, -1},
        {300, false, 1, 0, 150, false, 2, 0, 0, 0},     // at most 150 wide
        {300, false, 10, 0, 30, false, 10, 0, 0, 9},    // all visible
        {300, false, 12, 0, 25, false, 12, 0, 0, 11},   // 25 is still wide enough
        {316, true, 20, 0, 25, true, 12, 1, 0, 11},     // 300 pixels left beside the arrows
        {316, true, 20, 1, 25, true, 12, 1, 12, 19},
        {316, true, 20, 5, 25, true, 12, 1, 12, 19},    // a page beyond the last: the last
        {316, true, 24, 1, 25, true, 12, 1, 12, 23},    // a full last page
        {300, false, 20, 0, 25, true, 11, 1, 0, 10},    // the arrows take their place
        {316, true, 3, 1, 100, false, 3, 0, 0, 2},      // few again: arrows go, first page
        {40, false, 5, 0, 25, true, 1, 4, 0, 0},        // narrower than a button: one a page
    };
    // With arrows already shown their 16 pixels come off first: 316 - 16 = 300, and 300 / 25 gives
    // 12 a page. When paging only begins they come off the 300, so 284 / 25 gives 11. At width 40
    // the remaining 24 hold no whole button, yet a page still has one.
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " px, " << c.count << " windows, page " << c.position);
        const TTaskPanelLayout r = TaskPanelLayout(c.width, 16, c.arrowsShown, c.count, c.position);
        EXPECT_EQ(r.ButtonWidth, c.buttonWidth);
        EXPECT_EQ(r.Paging, c.paging);
        // Without windows only the empty range counts: First 0 and Last -1 make a loop from one to
        // the other run zero times, even though page 3 was asked for.
        if (c.count > 0) {
            EXPECT_EQ(r.PerPage, c.perPage);
            EXPECT_EQ(r.MaxPage, c.maxPage);
        }
        EXPECT_EQ(r.First, c.first);
        EXPECT_EQ(r.Last, c.last);
    }
    const TTaskPanelLayout r = TaskPanelLayout(316, 16, true, 20, 1);
    // Positions count from the start of the page. Button 12 is the first of page 1 and sits at 1;
    // button 13 follows after 25 pixels of button and one of gap, 1 + 25 + 1 = 27.
    EXPECT_EQ(r.ButtonLeft(12), 1);
    EXPECT_EQ(r.ButtonLeft(13), 27);
}

TEST(TaskPanelCaption, FittedWithDotsAndNoBlankBeforeThem)
{
    QFont font;
    // A size in pixels keeps the metrics independent of the screen's resolution in dots per inch.
    font.setPixelSize(11);
    const QFontMetrics fm(font);
    EXPECT_EQ(FitTaskCaption(QStringLiteral("Lists"), fm, 200), QStringLiteral("Lists"));
    const QString longCaption = QStringLiteral("Patient record of Smith John");
    // Widths at which the cut falls just after a blank.
    for (int available = 20; available < fm.horizontalAdvance(longCaption); ++available) {
        const QString fitted = FitTaskCaption(longCaption, fm, available);
        SCOPED_TRACE(fitted.toStdString());
        ASSERT_TRUE(fitted.endsWith(QStringLiteral("...")));
        const QString kept = fitted.chopped(3);
        EXPECT_TRUE(longCaption.startsWith(kept));
        // A cut after "Patient " has to give "Patient..." and not "Patient ...", so the blank goes
        // along with the letters that did not fit.
        EXPECT_FALSE(!kept.isEmpty() && kept.back().isSpace());
        // When no letter is left the dots stand alone, and they may be wider than the room given;
        // the width is therefore checked only while something of the caption is kept.
        if (!kept.isEmpty()) {
            EXPECT_LE(fm.horizontalAdvance(fitted), available);
        }
    }
    EXPECT_EQ(FitTaskCaption(longCaption, fm, 3), QStringLiteral("..."));
}

// One panel a process, at the bottom right inside the screen's work area,
// on top, hiding while another program is active.
TEST_F(TaskPanel, OnePanelOnTopAtTheBottomRightThatHidesWithTheProgram)
{
    EXPECT_EQ(GetTaskPanel(), panel);
    EXPECT_TRUE(IsTaskPanelAvailable());
    EXPECT_EQ(panel->height(), TTaskPanelForm::PanelHeight);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(panel->ShowEffect(), seTransparency);
    EXPECT_TRUE(panel->HideWhenInactive());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(panel->frameGeometry().topLeft()));
    panel->show();
    // The panel was shown just before, as a panel that was hidden anyway would prove nothing about
    // deactivation.
    panel->AppDeactivate();
    EXPECT_FALSE(panel->isVisible());
    panel->AppActivate();
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(TaskPanel, ButtonsComeAndGoWithTheirWindows)
{
    TfmTpWindow *a = open(QStringLiteral("Patients"));
    TfmTpWindow *b = open(QStringLiteral("Invoices"));
    EXPECT_EQ(captions(), (QStringList{"Patients", "Invoices"}));
    // A second show() must find the button that is there instead of adding another.
    a->show(); // shown again: still one button
    EXPECT_EQ(panel->Buttons().size(), 2u);
    // The caption follows the window's; a long one is fitted, the hint is whole.
    b->setWindowTitle(QStringLiteral("Invoices of the first quarter of the year, all departments"));
    // This pointer is good only until b is freed further down.
    TTaskFormButton *bb = panel->FindFormButton(b);
    ASSERT_NE(bb, nullptr);
    EXPECT_EQ(bb->toolTip(), b->windowTitle());
    EXPECT_TRUE(bb->text().endsWith(QStringLiteral("...")));
    // Two buttons could have 463 / 2 = 231 pixels each, so the upper limit of 150 decides.
    EXPECT_EQ(bb->width(), 150);
    // Disabled with its window.
    b->setEnabled(false);
    EXPECT_FALSE(bb->isEnabled());
    b->setEnabled(true);
    // Hidden: the button goes; freed: too.
    a->hide();
    EXPECT_EQ(panel->FindFormButton(a), nullptr);
    a->show();
    // The button is a new one and goes to the end: the order is that of showing, not of creation.
    EXPECT_EQ(captions().last(), QStringLiteral("Patients"));
    // Erasing the entry deletes the window, and its button must go without any call to the panel.
    windows.erase(windows.begin() + 1); // b freed
    EXPECT_EQ(captions(), QStringList{"Patients"});
    // The window a is still open here; its button can be taken away on its own.
    panel->RemoveFormButton(a);
    EXPECT_TRUE(panel->Buttons().empty());
    EXPECT_TRUE(panel->UpDownPanel->isHidden());
}

TEST_F(TaskPanel, ClickBringsTheWindowBackUnlessAModalWindowIsOpen)
{
    TfmTpWindow *a = open(QStringLiteral("Patients"));
    a->showMinimized();
    // A minimised window counts as open and keeps its button, unlike a hidden one.
    ASSERT_TRUE(a->isMinimized());
    TTaskFormButton *button = panel->FindFormButton(a);
    ASSERT_NE(button, nullptr);

    std::unique_ptr<TfmTpWindow> dialog(CreateForm<TfmTpWindow>());
    dialog->ShowInTaskPanel = false;
    // Qt takes a change of modality only while the window is hidden, so this comes before show().
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    // click() calls the button directly and bypasses Qt's blocking of input to windows behind a
    // modal one, so the refusal has to come from the panel's side.
    button->click();
    EXPECT_TRUE(a->isMinimized()) << "a click during a modal window does nothing";
    dialog->hide();

    button->click();
    EXPECT_FALSE(a->isMinimized());
}

TEST_F(TaskPanel, DraggingOverAButtonBringsItsWindowForward)
{
    TfmTpWindow *a = open(QStringLiteral("Patients"));
    a->showMinimized();
    TTaskFormButton *button = panel->FindFormButton(a);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->acceptDrops());
    QMimeData data;
    data.setText(QStringLiteral("anything"));
    // The event holds a pointer to the mime data, which has to outlive it. The content plays no
    // part; entering the button is enough to restore the window.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &enter);
    EXPECT_FALSE(a->isMinimized());
    EXPECT_FALSE(enter.isAccepted()) << "nothing is dropped on a button";
}

TEST_F(TaskPanel, PagingArrowsTurnThePages)
{
    panel->resize(2 * 4 + 15 + 316, TTaskPanelForm::PanelHeight); // 316 for buttons and arrows
    for (int i = 0; i < 20; ++i)
        open(QStringLiteral("Window %1").arg(i + 1));
    EXPECT_FALSE(panel->UpDownPanel->isHidden());
    EXPECT_EQ(panel->ButtonsPanel->width(), 300);
    // Indexes of the buttons on the current page. isHidden() is asked because isVisible() would
    // also be false for every button while the panel itself is not shown.
    auto shown = [&] {
        QList<int> l;
        for (int i = 0; i < int(panel->Buttons().size()); ++i)
            if (!panel->Buttons()[i]->isHidden())
                l << i;
        return l;
    };
    EXPECT_EQ(shown().size(), 12);
    EXPECT_EQ(shown().first(), 0);
    EXPECT_EQ(panel->Buttons()[0]->width(), 25);
    // The up button leads to the higher page number. Twelve buttons fit on page 0, so page 1 holds
    // the remaining eight, 12 to 19, and is the last.
    panel->UpButton->click();
    EXPECT_EQ(panel->PagePosition(), 1);
    EXPECT_EQ(shown(), (QList<int>{12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_FALSE(panel->UpButton->isEnabled());
    // Fewer windows: back to one page without arrows.
    windows.resize(5);
    EXPECT_TRUE(panel->UpDownPanel->isHidden());
    EXPECT_EQ(shown().size(), 5);
    EXPECT_EQ(panel->Buttons()[0]->width(), 316 / 5) << "the arrows' place is the buttons' again";
}

TEST_F(TaskPanel, TrayControlsSitBeforeTheButtons)
{
    EXPECT_EQ(panel->Tray->width(), 0);
    auto *a = new QLabel(QStringLiteral("3"));
    a->setFixedSize(20, 22);
    auto *b = new QLabel(QStringLiteral("!"));
    b->setFixedSize(10, 22);
    panel->AddToTray(a);
    panel->AddToTray(b);
    // One pixel stands before, between and after the controls: the first is at 1, the second at 1
    // + 20 + 1 = 22, and the tray ends at 22 + 10 + 1 = 33.
    EXPECT_EQ(a->x(), 1);
    EXPECT_EQ(b->x(), 22);
    EXPECT_EQ(panel->Tray->width(), 33);
    EXPECT_EQ(panel->ButtonsPanel->x(), 4 + 15 + 33);
    delete a;
    delete b;
    // After the labels are deleted the tray is laid out afresh; empty, it takes no width at all,
    // not even the gaps.
    panel->ArrangeTray();
    EXPECT_EQ(panel->Tray->width(), 0);
}

// A picture of the panel with several windows and its paging arrows.
TEST_F(TaskPanel, ScreenshotOnRequest)
{
    const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "ORV_SCREENSHOT_DIR not set";
    const char *titles[] = {"Patients",         "Invoices of March", "Appointments",  "Drug stock",
                            "Record of Smith John", "Lab results",   "Messages",      "Rights of roles",
                            "Statistic report", "Suppliers",         "Rooms",         "Orders",
                            "Payments",         "Staff"};
    for (const char *t : titles)
        open(QString::fromUtf8(t));
    auto *tray = new QLabel(QStringLiteral("\u2709 3"));
    tray->setFixedSize(28, 22);
    tray->setAlignment(Qt::AlignCenter);
    panel->AddToTray(tray);
    // The tray takes 28 + 2 = 30 pixels and the margins 23, which leaves 347. Shared by 14 that is
    // 24 each, just under the minimum of 25.
    panel->resize(400, TTaskPanelForm::PanelHeight); // 14 buttons need the arrows
    panel->show();
    windows[1]->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(windows[1].get()));
    QTest::qWait(200);
    const QPixmap page1 = panel->grab();
    EXPECT_TRUE(page1.save(out + QStringLiteral("/taskpanel-page1.png")));
    EXPECT_TRUE(page1.scaled(page1.size() * 3).save(out + QStringLiteral("/taskpanel-page1-x3.png")));
    panel->UpButton->click();
    QTest::qWait(100);
    EXPECT_TRUE(panel->grab().save(out + QStringLiteral("/taskpanel-page2.png")));
    windows.resize(4);
    panel->resize(520, TTaskPanelForm::PanelHeight);
    QTest::qWait(100);
    EXPECT_TRUE(panel->grab().save(out + QStringLiteral("/taskpanel-few.png")));
    delete tray;
}
