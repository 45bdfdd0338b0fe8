#pragma once
// Who and where the program runs: the operating-system user and the
// network group of the workstation.

#include <QtCore/QString>

namespace orvwin {

// The login name of the process's user from the account database (the
// USER variable when the account has no entry).
QString OsUserName();
// The workstation's network group: the domain of the host's name (the part
// after its first dot, else the domain of its canonical name); empty when
// the host has none.
QString LanGroupName();

} // namespace orvwin
