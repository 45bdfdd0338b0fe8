// The configuration value list over a small tree: rows, hidden children,
// the in-place control, key routing, Boolean toggles, changes made
// elsewhere.
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/ui/config/cfgvaledit.h"
#include "orv_lib/proto/ui/config/cfgvalctrls.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>

#include <gtest/gtest.h>

namespace test_cfgvaledit {

// Title, Count, Flag and Level take rows 0 to 3 in the order they are created here, and the tests
// address cells by those numbers. The editor is declared after the tree, so it is destroyed before
// the nodes it shows.
struct Fixture {
    TCfgNode root{QStringLiteral("Root")};
    // Plain pointers into the tree, which the fixture does not delete. A test that deletes main
    // must not use the pointer afterwards.
    TCfgNode *main, *title, *count, *flag, *level, *hidden;
    TCfgValueListEditor editor;
    Fixture()
    {
        // Must come before ShowGroup, since the current row gets its in-place control as soon as
        // the group is shown. The destructor takes the factory out again.
        InstallCfgValueControls();
        // No storer is attached to this tree, so the flag is set by hand.
        root.Loaded = true;
        main = root.GetNode(QStringLiteral("Main"))->DefineGroup(QStringLiteral("Main"));
        title = main->GetNode(QStringLiteral("Title"))->DefineString(QStringLiteral("Clinic title"), QStringLiteral("Clinic"));
        count = main->GetNode(QStringLiteral("Count"))->DefineInteger(QStringLiteral("Beds"), 5);
        flag = main->GetNode(QStringLiteral("Flag"))->DefineBoolean(QStringLiteral("Night shift"), false);
        level = main->GetNode(QStringLiteral("Level"));
        auto *combo = new TComboEditProps(QStringLiteral("Level"));
        combo->SetItems({QStringLiteral("low"), QStringLiteral("high")});
        level->SetEditProps(combo);
        level->SetDefault(QStringLiteral("0"));
        hidden = main->GetNode(QStringLiteral("Secret"))->DefineString(QStringLiteral("Secret"), QString());
        // Set before the group is shown, so the rows are built without this child.
        hidden->EditProps()->Hidden = true;
        editor.resize(400, 300);
        editor.show();
        editor.ShowGroup(main);
        QCoreApplication::processEvents();
    }
    ~Fixture()
    {
        // The editor lets go of the group first, then the controls waiting for deletion are
        // destroyed, and only then is the control factory cleared.
        editor.ShowGroup(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetCfgControlFactory(nullptr);
    }
    // Centre of a cell in viewport coordinates, so clicks at this point have to be sent to
    // viewport() and not to the editor itself. Column 0 is the name, column 1 the value.
    QPoint cell(int row, int column) const { return editor.visualRect(editor.model()->index(row, column)).center(); }
};

TEST(CfgValueList, RowsFollowTheGroup)
{
    Fixture f;
    ASSERT_EQ(f.editor.rowCount(), 4); // the hidden child has no row
    EXPECT_EQ(f.editor.RowOfNode(f.hidden), -1);
    EXPECT_EQ(f.editor.ShownNode(), f.main);
    EXPECT_EQ(f.editor.horizontalHeaderItem(0)->text(), CfgCaption(QStringLiteral("Name")));
    EXPECT_EQ(f.editor.CurrentNode(), f.title);
    EXPECT_NE(dynamic_cast<TCfgStringEdit *>(f.editor.InPlaceControl()), nullptr);

    // Changes made elsewhere show at once.
    f.count->SetAsInteger(9);
    EXPECT_EQ(f.editor.item(f.editor.RowOfNode(f.count), 1)->text(), QStringLiteral("9"));
    f.main->GetNode(QStringLiteral("Added"))->DefineString(QStringLiteral("Added"), QStringLiteral("x"));
    ASSERT_EQ(f.editor.rowCount(), 5);
    // Four rows were there, so the new node lands at index 4.
    EXPECT_EQ(f.editor.LinkOfRow(4)->Node()->Name(), QStringLiteral("Added"));
    // The row goes, but the node object is not freed: the same pointer is looked up below and
    // found again after CancelChanges.
    f.count->Delete();
    EXPECT_EQ(f.editor.rowCount(), 4);
    EXPECT_EQ(f.editor.RowOfNode(f.count), -1);
    f.main->CancelChanges(); // Count comes back, appended
    // Title, Flag, Level and Added hold rows 0 to 3 by now, which makes 4 the end of the list
    // rather than the old place at 1.
    EXPECT_EQ(f.editor.RowOfNode(f.count), 4);

    // The group goes: no rows, the list is disabled.
    delete f.main;
    // Nobody told the editor to let go: it has to notice the deletion of the shown group by
    // itself.
    EXPECT_EQ(f.editor.rowCount(), 0);
    EXPECT_EQ(f.editor.ShownNode(), nullptr);
    EXPECT_FALSE(f.editor.isEnabled());
    EXPECT_EQ(f.editor.InPlaceControl(), nullptr);
}

TEST(CfgValueList, TypedValueAndModifiedMark)
{
    Fixture f;
    int stateChanges = 0;
    // Counts changes of the modified state, not keystrokes: four letters are typed below, but the
    // node turns from unmodified to modified once, so the count is 1.
    f.editor.SetOnValueStateChanged([&](TCfgValueListEditor *) { ++stateChanges; });
    auto *edit = dynamic_cast<TCfgStringEdit *>(f.editor.InPlaceControl());
    ASSERT_NE(edit, nullptr);
    // With the whole text selected the first letter replaces "Clinic"; otherwise the typed letters
    // would be added to it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Ward"));
    EXPECT_EQ(f.title->Context()->PendingText, QStringLiteral("Ward"));
    EXPECT_EQ(f.editor.item(0, 1)->text(), QStringLiteral("Ward"));
    EXPECT_TRUE(f.title->IsModified());
    EXPECT_EQ(stateChanges, 1);
    // Until here the text was only pending in the node's context; Apply makes it the value and
    // clears the modified mark.
    f.main->Apply(false);
    EXPECT_EQ(f.title->GetValue(), QStringLiteral("Ward"));
    EXPECT_FALSE(f.title->IsModified());
}

TEST(CfgValueList, NavigationKeysAndClicks)
{
    Fixture f;
    f.editor.activateWindow();
    f.editor.FocusInPlaceControl();
    QWidget *edit = f.editor.InPlaceControl();
    ASSERT_NE(edit, nullptr);

    // Up and Down move between rows while the line edit has the focus.
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(f.editor.CurrentNode(), f.count);
    // Moving to another row replaces the control, so deletions still pending are carried out here.
    // The old edit pointer must not be used from now on, and the new control is fetched afresh.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *spin = dynamic_cast<TCfgIntegerEdit *>(f.editor.InPlaceControl());
    ASSERT_NE(spin, nullptr);
    QTest::keyClick(spin, Qt::Key_Down); // the grid's, not the spin box's
    // A spin box handling the key itself would have stepped 5 down to 4.
    EXPECT_EQ(f.count->Context()->PendingText, QStringLiteral("5"));
    EXPECT_EQ(f.editor.CurrentNode(), f.flag);
    EXPECT_EQ(f.editor.InPlaceControl(), nullptr); // Boolean: no control

    // A click on the current Boolean value toggles it; a click on the name
    // selects the row with its value cell.
    QTest::mouseClick(f.editor.viewport(), Qt::LeftButton, {}, f.cell(2, 1));
    EXPECT_EQ(f.flag->Context()->PendingText, QStringLiteral("1"));
    QTest::mouseClick(f.editor.viewport(), Qt::LeftButton, {}, f.cell(2, 1));
    EXPECT_EQ(f.flag->Context()->PendingText, QStringLiteral("0"));
    QTest::mouseClick(f.editor.viewport(), Qt::LeftButton, {}, f.cell(3, 0));
    EXPECT_EQ(f.editor.currentRow(), 3);
    EXPECT_EQ(f.editor.currentColumn(), 1);
    auto *combo = dynamic_cast<TCfgComboBox *>(f.editor.InPlaceControl());
    ASSERT_NE(combo, nullptr);

    // Not while the combo's list is open: its keys are its own.
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(f.editor.CurrentNode(), f.flag);
    // The Up key left the row, so the old combo pointer is stale; the row is selected again and
    // its new control fetched.
    f.editor.setCurrentCell(3, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    combo = dynamic_cast<TCfgComboBox *>(f.editor.InPlaceControl());
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());
    // One key goes to the open list and the next to the combo itself; neither may move the grid
    // off Level.
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(f.editor.CurrentNode(), f.level);
    combo->hidePopup();

    // A node that may not be edited is not toggled.
    f.flag->OnCanEdit = [](TCfgNode *) { return false; };
    // The cell is made current first, because a click toggles only the current value. Without this
    // an unchanged "0" could come from the click merely selecting the row.
    f.editor.setCurrentCell(2, 1);
    QTest::mouseClick(f.editor.viewport(), Qt::LeftButton, {}, f.cell(2, 1));
    EXPECT_EQ(f.flag->Context()->PendingText, QStringLiteral("0"));
}

TEST(CfgValueList, ValueTheControlCannotReadShowsAsText)
{
    Fixture f;
    // Text that is no integer is put into an integer node. Making the cell current must not create
    // a spin box, which could not show "many"; the cell keeps the raw text.
    f.count->SetAsString(QStringLiteral("many"));
    f.editor.setCurrentCell(1, 1);
    EXPECT_EQ(f.editor.InPlaceControl(), nullptr);
    EXPECT_EQ(f.editor.item(1, 1)->text(), QStringLiteral("many"));
}

} // namespace test_cfgvaledit
