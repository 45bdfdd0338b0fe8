// Dock windows and hosts offscreen, on a light form with docking switched
// on: a floating host sticking to the form's side and following it, a
// temporary host closing when emptied while the main host stays, a drop in
// the middle of a window making a page bar, a sticky panel opening and
// collapsing, and the whole layout coming back after the window is made
// again from its saved settings.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/ui/dock/dockforms.h"
#include "orv_lib/proto/ui/dock/docksite.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace test_dockforms {

// Runs what is posted (zero-time timers, deferred deletions) and what that
// posts in turn, so that a test sees what a close or hide leads to.
inline void runPosted()
{
    // processEvents() alone does not carry out deferred deletions here, so they are sent
    // explicitly. Three rounds cover chains such as a timer that closes a window whose deletion
    // posts something more.
    for (int round = 0; round < 3; ++round) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Registered under two keys, notes and diary, so one class serves two independent dock windows.
class TNotesDock : public TDockableForm
{
    ORV_COMPONENT_CLASS(TNotesDock, TDockableForm)
public:
    TNotesDock(TFormDockFactory *F, TDockClassInfo *I) : TDockableForm(F, I)
    {
        auto *l = new QVBoxLayout(this);
        l->addWidget(new QLabel(QStringLiteral("Notes of the visit"), this));
    }
};

// Registered as files and lab, and once more as xray by the restart test.
class TFilesDock : public TDockableForm
{
    ORV_COMPONENT_CLASS(TFilesDock, TDockableForm)
public:
    TFilesDock(TFormDockFactory *F, TDockClassInfo *I) : TDockableForm(F, I)
    {
        auto *l = new QVBoxLayout(this);
        auto *list = new QListWidget(this);
        list->addItems({QStringLiteral("Referral.pdf"), QStringLiteral("Blood test.xlsx"), QStringLiteral("X-ray.png")});
        l->addWidget(list);
    }
};

// A patient window docking on its left, right and bottom sides.
class TfmDockDemo : public TOrvLightForm
{
    ORV_COMPONENT_CLASS(TfmDockDemo, TOrvLightForm)
public:
    explicit TfmDockDemo(QWidget *Owner = nullptr) : TOrvLightForm(Owner)
    {
        setWindowTitle(QStringLiteral("Patient"));
        auto *l = new QVBoxLayout(this);
        auto *list = new QListWidget(this);
        // The wrapping test finds the list by this name, and WrapPanel builds the wrapper's name
        // and settings key from it.
        list->setObjectName(QStringLiteral("PatientList"));
        list->addItems({QStringLiteral("Ivanov I. I."), QStringLiteral("Petrova A. S.")});
        l->addWidget(list);
    }
    // The order of registration fixes the indexes the tests pass to open(): 0 notes, 1 files, 2
    // diary, 3 lab. The ClassesRegistered flag makes a repeated call harmless.
    void RegisterDockClasses() override
    {
        TFormDockFactory *f = DockFactoryOf(this);
        // A form may have no factory, and then there is nothing to register with.
        if (!f || f->ClassesRegistered)
            return;
        // The top side is left out, so this form has sticky panels on three sides only.
        f->SetDockSides(DockSide(alLeft) | DockSide(alRight) | DockSide(alBottom));
        f->RegisterDockClass<TNotesDock>(QStringLiteral("notes"), QStringLiteral("Notes"));
        f->RegisterDockClass<TFilesDock>(QStringLiteral("files"), QStringLiteral("Files"));
        f->RegisterDockClass<TNotesDock>(QStringLiteral("diary"), QStringLiteral("Diary"));
        f->RegisterDockClass<TFilesDock>(QStringLiteral("lab"), QStringLiteral("Lab results"));
        f->ClassesRegistered = true;
    }
};

} // namespace test_dockforms

// Runs each test on a fresh form whose program, settings and profile paths all lie in a temporary
// directory. Tests reach the dock windows through factory, which belongs to the current form and
// changes with every restart().
class DockForms : public ::testing::Test
{
protected:
    // The paths are set before any form exists, and InstallDocking() comes before the first form
    // is created, as a form gets its factory from it.
    void SetUp() override
    {
        ResetEnvironment();
        QDir().mkpath(dir.filePath(QStringLiteral("prog")));
        QDir().mkpath(dir.filePath(QStringLiteral("db")));
        SetProgramFileName(dir.filePath(QStringLiteral("prog/varnodex")));
        SetSettingsFileName(dir.filePath(QStringLiteral("db/VARNODEX.VER")));
        KrnEnv().UserProfilePath = dir.filePath(QStringLiteral("profile")) + QLatin1Char('/');
        FinalizeAllConfig();
        ResetLightFormFileChecks();
        InstallDocking();
        // Docking switched on in the window's settings.
        {
            // This form exists only to write the setting. It is destroyed at the end of the block,
            // and restart() then makes the form the tests use, with docking enabled from the
            // start.
            std::unique_ptr<test_dockforms::TfmDockDemo> f(CreateForm<test_dockforms::TfmDockDemo>());
            f->SettingsNode->GetNodeByPath(QStringLiteral("Docking/Enable"))->SetAsBoolean(true);
            f->SettingsNode->Apply(false);
        }
        restart();
    }
    void TearDown() override
    {
        // The form goes first: closing it saves its settings, which needs the configuration and
        // the paths still in place.
        form.reset();
        FinalizeAllConfig();
        ResetLightFormFileChecks();
        SetDockFactoryMaker(nullptr);
        SetProgramFileName(QString());
        ResetEnvironment();
    }
    // The window closed (saving its settings) and made again as a new
    // process would.
    void restart()
    {
        // The first call, from SetUp, finds no form and goes straight to creating one.
        if (form) {
            form->hide();
            form.reset();
            // Done after the form is gone, so that its settings are written out and the next form
            // reads them back instead of finding them in memory.
            FinalizeAllConfig();
            ResetLightFormFileChecks();
        }
        form.reset(CreateForm<test_dockforms::TfmDockDemo>());
        // The old factory went with the old form, so this pointer must be fetched again. Pointers
        // to dock windows, panels and hosts taken before a restart are just as stale.
        factory = DockFactoryOf(form.get());
        ASSERT_TRUE(factory);
        ASSERT_TRUE(form->IsDockingEnabled());
    }
    // An invalid rectangle, QRect(), leaves the geometry alone, which is how the restart tests see
    // the position restored from the settings. A valid one is applied after the window is exposed.
    void showAt(const QRect &r)
    {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        if (r.isValid())
            form->setGeometry(r);
        QApplication::processEvents();
    }
    // The index is the place in RegisterDockClasses(). The window is created when needed but not
    // yet put in any host.
    QWidget *open(int classIndex)
    {
        return factory->WidgetOf(factory->GetClassInfo(classIndex)->GetOrCreateForm(false));
    }
    // In screen coordinates, as DropAt() takes them. The result is right only once pending layout
    // has run, so tests call processEvents() after docking.
    QPoint centreOf(QWidget *w) { return w->mapToGlobal(w->rect().center()); }

    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first and the directory still exists when the form
    // closes.
    std::unique_ptr<test_dockforms::TfmDockDemo> form;
    TFormDockFactory *factory = nullptr;
};

TEST_F(DockForms, StickyPanelOpensToItsSizeAndCollapses)
{
    showAt(QRect(100, 100, 800, 500));
    TStickyPanel *left = factory->Sticky(alLeft);
    ASSERT_TRUE(left);
    // An empty panel has no width and hides its splitter, yet it still takes a drop close to its
    // edge, as the one at x = 4 below.
    EXPECT_EQ(left->width(), 0);
    EXPECT_FALSE(left->Splitter()->isVisible());
    QWidget *notes = open(0);
    notes->show();
    // Dropped near the form's left edge: the collapsed panel takes it.
    factory->DropAt(notes, form->mapToGlobal(QPoint(4, 200)));
    EXPECT_EQ(notes->parentWidget(), left->Site());
    EXPECT_EQ(left->width(), 133);
    EXPECT_TRUE(left->Splitter()->isVisible());
    // The splitter lies right against the panel: x = 133, 3 pixels wide, over the form's full
    // height of 500. Together they take 133 + 3 = 136 pixels, the left margin checked next.
    EXPECT_EQ(left->Splitter()->geometry(), QRect(133, 0, 3, 500));
    EXPECT_EQ(form->contentsMargins().left(), 136); // the form's own list moves aside
    // Resizing an open panel also records the size in OpenSize, which is kept while the panel is
    // collapsed.
    left->SetPanelSize(180);
    EXPECT_EQ(left->OpenSize, 180);

    // The last client leaves (dropped in the middle of the form: it floats).
    factory->DropAt(notes, form->mapToGlobal(QPoint(500, 250)));
    // The panel does not collapse within the drop itself but a little later, so the test waits for
    // it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return left->width() == 0 && !left->Splitter()->isVisible(); }, 5000));
    EXPECT_TRUE(notes->window() != form.get());
    factory->DropAt(notes, form->mapToGlobal(QPoint(4, 200)));
    // 180 is the size set before the collapse, not the 133 of the first opening.
    EXPECT_EQ(left->width(), 180) << "opens to its last size";
}

TEST_F(DockForms, TemporaryHostClosesWhenEmptiedAndTheMainHostStays)
{
    showAt(QRect(100, 100, 800, 500));
    QWidget *notes = open(0);
    // The form covers x from 100 to 899, so a host at 1200 stands 300 pixels away and is not drawn
    // to its side.
    auto *floatHost = new TFloatHostForm(factory, QRect(1200, 300, 300, 200));
    floatHost->DockDrop(notes, alTop, nullptr);
    floatHost->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return floatHost->windowTitle() == QStringLiteral("Notes"); }, 5000))
        << floatHost->windowTitle().toStdString();
    // The host deletes itself once it is empty. QPointer turns null at that moment, where
    // floatHost would be left dangling.
    QPointer<TFloatHostForm> watch(floatHost);
    notes->hide();
    factory->Sticky(alRight)->DockDrop(notes, alTop, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 2000)) << "an emptied temporary host goes";
    EXPECT_EQ(factory->Sticky(alRight)->windowTitle(), QStringLiteral("Notes"));

    // The panels stay when emptied; the layout knows no floating host now.
    factory->DropAt(notes, QPoint(1300, 700));
    ASSERT_TRUE(factory->Sticky(alRight));
    // The point (1300, 700) lies outside the form, so the drop gives notes a new floating host.
    // The right panel it left collapses to zero width but is not destroyed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return factory->Sticky(alRight)->width() == 0; }, 5000));
    EXPECT_TRUE(dynamic_cast<TFloatHostForm *>(notes->window()));
}

TEST_F(DockForms, DropInTheMiddleMakesAPageBar)
{
    showAt(QRect(100, 100, 800, 500));
    TStickyPanel *left = factory->Sticky(alLeft);
    QWidget *notes = open(0), *files = open(1);
    left->DockDrop(notes, alTop, nullptr);
    // The wider panel leaves room around the middle of notes, and processEvents() then settles the
    // layout before centreOf() measures it.
    left->SetPanelSize(250);
    QApplication::processEvents();
    factory->DropAt(files, centreOf(notes));
    // Four steps up from notes: the site of the page's host, the host itself, the tab widget's
    // inner stack, and the page bar.
    auto *bar = qobject_cast<THostPageBar *>(notes->parentWidget()->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(bar) << "notes sits in a page (a temporary host) of a page bar";
    EXPECT_EQ(bar->count(), 2);
    // The page bar took the place notes had in the panel's site; notes moved down into its first
    // page.
    EXPECT_EQ(bar->parentWidget(), left->Site());
    // Tab texts follow the captions of the docked windows with a delay, hence the wait before the
    // exact checks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->tabText(0) == QStringLiteral("Notes"); }, 5000));
    EXPECT_EQ(bar->tabText(0), QStringLiteral("Notes"));
    EXPECT_EQ(bar->tabText(1), QStringLiteral("Files"));
    EXPECT_EQ(bar->Caption(), QStringLiteral("Notes, Files"));
    EXPECT_TRUE(bar->objectName().startsWith(QStringLiteral("HostPageBar_")));
    IDockWindow *pb = nullptr;
    EXPECT_TRUE(dynamic_cast<TBaseDockWindow *>(notes->parentWidget()->parentWidget())->GetParentPageBar(pb));

    // Taking both pages away frees the page bar.
    QPointer<THostPageBar> watch(bar);
    factory->Sticky(alRight)->DockDrop(notes, alTop, nullptr);
    // Docked at the bottom edge of notes and not in its middle, so the two stay separate clients
    // of the panel and no new page bar appears.
    factory->Sticky(alRight)->DockDrop(files, alBottom, notes);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 2000));
    EXPECT_EQ(factory->Sticky(alRight)->DockClients().size(), 2);
}

TEST_F(DockForms, FloatingHostAttachesToTheSideAndFollowsTheForm)
{
    showAt(QRect(100, 100, 600, 400));
    QWidget *notes = open(0);
    // The form ends at x = 699. A host at 1000 is 300 pixels away and must start unattached.
    auto *host = new TFloatHostForm(factory, QRect(1000, 150, 200, 300));
    host->DockDrop(notes, alTop, nullptr);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    EXPECT_EQ(host->AttachedTo, nullptr);
    // Released 40 pixels right of the form.
    host->move(740, 150);
    // The space beside the form begins at 700, so the host closes the 40 pixel gap, keeps its
    // width of 200 and takes top 100 and height 400 from the form.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->geometry() == QRect(700, 100, 200, 400); }, 2000))
        << "takes the form's top and height";
    EXPECT_EQ(host->AttachedTo, form.get());
    ASSERT_EQ(form->AttachedHosts.size(), 1u);
    EXPECT_EQ(form->AttachedHosts[0].Side, TAttachSide::Right);
    // The form's 600 pixels plus the attached host's 200.
    EXPECT_EQ(form->ExtentWidth(), 800);
    form->move(150, 120); // (the frame's place)
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // move() places the window frame while geometry() leaves it out, so the expected place
            // is worked out from the form's real geometry. The test for left() > 140 rejects the
            // old position at 100, and right() + 1 is needed because QRect::right() is the last
            // column inside.
            const QRect m = form->geometry();
            return m.left() > 140 && host->geometry() == QRect(m.right() + 1, m.top(), 200, 400);
        },
        2000))
        << "moves along with the form";
    // Far away it comes loose.
    host->move(1400, 600);
    // Now some 650 pixels lie between the form and the host, and both sides of the link are
    // cleared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->AttachedTo == nullptr; }, 2000));
    EXPECT_TRUE(form->AttachedHosts.empty());
}

TEST_F(DockForms, LayoutComesBackAfterARestart)
{
    showAt(QRect(100, 100, 900, 560));
    QWidget *notes = open(0), *files = open(1), *diary = open(2);
    factory->Sticky(alLeft)->DockDrop(notes, alTop, nullptr);
    factory->Sticky(alLeft)->SetPanelSize(210);
    factory->Sticky(alBottom)->DockDrop(files, alLeft, nullptr);
    // The panel's new size must be laid out before the middle of notes is taken as the drop point.
    QApplication::processEvents();
    factory->DropAt(diary, centreOf(notes)); // a page bar on the left
    QApplication::processEvents();
    // One more window floating to the right of the form.
    factory->GetClassInfo(1)->GetOrCreateForm(false); // files exists already
    // The xray key is registered only here and not in RegisterDockClasses(), so after the restart
    // the saved layout holds a window whose class the new factory does not know.
    auto *extra = factory->WidgetOf(factory->RegisterDockClass<test_dockforms::TFilesDock>(
                                                   QStringLiteral("xray"), QStringLiteral("X-ray"))
                                        ->GetOrCreateForm(false));
    factory->DropAt(extra, QPoint(1100, 300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dynamic_cast<TFloatHostForm *>(extra->window()) != nullptr; }, 5000));
    auto *floatHost = dynamic_cast<TFloatHostForm *>(extra->window());
    const QRect floatRect = floatHost->geometry();

    restart(); // the lab class is not registered by the window: its node is skipped
    // No geometry is given, so the position checked next can come only from the saved settings.
    showAt(QRect());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->geometry() == QRect(100, 100, 900, 560); }, 5000));
    EXPECT_EQ(form->geometry(), QRect(100, 100, 900, 560));
    TStickyPanel *left = factory->Sticky(alLeft);
    EXPECT_EQ(left->width(), 210);
    ASSERT_EQ(left->DockClients().size(), 1);
    auto *bar = qobject_cast<THostPageBar *>(left->DockClients().first());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->count(), 2);
    // The pages come back in the order they were saved.
    EXPECT_EQ(bar->Caption(), QStringLiteral("Notes, Diary"));
    ASSERT_EQ(factory->Sticky(alBottom)->DockClients().size(), 1);
    EXPECT_EQ(factory->Sticky(alBottom)->DockClients().first()->windowTitle(), QStringLiteral("Files"));
    // notes, diary and files. The xray window is not made again, as its key is unknown to the new
    // factory.
    EXPECT_EQ(factory->GetWindowCount(), 3);
    Q_UNUSED(floatRect);

    // Closed from the caption menu and opened again: back into its page bar.
    EXPECT_FALSE(factory->ToggleDockClassForm(2));
    // ToggleDockClassForm() returns whether the window is open afterwards: false for this closing,
    // true for the reopening below.
    EXPECT_FALSE(factory->DockClassFormExists(2));
    // Lets the closed window really be destroyed before a new one of the same class is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(factory->ToggleDockClassForm(2));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The window's return to its place may lag behind its creation, so it is looked up
            // anew on each try. isAncestorOf() holds at any depth, including inside a page of the
            // page bar.
            QWidget *w = factory->WidgetOf(factory->GetClassInfo(2)->FindForm());
            return w && left->isAncestorOf(w);
        },
        5000));
    auto *diaryAgain = factory->WidgetOf(factory->GetClassInfo(2)->FindForm());
    ASSERT_TRUE(diaryAgain);
    EXPECT_TRUE(left->isAncestorOf(diaryAgain));
}

// Screenshots for a look by eye (ORV_SCREENSHOT_DIR; run under xvfb-run
// with QT_QPA_PLATFORM=xcb to see real windows): the window with docked
// windows on two sides, a page bar and a floating host, before and after
// it is made again from its saved settings.
TEST_F(DockForms, ScreenshotsBeforeAndAfterARestart)
{
    const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "ORV_SCREENSHOT_DIR not set";
    // Captures by reference, so the second call uses the form and factory that restart() has put
    // in place.
    auto shoot = [&](const QString &name) {
        QTest::qWait(300);
        // The window and its floating hosts, each at its place on the screen.
        QRect all = form->frameGeometry();
        std::vector<QWidget *> windows{form.get()};
        // Docked windows are painted as part of the form, so only visible floating hosts are
        // added. The picture's bounds grow to take in each of them.
        for (IDockWindow *w : factory->Components())
            if (auto *f = dynamic_cast<TFloatHostForm *>(w); f && f->isVisible()) {
                windows.push_back(f);
                all |= f->frameGeometry();
            }
        QImage img(all.size(), QImage::Format_RGB32);
        img.fill(Qt::darkGray);
        QPainter p(&img);
        for (QWidget *w : windows) {
            // Screen positions become picture positions by subtracting the top left corner of the
            // common bounds, so a host left of or above the form still fits.
            const QPoint at = w->geometry().topLeft() - all.topLeft();
            // grab() paints only the inside of a window. The black rectangle below it stands in
            // for the frame.
            p.fillRect(QRect(w->frameGeometry().topLeft() - all.topLeft(), w->frameGeometry().size()), Qt::black);
            p.drawPixmap(at, w->grab());
        }
        // The painter has to let go of the image before it is saved and returned.
        p.end();
        EXPECT_TRUE(img.save(out + QLatin1Char('/') + name));
        // On a display: the screen as it is.
        if (QGuiApplication::platformName() == QStringLiteral("xcb"))
            QGuiApplication::primaryScreen()->grabWindow(0).save(out + QStringLiteral("/screen-") + name);
        return img;
    };
    showAt(QRect(60, 60, 860, 520));
    QWidget *notes = open(0), *files = open(1), *diary = open(2), *lab = open(3);
    factory->Sticky(alLeft)->DockDrop(notes, alTop, nullptr);
    factory->Sticky(alLeft)->SetPanelSize(230);
    QApplication::processEvents();
    factory->DropAt(diary, centreOf(notes));
    factory->Sticky(alRight)->DockDrop(files, alTop, nullptr);
    factory->Sticky(alRight)->SetPanelSize(200);
    factory->DropAt(lab, QPoint(1000, 200));
    QApplication::processEvents();
    auto *floating = dynamic_cast<TFloatHostForm *>(lab->window());
    ASSERT_TRUE(floating);
    // Leaves a gap of 29 pixels, less than the 40 at which the attaching test sees a host stick.
    floating->move(form->geometry().right() + 30, 80); // sticks to the right side
    QTest::qWait(100);
    const QImage before = shoot(QStringLiteral("dock-before.png"));

    restart();
    showAt(QRect());
    const QImage after = shoot(QStringLiteral("dock-after.png"));
    // Only the sizes are compared. They span the form and its floating hosts, so a host lost or
    // moved outside the old bounds would show, but a change within the picture would not.
    EXPECT_EQ(before.size(), after.size());
}

TEST_F(DockForms, DraggingAGrabberMovesTheWindowToAnotherHost)
{
    showAt(QRect(100, 100, 800, 500));
    TStickyPanel *left = factory->Sticky(alLeft), *right = factory->Sticky(alRight);
    QWidget *notes = open(0), *files = open(1);
    left->DockDrop(notes, alTop, nullptr);
    right->DockDrop(files, alTop, nullptr);
    QApplication::processEvents();
    // Press on the notes grabber's caption, drag onto the lower part of the
    // files window, release: notes goes below files.
    QWidget *site = left->Site();
    // A point within the 12 pixel strip above notes. The grabber belongs to the panel's site and
    // not to the docked window, so the mouse events go to the site.
    const QPoint grip(30, 5);
    QTest::mousePress(site, Qt::LeftButton, {}, grip);
    // Ten pixels above the lower edge of files, so the drop counts as one at its bottom side and
    // not in its middle, which would make a page bar.
    const QPoint target = files->mapToGlobal(QPoint(files->width() / 2, files->height() - 10));
    // Built by hand to report the left button as held during the move, with the target given both
    // in the site's coordinates and on the screen.
    QMouseEvent move(QEvent::MouseMove, QPointF(site->mapFromGlobal(target)), QPointF(target), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(site, &move);
    EXPECT_TRUE(factory->Dragging());
    // The release goes to the site that got the press, as with a grabbed mouse, though the
    // position lies outside it.
    QTest::mouseRelease(site, Qt::LeftButton, {}, site->mapFromGlobal(target));
    EXPECT_FALSE(factory->Dragging());
    EXPECT_EQ(notes->parentWidget(), right->Site());
    EXPECT_GT(notes->y(), files->y());
    EXPECT_EQ(dynamic_cast<TBaseDockWindow *>(notes)->DropAlign(), alBottom);
    EXPECT_TRUE(QTest::qWaitFor([&] { return left->width() == 0; }, 5000)) << "the emptied panel collapses";
    EXPECT_TRUE(QTest::qWaitFor([&] { return right->windowTitle() == QStringLiteral("Files, Notes"); }, 5000))
        << right->windowTitle().toStdString();
}

TEST_F(DockForms, LockedLayoutHasNoGrabbersAndClosesNothing)
{
    showAt(QRect(100, 100, 800, 500));
    TStickyPanel *left = factory->Sticky(alLeft);
    auto *notes = dynamic_cast<TBaseDockWindow *>(open(0));
    left->DockDrop(notes, alTop, nullptr);
    // The 12 pixels above the window are the grabber's height; locking the layout takes them away.
    EXPECT_EQ(notes->y(), 12);
    // The grabber's close button stays inactive: only the caption menu closes.
    EXPECT_FALSE(notes->CanClose());
    // CloseAllowed is off by default, so close() is refused. Posted work is run before the check,
    // so that a deletion under way would be noticed.
    notes->close();
    test_dockforms::runPosted();
    EXPECT_TRUE(factory->DockClassFormExists(0));

    factory->SetLocked(true);
    EXPECT_EQ(notes->y(), 0) << "no room for a grabber";
    // The lock outranks CloseAllowed: the window may not close even with permission given.
    notes->CloseAllowed = true;
    EXPECT_FALSE(notes->CanClose());
    form->CaptionButtonMenuPopup();
    // Without this flag the loop would pass unnoticed if the menu had no Notes entry at all.
    bool sawNotes = false;
    for (QAction *a : form->CaptionButtonMenu->actions())
        if (a->text() == QStringLiteral("Notes")) {
            sawNotes = true;
            EXPECT_FALSE(a->isEnabled());
            EXPECT_TRUE(a->isChecked());
        }
    EXPECT_TRUE(sawNotes);
    factory->SetLocked(false);
    EXPECT_EQ(notes->y(), 12);
    // CloseAllowed is still on from above, so removing the lock is enough to make the window
    // closable.
    EXPECT_TRUE(notes->CanClose());
    notes->CloseAllowed = false;
}

TEST_F(DockForms, WrappedPanelBecomesADockableWindow)
{
    showAt(QRect(100, 100, 800, 500));
    auto *list = form->findChild<QWidget *>(QStringLiteral("PatientList"));
    ASSERT_TRUE(list);
    // Takes the list out of the form's own layout and makes it the child of a new dock window,
    // which is docked on the right.
    TWrapForm *wrapper = factory->WrapPanel(list, alRight, QStringLiteral("Patients"));
    EXPECT_EQ(wrapper->objectName(), QStringLiteral("PatientList_Wrapper"));
    EXPECT_EQ(wrapper->ConfigKey(), QStringLiteral("PatientList_wrapper"));
    EXPECT_EQ(list->parentWidget(), wrapper);
    EXPECT_EQ(wrapper->parentWidget(), factory->Sticky(alRight)->Site());
    EXPECT_EQ(factory->FindWrapper(list), wrapper);
    wrapper->CloseAllowed = true;
    EXPECT_FALSE(wrapper->CanClose()) << "a wrapped panel never closes";
    try {
        // The settings key comes from the list's object name, so a second wrap would register the
        // same class and key again and is refused.
        factory->WrapPanel(list, alRight, QString());
        FAIL() << "a second wrap";
    } catch (const EOrvException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ClassName and ConfigKey TWrapForm PatientList_wrapper already registered"));
    }
    // A widget without an object name gives nothing to build a key from, so wrapping it is refused
    // as well.
    QWidget unnamed;
    EXPECT_THROW(factory->WrapPanel(&unnamed, alLeft, QString()), EOrvException);
}

TEST_F(DockForms, ClosingAPageBarByItsGrabberNeedsEveryPageToClose)
{
    showAt(QRect(100, 100, 800, 500));
    TStickyPanel *left = factory->Sticky(alLeft);
    auto *notes = dynamic_cast<TBaseDockWindow *>(open(0));
    auto *diary = dynamic_cast<TBaseDockWindow *>(open(2));
    left->DockDrop(notes, alTop, nullptr);
    QApplication::processEvents();
    factory->DropAt(diary, centreOf(notes));
    // value(0) gives null for an empty panel, so a missing page bar fails the assertion below
    // instead of reading past the end.
    auto *bar = qobject_cast<THostPageBar *>(left->DockClients().value(0));
    ASSERT_TRUE(bar);
    QPointer<THostPageBar> watch(bar);
    // Hiding acts as a request to close. A single page that may not close is enough to refuse it,
    // and the bar shows itself again.
    bar->hide(); // pages that may not close: it stays
    test_dockforms::runPosted();
    ASSERT_FALSE(watch.isNull());
    EXPECT_FALSE(bar->isHidden());
    notes->CloseAllowed = diary->CloseAllowed = true;
    bar->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 2000));
    // The dock windows in the pages are closed along with the bar, not left behind without a host.
    EXPECT_FALSE(factory->DockClassFormExists(0));
}
