// The edits with a side button: the block's geometry at several widths and
// fonts, the button's visibility and enabling with read-only, its click,
// and the data-aware edit and memo: keys that start editing or are dropped
// per field type, Escape, writing on leaving, the memo's loading.
// Offscreen.
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/ui/controls/extedit.h"

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace test_extedit_cpp {

// Tests edits and memos that carry a side button, first as plain widgets and then bound to a
// dataset. A table of factories lets the geometry and enabling tests run the same checks on four
// classes through their common base. The data-aware tests share a fixture with one record; they
// send keys to the inner editor and compare its text with the dataset's state and, after the focus
// has moved away, with the field. Hosts in many cases are never shown, because layout and key
// handling are checked without a screen.
struct TClassCase {
    const char *Name;
    // Makes the control as a child of the given widget, which then owns and deletes it.
    std::function<TorvExtControl *(QWidget *)> Make;
    // Memos differ in two checks: their button stays 22 high, and their height does not follow the
    // font.
    bool Memo;
};

const QList<TClassCase> &classes()
{
    static const QList<TClassCase> list{
        {"TorvExtEdit", [](QWidget *p) { return new TorvExtEdit(p); }, false},
        {"TorvExtMemo", [](QWidget *p) { return new TorvExtMemo(p); }, true},
        {"TorvExtDBEdit", [](QWidget *p) { return new TorvExtDBEdit(p); }, false},
        {"TorvExtDBMemo", [](QWidget *p) { return new TorvExtDBMemo(p); }, true},
    };
    return list;
}

// A side-button edit that counts its clicks.
class TCountingEdit : public TorvExtEdit
{
public:
    using TorvExtEdit::TorvExtEdit;
    int Clicks = 0;

protected:
    // Counts the clicks that get through: a disabled or hidden control, or a handler that sets
    // done, keeps them from arriving here.
    void ButtonClick() override { ++Clicks; }
};

} // namespace test_extedit_cpp

TEST(ExtEdit, GeometryAtWidthsAndFonts)
{
    using namespace test_extedit_cpp;
    for (const TClassCase &c : classes()) {
        // Holds the last height seen per font size, compared once both sizes have run.
        QMap<int, int> heightByFont;
        for (int fontPx : {11, 20}) {
            for (int width : {200, 121, 60}) {
                SCOPED_TRACE(QStringLiteral("%1 width %2 font %3").arg(QLatin1String(c.Name)).arg(width).arg(fontPx)
                                 .toStdString());
                QWidget host;
                QFont f = host.font();
                f.setPixelSize(fontPx);
                // Set on the host before the control exists, so the control inherits it when it is
                // made.
                host.setFont(f);
                TorvExtControl *e = c.Make(&host);
                // The host is never shown, so the style and font have to be settled by hand before
                // anything is measured.
                e->ensurePolished();
                e->SetLeft(10);
                e->SetTop(5);
                e->SetWidth(width);
                // The edit gives the button and the gap their room; Width is the block's.
                EXPECT_EQ(e->Editor()->width(), width - 23);
                // For a width of 200 the edit takes 177, the gap 1, and the button runs from 178
                // to 200.
                EXPECT_EQ(e->Button()->x(), e->Editor()->width() + 1);
                EXPECT_EQ(e->Button()->width(), 22);
                EXPECT_EQ(e->Width(), width);
                EXPECT_EQ(e->width(), width);
                EXPECT_EQ(e->Left(), 10);
                EXPECT_EQ(e->Top(), 5);
                EXPECT_EQ(e->Button()->y(), e->Editor()->y());
                // A line edit's button is as high as the edit; a memo's does not grow with the
                // memo.
                EXPECT_EQ(e->Button()->height(), c.Memo ? 22 : e->Editor()->height());
                EXPECT_EQ(e->Height(), e->Editor()->height());
                heightByFont[fontPx] = e->Height();

                // A hidden button leaves the whole width to the edit.
                e->SetButtonVisible(false);
                EXPECT_FALSE(e->IsButtonShown());
                EXPECT_EQ(e->Editor()->width(), width);
                EXPECT_EQ(e->Width(), width);
                e->SetButtonVisible(true);
                // Showing the button again must give back the same split, not shrink the edit a
                // second time.
                EXPECT_EQ(e->Editor()->width(), width - 23);
            }
        }
        // Line edits size themselves to their font; memos keep their height.
        SCOPED_TRACE(c.Name);
        if (c.Memo)
            EXPECT_EQ(heightByFont[11], heightByFont[20]);
        else
            EXPECT_GT(heightByFont[20], heightByFont[11]);
    }
}

TEST(ExtEdit, GapAndTopOffsetWaitForTheNextLayout)
{
    QWidget host;
    TorvExtEdit e(&host);
    e.SetWidth(200);
    // 200 less the button's 22.
    ASSERT_EQ(e.Button()->x(), 178);
    e.SetButtonLeftSpace(5);
    EXPECT_EQ(e.Button()->x(), 178); // not moved yet
    e.SetButtonBottomSpace(3);
    EXPECT_EQ(e.Button()->y(), e.Editor()->y());
    // The width is the same as before, yet setting it applies the gap and offset that were
    // waiting.
    e.SetWidth(200); // a width change lays out again
    // The gap of 5 replaces the default of 1, which leaves the edit 173.
    EXPECT_EQ(e.Editor()->width(), 200 - 22 - 5);
    EXPECT_EQ(e.Button()->x(), 200 - 22);
    // A positive bottom space lifts the button above the edit's top.
    EXPECT_EQ(e.Button()->y(), e.Editor()->y() - 3);
    EXPECT_EQ(e.Width(), 200);

    // A resize from outside (a layout) becomes the new full width.
    host.show();
    e.resize(150, e.height());
    // 27 is the button's 22 plus the gap of 5 set above, so the edit gets 123.
    EXPECT_EQ(e.Editor()->width(), 150 - 27);
    EXPECT_EQ(e.Width(), 150);

    // Without AutoSize a line edit keeps the height it is given.
    e.SetAutoSize(false);
    e.SetHeight(40);
    EXPECT_EQ(e.Editor()->height(), 40);
    // The button follows the height given to the edit.
    EXPECT_EQ(e.Button()->height(), 40);
}

TEST(ExtEdit, ButtonEnabledWithReadOnly)
{
    using namespace test_extedit_cpp;
    struct TCase {
        bool ReadOnly, WhenReadOnly, Enabled, ButtonEnabled;
    };
    // The button is enabled when the control is enabled and is either not read-only or told to
    // keep its button. The fifth case shows that keeping it does not help a disabled control.
    const QList<TCase> cases{
        {false, false, true, true},  {true, false, true, false}, {true, true, true, true},
        {false, false, false, false}, {true, true, false, false}, {false, true, true, true},
    };
    for (const TClassCase &c : classes()) {
        for (const TCase &k : cases) {
            SCOPED_TRACE(QStringLiteral("%1 ro %2 keep %3 enabled %4")
                             .arg(QLatin1String(c.Name))
                             .arg(k.ReadOnly)
                             .arg(k.WhenReadOnly)
                             .arg(k.Enabled)
                             .toStdString());
            QWidget host;
            TorvExtControl *e = c.Make(&host);
            // The enabled state comes first: a later change of it would work out the button anew
            // and lose what SetButtonWhenReadOnly had arranged, as the end of this test shows.
            e->setEnabled(k.Enabled);
            e->SetButtonWhenReadOnly(k.WhenReadOnly);
            e->SetReadOnly(k.ReadOnly);
            EXPECT_EQ(e->ReadOnly(), k.ReadOnly);
            EXPECT_EQ(e->Button()->isEnabled(), k.ButtonEnabled);
            // The inner tool button is what the mouse hits, so its state has to match the outer
            // one.
            EXPECT_EQ(e->Button()->SpeedButton()->isEnabled(), k.ButtonEnabled);
        }
    }
    // A change of the enabled state disables the button again while
    // read-only, whatever SetButtonWhenReadOnly said.
    QWidget host;
    TorvExtEdit e(&host);
    e.SetButtonWhenReadOnly(true);
    e.SetReadOnly(true);
    ASSERT_TRUE(e.Button()->isEnabled());
    e.setEnabled(false);
    e.setEnabled(true);
    EXPECT_FALSE(e.Button()->isEnabled());
}

TEST(ExtEdit, ButtonClick)
{
    using namespace test_extedit_cpp;
    QWidget host;
    TCountingEdit e(&host);
    QStringList calls;
    bool take = false;
    e.OnBeforeButtonClick = [&](QWidget *sender, bool &done) {
        // The handler is given the whole control, not the inner button that was clicked.
        EXPECT_EQ(sender, &e);
        calls << QStringLiteral("before");
        done = take;
    };
    QTest::mouseClick(e.Button()->SpeedButton(), Qt::LeftButton);
    EXPECT_EQ(e.Clicks, 1);
    take = true; // the handler takes the click
    // Takes the same path as the mouse: the handler first, then the hook unless the handler set
    // done.
    e.DoButtonClick();
    EXPECT_EQ(e.Clicks, 1);
    // The handler ran both times, though only the first click reached the hook.
    EXPECT_EQ(calls.size(), 2);
    take = false;
    e.setEnabled(false);
    e.DoButtonClick();
    e.setEnabled(true);
    e.hide();
    // The host was never shown and the first click still counted, so it is the explicit hide that
    // stops this one.
    e.DoButtonClick();
    EXPECT_EQ(e.Clicks, 1);
    // Neither the disabled nor the hidden call got as far as the handler.
    EXPECT_EQ(calls.size(), 2);

    // The data-aware edit's ClickButton runs the hook directly.
    int dbClicks = 0;
    class TDbCounting : public TorvExtDBEdit
    {
    public:
        // Keeps a reference to the caller's counter, which must therefore outlive the control.
        explicit TDbCounting(QWidget *p, int &n) : TorvExtDBEdit(p), n_(n) {}

    protected:
        void ButtonClick() override { ++n_; }

    private:
        int &n_;
    } db(&host, dbClicks);
    db.ClickButton();
    EXPECT_EQ(dbClicks, 1);
}

// ---------------------------------------------------------------- data-aware

namespace test_extedit_cpp {

// Offers one record with a field per type that the key tests need, BORN being null. The window is
// declared after the dataset and source, so the controls it owns are destroyed before the data
// they are bound to.
class DataEdits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        ds.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
        ds.FieldDefs().Add(QStringLiteral("BORN"), ftDate);
        ds.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
        ds.CreateDataSet();
        // The mask sits on the field, and an edit bound to BORN takes it over, so the empty date
        // shows as blanks.
        ds.FieldByName(QStringLiteral("BORN"))->SetEditMask(QStringLiteral("!99.99.9999;1;_"));
        // A memo that has not loaded its text shows this label in brackets.
        ds.FieldByName(QStringLiteral("NOTE"))->SetDisplayLabel(QStringLiteral("Note"));
        ds.AppendRecord({QStringLiteral("Anna"), 3, 1.5, QVariant(), QStringLiteral("first line")});
        ds.First();
        src.SetDataSet(&ds);
        window.resize(300, 300);
        new QVBoxLayout(&window);
    }
    // Puts the control into the window, which takes ownership, and adds a plain line edit for the
    // focus to go to. Tests find it by its name.
    void showWith(QWidget *w)
    {
        window.layout()->addWidget(w);
        auto *other = new QLineEdit(&window);
        other->setObjectName(QStringLiteral("other"));
        window.layout()->addWidget(other);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    TClientDataSet ds;
    TDataSource src;
    QWidget window;
};

} // namespace test_extedit_cpp

using test_extedit_cpp::DataEdits;

TEST_F(DataEdits, KeysStartEditingOrAreDropped)
{
    struct TCase {
        const char *Field;
        const char *Typed;
        const char *Shown; // the edit's text afterwards
        bool Editing;
    };
    // Keys are judged one at a time by field type, not by the text they produce: "-" after 3 gives
    // "3-", and "e" is let through for a float, though neither text is a finished number.
    const QList<TCase> cases{
        {"QTY", "7", "37", true},      {"QTY", "x", "3", false},      {"QTY", "-", "3-", true},
        {"PRICE", "x", "1.5", false},  {"PRICE", "5", "1.55", true},  {"PRICE", "e", "1.5e", true},
        {"NAME", "b", "Annab", true},  {"BORN", "x", "__.__.____", true}, // a date takes any key, the mask refuses it
        {"BORN", "1", "1_.__.____", true},
    };
    for (const TCase &k : cases) {
        SCOPED_TRACE(QStringLiteral("%1 typed %2").arg(QLatin1String(k.Field), QLatin1String(k.Typed)).toStdString());
        // Throws away the edit of the case before, so each case starts from the stored values and
        // in browse state.
        ds.Cancel();
        ds.First();
        QWidget host;
        TorvExtDBEdit e(&host);
        e.SetDataSource(&src);
        e.SetDataField(QLatin1String(k.Field));
        int beforeChange = 0;
        e.OnBeforeChange = [&](QWidget *) { ++beforeChange; };
        e.Edit()->setFocus();
        // At the end of the text a key is appended: 3 and then 7 shows 37.
        e.Edit()->setCursorPosition(e.Edit()->text().size());
        if (QLatin1String(k.Field) == QLatin1String("BORN"))
            e.Edit()->setCursorPosition(0);
        QTest::keyClicks(e.Edit(), QLatin1String(k.Typed));
        EXPECT_EQ(e.Text(), QLatin1String(k.Shown));
        EXPECT_EQ(ds.State() == dsEdit, k.Editing);
        // The change event fires just in the cases where the key starts an edit; a dropped key
        // leaves it silent.
        EXPECT_EQ(beforeChange > 0, k.Editing);
    }
}

TEST_F(DataEdits, EscapeTakesTheValueBackAndLeavingWritesIt)
{
    auto *e = new TorvExtDBEdit;
    e->SetDataSource(&src);
    e->SetDataField(QStringLiteral("NAME"));
    showWith(e);
    e->setFocus();
    EXPECT_EQ(e->Text(), QStringLiteral("Anna"));
    // Moves to the end and drops any selection, which typing would otherwise replace.
    e->Edit()->end(false);
    QTest::keyClicks(e->Edit(), QStringLiteral("belle"));
    EXPECT_EQ(e->Text(), QStringLiteral("Annabelle"));
    QTest::keyClick(e->Edit(), Qt::Key_Escape);
    EXPECT_EQ(e->Text(), QStringLiteral("Anna"));
    e->Edit()->end(false);
    QTest::keyClicks(e->Edit(), QStringLiteral("na"));
    // Losing the focus writes the text to the field but does not post the record.
    window.findChild<QLineEdit *>(QStringLiteral("other"))->setFocus();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Annana"));

    // Read-only: keys do not start editing.
    ds.Post();
    e->SetReadOnly(true);
    e->setFocus();
    QTest::keyClicks(e->Edit(), QStringLiteral("zz"));
    // The record was posted before, so browse state here proves that the keys started no edit.
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(e->Text(), QStringLiteral("Annana"));
}

TEST_F(DataEdits, MemoLoadsABlobOnDemand)
{
    auto *m = new TorvExtDBMemo;
    // Turned off before the field is bound, so that binding does not load the text.
    m->Memo()->SetAutoDisplay(false);
    m->SetDataSource(&src);
    m->SetDataField(QStringLiteral("NOTE"));
    showWith(m);
    EXPECT_EQ(m->Text(), QStringLiteral("(Note)"));
    EXPECT_FALSE(m->Memo()->MemoLoaded());
    m->setFocus();
    QTest::keyClicks(m->Memo(), QStringLiteral("ab")); // swallowed while not loaded
    EXPECT_EQ(m->Text(), QStringLiteral("(Note)"));
    // Keys swallowed by the placeholder must not start an edit either, or the label could end up
    // as the field's text.
    EXPECT_EQ(ds.State(), dsBrowse);
    QTest::keyClick(m->Memo(), Qt::Key_Return); // Enter loads
    EXPECT_TRUE(m->Memo()->MemoLoaded());
    EXPECT_EQ(m->Text(), QStringLiteral("first line"));
    m->Memo()->moveCursor(QTextCursor::End);
    QTest::keyClicks(m->Memo(), QStringLiteral("!"));
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(m->Text(), QStringLiteral("first line!"));
    QTest::keyClick(m->Memo(), Qt::Key_Escape);
    // Escape brings back the stored text, not the placeholder: the memo stays loaded.
    EXPECT_EQ(m->Text(), QStringLiteral("first line"));
    m->Memo()->moveCursor(QTextCursor::End);
    QTest::keyClicks(m->Memo(), QStringLiteral("?"));
    window.findChild<QLineEdit *>(QStringLiteral("other"))->setFocus();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOTE"))->AsString(), QStringLiteral("first line?"));
}

TEST_F(DataEdits, MemoOverANumberDropsLetters)
{
    auto *m = new TorvExtDBMemo;
    m->SetDataSource(&src);
    m->SetDataField(QStringLiteral("QTY"));
    showWith(m);
    m->setFocus();
    m->Memo()->moveCursor(QTextCursor::End);
    QTest::keyClicks(m->Memo(), QStringLiteral("x"));
    // The memo filters keys by field type as the line edit does: a letter over an integer neither
    // shows nor starts an edit.
    EXPECT_EQ(ds.State(), dsBrowse);
    QTest::keyClicks(m->Memo(), QStringLiteral("4"));
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(m->Text(), QStringLiteral("34"));
}

TEST_F(DataEdits, EscapeWithoutChangesGoesToTheWindow)
{
    // The window counts the keys its controls pass on.
    class TKeyWindow : public QWidget
    {
    public:
        int Escapes = 0;

    protected:
        void keyPressEvent(QKeyEvent *event) override
        {
            if (event->key() == Qt::Key_Escape)
                ++Escapes;
        }
    } host;
    // Declared after the host, so both controls are destroyed first; otherwise the host would try
    // to delete children that live on the stack.
    TorvExtDBEdit e(&host);
    e.SetDataSource(&src);
    e.SetDataField(QStringLiteral("NAME"));
    TorvExtDBMemo m(&host);
    m.SetDataSource(&src);
    m.SetDataField(QStringLiteral("NOTE"));
    // With nothing to take back, the edit leaves the key unhandled and Qt passes it on to the
    // parent.
    QTest::keyClick(e.Edit(), Qt::Key_Escape);
    EXPECT_EQ(host.Escapes, 1);
    e.Edit()->end(false);
    QTest::keyClicks(e.Edit(), QStringLiteral("x"));
    QTest::keyClick(e.Edit(), Qt::Key_Escape); // takes the change back instead
    EXPECT_EQ(host.Escapes, 1);
    EXPECT_EQ(e.Text(), QStringLiteral("Anna"));
    // The memo has no changes of its own, so it lets the key through as well.
    QTest::keyClick(m.Memo(), Qt::Key_Escape);
    EXPECT_EQ(host.Escapes, 2);
}

TEST(ExtEdit, MenuAtTheButton)
{
    QWidget host;
    host.setGeometry(60, 60, 300, 100);
    TorvExtDBEdit e(&host);
    e.SetLeft(10);
    e.SetTop(20);
    // With this width the button starts at 200 - 22 = 178, the x at which the menu is expected.
    e.SetWidth(200);
    host.show();
    // Menu positions are compared in screen coordinates, so the window has to be in place first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QMenu menu;
    menu.addAction(QStringLiteral("15 min"));
    // The call returns while the menu is still open, which lets the test look at it and hide it.
    e.PopupMenuAtButton(&menu);
    ASSERT_TRUE(menu.isVisible());
    // At the top edge, where the button starts; the block's end without it.
    EXPECT_EQ(menu.pos(), e.mapToGlobal(QPoint(178, 0)));
    menu.hide();
    e.SetButtonVisible(false);
    e.PopupMenuAtButton(&menu);
    EXPECT_EQ(menu.pos(), e.mapToGlobal(QPoint(200, 0)));
    menu.hide();
}
