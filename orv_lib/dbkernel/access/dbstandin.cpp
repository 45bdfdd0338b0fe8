#include "orv_lib/dbkernel/access/dbstandin.h"

#include "orv_lib/dbkernel/access/dbconnection.h"

namespace dbstandin_cpp {
const QString kDriver = QStringLiteral("DRIVER");
const QString kStandin = QStringLiteral("Standin");
} // namespace dbstandin_cpp

QString StandinDatabaseFile(const QString &DatabaseFolder, const QString &DatabaseName)
{
    const QString folder = DatabaseFolder.trimmed();
    if (folder.isEmpty())
        return QString();
    QString name = DatabaseName.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("VARNODEX");
    const bool delimited = folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'));
    // The folder's own kind of separator: a Linux folder keeps its slashes.
    const bool slashes = folder.contains(QLatin1Char('/')) && !folder.contains(QLatin1Char('\\'));
    // With an empty database name, "/data" gives "/data/VARNODEX.standin"; a folder with a
    // backslash or no separator at all gets a backslash.
    const QString separator = slashes ? QStringLiteral("/") : QStringLiteral("\\");
    return folder + (delimited ? QString() : separator) + name + QStringLiteral(".standin");
}

void ApplyServerChoice(TDBConnectionParams &Params, const QString &ServerName, const QString &DatabaseFolder,
                       const QString &DatabaseName)
{
    using namespace dbstandin_cpp;
    // Trimmed for the test alone: blanks count as no server, but a real name is passed on
    // untrimmed.
    const QString server = ServerName.trimmed();
    if (server.isEmpty()) {
        Params.SetParam(kDriver, kStandin);
        Params.SetServerName(StandinDatabaseFile(DatabaseFolder, DatabaseName));
    } else {
        Params.SetParam(kDriver, QString());
        Params.SetServerName(ServerName);
    }
}

bool ParamsUseStandin(const TDBConnectionParams &Params)
{
    return Params.GetParam(dbstandin_cpp::kDriver).compare(dbstandin_cpp::kStandin, Qt::CaseInsensitive) == 0;
}
