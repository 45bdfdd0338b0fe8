/*
 * Resolves the login name from the effective user id and the network group from the host name,
 * asking the resolver for a canonical name only when the host name has no dot.
 */
#include "useridentity.h"

#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace orvwin {

QString OsUserName()
{
    const uid_t uid = geteuid();
    struct passwd pw;
    struct passwd *found = nullptr;
    char buf[4096];
    // A missing account also returns 0 but leaves found null, so both are tested.
    if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

QString LanGroupName()
{
    // Zero-filled and passed one byte short, so the name stays terminated even when cut.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return QString();
    QString name = QString::fromLocal8Bit(host);
    if (!name.contains(QLatin1Char('.'))) {
        struct addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_UNSPEC;
        hints.ai_flags = AI_CANONNAME;
        struct addrinfo *info = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &info) == 0 && info) {
            if (info->ai_canonname)
                name = QString::fromLocal8Bit(info->ai_canonname);
            freeaddrinfo(info);
        }
    }
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    // "ws1.corp.local" gives "corp.local".
    return name.mid(dot + 1);
}

} // namespace orvwin
