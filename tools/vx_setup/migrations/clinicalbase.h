#pragma once
// The clinical tables a new database starts from.  The domain versions of
// module DATABASE and the finance module alter tables that an installed
// clinic database has had for long (patients, users, medical records,
// directions, the schedule ...); a database this program creates has none
// of them.  Once the connection has brought the kernel up to date, and
// before the run collects the pending versions, a new database (the
// migration's IsNewDatabase) gets them from the declaration text
// clinicalbase.txt, in one transaction that also records version 45200 of
// module DATABASE: the conversions of old databases then pass it over, and
// the domain versions follow from 45201.  A database that is not new never
// gets them.

#include "tools/vx_setup/modules/tabledecl.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TDBAccess;

namespace clinicalbase {

// The DATABASE version the base tables stand for.
inline constexpr int BaseVersion = 45200;

// The declaration text carried by the program.
QString DeclarationText();
// The text's name in errors ("Clinical base tables") and its trigger parts
// (base_<set>_<part>).
const tabledecl::TDeclSource &Source();
// The tables the text creates, in its order.
QStringList TableNames(const QString &text);

// Creates the base tables on a database that IsNewDatabase reports new,
// in one transaction with version 45200 of DATABASE recorded (and its
// cache alias); Log, when given, gets one line.  Answers false, and does
// nothing, on a database that is not new.  A base table that already
// exists on a database reported new raises an error naming it, before
// anything is created.
bool CreateIfNewDatabase(TDBAccess *Access, const std::function<void(const QString &)> &Log = {});
// The same from a given declaration text.
bool CreateIfNewDatabase(TDBAccess *Access, const QString &Text, const std::function<void(const QString &)> &Log);

// The kernel sets the replication module up (its step 17) on a database
// that has the users' table; a new database meets that step without one.
// On a database that holds the users' table and no RM_DATABASES and whose
// stored DATABASE version is still the base's, the replication setup runs
// as that step runs it, and every table gets the links of its database-id
// columns; true when it ran.  (Also after a run that failed between the
// two.)
bool CompleteReplicationSetup(TDBAccess *Access);

// What the upgrade run does before it collects the pending versions: the
// base tables on a new database (CreateIfNewDatabase), then
// CompleteReplicationSetup.  True when the base was created.
bool PrepareNewDatabase(TDBAccess *Access, const std::function<void(const QString &)> &Log = {});

} // namespace clinicalbase
