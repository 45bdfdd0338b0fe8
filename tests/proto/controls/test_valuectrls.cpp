// The values combo (stored values shown, choices written, keys, IntReadOnly
// and the permission event), the image-list button and the group button.
// Offscreen.
#include "orv_lib/common/app/userdialogs.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/ui/controls/keynav.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace test_valuectrls_cpp {

// Binds one combo to a single integer field of an in-memory dataset. Items and Values pair up by
// position, so A, B and C stand for 10, 20 and 30, and the only record starts at 20, which is B.
// The dataset and source are declared before the window, so the window and the combo inside it are
// destroyed while both still exist.
class ValuesCombo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The field has to be defined before CreateDataSet, which builds the dataset from these
        // definitions.
        ds.FieldDefs().Add(QStringLiteral("KIND"), ftInteger);
        ds.CreateDataSet();
        ds.AppendRecord({20});
        ds.First();
        src.SetDataSet(&ds);
        // The window is the parent and deletes the combo; the fixture keeps only a plain pointer.
        combo = new TDBValuesComboBox(&window);
        combo->SetItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        combo->SetValues({QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")});
        combo->SetDataSource(&src);
        combo->SetDataField(QStringLiteral("KIND"));
    }
    TField *kind() { return ds.FieldByName(QStringLiteral("KIND")); }
    // Stores a value as if the record had been saved with it. Cancel first drops an edit left open
    // by an earlier step, and Post leaves the dataset browsing, so a later dsEdit or dsBrowse
    // check shows only what the combo did. An invalid QVariant stores null.
    void hold(const QVariant &v)
    {
        ds.Cancel();
        ds.Edit();
        kind()->SetValue(v);
        ds.Post();
    }
    // A choice of the user in the list.
    void choose(int index)
    {
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is
        // sent by hand. The index has already moved by then, which means a combo that refuses the
        // choice must move it back itself.
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    // Hands the key to the key navigation directly, with no modifiers, and returns whether it was
    // handled. The tests call it between InitControlKeyNavigation and
    // FinalizeControlKeyNavigation.
    bool digit(int key)
    {
        int k = key;
        Qt::KeyboardModifiers m;
        return DispatchControlKey(combo, k, m);
    }
    TClientDataSet ds;
    TDataSource src;
    QWidget window;
    TDBValuesComboBox *combo = nullptr;
};

// One flat colour over 16 by 16 pixels, so that reading a single pixel tells which image was
// drawn.
QImage solid(QColor c)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// A group of check buttons that may be switched off.
class TCheckGroup : public QGroupBox, public TGroupButtonOwner
{
public:
    explicit TCheckGroup(QWidget *parent) : QGroupBox(parent)
    {
        auto *l = new QVBoxLayout(this);
        for (const char *t : {"one", "two", "three"}) {
            auto *b = new TGroupButton(this, QLatin1String(t), this);
            // The object name equals the caption at creation, which lets a test tell by name which
            // button has the focus.
            b->setObjectName(QLatin1String(t));
            buttons << b;
            l->addWidget(b);
        }
    }
    // The answer CanModify gives; the test turns it off to see that a click no longer toggles a
    // button.
    bool Modifiable = true;
    // Counts the keys that the buttons pass on to their owner.
    int GroupKeys = 0;
    QList<TGroupButton *> buttons;
    bool CanModify() const override { return Modifiable; }
    void ButtonKeyDown(TGroupButton *, QKeyEvent *) override { ++GroupKeys; }
    QList<TGroupButton *> GroupButtons() const override { return buttons; }
    // Keeps the list free of a button that is being deleted; the test deletes the third one and
    // expects two to remain.
    void RemoveButton(TGroupButton *Button) override { buttons.removeOne(Button); }
    QStringList GroupItems() const override
    {
        QStringList out;
        for (TGroupButton *b : buttons)
            out << b->text();
        return out;
    }
    void SetGroupItems(const QStringList &Items) override
    {
        // The shorter list sets the limit: surplus texts are ignored, and buttons without a text
        // keep their caption.
        for (int i = 0; i < buttons.size() && i < Items.size(); ++i)
            buttons.at(i)->setText(Items.at(i));
    }
};

} // namespace test_valuectrls_cpp

using test_valuectrls_cpp::ValuesCombo;

TEST_F(ValuesCombo, ShowsTheStoredValueAndWritesChoices)
{
    struct TCase {
        QVariant Held;
        int Shown;
    };
    // 40 matches none of the values and null has none, so both show no choice (-1) and an empty
    // ComboValue. The 30 after them checks that the combo finds its way back from no choice to
    // index 2.
    const TCase cases[] = {{20, 1}, {10, 0}, {40, -1}, {QVariant(), -1}, {30, 2}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Held.toString().toStdString());
        hold(c.Held);
        EXPECT_EQ(combo->currentIndex(), c.Shown);
        EXPECT_EQ(combo->ComboValue(), c.Shown >= 0 ? combo->Values().at(c.Shown) : QString());
    }
    hold(20);
    EXPECT_EQ(combo->currentText(), QStringLiteral("B"));
    choose(2);
    // The choice of index 2 opens the record for editing and writes 30, but does not post it.
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(kind()->AsInteger(), 30);
    // New values show the field's value again.
    combo->SetValues({QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("10")});
    // The field still holds 30 from the choice above. In the reversed values 30 is first, so the
    // index goes from 2 to 0.
    EXPECT_EQ(combo->currentIndex(), 0);
}

TEST_F(ValuesCombo, KeysChooseAndClear)
{
    InitControlKeyNavigation();
    struct TCase {
        int Key;
        bool Handled;
        QVariant Stored;
    };
    // Digit n picks item n, so 3 stores 30 and 1 stores 10. There is no fifth item, and 2 would
    // pick B, which is already chosen; both count as not handled and leave 20.
    const TCase cases[] = {
        {Qt::Key_3, true, 30}, {Qt::Key_5, false, 20}, {Qt::Key_2, false, 20}, {Qt::Key_1, true, 10}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Key);
        // Each case starts again from 20, so an earlier key cannot hide a wrong result.
        hold(20);
        EXPECT_EQ(digit(c.Key), c.Handled);
        EXPECT_EQ(kind()->Value(), c.Stored);
    }
    // With this flag the same key 3 that stored 30 above is no longer taken and the field keeps
    // its value.
    combo->NoDigitChoice = true;
    hold(20);
    EXPECT_FALSE(digit(Qt::Key_3));
    EXPECT_EQ(kind()->AsInteger(), 20);
    // From here on the keys reach the combo as ordinary key events, without the key navigation.
    FinalizeControlKeyNavigation();

    // Backspace and Delete store an empty value.
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        hold(20);
        QTest::keyClick(combo, key);
        EXPECT_EQ(combo->currentIndex(), -1);
        EXPECT_TRUE(kind()->IsNull());
    }
    // A character the field refuses is dropped.
    hold(20);
    QTest::keyClick(combo, Qt::Key_X);
    // The refused character must not even open an edit: the dataset still browses and B stays
    // chosen.
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST_F(ValuesCombo, IntReadOnlyAndThePermissionRefuseChanges)
{
    InitControlKeyNavigation();
    combo->SetIntReadOnly(true);
    EXPECT_EQ(combo->palette().color(QPalette::Base), ReadOnlyControlColor());
    hold(20);
    choose(2);
    // choose() had already moved the combo to index 2, so index 1 shows that it went back to the
    // field's value.
    EXPECT_EQ(combo->currentIndex(), 1);
    QTest::keyClick(combo, Qt::Key_Backspace);
    QTest::keyClick(combo, Qt::Key_Down);
    digit(Qt::Key_3);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(kind()->AsInteger(), 20);
    // Neither the choice nor the three keys may leave the record in edit, even with its value
    // unchanged.
    EXPECT_EQ(ds.State(), dsBrowse);

    combo->SetIntReadOnly(false);
    EXPECT_EQ(combo->palette().color(QPalette::Base), EditableControlColor());
    int asked = 0;
    bool allow = false;
    // Answers with the current value of allow and counts the questions, so the same handler serves
    // the refusal and the permission below.
    combo->OnBeforeChange = [&](QObject *, bool &AllowChange) {
        ++asked;
        AllowChange = allow;
    };
    choose(0);
    // One choice asks exactly once. After the refusal the combo is back at B and the field keeps
    // 20.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(kind()->AsInteger(), 20);
    allow = true;
    choose(0);
    EXPECT_EQ(kind()->AsInteger(), 10);
    FinalizeControlKeyNavigation();
}

TEST(PMSB, GlyphsFromTheImageLists)
{
    using test_valuectrls_cpp::solid;
    // The three lists hold five images each under the same indexes: the plain colour, its darker
    // shade and gray. A pixel therefore tells both the index and the list. They are declared
    // before the button and so outlive it.
    TSharedImageList normal(nullptr, 16), hot(nullptr, 16), disabled(nullptr, 16);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    for (const QColor &c : colours) {
        normal.Add(solid(c));
        hot.Add(solid(c.darker()));
        disabled.Add(solid(Qt::gray));
    }
    QWidget host;
    TPMSB b(&host);
    // Valid indexes are 0 to 4, so 5 finds no image once the list is set, and the glyph stays
    // null.
    b.SetImageIndex(5);
    b.SetImages(&normal);
    EXPECT_TRUE(b.Glyph().isNull());
    b.SetImageIndex(2);
    EXPECT_EQ(b.Glyph().pixel(3, 3), QColor(Qt::blue).rgb());
    EXPECT_EQ(b.NumGlyphs(), 1);
    b.SetActiveImages(&hot);
    b.SetDisabledImages(&disabled);
    b.LoadGlyph(&hot);
    // With hot and disabled images the glyph is two pictures side by side, 2 * 16 = 32 pixels
    // wide. Column 3 lies in the first, the darker blue, and column 19 is column 3 of the second
    // (19 - 16), the gray one.
    EXPECT_EQ(b.NumGlyphs(), 2);
    EXPECT_EQ(b.Glyph().width(), 32);
    EXPECT_EQ(b.Glyph().pixel(3, 3), QColor(Qt::blue).darker().rgb());
    EXPECT_EQ(b.Glyph().pixel(19, 3), QColor(Qt::gray).rgb());
    // Index 5 of a list of 5 leaves the glyph as it was.
    b.SetImageIndex(5);
    EXPECT_EQ(b.Glyph().pixel(3, 3), QColor(Qt::blue).darker().rgb());
}

TEST(GroupButton, ClicksKeysAndRemoval)
{
    using test_valuectrls_cpp::TCheckGroup;
    InitControlKeyNavigation();
    // Whatever setting is asked for reads as true during this test. The empty reader at the end
    // removes it, so later tests do not inherit it.
    SetConfigBoolReader([](const QString &) { return true; });
    QWidget window;
    auto *l = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    before->setObjectName(QStringLiteral("before"));
    auto *group = new TCheckGroup(&window);
    auto *after = new QLineEdit(&window);
    after->setObjectName(QStringLiteral("after"));
    l->addWidget(before);
    l->addWidget(group);
    l->addWidget(after);
    window.show();
    window.activateWindow();
    // Without an active window focusWidget() may be null, and the focus checks below would
    // dereference it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    TGroupButton *two = group->buttons.at(1);
    // The click lands near the left edge, because the layout may stretch the button and its middle
    // could then miss the check box and its text.
    QTest::mouseClick(two, Qt::LeftButton, {}, QPoint(6, two->height() / 2));
    EXPECT_TRUE(two->isChecked());
    group->Modifiable = false;
    QTest::mouseClick(two, Qt::LeftButton, {}, QPoint(6, two->height() / 2));
    // Still checked: a second click would normally clear the button, but the group does not allow
    // changes now.
    EXPECT_TRUE(two->isChecked());
    group->Modifiable = true;
    two->setFocus();
    QTest::keyClick(two, Qt::Key_A);
    EXPECT_EQ(group->GroupKeys, 1);

    struct TCase {
        int Button;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        bool Handled;
        const char *Focused;
    };
    // In the middle button plain arrows are not handled and the focus stays. With Ctrl they leave
    // the group in either direction, and at the first and last button a plain arrow leaves it on
    // the outer side. Enter on the keypad goes to the next button, from "one" to "two".
    const TCase cases[] = {
        {1, Qt::Key_Up, Qt::NoModifier, false, "two"},     {1, Qt::Key_Down, Qt::NoModifier, false, "two"},
        {1, Qt::Key_Up, Qt::ControlModifier, true, "before"}, {1, Qt::Key_Down, Qt::ControlModifier, true, "after"},
        {0, Qt::Key_Up, Qt::NoModifier, true, "before"},   {2, Qt::Key_Down, Qt::NoModifier, true, "after"},
        {0, Qt::Key_Enter, Qt::KeypadModifier, true, "two"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("button %1 key %2").arg(c.Button).arg(c.Key).toStdString());
        TGroupButton *b = group->buttons.at(c.Button);
        // The focus is set afresh for each case, so the widget reached depends only on this button
        // and key.
        b->setFocus();
        int key = c.Key;
        Qt::KeyboardModifiers m = c.Modifiers;
        EXPECT_EQ(DispatchControlKey(b, key, m), c.Handled);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(c.Focused));
    }
    delete group->buttons.at(2);
    EXPECT_EQ(group->buttons.size(), 2);
    SetConfigBoolReader({});
    FinalizeControlKeyNavigation();
}

TEST_F(ValuesCombo, AReadOnlyComboGivesTheFocusBack)
{
    auto *l = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    l->addWidget(before);
    l->addWidget(combo);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    combo->SetReadOnly(true);
    // SetReadOnly is checked on the Button colour, while the IntReadOnly test looks at Base.
    EXPECT_EQ(combo->palette().color(QPalette::Button), ReadOnlyControlColor());
    // Another widget must hold the focus first, so that the combo has one to give it back to.
    before->setFocus();
    combo->setFocus();
    // The focus may go back only after setFocus() has returned, so the check lets events run until
    // the combo has lost it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !combo->hasFocus(); }));
    combo->SetReadOnly(false);
    combo->setFocus();
    // Lets a delayed return of the focus happen, if there is one; without this the check could
    // pass too early.
    QApplication::processEvents();
    EXPECT_TRUE(combo->hasFocus());
}
