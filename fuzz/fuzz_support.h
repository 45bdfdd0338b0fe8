#pragma once
// Shared by the libFuzzer targets: the input as text, a QCoreApplication for
// code that needs one, and the check that ends the run when a round trip
// gives something else back.
#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QString>

#include <cstdio>
#include <cstdlib>

namespace fuzz_support {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString text(const uint8_t *data, size_t size) { return QString::fromUtf8(bytes(data, size)); }

inline void app()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *instance = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)instance;
}

// A round trip that does not give the same back is a finding.
inline void same(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "round trip changed the data: %s\n", what);
        std::abort();
    }
}

} // namespace fuzz_support
