#include "orv_lib/proto/ui/lists/listcsv.h"

#include "orv_lib/platform/rtl/cp1251.h"

namespace listcsv_cpp {

QByteArray line(const QStringList &items)
{
    return Cp1251::encode(items.join(QLatin1Char(','))) + QByteArrayLiteral("\r\n");
}

} // namespace listcsv_cpp

namespace ListCsv {

QString QuoteValue(const QString &Text)
{
    QString t = Text;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString QuoteTitle(const QString &Text)
{
    const bool needs = Text.contains(QLatin1Char(',')) || Text.contains(QLatin1Char('"')) ||
                       Text.contains(QLatin1Char('\n')) || Text.contains(QLatin1Char('\r'));
    return needs ? QuoteValue(Text) : Text;
}

QByteArray TitleLine(const QStringList &Titles)
{
    QStringList quoted;
    for (const QString &t : Titles)
        quoted << QuoteTitle(t);
    return listcsv_cpp::line(quoted);
}

QByteArray ValueLine(const QStringList &Values)
{
    QStringList quoted;
    for (const QString &v : Values)
        quoted << QuoteValue(v);
    return listcsv_cpp::line(quoted);
}

} // namespace ListCsv
