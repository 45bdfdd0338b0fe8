/*
 * Prints and previews small workbook sheets and checks what comes out: texts, page count and paper
 * size of PDF files read back with the poppler tools, and pixels and rectangles of the preview
 * image. The fixture installs a printer source of its own and fills in a page setup. A part built
 * from that setup and a book settles its printer and paper in the constructor and needs a device
 * when it prints. The hooks and the printer source are global and have to be taken back after a
 * test. Parts are given a plain pointer to the book, which is therefore declared first.
 */
#include "orv_lib/rgen_lib/preview/orvpreview.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/print/ui/qtprintsource.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/events/reportevents.h"
#include "orv_lib/rgen_lib/printers/printersorv.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/ui/pdf/pdfwrite.h"
#include "orv_lib/rgen_lib/ui/preview/fmpreview.h"
#include "tests/support/qt_printers.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtGui/QPageLayout>
#include <QtGui/QPdfWriter>

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace test_preview_cpp {

// A printer "Laser" of 100 dots per inch with A4 (selected) and A5, whose
// sheets have unprintable margins of 25 (left), 30 (top), 20 (right) and
// 40 (bottom) pixels and whose device is a PDF file; and a printer
// "Plain" that offers no paper.
class TPdfFileSource : public IPrinterSource
{
public:
    QString OutputFile; // the printed pages go here (else into memory)
    QString Default = QStringLiteral("Laser");
    bool Refuse = false; // the printer cannot be opened

    QStringList PrinterNames() override { return {QStringLiteral("Laser"), QStringLiteral("Plain")}; }
    QString DefaultPrinterName() override { return Default; }
    TPrinterPapers Papers(const QString &printer) override
    {
        TPrinterPapers out;
        out.Opened = true;
        out.Rotation = 90;
        // Plain opens but lists no paper, so a test can reach the error for a missing paper
        // without the printer itself failing.
        if (printer == QLatin1String("Laser")) {
            out.CurrentPaperId = 9;
            out.Papers = {{9, QStringLiteral("A4")}, {11, QStringLiteral("A5")}};
        }
        return out;
    }
    bool MeasurePaper(const QString &printer, int paperId, TPaperMetrics &m) override
    {
        if (printer != QLatin1String("Laser") || (paperId != 9 && paperId != 11))
            return false;
        // The sheets in pixels at 100 dots per inch: A4 is 210 mm / 25.4 x 100 = 827 wide and 297
        // mm gives 1169; A5 is 583 by 827.
        m.PhysicalWidth = paperId == 9 ? 827 : 583;
        m.PhysicalHeight = paperId == 9 ? 1169 : 827;
        m.PhysicalOffsetX = 25;
        m.PhysicalOffsetY = 30;
        // 45 is the left and right margin together, 70 the top and bottom. The right margin is not
        // set anywhere and is what remains: for A4 827 - 25 - 782 = 20.
        m.HorzRes = m.PhysicalWidth - 45;
        m.VertRes = m.PhysicalHeight - 70;
        m.PixelsPerInchX = m.PixelsPerInchY = 100;
        return true;
    }
    bool WithPaperDevice(const QString &printer, int paperId,
                         const std::function<void(QPagedPaintDevice &device)> &onDevice) override
    {
        TPaperMetrics m;
        // Leaves before onDevice is called, so a refused printer, an unknown name or an unknown
        // paper paints nothing and the caller learns it from the result.
        if (Refuse || !MeasurePaper(printer, paperId, m))
            return false;
        // Declared before the writer, which keeps a pointer to it, so that it is destroyed after
        // the writer.
        QBuffer memory;
        const auto writer = OutputFile.isEmpty() ? std::make_unique<QPdfWriter>(&memory)
                                                 : std::make_unique<QPdfWriter>(OutputFile);
        // Has to equal the dots per inch that MeasurePaper reports; otherwise positions worked out
        // from the measures would come out at another scale on the page.
        writer->setResolution(100);
        writer->setPageSize(QPageSize(paperId == 9 ? QPageSize::A4 : QPageSize::A5));
        ++opened;
        onDevice(*writer);
        return true;
    }
    void PrepareDocument(QPagedPaintDevice &, const QString &title, const QString &file) override
    {
        titles << title;
        files << file;
    }

    int opened = 0;
    QStringList titles, files;
};

// The texts of each page of a PDF file (pdftotext); empty when the tool is
// missing.
QStringList PdfPageTexts(const QString &fileName)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool, {QStringLiteral("-layout"), fileName, QStringLiteral("-")});
    // A failed run gives one page with this text, so a comparison fails visibly and is not taken
    // for the missing tool, which gives an empty list.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {QStringLiteral("pdftotext failed")};
    // A form feed closes each page, so the text after the last one is an empty piece: "a\fb\f"
    // splits into a, b and nothing. It is dropped to keep one entry per page.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// "Pages" and "Page size" as pdfinfo tells them.
QMap<QString, QString> PdfInfo(const QString &fileName)
{
    QMap<QString, QString> out;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (tool.isEmpty())
        return out;
    QProcess p;
    p.start(tool, {fileName});
    if (!p.waitForFinished(30000))
        return out;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // Splits at the first colon, so a value that contains colons, such as a time, stays whole.
        // Lines without one are passed over.
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            out.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return out;
}

// The page number of each page of a file, from its footer "Стр. n/m".
QList<int> FooterNumbers(const QString &fileName)
{
    QList<int> out;
    static const QRegularExpression re(QStringLiteral("Стр\\. (\\d+)/\\d+"));
    for (const QString &page : PdfPageTexts(fileName)) {
        const QRegularExpressionMatch m = re.match(page);
        // A page without the footer gives 0 and keeps its place, so the list is as long as the
        // list of page texts. "Стр. 2/4" gives 2.
        out << (m.hasMatch() ? m.captured(1).toInt() : 0);
    }
    return out;
}

// A report sheet of rows "Строка n" and "Сумма n", a page break before
// every row in breaks.
std::unique_ptr<TF1BookNew> ReportBook(int rows, const std::vector<int> &breaks = {}, int cols = 2)
{
    auto book = std::make_unique<TF1BookNew>();
    book->SetSheetName(1, QStringLiteral("Итоги"));
    for (int r = 1; r <= rows; ++r) {
        book->SetEntry(r, 1, QStringLiteral("Строка %1").arg(r));
        for (int c = 2; c <= cols; ++c)
            book->SetEntry(r, c, QStringLiteral("Сумма %1").arg(r * 10 + c));
    }
    // A break stands before its row: 8 rows with breaks 3, 5 and 7 make four pages of two rows.
    for (int b : breaks)
        book->AddRowPageBreak(b);
    return book;
}

class Preview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto s = std::make_unique<TPdfFileSource>();
        // Ownership goes to SetPrinterSource; this pointer just reaches the fields of the fake and
        // is dead once a test installs another source.
        source = s.get();
        SetPrinterSource(std::move(s));
        TOrvAppComponentFactory::SetShowMessageHook(
            [this](const QString &m, TMsgDlgType) { messages << m; });
        page.SetPrinterName(QStringLiteral("Laser"));
        page.SetPageFormatType(QStringLiteral("A4"));
        page.SetLeftMargin(1);
        page.SetRightMargin(1);
        page.SetTopMargin(1);
        page.SetBottomMargin(2);
        page.SetFooterOffset(1.1);
        page.SetPageText(QStringLiteral("Стр."));
        page.SetFootingStyle(fpPageNumbers | fpFootText);
        page.SetFooterText(QStringLiteral("Подвал отчёта"));
    }
    void TearDown() override
    {
        // The hooks refer to the fixture or to locals of a test, so they are removed before
        // anything can call them again.
        TOrvAppComponentFactory::SetShowMessageHook(nullptr);
        SetPrintProgressHook(nullptr);
        SetReportEventHook(nullptr);
        SetPrinterSource(nullptr);
    }
    QString Path(const QString &name) const { return dir.filePath(name); }
    // A picture file of one colour.
    QString Picture(const QString &name, QColor color, QSize size = QSize(40, 30)) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(Path(name)));
        return Path(name);
    }

    QTemporaryDir dir;
    TPdfFileSource *source = nullptr;
    TReportPageInfo page;
    QStringList messages;
};

// The order of the pages a printer gets: copies collated or not, a range
// of pages; a part printed without a preview prints each page once.
TEST_F(Preview, CopiesAndPageRangesInPrintOrder)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    const auto book = ReportBook(8, {3, 5, 7});
    struct Case
    {
        const char *Name;
        bool Alone;
        int Copies;
        bool Collate, All;
        int From, To;
        QList<int> Pages;
    };
    // The book has four pages, so the range 4 to 9 comes down to page 4. Two copies of pages 2 and
    // 3 run 2, 2, 3, 3 when not collated and 2, 3, 2, 3 when collated. In the last case the
    // settings are filled in but handed to nobody, so neither the 3 copies nor the range has an
    // effect.
    const std::vector<Case> cases = {
        {"not collated", false, 2, false, false, 2, 3, {2, 2, 3, 3}},
        {"collated", false, 2, true, false, 2, 3, {2, 3, 2, 3}},
        {"all pages", false, 1, true, true, 0, 0, {1, 2, 3, 4}},
        {"range past the end", false, 1, true, false, 4, 9, {4}},
        {"printed alone", true, 3, false, false, 2, 2, {1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        source->OutputFile = Path(QString::fromLatin1(c.Name) + QStringLiteral(".pdf"));
        TorvPreview preview;
        auto part = std::make_unique<TF1PreviewPart>(page, book.get());
        TF1PreviewPart *p = part.get();
        p->Title = QStringLiteral("Итоги");
        TPrintSettings settings;
        settings.Copies = c.Copies;
        settings.Collate = c.Collate;
        settings.AllPages = c.All;
        settings.FromPage = c.From;
        settings.ToPage = c.To;
        if (c.Alone) {
            p->Print();
        } else {
            preview.AddPart(std::move(part));
            preview.SetPrintSettings(settings);
            preview.PrintAll();
        }
        EXPECT_EQ(FooterNumbers(source->OutputFile), c.Pages);
        EXPECT_EQ(source->titles.last(), QStringLiteral("Итоги"));
    }
}

// The wait window's caption and size, its steps, and its stop button,
// which ends the job with a valid document; the printed report is
// announced with its printer.
TEST_F(Preview, WaitWindowStopAndPrintedNotice)
{
    struct TStopAfter : IProgress
    {
        int steps = 0, stopAt = 0;
        bool closed = false;
        void SetMessage(const QString &) override {}
        void SetMax(int) override {}
        void SetPosition(int) override {}
        void StepIt() override { ++steps; }
        void GetBounds(QRect &) const override {}
        void SetBounds(const QRect &) override {}
        // Zero means that nobody stops the job. With stopAt 1 the first printed page brings steps
        // to 1, the next question is answered yes, and the job ends with one page.
        bool IsStopRequested() override { return stopAt > 0 && steps >= stopAt; }
        void ShowProgress(const QString &, int) override {}
        void Close() override { closed = true; }
    };
    auto progress = std::make_shared<TStopAfter>();
    QString caption;
    int max = 0;
    // The return type is written out because progress points to the local type and the hook must
    // give an IProgressPtr. Both rounds get the same object, so steps is set back below.
    SetPrintProgressHook([&](const QString &c, int m) -> IProgressPtr {
        caption = c;
        max = m;
        return progress;
    });
    QStringList events;
    SetReportEventHook([&](int kind, const QString &name, const QString &text) {
        events << QStringLiteral("%1 %2 %3").arg(kind).arg(name, text);
    });
    const auto book = ReportBook(8, {3, 5, 7});
    for (int stopAt : {0, 1}) {
        SCOPED_TRACE(stopAt);
        progress->steps = 0;
        progress->stopAt = stopAt;
        source->OutputFile = Path(QStringLiteral("stop%1.pdf").arg(stopAt));
        TorvPreview preview;
        auto *p = static_cast<TF1PreviewPart *>(preview.AddPart(std::make_unique<TF1PreviewPart>(page, book.get())));
        p->Title = QStringLiteral("Итоги");
        p->ReportKey = QStringLiteral("Сводка");
        TPrintSettings settings;
        settings.Copies = 2;
        settings.AllPages = false;
        settings.FromPage = 2;
        settings.ToPage = 3;
        preview.SetPrintSettings(settings);
        preview.PrintAll();
        EXPECT_EQ(caption, QStringLiteral("Impression du rapport \"Итоги\""));
        // Two copies of pages 2 and 3 make four steps, announced even when the job is stopped
        // after the first.
        EXPECT_EQ(max, 4);
        EXPECT_TRUE(progress->closed);
        EXPECT_EQ(progress->steps, stopAt ? 1 : 4);
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            EXPECT_EQ(FooterNumbers(source->OutputFile).size(), stopAt ? 1 : 4);
        }
    }
    // One entry per job: kind, report key and printer. The stopped job is announced like the
    // finished one.
    EXPECT_EQ(events, QStringList({QStringLiteral("1 Сводка Laser"), QStringLiteral("1 Сводка Laser")}));
}

// Two pages through the print route to PDF: the PDF printer's A4 sheet,
// the cell texts of each page and the footer on both.
TEST_F(Preview, TwoPageSheetPrintedToPdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    SetPrinterSource(std::make_unique<TQtPrinterSource>());
    page.SetPrinterName(PdfPrinterName());
    const auto book = ReportBook(60, {31});
    const QString file = Path(QStringLiteral("отчёт.pdf"));
    GetPDFPrinter()->PrintToPdf(
        file,
        [&](void *, const QString &printer) {
            // A copy of the setup takes the name the route hands in, since the printer can be
            // found under it while the route is running; the fixture's page stays as it is.
            TReportPageInfo setup;
            setup.Assign(page);
            setup.SetPrinterName(printer);
            TF1PreviewPart part(setup, book.get());
            part.Title = QStringLiteral("Итоги");
            ASSERT_EQ(part.PageCount(), 2);
            part.Print();
        },
        nullptr);
    const QMap<QString, QString> info = PdfInfo(file);
    EXPECT_EQ(info.value(QStringLiteral("Pages")), QStringLiteral("2"));
    // An A4 sheet is 210 mm / 25.4 x 72 = 595 points wide and 842 high; the landscape print below
    // swaps the two.
    EXPECT_TRUE(info.value(QStringLiteral("Page size")).startsWith(QStringLiteral("595")))
        << info.value(QStringLiteral("Page size")).toStdString();
    EXPECT_TRUE(info.value(QStringLiteral("Page size")).contains(QStringLiteral("(A4)")));
    EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("Итоги"));
    const QStringList pages = PdfPageTexts(file);
    ASSERT_EQ(pages.size(), 2);
    const auto has = [](const QString &text, const QString &what) { return text.contains(what); };
    // The blank after the 1 keeps rows 10 to 19 from matching. It is there because -layout keeps
    // the gap between the columns.
    EXPECT_TRUE(has(pages[0], QStringLiteral("Строка 1 ")));
    EXPECT_TRUE(has(pages[0], QStringLiteral("Строка 30")));
    EXPECT_TRUE(has(pages[0], QStringLiteral("Сумма 302")));
    EXPECT_FALSE(has(pages[0], QStringLiteral("Строка 31")));
    EXPECT_TRUE(has(pages[1], QStringLiteral("Строка 31")));
    EXPECT_TRUE(has(pages[1], QStringLiteral("Строка 60")));
    EXPECT_TRUE(has(pages[0], QStringLiteral("Стр. 1/2")));
    EXPECT_TRUE(has(pages[1], QStringLiteral("Стр. 2/2")));
    for (const QString &p : pages)
        EXPECT_TRUE(has(p, QStringLiteral("Подвал отчёта")));

    // Landscape turns the PDF printer's sheet.
    const QString wide = Path(QStringLiteral("landscape.pdf"));
    GetPDFPrinter()->PrintToPdf(
        wide,
        [&](void *, const QString &printer) {
            TReportPageInfo setup;
            setup.Assign(page);
            setup.SetPrinterName(printer);
            setup.SetLandscape(true);
            TF1PreviewPart(setup, book.get()).Print();
        },
        nullptr);
    EXPECT_TRUE(PdfInfo(wide).value(QStringLiteral("Page size")).startsWith(QStringLiteral("842 x 595")))
        << PdfInfo(wide).value(QStringLiteral("Page size")).toStdString();
}

// The preview's image of a page: the watermark's grey over the page, a
// picture in its rectangle, on the first page only when so marked; a
// picture named in a cell on its page.
TEST_F(Preview, WatermarkAndPicturesInThePreviewImage)
{
    // Stands in for the window: fixes the size a page is drawn to and keeps the last image so its
    // pixels can be read. It is declared ahead of the preview, which is given its address.
    struct TBox : IPreviewPaintBox
    {
        QImage shown;
        QSize PaintBoxSize() const override { return QSize(620, 860); }
        void ShowPageImage(const QImage &image) override { shown = image; }
    } box;
    page.SetWaterMarkText(QStringLiteral("  ОБРАЗЕЦ "));
    auto *logo = new TImageInfo;
    logo->FileName = Picture(QStringLiteral("logo.png"), Qt::red);
    logo->Left = 12;
    logo->Top = 2;
    logo->Width = 4;
    logo->Height = 2;
    logo->OnlyOnFirstPage = true;
    page.AddImage(logo);
    const auto book = ReportBook(40, {21});
    // A cell whose text starts with IMAGE stands for a picture file. Row 25 comes after the break
    // before row 21, so the stamp belongs to page 2.
    book->SetEntry(25, 2, QStringLiteral("IMAGE;%1;12;3;3").arg(Picture(QStringLiteral("stamp.png"), Qt::blue)));
    TorvPreview preview;
    preview.SetPaintBox(&box);
    auto *part = static_cast<TF1PreviewPart *>(preview.AddPart(std::make_unique<TF1PreviewPart>(page, book.get())));
    ASSERT_EQ(preview.GetPageCount(), 2);
    QList<QRectF> drawn;
    part->OnDrawImage = [&](TCustomPreviewImage *, const QRectF &r) { drawn << r; };
    int painted = 0;
    preview.OnPagePainted = [&](TorvCustomPreviewPart *p) {
        EXPECT_EQ(p, part);
        ++painted;
    };

    const auto colourAt = [&](QPointF p) { return box.shown.pixelColor(p.toPoint()); };
    const auto greyShare = [&](const QRect &r) {
        int grey = 0, all = 0;
        for (int y = r.top(); y <= r.bottom(); y += 2)
            for (int x = r.left(); x <= r.right(); x += 2, ++all) {
                const QColor c = box.shown.pixelColor(x, y);
                // Grey means equal red, green and blue from 151 to 234, which leaves out black
                // text, white paper and the coloured pictures. The workspace around the page, 0xAB
                // = 171, would count too, so the rectangle has to lie on the page.
                grey += c.red() == c.green() && c.green() == c.blue() && c.red() > 150 && c.red() < 235;
            }
        return double(grey) / all;
    };

    preview.DrawPage(1);
    EXPECT_EQ(painted, 1);
    EXPECT_EQ(preview.CurrentPage, 1);
    ASSERT_EQ(box.shown.size(), QSize(620, 860));
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_EQ(colourAt(drawn[0].center()), QColor(Qt::red));
    // 4 x 2 cm at the page's scale.
    EXPECT_NEAR(drawn[0].width(), 2 * drawn[0].height(), 1.0);
    TPreviewPageGeometry g;
    QRectF printable;
    // Asks for the geometry at the size the paint box reports, so these rectangles can be compared
    // with those drawn.
    ASSERT_TRUE(part->FitPage(QRectF(0, 0, 620, 860), g, printable));
    // From the corner of the printable area.
    EXPECT_NEAR(drawn[0].left(), printable.left() + 12 * g.UnitsPerCm, 0.5);
    EXPECT_NEAR(drawn[0].top(), printable.top() + 2 * g.UnitsPerCm, 0.5);
    EXPECT_GT(printable.left(), g.Page.left());
    // The watermark's grey lies over the content, in vertical lines on a
    // portrait page (the lines' middle band is clear of the cells' text).
    EXPECT_GT(greyShare(g.Content.toRect()), 0.08);
    // Takes 80 pixels around the middle of the content. The strip of 40 pixels at its left must
    // hold no grey at all, so the watermark's lines start further in.
    const QRect band(int(g.Content.left()), int(g.Content.center().y()) - 40, int(g.Content.width()), 80);
    EXPECT_GT(greyShare(band), 0.1);
    EXPECT_EQ(greyShare(QRect(int(g.Content.left()), int(g.Content.center().y()) - 40, 40, 80)), 0.0);
    // The page's edge and the workspace around it.
    EXPECT_EQ(colourAt(QPointF(3, 3)), QColor(0xAB, 0xAB, 0xAB));

    // The handler appends, so the list is emptied before the next page. The logo is marked for the
    // first page and must not come back; the stamp is expected below the four rows 21 to 24, 4 x
    // 255 = 1020 twips or about 1.8 cm under the top margin.
    drawn.clear();
    preview.DrawPage(2);
    EXPECT_EQ(preview.CurrentPage, 2);
    ASSERT_EQ(drawn.size(), 1); // the stamp only
    EXPECT_EQ(colourAt(drawn[0].center()), QColor(Qt::blue));
    // Rows 21 to 24 above the cell, and the top margin.
    EXPECT_NEAR(drawn[0].top(), g.Page.top() + (4 * 255 / 1440.0 * 2.541 + part->TopMargin) * g.UnitsPerCm, 0.5);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

// Printer and paper are looked up when a part is built, and a failure there is thrown; an
// unreadable picture is reported and skipped, and the part is still built.
TEST_F(Preview, PrinterPaperAndPictureFailures)
{
    const auto book = ReportBook(2);
    // Gives the message of the abort, or an empty string when the part could be built. Another
    // kind of exception is not caught here and fails the test.
    const auto failure = [&](const TReportPageInfo &setup) -> QString {
        try {
            TF1PreviewPart part(setup, book.get());
        } catch (const EDBKernelUserAbort &e) {
            return e.Message();
        }
        return QString();
    };
    TReportPageInfo setup;
    setup.Assign(page);
    // An unknown printer name takes the default printer; so does none.
    setup.SetPrinterName(QStringLiteral("Matrix"));
    EXPECT_EQ(failure(setup), QString());
    source->Default.clear();
    // The old source is copied, with its cleared Default, before it is replaced and destroyed;
    // source must not be used after this line.
    SetPrinterSource(std::make_unique<TPdfFileSource>(*source));
    EXPECT_EQ(failure(setup), QStringLiteral("Не найден принтер \"Matrix\""));
    setup.SetPrinterName(QStringLiteral("Plain"));
    EXPECT_EQ(failure(setup), QStringLiteral("Для принтера \"Plain\" не найден формат бумаги \"A4\""));
    // A paper the printer lacks: its selected one.
    setup.SetPrinterName(QStringLiteral("Laser"));
    setup.SetPageFormatType(QStringLiteral("Legal"));
    TF1PreviewPart selected(setup, book.get());
    // A4 has id 9, the paper the source names as current for Laser.
    EXPECT_EQ(selected.Paper->Name(), QStringLiteral("A4"));

    // Pictures without a reader here or without a file are left out, each
    // with a message naming it.
    QFile emf(Path(QStringLiteral("logo.emf")));
    ASSERT_TRUE(emf.open(QIODevice::WriteOnly));
    emf.write(QByteArray("\x01\x00\x00\x00\x6c\x00\x00\x00", 8) + QByteArray(100, '\0'));
    emf.close();
    auto *metafile = new TImageInfo;
    metafile->FileName = emf.fileName();
    setup.AddImage(metafile);
    auto *good = new TImageInfo;
    good->FileName = Picture(QStringLiteral("ok.png"), Qt::green);
    setup.AddImage(good);
    book->SetEntry(2, 2, QStringLiteral("IMAGE;%1;1;1;1").arg(Path(QStringLiteral("gone.png"))));
    TF1PreviewPart part(setup, book.get());
    ASSERT_EQ(part.Images.size(), 1u);
    EXPECT_NE(dynamic_cast<TLogotip *>(part.Images[0].get()), nullptr);
    // Of the three pictures ok.png is the one that remains. The messages come in loading order,
    // the page's pictures before those named in cells.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral(",  \"%1\"").arg(emf.fileName()))) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].endsWith(QStringLiteral(",  \"%1\"").arg(Path(QStringLiteral("gone.png")))));
}

// A printer that cannot be opened, a device that cannot be started: an
// error naming the printer.
TEST_F(Preview, PrinterThatDoesNotStart)
{
    const auto book = ReportBook(2);
    TF1PreviewPart part(page, book.get());
    const QString text = QStringLiteral("Не удалось начать печать на принтере \"Laser\"");
    // Set after the part was built, so just opening the device fails. WithPaperDevice then returns
    // false and Print turns that into the error.
    source->Refuse = true;
    try {
        part.Print();
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), text);
    }
    QPdfWriter unwritable(Path(QStringLiteral("no/such/folder/x.pdf")));
    // Hands the part a device of its own. The folder in its path does not exist, so the file
    // cannot be created and painting cannot start.
    part.PrintDC = &unwritable;
    try {
        part.Print();
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), text);
    }
}

// The preview window: paging with its buttons and caption, the page drawn
// to the paint box's size, and a failed print shown, not raised.
TEST_F(Preview, PreviewWindowPagesAndPrints)
{
    // Receives the errors the window reports, in place of a box that would block the test.
    struct TErrors : IAppEvent
    {
        QStringList shown;
        void ShowError(const std::exception &e) override { shown << QString::fromUtf8(e.what()); }
        void WriteLog(const QString &) override {}
        void Notify(const QString &) override {}
    };
    auto errors = std::make_shared<TErrors>();
    TOrvAppComponentFactory::Instance().SetAppEvent(errors);
    const auto book = ReportBook(8, {5});
    TorvPreview preview;
    preview.AddPart(std::make_unique<TF1PreviewPart>(page, book.get()))->Title = QStringLiteral("Итоги");
    std::unique_ptr<TfmPreview> form(TfmPreview::Create());
    form->resize(500, 640);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->SetPreview(&preview);
    // The page need not be drawn yet when SetPreview returns, so the event loop gets up to two
    // seconds to do it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->PB->PageImage().isNull(); }, 2000));
    EXPECT_EQ(form->PB->PageImage().size(), form->PB->size());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Présentation préalable - Итоги [Итоги, 1/2]"));
    EXPECT_FALSE(form->tbPrevios->isEnabled());
    EXPECT_TRUE(form->tbNext->isEnabled());
    form->tbNext->trigger();
    EXPECT_EQ(form->Page(), 2);
    EXPECT_EQ(preview.CurrentPage, 2);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Présentation préalable - Итоги [Итоги, 2/2]"));
    EXPECT_TRUE(form->tbPrevios->isEnabled());
    EXPECT_FALSE(form->tbNext->isEnabled());
    // A new size redraws the page shown.
    form->resize(600, 760);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->PB->PageImage().size() == form->PB->size(); }, 2000));
    EXPECT_EQ(preview.CurrentPage, 2);

    source->OutputFile = Path(QStringLiteral("window.pdf"));
    form->tbPrint->trigger();
    EXPECT_TRUE(QFileInfo(source->OutputFile).size() > 0);
    source->Refuse = true;
    // The error has to go to ShowError: an exception that left the slot would pass through Qt's
    // event handling, which does not support it. The list holds one text, so the first print
    // reported none.
    form->tbPrint->trigger();
    EXPECT_EQ(errors->shown, QStringList{QStringLiteral("Не удалось начать печать на принтере \"Laser\"")});
    TOrvAppComponentFactory::Instance().Reset();

    // A preview freed before its window leaves the window empty.
    auto shortLived = std::make_unique<TorvPreview>();
    shortLived->AddPart(std::make_unique<TF1PreviewPart>(page, book.get()));
    form->SetPreview(shortLived.get());
    // Destroying the preview has to detach it from the window that shows it: preview, image and
    // buttons are cleared. The resize further down would otherwise draw from an object that is
    // gone.
    shortLived.reset();
    EXPECT_EQ(form->Preview(), nullptr);
    EXPECT_TRUE(form->PB->PageImage().isNull());
    EXPECT_FALSE(form->tbNext->isEnabled());
    EXPECT_FALSE(form->tbPrint->isEnabled());
    form->resize(500, 600);
    QApplication::processEvents();
}

TEST_F(Preview, FooterOnTheLastPageOnly)
{
    page.SetFootingStyle(fpPageNumbers | fpDate | fpTime | fpFootText);
    page.FooterOnLastPageOnly = true;
    const auto book = ReportBook(6, {3, 5});
    TF1PreviewPart part(page, book.get());
    ASSERT_EQ(part.PageCount(), 3);
    QList<int> kinds;
    // Called for a footer part with its text, which it may change. Kind and page are packed into
    // one number, kind x 10 + page.
    part.OnFooterPart = [&](int kind, QString &text, int count, int p) {
        EXPECT_EQ(count, 3);
        kinds << kind * 10 + p;
        if (kind == 3)
            text += QStringLiteral("!");
    };
    const TDateTime now = EncodeDateTime(2026, 3, 8, 14, 5, 9, 0);
    const auto first = part.FooterTexts(1, now);
    EXPECT_EQ(first.Center, QStringLiteral("Стр. 1/3"));
    EXPECT_TRUE(first.Right.isEmpty());
    EXPECT_TRUE(first.Left.isEmpty());
    const auto last = part.FooterTexts(3, now);
    EXPECT_EQ(last.Center, QStringLiteral("Стр. 3/3"));
    EXPECT_EQ(last.Right, DateToStr(now) + QLatin1Char(' ') + TimeToStr(now));
    EXPECT_EQ(last.Left, QStringLiteral("Подвал отчёта!"));
    // Page 1 has just kind 0, the page number, noted as 1. Page 3 has kinds 0 to 3 in turn: 3, 13,
    // 23 and 33. Kind 3 is the footer text, as the mark added to it shows.
    EXPECT_EQ(kinds, QList<int>({1, 3, 13, 23, 33}));
}

// The page setup's orientation and margins decide the printable width the
// columns are cut to.
TEST_F(Preview, OrientationAndMarginsCutColumns)
{
    const auto book = ReportBook(2, {}, 12);
    book->SetColWidthUnits(F1ColWidthTwips);
    for (int c = 1; c <= 12; ++c)
        book->SetColWidth(c, 1440); // 2.541 cm
    // The whole columns of 2.541 cm that fit are counted: 19.01 / 2.541 = 7.5 gives 7, 27.68 /
    // 2.541 = 10.9 gives 10, and margins of 4 leave 13.01 / 2.541 = 5.1, so 5. The rest go to
    // further pages, and the last page ends at column 12.
    struct Case
    {
        bool Landscape;
        double Margin;
        int FirstEnd;
    };
    // Portrait: 21.01 - 2 cm; landscape: 29.70 - 1 - 1.016 (the printer's
    // bottom margin turns to the right).
    for (const Case &c : {Case{false, 1, 7}, Case{true, 1, 10}, Case{false, 4, 5}}) {
        SCOPED_TRACE(c.Landscape);
        page.SetLandscape(c.Landscape);
        page.SetLeftMargin(c.Margin);
        page.SetRightMargin(c.Margin);
        TF1PreviewPart part(page, book.get());
        ASSERT_FALSE(part.Pages.empty());
        EXPECT_EQ(part.Pages[0].EndColumn, c.FirstEnd);
        EXPECT_EQ(part.Pages.back().EndColumn, 12);
    }
}

// A print into a file asks for the file and hands it to the printer; a
// cancelled question prints nothing.
TEST_F(Preview, PrintIntoAFile)
{
    const auto book = ReportBook(2);
    QStringList asked;
    QString answer;
    SetPrintFileHook([&](const QString &title, QString &file) {
        asked << title;
        file = answer;
        return !answer.isEmpty();
    });
    for (const QString &file : {QString(), Path(QStringLiteral("job.prn"))}) {
        SCOPED_TRACE(file.toStdString());
        answer = file;
        source->files.clear();
        source->OutputFile = Path(QStringLiteral("device.pdf"));
        // Removes a file left by the round before, so the size read afterwards tells about this
        // one; a missing file counts as size 0.
        QFile::remove(source->OutputFile);
        TorvPreview preview;
        preview.AddPart(std::make_unique<TF1PreviewPart>(page, book.get()))->Title = QStringLiteral("Итоги");
        TPrintSettings settings;
        settings.PrintToFile = true;
        preview.SetPrintSettings(settings);
        preview.PrintAll();
        EXPECT_EQ(asked.takeFirst(), QStringLiteral("Итоги"));
        EXPECT_EQ(source->files, file.isEmpty() ? QStringList() : QStringList{file});
        EXPECT_EQ(QFileInfo(source->OutputFile).size() > 0, !file.isEmpty());
    }
    // TearDown does not take this hook back, and it refers to locals of this test.
    SetPrintFileHook(nullptr);
}

// Pictures are read by the image readers of the installation; TIFF and
// WebP need their plug-ins.
TEST(PreviewPictures, FormatsTheReadersKnow)
{
    QTemporaryDir dir;
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    for (const char *format : {"png", "jpg", "bmp", "tiff", "webp"}) {
        SCOPED_TRACE(format);
        if (!writable.contains(format))
            continue;
        QImage image(16, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        // A name without its extension: the content tells the format.
        const QString file = dir.filePath(QStringLiteral("picture_%1").arg(QLatin1String(format)));
        ASSERT_TRUE(image.save(file, format));
        QImage read;
        QString error;
        ASSERT_TRUE(LoadPreviewPicture(file, read, error)) << error.toStdString();
        EXPECT_EQ(read.size(), QSize(16, 8));
    }
    QImage read;
    QString error;
    EXPECT_FALSE(LoadPreviewPicture(dir.filePath(QStringLiteral("none.png")), read, error));
    // Reason, comma, two blanks and the path in quotes: the same ending as the messages for a
    // skipped picture.
    EXPECT_EQ(PreviewPictureError(error, QStringLiteral("/p/none.png")), error + QStringLiteral(",  \"/p/none.png\""));
}

} // namespace test_preview_cpp
