/*
 * Looks up the user, host, client and domain names afresh on each call, with the host name serving
 * as the fallback for the client and as the first source for the domain.
 */
#include "identity.h"

#include <QtCore/QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace orvwin {

QString LoginName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd pw;
    passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->pw_name);
}

QString LocalComputerName() { return QSysInfo::machineHostName(); }

QString ClientComputerName()
{
    const QString remote = qEnvironmentVariable("REMOTEHOST").trimmed();
    if (!remote.isEmpty())
        return remote.toUpper();
    const QString ssh = qEnvironmentVariable("SSH_CLIENT").trimmed();
    if (!ssh.isEmpty())
        return ssh.section(QLatin1Char(' '), 0, 0).toUpper();
    return LocalComputerName();
}

QString UserDomain()
{
    const QString host = LocalComputerName();
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    // A dot at either end does not count: "pc.lan" gives "lan", while ".lan" and "pc." go on to
    // the system call below.
    if (dot > 0 && dot + 1 < host.size())
        return host.mid(dot + 1);
    // Zero-filled and passed one byte short, so the name is terminated even when it fills the
    // space.
    char domain[256] = {};
    if (getdomainname(domain, sizeof(domain) - 1) == 0) {
        const QString d = QString::fromLocal8Bit(domain);
        if (!d.isEmpty() && d != QLatin1String("(none)"))
            return d;
    }
    return QString();
}

} // namespace orvwin
