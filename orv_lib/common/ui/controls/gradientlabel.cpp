/*
 * Paints a label as a row of one-pixel lines whose colour runs from a start to an end value, with
 * the text drawn over them. The setters store a value and ask for a repaint; paintEvent then reads
 * the colours through StartColor and EndColor, so the override shared by all labels takes effect
 * there and the stored pair stays untouched.
 */
#include "orv_lib/common/ui/controls/gradientlabel.h"

#include "orv_lib/common/ui/controls/tcolor.h"

#include <QtGui/QPainter>
#include <QtGui/QPalette>

namespace gradientlabel_cpp {

// Shared by all labels of the process. Switching it repaints nothing by itself; a label shows the
// change at its next paint.
bool colorOverride = false;
constexpr int overrideStart = 0x1D10FF;
constexpr int overrideEnd = 0x1D2900;

int part(int color, int shift)
{
    return (color >> shift) & 0xFF;
}

} // namespace gradientlabel_cpp

TGradientLabel::TGradientLabel(QWidget *parent) : QLabel(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int TGradientLabel::StartColor() const
{
    return gradientlabel_cpp::colorOverride ? gradientlabel_cpp::overrideStart : startColor_;
}

int TGradientLabel::EndColor() const
{
    return gradientlabel_cpp::colorOverride ? gradientlabel_cpp::overrideEnd : endColor_;
}

void TGradientLabel::SetStartColor(int Value)
{
    // Compared with the stored colour, not with StartColor(): a value set during the override is
    // kept and appears once the override is off.
    if (Value != startColor_) {
        startColor_ = Value;
        update();
    }
}

void TGradientLabel::SetEndColor(int Value)
{
    if (Value != endColor_) {
        endColor_ = Value;
        update();
    }
}

void TGradientLabel::SetFillDirection(TFillDirection Value)
{
    if (Value != fillDirection_) {
        fillDirection_ = Value;
        update();
    }
}

void TGradientLabel::SetColorOverride(bool On)
{
    gradientlabel_cpp::colorOverride = On;
}

QColor TGradientLabel::GradientColor(int Start, int End, int Index, int Count)
{
    using gradientlabel_cpp::part;
    // Keeps the division below from a zero divisor.
    if (Count <= 0)
        return TColorToQColor(quint32(Start));
    auto mix = [&](int shift) {
        // With start 0xFF0000, end 0x0000FF, Index 25 and Count 100, red is 0 + 25 * 255 / 100 =
        // 63.75, cut to 63, and blue is 255 - 63.75 = 191.25, cut to 191.
        double v = part(Start, shift) + double(Index) * (part(End, shift) - part(Start, shift)) / Count;
        return int(v); // cut towards zero
    };
    return QColor(mix(0), mix(8), mix(16));
}

void TGradientLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int start = StartColor(), end = EndColor();
    if (!Transparent) {
        if (fillDirection_ == fdLeftToRight) {
            const int n = width();
            // At x = n the mix gives exactly the end colour; an empty width draws nothing.
            for (int x = 0; n > 0 && x <= n; ++x) {
                p.setPen(GradientColor(start, end, x, n));
                p.drawLine(x, 0, x, height());
            }
        } else {
            const int n = height();
            for (int y = 0; n > 0 && y <= n; ++y) {
                p.setPen(GradientColor(start, end, y, n));
                p.drawLine(0, y, width(), y);
            }
        }
    }
    int flags = int(alignment());
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    flags |= Qt::TextExpandTabs;
    if (ShowAccelChar)
        flags |= Qt::TextShowMnemonic;
    // The text keeps to the contents margins, while the gradient runs over the full width and
    // height.
    QRect r = contentsRect();
    p.setFont(font());
    if (!isEnabled()) {
        // The light copy, one pixel down and right, must come first so that the dark text lies
        // over it and looks engraved.
        p.setPen(palette().color(QPalette::Light));
        p.drawText(r.translated(1, 1), flags, text());
        p.setPen(palette().color(QPalette::Dark));
        p.drawText(r, flags, text());
        return;
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, flags, text());
}
