// The error report reader on arbitrary bytes: it either loads or raises the
// framework's exception, and what it loads saves and reloads to the same
// bytes.
#include "tools/faultlens/errrepdata.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TErrorReportData report;
    try {
        report.LoadFromBytes(reinterpret_cast<const char *>(data), qint64(size));
    } catch (const Exception &) {
        return 0;
    }
    const QByteArray first = report.SaveToBytes();
    TErrorReportData again;
    again.LoadFromBytes(first.constData(), first.size());
    if (again.SaveToBytes() != first)
        std::abort();
    return 0;
}
