/*
 * Keeps one process-wide list of printers, with their papers and each paper's device metrics, and
 * works out from it how much of a page a report can use. Data is pulled from the printer source in
 * stages: the list reads the printer names when it is built, a printer reads its papers at the
 * first paper query, and a paper is measured at the first metric query. The list owns its printers
 * and a printer owns its papers, so pointers handed out die when either is read again or the
 * source changes. The printable sizes of TReportPageInfo at the end combine these metrics with the
 * margins of the page setup.
 */
#include "orv_lib/rgen_lib/printers/printersorv.h"

#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/settings/units.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>

namespace printersorv_cpp {

// Returned by reference so that GetOrvPrinters can fill the pointer and dropInstance can empty it.
std::unique_ptr<TorvPrinters> &instance()
{
    static std::unique_ptr<TorvPrinters> p;
    return p;
}

// Runs as the source change hook. It destroys the list with its printers and papers, so pointers
// obtained before it must not be used afterwards.
void dropInstance() { instance().reset(); }

double toCm(int pixels, int pixelsPerInch)
{
    // The cast keeps the fraction: 150 pixels at 300 per inch give 0.5 * CmPerInch, where integer
    // division would give 0. A resolution of 0 is what a paper has while it could not be measured.
    return pixelsPerInch == 0 ? 0.0 : static_cast<double>(pixels) / pixelsPerInch * CmPerInch;
}

// The printer and paper a page setup prints on: its printer, else the
// default one; its paper by name, else the printer's selected paper.
// Either is nullptr when there is none.
TorvPaperFormat *pageSetupPaper(const TReportPageInfo &page, TorvPrinter *&printer)
{
    TorvPrinters *printers = GetOrvPrinters();
    // LoadFromIni of the page setup clears the printer name, so a setup just loaded normally ends
    // up at the default printer.
    printer = printers->FindPrinter(page.PrinterName());
    if (!printer)
        printer = printers->GetDefaultPrinter();
    if (!printer)
        return nullptr;
    TorvPaperFormat *paper = printer->FindPaperByName(page.PageFormatType());
    return paper ? paper : printer->GetDefaultPaper();
}

} // namespace printersorv_cpp

// ------------------------------------------------------------ TorvPaperFormat

TorvPaperFormat::TorvPaperFormat(TorvPrinter *printer, int id, const QString &name)
    : id_(id), name_(name), printer_(printer)
{
}

void TorvPaperFormat::EnsureMetrics()
{
    if (measured_ || !printer_->Source())
        return;
    // Measured into a local first, so that a failed attempt cannot leave half-filled values in
    // metrics_.
    TPaperMetrics m;
    if (printer_->Source()->MeasurePaper(printer_->Name(), id_, m)) {
        metrics_ = m;
        measured_ = true;
    }
}

void TorvPaperFormat::WithPaperDC(const std::function<void(QPagedPaintDevice &device)> &onDevice)
{
    if (printer_->Source())
        printer_->Source()->WithPaperDevice(printer_->Name(), id_, onDevice);
}

int TorvPaperFormat::GetLeftMarginDevice()
{
    EnsureMetrics();
    return metrics_.PhysicalOffsetX;
}

int TorvPaperFormat::GetTopMarginDevice()
{
    EnsureMetrics();
    return metrics_.PhysicalOffsetY;
}

int TorvPaperFormat::GetRightMarginDevice()
{
    EnsureMetrics();
    // What is left of the sheet after the left offset and the printable width: 5100 wide with an
    // offset of 100 and 4900 printable leaves 100.
    return metrics_.PhysicalWidth - metrics_.PhysicalOffsetX - metrics_.HorzRes;
}

int TorvPaperFormat::GetBottomMarginDevice()
{
    EnsureMetrics();
    return metrics_.PhysicalHeight - metrics_.VertRes - metrics_.PhysicalOffsetY;
}

int TorvPaperFormat::GetPhysicalWidth()
{
    EnsureMetrics();
    return metrics_.PhysicalWidth;
}

int TorvPaperFormat::GetPhysicalHeight()
{
    EnsureMetrics();
    return metrics_.PhysicalHeight;
}

int TorvPaperFormat::GetPixelsPerInchX()
{
    EnsureMetrics();
    return metrics_.PixelsPerInchX;
}

int TorvPaperFormat::GetPixelsPerInchY()
{
    EnsureMetrics();
    return metrics_.PixelsPerInchY;
}

// Reads the resolution without measuring first, so a caller must have the paper measured by then;
// otherwise the result is 0.
double TorvPaperFormat::cmX(int pixels) { return printersorv_cpp::toCm(pixels, metrics_.PixelsPerInchX); }
double TorvPaperFormat::cmY(int pixels) { return printersorv_cpp::toCm(pixels, metrics_.PixelsPerInchY); }

// The argument is evaluated before cmX runs, so the device getter has already measured the paper
// when cmX reads the resolution.
double TorvPaperFormat::GetLeftMarginCm() { return cmX(GetLeftMarginDevice()); }
double TorvPaperFormat::GetRightMarginCm() { return cmX(GetRightMarginDevice()); }
double TorvPaperFormat::GetPageWidthCm() { return cmX(GetPhysicalWidth()); }

double TorvPaperFormat::GetPrintableWidthCm()
{
    // Needed here because HorzRes is read directly and not through a getter that measures.
    EnsureMetrics();
    return cmX(metrics_.HorzRes);
}

double TorvPaperFormat::GetTopMarginCm() { return cmY(GetTopMarginDevice()); }
double TorvPaperFormat::GetBottomMarginCm() { return cmY(GetBottomMarginDevice()); }
double TorvPaperFormat::GetPageHeightCm() { return cmY(GetPhysicalHeight()); }

double TorvPaperFormat::GetPrintableHeightCm()
{
    EnsureMetrics();
    return cmY(metrics_.VertRes);
}

// ---------------------------------------------------------------- TorvPrinter

TorvPrinter::TorvPrinter(IPrinterSource *source, const QString &name) : name_(name), source_(source) {}

TorvPrinter::~TorvPrinter() = default;

void TorvPrinter::LoadPapers()
{
    papers_.clear();
    // Points into papers_, so it has to be reset together with it.
    defaultPaper_ = nullptr;
    rotation_ = 0;
    if (source_) {
        const TPrinterPapers read = source_->Papers(name_);
        // For a printer that could not be opened no selected paper is known, and 0 stands in for
        // its number.
        const int current = read.Opened ? read.CurrentPaperId : 0;
        if (!read.Papers.empty())
            rotation_ = read.Rotation;
        for (const TPrinterPaper &p : read.Papers) {
            // A name ends at its first NUL; papers without a name are left out.
            const qsizetype nul = p.Name.indexOf(QChar(u'\0'));
            const QString name = nul < 0 ? p.Name : p.Name.left(nul);
            if (name.isEmpty())
                continue;
            papers_.push_back(std::make_unique<TorvPaperFormat>(this, p.Id, name));
            if (p.Id == current)
                defaultPaper_ = papers_.back().get();
        }
    }
    // Set even when there is no source or no paper, so that an empty result is not read again at
    // each query; LoadPapers has to be called to try once more.
    loaded_ = true;
}

void TorvPrinter::ensureLoaded()
{
    if (!loaded_)
        LoadPapers();
}

TorvPaperFormat *TorvPrinter::GetPaper(int index)
{
    ensureLoaded();
    return index >= 0 && index < static_cast<int>(papers_.size()) ? papers_[index].get() : nullptr;
}

int TorvPrinter::GetPaperCount()
{
    ensureLoaded();
    return static_cast<int>(papers_.size());
}

TorvPaperFormat *TorvPrinter::GetDefaultPaper()
{
    ensureLoaded();
    return defaultPaper_;
}

TorvPaperFormat *TorvPrinter::FindPaperByName(const QString &name)
{
    for (int i = 0; i < GetPaperCount(); ++i)
        if (GetPaper(i)->Name().compare(name, Qt::CaseInsensitive) == 0)
            return GetPaper(i);
    return nullptr;
}

TorvPaperFormat *TorvPrinter::FindPaperById(int id)
{
    for (int i = 0; i < GetPaperCount(); ++i)
        if (GetPaper(i)->Id() == id)
            return GetPaper(i);
    return nullptr;
}

// Moves each margin to the edge it lies on after the turn. With portrait left 1, top 2, right 3,
// bottom 4, a rotation of 90 gives left 2, top 3, right 4, bottom 1; another non-zero rotation
// gives left 4, top 1, right 2, bottom 3.
template <typename T>
TPageMargins<T> TorvPrinter::turned(const TPageMargins<T> &p, bool landscape) const
{
    if (!landscape || rotation_ == 0)
        return p;
    if (rotation_ == 90)
        return TPageMargins<T>{p.Top, p.Right, p.Bottom, p.Left};
    return TPageMargins<T>{p.Bottom, p.Left, p.Top, p.Right};
}

TPageMargins<double> TorvPrinter::GetMarginsCm(TorvPaperFormat *paper, bool landscape)
{
    // rotation_ is 0 until the papers are read, and turned would then hand back the portrait
    // margins. The paper must not be null and should belong to this printer, whose rotation is
    // applied.
    ensureLoaded();
    return turned(TPageMargins<double>{paper->GetLeftMarginCm(), paper->GetTopMarginCm(), paper->GetRightMarginCm(),
                                       paper->GetBottomMarginCm()},
                  landscape);
}

TPageMargins<int> TorvPrinter::GetMarginsDevice(TorvPaperFormat *paper, bool landscape)
{
    ensureLoaded();
    return turned(TPageMargins<int>{paper->GetLeftMarginDevice(), paper->GetTopMarginDevice(),
                                    paper->GetRightMarginDevice(), paper->GetBottomMarginDevice()},
                  landscape);
}

// --------------------------------------------------------------- TorvPrinters

TorvPrinters::TorvPrinters(IPrinterSource *source) : source_(source) { loadPrinters(); }

TorvPrinters::~TorvPrinters() = default;

void TorvPrinters::Refresh() { loadPrinters(); }

void TorvPrinters::loadPrinters()
{
    // Destroys the printers with their papers, so pointers from before a Refresh are invalid.
    printers_.clear();
    if (!source_)
        return;
    const QStringList names = source_->PrinterNames();
    for (const QString &name : names)
        printers_.push_back(std::make_unique<TorvPrinter>(source_, name));
}

TorvPrinter *TorvPrinters::GetPrinter(int index) const
{
    return index >= 0 && index < GetCount() ? printers_[index].get() : nullptr;
}

TorvPrinter *TorvPrinters::FindPrinter(const QString &name) const
{
    for (const auto &p : printers_)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

QString TorvPrinters::GetDefaultPrinterName() const { return source_ ? source_->DefaultPrinterName() : QString(); }

TorvPrinter *TorvPrinters::GetDefaultPrinter() const
{
    // The name is asked from the source each time, while the list dates from its last reading; a
    // default printer installed since then is not found and gives nullptr.
    const QString name = GetDefaultPrinterName();
    return name.isEmpty() ? nullptr : FindPrinter(name);
}

TorvPrinters *GetOrvPrinters()
{
    auto &p = printersorv_cpp::instance();
    if (!p) {
        // Without the hook the list would go on using the old source after a change. It is set
        // again whenever a list is made.
        SetPrinterSourceChangeHook(&printersorv_cpp::dropInstance);
        p = std::make_unique<TorvPrinters>(GetPrinterSource());
    }
    return p.get();
}

double ScreenPixelsPerInchY()
{
    // The primary screen needs a QGuiApplication. The cast also gives null when no application
    // exists yet, so this can be called in console programs and early at startup.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return screen->logicalDotsPerInchY();
    return 96.0;
}

// ------------------------------------------- printable area of a page setup

double TReportPageInfo::GetFooterHeight() const { return GetFooterHeight(ScreenPixelsPerInchY()); }

// The larger of the bottom margin and the height the footer takes, not their sum. Size 12 at 96
// per inch with offset 0.5 gives 12 * 2.54 / 96 + 0.5 = 0.8175; a bottom margin of 1 wins over
// that, one of 0.5 does not. With no footer part switched on the margin alone counts.
double TReportPageInfo::GetFooterHeight(double screenPixelsPerInchY) const
{
    const int parts = fpPageNumbers | fpDate | fpTime | fpFootText;
    const double footer = (footingStyle_ & parts) != 0 && screenPixelsPerInchY > 0
        ? footerFont_.Size * 2.54 / screenPixelsPerInchY + footerOffset_
        : 0.0;
    return std::max(bottomMargin_, footer);
}

double TReportPageInfo::GetPrintableWidth() const
{
    TorvPrinter *printer = nullptr;
    TorvPaperFormat *paper = printersorv_cpp::pageSetupPaper(*this, printer);
    if (!paper)
        return GetOrientedPageWidth() - (leftMargin_ + rightMargin_);
    // The unprintable margin and the margin of the setup overlap, so the larger one counts on each
    // side. Width 21, printer margins 0.5 and 0.5, setup margins 2 and 0.3 leave 21 - (2 + 0.5) =
    // 18.5.
    const TPageMargins<double> m = printer->GetMarginsCm(paper, landscape_);
    const double left = std::max(m.Left, leftMargin_);
    const double right = std::max(m.Right, rightMargin_);
    // Paper metrics are used as portrait ones, so the width of a landscape page is the paper's
    // height. The result is not clamped and is negative when the margins exceed the page.
    return (landscape_ ? paper->GetPageHeightCm() : paper->GetPageWidthCm()) - (left + right);
}

double TReportPageInfo::GetPrintableHeight() const
{
    TorvPrinter *printer = nullptr;
    TorvPaperFormat *paper = printersorv_cpp::pageSetupPaper(*this, printer);
    if (!paper)
        return GetOrientedPageHeight() - (GetFooterHeight() + topMargin_);
    const TPageMargins<double> m = printer->GetMarginsCm(paper, landscape_);
    const double top = std::max(m.Top, topMargin_);
    // GetFooterHeight already includes the setup's bottom margin, which therefore does not appear
    // here.
    const double bottom = std::max(m.Bottom, GetFooterHeight());
    return (landscape_ ? paper->GetPageWidthCm() : paper->GetPageHeightCm()) - (top + bottom);
}
