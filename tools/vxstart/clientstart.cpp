/*
 * Decides which client executable runs and with which arguments, then starts it or writes the
 * command to a script. StartProgram gathers the launcher's arguments and asks
 * GetFileNameWithVersion for the file; that asks GetClientVersion, which gets its section from
 * GetVersionSectionName and the version from the user table. AddVersionedClientMask goes through
 * the same GetClientVersion. The launcher's folders have to be set before these calls, because the
 * table and the client's settings are found through LauncherFolders.
 */
#include "clientstart.h"

#include "brokerlog.h"
#include "launcherenv.h"

#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/rtl/inifile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

namespace clientstart_cpp {

const QString DefaultSection = QStringLiteral("DEFAULT_VERSION");
const QString VersionKey = QStringLiteral("VERSION");

// The user table of versions.  The version choice and the versioned mask read
// the same copy, the upgrade folder's, so that the executable a new version
// names is the one the same run copies.
TIniFile usersIni()
{
    return TIniFile(FindNoCase(LauncherFolders().UpgradeFolder, QStringLiteral("VARNODEX_USERS.INI")));
}

bool isArg(const QString &arg, const char *name) { return arg.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

bool hasArg(const char *name)
{
    for (const QString &a : LauncherArguments())
        if (isArg(a, name))
            return true;
    return false;
}

// Takes the argument after the first match as the value, so "/GET_VERSION=KEY 17" gives "17"; a
// switch that is absent or stands last gives an empty text.
QString argAfter(const char *name)
{
    const QStringList args = LauncherArguments();
    for (int i = 0; i < args.size(); ++i)
        if (isArg(args[i], name))
            return i + 1 < args.size() ? args[i + 1] : QString();
    return QString();
}

// Logs "End Load" on every way out.
struct TEndLoad {
    ~TEndLoad() { WriteBrokerLog(QStringLiteral("End Load")); }
};

} // namespace clientstart_cpp

QString GetLoginName() { return LauncherIdentity().LoginName(); }
QString GetLocalComputerName() { return LauncherIdentity().LocalComputerName(); }
QString GetClientComputerName() { return LauncherIdentity().ClientComputerName(); }

QStringList LauncherArguments()
{
    QStringList args;
    for (int i = 1; i <= TParamStrUtil::ParamCount(); ++i)
        args << TParamStrUtil::ParamStr(i);
    return args;
}

// Tries the command line first, then the login's section of the client settings. With workplace_id
// 12 and KEY 7 the candidates are "12_7", "12" and "7", the narrowest first. The settings lookup
// logs each stage as it gets there, so the last SectionName line tells which one was taken.
QString GetVersionSectionName(QString login, QString computer)
{
    if (login.isEmpty())
        login = GetLoginName();
    if (computer.isEmpty())
        computer = GetClientComputerName();
    QString section;
    if (clientstart_cpp::hasArg("/GET_VERSION=COMPUTER_NAME"))
        section = computer;
    else if (clientstart_cpp::hasArg("/GET_VERSION=USER_NAME"))
        section = login;
    else if (clientstart_cpp::hasArg("/GET_VERSION=KEY"))
        section = clientstart_cpp::argAfter("/GET_VERSION=KEY");
    // A switch that yields no text, such as /GET_VERSION=KEY as the last argument, falls through
    // to the settings.
    if (!section.isEmpty())
        return section;

    const TIniFile client(LauncherFolders().ClientIni);
    const QString key = client.ReadString(login, QStringLiteral("KEY"), QString());
    const QString workplace = client.ReadString(login, QStringLiteral("workplace_id"), QString());
    if (workplace.isEmpty()) {
        WriteBrokerLog(QStringLiteral("SectionName: Default"));
        return clientstart_cpp::DefaultSection;
    }
    const TIniFile users = clientstart_cpp::usersIni();
    const QString both = workplace + QLatin1Char('_') + key;
    if (!users.ReadString(both, clientstart_cpp::VersionKey, QString()).isEmpty()) {
        WriteBrokerLog(QStringLiteral("SectionName: WorkplaceID+KeyID"));
        return both;
    }
    WriteBrokerLog(QStringLiteral("SectionName: WorkplaceID only"));
    if (!users.ReadString(workplace, clientstart_cpp::VersionKey, QString()).isEmpty())
        return workplace;
    WriteBrokerLog(QStringLiteral("SectionName: KeyID only"));
    // Unlike the two names before it, the key is taken without testing that its section has a
    // VERSION; GetClientVersion then supplies the default.
    section = key;
    if (section.isEmpty()) {
        WriteBrokerLog(QStringLiteral("SectionName: Default"));
        section = clientstart_cpp::DefaultSection;
    }
    return section;
}

TVersionedExe GetFileNameWithVersion(const QString &exeName)
{
    TVersionedExe r;
    r.ExeToStart = exeName;
    QString normalized = exeName;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = normalized.lastIndexOf(QLatin1Char('/'));
    const QString fileName = normalized.mid(slash + 1);
    const QString folder = normalized.left(slash + 1);
    if (fileName.toUpper() != QLatin1String("VARNODEX.EXE"))
        return r;

    const QString login = GetLoginName();
    const QString computer = GetClientComputerName();
    const TClientVersion chosen = GetClientVersion(login, computer);
    const QString &section = chosen.Section;
    const QString &version = chosen.Version;
    const QString &def = chosen.Default;
    r.LoadCacheService = clientstart_cpp::usersIni().ReadBool(section, QStringLiteral("IsLoadCacheService"), true);
    // GetClientVersion has already replaced an empty version by the default, so the switch is
    // added only when the section names a different one.
    if (version != def)
        r.ExtraSwitch = QStringLiteral("/NO_CHECK_VERSION");
    if (!version.isEmpty()) {
        const QString name = QStringLiteral("VARNODEX_%1.EXE").arg(version);
        r.ExeToStart = folder.isEmpty() ? name : FindNoCase(folder, name);
    }
    WriteBrokerLog(QStringLiteral("GetFileNameWithVersion: uSectionName: %1; uLoginName: %2; uComputerName: %3; result: %4 ")
                       .arg(section, login, computer, r.ExeToStart));
    return r;
}

TClientVersion GetClientVersion(const QString &login, const QString &computer)
{
    const TIniFile users = clientstart_cpp::usersIni();
    TClientVersion r;
    r.Default = users.ReadString(clientstart_cpp::DefaultSection, clientstart_cpp::VersionKey, QString());
    r.Section = GetVersionSectionName(login, computer);
    r.Version = users.ReadString(r.Section, clientstart_cpp::VersionKey, r.Default);
    // Covers a section whose VERSION reads as empty. Section keeps the name that was looked up
    // even when the default is used.
    if (r.Version.isEmpty())
        r.Version = r.Default;
    return r;
}

void AddVersionedClientMask(QStringList &maskList)
{
    const QString version = GetClientVersion(QString(), QString()).Version;
    if (!version.isEmpty())
        maskList << QStringLiteral("ForBrocker\\VARNODEX_%1.*").arg(version);
}

// An empty text fails the pattern, which wants at least one character, and becomes '' so that it
// still counts as an argument.
QString ShellQuote(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=,+@%-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    QString q = text;
    // No escape works inside single quotes, so each quote closes the text, adds an escaped quote
    // and opens it again: it's becomes 'it'\''s'.
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

void StartProgram(const QString &exeName)
{
    WriteBrokerLog(QStringLiteral("Load ") + exeName);
    clientstart_cpp::TEndLoad endLoad;
    bool skip = false;
    QStringList parameters;
    for (const QString &a : LauncherArguments()) {
        // The switch is for the launcher itself, so it is kept out of the client's arguments and
        // of start.sh.
        if (clientstart_cpp::isArg(a, "/SKIP_START"))
            skip = true;
        else
            parameters << a;
    }
    const TVersionedExe exe = GetFileNameWithVersion(exeName);
    if (!exe.ExtraSwitch.isEmpty())
        parameters << exe.ExtraSwitch;
    if (skip) {
        QString line = ShellQuote(exe.ExeToStart);
        for (const QString &p : parameters)
            line += QLatin1Char(' ') + ShellQuote(p);
        // The script goes to the process's current folder, which need not be the work folder, and
        // replaces an earlier one.
        QFile f(QDir::current().filePath(QStringLiteral("start.sh")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(line.toLocal8Bit() + '\n') < 0)
            throw EOSError(QStringLiteral("Cannot write %1: %2").arg(f.fileName(), f.errorString()));
        return;
    }
    ProgramStarter().Start(exe.ExeToStart, parameters);
}
