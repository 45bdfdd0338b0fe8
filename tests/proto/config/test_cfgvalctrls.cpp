// The in-place value controls: what is typed reaches the node's pending
// text, and a pending text changed elsewhere comes back into the control.
#include "orv_lib/proto/ui/config/cfgvalctrls.h"

#include <QtTest/QTest>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace test_cfgvalctrls {

// A root with one value node of each kind.
struct Tree {
    TCfgNode root{QStringLiteral("Root")};
    // Adds a value node whose default serves as its starting value; the text is not checked
    // against the kind, which one test relies on.
    TCfgNode *node(const char *name, TEditProps *props, const char *def)
    {
        TCfgNode *n = root.GetNode(QLatin1String(name));
        n->SetEditProps(props);
        n->SetDefault(QLatin1String(def));
        return n;
    }
    Tree()
    {
        // No storer here, so the tree is marked as loaded by hand.
        root.Loaded = true;
        // Installs a factory shared by the whole process; without it CreateControl returns null.
        InstallCfgValueControls();
    }
    // Takes the factory out again so that it does not leak into other tests.
    ~Tree() { SetCfgControlFactory(nullptr); }
};

// Creates the control without a parent widget, so the returned pointer is its sole owner. A
// control of another kind is recorded as a failure and deleted, and the caller gets null.
template <typename C> std::unique_ptr<C> control(TCfgNode *n)
{
    QWidget *w = n->EditProps()->CreateControl(nullptr, n);
    auto *c = dynamic_cast<C *>(w);
    EXPECT_NE(c, nullptr) << n->Name().toStdString();
    if (!c)
        delete w;
    return std::unique_ptr<C>(c);
}

TEST(CfgValueControls, KindsMakeTheirControls)
{
    Tree t;
    TCfgNode *flag = t.node("Flag", new TBooleanEditProps(), "0");
    // A boolean has no in-place control even with the factory installed, and neither has a group;
    // null is a normal answer that callers must check.
    EXPECT_EQ(flag->EditProps()->CreateControl(nullptr, flag), nullptr);
    TCfgNode *group = t.root.GetNode(QStringLiteral("G"))->DefineGroup(QString());
    EXPECT_EQ(group->EditProps()->CreateControl(nullptr, group), nullptr);
    // The string kind does have a control, so the null below comes from the missing factory.
    SetCfgControlFactory(nullptr);
    TCfgNode *s = t.node("S", new TStringEditProps(), "x");
    EXPECT_EQ(s->EditProps()->CreateControl(nullptr, s), nullptr);
}

TEST(CfgValueControls, StringAndIntegerBothWays)
{
    Tree t;
    TCfgNode *s = t.node("Title", new TStringEditProps(), "Clinic");
    TCfgNode *n = t.node("Count", new TIntegerEditProps(), "5");
    auto se = control<TCfgStringEdit>(s);
    auto ie = control<TCfgIntegerEdit>(n);
    EXPECT_EQ(se->text(), QStringLiteral("Clinic"));
    EXPECT_EQ(ie->value(), 5);

    // Selecting everything first makes the typing replace "Clinic" instead of adding to it.
    se->selectAll();
    QTest::keyClicks(se.get(), QStringLiteral("Ward 3"));
    // Each keystroke goes to the pending text; the committed value stays as it is until Apply.
    EXPECT_EQ(s->Context()->PendingText, QStringLiteral("Ward 3"));
    EXPECT_TRUE(s->IsModified());
    ie->setValue(12);
    EXPECT_EQ(n->Context()->PendingText, QStringLiteral("12"));

    // Changed elsewhere: the controls follow.
    s->SetAsString(QStringLiteral("Lab"));
    n->SetAsInteger(-7);
    EXPECT_EQ(se->text(), QStringLiteral("Lab"));
    EXPECT_EQ(ie->value(), -7);
    s->CancelChanges();
    EXPECT_EQ(se->text(), QStringLiteral("Clinic"));
    EXPECT_FALSE(s->IsModified());

    // The control goes: the node keeps its edit; the link goes first: the
    // control is disabled and no longer writes.
    se.reset();
    // The one link is that of the integer box; destroying the string box concerned the other node.
    EXPECT_EQ(n->Context()->Links.Count(), 1);
    // Deleting the link cuts the control off: it is disabled, and a later setValue changes the box
    // but not the node, whose pending text stays "-7".
    delete ie->Link();
    EXPECT_FALSE(ie->isEnabled());
    ie->setValue(3);
    EXPECT_EQ(n->Context()->PendingText, QStringLiteral("-7"));

    TCfgNode *bad = t.node("Bad", new TIntegerEditProps(), "many");
    // "many" cannot be shown as a number, so creation throws. No half-made link may remain, which
    // the null context confirms.
    EXPECT_THROW(bad->EditProps()->CreateControl(nullptr, bad), EConvertError);
    EXPECT_EQ(bad->Context(), nullptr);
}

TEST(CfgValueControls, ComboKeepsValuesOutsideItsItems)
{
    Tree t;
    auto *props = new TComboEditProps();
    // The node stores the position as text, not the item: "1" shows "mid", and choosing the third
    // item writes "2".
    props->SetItems({QStringLiteral("low"), QStringLiteral("mid"), QStringLiteral("high")});
    TCfgNode *n = t.node("Level", props, "1");
    auto c = control<TCfgComboBox>(n);
    EXPECT_EQ(c->count(), 3);
    EXPECT_EQ(c->currentText(), QStringLiteral("mid"));
    c->setCurrentIndex(2);
    EXPECT_EQ(n->Context()->PendingText, QStringLiteral("2"));

    // An index beyond the items shows nothing and is not rewritten.
    n->SetAsString(QStringLiteral("5"));
    // 5 lies outside the items 0 to 2. The box shows nothing and must not write -1 back, or the
    // stored value would be lost by just displaying it.
    EXPECT_EQ(c->currentIndex(), -1);
    props->AddItem(QStringLiteral("max")); // refresh
    // Four items now, 0 to 3, so 5 is still outside and the refresh must not touch the pending
    // text.
    EXPECT_EQ(c->currentIndex(), -1);
    EXPECT_EQ(n->Context()->PendingText, QStringLiteral("5"));
    props->SetItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                     QStringLiteral("e"), QStringLiteral("f")});
    // With six items the kept 5 is valid and selects the last one.
    EXPECT_EQ(c->currentText(), QStringLiteral("f"));
}

TEST(CfgValueControls, NodeChooser)
{
    Tree t;
    TCfgNode *styles = t.root.GetNode(QStringLiteral("Styles"))->DefineGroup(QString());
    styles->GetNode(QStringLiteral("Plain"))->DefineGroup(QStringLiteral("Plain look"));
    styles->GetNode(QStringLiteral("Dark"))->DefineGroup(QStringLiteral("Dark look"));
    auto *props = new TNodeChooserEditProps(QStringLiteral("Style"));
    // Relative to the chooser's own node: from Active up to Root, then down to Styles.
    props->SetSourcePath(QStringLiteral("../Styles"));
    TCfgNode *n = t.node("Active", props, "Dark");
    auto c = control<TCfgNodeChooserBox>(n);
    ASSERT_EQ(c->count(), 2);
    // The box shows captions but stores names: "Dark" appears as "Dark look", and picking the
    // first entry writes "Plain".
    EXPECT_EQ(c->currentText(), QStringLiteral("Dark look"));
    c->setCurrentIndex(0);
    EXPECT_EQ(n->Context()->PendingText, QStringLiteral("Plain"));
    EXPECT_EQ(props->ChosenNode, styles->FindChild(QStringLiteral("Plain")));
    // A name that matches no child clears the selection.
    n->SetAsString(QStringLiteral("Gone"));
    EXPECT_EQ(c->currentIndex(), -1);

    // The source group goes: the box forgets it and says so on the next use.
    props->SourceGroup = nullptr;
    // The path is cleared too, so that the group cannot be found again through it.
    props->SetSourcePath(QString());
    delete styles;
    try {
        c->RefreshItems();
        // Reached only if nothing was thrown; it ends the test as failed.
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SourceGroup not assigned for cfg node Active"));
    }
}

TEST(CfgValueControls, ButtonEditAndFolder)
{
    Tree t;
    TCfgNode *n = t.node("Folder", new TDirPathEditProps(QStringLiteral("Folder")), "/tmp");
    auto e = control<TCfgButtonEdit>(n);
    EXPECT_FALSE(e->isReadOnly());
    EXPECT_EQ(e->text(), QStringLiteral("/tmp"));
    // Replaces the folder dialog, which would block the test. Returning true means that a folder
    // was chosen, and the result goes out through Folder.
    SetCfgFolderDialog([](const QString &, QString &Folder) {
        Folder = QStringLiteral("/srv/images");
        return true;
    });
    // Gives the edit a real size, so that its button has an area to click.
    e->resize(200, 22);
    QTest::mouseClick(e->Button(), Qt::LeftButton);
    EXPECT_EQ(e->text(), QStringLiteral("/srv/images"));
    EXPECT_EQ(n->Context()->PendingText, QStringLiteral("/srv/images"));
    // The dialog function is process-wide and must not stay behind for other tests.
    SetCfgFolderDialog(nullptr);

    // Typing goes in; Enter inserts nothing; a pasted second line is cut.
    e->setCursorPosition(e->text().size());
    QTest::keyClicks(e.get(), QStringLiteral("/a"));
    // Return must neither add a line break nor disturb the text typed so far.
    QTest::keyClick(e.get(), Qt::Key_Return);
    EXPECT_EQ(n->Context()->PendingText, QStringLiteral("/srv/images/a"));
    TCustomBoxEdit box;
    box.setText(QStringLiteral("first\r\nsecond"));
    // The text is cut at the line break, and the carriage return before it goes too.
    EXPECT_EQ(box.text(), QStringLiteral("first"));
}

TEST(CfgValueControls, ColourAndFont)
{
    Tree t;
    TCfgNode *col = t.node("Back", new TDialogColorEditProps(), "255"); // red in Windows order
    auto ce = control<TCfgDialogColorEdit>(col);
    EXPECT_EQ(ce->Color(), QColor(255, 0, 0));
    // Changing the colour in the control does not reach the node by itself; ApplyValue writes it.
    ce->SetColor(QColor(0, 0, 255));
    ce->ApplyValue();
    // Red sits in the lowest byte and blue in the third, so pure blue is 0xFF0000, stored in
    // decimal as 16711680. Likewise 65280 is 0x00FF00, green.
    EXPECT_EQ(col->Context()->PendingText, QString::number(0xFF0000));
    col->SetAsString(QStringLiteral("65280"));
    EXPECT_EQ(ce->Color(), QColor(0, 255, 0));

    TCfgNode *font = t.node("Font", new TDialogFontEditProps(), "Arial#10#0#0#0#0#0#204");
    auto fe = control<TCfgDialogFontEdit>(font);
    EXPECT_EQ(fe->CfgFont().Name, QStringLiteral("Arial"));
    TCfgFont f = fe->CfgFont();
    f.Size = 14;
    f.Bold = true;
    fe->SetCfgFont(f);
    fe->ApplyValue();
    // Only the size (second field) and the bold flag (third) differ; the remaining fields must
    // survive the round trip unchanged.
    EXPECT_EQ(font->Context()->PendingText, QStringLiteral("Arial#14#1#0#0#0#0#204"));
}

TEST(CfgValueControls, IntervalUnits)
{
    Tree t;
    auto *props = new TIntervalEditProps(QStringLiteral("Delay"));
    // Unit 1 shows sixtieths of the stored number: 2 is displayed as 120, and 90 typed in is
    // stored as 90 / 60 = 1.5.
    props->UnitIndex = 1;
    TCfgNode *n = t.node("Delay", props, "2");
    auto e = control<TCfgIntervalEdit>(n);
    EXPECT_EQ(e->UnitCombo()->count(), 2);
    EXPECT_EQ(e->UnitCombo()->currentIndex(), 1);
    EXPECT_EQ(e->SpinEdit()->value(), 120);
    e->SpinEdit()->setValue(90);
    EXPECT_EQ(n->Context()->PendingText, QStringLiteral("1.5"));

    // Minutes: the number as typed.
    e->UnitCombo()->setCurrentIndex(0);
    // The chosen unit is remembered in the edit properties and not in the node's value.
    EXPECT_EQ(props->UnitIndex, 0);
    n->SetAsString(QStringLiteral("0.25"));
    // With unit 0 there is no factor, and the box must keep both decimals instead of rounding them
    // away.
    EXPECT_EQ(e->SpinEdit()->text(), QStringLiteral("0.25"));
    e->SpinEdit()->setValue(3.5);
    EXPECT_EQ(n->Context()->PendingText, QStringLiteral("3.5"));
}

} // namespace test_cfgvalctrls
