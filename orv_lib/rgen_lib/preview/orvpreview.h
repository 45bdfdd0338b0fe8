#pragma once
// Print preview and page printing.  A document is a chain of preview parts
// held by a TorvPreview; a part knows its paper and margins, its page count
// and how to paint a page.  Pages are painted by one routine on a QPainter:
// on the printer's device (a QPrinter, or the PDF device under the PDF
// printer's name), on a QPdfWriter, and on images for the preview.  The
// part that matters shows a report workbook (TF1PreviewPart): it cuts the
// sheets into pages (f1pages.h) and adds the page setup's footer, pictures
// and watermark.  Lengths are centimetres.  User-interface thread only.

#include "orv_lib/common/app/progressint.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/rgen_lib/preview/f1pages.h"
#include "orv_lib/rgen_lib/preview/previewimage.h"

#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class TF1BookNew;
class TorvPaperFormat;
class TorvPreview;
class TReportPageInfo;

// How a document is printed: copies, their order and the pages.
class TPrintSettings
{
public:
    int Copies = 1;
    bool Collate = true;
    // The printer's device chosen in the print dialog (not owned); the
    // preview prints into it instead of opening the printer.
    QPagedPaintDevice *PrinterDC = nullptr;
    bool AllPages = true;
    int ToPage = 0;
    int FromPage = 0;
    bool PrintToFile = false;

    // AllPages, or FromPage <= page <= ToPage.
    bool IsPageSelected(int page) const { return AllPages || (FromPage <= page && page <= ToPage); }
    void Assign(const TPrintSettings &source) { *this = source; }
};

// Where a page lies on a canvas (the screen's image or the printer's
// device): the whole sheet of paper and the content area within the
// part's margins, in canvas units, and the canvas units per centimetre.
struct TPreviewPageGeometry
{
    QRectF Page;
    // The paper's printable area (the sheet less its unprintable margins):
    // the page setup's pictures are placed from its corner.
    QRectF Printable;
    QRectF Content;
    double UnitsPerCm = 1;
    // The screen's pixels per centimetre (pictures without a size of their
    // own take their pixels at that resolution).
    double ScreenPixelsPerCm = 96 / 2.541;
    bool Printing = false;
};

class TorvCustomPreviewPart
{
public:
    TorvCustomPreviewPart();
    virtual ~TorvCustomPreviewPart();
    TorvCustomPreviewPart(const TorvCustomPreviewPart &) = delete;
    TorvCustomPreviewPart &operator=(const TorvCustomPreviewPart &) = delete;

    // The unprintable margins of the paper for the orientation, raised by
    // subclasses.
    double BottomMargin = 0;
    double LeftMargin = 0;
    double RightMargin = 0;
    double TopMargin = 0;
    bool Landscape = false;
    // The owning preview; null when printed alone.
    TorvPreview *Preview = nullptr;
    // The print job's document name.
    QString Title;
    // Called with the painter and the page's geometry before the content.
    std::function<void(QPainter &painter, const TPreviewPageGeometry &geometry)> OnDrawPage;
    // The report's name for the "printed" notification.
    QString ReportKey;
    TorvPaperFormat *Paper = nullptr;
    double PrintableWidth = 0;
    double PrintableHeight = 0;
    // A device to print into instead of opening the printer (not owned).
    QPagedPaintDevice *PrintDC = nullptr;

    virtual int PageCount() const { return 1; }
    // The paper in device pixels, for the orientation.
    virtual int DevicePageHeight() const;
    virtual int DevicePageWidth() const;
    // The paper's horizontal pixels per inch over the screen's.
    virtual double MinScale() const;
    // Margins from the paper, then ComputePrintable.
    virtual void Init();
    // The content of page (from 1) on the screen; nothing here.
    virtual void DrawContent(QPainter &painter, const TPreviewPageGeometry &geometry, int page);
    // Prints the pages on device (started and ended here).
    virtual void PrintDocument(QPagedPaintDevice &device);
    // One page on the printer's painter; nothing here.
    virtual void PrintPage(QPainter &painter, const TPreviewPageGeometry &geometry, int page);
    // The orientation of the part on the device.
    virtual void AdjustDeviceMode(QPagedPaintDevice &device);
    // The paper's printable width and height, swapped for landscape.
    virtual void ComputePrintable();
    // Page (from 1) fitted into rect of an image (screen pixels).
    virtual void DrawPage(QPainter &painter, const QRectF &rect, int page);
    // Prints the part: into PrintDC when given, else on its paper's
    // printer.  A printer that cannot be opened or started raises
    // EDBKernelError naming it.
    virtual void Print();

    // The name of the printer the part prints on.
    QString PrinterName() const;
    // The sheet of paper in cm, for the orientation.
    double PageWidthCm() const;
    double PageHeightCm() const;
    // The paper's unprintable margins in cm for the orientation: left, top,
    // right, bottom.
    QRectF PaperMarginsCm() const;
    // Where the sheet, its printable area and the content area lie when
    // page is fitted into rect (screen pixels); false when nothing fits.
    bool FitPage(const QRectF &rect, TPreviewPageGeometry &geometry, QRectF &printable) const;
};

// A part driven by a report's page setup.
class TRepInfoPreviewPart : public TorvCustomPreviewPart
{
public:
    // Chooses the printer (the page setup's, else the default one) and its
    // paper (the page setup's, else the printer's selected paper): none
    // raises EDBKernelUserAbort naming them.  The page setup's pictures
    // are read; one that cannot be read is reported and left out.
    explicit TRepInfoPreviewPart(const TReportPageInfo &pageSetup);
    ~TRepInfoPreviewPart() override;

    // Called with the footer part (0 page numbers, 1 date, 2 time, 3 foot
    // text), its text (which it may change), the page count and the page.
    std::function<void(int kind, QString &text, int pageCount, int page)> OnFooterPart;
    // Called with each picture drawn and its rectangle.
    std::function<void(TCustomPreviewImage *image, const QRectF &rect)> OnDrawImage;
    std::vector<std::unique_ptr<TCustomPreviewImage>> Images;
    const TReportPageInfo &PageSetup() const { return *pageSetup_; }

    void Init() override;
    void DrawContent(QPainter &painter, const TPreviewPageGeometry &geometry, int page) override;
    void PrintPage(QPainter &painter, const TPreviewPageGeometry &geometry, int page) override;

    // The page's background pictures, body, foreground pictures, footer
    // and watermark: the one routine of the screen and the printer.
    void PaintPage(QPainter &painter, const TPreviewPageGeometry &geometry, int page);
    virtual void DrawPageBody(QPainter &painter, const TPreviewPageGeometry &geometry, int page);
    virtual void PrintPageBody(QPainter &painter, const TPreviewPageGeometry &geometry, int page);
    void DrawFooter(QPainter &painter, const TPreviewPageGeometry &geometry, int page);
    void DrawWatermark(QPainter &painter, const QRectF &rect);

    // The footer's texts of page: the centre (page numbers), the right
    // (date and time of now) and the left (foot text).
    struct TFooterTexts
    {
        QString Center, Right, Left;
    };
    TFooterTexts FooterTexts(int page, TDateTime now);

protected:
    void drawImages(QPainter &painter, const TPreviewPageGeometry &geometry, int page, bool background);

private:
    std::unique_ptr<TReportPageInfo> pageSetup_;
};

// A part showing a report workbook.
class TF1PreviewPart : public TRepInfoPreviewPart
{
public:
    // The workbook is not owned and must outlive the part.
    TF1PreviewPart(const TReportPageInfo &pageSetup, const TF1BookNew *book);
    ~TF1PreviewPart() override;

    const TF1BookNew *Book = nullptr;
    std::vector<TF1Page> Pages;

    int PageCount() const override { return int(Pages.size()); }
    // Cuts the workbook into Pages; the pictures named in cells become
    // TPreviewImage pictures of their pages.
    void BuildPages();
    void DrawPageBody(QPainter &painter, const TPreviewPageGeometry &geometry, int page) override;
    void PrintPageBody(QPainter &painter, const TPreviewPageGeometry &geometry, int page) override;

    // A short description of page (from 1): the sheet's name and the page.
    QString PageDescription(int page) const;
};

// What shows the preview's pages: the size to draw for and the place the
// drawn image goes.
class IPreviewPaintBox
{
public:
    virtual ~IPreviewPaintBox() = default;
    virtual QSize PaintBoxSize() const = 0;
    virtual void ShowPageImage(const QImage &image) = 0;
    // The preview the box shows is going away.
    virtual void PreviewDestroyed(TorvPreview *preview) { (void)preview; }
};

class TorvPreview
{
public:
    TorvPreview();
    ~TorvPreview();
    TorvPreview(const TorvPreview &) = delete;
    TorvPreview &operator=(const TorvPreview &) = delete;

    QImage PageBitmap;
    int CurrentPage = 1;
    std::vector<std::unique_ptr<TorvCustomPreviewPart>> Parts;
    TPrintSettings PrintSettings;
    std::function<void()> OnPartsChanged;
    std::function<void(TorvCustomPreviewPart *part)> OnPagePainted;

    // Appends part and makes this its preview.
    TorvCustomPreviewPart *AddPart(std::unique_ptr<TorvCustomPreviewPart> part);
    int GetPageCount() const;
    // The part holding page (from 1) and the page within it; null when no
    // part holds it.
    TorvCustomPreviewPart *PartOfPage(int page, int *partPage = nullptr) const;
    // Draws page into PageBitmap (the paint box's size) and shows it there.
    void DrawPage(int page);
    // The box pages are drawn for (not owned; null: none); it hears when
    // the preview is destroyed.
    void SetPaintBox(IPreviewPaintBox *box) { paintBox_ = box; }
    IPreviewPaintBox *PaintBox() const { return paintBox_; }
    // Prints every part in order.
    void PrintAll();
    void SetPrintSettings(const TPrintSettings &settings) { PrintSettings.Assign(settings); }

private:
    IPreviewPaintBox *paintBox_ = nullptr;
};

// The wait window of a print job (a stop button, a bar up to max); without
// one printing shows none.  The window library registers it.
using TPrintProgressHook = std::function<IProgressPtr(const QString &caption, int max)>;
void SetPrintProgressHook(TPrintProgressHook hook);
const TPrintProgressHook &PrintProgressHook();
// Asks for the file of a print into a file; false when cancelled.
using TPrintFileHook = std::function<bool(const QString &title, QString &fileName)>;
void SetPrintFileHook(TPrintFileHook hook);
const TPrintFileHook &PrintFileHook();

// The caption of the wait window of a print job.
QString PrintingCaption(const QString &title);
