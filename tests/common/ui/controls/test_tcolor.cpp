// TColor values as painted colours: plain values by their bytes, system
// colours by the palette; the gradient label paints with them.
#include "orv_lib/common/ui/controls/gradientlabel.h"
#include "orv_lib/common/ui/controls/tcolor.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include <gtest/gtest.h>

TEST(TColorToQColor, PlainAndSystemColours)
{
    EXPECT_EQ(TColorToQColor(0x00F0C0B0u), QColor(0xB0, 0xC0, 0xF0));
    EXPECT_EQ(TColorToQColor(0x000000FFu), QColor(Qt::red));
    const QPalette p = QGuiApplication::palette();
    EXPECT_EQ(TColorToQColor(0xFF000005u), p.color(QPalette::Active, QPalette::Base));        // window
    EXPECT_EQ(TColorToQColor(0xFF00000Du), p.color(QPalette::Active, QPalette::Highlight));   // highlight
    EXPECT_EQ(TColorToQColor(0xFF000011u), p.color(QPalette::Disabled, QPalette::Text));      // grey text
    EXPECT_EQ(TColorToQColor(0xFF00000Fu), p.color(QPalette::Active, QPalette::Button));      // button face
    EXPECT_EQ(TColorToQColor(0xFF00001Au), p.color(QPalette::Active, QPalette::Link));        // hot light
    // The gradient's first line is its start colour, in the same bytes.
    EXPECT_EQ(TGradientLabel::GradientColor(0x00FF0000, 0x000000FF, 0, 10), QColor(Qt::blue));
    EXPECT_EQ(TGradientLabel::GradientColor(0x00123456, 0x000000FF, 5, 0), TColorToQColor(0x00123456u));
}
