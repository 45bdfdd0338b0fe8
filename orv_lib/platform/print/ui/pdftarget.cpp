#include "orv_lib/platform/print/ui/pdftarget.h"

#include "orv_lib/platform/print/printsource.h"

#include <QtCore/QFileInfo>
#include <QtPrintSupport/QPrinter>

namespace pdftarget_cpp {

TPdfPrintTarget *current = nullptr;

} // namespace pdftarget_cpp

TPdfPrintTarget::TPdfPrintTarget(const QString &fileName)
    : fileName_(fileName), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      previous_(pdftarget_cpp::current)
{
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(fileName);
    printer_->setDocName(QFileInfo(fileName).completeBaseName());
    pdftarget_cpp::current = this;
}

TPdfPrintTarget::~TPdfPrintTarget() { pdftarget_cpp::current = previous_; }

QPrinter *FindPdfPrinter(const QString &printerName)
{
    if (!pdftarget_cpp::current || printerName.compare(PdfPrinterName(), Qt::CaseInsensitive) != 0)
        return nullptr;
    return pdftarget_cpp::current->Printer();
}
