#include "orv_lib/platform/print/ui/qtprintsource.h"

#include "orv_lib/platform/print/ui/pdftarget.h"

#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>

#include <cmath>
#include <memory>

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

bool isPdfPrinter(const QString &printer) { return printer.compare(PdfPrinterName(), Qt::CaseInsensitive) == 0; }

// The sheets of the PDF printer, the first its current one.
QList<QPageSize> pdfSizes()
{
    return {QPageSize(QPageSize::A4), QPageSize(QPageSize::A3), QPageSize(QPageSize::A5),
            QPageSize(QPageSize::Letter), QPageSize(QPageSize::Legal)};
}

// The printer's sheets: the PDF printer's own, else those the system gives.
QList<QPageSize> sizesOf(const QString &printer, const QPrinterInfo &info)
{
    return isPdfPrinter(printer) ? pdfSizes() : info.supportedPageSizes();
}

} // namespace qtprintsource_cpp

QStringList TQtPrinterSource::PrinterNames()
{
    QStringList names = QPrinterInfo::availablePrinterNames();
    if (!names.contains(PdfPrinterName(), Qt::CaseInsensitive))
        names << PdfPrinterName();
    return names;
}

QString TQtPrinterSource::DefaultPrinterName() { return QPrinterInfo::defaultPrinterName(); }

TPrinterPapers TQtPrinterSource::Papers(const QString &printer)
{
    TPrinterPapers out;
    const bool pdf = qtprintsource_cpp::isPdfPrinter(printer);
    const QPrinterInfo info = pdf ? QPrinterInfo() : QPrinterInfo::printerInfo(printer);
    if (!pdf && info.isNull())
        return out;
    out.Opened = true;
    const QList<QPageSize> sizes = qtprintsource_cpp::sizesOf(printer, info);
    const QPageSize current = pdf ? sizes.first() : info.defaultPageSize();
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

bool TQtPrinterSource::WithPaperDevice(const QString &printer, int paperId,
                                       const std::function<void(QPagedPaintDevice &device)> &onDevice)
{
    const bool pdf = qtprintsource_cpp::isPdfPrinter(printer);
    const QPrinterInfo info = pdf ? QPrinterInfo() : QPrinterInfo::printerInfo(printer);
    if (!pdf && info.isNull())
        return false;
    const QList<QPageSize> sizes = qtprintsource_cpp::sizesOf(printer, info);
    int index = -1;
    for (int i = 0; i < sizes.size() && index < 0; ++i)
        if (qtprintsource_cpp::paperId(sizes, i) == paperId)
            index = i;
    if (index < 0)
        return false;
    if (pdf) {
        // The live target's printer; outside a print into a PDF file a
        // printer of the same kind without a file (it measures, it does
        // not print).
        QPrinter *target = FindPdfPrinter(printer);
        std::unique_ptr<QPrinter> scratch;
        if (!target) {
            scratch = std::make_unique<QPrinter>(QPrinter::HighResolution);
            scratch->setOutputFormat(QPrinter::PdfFormat);
            target = scratch.get();
        }
        if (!target->setPageSize(sizes[index]))
            return false;
        if (onDevice)
            onDevice(*target);
        return true;
    }
    QPrinter device(info, QPrinter::HighResolution);
    // Only a device that took the paper as it is.
    if (!device.isValid() || !device.setPageSize(sizes[index])
        || !device.pageLayout().pageSize().isEquivalentTo(sizes[index]))
        return false;
    if (onDevice)
        onDevice(device);
    return true;
}

bool TQtPrinterSource::MeasurePaper(const QString &printer, int paperId, TPaperMetrics &metrics)
{
    TPaperMetrics m;
    const bool opened = WithPaperDevice(printer, paperId, [&m](QPagedPaintDevice &device) {
        if (!device.setPageOrientation(QPageLayout::Portrait))
            return;
        const int dpi = static_cast<QPrinter &>(device).resolution();
        if (dpi <= 0)
            return;
        QPageLayout layout = device.pageLayout();
        layout.setUnits(QPageLayout::Point);
        const QSizeF sheet = layout.pageSize().size(QPageSize::Point);
        const QMarginsF mm = layout.minimumMargins();
        m.PixelsPerInchX = dpi;
        m.PixelsPerInchY = dpi;
        m.PhysicalWidth = qtprintsource_cpp::toPixels(sheet.width(), dpi);
        m.PhysicalHeight = qtprintsource_cpp::toPixels(sheet.height(), dpi);
        m.PhysicalOffsetX = qtprintsource_cpp::toPixels(mm.left(), dpi);
        m.PhysicalOffsetY = qtprintsource_cpp::toPixels(mm.top(), dpi);
        m.HorzRes = m.PhysicalWidth - m.PhysicalOffsetX - qtprintsource_cpp::toPixels(mm.right(), dpi);
        m.VertRes = m.PhysicalHeight - m.PhysicalOffsetY - qtprintsource_cpp::toPixels(mm.bottom(), dpi);
    });
    if (!opened || m.PixelsPerInchX == 0)
        return false;
    metrics = m;
    return true;
}

void TQtPrinterSource::PrepareDocument(QPagedPaintDevice &device, const QString &title, const QString &outputFile)
{
    if (device.devType() != QInternal::Printer)
        return;
    QPrinter &printer = static_cast<QPrinter &>(device);
    printer.setDocName(title);
    if (!outputFile.isEmpty())
        printer.setOutputFileName(outputFile);
}

TPrinterDetails TQtPrinterSource::Details(const QString &printer)
{
    TPrinterDetails out;
    if (qtprintsource_cpp::isPdfPrinter(printer)) {
        out.Opened = true;
        out.Driver = QStringLiteral("PDF");
        return out;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    if (info.isNull())
        return out;
    out.Opened = true;
    const int error = int(PrinterStatusNames().indexOf(QStringLiteral("ERROR")));
    const int printing = int(PrinterStatusNames().indexOf(QStringLiteral("PRINTING")));
    switch (info.state()) {
    case QPrinter::Active:
        out.Status = 1u << printing;
        break;
    case QPrinter::Aborted:
    case QPrinter::Error:
        out.Status = 1u << error;
        break;
    default:
        break;
    }
    out.Driver = info.makeAndModel();
    out.Port = info.location();
    out.Comment = info.description();
    return out;
}
