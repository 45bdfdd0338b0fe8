#include "reportserver.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/win/registry.h"

TReportServer::TReportServer(QObject *owner) : TComponent(owner) {}
TReportServer::~TReportServer() = default;

void TReportServer::store(QString &field, const QString &value, const QString &regName)
{
    QString v = value;
    if (!v.isEmpty() && !v.endsWith(QLatin1Char('\\')))
        v += QLatin1Char('\\');
    field = v;
    if (RegPath.isEmpty())
        return;
    TRegistry reg(TRegRoot::CurrentUser);
    if (!reg.OpenKey(QStringLiteral("\\Software\\") + RegPath, true))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(regName));
    reg.WriteString(regName, v);
}

void TReportServer::SetTemplateDir(const QString &value) { store(templateDir_, value, QStringLiteral("Template")); }

void TReportServer::SetTempDir(const QString &value) { store(tempDir_, value, QStringLiteral("TempDir")); }
