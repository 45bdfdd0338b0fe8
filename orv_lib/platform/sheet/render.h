#pragma once
// Painting a range of a sheet with QPainter: fills, grid lines, cell texts
// under their number formats, borders and placed pictures.  The same code
// draws on the screen, into images, on a printer and into PDF; lengths are
// the painter device's units (its logical dots per inch) times the scale.
// Hidden rows and columns take no room.  Arial, Times New Roman and Courier
// New resolve to their metric-compatible Liberation faces, so that texts
// take the widths they have in books made elsewhere.

#include "orv_lib/platform/sheet/sheetmodel.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <vector>

class QPainter;
class QPaintDevice;
class TF1BookNew;

QColor F1QColor(TF1Color color); // 0x00BBGGRR
QString F1FontFamily(const QString &name);
// The font of a format at a scale (1 = 100 %); sizes are points, so the
// painter device's resolution applies.
QFont F1Font(const TF1Format &format, double scale);

struct TF1RenderOptions {
    bool GridLines = false;
    QColor GridColor = QColor(0xC0, 0xC0, 0xC0);
    bool Pictures = true;
    bool Background = true; // fill the range with BackColor first
    TF1Color BackColor = kF1White;
};

// Row heights and column widths of a sheet in device units.
class TF1SheetMetrics
{
public:
    TF1SheetMetrics(const TF1Sheet &sheet, double dpiX, double dpiY, double scale);
    TF1SheetMetrics(const TF1Sheet &sheet, const QPaintDevice *device, double scale);

    static int RowTwips(const TF1Sheet &sheet, int row); // 0 when hidden
    static double ColTwips(const TF1Sheet &sheet, int col);

    double ColWidth(int col) const { return ColTwips(*sheet_, col) * unitX_; }
    double RowHeight(int row) const { return RowTwips(*sheet_, row) * unitY_; }
    double ColsWidth(int col1, int col2) const; // columns col1 to col2, 0 when col2 < col1
    double RowsHeight(int row1, int row2) const;
    double UnitX() const { return unitX_; } // device units per twip
    double UnitY() const { return unitY_; }
    // The size of a range in device units.
    QSizeF RangeSize(const TF1Range &range) const;

private:
    const TF1Sheet *sheet_;
    double unitX_, unitY_;
};

// Draws range (no -1 pairs) of sheet (from 1) of book with its top left
// cell at rect's top left, clipped to rect.  scale 1 is 100 %.
void RenderRange(QPainter &painter, const QRectF &rect, const TF1BookNew &book, int sheet, const TF1Range &range,
                 double scale, const TF1RenderOptions &options = {});
