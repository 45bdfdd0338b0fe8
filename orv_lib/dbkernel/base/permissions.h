#pragma once
// GRANT, DENY and REVOKE statements for one object and one grantee.

#include <QtCore/QString>

// ----------------------------------------------------------- permissions

// 0 SELECT, 1 INSERT, 2 UPDATE, 3 DELETE by the first letter.
int ParsePermissionKind(const QString &kind);
// Mode -1 DENY, 0 REVOKE, 1 GRANT.  The object and the grantee are written
// as identifiers (SqlQualifiedName / SqlName); for Oracle (serverKind 2)
// the grantee stands between double quotes (with doubled inner quotes), so
// does each part of the object's name that is not a plain name, and
// DENY and REVOKE become "REVOKE <privilege> on <object> from "<grantee>"".
void BuildPermissionStatement(const QString &objectName, const QString &grantee, const QString &kind,
                              QString &statement, int serverKind, int mode);
