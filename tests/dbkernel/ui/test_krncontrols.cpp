// The kernel's control helpers: focus checks, the activation notice along a
// parent chain, and fonts as "name,size,colour,style bits".
#include "orv_lib/dbkernel/ui/krncontrols.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace test_krncontrols_cpp {

// Checks the focus helpers, the activation notice and the font text on small widget trees built
// inside the tests. The probe widget counts the activation events that reach it, so a test can
// compare the helper's return value with what was really delivered. The font tests write a font to
// text, read it back into a different font and then feed in incomplete or bad text.
class TActivationProbe : public QWidget
{
public:
    using QWidget::QWidget;
    int activations = 0, deactivations = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::WindowActivate)
            ++activations;
        if (e->type() == QEvent::WindowDeactivate)
            ++deactivations;
        // Counting only observes: the event still goes to QWidget, so the probe behaves like an
        // ordinary child.
        return QWidget::event(e);
    }
};

TEST(KrnControls, CanFocusControlNeedsAParentAVisibleEnabledFormAndAFocusPolicy)
{
    QWidget form;
    auto *edit = new QLineEdit(&form);
    EXPECT_FALSE(CanFocusControl(nullptr));
    EXPECT_FALSE(CanFocusControl(&form)); // no parent
    EXPECT_FALSE(CanFocusControl(edit));  // the form is hidden
    form.show();
    EXPECT_TRUE(CanFocusControl(edit));
    form.setEnabled(false);
    EXPECT_FALSE(CanFocusControl(edit));
    form.setEnabled(true);
    edit->setFocusPolicy(Qt::NoFocus);
    EXPECT_FALSE(CanFocusControl(edit));
    // SetFocusSafe must do nothing quietly when the control cannot take the focus.
    SetFocusSafe(edit);
    EXPECT_FALSE(edit->hasFocus());
    // The focus policy is restored first, so that the hidden state alone explains the refusal
    // below.
    edit->setFocusPolicy(Qt::StrongFocus);
    edit->hide();
    EXPECT_FALSE(CanFocusControl(edit));
    SetFocusSafe(nullptr); // nothing happens
}

TEST(KrnControls, ActivationNoticeOnlyWhenTheWholeChainQualifies)
{
    QWidget form;
    auto *panel = new QWidget(&form);
    auto *probe = new TActivationProbe(panel);
    // The form has not been shown, so the notice is refused and the counters stay at 0.
    EXPECT_FALSE(SendActivateToChain(probe)); // no window yet
    form.show();
    EXPECT_TRUE(SendActivateToChain(probe));
    EXPECT_EQ(probe->activations, 1);
    panel->hide();
    EXPECT_FALSE(SendActivateToChain(probe));
    EXPECT_TRUE(SendDeactivateToChain(probe)); // visibility is not asked
    panel->setEnabled(false);
    EXPECT_FALSE(SendDeactivateToChain(probe));
    // Still 1 after three activation attempts: the refused ones delivered nothing.
    EXPECT_EQ(probe->activations, 1);
    EXPECT_EQ(probe->deactivations, 1);
}

TEST(KrnControls, FontTextRoundTripsAndAppliesItsItems)
{
    QFont f(QStringLiteral("Liberation Sans"), 11);
    f.setBold(true);
    f.setStrikeOut(true);
    const QString text = FontToString(f, 0x0000FF);
    // 255 is 0x0000FF in decimal, and 9 is the bold and strikeout bits together.
    EXPECT_EQ(text, QStringLiteral("Liberation Sans,11,255,9"));

    // Family, size, style and colour all start out different from the text, so a match afterwards
    // can only come from reading it. Italic has to be switched off as well, not just bold and
    // strikeout switched on.
    QFont back(QStringLiteral("Liberation Serif"), 8);
    back.setItalic(true);
    int color = -16777208;
    ASSERT_TRUE(StringToFont(text, back, color));
    EXPECT_EQ(back.family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(back.pointSize(), 11);
    EXPECT_EQ(color, 255);
    EXPECT_EQ(FontStyleBits(back), FontStyleBold | FontStyleStrikeOut);
    EXPECT_EQ(FontToString(back, color), text);

    struct Case {
        const char *text;
        bool accepted;
        const char *family;
        int size, color, style;
    };
    // Each row starts again from Liberation Serif, 8, italic, colour 7. A missing or empty item
    // keeps that value, while an unreadable style counts as 0: "Arial,big,red,x" keeps size 8 and
    // colour 7 but loses the italic.
    const Case cases[] = {
        {"", false, "Liberation Serif", 8, 7, FontStyleItalic},                // refused, nothing changed
        {"Arial,8,0,0", true, "Arial", 8, 0, 0},                                // the grid's default text
        {",,,", true, "Liberation Serif", 8, 7, FontStyleItalic},               // empty items keep all
        {"Arial,big,red,x", true, "Arial", 8, 7, 0},                            // bad numbers: current, current, 0
        {"Courier,14", true, "Courier", 14, 7, FontStyleItalic},                // fewer items
        {"Courier,10,16711680,6,extra", true, "Courier", 10, 16711680, 6},     // a fifth item is ignored
    };
    for (const Case &c : cases) {
        QFont font(QStringLiteral("Liberation Serif"), 8);
        font.setItalic(true);
        int col = 7;
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringToFont(QString::fromLatin1(c.text), font, col), c.accepted);
        EXPECT_EQ(font.family(), QString::fromLatin1(c.family));
        EXPECT_EQ(font.pointSize(), c.size);
        EXPECT_EQ(col, c.color);
        EXPECT_EQ(FontStyleBits(font), c.style);
    }
}

} // namespace test_krncontrols_cpp
