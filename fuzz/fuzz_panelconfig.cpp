// The record panel's configuration file and the older INI form.  The first
// byte picks the input: even, an XML file read for the default and for a
// named link context; odd, an INI file converted.  Whatever was read is
// written, and the written text must read again and write the same.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/panelconfig.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace fuzz_panelconfig_cpp {

void roundTrip(const TConfigList &list, const QString &link)
{
    TPanelConfigDocument doc;
    WritePanelConfigurations(doc, link, QStringLiteral("Caption"), list);
    const QByteArray once = doc.SaveToXml();
    TPanelConfigDocument again;
    again.LoadFromXml(once, QStringLiteral("written"));
    TConfigList back;
    QString caption;
    ReadPanelConfigurations(again, link, caption, {}, back);
    // Configurations of one code merge when read, so only the second pass
    // must keep the count.
    fuzz_support::same(back.Count() <= list.Count(), "configuration count");
    TPanelConfigDocument third;
    WritePanelConfigurations(third, link, QStringLiteral("Caption"), back);
    TConfigList shared;
    ReadPanelConfigurations(third, link, caption, {}, shared);
    fuzz_support::same(shared.Count() == back.Count(), "second read");
    TPanelConfigDocument fourth;
    WritePanelConfigurations(fourth, link, QStringLiteral("Caption"), shared);
    fuzz_support::same(fourth.SaveToXml() == third.SaveToXml(), "second write");
}

} // namespace fuzz_panelconfig_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    if (size < 1)
        return 0;
    const QByteArray body = fuzz_support::bytes(data + 1, size - 1);
    TConfigList list;
    if ((data[0] & 1) == 0) {
        for (const QString &link : {QString(), QStringLiteral("L1")}) {
            TPanelConfigDocument doc;
            try {
                doc.LoadFromXml(body, QStringLiteral("fuzz"));
                QString caption;
                ReadPanelConfigurations(doc, link, caption, {QStringLiteral("NAME:")}, list);
            } catch (const Exception &) {
                continue;
            }
            fuzz_panelconfig_cpp::roundTrip(list, link);
        }
        return 0;
    }
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("legacy.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(body);
    }
    list.LoadLegacy(path, [](int id) { return id % 3 == 0 ? QString() : QStringLiteral("R") + QString::number(id); });
    QStringList layout = list.GetRoles(0)->Layout.ToStringList();
    const TPanelFieldNames fields = {{QStringLiteral("NAME"), QStringLiteral("Name")},
                                     {QStringLiteral("BORN"), QStringLiteral("Birth date")}};
    LabelsFromFieldNames(layout, fields, QLatin1Char(':'));
    FieldNamesFromLabels(layout, fields, QLatin1Char(':'));
    (void)ChoosePanelConfigCode(list, QString(), QString(), QStringLiteral("R1"));
    fuzz_panelconfig_cpp::roundTrip(list, QString());
    return 0;
}
