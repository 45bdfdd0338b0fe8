#pragma once
// Reinstallation of the client's cache service when the upgrade folder holds
// another build of its program, with the command runner and the stored
// account of varnodex.ver.
//
// The service commands come from the machine-wide settings, section
// [CacheService]: Stop (default "systemctl stop ORVCacheSrv"), Start
// (default "systemctl start ORVCacheSrv"), SetAccount (the command that
// makes the service log on as an account: it receives the service name and
// domain\user as arguments and the password on standard input) and RunAs
// (the command that runs a program as another user, for example a sudo rule
// set up by the administrator: it receives the user, the program and its
// arguments, and the password on standard input).

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// One command: the program and its arguments, and what goes to its standard
// input.
struct TServiceCommand {
    QStringList Line;
    QByteArray Input;
};

// Runner result codes (false from RunCommandsAs).
enum : int {
    rcLogonFailed = 2,
    rcOwnStartFailed = 4,
    rcOtherStartFailed = 5,
    rcTimedOut = 6,
};

void CacheService_UpdateAndReInstall();

// False when the domain or the user name starts with "-" (it would be read
// as an option of the RunAs or SetAccount command).
bool IsSafeAccountName(const QString &domain, const QString &user);

// Runs the commands in order; a command whose program is not found is passed
// over.  With asOtherUser every command runs through the RunAs command; the
// password goes only to standard input.  An account that IsSafeAccountName
// refuses fails as a logon.
bool RunCommandsAs(const QString &domain, const QString &user, const QString &password, bool asOtherUser,
                   const QList<TServiceCommand> &commands, int timeoutMs, int &code, bool visible);

bool DecodeLogonData(const QString &hexText, QString &domain, QString &user, QString &password);
QByteArray HexToBytes(const QString &text);
int HexDigitValue(QChar c);

// The stamp "yyyymmddhhnn" followed by "_%.2X" of each value.
QString FormatUpdateStatus(const QList<int> &values);
void WriteCacheServiceStatus(const QString &stamp);

// The domain of the launcher's account: the host's name on this system.
QString GetAccountDomain();
