/*
 * Draws two folders and, while active, a sheet of paper moving in an arc from the left one to the
 * right one. SetActive starts or stops a timer, each tick advances the frame number and requests a
 * repaint, and paintEvent derives the sheet's position from that number alone.
 */
#include "tools/keystamp/ui/copyanimation.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace copyanimation_cpp {

constexpr int kFrames = 16;

void folder(QPainter &p, const QRectF &r)
{
    p.setPen(QColor(150, 110, 20));
    p.setBrush(QColor(240, 200, 80));
    QPainterPath path;
    path.moveTo(r.left(), r.top() + 4);
    path.lineTo(r.left() + r.width() * 0.4, r.top() + 4);
    path.lineTo(r.left() + r.width() * 0.45, r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.drawPath(path);
}

} // namespace copyanimation_cpp

TCopyAnimation::TCopyAnimation(QWidget *parent) : QWidget(parent), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("Animate"));
    timer_->setInterval(60);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Counts 0 to 15 and wraps to 0, so the sheet starts again at the left folder.
        frame_ = (frame_ + 1) % copyanimation_cpp::kFrames;
        update();
    });
}

bool TCopyAnimation::Active() const
{
    return timer_->isActive();
}

void TCopyAnimation::SetActive(bool Value)
{
    if (Value)
        timer_->start();
    else
        timer_->stop();
    // Reset on stopping too: paintEvent omits the sheet only when the timer is stopped and the
    // frame is 0.
    frame_ = 0;
    update();
}

void TCopyAnimation::paintEvent(QPaintEvent *)
{
    using namespace copyanimation_cpp;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = height(), w = width();
    const QRectF left(4, h * 0.45, 40, h * 0.45), right(w - 44, h * 0.45, 40, h * 0.45);
    folder(p, left);
    folder(p, right);
    if (!Active() && frame_ == 0)
        return;
    // The sheet travels on an arc from the left folder to the right one.
    const qreal t = qreal(frame_) / (kFrames - 1);
    // Dividing by kFrames - 1 makes t run from 0 at frame 0 to exactly 1 at frame 15, so the sheet
    // reaches the right folder's centre.
    const qreal x = left.center().x() + (right.center().x() - left.center().x()) * t;
    // 4t(1-t) is 0 at both ends and peaks at 1 in the middle. In a widget 60 high, y starts at 27
    // and rises by almost 24, to about 3.
    const qreal y = left.top() - (h * 0.4) * 4 * t * (1 - t);
    const QRectF sheet(x - 9, y - 4, 18, 22);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    for (int i = 1; i <= 3; ++i)
        p.drawLine(QPointF(sheet.left() + 3, sheet.top() + 5 * i), QPointF(sheet.right() - 3, sheet.top() + 5 * i));
}
