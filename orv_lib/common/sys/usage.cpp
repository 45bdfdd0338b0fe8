#include "orv_lib/common/sys/usage.h"

#include <cstdio>
#include <cstring>

bool PrintUsageWhenAsked(int argc, char **argv, const char *Usage)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(Usage, stdout);
            std::fflush(stdout);
            return true;
        }
    return false;
}

bool RefuseUnknownOption(const QString &Program, const QStringList &Args, const QStringList &Known)
{
    for (const QString &a : Args)
        if (a.size() > 1 && a.startsWith(QLatin1Char('-')) && !Known.contains(a, Qt::CaseInsensitive)) {
            std::fprintf(stderr, "%s: unknown option %s\n", qPrintable(Program), a.toLocal8Bit().constData());
            return true;
        }
    return false;
}
