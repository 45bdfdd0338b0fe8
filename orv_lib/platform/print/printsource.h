#pragma once
// What the report layer asks of the printers installed: their names in the
// system's order, the default printer, each printer's papers with the one
// its settings select, and the metrics of a page of one paper.  A source is
// registered once at start-up (the windows' start-up registers the one over
// Qt's printing support); with none registered there are no printers.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;

// One paper a printer offers: its number (unique among the printer's
// papers) and its name as the printer gives it.
struct TPrinterPaper
{
    int Id = 0;
    QString Name;
};

// A printer's papers as read at once.
struct TPrinterPapers
{
    // False when the printer could not be opened: then there is no current
    // paper (CurrentPaperId 0).
    bool Opened = false;
    // The paper the printer's settings select; 0 when none.
    int CurrentPaperId = 0;
    // Degrees by which portrait is turned to give landscape: 0 when the
    // printer prints no landscape, else 90 or 270.
    int Rotation = 0;
    std::vector<TPrinterPaper> Papers;
};

// A portrait page of one paper in device pixels: the whole sheet, the
// printable area (HorzRes x VertRes) and its offset from the sheet's top
// left corner, and the device's resolution.
struct TPaperMetrics
{
    int PhysicalWidth = 0;
    int PhysicalHeight = 0;
    int PhysicalOffsetX = 0;
    int PhysicalOffsetY = 0;
    int HorzRes = 0;
    int VertRes = 0;
    int PixelsPerInchX = 0;
    int PixelsPerInchY = 0;
};

// What the print dialog shows of a printer: its status bits (bit i is
// PrinterStatusNames()[i]; 0 ready), driver, port and comment.  Opened
// false when the printer is not known.
struct TPrinterDetails
{
    bool Opened = false;
    quint32 Status = 0;
    QString Driver;
    QString Port;
    QString Comment;
};
// The status bits' names in order: "PAUSED", "ERROR", ... "POWER_SAVE".
const QStringList &PrinterStatusNames();

class IPrinterSource
{
public:
    virtual ~IPrinterSource() = default;
    // The printers in the system's order; empty when there are none or
    // they cannot be listed.
    virtual QStringList PrinterNames() = 0;
    // The default printer's name; empty when there is none.
    virtual QString DefaultPrinterName() = 0;
    virtual TPrinterPapers Papers(const QString &printer) = 0;
    // The portrait metrics of the paper paperId on the printer; false (and
    // metrics left alone) when the printer cannot be opened or refuses the
    // paper.
    virtual bool MeasurePaper(const QString &printer, int paperId, TPaperMetrics &metrics) = 0;
    // Opens the printer with the paper paperId selected (its other settings
    // as they stand; onDevice may change the page layout) and calls
    // onDevice with the printer's device; false, onDevice not called, when
    // the printer cannot be opened or refuses the paper.
    virtual bool WithPaperDevice(const QString &printer, int paperId,
                                 const std::function<void(QPagedPaintDevice &device)> &onDevice) = 0;
    // Whether the system's current print settings turn pages to landscape
    // (portrait unless a source knows otherwise).
    virtual bool DefaultLandscape() { return false; }
    // The printer's status and description (none known unless a source
    // tells them).
    virtual TPrinterDetails Details(const QString &printer)
    {
        (void)printer;
        return {};
    }
    // Before a document is printed on a device of this source: names the
    // print job and, when outputFile is not empty, sends it into that file.
    // Nothing for devices that are no printers.
    virtual void PrepareDocument(QPagedPaintDevice &device, const QString &title, const QString &outputFile)
    {
        (void)device;
        (void)title;
        (void)outputFile;
    }
};

// The process's source (nullptr: no printers).  Setting one replaces and
// frees the one before and calls the change hook (the report layer drops
// its printer list, which was read from the old source).
IPrinterSource *GetPrinterSource();
void SetPrinterSource(std::unique_ptr<IPrinterSource> source);
void SetPrinterSourceChangeHook(void (*hook)());

// The name of the printer that prints into a PDF file: a print route given
// it paints on the PDF device (ui/pdftarget.h) in place of a printer.
QString PdfPrinterName();
