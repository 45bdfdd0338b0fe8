/*
 * Shows report pages on the screen and prints them through shared drawing methods. TorvPreview
 * holds the parts, finds the part for an overall page number, and either paints that page into a
 * bitmap or lets the parts print in turn. A part first makes a TPreviewPageGeometry, fitted into
 * the view or taken from the device's layout, and its virtual methods then draw in those units.
 * TRepInfoPreviewPart puts pictures, footer and watermark around a page body, which TF1PreviewPart
 * fills from a workbook. Init has to settle margins and printable size before pages are cut or
 * drawn.
 */
#include "orv_lib/rgen_lib/preview/orvpreview.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/sheet/render.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/events/reportevents.h"
#include "orv_lib/rgen_lib/printers/printersorv.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/settings/units.h"
#include "orv_lib/rgen_lib/templates/templateiterator.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPageLayout>
#include <QtGui/QPagedPaintDevice>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace orvpreview_cpp {

// The application-workspace colour behind the previewed page.
const QColor kWorkspace(0xAB, 0xAB, 0xAB);
constexpr double kBorder = 20;    // screen pixels around the page
constexpr double kShadow = 10;    // the page's shadow offset

// A local static is made at its first use, so a hook can be set during static initialisation in
// any order.
TPrintProgressHook &progressHook()
{
    static TPrintProgressHook h;
    return h;
}

TPrintFileHook &fileHook()
{
    static TPrintFileHook h;
    return h;
}

double screenPixelsPerCm() { return ScreenPixelsPerInchY() / CmPerInch; }

QColor rptColor(TRptColor color)
{
    // Red is in the lowest byte and blue in the third: 0x0000FF gives pure red.
    const int rgb = ColorToRGB(color);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// A font of the settings at its real size on a canvas of unitsPerCm.
QFont canvasFont(const TRptFont &f, double unitsPerCm, const QPaintDevice *device)
{
    QFont font(F1FontFamily(f.Name));
    const double dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96.0;
    // Qt turns points into pixels with the device's resolution, so the size is corrected by the
    // canvas scale: 10 points at 18.9 units per centimetre on a 96 dpi device become about 5. The
    // lower bound is there because Qt refuses a size of zero or less.
    font.setPointSizeF(std::max(0.1, f.Size * unitsPerCm * CmPerInch / dpi));
    font.setBold(f.Style & fsBold);
    font.setItalic(f.Style & fsItalic);
    font.setUnderline(f.Style & fsUnderline);
    font.setStrikeOut(f.Style & fsStrikeOut);
    return font;
}

QString repProcText(int index, const QString &fallback)
{
    // The fallback serves when there is no instance, no rep_proc or an empty text.
    if (TLCC *lcc = TLCC::Instance())
        if (lcc->rep_proc) {
            const QString text = lcc->rep_proc->GetConst(index);
            if (!text.isEmpty())
                return text;
        }
    return fallback;
}

// The printed pages in order: copies collated or not, the selected pages.
std::vector<int> printOrder(int count, const TPrintSettings &settings, bool preview)
{
    std::vector<int> order;
    // A part without a preview has no user settings: each page goes out once.
    if (!preview) {
        for (int p = 1; p <= count; ++p)
            order.push_back(p);
        return order;
    }
    std::vector<int> selected;
    for (int p = 1; p <= count; ++p)
        if (settings.IsPageSelected(p))
            selected.push_back(p);
    // With pages 1 and 3 selected and two copies, the order is 1 3 1 3 when collated and 1 1 3 3
    // when not. A count below one still prints one copy.
    const int copies = std::max(1, settings.Copies);
    if (settings.Collate) {
        for (int c = 0; c < copies; ++c)
            order.insert(order.end(), selected.begin(), selected.end());
    } else {
        for (int p : selected)
            order.insert(order.end(), size_t(copies), p);
    }
    return order;
}

// A printer that cannot be opened or started: an error, never a print
// that silently did not happen.
[[noreturn]] void raiseNotPrinted(const QString &printer)
{
    RaiseDBKernelError(Format(QStringLiteral("Не удалось начать печать на принтере \"%s\""), printer));
}

} // namespace orvpreview_cpp

// ---------------------------------------------------------------- hooks

void SetPrintProgressHook(TPrintProgressHook hook) { orvpreview_cpp::progressHook() = std::move(hook); }
const TPrintProgressHook &PrintProgressHook() { return orvpreview_cpp::progressHook(); }
void SetPrintFileHook(TPrintFileHook hook) { orvpreview_cpp::fileHook() = std::move(hook); }
const TPrintFileHook &PrintFileHook() { return orvpreview_cpp::fileHook(); }

QString PrintingCaption(const QString &title)
{
    // The text found must hold the %s that takes the title.
    return Format(orvpreview_cpp::repProcText(6, QStringLiteral("Impression du rapport \"%s\"")), title);
}

// ---------------------------------------------------------------- the base part

TorvCustomPreviewPart::TorvCustomPreviewPart() = default;
TorvCustomPreviewPart::~TorvCustomPreviewPart() = default;

int TorvCustomPreviewPart::DevicePageHeight() const
{
    if (!Paper)
        return 0;
    // The paper reports its upright size, so landscape swaps the sides. Without paper the size is
    // 0.
    return Landscape ? Paper->GetPhysicalWidth() : Paper->GetPhysicalHeight();
}

int TorvCustomPreviewPart::DevicePageWidth() const
{
    if (!Paper)
        return 0;
    return Landscape ? Paper->GetPhysicalHeight() : Paper->GetPhysicalWidth();
}

double TorvCustomPreviewPart::MinScale() const
{
    // How many printer pixels go to one screen pixel: 600 dpi on a 96 dpi screen gives 6.25.
    const double screen = ScreenPixelsPerInchY();
    return Paper && screen > 0 ? Paper->GetPixelsPerInchX() / screen : 1.0;
}

void TorvCustomPreviewPart::Init()
{
    // Without paper the margins keep their values. Overrides call this first and then adjust what
    // it set.
    if (Paper) {
        const TPageMargins<double> m = Paper->Printer()->GetMarginsCm(Paper, Landscape);
        LeftMargin = m.Left;
        TopMargin = m.Top;
        RightMargin = m.Right;
        BottomMargin = m.Bottom;
    }
    ComputePrintable();
}

void TorvCustomPreviewPart::DrawContent(QPainter &, const TPreviewPageGeometry &, int) {}

void TorvCustomPreviewPart::PrintPage(QPainter &, const TPreviewPageGeometry &, int) {}

void TorvCustomPreviewPart::AdjustDeviceMode(QPagedPaintDevice &device)
{
    // pageLayout returns a copy, so the changes count only once setPageLayout hands it back.
    QPageLayout layout = device.pageLayout();
    layout.setOrientation(Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The painter's origin at the printable area's corner, as on the
    // printers' own devices.
    layout.setMargins(layout.minimumMargins());
    device.setPageLayout(layout);
}

void TorvCustomPreviewPart::ComputePrintable()
{
    if (!Paper)
        return;
    PrintableWidth = Paper->GetPrintableWidthCm();
    PrintableHeight = Paper->GetPrintableHeightCm();
    // A paper with 20 by 28 cm printable gives 28 by 20 in landscape.
    if (Landscape)
        std::swap(PrintableWidth, PrintableHeight);
}

QString TorvCustomPreviewPart::PrinterName() const { return Paper ? Paper->Printer()->Name() : QString(); }

double TorvCustomPreviewPart::PageWidthCm() const
{
    if (!Paper)
        return 0;
    return Landscape ? Paper->GetPageHeightCm() : Paper->GetPageWidthCm();
}

double TorvCustomPreviewPart::PageHeightCm() const
{
    if (!Paper)
        return 0;
    return Landscape ? Paper->GetPageWidthCm() : Paper->GetPageHeightCm();
}

QRectF TorvCustomPreviewPart::PaperMarginsCm() const
{
    // The rectangle only carries four numbers: left, top, right and bottom are the printer's
    // margins, and its width and height mean nothing.
    if (!Paper)
        return QRectF();
    const TPageMargins<double> m = Paper->Printer()->GetMarginsCm(Paper, Landscape);
    return QRectF(QPointF(m.Left, m.Top), QPointF(m.Right, m.Bottom));
}

bool TorvCustomPreviewPart::FitPage(const QRectF &rect, TPreviewPageGeometry &g, QRectF &printable) const
{
    // A view of 40 pixels or less in one direction shrinks to its centre line there. The scale
    // then becomes 0 and the method returns false.
    double left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
    if (rect.width() <= 2 * orvpreview_cpp::kBorder)
        left = right = rect.center().x();
    else
        left += orvpreview_cpp::kBorder, right -= orvpreview_cpp::kBorder;
    if (rect.height() <= 2 * orvpreview_cpp::kBorder)
        top = bottom = rect.center().y();
    else
        top += orvpreview_cpp::kBorder, bottom -= orvpreview_cpp::kBorder;
    const double pw = PageWidthCm(), ph = PageHeightCm();
    if (pw <= 0 || ph <= 0)
        return false;
    // Fitted with the paper's aspect, never above its real size.
    const double realSize = orvpreview_cpp::screenPixelsPerCm();
    // A paper of 21 by 29.7 cm in a view of 840 by 634 has 800 by 594 pixels left inside the
    // borders. The scales are 38.1 and 20, so 20 wins and the page is 420 by 594, centred.
    const double s = std::min({(right - left) / pw, (bottom - top) / ph, realSize});
    if (s <= 0)
        return false;
    const double w = pw * s, h = ph * s;
    g.Page = QRectF((left + right - w) / 2, (top + bottom - h) / 2, w, h);
    g.UnitsPerCm = s;
    g.ScreenPixelsPerCm = realSize;
    g.Printing = false;
    const QRectF m = PaperMarginsCm();
    // The printable area follows the printer's margins, the content area below the margins of this
    // part.
    printable = g.Page.adjusted(m.left() * s, m.top() * s, -m.right() * s, -m.bottom() * s);
    g.Printable = printable;
    g.Content = g.Page.adjusted(LeftMargin * s, TopMargin * s, -RightMargin * s, -BottomMargin * s);
    return true;
}

void TorvCustomPreviewPart::DrawPage(QPainter &painter, const QRectF &rect, int page)
{
    TPreviewPageGeometry g;
    QRectF printable;
    if (!FitPage(rect, g, printable))
        return;
    // The shadow comes first so that the white page covers all but its shifted edge.
    painter.fillRect(g.Page.translated(orvpreview_cpp::kShadow, orvpreview_cpp::kShadow), Qt::black);
    painter.fillRect(g.Page, Qt::white);
    painter.save();
    // Shows only what the printer can reach. The restore below lifts the clip again before the
    // frames are drawn.
    painter.setClipRect(printable);
    // Runs inside the clip and before the content, so what it paints lies underneath.
    if (OnDrawPage)
        OnDrawPage(painter, g);
    DrawContent(painter, g, page);
    painter.restore();
    // The frames go on top of the page: dotted for the content area, red for the printable one.
    // They are screen aids, since printing does not pass through DrawPage.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(g.Content);
    painter.setPen(QPen(Qt::red, 1));
    painter.drawRect(printable);
    painter.restore();
}

void TorvCustomPreviewPart::PrintDocument(QPagedPaintDevice &device)
{
    const TPrintSettings settings = Preview ? Preview->PrintSettings : TPrintSettings();
    const int count = PageCount();
    const std::vector<int> order = orvpreview_cpp::printOrder(count, settings, Preview != nullptr);
    QString outputFile;
    // Without a hook, a consent and a file name the job ends here quietly, before the device is
    // touched.
    if (settings.PrintToFile) {
        const TPrintFileHook &ask = PrintFileHook();
        if (!ask || !ask(Title, outputFile) || outputFile.isEmpty())
            return;
    }
    // Title and output file must reach the source before painter.begin starts the document.
    if (IPrinterSource *source = GetPrinterSource())
        source->PrepareDocument(device, Title, outputFile);
    // With no page selected no document is begun and nothing is reported as printed.
    if (order.empty())
        return;

    const int copies = Preview ? std::max(1, settings.Copies) : 1;
    // Only the length of the progress bar: pages 2 to 4 in two copies give 6. The pages printed
    // follow order.
    const int max = !Preview || settings.AllPages ? count * copies
                                                  : (settings.ToPage - settings.FromPage + 1) * copies;
    IProgressPtr progress;
    if (const TPrintProgressHook &hook = PrintProgressHook())
        progress = hook(PrintingCaption(Title), max);

    // The page in the painter's coordinates: its origin is the printable
    // area's corner.
    const int res = device.logicalDpiX() > 0 ? device.logicalDpiX() : 72;
    const QPageLayout layout = device.pageLayout();
    const QRect full = layout.fullRectPixels(res);
    const QRect paint = layout.paintRectPixels(res);
    TPreviewPageGeometry g;
    g.Printing = true;
    g.UnitsPerCm = res / CmPerInch;
    g.ScreenPixelsPerCm = orvpreview_cpp::screenPixelsPerCm();
    // With unprintable edges of 50 pixels the page starts at -50, -50 and the printable area at 0,
    // 0.
    g.Page = QRectF(full).translated(-paint.left(), -paint.top());
    g.Printable = QRectF(0, 0, paint.width(), paint.height());
    const double u = g.UnitsPerCm;
    // QRect's right and bottom name the last pixel inside, but in the differences below this
    // offset cancels out.
    const double physL = paint.left() - full.left(), physT = paint.top() - full.top();
    const double physR = full.right() - paint.right(), physB = full.bottom() - paint.bottom();
    // Each side takes the larger of the printer's edge and the part's margin. An edge of 50 and a
    // margin of 200 put the content's left side at -50 + 200 = 150.
    g.Content = QRectF(QPointF(g.Page.left() + std::max(physL, LeftMargin * u),
                               g.Page.top() + std::max(physT, TopMargin * u)),
                       QPointF(g.Page.right() - std::max(physR, RightMargin * u),
                               g.Page.bottom() - std::max(physB, BottomMargin * u)));

    {
        QPainter painter;
        // The progress window is closed before the error is raised, or it would stay open.
        if (!painter.begin(&device)) {
            if (progress)
                progress->Close();
            orvpreview_cpp::raiseNotPrinted(PrinterName());
        }
        for (size_t i = 0; i < order.size(); ++i) {
            // begin has already opened the first page, so newPage is called only from the second
            // on. The stop request is checked before it, so a stopped print leaves no blank page
            // at the end.
            if (i > 0) {
                if (progress) {
                    QCoreApplication::processEvents();
                    if (progress->IsStopRequested())
                        break;
                }
                device.newPage();
            }
            // Keeps the clip, pen and transformation of one page from reaching the next.
            painter.save();
            PrintPage(painter, g, order[i]);
            painter.restore();
            if (progress)
                progress->StepIt();
        }
        // The document is finished before the progress window closes and the print is reported.
        painter.end();
    }
    if (progress)
        progress->Close();
    if (!ReportKey.isEmpty())
        NotifyReportPrinted(ReportKey, PrinterName());
}

void TorvCustomPreviewPart::Print()
{
    // A device given in PrintDC is used as it stands, without AdjustDeviceMode and without opening
    // the paper.
    if (PrintDC) {
        PrintDocument(*PrintDC);
        return;
    }
    if (!Paper)
        return;
    // An error from the callback is kept and raised again only after WithPaperDC has returned, so
    // it does not unwind through that call.
    std::exception_ptr failure;
    bool opened = false;
    Paper->WithPaperDC([this, &failure, &opened](QPagedPaintDevice &device) {
        opened = true;
        try {
            AdjustDeviceMode(device);
            PrintDocument(device);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    // The callback never ran, so no device was opened. This is kept apart from an error during
    // printing, which has its own message.
    if (!opened)
        orvpreview_cpp::raiseNotPrinted(PrinterName());
}

// ---------------------------------------------------------------- page setup part

TRepInfoPreviewPart::TRepInfoPreviewPart(const TReportPageInfo &pageSetup)
    : pageSetup_(std::make_unique<TReportPageInfo>())
{
    // The part works from a TReportPageInfo of its own, which it owns.
    pageSetup_->Assign(pageSetup);
    TorvPrinters *printers = GetOrvPrinters();
    const QString printerName = pageSetup.PrinterName();
    // A printer that is not named or not found gives way to the default one; only when that is
    // missing too is the job aborted.
    TorvPrinter *printer = printerName.isEmpty() ? nullptr : printers->FindPrinter(printerName);
    if (!printer)
        printer = printers->GetDefaultPrinter();
    if (!printer)
        RaiseDBKernelUserAbort(Format(QStringLiteral("Не найден принтер \"%s\""), printerName));
    // The paper is chosen the same way: by name, then the printer's default, then an abort.
    TorvPaperFormat *paper = pageSetup.PageFormatType().isEmpty() ? nullptr
                                                                   : printer->FindPaperByName(pageSetup.PageFormatType());
    if (!paper)
        paper = printer->GetDefaultPaper();
    if (!paper)
        RaiseDBKernelUserAbort(Format(QStringLiteral("Для принтера \"%s\" не найден формат бумаги \"%s\""),
                                      printer->Name(), pageSetup.PageFormatType()));
    // Init reads Paper and Landscape, so both are set before it. Called from the constructor, it
    // is this class's Init that runs, even for a derived part.
    Paper = paper;
    Landscape = pageSetup_->Landscape();
    Init();
    for (int i = 0; i < pageSetup_->GetImageCount(); ++i) {
        TImageInfo *info = pageSetup_->GetImage(i);
        auto logo = std::make_unique<TLogotip>(info);
        QString error;
        // A picture that cannot be loaded costs a warning and is left out; the part is still
        // built.
        if (!LoadPreviewPicture(info->FileName, logo->Picture, error)) {
            OrvShowMessage(PreviewPictureError(error, info->FileName), mtWarning);
            continue;
        }
        Images.push_back(std::move(logo));
    }
}

TRepInfoPreviewPart::~TRepInfoPreviewPart() = default;

void TRepInfoPreviewPart::Init()
{
    TorvCustomPreviewPart::Init();
    const TReportPageInfo &s = *pageSetup_;
    // The page setup cannot go below what the printer needs: with a printer margin of 0.5, a
    // setting of 2 stays 2 and one of 0.3 becomes 0.5.
    LeftMargin = std::max(LeftMargin, s.LeftMargin());
    TopMargin = std::max(TopMargin, s.TopMargin());
    RightMargin = std::max(RightMargin, s.RightMargin());
    BottomMargin = std::max(BottomMargin, s.BottomMargin());
    // Replaces the size that the base class took from the paper. TF1PreviewPart cuts its pages by
    // these values.
    PrintableWidth = s.GetPrintableWidth();
    PrintableHeight = s.GetPrintableHeight();
}

void TRepInfoPreviewPart::DrawContent(QPainter &painter, const TPreviewPageGeometry &geometry, int page)
{
    // Screen and paper share PaintPage, so both show the same layers.
    PaintPage(painter, geometry, page);
}

void TRepInfoPreviewPart::PrintPage(QPainter &painter, const TPreviewPageGeometry &geometry, int page)
{
    PaintPage(painter, geometry, page);
}

void TRepInfoPreviewPart::PaintPage(QPainter &painter, const TPreviewPageGeometry &geometry, int page)
{
    // The order of the calls is the order of the layers: background pictures, body, other
    // pictures, footer, and the watermark over everything.
    drawImages(painter, geometry, page, true);
    if (geometry.Printing)
        PrintPageBody(painter, geometry, page);
    else
        DrawPageBody(painter, geometry, page);
    drawImages(painter, geometry, page, false);
    DrawFooter(painter, geometry, page);
    DrawWatermark(painter, geometry.Content);
}

void TRepInfoPreviewPart::DrawPageBody(QPainter &, const TPreviewPageGeometry &, int) {}

void TRepInfoPreviewPart::PrintPageBody(QPainter &, const TPreviewPageGeometry &, int) {}

void TRepInfoPreviewPart::drawImages(QPainter &painter, const TPreviewPageGeometry &g, int page, bool background)
{
    for (const auto &image : Images) {
        if (image->GetBackground() != background || !image->IsOnPage(page) || image->Picture.isNull())
            continue;
        // The page setup's pictures lie from the printable area's corner,
        // those named in cells from the sheet's (their top counts the
        // margin).
        const QPointF origin =
            dynamic_cast<TLogotip *>(image.get()) ? g.Printable.topLeft() : g.Page.topLeft();
        const QRectF r = image->Rect(origin, g.UnitsPerCm, g.ScreenPixelsPerCm);
        // The handler gets the rectangle before the picture is painted.
        if (OnDrawImage)
            OnDrawImage(image.get(), r);
        // The scale arguments differ: PrintDraw takes units per centimetre, Draw the inverse.
        if (g.Printing)
            image->PrintDraw(painter, origin, g.UnitsPerCm, g.ScreenPixelsPerCm);
        else
            image->Draw(painter, origin, 1.0 / g.UnitsPerCm, g.ScreenPixelsPerCm);
    }
}

TRepInfoPreviewPart::TFooterTexts TRepInfoPreviewPart::FooterTexts(int page, TDateTime now)
{
    const TReportPageInfo &s = *pageSetup_;
    const int count = PageCount();
    TFooterTexts t;
    // Page numbers are made before the last-page test below, so they appear on each page even when
    // the rest of the footer is kept for the last one.
    if (s.FootingStyle() & fpPageNumbers) {
        t.Center = s.PageText() + Format(QStringLiteral(" %d/%d"), page, count);
        // The first argument names the piece: 0 the page number, 1 the date, 2 the time, 3 the
        // footer text.
        if (OnFooterPart)
            OnFooterPart(0, t.Center, count, page);
    }
    if (s.FooterOnLastPageOnly && page != count)
        return t;
    QString date, time;
    if (s.FootingStyle() & fpDate) {
        date = DateToStr(now);
        if (OnFooterPart)
            OnFooterPart(1, date, count, page);
    }
    if (s.FootingStyle() & fpTime) {
        time = TimeToStr(now);
        if (OnFooterPart)
            OnFooterPart(2, time, count, page);
    }
    // The blank is added only between two texts; with one missing, joining them gives the other
    // alone.
    t.Right = !date.isEmpty() && !time.isEmpty() ? date + QLatin1Char(' ') + time : date + time;
    if (s.FootingStyle() & fpFootText) {
        t.Left = s.FooterText();
        if (OnFooterPart)
            OnFooterPart(3, t.Left, count, page);
    }
    return t;
}

void TRepInfoPreviewPart::DrawFooter(QPainter &painter, const TPreviewPageGeometry &g, int page)
{
    const TReportPageInfo &s = *pageSetup_;
    if (!s.FootingStyle())
        return;
    const TFooterTexts t = FooterTexts(page, Now());
    const double u = g.UnitsPerCm;
    // The box starts where the bottom margin begins, and the text sits on its lower edge. A margin
    // of 2 cm and an offset of 0.5 give a box 1.5 cm high, with the text ending 0.5 cm above the
    // paper's edge.
    const double top = g.Page.bottom() - BottomMargin * u;
    const QRectF r(g.Content.left(), top, g.Content.width(), std::max(0.0, (BottomMargin - s.FooterOffset()) * u));
    painter.save();
    painter.setFont(orvpreview_cpp::canvasFont(s.FooterFont(), u, painter.device()));
    painter.setPen(orvpreview_cpp::rptColor(s.FooterFont().Color));
    painter.setBackgroundMode(Qt::TransparentMode);
    // Without clipping the text is still drawn when the offset uses up the whole margin and the
    // box has no height.
    const int flags = Qt::AlignBottom | Qt::TextDontClip | Qt::TextSingleLine;
    if (!t.Center.isEmpty())
        painter.drawText(r, flags | Qt::AlignHCenter, t.Center);
    if (!t.Right.isEmpty())
        painter.drawText(r, flags | Qt::AlignRight, t.Right);
    if (!t.Left.isEmpty())
        painter.drawText(r, flags | Qt::AlignLeft, t.Left);
    painter.restore();
}

void TRepInfoPreviewPart::DrawWatermark(QPainter &painter, const QRectF &rect)
{
    const QString text = pageSetup_->WaterMarkText().trimmed();
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    // The text runs along the longer side of the area.
    const bool vertical = rect.height() > rect.width();
    const double longSide = vertical ? rect.height() : rect.width();
    const double shortSide = vertical ? rect.width() : rect.height();
    QFont font(F1FontFamily(QStringLiteral("Arial")));
    font.setPointSizeF(100);
    // Measured at 100 points and then scaled, since width grows with size: a text 400 wide on a
    // side of 1000 gets 100 * 0.95 * 1000 / 400 = 237.5 points.
    const double width = QFontMetricsF(font, painter.device()).horizontalAdvance(text);
    if (width <= 0)
        return;
    font.setPointSizeF(100 * 0.95 * longSide / width);
    const double lineHeight = QFontMetricsF(font, painter.device()).height();
    int lines = 1;
    // Repeats the text while the lines fit 95 percent of the short side: a line height of 200 on
    // 700 gives three lines, as 600 fits into 665 and 800 does not. One line is drawn even when it
    // is too high.
    while (lineHeight > 0 && (lines + 1) * lineHeight <= 0.95 * shortSide)
        ++lines;
    QStringList repeated;
    for (int i = 0; i < lines; ++i)
        repeated << text;
    painter.save();
    painter.setFont(font);
    // An alpha of 55 out of 255 lets the page show through, as the watermark is painted last.
    painter.setPen(QColor(0, 0, 0, 55));
    // The origin moves to the centre before the turn, so one rectangle around 0, 0 serves both
    // directions.
    painter.translate(rect.center());
    if (vertical)
        painter.rotate(-90);
    painter.drawText(QRectF(-longSide / 2, -shortSide / 2, longSide, shortSide),
                     Qt::AlignCenter | Qt::TextDontClip, repeated.join(QStringLiteral("\r\n")));
    painter.restore();
}

// ---------------------------------------------------------------- workbook part

TF1PreviewPart::TF1PreviewPart(const TReportPageInfo &pageSetup, const TF1BookNew *book)
    : TRepInfoPreviewPart(pageSetup), Book(book)
{
    // The base constructor has already run Init, so the printable size and the top margin are
    // ready. The book is not owned and must outlive the part.
    BuildPages();
}

TF1PreviewPart::~TF1PreviewPart() = default;

void TF1PreviewPart::BuildPages()
{
    Pages.clear();
    // Removes the cell pictures of an earlier run, so that building again does not show them
    // twice.
    Images.erase(std::remove_if(Images.begin(), Images.end(),
                                [](const auto &image) { return dynamic_cast<TPreviewImage *>(image.get()); }),
                 Images.end());
    if (!Book)
        return;
    std::vector<TF1CellPicture> pictures;
    Pages = BuildF1Pages(*Book, TF1PageLimits{PrintableWidth, PrintableHeight, TopMargin}, &pictures);
    for (const TF1CellPicture &p : pictures) {
        auto image = std::make_unique<TPreviewImage>();
        QString error;
        if (!LoadPreviewPicture(p.FileName, image->Picture, error)) {
            OrvShowMessage(PreviewPictureError(error, p.FileName), mtWarning);
            continue;
        }
        // The page list counts from 0, the pages of a part from 1.
        image->Page = p.Page + 1;
        image->SetLeft(p.Left);
        image->SetTop(p.Top);
        image->SetWidth(p.Width);
        image->SetHeight(p.Height);
        Images.push_back(std::move(image));
    }
}

void TF1PreviewPart::DrawPageBody(QPainter &painter, const TPreviewPageGeometry &g, int page)
{
    // Guards the index into Pages below; a page out of range draws no body.
    if (!Book || page < 1 || page > PageCount())
        return;
    const TF1Page &p = Pages[size_t(page - 1)];
    const TF1Sheet &sheet = Book->SheetData(p.Sheet);
    const QPaintDevice *device = painter.device();
    const double dpi = device && device->logicalDpiX() > 0 ? device->logicalDpiX() : 96.0;
    const int percent = sheet.Print.Scale > 0 ? sheet.Print.Scale : 100;
    // Units per inch over the device's resolution gives the zoom, times the sheet's own percent:
    // 18.9 units per centimetre at 96 dpi is about 0.5, and with a print scale of 80 about 0.4.
    // The percent has to be read as in BuildF1Pages, or the cells would not fill the pages cut for
    // them.
    const double scale = g.UnitsPerCm * CmPerInch / dpi * percent / 100.0;
    TF1RenderOptions options;
    options.GridLines = sheet.Print.GridLines;
    // TF1Range takes the start before the end and rows before columns, unlike TF1Page.
    RenderRange(painter, g.Content, *Book, p.Sheet, TF1Range{p.StartRow, p.StartColumn, p.EndRow, p.EndColumn},
                scale, options);
}

void TF1PreviewPart::PrintPageBody(QPainter &painter, const TPreviewPageGeometry &g, int page)
{
    // The geometry already carries the printer's units, so the screen method serves for paper too.
    DrawPageBody(painter, g, page);
}

QString TF1PreviewPart::PageDescription(int page) const
{
    if (!Book || page < 1 || page > PageCount())
        return QString();
    // The number counts through the whole part, not within the sheet.
    return Format(QStringLiteral("%s, %d/%d"), Book->SheetName(Pages[size_t(page - 1)].Sheet), page, PageCount());
}

// ---------------------------------------------------------------- the preview

TorvPreview::TorvPreview() = default;

TorvPreview::~TorvPreview()
{
    // The paint box learns of the end while the parts still exist, so it need not keep a pointer
    // to a dead preview.
    if (paintBox_)
        paintBox_->PreviewDestroyed(this);
}

TorvCustomPreviewPart *TorvPreview::AddPart(std::unique_ptr<TorvCustomPreviewPart> part)
{
    // Taken before the move empties the unique_ptr. The preview keeps ownership, so the returned
    // pointer lives only as long as the part stays in Parts.
    TorvCustomPreviewPart *p = part.get();
    p->Preview = this;
    Parts.push_back(std::move(part));
    if (OnPartsChanged)
        OnPartsChanged();
    return p;
}

int TorvPreview::GetPageCount() const
{
    // Added up anew at each call, so parts whose pages were rebuilt are counted correctly.
    int n = 0;
    for (const auto &part : Parts)
        n += part->PageCount();
    return n;
}

TorvCustomPreviewPart *TorvPreview::PartOfPage(int page, int *partPage) const
{
    int first = 1;
    for (const auto &part : Parts) {
        const int n = part->PageCount();
        // With parts of 3 and 2 pages, page 4 is page 1 of the second part. A part without pages
        // matches nothing, and when no part matches, partPage is left unwritten.
        if (page >= first && page < first + n) {
            if (partPage)
                *partPage = page - first + 1;
            return part.get();
        }
        first += n;
    }
    return nullptr;
}

void TorvPreview::DrawPage(int page)
{
    // Without a paint box the bitmap keeps its size, so it must have been given one before. An
    // empty size ends the call with CurrentPage unchanged and no handler run.
    const QSize size = paintBox_ ? paintBox_->PaintBoxSize() : PageBitmap.size();
    if (size.isEmpty())
        return;
    PageBitmap = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // 96 dpi gives 3780 dots per metre. Fonts and sheet scale are worked out from the bitmap's
    // resolution, so it has to match the screen's.
    const int dpm = int(std::lround(ScreenPixelsPerInchY() / 0.0254));
    PageBitmap.setDotsPerMeterX(dpm);
    PageBitmap.setDotsPerMeterY(dpm);
    PageBitmap.fill(orvpreview_cpp::kWorkspace);
    CurrentPage = page;
    int partPage = 0;
    TorvCustomPreviewPart *part = PartOfPage(page, &partPage);
    // A page that no part holds leaves the plain background, and the handler below then gets null.
    if (part) {
        // The painter ends with this block, before the bitmap is handed on.
        QPainter painter(&PageBitmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        part->DrawPage(painter, QRectF(QPointF(0, 0), QSizeF(size)), partPage);
    }
    if (OnPagePainted)
        OnPagePainted(part);
    if (paintBox_)
        paintBox_->ShowPageImage(PageBitmap);
}

void TorvPreview::PrintAll()
{
    // Each part prints a document of its own, in the order they were added. An error in one is
    // passed on and the later parts are not printed.
    for (const auto &part : Parts)
        part->Print();
}
