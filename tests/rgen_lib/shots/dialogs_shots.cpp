// The report dialogs for a look by eye on a display (for example under
// xvfb-run):
//   dialogs_shots <folder>
// writes conditions.png (the condition list editor with three rows),
// cellstyle.png (the cell style frame in a window), printersetup.png (the
// printer setup panel in a window, A4 in landscape), designer.png (the
// picture designer on a loaded report with a logo selected and a
// background picture) and designer_drag.png (the logo being dragged), and
// prints what it checked.
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/source/cellstyle.h"
#include "orv_lib/rgen_lib/source/condformat.h"
#include "orv_lib/rgen_lib/ui/dialogs/cellstyleeditor.h"
#include "orv_lib/rgen_lib/ui/dialogs/condeditor.h"
#include "orv_lib/rgen_lib/ui/dialogs/imagesdesigner.h"
#include "orv_lib/rgen_lib/ui/dialogs/printersetup.h"
#include "orv_lib/rgen_lib/ui/rgenstartupui.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <memory>

namespace dialogs_shots_cpp {

// A printer of 600 dots per inch with A4 (selected), A5 and Letter, whose
// sheets have unprintable margins of about 4 mm.
class TShotPrinters : public IPrinterSource
{
public:
    QStringList PrinterNames() override { return {QStringLiteral("Office Laser")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Office Laser"); }
    // CurrentPaperId has to be one of the ids in Papers, and MeasurePaper knows the same ids. A
    // paper added here needs its own size there, or it is measured as Letter.
    TPrinterPapers Papers(const QString &) override
    {
        TPrinterPapers out;
        out.Opened = true;
        out.Rotation = 90;
        out.CurrentPaperId = 9;
        out.Papers = {{9, QStringLiteral("A4")}, {11, QStringLiteral("A5")}, {1, QStringLiteral("Letter")}};
        return out;
    }
    bool MeasurePaper(const QString &, int id, TPaperMetrics &m) override
    {
        // Sheet sizes in dots at 600 per inch: A4 is 210 mm wide, 210 / 25.4 * 600 = 4960. An id
        // other than 9 or 11 gets the Letter size, 8.5 x 11 inches = 5100 x 6600.
        m.PhysicalWidth = id == 9 ? 4960 : id == 11 ? 3496 : 5100;
        m.PhysicalHeight = id == 9 ? 7016 : id == 11 ? 4960 : 6600;
        m.PhysicalOffsetX = m.PhysicalOffsetY = 100;
        // The offset of 100 dots (100 / 600 * 25.4 = 4.2 mm) is taken off on both sides, so A4 has
        // 4760 x 6816 printable dots. Changing the offset means changing the 200 here and below.
        m.HorzRes = m.PhysicalWidth - 200;
        m.VertRes = m.PhysicalHeight - 200;
        m.PixelsPerInchX = m.PixelsPerInchY = 600;
        return true;
    }
    // Returns false without calling the function it is given, so nothing is drawn on a paper
    // device.
    bool WithPaperDevice(const QString &, int, const std::function<void(QPagedPaintDevice &)> &) override
    {
        return false;
    }
};

// Pending events run first so that outstanding repaints reach the screen. Window 0 means the whole
// screen, so anything else visible gets into the picture too. An existing file is overwritten.
void grab(const QString &file)
{
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

// Moves the window before showing it, so that it appears at its place. The wait for exposure has a
// time limit and its result is dropped: after a timeout the run still goes on to the shot.
void showAt(QWidget *w, int x, int y)
{
    w->move(x, y);
    w->show();
    (void)QTest::qWaitForWindowExposed(w);
    QApplication::processEvents();
}

// Draws a plain coloured picture with centred white text, saves it and returns the same path, so
// that a call can be assigned straight to FileName. The letters are a third of the height: 40
// pixels for the 120 pixel logo.
QString picture(const QString &file, QSize size, QColor color, const QString &text)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter p(&image);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(size.height() / 3);
    f.setBold(true);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    // The painter has to let go of the image before the image is saved.
    p.end();
    image.save(file);
    return file;
}

} // namespace dialogs_shots_cpp

// Each dialog lives in its own block, so its window is gone before the next whole-screen shot. The
// printed values are for reading only: the exit code is 2 without a folder and otherwise 0,
// whatever they show.
int main(int argc, char **argv)
{
    // Created before argc is tested, because QApplication removes the options it knows, such as
    // -platform, from the arguments.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: dialogs_shots <folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    InitRgenLibWindows();
    // Set before the dialogs are created, so that the shots don't depend on the printers of the
    // machine.
    SetPrinterSource(std::make_unique<dialogs_shots_cpp::TShotPrinters>());

    // The condition list editor.
    {
        TConditionFormatList list;
        TConditionFormat *c = list.Add();
        c->Expression = QStringLiteral("[SUMMA] > 1000");
        c->CellColor = 0x9999FF;
        c->FontColor = 0x000080;
        c = list.Add();
        c->Expression = QStringLiteral("[DEBT] <> 0");
        c->CellColor = 0xCCFFCC;
        c->FontColor = 0x008000;
        // The third row sets no colours and so shows the ones a new condition starts with.
        list.Add()->Expression = QStringLiteral("[STATUS] = 'ANNULÉ'");
        std::unique_ptr<TfmConditionListEditor> dlg(TfmConditionListEditor::Create());
        dlg->LoadConditions(list);
        dialogs_shots_cpp::showAt(dlg.get(), 40, 40);
        dialogs_shots_cpp::grab(dir + QStringLiteral("/conditions.png"));
        // The number of rows and the spin box value are read separately; both should be 3.
        std::printf("conditions: %d rows, count %d\n", int(dlg->Rows.size()), dlg->seRowCount->value());
    }

    // The cell style frame in a window.
    {
        // The style is given the address of this font, so the font is declared first and outlives
        // it. The style in turn outlives the host window with the frame.
        TRptFont reference;
        TCellStyleInfo style(&reference);
        style.Text = QStringLiteral("Отчёт о приёме пациентов");
        style.Color = 0xE0F0FF;
        style.HorAlignment = 1;
        style.Font.Name = QStringLiteral("Liberation Serif");
        style.Font.Size = 12;
        style.Font.Style = fsBold;
        style.Font.Color = 0x800000;
        QWidget host;
        host.setWindowTitle(QStringLiteral("Cell style"));
        auto *layout = new QVBoxLayout(&host);
        TfrmCellStyleEditor *frame = TfrmCellStyleEditor::Create(&host);
        layout->addWidget(frame);
        frame->LoadStyle(&style);
        host.resize(460, 170);
        dialogs_shots_cpp::showAt(&host, 40, 40);
        dialogs_shots_cpp::grab(dir + QStringLiteral("/cellstyle.png"));
        std::printf("cell style: sample \"%s\", alignment %d\n", qPrintable(frame->lblFontLbl->text()),
                    frame->Alignment());
    }

    // The printer setup panel in a window.
    {
        TReportPageInfo page;
        page.SetPageFormatType(QStringLiteral("A4"));
        page.SetLandscape(true);
        QWidget host;
        host.setWindowTitle(QStringLiteral("Page"));
        host.resize(420, 150);
        // Declared after the host and so destroyed before it. A child widget deleted first leaves
        // its parent's list, so the host doesn't delete it a second time.
        std::unique_ptr<TfmPrinterSetup> panel(TfmPrinterSetup::Create(&host, 8, 8, &page));
        // The host has no layout, so the panel gets its size by hand.
        panel->resize(400, panel->sizeHint().height());
        dialogs_shots_cpp::showAt(&host, 40, 40);
        dialogs_shots_cpp::grab(dir + QStringLiteral("/printersetup.png"));
        std::printf("printer setup: %s, X %s, Y %s\n", qPrintable(panel->cbFormats->currentText()),
                    qPrintable(panel->edX->text()), qPrintable(panel->edY->text()));
    }

    // The picture designer on a finished report.
    {
        TF1BookNew book;
        // The unit is set before the widths, which are then read as twips: 6700 in all, about 11.8
        // cm.
        book.SetColWidthUnits(F1ColWidthTwips);
        const int widths[] = {700, 3000, 1500, 1500};
        for (int c = 0; c < 4; ++c)
            book.SetColWidth(c + 1, widths[c]);
        // The values follow from the row number, so each run gives the same report. Row 6 holds 1,
        // "Пациент 1", 4 (42 % 13 + 1) and 7554.5 (7404 + 150.5).
        for (int r = 6; r <= 60; ++r) {
            book.SetNumber(r, 1, r - 5);
            book.SetEntry(r, 2, QStringLiteral("Пациент %1").arg(r - 5));
            book.SetNumber(r, 3, (r * 7) % 13 + 1);
            book.SetNumber(r, 4, (r * 1234) % 9000 + 150.5);
        }
        book.SetEntry(5, 1, QStringLiteral("№"));
        book.SetEntry(5, 2, QStringLiteral("Пациент"));
        book.SetEntry(5, 3, QStringLiteral("Визитов"));
        book.SetEntry(5, 4, QStringLiteral("Сумма"));
        // The selection covers the headings in row 5 and the 55 data rows, and has to be made
        // before the border is set.
        book.SetSelection(5, 1, 60, 4);
        book.SetBorder(-1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0);
        // The designer loads the report by path, so the book goes to disk first. It stays in the
        // folder, as do logo.png, back.png and designer_after.png.
        const QString report = dir + QStringLiteral("/report.xls");
        book.Write(report, F1FileExcel5);

        TReportPageInfo page;
        page.SetPageFormatType(QStringLiteral("A4"));
        page.SetLeftMargin(1.5);
        page.SetTopMargin(1);
        auto *logo = new TImageInfo;
        logo->FileName = dialogs_shots_cpp::picture(dir + QStringLiteral("/logo.png"), QSize(240, 120),
                                                    QColor(0xC0, 0x30, 0x30), QStringLiteral("ЛОГО"));
        logo->Left = 13;
        logo->Top = 0.5;
        // 5 x 2.5 keeps the 2:1 shape of the 240 x 120 picture, so the logo isn't distorted.
        logo->Width = 5;
        logo->Height = 2.5;
        // Added before the background, because the code below takes Logos[0] for the logo.
        page.AddImage(logo);
        auto *back = new TImageInfo;
        back->FileName = dialogs_shots_cpp::picture(dir + QStringLiteral("/back.png"), QSize(200, 200),
                                                    QColor(0xE8, 0xEE, 0xFF), QStringLiteral("ФОН"));
        back->Left = 5;
        back->Top = 8;
        back->Width = 9;
        back->Height = 9;
        back->Background = true;
        page.AddImage(back);

        std::unique_ptr<TfmPreviewImagesDesigner> designer(TfmPreviewImagesDesigner::Create());
        designer->resize(1000, 740);
        designer->SetTarget(&page);
        designer->LoadWorkbook(report);
        // The wait after this gives Scale up to 2 seconds to become positive; the result is
        // dropped here as well.
        dialogs_shots_cpp::showAt(designer.get(), 10, 10);
        (void)QTest::qWaitFor([&] { return designer->Scale > 0; }, 2000);
        designer->SelectLogo(designer->Logos[0].get());
        dialogs_shots_cpp::grab(dir + QStringLiteral("/designer.png"));
        std::printf("designer: %d pictures, left %d mm, top %d mm, %d x %d mm, apply %d\n",
                    int(designer->Logos.size()), designer->sedLeft->value(), designer->sedTop->value(),
                    designer->sedWidth->value(), designer->sedHeight->value(), designer->btnApply->isEnabled());

        // A drag of the bottom right handle, caught before the release.
        TLogo *l = designer->Logos[0].get();
        // The handle's point is used as a position within PaintBox1, the widget that gets all the
        // mouse events.
        QPoint at = l->HandlePoint(6);
        QTest::mousePress(designer->PaintBox1, Qt::LeftButton, {}, at);
        at += QPoint(60, 20);
        // In a move event the button that changed is NoButton, while the held left button is
        // passed in the set of pressed buttons. The global position is worked out from the same
        // point, so the two agree.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(designer->PaintBox1->mapToGlobal(at)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(designer->PaintBox1, &move);
        dialogs_shots_cpp::grab(dir + QStringLiteral("/designer_drag.png"));
        // Released at the point the move reached, so the drag ends 60 pixels right of and 20 below
        // its start.
        QTest::mouseRelease(designer->PaintBox1, Qt::LeftButton, {}, at);
        QApplication::processEvents();
        dialogs_shots_cpp::grab(dir + QStringLiteral("/designer_after.png"));
        // Compare with the line printed before the drag to see the change in size and in the Apply
        // button.
        std::printf("after the drag: %d x %d mm, apply %d\n", designer->sedWidth->value(),
                    designer->sedHeight->value(), designer->btnApply->isEnabled());
    }
    // Called once the blocks above have destroyed their dialogs, while the application object
    // still exists.
    FinalizeRgenLibWindows();
    return 0;
}
