/*
 * Paints the small grid pictures in code on transparent images. The indicators and the checks are
 * each built as a list in the order of their enum, so the enum value serves as the index. Both
 * lists are made on the first call of their accessor and then shared by reference for the rest of
 * the run, while the button glyph is painted anew each time.
 */
#include "orv_lib/proto/ui/grid/gridimages.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygon>

namespace gridimages_cpp {

QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without the fill stray colours would show around
    // the drawing.
    img.fill(Qt::transparent);
    return img;
}

void arrow(QPainter &p, int x, int cy)
{
    // Takes pen and brush from the caller. With x = 2 and cy = 5 the corners are (2,1), (6,5) and
    // (2,9).
    p.drawPolygon(QPolygon({QPoint(x, cy - 4), QPoint(x + 4, cy), QPoint(x, cy + 4)}));
}

QList<QImage> makeIndicators()
{
    constexpr int w = 9, h = 11, cy = 5;
    QList<QImage> list;
    // The bound is the number of enum values; a new indicator needs it raised as well as a case.
    for (int i = 0; i < 5; ++i) {
        QImage img = blank(w, h);
        QPainter p(&img);
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        switch (i) {
        case giArrow:
            arrow(p, 2, cy);
            break;
        case giEdit:
            // A pencil: a slanted double stroke with its point down left.
            p.drawLine(2, 9, 7, 1);
            p.drawLine(3, 9, 8, 1);
            p.drawPoint(1, 10);
            break;
        case giInsert:
            p.drawLine(1, cy, 7, cy);
            p.drawLine(4, cy - 3, 4, cy + 3);
            p.drawLine(2, cy - 2, 6, cy + 2);
            p.drawLine(2, cy + 2, 6, cy - 2);
            break;
        case giSelected:
            p.setRenderHint(QPainter::Antialiasing);
            p.drawEllipse(QRectF(2.5, cy - 2, 4, 4));
            break;
        case giSelectedCurrent:
            // The arrow moves two pixels right, its tip on the last column 8, to leave room for
            // the small block at the left edge.
            arrow(p, 4, cy);
            p.drawRect(0, cy - 1, 1, 2);
            break;
        }
        list << img;
    }
    return list;
}

void box(QPainter &p)
{
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    // With the pen's width the frame covers pixels 1 to 11, a margin of one in the 13-pixel image.
    p.drawRect(1, 1, 10, 10);
}

QList<QImage> makeChecks()
{
    constexpr int s = 13;
    QList<QImage> list;
    for (int i = 0; i < 6; ++i) {
        QImage img = blank(s, s);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        switch (i) {
        case gcMarked: {
            // A cut emerald: a green gem with a light facet.
            const QPolygonF gem({QPointF(6.5, 1), QPointF(12, 6.5), QPointF(6.5, 12), QPointF(1, 6.5)});
            p.setPen(QColor(0x0B, 0x5D, 0x1E));
            p.setBrush(QColor(0x1E, 0xA0, 0x46));
            p.drawPolygon(gem);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xB8, 0xF0, 0xC8));
            p.drawPolygon(QPolygonF({QPointF(6.5, 3), QPointF(9, 5.5), QPointF(6.5, 6.5), QPointF(4, 5.5)}));
            break;
        }
        case gcChecked:
            // Smoothing is off for the box so that its straight edges stay sharp, and on again for
            // the slanted tick.
            p.setRenderHint(QPainter::Antialiasing, false);
            box(p);
            p.setPen(QPen(Qt::black, 2));
            p.setRenderHint(QPainter::Antialiasing);
            p.drawPolyline(QPolygonF({QPointF(3.5, 6), QPointF(5.5, 8.5), QPointF(9.5, 3.5)}));
            break;
        case gcUnchecked:
            p.setRenderHint(QPainter::Antialiasing, false);
            box(p);
            break;
        case gcSortUp:
            p.setPen(QColor(0x50, 0x50, 0x50));
            p.setBrush(QColor(0x80, 0x80, 0x80));
            p.drawPolygon(QPolygonF({QPointF(6.5, 3), QPointF(10.5, 9), QPointF(2.5, 9)}));
            break;
        case gcUnmarked:
            p.setPen(QColor(0xA0, 0xA0, 0xA0));
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(QPolygonF({QPointF(6.5, 2), QPointF(11, 6.5), QPointF(6.5, 11), QPointF(2, 6.5)}));
            break;
        case gcSortDown:
            p.setPen(QColor(0x50, 0x50, 0x50));
            p.setBrush(QColor(0x80, 0x80, 0x80));
            p.drawPolygon(QPolygonF({QPointF(2.5, 4), QPointF(10.5, 4), QPointF(6.5, 10)}));
            break;
        }
        list << img;
    }
    return list;
}

} // namespace gridimages_cpp

const QList<QImage> &GridIndicatorImages()
{
    static const QList<QImage> list = gridimages_cpp::makeIndicators();
    return list;
}

const QList<QImage> &GridCheckImages()
{
    static const QList<QImage> list = gridimages_cpp::makeChecks();
    return list;
}

QImage GridViewButtonGlyph()
{
    QImage img = gridimages_cpp::blank(10, 10);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Without a pen each square is exactly 2 by 2, at x = 1, 4 and 7.
    for (int i = 0; i < 3; ++i)
        p.drawRect(1 + i * 3, 6, 2, 2);
    return img;
}
