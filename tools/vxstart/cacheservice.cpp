#include "cacheservice.h"

#include "brokerlog.h"
#include "clientstart.h"
#include "launcherenv.h"
#include "launcherfiles.h"

#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/inifile.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

namespace cacheservice_cpp {

const QString ServiceName = QStringLiteral("ORVCacheSrv");
const QString ServiceExe = QStringLiteral("TessaronCacheSrv/TessaronCacheSrv.exe");
const QString Section = QStringLiteral("CacheService");

QStringList settingCommand(const QString &key, const QString &def)
{
    const QString text = orvwin::ReadMachineSetting(Section, key, def).trimmed();
    return QProcess::splitCommand(text);
}

// The program to run: an absolute path that exists, or a bare name found on
// the search path; never a relative path.
QString resolveProgram(const QString &program)
{
    if (program.isEmpty())
        return QString();
    if (program.contains(QLatin1Char('/')))
        return QDir::isAbsolutePath(program) && QFileInfo(program).isFile() ? program : QString();
    return QStandardPaths::findExecutable(program);
}

TIniFile verFile()
{
    QString server = LauncherFolders().ServerFolder;
    if (!server.endsWith(QLatin1Char('/')))
        server += QLatin1Char('/');
    return TIniFile(FindNoCase(server, QStringLiteral("varnodex.ver")));
}

} // namespace cacheservice_cpp

int HexDigitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(c));
}

QByteArray HexToBytes(const QString &text)
{
    QByteArray r((text.size() + 1) / 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int v = HexDigitValue(text[i]);
        if (i % 2 == 0)
            r[i / 2] = char(v << 4);
        else
            r[i / 2] = char(uchar(r[i / 2]) + v);
    }
    return r;
}

bool DecodeLogonData(const QString &hexText, QString &domain, QString &user, QString &password)
{
    domain.clear();
    user.clear();
    password.clear();
    if (hexText.isEmpty())
        return false;
    const QString text = Cp1251::decode(DecryptStr(HexToBytes(hexText)));
    const qsizetype first = text.indexOf(QLatin1Char('\\'));
    if (first < 0)
        return false;
    domain = text.left(first);
    const qsizetype second = text.indexOf(QLatin1Char('\\'), first + 1);
    if (second < 0)
        return false;
    user = text.mid(first + 1, second - first - 1);
    password = text.mid(second + 1);
    return true;
}

QString FormatUpdateStatus(const QList<int> &values)
{
    const QDateTime now = QDateTime::currentDateTime();
    QString s = QString::asprintf("%.4d%.2d%.2d%.2d%.2d", now.date().year(), now.date().month(), now.date().day(),
                                  now.time().hour(), now.time().minute());
    for (int v : values)
        s += QString::asprintf("_%.2X", unsigned(v));
    return s;
}

void WriteCacheServiceStatus(const QString &stamp)
{
    // A database folder the user may not write to loses the stamp, not the
    // launcher's run.
    try {
        cacheservice_cpp::verFile().WriteString(QStringLiteral("Start"), QStringLiteral("CacheServiceUpdateStatus"), stamp);
    } catch (const EIniFileException &e) {
        WriteBrokerLog(e.Message());
    }
}

QString GetAccountDomain() { return LauncherIdentity().LocalComputerName(); }

bool IsSafeAccountName(const QString &domain, const QString &user)
{
    return !domain.startsWith(QLatin1Char('-')) && !user.startsWith(QLatin1Char('-'));
}

bool RunCommandsAs(const QString &domain, const QString &user, const QString &password, bool asOtherUser,
                   const QList<TServiceCommand> &commands, int timeoutMs, int &code, bool visible)
{
    ICommandRunner &runner = CommandRunner();
    QStringList runAs;
    QByteArray secret;
    if (asOtherUser) {
        runAs = cacheservice_cpp::settingCommand(QStringLiteral("RunAs"), QString());
        if (!runAs.isEmpty())
            runAs[0] = cacheservice_cpp::resolveProgram(runAs[0]);
        secret = Cp1251::encode(password) + '\n';
        // The credentials are checked by running a program that does nothing
        // as that user.
        int exitCode = -1;
        if (runAs.isEmpty() || runAs[0].isEmpty() || user.isEmpty() || !IsSafeAccountName(domain, user)
            || runner.Run(runAs[0], runAs.mid(1) + QStringList{user, QStringLiteral("true")}, secret, QString(),
                          timeoutMs, false, &exitCode)
                != TRunResult::Finished
            || exitCode != 0) {
            code = rcLogonFailed;
            return false;
        }
    }
    for (const TServiceCommand &cmd : commands) {
        if (cmd.Line.isEmpty())
            continue;
        const QString program = cacheservice_cpp::resolveProgram(cmd.Line[0]);
        if (program.isEmpty())
            continue;
        TRunResult r;
        if (asOtherUser)
            r = runner.Run(runAs[0], runAs.mid(1) + QStringList{user, program} + cmd.Line.mid(1), secret + cmd.Input,
                           QFileInfo(program).absolutePath(), timeoutMs, visible);
        else
            r = runner.Run(program, cmd.Line.mid(1), cmd.Input, QString(), timeoutMs, visible);
        if (r == TRunResult::NotStarted) {
            code = asOtherUser ? rcOtherStartFailed : rcOwnStartFailed;
            return false;
        }
        if (r == TRunResult::TimedOut) {
            code = rcTimedOut;
            return false;
        }
    }
    return true;
}

void CacheService_UpdateAndReInstall()
{
    const bool loadCacheService = GetFileNameWithVersion(QStringLiteral("VARNODEX.EXE")).LoadCacheService;
    const QString source = FindNoCase(LauncherFolders().UpgradeFolder, cacheservice_cpp::ServiceExe);
    const QString target = FindNoCase(LauncherFolders().WorkFolder, cacheservice_cpp::ServiceExe);
    if (!FilesDiffer(source, target))
        return;
    // The service's folder, links followed, must lie in the work folder.
    const QString targetFolder = QFileInfo(target).path();
    if (ResolveInside(targetFolder, LauncherFolders().WorkFolder).isEmpty()) {
        WriteBrokerLog(QStringLiteral("Destination refused: ") + targetFolder);
        WriteCacheServiceStatus(FormatUpdateStatus({3, 8}));
        return;
    }

    const TIniFile ver = cacheservice_cpp::verFile();
    const bool logonUser = ver.ReadBool(QStringLiteral("Start"), QStringLiteral("LogonUserCacheService"), false);
    const bool visible = ver.ReadBool(QStringLiteral("Start"), QStringLiteral("CacheServiceUpdateVisible"), false);
    QString domain, user, password;
    if (logonUser) {
        DecodeLogonData(ver.ReadString(QStringLiteral("Start"), QStringLiteral("LogonDataCacheService"), QString()),
                        domain, user, password);
        // The account goes onto the command lines of RunAs and SetAccount,
        // where a leading "-" would be read as an option.
        if (!IsSafeAccountName(domain, user)) {
            WriteBrokerLog(QStringLiteral("The account of [Start] LogonDataCacheService in %1 is refused: "
                                          "its domain or user name starts with \"-\"")
                               .arg(ver.FileName()));
            WriteCacheServiceStatus(FormatUpdateStatus({1, rcLogonFailed}));
            return;
        }
    } else {
        domain = GetAccountDomain();
        user = GetLoginName();
    }

    int code = 0;
    const QList<TServiceCommand> stop = {
        {cacheservice_cpp::settingCommand(QStringLiteral("Stop"), QStringLiteral("systemctl stop ORVCacheSrv")), {}},
        {{target, QStringLiteral("/uninstall"), QStringLiteral("/silent")}, {}},
    };
    if (!RunCommandsAs(domain, user, password, logonUser, stop, 15000, code, visible)) {
        WriteCacheServiceStatus(FormatUpdateStatus({1, code}));
        return;
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        WriteCacheServiceStatus(FormatUpdateStatus({3, 8}));
        return;
    }
    try {
        CopyFileBlocks(source, target, QStringLiteral("%s"));
    } catch (const std::exception &) {
        WriteCacheServiceStatus(FormatUpdateStatus({3, 7}));
        return;
    }
    if (!loadCacheService)
        return;

    QList<TServiceCommand> install = {{{target, QStringLiteral("/install"), QStringLiteral("/silent")}, {}}};
    if (logonUser) {
        QStringList setAccount = cacheservice_cpp::settingCommand(QStringLiteral("SetAccount"), QString());
        if (!setAccount.isEmpty())
            install << TServiceCommand{setAccount + QStringList{cacheservice_cpp::ServiceName, domain + QLatin1Char('\\') + user},
                                       Cp1251::encode(password) + '\n'};
    }
    install << TServiceCommand{
        cacheservice_cpp::settingCommand(QStringLiteral("Start"), QStringLiteral("systemctl start ORVCacheSrv")), {}};
    if (!RunCommandsAs(domain, user, password, logonUser, install, 15000, code, visible))
        WriteCacheServiceStatus(FormatUpdateStatus({2, code}));
}
