/*
 * Screens raw command lines before a program starts its real work. PrintUsageWhenAsked answers a
 * request for help, and the two Refuse functions report an argument that looks like an option but
 * is not known. RefuseUnknownWindowOption only removes the arguments Qt takes for itself and
 * leaves the verdict and the message to RefuseUnknownOption. A true answer means that the text has
 * been written; ending the program is left to the caller.
 */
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
    // The size test lets a lone "-" through as an ordinary argument. The first unknown option ends
    // the search, so one line is written however many are wrong.
    for (const QString &a : Args)
        if (a.size() > 1 && a.startsWith(QLatin1Char('-')) && !Known.contains(a, Qt::CaseInsensitive)) {
            std::fprintf(stderr, "%s: unknown option %s\n", qPrintable(Program), a.toLocal8Bit().constData());
            return true;
        }
    return false;
}

bool RefuseUnknownWindowOption(const QString &Program, int argc, char **argv, const QStringList &Known)
{
    static const QStringList qtOptions = {
        QStringLiteral("platform"),       QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),         QStringLiteral("qmljsdebugger"),      QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowicon"),    QStringLiteral("qwindowtitle"),       QStringLiteral("reverse"),
        QStringLiteral("session"),        QStringLiteral("style"),              QStringLiteral("stylesheet"),
        QStringLiteral("widgetcount"),    QStringLiteral("nograb"),             QStringLiteral("dograb"),
        QStringLiteral("display"),        QStringLiteral("geometry"),           QStringLiteral("title"),
        QStringLiteral("name"),           QStringLiteral("visual"),             QStringLiteral("ncols"),
        QStringLiteral("cmap"),           QStringLiteral("im"),                 QStringLiteral("sync")};
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // Reduces the argument to its bare name: "--style=fusion" gives "style=fusion" and then
        // "style". An argument without a dash loses its first character here, which does no harm
        // because the next test keeps it anyway.
        QString bare = a.startsWith(QLatin1String("--")) ? a.mid(2) : a.mid(1);
        bare = bare.section(QLatin1Char('='), 0, 0);
        if (!a.startsWith(QLatin1Char('-')) || !qtOptions.contains(bare))
            args << a;
    }
    return RefuseUnknownOption(Program, args, Known);
}
