// The print preview window of a two-page report, for a look by eye on a
// display (for example under xvfb-run):
//   preview_shots <folder>
// writes preview1.png and preview2.png (the whole screen with the preview
// window on page 1 and on page 2: the cells, the footer with page numbers
// and foot text, a watermark, the page setup's logo on page 1 and a
// picture named in a cell on page 2) and preview.pdf, the same report
// printed through the print route to PDF, and prints what it checked.
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/preview/orvpreview.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/ui/pdf/pdfwrite.h"
#include "orv_lib/rgen_lib/ui/preview/fmpreview.h"
#include "orv_lib/rgen_lib/ui/rgenstartupui.h"

#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <memory>

namespace preview_shots_cpp {

// Takes the whole screen, so the window must already be shown. Pending events run first, or the
// file could hold the window as it was before the last change.
void grab(const QString &file)
{
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

// Draws a coloured plate with centred white text, saves it and returns the same path, so a call
// can stand right where a file name is needed.
QString picture(const QString &file, QColor color, const QString &text)
{
    QImage image(240, 120, QImage::Format_RGB32);
    // The pixels of a new image are undefined until they are filled.
    image.fill(color);
    QPainter p(&image);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Liberation Sans"));
    // Set in pixels rather than points, so the text keeps its size in the 240 x 120 image whatever
    // the resolution of the screen.
    f.setPixelSize(48);
    f.setBold(true);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    // Ends the painting explicitly, so that the image is complete and released by the painter
    // before it is saved.
    p.end();
    image.save(file);
    return file;
}

} // namespace preview_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: preview_shots <folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    InitRgenLibWindows();

    TF1BookNew book;
    book.SetSheetName(1, QStringLiteral("Приём"));
    // Set before the widths, which are meant in twips, 1440 to the inch. The four columns add up
    // to 6300 twips, about 11.1 cm, which fits between the margins of an A4 page.
    book.SetColWidthUnits(F1ColWidthTwips);
    const int widths[] = {700, 2600, 1500, 1500};
    // The sheet counts rows and columns from 1, the array from 0.
    for (int c = 0; c < 4; ++c)
        book.SetColWidth(c + 1, widths[c]);
    const QStringList heads = {QStringLiteral("№"), QStringLiteral("Пациент"), QStringLiteral("Визитов"),
                               QStringLiteral("Сумма")};
    for (int c = 0; c < 4; ++c)
        book.SetEntry(1, c + 1, heads[c]);
    // The font and border calls that follow take no range of their own; they work on the
    // selection, here the heading row.
    book.SetSelection(1, 1, 1, 4);
    book.SetFontBold(true);
    book.SetBorder(1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0);
    // Fills 69 rows with repeatable figures. Row 2 gets patient 1, (2 * 7) % 13 + 1 = 2 visits and
    // 2468 % 9000 + 150.5 = 2618.5 as the sum.
    for (int r = 2; r <= 70; ++r) {
        book.SetNumber(r, 1, r - 1);
        book.SetEntry(r, 2, QStringLiteral("Пациент %1").arg(r - 1));
        book.SetNumber(r, 3, (r * 7) % 13 + 1);
        book.SetNumber(r, 4, (r * 1234) % 9000 + 150.5);
    }
    book.SetSelection(2, 1, 70, 4);
    book.SetBorder(-1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0);
    // Forces the break, so the report has a second page for the picture below to appear on.
    book.AddRowPageBreak(41);
    // Replaces the number 1680.5 that the loop put in this cell, so it has to come after the loop.
    // The picture file is written while the text is being built and so exists before the preview
    // looks for it.
    book.SetEntry(45, 4, QStringLiteral("IMAGE;%1;13;4;2")
                             .arg(preview_shots_cpp::picture(dir + QStringLiteral("/stamp.png"), QColor(0x20, 0x60, 0xC0),
                                                             QStringLiteral("ПЕЧАТЬ"))));

    TReportPageInfo page;
    // Names the PDF printer, the same one the report is printed with at the end.
    page.SetPrinterName(PdfPrinterName());
    page.SetPageFormatType(QStringLiteral("A4"));
    page.SetLeftMargin(1.5);
    page.SetRightMargin(1);
    page.SetTopMargin(1.5);
    page.SetBottomMargin(1.5);
    page.SetFooterOffset(0.5);
    page.SetPageText(QStringLiteral("Страница"));
    page.SetFooterText(QStringLiteral("Отчёт о приёме пациентов"));
    page.SetFootingStyle(fpPageNumbers | fpDate | fpFootText);
    page.SetWaterMarkText(QStringLiteral("ОБРАЗЕЦ"));
    auto *logo = new TImageInfo;
    logo->FileName = preview_shots_cpp::picture(dir + QStringLiteral("/logo.png"), QColor(0xC0, 0x30, 0x30),
                                                QStringLiteral("ЛОГО"));
    logo->Left = 14;
    logo->Top = 1.5;
    logo->Width = 4;
    logo->Height = 2;
    logo->Background = false;
    // Makes the two screenshots differ: the logo belongs on page 1 only.
    logo->OnlyOnFirstPage = true;
    page.AddImage(logo);

    // Declared after the book, whose address its part is given, so it is destroyed before the
    // book.
    TorvPreview preview;
    // AddPart takes over the part and returns a pointer to it. The cast is valid because the
    // object passed in was made as a TF1PreviewPart.
    auto *part = static_cast<TF1PreviewPart *>(preview.AddPart(std::make_unique<TF1PreviewPart>(page, &book)));
    part->Title = QStringLiteral("Приём пациентов");
    std::printf("pages: %d, printable %.2f x %.2f cm, margins %.2f %.2f %.2f %.2f\n", preview.GetPageCount(),
                part->PrintableWidth, part->PrintableHeight, part->LeftMargin, part->TopMargin, part->RightMargin,
                part->BottomMargin);

    std::unique_ptr<TfmPreview> form(TfmPreview::Create());
    form->resize(700, 900);
    form->move(40, 20);
    form->show();
    (void)QTest::qWaitForWindowExposed(form.get());
    // The page image may not be there at once, so the wait below runs the event loop until it is,
    // for 2 seconds at most. The grab follows even if the time runs out.
    form->SetPreview(&preview);
    (void)QTest::qWaitFor([&] { return !form->PB->PageImage().isNull(); }, 2000);
    preview_shots_cpp::grab(dir + QStringLiteral("/preview1.png"));
    std::printf("page 1: caption \"%s\", previous %d, next %d\n", qPrintable(form->windowTitle()),
                form->tbPrevios->isEnabled(), form->tbNext->isEnabled());
    // Goes through the action as a click would; a disabled action ignores the trigger, and the
    // page then stays the same.
    form->tbNext->trigger();
    QApplication::processEvents();
    preview_shots_cpp::grab(dir + QStringLiteral("/preview2.png"));
    std::printf("page 2: caption \"%s\", previous %d, next %d\n", qPrintable(form->windowTitle()),
                form->tbPrevios->isEnabled(), form->tbNext->isEnabled());

    const QString pdf = dir + QStringLiteral("/preview.pdf");
    // The callback ignores its arguments and prints the very preview the window is showing, so the
    // PDF and the screenshots come from the same pages.
    GetPDFPrinter()->PrintToPdf(
        pdf, [&](void *, const QString &) { preview.PrintAll(); }, nullptr);
    std::printf("pdf: %s\n", qPrintable(pdf));
    // Destroyed by hand because the pointer would otherwise keep the window alive past the call
    // that finalizes the library's windows.
    form.reset();
    FinalizeRgenLibWindows();
    return 0;
}
