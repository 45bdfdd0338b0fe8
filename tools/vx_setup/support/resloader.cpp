// The text resources of the setup program, found by name ignoring case.
#include "tools/vx_setup/support/resloader.h"

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QMutex>

// The texts live in this static library: registered on first use, outside
// any namespace as the resource compiler asks.
static void initSetupSqlResources()
{
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(setupsql);
        done = true;
    }
}

namespace resloader_cpp {

// Upper-cased name (with and without ".sql") -> resource path.
const QHash<QString, QString> &index()
{
    static const QHash<QString, QString> map = [] {
        initSetupSqlResources();
        QHash<QString, QString> m;
        QDirIterator it(QStringLiteral(":/vx_setup/sql"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = it.fileName().toUpper();
            m.insert(name, path);
            if (name.endsWith(QLatin1String(".SQL")))
                m.insert(name.chopped(4), path);
        }
        return m;
    }();
    return map;
}

} // namespace resloader_cpp

QString TDefaultResourceDataLoaderClass::FindResource(const QString &Name)
{
    return resloader_cpp::index().value(Name.trimmed().toUpper());
}

QByteArray TDefaultResourceDataLoaderClass::LoadBytes(const QString &Name)
{
    const QString path = FindResource(Name);
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(Name));
    return f.readAll();
}

void TDefaultResourceDataLoaderClass::LoadText(const QString &Name, TStrings *Strings) const
{
    const QByteArray bytes = LoadBytes(Name);
    Strings->Clear();
    Strings->SetText(Cp1251::decode(bytes));
}

const TResourceDataLoader *GetResourceDataLoader()
{
    static const TDefaultResourceDataLoaderClass loader;
    return &loader;
}

void LoadResourceText(TStrings *Strings, const QString &ResourceName)
{
    GetResourceDataLoader()->LoadText(ResourceName, Strings);
}

QString ResourceText(const QString &ResourceName)
{
    TStringList lines;
    LoadResourceText(&lines, ResourceName);
    return lines.Text();
}

QString ResourceProcedureText(const char *ResourceName) { return ResourceProcedureText(QLatin1String(ResourceName)); }

QString ResourceProcedureText(const QString &ResourceName)
{
    QString text = ResourceText(ResourceName);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.trimmed().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}
