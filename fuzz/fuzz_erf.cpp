// The error report reader on arbitrary bytes: it either loads or raises the
// framework's exception, and what it loads saves and reloads to the same
// bytes.  An input that starts as a bitmap file ("BM") is first wrapped as
// the screenshot of a report, so that the bitmap's headers are mutated
// behind a valid zlib stream.
#include "tools/faultlens/errrepdata.h"

#include <QtCore/QtEndian>

#include <cstdint>
#include <cstdlib>
#include <zlib.h>

namespace fuzz_erf {

QByteArray asScreenshot(const uint8_t *data, size_t size)
{
    uLongf n = compressBound(uLong(size));
    QByteArray z(qsizetype(n), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(z.data()), &n, data, uLong(size), 1);
    QByteArray out(8 + qsizetype(n), '\0');
    qToLittleEndian<qint32>(qint32(n), out.data());
    memcpy(out.data() + 4, z.constData(), n);
    return out; // the comments length 0 follows
}

} // namespace fuzz_erf

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TErrorReportData report;
    QByteArray wrapped;
    if (size > 2 && data[0] == 'B' && data[1] == 'M') {
        wrapped = fuzz_erf::asScreenshot(data, size);
        data = reinterpret_cast<const uint8_t *>(wrapped.constData());
        size = size_t(wrapped.size());
    }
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
