#pragma once
// The printers of the system through Qt's printing support (CUPS here).
// Papers are the page sizes a printer supports, numbered by their
// spreadsheet/driver paper numbers where the size has one (A4 9, Letter 1,
// ...) and from 1000 on for the others; the current paper is the printer's
// default page size.  Landscape turns portrait by 90 degrees, as the
// print system does.  The PDF printer (PdfPrinterName) is always among the
// printers, after the system's: its papers are the common sheets (A4, the
// current one, A3, A5, Letter, Legal) without unprintable margins, and its
// device is the live PDF target's printer (ui/pdftarget.h).  Needs a
// QGuiApplication.

#include "orv_lib/platform/print/printsource.h"

class TQtPrinterSource : public IPrinterSource
{
public:
    QStringList PrinterNames() override;
    QString DefaultPrinterName() override;
    TPrinterPapers Papers(const QString &printer) override;
    bool MeasurePaper(const QString &printer, int paperId, TPaperMetrics &metrics) override;
    bool WithPaperDevice(const QString &printer, int paperId,
                         const std::function<void(QPagedPaintDevice &device)> &onDevice) override;
    void PrepareDocument(QPagedPaintDevice &device, const QString &title, const QString &outputFile) override;
    // The print system's state (active: printing; aborted or error: error),
    // make and model, location and description.
    TPrinterDetails Details(const QString &printer) override;
};
