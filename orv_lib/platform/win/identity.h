#pragma once
// Who and where the process runs: the user's login name, the host's name and,
// in a remote session, the name of the computer the user sits at; the domain.

#include <QtCore/QString>

namespace orvwin {

// The login name of the process's effective user from the account database;
// empty when it cannot be found.
QString LoginName();
// The host's name as the system gives it (no length limit).
QString LocalComputerName();
// In a remote session the client's name or address (REMOTEHOST, else the
// address of SSH_CLIENT), upper-cased; else LocalComputerName().
QString ClientComputerName();
// The domain of the host: the part of the host name after its first dot,
// else the system's domain name; empty when none is set.
QString UserDomain();

} // namespace orvwin
