#include "orv_lib/platform/print/ui/qtprintsource.h"

#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>

#include <cmath>

namespace qtprintsource_cpp {

// Numbers of sizes without a driver number start here.
constexpr int kOwnIdBase = 1000;

// The number of a paper of the printer: the size's driver number, else one
// of its own by its place in the list.
int paperId(const QList<QPageSize> &sizes, int index)
{
    const int w = sizes[index].windowsId();
    return w > 0 ? w : kOwnIdBase + index;
}

int toPixels(double points, int dpi) { return static_cast<int>(std::lround(points * dpi / 72.0)); }

} // namespace qtprintsource_cpp

QStringList TQtPrinterSource::PrinterNames() { return QPrinterInfo::availablePrinterNames(); }

QString TQtPrinterSource::DefaultPrinterName() { return QPrinterInfo::defaultPrinterName(); }

TPrinterPapers TQtPrinterSource::Papers(const QString &printer)
{
    TPrinterPapers out;
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    if (info.isNull())
        return out;
    out.Opened = true;
    const QList<QPageSize> sizes = info.supportedPageSizes();
    const QPageSize current = info.defaultPageSize();
    if (!sizes.isEmpty())
        out.Rotation = 90;
    for (int i = 0; i < sizes.size(); ++i) {
        const int id = qtprintsource_cpp::paperId(sizes, i);
        out.Papers.push_back(TPrinterPaper{id, sizes[i].name()});
        if (current.isValid() && sizes[i].isEquivalentTo(current))
            out.CurrentPaperId = id;
    }
    return out;
}

bool TQtPrinterSource::MeasurePaper(const QString &printer, int paperId, TPaperMetrics &metrics)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    if (info.isNull())
        return false;
    const QList<QPageSize> sizes = info.supportedPageSizes();
    int index = -1;
    for (int i = 0; i < sizes.size() && index < 0; ++i)
        if (qtprintsource_cpp::paperId(sizes, i) == paperId)
            index = i;
    if (index < 0)
        return false;
    QPrinter device(info, QPrinter::HighResolution);
    if (!device.isValid() || !device.setPageSize(sizes[index]) || !device.setPageOrientation(QPageLayout::Portrait))
        return false;
    QPageLayout layout = device.pageLayout();
    if (!layout.pageSize().isEquivalentTo(sizes[index]))
        return false;
    layout.setUnits(QPageLayout::Point);
    const int dpi = device.resolution();
    if (dpi <= 0)
        return false;
    const QSizeF sheet = layout.pageSize().size(QPageSize::Point);
    const QMarginsF m = layout.minimumMargins();
    metrics.PixelsPerInchX = dpi;
    metrics.PixelsPerInchY = dpi;
    metrics.PhysicalWidth = qtprintsource_cpp::toPixels(sheet.width(), dpi);
    metrics.PhysicalHeight = qtprintsource_cpp::toPixels(sheet.height(), dpi);
    metrics.PhysicalOffsetX = qtprintsource_cpp::toPixels(m.left(), dpi);
    metrics.PhysicalOffsetY = qtprintsource_cpp::toPixels(m.top(), dpi);
    metrics.HorzRes = metrics.PhysicalWidth - metrics.PhysicalOffsetX - qtprintsource_cpp::toPixels(m.right(), dpi);
    metrics.VertRes = metrics.PhysicalHeight - metrics.PhysicalOffsetY - qtprintsource_cpp::toPixels(m.bottom(), dpi);
    return true;
}
