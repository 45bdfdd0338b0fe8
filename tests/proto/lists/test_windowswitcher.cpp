// The window switcher: which windows count and their kinds, the items in
// the source's order with the active one's successor selected, the rows of
// icons, stepping both ways, one window showing nothing, and Ctrl+Tab,
// Ctrl+Shift+Tab and Ctrl's release in an editor window (shown only while
// its list menu shows).  Offscreen.
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/lists/windowswitcher.h"

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <memory>

namespace test_windowswitcher_cpp {

// A work-window class of the main form's own.
class TWorkWin : public QWidget
{
    Q_OBJECT
public:
    explicit TWorkWin(const QString &Caption)
    {
        setWindowTitle(Caption);
        resize(200, 120);
    }
};

class Switcher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedSource = WorkWindowSource();
        WorkWindowClasses().append(&TWorkWin::staticMetaObject);
    }
    void TearDown() override
    {
        WorkWindowSource() = savedSource;
        WorkWindowClasses().removeAll(&TWorkWin::staticMetaObject);
        WindowSwitcher() = nullptr;
        EditorWindowSwitcherHook() = nullptr;
    }
    // The windows in the order given, the first active.
    void source(const QList<QWidget *> &forms)
    {
        WorkWindowSource().Forms = [forms] { return forms; };
        WorkWindowSource().Active = [forms] { return forms.value(0); };
    }
    std::unique_ptr<TWorkWin> win(const QString &caption)
    {
        auto w = std::make_unique<TWorkWin>(caption);
        w->show();
        return w;
    }
    TWorkWindowSource savedSource;
};

} // namespace test_windowswitcher_cpp

using test_windowswitcher_cpp::Switcher;
using test_windowswitcher_cpp::TWorkWin;

TEST_F(Switcher, WorkWindowsAndTheirKinds)
{
    TDBListForm list;
    TDBEditForm editor;
    TWorkWin work(QStringLiteral("work"));
    QWidget plain;
    for (QWidget *w : {static_cast<QWidget *>(&list), static_cast<QWidget *>(&editor), static_cast<QWidget *>(&work),
                       &plain})
        w->show();
    EXPECT_TRUE(IsWorkWindow(&list));
    EXPECT_TRUE(IsWorkWindow(&editor));
    EXPECT_TRUE(IsWorkWindow(&work));
    EXPECT_FALSE(IsWorkWindow(&plain));
    EXPECT_EQ(WindowKind(&list), 0);
    EXPECT_EQ(WindowKind(&editor), 2);
    EXPECT_EQ(WindowKind(&work), 1);
    // Disabled or hidden windows do not count.
    work.setEnabled(false);
    EXPECT_FALSE(IsWorkWindow(&work));
    work.setEnabled(true);
    work.hide();
    EXPECT_FALSE(IsWorkWindow(&work));
}

TEST_F(Switcher, ItemsInOrderTheActivesSuccessorSelectedAndSteppingWraps)
{
    auto b = win(QStringLiteral("B")), a = win(QStringLiteral("A")), c = win(QStringLiteral("C"));
    QWidget plain;
    plain.show();
    plain.setProperty("Tag", 7);
    source({b.get(), a.get(), &plain, c.get()});
    TWindowSwitcher s;
    s.resize(360, 80);
    ShowWindowSwitcher(&s);
    ASSERT_EQ(s.Count(), 3);
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(b->property("Tag").toInt(), 1);
    EXPECT_EQ(a->property("Tag").toInt(), 2);
    EXPECT_EQ(c->property("Tag").toInt(), 3);
    EXPECT_EQ(plain.property("Tag").toInt(), 0);
    // Centred row: max(8, (360 - 3 * 32 - 8) / 2) = 128.
    EXPECT_EQ(s.Items().at(0).Pos, QPoint(128, 8));
    EXPECT_EQ(s.Items().at(2).Pos, QPoint(192, 8));
    EXPECT_EQ(s.CaptionLabel()->y(), 40);
    EXPECT_EQ(s.height(), s.CaptionLabel()->geometry().bottom() + 1 + 8);
    // The active window's successor, its frame and caption.
    EXPECT_EQ(s.Selected(), 1);
    EXPECT_EQ(s.SelectedForm(), a.get());
    EXPECT_EQ(s.SelectionFrame()->geometry().topLeft(), QPoint(158, 6));
    EXPECT_EQ(s.CaptionLabel()->text(), QStringLiteral(" A"));

    StepWindowSwitcher(&s);
    EXPECT_EQ(s.SelectedForm(), c.get());
    StepWindowSwitcher(&s);
    EXPECT_EQ(s.SelectedForm(), b.get());
    StepWindowSwitcher(&s, true);
    EXPECT_EQ(s.SelectedForm(), c.get());
    // Started backwards: the window before the active one.
    s.hide();
    ShowWindowSwitcher(&s, true);
    EXPECT_EQ(s.SelectedForm(), c.get());
}

TEST_F(Switcher, IconsWrapIntoRowsAndOneWindowShowsNothing)
{
    std::vector<std::unique_ptr<TWorkWin>> wins;
    QList<QWidget *> forms;
    for (int i = 0; i < 4; ++i) {
        wins.push_back(win(QString::number(i)));
        forms << wins.back().get();
    }
    source(forms);
    TWindowSwitcher s;
    s.resize(100, 80);
    ShowWindowSwitcher(&s);
    ASSERT_EQ(s.Count(), 4);
    const QList<QPoint> expected{{8, 8}, {40, 8}, {8, 40}, {40, 40}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.Items().at(i).Pos, expected.at(i)) << i;
    EXPECT_EQ(s.CaptionLabel()->y(), 72);
    s.hide();

    source({forms.at(0)});
    ShowWindowSwitcher(&s);
    EXPECT_EQ(s.Count(), 1);
    EXPECT_FALSE(s.isVisible());
}

TEST_F(Switcher, CtrlTabInAnEditorStepsAndReleasingCtrlActivates)
{
    InstallWindowSwitcherKeys();
    auto other = win(QStringLiteral("other"));
    auto third = win(QStringLiteral("third"));
    TDBEditForm editor;
    editor.setWindowTitle(QStringLiteral("editor"));
    auto *edit = new QLineEdit(&editor);
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    edit->setFocus();
    source({&editor, other.get(), third.get()});

    // Ctrl held down, Tab pressed and let go.
    const auto ctrlTab = [edit] {
        QTest::keyPress(edit, Qt::Key_Tab, Qt::ControlModifier);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Tab, Qt::ControlModifier);
        QApplication::sendEvent(edit, &up);
    };
    // No switcher window set: Ctrl+Tab does nothing here.
    editor.pLeft->show();
    ctrlTab();
    QTest::keyRelease(edit, Qt::Key_Control, Qt::NoModifier);
    TWindowSwitcher s;
    s.resize(300, 80);
    WindowSwitcher() = &s;
    // Without the list menu (an editor opened from no list) neither.
    editor.pLeft->hide();
    ctrlTab();
    EXPECT_FALSE(s.isVisible());
    QTest::keyRelease(edit, Qt::Key_Control, Qt::NoModifier);
    // Now the editor shows it; further Tabs step.
    editor.pLeft->show();
    ctrlTab();
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(s.SelectedForm(), other.get());
    ctrlTab();
    EXPECT_EQ(s.SelectedForm(), third.get());
    QTest::keyPress(edit, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(s.SelectedForm(), other.get());
    // Escape: nothing chosen.
    QTest::keyClick(edit, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_FALSE(s.isVisible());
    EXPECT_TRUE(edit->hasFocus());

    ctrlTab();
    ASSERT_TRUE(s.isVisible());
    QTest::keyRelease(edit, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(s.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(other.get()));

    // A window that is no list or editor: Ctrl+Tab is its own.
    other->activateWindow();
    QTest::keyPress(other.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(s.isVisible());
}

#include "test_windowswitcher.moc"
