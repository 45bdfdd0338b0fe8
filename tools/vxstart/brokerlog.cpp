#include "brokerlog.h"

#include "launcherenv.h"

#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/inifile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

namespace brokerlog_cpp {

void ensureFolders()
{
    if (LauncherFolders().WorkFolder.isEmpty())
        SetLauncherExe(QCoreApplication::applicationFilePath());
}

} // namespace brokerlog_cpp

std::unique_ptr<QFile> OpenBrokerLog(const QString &suffix)
{
    brokerlog_cpp::ensureFolders();
    auto f = std::make_unique<QFile>(LauncherFolders().WorkFolder + QStringLiteral("broker") + suffix + QStringLiteral(".log"));
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append))
        return nullptr;
    return f;
}

void WriteBrokerLog(const QString &text)
{
    brokerlog_cpp::ensureFolders();
    SetLauncherExe(LauncherFolders().ExeFile); // the client INI may have been created since
    if (TIniFile(LauncherFolders().ClientIni).ReadInteger(QStringLiteral("Start"), QStringLiteral("IsLogBroker"), 0) == 0)
        return;
    const TDateTime now = Now();
    const QString entry = FormatDateTime(QStringLiteral("yyyymmdd"), now) + QLatin1Char(' ')
        + FormatDateTime(FormatSettings().LongTimeFormat, now) + QLatin1Char(' ') + text + QLatin1Char('\r');
    std::unique_ptr<QFile> f = OpenBrokerLog(QLatin1Char('_') + LauncherIdentity().LoginName());
    if (!f)
        f = OpenBrokerLog(QString());
    if (f)
        f->write(Cp1251::encode(entry));
}
