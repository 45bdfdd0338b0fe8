#include "orv_lib/rgen_lib/ui/pdf/pdfwrite.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/print/ui/pdftarget.h"
#include "orv_lib/platform/print/ui/qtprintsource.h"
#include "orv_lib/rgen_lib/printers/printersorv.h"
#include "tests/support/qt_printers.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>

#include <gtest/gtest.h>

#include <stdexcept>

namespace test_pdfwrite_cpp {

// The pages of a PDF file as pdfinfo counts them; without pdfinfo, a file
// that opens and closes as a PDF file does, its page objects counted.
// -1 when the file is no PDF file.
int PdfPages(const QString &fileName)
{
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (!pdfinfo.isEmpty()) {
        QProcess p;
        p.start(pdfinfo, {fileName});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return -1;
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
                .match(QString::fromUtf8(p.readAllStandardOutput()));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = f.readAll();
    if (!data.startsWith("%PDF-") || !data.trimmed().endsWith("%%EOF"))
        return -1;
    return static_cast<int>(QString::fromLatin1(data).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))));
}

struct CallbackLog
{
    int calls = 0;
    QString printerName;
    void *data = nullptr;
};

// Paints pages on the printer the route gives the name.
void PaintPages(const QString &printerName, int pages)
{
    QPrinter *printer = FindPdfPrinter(printerName);
    ASSERT_NE(printer, nullptr);
    QPainter painter(printer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            printer->newPage();
        painter.drawText(QPointF(100, 100), QStringLiteral("Страница %1").arg(i + 1));
    }
}

class PdfWriteTest : public ::testing::Test
{
protected:
    QString Path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(PdfWriteTest, PagesPaintedOnThePdfPrinterMakeAPdfFile)
{
    for (int pages : {1, 3}) {
        SCOPED_TRACE(pages);
        const QString file = Path(QStringLiteral("отчёт %1.pdf").arg(pages));
        CallbackLog run;
        GetPDFPrinter()->PrintToPdf(
            file,
            [&run, pages](void *data, const QString &name) {
                ++run.calls;
                run.printerName = name;
                run.data = data;
                PaintPages(name, pages);
            },
            &run);
        EXPECT_EQ(run.calls, 1);
        EXPECT_EQ(run.printerName, QStringLiteral("PDFCreator"));
        EXPECT_EQ(run.data, &run);
        EXPECT_EQ(PdfPages(file), pages);
    }
    // Outside a run the name is no printer of its own.
    EXPECT_EQ(FindPdfPrinter(QStringLiteral("PDFCreator")), nullptr);
}

TEST_F(PdfWriteTest, NothingPaintedIsAnError)
{
    // Also when an earlier file lies at the path: it does not pass for this run's.
    for (bool earlierFile : {false, true}) {
        SCOPED_TRACE(earlierFile);
        const QString file = Path(QStringLiteral("empty.pdf"));
        if (earlierFile) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4 old");
        }
        bool called = false;
        try {
            GetPDFPrinter()->PrintToPdf(
                file,
                [&called](void *, const QString &name) {
                    called = true;
                    EXPECT_NE(FindPdfPrinter(name.toLower()), nullptr);
                    EXPECT_EQ(FindPdfPrinter(QStringLiteral("Laser")), nullptr);
                },
                nullptr);
            ADD_FAILURE() << "no error";
        } catch (const EDBKernelError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("PDF файл не создан"));
        }
        EXPECT_TRUE(called);
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST_F(PdfWriteTest, AFailingPrintPassesItsErrorAndLeavesNoFile)
{
    const QString file = Path(QStringLiteral("broken.pdf"));
    EXPECT_THROW(GetPDFPrinter()->PrintToPdf(
                     file,
                     [](void *, const QString &name) {
                         // A page is under way when the print fails.
                         QPainter painter(FindPdfPrinter(name));
                         painter.drawText(QPointF(10, 10), QStringLiteral("half"));
                         throw std::runtime_error("printer jammed");
                     },
                     nullptr),
                 std::runtime_error);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(FindPdfPrinter(PdfPrinterName()), nullptr);
}

// The system's printers as the report layer sees them (CUPS; none on a
// machine without printers) and the PDF printer after them: the same
// names, and papers whose printable area lies on the sheet.
TEST(QtPrinterSource, PrintersOfTheSystem)
{
    SetPrinterSource(std::make_unique<TQtPrinterSource>());
    TorvPrinters *printers = GetOrvPrinters();
    const QStringList names = QPrinterInfo::availablePrinterNames() << PdfPrinterName();
    ASSERT_EQ(printers->GetCount(), names.size());
    for (int i = 0; i < printers->GetCount(); ++i) {
        TorvPrinter *p = printers->GetPrinter(i);
        EXPECT_EQ(p->Name(), names[i]);
        for (int k = 0; k < p->GetPaperCount(); ++k) {
            TorvPaperFormat *paper = p->GetPaper(k);
            if (paper->GetPixelsPerInchX() == 0)
                continue; // refused by the driver
            EXPECT_GT(paper->GetPhysicalWidth(), 0);
            EXPECT_GE(paper->GetLeftMarginDevice(), 0);
            EXPECT_GE(paper->GetRightMarginDevice(), 0);
            EXPECT_LE(paper->GetPrintableWidthCm(), paper->GetPageWidthCm());
        }
    }
    const QString def = printers->GetDefaultPrinterName();
    EXPECT_EQ(printers->GetDefaultPrinter() != nullptr, !def.isEmpty() && names.contains(def, Qt::CaseInsensitive));

    // The PDF printer: A4 selected, no unprintable margins.
    TorvPrinter *pdf = printers->FindPrinter(QStringLiteral("pdfcreator"));
    ASSERT_NE(pdf, nullptr);
    ASSERT_NE(pdf->GetDefaultPaper(), nullptr);
    TorvPaperFormat *a4 = pdf->GetDefaultPaper();
    EXPECT_EQ(a4->Id(), 9);
    EXPECT_NEAR(a4->GetPageWidthCm(), 21.0, 0.05);
    EXPECT_NEAR(a4->GetPageHeightCm(), 29.7, 0.05);
    EXPECT_EQ(a4->GetLeftMarginDevice(), 0);
    EXPECT_EQ(a4->GetBottomMarginDevice(), 0);
    EXPECT_NE(pdf->FindPaperByName(QStringLiteral("a3")), nullptr);
    SetPrinterSource(nullptr);
}

} // namespace test_pdfwrite_cpp
