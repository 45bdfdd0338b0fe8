/*
 * Runs a print callback with its output directed into a PDF file and checks that a file came out.
 * PrintToPdf clears the old file, keeps a TPdfPrintTarget alive during the callback, then tests
 * the result.
 */
#include "orv_lib/rgen_lib/ui/pdf/pdfwrite.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/print/ui/pdftarget.h"

#include <QtCore/QFileInfo>
#include <QtCore/QFile>

#include <memory>

namespace pdfwrite_cpp {

bool fileHasData(const QString &fileName)
{
    const QFileInfo info(fileName);
    return info.exists() && info.isFile() && info.size() > 0;
}

} // namespace pdfwrite_cpp

// The TLC gets no owner, so the destructor deletes it.
TPDFPrinter::TPDFPrinter() : lc_(new TLC(nullptr))
{
    lc_->SetName(QStringLiteral("lcPdfCreator"));
    lc_->SetConsts(QStringList{
        QStringLiteral("PdfCreatorIsNotInstalled=PdfCreator не установлен"),
        QStringLiteral("UnableToCreatePDFCreator=Не удалось создать PDFCreator.clsPDFCreator"),
        QStringLiteral("UnableToStartPDFCreator=Не удалось запустить PDFCreator"),
        QStringLiteral("UnableToStartPDFCreatorJob=Не удалось запустить PDFCreator's Job"),
        QStringLiteral("PdfWasNotCreated=PDF файл не создан"),
    });
}

TPDFPrinter::~TPDFPrinter() { delete lc_; }

void TPDFPrinter::PrintToPdf(const QString &fileName, const TPdfPrintProc &proc, void *data)
{
    const auto notCreated = [this] {
        return EDBKernelError(lc_->GetConstByName(QStringLiteral("PdfWasNotCreated")));
    };
    // A file of an earlier run must not pass for this one's.
    if (QFileInfo::exists(fileName) && !QFile::remove(fileName))
        throw notCreated();
    try {
        // The target's scope ends with the try block, so it is destroyed before the size is
        // checked and, on an exception, before the file is removed.
        TPdfPrintTarget target(fileName);
        proc(data, PdfPrinterName());
    } catch (...) {
        QFile::remove(fileName);
        throw;
    }
    if (!pdfwrite_cpp::fileHasData(fileName)) {
        // A file of zero bytes can exist here; it is removed so that a failed run leaves nothing
        // behind.
        QFile::remove(fileName);
        throw notCreated();
    }
}

TPDFPrinter *GetPDFPrinter()
{
    // Made on the first call and freed at process exit; callers must not delete it.
    static std::unique_ptr<TPDFPrinter> p;
    if (!p)
        p = std::make_unique<TPDFPrinter>();
    return p.get();
}
