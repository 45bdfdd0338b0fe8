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

const QStringList &PrinterStatusNames()
{
    static const QStringList names{
        QStringLiteral("PAUSED"),         QStringLiteral("ERROR"),         QStringLiteral("PENDING_DELETION"),
        QStringLiteral("PAPER_JAM"),      QStringLiteral("PAPER_OUT"),     QStringLiteral("MANUAL_FEED"),
        QStringLiteral("PAPER_PROBLEM"),  QStringLiteral("OFFLINE"),       QStringLiteral("IO_ACTIVE"),
        QStringLiteral("BUSY"),           QStringLiteral("PRINTING"),      QStringLiteral("OUTPUT_BIN_FULL"),
        QStringLiteral("NOT_AVAILABLE"),  QStringLiteral("WAITING"),       QStringLiteral("PROCESSING"),
        QStringLiteral("INITIALIZING"),   QStringLiteral("WARMING_UP"),    QStringLiteral("TONER_LOW"),
        QStringLiteral("NO_TONER"),       QStringLiteral("PAGE_PUNT"),     QStringLiteral("USER_INTERVENTION"),
        QStringLiteral("OUT_OF_MEMORY"),  QStringLiteral("DOOR_OPEN"),     QStringLiteral("SERVER_UNKNOWN"),
        QStringLiteral("POWER_SAVE")};
    return names;
}
