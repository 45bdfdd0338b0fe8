#pragma once
// The marks drawn over an error report's screenshot: lines of points in
// screenshot pixels, each with a colour.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtGui/QColor>

#include <memory>
#include <vector>

class QPainter;
class TErfReader;
class TErfWriter;

// What the file format holds.
inline constexpr int ErfMaxMarks = 65535;
inline constexpr int ErfMaxMarkPoints = 32767;
inline constexpr int ErfMaxCoordinate = 65535;

// A colour value as the colour picker gives it: 0x00BBGGRR, or a system
// colour (0x80000000 + index) taken from the application's palette.
QColor ErfColorToQColor(quint32 Color);

class TDrawObjItem : public TObject
{
public:
    quint32 Color = 0;
    // Coordinates are clamped to 0..65535, the range the file holds.
    void AddPoint(int X, int Y);
    int PointCount() const { return int(points_.size()); }
    QPoint Points(int Index) const;
    const QList<QPoint> &PointList() const { return points_; }

private:
    QList<QPoint> points_;
};

class TDrawObjectsList : public TObject
{
public:
    int Count() const { return int(items_.size()); }
    // A new empty mark at the end.
    TDrawObjItem *Add();
    void Delete(int Index);
    void Clear() { items_.clear(); }
    TDrawObjItem *Items(int Index) const;
    // The first mark with a point within 5 pixels on both axes; -1 when none.
    int FindAt(int X, int Y) const;
    // Every mark as a line 3 pixels wide through its points.
    void Paint(QPainter &Canvas) const;

    // The mark count, then each mark.
    void LoadFromStream(TErfReader &Stream);
    // Refuses (EWriteError) more marks or points than the format holds.
    void SaveToStream(TErfWriter &Stream) const;

private:
    std::vector<std::unique_ptr<TDrawObjItem>> items_;
};
