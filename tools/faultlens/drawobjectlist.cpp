/*
 * Keeps the marks drawn on a report's picture, paints them, finds one under a point and moves them
 * to and from the report file. A mark is a colour and a list of points joined by lines. Points
 * enter through AddPoint(), which limits their range both for new marks and for loaded ones.
 * SaveToStream() writes the same order that LoadFromStream() reads, so the two must be changed
 * together.
 */
#include "drawobjectlist.h"

#include "erfstream.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QPen>

#include <cstdlib>

QColor ErfColorToQColor(quint32 Color)
{
    // The top bit marks a system colour and the low byte is its index: 0x8000000F gives 15, the
    // button face.
    if (Color & 0x80000000u) {
        // System colours by their index, from the palette of this desktop.
        const QPalette pal = QGuiApplication::palette();
        switch (Color & 0xFF) {
        case 1: // desktop
        case 5: // window
            return pal.color(QPalette::Base);
        case 2: // active caption
        case 13: // highlight
            return pal.color(QPalette::Highlight);
        case 4: // menu
        case 15: // button face
            return pal.color(QPalette::Button);
        case 14: // highlighted text
            return pal.color(QPalette::HighlightedText);
        case 16: // button shadow
            return pal.color(QPalette::Dark);
        case 17: // disabled text
            return pal.color(QPalette::Disabled, QPalette::Text);
        case 18: // button text
            return pal.color(QPalette::ButtonText);
        case 20: // button highlight
            return pal.color(QPalette::Light);
        case 23: // hint text
            return pal.color(QPalette::ToolTipText);
        case 24: // hint background
            return pal.color(QPalette::ToolTipBase);
        default: // window text and the rest
            return pal.color(QPalette::WindowText);
        }
    }
    // Red is in the lowest byte: 0x00FF8000 becomes red 0, green 128, blue 255.
    return QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
}

void TDrawObjItem::AddPoint(int X, int Y)
{
    // Values outside the range are moved to its edge, so -3 becomes 0. SaveToStream() relies on
    // this when it narrows coordinates to 16 bits.
    points_.append(QPoint(qBound(0, X, ErfMaxCoordinate), qBound(0, Y, ErfMaxCoordinate)));
}

QPoint TDrawObjItem::Points(int Index) const
{
    if (Index < 0 || Index >= PointCount())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), Index));
    return points_[Index];
}

// The list owns the mark. The pointer survives further calls of Add(), since the marks are
// allocated singly, but not the mark's deletion or a new load.
TDrawObjItem *TDrawObjectsList::Add()
{
    items_.push_back(std::make_unique<TDrawObjItem>());
    return items_.back().get();
}

void TDrawObjectsList::Delete(int Index)
{
    // Called for its bounds check alone, as erasing outside the vector is undefined.
    Items(Index);
    items_.erase(items_.begin() + Index);
}

TDrawObjItem *TDrawObjectsList::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), Index));
    return items_[size_t(Index)].get();
}

int TDrawObjectsList::FindAt(int X, int Y) const
{
    // The earliest mark in the list wins. Points are tested, not the lines between them: a point
    // at (100, 100) is hit from (105, 95) but not from (106, 100).
    for (int i = 0; i < Count(); ++i)
        for (const QPoint &p : items_[size_t(i)]->PointList())
            if (std::abs(p.x() - X) <= 5 && std::abs(p.y() - Y) <= 5)
                return i;
    return -1;
}

void TDrawObjectsList::Paint(QPainter &Canvas) const
{
    for (const auto &item : items_) {
        QPen pen(ErfColorToQColor(item->Color));
        // A mark without points draws nothing but still sets the pen, which the canvas keeps after
        // the last mark.
        if (item->PointCount() == 0) {
            Canvas.setPen(pen);
            continue;
        }
        pen.setWidth(3);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        Canvas.setPen(pen);
        const QList<QPoint> &pts = item->PointList();
        Canvas.drawPolyline(pts.constData(), int(pts.size()));
    }
}

void TDrawObjectsList::LoadFromStream(TErfReader &Stream)
{
    // The old marks go before anything is read, so loading replaces the list and does not add to
    // it.
    items_.clear();
    const quint16 count = Stream.ReadUInt16("the mark count");
    for (int i = 0; i < count; ++i) {
        TDrawObjItem *item = Add();
        item->Color = quint32(Stream.ReadInt32("the colour of a mark"));
        // The file counts coordinates, not points: 6 means three points.
        const int points = Stream.ReadUInt16("the coordinate count of a mark") / 2;
        const char *what = "the points of a mark";
        for (int j = 0; j < points; ++j) {
            const int x = Stream.ReadUInt16(what);
            const int y = Stream.ReadUInt16(what);
            item->AddPoint(x, y);
        }
    }
}

void TDrawObjectsList::SaveToStream(TErfWriter &Stream) const
{
    // Both limits are checked before the first write, so a refused list leaves the stream as it
    // was. They also guard the 16-bit counts: 32768 points would need the count 65536, which would
    // be stored as 0.
    if (Count() > ErfMaxMarks)
        throw EWriteError(QStringLiteral("The report has %1 marks; an error report file holds at most %2")
                              .arg(QString::number(Count()), QString::number(ErfMaxMarks)));
    for (int i = 0; i < Count(); ++i)
        if (items_[size_t(i)]->PointCount() > ErfMaxMarkPoints)
            throw EWriteError(QStringLiteral("Mark %1 has %2 points; an error report file holds at most %3 per mark")
                                  .arg(QString::number(i + 1), QString::number(items_[size_t(i)]->PointCount()),
                                       QString::number(ErfMaxMarkPoints)));
    Stream.WriteUInt16(quint16(Count()));
    for (const auto &item : items_) {
        // The cast keeps all 32 bits, so the top bit of a system colour survives saving and
        // loading.
        Stream.WriteInt32(qint32(item->Color));
        Stream.WriteUInt16(quint16(item->PointCount() * 2));
        for (const QPoint &p : item->PointList()) {
            Stream.WriteUInt16(quint16(p.x()));
            Stream.WriteUInt16(quint16(p.y()));
        }
    }
}
