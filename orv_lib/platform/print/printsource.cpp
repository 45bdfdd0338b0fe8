#include "orv_lib/platform/print/printsource.h"

namespace printsource_cpp {

std::unique_ptr<IPrinterSource> &source()
{
    static std::unique_ptr<IPrinterSource> s;
    return s;
}

void (*changeHook)() = nullptr;

} // namespace printsource_cpp

IPrinterSource *GetPrinterSource() { return printsource_cpp::source().get(); }

void SetPrinterSource(std::unique_ptr<IPrinterSource> source)
{
    // The hook first: whatever was read from the old source goes before
    // that source is freed.
    if (printsource_cpp::changeHook)
        printsource_cpp::changeHook();
    printsource_cpp::source() = std::move(source);
}

void SetPrinterSourceChangeHook(void (*hook)()) { printsource_cpp::changeHook = hook; }

QString PdfPrinterName() { return QStringLiteral("PDFCreator"); }
