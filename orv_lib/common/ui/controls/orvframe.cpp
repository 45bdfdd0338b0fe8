/*
 * Paints a panel from the outside in: face colour, outer bevel, border, inner bevel. The setters
 * of bevels and border end in updateMargins, which turns the space taken by these layers into
 * contents margins, so that a layout inside the frame stays clear of them. AdjustClientRect and
 * PaintBorder must count the same layers, or children would cover the edges.
 */
#include "orv_lib/common/ui/controls/orvframe.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMenu>

namespace orvframe_cpp {

// Draws one ring per pixel of width and shrinks r after each, so the caller's next layer starts
// where this one ended. It stops early when r is used up.
void drawBevel(QPainter &p, QRect &r, TBevelCut cut, int width, const QColor &shadow, const QColor &light)
{
    if (cut == bvNone)
        return;
    const QColor topLeft = cut == bvLowered ? shadow : light;
    const QColor bottomRight = cut == bvLowered ? light : shadow;
    for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
        p.setPen(topLeft);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        // Drawn second, so the top right and bottom left corners take this colour.
        p.setPen(bottomRight);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        r.adjust(1, 1, -1, -1);
    }
}

} // namespace orvframe_cpp

TOrvFrame::TOrvFrame(QWidget *parent) : QFrame(parent)
{
    setObjectName(QString());
    resize(185, 105);
    updateMargins();
}

void TOrvFrame::SetBevelInner(TBevelCut V)
{
    bevelInner_ = V;
    updateMargins();
}

void TOrvFrame::SetBevelOuter(TBevelCut V)
{
    bevelOuter_ = V;
    updateMargins();
}

void TOrvFrame::SetBevelWidth(int V)
{
    bevelWidth_ = V;
    updateMargins();
}

void TOrvFrame::SetBorderWidth(int V)
{
    borderWidth_ = V;
    updateMargins();
}

bool TOrvFrame::GetTabStop() const
{
    return focusPolicy() & Qt::TabFocus;
}

void TOrvFrame::SetTabStop(bool Value)
{
    setFocusPolicy(Value ? Qt::StrongFocus : Qt::NoFocus);
}

void TOrvFrame::SetColor(int Value)
{
    // 0 is stored as -1, and PaintColor reads a negative value as the palette's button colour;
    // black itself cannot be set this way.
    color_ = Value == 0 ? -1 : Value;
    update();
}

QColor TOrvFrame::PaintColor() const
{
    if (color_ < 0)
        return palette().color(QPalette::Button);
    return QColor(color_ & 0xFF, (color_ >> 8) & 0xFF, (color_ >> 16) & 0xFF);
}

QRect TOrvFrame::AdjustClientRect() const
{
    // With a border of 3 and two bevels of width 2, m is 3 + 2 + 2 = 7, and a frame of 185 by 105
    // leaves 171 by 91.
    int m = borderWidth_;
    if (bevelOuter_ != bvNone)
        m += bevelWidth_;
    if (bevelInner_ != bvNone)
        m += bevelWidth_;
    return rect().adjusted(m, m, -m, -m);
}

void TOrvFrame::updateMargins()
{
    QRect c = AdjustClientRect();
    // QRect's right() is left + width - 1, hence the extra 1: for width 185 and m = 7, right() is
    // 177 and the margin 185 - 177 - 1 = 7.
    setContentsMargins(c.left(), c.top(), width() - c.right() - 1, height() - c.bottom() - 1);
    update();
}

void TOrvFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), PaintColor());
    PaintBorder(p);
}

void TOrvFrame::PaintBorder(QPainter &Canvas)
{
    QRect r = rect();
    const QColor shadow = palette().color(QPalette::Dark), light = palette().color(QPalette::Light);
    orvframe_cpp::drawBevel(Canvas, r, bevelOuter_, bevelWidth_, shadow, light);
    Canvas.setPen(PaintColor());
    for (int i = 0; i < borderWidth_ && r.width() > 0; ++i) {
        // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's size, so
        // the size is reduced by one to stay inside r.
        Canvas.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    orvframe_cpp::drawBevel(Canvas, r, bevelInner_, bevelWidth_, shadow, light);
}

void PopupMenuUnderButton(QAbstractButton *Button, QMenu *Menu)
{
    if (!Button || !Menu)
        return;
    // popup does not wait for a choice; the call returns while the menu is open.
    Menu->popup(Button->mapToGlobal(QPoint(Button->width() / 2, Button->height())));
}
